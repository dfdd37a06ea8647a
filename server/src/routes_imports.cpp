// Spreadsheet imports of the catalog and inventory areas (templates, validation, direct commit) and the
// server import jobs every area shares. A job is checked when it starts running and committed in one
// step at its end, so a STRICT job that meets a bad row leaves nothing behind. Jobs move on when they
// are polled: each status request advances one step, so a client sees QUEUED, RUNNING (several
// times) and then COMPLETED or FAILED.
#include "sandbox.h"
#include "sandbox_helpers.h"
#include "sandbox_new_records.h"
#include "sandbox_permissions.h"
#include "sandbox_records.h"
#include "sandbox_relations.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <tuple>
#include <unordered_map>

namespace {

// One column of an import file: it feeds both the template that contract() sends and the cell
// checks in plan_import. The members number, ref_store and choices switch checks on, and a field
// that sets none of them accepts any text, apart from the column named status, which plan_import
// checks by its name.
struct ImportField {
  std::string name;
  bool required = false;
  std::string example;
  std::string notes;
  bool number = false;    // a decimal amount or quantity
  std::string ref_store;  // when set, the value must be the code of a record there
  // The member of the referenced record that the cell must equal. It is part of the look-up key in
  // plan_import, where fields with the same store and member share one index.
  std::string ref_field = "code";
  std::string ref_label;             // "category", "brand", ...
  std::vector<std::string> choices;  // when set, the only values allowed
};

// The base the other three builders start from. It sets no check beyond required, so the notes are
// the only hint a user gets about the values expected.
ImportField text_field(std::string name, bool required, std::string example, std::string notes = {}) {
  ImportField f;
  f.name = std::move(name);
  f.required = required;
  f.example = std::move(example);
  f.notes = std::move(notes);
  return f;
}
// Sets the flag that makes plan_import demand a plain decimal that is not negative. Zero still
// passes here; a column that must be above zero needs a row rule as well.
ImportField number_field(std::string name, bool required, std::string example, std::string notes = {}) {
  ImportField f = text_field(std::move(name), required, std::move(example), std::move(notes));
  f.number = true;
  return f;
}
ImportField one_of(std::string name, bool required, std::string example, std::vector<std::string> choices) {
  std::string notes;
  // The choices are joined before they are moved into the field below. GLOBAL and PRODUCT give the
  // note "One of GLOBAL, PRODUCT", which plan_import reuses as the advice when a cell holds
  // another value.
  for (const auto &c : choices) notes += (notes.empty() ? "" : ", ") + c;
  ImportField f = text_field(std::move(name), required, std::move(example), "One of " + notes);
  f.choices = std::move(choices);
  return f;
}
ImportField code_of(std::string name, bool required, std::string example, std::string store,
                    std::string label) {
  // The label is copied into the note here and moved only afterwards, so these lines cannot change
  // places. It returns later in messages such as "Unknown category code BEV."
  ImportField f = text_field(std::move(name), required, std::move(example), "Code of an existing " + label);
  f.ref_store = std::move(store);
  f.ref_label = std::move(label);
  return f;
}

// Everything the generic code needs to know about one kind of import. The entries in entities()
// are filled by position, so a new member belongs at the end with a default value; inserting one
// in the middle would shift the values of the existing entries.
struct ImportEntity {
  std::string area;
  std::string entity;
  // The key of the list inside the store document. It can differ from the entity name used in the
  // address: supplier-bank-accounts are kept under suppliers/banks.
  std::string store_key;
  std::vector<std::string> key_fields;  // what makes a row unique (and matches existing records)
  std::vector<ImportField> fields;
  std::string permission;
  // Fills derived members of a new or updated record (the store is at hand for look-ups).
  std::function<void(const Json &doc, Json &record)> complete;
  // Checks that need more than one cell: each problem as {field, problem, how to fix}.
  std::function<std::vector<std::array<std::string, 3>>(const Json &row)> row_rule;
  // What a new record holds where its row gives nothing, as its create route fills it in.
  const Json *defaults = nullptr;
  // Marks a new record as made by `by` (the user's name).
  std::function<void(Json &record, const std::string &by)> created = nullptr;
};

// Declared ahead of their definitions because the completers and row rules in entities() already
// call them.
std::string cell(const Json &row, const std::string &field);
bool is_decimal(const std::string &text);

// The visible record of a store list whose `field` reads `value`.
const Json *record_by(const Json &doc, const std::string &store_key, const std::string &field,
                      const std::string &value, const std::string &tenant) {
  // An empty value finds nothing, so an optional code left blank never matches a record that lacks
  // the field. A record without tenant_code is visible to every tenant. The first match wins, and
  // the pointer leads into the store, so it holds only while that list is not changed.
  if (value.empty() || !doc.contains(store_key) || !doc[store_key].is_array()) return nullptr;
  for (const Json &r : doc[store_key])
    if (r.is_object() && (!r.contains("tenant_code") || json_text(r["tenant_code"]) == tenant) &&
        json_text(r.value(field, Json(""))) == value)
      return &r;
  return nullptr;
}

std::string code_and_name(const Json &record) {
  return json_text(record.value("code", Json(""))) + " \u2014 " + json_text(record.value("name", Json("")));
}

// Compares two plain decimals by value (both already checked as decimals).
bool text_above_zero(const std::string &value) {
  // One digit from 1 to 9 makes the number nonzero, and then the sign decides: 0.01 is above zero,
  // while 0.00 and -5 are not. Working on the text avoids rounding, and an empty text gives false.
  for (char c : value)
    if (c >= '1' && c <= '9') return value.front() != '-';
  return false;
}

// Orders two plain non-negative decimals (already checked as decimals) by value: -1, 0 or 1.
int compare_decimals(const std::string &a, const std::string &b) {
  // Brings both numbers to one form, whole digits without leading zeros and decimals without
  // trailing zeros, so 0010.50 and 10.5 both become "10" and "5" and compare as equal.
  auto split = [](const std::string &v) {
    const auto dot = v.find('.');
    std::string whole = v.substr(0, dot), part = dot == std::string::npos ? std::string() : v.substr(dot + 1);
    // For a whole part made of zeros alone, find_first_not_of returns npos; the min turns that
    // into the full length, so 0 and 000 both become an empty text.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    while (!part.empty() && part.back() == '0') part.pop_back();
    return std::pair{whole, part};
  };
  const auto [wa, fa] = split(a);
  const auto [wb, fb] = split(b);
  // Without leading zeros the longer whole part is the larger number, so 9 sorts below 10 although
  // the text "9" sorts above "10". Texts of equal length can then be compared digit by digit.
  if (wa.size() != wb.size()) return wa.size() < wb.size() ? -1 : 1;
  if (wa != wb) return wa < wb ? -1 : 1;
  // Decimals line up from the left, so plain text order is right for them: "45" sorts below "5"
  // just as 0.45 is below 0.5.
  if (fa != fb) return fa < fb ? -1 : 1;
  return 0;
}

bool import_is_date(const std::string &value) {
  // The month must be 01 to 12 and the day 01 to 31, both with two digits, and regex_match has to
  // cover the whole text, so 2026-1-5 or a date followed by a time is refused.
  static const std::regex pattern(R"(\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01]))");
  return std::regex_match(value, pattern);
}

// The record of the tenant's list `store` whose code is `code`.
const Json *import_coded(const Json &doc, const char *store, const std::string &code, const Json &record) {
  // Works like record_by but takes the tenant from the record being completed. If either side has
  // no tenant_code the tenants are not compared, so shared records can be found too. The first
  // match is returned, or null for an empty code or a missing list.
  if (code.empty() || !doc.contains(store) || !doc[store].is_array()) return nullptr;
  for (const Json &r : doc[store])
    if (r.is_object() && json_text(r.value("code", Json(""))) == code &&
        (!r.contains("tenant_code") || !record.contains("tenant_code") ||
         r["tenant_code"] == record["tenant_code"]))
      return &r;
  return nullptr;
}

// The reference and display of the record of `store` whose code is `code`, under `prefix`, as the create
// routes keep a chosen record (both null when it names none).
void relate(const Json &doc, Json &record, const char *store, const std::string &code,
            const std::string &prefix) {
  // Both members are written on every call, so clearing or changing the code cannot leave an old
  // reference behind. With the prefix "parent" the members are parent_reference and
  // parent_display.
  const Json *found = import_coded(doc, store, code, record);
  record[prefix + "_reference"] = found ? found->value("reference", Json()) : Json();
  record[prefix + "_display"] = found ? Json(relations::code_and_name(*found)) : Json();
}

// An imported product has the members of one made in the editor: display pairs of its category and
// brand, its units by reference and its prices (its defaults come with the entity). A member copied
// from another of the same record is copied out first: adding a member may move the others.
void product_members(const Json &doc, Json &record) {
  if (record.contains("sales_price")) record["default_sales_price"] = Json(record["sales_price"]);
  // An empty cost leaves default_purchase_price as it was instead of overwriting it with an empty
  // text.
  if (record.contains("cost_price") && !json_text(record["cost_price"]).empty())
    record["default_purchase_price"] = Json(record["cost_price"]);
  // Runs the same steps for both relations, building member names from the word: category_code is
  // read, then category, category_ref, category_reference and category_display are written. A code
  // that is empty or finds no record leaves all of these members untouched.
  for (const char *relation : {"category", "brand"}) {
    const std::string code = json_text(record.value(std::string(relation) + "_code", Json("")));
    if (const Json *found =
            import_coded(doc, relation == std::string("category") ? "catalog/categories" : "catalog/brands",
                         code, record)) {
      record[relation] = found->value("name", Json(""));
      record[std::string(relation) + "_ref"] = found->value("reference", Json());
      record[std::string(relation) + "_reference"] = found->value("reference", Json());
      record[std::string(relation) + "_display"] = code_and_name(*found);
    }
  }
  std::string unit = json_text(record.value("unit_code", Json("")));
  // PCS steps in only when the record names no unit and has no base_unit yet, so an update whose
  // row leaves the unit blank keeps the unit the product already has.
  if (unit.empty() && !record.contains("base_unit")) unit = "PCS";
  if (!unit.empty()) {
    // A unit that is not in the list still gives an object with its code, only without a
    // reference. For PCS that is code PCS and display_value PCS.
    Json object{{"code", unit}, {"display_value", unit}};
    if (const Json *found = import_coded(doc, "catalog/units", unit, record)) {
      object =
          Json{{"reference", found->value("reference", Json())}, {"code", unit}, {"display_value", unit}};
      record["base_unit_ref"] = (*found)["reference"];
    }
    record["base_unit"] = object;
    record["unit"] = object;
  }
}

// The table behind every import. It is built on the first call and then lives until the program
// ends, so find_entity can hand out pointers to its entries. A new import is mostly a new entry
// here; its area must also be served by register_imports, or it can only be run as a job.
const std::vector<ImportEntity> &entities() {
  static const std::vector<ImportEntity> all = [] {
    // Shared by the entries with a status column. It carries no choices because plan_import
    // recognises the name status and checks it for ACTIVE and INACTIVE itself.
    const ImportField status = text_field("status", false, "ACTIVE", "ACTIVE or INACTIVE; ACTIVE when empty");
    std::vector<ImportEntity> list;
    list.push_back(
        {"catalog",
         "categories",
         "catalog/categories",
         {"code"},
         {text_field("code", true, "BEV", "Unique category code"), text_field("name", true, "Beverages"),
          code_of("parent_code", false, "", "catalog/categories", "category"), status},
         "CATALOG.CATEGORY.VIEW",
         [](const Json &doc, Json &record) {
           // Turns parent_code into parent_reference and parent_display. Both are null for a
           // category without a parent.
           relate(doc, record, "catalog/categories", cell(record, "parent_code"), "parent");
         },
         {}});
    list.push_back({"catalog",
                    "brands",
                    "catalog/brands",
                    {"code"},
                    {text_field("code", true, "NESTLE", "Unique brand code"),
                     text_field("name", true, "Nestle"), status},
                    "CATALOG.BRAND.VIEW",
                    nullptr,
                    {}});
    list.push_back(
        {"catalog",
         "units",
         "catalog/units",
         {"code"},
         {text_field("code", true, "PCS", "Unique unit code"), text_field("name", true, "Pieces"), status},
         "CATALOG.UNIT.VIEW",
         nullptr,
         {}});
    // The one entry that uses all the hooks for new records: product_defaults fills the gaps,
    // product_members then derives the linked members, and the last function notes the import in
    // the product's activity with the user's name.
    list.push_back(
        {"catalog",
         "products",
         "catalog/products",
         {"code"},
         {text_field("code", true, "PRD-1001", "Unique product code (SKU)"),
          text_field("name", true, "Green Tea 250g"),
          code_of("category_code", true, "BEV", "catalog/categories", "category"),
          code_of("brand_code", false, "", "catalog/brands", "brand"),
          code_of("unit_code", false, "PCS", "catalog/units", "unit"),
          number_field("sales_price", true, "450.00", "Selling price, digits with up to one decimal point"),
          number_field("cost_price", false, "380.00", "Purchase cost"),
          text_field("primary_barcode", false, "8964000100011", "Main barcode"),
          text_field("tax_code", false, "GST"), status},
         "CATALOG.PRODUCT.VIEW",
         product_members,
         {},
         &new_records::product_defaults(),
         [](Json &record, const std::string &by) {
           new_records::note_product_activity(record, Json::object(), by, "IMPORTED");
         }});
    list.push_back({"inventory",
                    "locations",
                    "inventory/locations",
                    {"code"},
                    {text_field("code", true, "MAIN-STORE", "Unique location code"),
                     text_field("name", true, "Main Store"),
                     text_field("branch_code", false, "DEMO-MAIN", "Branch the location belongs to"), status},
                    "INVENTORY.LOCATION.VIEW",
                    nullptr,
                    {},
                    &new_records::location_defaults()});
    // A row is unique by product and location together, so one product may appear once for each
    // location. Its key reads PRD-TEA|MAIN-STORE.
    list.push_back({"inventory",
                    "opening-stock",
                    "inventory/opening-stock",
                    {"product_code", "location_code"},
                    {code_of("product_code", true, "PRD-TEA", "catalog/products", "product"),
                     code_of("location_code", true, "MAIN-STORE", "inventory/locations", "location"),
                     number_field("quantity", true, "24", "Quantity on hand"),
                     number_field("unit_cost", false, "380.00", "Cost of one unit")},
                    "INVENTORY.OPENING.VIEW",
                    nullptr,
                    {}});  // stored as documents: commit_opening_stock_documents
    // The five master lists that reach their records through other records' codes.
    list.push_back(
        {"catalog",
         "unit-conversions",
         "catalog/unit-conversions",
         {"scope", "product_code", "from_unit", "to_unit"},
         {one_of("scope", true, "GLOBAL", {"GLOBAL", "PRODUCT"}),
          code_of("product_code", false, "", "catalog/products", "product"),
          code_of("from_unit", true, "CTN", "catalog/units", "unit"),
          code_of("to_unit", true, "PCS", "catalog/units", "unit"),
          number_field("conversion_factor", true, "24", "How many to-units one from-unit holds; above 0"),
          text_field("effective_date", false, "2026-01-01", "yyyy-mm-dd; today when empty"), status},
         "CATALOG.CONVERSION.VIEW",
         [](const Json &doc, Json &record) {
           relate(doc, record, "catalog/units", cell(record, "from_unit"), "from_unit");
           relate(doc, record, "catalog/units", cell(record, "to_unit"), "to_unit");
           relate(doc, record, "catalog/products", cell(record, "product_code"), "product");
           // Takes the date part, the first ten characters, of the current UTC time. The check for
           // an existing member means an update with a blank date keeps the date the conversion
           // had.
           if (!record.contains("effective_date")) record["effective_date"] = utc_now_text().substr(0, 10);
         },
         [](const Json &row) {
           std::vector<std::array<std::string, 3>> out;
           const std::string from = cell(row, "from_unit"), to = cell(row, "to_unit");
           if (!from.empty() && from == to)
             out.push_back({"to_unit", "From and to units are the same unit " + from + ".",
                            "Convert between two different units."});
           const std::string factor = cell(row, "conversion_factor");
           // A factor that is not a number, or is missing, has already been reported by the column
           // check, so this rule looks only at readable decimals and the user does not get two
           // messages for one mistake. 0.000 is refused here, 24 passes.
           if (is_decimal(factor) && !text_above_zero(factor))
             out.push_back(
                 {"conversion_factor", "conversion_factor must be above 0.", "Enter a factor above 0."});
           if (cell(row, "scope") == "PRODUCT" && cell(row, "product_code").empty())
             out.push_back({"product_code", "A PRODUCT conversion needs its product_code.",
                            "Enter the product's code, or use the scope GLOBAL."});
           const std::string date = cell(row, "effective_date");
           if (!date.empty() && !import_is_date(date))
             out.push_back({"effective_date", "effective_date is not a date: " + date + ".",
                            "Write the date as yyyy-mm-dd, for example 2026-01-01."});
           return out;
         }});
    list.push_back(
        {"catalog",
         "attributes",
         "catalog/attributes",
         {"code"},
         {text_field("code", true, "SIZE", "Unique attribute code"), text_field("name", true, "Size"),
          one_of("input_type", false, "BUTTON", {"BUTTON", "DROPDOWN", "SWATCH", "TEXT"}), status},
         "CATALOG.ATTRIBUTE.VIEW",
         [](const Json &, Json &record) {
           // This completer also runs on updates, so it fills in DROPDOWN only when the member is
           // missing and leaves a type chosen earlier alone.
           if (!record.contains("input_type")) record["input_type"] = "DROPDOWN";
         },
         {}});
    list.push_back(
        {"catalog",
         "variants",
         "catalog/variants",
         {"code"},
         {code_of("product_code", true, "PRD-SHIRT", "catalog/products", "product"),
          text_field("code", true, "SHIRT-XL", "Unique variant code"),
          text_field("name", true, "Extra Large"), text_field("sku", false, "SHIRT-XL"),
          number_field("sales_price", false, "2799.00", "Selling price"),
          number_field("minimum_price", false, "2500.00", "Lowest price allowed at the counter"), status},
         "CATALOG.VARIANT.VIEW",
         [](const Json &doc, Json &record) {
           // The tenant is read from the record itself because a completer receives no tenant.
           // commit_rows sets tenant_code before it calls the completer for a new record.
           const std::string tenant = json_text(record.value("tenant_code", Json("")));
           if (const Json *p =
                   record_by(doc, "catalog/products", "code", cell(record, "product_code"), tenant)) {
             new_records::variant_product_members(record, *p);
             record["product"] = code_and_name(*p);
           }
         },
         [](const Json &row) {
           std::vector<std::array<std::string, 3>> out;
           const std::string price = cell(row, "sales_price"), minimum = cell(row, "minimum_price");
           // compare_decimals expects checked, non-negative decimals, so each condition has to
           // come before it. A blank price fails is_decimal and skips the rule. For a price of
           // 2799.00 a minimum of 2500.00 passes and 2800 is reported.
           if (is_decimal(price) && is_decimal(minimum) && price.front() != '-' && minimum.front() != '-' &&
               compare_decimals(minimum, price) > 0)
             out.push_back({"minimum_price", "minimum_price is above sales_price.",
                            "Enter a minimum price at or below the sales price."});
           return out;
         }});
    list.push_back(
        {"catalog",
         "barcodes",
         "catalog/barcodes",
         {"barcode"},
         {code_of("product_code", true, "PRD-TEA", "catalog/products", "product"),
          code_of("variant_code", false, "", "catalog/variants", "variant"),
          text_field("barcode", true, "8964000100011", "Unique barcode"),
          one_of("barcode_type", false, "EAN13", {"EAN13", "EAN8", "UPC", "CODE128", "QR", "OTHER"}),
          code_of("unit_code", false, "PCS", "catalog/units", "unit"),
          number_field("quantity_represented", false, "1",
                       "Units one scan stands for; above 0, 1 when empty"),
          one_of("is_primary", false, "TRUE", {"TRUE", "FALSE"}), status},
         "CATALOG.BARCODE.VIEW",
         [](const Json &doc, Json &record) {
           const std::string tenant = json_text(record.value("tenant_code", Json("")));
           if (const Json *p =
                   record_by(doc, "catalog/products", "code", cell(record, "product_code"), tenant)) {
             record["product_reference"] = (*p)["reference"];
             record["product_display"] = relations::code_and_name(*p);
             record["product"] = code_and_name(*p);
           }
           relate(doc, record, "catalog/units", cell(record, "unit_code"), "unit");
           const Json *v = record_by(doc, "catalog/variants", "code", cell(record, "variant_code"), tenant);
           // Without a variant this becomes an empty text, unlike the members written by relate,
           // which become null.
           record["variant"] = v ? code_and_name(*v) : std::string();
           if (!record.contains("quantity_represented")) record["quantity_represented"] = "1";
           if (!record.contains("barcode_type")) record["barcode_type"] = "EAN13";
           record["is_primary"] = cell(record, "is_primary") == "TRUE";
         },
         [](const Json &row) {
           std::vector<std::array<std::string, 3>> out;
           const std::string quantity = cell(row, "quantity_represented");
           // Applies only to a filled, readable cell. A blank one passes, and the completer above
           // turns it into 1 for a new record.
           if (is_decimal(quantity) && !text_above_zero(quantity))
             out.push_back({"quantity_represented", "quantity_represented must be above 0.",
                            "Enter 1 for a single unit, or the pack size."});
           return out;
         }});
    list.push_back({"catalog",
                    "price_lists",
                    "catalog/price-lists",
                    {"code"},
                    {text_field("code", true, "RETAIL", "Unique price list code"),
                     text_field("name", true, "Retail Price List"),
                     text_field("currency_code", false, "PKR", "Three-letter currency code; PKR when empty"),
                     one_of("price_type", false, "SALES", {"SALES", "PURCHASE", "PROMOTION"}),
                     number_field("priority", false, "1", "Lower numbers win"), status},
                    "CATALOG.PRICE_LIST.VIEW",
                    [](const Json &, Json &record) {
                      // Both defaults depend on the member being absent, so an update with blank
                      // cells keeps the currency and type the price list already has.
                      if (!record.contains("currency_code")) record["currency_code"] = "PKR";
                      if (!record.contains("price_type")) record["price_type"] = "SALES";
                    },
                    [](const Json &row) {
                      std::vector<std::array<std::string, 3>> out;
                      const std::string currency = cell(row, "currency_code");
                      static const std::regex three(R"([A-Z]{3})");
                      // Lower case is refused rather than converted: PKR passes, pkr and PKRS do
                      // not. The static pattern is compiled once and not again for each row.
                      if (!currency.empty() && !std::regex_match(currency, three))
                        out.push_back({"currency_code",
                                       "currency_code must be three capital letters: " + currency + ".",
                                       "Use a currency code such as PKR or USD."});
                      return out;
                    }});
    // The customer import as a job, under the same rules as the customer validation beside the
    // customer routes, so a file that validated there does not fail here.
    list.push_back(
        {"customers",
         "customers",
         "customers",
         {"customer_code"},
         {text_field("customer_code", true, "CUS-1001", "Unique customer code"),
          text_field("customer_name", true, "Ali Raza"), text_field("mobile", false, "0300-0000000"),
          text_field("city", false, "Lahore"), text_field("group_code", false, "RETAIL"),
          text_field("credit_limit", false, "5000.00"), status},
         "CUSTOMER.VIEW",
         new_records::settle_imported_customer,
         {},
         &new_records::customer_defaults()});
    // Suppliers and the records that hang on a supplier, which a row names by its code.
    list.push_back(
        {"purchasing",
         "suppliers",
         "suppliers",
         {"code"},
         {text_field("code", true, "SUP-1001", "Unique supplier code"),
          text_field("name", true, "Karachi Foods Distribution"),
          one_of("supplier_type", false, "DISTRIBUTOR",
                 {"DISTRIBUTOR", "MANUFACTURER", "WHOLESALER", "SERVICE"}),
          text_field("primary_phone", false, "+92-21-0000000"),
          text_field("primary_email", false, "orders@example.pk"),
          text_field("currency_code", false, "PKR", "Three capital letters; PKR when empty"), status},
         "SUPPLIER.VIEW",
         [](const Json &, Json &record) {
           // The record carries its code and name twice, under the plain names and the supplier_
           // names. Copying them on every import, updates included, keeps the two pairs equal
           // after a rename.
           record["supplier_code"] = record.value("code", Json(""));
           record["supplier_name"] = record.value("name", Json(""));
           // Falls back to the payment_terms_code of the record, or to null when there is none, so
           // the member exists after an import.
           if (!record.contains("payment_terms"))
             record["payment_terms"] = record.value("payment_terms_code", Json());
         },
         {},
         &new_records::supplier_defaults()});
    const auto bind_supplier = [](const Json &doc, Json &record) {
      const std::string code = json_text(record.value("supplier_code", Json(""))),
                        tenant = json_text(record.value("tenant_code", Json("")));
      for (const Json &s : doc.value("suppliers", Json::array()))
        if (json_text(s.value("tenant_code", Json(""))) == tenant &&
            json_text(s.value("code", Json(""))) == code) {
          record["supplier_reference"] = s.value("reference", Json());
          record["supplier"] = code + " \u2014 " + json_text(s.value("name", Json("")));
        }
    };
    const ImportField supplier = code_of("supplier_code", true, "SUP-0001", "suppliers", "supplier");
    list.push_back(
        {"purchasing",
         "supplier-contacts",
         "suppliers/contacts",
         {"code"},
         {text_field("code", true, "CON-1001", "Unique contact code"), supplier,
          text_field("contact_name", true, "Imran Qureshi"),
          text_field("designation", false, "Sales Manager"), text_field("email", false, "imran@example.pk"),
          text_field("mobile", false, "+92-300-0000000"), status},
         "SUPPLIER.VIEW",
         bind_supplier,
         {}});
    list.push_back(
        {"purchasing",
         "supplier-addresses",
         "suppliers/addresses",
         {"code"},
         {text_field("code", true, "ADR-1001", "Unique address code"), supplier,
          one_of("address_type", false, "BILLING", {"REGISTERED", "BILLING", "SHIPPING", "WAREHOUSE"}),
          text_field("address_line_1", true, "Plot 14, Korangi Industrial Area"),
          text_field("city", false, "Karachi"), text_field("country_code", false, "PK"), status},
         "SUPPLIER.VIEW",
         bind_supplier,
         {}});
    list.push_back(
        {"purchasing",
         "supplier-bank-accounts",
         "suppliers/banks",
         {"code"},
         {text_field("code", true, "BNK-1001", "Unique bank account code"), supplier,
          text_field("bank_name", true, "Meezan Bank"), text_field("account_title", true, "Karachi Foods"),
          text_field("account_number", true, "01020305161"), text_field("iban", false, ""),
          text_field("currency_code", false, "PKR"), status},
         "SUPPLIER.BANK.VIEW",
         [bind_supplier](const Json &doc, Json &record) {
           bind_supplier(doc, record);
           if (!record.contains("verification_status")) record["verification_status"] = "PENDING";
         },
         {}});
    return list;
  }();
  return all;
}

const ImportEntity *find_entity(const std::string &area, const std::string &entity) {
  // A plain scan over the short table; both area and entity must match exactly. Null means no such
  // import is offered, and the callers turn that into an error reply.
  for (const auto &e : entities())
    if (e.area == area && e.entity == entity) return &e;
  return nullptr;
}

using helpers::of_tenant;

using records::list_of;

std::string cell(const Json &row, const std::string &field) {
  // A missing column, a row that is no object and a cell holding only spaces or tabs all read as
  // empty text, so the checks need to treat one case only. Inner spaces stay: "  Green Tea " reads
  // as "Green Tea".
  if (!row.is_object() || !row.contains(field)) return {};
  std::string text = json_text(row[field]);
  const auto b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

// Used on file rows and on stored records alike, which is how the two are matched. Changing how
// the key is built must therefore keep both sides on this one function.
std::string row_key(const ImportEntity &entity, const Json &row) {
  std::string key;
  for (const auto &f : entity.key_fields) {
    if (!key.empty()) key += '|';
    key += cell(row, f);
  }
  return key;
}

// Codes of a store list visible to the tenant -> index in the list.
std::unordered_map<std::string, std::size_t> index_of(const Json &doc, const std::string &store_key,
                                                      const std::string &tenant,
                                                      const std::function<std::string(const Json &)> &key) {
  std::unordered_map<std::string, std::size_t> out;
  if (!doc.contains(store_key) || !doc[store_key].is_array()) return out;
  const Json &list = doc[store_key];
  // The index keeps positions instead of pointers, because appending to the list may move its
  // elements. emplace ignores a key it already holds, so of several records with the same key the
  // first one is used.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (of_tenant(list[i], tenant)) out.emplace(key(list[i]), i);
  return out;
}

bool is_decimal(const std::string &text) {
  // Allows an optional minus, 1 to 15 whole digits and up to 6 decimals after a point. 450.00
  // passes; .5, 5., 1,000 and 1e3 do not. The comparing helpers rely on this form.
  static const std::regex pattern(R"(-?\d{1,15}(\.\d{1,6})?)");
  return std::regex_match(text, pattern);
}

// What one look at the rows found: per-row problems, per-row plan, and the counts.
struct ImportPlan {
  // Holds one entry per problem, so a row with three bad cells adds three here but only one number
  // to bad_rows. Messages that count issues use this list, those that count rows use the set.
  Json errors = Json::array();
  Json details = Json::array();
  std::set<long long> bad_rows;
  // These count good rows only: fresh plus existing is the number of good rows, and existing
  // splits into update and skip according to the mode.
  long long fresh = 0, existing = 0, update = 0, skip = 0;
};

// An opening-stock row keeps the rules of a goods receipt line: a quantity above 0 of an active product;
// a product tracked by batch or serial number needs what a file row cannot carry, so it is entered on a
// document instead.
std::vector<std::tuple<std::string, std::string, std::string>> opening_row_problems(const Json &doc,
                                                                                    const std::string &tenant,
                                                                                    const Json &row) {
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  const std::string quantity = cell(row, "quantity");
  // Runs beside the column checks, which accept zero, and adds the stricter limit that a quantity
  // of 0 is refused. An unreadable quantity has been reported there already.
  if (is_decimal(quantity) && !text_above_zero(quantity))
    out.push_back({"quantity", "quantity must be above 0.", "Enter the quantity on hand, above 0."});
  const std::string code = cell(row, "product_code");
  if (code.empty() || !doc.contains("catalog/products")) return out;
  for (const Json &p : doc["catalog/products"]) {
    // Passes over other tenants' products and other codes. The first match is judged and the break
    // below ends the search; a code that matches nothing adds no problem here, since the column
    // check reports unknown codes.
    if (!of_tenant(p, tenant) || json_text(p.value("code", Json(""))) != code) continue;
    // A product without a status counts as active.
    if (json_text(p.value("status", Json("ACTIVE"))) != "ACTIVE")
      out.push_back(
          {"product_code", code + " is not active.", "Activate the product first, or leave its row out."});
    if (p.value("track_batch", false) == true)
      out.push_back({"product_code", code + " is tracked by batch.",
                     "Enter its opening stock on an opening-stock document with its batches."});
    if (p.value("track_serial", false) == true)
      out.push_back({"product_code", code + " is tracked by serial number.",
                     "Enter its opening stock on an opening-stock document with its serial numbers."});
    break;
  }
  return out;
}

// Only looks and never writes, so validation, the direct commit and a job's first step can share
// it and judge a file by the same rules. Each row passes the column checks, then the row rules,
// then the duplicate check, and gets a planned action only if none of them objected.
ImportPlan plan_import(const Json &doc, const ImportEntity &entity, const Json &rows, const std::string &mode,
                       const std::string &tenant) {
  ImportPlan plan;
  const auto existing =
      index_of(doc, entity.store_key, tenant, [&](const Json &r) { return row_key(entity, r); });
  std::map<std::string, std::unordered_map<std::string, std::size_t>> refs;
  // Each list of codes is indexed once before the rows are read, and columns that point to the
  // same list share the index: from_unit and to_unit both use catalog/units#code. The codes come
  // from the store as it is before the import, so a category's parent must already exist there.
  for (const auto &f : entity.fields)
    if (!f.ref_store.empty() && !refs.count(f.ref_store + "#" + f.ref_field))
      refs[f.ref_store + "#" + f.ref_field] = index_of(
          doc, f.ref_store, tenant, [&](const Json &r) { return json_text(r.value(f.ref_field, Json(""))); });
  std::unordered_map<std::string, long long> first_row;
  // The number goes up before a row is looked at, so the first row is number 2, which leaves 1 for
  // the heading line of a sheet. commit_rows and commit_opening_stock_documents count the same
  // way; bad_rows would point at the wrong rows if one of them changed.
  long long number = 1;
  for (const Json &row : rows) {
    ++number;
    // Adds the error entry and marks the row as bad in one step, so no problem can be reported
    // without also keeping its row out of the commit. The entity member is left out when the first
    // key column is empty.
    auto problem = [&](const std::string &field, const std::string &text, const std::string &fix) {
      Json entry = {{"row", number}};
      const std::string label = cell(row, entity.key_fields.front());
      if (!label.empty()) entry["entity"] = label;
      entry["field"] = field;
      entry["problem"] = text;
      entry["how_to_fix"] = fix;
      plan.errors.push_back(std::move(entry));
      plan.bad_rows.insert(number);
    };
    if (!row.is_object()) {
      problem("", "The row is not a record.", "Send each row as column names and values.");
      continue;
    }
    for (const auto &f : entity.fields) {
      const std::string value = cell(row, f.name);
      // An empty cell is a problem only in a required column, and in either case the remaining
      // checks are skipped, so they can count on a value being there.
      if (value.empty()) {
        if (f.required)
          problem(f.name, f.name + " is required.", "Enter a value in the " + f.name + " column.");
        continue;
      }
      // The checks form one chain, so a cell gets at most one message. The form is tested before
      // the sign: "-abc" is reported as not a number, -5 as negative.
      if (f.number && !is_decimal(value)) {
        problem(f.name, f.name + " must be a number: " + value + ".",
                "Write the value with digits and at most one decimal point, for example " +
                    (f.example.empty() ? std::string("10.00") : f.example) + ".");
      } else if (f.number && value.front() == '-') {
        problem(f.name, f.name + " must not be negative.", "Enter zero or a positive value.");
      } else if (!f.ref_store.empty() && !refs[f.ref_store + "#" + f.ref_field].count(value)) {
        problem(f.name, "Unknown " + f.ref_label + " code " + value + ".",
                "Use the code of an existing " + f.ref_label + ", or import it first.");
      } else if (f.name == "status" && value != "ACTIVE" && value != "INACTIVE") {
        problem(f.name, "Unknown status " + value + ".", "Use ACTIVE or INACTIVE.");
      } else if (!f.choices.empty() &&
                 std::find(f.choices.begin(), f.choices.end(), value) == f.choices.end()) {
        problem(f.name, "Unknown " + f.name + " " + value + ".", f.notes + ".");
      }
    }
    if (entity.row_rule)
      for (const auto &[field, text, fix] : entity.row_rule(row)) problem(field, text, fix);
    if (entity.area == "inventory" && entity.entity == "opening-stock")
      for (const auto &[field, text, fix] : opening_row_problems(doc, tenant, row)) problem(field, text, fix);
    const std::string key = row_key(entity, row);
    const bool key_filled = std::all_of(entity.key_fields.begin(), entity.key_fields.end(),
                                        [&](const std::string &f) { return !cell(row, f).empty(); });
    // A row with an empty key column is not compared with the others.
    if (key_filled) {
      // emplace keeps the row number that came first, so with the same code on rows 2, 5 and 9
      // both later rows name row 2. Row 2 itself stays good, and a row counts as first even if it
      // had other problems.
      auto [it, inserted] = first_row.emplace(key, number);
      if (!inserted) {
        std::string names;
        for (const auto &f : entity.key_fields) {
          if (!names.empty()) names += " and ";
          names += f;
        }
        problem(entity.key_fields.front(),
                "Duplicate " + names + " " + key + " in the file (first on row " +
                    std::to_string(it->second) + ").",
                "Keep one row per " + names + ".");
      }
    }
    // A bad row appears neither in the details nor in the counts, so those describe only what a
    // commit would do.
    if (plan.bad_rows.count(number)) continue;
    const bool exists = existing.count(key) > 0;
    std::string action = "CREATE";
    if (exists) {
      ++plan.existing;
      // Only CREATE_NEW_ONLY leaves existing records alone. STRICT updates them just as
      // CREATE_OR_UPDATE does; the difference between those two is that STRICT refuses the whole
      // file when a row is bad.
      if (mode == "CREATE_NEW_ONLY") {
        action = "SKIP";
        ++plan.skip;
      } else {
        action = "UPDATE";
        ++plan.update;
      }
    } else {
      ++plan.fresh;
    }
    plan.details.push_back({{"row", number}, {"entity", key}, {"action", action}, {"result", "READY"}});
  }
  return plan;
}

// What a commit really did, counted in rows. Refused rows are not included, so the callers report
// them from bad_rows.
struct CommitCounts {
  long long created = 0, updated = 0, skipped = 0;
};

// Opening stock arrives as one row per product and location but is kept as documents: the good rows
// of one location become one draft document, its lines in file order, numbered like a document the
// form saves; posting it later is the same workflow as for a typed document.
CommitCounts commit_opening_stock_documents(Json &doc, const Json &rows, const std::string &tenant,
                                            const std::set<long long> &bad_rows) {
  CommitCounts counts;
  Json &list = list_of(doc, "inventory/opening-stock");  // made before any pointer into the store is taken
  // Collects the tenant's document numbers already taken, and gets each new one added, so two
  // documents made in the same import cannot share a number.
  std::set<std::string> numbers;
  for (const Json &r : list)
    if (of_tenant(r, tenant) && r.contains("document_number"))
      numbers.insert(json_text(r["document_number"]));
  const std::string today = utc_now_text().substr(0, 10);
  const std::string prefix = "OS-" + today.substr(0, 4) + "-";
  // The map sorts by location code, so this list remembers the order in which locations first
  // appear in the file. The documents are saved in that order.
  std::vector<std::string> order;
  std::map<std::string, Json> documents;
  long long number = 1;
  for (const Json &row : rows) {
    ++number;
    if (bad_rows.count(number) || !row.is_object()) continue;
    const Json *product = record_by(doc, "catalog/products", "code", cell(row, "product_code"), tenant);
    const std::string location_code = cell(row, "location_code");
    const Json *location = record_by(doc, "inventory/locations", "code", location_code, tenant);
    if (!product || !location) continue;  // the plan has refused such a row already
    // Finds the document of this location or starts an empty one. References to map elements stay
    // valid when others are added, so the document can be used through the rest of the loop body.
    auto [it, fresh] = documents.try_emplace(location_code, Json::object());
    Json &document = it->second;
    if (fresh) {
      order.push_back(location_code);
      std::string document_number;
      // Takes the lowest free number of the year, so a gap is filled first: with OS-2026-0001 and
      // OS-2026-0003 taken, the next is OS-2026-0002. The width of four is a minimum, and 10000
      // simply takes five digits.
      for (int n = 1; document_number.empty() || numbers.count(document_number); ++n) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04d", n);
        document_number = prefix + digits;
      }
      numbers.insert(document_number);
      document = Json{{"reference", new_reference()},
                      {"tenant_code", tenant},
                      {"document_number", document_number},
                      {"company_reference", location->value("company_reference", Json())},
                      {"company", location->value("company_display", location->value("company", Json("")))},
                      {"branch_reference", location->value("branch_reference", Json())},
                      {"branch", location->value("branch_display", location->value("branch", Json("")))},
                      {"location_reference", (*location)["reference"]},
                      {"location", code_and_name(*location)},
                      {"transaction_date", today},
                      {"remarks", "Imported from a spreadsheet"},
                      {"lines", Json::array()},
                      {"status", "DRAFT"},
                      {"version", 1},
                      {"created_at", utc_now_text()}};
    }
    std::string unit_code;
    if (product->contains("base_unit") && (*product)["base_unit"].is_object())
      unit_code = json_text((*product)["base_unit"].value("code", Json("")));
    const std::string cost = cell(row, "unit_cost");
    // The line uses the product's own base unit, or PCS when it has none, and a blank cost becomes
    // 0. Batch and serial members stay empty because opening_row_problems refuses products tracked
    // that way.
    document["lines"].push_back(Json{{"product_reference", (*product)["reference"]},
                                     {"variant_reference", nullptr},
                                     {"unit_code", unit_code.empty() ? std::string("PCS") : unit_code},
                                     {"quantity", cell(row, "quantity")},
                                     {"unit_cost", cost.empty() ? std::string("0") : cost},
                                     {"batch_number", nullptr},
                                     {"manufacturing_date", nullptr},
                                     {"expiry_date", nullptr},
                                     {"serial_numbers", Json::array()}});
    // Counts rows, not documents: three products for one location report 3 created although one
    // document is saved.
    ++counts.created;
  }
  // The documents join the store only after the last row, when their lines are complete and can be
  // counted. Each is moved out of the map, so line_count has to be set first.
  for (const std::string &code : order) {
    Json &document = documents[code];
    document["line_count"] = document["lines"].size();
    list.push_back(std::move(document));
  }
  return counts;
}

// Writes the good rows of `plan` (those not in bad_rows) into the store; new records are marked as
// made by `by`.
CommitCounts commit_rows(Json &doc, const ImportEntity &entity, const Json &rows, const std::string &mode,
                         const std::string &tenant, const std::set<long long> &bad_rows,
                         const std::string &by) {
  // Opening stock takes its own path before any record is matched. The mode plays no part there,
  // since the rows are gathered into new documents.
  if (entity.area == "inventory" && entity.entity == "opening-stock")
    return commit_opening_stock_documents(doc, rows, tenant, bad_rows);
  CommitCounts counts;
  auto existing = index_of(doc, entity.store_key, tenant, [&](const Json &r) { return row_key(entity, r); });
  Json &list = list_of(doc, entity.store_key);
  long long number = 1;
  for (const Json &row : rows) {
    ++number;
    if (bad_rows.count(number) || !row.is_object()) continue;
    const std::string key = row_key(entity, row);
    auto found = existing.find(key);
    // Matching is done again at the time of writing instead of trusting the plan. In a job the
    // check and the commit happen on different requests, and a record added in between is then
    // updated or skipped, not created twice.
    if (found != existing.end()) {
      if (mode == "CREATE_NEW_ONLY") {
        ++counts.skipped;
        continue;
      }
      Json &record = list[found->second];
      // Only filled cells are written, so a blank cell keeps the stored value and cannot be used
      // to clear it. Names that row_cannot_set refuses are passed over, here and for new records
      // below.
      for (auto it = row.begin(); it != row.end(); ++it)
        if (!cell(row, it.key()).empty() && !new_records::row_cannot_set(it.key()))
          record[it.key()] = it.value();
      // Runs after the cells are in place, because the completers derive references and display
      // texts from the codes the row has just set.
      if (entity.complete) entity.complete(doc, record);
      new_records::mark_imported_update(record);
      ++counts.updated;
      continue;
    }
    Json record = Json::object();
    record["reference"] = new_reference();
    record["tenant_code"] = tenant;
    for (auto it = row.begin(); it != row.end(); ++it)
      if (!cell(row, it.key()).empty() && !new_records::row_cannot_set(it.key()))
        record[it.key()] = it.value();
    // The order matters: the row's values come first, defaults fill only what is still missing,
    // and the completer then sees both. Filling defaults earlier or completing sooner would derive
    // members from an unfinished record.
    if (entity.defaults) new_records::fill_missing(record, *entity.defaults);
    if (entity.complete) entity.complete(doc, record);
    if (!record.contains("status")) record["status"] = "ACTIVE";
    const std::string now = utc_now_text();
    record["created_at"] = now;
    record["updated_at"] = now;
    record["version"] = 1;
    // Comes last, when status, times and version are set, so that what it notes about the new
    // record is based on its final members.
    if (entity.created) entity.created(record, by);
    list.push_back(std::move(record));
    // Adds the new record to the index, so a later row with the same key would find it instead of
    // creating a second one.
    existing.emplace(key, list.size() - 1);
    ++counts.created;
  }
  return counts;
}

// The rows and mode of an import request: a bare list of rows, or {"rows", "mode"}.
bool read_rows(Call &call, Json &rows, std::string &mode) {
  auto body = call.body_json();
  if (!body) return false;
  // STRICT holds unless the body names another mode, so a bare list of rows gets the
  // all-or-nothing treatment. An empty mode text counts as not given.
  mode = "STRICT";
  if (body->is_array()) {
    rows = *body;
  } else if (body->is_object()) {
    rows = body->value("rows", Json());
    if (body->contains("mode") && !json_text((*body)["mode"]).empty()) mode = json_text((*body)["mode"]);
  }
  // Catches an object without rows and a body that is neither list nor object, as rows is still
  // null in those cases. An empty list is accepted here, whereas start_job refuses one.
  if (!rows.is_array()) {
    call.validation_error("rows", "Rows must be a list.");
    return false;
  }
  if (mode != "STRICT" && mode != "CREATE_NEW_ONLY" && mode != "CREATE_OR_UPDATE") {
    call.validation_error("mode", "Unknown import mode " + mode + ".");
    return false;
  }
  return true;
}

const ImportEntity *entity_of(Call &call, const std::string &area, const std::string &entity) {
  // Sends the 404 itself, so a caller that gets null must return without replying again.
  const ImportEntity *found = find_entity(area, entity);
  if (!found) call.error(404, "No import is offered for " + entity + ".");
  return found;
}

Json contract(const ImportEntity &entity) {
  Json columns = Json::array();
  // The template has no members for choices or references; a user learns of them through the
  // notes, which one_of and code_of write for that purpose.
  for (const auto &f : entity.fields)
    columns.push_back(
        {{"name", f.name}, {"required", f.required}, {"example", f.example}, {"notes", f.notes}});
  return Json{{"columns", columns}, {"transaction_mode", "ALL_OR_NOTHING"}};
}

// The name a record's audit shows for the user.
std::string shown_user_name(const AuthContext &who) {
  // Falls back to the login name when the user has no full_name.
  return json_text(who.user.value("full_name", Json(who.username)));
}

void validate_import(Call &call, const std::string &area) {
  auto who = call.auth();
  if (!who) return;
  const ImportEntity *entity = entity_of(call, area, call.captures[0]);
  if (!entity || !call.permit(*who, entity->permission)) return;
  Json rows;
  std::string mode;
  if (!read_rows(call, rows, mode)) return;
  // Plans against the store under a read, so nothing is changed. The result is a snapshot, which
  // is why commit makes its own plan and does not accept one from the client.
  const ImportPlan plan = call.sandbox.store().read(
      [&](const Json &doc) { return plan_import(doc, *entity, rows, mode, who->tenant_code); });
  call.reply(200, Json{{"errors", plan.errors},
                       {"details", plan.details},
                       {"total_rows", rows.size()},
                       {"new", plan.fresh},
                       {"existing", plan.existing},
                       {"will_update", plan.update},
                       {"will_skip", plan.skip}});
}

void commit(Call &call, const std::string &area) {
  auto who = call.auth();
  if (!who) return;
  const ImportEntity *entity = entity_of(call, area, call.captures[0]);
  if (!entity || !call.permit(*who, entity->permission)) return;
  Json rows;
  std::string mode;
  if (!read_rows(call, rows, mode)) return;
  Json answer;
  bool refused = false;
  // Plan and commit share one write, so the rows are judged against the same data they are written
  // into. The reply is prepared inside and sent after the write has ended.
  call.sandbox.store().write([&](Json &doc) {
    const ImportPlan plan = plan_import(doc, *entity, rows, mode, who->tenant_code);
    // Leaving here comes before the first change to the document, which is what makes "Nothing was
    // imported" true. The other modes go on with the good rows, and the bad ones are reported as
    // failed.
    if (mode == "STRICT" && !plan.errors.empty()) {
      refused = true;
      answer = Json{{"detail",
                     {{"message", "Validation found " + std::to_string(plan.errors.size()) +
                                      " issue(s). Nothing was imported."},
                      {"errors", plan.errors}}}};
      return;
    }
    const CommitCounts counts =
        commit_rows(doc, *entity, rows, mode, who->tenant_code, plan.bad_rows, shown_user_name(*who));
    answer = Json{{"created", counts.created},
                  {"updated", counts.updated},
                  {"skipped", counts.skipped},
                  {"failed", plan.bad_rows.size()},
                  {"details", plan.details}};
  });
  call.reply(refused ? 422 : 200, answer);
}

// ---- jobs ----

const std::set<std::string> &hidden_job_members() {
  // What shown_job holds back from clients. Along with internal marks it keeps the rows out of
  // each status reply, which would otherwise send the whole file back on every poll. A new
  // internal member of a job must be added here.
  static const std::set<std::string> names{"tenant_code", "rows",        "fingerprint",
                                           "bad_rows",    "plan_counts", "started_by_name"};
  return names;
}

Json shown_job(const Json &job) {
  Json out = Json::object();
  for (auto it = job.begin(); it != job.end(); ++it)
    if (!hidden_job_members().count(it.key())) out[it.key()] = it.value();
  return out;
}

int polls_per_job(const Json &doc) {
  const Json settings = doc.value("import-job-settings", Json::object());
  const int polls =
      settings.is_object() && settings.contains("polls") && settings["polls"].is_number_integer()
          ? settings["polls"].get<int>()
          : 4;
  // The lower limit of 1 also protects advance, which divides by this number. The setting is read
  // again at each step, so a change affects jobs that are already running.
  return std::clamp(polls, 1, 100);
}

Json *find_job(Json &doc, const std::string &reference, const std::string &tenant) {
  // The tenant is part of the match, so a job of another tenant looks the same as one that does
  // not exist. The pointer leads into the store and is meant for use within the same write.
  for (Json &job : list_of(doc, "import-jobs"))
    if (json_text(job.value("job_reference", Json(""))) == reference && of_tenant(job, tenant)) return &job;
  return nullptr;
}

// One step of a job: QUEUED -> RUNNING (rows checked) -> RUNNING per chunk -> COMPLETED (committed)
// or FAILED (nothing committed).
void advance(Json &doc, Json &job) {
  const std::string status = json_text(job["status"]);
  // A finished job is left exactly as it is, so polling it again cannot commit its rows a second
  // time.
  if (status == "COMPLETED" || status == "FAILED") return;
  const ImportEntity *entity = find_entity(json_text(job["area"]), json_text(job["entity"]));
  const Json &rows = job["rows"];
  const long long total = static_cast<long long>(rows.size());
  const std::string mode = json_text(job["mode"]);
  const std::string tenant = json_text(job["tenant_code"]);
  job["updated_at"] = utc_now_text();
  // The first poll only checks. It reads every row at once but processes none, so progress stays
  // at 0, and the row numbers found bad are stored in the job because the commit happens on a
  // later request.
  if (status == "QUEUED") {
    const ImportPlan plan = plan_import(doc, *entity, rows, mode, tenant);
    job["status"] = "RUNNING";
    job["current_stage"] = "Checking " + std::to_string(total) + " rows";
    job["bad_rows"] = Json(std::vector<long long>(plan.bad_rows.begin(), plan.bad_rows.end()));
    if (mode == "STRICT" && !plan.errors.empty()) {
      const Json &first = plan.errors.front();
      job["status"] = "FAILED";
      job["current_stage"] = "Failed";
      job["failed_rows"] = plan.bad_rows.size();
      // The message counts rows and quotes the first problem; the list below it is cut at 50
      // entries, so the job stays small when a large file is wrong throughout.
      job["error_summary"] = {
          {"message", std::to_string(plan.bad_rows.size()) + " row(s) failed the check; row " +
                          json_text(first["row"]) + ": " + json_text(first["problem"]) +
                          " Nothing was committed."},
          {"errors",
           Json(plan.errors.begin(), plan.errors.begin() + std::min<std::size_t>(plan.errors.size(), 50))}};
      job["finished_at"] = utc_now_text();
    }
    return;
  }
  // RUNNING: take the next chunk; the last one commits every good row at once.
  const long long chunk = std::max<long long>(1, (total + polls_per_job(doc) - 1) / polls_per_job(doc));
  const long long processed = std::min(total, job.value("processed_rows", 0LL) + chunk);
  job["processed_rows"] = processed;
  job["percent_complete"] = total ? static_cast<int>(processed * 100 / total) : 100;
  job["current_stage"] = "Importing rows " + std::to_string(processed) + " of " + std::to_string(total);
  // Until the last chunk only the job's counters move and no record is written, so the progress
  // shown is pacing, not rows already saved.
  if (processed < total) return;
  const std::vector<long long> bad = job["bad_rows"].get<std::vector<long long>>();
  // Uses the bad rows stored by the check, while commit_rows looks up existing records afresh. The
  // name falls back to started_by for a job that carries no started_by_name.
  const CommitCounts counts =
      commit_rows(doc, *entity, rows, mode, tenant, std::set<long long>(bad.begin(), bad.end()),
                  json_text(job.value("started_by_name", job.value("started_by", Json("")))));
  job["status"] = "COMPLETED";
  job["current_stage"] = "";
  job["percent_complete"] = 100;
  job["created_rows"] = counts.created;
  // Counts the rows that met an existing record, whether it was updated or skipped; skipped_rows
  // repeats the second part on its own.
  job["existing_rows"] = counts.updated + counts.skipped;
  job["skipped_rows"] = counts.skipped;
  job["failed_rows"] = bad.size();
  job["finished_at"] = utc_now_text();
}

// Only stores the job; no row is checked until job_status is first called. Area, entity, rows and
// mode are verified before the store is touched, so a stored job names an import that find_entity
// knew.
void start_job(Call &call) {
  auto who = call.auth();
  if (!who) return;
  auto body = call.body_object();
  if (!body || !call.require_fields(*body, {"area", "entity", "idempotency_key"})) return;
  const std::string area = json_text((*body)["area"]), name = json_text((*body)["entity"]);
  const ImportEntity *entity = find_entity(area, name);
  if (!entity)
    return call.validation_error("entity", "No import job is offered for " + area + " " + name + ".");
  // A job writes the records, so it needs the code that governs writing them.
  if (!call.permit(*who, write_permission(entity->store_key))) return;
  const Json rows = body->value("rows", Json());
  if (!rows.is_array()) return call.validation_error("rows", "Rows must be a list.");
  if (rows.empty()) return call.validation_error("rows", "The file has no rows to import.");
  std::string mode = json_text(body->value("mode", Json("")));
  if (mode.empty()) mode = "STRICT";
  if (mode != "STRICT" && mode != "CREATE_NEW_ONLY" && mode != "CREATE_OR_UPDATE")
    return call.validation_error("mode", "Unknown import mode " + mode + ".");
  const std::string key = json_text((*body)["idempotency_key"]);
  // Identifies the content of the request, so that a repeated key can be told apart from a reused
  // one. The line breaks keep neighbouring parts from running together, and a changed mode, value
  // or row order gives a different text to hash.
  const std::string fingerprint =
      std::to_string(std::hash<std::string>{}(area + '\n' + name + '\n' + mode + '\n' + rows.dump()));

  int status = 201;
  Json answer;
  call.sandbox.store().write([&](Json &doc) {
    // The search for the key and the adding of the job happen in one write, so a request sent
    // twice does not get between the two. Keys are compared within a tenant, and two tenants may
    // use the same one.
    for (const Json &job : list_of(doc, "import-jobs")) {
      if (!of_tenant(job, who->tenant_code) || json_text(job.value("idempotency_key", Json(""))) != key)
        continue;
      if (json_text(job["fingerprint"]) != fingerprint) {
        status = 409;
        answer = Json{{"detail", "This idempotency key was already used for another import."}};
      } else {
        status = 200;  // the same start again: the job it made
        // Returns the job in its present state, perhaps already COMPLETED, and does not advance
        // it. A client that lost the first answer can therefore repeat the request and carry on
        // polling.
        answer = shown_job(job);
      }
      return;
    }
    Json job = Json::object();
    job["job_reference"] = new_reference();
    job["tenant_code"] = who->tenant_code;
    job["area"] = area;
    job["entity"] = name;
    job["mode"] = mode;
    job["idempotency_key"] = key;
    job["fingerprint"] = fingerprint;
    job["status"] = "QUEUED";
    job["current_stage"] = "Queued";
    // The counters are present from the start, so a client can show progress before the first poll
    // has run.
    job["total_rows"] = rows.size();
    job["processed_rows"] = 0;
    job["created_rows"] = 0;
    job["existing_rows"] = 0;
    job["skipped_rows"] = 0;
    job["failed_rows"] = 0;
    job["percent_complete"] = 0;
    job["started_by"] = who->username;
    job["started_by_name"] = shown_user_name(*who);
    job["created_at"] = utc_now_text();
    job["rows"] = rows;
    // The answer has to be taken before the job is moved into the list, because the local object
    // no longer holds its members afterwards.
    answer = shown_job(job);
    list_of(doc, "import-jobs").push_back(std::move(job));
  });
  call.reply(status, answer);
}

void job_status(Call &call) {
  auto who = call.auth();
  if (!who) return;
  Json answer;
  // A GET that writes, since asking for the status is what moves the job on: a job nobody polls
  // stays where it is. The answer is copied inside the write, after the step, so it shows the new
  // state.
  call.sandbox.store().write([&](Json &doc) {
    Json *job = find_job(doc, call.captures[0], who->tenant_code);
    if (!job) return;
    advance(doc, *job);
    answer = shown_job(*job);
  });
  // The answer is still null only when no job was found, as a found job always gives an object.
  if (answer.is_null()) return call.error(404, "Import job not found.");
  call.reply(200, answer);
}

void active_job(Call &call) {
  auto who = call.auth();
  if (!who) return;
  const std::string entity = call.query("entity");
  Json found;
  // Reads only, so asking for the active job does not advance it. New jobs are appended, and the
  // loop runs to the end without a break, so a later match replaces an earlier one. With no match
  // the reply holds a null job.
  call.sandbox.store().read([&](const Json &doc) {
    if (!doc.contains("import-jobs")) return;
    for (const Json &job : doc["import-jobs"]) {  // the latest running one wins
      const std::string status = json_text(job["status"]);
      if (of_tenant(job, who->tenant_code) && json_text(job["entity"]) == entity &&
          (status == "QUEUED" || status == "RUNNING"))
        found = shown_job(job);
    }
  });
  call.reply(200, Json{{"job", found}});
}

void register_imports(Sandbox &sb) {
  // The customers entity is not among these areas, so from this table it can be run only as a job.
  // The area is captured by copy because the loop variable is gone by the time a request arrives.
  for (const std::string area : {"catalog", "inventory", "purchasing"}) {
    sb.get(area + "/templates/([^/]+)", [area](Call &call) {
      auto who = call.auth();
      if (!who) return;
      if (const ImportEntity *entity = entity_of(call, area, call.captures[0]))
        call.reply(200, contract(*entity));
    });
    sb.post(area + "/imports/([^/]+)/validate", [area](Call &call) { validate_import(call, area); });
    sb.post(area + "/imports/([^/]+)/commit", [area](Call &call) { commit(call, area); });
  }
  // The pattern of the last route would also match the word active; the fixed path is registered
  // ahead of it.
  sb.get("import-jobs/active", active_job);
  sb.post("import-jobs", start_job);
  sb.get("import-jobs/([^/]+)", job_status);
}

// A global object whose construction hands over register_imports under the name imports, so no
// other code here needs to call it.
SandboxRoutes import_routes("imports", register_imports);

}  // namespace
