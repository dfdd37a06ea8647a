// Lists of values: GET lov/{name} answers pages of {key, code, display_value, columns} items.
//
// Only the declared lists are served (an unknown name is 404), each to the callers its records' list
// route lets read them. Items come from the store's "lov" object (seed lov.json: name -> items, each
// optionally with tenant_code, status and "filters" for context parameters). When the store holds a real
// collection for the name (a top-level array called {name}, {name} with "-" for "_", or what "lov_sources"
// maps the name to), items are made from its records instead, so a record created through the API can be
// picked.
//
// Query: "search" (code, display value and column values, any case), "page", "page_size", "status" and the
// list's declared filters, each of which must equal the item's filter, record member or column of that
// name; a filter the item has nothing for does not narrow the list. Other members are ignored.
#include "sandbox.h"
#include "sandbox_amounts.h"
#include "sandbox_helpers.h"
#include "sandbox_lov.h"
#include "sandbox_permissions.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace {

std::string lov_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

using helpers::of_tenant;

bool ends_with(const std::string &text, const std::string &tail) {
  return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The first non-empty text member among `keys`, else of a key with one of the `tails`.
std::string pick_text(const Json &record, std::initializer_list<const char *> keys,
                      std::initializer_list<const char *> tails) {
  for (const char *key : keys)
    if (record.contains(key) && record[key].is_primitive() && !json_text(record[key]).empty())
      return json_text(record[key]);
  // Codes of other records a record names (its tenant, company, branch) are never its own.
  static const std::set<std::string> foreign{"tenant_code", "company_code", "branch_code", "currency_code",
                                             "location_code"};
  for (const char *tail : tails)
    for (auto it = record.begin(); it != record.end(); ++it)
      if (!foreign.count(it.key()) && ends_with(it.key(), tail) && it->is_primitive() &&
          !json_text(*it).empty())
        return json_text(*it);
  return {};
}

// A record of a real collection as a list item; its scalar members serve as filters.
Json item_from_record(const Json &record) {
  const std::string code =
      pick_text(record, {"code", "account_code", "username"}, {"_no", "_number", "_code"});
  const std::string name =
      pick_text(record, {"name", "full_name", "display_name", "title", "account_name"}, {"_name"});
  Json filters = Json::object();
  for (auto it = record.begin(); it != record.end(); ++it)
    if (it->is_primitive() && it.key() != "password_hash" && it.key() != "password") filters[it.key()] = *it;
  // A document names its company and branch as "{code} — {name}": the code is what pickers filter by.
  for (const char *holder : {"company", "branch"}) {
    const std::string code_key = std::string(holder) + "_code";
    if (!filters.contains(code_key) && record.contains(holder) && record[holder].is_string())
      filters[code_key] = helpers::first_word(record[holder].get<std::string>());
  }
  Json columns = Json::object();
  if (!name.empty()) columns["name"] = name;
  // A user is found by the name it signs in with.
  if (record.contains("username") && record["username"].is_string()) columns["username"] = record["username"];
  return Json{{"key", json_text(record.value("reference", Json()))},
              {"code", code},
              {"display_value", name.empty() || name == code ? code : code + " \u2014 " + name},
              {"columns", columns},
              {"status", record.value("status", Json("ACTIVE"))},
              {"filters", filters}};
}

// What each document picker is for: the documents it may offer, whatever the query asks.
bool lov_usable(const Json &doc, const std::string &name, const Json &record, const std::string &tenant) {
  const std::string status = json_text(record.value("status", Json("")));
  if (name == "sales") return status == "HELD" || status == "POSTED";  // resumed, or returned
  if (name == "sales_returns")
    return status == "POSTED" && amounts::or_zero(record.value("refundable_balance", Json("0"))) > 0;
  if (name == "purchase_orders")
    return status == "APPROVED" || status == "OPEN" || status == "PARTIALLY_RECEIVED";
  if (name == "goods_receipts") {
    if (status != "POSTED") return false;
    // One picker serves the invoice and the return: a receipt is offered while some of what it received
    // may still be returned. What is still to be invoiced has not been returned either, so that covers
    // the invoice too; a fully invoiced receipt is still offered for its return.
    std::map<std::string, amounts::Micro> returned;
    if (doc.contains("purchasing/purchase-returns") && doc["purchasing/purchase-returns"].is_array())
      for (const Json &back : doc["purchasing/purchase-returns"])
        if (of_tenant(back, tenant) && json_text(back.value("status", Json(""))) != "CANCELLED")
          for (const Json &line : back.value("lines", Json::array()))
            if (line.is_object())
              returned[json_text(line.value("grn_line_ref", Json("")))] +=
                  amounts::or_zero(line.value("return_quantity", Json("0")));
    for (const Json &line : record.value("lines", Json::array())) {
      if (!line.is_object()) continue;
      const amounts::Micro received =
          amounts::or_zero(line.value("accepted_quantity", line.value("received_quantity", Json("0"))));
      if (received > returned[json_text(line.value("reference", Json("")))]) return true;
    }
    return record.value("lines", Json::array()).empty();
  }
  return true;
}

// The sales picker finds a sale by the invoice number its receipt prints, and by its sale number.
Json sale_item(const Json &record) {
  Json item = item_from_record(record);
  const std::string invoice = json_text(record.value("invoice_no", Json("")));
  const std::string number = json_text(record.value("sale_no", Json("")));
  const std::string shown = invoice.empty() ? number : invoice;
  item["code"] = shown;
  item["display_value"] = invoice.empty() || number.empty() ? shown : invoice + " \u2014 " + number;
  item["columns"] = Json{{"invoice_no", invoice},
                         {"sale_no", number},
                         {"customer_name", record.value("customer", Json(""))},
                         {"net_total", record.value("net_amount", Json(""))},
                         {"sale_at", record.value("sale_date", Json(""))}};
  return item;
}

// The items of one list for the caller's tenant, before the query narrows them.
Json list_items(const Json &doc, const LovDeclaration &list, const std::string &tenant) {
  const std::string &name = list.name;
  std::vector<std::string> sources{name};
  if (!list.list_route.empty() && list.list_route != name) sources.insert(sources.begin(), list.list_route);
  std::string dashed = name;
  std::replace(dashed.begin(), dashed.end(), '_', '-');
  if (dashed != name) sources.push_back(dashed);
  if (doc.contains("lov_sources") && doc["lov_sources"].is_object() && doc["lov_sources"].contains(name))
    sources.insert(sources.begin(), json_text(doc["lov_sources"][name]));

  Json out = Json::array();
  for (const auto &source : sources) {
    if (!doc.contains(source) || !doc[source].is_array()) continue;
    bool any = false;
    for (const auto &record : doc[source]) {
      if (!of_tenant(record, tenant)) continue;
      any = true;
      if (lov_usable(doc, name, record, tenant))
        out.push_back(name == "sales" ? sale_item(record) : item_from_record(record));
    }
    if (any) return out;
  }
  if (doc.contains("lov") && doc["lov"].is_object() && doc["lov"].contains(name) &&
      doc["lov"][name].is_array())
    for (const auto &item : doc["lov"][name])
      if (of_tenant(item, tenant)) out.push_back(item);
  return out;
}

bool lov_matches_search(const Json &item, const std::string &needle) {
  if (needle.empty()) return true;
  auto hit = [&](const Json &value) { return lov_lower(json_text(value)).find(needle) != std::string::npos; };
  if (hit(item.value("code", Json())) || hit(item.value("display_value", Json()))) return true;
  if (item.contains("columns") && item["columns"].is_object())
    for (const auto &value : item["columns"])
      if (value.is_primitive() && hit(value)) return true;
  return false;
}

// True when the item agrees with every context parameter it has a value for.
bool matches_context(const Json &item, const httplib::Params &params, const LovDeclaration &list) {
  for (const auto &[key, value] : params) {
    if (key != "status" && !list.filters.count(key)) continue;
    if (key == "status") {
      if (json_text(item.value("status", Json("ACTIVE"))) != value) return false;
      continue;
    }
    const Json *own = nullptr;
    for (const char *holder : {"filters", "columns"})
      if (!own && item.contains(holder) && item[holder].is_object() && item[holder].contains(key))
        own = &item[holder][key];
    if (own && json_text(*own) != value) return false;
  }
  return true;
}

Json public_item(const Json &item) {
  return Json{{"key", item.value("key", Json(""))},
              {"code", item.value("code", Json(""))},
              {"display_value", item.value("display_value", Json(""))},
              {"columns",
               item.contains("columns") && item["columns"].is_object() ? item["columns"] : Json::object()}};
}

// The records of a working-context list the caller is assigned to: its own company or branch and those
// its access assignments name.
bool assigned_to(const Json &doc, const AuthContext &who, const std::string &name, const Json &item) {
  const bool companies = name == "companies";
  const std::string own = json_text(who.user.value(companies ? "company_code" : "branch_code", Json("")));
  if (!own.empty() && json_text(item.value("code", Json(""))) == own) return true;
  const std::string key = json_text(item.value("key", Json("")));
  const char *assignments = companies ? "admin/user-companies" : "admin/user-branches";
  if (key.empty() || !doc.contains(assignments) || !doc[assignments].is_array()) return false;
  for (const Json &row : doc[assignments])
    if (row.is_object() && json_text(row.value("user_reference", Json(""))) == who.user_ref &&
        json_text(row.value("target_reference", Json(""))) == key)
      return true;
  return false;
}

// True when the caller holds what the list route of the records asks.
bool may_read(const AuthContext &who, const LovDeclaration &list) {
  if (list.list_route.empty()) return true;
  const auto need = permission_need("GET", list.list_route);
  if (!need || need->any_of.empty()) return true;
  for (const std::string &code : need->any_of)
    if (who.has_permission(code)) return true;
  return false;
}

}  // namespace

const std::vector<LovDeclaration> &lov_declarations() {
  static const std::vector<LovDeclaration> lists = {
      // The working context and the administration.
      {"companies", "admin/companies", {}, true},
      {"branches", "admin/branches", {"company_code"}, true},
      {"users", "admin/users", {}},
      {"roles", "admin/roles", {}},
      // The counter and sales.
      {"terminals", "pos-terminals", {"branch_code", "company_code"}},
      {"pos_sessions", "pos-sessions", {"terminal_ref", "branch_code"}},
      {"customers", "customers", {}},
      {"customer_groups", "customer-groups", {}},
      {"sales", "sales", {"company_code", "branch_code"}},
      {"sales_returns", "sales-returns", {"company_code", "branch_code"}},
      {"payment_methods", "payment-methods", {}},
      // Catalog and inventory.
      {"products", "catalog/products", {"category_code"}},
      {"variants", "catalog/variants", {"product_code"}},
      {"categories", "catalog/categories", {}},
      {"units", "catalog/units", {}},
      {"brands", "catalog/brands", {}},
      {"attribute_values", "catalog/attribute-values", {}},
      {"price_lists", "catalog/price-lists", {}},
      {"locations", "inventory/locations", {"company_code", "branch_code"}},
      // Purchasing and payables.
      {"suppliers", "suppliers", {}},
      {"purchase_orders", "purchasing/purchase-orders", {"company_code", "branch_code"}},
      {"goods_receipts", "purchasing/goods-receipts", {"company_code", "branch_code"}},
      {"supplier_invoices", "payables/invoices", {"company_code", "branch_code"}},
      // Cash and banking.
      {"payment_accounts", "payment-accounts", {}},
      {"expense_categories", "expense-categories", {}},
      {"cash_movement_types", "cash-movement-types", {"direction"}},
      {"petty_cash_accounts", "petty-cash-accounts", {"company_code", "branch_code"}},
      // Shared reference data.
      {"currencies", "", {}},
      {"countries", "", {}},
      {"cities", "", {"country_code"}},
      {"timezones", "", {}},
      {"branch_types", "", {}},
      {"location_types", "", {}},
      {"role_types", "", {}},
      {"document_types", "", {}},
      {"reset_frequencies", "", {}},
      {"payment_terms", "", {}},
      {"tax_rates", "", {}},
      {"supplier_groups", "", {}},
  };
  return lists;
}

const LovDeclaration *lov_declaration(const std::string &name) {
  for (const LovDeclaration &list : lov_declarations())
    if (list.name == name) return &list;
  return nullptr;
}

static SandboxRoutes lov_routes("lov", [](Sandbox &sb) {
  sb.get("lov/([a-z0-9_]+)", [](Call &call) {
    auto who = call.auth();
    if (!who) return;
    const std::string name = call.captures.at(0);
    const LovDeclaration *list = lov_declaration(name);
    if (!list) return call.error(404, "Unknown list of values.");
    const bool full = may_read(*who, *list);
    if (!full && !list->own_records_without_permission)
      return call.error(403, "You do not have permission to perform this action.");
    const std::string needle = lov_lower(call.query("search"));
    const Json found = call.sandbox.store().read([&](const Json &doc) {
      Json out = Json::array();
      for (const auto &item : list_items(doc, *list, who->tenant_code))
        if ((full || assigned_to(doc, *who, name, item)) && lov_matches_search(item, needle) &&
            matches_context(item, call.req.params, *list))
          out.push_back(public_item(item));
      return out;
    });
    call.reply_page(found, 20);
  });
});
