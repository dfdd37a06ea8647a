/*
 * Turns JSON values into whole micro-units (1.00 is 1000000) and back into decimal text, so sums
 * carry no binary rounding error. Amounts enter through parse or or_zero, are combined as plain
 * integers or through mul and mul_div, and leave through text or quantity_text. The rounding here
 * goes half away from zero, the same for a debit as for its negative.
 */
#pragma once
// Exact amounts and quantities for the substitute server's documents: micro-units in a 128-bit
// integer, read from JSON text or numbers, written as plain decimal text.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <string>

namespace amounts {

using Json = nlohmann::ordered_json;
using Micro = __int128;
inline constexpr Micro kMicro = 1000000;

// "12.5", 12.5, "-3" -> micro-units; nothing for text that is not a plain decimal number.
inline std::optional<Micro> parse(const Json &value) {
  // A floating number is read from its printed form, so 12.5 is parsed as "12.5"; one that prints
  // with an exponent is refused at the letter.
  std::string text;
  if (value.is_string())
    text = value.get<std::string>();
  else if (value.is_number_integer())
    text = std::to_string(value.get<long long>());
  else if (value.is_number())
    text = value.dump();
  else
    return std::nullopt;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  Micro whole = 0, frac = 0;
  int frac_digits = 0;
  bool digit = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
      if (!point) {
        whole = whole * 10 + (c - '0');
        // Bounding the whole part inside the loop keeps a long run of digits from overflowing the
        // 128-bit integer.
        if (whole > Micro(1) * 1000000000000000000LL) return std::nullopt;
      } else if (frac_digits < 6) {
        // Digits after the sixth decimal are checked but dropped, not rounded: "0.1234567" gives
        // 123456.
        frac = frac * 10 + (c - '0');
        ++frac_digits;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else if (c == ' ') {
      break;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  while (frac_digits < 6) {
    frac *= 10;
    ++frac_digits;
  }
  const Micro v = whole * kMicro + frac;
  return negative ? -v : v;
}

inline Micro or_zero(const Json &value) { return parse(value).value_or(0); }

// Half up to the cent.
inline Micro to_cents(Micro v) {
  const Micro unit = kMicro / 100;
  const Micro half = unit / 2;
  return v >= 0 ? ((v + half) / unit) * unit : -(((-v + half) / unit) * unit);
}

inline Micro mul(Micro a, Micro b) {
  // The product of two micro values carries the scale twice, so one division restores it: 1.5 * 2
  // is 3000000000000 / 1000000 = 3000000.
  const Micro p = a * b;
  const Micro half = kMicro / 2;
  return p >= 0 ? (p + half) / kMicro : -((-p + half) / kMicro);
}

// a * b / c, half up; 0 when c is 0.
inline Micro mul_div(Micro a, Micro b, Micro c) {
  if (c == 0) return 0;
  const Micro p = a * b;
  const bool negative = (p < 0) != (c < 0);
  const Micro n = p < 0 ? -p : p, d = c < 0 ? -c : c;
  const Micro q = (n + d / 2) / d;
  return negative ? -q : q;
}

inline std::string text(Micro v, int places = 2) {
  const bool negative = v < 0;
  if (negative) v = -v;
  Micro unit = 1;
  for (int i = 0; i < 6 - places; ++i) unit *= 10;
  // Drops the digits beyond `places`, which must lie between 0 and 6: 1234567 at two places
  // becomes 123, printed as "1.23".
  v = (v + unit / 2) / unit;
  Micro scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  const long long whole = static_cast<long long>(v / scale);
  const long long frac = static_cast<long long>(v % scale);
  char buf[64];
  if (places > 0)
    std::snprintf(buf, sizeof buf, "%s%lld.%0*lld", negative ? "-" : "", whole, places, frac);
  else
    std::snprintf(buf, sizeof buf, "%s%lld", negative ? "-" : "", whole);
  return buf;
}

// A quantity without trailing zeros ("2", "1.5").
inline std::string quantity_text(Micro v) {
  std::string t = text(v, 6);
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

}  // namespace amounts
