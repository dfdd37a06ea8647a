#pragma once
// The cash-and-banking area's way to the server: the area-service operations on the cash paths
// ("payment-accounts", "expenses", "petty-cash/...") and the cash dashboard. Updates go by PUT; there
// is no detail operation (the petty-cash dialogs and printing use `client` directly).
#include "services/area_service.h"

class CashManagementService : public AreaService {
 public:
  using AreaService::AreaService;

  // GET "cash-management/dashboard".
  Json dashboard() const;
  // PUT "{path}/{reference}".
  Json update(const QString &path, const QString &reference, const Json &values) const override;

  // No single-record reads here: the screens fetch a document through `client` when they print it.
  Json detail(const QString &path, const QString &reference) const = delete;
  Json get(const QString &path, const Json &params = Json::object()) const = delete;
};
