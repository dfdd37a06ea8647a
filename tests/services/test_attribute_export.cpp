// The attributes-and-values export: a value's attribute read from its codes or its display text,
// one row per value (one for an attribute without values), and the workbook read back.
#include "services/attribute_export.h"
#include "services/xlsx_reader.h"
#include "support/test_main.h"

#include <QFile>
#include <QTemporaryDir>

namespace test_attribute_export {

using namespace Qt::StringLiterals;

// Follows the export from its smallest step to the finished file: finding a value's attribute,
// joining attributes and values into rows, then writing those rows and reading them back. The
// column list ATTRIBUTE_VALUE_EXPORT_COLUMNS ties the steps together, since the keys of a row come
// in its order and the cell numbers used below are positions in it. The tests share no state;
// those that write files each use their own temporary directory.
class TestAttributeExport : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void identity_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    // Blanks around a code are trimmed: " SIZE " gives SIZE.
    QTest::newRow("codes") << uR"({"attribute_code":" SIZE ","attribute_name":"Size"})"_s << u"SIZE"_s
                           << u"Size"_s;
    QTest::newRow("display only") << uR"({"attribute":"COLOR — Colour"})"_s << u"COLOR"_s << u"Colour"_s;
    // Code and name are settled separately. The explicit C1 wins over the COLOR in the display
    // text, while the name, absent here, is taken from behind the dash.
    QTest::newRow("display fills the gap")
        << uR"({"attribute_code":"C1","attribute":"COLOR — Colour"})"_s << u"C1"_s << u"Colour"_s;
    // Without a dash the whole text counts as the code and the name stays empty.
    QTest::newRow("display without a dash") << uR"({"attribute":"FIT"})"_s << u"FIT"_s << QString();
    // A JSON null counts as absent and must not turn into text.
    QTest::newRow("nothing") << uR"({"attribute_code":null})"_s << QString() << QString();
  }
  void identity() {
    QFETCH(QString, value);
    QFETCH(QString, code);
    QFETCH(QString, name);
    const auto [c, n] = attribute_export::_attribute_identity(Json::parse(value.toStdString()));
    QCOMPARE(c, code);
    QCOMPARE(n, name);
  }

  void rows_per_value() {
    const Json attributes =
        Json::parse(R"([{"code":"SIZE","name":"Size","input_type":"BUTTON","status":"ACTIVE"},
                                            {"code":"color","name":"Colour","input_type":"SWATCH","status":"ACTIVE"},
                                            {"code":"FIT","name":"Fit","status":"INACTIVE"}])");
    // Values find their attribute regardless of case: "size" joins SIZE, and COLOR from the
    // display text joins "color". X belongs to no listed attribute and yields no row.
    const Json values = Json::parse(
        R"([{"attribute_code":"SIZE","code":"S","name":"Small","display_order":0,"status":"ACTIVE"},
                                        {"attribute":"COLOR — Colour","code":"RED","name":"Red","display_order":1},
                                        {"attribute_code":"size","code":"M","name":"Medium","display_order":2},
                                        {"attribute_code":"SIZE","code":"L","name":"Large","display_order":3},
                                        {"attribute_code":"OTHER","code":"X","name":"Elsewhere"}])");
    const Json rows = attribute_export::rows(attributes, values);
    QCOMPARE(rows.size(), std::size_t(5));  // three sizes, one colour, the fit without values
    // Rows are grouped by attribute, in the order of the attributes: S, M, L, then Red, then FIT.
    // Red is therefore at index 3 although it comes second among the values.
    QCOMPARE(rows[0]["attribute_value_code"], Json("S"));
    // Numbers are exported as text, and a display order of 0 stays "0" instead of becoming blank.
    QCOMPARE(rows[0]["display_order"], Json("0"));
    QCOMPARE(rows[1]["attribute_value_code"], Json("M"));
    // The code is spelled as in the attribute, "color", not as in the value's "COLOR".
    QCOMPARE(rows[3]["attribute_code"], Json("color"));
    QCOMPARE(rows[3]["attribute_value"], Json("Red"));
    QCOMPARE(rows[4]["attribute_code"], Json("FIT"));
    // The value columns of an attribute without values hold empty strings, not nulls, while its
    // own columns are still filled.
    QCOMPARE(rows[4]["attribute_value_code"], Json(""));
    QCOMPARE(rows[4]["value_status"], Json(""));
    QCOMPARE(rows[4]["attribute_status"], Json("INACTIVE"));
    QStringList keys;
    for (auto it = rows[0].begin(); it != rows[0].end(); ++it) keys << QString::fromStdString(it.key());
    QCOMPARE(keys, attribute_export::ATTRIBUTE_VALUE_EXPORT_COLUMNS());
  }

  void workbook_reads_back() {
    QTemporaryDir dir;
    const Json rows = attribute_export::rows(
        Json::parse(R"([{"code":"SIZE","name":"Size","input_type":"BUTTON","status":"ACTIVE"}])"),
        Json::parse(
            R"([{"attribute_code":"SIZE","code":"S","name":"Small","display_order":1,"status":"ACTIVE"}])"));
    const QString path = dir.filePath(u"out.xlsx"_s);
    // The result counts data rows without the header, so it is 1 here although two rows are read
    // back.
    QCOMPARE(attribute_export::write(path, rows), 1);
    std::vector<std::vector<Json>> read;
    xlsx_reader::read_sheet(path, [&](qint64, std::vector<Json> &cells) { read.push_back(cells); });
    QCOMPARE(read.size(), std::size_t(2));
    QCOMPARE(read[0][0], Json("attribute_code"));
    QCOMPARE(read[0][7], Json("value_status"));
    QCOMPARE(read[1][2], Json("S"));
    QCOMPARE(read[1][5], Json("1"));
    const QString csv = dir.filePath(u"out.csv"_s);
    // The same call writes CSV here: the format follows the file name's extension.
    QCOMPARE(attribute_export::write(csv, rows), 1);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file starts with the UTF-8 byte order mark. The literal is split after \xBF because the
    // "a" that follows is a hex digit and would be read as part of the escape.
    QVERIFY(
        file.readAll().startsWith("\xEF\xBB\xBF"
                                  "attribute_code,attribute_name,"));
  }

  // A cell holds 32,767 characters: the cut never falls inside a surrogate pair.
  void long_values_cut_on_a_character_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("kept");
    const QString smile = u"\U0001F600"_s;
    // The smiley is one character but two UTF-16 units. 32,766 letters plus the smiley make 32,767
    // characters, so it stays although the string is 32,768 units long, and the "b" is dropped.
    QTest::newRow("pair at the limit stays whole")
        << QString(32766, u'a') + smile + u"b"_s << QString(32766, u'a') + smile;
    // The letters alone fill the cell, so both halves of the smiley go.
    QTest::newRow("pair past the limit goes whole") << QString(32767, u'a') + smile << QString(32767, u'a');
    QTest::newRow("short value untouched") << u"x"_s + smile << u"x"_s + smile;
  }
  void long_values_cut_on_a_character() {
    QFETCH(QString, value);
    QFETCH(QString, kept);
    QTemporaryDir dir;
    Json row = Json::object();
    for (const QString &key : attribute_export::ATTRIBUTE_VALUE_EXPORT_COLUMNS()) row[key.toStdString()] = "";
    row["attribute_value"] = value.toStdString();
    const QString path = dir.filePath(u"long.xlsx"_s);
    // Shortening a value is not reported as a failure: the row still counts as written.
    QCOMPARE(attribute_export::write(path, Json::array({row})), 1);
    std::vector<std::vector<Json>> read;
    xlsx_reader::read_sheet(path, [&](qint64, std::vector<Json> &cells) { read.push_back(cells); });
    QCOMPARE(read.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(read[1][3].get<std::string>()), kept);
  }
};

POS_TEST_GUILESS_MAIN(TestAttributeExport)
}  // namespace test_attribute_export
#include "test_attribute_export.moc"
