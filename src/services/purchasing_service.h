#pragma once
// The purchasing, supplier and payables screens' way to the server: the area-service operations
// (updates by PATCH), the purchasing dashboard and the supplier spreadsheet imports.
#include "services/area_service.h"

class PurchasingService : public AreaService {
 public:
  using AreaService::AreaService;

  // GET "purchasing/dashboard".
  Json dashboard() const;
  // GET "purchasing/templates/{entity}": the import contract.
  Json template_(const QString &entity) const;
  // POST "purchasing/imports/{entity}/validate" / ".../commit" with {"dry_run", "rows"}.
  Json validate_import(const QString &entity, const Json &rows) const;
  Json commit_import(const QString &entity, const Json &rows) const;

 private:
  Json post_import(const QString &entity, const char *step, bool dry_run, const Json &rows) const;
};
