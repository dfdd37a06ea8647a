#include "core/json.h"
#include "support/test_main.h"

#include <string>

namespace test_json {

namespace {
std::string nested(int depth, const std::string &inner = "1") {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}
}  // namespace

class TestJson : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void keeps_key_order() {
    Json j = Json::object();
    j["zeta"] = 1;
    j["alpha"] = 2;
    QCOMPARE(QString::fromStdString(j.dump()), QStringLiteral("{\"zeta\":1,\"alpha\":2}"));
  }

  void depth_limited_parse_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("parsed");
    QTest::newRow("flat object") << QByteArray(R"({"a": 1, "b": [1, 2]})") << true;
    QTest::newRow("scalar") << QByteArray("42") << true;
    QTest::newRow("at the limit") << QByteArray::fromStdString(nested(JSON_MAX_DEPTH)) << true;
    QTest::newRow("one past the limit") << QByteArray::fromStdString(nested(JSON_MAX_DEPTH + 1)) << false;
    QTest::newRow("objects past the limit")
        << QByteArray::fromStdString([] {
             std::string text;
             for (int i = 0; i <= JSON_MAX_DEPTH; ++i) text += R"({"a":)";
             text += "1";
             for (int i = 0; i <= JSON_MAX_DEPTH; ++i) text += "}";
             return text;
           }())
        << false;
    QTest::newRow("100,000 deep") << QByteArray::fromStdString(nested(100000)) << false;
    QTest::newRow("100,000 deep and unclosed") << QByteArray(100000, '[') << false;
    QTest::newRow("brackets inside a text")
        << QByteArray::fromStdString("[\"" + std::string(1000, '[') + "\"]") << true;
    QTest::newRow("escaped quote does not end the text")
        << QByteArray::fromStdString("[\"\\\"" + std::string(1000, '{') + "\"]") << true;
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
    if (parsed) QCOMPARE(value, Json::parse(view));
  }
};

POS_TEST_GUILESS_MAIN(TestJson)
}  // namespace test_json
#include "test_json.moc"
