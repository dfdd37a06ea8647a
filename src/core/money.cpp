/*
 * Turns JSON, text and decimals into amounts; the currency overloads all end in one quantize to
 * two places, while decimal_value does not round.
 */
#include "core/money.h"

namespace {
constexpr int kCents = -2;

bool counts_as_zero(const Json &value) {
  switch (value.type()) {
    case Json::value_t::null:
      return true;
    case Json::value_t::boolean:
      return !value.get<bool>();
    case Json::value_t::string:
      return value.get_ref<const std::string &>().empty();
    case Json::value_t::number_integer:
      return value.get<long long>() == 0;
    case Json::value_t::number_unsigned:
      return value.get<unsigned long long>() == 0;
    case Json::value_t::number_float:
      return value.get<double>() == 0.0;
    case Json::value_t::array:
    case Json::value_t::object:
      // An empty array or object also becomes 0.00; one with content goes on to
      // Decimal::from_json, which throws.
      return value.empty();
    default:
      return false;
  }
}
}  // namespace

Decimal currency(const Decimal &value) { return value.quantize(kCents, Decimal::Rounding::HalfUp); }

Decimal currency(const Json &value) {
  // Handled before from_json, which would throw for null and false.
  if (counts_as_zero(value)) return currency(Decimal());
  return currency(Decimal::from_json(value));
}

Decimal currency(const QString &text) {
  if (text.isEmpty()) return currency(Decimal());
  return currency(Decimal::parse(text));
}

Decimal decimal_value(const Json &value, const Decimal &fallback) {
  if (value.is_null()) return fallback;
  if (value.is_string() && value.get_ref<const std::string &>().empty()) return fallback;
  // A value that cannot be read gives the fallback instead of an exception, so callers cannot tell
  // bad input from missing input.
  if (auto d = Decimal::try_from_json(value)) return *d;
  return fallback;
}
