/*
 * Turns a loose product record into a cart line of fixed shape and decides whether that line joins
 * one already held. normalize reads the record through helpers that treat an absent key as null,
 * drops choices the tracking policy does not ask for and throws on input it cannot accept. add
 * normalises first, then compares the identity of the new line with lines of the same product, and
 * merges or appends. The cart itself is the caller's vector, changed only by add.
 */
#include "services/pos_cart_service.h"

#include "core/money.h"
#include "core/text_repair.h"
#include "core/validation_error.h"

#include <QSet>
#include <algorithm>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

// "Present and not false, zero or empty".
bool truthy(const Json &v) {
  // Text is judged by its length alone, so "0" and a single blank both count as present.
  switch (v.type()) {
    case Json::value_t::null:
      return false;
    case Json::value_t::boolean:
      return v.get<bool>();
    case Json::value_t::string:
      return !v.get_ref<const std::string &>().empty();
    case Json::value_t::number_integer:
      return v.get<long long>() != 0;
    case Json::value_t::number_unsigned:
      return v.get<unsigned long long>() != 0;
    case Json::value_t::number_float:
      return v.get<double>() != 0.0;
    case Json::value_t::array:
    case Json::value_t::object:
      return !v.empty();
    default:
      return false;
  }
}

// The result refers into the record or to one shared null, so the record must outlive it. Anything
// that is not an object acts as a record without keys, which lets nested lookups go without checks
// of their own.
const Json &field(const Json &record, const char *key) {
  static const Json null_value;
  if (!record.is_object()) return null_value;
  auto it = record.find(key);
  return it == record.end() ? null_value : *it;
}

// The first of the keys with a non-empty value, as text; `fallback` when none has one.
QString first_cart_text(const Json &record, std::initializer_list<const char *> keys,
                        const QString &fallback = {}) {
  for (const char *key : keys) {
    const Json &v = field(record, key);
    if (truthy(v)) return value_text(v);
  }
  return fallback;
}

// Null, unlike the empty text that text_json keeps, is read back by identity as an absent value.
Json text_or_null(const QString &text) { return text.isEmpty() ? Json() : Json(text.toStdString()); }
Json text_json(const QString &text) { return Json(text.toStdString()); }

std::optional<QString> optional_text(const Json &v) {
  if (v.is_null()) return std::nullopt;
  return value_text(v);
}

// Stricter than truthy: the number 1 or the text "true" does not switch tracking on.
bool is_true(const Json &v) { return v.is_boolean() && v.get<bool>(); }

// Serials are trimmed before blanks are dropped, so " A1 ", null and "" give the single serial A1,
// and later comparisons see trimmed text.
QStringList serial_list(const Json &value) {
  QStringList out;
  if (!value.is_array()) return out;
  for (const Json &entry : value) {
    if (entry.is_null()) continue;
    const QString serial = value_text(entry).trimmed();
    if (!serial.isEmpty()) out.append(serial);
  }
  return out;
}

Json json_list(const QStringList &texts) {
  Json out = Json::array();
  for (const QString &t : texts) out.push_back(t.toStdString());
  return out;
}

// A price key that is present but empty does not decide the price: a product never sells at 0
// because one of its price fields was left blank.
Decimal unit_price_of(const Json &item) {
  // The first key that is neither null nor blank decides, even when its value is 0. A blank
  // unit_price with a sales_price of 120 gives 120.
  for (const char *key : {"unit_price", "sales_price", "price"}) {
    const Json &v = field(item, key);
    if (v.is_null()) continue;
    if (v.is_string() && QString::fromStdString(v.get_ref<const std::string &>()).trimmed().isEmpty())
      continue;
    return decimal_value(v);
  }
  return Decimal();
}

}  // namespace

Decimal PosCartService::decimal_value(const Json &value, const Decimal &fallback) {
  // The leading :: picks the free function; without it the call would find this method again and
  // recurse.
  return ::decimal_value(value, fallback);
}

TrackingPolicy PosCartService::tracking_policy(const CartItem &item) {
  const QString type = first_cart_text(item, {"product_type"}, u"STOCK_ITEM"_s).trimmed().toUpper();
  // The product type outranks the flags: a service marked track_stock is still untracked. A record
  // without a type counts as a stock item.
  if (type == u"NON-STOCK ITEM" || type == u"SERVICE" || type == u"NON_STOCK_ITEM") return {};
  // Batch and serial tracking are never on without stock tracking.
  if (!is_true(field(item, "track_stock"))) return {};
  return {true, is_true(field(item, "track_batch")), is_true(field(item, "track_serial"))};
}

CartLine PosCartService::normalize(const CartItem &item) {
  QStringList serials = serial_list(field(item, "serial_numbers"));
  // Checked before the policy is known, so repeated serials are refused even on a product that
  // does not track them.
  if (QSet<QString>(serials.cbegin(), serials.cend()).size() != serials.size())
    throw ValidationError(u"Duplicate serial numbers are not allowed."_s);

  // A quantity that is absent or unreadable falls back to quantity_represented, then to 1. A given
  // 0 is a value, does not fall back, and is refused below.
  const Decimal represented = decimal_value(field(item, "quantity_represented"), Decimal(1));
  const Decimal quantity = decimal_value(field(item, "quantity"), represented);
  if (quantity <= Decimal()) throw ValidationError(u"Quantity must be greater than zero."_s);

  const TrackingPolicy policy = tracking_policy(item);

  QString batch_number = value_text(field(item, "batch_number")).trimmed();
  Json allocations = Json::array();
  // Each allocation is rebuilt with just its batch number and quantity; entries without a number
  // or with a quantity of zero or less are left out. Their sum is not compared with the line's
  // quantity here; PosTotals does that when it splits the line.
  if (const Json &raw = field(item, "batch_allocations"); raw.is_array()) {
    for (const Json &entry : raw) {
      if (!entry.is_object()) continue;
      const QString number = value_text(field(entry, "batch_number")).trimmed();
      const Decimal allocated = decimal_value(field(entry, "quantity"));
      if (number.isEmpty() || allocated <= Decimal()) continue;
      Json a = Json::object();
      a["batch_number"] = number.toStdString();
      a["quantity"] = allocated.to_json();
      allocations.push_back(std::move(a));
    }
  }
  // Choices left over for tracking that is off are cleared, so they cannot keep two otherwise
  // equal lines from merging.
  if (!policy.track_batch) {
    batch_number.clear();
    allocations = Json::array();
  }
  if (!policy.track_serial) serials.clear();

  // Either a batch number or at least one usable allocation is enough.
  if (policy.track_batch && batch_number.isEmpty() && allocations.empty())
    throw ValidationError(u"A batch is required for this product."_s);
  if (policy.track_serial) {
    if (serials.isEmpty()) throw ValidationError(u"Serial numbers are required for this product."_s);
    // Each serial stands for one whole unit: three serials need a quantity of exactly 3, and 2.5
    // is refused.
    if (quantity != Decimal(static_cast<long long>(serials.size())))
      throw ValidationError(u"Quantity must equal the selected serial number count."_s);
  }

  const Json &unit = field(item, "unit");
  // The nested unit object comes first and the flat keys of the item second. When `unit` is no
  // object the first lookup gives empty text and the flat key is used.
  QString unit_reference = first_cart_text(unit, {"reference"});
  if (unit_reference.isEmpty()) unit_reference = first_cart_text(item, {"unit_reference"});
  QString unit_display = first_cart_text(unit, {"display_value"});
  if (unit_display.isEmpty()) unit_display = first_cart_text(item, {"unit_display"});

  CartLine line = Json::object();
  // An item with none of these keys gets an empty reference, which normalize lets through and add
  // refuses.
  line["product_reference"] = text_json(first_cart_text(item, {"product_reference", "reference", "key"}));
  line["variant_reference"] = text_or_null(first_cart_text(item, {"variant_reference"}));
  line["unit_reference"] = text_json(unit_reference);
  line["display_value"] = text_json(first_cart_text(item, {"display_value", "name"}, u"Product"_s));
  line["unit_display"] = text_json(unit_display);
  line["barcode"] = text_json(first_cart_text(item, {"barcode"}));
  line["quantity"] = quantity.to_json();
  line["unit_price"] = unit_price_of(item).to_json();
  line["discount_type"] = text_json(first_cart_text(item, {"discount_type"}, u"FIXED"_s));
  line["discount_amount"] = decimal_value(field(item, "discount_amount")).to_json();
  line["tax_mode"] = text_json(first_cart_text(item, {"tax_mode"}, u"EXCLUSIVE"_s));
  line["tax_code"] = text_or_null(first_cart_text(item, {"tax_code"}));
  line["tax_rate"] = decimal_value(field(item, "tax_rate")).to_json();
  line["batch_number"] = text_or_null(batch_number);
  line["batch_allocations"] = std::move(allocations);
  line["serial_numbers"] = json_list(serials);
  line["tracking_status"] = text_json(first_cart_text(item, {"tracking_status"}));
  line["serial_policy"] = text_json(first_cart_text(item, {"serial_policy"}));
  line["requires_serial_scan"] = truthy(field(item, "requires_serial_scan"));
  line["location_reference"] = text_or_null(first_cart_text(item, {"location_reference", "location_ref"}));
  line["price_override_reason"] = text_or_null(first_cart_text(item, {"price_override_reason"}));
  // The flags come from the policy and not from the item, so a line agrees with the batch and
  // serial data kept above.
  line["track_serial"] = policy.track_serial;
  line["track_batch"] = policy.track_batch;
  line["track_stock"] = policy.track_stock;
  line["product_type"] = text_json(first_cart_text(item, {"product_type"}, u"STOCK_ITEM"_s).toUpper());
  line["allow_negative_stock"] = truthy(field(item, "allow_negative_stock"));
  line["available_stock"] = field(item, "available_stock");
  return line;
}

// Quantity and serial numbers are left out because a merge adds them together; names, barcode and
// available stock do not affect it either.
CartLineIdentity PosCartService::identity(const CartLine &line) {
  CartLineIdentity id;
  id.product_reference = value_text(field(line, "product_reference"));
  id.variant_reference = optional_text(field(line, "variant_reference"));
  id.unit_reference = value_text(field(line, "unit_reference"));
  id.batch_number = optional_text(field(line, "batch_number"));
  // Allocations are compared in order and with their quantities, so the same batches listed in
  // another order make a different line.
  if (const Json &allocations = field(line, "batch_allocations"); allocations.is_array()) {
    for (const Json &a : allocations)
      id.batch_allocations.emplace_back(value_text(field(a, "batch_number")),
                                        decimal_value(field(a, "quantity")));
  }
  id.unit_price = decimal_value(field(line, "unit_price"));
  id.discount_type = value_text(field(line, "discount_type"));
  id.discount_amount = decimal_value(field(line, "discount_amount"));
  id.tax_mode = value_text(field(line, "tax_mode"));
  id.tax_code = optional_text(field(line, "tax_code"));
  id.tax_rate = decimal_value(field(line, "tax_rate"));
  id.location_reference = optional_text(field(line, "location_reference"));
  id.price_override_reason = optional_text(field(line, "price_override_reason"));
  id.track_stock = truthy(field(line, "track_stock"));
  id.track_batch = truthy(field(line, "track_batch"));
  id.track_serial = truthy(field(line, "track_serial"));
  return id;
}

CartAddResult PosCartService::add(std::vector<CartLine> &lines, const CartItem &item, bool merge_identical) {
  // All checks that refuse the item, here and in the loop below, come before the first write to
  // `lines`; keep that order so a refused item leaves the cart as it was.
  CartLine line = normalize(item);
  if (value_text(line["product_reference"]).isEmpty() || value_text(line["unit_reference"]).isEmpty())
    throw ValidationError(u"A valid product and sales unit are required."_s);

  if (merge_identical) {
    const CartLineIdentity wanted = identity(line);
    for (size_t i = 0; i < lines.size(); ++i) {
      CartLine &existing = lines[i];
      // A line of another product is no match: its whole identity is not worked out.
      if (value_text(field(existing, "product_reference")) != wanted.product_reference) continue;
      if (!(identity(existing) == wanted)) continue;
      const QStringList added = serial_list(line["serial_numbers"]);
      const QStringList held = serial_list(field(existing, "serial_numbers"));
      // Under this policy the serials of the new line are neither checked against the held ones
      // nor added to them; just the quantity grows.
      const bool automatic = value_text(line["serial_policy"]) == u"AUTO_AVAILABLE";
      if (!automatic) {
        const QSet<QString> held_set(held.cbegin(), held.cend());
        std::optional<QString> clash;
        // The smallest clashing serial is reported whatever the order of entry: with A7 and A3
        // both held, the message names A3.
        for (const QString &s : added)
          if (held_set.contains(s) && (!clash || s < *clash)) clash = s;
        if (clash) throw ValidationError(u"Serial number %1 is already in the cart."_s.arg(*clash));
        existing["serial_numbers"] = json_list(held + added);
      }
      // batch_allocations stays as it was. Adding 2 to a line of 2 gives a quantity of 4 with
      // allocations for 2, which PosTotals does not split by batch until they add up again.
      existing["quantity"] =
          (decimal_value(field(existing, "quantity")) + decimal_value(line["quantity"])).to_json();
      return {static_cast<int>(i), true};
    }
  }
  lines.push_back(std::move(line));
  return {static_cast<int>(lines.size()) - 1, false};
}
