/*
 * Checks the Decimal type and the money helpers built on it, mostly by comparing printed text, so
 * that trailing zeros and the sign of zero count as part of the result. Parsing keeps the digits
 * as written within a fixed range, arithmetic rounds to 28 digits with ties to even, and
 * currency() rounds to cents with ties away from zero. Refused text gives an empty optional from
 * from_string() and a DecimalError from parse(). Inputs come from small tables, two data files and
 * random generators with fixed seeds.
 */
#include "core/decimal.h"
#include "core/money.h"
#include "pos_build_paths.h"
#include "support/test_main.h"

#include <QFile>
#include <limits>
#include <random>

namespace test_decimal {

using namespace Qt::StringLiterals;

namespace {
// Goes through the overload for std::string_view. A mistyped literal throws instead of quietly
// becoming zero.
Decimal D(const char *text) { return Decimal::parse(std::string_view(text)); }

// A file that cannot be opened gives an empty list. The row count check in
// refuses_hostile_texts_data() turns that into a failure, so the test cannot pass without its
// data.
QStringList hostile_lines() {
  QFile file(QStringLiteral(POS_TEST_DATA_DIR "/hostile/decimal_long_coefficients.txt"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// A missing file gives a null value, which has no "cases" key and so fails the check in
// reference_vectors_data().
Json load_cases() {
  QFile file(QStringLiteral(POS_TEST_DATA_DIR "/decimal-cases.json"));
  if (!file.open(QIODevice::ReadOnly)) return Json();
  return Json::parse(file.readAll().toStdString());
}
}  // namespace

// Some slots share their name with the function they test, such as currency() and
// group_thousands(). Inside the class the plain name means the slot, so calls to the real function
// need the leading ::.
class TestDecimal : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void reference_vectors_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("expected");
    const Json cases = load_cases();
    // The key is tested before it is read, so the lookup happens only when it exists. An empty
    // list fails as well, since it would leave the test with no rows to check.
    QVERIFY2(cases.contains("cases") && !cases["cases"].empty(), "decimal-cases.json is missing or empty");
    int n = 0;
    for (const Json &c : cases["cases"]) {
      const QString op = QString::fromStdString(c["op"].get<std::string>());
      // The running number keeps row names distinct although the same operation occurs again. A
      // case without a second operand gets an empty b.
      QTest::addRow("%d %s", ++n, qPrintable(op)) << op << QString::fromStdString(c["a"].get<std::string>())
                                                  << QString::fromStdString(c.value("b", std::string()))
                                                  << QString::fromStdString(c["result"].get<std::string>());
    }
  }
  void reference_vectors() {
    QFETCH(QString, op);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, expected);
    const Decimal x = Decimal::parse(a);
    Decimal r;
    // This operation is handled before b is parsed, because its b may be empty and parse() throws
    // on empty text.
    if (op == u"quantize2") {
      r = x.quantize(-2, Decimal::Rounding::HalfUp);
    } else {
      const Decimal y = Decimal::parse(b);
      if (op == u"add")
        r = x + y;
      else if (op == u"sub")
        r = x - y;
      else if (op == u"mul")
        r = x * y;
      else if (op == u"div")
        r = x / y;
      else
        QFAIL(qPrintable(u"unknown op "_s + op));
    }
    // Comparing the text is stricter than comparing values: 2.0 and 2.00 are equal as numbers but
    // would fail here.
    QCOMPARE(r.to_string(), expected);
  }

  // Values the checkout depends on: a quotient keeps 28 digits, then the product keeps them too.
  void arithmetic_data() {
    // The expression column is only a description and is not evaluated. The results are computed
    // while the table is being built, so an exception from an operator would surface there and not
    // in a row.
    QTest::addColumn<QString>("expression");
    QTest::addColumn<Decimal>("result");
    QTest::addColumn<QString>("expected");
    // 2 / 3.00 rounds up to 0.666...667 with 28 digits. Times 30.00 that is 20 plus 1e-27, one
    // place beyond the 28 digits kept, so the product rounds to 20 followed by 26 zeros.
    QTest::newRow("two thirds of 30.00")
        << u"30.00 x (2 / 3.00)"_s << D("30.00") * (D("2") / D("3.00")) << u"20.00000000000000000000000000"_s;
    // Here the quotient is rounded down, so the product is 10 less 1e-27, which just fits in 28
    // digits and stays visible. A caller that wants 10.00 must round to cents afterwards.
    QTest::newRow("one third of 30.00")
        << u"30.00 x (1 / 3.00)"_s << D("30.00") * (D("1") / D("3.00")) << u"9.999999999999999999999999999"_s;
    QTest::newRow("exact sum keeps the longer exponent")
        << u"1.10 + 2.205"_s << D("1.10") + D("2.205") << u"3.305"_s;
    // The exponents -2 and -1 add up to -3, so 200 x 15 = 3000 prints as 3.000 and the zeros are
    // kept.
    QTest::newRow("product adds exponents") << u"2.00 x 1.5"_s << D("2.00") * D("1.5") << u"3.000"_s;
    // The ideal exponent is that of the dividend less that of the divisor, here -2 - 0. An exact
    // quotient is brought to it, which gives 75.00 and not 75.
    QTest::newRow("exact quotient to the ideal exponent")
        << u"150.00 / 2"_s << D("150.00") / D("2") << u"75.00"_s;
    // The ideal exponent is 0 here, but the exact result needs three places, so it gets them.
    QTest::newRow("quotient may end above the ideal") << u"1 / 8"_s << D("1") / D("8") << u"0.125"_s;
    QTest::newRow("difference to zero is positive") << u"5.00 - 5"_s << D("5.00") - D("5") << u"0.00"_s;
    QTest::newRow("negated zero is positive") << u"-(0.00)"_s << -D("0.00") << u"0.00"_s;
    // A product takes its sign from both factors even when it is zero, unlike the difference and
    // the negation above.
    QTest::newRow("zero times negative keeps the sign") << u"0.0 x -5"_s << D("0.0") * D("-5") << u"-0.0"_s;
    // The first number already fills 28 digits, so the half is an exact tie. The last kept digit
    // is 0 and therefore even, and the sum stays as it was.
    QTest::newRow("long sum rounds ties to even")
        << u"1e27 + 0.5"_s << D("1000000000000000000000000000") + D("0.5")
        << u"1000000000000000000000000000"_s;
    // The addend is too small to change a digit, but the sum is no longer exact and so is filled
    // up to 28 digits: 1 and 27 zeros, not a plain 1.
    QTest::newRow("tiny addend far below the digits")
        << u"1 + 1e-40"_s << D("1") + D("1e-40") << u"1.000000000000000000000000000"_s;
    // The last of the 28 nines is odd, so the tie goes up and the carry runs through the whole
    // number. The text is 1 and 28 zeros, written out without an exponent.
    QTest::newRow("rounding carries into a new digit")
        << u"9999999999999999999999999999 + 0.5"_s << D("9999999999999999999999999999") + D("0.5")
        << u"10000000000000000000000000000"_s;
  }
  void arithmetic() {
    QFETCH(Decimal, result);
    QFETCH(QString, expected);
    QCOMPARE(result.to_string(), expected);
  }

  // Ties go away from zero. 0.125 and 1.005 tell this apart from ties to even, which would give
  // 0.12 and 1.00; 2.675 gives 2.68 either way.
  void quantize_half_up_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2.675") << u"2.675"_s << u"2.68"_s;
    QTest::newRow("0.125") << u"0.125"_s << u"0.13"_s;
    QTest::newRow("-0.005") << u"-0.005"_s << u"-0.01"_s;
    QTest::newRow("1.005") << u"1.005"_s << u"1.01"_s;
    // The decision uses all the digits at once. Rounding to three places first would give 1.005
    // and then, wrongly, 1.01.
    QTest::newRow("below a tie") << u"1.00499999"_s << u"1.00"_s;
    // The rounded value is zero but keeps its minus sign, so code that prints amounts can meet
    // -0.00.
    QTest::newRow("small negative keeps its sign") << u"-0.001"_s << u"-0.00"_s;
    QTest::newRow("whole number gains places") << u"7"_s << u"7.00"_s;
    QTest::newRow("far below a cent") << u"1e-30"_s << u"0.00"_s;
    QTest::newRow("exponent form") << u"1.2345e3"_s << u"1234.50"_s;
  }
  void quantize_half_up() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // The call without a rounding mode must match half up, the mode that the reference vectors
    // pass explicitly.
    QCOMPARE(Decimal::parse(value).quantize(-2).to_string(), expected);
    QCOMPARE(::currency(value).to_string(), expected);
  }

  void whole_numbers_and_reduction_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("integral");
    QTest::addColumn<QString>("truncated");
    QTest::addColumn<QString>("reduced");
    QTest::newRow("2.00") << u"2.00"_s << true << u"2"_s << u"2"_s;
    QTest::newRow("2.50") << u"2.50"_s << false << u"2"_s << u"2.5"_s;
    // Rounding down here means towards zero: -3.99 becomes -3, while a floor would give -4.
    QTest::newRow("-3.99") << u"-3.99"_s << false << u"-3"_s << u"-3.99"_s;
    QTest::newRow("0.00") << u"0.00"_s << true << u"0"_s << u"0"_s;
    QTest::newRow("0.5") << u"0.5"_s << false << u"0"_s << u"0.5"_s;
    // Reduction removes trailing zeros from the coefficient, but the plain text writes them back,
    // so 1200 does not print as 12 or in exponent form.
    QTest::newRow("1200") << u"1200"_s << true << u"1200"_s << u"1200"_s;
  }
  void whole_numbers_and_reduction() {
    QFETCH(QString, value);
    QFETCH(bool, integral);
    QFETCH(QString, truncated);
    QFETCH(QString, reduced);
    const Decimal d = Decimal::parse(value);
    QCOMPARE(d.is_integral(), integral);
    QCOMPARE(d.to_integral(Decimal::Rounding::Down).to_string(), truncated);
    QCOMPARE(d.reduced().to_string(), reduced);
    // Reduction may change the exponent but not the value.
    QCOMPARE(d.reduced(), d);
  }

  // Parsing keeps the number of decimal places, so 2.00 does not turn into 2. Leading zeros, a
  // plus sign and outer blanks are not kept.
  void text_keeps_exponent_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::newRow("trailing zeros") << u"2.00"_s << u"2.00"_s;
    QTest::newRow("negative zero") << u"-0.0000"_s << u"-0.0000"_s;
    QTest::newRow("leading zeros dropped") << u"007.50"_s << u"7.50"_s;
    QTest::newRow("bare fraction") << u".5"_s << u"0.5"_s;
    QTest::newRow("bare point") << u"5."_s << u"5"_s;
    QTest::newRow("plus sign and blanks") << u"  +12.30 "_s << u"12.30"_s;
    QTest::newRow("positive exponent") << u"1E+2"_s << u"100"_s;
    QTest::newRow("negative exponent") << u"1e-07"_s << u"0.0000001"_s;
    // A zero with a positive exponent prints as one 0, not as a row of zeros.
    QTest::newRow("zero with positive exponent") << u"0e5"_s << u"0"_s;
    // The 28-digit limit belongs to arithmetic. Parsing this value of 31 digits must not round it.
    QTest::newRow("more than 28 digits kept as written")
        << u"123456789012345678901234567890.5"_s << u"123456789012345678901234567890.5"_s;
  }
  void text_keeps_exponent() {
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QCOMPARE(Decimal::parse(text).to_string(), plain);
  }

  void refuses_non_numbers_data() {
    QTest::addColumn<QString>("text");
    // The last text is well formed and is refused for its huge exponent alone. Grouped digits, NaN
    // and infinities are refused too, so an accepted value is a finite number.
    for (const char *t : {"", "   ", "abc", "1,000", "NaN", "Infinity", "-inf", "1e", "1e+", "--1", "1.2.3",
                          "0x10", "12abc", "1 000", ".", "-", "1e99999999"})
      QTest::newRow(t[0] ? t : "empty") << QString::fromLatin1(t);
  }
  void refuses_non_numbers() {
    QFETCH(QString, text);
    QVERIFY(!Decimal::from_string(text).has_value());
    QVERIFY_THROWS_EXCEPTION(DecimalError, Decimal::parse(text));
  }

  // Zero divided by zero must fail like other divisions by zero, so the dividend is tried both
  // ways.
  void division_by_zero_is_an_error_data() {
    QTest::addColumn<QString>("dividend");
    QTest::newRow("non-zero") << u"5"_s;
    QTest::newRow("zero") << u"0.00"_s;
  }
  void division_by_zero_is_an_error() {
    QFETCH(QString, dividend);
    // A plain try block is used because the message is checked as well as the type of the
    // exception.
    try {
      (void)(Decimal::parse(dividend) / Decimal::parse(u"0.0"));
      // Reached only when the division did not throw, since QFAIL is not a DecimalError and so is
      // not caught below.
      QFAIL("no error");
    } catch (const DecimalError &e) {
      QVERIFY(!e.message().isEmpty());
    }
  }

  void compares_by_value_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("2 = 2.00") << u"2"_s << u"2.00"_s << 0;
    // Neither the sign of a zero nor its number of places affects comparison, although both show
    // in the printed text.
    QTest::newRow("-0 = 0.000") << u"-0"_s << u"0.000"_s << 0;
    QTest::newRow("10 < 10.50") << u"10"_s << u"10.50"_s << -1;
    QTest::newRow("1e3 = 1000.0") << u"1e3"_s << u"1000.0"_s << 0;
    QTest::newRow("-1 < -0.5") << u"-1"_s << u"-0.5"_s << -1;
    // 0.09999 has the larger coefficient, 9999 against 1, but is the smaller number. The exponents
    // have to be taken into account before the digits are compared.
    QTest::newRow("0.1 > 0.09999") << u"0.1"_s << u"0.09999"_s << 1;
    QTest::newRow("-0.01 < 0") << u"-0.01"_s << u"0"_s << -1;
    QTest::newRow("99 < 100") << u"99"_s << u"100"_s << -1;
  }
  void compares_by_value() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(Decimal::compare(Decimal::parse(a), Decimal::parse(b)), order);
    // Swapping the operands must flip the sign of the result, which catches a comparison that
    // handles only one side's exponent or sign correctly.
    QCOMPARE(Decimal::compare(Decimal::parse(b), Decimal::parse(a)), -order);
    QCOMPARE(Decimal::parse(a) == Decimal::parse(b), order == 0);
  }

  // Texts with coefficients of tens of thousands of digits or exponents near a million: refused at once.
  void refuses_hostile_texts_data() {
    QTest::addColumn<QString>("text");
    const QStringList lines = hostile_lines();
    // Stops here when the file is missing or has lost a line, instead of running with fewer rows.
    QCOMPARE(lines.size(), 3);
    // Rows are named by length because the texts are far too long for a name. The cast gives %lld
    // the type it expects.
    for (const QString &line : lines) QTest::addRow("%lld characters", qlonglong(line.size())) << line;
  }
  void refuses_hostile_texts() {
    QFETCH(QString, text);
    QVERIFY(!Decimal::from_string(text));
    // Both overloads are tried, so the limits have to hold for UTF-16 and for byte strings.
    QVERIFY(!Decimal::from_string(std::string_view(text.toStdString())));
    QVERIFY_THROWS_EXCEPTION(DecimalError, Decimal::parse(text));
  }

  // The value range: coefficient digits (leading zeros aside) and the adjusted exponent.
  void text_bounds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");  // empty: refused
    // The length is 1 + 20 + 1 + 978 = 1000 digits. The second 1 sits inside the number, so lost
    // or shifted digits would be noticed.
    const QString digits_1000 = u"1"_s + QString(20, u'0') + u"1"_s + QString(978, u'0');
    QTest::newRow("1000 digits") << digits_1000 << digits_1000;
    QTest::newRow("1001 digits") << digits_1000 + u"0"_s << QString();
    QTest::newRow("1000 digits after the point") << u"0."_s + digits_1000 << u"0."_s + digits_1000;
    // The 5000 zeros add nothing to the coefficient, so the text is accepted although it is far
    // longer than 1000 characters.
    QTest::newRow("leading zeros do not count") << QString(5000, u'0') + u"7.5"_s << u"7.5"_s;
    QTest::newRow("exponent 999") << u"1e999"_s << u"1"_s + QString(999, u'0');
    QTest::newRow("exponent 1000") << u"1e1000"_s << QString();
    // The limit applies to the place of the first digit and not to the exponent as written:
    // 0.5e1000 is 5e999 and fits, while 1e1000 does not.
    QTest::newRow("adjusted exponent 999") << u"0.5e1000"_s << u"5"_s + QString(999, u'0');
    // The digit 1 stands at the 999th decimal place, so the text has 998 zeros after the point
    // before it.
    QTest::newRow("exponent -999") << u"-1e-999"_s << u"-0."_s + QString(998, u'0') + u"1"_s;
    QTest::newRow("exponent -1000") << u"1e-1000"_s << QString();
    // A zero has no leading digit to measure, so its own exponent counts: -999 is accepted and
    // -1000 is refused.
    QTest::newRow("zero at -999") << u"0e-999"_s << u"0."_s + QString(999, u'0');
    QTest::newRow("zero at -1000") << u"0e-1000"_s << QString();
    QTest::newRow("exponent of a million") << u"9e999998"_s << QString();
  }
  void text_bounds() {
    QFETCH(QString, text);
    QFETCH(QString, plain);
    const std::optional<Decimal> value = Decimal::from_string(text);
    QCOMPARE(value.has_value(), !plain.isEmpty());
    // A refused text has nothing more to check, and reading the empty optional would be undefined.
    if (!value) return;
    QCOMPARE(value->to_string(), plain);
    QCOMPARE(Decimal::parse(plain), *value);
  }

  void long_values_count_their_digits() {
    // The longest coefficient a text may hold, against the same value in exponent form.
    const Decimal whole = Decimal::parse(u"1"_s + QString(20, u'0') + u"1"_s + QString(978, u'0'));
    // The coefficient of 22 digits and the exponent 978 give the same 1000-digit number as above,
    // so equality has to hold between very different internal forms.
    const Decimal short_form = D("1000000000000000000001e978");
    QCOMPARE(whole, short_form);
    // Adding 1e978 raises the 22nd digit from 1 to 2. The sum still fits in 28 digits, so it is
    // exact and the comparison must see that one digit.
    QCOMPARE(Decimal::compare(whole, short_form + D("1e978")), -1);
    QCOMPARE(whole.to_string(), short_form.to_string());
    // Arithmetic keeps 28 digits.
    const Decimal sum = whole + D("1");
    // Of 1000 digits 28 are kept, so the last 972 move into the exponent.
    QCOMPARE(sum.exponent(), 972);
    // The 1 that was added is lost in rounding. The digits dropped from the long number were
    // zeros, so the sum prints the same as before.
    QCOMPARE(sum.reduced().to_string(), whole.to_string());
    // The coefficient is cut to 28 digits as in the sum, and the exponent becomes 972 - 500 = 472.
    QCOMPARE((whole * D("1e-500")).exponent(), 472);
    const Decimal third = whole / D("3");
    // The quotient has 999 digits before the point, one fewer than the dividend, so 28 kept digits
    // leave an exponent of 971.
    QCOMPARE(third.exponent(), 971);
    QCOMPARE(third.to_string(), u"3333333333333333333336666667"_s + QString(971, u'0'));
  }

  void results_stay_in_range() {
    // The result is 1e999, the largest power of ten in range: a 1 and 999 zeros make 1000
    // characters. One more power of ten must throw.
    QCOMPARE((D("1e500") * D("1e499")).to_string().size(), 1000);
    QVERIFY_THROWS_EXCEPTION(DecimalError, D("1e500") * D("1e500"));
    QCOMPARE((D("1e-500") * D("1e-499")).exponent(), -999);
    QVERIFY_THROWS_EXCEPTION(DecimalError, D("1e-500") * D("1e-500"));
    // Both operands are in range, but the sum is 1.8e1000, so the result has to be checked after
    // the addition as well.
    QVERIFY_THROWS_EXCEPTION(DecimalError, D("9e999") + D("9e999"));
    QVERIFY_THROWS_EXCEPTION(DecimalError, D("10") / D("1e-999"));
    // The limit on places holds for zero too, though no digit would be lost.
    QVERIFY_THROWS_EXCEPTION(DecimalError, D("0").quantize(-1000));
    // The smallest int has no positive counterpart, so negating it would overflow. The request
    // must be refused by its range before such arithmetic.
    QVERIFY_THROWS_EXCEPTION(DecimalError, D("5").quantize(std::numeric_limits<int>::min()));
    // The text is "0." and 999 zeros, so 1001 characters.
    QCOMPARE(D("0").quantize(-999).to_string().size(), 1001);
    // A zero result keeps what exponent the range allows.
    QCOMPARE((D("0e-999") * D("1e-999")).exponent(), -999);
    QCOMPARE((D("0") / D("1e999")).exponent(), -999);
  }

  // Random texts (fixed seed): whatever is accepted prints within the range and reads back equal.
  void accepted_texts_print_bounded() {
    std::mt19937 rng(1216);
    // Zeros are repeated in the alphabet to make them more frequent, and the x makes sure that
    // some texts are malformed.
    const QString alphabet = u"0123456789000000.eE+- x"_s;
    for (int n = 0; n < 20000; ++n) {
      QString text;
      const int length = int(rng() % 40);
      for (int i = 0; i < length; ++i) text.append(alphabet[qsizetype(rng() % alphabet.size())]);
      // About one text in four gets up to 1999 zeros at a random spot, which tests both ignored
      // leading zeros and coefficients that are too long.
      if (rng() % 4 == 0) text.insert(qsizetype(rng() % (text.size() + 1)), QString(int(rng() % 2000), u'0'));
      // The added exponents run from -1200 to 1199, so they fall on both sides of the limit of
      // 999.
      if (rng() % 4 == 0) text += u"e"_s + QString::number(int(rng() % 2400) - 1200);
      const std::optional<Decimal> value = Decimal::from_string(text);
      if (!value) continue;
      const QString plain = value->to_string();
      // The 3 leaves room for a minus sign, a leading 0 and the point, as in -0.5.
      QVERIFY2(plain.size() <= Decimal::kMaxDigits + Decimal::kMaxExponent + 3, qPrintable(text));
      QCOMPARE(Decimal::parse(plain), *value);
      // Stronger than the comparison by value before it: the places and the sign of a zero must
      // also survive being printed and read again.
      QCOMPARE(Decimal::parse(plain).to_string(), plain);
    }
  }

  // JSON numbers come in through their shortest round-trip text, never through binary digits.
  void json_inputs_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("plain");
    // The nearest binary number to 2.675 is slightly below it. Converting its exact binary digits
    // would later round to 2.67, while the short text gives 2.68.
    QTest::newRow("float 2.675") << "2.675"_ba << u"2.675"_s;
    QTest::newRow("float 0.1") << "0.1"_ba << u"0.1"_s;
    QTest::newRow("float 100.0") << "100.0"_ba << u"100.0"_s;
    QTest::newRow("float 1e-7") << "1e-7"_ba << u"0.0000001"_s;
    QTest::newRow("negative integer") << "-42"_ba << u"-42"_s;
    // This is 2 to the power of 64 less 1, too large for a signed 64-bit integer, so it has to be
    // read as unsigned.
    QTest::newRow("large unsigned") << "18446744073709551615"_ba << u"18446744073709551615"_s;
    QTest::newRow("decimal text") << "\"150.00\""_ba << u"150.00"_s;
  }
  void json_inputs() {
    QFETCH(QByteArray, json);
    QFETCH(QString, plain);
    QCOMPARE(Decimal::from_json(Json::parse(json.toStdString())).to_string(), plain);
  }

  void currency_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");  // empty: a conversion error
    QTest::newRow("no value") << "null"_ba << u"0.00"_s;
    QTest::newRow("empty text") << "\"\""_ba << u"0.00"_s;
    QTest::newRow("zero") << "0"_ba << u"0.00"_s;
    // False counts as no value and gives zero, but true is an error and does not become 1.00.
    QTest::newRow("false") << "false"_ba << u"0.00"_s;
    QTest::newRow("text 2.675") << "\"2.675\""_ba << u"2.68"_s;
    QTest::newRow("float 2.675") << "2.675"_ba << u"2.68"_s;
    QTest::newRow("float 0.125") << "0.125"_ba << u"0.13"_s;
    QTest::newRow("float 1.005") << "1.005"_ba << u"1.01"_s;
    QTest::newRow("text -0.005") << "\"-0.005\""_ba << u"-0.01"_s;
    QTest::newRow("integer") << "1500"_ba << u"1500.00"_s;
    // Text with separators is refused, so the output of group_thousands() cannot be fed back in as
    // an amount.
    QTest::newRow("thousands separator") << "\"1,000\""_ba << QString();
    QTest::newRow("letters") << "\"abc\""_ba << QString();
    QTest::newRow("true") << "true"_ba << QString();
  }
  void currency() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const Json value = Json::parse(json.toStdString());
    if (expected.isEmpty()) {
      QVERIFY_THROWS_EXCEPTION(DecimalError, ::currency(value));
    } else {
      QCOMPARE(::currency(value).to_string(), expected);
    }
  }

  // Unlike currency(), which throws on letters and on true, this helper returns the caller's
  // default for values it cannot use.
  void decimal_value_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    QTest::newRow("null gives the default") << "null"_ba << u"1"_s << u"1"_s;
    QTest::newRow("empty text gives the default") << "\"\""_ba << u"0"_s << u"0"_s;
    QTest::newRow("letters give the default") << "\"abc\""_ba << u"0"_s << u"0"_s;
    QTest::newRow("a list gives the default") << "[1]"_ba << u"0"_s << u"0"_s;
    QTest::newRow("true gives the default") << "true"_ba << u"6"_s << u"6"_s;
    // Zero is a real value and must not be replaced by the default, so the test cannot be one for
    // truth.
    QTest::newRow("zero is a value") << "0"_ba << u"6"_s << u"0"_s;
    // The value is not rounded to cents; it keeps the exponent of its text.
    QTest::newRow("text keeps its exponent") << "\"2.50\""_ba << u"0"_s << u"2.50"_s;
    QTest::newRow("float through its text") << "0.1"_ba << u"0"_s << u"0.1"_s;
  }
  void decimal_value() {
    QFETCH(QByteArray, json);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    QCOMPARE(::decimal_value(Json::parse(json.toStdString()), Decimal::parse(fallback)).to_string(),
             expected);
  }

  void group_thousands_data() {
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("grouped");
    QTest::newRow("short") << u"999.50"_s << u"999.50"_s;
    QTest::newRow("thousands") << u"1234.50"_s << u"1,234.50"_s;
    // The minus sign is not a digit and must not be counted when the groups are formed.
    QTest::newRow("millions, negative") << u"-1234567"_s << u"-1,234,567"_s;
    // Six digits fill two groups exactly, so no comma may appear in front. The digits after the
    // point are left alone.
    QTest::newRow("exact group") << u"123456.00"_s << u"123,456.00"_s;
  }
  void group_thousands() {
    QFETCH(QString, plain);
    QFETCH(QString, grouped);
    QCOMPARE(::group_thousands(plain), grouped);
  }

  // Random carts (fixed seed): every line rounded to the cent and the total added up from the rounded
  // lines equals the same sum done in whole cents, exactly, however many lines there are.
  void cart_total_is_the_sum_of_rounded_lines() {
    std::mt19937_64 rng(20260517);
    // Quantities run from 0.01 to 50.00, prices from 0.01 to 25000.00 and tax rates from 0 to
    // 17.00 percent. None is negative, which the integer rounding below relies on.
    std::uniform_int_distribution<long long> qty_hundredths(1, 5000), price_cents(1, 2500000), pct(0, 1700);
    for (int cart = 0; cart < 200; ++cart) {
      const int lines = 1 + static_cast<int>(rng() % 60);
      Decimal total;
      long long total_cents = 0;
      for (int i = 0; i < lines; ++i) {
        // For example q = 150 and p = 333 mean 1.50 x 3.33 = 4.995, which rounds to 5.00. In
        // integers that is (49950 + 50) / 100 = 500 cents.
        const long long q = qty_hundredths(rng), p = price_cents(rng), t = pct(rng);
        const Decimal qty = Decimal(q) / Decimal(100), price = Decimal(p) / Decimal(100);
        const Decimal rate = Decimal(t) / Decimal(100);
        const Decimal amount = ::currency(qty * price);
        // The tax is taken from the amount already rounded, not from the raw product. Changing
        // that order can move a line by a cent.
        const Decimal tax = ::currency(amount * rate / Decimal(100));
        const Decimal line = ::currency(amount + tax);
        total += line;
        // The same in integers: q*p is in 1/10000; round half up to cents; tax in 1/1000000 of the
        // amount's cents x rate in hundredths of a percent.
        const long long amount_cents = (q * p + 50) / 100;
        const long long tax_scaled = amount_cents * t;  // cents x 1/10000
        // Adding half the divisor before the division rounds half up, which works because the
        // values are not negative. With 500 cents and t = 1250 it is (625000 + 5000) / 10000 = 63
        // cents, matching 0.625 rounded to 0.63.
        const long long tax_cents = (tax_scaled + 5000) / 10000;
        // Amount and tax are whole cents by now, so the rounding of their sum in the decimal
        // version changes nothing and needs no counterpart here.
        total_cents += amount_cents + tax_cents;
      }
      const Decimal expected = Decimal(total_cents) / Decimal(100);
      // The quotient may end with fewer places, as 500 / 100 gives 5, so it is brought to two
      // places before the texts are compared.
      QCOMPARE(total.to_string(), expected.quantize(-2).to_string());
      // Adding two-place values to a total that began at zero must leave it with exactly two
      // places.
      QCOMPARE(total.exponent(), -2);
    }
  }
};

// As Q_OBJECT is used in a .cpp, the .moc include after the namespace has to stay, or the class
// would lack its meta-object code.
POS_TEST_GUILESS_MAIN(TestDecimal)
}  // namespace test_decimal
#include "test_decimal.moc"
