#pragma once
// Numbers from outside (a server's counts, sizes and row numbers) as whole numbers of a fixed type.
// A value the type cannot hold is refused rather than cast: casting a double such as 1e300 to an
// integer is undefined behaviour, and a clamped count would claim pages that do not exist.
#include "core/json.h"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

// `value` without its fraction as a T; nothing when that lies outside T's range or `value` is NaN.
template <std::integral T>
std::optional<T> whole_of(double value) {
  if (std::isnan(value)) return std::nullopt;
  constexpr double lowest = static_cast<double>(std::numeric_limits<T>::min());
  // max + 1 is a power of two, exact as a double even where max itself is not.
  constexpr double past_highest = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
  const double whole = std::trunc(value);
  if (whole < lowest || whole >= past_highest) return std::nullopt;
  return static_cast<T>(whole);
}

// A JSON number as a T, the fraction dropped; nothing for any other value and for a number outside
// T's range.
template <std::integral T>
std::optional<T> json_whole(const Json &value) {
  const auto in_range = [](auto n) -> std::optional<T> {
    if (!std::in_range<T>(n)) return std::nullopt;
    return static_cast<T>(n);
  };
  if (value.is_number_unsigned()) return in_range(value.get<std::uint64_t>());
  if (value.is_number_integer()) return in_range(value.get<std::int64_t>());
  if (value.is_number_float()) return whole_of<T>(value.get<double>());
  return std::nullopt;
}
