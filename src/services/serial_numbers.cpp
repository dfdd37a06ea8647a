/*
 * Builds and reads lists of serial numbers. Both generators check their input and the number of
 * serials first, then count upwards with DecimalCounter, which works on text and so has no largest
 * value; generate_range() first takes both serials apart with split_serial(). parse_serials()
 * stands apart: it splits typed text and applies no upper limit on the count.
 */
#include "services/serial_numbers.h"

#include "core/validation_error.h"

#include <QRegularExpression>
#include <QSet>
#include <boost/multiprecision/cpp_int.hpp>

using namespace Qt::StringLiterals;
using boost::multiprecision::cpp_int;

namespace serial_service {
namespace {

// The 10,000 in this text is written out by hand and has to be changed together with MAX_SERIALS.
QString quantity_message() { return u"Quantity must be between 1 and 10,000."_s; }

// A whole number kept as its decimal digits, so that stepping through a range of any length is exact.
class DecimalCounter {
 public:
  explicit DecimalCounter(QString digits) : digits_(std::move(digits)) {
    // The last digit is never counted as a leading zero, so "000" becomes "0" and "007" becomes
    // "7".
    qsizetype zeros = 0;
    while (zeros + 1 < digits_.size() && digits_[zeros] == u'0') ++zeros;
    digits_.remove(0, zeros);
    if (digits_.isEmpty()) digits_ = u"0"_s;
  }
  // The width is a minimum: with width 3, "7" gives "007" while "1000" stays whole.
  QString padded(qsizetype width) const {
    return digits_.size() < width ? QString(width - digits_.size(), u'0') + digits_ : digits_;
  }
  void step() {
    // Adds one as on paper, from the right: "199" turns its nines to zeros and ends as "200". When
    // every digit was 9, as in "99", the loop leaves "00" and the prepended 1 makes "100".
    for (qsizetype i = digits_.size() - 1; i >= 0; --i) {
      if (digits_[i] != u'9') {
        digits_[i] = QChar(digits_[i].unicode() + 1);
        return;
      }
      digits_[i] = u'0';
    }
    digits_.prepend(u'1');
  }

 private:
  QString digits_;
};

struct SerialParts {
  QString prefix;
  QString digits;
  QString tail;
};

bool is_ascii_digit(QChar c) { return c >= u'0' && c <= u'9'; }

// Prefix, the last run of digits, and a tail without digits.
bool split_serial(const QString &serial, SerialParts &parts) {
  // Searches from the end, so "AB12X034-Z" splits into "AB12X", "034" and "-Z"; the earlier "12"
  // stays in the prefix.
  qsizetype end = serial.size();
  while (end > 0 && !is_ascii_digit(serial[end - 1])) --end;
  if (end == 0) return false;
  qsizetype begin = end;
  while (begin > 0 && is_ascii_digit(serial[begin - 1])) --begin;
  parts.prefix = serial.left(begin);
  parts.digits = serial.mid(begin, end - begin);
  parts.tail = serial.mid(end);
  return true;
}

// cpp_int reads a leading 0 as octal: parse the digits without their leading zeros.
cpp_int serial_whole_number(const QString &digits) {
  qsizetype zeros = 0;
  while (zeros + 1 < digits.size() && digits[zeros] == u'0') ++zeros;
  return cpp_int(digits.mid(zeros).toStdString());
}

}  // namespace

QStringList generate_serials(const QString &prefix, qint64 start, int padding, int quantity,
                             const QString &suffix, const QString &separator) {
  if (quantity < 1 || quantity > MAX_SERIALS) throw ValidationError(quantity_message());
  if (start < 0 || padding < 1 || padding > 20)
    throw ValidationError(u"Starting number and padding are invalid."_s);
  QStringList serials;
  serials.reserve(quantity);
  // With prefix "A", separator "-", start 9, padding 3 and quantity 2, the result is "A-009" and
  // "A-010".
  DecimalCounter number(QString::number(start));
  for (int i = 0; i < quantity; ++i, number.step())
    serials.append(prefix + separator + number.padded(padding) + suffix);
  return serials;
}

QStringList generate_range(const QString &first_serial, const QString &last_serial) {
  SerialParts first;
  SerialParts last;
  if (!split_serial(first_serial.trimmed(), first) || !split_serial(last_serial.trimmed(), last))
    throw ValidationError(u"Both serials must end with a numeric sequence."_s);
  if (first.prefix != last.prefix || first.tail != last.tail)
    throw ValidationError(u"Range prefix and suffix must match."_s);
  const cpp_int low = serial_whole_number(first.digits);
  const cpp_int high = serial_whole_number(last.digits);
  if (low > high) throw ValidationError(u"Serial range cannot run backwards."_s);
  // The size is tested while still a cpp_int, because a huge range would not fit the int it is
  // narrowed to next.
  if (high - low + 1 > MAX_SERIALS) throw ValidationError(quantity_message());
  const int count = static_cast<int>(high - low + 1);
  QStringList serials;
  serials.reserve(count);
  DecimalCounter number(first.digits);
  for (int i = 0; i < count; ++i, number.step())
    serials.append(first.prefix + number.padded(first.digits.size()) + first.tail);
  return serials;
}

QStringList parse_serials(const QString &text) {
  // A run of separators counts as one. Spaces inside a serial are kept, and the carriage return of
  // a Windows line end falls to trimmed().
  static const QRegularExpression separators(u"[\\n,;\\t]+"_s);
  QStringList serials;
  QSet<QString> seen;
  for (const QString &piece : text.split(separators)) {
    const QString serial = piece.trimmed();
    if (serial.isEmpty()) continue;
    // Compared after trimming and with case, so "a1" and "A1" are two serials; one repeat refuses
    // the whole text.
    if (seen.contains(serial)) throw ValidationError(u"Duplicate serial numbers were entered."_s);
    seen.insert(serial);
    serials.append(serial);
  }
  return serials;
}

}  // namespace serial_service
