/*
 * Builds the query for a named list of values and sends it as one GET through the client.
 * search_query fills in the defaults first, then lays the caller's context over them, and removes
 * the status last if the any-status marker is there.
 */
#include "services/lov_service.h"

#include "api/api_client.h"

namespace {

// No value, false, zero and empty texts (or lists) are left out of the query.
bool is_empty_lov_filter(const Json &value) {
  if (value.is_null()) return true;
  if (value.is_boolean()) return !value.get<bool>();
  // Compares by value, so 0.0 is left out just like 0.
  if (value.is_number()) return value == Json(0);
  if (value.is_string()) return value.get_ref<const std::string &>().empty();
  if (value.is_array() || value.is_object()) return value.empty();
  return false;
}

}  // namespace

const QStringList &LovService::workflow_lists() {
  static const QStringList lists{QStringLiteral("sales"),           QStringLiteral("pos_sessions"),
                                 QStringLiteral("sales_returns"),   QStringLiteral("goods_receipts"),
                                 QStringLiteral("purchase_orders"), QStringLiteral("supplier_invoices")};
  return lists;
}

LovService::LovService(ApiClient &client) : client_(client) {}

Json LovService::search_query(const QString &name, const QString &search, int page, int page_size,
                              const Json &context) {
  Json query{{"search", search.toStdString()}, {"page", page}, {"page_size", page_size}};
  // Set before the context is applied, so that a status given there wins over this default.
  if (!workflow_lists().contains(name)) query["status"] = "ACTIVE";
  if (context.is_object())
    for (auto it = context.begin(); it != context.end(); ++it)
      if (!is_empty_lov_filter(it.value())) query[it.key()] = it.value();
  // Records in every status (a ledger has blocked and inactive customers too): no status is sent.
  if (query.value("status", Json()) == Json(ANY_STATUS)) query.erase("status");
  return query;
}

Json LovService::search(const QString &name, const QString &search, int page, int page_size,
                        const Json &context) {
  return client_.get(QStringLiteral("lov/%1").arg(name),
                     search_query(name, search, page, page_size, context));
}
