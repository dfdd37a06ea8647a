// The business data reset: how many records of the caller's tenant each chosen scope covers, and
// their removal after the typed confirmation and the caller's current password. Tenant access,
// companies, branches, users, branding and the operating mode are never touched.
#include "sandbox.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Maps named scopes to stores, then counts or deletes the caller's records in them. Preview and
// execute take the same path: permission, body, scopes resolved to a set of stores, and one pass
// over the document inside a store write. A flag alone decides whether that pass removes, so both
// count by the same rule. Execute also demands the typed word and the password before it resolves
// the scopes. The table is built once, on the first call, and its scopes overlap on purpose of
// use: a store may appear under several.
const std::map<std::string, std::vector<std::string>> &scope_stores() {
  static const std::vector<std::string> sales{"sales", "sales-returns", "refunds", "customer-ledger"};
  static const std::vector<std::string> purchasing{"purchasing/purchase-orders", "purchasing/goods-receipts",
                                                   "payables/invoices", "purchasing/purchase-returns",
                                                   "payables/payments"};
  static const std::vector<std::string> petty{"petty-cash/transactions", "petty-cash/reconciliations"};
  static const std::map<std::string, std::vector<std::string>> map = [] {
    std::map<std::string, std::vector<std::string>> m;
    m["SALES"] = sales;
    m["PURCHASING"] = purchasing;
    m["TRANSACTIONS"] = sales;
    m["TRANSACTIONS"].insert(m["TRANSACTIONS"].end(), purchasing.begin(), purchasing.end());
    m["TRANSACTIONS"].insert(m["TRANSACTIONS"].end(), petty.begin(), petty.end());
    m["PRODUCTS_INVENTORY"] = {"catalog/products", "catalog/variants", "catalog/categories"};
    m["CUSTOMERS"] = {"customers", "customer-groups", "customer-ageing"};
    m["SUPPLIERS"] = {"suppliers", "suppliers/contacts", "suppliers/addresses", "suppliers/banks"};
    m["STOCK_OPENING"] = {"inventory/stock/balances", "stock-batches", "stock-serials", "opening-stock"};
    m["COUNTER_SESSIONS"] = {"pos-sessions"};
    std::vector<std::string> all;
    // This runs before ALL_BUSINESS_DATA is entered, so it gathers the other scopes only. Sales
    // and purchasing stores come twice, through their own scope and TRANSACTIONS; the set in
    // chosen_stores drops the repeats. A store added to a scope above is covered here too.
    for (const auto &[scope, stores] : m) all.insert(all.end(), stores.begin(), stores.end());
    all.push_back("petty-cash-accounts");
    all.push_back("pos-terminals");  // unless kept
    m["ALL_BUSINESS_DATA"] = all;
    return m;
  }();
  return map;
}

// "purchasing/goods-receipts" -> "goods_receipts".
std::string kind_of(const std::string &store) {
  // Without a slash the whole name is kept: "pos-sessions" gives "pos_sessions".
  std::string kind = store.substr(store.rfind('/') == std::string::npos ? 0 : store.rfind('/') + 1);
  for (char &c : kind)
    if (c == '-') c = '_';
  return kind;
}

// A record without a tenant code belongs to nobody here, so a reset neither counts nor removes it.
bool owned_by_tenant(const Json &record, const std::string &tenant) {
  return record.is_object() && record.contains("tenant_code") && json_text(record["tenant_code"]) == tenant;
}

// The stores of the body's scopes; replies 422 and gives nothing when the body names none or an unknown one.
std::optional<std::set<std::string>> chosen_stores(Call &call, const Json &body) {
  const Json scopes = body.value("scopes", Json::array());
  if (!scopes.is_array() || scopes.empty()) {
    call.validation_error("scopes", "Select at least one reset scope.");
    return std::nullopt;
  }
  // Left out, this counts as true: terminals go only when the body sends false.
  const bool keep_terminals = body.value("preserve_terminals", true) != false;
  // A set, so a store reached through two scopes, such as SALES with TRANSACTIONS, is counted
  // once.
  std::set<std::string> stores;
  for (const Json &s : scopes) {
    const auto found = scope_stores().find(json_text(s));
    if (found == scope_stores().end()) {
      call.validation_error("scopes", "Unknown reset scope " + json_text(s) + ".");
      return std::nullopt;
    }
    for (const auto &store : found->second)
      if (!(keep_terminals && store == "pos-terminals")) stores.insert(store);
  }
  return stores;
}

Json count_or_remove(Json &doc, const std::set<std::string> &stores, const std::string &tenant, bool remove) {
  Json counts = Json::object();
  for (const auto &store : stores) {
    if (!doc.contains(store) || !doc[store].is_array()) continue;
    // Records of other tenants share the array, so the survivors are gathered for it rather than
    // the whole store being cleared.
    Json kept = Json::array();
    long long n = 0;
    for (const Json &r : doc[store]) {
      if (owned_by_tenant(r, tenant))
        ++n;
      else
        kept.push_back(r);
    }
    // A store with nothing of this tenant gets no entry in the answer and stays untouched.
    if (n == 0) continue;
    // Adding keeps both figures if two stores end in the same name and so share a kind.
    counts[kind_of(store)] = counts.value(kind_of(store), 0LL) + n;
    if (remove) doc[store] = std::move(kept);
  }
  return counts;
}

void register_reset(Sandbox &sb) {
  sb.post("admin/business-data-reset/preview", [](Call &call) {
    auto who = call.require("ADMIN.SETTINGS.EDIT");
    if (!who) return;
    auto body = call.body_object();
    if (!body) return;
    const auto stores = chosen_stores(call, *body);
    if (!stores) return;
    Json counts;
    // The shared pass takes a changeable document, hence a write; with the flag false it alters
    // nothing.
    call.sandbox.store().write(
        [&](Json &doc) { counts = count_or_remove(doc, *stores, who->tenant_code, false); });
    call.reply(200, Json{{"counts", counts}});
  });
  sb.post("admin/business-data-reset/execute", [](Call &call) {
    auto who = call.require("ADMIN.SETTINGS.EDIT");
    if (!who) return;
    auto body = call.body_object();
    if (!body) return;
    // The match is exact: "reset" in small letters is refused.
    if (json_text(body->value("confirmation", Json(""))) != "RESET")
      return call.validation_error("confirmation", "Type RESET to confirm this operation.");
    const std::string password = json_text(body->value("current_password", Json("")));
    if (password.empty() || !call.sandbox.verify_password(who->user_ref, password))
      return call.validation_error("current_password", "The current password is not correct.");
    const auto stores = chosen_stores(call, *body);
    if (!stores) return;
    Json removed;
    // Counting and removal happen in one write, so the answer tells what was really removed, even
    // if records changed after the preview.
    call.sandbox.store().write(
        [&](Json &doc) { removed = count_or_remove(doc, *stores, who->tenant_code, true); });
    call.reply(200, Json{{"removed_counts", removed}});
  });
}

SandboxRoutes reset_routes("business-reset", register_reset);

}  // namespace
