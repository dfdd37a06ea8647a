/*
 * Gives new master records their starting members and works out the members derived from others.
 * Defaults are shared constant objects laid under the maker's values, and the derived parts are
 * then written onto the record in place. An imported customer passes through the most steps: its
 * names are doubled, its group is looked up in the store, and its credit figures are settled last.
 * Most of these functions change only the record they are handed, and the store document is only
 * read.
 */
#include "sandbox_new_records.h"

#include "sandbox.h"
#include "sandbox_amounts.h"
#include "sandbox_helpers.h"

#include <algorithm>
#include <set>

namespace new_records {

// The match is exact and case-sensitive, so the key must be given as the record spells it.
bool row_cannot_set(const std::string &key) {
  static const std::set<std::string> names{"reference",  "tenant_code", "id",
                                           "created_at", "updated_at",  "version"};
  return names.count(key) > 0;
}

void mark_imported_update(Json &record) {
  // Only an integer version moves on, as from 4 to 5; a record without one is not given one.
  if (record.contains("version") && record["version"].is_number_integer())
    record["version"] = record["version"].get<long long>() + 1;
  record["updated_at"] = utc_now_text();
}

// One object is built on first use and shared by all callers, so it is copied or read, never
// changed.
const Json &product_defaults() {
  // What the checkout and the lists read of every seeded product.
  static const Json defaults{{"status", "ACTIVE"},
                             {"product_type", "STOCK_ITEM"},
                             {"track_stock", true},
                             {"track_batch", false},
                             {"track_serial", false},
                             {"variant_required", false},
                             {"allow_negative_stock", false},
                             {"tax_code", nullptr},
                             {"tax_rate", "0"},
                             {"tax_mode", "EXCLUSIVE"},
                             {"category", ""},
                             {"brand", ""}};
  return defaults;
}

// The available credit is not among these, because settle_credit() derives it from the limit and
// the outstanding amount.
const Json &customer_defaults() {
  // The group and price list are held even when empty, so an edit saves back what it loaded.
  static const Json defaults{
      {"status", "ACTIVE"},       {"blocked", false},          {"current_outstanding", "0.00"},
      {"overdue_amount", "0.00"}, {"customer_group", nullptr}, {"price_list", nullptr}};
  return defaults;
}

const Json &customer_group_defaults() {
  // The form sets a group's price list by reference; a group made without one holds the pair empty.
  static const Json defaults{
      {"status", "ACTIVE"}, {"default_price_list_reference", nullptr}, {"default_price_list", nullptr}};
  return defaults;
}

const Json &supplier_defaults() {
  static const Json defaults{{"primary_phone", nullptr},  {"supplier_type", "LOCAL"},
                             {"currency_code", "PKR"},    {"payment_terms_code", "NET_30"},
                             {"quick_address", nullptr},  {"status", "ACTIVE"},
                             {"city", nullptr},           {"supplier_group_reference", nullptr},
                             {"supplier_group", nullptr}, {"blocked", false}};
  return defaults;
}

const Json &location_defaults() {
  static const Json defaults{{"status", "ACTIVE"},
                             {"allow_sales_issue", true},
                             {"allow_purchase_receipt", true},
                             {"allow_transfer", true}};
  return defaults;
}

void fill_missing(Json &record, const Json &defaults) {
  // A member that is present but null counts as held and stays null. Nested objects are not filled
  // in either; only top-level members are compared.
  for (auto it = defaults.begin(); it != defaults.end(); ++it)
    if (!record.contains(it.key())) record[it.key()] = it.value();
}

void note_product_activity(Json &product, Json audit, const std::string &by, const std::string &action) {
  // A product without a usable trail starts a new one here.
  if (!audit.is_object()) audit = Json::object();
  const std::string now = utc_now_text();
  if (!audit.contains("created_by")) audit["created_by"] = by;
  // A trail begun late takes the product's own creation time, and the present time only when the
  // product has none.
  if (!audit.contains("created_at")) audit["created_at"] = product.value("created_at", Json(now));
  audit["updated_by"] = by;
  audit["updated_at"] = now;
  Json activity = audit.value("recent_activity", Json::array());
  // value() returns whatever is stored under the name, so another type has to be replaced before
  // the insert.
  if (!activity.is_array()) activity = Json::array();
  // The newest event goes first, so trimming from the end drops the oldest: with ten kept, the
  // eleventh entry is erased.
  activity.insert(activity.begin(),
                  Json{{"action", action}, {"user", by}, {"occurred_at", now}, {"result", "SUCCESS"}});
  while (activity.size() > 10) activity.erase(activity.end() - 1);
  audit["recent_activity"] = activity;
  product["audit"] = audit;
  product["updated_at"] = now;
}

// These are copies, so a later change to the product shows in the variant only after this runs
// again.
void variant_product_members(Json &variant, const Json &product) {
  const std::string code = json_text(product.value("code", Json(""))),
                    name = json_text(product.value("name", Json("")));
  const Json unit = product.value("unit", Json());
  const Json reference = product.value("reference", Json());
  variant["product_ref"] = reference;
  variant["product_code"] = code;
  variant["unit"] = unit.is_object() ? unit.value("display_value", Json("")) : Json("");
  variant["stock_tracking"] = product.value("track_stock", false);
  variant["product_reference"] = reference;
  variant["product_display"] = name.empty() || name == code ? code
                               : code.empty()               ? name
                                                            : code + " \u2014 " + name;
}

void settle_credit(Json &customer) {
  const amounts::Micro limit = amounts::or_zero(customer.value("credit_limit", Json("0")));
  const amounts::Micro outstanding = amounts::or_zero(customer.value("current_outstanding", Json("0")));
  customer["credit_limit"] = amounts::text(limit);
  // Floored at zero: a limit of 1000 with 250 outstanding leaves 750, and with 1200 outstanding
  // leaves 0, not -200. The profile below repeats the same figures, so both places must change
  // together.
  customer["available_credit"] = amounts::text(std::max<amounts::Micro>(0, limit - outstanding));
  customer["credit_profile"] =
      Json{{"credit_limit", amounts::text(limit)},
           {"current_outstanding", amounts::text(outstanding)},
           {"available_credit", amounts::text(std::max<amounts::Micro>(0, limit - outstanding))}};
}

Json customer_group_by_code(const Json &doc, const std::string &tenant, const std::string &code) {
  if (code.empty()) return Json();
  const auto groups = doc.find("customer-groups");
  if (groups == doc.end() || !groups->is_array()) return Json();
  // The first match in stored order wins. A group without a tenant can match too, as of_tenant()
  // accepts shared records.
  for (const Json &g : *groups)
    if (helpers::of_tenant(g, tenant) && json_text(g.value("code", Json(""))) == code)
      return Json{
          {"reference", g.value("reference", Json(""))}, {"code", code}, {"name", g.value("name", Json(""))}};
  return Json();
}

// The row's values and tenant_code must already be on the customer: a missing customer_code or
// customer_name sets the code or name to empty text, and the tenant decides which groups are
// searched.
void settle_imported_customer(const Json &doc, Json &customer) {
  customer["code"] = customer.value("customer_code", Json(""));
  customer["name"] = customer.value("customer_name", Json(""));
  const std::string group = json_text(customer.value("group_code", Json("")));
  // An empty group code leaves the present group alone, while a code that matches no group sets it
  // to null.
  if (!group.empty())
    customer["customer_group"] =
        customer_group_by_code(doc, json_text(customer.value("tenant_code", Json(""))), group);
  settle_credit(customer);
}

}  // namespace new_records
