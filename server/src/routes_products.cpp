// The product editor's server side: the product detail with its relation pairs, version, image flag and
// audit; advanced create and update (versioned: a stale version answers 409); the simple-mode product
// endpoint; the variant editor's data; and the stored product image (PNG or JPEG up to 5 MiB).
//
// A stored product keeps the relation objects the checkout reads ("base_unit", "unit", "sales_unit",
// "category_code", ...); a write by `_ref` keys updates the reference and the object together.
#include "sandbox.h"
#include "sandbox_amounts.h"
#include "sandbox_helpers.h"
#include "sandbox_new_records.h"
#include "sandbox_records.h"

#include <httplib.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>

namespace {

using records::find_in;
using records::items_of;
using records::list_of;
using records::mine;
using records::next_number;

// 5 * 1024 * 1024 is 5,242,880 bytes. It is compared with the raw upload, before base64 makes the
// stored text about a third longer, and a file of exactly this size is accepted.
constexpr std::size_t kMaxImageBytes = 5u * 1024u * 1024u;
const char *const kProducts = "catalog/products";
const char *const kImages = "catalog/product-images";
const char *const kDetails = "catalog/product-details";

using helpers::text_of;

// The text shown for a related record. Code "BX" with name "Box" gives both, joined by a dash; a
// missing name, or one equal to the code, gives the code alone; a missing code gives the name
// alone.
std::string display_of(const Json &record) {
  const std::string code = text_of(record, "code");
  const std::string name = text_of(record, "name");
  if (name.empty() || name == code) return code;
  return code.empty() ? name : code + " \u2014 " + name;
}

// The relation pairs: which collection each `_ref` key points into, and the stored object it keeps.
struct Relation {
  const char *ref_key;
  const char *name;   // "{name}_reference", "{name}_display" in the detail
  const char *store;  // collection of the related records
};
const Relation kRelations[] = {{"category_ref", "category", "catalog/categories"},
                               {"brand_ref", "brand", "catalog/brands"},
                               {"base_unit_ref", "base_unit", "catalog/units"},
                               {"purchase_unit_ref", "purchase_unit", "catalog/units"},
                               {"sales_unit_ref", "sales_unit", "catalog/units"}};

// The reference and display of one relation of a stored product.
std::pair<std::string, std::string> relation_of(Json &doc, const Json &product, const Relation &rel,
                                                const AuthContext &who) {
  const Json object = product.is_object() ? product.value(rel.name, Json()) : Json();
  std::string ref = text_of(product, rel.ref_key);
  if (ref.empty() && object.is_object()) ref = text_of(object, "reference");
  if (ref.empty()) ref = text_of(product, (std::string(rel.name) + "_reference").c_str());
  const Json *related = find_in(doc, rel.store, "reference", ref, who);
  // The code is tried when the reference finds nothing. Since a leftover category_code or
  // brand_code would bring a removed relation back here, apply_relations erases it when it clears
  // one.
  if (!related && std::string(rel.name) == "category")
    related = find_in(doc, rel.store, "code", text_of(product, "category_code"), who);
  if (!related && std::string(rel.name) == "brand")
    related = find_in(doc, rel.store, "code", text_of(product, "brand_code"), who);
  if (related) return {text_of(*related, "reference"), display_of(*related)};
  if (object.is_object()) return {ref, text_of(object, "display_value")};
  return {ref, std::string()};
}

bool has_image(Json &doc, const std::string &product_ref, const AuthContext &who) {
  return find_in(doc, kImages, "product_ref", product_ref, who) != nullptr;
}

// Builds the answer in layers, each over the one before: the seeded extras, the product's own
// members, then the computed relation pairs, version, image flag and audit. It works on a copy, so
// the defaults filled in here do not reach the stored product.
Json detail_of(Json &doc, const Json &product, const AuthContext &who) {
  Json out = Json::object();
  const std::string ref = text_of(product, "reference");
  // Seeded extras first (descriptions, audit), then the record itself.
  if (const Json *extra = find_in(doc, kDetails, "product_ref", ref, who))
    for (auto it = extra->begin(); it != extra->end(); ++it)
      if (it.key() != "product_ref" && it.key() != "tenant_code" && it.key() != "reference")
        out[it.key()] = it.value();
  for (auto it = product.begin(); it != product.end(); ++it) out[it.key()] = it.value();
  out.erase("tenant_code");
  for (const Relation &rel : kRelations) {
    auto [r, display] = relation_of(doc, product, rel, who);
    // An unset relation is sent as null, not left out, so both members of each pair are present in
    // every detail.
    out[std::string(rel.name) + "_reference"] = r.empty() ? Json() : Json(r);
    out[std::string(rel.name) + "_display"] = display.empty() ? Json() : Json(display);
  }
  // A product that holds no whole number as its version counts as version 1. note_product_activity
  // and update_product use the same default, so the number shown here is the one a later update is
  // checked against.
  if (!out.contains("version") || !out["version"].is_number_integer()) out["version"] = 1;
  out["has_image"] = has_image(doc, ref, who);
  // The audit comes from the product if it has one, else from the extras, as the product was laid
  // over them. Status and code are then always taken from the product, while times, scope and
  // activity already in the audit are kept.
  Json audit = out.value("audit", Json::object());
  if (!audit.is_object()) audit = Json::object();
  if (!audit.contains("created_at")) audit["created_at"] = product.value("created_at", Json());
  if (!audit.contains("updated_at")) audit["updated_at"] = product.value("updated_at", Json());
  audit["status"] = product.value("status", Json());
  audit["product_code"] = product.value("code", Json());
  if (!audit.contains("scope")) audit["scope"] = "Tenant catalog";
  if (!audit.contains("recent_activity") || !audit["recent_activity"].is_array())
    audit["recent_activity"] = Json::array();
  out["audit"] = audit;
  return out;
}

// The audit trail a product has so far: its own, else the one its seeded extras hold.
Json audit_of(Json &doc, const Json &product, const AuthContext &who) {
  Json audit = product.value("audit", Json());
  if (audit.is_object()) return audit;
  if (const Json *extra = find_in(doc, kDetails, "product_ref", text_of(product, "reference"), who))
    audit = extra->value("audit", Json());
  return audit.is_object() ? audit : Json::object();
}

// Notes the action in the audit and raises the version by one, so whoever calls it must not raise
// the version again. Creation sets version 0 beforehand to end at 1; a product holding no whole
// number as its version goes from 1 to 2.
void note_product_activity(Json &doc, Json &product, const AuthContext &who, const std::string &action) {
  new_records::note_product_activity(product, audit_of(doc, product, who),
                                     json_text(who.user.value("full_name", Json(who.username))), action);
  const Json held = product.value("version", Json(1));
  product["version"] = (held.is_number_integer() ? held.get<long long>() : 1) + 1;
}

// Applies the `_ref` keys of a body: the reference and the object the checkout reads, together.
// Answers the key of a reference that names no record.
std::optional<std::string> apply_relations(Json &doc, Json &product, const Json &body,
                                           const AuthContext &who) {
  for (const Relation &rel : kRelations) {
    // An absent key leaves the relation as it is, while null or an empty text clears it.
    if (!body.contains(rel.ref_key)) continue;
    const std::string ref = body[rel.ref_key].is_null() ? std::string() : json_text(body[rel.ref_key]);
    if (ref.empty()) {
      product[rel.ref_key] = nullptr;
      const std::string name = rel.name;
      if (name == "category" || name == "brand") {
        // As a seeded product without one holds it: an empty name for the list, no pair.
        product[name] = "";
        // The code and the pair have to go along with the name, since relation_of would otherwise
        // still find the category or brand through them.
        for (const char *tail : {"_code", "_reference", "_display"}) product.erase(name + tail);
      } else {
        // relation_of falls back to the nested object when the ref key is empty, so the object is
        // removed too.
        product.erase(name);
      }
      continue;
    }
    const Json *related = find_in(doc, rel.store, "reference", ref, who);
    if (!related) {
      // The reference the record already holds stays valid even where its record is not listed.
      auto [held, shown] = relation_of(doc, product, rel, who);
      // Nothing is rewritten in this case, so the product keeps the display text it holds, which
      // could not be rebuilt without the related record. It lets a form send back an unchanged
      // reference.
      if (held == ref) continue;
      return std::string(rel.ref_key);
    }
    product[rel.ref_key] = ref;
    const Json object{{"reference", ref},
                      {"code", text_of(*related, "code")},
                      {"display_value", text_of(*related, "code")}};
    const std::string name = rel.name;
    if (name == "category" || name == "brand") {
      // As the seeded products keep them: the list's column shows the name, the form the display pair.
      product[name] = text_of(*related, "name");
      product[name + "_code"] = text_of(*related, "code");
      product[name + "_reference"] = ref;
      product[name + "_display"] = display_of(*related);
    } else {
      product[name] = object;
    }
  }
  // The checkout sells in the sales unit, else the base unit. Copied out first: adding "unit" may move
  // the record's other members.
  if (product.contains("sales_unit") && product["sales_unit"].is_object())
    product["unit"] = Json(product["sales_unit"]);
  else if (product.contains("base_unit") && product["base_unit"].is_object())
    product["unit"] = Json(product["base_unit"]);
  return std::nullopt;
}

// The list of members a body may set directly. Keys such as reference, tenant_code, code, version
// and opening_stock are not in it, so apply_scalars passes over them and the handlers decide on
// them. A new editable field has to be added here before it is stored.
const std::set<std::string> &scalar_keys() {
  static const std::set<std::string> keys{"name",
                                          "short_name",
                                          "product_type",
                                          "sku",
                                          "primary_barcode",
                                          "primary_barcode_type",
                                          "description",
                                          "track_stock",
                                          "allow_negative_stock",
                                          "track_batch",
                                          "track_expiry",
                                          "track_serial",
                                          "serial_entry_strategy",
                                          "internal_serial_prefix",
                                          "internal_serial_suffix",
                                          "serial_starting_sequence",
                                          "serial_padding_length",
                                          "serial_allow_manual_override",
                                          "manufacturer_serial_required",
                                          "auto_generate_serial_opening",
                                          "auto_generate_serial_grn",
                                          "serial_scanner_preferred",
                                          "serial_import_preferred",
                                          "minimum_stock_level",
                                          "maximum_stock_level",
                                          "reorder_level",
                                          "reorder_quantity",
                                          "default_purchase_price",
                                          "default_sales_price",
                                          "minimum_sales_price",
                                          "maximum_discount_percentage",
                                          "costing_method",
                                          "status"};
  return keys;
}

// Prices are held as the seeded ones are, as text to the cent ("450.00"), whatever number was sent;
// a price the form gave in finer steps keeps its four places.
const std::set<std::string> &price_keys() {
  // Each of these must also stand in scalar_keys, because apply_scalars checks that list first.
  static const std::set<std::string> keys{"default_purchase_price", "default_sales_price",
                                          "minimum_sales_price"};
  return keys;
}

// Only keys present in the body are touched, so a partial update keeps the rest. A value under a
// price key that does not parse as an amount is stored as sent.
void apply_scalars(Json &product, const Json &body) {
  for (auto it = body.begin(); it != body.end(); ++it) {
    if (!scalar_keys().count(it.key())) continue;
    const auto amount = price_keys().count(it.key()) ? amounts::parse(it.value()) : std::nullopt;
    // kMicro / 100 is one cent, so the remainder tells whether the price has finer steps: 12.5 is
    // stored as "12.50", and 12.345 as "12.3450".
    product[it.key()] =
        amount ? Json(amounts::text(*amount, *amount % (amounts::kMicro / 100) ? 4 : 2)) : it.value();
  }
  // The checkout reads the selling price under its own key.
  if (body.contains("default_sales_price") && !body["default_sales_price"].is_null())
    product["sales_price"] = Json(product["default_sales_price"]);
}

// The short form's one field shows the barcode, else the SKU: an edit of it changes that one, and a
// product with neither takes it as both.
void apply_barcode_sku(Json &product, const Json &values) {
  if (!values.contains("barcode_sku")) return;
  const Json &value = values["barcode_sku"];
  if (!text_of(product, "primary_barcode").empty()) {
    product["primary_barcode"] = value;
  } else if (!text_of(product, "sku").empty()) {
    product["sku"] = value;
  } else {
    product["primary_barcode"] = value;
    product["sku"] = value;
  }
}

// The simple form's keys in the record's own terms.
Json simple_as_record(const Json &body, bool creating) {
  Json out = Json::object();
  if (body.contains("name")) out["name"] = body["name"];
  if (body.contains("barcode_sku")) {
    // A new product holds neither code yet, so the choice apply_barcode_sku makes has nothing to
    // go by and both are set here.
    if (creating) {
      out["primary_barcode"] = body["barcode_sku"];
      out["sku"] = body["barcode_sku"];
    } else {
      out["barcode_sku"] = body["barcode_sku"];  // placed by what the product holds (apply_barcode_sku)
    }
  }
  if (body.contains("purchase_price")) out["default_purchase_price"] = body["purchase_price"];
  if (body.contains("sale_price")) out["default_sales_price"] = body["sale_price"];
  if (creating && body.contains("opening_stock")) out["opening_stock"] = body["opening_stock"];
  if (body.contains("category_ref")) out["category_ref"] = body["category_ref"];
  return out;
}

// The pointer leads into the stored list, so a write through it changes the product itself. Use it
// within the same store write and not after products are added to the list.
Json *product_of(Json &doc, const std::string &ref, const AuthContext &who) {
  return find_in(doc, kProducts, "reference", ref, who);
}

void get_detail(Call &call) {
  auto who = call.auth();
  if (!who) return;
  std::optional<Json> answer;
  call.sandbox.store().write([&](Json &doc) {
    if (Json *p = product_of(doc, call.captures.at(0), *who)) answer = detail_of(doc, *p, *who);
  });
  if (!answer) return call.error(404, "Product not found.");
  call.reply(200, *answer);
}

// Creates a product from record-shaped values; answers the stored detail.
void create_product(Call &call, const Json &values, bool require_base_unit) {
  auto who = call.auth();
  if (!who) return;
  const std::string name = text_of(values, "name");
  if (name.empty()) return call.validation_error("name", "Product name is required.");
  if (require_base_unit && (!values.contains("base_unit_ref") || values["base_unit_ref"].is_null()))
    return call.validation_error("base_unit_ref", "Base unit is required.");
  std::optional<Json> answer;
  std::string bad_ref;
  call.sandbox.store().write([&](Json &doc) {
    Json &list = list_of(doc, kProducts);
    list_of(doc, kDetails);
    list_of(doc, kImages);
    Json product{{"reference", new_reference()}, {"tenant_code", who->tenant_code}};
    product["code"] = next_number(list, *who, "code", "PRD", 4);
    // The defaults go in before the scalars, so that a value from the form replaces its default
    // and a member the form left out still has one.
    new_records::fill_missing(product, new_records::product_defaults());  // the form's values go over these
    apply_scalars(product, values);
    if (values.contains("opening_stock")) product["opening_stock"] = values["opening_stock"];
    // A copy, because values is read-only and the default unit has to reach apply_relations as if
    // the form had sent it. If no unit with the code PCS is found, the product is made without a
    // base unit.
    Json refs = values;
    if (!require_base_unit && !refs.contains("base_unit_ref")) {
      // The simple form has no unit: pieces.
      if (const Json *pcs = find_in(doc, "catalog/units", "code", "PCS", *who))
        refs["base_unit_ref"] = (*pcs)["reference"];
    }
    if (auto bad = apply_relations(doc, product, refs, *who)) {
      // The return comes before the push into the list, so a product with an unknown reference is
      // not stored.
      bad_ref = *bad;
      return;
    }
    product["created_at"] = utc_now_text();
    product["version"] = 0;
    note_product_activity(doc, product, *who, "CREATED");  // version 1
    list.push_back(product);
    answer = detail_of(doc, product, *who);
  });
  if (!bad_ref.empty()) return call.validation_error(bad_ref, "No such record.");
  call.reply(201, *answer);
}

// Updates a product; `versioned` asks for the stored version (409 when stale).
void update_product(Call &call, const Json &values, bool versioned) {
  auto who = call.auth();
  if (!who) return;
  enum class Outcome { Missing, Moved, NoVersion, NoName, Stale, BadRef, Stored } outcome = Outcome::Missing;
  std::string bad_ref;
  Json answer;
  const Lifecycle &life = call.sandbox.lifecycle("catalog/products");
  std::optional<std::pair<int, std::string>> moved;
  call.sandbox.store().write([&](Json &doc) {
    Json *p = product_of(doc, call.captures.at(0), *who);
    if (!p) return;
    // The record's state is judged before what the body holds.
    if ((moved = life.update_refusal(*p))) return void(outcome = Outcome::Moved);
    // This check has to come before the comparison below, which reads the sent version as a whole
    // number without testing it again.
    if (versioned && !(values.contains("version") && values["version"].is_number_integer()))
      return void(outcome = Outcome::NoVersion);
    // A name that is absent is fine and keeps the stored one; only a name sent empty is refused.
    if (values.contains("name") && text_of(values, "name").empty()) return void(outcome = Outcome::NoName);
    const Json held = p->value("version", Json(1));
    const long long version = held.is_number_integer() ? held.get<long long>() : 1;
    // With version 4 stored, an update that sends 4 is accepted and stores 5. A second form opened
    // at the same time also sends 4, no longer matches, and is told to reload instead of
    // overwriting the first change.
    if (versioned && values["version"].get<long long>() != version) {
      outcome = Outcome::Stale;
      return;
    }
    // All changes go to a copy, and the stored product is replaced in one step after the last
    // check. A bad reference can therefore return halfway without leaving the product partly
    // changed.
    Json changed = *p;
    // Writes back the version as read above, so a missing or odd one is a plain number before
    // note_product_activity raises it.
    changed["version"] = version;
    apply_scalars(changed, values);
    apply_barcode_sku(changed, values);
    if (auto bad = apply_relations(doc, changed, values, *who)) {
      bad_ref = *bad;
      outcome = Outcome::BadRef;
      return;
    }
    note_product_activity(doc, changed, *who, "UPDATED");
    *p = changed;
    answer = detail_of(doc, changed, *who);
    outcome = Outcome::Stored;
  });
  switch (outcome) {
    case Outcome::Missing:
      return call.error(404, "Product not found.");
    case Outcome::Moved:
      return call.error(moved->first, moved->second);
    case Outcome::NoVersion:
      return call.validation_error("version", "Field required", "missing");
    case Outcome::NoName:
      return call.validation_error("name", "Product name is required.");
    case Outcome::Stale:
      return call.error(
          409,
          "This product was changed by someone else. Close the form, refresh the list and edit it again.");
    case Outcome::BadRef:
      return call.validation_error(bad_ref, "No such record.");
    case Outcome::Stored:
      return call.reply(200, answer);
  }
}

// Collects in one answer what the editor needs: active attributes, their active values grouped by
// attribute reference, and the product's variants whatever their status.
void variant_editor_data(Call &call) {
  auto who = call.auth();
  if (!who) return;
  std::optional<Json> answer;
  call.sandbox.store().write([&](Json &doc) {
    const std::string ref = call.captures.at(0);
    if (!product_of(doc, ref, *who)) return;
    Json attributes = Json::array(), values = Json::object(), variants = Json::array();
    for (const Json &a : items_of(doc, "catalog/attributes"))
      if (mine(a, *who) && text_of(a, "status") == "ACTIVE") {
        attributes.push_back({{"reference", a["reference"]}, {"name", a.value("name", Json(""))}});
        // Each active attribute gets its empty list first. One without values then still has an
        // entry, and the loop below can use these entries to drop values whose attribute is not
        // active.
        values[text_of(a, "reference")] = Json::array();
      }
    for (const Json &v : items_of(doc, "catalog/attribute-values")) {
      const std::string attribute = text_of(v, "attribute_ref");
      if (mine(v, *who) && text_of(v, "status") == "ACTIVE" && values.contains(attribute))
        values[attribute].push_back({{"reference", v["reference"]}, {"name", v.value("name", Json(""))}});
    }
    for (const Json &v : items_of(doc, "catalog/variants"))
      if (mine(v, *who) && text_of(v, "product_ref") == ref) {
        Json shown = v;
        shown.erase("tenant_code");
        // Gives each variant a list here, even an empty one, so the editor can read it without a
        // test.
        if (!shown.contains("attribute_value_refs")) shown["attribute_value_refs"] = Json::array();
        variants.push_back(shown);
      }
    answer = Json{{"attributes", attributes}, {"values_by_attribute", values}, {"variants", variants}};
  });
  if (!answer) return call.error(404, "Product not found.");
  call.reply(200, *answer);
}

// A variant of a product: its name is unique within the product (409 otherwise).
void create_variant(Call &call) {
  auto who = call.auth();
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  const std::string product_ref = text_of(*body, "product_ref");
  const std::string name = text_of(*body, "name");
  if (name.empty()) return call.validation_error("name", "Variant name is required.");
  enum class Outcome { NoProduct, Duplicate, Stored } outcome = Outcome::NoProduct;
  Json answer;
  call.sandbox.store().write([&](Json &doc) {
    Json &list = list_of(doc, "catalog/variants");
    // The product is needed beyond this check: its code becomes the prefix of the variant's code,
    // and variant_product_members takes it as well.
    const Json *product = product_of(doc, product_ref, *who);
    if (!product) return;
    // The names are compared exactly, so a difference in letter case makes another name. The
    // status is not looked at, so an inactive variant still holds its name.
    for (const Json &v : list)
      if (mine(v, *who) && text_of(v, "product_ref") == product_ref && text_of(v, "name") == name) {
        outcome = Outcome::Duplicate;
        return;
      }
    Json record{{"reference", new_reference()}, {"tenant_code", who->tenant_code}};
    record["code"] = next_number(list, *who, "code", json_text(product->value("code", Json("VAR"))), 2);
    // Unlike a product, a variant takes over the members of the body as they are, except the three
    // the server sets itself. Version and created_at are written after this loop so that values
    // sent for them do not last.
    for (auto it = body->begin(); it != body->end(); ++it)
      if (it.key() != "reference" && it.key() != "tenant_code" && it.key() != "code")
        record[it.key()] = it.value();
    // A status sent as null is treated like a missing one, since variant_editor_data selects
    // attributes by status text and a record is expected to carry one.
    if (!record.contains("status") || record["status"].is_null()) record["status"] = "ACTIVE";
    new_records::variant_product_members(record, *product);
    record["version"] = 1;
    record["created_at"] = utc_now_text();
    list.push_back(record);
    Json shown = record;
    shown.erase("tenant_code");
    answer = shown;
    outcome = Outcome::Stored;
  });
  if (outcome == Outcome::NoProduct) return call.validation_error("product_ref", "Product not found.");
  if (outcome == Outcome::Duplicate)
    return call.error(409, "A variant named " + name + " already exists for this product.");
  call.reply(201, answer);
}

using helpers::base64_decode;
using helpers::base64_encode;

// A missing product and a product without an image get the same 404. The product is looked up
// first, so an image whose product cannot be found is not served.
void get_image(Call &call) {
  auto who = call.auth();
  if (!who) return;
  std::optional<std::pair<std::string, std::string>> image;
  call.sandbox.store().write([&](Json &doc) {
    if (!product_of(doc, call.captures.at(0), *who)) return;
    if (const Json *stored = find_in(doc, kImages, "product_ref", call.captures.at(0), *who))
      image =
          std::make_pair(base64_decode(text_of(*stored, "data_base64")), text_of(*stored, "content_type"));
  });
  if (!image) return call.error(404, "This product has no image.");
  // The bytes go out as they were uploaded, decoded from the stored base64. The general binary
  // type stands in when the image record holds no content type.
  call.reply_raw(200, image->first, image->second.empty() ? "application/octet-stream" : image->second);
}

void put_image(Call &call) {
  auto who = call.auth();
  if (!who) return;
  if (!call.req.has_file("file"))
    return call.validation_error("file", "Attach the image as the file part \"file\".");
  const auto file = call.req.get_file_value("file");
  // The helper is given the content as well as the type the client declared, and an empty result
  // means refusal. Its result is what gets stored and later sent by get_image, not the declared
  // type.
  const std::string type =
      helpers::signed_image_type(file.content, file.content_type, {"image/png", "image/jpeg"});
  if (type.empty() || file.content.size() > kMaxImageBytes)
    return call.validation_error("file", "Image must be PNG or JPEG and under the allowed size (5 MB).");
  std::optional<Json> answer;
  call.sandbox.store().write([&](Json &doc) {
    // Makes sure the image list is there before the product pointer is taken. The lookup by
    // kImages below then finds an existing member and adds none, which could otherwise move the
    // product p points to.
    list_of(doc, kImages);
    Json *p = product_of(doc, call.captures.at(0), *who);
    if (!p) return;
    const std::string ref = call.captures.at(0);
    Json &images = doc[kImages];
    // Removes every earlier image of this product, so that one remains after the push below. erase
    // returns the position after the removed entry, so the loop header has no step of its own;
    // adding one would skip entries.
    for (auto it = images.begin(); it != images.end();)
      it = mine(*it, *who) && text_of(*it, "product_ref") == ref ? images.erase(it) : it + 1;
    images.push_back(Json{{"reference", new_reference()},
                          {"tenant_code", who->tenant_code},
                          {"product_ref", ref},
                          {"file_name", file.filename},
                          {"content_type", type},
                          {"data_base64", base64_encode(file.content)}});
    // An image change raises the product's version too, so a full edit form opened before the
    // upload would get a 409 on saving. The reply carries the new version for the form to go on
    // with.
    note_product_activity(doc, *p, *who, "IMAGE_UPLOADED");
    answer = Json{{"reference", ref}, {"has_image", true}, {"version", (*p)["version"]}};
  });
  if (!answer) return call.error(404, "Product not found.");
  call.reply(200, *answer);
}

// Deleting when there is no image also succeeds: the loop removes nothing, yet the activity is
// noted and the version goes up. Only a product that cannot be found answers 404.
void delete_image(Call &call) {
  auto who = call.auth();
  if (!who) return;
  std::optional<Json> answer;
  call.sandbox.store().write([&](Json &doc) {
    list_of(doc, kImages);
    Json *p = product_of(doc, call.captures.at(0), *who);
    if (!p) return;
    const std::string ref = call.captures.at(0);
    Json &images = doc[kImages];
    for (auto it = images.begin(); it != images.end();)
      it = mine(*it, *who) && text_of(*it, "product_ref") == ref ? images.erase(it) : it + 1;
    note_product_activity(doc, *p, *who, "IMAGE_REMOVED");
    answer = Json{{"reference", ref}, {"has_image", false}, {"version", (*p)["version"]}};
  });
  if (!answer) return call.error(404, "Product not found.");
  call.reply(200, *answer);
}

SandboxRoutes product_routes("products", [](Sandbox &sb) {
  sb.get("catalog/products/([^/]+)", get_detail);
  sb.post("catalog/products", [](Call &call) {
    auto body = call.body_object();
    if (body) create_product(call, *body, true);
  });
  // PATCH and PUT share this handler, so PUT does not replace the whole product either: keys
  // missing from the body keep their stored values, and both need the version.
  const auto update = [](Call &call) {
    auto body = call.body_object();
    if (body) update_product(call, *body, true);
  };
  sb.patch("catalog/products/([^/]+)", update);
  sb.put("catalog/products/([^/]+)", update);
  // The body is turned into record terms first, so the simple form runs through the same creation
  // code as the full one. The final false lifts the demand for a base unit.
  sb.post("simple/products", [](Call &call) {
    auto body = call.body_object();
    if (body) create_product(call, simple_as_record(*body, true), false);
  });
  sb.patch("simple/products/([^/]+)", [](Call &call) {
    auto body = call.body_object();
    // Stock of an existing product changes through stock documents: opening_stock is ignored here.
    if (body) update_product(call, simple_as_record(*body, false), false);
  });
  sb.get("catalog/products/([^/]+)/variant-editor-data", variant_editor_data);
  sb.post("catalog/variants", create_variant);
  sb.get("catalog/products/([^/]+)/image", get_image);
  sb.post("catalog/products/([^/]+)/image", put_image);
  sb.del("catalog/products/([^/]+)/image", delete_image);
});

}  // namespace
