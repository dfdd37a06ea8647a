// The XLSX reader against workbooks from two producers: libxlsxwriter, and hand-made archives of
// another structure (inline strings, no shared strings, cached formula results, absolute part names,
// cells and rows without references), plus damaged and oversized archives.
#include "core/validation_error.h"
#include "services/spreadsheet_import_service.h"
#include "services/xlsx_reader.h"
#include "support/test_helpers.h"
#include "support/test_main.h"

#include <minizip/zip.h>
#include <xlsxwriter.h>
#include <QTemporaryDir>

namespace test_spreadsheet_import_xlsx {

using namespace Qt::StringLiterals;
using test_support::validation_failure;

namespace {

// Writes a zip archive entry by entry; big entries stream from a repeated chunk.
class RawZip {
 public:
  explicit RawZip(const QString &path)
      : zip_(zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE)) {}
  // Closing writes the archive's directory of entries, without which the file cannot be opened as
  // a zip. Each RawZip therefore lives in a block or function that ends before the reader runs.
  // The object owns the handle and must not be copied, or it would be closed twice.
  ~RawZip() { zipClose(zip_, nullptr); }
  // Each call opens, fills and closes one entry, so entries never overlap. The content is written
  // repeat times, which lets an entry of 101 MiB be made from 1 MiB in memory.
  void add(const char *name, const QByteArray &content, qint64 repeat = 1) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip_, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_SPEED, 1);
    for (qint64 i = 0; i < repeat; ++i)
      zipWriteInFileInZip(zip_, content.constData(), unsigned(content.size()));
    zipCloseFileInZip(zip_);
  }

 private:
  zipFile zip_;
};

const QByteArray SHEET_NS =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A workbook of another producer: the workbook part under a name of its own, absolute targets, the
// "data" sheet second, inline strings only, no shared strings part.
void write_foreign_workbook(const QString &path, const QByteArray &sheet_rows, bool date1904 = false) {
  // The archive is closed when this function returns, so the caller gets a complete file. A reader
  // has to go from _rels/.rels to book/main.xml and from there, through its relationships, to the
  // sheets and styles.
  RawZip zip(path);
  zip.add(
      "[Content_Types].xml",
      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
  zip.add("_rels/.rels",
          "<?xml version=\"1.0\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"book/main.xml\"/></Relationships>");
  // The ids rId7 and rId8 tie each sheet to its part, not the order or the sheetId. The wanted
  // sheet is second and has spaces around its name, so it is found only after trimming.
  zip.add("book/main.xml", "<?xml version=\"1.0\"?><workbook " + SHEET_NS + "><workbookPr date1904=\"" +
                               (date1904 ? "1" : "0") +
                               "\"/><sheets><sheet name=\"Notes\" sheetId=\"1\" r:id=\"rId7\"/>"
                               "<sheet name=\" data \" sheetId=\"2\" r:id=\"rId8\"/></sheets></workbook>");
  // The targets take three forms: a leading slash counts from the archive's root, while the others
  // count from the folder book, so ../parts/values.xml is parts/values.xml and look.xml is
  // book/look.xml.
  zip.add("book/_rels/main.xml.rels",
          "<?xml version=\"1.0\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId7\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
          "Target=\"/parts/notes.xml\"/>"
          "<Relationship Id=\"rId8\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
          "Target=\"../parts/values.xml\"/>"
          "<Relationship Id=\"rId9\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"look.xml\"/>"
          "</Relationships>");
  // A cell's s attribute counts from 0 within cellXfs: 1 is a date, 2 a time, 3 a date with time,
  // 4 a plain number. The xf in cellStyleXfs comes earlier and must not be counted, or each style
  // would shift by one. Format 165 has its date letters only inside quotes, so it must not pass
  // for a date.
  zip.add("book/look.xml",
          "<?xml version=\"1.0\"?><styleSheet " + SHEET_NS +
              "><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
              "<numFmt numFmtId=\"165\" formatCode=\"&quot;Day &quot;0.00\"/></numFmts>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
              "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"20\"/>"
              "<xf numFmtId=\"22\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>");
  // This sheet has readable rows as well, so choosing the wrong sheet shows up as wrong data and
  // not as an error.
  zip.add("parts/notes.xml",
          "<?xml version=\"1.0\"?><worksheet " + SHEET_NS +
              "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>not this</t></is></c></row>"
              "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData></worksheet>");
  zip.add("parts/values.xml", "<?xml version=\"1.0\"?><worksheet " + SHEET_NS + "><sheetData>" + sheet_rows +
                                  "</sheetData></worksheet>");
}

// The text goes in without escaping, so it must not contain XML characters such as & or <.
QByteArray inline_cell(const char *ref, const char *text) {
  return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

}  // namespace

// The table tests read workbooks that initTestCase writes once, so a file name in a table must
// match one written there. The last two tests stand apart: one asks for a file that is not there,
// the other writes its own.
class TestSpreadsheetImportXlsx : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString file(const QString &name) const { return dir_.filePath(name); }

  // libxlsxwriter's workbook with shared strings, a date style, a cached formula and gaps.
  void write_libxlsxwriter_types(const QString &path) {
    // The file is written only by workbook_close, which also frees the book with its sheets and
    // formats, so none of these pointers may be used afterwards. Rows and columns count from 0:
    // row 4 here is row 5 of the sheet.
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Data");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *stamp = workbook_add_format(book);
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm");
    // The first heading begins with a byte-order mark and has spaces around the word; it must come
    // back as plain code.
    const char *headings[] = {"\xEF\xBB\xBF code ", "qty", "price",  "active",
                              "received",           "at",  "double", "note"};
    for (int c = 0; c < 8; ++c) worksheet_write_string(sheet, 0, lxw_col_t(c), headings[c], nullptr);
    worksheet_write_string(sheet, 1, 0, "A-1", nullptr);
    worksheet_write_number(sheet, 1, 1, 3, nullptr);
    worksheet_write_number(sheet, 1, 2, 12.5, nullptr);
    worksheet_write_boolean(sheet, 1, 3, 1, nullptr);
    lxw_datetime day{2024, 2, 29, 0, 0, 0};
    worksheet_write_datetime(sheet, 1, 4, &day, date);
    lxw_datetime moment{2024, 3, 1, 13, 45, 0};
    worksheet_write_datetime(sheet, 1, 5, &moment, stamp);
    // libxlsxwriter does not calculate, so the result is passed in: B2 is 3, and 3 * 2 = 6. The
    // reader is expected to return this stored result.
    worksheet_write_formula_num(sheet, 1, 6, "=B2*2", nullptr, 6);
    worksheet_write_string(sheet, 1, 7, "Café, \"quoted\"", nullptr);
    worksheet_write_string(sheet, 2, 7, "", nullptr);  // an empty text only: skipped
    worksheet_write_string(sheet, 4, 0, "B-2", nullptr);
    worksheet_write_string(sheet, 4, 7, "sparse", nullptr);
    worksheet_write_string(sheet, 4, 9, "beyond the headings", nullptr);
    worksheet_write_string(sheet, 5, 9, "a row with data only beyond the headings still counts", nullptr);
    workbook_close(book);
  }

  void write_named_sheets(const QString &path, const std::vector<const char *> &names) {
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    for (const char *name : names) {
      lxw_worksheet *sheet = workbook_add_worksheet(book, name);
      worksheet_write_string(sheet, 0, 0, "sheet", nullptr);
      // Each sheet holds its own name as its only value, so the record read back tells which sheet
      // was chosen.
      worksheet_write_string(sheet, 1, 0, name, nullptr);
    }
    workbook_close(book);
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    write_libxlsxwriter_types(file(u"lxw-types.xlsx"_s));
    write_named_sheets(file(u"lxw-data-second.xlsx"_s), {"Instructions", " DATA "});
    write_named_sheets(file(u"lxw-no-data.xlsx"_s), {"Sheet1", "Notes"});
    {
      lxw_workbook *book = workbook_new(QFile::encodeName(file(u"lxw-empty.xlsx"_s)).constData());
      workbook_add_worksheet(book, "Data");
      workbook_close(book);
    }
    {
      lxw_workbook *book = workbook_new(QFile::encodeName(file(u"lxw-blank-headings.xlsx"_s)).constData());
      lxw_worksheet *sheet = workbook_add_worksheet(book, "Data");
      worksheet_write_string(sheet, 0, 0, "  ", nullptr);
      worksheet_write_string(sheet, 1, 0, "value", nullptr);
      workbook_close(book);
    }
    {
      lxw_workbook *book = workbook_new(QFile::encodeName(file(u"lxw-starts-low.xlsx"_s)).constData());
      lxw_worksheet *sheet = workbook_add_worksheet(book, "Data");
      // The headings stand in row 3 of the sheet. The reader takes them from row 1 only and must
      // not search further down.
      worksheet_write_string(sheet, 2, 0, "code", nullptr);
      worksheet_write_string(sheet, 3, 0, "A", nullptr);
      workbook_close(book);
    }

    // Cells without references are placed by their order, so row 1 fills A to J. In row 2 the text
    // runs join to A-1 and a space, without the phonetic ei, but column H repeats the heading code
    // and its value, right, wins. Row 3 has only an empty text and a formula without a stored
    // result, neither of which counts as data, so it gives no record. K7 lies past the last
    // heading and is dropped.
    write_foreign_workbook(
        file(u"foreign.xlsx"_s),
        // No references on row 1's cells or on row 2; a repeated heading; rich text with phonetics.
        QByteArray(
            "<row><c t=\"inlineStr\"><is><t>code</t></is></c><c t=\"inlineStr\"><is><t>when</t></is></c>"
            "<c t=\"inlineStr\"><is><t>time</t></is></c><c t=\"inlineStr\"><is><t>stamp</t></is></c>"
            "<c t=\"inlineStr\"><is><t>total</t></is></c><c t=\"inlineStr\"><is><t>label</t></is></c>"
            "<c t=\"inlineStr\"><is><t>ok</t></is></c><c t=\"inlineStr\"><is><t>code</t></is></c>"
            "<c t=\"inlineStr\"><is><t>fails</t></is></c><c t=\"inlineStr\"><is><t>days</t></is></c></row>"
            "<row><c t=\"inlineStr\"><is><r><t>A</t></r><r><t xml:space=\"preserve\">-1 "
            "</t></r><rPh><t>ei</t></rPh></is></c>"
            "<c s=\"1\"><v>45351</v></c><c s=\"2\"><v>0.5625</v></c><c s=\"3\"><v>45351.75</v></c>"
            "<c><f>2*3</f><v>6</v></c><c t=\"str\"><f>\"x\"&amp;\"y\"</f><v>xy</v></c><c t=\"b\"><v>0</v></c>"
            "<c t=\"inlineStr\"><is><t>right</t></is></c><c t=\"e\"><v>#DIV/0!</v></c><c "
            "s=\"4\"><v>1.5</v></c></row>"
            "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t></t></is></c><c r=\"E3\"><f>1/0</f></c></row>"
            "<row r=\"7\"><c r=\"B7\" s=\"1\"><v>1</v></c><c r=\"E7\"><v>-0.25</v></c><c "
            "r=\"K7\"><v>99</v></c></row>"));
    // Style 1 is the same date format as before, but in this date system serial 0 is the first
    // day, 1904-01-01.
    write_foreign_workbook(file(u"foreign-1904.xlsx"_s),
                           "<row r=\"1\">" + inline_cell("A1", "when") +
                               "</row><row r=\"2\"><c r=\"A2\" s=\"1\"><v>0</v></c></row>",
                           true);
    QVERIFY(test_support::write_file(file(u"not-a-zip.xlsx"_s), "code,name\nA,B\n"));
    {
      RawZip zip(file(u"damaged.xlsx"_s));
      zip.add("xl/workbook.xml",
              "<workbook><sheets><sheet name=\"Data\" r:id=\"rId1\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/>"
              "</sheets></workbook>");
      zip.add("xl/_rels/workbook.xml.rels",
              "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
              "Target=\"worksheets/sheet1.xml\"/></Relationships>");
      // The text stops before sheetData and worksheet are closed. Its one row is complete, so the
      // reader has to notice the early end instead of returning what it has so far.
      zip.add("xl/worksheets/sheet1.xml",
              "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    }
    // Archives that would unpack past the caps: one entry over 100 MiB, or several over 200 MiB in all.
    const QByteArray spaces(1024 * 1024, ' ');
    {
      RawZip zip(file(u"bomb-entry.xlsx"_s));
      // 101 chunks of 1 MiB pass the limit for one entry by a single chunk. Spaces compress to
      // very little, so the size of the file on disk does not show how much it unpacks to.
      zip.add("xl/worksheets/sheet1.xml", spaces, 101);
    }
    {
      RawZip zip(file(u"bomb-total.xlsx"_s));
      // Each entry stays below 100 MiB, but 3 * 70 = 210 MiB passes 200, so only a running sum
      // over the entries can catch this.
      zip.add("xl/a.xml", spaces, 70);
      zip.add("xl/b.xml", spaces, 70);
      zip.add("xl/c.xml", spaces, 70);
    }
  }

  void reads_rows_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The cell's number format decides the form of a date: without hours it gives the date alone,
    // with hours the date and time down to seconds. The three records come from sheet rows 2, 5
    // and 6, and the gap between them leaves no trace.
    QTest::newRow("libxlsxwriter: types, dates, formula, gaps")
        << u"lxw-types.xlsx"_s
        << uR"([{"code":"A-1","qty":3,"price":12.5,"active":true,"received":"2024-02-29","at":"2024-03-01T13:45:00",
                "double":6,"note":"Café, \u0022quoted\u0022"},
               {"code":"B-2","qty":null,"price":null,"active":null,"received":null,"at":null,"double":null,"note":"sparse"},
               {"code":null,"qty":null,"price":null,"active":null,"received":null,"at":null,"double":null,"note":null}])"_s;
    // Serial 45351 is 2024-02-29, and the fraction is the time of day: 0.5625 * 24 = 13.5 gives
    // 13:30, and 0.75 gives 18:00. A fraction alone under a time format has no date part. An error
    // cell gives its text, and a formula gives its stored result.
    QTest::newRow("another producer: inline strings, cached results, styles, no references")
        << u"foreign.xlsx"_s
        << uR"([{"code":"right","when":"2024-02-29","time":"13:30:00","stamp":"2024-02-29T18:00:00","total":6,
                "label":"xy","ok":false,"fails":"#DIV/0!","days":1.5},
               {"code":null,"when":"1900-01-01","time":null,"stamp":null,"total":-0.25,"label":null,"ok":null,
                "fails":null,"days":null}])"_s;
    QTest::newRow("1904 date system") << u"foreign-1904.xlsx"_s << uR"([{"when":"1904-01-01"}])"_s;
    // Trimming and ignoring case serve only to find the sheet; the cell's own text keeps its
    // spaces.
    QTest::newRow("the data sheet second, name trimmed, any case")
        << u"lxw-data-second.xlsx"_s << uR"([{"sheet":" DATA "}])"_s;
    QTest::newRow("no data sheet: the first one") << u"lxw-no-data.xlsx"_s << uR"([{"sheet":"Sheet1"}])"_s;
  }
  void reads_rows() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const Json rows = SpreadsheetImportService::read_preview(file(name));
    // The expected text is parsed and dumped again to remove its line breaks and indentation; a
    // number in place of a text would still show.
    QCOMPARE(QString::fromStdString(rows.dump()),
             QString::fromStdString(Json::parse(expected.toStdString()).dump()));
  }

  void refuses_unreadable_workbooks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("sheet without rows")
        << u"lxw-empty.xlsx"_s << u"The spreadsheet does not contain a header row."_s;
    QTest::newRow("blank headings") << u"lxw-blank-headings.xlsx"_s
                                    << u"The spreadsheet does not contain column headings."_s;
    // A missing row 1 is reported like blank headings, because other rows exist; the header-row
    // message is for a sheet with no rows.
    QTest::newRow("row 1 missing") << u"lxw-starts-low.xlsx"_s
                                   << u"The spreadsheet does not contain column headings."_s;
    QTest::newRow("not a zip") << u"not-a-zip.xlsx"_s
                               << u"The file not-a-zip.xlsx is not an XLSX workbook."_s;
    QTest::newRow("truncated sheet") << u"damaged.xlsx"_s
                                     << u"The spreadsheet damaged.xlsx is damaged and cannot be read."_s;
    QTest::newRow("one entry past 100 MiB")
        << u"bomb-entry.xlsx"_s << u"The spreadsheet is too large to read."_s;
    QTest::newRow("entries past 200 MiB in all")
        << u"bomb-total.xlsx"_s << u"The spreadsheet is too large to read."_s;
  }
  void refuses_unreadable_workbooks() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    QCOMPARE(validation_failure([&] { SpreadsheetImportService::read_preview(file(name)); }), message);
  }

  void missing_file_names_the_path() {
    const QString path = file(u"absent.xlsx"_s);
    // The full path is expected here, while the messages about unreadable content give only the
    // file name.
    QCOMPARE(validation_failure([&] { SpreadsheetImportService::read_preview(path); }),
             u"The file %1 does not exist."_s.arg(path));
  }

  void skipped_rows_do_not_count() {
    // Rows 2 and 4 of the sheet hold data, row 3 is empty: the records are rows 2 and 3.
    const QString path = file(u"ids.xlsx"_s);
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Data");
    worksheet_write_string(sheet, 0, 0, "Product_ID", nullptr);
    worksheet_write_number(sheet, 1, 0, 1, nullptr);
    // Index 3 is row 4 of the sheet, but its record is the second and is reported as row 3. The
    // numbers follow the list of records, as the Source Row column of the error workbook does, so
    // the two agree.
    worksheet_write_number(sheet, 3, 0, 2, nullptr);
    workbook_close(book);
    const Json entries =
        SpreadsheetImportService::reject_numeric_ids(SpreadsheetImportService::read_preview(path));
    // This text is compared without being parsed first, so row has to come before errors in each
    // entry.
    QCOMPARE(
        QString::fromStdString(entries.dump()),
        uR"([{"row":2,"errors":["Numeric ID column is forbidden: Product_ID"]},{"row":3,"errors":["Numeric ID column is forbidden: Product_ID"]}])"_s);
  }
};

POS_TEST_GUILESS_MAIN(TestSpreadsheetImportXlsx)
}  // namespace test_spreadsheet_import_xlsx
#include "test_spreadsheet_import_xlsx.moc"
