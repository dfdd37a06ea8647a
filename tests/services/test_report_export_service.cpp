// Report files are checked from the outside: the CSV against a committed file byte for byte, the
// workbook through the client's own XLSX reader and its sheet XML, the PDF through QtPdf.
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/datetime_display.h"
#include "pos_build_paths.h"
#include "services/report_export_service.h"
#include "services/xlsx_reader.h"
#include "support/test_helpers.h"
#include "support/test_main.h"
#include "support/zip_entry.h"

namespace test_report_export_service {

using namespace Qt::StringLiterals;

namespace {

// The tests here write reports with ReportExportService and read back what lands on disk or in the
// returned bytes, so they hold the writers to their visible output rather than to their internals.
// Before each test, init() pins the business zone, the clock and the branding in the service's
// static state; tests that need other branding set it again themselves. Each xxx_data() slot
// supplies the rows that the slot xxx() is run with. The helpers ahead of the class supply sample
// JSON and turn a workbook or a PDF into plain lists. This constant is the moment the pinned clock
// returns, 09:07 UTC, which is 02:07 PM in Karachi.
const QDateTime kFixed = QDateTime(QDate(2026, 3, 5), QTime(9, 7, 0), Qt::UTC);

Json sample_rows() {
  return Json::parse(
      "["
      "    {\"reference\": \"r1\", \"code\": \"INV-0001\", \"sale_date\": \"2026-03-01\", \"posted_at\": "
      "\"2026-03-01T10:15:00Z\","
      "     \"customer\": \"Hamza Traders, Lahore\", \"note\": \"said \\\"urgent\\\"\", \"net_sales\": "
      "1234.5, \"count\": 12,"
      "     \"paid\": true, \"version\": 3, \"company_ref\": \"rc1\"},"
      "    {\"reference\": \"r2\", \"code\": \"=SUM(A1)\", \"sale_date\": \"\", \"posted_at\": null,"
      "     \"customer\": \"A\\u0000B\", \"note\": \"-5.00\", \"net_sales\": -12.5, \"count\": 0, \"paid\": "
      "false}"
      "  ]");
}

// Just period, company and branch reach the printed filter line. The null status, the empty
// search, the paging and sorting keys and customer_ref have to drop out.
Json sample_filters() {
  return Json::parse(
      "{\"period\": \"2026-02-05 to 2026-03-05\", \"company\": \"All authorized companies\","
      "                         \"branch\": \"All authorized branches\", \"status\": null, \"search\": \"\","
      "                         \"page\": 1, \"sort_by\": \"net_sales\", \"customer_ref\": \"rf1\"}");
}

using test_support::zip_entry;

// Places each row at its sheet number less one, so a row the reader skips stays behind as an empty
// vector and later rows keep their position. The tests can then use the row numbers a spreadsheet
// shows.
std::vector<std::vector<Json>> read_xlsx(const QString &path) {
  std::vector<std::vector<Json>> rows;
  xlsx_reader::read_sheet(path, [&](qint64 number, std::vector<Json> &cells) {
    if (static_cast<qint64>(rows.size()) < number) rows.resize(static_cast<std::size_t>(number));
    rows[static_cast<std::size_t>(number - 1)] = cells;
  });
  return rows;
}

// The row counts from 1, as in the sheet, but the column counts from 0. A position past the end
// gives a null Json, so a blank cell and an absent one look the same to the tests. A negative
// column is not caught.
Json at(const std::vector<std::vector<Json>> &rows, int row, int col) {
  if (row < 1 || row > static_cast<int>(rows.size())) return Json();
  const auto &r = rows[static_cast<std::size_t>(row - 1)];
  return col < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(col)] : Json();
}

// The two lists run in step: index i in both is page i + 1 of the document.
struct Pdf {
  QList<QSizeF> sizes;
  QStringList texts;
};

// A file that does not load gives empty lists, so the page count checks in the callers fail
// instead of this helper. Sizes are in points, 72 to the inch.
Pdf read_pdf(const QString &path) {
  QPdfDocument doc;
  Pdf pdf;
  if (doc.load(path) != QPdfDocument::Error::None) return pdf;
  for (int i = 0; i < doc.pageCount(); ++i) {
    pdf.sizes << doc.pagePointSize(i);
    pdf.texts << doc.getAllText(i).text();
  }
  return pdf;
}

// Row r holds the text v<r> in each of its columns, so the column count is the one thing that
// varies between the orientation cases.
Json rows_of_columns(int columns, int rows) {
  Json out = Json::array();
  for (int r = 0; r < rows; ++r) {
    Json row = Json::object();
    for (int c = 0; c < columns; ++c) row[u"col_%1"_s.arg(c).toStdString()] = u"v%1"_s.arg(r).toStdString();
    out.push_back(row);
  }
  return out;
}

}  // namespace

// Qt Test runs the private slots as tests, apart from init(), cleanup() and the _data slots.
// Because Q_OBJECT sits in a .cpp file, the generated .moc has to be included at the end, or the
// class lacks its meta-object code.
class TestReportExportService : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs before each test and each data row. The service keeps these settings between calls, so
  // setting them all here stops the branding changed by one test from reaching the next.
  void init() {
    set_business_time_zone(u"Asia/Karachi"_s);
    ReportExportService::set_clock([] { return kFixed; });
    ReportExportService::configure_branding(Json{{"business_display_name", "Demo Retail"}}, std::nullopt,
                                            u"Ayesha Malik"_s);
  }
  // Qt Test calls this after a failed test too, so the pinned clock does not outlive it. The zone
  // and branding stay set until the next init().
  void cleanup() { ReportExportService::set_clock({}); }

  // Columns are gathered over all rows in the order first met: cashier_name appears in the second
  // row alone and still comes out, after net_sales. The reference, company_ref, version and
  // branch_reference keys are held back.
  void visible_columns() {
    const Json rows = Json::parse(
        "[{\"reference\": 1, \"code\": 1, \"company_ref\": 1, \"net_sales\": 1, \"version\": 1},"
        "                                      {\"code\": 2, \"cashier_name\": 2, \"branch_reference\": 2}]");
    QCOMPARE(ReportExportService::visible_columns(rows),
             QStringList({u"code"_s, u"net_sales"_s, u"cashier_name"_s}));
    QCOMPARE(ReportExportService::visible_columns(Json::array()), QStringList());
  }

  // The values are JSON text, not the final strings, which lets one column carry strings, numbers,
  // booleans and null. In the tab case the parser turns \t into a real tab, and the guard then
  // puts an apostrophe before it.
  void safe_text_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("formula") << u"\"=SUM(A1)\""_s << u"'=SUM(A1)"_s;
    QTest::newRow("plus") << u"\"+92 300\""_s << u"'+92 300"_s;
    QTest::newRow("at") << u"\"@cmd\""_s << u"'@cmd"_s;
    QTest::newRow("tab") << u"\"\\tx\""_s << u"'\tx"_s;
    QTest::newRow("carriage return") << u"\"\\rx\""_s << u"'\rx"_s;
    QTest::newRow("null") << u"null"_s << QString();
    QTest::newRow("nul between letters") << u"\"A\\u0000B\""_s << u"AB"_s;
    // The guard looks at the finished text, so a true number with a leading minus gets the
    // apostrophe as well. The workbook writer differs: it keeps such a value numeric.
    QTest::newRow("negative number") << u"-12.5"_s << u"'-12.5"_s;
    QTest::newRow("negative text") << u"\"-5.00\""_s << u"'-5.00"_s;
    QTest::newRow("integer") << u"12"_s << u"12"_s;
    QTest::newRow("shortest float") << u"0.1"_s << u"0.1"_s;
    QTest::newRow("true") << u"true"_s << u"True"_s;
    QTest::newRow("false") << u"false"_s << u"False"_s;
    QTest::newRow("plain") << u"\"Tea, green\""_s << u"Tea, green"_s;
  }
  void safe_text() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(ReportExportService::safe_text(Json::parse(value.toStdString())), expected);
  }

  void headings_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two words") << u"net_sales"_s << u"Net Sales"_s;
    QTest::newRow("upper") << u"TAX_amount"_s << u"Tax Amount"_s;
    // A digit ends a word, so the letter after it is capitalised: top10products splits into top,
    // 10 and products.
    QTest::newRow("digits split runs") << u"top10products"_s << u"Top10Products"_s;
    QTest::newRow("single") << u"code"_s << u"Code"_s;
  }
  void headings() {
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(ReportExportService::heading_text(key), expected);
  }

  // When no filter survives, a fixed sentence takes the place of an empty line. Otherwise each
  // pair is printed as a label and a value, and the value is guarded by itself, which is why the
  // apostrophe follows "Search: ".
  void display_filters() {
    QCOMPARE(ReportExportService::display_filters(
                 Json::parse("{\"status\": null, \"search\": \"\", \"company_ref\": \"x\"}")),
             u"No additional filters"_s);
    QCOMPARE(ReportExportService::display_filters(Json::object()), u"No additional filters"_s);
    QCOMPARE(
        ReportExportService::display_filters(sample_filters()),
        u"Period: 2026-02-05 to 2026-03-05; Company: All authorized companies; Branch: All authorized branches"_s);
    QCOMPARE(ReportExportService::display_filters(
                 Json::parse("{\"search\": \"=cmd\", \"page_size\": 50,"
                             "                                                                  "
                             "\"sort_direction\": \"asc\", \"status\": \"POSTED\"}")),
             u"Search: '=cmd; Status: POSTED"_s);
  }

  // Unusable branding has to give working defaults: a null Json becomes an object, a blank logo
  // path counts as no logo, and a name made of spaces is replaced.
  void branding_defaults() {
    ReportExportService::configure_branding(Json(), u""_s, u"  "_s);
    QCOMPARE(ReportExportService::generated_by(), u"Signed-in user"_s);
    QVERIFY(!ReportExportService::logo_path());
    QVERIFY(ReportExportService::branding().is_object());
  }

  // The whole file, byte for byte: BOM, CRLF, minimal quoting, business-zone time, guarded cells,
  // compact dates, no totals.
  void csv_matches_committed_file() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"report.csv"_s);
    const int n = ReportExportService::csv(path, u"Daily Sales Summary"_s, sample_filters(), sample_rows());
    QCOMPARE(n, 2);
    // QStringLiteral needs POS_TEST_DATA_DIR to be a string literal. A deliberate change to the
    // CSV layout has to be made in the committed file too.
    QFile written(path), expected(QStringLiteral(POS_TEST_DATA_DIR) + u"/report_export_expected.csv"_s);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    // Both files are read without text mode, so line endings count: converting the committed
    // file's CRLF to LF would fail this.
    QCOMPARE(written.readAll(), expected.readAll());
  }

  // The given column list sets the order, b before a, although the row holds a first. The 300
  // characters must all arrive, unlike in the PDF, which cuts cell text at 120.
  void csv_uses_given_columns_and_keeps_long_text() {
    const Json rows = Json::array({Json{{"a", QString(300, u'x').toStdString()}, {"b", 1}}});
    const QByteArray bytes = ReportExportService::csv_bytes(u"T"_s, Json::object(), rows, {u"b"_s, u"a"_s});
    QVERIFY(bytes.endsWith("B,A\r\n1," + QByteArray(300, 'x') + "\r\n"));
  }

  // What the server names (title, column keys, filter labels and values) passes the data cells'
  // guard, and a field a semicolon or tab would split is quoted.
  void csv_guards_every_server_text_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QByteArray>("filters");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QByteArray>("expected");
    // The guard comes first and the quoting second: the apostrophe is put before the equals sign,
    // then the field is wrapped in quotes and its inner quotes are doubled.
    QTest::newRow("title") << u"=HYPERLINK(\"http://x\")"_s << u"code"_s << QByteArray("{}") << u"A"_s
                           << QByteArray("\"'=HYPERLINK(\"\"http://x\"\")\"\r\n");
    // The leading line break in the expected bytes ties the match to the start of the heading row.
    // The key is also title-cased, so =cmd|x becomes =Cmd|X behind the apostrophe.
    QTest::newRow("column key") << u"T"_s << u"=cmd|x"_s << QByteArray("{}") << u"A"_s
                                << QByteArray("\r\n'=Cmd|X\r\nA\r\n");
    QTest::newRow("filter label") << u"T"_s << u"code"_s << QByteArray(R"({"=evil": "v"})") << u"A"_s
                                  << QByteArray("Filters,'=Evil: v\r\n");
    // The cell starts with a letter, so no apostrophe is added. The quotes alone keep a program
    // that splits at semicolons from making the second half a cell of its own.
    QTest::newRow("semicolon in a cell") << u"T"_s << u"code"_s << QByteArray("{}") << u"Acme;=HYPERLINK(1)"_s
                                         << QByteArray("\r\n\"Acme;=HYPERLINK(1)\"\r\n");
    QTest::newRow("tab in a cell") << u"T"_s << u"code"_s << QByteArray("{}") << u"Acme\t=1+1"_s
                                   << QByteArray("\r\n\"Acme\t=1+1\"\r\n");
  }
  // Each case looks for a fragment of the output, so the cases need not spell out the generated
  // lines. On failure the whole CSV is printed.
  void csv_guards_every_server_text() {
    QFETCH(QString, title);
    QFETCH(QString, column);
    QFETCH(QByteArray, filters);
    QFETCH(QString, cell);
    QFETCH(QByteArray, expected);
    const Json rows = Json::array({Json{{column.toStdString(), cell.toStdString()}}});
    const QByteArray bytes =
        ReportExportService::csv_bytes(title, Json::parse(filters.toStdString()), rows, {column});
    QVERIFY2(bytes.contains(expected), bytes.constData());
  }

  // The sheet under test has the title in row 1, generation time, filters and user in rows 2 to 4,
  // headings in row 5, ten data rows in 6 to 15, a blank row 16 and the totals in row 17.
  void xlsx_layout() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"report.xlsx"_s);
    Json rows = Json::array();
    // Item i lands in sheet row 6 + i. Item 0 has its amount as text, item 1 a note that looks
    // like a formula, and item 2 control characters. The explicit length 9 is needed there:
    // without it the string would stop at the embedded NUL and "text" would never be tested.
    for (int i = 0; i < 10; ++i)
      rows.push_back(Json{{"code", u"C%1"_s.arg(i).toStdString()},
                          {"amount", i == 0 ? Json("-5.00") : Json(1000.25 * i)},
                          {"note", i == 1   ? "=HYPERLINK(\"x\")"
                                   : i == 2 ? std::string("bad\x01\x00text", 9)
                                            : "ok"}});
    // Totals are printed as given, not added up: the amounts of items 1 to 9 come to 45011.25, yet
    // 9002.25 must appear. The code total gives way to the row's label, and hidden_total has no
    // column to go to.
    const Json totals = Json::parse("{\"amount\": \"9002.25\", \"hidden_total\": 5, \"code\": \"ignored\"}");
    QCOMPARE(ReportExportService::xlsx(path, u"Daily Sales Summary"_s, sample_filters(), rows, totals), 10);

    const auto cells = read_xlsx(path);
    QCOMPARE(at(cells, 1, 0), Json("Daily Sales Summary"));
    QCOMPARE(at(cells, 2, 0), Json("Generated (UTC)"));
    // This stays at the clock's 09:07 in UTC, while the PDF header shows the same moment in the
    // business zone.
    QCOMPARE(at(cells, 2, 1), Json("2026-03-05T09:07:00"));
    QCOMPARE(at(cells, 3, 1), Json("Period: 2026-02-05 to 2026-03-05; Company: All authorized companies; "
                                   "Branch: All authorized branches"));
    QCOMPARE(at(cells, 4, 0), Json("Generated By"));
    QCOMPARE(at(cells, 4, 1), Json("Ayesha Malik"));
    QCOMPARE(at(cells, 5, 0), Json("Code"));
    QCOMPARE(at(cells, 5, 2), Json("Note"));
    QCOMPARE(at(cells, 6, 1), Json("'-5.00"));  // text stays text, guarded
    QCOMPARE(at(cells, 7, 1).get<double>(), 1000.25);
    QCOMPARE(at(cells, 7, 2), Json("'=HYPERLINK(\"x\")"));
    QCOMPARE(at(cells, 8, 2), Json("badtext"));  // XML-illegal controls dropped
    QCOMPARE(at(cells, 15, 0), Json("C9"));
    QVERIFY(at(cells, 16, 0).is_null());
    QCOMPARE(at(cells, 17, 0), Json("Server Totals"));
    QCOMPARE(at(cells, 17, 1).get<double>(), 9002.25);
    QVERIFY(at(cells, 17, 2).is_null());
    for (int c = 3; c < 6; ++c)
      QVERIFY(at(cells, 17, c).is_null());  // a total outside the columns is nowhere

    // Merged cells, frozen panes and filters are not in the values read_xlsx() returns, so they
    // are looked up in the sheet's XML.
    const QString sheet = QString::fromUtf8(zip_entry(path, "xl/worksheets/sheet1.xml"));
    QVERIFY2(sheet.contains(u"<mergeCell ref=\"A1:C1\"/>"_s), qPrintable(sheet.left(2000)));
    // The five rows above the data are frozen, so row 6 is the first that scrolls.
    QVERIFY(sheet.contains(u"topLeftCell=\"A6\""_s));
    QVERIFY(sheet.contains(u"ySplit=\"5\""_s));
    // The filter range runs from the heading row to the last data row, 5 + 10 = 15, and so leaves
    // the totals in row 17 out of sorting and filtering.
    QVERIFY(sheet.contains(u"<autoFilter ref=\"A5:C15\"/>"_s));
    QVERIFY(sheet.contains(u"showGridLines=\"0\""_s));
    // Widths: the key + 3, at least 12; the guarded formula text is 16 characters, + 2.
    QVERIFY(sheet.contains(QRegularExpression(u"<col min=\"1\" max=\"1\" width=\"12\\."_s)));
    // The pattern ends at the decimal point, so whatever fraction is stored after 18 is accepted.
    QVERIFY(sheet.contains(QRegularExpression(u"<col min=\"3\" max=\"3\" width=\"18\\."_s)));
    const QString styles = QString::fromUtf8(zip_entry(path, "xl/styles.xml"));
    QVERIFY(styles.contains(u"formatCode=\"#,##0.00\""_s));
    QVERIFY(styles.contains(u"176B87"_s));
  }

  void xlsx_numbers_and_booleans() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"r.xlsx"_s);
    QCOMPARE(ReportExportService::xlsx(path, u"T"_s, Json::object(), sample_rows(), Json::object()), 2);
    const auto cells = read_xlsx(path);
    // code, sale_date, posted_at, customer, note, net_sales, count, paid
    QCOMPARE(at(cells, 5, 5), Json("Net Sales"));
    QCOMPARE(at(cells, 6, 1), Json("01 Mar 2026"));
    // The stored time is 10:15 UTC; Karachi is five hours ahead, which gives 03:15 PM. The plain
    // sale_date above has no time and keeps its day.
    QCOMPARE(at(cells, 6, 2), Json("01-Mar-2026 03:15 PM"));
    QCOMPARE(at(cells, 6, 5).get<double>(), 1234.5);
    QCOMPARE(at(cells, 6, 6).get<double>(), 12.0);
    QCOMPARE(at(cells, 6, 7), Json(true));
    QCOMPARE(at(cells, 7, 0), Json("'=SUM(A1)"));
    // A negative number must stay a number so that it can be summed; the apostrophe is for text
    // cells such as the code in this row.
    QCOMPARE(at(cells, 7, 5).get<double>(), -12.5);
    QCOMPARE(at(cells, 7, 7), Json(false));
  }

  // Written a page at a time, a file is the one written from all its rows at once; a page that
  // fails to arrive fails the export and leaves the earlier file as it was.
  void page_by_page_data() {
    QTest::addColumn<bool>("workbook");
    QTest::newRow("csv") << false;
    QTest::newRow("xlsx") << true;
  }
  void page_by_page() {
    QFETCH(bool, workbook);
    QTemporaryDir dir;
    Json rows = Json::array();
    // With pages of 200, the 450 rows arrive as 200, 200 and 50, so a short last page is covered.
    // Every seventh note needs the guard, which puts guarded cells in all three pages.
    for (int i = 0; i < 450; ++i)
      rows.push_back(Json{{"code", u"C%1"_s.arg(i).toStdString()},
                          {"posted_at", "2026-03-01T10:15:00Z"},
                          {"net_amount", 10.25 * i},
                          {"note", i % 7 ? "ok" : "=1+1"}});
    // The columns are worked out from all rows beforehand and handed to both writers, because a
    // paged writer is not given the whole set to derive them from.
    const QStringList columns = ReportExportService::visible_columns(rows);
    const Json totals = Json{{"net_amount", "1000.00"}};
    // Each call makes a fresh source with its own page counter, so one source cannot use up
    // another's pages. The source fills the batch and returns true, or returns false once the rows
    // run out: after three pages 600 is past 450. It holds rows by reference, so rows must outlive
    // it.
    const auto pages = [&](int fail_at) {
      return [&rows, fail_at, page = 0](Json &batch) mutable -> bool {
        if (page * 200 >= static_cast<int>(rows.size())) return false;
        // The counter is raised before the comparison, so pages count from 1 and pages(0) never
        // throws.
        if (++page == fail_at) throw DocumentError(u"The page did not arrive."_s);
        batch = Json::array();
        for (int i = (page - 1) * 200; i < std::min<int>(page * 200, static_cast<int>(rows.size())); ++i)
          batch.push_back(rows[static_cast<std::size_t>(i)]);
        return true;
      };
    };
    const QString whole = dir.filePath(workbook ? u"whole.xlsx"_s : u"whole.csv"_s);
    const QString paged = dir.filePath(workbook ? u"paged.xlsx"_s : u"paged.csv"_s);
    if (workbook) {
      QCOMPARE(ReportExportService::xlsx(whole, u"T"_s, sample_filters(), rows, totals, columns), 450);
      QCOMPARE(ReportExportService::xlsx_pages(paged, u"T"_s, sample_filters(), totals, columns, pages(0)),
               450);
      QCOMPARE(read_xlsx(paged), read_xlsx(whole));
      // Equal cell values could still hide a different width, frozen pane or filter range, so the
      // sheet XML has to match as well.
      QCOMPARE(zip_entry(paged, "xl/worksheets/sheet1.xml"), zip_entry(whole, "xl/worksheets/sheet1.xml"));
    } else {
      QCOMPARE(ReportExportService::csv(whole, u"T"_s, sample_filters(), rows, columns), 450);
      QCOMPARE(ReportExportService::csv_pages(paged, u"T"_s, sample_filters(), columns, pages(0)), 450);
      QFile a(whole), b(paged);
      QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
      QCOMPARE(b.readAll(), a.readAll());
    }
    const QByteArray before = [&] {
      QFile f(paged);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Failing at page 2 means 200 rows have already been handed over when the error comes, so the
    // writer must drop a file it has begun. The empty filters would also make any replacement
    // differ from the earlier content.
    QVERIFY_THROWS_EXCEPTION(
        DocumentError,
        workbook ? ReportExportService::xlsx_pages(paged, u"T"_s, Json::object(), totals, columns, pages(2))
                 : ReportExportService::csv_pages(paged, u"T"_s, Json::object(), columns, pages(2)));
    QFile after(paged);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
    // The two files are the whole and the paged one. Hidden files are counted so that a leftover
    // temporary with a leading dot would show.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary left behind
  }

  // net_sales holds numbers, and a total that cannot be read as one must stop the export instead
  // of being written as text.
  void xlsx_bad_total_fails_and_keeps_old_file() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"r.xlsx"_s);
    QVERIFY(test_support::write_file(path, "previous"));
    // A plain try block is used because the message has to be inspected: it must quote the
    // offending value so the user can find it.
    bool failed = false;
    try {
      ReportExportService::xlsx(path, u"T"_s, Json::object(), sample_rows(), Json{{"net_sales", "n/a"}});
    } catch (const DocumentError &e) {
      failed = true;
      QVERIFY(e.message().contains(u"n/a"_s));
    }
    QVERIFY(failed);
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("previous"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left behind
  }

  // A new workbook is as readable as a new CSV beside it; a replaced one keeps the old file's permissions.
  void xlsx_file_permissions() {
    QTemporaryDir dir;
    const QString csv = dir.filePath(u"r.csv"_s), xlsx = dir.filePath(u"r.xlsx"_s);
    ReportExportService::csv(csv, u"T"_s, Json::object(), sample_rows());
    ReportExportService::xlsx(xlsx, u"T"_s, Json::object(), sample_rows(), Json::object());
    QCOMPARE(QFile::permissions(xlsx), QFile::permissions(csv));
    QVERIFY(QFile::setPermissions(xlsx,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    // The permissions are read back instead of reusing the flags just set, since Qt may report
    // more than those, such as the flags for the current user.
    const QFileDevice::Permissions kept = QFile::permissions(xlsx);
    ReportExportService::xlsx(xlsx, u"T"_s, Json::object(), sample_rows(), Json::object());
    QCOMPARE(QFile::permissions(xlsx), kept);
  }

  void writers_fail_on_missing_folder_data() {
    QTest::addColumn<int>("writer");
    QTest::newRow("csv") << 0;
    QTest::newRow("xlsx") << 1;
    QTest::newRow("pdf") << 2;
  }
  // The folder is left uncreated, and each writer must report this as a DocumentError. The macro
  // takes one expression, so the choice of writer is wrapped in a lambda that is called on the
  // spot.
  void writers_fail_on_missing_folder() {
    QFETCH(int, writer);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"missing/r.out"_s);
    QVERIFY_THROWS_EXCEPTION(DocumentError, [&] {
      if (writer == 0) ReportExportService::csv(path, u"T"_s, Json::object(), sample_rows());
      if (writer == 1) ReportExportService::xlsx(path, u"T"_s, Json::object(), sample_rows(), Json::object());
      if (writer == 2) ReportExportService::pdf(path, u"T"_s, Json::object(), sample_rows(), Json::object());
    }());
  }

  // The two cases sit on either side of the switch: seven columns still fit upright, the eighth
  // turns the page.
  void pdf_orientation_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("7 columns upright") << 7 << false;
    QTest::newRow("8 columns sideways") << 8 << true;
  }
  void pdf_orientation() {
    QFETCH(int, columns);
    QFETCH(bool, landscape);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"r.pdf"_s);
    QCOMPARE(
        ReportExportService::pdf(path, u"T"_s, Json::object(), rows_of_columns(columns, 3), Json::object()),
        3);
    const Pdf pdf = read_pdf(path);
    QCOMPARE(pdf.sizes.size(), 1);
    QCOMPARE(pdf.sizes[0].width() > pdf.sizes[0].height(), landscape);
    // 841.89 points is the long side of A4, 297 mm / 25.4 * 72. Taking the larger side makes the
    // check hold for both orientations, and the tolerance allows for rounded page sizes.
    QVERIFY(qAbs(std::max(pdf.sizes[0].width(), pdf.sizes[0].height()) - 841.89) < 1.0);
  }

  // Many rows: every page repeats the heading row and carries its footer.
  void pdf_pages_headings_and_text() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"r.pdf"_s);
    Json rows = Json::array();
    for (int i = 0; i < 150; ++i)
      rows.push_back(
          Json{{"code", u"ROW-%1"_s.arg(i).toStdString()},
               {"description", i == 0 ? QString(300, u'y').toStdString() : std::string("<b>bold</b> & co")},
               {"amount", -12.5}});
    // No file is ever made at this logo path, so the export must also get by without a logo that
    // is configured but absent. The angle brackets have to be printed as they are, not taken as
    // markup.
    ReportExportService::configure_branding(Json{{"business_display_name", "Demo <Retail>"}},
                                            dir.filePath(u"gone.png"_s), u"Ayesha Malik"_s);
    // Unlike the workbook, the PDF lists totals that match no column, here other_key and x.
    const Json totals = Json::parse("{\"amount\": \"-1875.00\", \"other_key\": 7, \"x\": \"<i>t</i>\"}");
    QCOMPARE(ReportExportService::pdf(path, u"Sales <Register>"_s, sample_filters(), rows, totals), 150);
    const Pdf pdf = read_pdf(path);
    // 150 rows are meant to fill at least three pages, so the loop below sees a middle page as
    // well as the first and last.
    QVERIFY(pdf.texts.size() >= 3);
    for (int i = 0; i < pdf.texts.size(); ++i) {
      QVERIFY2(pdf.texts[i].contains(u"Description"_s), qPrintable(u"page %1"_s.arg(i + 1)));
      QVERIFY(pdf.texts[i].contains(u"Tarvello - POS | Live filtered report"_s));
      QVERIFY(pdf.texts[i].contains(u"Page %1"_s.arg(i + 1)));
    }
    const QString all = pdf.texts.join(u'\n');
    // Long text wraps inside its cell, which puts line breaks into the extracted text. Removing
    // all whitespace joins the pieces so that a run of characters can be matched.
    const QString flat = QString(all).remove(QRegularExpression(u"\\s"_s));
    QVERIFY(all.contains(u"Demo <Retail>"_s));
    QVERIFY(all.contains(u"Sales <Register>"_s));
    // The header uses the business zone: 09:07 UTC plus five hours is 02:07 PM.
    QVERIFY(all.contains(u"Generated: 05 Mar 2026, 02:07 PM"_s));
    QVERIFY(all.contains(u"Generated by: Ayesha Malik"_s));
    QVERIFY(all.contains(u"<b>bold</b> & co"_s));
    QVERIFY(all.contains(u"'-12.5"_s));
    QVERIFY(flat.contains(QString(120, u'y')));
    // Together with the line before, this fixes the cut at exactly 120 of the 300 characters.
    QVERIFY(!flat.contains(QString(121, u'y')));
    // The negative total carries no apostrophe here, though the same kind of value in a table cell
    // does.
    QVERIFY(flat.contains(u"Servertotals:Amount-1875.00,OtherKey7,X<i>t</i>"_s));
  }

  // A report without rows is still a valid one-page document: it returns 0 and keeps its header,
  // the filter sentence and the totals label even with no totals. The empty branding object makes
  // the name fall back to Business. The logo is a real PNG, but the test checks the text and page
  // count, not the picture.
  void pdf_with_logo_and_without_rows() {
    QTemporaryDir dir;
    QImage logo(300, 100, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    const QString logo_path = dir.filePath(u"logo.png"_s);
    QVERIFY(logo.save(logo_path));
    ReportExportService::configure_branding(Json::object(), logo_path, u"Ayesha Malik"_s);
    const QString path = dir.filePath(u"r.pdf"_s);
    QCOMPARE(ReportExportService::pdf(path, u"Empty"_s, Json::object(), Json::array(), Json::object()), 0);
    const Pdf pdf = read_pdf(path);
    QCOMPARE(pdf.texts.size(), 1);
    QVERIFY(pdf.texts[0].contains(u"Business"_s));
    QVERIFY(pdf.texts[0].contains(u"Filters: No additional filters"_s));
    QVERIFY(pdf.texts[0].contains(u"Server totals:"_s));
  }
};

POS_TEST_GUI_MAIN(TestReportExportService)
}  // namespace test_report_export_service
#include "test_report_export_service.moc"
