// The catalog master-data lists beside the ones the imports brought (categories, products, variants,
// brands, units), and the catalog dashboard counts.
#include "sandbox.h"

namespace {

bool mine(const Json &record, const std::string &tenant) {
  return record.is_object() && (!record.contains("tenant_code") || json_text(record["tenant_code"]) == tenant);
}

long long count_active(const Json &doc, const std::string &key, const std::string &tenant) {
  long long n = 0;
  if (!doc.contains(key) || !doc[key].is_array()) return 0;
  for (const Json &r : doc[key])
    if (mine(r, tenant) && json_text(r.value("status", Json("ACTIVE"))) == "ACTIVE") ++n;
  return n;
}

void dashboard(Call &call) {
  auto who = call.require("CATALOG.DASHBOARD.VIEW");
  if (!who) return;
  Json counts = call.sandbox.store().read([&](const Json &doc) {
    long long tracked = 0;
    if (doc.contains("catalog/products"))
      for (const Json &p : doc["catalog/products"])
        if (mine(p, who->tenant_code) && json_text(p.value("status", Json("ACTIVE"))) == "ACTIVE" &&
            p.value("track_stock", false))
          ++tracked;
    return Json{{"active_products", count_active(doc, "catalog/products", who->tenant_code)},
                {"active_categories", count_active(doc, "catalog/categories", who->tenant_code)},
                {"active_brands", count_active(doc, "catalog/brands", who->tenant_code)},
                {"active_units", count_active(doc, "catalog/units", who->tenant_code)},
                {"active_price_lists", count_active(doc, "catalog/price-lists", who->tenant_code)},
                {"tracked_products", tracked}};
  });
  call.reply(200, counts);
}

void register_catalog(Sandbox &sb) {
  CollectionOptions master;
  master.actions = {{"activate", "ACTIVE"}, {"deactivate", "INACTIVE"}};
  master.defaults = Json{{"status", "ACTIVE"}};
  master.versioned = false;
  sb.register_collection("catalog/unit-conversions", master);
  sb.register_collection("catalog/attributes", master);
  sb.register_collection("catalog/attribute-values", master);
  sb.register_collection("catalog/barcodes", master);
  sb.register_collection("catalog/price-lists", master);
  sb.get("catalog/dashboard", dashboard);
}

SandboxRoutes routes("catalog", register_catalog);

}  // namespace
