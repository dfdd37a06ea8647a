// Members the list screens show that older seed records lack: a product's primary barcode (from its
// primary barcode record), a variant's SKU and minimum price, a goods receipt's receiving location
// (from its location reference), a payment method's category and cash flag, a petty-cash account's
// company, branch and payment account. Filled once, when the server starts; a member already held stays.
#include "sandbox.h"
#include "sandbox_helpers.h"

#include <map>

namespace list_members {

const Json *record_of(const Json &doc, const char *key, const std::string &reference) {
  auto list = doc.find(key);
  if (list == doc.end() || !list->is_array() || reference.empty()) return nullptr;
  for (const Json &r : *list)
    if (r.is_object() && json_text(r.value("reference", Json())) == reference) return &r;
  return nullptr;
}

Json &rows_of(Json &doc, const char *key) {
  Json &list = doc[key];
  if (!list.is_array()) list = Json::array();
  return list;
}

// "{code} — {name}" of the tenant's record with the code, as the other lists show what they name.
Json display_of(const Json &doc, const char *key, const std::string &tenant, const std::string &code) {
  auto list = doc.find(key);
  if (list == doc.end() || !list->is_array() || code.empty()) return nullptr;
  for (const Json &r : *list)
    if (r.is_object() && json_text(r.value("tenant_code", Json())) == tenant &&
        json_text(r.value("code", Json())) == code)
      return code + " \u2014 " + json_text(r.value("name", Json()));
  return code;
}

void complete(Json &doc) {
  for (Json &product : rows_of(doc, "catalog/products")) {
    if (!product.is_object() || product.contains("primary_barcode")) continue;
    Json barcode = nullptr;
    for (const Json &b : rows_of(doc, "catalog/barcodes"))
      if (json_text(b.value("product_reference", Json())) == json_text(product.value("reference", Json())) &&
          (barcode.is_null() || b.value("is_primary", Json(false)) == Json(true)))
        barcode = b.value("barcode", Json());
    product["primary_barcode"] = barcode;
  }
  for (Json &variant : rows_of(doc, "catalog/variants")) {
    if (!variant.is_object()) continue;
    if (!variant.contains("sku")) variant["sku"] = variant.value("code", Json());
    if (!variant.contains("minimum_price")) variant["minimum_price"] = nullptr;
  }
  for (Json &method : rows_of(doc, "payment-methods")) {
    if (!method.is_object()) continue;
    const std::string code = json_text(method.value("code", Json()));
    if (!method.contains("payment_category")) {
      static const std::map<std::string, std::string> categories{
          {"BANK_TRANSFER", "BANK"}, {"CHEQUE", "BANK"}, {"CUSTOMER_CREDIT", "CREDIT"}};
      auto found = categories.find(code);
      method["payment_category"] = found == categories.end() ? code : found->second;
    }
    if (!method.contains("cash_equivalent")) method["cash_equivalent"] = code == "CASH";
    if (!method.contains("company")) method["company"] = nullptr;  // every company of the tenant
  }
  for (Json &account : rows_of(doc, "petty-cash-accounts")) {
    if (!account.is_object()) continue;
    const std::string tenant = json_text(account.value("tenant_code", Json()));
    if (!account.contains("company"))
      account["company"] =
          display_of(doc, "admin/companies", tenant, json_text(account.value("company_code", Json())));
    if (!account.contains("branch"))
      account["branch"] =
          display_of(doc, "admin/branches", tenant, json_text(account.value("branch_code", Json())));
    if (!account.contains("payment_account")) account["payment_account"] = nullptr;
  }
  for (Json &receipt : rows_of(doc, "purchasing/goods-receipts")) {
    if (!receipt.is_object() || receipt.contains("receiving_location")) continue;
    const Json *location =
        record_of(doc, "inventory/locations", json_text(receipt.value("receiving_location_ref", Json())));
    receipt["receiving_location"] = location ? Json(json_text(location->value("code", Json())) + " — " +
                                                    json_text(location->value("name", Json())))
                                             : Json();
  }
}

}  // namespace list_members

static SandboxRoutes list_member_routes("list-members", [](Sandbox &sb) {
  sb.store().write([](Json &doc) { list_members::complete(doc); });
});
