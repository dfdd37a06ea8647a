#pragma once
// The rules that turn a product chosen at the counter into a cart line, and decide when a new line
// merges into one already in the cart. Pure logic: no state, no server.
#include "core/decimal.h"
#include "core/json.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// A product record of the server, enriched by the checkout (quantity, tracking choices).
using CartItem = Json;
// One cart line: a JSON object of the 27 keys written by PosCartService::normalize, in that order.
// Decimals (quantity, unit_price, discount_amount, tax_rate, allocation quantities) are plain text.
using CartLine = Json;

struct TrackingPolicy {
  bool track_stock = false;
  bool track_batch = false;
  bool track_serial = false;
  bool operator==(const TrackingPolicy &) const = default;
};

// The values two lines must share to merge; decimals compare by value (10 equals 10.00).
struct CartLineIdentity {
  QString product_reference;
  std::optional<QString> variant_reference;
  QString unit_reference;
  std::optional<QString> batch_number;
  std::vector<std::pair<QString, Decimal>> batch_allocations;
  Decimal unit_price;
  QString discount_type;
  Decimal discount_amount;
  QString tax_mode;
  std::optional<QString> tax_code;
  Decimal tax_rate;
  std::optional<QString> location_reference;
  std::optional<QString> price_override_reason;
  bool track_stock = false;
  bool track_batch = false;
  bool track_serial = false;
  bool operator==(const CartLineIdentity &) const = default;
};

struct CartAddResult {
  int index = -1;  // the row that now holds the item
  bool merged = false;
};

class PosCartService {
 public:
  PosCartService() = delete;

  // Null, the empty text and a text that is no decimal number give the fallback.
  static Decimal decimal_value(const Json &value, const Decimal &fallback = Decimal());
  static TrackingPolicy tracking_policy(const CartItem &item);
  // Throws ValidationError with the sentence for the cashier.
  static CartLine normalize(const CartItem &item);
  static CartLineIdentity identity(const CartLine &line);
  // Normalises the item and merges it into the first equal line or appends it. Throws
  // ValidationError and then leaves `lines` unchanged.
  static CartAddResult add(std::vector<CartLine> &lines, const CartItem &item, bool merge_identical = true);
};
