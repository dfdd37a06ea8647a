#pragma once
// The sales workspace's one way to the server: the area-service operations on the sales paths
// ("sales", "customers", "pos-sessions", ...), the sales dashboard, and the customer and
// customer-group spreadsheet imports.
#include "services/area_service.h"
#include "services/import_service.h"

class SalesPosService : public AreaService, public ImportService {
 public:
  using AreaService::AreaService;

  // GET "sales-dashboard".
  Json dashboard() const;
  // POST "sales/{reference}/checkout" with the empty object. The server completes a sale once, so a
  // repeat finds it done: the request may go on a kept-alive connection.
  Json checkout(const QString &reference) const;
  // The import contract: GET "customer-groups/template" for "customer-groups", else
  // GET "customer-imports/template". `template_` is the same request under the import dialog's name.
  Json import_template(const QString &entity) const;
  Json template_(const QString &entity) const override { return import_template(entity); }
  // Server-side validation (dry run) and commit of spreadsheet rows, sent unchanged. No job support
  // of its own: the customer import dialog wraps it in ImportJobServiceProxy.
  Json validate_import(const QString &entity, const Json &rows,
                       const QString &mode = QStringLiteral("STRICT")) const override;
  Json commit_import(const QString &entity, const Json &rows,
                     const QString &mode = QStringLiteral("STRICT")) const override;
  ApiClient &import_client() const override { return client; }

 private:
  static QString import_base(const QString &entity);
  Json post_import(const QString &entity, const char *step, bool dry_run, const Json &rows,
                   const QString &mode) const;
};
