#pragma once
// The purchasing, supplier and payables screens' way to the server: the area-service operations
// (updates by PATCH), the purchasing dashboard and the supplier spreadsheet imports.
#include "services/area_service.h"
#include "services/import_service.h"

class PurchasingService : public AreaService, public ImportService {
 public:
  using AreaService::AreaService;

  // GET "purchasing/dashboard".
  Json dashboard() const;
  // GET "purchasing/templates/{entity}": the import contract.
  Json template_(const QString &entity) const override;
  // POST "purchasing/imports/{entity}/validate" / ".../commit" with {"dry_run", "rows"}.
  Json validate_import(const QString &entity, const Json &rows) const;
  Json commit_import(const QString &entity, const Json &rows) const;

  // The import dialog's side: the supplier imports take no mode, so any mode given is dropped.
  ApiClient &import_client() const override { return client; }
  ImportValidation validate_import(const QString &entity, const Json &rows, const QString &) const override {
    return validate_import(entity, rows);
  }
  ImportCommitResult commit_import(const QString &entity, const Json &rows, const QString &) const override {
    return commit_import(entity, rows);
  }
  bool takes_import_mode() const override { return false; }

 private:
  Json post_import(const QString &entity, const char *step, bool dry_run, const Json &rows) const;
};
