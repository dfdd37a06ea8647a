/*
 * Does decimal arithmetic on a sign, a big-integer coefficient and a power-of-ten exponent, so
 * 12.50 is held as 1250 at -2 and keeps its last zero. Texts and most JSON numbers enter through
 * parse_chars. Sums, products and quotients are worked out on longer coefficients and finish in
 * Ops::in_context, which rounds once and checks the range; quantize, to_integral and reduced
 * bypass it and build their results directly. The coefficient lives in raw bytes inside the
 * object, so constructors must create it before use and the destructor must end it. from_string
 * reports bad input by returning no value, while parse and the arithmetic throw DecimalError.
 */
#include "core/decimal.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <array>
#include <new>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;
using Int = boost::multiprecision::cpp_int;

// The private side of Decimal: the coefficient in its storage, and the steps that build values.
struct Decimal::Ops {
  static_assert(sizeof(Int) <= kCoefficientSize && alignof(Int) <= kCoefficientAlign,
                "Decimal's coefficient storage is too small for cpp_int on this platform");

  // The bytes are not an Int by type, so launder is needed to reach the object created in them.
  // Valid only between that creation and the destructor.
  static Int &coef(Decimal &d) { return *std::launder(reinterpret_cast<Int *>(d.coefficient_)); }
  static const Int &coef(const Decimal &d) {
    return *std::launder(reinterpret_cast<const Int *>(d.coefficient_));
  }
  // Neither rounds nor checks the range: the caller must pass a non-negative coefficient and an
  // exponent it has already verified.
  static Decimal make(bool negative, Int coefficient, int exponent) {
    Decimal d(Raw::storage);
    // coef and the destructor both expect a live Int in the storage, so it is created before
    // anything else touches d.
    new (d.coefficient_) Int(std::move(coefficient));
    d.negative_ = negative;
    d.exponent_ = exponent;
    return d;
  }
  // Rounds to the context's 28 digits with ties to even.
  static Decimal in_context(bool negative, Int coefficient, int exponent);
  static Decimal add(const Decimal &a, const Decimal &b, bool negate_b);
};

namespace {

// n must not be negative, as it indexes the table directly. From 200 on, the reference points to a
// per-thread value that the next such call overwrites, so use it before calling pow10 or
// digit_count again.
const Int &pow10(int n) {
  static const std::vector<Int> table = [] {
    std::vector<Int> t(200);
    t[0] = 1;
    for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
    return t;
  }();
  if (n < static_cast<int>(table.size())) return table[static_cast<size_t>(n)];
  // Rare: long numbers. Thread-local so callers on several threads need no lock.
  thread_local Int big;
  big = boost::multiprecision::pow(Int(10), static_cast<unsigned>(n));
  return big;
}

// Exact: the estimate from the bit length never exceeds the count (1233 / 4096 is just below
// log10(2)); it falls short by one at most below some 40,000 digits and by more the longer the
// number, so a long one is raised until it fits.
int digit_count(const Int &v) {
  // Zero counts as one digit, and it must leave here because msb has no answer for it.
  if (v.is_zero()) return 1;
  const auto bits_minus_one = static_cast<long long>(boost::multiprecision::msb(v));
  // For 999 and 1000 the top bit is 9, and 9 * 1233 >> 12 is 2, so both start at 3. The comparison
  // with 10^3 then leaves 999 at 3 and raises 1000 to 4.
  int d = static_cast<int>((bits_minus_one * 1233) >> 12) + 1;
  if (v >= pow10(d)) {
    ++d;
    if (d > 10000)
      while (v >= pow10(d)) ++d;
  }
  return d;
}

DecimalError out_of_range() { return DecimalError(u"The decimal result is out of range."_s); }

// Exponents on the way to a result; the result itself is checked against the value range.
constexpr long long kMaxWorkingExponent = 99999999;

// Callers add exponents as long long, so the sum cannot overflow before this check, and the
// narrowing to int loses nothing.
int checked_exponent(long long e) {
  if (e > kMaxWorkingExponent || e < -kMaxWorkingExponent) throw out_of_range();
  return static_cast<int>(e);
}

// A zero result keeps its exponent as far as the range allows.
int zero_exponent(long long exponent) {
  // Clamped rather than refused, because a zero's exponent carries only its number of places and
  // not its size.
  return static_cast<int>(std::clamp<long long>(exponent, -Decimal::kMaxExponent, Decimal::kMaxExponent));
}

// A result of `digits` digits (a zero has one) at 10^exponent, refused past the value range.
int in_range(long long exponent, int digits) {
  // The limit applies to the place of the leading digit: 1250 at -2 gives -2 + 4 - 1 = 1, as 12.50
  // is 1.250 * 10^1.
  const long long adjusted = exponent + digits - 1;
  if (adjusted > Decimal::kMaxExponent || adjusted < -Decimal::kMaxExponent) throw out_of_range();
  return static_cast<int>(exponent);
}

// Drops `drop` (> 0) trailing digits of `coefficient` with the given rounding.
Int drop_digits(const Int &coefficient, int drop, Decimal::Rounding rounding) {
  // 47 with three digits to drop is 0.047 of a unit, which gives 0 under any of the roundings.
  // Leaving early also avoids building a huge power of ten.
  if (digit_count(coefficient) < drop) return Int(0);  // less than a tenth of the unit kept
  // Fetched after digit_count, which may itself call pow10 and overwrite the shared long value.
  const Int &unit = pow10(drop);
  Int q, r;
  boost::multiprecision::divide_qr(coefficient, unit, q, r);
  if (r.is_zero() || rounding == Decimal::Rounding::Down) return q;
  // Comparing twice the remainder with the unit finds ties without fractions. Dropping one digit
  // of 12345 leaves 1234 and a tie: HalfUp gives 1235, while half-even keeps the even 1234.
  const int half = Int(r * 2).compare(unit);
  const bool up = half > 0 || (half == 0 && (rounding == Decimal::Rounding::HalfUp || bit_test(q, 0)));
  // Only the magnitude is seen here, so HalfUp moves negative ties away from zero. The step can
  // add a digit, as 9995 becomes 1000, and callers have to allow for that.
  if (up) ++q;
  return q;
}

bool is_blank_char(QChar c) { return c.isSpace(); }

// Reads optional blanks, a sign, digits with at most one point, and an exponent; at hides whether
// the text is UTF-16 or bytes. "-012.50e3" collects the digits 1250 with two after the point, so
// the exponent is 3 - 2 = 1 and the value -12500.
template <typename CharAt>
std::optional<std::tuple<bool, Int, int>> parse_chars(qsizetype size, CharAt at) {
  qsizetype i = 0, end = size;
  while (i < end && is_blank_char(at(i))) ++i;
  while (end > i && is_blank_char(at(end - 1))) --end;
  if (i >= end) return std::nullopt;
  bool negative = false;
  if (at(i) == u'+' || at(i) == u'-') {
    negative = at(i) == u'-';
    ++i;
  }
  std::string digits;
  qsizetype fraction_digits = 0;
  bool seen_point = false, seen_digit = false;
  for (; i < end; ++i) {
    const QChar c = at(i);
    if (c >= u'0' && c <= u'9') {
      seen_digit = true;
      // Leading zeros are not stored, so they do not use up the digit limit, and cpp_int would
      // read a text starting with 0 as octal. After the point they still count as places: "0.05"
      // is 5 at -2.
      if (!(digits.empty() && c == u'0')) {
        if (digits.size() >= static_cast<size_t>(Decimal::kMaxDigits)) return std::nullopt;
        digits.push_back(static_cast<char>(c.unicode()));
      }
      if (seen_point) ++fraction_digits;
    } else if (c == u'.' && !seen_point) {
      seen_point = true;
    } else {
      // Leaves the character to the exponent check below, which accepts only e or E; that is how
      // "1.2.3" is refused.
      break;
    }
  }
  if (!seen_digit) return std::nullopt;
  long long exponent = 0;
  if (i < end) {
    if (at(i) != u'e' && at(i) != u'E') return std::nullopt;
    ++i;
    bool exp_negative = false;
    if (i < end && (at(i) == u'+' || at(i) == u'-')) {
      exp_negative = at(i) == u'-';
      ++i;
    }
    if (i >= end) return std::nullopt;
    for (; i < end; ++i) {
      const QChar c = at(i);
      if (c < u'0' || c > u'9') return std::nullopt;
      exponent = exponent * 10 + (c.unicode() - u'0');
      // Tested inside the loop so that a long run of digits cannot overflow the exponent. The
      // bound is looser than the value range because fraction digits may still bring the exponent
      // back within it.
      if (exponent > 10LL * Decimal::kMaxExponent) return std::nullopt;
    }
    if (exp_negative) exponent = -exponent;
  }
  // A zero counts as one digit: "0.000" is 0 at 10^-3.
  exponent -= fraction_digits;
  const long long adjusted = exponent + std::max<long long>(1, static_cast<long long>(digits.size())) - 1;
  if (adjusted > Decimal::kMaxExponent || adjusted < -Decimal::kMaxExponent) return std::nullopt;
  Int coefficient = digits.empty() ? Int(0) : Int(digits);
  return std::make_tuple(negative, std::move(coefficient), static_cast<int>(exponent));
}

}  // namespace

Decimal::Decimal() noexcept { new (coefficient_) Int(); }

Decimal::Decimal(long long value) : negative_(value < 0), exponent_(0) {
  // Through unsigned so that the smallest long long negates safely.
  new (coefficient_) Int(value < 0 ? Int(0ULL - static_cast<unsigned long long>(value)) : Int(value));
}

Decimal::Decimal(const Decimal &other) : negative_(other.negative_), exponent_(other.exponent_) {
  new (coefficient_) Int(Ops::coef(other));
}

// The source keeps a live coefficient of unspecified value that its own destructor still ends.
// Assign to it before reading it again.
Decimal::Decimal(Decimal &&other) noexcept : negative_(other.negative_), exponent_(other.exponent_) {
  new (coefficient_) Int(std::move(Ops::coef(other)));
}

// Both sides already hold an Int, so this assigns; creating a new one in place would leak the old
// one's memory.
Decimal &Decimal::operator=(const Decimal &other) {
  Ops::coef(*this) = Ops::coef(other);
  negative_ = other.negative_;
  exponent_ = other.exponent_;
  return *this;
}

Decimal &Decimal::operator=(Decimal &&other) noexcept {
  Ops::coef(*this) = std::move(Ops::coef(other));
  negative_ = other.negative_;
  exponent_ = other.exponent_;
  return *this;
}

// The storage is plain bytes, so the Int has to be ended by hand or a long coefficient's memory
// would leak.
Decimal::~Decimal() { Ops::coef(*this).~Int(); }

bool Decimal::is_zero() const { return Ops::coef(*this).is_zero(); }

std::optional<Decimal> Decimal::from_string(QStringView text) {
  auto parsed = parse_chars(text.size(), [&](qsizetype i) { return text[i]; });
  if (!parsed) return std::nullopt;
  auto &[negative, coefficient, exponent] = *parsed;
  return Ops::make(negative, std::move(coefficient), exponent);
}

std::optional<Decimal> Decimal::from_string(std::string_view text) {
  // Going through unsigned char keeps bytes above 127 from being sign-extended. They become
  // characters that are no digit, sign or point, so one of them inside a number makes the text
  // unreadable.
  auto parsed = parse_chars(static_cast<qsizetype>(text.size()), [&](qsizetype i) {
    return QChar(static_cast<char16_t>(static_cast<unsigned char>(text[static_cast<size_t>(i)])));
  });
  if (!parsed) return std::nullopt;
  auto &[negative, coefficient, exponent] = *parsed;
  return Ops::make(negative, std::move(coefficient), exponent);
}

Decimal Decimal::parse(QStringView text) {
  if (auto d = from_string(text)) return *d;
  throw DecimalError(u"\"%1\" is not a decimal number."_s.arg(text.toString()));
}

Decimal Decimal::parse(std::string_view text) {
  if (auto d = from_string(text)) return *d;
  throw DecimalError(
      u"\"%1\" is not a decimal number."_s.arg(QString::fromUtf8(text.data(), qsizetype(text.size()))));
}

std::optional<Decimal> Decimal::try_from_json(const Json &value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
      return Decimal(value.get<long long>());
    case Json::value_t::number_unsigned:
      // Goes through text because the integer constructor takes a signed long long, which cannot
      // hold the upper half of the unsigned range.
      return from_string(std::to_string(value.get<unsigned long long>()));
    case Json::value_t::number_float:
      // NaN and infinity are dumped as "null", which from_string refuses.
      return from_string(value.dump());
    case Json::value_t::string:
      return from_string(value.get_ref<const std::string &>());
    // Null, booleans and containers give no value here, whereas from_json throws for them.
    default:
      return std::nullopt;
  }
}

Decimal Decimal::from_json(const Json &value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
      return Decimal(value.get<long long>());
    case Json::value_t::number_unsigned:
      return parse(std::to_string(value.get<unsigned long long>()));
    case Json::value_t::number_float:
      // nlohmann writes the shortest text that reads back as the same double: 2.675 -> "2.675".
      return parse(value.dump());
    case Json::value_t::string:
      return parse(value.get_ref<const std::string &>());
    default:
      throw DecimalError(u"%1 is not a decimal number."_s.arg(QString::fromStdString(value.dump())));
  }
}

std::string Decimal::to_std_string() const {
  std::string digits = Ops::coef(*this).str();
  std::string out;
  // A negative zero keeps its sign in the text, so "-0.00" is written back as it was read.
  if (negative_) out.push_back('-');
  // 5 at 3 is written "5000"; a zero gets no padding, or it would read "0000".
  if (exponent_ >= 0) {
    out += digits;
    if (!is_zero()) out.append(static_cast<size_t>(exponent_), '0');
    return out;
  }
  // Counts the digits that stand before the point. 1250 at -2 gives 4 - 2 = 2 and "12.50"; 5 at -3
  // gives -2, so two zeros go in after "0." to make "0.005".
  const long long point = static_cast<long long>(digits.size()) + exponent_;
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else {
    out.append(digits, 0, static_cast<size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(point), std::string::npos);
  }
  return out;
}

QString Decimal::to_string() const { return QString::fromLatin1(to_std_string()); }

bool Decimal::is_integral() const {
  if (exponent_ >= 0 || is_zero()) return true;
  // With no more digits than places the value is below 1, and zero has already left: 250 at -3 is
  // 0.250. This also saves the division for very small values.
  if (digit_count(Ops::coef(*this)) <= -exponent_) return false;
  return Int(Ops::coef(*this) % pow10(-exponent_)).is_zero();
}

// Keeps the value but fixes its last place. 12.345 to exponent -2 drops one digit, a tie: HalfUp
// gives 12.35 and half-even 12.34. More places are filled with zeros, so 5 becomes 5.00.
Decimal Decimal::quantize(int exponent, Rounding rounding) const {
  if (is_zero()) return Ops::make(negative_, Int(0), in_range(exponent, 1));
  const long long adjusted = static_cast<long long>(exponent_) + digit_count(Ops::coef(*this)) - 1;
  // The left side is the number of digits the result needs before rounding. Checking it first also
  // bounds the power of ten used for padding below.
  if (adjusted - exponent + 1 > kPrecision)
    throw DecimalError(u"The amount %1 has too many digits."_s.arg(to_string()));
  if (exponent <= exponent_)
    return Ops::make(negative_, Ops::coef(*this) * pow10(exponent_ - exponent), exponent);
  Int q = drop_digits(Ops::coef(*this), exponent - exponent_, rounding);
  // Counted again because rounding up can carry into one more digit, as 99.5 does on its way to
  // 100.
  const int n = digit_count(q);
  if (n > kPrecision) throw DecimalError(u"The amount %1 has too many digits."_s.arg(to_string()));
  return Ops::make(negative_, std::move(q), in_range(exponent, n));
}

Decimal Decimal::to_integral(Rounding rounding) const {
  // Already whole, so it is returned with its exponent unchanged: 5 at 3 stays that way and is not
  // rewritten as 5000 at 0.
  if (exponent_ >= 0) return *this;
  if (is_zero()) return Ops::make(negative_, Int(0), 0);
  return Ops::make(negative_, drop_digits(Ops::coef(*this), -exponent_, rounding), 0);
}

Decimal Decimal::reduced() const {
  // Zero must leave here: its remainder would be 0 on each pass and the loop below would not end.
  if (is_zero()) return Ops::make(negative_, Int(0), 0);
  Int c = Ops::coef(*this);
  int e = exponent_;
  Int q, r;
  for (;;) {
    // 1500 at -2 becomes 150 at -1, then 15 at 0, where the remainder 5 stops it. Whole numbers go
    // on past 0: 100 ends as 1 at 2.
    boost::multiprecision::divide_qr(c, Int(10), q, r);
    if (!r.is_zero()) break;
    c.swap(q);
    ++e;
  }
  return Ops::make(negative_, std::move(c), e);
}

Decimal Decimal::abs() const { return Ops::make(false, Ops::coef(*this), exponent_); }

// As the arithmetic's minus: a zero comes out positive (-(0.00) is 0.00, never -0.00).
Decimal Decimal::operator-() const {
  return Ops::make(is_zero() ? false : !negative_, Ops::coef(*this), exponent_);
}

Decimal Decimal::Ops::in_context(bool negative, Int coefficient, int exponent) {
  if (coefficient.is_zero()) return Ops::make(negative, std::move(coefficient), zero_exponent(exponent));
  const int n = digit_count(coefficient);
  if (n <= kPrecision) return Ops::make(negative, std::move(coefficient), in_range(exponent, n));
  const int drop = n - kPrecision;
  Int q = drop_digits(coefficient, drop, Rounding::HalfEven);
  int e = checked_exponent(static_cast<long long>(exponent) + drop);
  if (q == pow10(kPrecision)) {  // 999..9 rounded up to a 29th digit
    // The value is exactly 10^28 here, so the division loses nothing and restores the 28 digits
    // that in_range is told of below.
    q /= 10;
    e = checked_exponent(static_cast<long long>(e) + 1);
  }
  return Ops::make(negative, std::move(q), in_range(e, kPrecision));
}

// Subtraction is addition with b's sign turned, so both operators share the rounding and zero
// rules.
Decimal Decimal::Ops::add(const Decimal &a, const Decimal &b_in, bool negate_b) {
  const bool b_negative = negate_b ? !b_in.negative_ : b_in.negative_;
  const int min_exp = std::min(a.exponent_, b_in.exponent_);
  // The sum of two zeros is negative only when both count as negative.
  if (a.is_zero() && b_in.is_zero())
    return Ops::make(a.negative_ && b_negative, Int(0), zero_exponent(min_exp));
  // x + 0 is x at the smaller exponent, padded no further than the context can hold.
  const auto with_zero = [&](bool negative, const Int &coefficient, int exponent) {
    // Padding stops at 29 zeros. For 5 plus a zero at -100, e is -29 and not -100, and in_context
    // then cuts the 30 digits back to 28.
    const int e = std::max(min_exp, exponent - kPrecision - 1);
    return in_context(negative, coefficient * pow10(exponent - e), e);
  };
  if (a.is_zero()) return with_zero(b_negative, Ops::coef(b_in), b_in.exponent_);
  if (b_in.is_zero()) return with_zero(a.negative_, Ops::coef(a), a.exponent_);

  // Align on the smaller exponent; when the smaller operand lies wholly below the digits the result
  // can keep, it only matters as a sticky digit, so it shrinks to a single 1 just below them.
  struct Op {
    bool negative;
    Int coefficient;
    int exponent;
  };
  Op x{a.negative_, Ops::coef(a), a.exponent_};
  Op y{b_negative, Ops::coef(b_in), b_in.exponent_};
  // Chosen by exponent, not by value: it is the operand that has to be scaled up to match the
  // other.
  Op *big = x.exponent >= y.exponent ? &x : &y;
  Op *small = big == &x ? &y : &x;
  // For 1 at 0 this is 1 - 28 - 2 = -29, so adding 10^-40 is worked out as adding 10^-29: still
  // enough to break a tie, yet too small to alter the kept digits otherwise. The cap of -1 keeps
  // the place below big's exponent even when its coefficient is very long.
  const long long floor_exp =
      static_cast<long long>(big->exponent) + std::min(-1, digit_count(big->coefficient) - kPrecision - 2);
  if (static_cast<long long>(digit_count(small->coefficient)) + small->exponent - 1 < floor_exp) {
    small->coefficient = 1;
    small->exponent = static_cast<int>(floor_exp);
  }
  // The exponent difference cannot be negative, and the step above keeps it from growing with a
  // tiny operand's distance. The scaling is exact; rounding waits for in_context.
  big->coefficient *= pow10(big->exponent - small->exponent);
  big->exponent = small->exponent;

  if (x.negative == y.negative) return in_context(x.negative, x.coefficient + y.coefficient, x.exponent);
  // The coefficients are magnitudes, so with unlike signs the smaller is taken from the larger,
  // whose sign the result gets. Equal ones give a positive zero at the smaller exponent: 1.50 -
  // 1.5 is 0.00.
  const int c = x.coefficient.compare(y.coefficient);
  if (c == 0) return Ops::make(false, Int(0), zero_exponent(min_exp));
  if (c > 0) return in_context(x.negative, x.coefficient - y.coefficient, x.exponent);
  return in_context(y.negative, y.coefficient - x.coefficient, x.exponent);
}

Decimal operator+(const Decimal &a, const Decimal &b) { return Decimal::Ops::add(a, b, false); }
Decimal operator-(const Decimal &a, const Decimal &b) { return Decimal::Ops::add(a, b, true); }

Decimal operator*(const Decimal &a, const Decimal &b) {
  // Exponents add and the coefficients multiply exactly, so trailing zeros survive: 1.5 * 0.20 is
  // 300 at -3, or 0.300.
  const int e = checked_exponent(static_cast<long long>(a.exponent_) + b.exponent_);
  return Decimal::Ops::in_context(a.negative_ != b.negative_, Decimal::Ops::coef(a) * Decimal::Ops::coef(b),
                                  e);
}

Decimal operator/(const Decimal &a, const Decimal &b) {
  if (b.is_zero()) {
    if (a.is_zero()) throw DecimalError(u"Zero divided by zero is undefined."_s);
    throw DecimalError(u"Division by zero."_s);
  }
  const bool negative = a.negative_ != b.negative_;
  const long long ideal = static_cast<long long>(a.exponent_) - b.exponent_;
  if (a.is_zero()) return Decimal::Ops::make(negative, Int(0), zero_exponent(ideal));
  // A quotient of 29 or 30 digits; an inexact one ending in 0 or 5 is nudged so that the final
  // rounding to 28 digits sees it is not a tie.
  const int shift =
      digit_count(Decimal::Ops::coef(b)) - digit_count(Decimal::Ops::coef(a)) + Decimal::kPrecision + 1;
  // For 1 / 8 the shift is 29, so 10^29 / 8 gives 125 followed by 26 zeros at -29.
  long long exp = ideal - shift;
  Int q, r;
  if (shift >= 0)
    boost::multiprecision::divide_qr(Int(Decimal::Ops::coef(a) * pow10(shift)), Decimal::Ops::coef(b), q, r);
  else
    boost::multiprecision::divide_qr(Decimal::Ops::coef(a), Int(Decimal::Ops::coef(b) * pow10(-shift)), q, r);
  if (!r.is_zero()) {
    // A quotient ending in 50 with a remainder lies just above a tie; as 51 it rounds up, where 50
    // could have been rounded down to even.
    if (Int(q % 5).is_zero()) ++q;
  } else {
    // Exact: as close to the ideal exponent as the digits allow.
    Int q10, r10;
    // Takes off the zeros the shift added, but stops at the ideal exponent: 1 / 8 ends as 125 at
    // -3, and 6.0 / 2 as 30 at -1, which is 3.0 rather than 3.
    while (exp < ideal) {
      boost::multiprecision::divide_qr(q, Int(10), q10, r10);
      if (!r10.is_zero()) break;
      q.swap(q10);
      ++exp;
    }
  }
  return Decimal::Ops::in_context(negative, std::move(q), checked_exponent(exp));
}

// Compares values, not their form: 1.5 equals 1.50, and zeros are equal whatever their sign or
// exponent.
int Decimal::compare(const Decimal &a, const Decimal &b) {
  const bool az = a.is_zero(), bz = b.is_zero();
  if (az && bz) return 0;
  const int sa = az ? 0 : (a.negative_ ? -1 : 1);
  const int sb = bz ? 0 : (b.negative_ ? -1 : 1);
  if (sa != sb) return sa < sb ? -1 : 1;
  // Same sign, both non-zero: magnitudes by adjusted exponent first, then aligned coefficients.
  const long long adj_a = static_cast<long long>(a.exponent_) + digit_count(Ops::coef(a));
  const long long adj_b = static_cast<long long>(b.exponent_) + digit_count(Ops::coef(b));
  int magnitude;
  // Sizes that differ settle it without scaling: 950 at -2 gives 1 and 12 at 0 gives 2, so 9.50 is
  // smaller. When they match, the exponents differ only by the difference in digit counts, which
  // keeps the powers below small.
  if (adj_a != adj_b) {
    magnitude = adj_a < adj_b ? -1 : 1;
  } else if (a.exponent_ == b.exponent_) {
    magnitude = Ops::coef(a).compare(Ops::coef(b));
  } else if (a.exponent_ > b.exponent_) {
    magnitude = Int(Ops::coef(a) * pow10(a.exponent_ - b.exponent_)).compare(Ops::coef(b));
  } else {
    magnitude = Ops::coef(a).compare(Int(Ops::coef(b) * pow10(b.exponent_ - a.exponent_)));
  }
  magnitude = magnitude < 0 ? -1 : (magnitude > 0 ? 1 : 0);
  // Among negative values the larger magnitude is the smaller number, so the result is turned: -3
  // sorts before -2.
  return sa > 0 ? magnitude : -magnitude;
}

// Expects plain digits with an optional sign and point, the form to_string writes; an exponent
// would be grouped as if it were digits.
QString group_thousands(const QString &plain) {
  qsizetype start = plain.startsWith(u'-') || plain.startsWith(u'+') ? 1 : 0;
  qsizetype point = plain.indexOf(u'.');
  if (point < 0) point = plain.size();
  QString out = plain.left(start);
  const qsizetype whole = point - start;
  for (qsizetype i = 0; i < whole; ++i) {
    // A comma goes in wherever a multiple of three whole digits remains: "-1234567.50" has seven,
    // so commas come before the 2 and the 5, giving "-1,234,567.50". The test on i keeps "123456"
    // from starting with one.
    if (i > 0 && (whole - i) % 3 == 0) out.append(u',');
    out.append(plain.at(start + i));
  }
  out.append(plain.mid(point));
  return out;
}
