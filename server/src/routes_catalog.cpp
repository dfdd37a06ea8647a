// The catalog master-data lists and the catalog dashboard counts. A master saved with references to
// other records ("parent_ref", "from_unit_ref", ...) keeps each as a "<relation>_reference" and
// "<relation>_display" pair beside the code its list shows, so an edit form can show what was chosen.
// Masters carry a version: an edit must send the one it read (409 when stale).
#include "sandbox.h"
#include "sandbox_helpers.h"

#include "sandbox_amounts.h"
#include "sandbox_relations.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace {

using helpers::of_tenant;

// Counts the tenant's records in one list of the document. It takes the document as an argument
// and does not open the store itself, so it can run inside a read that is already under way.
long long count_active(const Json &doc, const std::string &key, const std::string &tenant) {
  long long n = 0;
  // A list that was never created counts as 0. The contains test has to come first, because the
  // lookup on a const document cannot add the missing key.
  if (!doc.contains(key) || !doc[key].is_array()) return 0;
  // A record without a status counts as ACTIVE, matching the default that master_options gives new
  // masters.
  for (const Json &r : doc[key])
    if (of_tenant(r, tenant) && json_text(r.value("status", Json("ACTIVE"))) == "ACTIVE") ++n;
  return n;
}

void catalog_dashboard(Call &call) {
  auto who = call.require("CATALOG.DASHBOARD.VIEW");
  if (!who) return;
  // Every figure is computed inside one read, so all of them describe the same document. The
  // tenant comes from the signed-in caller, not from the request.
  Json counts = call.sandbox.store().read([&](const Json &doc) {
    long long tracked = 0;
    // Tracked products are a subset of the active ones: a product without track_stock is left out,
    // and so is an inactive one that has it set.
    if (doc.contains("catalog/products"))
      for (const Json &p : doc["catalog/products"])
        if (of_tenant(p, who->tenant_code) && json_text(p.value("status", Json("ACTIVE"))) == "ACTIVE" &&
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

using helpers::lower;

// Text that does not parse as an amount gives the same false as zero or a negative amount, so
// callers need only one error message for all three.
bool amount_above_zero(const Json &value) {
  const auto micro = amounts::parse(value);
  return micro && *micro > 0;
}

// Builds the options shared by the masters here: links names the references to resolve on save,
// and check is an optional extra rule that may also fill in fields of the record.
CollectionOptions master_options(std::vector<relations::Relation> links = {},
                                 std::function<bool(Call &, Json &)> check = nullptr) {
  CollectionOptions master;
  master.life = Lifecycle::master("record");
  master.defaults = Json{{"status", "ACTIVE"}};
  master.versioned = true;
  // The hook copies links and check because it runs on later saves, long after this function has
  // returned; capturing by reference would leave it dangling.
  master.before_save = [links, check](Call &call, const AuthContext &who, Json &record, bool) {
    // Relations come first because the checks read what they fill in, such as parent_reference.
    // When one fails, the check is skipped. The result of check is dropped here, so a refusal
    // shows only through the error it puts on the call.
    if (!relations::resolve_relations(call, who, record, links)) return;
    if (check) check(call, record);
  };
  return master;
}

// Works on its own copy of the options and replaces only the placeholder noun "record"; the rest
// of the life settings stay.
CollectionOptions named(CollectionOptions options, const char *noun) {
  options.life.noun = noun;
  return options;
}

// Masters edit by version: one that arrived without (seed, older imports) starts at 1.
void number_versions(Sandbox &sb, std::initializer_list<const char *> keys) {
  sb.store().write([&](Json &doc) {
    for (const char *key : keys) {
      auto list = doc.find(key);
      if (list == doc.end() || !list->is_array()) continue;
      // Only a missing version is filled in, so running this again changes nothing: a record at
      // version 7 stays at 7.
      for (Json &record : *list)
        if (record.is_object() && !record.contains("version")) record["version"] = 1;
    }
  });
}

void register_catalog(Sandbox &sb) {
  // Numbering runs before the collections are registered, so older records have a version by the
  // time they can be edited. A new versioned master with older records should be added to this
  // list too.
  number_versions(sb, {"catalog/brands", "catalog/units", "catalog/attributes", "catalog/attribute-values",
                       "catalog/categories", "catalog/unit-conversions", "catalog/barcodes",
                       "catalog/price-lists", "catalog/variants", "inventory/locations"});
  sb.register_collection("catalog/brands", named(master_options(), "brand"));
  sb.register_collection("catalog/units", named(master_options(), "unit"));
  sb.register_collection("catalog/attributes", named(master_options(), "attribute"));
  sb.register_collection("catalog/attribute-values", named(master_options(), "attribute value"));
  sb.register_collection(
      "catalog/categories",
      named(master_options(
                {{"parent_ref", "catalog/categories", "parent", "parent_code"}},
                [](Call &call, Json &record) {
                  // Compares references, not codes. The comma form sends the error and then yields
                  // false as the result of the check.
                  if (record.contains("parent_reference") &&
                      record["parent_reference"] == record.value("reference", Json()))
                    return call.validation_error("parent_ref", "A category cannot be its own parent."), false;
                  // Two categories of one name make every picker ambiguous: a second one is refused.
                  if (!record.contains("name") || !record["name"].is_string()) return true;
                  // Names are compared in lower case, so "Drinks" clashes with "DRINKS". Status is
                  // not looked at, so an inactive category still holds its name.
                  const std::string wanted = lower(json_text(record["name"]));
                  // Leaving out the record's own reference lets an edit keep its name without
                  // clashing with itself.
                  const std::string self = json_text(record.value("reference", Json("")));
                  const std::string tenant = json_text(record.value("tenant_code", Json("")));
                  bool taken = false;
                  // The callback returns nothing, so the answer leaves through taken, and the
                  // error is sent once the read is over.
                  call.sandbox.store().read([&](const Json &doc) {
                    if (!doc.contains("catalog/categories")) return;
                    for (const Json &c : doc["catalog/categories"])
                      if (of_tenant(c, tenant) && json_text(c.value("reference", Json(""))) != self &&
                          c.contains("name") && lower(json_text(c["name"])) == wanted)
                        taken = true;
                  });
                  if (taken)
                    return call.error(409,
                                      "A category named " + json_text(record["name"]) + " already exists."),
                           false;
                  return true;
                }),
            "category"));
  sb.register_collection(
      "catalog/unit-conversions",
      named(master_options({{"product_ref", "catalog/products", "product", "product_code"},
                            {"from_unit_ref", "catalog/units", "from_unit", "from_unit"},
                            {"to_unit_ref", "catalog/units", "to_unit", "to_unit"}},
                           [](Call &call, Json &record) {
                             // Two missing units both read as empty text, so they count as equal
                             // and are refused here as well.
                             if (json_text(record.value("from_unit", Json(""))) ==
                                 json_text(record.value("to_unit", Json(""))))
                               return call.validation_error("to_unit_ref",
                                                            "From Unit and To Unit must be different."),
                                      false;
                             if (!amount_above_zero(record.value("conversion_factor", Json())))
                               return call.validation_error("conversion_factor",
                                                            "The conversion factor must be above 0."),
                                      false;
                             // Scope is worked out again on each save that gets this far,
                             // overwriting whatever was sent: with no product code the conversion
                             // is GLOBAL, otherwise PRODUCT.
                             record["scope"] = json_text(record.value("product_code", Json(""))).empty()
                                                   ? "GLOBAL"
                                                   : "PRODUCT";
                             return true;
                           }),
            "unit conversion"));
  sb.register_collection(
      "catalog/barcodes",
      named(master_options({{"product_ref", "catalog/products", "product", "product", true},
                            {"variant_ref", "catalog/variants", "variant", "variant", true},
                            {"unit_ref", "catalog/units", "unit", "unit_code"}},
                           [](Call &call, Json &record) {
                             // A barcode that leaves the quantity out is tested as 1 and passes,
                             // but the 1 is not written into the record. An explicit 0 is refused.
                             if (!amount_above_zero(record.value("quantity_represented", Json("1"))))
                               return call.validation_error("quantity_represented",
                                                            "Quantity Represented must be above 0."),
                                      false;
                             return true;
                           }),
            "barcode"));
  sb.register_collection("catalog/price-lists",
                         named(master_options({{"company_ref", "admin/companies", "company", "company", true},
                                               {"branch_ref", "admin/branches", "branch", "branch", true}}),
                               "price list"));
  // A variant is named after the attribute value it stands for.
  sb.register_collection(
      "catalog/variants",
      named(master_options({{"product_ref", "catalog/products", "product", "product_code"}},
                           [](Call &call, Json &record) {
                             const Json refs = record.value("attribute_value_refs", Json::array());
                             // A name that was typed in is kept. Without one, and without
                             // attribute values, the variant is saved as it came.
                             if (!refs.is_array() || refs.empty() ||
                                 !json_text(record.value("name", Json(""))).empty())
                               return true;
                             std::string name;
                             call.sandbox.store().read([&](const Json &doc) {
                               if (!doc.contains("catalog/attribute-values")) return;
                               // Only the first chosen value gives the name: with references A and
                               // B, the variant is named after A.
                               for (const Json &value : doc["catalog/attribute-values"])
                                 if (json_text(value.value("reference", Json(""))) == json_text(refs[0]))
                                   name = json_text(value.value("name", Json("")));
                             });
                             // If no attribute value matched, the name stays unset and the save
                             // still goes ahead.
                             if (!name.empty()) record["name"] = name;
                             return true;
                           }),
            "variant"));
  sb.get("catalog/dashboard", catalog_dashboard);
}

// This object hands register_catalog over while the program's static objects are being built; no
// other line here refers to that function.
SandboxRoutes catalog_routes("catalog", register_catalog);

}  // namespace
