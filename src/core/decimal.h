#pragma once
// Exact decimal numbers for money and quantities: an arbitrary-precision coefficient and a decimal
// exponent, following the General Decimal Arithmetic rules with a context of 28 significant digits.
// + - x are exact while the result fits in 28 digits; a quotient keeps 28 digits (ties to even).
// The exponent is part of the value's identity for text ("2.00" stays "2.00") but not for comparison
// (2 == 2.00).
// Values are bounded (kMaxDigits, kMaxExponent) so that every one prints in bounded time.
#include "core/json.h"

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <compare>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A text that is not a decimal number, a division by zero, a result that does not fit.
class DecimalError : public std::runtime_error {
 public:
  explicit DecimalError(const QString &message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString &message() const noexcept { return message_; }

 private:
  QString message_;
};

class Decimal {
 public:
  enum class Rounding {
    HalfEven,  // ties to even: the arithmetic context
    HalfUp,    // ties away from zero: money
    Down,      // towards zero: whole-number parts
  };
  static constexpr int kPrecision = 28;
  // The range of a value: coefficient digits (leading zeros aside) and the adjusted exponent (the
  // power of ten of the first digit; a zero's own exponent). Texts past it are refused, results past
  // it are an error, so every value prints to a text of at most about 2,000 characters that reads back.
  static constexpr int kMaxDigits = 1000;
  static constexpr int kMaxExponent = 999;

  Decimal() noexcept;        // 0
  Decimal(long long value);  // NOLINT(google-explicit-constructor): integers are exact
  Decimal(const Decimal &other);
  Decimal(Decimal &&other) noexcept;
  Decimal &operator=(const Decimal &other);
  Decimal &operator=(Decimal &&other) noexcept;
  ~Decimal();

  // Plain or exponent notation with an optional sign and surrounding blanks ("12", "-0.50", ".5", "1e-07").
  // Letters, grouping separators, NaN and infinities are refused, and so is a text past the bounds above.
  static std::optional<Decimal> from_string(QStringView text);
  static std::optional<Decimal> from_string(std::string_view text);
  // As from_string, throwing DecimalError when the text is not a decimal number.
  static Decimal parse(QStringView text);
  static Decimal parse(std::string_view text);
  // A JSON number through its shortest round-trip text (2.675 -> "2.675"), an integer exactly, a
  // string through parse. Null, booleans, arrays and objects throw DecimalError.
  static Decimal from_json(const Json &value);
  // As from_json without throwing.
  static std::optional<Decimal> try_from_json(const Json &value);

  // Plain notation keeping the exponent, never exponent form: "2.00", "-0.0000", "254150".
  QString to_string() const;
  std::string to_std_string() const;
  // The value as a JSON string of its plain text (payloads carry decimals as text).
  Json to_json() const { return Json(to_std_string()); }

  bool is_zero() const;
  bool is_negative() const { return negative_ && !is_zero(); }
  bool sign_bit() const { return negative_; }
  int exponent() const { return exponent_; }
  // Whether the value is a whole number (2.00 is).
  bool is_integral() const;

  // Rescale to 10^exponent with the given rounding. Throws DecimalError when the result would need
  // more than 28 digits or lies out of range.
  Decimal quantize(int exponent, Rounding rounding = Rounding::HalfUp) const;
  // Rounded to a whole number (exponent 0 or above kept).
  Decimal to_integral(Rounding rounding = Rounding::Down) const;
  // Trailing zeros dropped: 2.500 -> 2.5, 2.00 -> 2, 0.00 -> 0.
  Decimal reduced() const;
  Decimal abs() const;

  Decimal operator-() const;
  friend Decimal operator+(const Decimal &a, const Decimal &b);
  friend Decimal operator-(const Decimal &a, const Decimal &b);
  friend Decimal operator*(const Decimal &a, const Decimal &b);
  // Throws DecimalError on a zero divisor.
  friend Decimal operator/(const Decimal &a, const Decimal &b);
  Decimal &operator+=(const Decimal &o) { return *this = *this + o; }
  Decimal &operator-=(const Decimal &o) { return *this = *this - o; }
  Decimal &operator*=(const Decimal &o) { return *this = *this * o; }
  Decimal &operator/=(const Decimal &o) { return *this = *this / o; }

  friend bool operator==(const Decimal &a, const Decimal &b) { return compare(a, b) == 0; }
  friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b) { return compare(a, b) <=> 0; }
  // -1, 0 or 1 by numeric value; -0 equals 0.
  static int compare(const Decimal &a, const Decimal &b);

 private:
  // The coefficient, an arbitrary-precision whole number, lives in fixed storage inside the value so
  // that copies allocate no more than the number itself does; only decimal.cpp knows its type.
  struct Ops;
  // Storage left for Ops to construct the coefficient in.
  enum class Raw { storage };
  explicit Decimal(Raw) noexcept {}
  static constexpr std::size_t kCoefficientSize = 32;
  static constexpr std::size_t kCoefficientAlign = 16;

  alignas(kCoefficientAlign) unsigned char coefficient_[kCoefficientSize];  // never negative
  bool negative_ = false;
  int exponent_ = 0;
};

Q_DECLARE_METATYPE(Decimal)

// Grouping separators in the whole-number part of a plain text: "1234567.50" -> "1,234,567.50".
QString group_thousands(const QString &plain);
