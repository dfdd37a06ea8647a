/*
 * Checks how paged lists are gathered into one and how records are written as CSV. The paging
 * tests hand fetch_all_pages a callback that plays the server, so each data row decides what a
 * page answers and the test counts how many pages were asked for. The CSV tests go from the inside
 * out: one field, then a whole layout written to a memory buffer, then a file on disk. Timestamps
 * are rendered in the business time zone, which is why init sets it before each test.
 */
#include "api/api_request_error.h"
#include "core/datetime_display.h"
#include "core/validation_error.h"
#include "services/list_helpers.h"
#include "support/test_helpers.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QTemporaryDir>

namespace test_list_helpers {

namespace {

// A page answer; an integer "items" stands for that many generated records.
Json expand_page(Json page, int &serial) {
  // An integer is short for that many records: 100 becomes 100 small objects. The serial number is
  // held by the caller and runs on across pages. Bare lists and pages with real items pass through
  // untouched, so rows can also supply odd shapes.
  if (page.is_object() && page.contains("items") && page["items"].is_number_integer()) {
    const int n = page["items"].get<int>();
    Json items = Json::array();
    for (int i = 0; i < n; ++i) items.push_back({{"n", serial++}});
    page["items"] = items;
  }
  return page;
}

}  // namespace

class TestListHelpers : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The expected local times in csv_file_layout are five hours ahead of UTC and depend on this
  // zone.
  void init() { QVERIFY(set_business_time_zone(QStringLiteral("Asia/Karachi"))); }

  void fetch_all_pages_stops_data() {
    QTest::addColumn<QString>("pages");  // JSON array: the answer to page 1, 2, ...
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("records");
    QTest::newRow("total_records caps the result") << R"([{"items":50,"total_records":45}])" << 1 << 45;
    // Two pages bring 200 records, but the result is cut to the stated total of 150, and no third
    // page is requested.
    QTest::newRow("total_records reached on page 2")
        << R"([{"items":100,"total_records":150},{"items":100,"total_records":150}])" << 2 << 150;
    QTest::newRow("total_pages") << R"([{"items":100,"total_pages":3},{"items":100,"total_pages":3},)"
                                    R"({"items":100,"total_pages":3}])"
                                 << 3 << 300;
    QTest::newRow("has_next false") << R"([{"items":100,"has_next":false}])" << 1 << 100;
    // Ten records are fewer than the page size of 100, which would normally mean the end, but an
    // explicit has_next overrules that.
    QTest::newRow("has_next true goes on past a short page")
        << R"([{"items":10,"has_next":true},{"items":5,"has_next":false}])" << 2 << 15;
    QTest::newRow("short last page") << R"([{"items":100},{"items":100},{"items":37}])" << 3 << 237;
    // An empty page ends the list even when has_next claims there is more.
    QTest::newRow("empty page after full pages")
        << R"([{"items":100},{"items":0,"has_next":true}])" << 2 << 100;
    // A list without a page object is taken as the complete answer. Its entry 2 is not an object
    // and is dropped, leaving two records.
    QTest::newRow("bare list is complete") << R"([[{"a":1},2,{"a":3}]])" << 1 << 2;
    QTest::newRow("items absent") << R"([{"total_records":0}])" << 1 << 0;
    QTest::newRow("non-object items skipped")
        << R"([{"items":[1,{"a":1},"x",null],"total_pages":1}])" << 1 << 1;
    // Totals no 64-bit integer holds are no totals: the pages themselves tell where the list ends.
    QTest::newRow("total_records past the integer range")
        << R"([{"items":100,"total_records":1e300},{"items":37,"total_records":1e300}])" << 2 << 137;
    QTest::newRow("total_pages past the integer range")
        << R"([{"items":100,"total_pages":1e300},{"items":5,"total_pages":1e300}])" << 2 << 105;
    // The total is unusable, so the page sizes decide: 100 is a full page and the walk goes on, 5
    // is a short one and ends it, giving 105.
    QTest::newRow("total_pages of the largest unsigned")
        << R"([{"items":100,"total_pages":18446744073709551615},{"items":5}])" << 2 << 105;
    QTest::newRow("null totals count as absent")
        << R"([{"items":3,"total_pages":null,"total_records":null}])" << 1 << 3;
  }
  void fetch_all_pages_stops() {
    QFETCH(QString, pages);
    QFETCH(int, requests);
    QFETCH(int, records);
    const Json answers = Json::parse(pages.toStdString());
    int asked = 0;
    int serial = 0;
    const Json result = fetch_all_pages([&](int page, int page_size) {
      ++asked;
      // The check macros leave the enclosing function with a bare return, which would not compile
      // in a callback that returns Json. The inner void lambda gives them something to return
      // from.
      [&] {
        QCOMPARE(page, asked);
        QCOMPARE(page_size, 100);
        QVERIFY(page <= static_cast<int>(answers.size()));
      }();
      // Asking for too many pages is recorded as a failure above, but the callback still runs on.
      // Clamping the index repeats the last answer instead of reading past the end.
      return expand_page(answers[static_cast<size_t>(std::min<int>(page, answers.size()) - 1)], serial);
    });
    QCOMPARE(asked, requests);
    QCOMPARE(static_cast<int>(result.size()), records);
    for (const auto &record : result) QVERIFY(record.is_object());
  }

  void fetch_all_pages_failures_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("items is an object") << R"({"items":{"a":1}})"
                                        << "The server returned an invalid export row list.";
    QTest::newRow("answer is text") << R"("oops")"
                                    << "The server returned an invalid export response.";
    QTest::newRow("answer is null") << "null"
                                    << "The server returned an invalid export response.";
  }
  void fetch_all_pages_failures() {
    QFETCH(QString, answer);
    QFETCH(QString, message);
    try {
      fetch_all_pages([&](int, int) { return Json::parse(answer.toStdString()); });
      QFAIL("no failure");
    } catch (const ValidationError &e) {
      QCOMPARE(e.message(), message);
    }
  }

  // With a page size of 1, a page of one record is full, and has_next stays true, so nothing in
  // the answers ends the walk. The helper's own limit must stop it after 10000 requests with an
  // error instead of a partial list.
  void fetch_all_pages_never_loops_forever() {
    int asked = 0;
    try {
      fetch_all_pages(
          [&](int, int size) {
            ++asked;
            return Json{{"items", Json::array({Json::object()})}, {"has_next", true}};
          },
          1);
      QFAIL("no failure");
    } catch (const ValidationError &e) {
      QCOMPARE(e.message(), QStringLiteral("Export pagination did not terminate safely."));
    }
    QCOMPARE(asked, 10000);
  }

  // The caller must see the original error type, not a ValidationError. The lambda needs its
  // written return type because a body that only throws would be deduced as void.
  void fetch_page_failure_passes_unchanged() {
    QVERIFY_THROWS_EXCEPTION(ApiRequestError, fetch_all_pages([](int, int) -> Json {
                               throw ApiRequestError(QStringLiteral("Server unavailable"), 503);
                             }));
  }

  void csv_fields_data() {
    // The flag says that the text came from a JSON number. Text that a spreadsheet could read as a
    // formula gets a leading apostrophe.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "Tea" << false << "Tea";
    QTest::newRow("comma") << "Tea, green" << false << "\"Tea, green\"";
    QTest::newRow("double quote") << "12\" pipe" << false << "\"12\"\" pipe\"";
    QTest::newRow("line break") << "a\nb" << false << "\"a\nb\"";
    // Two steps in this order: the apostrophe is put in front, then the field is quoted and its
    // inner quotes are doubled because it contains quotes.
    QTest::newRow("formula") << "=HYPERLINK(\"x\")" << false << "\"'=HYPERLINK(\"\"x\"\")\"";
    QTest::newRow("plus formula") << "+1+2" << false << "'+1+2";
    QTest::newRow("minus formula") << "-2+3" << false << "'-2+3";
    QTest::newRow("at") << "@SUM(A1)" << false << "'@SUM(A1)";
    QTest::newRow("tab") << "\tcmd" << false << "\"'\tcmd\"";
    // The formula is not at the start, so no apostrophe is added. The semicolon still forces
    // quotes, because a reader that splits at semicolons would otherwise make the formula a cell
    // of its own.
    QTest::newRow("semicolon before a formula") << "Acme;=HYPERLINK(1)" << false << "\"Acme;=HYPERLINK(1)\"";
    QTest::newRow("tab before a formula") << "Acme\t=1+1" << false << "\"Acme\t=1+1\"";
    QTest::newRow("carriage return") << "\rcmd" << false << "\"'\rcmd\"";
    // Text that reads as a number in full keeps its sign without an apostrophe, unlike "-2+3" or a
    // lone minus.
    QTest::newRow("negative amount text stays a number") << "-12.50" << false << "-12.50";
    QTest::newRow("signed exponent text stays a number") << "+1.5e3" << false << "+1.5e3";
    QTest::newRow("negative JSON number") << "-12.5" << true << "-12.5";
    QTest::newRow("minus alone") << "-" << false << "'-";
    QTest::newRow("em dash is no formula") << QStringLiteral("\u2014") << false << QStringLiteral("\u2014");
  }
  void csv_fields() {
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(QString, field);
    QCOMPARE(csv_field(text, number), field);
  }

  void csv_file_layout() {
    // The columns id, supplier_id and Branch_ID are absent from the expected header: internal keys
    // are left out, whatever the case of their letters.
    const ColumnPairs columns{{QStringLiteral("id"), QStringLiteral("Id")},
                              {QStringLiteral("code"), QStringLiteral("Code")},
                              {QStringLiteral("supplier_id"), QStringLiteral("Supplier")},
                              {QStringLiteral("Branch_ID"), QStringLiteral("Branch")},
                              {QStringLiteral("created_at"), QStringLiteral("Created")},
                              {QStringLiteral("due_date"), QStringLiteral("Due, on")},
                              {QStringLiteral("total_amount"), QStringLiteral("Total")},
                              {QStringLiteral("is_active"), QStringLiteral("Active")},
                              {QStringLiteral("notes"), QStringLiteral("Notes")}};
    // 22:30 UTC plus five hours is 03:30 on the next day, so the first record shows 06-Mar-2026,
    // while the plain due date is not shifted. In the second record a null created_at and an
    // absent due_date both become a dash.
    const Json records = Json::parse(R"([
      {"id":7,"code":"INV-1","supplier_id":3,"Branch_ID":4,"created_at":"2026-03-05T22:30:00Z",
       "due_date":"2026-03-31","total_amount":-1250.5,"is_active":true,"notes":"=cmd|' /C calc'!A0"},
      {"code":"INV-2","created_at":null,"total_amount":"0.10","is_active":false,"notes":"two\nlines"}
    ])");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The count covers records, not the header line.
    QCOMPARE(write_records_csv(buffer, records, columns), 2);
    // The file starts with a UTF-8 byte order mark and its lines end in CR LF. A line break inside
    // a field stays a single LF within quotes.
    const QByteArray expected =
        QByteArray("\xEF\xBB\xBF") +
        QStringLiteral(
            "Code,Created,\"Due, on\",Total,Active,Notes\r\n"
            "INV-1,06-Mar-2026 03:30 AM,31 Mar 2026,-1250.5,True,'=cmd|' /C calc'!A0\r\n"
            "INV-2,\u2014,\u2014,0.10,False,\"two\nlines\"\r\n")
            .toUtf8();
    QCOMPARE(buffer.data(), expected);
  }

  void csv_export_replaces_the_file_and_reports_failures() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    // The old content is longer than the new, so writing over it without truncating would leave a
    // visible tail.
    QVERIFY(test_support::write_file(path, "stale content that is longer than the new file\r\n"));
    const ColumnPairs columns{{QStringLiteral("name"), QStringLiteral("Name")}};
    // An empty list still writes the mark and the header, and returns 0.
    QCOMPARE(export_records_csv(Json::array(), columns, path), 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBFName\r\n"));

    // The parent folders do not exist. The export must report that as a ValidationError and leave
    // no file behind.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/export.csv"));
    QVERIFY_THROWS_EXCEPTION(ValidationError, export_records_csv(Json::array(), columns, missing));
    QVERIFY(!QFile::exists(missing));
  }
};

POS_TEST_GUILESS_MAIN(TestListHelpers)
}  // namespace test_list_helpers
#include "test_list_helpers.moc"
