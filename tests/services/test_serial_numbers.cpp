/*
 * Checks how serial numbers are generated from a start number, expanded from a first and last
 * serial, and split out of captured text. The functions need no server and share no state, so rows
 * can run in any order. Accepted input is compared as a complete list, including its order.
 * Refused input is run inside validation_failure(), and the message is compared word for word.
 * Generating and expanding share one limit of 10,000 serials, which is tested from both sides.
 */
#include "core/validation_error.h"
#include "services/serial_numbers.h"
#include "support/test_helpers.h"
#include "support/test_main.h"

namespace test_serial_numbers {

using namespace Qt::StringLiterals;
using test_support::validation_failure;
using namespace serial_service;

class TestSerialNumbers : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void generates_padded_sequences_data() {
    QTest::addColumn<QString>("prefix");
    // Rows wrap the start in qint64() because Qt Test wants the value's type to match the column's
    // exactly; a plain int would be rejected at run time.
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("separator and carry into a new digit")
        << u"SN"_s << qint64(98) << 3 << 3 << QString() << u"-"_s
        << QStringList{u"SN-098"_s, u"SN-099"_s, u"SN-100"_s};
    // Padding is a minimum width: 1000 with padding 3 stays four digits long and is not cut to
    // 000.
    QTest::newRow("numbers longer than the padding are not cut")
        << u"X"_s << qint64(1000) << 3 << 2 << QString() << QString() << QStringList{u"X1000"_s, u"X1001"_s};
    // Blanks in the prefix and suffix are kept, unlike in captured text, and 0 is a valid start.
    QTest::newRow("suffix and untrimmed texts")
        << u" A"_s << qint64(0) << 2 << 2 << u"/B "_s << QString() << QStringList{u" A00/B "_s, u" A01/B "_s};
    // The width of 20 holds while the number grows: 999999999 takes 11 zeros, and 1000000000 takes
    // 10.
    QTest::newRow("widest padding") << QString() << qint64(999999999) << 20 << 2 << QString() << QString()
                                    << QStringList{u"00000000000999999999"_s, u"00000000001000000000"_s};
  }
  void generates_padded_sequences() {
    QFETCH(QString, prefix);
    QFETCH(qint64, start);
    QFETCH(int, padding);
    QFETCH(int, quantity);
    QFETCH(QString, suffix);
    QFETCH(QString, separator);
    QFETCH(QStringList, expected);
    QCOMPARE(generate_serials(prefix, start, padding, quantity, suffix, separator), expected);
  }

  void refuses_bad_generation_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("message");
    const QString quantity = u"Quantity must be between 1 and 10,000."_s;
    const QString invalid = u"Starting number and padding are invalid."_s;
    QTest::newRow("no serials") << qint64(1) << 5 << 0 << quantity;
    QTest::newRow("past the cap") << qint64(1) << 5 << 10001 << quantity;
    // All three arguments are bad here, and the message about the quantity wins. Reordering the
    // checks would change what the user sees.
    QTest::newRow("quantity is checked first") << qint64(-1) << 0 << 0 << quantity;
    QTest::newRow("negative start") << qint64(-1) << 5 << 1 << invalid;
    QTest::newRow("padding 0") << qint64(1) << 0 << 1 << invalid;
    // One past the widest padding: 20 is accepted in the generating table above.
    QTest::newRow("padding 21") << qint64(1) << 21 << 1 << invalid;
  }
  void refuses_bad_generation() {
    QFETCH(qint64, start);
    QFETCH(int, padding);
    QFETCH(int, quantity);
    QFETCH(QString, message);
    QCOMPARE(validation_failure([&] { generate_serials(u"SN"_s, start, padding, quantity); }), message);
  }

  void the_cap_itself_is_allowed() {
    // Starting at 1, the last of 10,000 serials is 10000, which fills the five digits exactly. The
    // range below spans the same count, as both of its ends are included.
    const QStringList made = generate_serials(u"S"_s, 1, 5, MAX_SERIALS);
    QCOMPARE(made.size(), MAX_SERIALS);
    QCOMPARE(made.last(), u"S10000"_s);
    const QStringList range = generate_range(u"R00001"_s, u"R10000"_s);
    QCOMPARE(range.size(), MAX_SERIALS);
    QCOMPARE(range.last(), u"R10000"_s);
  }

  void expands_ranges_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("padding kept across a carry")
        << u"A009"_s << u"A012"_s << QStringList{u"A009"_s, u"A010"_s, u"A011"_s, u"A012"_s};
    QTest::newRow("four digits from 0099")
        << u"LOT-0099"_s << u"LOT-0101"_s << QStringList{u"LOT-0099"_s, u"LOT-0100"_s, u"LOT-0101"_s};
    // The digits need not come last: the text behind them is carried over unchanged.
    QTest::newRow("tail after the digits")
        << u"A10B"_s << u"A12B"_s << QStringList{u"A10B"_s, u"A11B"_s, u"A12B"_s};
    // In "7X-12-05" just the final 05 is counted, while 7 and 12 belong to the fixed prefix.
    // Blanks around the first serial are removed before the two are compared.
    QTest::newRow("last run of digits, trimmed")
        << u"  7X-12-05 "_s << u"7X-12-06"_s << QStringList{u"7X-12-05"_s, u"7X-12-06"_s};
    QTest::newRow("one serial") << u"Z5"_s << u"Z5"_s << QStringList{u"Z5"_s};
    // The width comes from "9", so 10 and 11 get no zeros although the last serial is written as
    // 0011.
    QTest::newRow("padding from the first serial only")
        << u"Q9"_s << u"Q0011"_s << QStringList{u"Q9"_s, u"Q10"_s, u"Q11"_s};
    // These numbers have more digits than a signed 64-bit integer can hold, so they cannot be
    // counted by converting to one. The last step also carries into a new digit.
    QTest::newRow("beyond 64-bit integers")
        << u"SN99999999999999999999998"_s << u"SN100000000000000000000000"_s
        << QStringList{u"SN99999999999999999999998"_s, u"SN99999999999999999999999"_s,
                       u"SN100000000000000000000000"_s};
  }
  void expands_ranges() {
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QStringList, expected);
    QCOMPARE(generate_range(first, last), expected);
  }

  void refuses_bad_ranges_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("message");
    const QString numeric = u"Both serials must end with a numeric sequence."_s;
    QTest::newRow("no digits") << u"ABC"_s << u"A12"_s << numeric;
    // A last serial of blanks is treated like one without digits and gets the same message.
    QTest::newRow("empty last") << u"A1"_s << u"   "_s << numeric;
    QTest::newRow("prefix differs") << u"A10"_s << u"B12"_s << u"Range prefix and suffix must match."_s;
    // Prefixes are compared exactly, so "a" and "A" do not match.
    QTest::newRow("prefix differs in case")
        << u"a10"_s << u"A12"_s << u"Range prefix and suffix must match."_s;
    QTest::newRow("tail differs") << u"A10X"_s << u"A12Y"_s << u"Range prefix and suffix must match."_s;
    QTest::newRow("backwards") << u"A12"_s << u"A10"_s << u"Serial range cannot run backwards."_s;
    // Both ends count: from 0 to 10000 is 10,001 serials, one too many.
    QTest::newRow("10,001 numbers") << u"N0"_s << u"N10000"_s << u"Quantity must be between 1 and 10,000."_s;
    // The size must be judged without overflowing and before a list of that length is built.
    QTest::newRow("huge span") << u"N1"_s << u"N99999999999999999999999999"_s
                               << u"Quantity must be between 1 and 10,000."_s;
  }
  void refuses_bad_ranges() {
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, message);
    QCOMPARE(validation_failure([&] { generate_range(first, last); }), message);
  }

  void splits_captured_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Line ends of two characters, blank lines and a trailing comma leave no empty entries behind.
    QTest::newRow("windows line ends, blank lines, trailing comma")
        << u"SN1\r\nSN2\r\n\r\n\r\nSN3,"_s << QStringList{u"SN1"_s, u"SN2"_s, u"SN3"_s};
    QTest::newRow("commas, semicolons and tabs")
        << u"a,b;c\td;;,\t"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    // A space is not a separator: it is trimmed at the ends and kept inside a serial.
    QTest::newRow("inner spaces stay") << u"  SN 1 \nSN 2"_s << QStringList{u"SN 1"_s, u"SN 2"_s};
    QTest::newRow("letter case differs, no duplicate") << u"ab\nAB"_s << QStringList{u"ab"_s, u"AB"_s};
    // Text made of separators alone gives an empty list and no error.
    QTest::newRow("nothing") << u" \n,\r\n"_s << QStringList{};
  }
  void splits_captured_text() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(parse_serials(text), expected);
  }

  void refuses_duplicates() {
    // The last entry equals the first once its blanks are gone, so duplicates must be looked for
    // after trimming.
    QCOMPARE(validation_failure([] { parse_serials(u"SN1\nSN2\n SN1 "_s); }),
             u"Duplicate serial numbers were entered."_s);
  }
};

POS_TEST_GUILESS_MAIN(TestSerialNumbers)
}  // namespace test_serial_numbers
#include "test_serial_numbers.moc"
