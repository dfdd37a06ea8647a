// Members the list screens show that older seed records lack: a product's primary barcode (from its
// primary barcode record), a variant's SKU and minimum price, a goods receipt's receiving location
// (from its location reference). Filled once, when the server starts; a member already held stays.
#include "sandbox.h"
#include "sandbox_helpers.h"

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
  for (Json &receipt : rows_of(doc, "purchasing/goods-receipts")) {
    if (!receipt.is_object() || receipt.contains("receiving_location")) continue;
    const Json *location =
        record_of(doc, "inventory/locations", json_text(receipt.value("receiving_location_ref", Json())));
    receipt["receiving_location"] =
        location ? Json(json_text(location->value("code", Json())) + " — " + json_text(location->value("name", Json())))
                 : Json();
  }
}

}  // namespace list_members

static SandboxRoutes list_member_routes("list-members",
                                        [](Sandbox &sb) { sb.store().write([](Json &doc) { list_members::complete(doc); }); });
