// Templates, the CSV reader, the id check and the error workbook. Workbooks written here are read
// back with the service's own reader, and their layout is checked in the archive's XML.
#include "core/validation_error.h"
#include "services/spreadsheet_import_service.h"
#include "support/test_helpers.h"
#include "support/test_main.h"
#include "support/zip_entry.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace test_spreadsheet_import {

using namespace Qt::StringLiterals;
using test_support::validation_failure;

namespace {

Json json(const QString &text) { return Json::parse(text.toStdString()); }
// Comparing dumped text is stricter than comparing values, because it also tells 3 from 3.0 and
// shows the order of the keys.
QString dump(const Json &value) { return QString::fromStdString(value.dump()); }

using test_support::zip_entry;

// Cell reference -> text of one sheet of a libxlsxwriter workbook (numbers as written).
QMap<QString, QString> sheet_cells(const QString &path, const char *sheet) {
  // A shared string is found by its position, so the list must keep the part's order. Each t
  // element counts as one string; text split into formatted runs would add several entries and
  // shift the later indexes.
  QStringList shared;
  QXmlStreamReader strings(zip_entry(path, "xl/sharedStrings.xml"));
  while (!strings.atEnd())
    if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"t")
      shared.append(strings.readElementText());
  QMap<QString, QString> cells;
  QXmlStreamReader xml(zip_entry(path, sheet));
  QString ref;
  QString type;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"c") {
      // The reference and type stand on the c element but the text comes in a v element inside it,
      // so both are kept until that v arrives. A cell without a v adds nothing to the map.
      ref = xml.attributes().value(u"r"_s).toString();
      type = xml.attributes().value(u"t"_s).toString();
    } else if (xml.name() == u"v") {
      const QString value = xml.readElementText();
      // Type s means that v holds an index into the shared strings: 4 is the fifth one. An index
      // out of range gives an empty text instead of an assertion.
      cells[ref] = type == u"s" ? shared.value(value.toInt()) : value;
    }
  }
  return cells;
}

// Column widths of a sheet as set through libxlsxwriter (which stores them with the font's padding).
QMap<int, int> column_widths(const QString &path, const char *sheet) {
  QMap<int, int> widths;
  QXmlStreamReader xml(zip_entry(path, sheet));
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"col") continue;
    const int first = xml.attributes().value(u"min"_s).toInt();
    const int last = xml.attributes().value(u"max"_s).toInt();
    const double stored = xml.attributes().value(u"width"_s).toDouble();
    // One col element may cover several columns, so each from min to max gets its width. The
    // padding is 5 pixels for a digit of 7: a width of 34 is stored as about 34.71, and taking off
    // 5/7 brings it back to 34.
    for (int c = first; c <= last; ++c) widths[c] = qRound(stored - 5.0 / 7.0);
  }
  return widths;
}

}  // namespace

// A slot named with _data fills a table, and the slot without that ending runs once for each of
// its rows. Tests share only the temporary folder and use different file names in it, so they do
// not depend on their order.
class TestSpreadsheetImport : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString file(const QString &name) const { return dir_.filePath(name); }
  QString write_bytes(const QString &name, const QByteArray &bytes) {
    return test_support::write_file(dir_, name, bytes);
  }

 private Q_SLOTS:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void template_round_trip_data() {
    QTest::addColumn<QString>("contract");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("rows");
    QTest::newRow("mapping: required, then optional, a repeated name once")
        << uR"({"columns":{"required":["code","name"],"optional":["status","name"],"example":{"code":"BR-1","name":"Brand"}}})"_s
        << 3 << uR"([{"code":"BR-1","name":"Brand","status":null}])"_s;
    QTest::newRow("mapping: its example rows")
        << uR"({"columns":{"required":["code"],"optional":["price"],"example_rows":[{"code":"A","price":12.5},{"code":"B"}]}})"_s
        << 2 << uR"([{"code":"A","price":12.5},{"code":"B","price":null}])"_s;
    QTest::newRow("mapping: top-level example rows first")
        << uR"({"example_rows":[{"code":"T"}],"columns":{"required":["code"],"example_rows":[{"code":"M"}]}})"_s
        << 1 << uR"([{"code":"T"}])"_s;
    // The barcode has 20 digits, and near that size a double moves in steps of 2048, so a numeric
    // cell would change its last digits. It is therefore expected back as text, while the smaller
    // numbers and the boolean keep their types.
    QTest::newRow("list: examples of every type, example rows ignored")
        << uR"({"columns":[{"name":"sku","required":true,"example":"SKU-1"},{"name":"qty","example":3},
               {"name":"active","example":true},{"name":"price","example":19.99},
               {"name":"barcode","example":12345678901234567890}],"example_rows":[{"sku":"X"}]})"_s
        << 5
        << uR"([{"sku":"SKU-1","qty":3,"active":true,"price":19.99,"barcode":"12345678901234567890"}])"_s;
    QTest::newRow("top level: examples, not example rows")
        << uR"({"required":["code"],"optional":["name"],"example":{"code":"C1"},"example_rows":[{"code":"no"}]})"_s
        << 2 << uR"([{"code":"C1","name":null}])"_s;
    // An empty columns list does not end the search: the top-level lists are used instead, and
    // optional alone gives the one column.
    QTest::newRow("top level: an empty required list counts")
        << uR"({"columns":[],"required":[],"optional":["note"],"example":{"note":"n"}})"_s << 1
        << uR"([{"note":"n"}])"_s;
  }
  void template_round_trip() {
    QFETCH(QString, contract);
    QFETCH(int, columns);
    QFETCH(QString, rows);
    const QString path = file(u"round-trip.xlsx"_s);
    QCOMPARE(SpreadsheetImportService::write_template(path, u"Brands"_s, json(contract)), columns);
    QCOMPARE(dump(SpreadsheetImportService::read_preview(path)), dump(json(rows)));
  }

  void template_without_columns_has_no_headings() {
    // These folders do not exist yet. A message about the header row, and not about a missing
    // file, shows that write_template made them and wrote a workbook that opens.
    const QString path = file(u"nested/new/folder/empty-import-template.xlsx"_s);
    QCOMPARE(SpreadsheetImportService::write_template(path, u"Products"_s, json(u"{}"_s)), 0);
    QCOMPARE(validation_failure([&] { SpreadsheetImportService::read_preview(path); }),
             u"The spreadsheet does not contain a header row."_s);
  }

  void template_layout_data() {
    QTest::addColumn<QString>("contract");
    QTest::addColumn<QString>("commit_mode");
    QTest::newRow("default commit mode")
        << uR"({"columns":[{"name":"code","required":true,"example":"BR-1","notes":"Unique"},{"name":"name"},{"name":"rate","example":2.5}]})"_s
        << u"ALL_OR_NOTHING"_s;
    QTest::newRow("contract's commit mode")
        << uR"({"transaction_mode":"ROW_BY_ROW","columns":[{"name":"code","required":true,"example":"BR-1","notes":"Unique"},{"name":"name"},{"name":"rate","example":2.5}]})"_s
        << u"ROW_BY_ROW"_s;
  }
  void template_layout() {
    QFETCH(QString, contract);
    QFETCH(QString, commit_mode);
    const QString path = file(u"layout.xlsx"_s);
    SpreadsheetImportService::write_template(path, u"Brands"_s, json(contract));

    const QString workbook = QString::fromUtf8(zip_entry(path, "xl/workbook.xml"));
    // This check has to come first: a missing sheet gives -1, which would pass the comparison that
    // follows.
    QVERIFY(workbook.indexOf(u"name=\"Data\""_s) >= 0);
    QVERIFY(workbook.indexOf(u"name=\"Data\""_s) < workbook.indexOf(u"name=\"Instructions\""_s));
    QVERIFY(!workbook.contains(u"activeTab"_s));  // the first sheet is the active one

    const QString data = QString::fromUtf8(zip_entry(path, "xl/worksheets/sheet1.xml"));
    QVERIFY(data.contains(
        u"<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"_s));
    QVERIFY(data.contains(u"<autoFilter ref=\"A1:C2\"/>"_s));
    const QString styles = QString::fromUtf8(zip_entry(path, "xl/styles.xml"));
    QVERIFY(QRegularExpression(u"<font><b/>.*<color rgb=\"FFFFFFFF\"/>"_s).match(styles).hasMatch());
    QVERIFY(styles.contains(u"<patternFill patternType=\"solid\"><fgColor rgb=\"FF1769E0\"/>"_s));
    QVERIFY(!styles.contains(u"wrapText"_s));
    // Every heading cell, and only those, carries the heading style.
    QCOMPARE(data.count(QRegularExpression(u"<c r=\"[A-C]1\" s=\"1\""_s)), 3);
    QVERIFY(!data.contains(QRegularExpression(u"<c r=\"[A-Z]+2\" s="_s)));

    const QMap<QString, QString> cells = sheet_cells(path, "xl/worksheets/sheet2.xml");
    // The whole map is compared, so an extra cell fails as well as a missing one. Row 5 is absent
    // because it is blank, C8 because name has no example, D8 and D9 because those columns have no
    // notes.
    const QMap<QString, QString> expected{
        {u"A1"_s, u"Brands Import Template"_s},
        {u"A2"_s, u"Use business codes only. Numeric database IDs are forbidden."_s},
        {u"A3"_s, u"Dates"_s},
        {u"B3"_s, u"YYYY-MM-DD"_s},
        {u"A4"_s, u"Commit mode"_s},
        {u"B4"_s, commit_mode},
        {u"A6"_s, u"Column"_s},
        {u"B6"_s, u"Required"_s},
        {u"C6"_s, u"Example"_s},
        {u"D6"_s, u"Validation notes"_s},
        {u"A7"_s, u"code"_s},
        {u"B7"_s, u"Required"_s},
        {u"C7"_s, u"BR-1"_s},
        {u"D7"_s, u"Unique"_s},
        {u"A8"_s, u"name"_s},
        {u"B8"_s, u"Optional"_s},
        {u"A9"_s, u"rate"_s},
        {u"B9"_s, u"Optional"_s},
        {u"C9"_s, u"2.5"_s}};
    QCOMPARE(cells, expected);
    const QMap<int, int> instruction_widths{{1, 34}, {2, 16}, {3, 28}, {4, 70}};
    QCOMPARE(column_widths(path, "xl/worksheets/sheet2.xml"), instruction_widths);
    QVERIFY(!QString::fromUtf8(zip_entry(path, "xl/worksheets/sheet2.xml")).contains(u"<pane"_s));
  }

  void template_column_widths() {
    // Column i is named with i + 1 letters; past column J the names set the width, up to AD.
    Json columns = Json::array();
    for (int i = 0; i < 30; ++i) columns.push_back({{"name", std::string(size_t(i + 1), 'x')}});
    columns[0]["example"] = std::string(60, 'e');  // a long example: capped at 42
    columns[1]["example"] = 123456789012;          // a number's text: 12 + 3
    const QString path = file(u"widths.xlsx"_s);
    SpreadsheetImportService::write_template(path, u"Wide"_s, Json{{"columns", columns}});
    const QMap<int, int> widths = column_widths(path, "xl/worksheets/sheet1.xml");
    // A width is the longest text plus 3, held between 14 and 42. Column 1 would need 60 + 3 = 63
    // and gets 42; column 11 needs 11 + 3 = 14, exactly the lower limit; column 12 is the first to
    // pass it by its name, with 15. Columns 26 to 30 cross from Z to AA, where references grow to
    // two letters.
    const QList<QPair<int, int>> expected{{1, 42},  {2, 15},  {3, 14},  {10, 14}, {11, 14}, {12, 15},
                                          {26, 29}, {27, 30}, {28, 31}, {29, 32}, {30, 33}};
    for (const auto &[column, width] : expected) QCOMPARE(widths.value(column), width);
  }

  void reads_csv_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("rows");
    // The mark must be dropped, or the first key would begin with an invisible character. The
    // literal is split after it because the c of code is a hex digit and would be read as part of
    // the last escape.
    QTest::newRow("byte-order mark") << QByteArray(
                                            "\xEF\xBB\xBF"
                                            "code,name\nA,B\n")
                                     << uR"([{"code":"A","name":"B"}])"_s;
    QTest::newRow("quotes, doubled quotes, line breaks inside")
        << QByteArray("code,note\r\nA,\"say \"\"hi\"\"\r\nthen, go\"\r\nB,plain\r\n")
        << uR"([{"code":"A","note":"say \u0022hi\u0022\r\nthen, go"},{"code":"B","note":"plain"}])"_s;
    QTest::newRow("short and long lines") << QByteArray("a,b,c\n1\n1,2,3,4,5\n")
                                          << uR"([{"a":"1","b":null,"c":null},{"a":"1","b":"2","c":"3"}])"_s;
    // A line with nothing in it gives no record, while two commas give three empty texts. An empty
    // text is kept apart from null, which stands for a cell that the line lacks.
    QTest::newRow("blank line skipped, empty cells kept")
        << QByteArray("a,b,c\n\n,,\n\n") << uR"([{"a":"","b":"","c":""}])"_s;
    // The key keeps the place of its first heading but takes the value of its last, so x comes
    // before y and holds 3.
    QTest::newRow("repeated heading: rightmost wins")
        << QByteArray("x,y,x\n1,2,3\n") << uR"([{"x":"3","y":"2"}])"_s;
    QTest::newRow("headings as they stand, no final line break")
        << QByteArray(" a ,b\n 1 ,2") << uR"([{" a ":" 1 ","b":"2"}])"_s;
    QTest::newRow("old Mac line ends") << QByteArray("a\r1\r2\r") << uR"([{"a":"1"},{"a":"2"}])"_s;
    QTest::newRow("a quote inside an unquoted field")
        << QByteArray("a\n5\" pipe\n") << uR"([{"a":"5\u0022 pipe"}])"_s;
    QTest::newRow("headings only") << QByteArray("code,name\r\n") << u"[]"_s;
    QTest::newRow("empty file") << QByteArray() << u"[]"_s;
    QTest::newRow("UTF-8 text") << QByteArray("name\nCaf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\n")
                                << uR"([{"name":"Café € 😀"}])"_s;
  }
  void reads_csv() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, rows);
    // The upper-case ending checks that the CSV reader is chosen whatever the case of the
    // extension.
    const QString path = write_bytes(u"input.CSV"_s, bytes);
    QCOMPARE(dump(SpreadsheetImportService::read_preview(path)), dump(json(rows)));
  }

  void refuses_bad_csv_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The position counts bytes from 0: name and its line break take 5 and Caf takes 3, so the bad
    // byte is at 8.
    QTest::newRow("Latin-1 byte") << QByteArray("name\nCaf\xE9\n")
                                  << u"The file bad.csv is not UTF-8 text (invalid byte at position 8)."_s;
    QTest::newRow("overlong form") << QByteArray("a\n\xC0\x80\n")
                                   << u"The file bad.csv is not UTF-8 text (invalid byte at position 2)."_s;
    QTest::newRow("surrogate") << QByteArray("a\n\xED\xA0\x80\n")
                               << u"The file bad.csv is not UTF-8 text (invalid byte at position 2)."_s;
    // The file ends after two bytes of a three-byte character. The position names the first of
    // them, not the place where the text stops.
    QTest::newRow("cut short") << QByteArray("a\n\xE2\x82")
                               << u"The file bad.csv is not UTF-8 text (invalid byte at position 2)."_s;
    // The line reported is the one where the quote opens, although only the end of the file shows
    // that it is never closed.
    QTest::newRow("quote never closed")
        << QByteArray("a,b\n1,2\n3,\"open\n4\n")
        << u"The file bad.csv has a quoted field that is never closed (line 3)."_s;
  }
  void refuses_bad_csv() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString path = write_bytes(u"bad.csv"_s, bytes);
    QCOMPARE(validation_failure([&] { SpreadsheetImportService::read_preview(path); }), message);
  }

  void rejects_numeric_ids_data() {
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("entries");
    // Rows are numbered as in a sheet with its headings in row 1, so the first record is row 2.
    QTest::newRow("an id column on every row")
        << uR"([{"Product_ID":"1","name":"a"},{"Product_ID":"2","name":"b"}])"_s
        << uR"([{"row":2,"errors":["Numeric ID column is forbidden: Product_ID"]},
               {"row":3,"errors":["Numeric ID column is forbidden: Product_ID"]}])"_s;
    QTest::newRow("every id name of a row, in order")
        << uR"([{"customer_id":"7","name":"a","ID":"1"}])"_s
        << uR"([{"row":2,"errors":["Numeric ID column is forbidden: customer_id","Numeric ID column is forbidden: ID"]}])"_s;
    // A heading counts when it is id, in any case, or ends in _id. Here paid and grid end in id
    // without the underscore, and id_card only begins with it.
    QTest::newRow("names that only look alike")
        << uR"([{"paid":"1","identity":"x","id_card":"y","grid":"z"}])"_s << u"[]"_s;
    QTest::newRow("no rows") << u"[]"_s << u"[]"_s;
  }
  void rejects_numeric_ids() {
    QFETCH(QString, rows);
    QFETCH(QString, entries);
    QCOMPARE(dump(SpreadsheetImportService::reject_numeric_ids(json(rows))), dump(json(entries)));
  }

  void error_workbook_round_trip() {
    // The first name holds text that a workbook has to escape: a carriage return, and _x0041_,
    // which an XLSX reader would otherwise decode to A. The first record sets the headings, so B
    // without qty gives null there, and extra, found only in C, gets no column.
    const Json rows = json(
        uR"([{"code":"A","name":"two\r\nlines _x0041_","qty":2},{"code":"B","name":null},{"code":"C","qty":1.25,"extra":"x"}])"_s);
    // Texts for one row are joined with semicolons in the order given. A problem and its fix in
    // one entry are joined by a space, as for row 3; in separate entries they count as two texts,
    // as for row 4. The entries without a row or for row 9 match no record and change nothing.
    const Json errors = json(
        uR"([
        {"row":3,"errors":["code exists","name missing"]},
        {"row":3,"problem":"Bad unit","how_to_fix":"Use PCS"},
        {"row":4,"problem":"Only a problem"},
        {"errors":["an entry without a row"]},
        {"row":4,"how_to_fix":"Only a fix"},
        {"row":9,"errors":["a row the file does not have"]}])"_s);
    const QString path = file(u"stock-errors.xlsx"_s);
    write_bytes(u"stock-errors.xlsx"_s, "an earlier file");  // replaced
    SpreadsheetImportService::write_error_workbook(path, rows, errors);
    // The sheet is not named Data, so the reader reaches it only by falling back to the first
    // sheet.
    QCOMPARE(dump(SpreadsheetImportService::read_preview(path)), dump(json(uR"([
        {"Source Row":2,"code":"A","name":"two\r\nlines _x0041_","qty":2,"Validation Errors":null},
        {"Source Row":3,"code":"B","name":null,"qty":null,"Validation Errors":"code exists; name missing; Bad unit How to fix: Use PCS"},
        {"Source Row":4,"code":"C","name":null,"qty":1.25,"Validation Errors":"Only a problem; How to fix: Only a fix"}])"_s)));
    QVERIFY(QString::fromUtf8(zip_entry(path, "xl/workbook.xml")).contains(u"name=\"Import Errors\""_s));
  }

  void failed_write_leaves_nothing_behind() {
    QTemporaryDir folder;
    const QString target = folder.filePath(u"taken.xlsx"_s);
    QVERIFY(QDir().mkpath(target));  // a folder holds the name: the final rename fails
    const QString message = validation_failure([&] {
      SpreadsheetImportService::write_error_workbook(target, json(uR"([{"a":"1"}])"_s), Json::array());
    });
    QVERIFY2(message.startsWith(u"The file %1 could not be written: "_s.arg(target)), qPrintable(message));
    // Hidden entries are listed too, since a temporary file left by the failed write could have a
    // name with a leading dot.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"taken.xlsx"_s});
    QVERIFY(QFileInfo(target).isDir());

    // Unlike write_template, write_error_workbook does not make missing folders, so this write
    // must be refused.
    const QString unwritable = folder.filePath(u"missing-folder/out.xlsx"_s);
    QVERIFY(!validation_failure([&] {
               SpreadsheetImportService::write_error_workbook(unwritable, Json::array(), Json::array());
             }).isEmpty());
    QVERIFY(!QFileInfo::exists(unwritable));
  }
};

POS_TEST_GUILESS_MAIN(TestSpreadsheetImport)
}  // namespace test_spreadsheet_import
#include "test_spreadsheet_import.moc"
