/*
 * Qt Test cases for the JSON helpers: key order in objects, conversion of numbers to qint64 and
 * int, and parsing under a nesting limit. Each table-driven test pairs a _data slot, which fills
 * rows, with the slot of the same name, which Qt runs once per row and which fetches the columns
 * by name and type. A refusal is expected as an empty optional from the number helpers and as a
 * discarded value from the parser, so the rows with bad input need no exception handling.
 */
#include "core/json.h"
#include "core/whole_numbers.h"
#include "support/test_main.h"

#include <cmath>
#include <limits>
#include <string>

namespace test_json {

using namespace Qt::StringLiterals;

namespace {
// Wraps inner in depth arrays, so nested(2) gives "[[1]]". A negative depth would turn into a huge
// length in the cast to size_t.
std::string nested(int depth, const std::string &inner = "1") {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}
}  // namespace

class TestJson : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The keys go in against alphabetical order, so an object that sorted its keys would put alpha
  // first and fail.
  void keeps_key_order() {
    Json j = Json::object();
    j["zeta"] = 1;
    j["alpha"] = 2;
    QCOMPARE(QString::fromStdString(j.dump()), QStringLiteral("{\"zeta\":1,\"alpha\":2}"));
  }

  // Outside numbers as whole numbers: a value the type cannot hold is refused, never cast.
  void whole_numbers_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("as_int64");  // empty: refused
    QTest::addColumn<QString>("as_int");
    QTest::newRow("whole") << QByteArray("42") << u"42"_s << u"42"_s;
    QTest::newRow("fraction dropped") << QByteArray("-12.9") << u"-12"_s << u"-12"_s;
    QTest::newRow("1e300") << QByteArray("1e300") << QString() << QString();
    QTest::newRow("-1e300") << QByteArray("-1e300") << QString() << QString();
    // 2^63 is one above the largest qint64, but converting that largest value to double also gives
    // 2^63, so a check of the form value <= double(max) would let this row through.
    QTest::newRow("2^63 as a double") << QByteArray("9223372036854775808.0") << QString() << QString();
    QTest::newRow("-2^63 as a double")
        << QByteArray("-9223372036854775808.0") << u"-9223372036854775808"_s << QString();
    // Without a decimal point this parses as an integer. A detour through double would round it up
    // to 2^63 and lose it.
    QTest::newRow("largest signed") << QByteArray("9223372036854775807") << u"9223372036854775807"_s
                                    << QString();
    QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << QString() << QString();
    QTest::newRow("3e9") << QByteArray("3e9") << u"3000000000"_s << QString();
    QTest::newRow("int limits") << QByteArray("-2147483648") << u"-2147483648"_s << u"-2147483648"_s;
    QTest::newRow("text") << QByteArray(R"("12")") << QString() << QString();
    QTest::newRow("null") << QByteArray("null") << QString() << QString();
    QTest::newRow("true") << QByteArray("true") << QString() << QString();
  }
  void whole_numbers() {
    QFETCH(QByteArray, value);
    QFETCH(QString, as_int64);
    QFETCH(QString, as_int);
    const Json json = Json::parse(value.toStdString());
    // Maps an empty optional to an empty string, so one text column can hold either the expected
    // number or a refusal.
    const auto text = [](auto n) { return n ? QString::number(*n) : QString(); };
    QCOMPARE(text(json_whole<qint64>(json)), as_int64);
    QCOMPARE(text(json_whole<int>(json)), as_int);
    // JSON has no spelling for infinity or NaN, so these go straight to whole_of instead of
    // through a row.
    QCOMPARE(text(whole_of<qint64>(std::numeric_limits<double>::infinity())), QString());
    QCOMPARE(text(whole_of<qint64>(std::nan(""))), QString());
  }

  void depth_limited_parse_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("parsed");
    QTest::newRow("flat object") << QByteArray(R"({"a": 1, "b": [1, 2]})") << true;
    QTest::newRow("scalar") << QByteArray("42") << true;
    QTest::newRow("at the limit") << QByteArray::fromStdString(nested(JSON_MAX_DEPTH)) << true;
    QTest::newRow("one past the limit") << QByteArray::fromStdString(nested(JSON_MAX_DEPTH + 1)) << false;
    // The loops run from 0 to JSON_MAX_DEPTH inclusive, which opens and closes one object more
    // than the limit.
    QTest::newRow("objects past the limit") << QByteArray::fromStdString([] {
      std::string text;
      for (int i = 0; i <= JSON_MAX_DEPTH; ++i) text += R"({"a":)";
      text += "1";
      for (int i = 0; i <= JSON_MAX_DEPTH; ++i) text += "}";
      return text;
    }()) << false;
    QTest::newRow("100,000 deep") << QByteArray::fromStdString(nested(100000)) << false;
    QTest::newRow("100,000 deep and unclosed") << QByteArray(100000, '[') << false;
    QTest::newRow("brackets inside a text")
        << QByteArray::fromStdString("[\"" + std::string(1000, '[') + "\"]") << true;
    QTest::newRow("escaped quote does not end the text")
        << QByteArray::fromStdString("[\"\\\"" + std::string(1000, '{') + "\"]") << true;
    // A counter that went down on the 500 leading closers would start the real nesting at -500 and
    // notice the limit far too late.
    QTest::newRow("closers first do not buy depth")
        << QByteArray::fromStdString(std::string(500, ']') + nested(JSON_MAX_DEPTH + 1)) << false;
    QTest::newRow("not JSON") << QByteArray("{broken") << false;
    QTest::newRow("empty") << QByteArray() << false;
  }
  void depth_limited_parse() {
    QFETCH(QByteArray, text);
    QFETCH(bool, parsed);
    const std::string_view view(text.constData(), static_cast<size_t>(text.size()));
    const Json value = parse_json_limited(view);
    QCOMPARE(!value.is_discarded(), parsed);
    // Json::parse throws on malformed text by default, so the comparison is made for accepted rows
    // only.
    if (parsed) QCOMPARE(value, Json::parse(view));
  }
};

POS_TEST_GUILESS_MAIN(TestJson)
}  // namespace test_json
#include "test_json.moc"
