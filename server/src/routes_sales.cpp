// Retail sales: the sales, customer and counter collections, the checkout's look-ups (products,
// barcodes, stock, tracking options), sale creation and completion (idempotent by key), sales
// settings, the sales dashboard and the customer / customer-group imports.
#include "sandbox.h"
#include "sandbox_accounts.h"
#include "sandbox_amounts.h"
#include "sandbox_figures.h"
#include "sandbox_helpers.h"
#include "sandbox_journal.h"
#include "sandbox_new_records.h"
#include "sandbox_numbering.h"
#include "sandbox_records.h"
#include "sandbox_sales.h"
#include "sandbox_stock.h"
#include "sandbox_till.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace {

// ---- exact amounts: micro-units in a 128-bit integer, enough for any till ----
using amounts::kMicro;
using amounts::Micro;
using amounts::mul;
using amounts::quantity_text;
using amounts::text;
using amounts::to_cents;

// Gives an empty optional when the value cannot be read, so the refusals below can tell a bad
// number from a zero. Sums over stored values use amount_or_zero instead.
std::optional<Micro> parse_amount(const Json &value) { return amounts::parse(value); }
Micro amount_or_zero(const Json &value) { return amounts::or_zero(value); }

// ---- store helpers ----
using records::mine;

using records::list_of;

// Returns a pointer into the stored array, so a change through it changes the document. Appending
// to that same array can move its elements: take the pointer after such an append, or do not use
// it again. The comparison is on text, the first match of the caller's tenant wins, and null means
// none.
Json *sales_find_in(Json &doc, const std::string &key, const std::string &field, const std::string &value,
                    const AuthContext &who) {
  for (Json &r : list_of(doc, key))
    if (mine(r, who) && r.contains(field) && json_text(r[field]) == value) return &r;
  return nullptr;
}

using helpers::first_word;

using helpers::lower;

std::string sales_next_number(const Json &list, const AuthContext &who, const std::string &field,
                              const std::string &prefix) {
  // Collects the tenant's used numbers, then counts up from 1 to the first free one, so a gap is
  // filled: with SAL-0001 and SAL-0003 taken the answer is SAL-0002. Nothing is reserved here; the
  // number counts as used once a record holding it is in the list, so find and store it in the
  // same write.
  std::set<std::string> taken;
  for (const Json &r : list)
    if (mine(r, who) && r.contains(field)) taken.insert(json_text(r[field]));
  for (size_t n = 1;; ++n) {
    char buf[64];
    // Four digits is a minimum width, not a limit: 7 gives 0007 and 12345 stays 12345.
    std::snprintf(buf, sizeof buf, "%s-%04zu", prefix.c_str(), n);
    if (!taken.count(buf)) return buf;
  }
}

// The UTC day, which can differ from the shop's local day around midnight.
std::string today() { return utc_now_text().substr(0, 10); }

// Search over the text members of records, then the paged envelope.
void reply_filtered(Call &call, const Json &records) {
  // Both sides are lowercased, so the search ignores case. An empty search keeps every record.
  const std::string needle = lower(call.query("search"));
  Json out = Json::array();
  for (const Json &r : records) {
    bool hit = needle.empty();
    // Looks at top-level text and number members and stops at the first hit. Nested values such as
    // a sale's lines are not searched, and the reference is left out so that a short search does
    // not match a generated identifier.
    for (auto it = r.begin(); !hit && it != r.end(); ++it)
      if ((it.value().is_string() || it.value().is_number()) && it.key() != "reference" &&
          lower(json_text(it.value())).find(needle) != std::string::npos)
        hit = true;
    if (hit) out.push_back(r);
  }
  call.reply_page(out);
}

// ---- sales ----
Json sale_totals_into(Json &sale) {
  // Works in place on the sale and also returns a copy. It reads the lines and the invoice
  // discount, so both must be set before the call. Two units at 55.00 with 10.00 off leave 100.00;
  // at a rate of 25, EXCLUSIVE adds 25.00 tax for a line total of 125.00, INCLUSIVE finds 20.00
  // inside and stays at 100.00, and EXEMPT has no tax and also stays at 100.00.
  Micro gross = 0, discount = 0, tax = 0, added = 0;
  for (Json &line : sale["lines"]) {
    const Micro amount = mul(amount_or_zero(line.value("quantity", Json("0"))),
                             amount_or_zero(line.value("unit_price", Json("0"))));
    const Micro disc = amount_or_zero(line.value("discount_amount", Json("0")));
    const Micro rate = amount_or_zero(line.value("tax_rate", Json("0")));
    // The gross is summed before discounts, and for an inclusive line it already holds the tax.
    gross += amount;
    discount += disc;
    // An inclusive price holds its tax: it is taken out of the amount, not added to the net.
    const Json mode = line.value("tax_mode", Json("EXCLUSIVE"));
    // A mode that is neither INCLUSIVE nor EXEMPT is taxed as exclusive, the same as a line
    // without a mode.
    const bool included = mode == Json("INCLUSIVE");
    // The rate is a percentage in micro-units, so the inclusive share is rate / (100 + rate): 25 /
    // 125 of 100.00 is 20.00. The tax is brought to cents per line before it is summed, so the
    // sale's tax equals the sum of the taxes printed on the lines.
    const Micro line_tax = mode == Json("EXEMPT") ? 0
                           : included ? to_cents(amounts::mul_div(amount - disc, rate, 100 * kMicro + rate))
                                      : to_cents(mul(amount - disc, rate) / 100);
    // Two sums are kept because they answer different questions: tax is what the receipt reports,
    // while added is the part that raises the net. Adding inclusive tax to the net would charge it
    // twice.
    tax += line_tax;
    if (!included) added += line_tax;
    // What the receipt prints per line.
    line["tax_amount"] = text(line_tax);
    line["line_total"] = text(to_cents(amount - disc + (included ? 0 : line_tax)));
  }
  // The receipt prints the discount of the lines and of the invoice together, so its totals add up.
  const Micro invoice_discount = to_cents(amount_or_zero(sale.value("invoice_discount", Json("0"))));
  // The counter applies no cash rounding: the net is what the lines and the invoice discount make.
  const Micro rounding = 0;
  sale["gross_amount"] = text(to_cents(gross));
  sale["line_discount"] = text(to_cents(discount));
  sale["invoice_discount"] = text(invoice_discount);
  sale["total_discount"] = text(to_cents(discount) + invoice_discount);
  // Holds the same figure as total_discount, the lines and the invoice together, not the line
  // discounts alone.
  sale["discount_amount"] = sale["total_discount"];
  sale["tax_amount"] = text(to_cents(tax));
  sale["rounding_amount"] = text(rounding);
  // The invoice discount comes off after tax, so it lowers the net but not the tax. Gross 110.00,
  // line discounts 10.00, added tax 25.00 and an invoice discount of 5.00 give 120.00. The result
  // can fall below zero on a draft; settled_tender refuses that at checkout.
  const Micro net = to_cents(gross - discount + added) - invoice_discount + rounding;
  sale["net_amount"] = text(net);
  return sale;
}

// A payload line as the server keeps it: the product's name and tracking beside what was sent.
Json stored_line(Json &doc, const Json &line, const AuthContext &who) {
  // Copies a fixed set of members, so anything else in the payload is dropped, and renames the
  // short ones: product_ref is stored as product_reference. Names, tracking flags and product type
  // come from the catalogue, not from the payload. They are a snapshot: a later catalogue change
  // does not alter a stored line until the sale's lines are sent again.
  Json out = Json::object();
  const std::string product_ref = json_text(line.value("product_ref", Json("")));
  const Json *product = sales_find_in(doc, "catalog/products", "reference", product_ref, who);
  out["product_reference"] = product_ref;
  out["product"] =
      product ? json_text((*product)["code"]) + " — " + json_text((*product)["name"]) : product_ref;
  // A null default records that the member was not sent, while the amounts below default to
  // numbers that sale_totals_into can add up.
  out["barcode"] = line.value("barcode", Json());
  out["variant_reference"] = line.value("variant_ref", Json());
  // The variant sold, named as the product is: "{code} — {name}".
  const Json *variant = sales_find_in(doc, "catalog/variants", "reference",
                                      json_text(line.value("variant_ref", Json(""))), who);
  out["variant"] =
      variant ? Json(json_text((*variant)["code"]) + " — " + json_text((*variant)["name"])) : Json();
  out["unit_reference"] = line.value("unit_ref", Json(""));
  out["unit"] =
      product && product->contains("unit") ? (*product)["unit"].value("display_value", Json("")) : Json("");
  out["quantity"] = line.value("quantity", Json("1"));
  out["unit_price"] = line.value("unit_price", Json("0"));
  out["discount_type"] = line.value("discount_type", Json("FIXED"));
  out["discount_amount"] = line.value("discount_amount", Json("0"));
  out["tax_mode"] = line.value("tax_mode", Json("EXCLUSIVE"));
  out["tax_code"] = line.value("tax_code", Json());
  out["tax_rate"] = line.value("tax_rate", Json("0"));
  out["batch_number"] = line.value("batch_number", Json());
  out["serial_numbers"] = line.value("serial_numbers", Json::array());
  out["location_reference"] = line.value("location_ref", Json());
  out["price_override_reason"] = line.value("price_override_reason", Json());
  // refused_tracking reads these copies rather than the catalogue, both when the line is stored
  // and again at checkout, so all three must be kept on the line.
  out["track_stock"] = product ? product->value("track_stock", false) : false;
  out["track_batch"] = product ? product->value("track_batch", false) : false;
  out["track_serial"] = product ? product->value("track_serial", false) : false;
  out["product_type"] = product ? product->value("product_type", Json("STOCK_ITEM")) : Json("STOCK_ITEM");
  return out;
}

// ---- what a sale may hold ----
Json line_refusal(size_t index, const char *field, const std::string &msg) {
  return Json{{"detail", Json::array({Json{{"loc", Json::array({"body", "lines", index, field})},
                                           {"msg", "Line " + std::to_string(index + 1) + ": " + msg},
                                           {"type", "value_error"}}})}};
}

// Whether `unit_ref` is a unit the product is sold in: one of its own units, or one a conversion
// relates to them.
bool sellable_unit(Json &doc, const Json &product, const std::string &unit_ref, const AuthContext &who) {
  // The product's own units are gathered first, the purchase unit among them, and one of these is
  // accepted without looking at conversions.
  std::set<std::string> own;
  for (const char *key : {"base_unit", "unit", "sales_unit", "purchase_unit"})
    if (product.contains(key) && product[key].is_object())
      own.insert(json_text(product[key].value("reference", Json(""))));
  if (own.count(unit_ref)) return true;
  const std::string product_ref = json_text(product.value("reference", Json("")));
  // A conversion without a product reference applies to every product of the tenant. It is
  // followed one step, in either direction: when the product is kept in pieces and a conversion
  // relates box to piece, a box is accepted, but a pallet related only to the box is not.
  for (const Json &c : records::items_of(doc, "catalog/unit-conversions")) {
    if (!mine(c, who) || json_text(c.value("status", Json("ACTIVE"))) != "ACTIVE") continue;
    const std::string scope = json_text(c.value("product_reference", Json("")));
    if (!scope.empty() && scope != product_ref) continue;
    const std::string from = json_text(c.value("from_unit_reference", Json(""))),
                      to = json_text(c.value("to_unit_reference", Json("")));
    if ((from == unit_ref && own.count(to)) || (to == unit_ref && own.count(from))) return true;
  }
  return false;
}

// The rights that let a seller price a line below its product's price, or give a discount.
const char *const kPriceOverride = "POS.PRICE_OVERRIDE";
// Checked in two places: refused_price for a line's discount when lines are saved, and
// settled_tender for the invoice discount at checkout.
const char *const kDiscount = "POS.DISCOUNT";

// A percentage of the business's sales settings ("price_override_threshold"); nothing when unset.
std::optional<Micro> settings_percent(Json &doc, const AuthContext &who, const char *key) {
  // The percentage comes back in micro-units, so a setting of 10 is 10 * kMicro. An empty result
  // means no limit to the callers, which differs from 0: a limit of 0 lets no reduction through.
  for (const Json &s : list_of(doc, "sales-settings")) {
    if (!mine(s, who) || !s.contains("settings") || !s["settings"].is_object()) continue;
    const Json value = s["settings"].value(key, Json());
    if (value.is_null() || json_text(value).empty()) return std::nullopt;
    const auto percent = parse_amount(value);
    // An unreadable or negative percentage is passed over and does not become a limit.
    if (percent && *percent >= 0) return *percent;
  }
  return std::nullopt;
}

// The price a line sells at unless someone who may overrides it: its variant's, else the product's (the
// lower of its two prices when they differ). Nothing when neither names one.
std::optional<Micro> listed_price(Json &doc, const Json &product, const Json &line, const AuthContext &who) {
  // A variant's own price wins even when it is higher than the product's. Without a variant, or
  // when the variant has no readable price, the product's prices decide.
  const std::string variant_ref = json_text(line.value("variant_ref", Json("")));
  if (!variant_ref.empty())
    if (const Json *variant = sales_find_in(doc, "catalog/variants", "reference", variant_ref, who))
      if (auto price = parse_amount(variant->value("sales_price", Json()))) return *price;
  std::optional<Micro> out;
  // With a sales_price of 120 and a default_sales_price of 100 the floor is 100; when one of them
  // cannot be read the other is used.
  for (const char *key : {"sales_price", "default_sales_price"})
    if (auto price = parse_amount(product.value(key, Json())); price && (!out || *price < *out)) out = *price;
  return out;
}

// Whether the product is sold in this unit itself: a price for another unit of a conversion is not
// comparable with the product's.
bool own_unit(const Json &product, const std::string &unit_ref) {
  // Shorter than the list in sellable_unit: the purchase unit is missing here, so a line sold in a
  // unit that is only the purchase unit is accepted without a comparison to the listed price.
  for (const char *key : {"base_unit", "unit", "sales_unit"})
    if (product.contains(key) && product[key].is_object() &&
        json_text(product[key].value("reference", Json(""))) == unit_ref)
      return true;
  return false;
}

// The price and discount of a line as its seller may set them: no discount beyond the line's amount; a
// price below the product's only with the price-override right, a discount only with the discount right,
// each within the business's threshold where one is set.
std::optional<std::pair<int, Json>> refused_price(Json &doc, const Json &line, const Json &product, size_t i,
                                                  Micro quantity, Micro price, const AuthContext &who) {
  const std::string name = json_text(product.value("name", Json("")));
  // Quantity times price, before discount and tax. The discount is a sum for the whole line, not
  // per unit, so it is measured against this amount.
  const Micro amount = mul(quantity, price);
  const Micro discount = amount_or_zero(line.value("discount_amount", Json("0")));
  if (discount > amount)
    return std::make_pair(422, line_refusal(i, "discount_amount",
                                            "the discount cannot be more than the line amount of " +
                                                text(to_cents(amount)) + "."));
  const std::string unit_ref = json_text(line.value("unit_ref", Json("")));
  // Left empty for a unit of a conversion or a product without a price, and then the price checks
  // below do not apply.
  const auto listed = own_unit(product, unit_ref) ? listed_price(doc, product, line, who) : std::nullopt;
  // A price equal to the listed one or above it needs no right. Below it, the right is asked first
  // and the threshold second, so holding the right does not lift the threshold.
  if (listed && price < *listed) {
    if (!who.has_permission(kPriceOverride))
      return std::make_pair(
          422, line_refusal(i, "unit_price",
                            "you may not sell " + name + " below its price of " + text(*listed) + "."));
    // The percentage is compared by cross-multiplying, which avoids a division and its rounding.
    // Listed at 200 with a limit of 10, a price of 180 gives 20 * 100 = 2000 against 200 * 10 =
    // 2000 and passes, while 179.99 is refused. The extra kMicro balances the scale of the limit
    // on the other side.
    if (const auto limit = settings_percent(doc, who, "price_override_threshold"))
      if ((*listed - price) * 100 * kMicro > *listed * *limit)
        return std::make_pair(422,
                              line_refusal(i, "unit_price",
                                           "the price of " + name + " cannot be more than " + text(*limit) +
                                               "% below its price of " + text(*listed) + "."));
  }
  // A zero discount needs no right, so a payload that sends "0" is fine for every seller.
  if (discount > 0) {
    if (!who.has_permission(kDiscount))
      return std::make_pair(422, line_refusal(i, "discount_amount", "you may not give a discount."));
    // Same cross-multiplication as for the price: on a line of 200 with a limit of 5, a discount
    // of 10 passes and 10.01 is refused.
    if (const auto limit = settings_percent(doc, who, "discount_approval_threshold"))
      if (discount * 100 * kMicro > amount * *limit)
        return std::make_pair(
            422, line_refusal(i, "discount_amount",
                              "the discount cannot be more than " + text(*limit) + "% of the line amount."));
  }
  return std::nullopt;
}

// The first payload line a real server refuses: a known, active, sellable product of the tenant, one
// of its units, a quantity above 0, a price not below 0 and a price and discount its seller may set.
std::optional<std::pair<int, Json>> refused_line(Json &doc, const Json &lines, const AuthContext &who) {
  // Lines are checked in order and the first refusal ends the check, so one answer reports one
  // problem. Within a line each step relies on the ones before it: the product must be known
  // before its units can be checked, and refused_price needs a quantity and a price that have been
  // read. Nothing is written here, so callers can refuse before they change a sale.
  for (size_t i = 0; i < lines.size(); ++i) {
    const Json &line = lines[i];
    if (!line.is_object()) return std::make_pair(422, line_refusal(i, "", "a sale line must be an object."));
    const std::string product_ref = json_text(line.value("product_ref", Json("")));
    // An empty reference is not looked up at all and ends in the same refusal as an unknown one.
    const Json *product =
        product_ref.empty() ? nullptr : sales_find_in(doc, "catalog/products", "reference", product_ref, who);
    if (!product) return std::make_pair(422, line_refusal(i, "product_ref", "the product was not found."));
    const std::string name = json_text(product->value("name", Json("")));
    // A product without a status counts as active, and below, one without a sellable flag counts
    // as sellable. The flag is accepted under two names, and false under either one is enough to
    // refuse.
    if (json_text(product->value("status", Json("ACTIVE"))) != "ACTIVE")
      return std::make_pair(422, line_refusal(i, "product_ref", name + " is not active."));
    if (product->value("is_sellable", true) == false || product->value("sellable", true) == false)
      return std::make_pair(422, line_refusal(i, "product_ref", name + " is not for sale."));
    const std::string unit_ref = json_text(line.value("unit_ref", Json("")));
    if (unit_ref.empty())
      return std::make_pair(422, line_refusal(i, "unit_ref", "choose the unit of " + name + "."));
    if (!sellable_unit(doc, *product, unit_ref, who))
      return std::make_pair(422, line_refusal(i, "unit_ref", "the unit is not a unit of " + name + "."));
    const auto quantity = parse_amount(line.value("quantity", Json()));
    if (!quantity || *quantity <= 0)
      return std::make_pair(422, line_refusal(i, "quantity", "the quantity must be a number above 0."));
    const auto price = parse_amount(line.value("unit_price", Json()));
    if (!price || *price < 0)
      return std::make_pair(422,
                            line_refusal(i, "unit_price", "the unit price must be a number of 0 or more."));
    // These two may be missing or null, but when sent they must be readable and not negative.
    // Without this check amount_or_zero would be left to handle a mistyped discount or rate.
    for (const char *key : {"discount_amount", "tax_rate"})
      if (line.contains(key) && !line[key].is_null()) {
        // The first letter of the key picks the wording: "d" can only be discount_amount in this
        // list of two.
        const auto v = parse_amount(line[key]);
        if (!v || *v < 0)
          return std::make_pair(422,
                                line_refusal(i, key,
                                             std::string("the ") + (key[0] == 'd' ? "discount" : "tax rate") +
                                                 " must be a number of 0 or more."));
      }
    if (auto refused = refused_price(doc, line, *product, i, *quantity, *price, who)) return refused;
  }
  return std::nullopt;
}

// The tracking rules of the counter on stored lines: a batch for a batch-tracked product, one serial
// per unit for a serial-tracked one, no serial twice.
std::optional<std::pair<int, Json>> refused_tracking(const Json &lines) {
  // One set for the whole sale, so a serial repeated on two different lines is refused as well as
  // one repeated within a line.
  std::set<std::string> serials;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Json &line = lines[i];
    // A missing member counts as an empty list, but a stored null is not a list and is refused.
    const Json listed = line.value("serial_numbers", Json::array());
    if (!listed.is_array())
      return std::make_pair(422, line_refusal(i, "serial_numbers", "serial numbers must be a list."));
    for (const Json &serial : listed)
      if (!serials.insert(json_text(serial)).second)
        return std::make_pair(422,
                              line_refusal(i, "serial_numbers", "Duplicate serial numbers are not allowed."));
    // The types are compared in lower case and in more than one spelling. Services, non-stock
    // items and products without stock tracking need no batch or serials, but they reach this
    // point after the duplicate check, which applies to them too.
    const std::string type = lower(json_text(line.value("product_type", Json("STOCK_ITEM"))));
    if (type == "service" || type == "non_stock_item" || type == "non-stock item" ||
        line.value("track_stock", false) != true)
      continue;
    if (line.value("track_batch", false) == true && json_text(line.value("batch_number", Json(""))).empty())
      return std::make_pair(422, line_refusal(i, "batch_number", "A batch is required for this product."));
    if (line.value("track_serial", false) == true) {
      if (listed.empty())
        return std::make_pair(
            422, line_refusal(i, "serial_numbers", "Serial numbers are required for this product."));
      // Compared as exact amounts: two serials need a quantity of exactly 2, so 2.5 is refused
      // with two serials and with three. The count is widened to Micro before it is multiplied.
      if (amount_or_zero(line.value("quantity", Json("0"))) != static_cast<Micro>(listed.size()) * kMicro)
        return std::make_pair(
            422, line_refusal(i, "serial_numbers", "Quantity must equal the selected serial number count."));
    }
  }
  return std::nullopt;
}

// The counter session a sale names: unknown 404, not open or of another terminal than the sale's 409.
std::optional<std::pair<int, Json>> refused_session(Json &doc, const std::string &session_ref,
                                                    const std::string &terminal_ref, const AuthContext &who) {
  // An empty reference gives the same 404 as an unknown one, so a sale cannot be made or completed
  // without a counter session.
  const Json *session =
      session_ref.empty() ? nullptr : sales_find_in(doc, "pos-sessions", "reference", session_ref, who);
  if (!session) return std::make_pair(404, Json{{"detail", "The selected counter session was not found."}});
  if (json_text(session->value("status", Json(""))) != "OPEN")
    return std::make_pair(409, Json{{"detail", "The selected POS session is not open."}});
  // Compares with the terminal the caller passes in: the payload's when a sale is made, the stored
  // sale's when it is changed or completed.
  if (json_text(session->value("terminal_ref", Json(""))) != terminal_ref)
    return std::make_pair(409, Json{{"detail", "The selected counter session belongs to another terminal."}});
  return std::nullopt;
}

// The tender of a sale being posted: payments + credit = net payable, each payment's amount not below 0
// and what was handed over not below it, change only from cash, credit only to a customer who may
// take it. The change given, or the refusal.
// A payment's method: an active method of the tenant offered at the counter. Credit is not a method: it is
// the sale's credit amount, owed by its customer. The refusal, or nothing.
std::optional<std::string> refused_method(Json &doc, const Json &payment, const AuthContext &who) {
  // The code may arrive under three member names; the first one that is not empty is used, in the
  // order of the list below.
  std::string code;
  for (const char *key : {"payment_method_code", "method", "payment_method"})
    if (code.empty()) code = json_text(payment.value(key, Json("")));
  if (code.empty()) return "choose its payment method.";
  const Json *method = sales_find_in(doc, "payment-methods", "code", code, who);
  if (!method || json_text(method->value("status", Json("ACTIVE"))) != "ACTIVE")
    return code + " is not an active payment method.";
  const std::string type = helpers::lower(json_text(method->value("method_type", Json(""))));
  // Credit is recognised by the method's type or by its code, in either letter case. Taken as a
  // payment it would count as money received, and the customer's account would not be debited when
  // the sale posts.
  if (type == "credit" || lower(code).find("credit") != std::string::npos)
    return "customer credit is given as the sale's credit amount to an active customer, not as a payment.";
  // A method that does not say whether it is taken at the counter is accepted.
  if (method->value("allows_pos_sales", true) == false) return code + " is not taken at the counter.";
  return std::nullopt;
}

// Has the same shape as line_refusal and the same split between a zero-based location and a
// one-based message. It points at payment_method_code because settled_tender uses it for the
// refusals of refused_method alone.
Json payment_refusal(size_t index, const std::string &msg) {
  return Json{
      {"detail", Json::array({Json{{"loc", Json::array({"body", "payments", index, "payment_method_code"})},
                                   {"msg", "Payment " + std::to_string(index + 1) + ": " + msg},
                                   {"type", "value_error"}}})}};
}

// Checks the stored sale without changing it and returns one of two things: the change to hand
// back, or a status with its message. With a net of 100.00, a cash payment of 60.00 for which
// 100.00 was handed over and a credit of 40.00 are accepted: 60.00 + 40.00 meets the net and the
// change is 40.00.
std::variant<Micro, std::pair<int, Json>> settled_tender(Json &doc, const Json &sale,
                                                         const AuthContext &who) {
  const auto refuse = [](const std::string &text) { return std::make_pair(422, Json{{"detail", text}}); };
  const Json payments = sale.value("payments", Json::array());
  if (!payments.is_array()) return refuse("Payments must be a list.");
  // A discount on the whole invoice is a discount too, and no discount takes a sale below nothing.
  if (amount_or_zero(sale.value("invoice_discount", Json("0"))) > 0 && !who.has_permission(kDiscount))
    return refuse("You may not give a discount.");
  // Drafts are stored without this check, so it is made here before the sale can post.
  if (amount_or_zero(sale.value("net_amount", Json("0"))) < 0)
    return refuse("The discounts cannot be more than the amount of the sale.");
  Micro paid = 0, change = 0;
  for (size_t i = 0; i < payments.size(); ++i) {
    const Json &p = payments[i];
    if (!p.is_object()) return refuse("Each payment must be an object.");
    if (auto why = refused_method(doc, p, who)) return std::make_pair(422, payment_refusal(i, *why));
    const auto amount = parse_amount(p.value("amount", Json()));
    if (!amount || *amount < 0) return refuse("A payment amount must be a number of 0 or more.");
    // When nothing is said about what was handed over, the payment's own amount is used and the
    // change is zero.
    const auto received = parse_amount(p.value("received_amount", p.value("amount", Json())));
    if (!received || *received < *amount)
      return refuse("The amount received cannot be less than the amount paid.");
    // Receiving more than the amount is what makes change, so a card payment has to be received at
    // exactly its amount.
    if (*received > *amount && !till::is_cash(p))
      return refuse("Change can only be given on a cash payment.");
    paid += *amount;
    change += *received - *amount;
  }
  const auto credit = parse_amount(sale.value("credit_amount", Json("0")));
  if (!credit || *credit < 0) return refuse("Credit cannot be negative.");
  // The net comes from the stored totals that sale_totals_into worked out, not from a figure the
  // client sent.
  const Micro net = amount_or_zero(sale["net_amount"]);
  // An exact match in both directions: too little is refused and so is too much. Money beyond the
  // net belongs in received_amount, where it is counted as change, not in the payment's amount.
  if (paid + *credit != net)
    return refuse("Payments and credit must equal the net payable amount of " + text(net) + ".");
  if (*credit > 0) {
    const std::string customer_ref = json_text(sale.value("customer_ref", Json("")));
    // Null for a sale without a customer or with an unknown one; credit_refusal is handed that
    // null together with the amount and decides.
    const Json *customer =
        customer_ref.empty() ? nullptr : sales_find_in(doc, "customers", "reference", customer_ref, who);
    if (auto why = accounts::credit_refusal(doc, who, customer, *credit)) return refuse(*why);
  }
  return change;
}

// A sale from a sales payload, stored in `doc` (the same key again gives the stored sale).
std::pair<int, Json> make_sale(Json &doc, const Json &body, const AuthContext &who, const std::string &key) {
  // A reference into the document, used for the key look-up, for the next number and for the final
  // append. The body is const and read with operator[] further down, so callers must make sure
  // that it has terminal_ref and lines.
  Json &sales = list_of(doc, "sales");
  // What the key was first used for: the body without the key itself.
  Json sent = body;
  sent.erase("idempotency_key");
  char fingerprint[32];
  // Two bodies count as the same sale when their serialised text has the same hash. The buffer has
  // room for sixteen hex digits and the terminator.
  std::snprintf(fingerprint, sizeof fingerprint, "%016zx", std::hash<std::string>{}(sent.dump()));
  // The key is looked up before any other check, so a retry still gets its sale after the session
  // has closed or a product has become inactive. Without a key there is nothing to compare and
  // each call makes a new sale.
  if (!key.empty()) {
    for (const Json &s : sales)
      if (mine(s, who) && json_text(s.value("idempotency_key", Json(""))) == key) {
        // A sale stored without a fingerprint is matched by its key alone.
        if (s.contains("idempotency_fingerprint") && json_text(s["idempotency_fingerprint"]) != fingerprint)
          return {409, Json{{"detail", "This idempotency key was already used for a different sale."}}};
        return {200, s};  // the same sale again: a retry never makes a second one
      }
  }
  const Json *terminal =
      sales_find_in(doc, "pos-terminals", "reference", json_text(body["terminal_ref"]), who);
  if (!terminal) {
    return {404, Json{{"detail", "The selected terminal was not found."}}};
  }
  const std::string session_ref = json_text(body.value("session_ref", Json("")));
  if (auto refused = refused_session(doc, session_ref, json_text(body["terminal_ref"]), who)) return *refused;
  const std::string customer_ref = json_text(body.value("customer_ref", Json()));
  const Json *customer =
      customer_ref.empty() ? nullptr : sales_find_in(doc, "customers", "reference", customer_ref, who);
  // No customer is a walk-in sale, but a customer that is named and not found is refused rather
  // than quietly turned into one.
  if (!customer_ref.empty() && !customer)
    return {422, Json{{"detail", "The selected customer was not found."}}};
  if (auto refused = refused_line(doc, body["lines"], who)) return *refused;

  Json sale = Json::object();
  sale["reference"] = new_reference();
  sale["tenant_code"] = who.tenant_code;
  // The number is not used up until the sale is appended at the end, so a refusal by
  // refused_tracking below leaves no gap.
  sale["sale_no"] = sales_next_number(sales, who, "sale_no", "SAL");
  // The invoice number is given by post_sale; until then null marks a sale that has not been
  // invoiced.
  sale["invoice_no"] = nullptr;
  sale["sale_date"] = utc_now_text();
  sale["sale_at"] = sale["sale_date"];
  sale["terminal"] =
      json_text((*terminal)["terminal_code"]) + " — " + json_text((*terminal)["terminal_name"]);
  sale["terminal_ref"] = body["terminal_ref"];
  sale["session_ref"] = session_ref;
  sale["customer"] = customer ? (*customer)["customer_name"] : Json("Walk-in Customer");
  sale["customer_ref"] = customer ? Json(customer_ref) : Json();
  sale["cashier"] = who.user.value("full_name", Json(who.username));
  sale["user_ref"] = who.user_ref;
  {
    // The terminal names its branch as "{code} — {name}".
    const std::string branch = json_text((*terminal).value("branch", Json("")));
    // Takes the text before the separator: "KHI — Karachi" gives "KHI". Without a separator find
    // gives npos and the whole text becomes the code.
    const std::string code = branch.substr(0, branch.find(" — "));
    sale["branch_code"] = code.empty() ? Json() : Json(code);
  }
  sale["currency_code"] = body.value("currency_code", Json("PKR"));
  sale["invoice_discount"] = body.value("invoice_discount", Json("0"));
  sale["lines"] = Json::array();
  // refused_line has already passed these lines, so stored_line finds a product for each of them.
  for (const Json &line : body["lines"]) sale["lines"].push_back(stored_line(doc, line, who));
  // Has to run on the stored lines, because the tracking flags it reads were put there by
  // stored_line and are not part of the payload.
  if (auto refused = refused_tracking(sale["lines"])) return *refused;
  // Comes after the lines and the invoice discount are in place, as both go into the totals.
  sale_totals_into(sale);
  // Payments and credit are kept as sent and need not add up yet; settled_tender checks them
  // against the net at checkout.
  sale["payments"] = body.value("payments", Json::array());
  sale["credit_amount"] = text(to_cents(amount_or_zero(body.value("credit_amount", Json("0")))));
  // A draft owes nothing: its balance is set when it posts.
  sale["paid_amount"] = "0.00";
  sale["balance_amount"] = "0.00";
  sale["payment_status"] = "UNPAID";
  sale["status"] = "DRAFT";
  if (!key.empty()) {
    sale["idempotency_key"] = key;
    sale["idempotency_fingerprint"] = fingerprint;
  }
  // The append is the last step, so a refusal above leaves the list of sales as it was. The answer
  // is built from the local copy, not from the stored element.
  sales.push_back(sale);
  return {201, sale};
}

// Checks the right and the shape of the body, then leaves the rest to make_sale inside a single
// write, so that looking up the key and appending the sale happen on the same document. The answer
// is 201 for a new sale and 200 for a repeated key.
void create_sale(Call &call) {
  auto who = call.require("POS.SELL");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  // A key in the body comes before the header, which is read only when the body has none.
  std::string key = json_text(body->value("idempotency_key", Json("")));
  if (key.empty()) key = call.header("Idempotency-Key");
  // These two checks are what make_sale relies on when it reads lines and terminal_ref without
  // asking whether they are there.
  if (!body->contains("lines") || !(*body)["lines"].is_array() || (*body)["lines"].empty())
    return call.validation_error("lines", "A sale needs at least one line.");
  if (json_text(body->value("terminal_ref", Json(""))).empty())
    return call.validation_error("terminal_ref", "Select a terminal for the sale.");

  // Filled inside the write and sent after it, for a refusal as well as for a stored sale.
  std::pair<int, Json> answer;
  call.sandbox.store().write([&](Json &doc) { answer = make_sale(doc, *body, *who, key); });
  call.reply(answer.first, answer.second);
}

// Brings a sale that is not completed in line with the checkout's payload: lines, customer, payments
// and credit replace what it held; its number, key and status stay.
void update_sale(Call &call) {
  // A partial update: a member that is not in the body keeps its stored value. Inside the write
  // all refusals come before the first assignment, so a refused update leaves the sale untouched;
  // a new check belongs above the assignments too.
  auto who = call.require("POS.SELL");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  // Lines may be left out, but when sent they replace the stored ones as a whole and so may not be
  // empty.
  if (body->contains("lines") && (!(*body)["lines"].is_array() || (*body)["lines"].empty()))
    return call.validation_error("lines", "A sale needs at least one line.");
  const std::string reference = call.captures.at(0);
  // Preset to not found, which stays the answer when the write returns early without a sale.
  std::pair<int, Json> answer{404, Json{{"detail", "Sale not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    Json *sale = sales_find_in(doc, "sales", "reference", reference, *who);
    if (!sale) return;
    const std::string status = json_text((*sale)["status"]);
    // Stock, cash and the customer's account are booked from the sale when it posts, so changing
    // it afterwards would leave them out of step.
    if (status != "DRAFT" && status != "HELD") {
      answer = {409, Json{{"detail", "A completed sale cannot be changed."}}};
      return;
    }
    if (body->contains("customer_ref")) {
      const std::string customer_ref = json_text((*body)["customer_ref"]);
      if (!customer_ref.empty() && !sales_find_in(doc, "customers", "reference", customer_ref, *who)) {
        answer = {422, Json{{"detail", "The selected customer was not found."}}};
        return;
      }
    }
    // The session is checked against the terminal stored on the sale, as this update does not
    // change the terminal.
    if (body->contains("session_ref"))
      if (auto refused = refused_session(doc, json_text((*body)["session_ref"]),
                                         json_text(sale->value("terminal_ref", Json(""))), *who)) {
        answer = *refused;
        return;
      }
    if (body->contains("lines")) {
      if (auto refused = refused_line(doc, (*body)["lines"], *who)) {
        answer = *refused;
        return;
      }
      // Built aside and moved into the sale after refused_tracking has passed them, so a refusal
      // cannot leave half-replaced lines.
      Json lines = Json::array();
      for (const Json &line : (*body)["lines"]) lines.push_back(stored_line(doc, line, *who));
      if (auto refused = refused_tracking(lines)) {
        answer = *refused;
        return;
      }
      (*sale)["lines"] = std::move(lines);
      if (body->contains("invoice_discount")) (*sale)["invoice_discount"] = (*body)["invoice_discount"];
      // Recomputed after the new lines and discount are set; the stored net is what the payments
      // are compared with at checkout.
      sale_totals_into(*sale);
    }
    if (body->contains("customer_ref")) {
      const std::string customer_ref = json_text((*body)["customer_ref"]);
      // An unknown customer was refused above, so null here means that the reference was empty and
      // the sale goes back to a walk-in customer.
      const Json *customer =
          customer_ref.empty() ? nullptr : sales_find_in(doc, "customers", "reference", customer_ref, *who);
      (*sale)["customer"] = customer ? (*customer)["customer_name"] : Json("Walk-in Customer");
      (*sale)["customer_ref"] = customer ? Json(customer_ref) : Json();
    }
    if (body->contains("session_ref")) (*sale)["session_ref"] = (*body)["session_ref"];
    // The list replaces the old one without being checked here; checkout refuses payments that do
    // not fit.
    if (body->contains("payments")) (*sale)["payments"] = (*body)["payments"];
    if (body->contains("credit_amount"))
      (*sale)["credit_amount"] = text(to_cents(amount_or_zero((*body)["credit_amount"])));
    (*sale)["updated_at"] = utc_now_text();
    answer = {200, *sale};
  });
  call.reply(answer.first, answer.second);
}

// The stock a sale takes: each line's product, variant and batch, at the line's location, else the
// terminal's stock location.
std::vector<stock::Move> sale_moves(const Json &doc, const Json &sale, const AuthContext &who) {
  // The first word of the terminal's stock location serves as its code, and it stays empty when
  // the terminal is not found. The const_cast is there because items_of takes a document that is
  // not const; the loop only reads.
  std::string terminal_location;
  for (const Json &t : records::items_of(const_cast<Json &>(doc), "pos-terminals"))
    if (mine(t, who) &&
        json_text(t.value("reference", Json(""))) == json_text(sale.value("terminal_ref", Json(""))))
      terminal_location = first_word(json_text(t.value("stock_location", Json(""))));
  std::vector<stock::Move> moves;
  // Makes one move per line, in the order of the lines. take_stock depends on that when it pairs
  // moves[i] with lines[i], so do not skip or merge lines here.
  for (const Json &line : sale["lines"]) {
    stock::Move m;
    m.product_ref = json_text(line["product_reference"]);
    // Stock going out is negative: selling 3 is a move of -3.
    m.quantity = -amount_or_zero(line["quantity"]);
    const std::string location_ref = json_text(line.value("location_reference", Json()));
    m.location_code =
        location_ref.empty() ? terminal_location : stock::location_code_of(doc, who, location_ref);
    m.variant_ref = json_text(line.value("variant_reference", Json()));
    m.batch_number = json_text(line.value("batch_number", Json()));
    m.transaction_type = "SALE";
    moves.push_back(std::move(m));
  }
  return moves;
}

// Takes the sold serials and quantities out of stock; refuses (nothing changed) a serial that is not
// available (409) or more than the stock of a product that allows no negative stock (422).
std::optional<std::pair<int, std::string>> take_stock(Json &doc, Json &sale, const AuthContext &who,
                                                      const std::string &document_number) {
  // The serials of the whole sale are checked before one of them is changed. A serial must exist,
  // belong to the line's product and be AVAILABLE, so one that was sold on another sale since this
  // draft was made is refused here.
  for (const Json &line : sale["lines"]) {
    const std::string product_ref = json_text(line["product_reference"]);
    for (const Json &serial : line.value("serial_numbers", Json::array())) {
      const Json *s = sales_find_in(doc, "stock-serials", "serial_number", json_text(serial), who);
      if (!s || json_text((*s)["product_ref"]) != product_ref || json_text((*s)["status"]) != "AVAILABLE")
        return std::make_pair(409, "Serial number " + json_text(serial) + " is not available for sale.");
    }
  }
  std::vector<stock::Move> moves = sale_moves(doc, sale, who);
  // The moves go in together, not line by line, and before the first change, so a shortage leaves
  // the serials AVAILABLE.
  if (auto short_of = stock::shortfall(doc, who, moves)) return std::make_pair(422, *short_of);
  // Reached after both checks have passed; there is no refusal below this point.
  for (const Json &line : sale["lines"])
    for (const Json &serial : line.value("serial_numbers", Json::array()))
      if (Json *s = sales_find_in(doc, "stock-serials", "serial_number", json_text(serial), who))
        (*s)["status"] = "SOLD";
  // Each line keeps the rows it took from, and the journal keeps them too, so a void puts back exactly that.
  Json taken = Json::array();
  // stock::apply reports the rows it took from. They are stored twice, on the line and in the
  // journal entry that give_back reads first. The document number is set here because sale_moves
  // does not know it.
  for (size_t i = 0; i < moves.size(); ++i) {
    moves[i].document_number = document_number;
    sale["lines"][i]["stock_taken"] = stock::apply(doc, who, moves[i]);
    taken.push_back(Json{{"product_ref", moves[i].product_ref}, {"rows", sale["lines"][i]["stock_taken"]}});
  }
  journal::keep(doc, who, json_text(sale["reference"]), "stock", std::move(taken));
  return std::nullopt;
}

// Undoes a completed sale: what it took goes back into the rows it came from, its serial numbers can
// be sold again and its cash leaves the session's expected cash.
void give_back(Json &doc, const Json &sale, const AuthContext &who) {
  // Runs for a POSTED sale, before sale_action changes its status. It reverses what take_stock and
  // post_sale booked: stock rows, serials, session cash and customer credit. A new booking made at
  // checkout needs its reversal here.
  const std::string number = json_text(sale.value("invoice_no", Json("")));
  const std::string reference = json_text(sale["reference"]);
  // What the posting kept; a seeded sale has only what its lines say.
  Json taken = journal::take(doc, who, reference, "stock");
  // Without a journal entry, the rows kept on the lines are put into the same shape, so the loop
  // below serves both cases.
  if (taken.is_null()) {
    taken = Json::array();
    for (const Json &line : sale["lines"])
      taken.push_back(Json{{"product_ref", line.value("product_reference", Json(""))},
                           {"rows", line.value("stock_taken", Json::array())}});
  }
  for (const Json &line : taken)
    for (const stock::Move &m :
         stock::undo_moves(json_text(line["product_ref"]), line["rows"], "SALE_VOID", number))
      stock::apply(doc, who, m);
  // Serials are not part of the stock rows and have to be set back on their own; without this they
  // would stay SOLD and take_stock would refuse them.
  for (const Json &line : sale["lines"])
    for (const Json &serial : line.value("serial_numbers", Json::array()))
      if (Json *s = sales_find_in(doc, "stock-serials", "serial_number", json_text(serial), who))
        (*s)["status"] = "AVAILABLE";
  Json money = journal::take(doc, who, reference, "session");
  // Rebuilt from the sale itself when the journal has no entry, with the same four members that
  // post_sale keeps.
  if (money.is_null())
    money = Json{{"session_ref", sale.value("session_ref", Json(""))},
                 {"cash", text(till::cash_kept(sale), 6)},
                 {"customer_ref", sale.value("customer_ref", Json(""))},
                 {"credit", sale.value("credit_amount", Json("0"))}};
  // The cash is negated to take it out of the session, which is the one named in the journal
  // entry.
  till::add_to_session(doc, who, json_text(money["session_ref"]), -amount_or_zero(money["cash"]));
  accounts::credit(doc, who, json_text(money["customer_ref"]), "VOID", number, "Sale voided",
                   amount_or_zero(money["credit"]), number);
}

// Completes a stored sale: stock taken, payments summed, invoice number given. Twice gives the posted sale.
std::pair<int, Json> post_sale(Json &doc, Json &sale, const AuthContext &who) {
  // The checks run first and the bookings after them, with take_stock as the last step that can
  // refuse. From there on nothing returns early, so a sale is not left partly posted by a refusal.
  // The caller must run stock::prepare before it takes the pointer behind this sale.
  const std::string status = json_text(sale["status"]);
  if (status == "POSTED") return {200, sale};  // completing twice gives the posted sale, never a second sale
  if (status != "DRAFT" && status != "HELD")
    return {409, Json{{"detail", "This sale is " + lower(status) + " and cannot be completed."}}};
  // Checked again although make_sale did so: the session may have been closed since the draft was
  // made.
  if (auto refused = refused_session(doc, json_text(sale.value("session_ref", Json(""))),
                                     json_text(sale.value("terminal_ref", Json(""))), who))
    return *refused;
  if (auto refused = refused_tracking(sale["lines"])) return *refused;
  // Holds either the change or a refusal; the change is read from it further down, after the
  // refusal has been ruled out.
  const auto tender = settled_tender(doc, sale, who);
  if (const auto *refused = std::get_if<std::pair<int, Json>>(&tender)) return *refused;
  // Finds the number that the stock moves will carry. It is recorded by numbering::take further
  // down, after take_stock has accepted the sale. The lambda offers the next free INV number of
  // the sales list.
  const std::string invoice_no = numbering::next(
      doc, who, "SALE", [&] { return sales_next_number(list_of(doc, "sales"), who, "invoice_no", "INV"); });
  if (auto refused = take_stock(doc, sale, who, invoice_no))
    return {refused->first, Json{{"detail", refused->second}}};
  // Sums the amounts, not what was handed over: for a bill of 80.00 paid with 100.00 in cash,
  // 80.00 is paid and 20.00 is change.
  Micro paid = 0;
  for (const Json &p : sale.value("payments", Json::array()))
    paid += amount_or_zero(p.value("amount", Json("0")));
  const Micro net = amount_or_zero(sale["net_amount"]);
  const Micro credit = amount_or_zero(sale.value("credit_amount", Json("0")));
  // What was handed over beyond each payment's amount went back as change; the receipt prints it.
  sale["paid_amount"] = text(paid);
  sale["change_amount"] = text(std::get<Micro>(tender));
  // settled_tender made sure that paid plus credit equals the net, so this balance is the credit
  // still owed.
  sale["balance_amount"] = text(net - paid);
  // On a net of 100.00: no credit is PAID, 60.00 paid with 40.00 on credit is PARTIAL, and the
  // full 100.00 on credit is CREDIT.
  sale["payment_status"] = credit == 0 ? "PAID" : (paid > 0 ? "PARTIAL" : "CREDIT");
  sale["invoice_no"] = invoice_no;
  numbering::take(doc, who, "SALE", invoice_no);
  sale["status"] = "POSTED";
  sale["posted_at"] = utc_now_text();
  till::add_to_session(doc, who, json_text(sale.value("session_ref", Json(""))), till::cash_kept(sale));
  // Keeps what was booked to the session and the customer, so a void reverses these figures. Six
  // decimals hold a micro-unit amount in full, where cents could lose part of it.
  journal::keep(doc, who, json_text(sale["reference"]), "session",
                Json{{"session_ref", sale.value("session_ref", Json(""))},
                     {"cash", text(till::cash_kept(sale), 6)},
                     {"customer_ref", sale.value("customer_ref", Json(""))},
                     {"credit", text(credit, 6)}});
  // What went on credit is owed by the customer from now, due by its payment terms.
  if (credit > 0) {
    const std::string customer_ref = json_text(sale.value("customer_ref", Json("")));
    const Json *customer = sales_find_in(doc, "customers", "reference", customer_ref, who);
    // Falls back to 30 days when the customer is not found.
    const std::string due = accounts::day_from_today(customer ? accounts::term_days(doc, *customer) : 30);
    sale["due_date"] = due;
    accounts::debit(doc, who, customer_ref, "INVOICE", invoice_no, "Credit sale", credit, due);
  }
  return {200, sale};
}

// Serves the four workflow routes. The lifecycle decides first whether the action is allowed from
// the sale's state, then whether it is a repeat. After that checkout goes through post_sale, and
// the other actions change the status, with the bookings undone first when a posted sale is
// voided.
void sale_action(Call &call, const std::string &action) {
  // Voiding and resuming have rights of their own; checkout and hold share the right to sell.
  auto who = call.require(action == "void" ? "SALES.VOID" : (action == "resume" ? "POS.RESUME" : "POS.SELL"));
  if (!who) return;
  // The call must have a body that can be read, but none of its members are used.
  if (!call.body_json()) return;
  const std::string reference = call.captures.at(0);
  const Lifecycle &life = call.sandbox.lifecycle("sales");
  std::pair<int, Json> answer{404, Json{{"detail", "Sale not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    stock::prepare(doc);  // before the pointer into the sales: posting appends to the stock arrays
    Json *sale = sales_find_in(doc, "sales", "reference", reference, *who);
    if (!sale) return;
    if (auto refused = life.refusal(action, *sale)) {
      answer = {refused->first, Json{{"detail", refused->second}}};
      return;
    }
    // A repeated action answers the sale as it stands, without a second change and without a new
    // updated_at.
    if (life.repeat(action, *sale)) {
      answer = {200, *sale};
      return;
    }
    // Read as a copy before the status is overwritten, since the void below depends on the old
    // one.
    const std::string status = json_text((*sale)["status"]);
    // post_sale sets the status itself, because it can still refuse after the lifecycle has
    // allowed the action.
    if (action == "checkout") {
      answer = post_sale(doc, *sale, *who);
      return;
    }
    // A draft or held sale has taken no stock or cash, so voiding it changes the status and
    // nothing else.
    if (action == "void" && status == "POSTED") give_back(doc, *sale, *who);
    (*sale)["status"] = life.action(action)->to;
    (*sale)["updated_at"] = utc_now_text();
    answer = {200, *sale};
  });
  call.reply(answer.first, answer.second);
}

// ---- checkout look-ups ----
void tracking_options(Call &call) {
  // Tells the checkout which batches and serials it can offer for a product at a terminal, and
  // suggests an allocation when the product's policy asks for one. Nothing is reserved: take_stock
  // checks again when the sale posts.
  auto who = call.auth();
  if (!who) return;
  const std::string product_ref = call.query("product_ref");
  const std::string batch_filter = call.query("batch_number");
  // A quantity that cannot be read counts as 1.
  const Micro wanted = parse_amount(Json(call.query("quantity_required", "1"))).value_or(kMicro);
  std::optional<Json> answer;
  call.sandbox.store().write([&](Json &doc) {
    // A serial on a line of a held sale is promised to that cart: it is not offered again.
    std::set<std::string> held;
    for (const Json &sale : list_of(doc, "sales"))
      if (mine(sale, *who) && json_text(sale.value("status", Json(""))) == "HELD")
        for (const Json &line : sale.value("lines", Json::array()))
          for (const Json &serial : line.value("serial_numbers", Json::array()))
            held.insert(json_text(serial));
    for (const char *key : {"stock-batches", "stock-serials", "pos-terminals", "catalog/products"})
      list_of(doc, key);
    const Json *product = sales_find_in(doc, "catalog/products", "reference", product_ref, *who);
    if (!product) return;
    std::string location;
    if (const Json *terminal =
            sales_find_in(doc, "pos-terminals", "reference", call.query("terminal_ref"), *who))
      location = first_word(json_text(terminal->value("stock_location", Json(""))));
    // Limits the offer to the terminal's stock location. When that location is not known, or a
    // record names none, the record is offered anyway.
    const auto here = [&](const Json &r) {
      return location.empty() || !r.contains("location_code") || json_text(r["location_code"]) == location;
    };
    Json batches = Json::array();
    std::vector<Json> eligible;
    for (const Json &b : list_of(doc, "stock-batches"))
      if (mine(b, *who) && json_text(b["product_ref"]) == product_ref && here(b) &&
          amount_or_zero(b["available_quantity"]) > 0)
        eligible.push_back(b);
    // Dates are compared as text, which puts the earliest first as long as they are written year
    // first.
    std::sort(eligible.begin(), eligible.end(), [](const Json &a, const Json &b) {
      return json_text(a.value("expiry_date", Json(""))) < json_text(b.value("expiry_date", Json("")));
    });
    for (const Json &b : eligible)
      batches.push_back({{"batch_number", b["batch_number"]},
                         {"available_quantity", b["available_quantity"]},
                         {"expiry_date", b.value("expiry_date", Json())}});
    Json auto_batches = Json::array();
    if (product->value("track_batch", false) &&
        json_text(product->value("batch_policy", Json(""))) == "AUTO_FEFO") {
      // Takes from the earliest expiry onwards until the quantity is met. With 5 wanted and
      // batches of 3 and 4, the result is 3 and 2. With 8 wanted, 1 is left over and the
      // allocation is emptied rather than offered in part.
      Micro left = wanted;
      for (const Json &b : eligible) {
        if (left <= 0) break;
        const Micro take = std::min(left, amount_or_zero(b["available_quantity"]));
        auto_batches.push_back({{"batch_number", b["batch_number"]}, {"quantity", quantity_text(take)}});
        left -= take;
      }
      if (left > 0) auto_batches = Json::array();  // not enough stock: the server allocates nothing
    }
    Json serials = Json::array();
    // Offers a serial when it belongs to the product, is at this location, is AVAILABLE, is not on
    // a held sale and matches the asked batch, if one was asked for.
    for (const Json &s : list_of(doc, "stock-serials"))
      if (mine(s, *who) && json_text(s["product_ref"]) == product_ref && here(s) &&
          json_text(s["status"]) == "AVAILABLE" && !held.count(json_text(s["serial_number"])) &&
          (batch_filter.empty() || json_text(s["batch_number"]) == batch_filter))
        serials.push_back({{"serial_number", s["serial_number"]}, {"batch_number", s["batch_number"]}});
    const std::string policy = json_text(product->value("serial_policy", Json("MANUAL_SELECT")));
    Json auto_serials = Json::array();
    // The division drops a fraction, so 2.5 wanted gives two serials.
    const auto needed = static_cast<size_t>(wanted / kMicro);
    // All or nothing, as with the batches: with fewer serials than needed, the suggestion stays
    // empty.
    if (product->value("track_serial", false) && policy == "AUTO_AVAILABLE" && serials.size() >= needed)
      for (size_t i = 0; i < needed; ++i) auto_serials.push_back(serials[i]["serial_number"]);
    answer = Json{{"product_ref", product_ref},
                  {"auto_batch_allocations", auto_batches},
                  {"batches", batches},
                  {"serials", serials},
                  {"auto_serial_numbers", auto_serials},
                  {"serial_policy", policy},
                  {"requires_serial_scan", product->value("requires_serial_scan", false)}};
  });
  if (!answer) return call.error(404, "Product not found.");
  call.reply(200, *answer);
}

void barcode_lookup(Call &call) {
  auto who = call.auth();
  if (!who) return;
  // The code comes from the path and is percent-encoded. The false keeps a plus sign as it is
  // instead of turning it into a space. Codes are compared in lower case on both sides.
  const std::string code = lower(httplib::detail::decode_url(call.captures.at(0), false));
  std::optional<Json> item;
  call.sandbox.store().read([&](const Json &doc) {
    // The document is const here, so a missing list must not be read with operator[]. Returning
    // early leaves the item empty and ends in the 404.
    if (!doc.contains("catalog/products")) return;
    // Every active barcode of the catalogue: a variant's, a pack's (with the units it stands for), a
    // product's.
    if (doc.contains("catalog/barcodes"))
      for (const Json &b : doc["catalog/barcodes"]) {
        // Tenant, status and code must fit. A barcode whose product is not found does not end the
        // search: the loop goes on and the product pass below still gets its turn.
        if (!mine(b, *who) || json_text(b.value("status", Json("ACTIVE"))) != "ACTIVE" ||
            lower(json_text(b.value("barcode", Json("")))) != code)
          continue;
        const std::string product_ref = json_text(b.value("product_reference", Json("")));
        for (const Json &p : doc["catalog/products"]) {
          if (!mine(p, *who) || json_text(p.value("reference", Json(""))) != product_ref) continue;
          // A copy, so the scanned barcode, pack quantity and variant are added to the answer and
          // not to the stored product.
          Json found = p;
          found["barcode"] = b["barcode"];
          // A pack's barcode stands for several units: with "12" one scan is twelve. Without the
          // member it stands for one.
          found["quantity_represented"] = b.value("quantity_represented", Json("1"));
          found["variant_reference"] = nullptr;
          // The barcode names its variant as text that begins with the code. Because that is not a
          // unique reference, the variant must also belong to the same product; a variant that
          // names no product is taken as one of this product.
          const std::string variant_code = first_word(json_text(b.value("variant", Json(""))));
          if (!variant_code.empty() && doc.contains("catalog/variants"))
            for (const Json &v : doc["catalog/variants"])
              if (mine(v, *who) && json_text(v.value("code", Json(""))) == variant_code &&
                  json_text(v.value("product_reference", v.value("product_ref", Json(product_ref)))) ==
                      product_ref) {
                found["variant_reference"] = v["reference"];
                found["variant"] = b["variant"];
                // The variant's price replaces the product's in the answer, in line with
                // listed_price, which also prefers it.
                if (v.contains("sales_price")) found["sales_price"] = v["sales_price"];
              }
          item = found;
          return;
        }
      }
    // Tried after the barcode list, so an entry there wins over a product whose own code or
    // primary barcode is the same text.
    for (const Json &p : doc["catalog/products"])
      if (mine(p, *who) && (lower(json_text(p.value("primary_barcode", Json("")))) == code ||
                            lower(json_text(p["code"])) == code)) {
        item = p;
        return;
      }
  });
  if (!item) return call.error(404, "No product matches this code.");
  call.reply(200, Json{{"item", *item}});
}

// ---- settings and dashboard ----
Json settings_doc(Json &doc, const AuthContext &who) {
  // Answers a copy without the tenant code. A tenant that has saved nothing gets the defaults
  // below, and they are not stored by this call.
  for (const Json &s : list_of(doc, "sales-settings"))
    if (mine(s, who)) {
      Json out = s;
      out.erase("tenant_code");
      return out;
    }
  return Json{{"settings", Json::object()}, {"defaults", {{"auto_merge_cart_lines", true}}}};
}

// Today's figures of the sales workspace, from the records the main dashboard counts: sales posted
// today, less today's posted returns, and what customers owe now.
void sales_dashboard(Call &call) {
  auto who = call.auth();
  if (!who) return;
  Json answer;
  call.sandbox.store().read([&](const Json &doc) {
    // Read once and passed as both the first and the last day, so the figures share one day even
    // if midnight passes during the request.
    const std::string day = today();
    const Json kpis = figures::dashboard(doc, *who, "", "", day, day)["kpis"];
    Micro receipts = 0, overdue = 0;
    // Counts posted receipts whose date starts with today, so a date with a time after it matches
    // as well. The const_cast is for items_of; the loop only reads.
    for (const Json &r : records::items_of(const_cast<Json &>(doc), "customer-receipts"))
      if (mine(r, *who) && json_text(r.value("status", Json(""))) == "POSTED" &&
          json_text(r.value("receipt_date", Json(""))).rfind(day, 0) == 0)
        receipts += amount_or_zero(r["amount_received"]);
    // Sums outstanding amounts that are at least one day past due; a row due today is not overdue.
    for (const Json &row : accounts::ageing(const_cast<Json &>(doc), *who))
      if (row.value("days_overdue", 0) > 0) overdue += amount_or_zero(row["outstanding_amount"]);
    // Counts the sessions that are open now, whatever day they were opened.
    long long sessions = 0;
    for (const Json &s : records::items_of(const_cast<Json &>(doc), "pos-sessions"))
      if (mine(s, *who) && json_text(s["status"]) == "OPEN") ++sessions;
    answer = Json{{"today_sales", kpis["today_sales"]},
                  {"today_net_sales", kpis["today_net_sales"]},
                  {"today_returns", kpis["today_returns"]},
                  {"today_receipts", text(receipts)},
                  {"invoices_count", kpis["today_transactions"]},
                  {"average_basket_value", kpis["average_basket_value"]},
                  {"active_pos_sessions", sessions},
                  {"outstanding_receivables", kpis["outstanding_receivables"]},
                  {"overdue_receivables", text(overdue)}};
  });
  call.reply(200, answer);
}

// ---- imports ----
struct CustomerImportEntity {
  std::string store_key;
  // The column that identifies a record: it finds the stored one to update and reveals duplicates
  // within the file.
  std::string code_field;
  // The first entry is also what run_import reports as the field of a failed row, whichever column
  // was missing.
  std::vector<std::string> required;
  std::vector<std::string> optional;
};

// The two descriptions are function statics, so the returned reference stays valid after the call.
const CustomerImportEntity &import_entity(bool groups) {
  static const CustomerImportEntity customers{"customers",
                                              "customer_code",
                                              {"customer_code", "customer_name"},
                                              {"mobile", "city", "group_code", "credit_limit", "status"}};
  static const CustomerImportEntity customer_groups{"customer-groups", "code", {"code", "name"}, {"status"}};
  return groups ? customer_groups : customers;
}

// The two templates differ in shape: groups answer a list of column objects, customers an object
// with required, optional and example. The columns are written out again here, so a change in
// import_entity has to be made here as well.
Json import_contract(bool groups) {
  if (groups)
    return Json{
        {"columns",
         Json::array(
             {{{"name", "code"}, {"required", true}, {"example", "RETAIL"}, {"notes", "Unique group code"}},
              {{"name", "name"}, {"required", true}, {"example", "Retail Customers"}},
              {{"name", "status"}, {"required", false}, {"example", "ACTIVE"}}})},
        {"transaction_mode", "ALL_OR_NOTHING"}};
  return Json{{"columns",
               {{"required", {"customer_code", "customer_name"}},
                {"optional", {"mobile", "city", "group_code", "credit_limit", "status"}},
                {"example",
                 {{"customer_code", "CUS-1001"},
                  {"customer_name", "Ali Raza"},
                  {"mobile", "0300-0000000"},
                  {"city", "Lahore"},
                  {"group_code", "RETAIL"},
                  {"credit_limit", "5000.00"},
                  {"status", "ACTIVE"}}}}},
              {"transaction_mode", "ALL_OR_NOTHING"}};
}

// Works in two passes over the rows. The first collects errors and decides between create and
// update without touching a record; the second writes, and is reached when there are no errors and
// this is not a dry run. That order is what makes an import all or nothing.
void run_import(Call &call, bool groups, bool commit) {
  // An import creates and changes records: the edit right, as a form's save needs.
  auto who = call.require("CUSTOMER.EDIT");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  const CustomerImportEntity &entity = import_entity(groups);
  const Json rows = body->value("rows", Json::array());
  if (!rows.is_array()) return call.validation_error("rows", "Rows must be a list.");
  // Validating is a dry run whatever the body says. Committing is a real run unless the body asks
  // for a dry one.
  const bool dry_run = body->value("dry_run", !commit) || !commit;
  Json answer;
  call.sandbox.store().write([&](Json &doc) {
    Json errors = Json::array(), details = Json::array();
    long long fresh = 0, existing = 0;
    // Raised before use, so the first data row is reported as row 2, as in a sheet with its header
    // in row 1.
    int row_number = 1;
    std::set<std::string> seen;
    for (const Json &row : rows) {
      ++row_number;
      std::vector<std::string> problems;
      // A row that is not an object fails on each required column and gets an empty code, so the
      // code below never reads members from it.
      for (const auto &field : entity.required)
        if (!row.is_object() || json_text(row.value(field, Json(""))).empty())
          problems.push_back(field + " is required.");
      const std::string code =
          row.is_object() ? json_text(row.value(entity.code_field, Json(""))) : std::string();
      // insert reports false for a code seen earlier in the file, so the later row gets the error
      // and the first one stands.
      if (!code.empty() && !seen.insert(code).second)
        problems.push_back("Duplicate " + entity.code_field + " " + code + " in the file.");
      if (!problems.empty()) {
        errors.push_back({{"row", row_number},
                          {"errors", problems},
                          {"field", entity.required.front()},
                          {"problem", problems.front()},
                          {"how_to_fix", "Fill in every required column once per record."}});
        // A row with problems counts as neither new nor existing; it appears in the errors alone.
        continue;
      }
      const bool exists = sales_find_in(doc, entity.store_key, entity.code_field, code, *who) != nullptr;
      (exists ? existing : fresh) += 1;
      details.push_back({{"row", row_number},
                         {"entity", code},
                         {"action", exists ? "UPDATE" : "CREATE"},
                         {"result", dry_run ? "READY" : (exists ? "UPDATED" : "CREATED")}});
    }
    // Returns before the first change to a record. Rows with errors are listed beside those that
    // are ready.
    if (dry_run) {
      answer = Json{{"errors", errors}, {"details", details},   {"total_rows", rows.size()},
                    {"new", fresh},     {"existing", existing}, {"will_update", existing},
                    {"will_skip", 0}};
      return;
    }
    // One bad row stops the whole import. The answer is still a 200, so the client has to look at
    // failed and details.
    if (!errors.empty()) {  // all or nothing
      answer = Json{
          {"created", 0}, {"updated", 0}, {"skipped", 0}, {"failed", errors.size()}, {"details", errors}};
      return;
    }
    for (const Json &row : rows) {
      // The first pass proved that each row is an object with a code, so operator[] on the const
      // row finds its member.
      const std::string code = json_text(row[entity.code_field]);
      // Used at once and not kept: the append at the end of the loop can move the stored records.
      Json *found = sales_find_in(doc, entity.store_key, entity.code_field, code, *who);
      // What a customer owes comes from its ledger, never from a row.
      const auto settable = [&](const std::string &k) {
        return !new_records::row_cannot_set(k) && (groups || !accounts::computed_member(k));
      };
      if (found) {
        // Columns that are in the row overwrite the stored values; members without a column stay
        // as they are.
        for (auto it = row.begin(); it != row.end(); ++it)
          if (settable(it.key())) (*found)[it.key()] = it.value();
        if (!groups) {
          new_records::settle_imported_customer(doc, *found);
          accounts::settle(doc, who->tenant_code, json_text(found->value("reference", Json(""))));
        }
        new_records::mark_imported_update(*found);
        continue;
      }
      Json record = Json::object();
      record["reference"] = new_reference();
      record["tenant_code"] = who->tenant_code;
      // The row's values go in before fill_missing, so that the defaults fill what the row left
      // out.
      for (auto it = row.begin(); it != row.end(); ++it)
        if (settable(it.key())) record[it.key()] = it.value();
      if (groups) {
        new_records::fill_missing(record, new_records::customer_group_defaults());
      } else {
        new_records::fill_missing(record, new_records::customer_defaults());
        new_records::settle_imported_customer(doc, record);
      }
      if (!record.contains("status")) record["status"] = "ACTIVE";
      const std::string now = utc_now_text();
      record["created_at"] = now;
      record["updated_at"] = now;
      record["version"] = 1;
      list_of(doc, entity.store_key).push_back(std::move(record));
    }
    // The counts come from the first pass and match what was written, because duplicate codes have
    // already been refused and so each row stands for one record.
    answer =
        Json{{"created", fresh}, {"updated", existing}, {"skipped", 0}, {"failed", 0}, {"details", details}};
  });
  call.reply(200, answer);
}

// ---- life cycles ----
// A sale is drafted and changed by the counter while a draft or held, and posted only by checkout; a
// checkout of a posted sale answers the posted sale, so a retry never posts twice.
Lifecycle sale_lifecycle() {
  Lifecycle life = Lifecycle::document("sale");
  life.editable_states = {"DRAFT", "HELD"};
  // VOID is not a starting state of any action here, so a voided sale stays voided. The last list
  // of checkout and hold names the state in which a repeat gets the sale back instead of a
  // refusal.
  life.actions = {{"checkout", {{"DRAFT", "HELD"}, "POSTED", "completed", {"POSTED"}}},
                  {"hold", {{"DRAFT"}, "HELD", "", {"HELD"}}},
                  {"resume", {{"HELD"}, "DRAFT"}},
                  {"void", {{"DRAFT", "HELD", "POSTED"}, "VOID"}}};
  // Members the server works out itself in make_sale, sale_totals_into and post_sale. A new figure
  // added there belongs in this list too.
  for (const char *member :
       {"sale_no",       "invoice_no",     "sale_date",       "sale_at",         "terminal",
        "terminal_ref",  "cashier",        "customer",        "branch_code",     "gross_amount",
        "line_discount", "total_discount", "discount_amount", "tax_amount",      "rounding_amount",
        "net_amount",    "change_amount",  "due_date",        "idempotency_key", "idempotency_fingerprint"})
    life.computed.push_back(member);
  return life;
}

Lifecycle sales_return_lifecycle() {
  Lifecycle life = Lifecycle::document("sales return");
  // Approval is optional, since a draft can be posted directly. A posted return can still be
  // cancelled, but no action leads out of CANCELLED.
  life.actions = {{"approve", {{"DRAFT"}, "APPROVED"}},
                  {"post", {{"DRAFT", "APPROVED"}, "POSTED"}},
                  {"cancel", {{"DRAFT", "APPROVED", "POSTED"}, "CANCELLED"}}};
  for (const char *member : {"return_no", "gross_amount", "tax_amount", "net_amount"})
    life.computed.push_back(member);
  return life;
}

// A refund is saved as a draft; processing it pays the money out.
Lifecycle refund_lifecycle() {
  Lifecycle life = Lifecycle::document("refund");
  // Approval is optional here too: a draft can be processed directly. A processed refund can be
  // cancelled, and a cancelled one has no further action.
  life.actions = {{"approve", {{"DRAFT"}, "APPROVED"}},
                  {"process", {{"DRAFT", "APPROVED"}, "PROCESSED"}},
                  {"cancel", {{"DRAFT", "APPROVED", "PROCESSED"}, "CANCELLED"}}};
  for (const char *member : {"refund_no", "amount", "return_ref", "return_no"})
    life.computed.push_back(member);
  return life;
}

// Declares each collection with its workflow and hooks, then adds the routes with behaviour of
// their own. Sales, sessions and refunds cannot be created through their collections, because
// their making needs checks that a plain save does not do.
void register_sales(Sandbox &sb) {
  const auto master = [](const char *noun) {
    CollectionOptions options;
    options.life = Lifecycle::master(noun);
    return options;
  };

  auto customers = master("customer");
  customers.code_prefix = "CUS";
  // Narrowed to INACTIVE so that a blocked customer cannot be released by activating it; unblock
  // is the way out, and it leads to ACTIVE even when the customer was INACTIVE before the block.
  customers.life.actions["activate"].from = {"INACTIVE"};
  customers.life.actions["block"] = {{"ACTIVE", "INACTIVE"}, "BLOCKED"};
  customers.life.actions["unblock"] = {{"BLOCKED"}, "ACTIVE"};
  // What the customer owes and may still take is the account's, never the form's.
  customers.life.computed = {"current_outstanding", "available_credit", "overdue_amount", "blocked",
                             "balance"};
  customers.defaults = Json{{"status", "ACTIVE"}, {"blocked", false}, {"current_outstanding", "0.00"}};
  // The blocked flag repeats the status, so it is derived again on a save that carries one and the
  // two do not drift apart.
  customers.before_save = [](Call &, const AuthContext &, Json &record, bool) {
    if (record.contains("status")) record["blocked"] = json_text(record["status"]) == "BLOCKED";
  };
  customers.on_action = [](Call &, const AuthContext &, Json &record, const std::string &action,
                           const Json &body) {
    // The other actions leave the flag and the reason alone. Blocking without a reason keeps the
    // one already stored, while unblocking clears it.
    if (action != "block" && action != "unblock") return;
    record["blocked"] = action == "block";
    // Kept where the customer form reads it, so an edit of a blocked customer saves it back.
    if (action == "unblock")
      record["block_reason"] = nullptr;
    else if (body.contains("reason"))
      record["block_reason"] = body["reason"];
  };
  sb.register_collection("customers", customers);

  auto groups = master("customer group");
  groups.code_prefix = "GRP";
  sb.register_collection("customer-groups", groups);

  auto terminals = master("terminal");
  terminals.code_prefix = "T";
  sb.register_collection("pos-terminals", terminals);

  CollectionOptions sessions;
  sessions.code_prefix = "SES";
  // A session is opened at its terminal (one open session each, through its own route) and closed
  // once: a closed session stays closed with the cash it was counted at. Its figures come from its
  // postings, never from a body.
  sessions.allow_create = false;
  sessions.allow_update = false;
  sessions.life = Lifecycle::document("counter session");
  sessions.life.editable_states = {};
  sessions.life.actions = {{"close", {{"OPEN"}, "CLOSED"}}, {"open", {{}, "OPEN"}}};
  for (const char *member :
       {"session_no", "expected_cash", "actual_cash", "variance", "cash_in", "cash_out", "opened_at"})
    sessions.life.computed.push_back(member);
  sessions.on_action = [](Call &call, const AuthContext &, Json &record, const std::string &action,
                          const Json &body) {
    if (action != "close") return;
    // The counted cash is checked before the record is changed, so a close with a missing or
    // negative count writes nothing to it.
    const auto counted = amounts::parse(body.value("actual_cash", Json()));
    if (!counted || *counted < 0)
      return call.validation_error("actual_cash", "Counted cash must be zero or more.");
    record["closed_at"] = utc_now_text();
    // A session made without an expected cash expects its opening cash.
    if (!record.contains("expected_cash") || record["expected_cash"].is_null())
      record["expected_cash"] = text(amount_or_zero(record.value("opening_cash", Json("0"))));
    record["actual_cash"] = text(*counted);
    // Counted less expected, so a shortage is negative: 980.00 counted against 1000.00 expected
    // gives -20.00. It must follow the fallback above, which may just have set the expected cash.
    record["variance"] = text(*counted - amount_or_zero(record.value("expected_cash", Json("0"))));
    record["variance_reason"] = body.value("variance_reason", Json());
    record["status"] = "CLOSED";
  };
  sb.register_collection("pos-sessions", sessions);

  // Made against a posted sale by its own route; the workflow posts it.
  CollectionOptions returns;
  returns.code_prefix = "SR";
  returns.allow_update = false;
  returns.life = sales_return_lifecycle();
  sb.register_collection("sales-returns", returns);

  // Made against a posted return by the return's refund route; a draft until its workflow processes it.
  CollectionOptions refunds;
  refunds.code_prefix = "RF";
  refunds.allow_create = false;
  refunds.allow_update = false;
  refunds.life = refund_lifecycle();
  sb.register_collection("refunds", refunds);

  CollectionOptions read_only;
  read_only.allow_create = false;
  read_only.allow_update = false;
  read_only.life = Lifecycle::read_only("ledger row");
  sb.register_collection("customer-ledger", read_only);
  read_only.life.noun = "ageing row";
  sb.register_collection("customer-ageing", read_only);
  sb.register_collection("payment-methods", master("payment method"));
  auto products = master("product");
  // Stock figures and cost come from stock movements and are not taken from a product form.
  products.life.computed = {"stock_on_hand", "available_quantity", "average_cost"};
  sb.register_collection("catalog/products", products);
  read_only.life.noun = "stock balance";
  sb.register_collection("inventory/stock/balances", read_only);

  // A sale is made and changed by its own routes and posted only by checkout.
  CollectionOptions sales;
  sales.code_prefix = "SAL";
  sales.allow_create = false;
  sales.life = sale_lifecycle();
  sb.register_collection("sales", sales);
  sb.post("sales", create_sale);
  // PATCH and PUT share one handler, so a PUT is a partial update as well and keeps what it does
  // not mention.
  sb.patch("sales/([^/]+)", update_sale);
  sb.put("sales/([^/]+)", update_sale);
  for (const char *action : {"checkout", "hold", "resume", "void"}) {
    // Each handler gets its own copy of the action name, as it is called long after this loop has
    // ended.
    const std::string a = action;
    sb.post("sales/([^/]+)/" + a, [a](Call &call) { sale_action(call, a); });
  }

  // Report lists over the sales.
  const auto sales_where = [](std::function<bool(const Json &)> keep) {
    // The filter is captured by value because the returned handler outlives this call. The rows
    // are copied out during the read and searched and paged after it.
    return [keep](Call &call) {
      auto who = call.auth();
      if (!who) return;
      Json rows = Json::array();
      call.sandbox.store().read([&](const Json &doc) {
        if (!doc.contains("sales")) return;
        for (const Json &s : doc["sales"])
          if (mine(s, *who) && keep(s)) rows.push_back(s);
      });
      reply_filtered(call, rows);
    };
  };
  sb.get("sales-reports/voids", sales_where([](const Json &s) { return json_text(s["status"]) == "VOID"; }));
  sb.get("sales-reports/daily-summary",
         sales_where([](const Json &s) { return json_text(s["status"]) == "POSTED"; }));
  // Everything but drafts: held, posted and voided sales are listed.
  sb.get("sales-reports/session-opening-closing",
         sales_where([](const Json &s) { return json_text(s["status"]) != "DRAFT"; }));

  sb.get("sales-settings", [](Call &call) {
    auto who = call.auth();
    if (!who) return;
    Json doc_out;
    // A write although nothing is meant to change: settings_doc needs a document that is not
    // const.
    call.sandbox.store().write([&](Json &doc) { doc_out = settings_doc(doc, *who); });
    call.reply(200, doc_out);
  });
  sb.put("sales-settings", [](Call &call) {
    auto who = call.require("SALES.VIEW");
    if (!who) return;
    auto body = call.body_object();
    if (!body) return;
    Json doc_out;
    call.sandbox.store().write([&](Json &doc) {
      Json *found = nullptr;
      for (Json &s : list_of(doc, "sales-settings"))
        if (mine(s, *who)) found = &s;
      // The first save creates the tenant's record. The pointer is taken after the append, as
      // appending can move the elements.
      if (!found) {
        list_of(doc, "sales-settings")
            .push_back({{"tenant_code", who->tenant_code},
                        {"settings", Json::object()},
                        {"defaults", {{"auto_merge_cart_lines", true}}}});
        found = &doc["sales-settings"].back();
      }
      // Merged member by member, so settings that are not sent keep their values. A threshold sent
      // as null is stored as null, which settings_percent reads as no limit.
      for (auto it = body->begin(); it != body->end(); ++it) (*found)["settings"][it.key()] = it.value();
      doc_out = settings_doc(doc, *who);
    });
    call.reply(200, doc_out);
  });
  sb.get("sales-dashboard", sales_dashboard);
  sb.get("pos/tracking-options", tracking_options);
  sb.get("catalog/barcodes/lookup/([^/]+)", barcode_lookup);

  sb.get("customer-imports/template", [](Call &call) {
    if (call.auth()) call.reply(200, import_contract(false));
  });
  sb.get("customer-groups/template", [](Call &call) {
    if (call.auth()) call.reply(200, import_contract(true));
  });
  // The first flag chooses groups over customers, the second commit over validate.
  sb.post("customer-imports/validate", [](Call &call) { run_import(call, false, false); });
  sb.post("customer-imports/commit", [](Call &call) { run_import(call, false, true); });
  sb.post("customer-groups/imports/validate", [](Call &call) { run_import(call, true, false); });
  sb.post("customer-groups/imports/commit", [](Call &call) { run_import(call, true, true); });
}

SandboxRoutes sales_routes("sales", register_sales);

}  // namespace

// Lets other parts of the program make a draft in a write they already hold, as make_sale is local
// to this file. It does not check the right to sell or the shape of the body, which create_sale
// does for the route: the caller must do so, and must pass terminal_ref and lines.
std::pair<int, Json> sandbox_create_sale(Json &doc, const Json &body, const AuthContext &who,
                                         const std::string &key) {
  return make_sale(doc, body, who, key);
}

// Posts without going through the lifecycle; post_sale itself refuses a wrong state and answers an
// already posted sale unchanged. stock::prepare must stay ahead of the look-up, as the pointer is
// used while stock is being booked. Checking the right to sell is left to the caller.
std::pair<int, Json> sandbox_post_sale(Json &doc, const std::string &reference, const AuthContext &who) {
  stock::prepare(doc);
  Json *sale = sales_find_in(doc, "sales", "reference", reference, who);
  if (!sale) return {404, Json{{"detail", "Sale not found."}}};
  return post_sale(doc, *sale, who);
}

// This and sandbox_amount_text give callers outside this file the same reading and writing of
// amounts as the sales use; an empty result means that the value could not be read.
std::optional<SandboxMicro> sandbox_parse_amount(const Json &value) { return parse_amount(value); }

std::string sandbox_amount_text(SandboxMicro value, int places) { return text(value, places); }
