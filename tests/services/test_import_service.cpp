// The import contract over a real server: the catalog and inventory services' requests, the proxy
// that gives the sales service job support, and the texts the import windows show.
#include "api/api_client.h"
#include "services/catalog_service.h"
#include "services/import_service.h"
#include "services/sales_pos_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"

#include <memory>

namespace test_import_service {

using namespace Qt::StringLiterals;

namespace {

// A service whose validate and commit take no mode, as the purchasing service's do not.
class ModelessService : public ImportService {
 public:
  explicit ModelessService(ApiClient &client) : client_(client) {}
  ApiClient &import_client() const override { return client_; }
  Json template_(const QString &) const override { return Json{{"columns", Json::array()}}; }
  // Records the mode it was handed and answers with an empty object, so a test can see what the
  // proxy passed on without any request going out.
  ImportValidation validate_import(const QString &, const Json &, const QString &mode) const override {
    modes.append(mode);
    return Json::object();
  }
  // Appends to the same list as validate_import, so the entries stand in call order: validate
  // first, commit second when a test calls them that way.
  ImportCommitResult commit_import(const QString &, const Json &, const QString &mode) const override {
    modes.append(mode);
    return Json::object();
  }
  // This answer is what the proxy test relies on: with false here, a mode given to the proxy has
  // to arrive as an empty string.
  bool takes_import_mode() const override { return false; }
  // Mutable because the overrides that append to it are const.
  mutable QStringList modes;

 private:
  // A reference, not an owner: the client passed to the constructor must outlive this object.
  ApiClient &client_;
};

}  // namespace

// QObject has to come first among the bases for moc. The second base is private, as is the default
// for a class, and supplies the server, the client and the look-up of the last request.
class TestImportService : public QObject, test_support::SignedInClient {
  Q_OBJECT

 private Q_SLOTS:
  // QTest runs init and cleanup around each test function and around each data row, so start() and
  // stop() pair up for every single row.
  void init() { start(); }
  void cleanup() { stop(); }

  // Validation without a mode posts the bare rows; with one, {"rows", "mode"}. Inventory uses its own paths.
  void validation_bodies_and_paths_data() {
    // The inventory flag picks both the service class and the entity: "locations" when true,
    // "brands" when false. The body is JSON text that is compared character by character.
    QTest::addColumn<bool>("inventory");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("catalog, no mode") << false << QString() << u"catalog/imports/brands/validate"_s
                                      << R"([{"code":"B1","name":"Brand"}])"_ba;
    QTest::newRow("catalog, strict") << false << u"STRICT"_s << u"catalog/imports/brands/validate"_s
                                     << R"({"rows":[{"code":"B1","name":"Brand"}],"mode":"STRICT"})"_ba;
    QTest::newRow("inventory, strict") << true << u"STRICT"_s << u"inventory/imports/locations/validate"_s
                                       << R"({"rows":[{"code":"B1","name":"Brand"}],"mode":"STRICT"})"_ba;
  }
  // Both services are called through a CatalogService pointer, so the inventory route has to come
  // from the object itself and not from the type the caller sees.
  void validation_bodies_and_paths() {
    QFETCH(bool, inventory);
    QFETCH(QString, mode);
    QFETCH(QString, route);
    QFETCH(QByteArray, body);
    std::unique_ptr<CatalogService> service =
        inventory ? std::make_unique<InventoryService>(*client_) : std::make_unique<CatalogService>(*client_);
    // The nested braces give an array holding one object, [{"code":"B1","name":"Brand"}]. One pair
    // of braces fewer would change the shape of the body that is compared below.
    const Json rows = Json::array({{{"code", "B1"}, {"name", "Brand"}}});
    const Json answer = service->validate_import(inventory ? u"locations"_s : u"brands"_s, rows, mode);
    QCOMPARE(answer["new"].get<int>(), 1);
    QCOMPARE(QString::fromStdString(last_request().route), route);
    // Comparing the dumped text also fixes the member order: "rows" stands before "mode", which
    // holds only while Json keeps insertion order instead of sorting its keys.
    QCOMPARE(QString::fromStdString(last_request().json().dump()), QString::fromLatin1(body));
  }

  // Each route is read straight after its own call, because last_request() moves on with the next
  // request.
  void template_follows_the_area() {
    CatalogService catalog(*client_);
    InventoryService inventory(*client_);
    QVERIFY(catalog.template_(u"products"_s)["columns"].is_array());
    QCOMPARE(QString::fromStdString(last_request().route), u"catalog/templates/products"_s);
    QVERIFY(inventory.template_(u"opening-stock"_s)["columns"].is_array());
    QCOMPARE(QString::fromStdString(last_request().route), u"inventory/templates/opening-stock"_s);
  }

  // The job start carries the service's area and "STRICT" for an empty mode; status and the
  // running-job look-up follow it; a server answer without a job gives null.
  void jobs_carry_the_area() {
    InventoryService inventory(*client_);
    QVERIFY(inventory.has_job_support());
    // This look-up has to run before the job is started, since it expects null; the same call
    // further down expects the started job.
    QVERIFY(inventory.active_import_job(u"locations"_s).is_null());
    QCOMPARE(QString::fromStdString(last_request().query), u"entity=locations"_s);

    const Json rows = Json::array({{{"code", "WH-2"}, {"name", "Second Warehouse"}}});
    // The mode is left empty to bring out the "STRICT" default, while the idempotency key must
    // reach the body unchanged.
    const ImportJob job = inventory.start_import_job(u"locations"_s, rows, QString(), u"key-42"_s);
    // The body is copied here because the look-ups below replace the last request.
    const Json body = last_request().json();
    QCOMPARE(
        QString::fromStdString(body.dump()),
        uR"({"area":"inventory","entity":"locations","rows":[{"code":"WH-2","name":"Second Warehouse"}],"mode":"STRICT","idempotency_key":"key-42"})"_s);
    // The reference from the start answer ties the steps together: the running-job look-up must
    // return the same one, and the status route must end with it.
    const QString reference = QString::fromStdString(job["job_reference"].get<std::string>());
    QCOMPARE(QString::fromStdString(
                 inventory.active_import_job(u"locations"_s)["job_reference"].get<std::string>()),
             reference);
    // The first status request after the start still reads RUNNING. It is also the last request
    // made, which is why the next check finds its route.
    QCOMPARE(QString::fromStdString(inventory.import_job_status(reference)["status"].get<std::string>()),
             u"RUNNING"_s);
    QCOMPARE(QString::fromStdString(last_request().route), u"import-jobs/"_s + reference);
  }

  // Covers two sources of failure: a 500 injected for one route, and a 404 the server itself gives
  // for a job reference it does not know. Both must surface as ApiRequestError.
  void failures_are_request_errors() {
    CatalogService catalog(*client_);
    // The fault is tied to method and route, so it has to name exactly the path that validating
    // brands posts to, and it must be set before the call.
    server_->faults().fail("POST", "catalog/imports/brands/validate", 500);
    QVERIFY_THROWS_EXCEPTION(ApiRequestError,
                             catalog.validate_import(u"brands"_s, Json::array(), u"STRICT"_s));
    // A plain try block is used here because the status code has to be read from the caught error.
    // QFAIL after the call catches the case where nothing is thrown.
    try {
      catalog.import_job_status(u"no-such-job"_s);
      QFAIL("no error");
    } catch (const ApiRequestError &error) {
      // The status code is an optional, so an error without one would fail this comparison as
      // well.
      QCOMPARE(error.status_code(), std::optional<int>(404));
    }
  }

  // The sales service's customer import gains job support under the area "customers"; its own
  // validation still gets the dialog's mode. A service without modes gets none.
  void proxy_adds_jobs_and_passes_the_mode_only_when_taken() {
    SalesPosService sales(*client_);
    ImportJobServiceProxy proxy(sales, u"customers"_s);
    // The two checks belong together: the wrapped service has no job support of its own, so the
    // support seen on the proxy must be the proxy's addition.
    QVERIFY(!sales.has_job_support());
    QVERIFY(proxy.has_job_support());
    // Compares addresses, not contents: the proxy must hand out the very client the sales service
    // uses, so that both share one sign-in.
    QVERIFY(&proxy.import_client() == client_.get());
    // The customer template gives its columns as an object, while the catalog and inventory
    // templates above give an array. The proxy passes the answer through in the shape the wrapped
    // service delivers.
    QVERIFY(proxy.template_(u"customers"_s)["columns"].is_object());
    QCOMPARE(QString::fromStdString(last_request().route), u"customer-imports/template"_s);

    const Json rows = Json::array({{{"customer_code", "CUS-9001"}, {"customer_name", "Sana Iqbal"}}});
    // The mode differs from the "STRICT" default on purpose, so a proxy that dropped it or put in
    // the default would be noticed.
    proxy.validate_import(u"customers"_s, rows, u"CREATE_OR_UPDATE"_s);
    QCOMPARE(last_request().json()["mode"].get<std::string>(), std::string("CREATE_OR_UPDATE"));
    const ImportJob job = proxy.start_import_job(u"customers"_s, rows, QString(), u"k-cus"_s);
    QCOMPARE(last_request().json()["area"].get<std::string>(), std::string("customers"));
    QCOMPARE(last_request().json()["mode"].get<std::string>(), std::string("STRICT"));
    const QString reference = QString::fromStdString(job["job_reference"].get<std::string>());
    // Starting from an empty object makes value("status", "") return "", so at least one poll is
    // made. The limit of eight keeps a job that does not finish from hanging the test. There is no
    // wait between polls, so the job has to complete within eight requests.
    Json status = Json::object();
    for (int i = 0; i < 8 && status.value("status", "") != "COMPLETED"; ++i)
      status = proxy.import_job_status(reference);
    QCOMPARE(status["created_rows"].get<int>(), 1);
    // Reads the customer back through the ordinary list, which shows that the job stored the row
    // and did not merely count it.
    const Json listed = sales.list(u"customers"_s, u"CUS-9001"_s);
    QCOMPARE(listed["items"][0]["name"].get<std::string>(), std::string("Sana Iqbal"));

    // The same proxy around a service without modes: "STRICT" goes in twice and an empty string
    // must come out twice. QString equality treats null and empty alike, so either one passes.
    ModelessService modeless(*client_);
    ImportJobServiceProxy purchasing(modeless, u"purchasing"_s);
    purchasing.validate_import(u"suppliers"_s, rows, u"STRICT"_s);
    purchasing.commit_import(u"suppliers"_s, rows, u"STRICT"_s);
    QCOMPARE(modeless.modes, (QStringList{QString(), QString()}));
  }

  // The LL suffixes matter: QTest checks the type of each value against its column, and a plain
  // int does not match qlonglong.
  void digits_are_grouped_data() {
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("small") << 0LL << u"0"_s;
    QTest::newRow("three digits") << 999LL << u"999"_s;
    QTest::newRow("thousands") << 1234LL << u"1,234"_s;
    QTest::newRow("millions") << 1234567LL << u"1,234,567"_s;
    // The sign must not count as a digit when the groups are formed: -10000 gives "-10,000".
    QTest::newRow("negative") << -10000LL << u"-10,000"_s;
  }
  void digits_are_grouped() {
    QFETCH(qlonglong, value);
    QFETCH(QString, text);
    QCOMPARE(import_texts::group_digits(value), text);
  }

  // A job's counts as whole numbers: a count no 64-bit integer holds is no count.
  void job_counts_data() {
    // The value is JSON text, so that each row can choose the kind of number the parser produces:
    // signed, unsigned, floating or a quoted string.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qlonglong>("count");
    QTest::newRow("whole") << QByteArray("42") << 42LL;
    QTest::newRow("fraction dropped") << QByteArray("12.7") << 12LL;
    QTest::newRow("text") << QByteArray(R"("17")") << 17LL;
    QTest::newRow("1e300") << QByteArray("1e300") << 0LL;
    QTest::newRow("-1e300") << QByteArray("-1e300") << 0LL;
    QTest::newRow("1e300 as text") << QByteArray(R"("1e300")") << 0LL;
    // The largest signed 64-bit value is about 9.223e18, so 9.3e18 is just too large and must read
    // as 0 instead of being cast.
    QTest::newRow("just past the range") << QByteArray("9.3e18") << 0LL;
    // This parses as an unsigned integer. A plain cast to signed would give -1, but the expected
    // count is 0.
    QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << 0LL;
    // The upper limit itself is still a valid count. A detour through double would round it up to
    // 9223372036854775808, which no longer fits, so integers have to be read as integers.
    QTest::newRow("largest signed") << QByteArray("9223372036854775807") << 9223372036854775807LL;
  }
  void job_counts() {
    QFETCH(QByteArray, value);
    QFETCH(qlonglong, count);
    const Json job{{"processed_rows", Json::parse(value.toStdString())}};
    QCOMPARE(import_texts::whole_number(job, "processed_rows"), count);
  }

  // Minutes do not roll over into hours: 65 * 60 + 7 = 3907 seconds reads 65:07, and 7500 seconds
  // reads 125:00 with three digits.
  void elapsed_clock_data() {
    QTest::addColumn<qlonglong>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("nine seconds") << 9LL << u"Elapsed: 00:09"_s;
    QTest::newRow("past an hour") << qlonglong(65 * 60 + 7) << u"Elapsed: 65:07"_s;
    QTest::newRow("past 99 minutes") << qlonglong(125 * 60) << u"Elapsed: 125:00"_s;
  }
  void elapsed_clock() {
    QFETCH(qlonglong, seconds);
    QFETCH(QString, text);
    QCOMPARE(import_texts::elapsed_text(seconds), text);
  }

  void job_texts_data() {
    QTest::addColumn<QByteArray>("job");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("counters");
    // An empty current_stage counts as no stage, and with no status either the text falls back to
    // "Running". Absent counters read 0.
    QTest::newRow("no status is running")
        << R"({"current_stage":""})"_ba << u"Running"_s
        << u"Processed: 0 / 0\nCreated: 0\nExisting / Skipped: 0\nFailed: 0"_s;
    // Existing and skipped rows share one figure, the larger of the two: 10 and 4 show 10, not 14.
    QTest::newRow("queued, the larger of existing and skipped")
        << R"({"status":"QUEUED","processed_rows":1234567,"total_rows":2000000,"existing_rows":10,"skipped_rows":4})"_ba
        << u"Queued"_s
        << u"Processed: 1,234,567 / 2,000,000\nCreated: 0\nExisting / Skipped: 10\nFailed: 0"_s;
    // A stage sent by the server is shown as it stands in place of a text made from the status,
    // and a null counter reads 0 like an absent one.
    QTest::newRow("server stage, null counters")
        << R"({"status":"RUNNING","current_stage":"Importing rows","created_rows":null,"failed_rows":3})"_ba
        << u"Importing rows"_s << u"Processed: 0 / 0\nCreated: 0\nExisting / Skipped: 0\nFailed: 3"_s;
  }
  void job_texts() {
    QFETCH(QByteArray, job);
    QFETCH(QString, stage);
    QFETCH(QString, counters);
    const Json record = Json::parse(job.toStdString());
    QCOMPARE(import_texts::stage_text(record), stage);
    QCOMPARE(import_texts::counters_text(record), counters);
  }

  // An error summary without a message falls back to the fixed rollback text. In the running text,
  // a whole percentage shows no decimals (25%), a fraction keeps them (12.5%), and missing row
  // counts read 0.
  void failure_and_running_texts() {
    QCOMPARE(import_texts::failure_message(Json{{"error_summary", Json::object()}}),
             u"Import failed. The transaction was rolled back."_s);
    QCOMPARE(import_texts::failure_message(Json{{"error_summary", {{"message", "Row 9 is bad."}}}}),
             u"Row 9 is bad."_s);
    QCOMPARE(import_texts::running_job_text(Json{{"status", "RUNNING"},
                                                 {"processed_rows", 2500},
                                                 {"total_rows", 10000},
                                                 {"percent_complete", 25}}),
             u"An import is currently running. Processed: 2,500 / 10,000 (25%)."_s);
    QCOMPARE(import_texts::running_job_text(Json{{"status", "QUEUED"}, {"percent_complete", 12.5}}),
             u"An import is currently running. Processed: 0 / 0 (12.5%)."_s);
    // A queued job already counts as running. A null answer, which is what the look-up gives when
    // there is no job, must be accepted and count as not running.
    QVERIFY(import_texts::job_is_running(Json{{"status", "QUEUED"}}));
    QVERIFY(!import_texts::job_is_running(Json{{"status", "COMPLETED"}}));
    QVERIFY(!import_texts::job_is_running(Json()));
  }

  // total_rows, else row_count, else the rows read; new, else the rows read when there are no errors.
  void summary_numbers_data() {
    // Each row is worked out with 12 rows read, the number that summary_numbers passes in.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing but rows read")
        << "{}"_ba << u"Total Rows: 12   New: 12   Existing: 0   Will Update: 0   Will Skip: 0   Errors: 0"_s;
    QTest::newRow("server's new wins")
        << R"({"new":3})"_ba
        << u"Total Rows: 12   New: 3   Existing: 0   Will Update: 0   Will Skip: 0   Errors: 0"_s;
    // row_count 11 replaces the 12 rows read. Because there are two errors and no "new" member,
    // New becomes 0; it is not worked out as 11 - 2.
    QTest::newRow("row_count, errors")
        << R"({"row_count":11,"errors":[{"row":2},{"row":5}]})"_ba
        << u"Total Rows: 11   New: 0   Existing: 0   Will Update: 0   Will Skip: 0   Errors: 2"_s;
    // total_rows wins over row_count, here 12 over 1.
    QTest::newRow("all members")
        << R"({"total_rows":12,"row_count":1,"new":5,"existing":7,"will_update":6,"will_skip":1})"_ba
        << u"Total Rows: 12   New: 5   Existing: 7   Will Update: 6   Will Skip: 1   Errors: 0"_s;
  }
  void summary_numbers() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    QCOMPARE(
        import_texts::summary_text(import_texts::validation_summary(Json::parse(answer.toStdString()), 12)),
        text);
  }

  // The cells stand in the order row, label, action, result, message. A cell with no matching
  // member in the entry is an empty string.
  void detail_cells_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("plan line") << R"({"row":4,"entity":"PRD-1","action":"CREATE","result":"READY"})"_ba
                               << QStringList{u"4"_s, u"PRD-1"_s, u"CREATE"_s, u"READY"_s, QString()};
    // A problem line reuses the plan columns: the field name goes under action as a title
    // ("customer_code" gives "Customer Code"), the problem under result, and how_to_fix takes the
    // message cell ahead of "message".
    QTest::newRow("problem line")
        << R"({"row":"7","customer":"Ali","field":"customer_code","problem":"Missing","how_to_fix":"Fill it","message":"m"})"_ba
        << QStringList{u"7"_s, u"Ali"_s, u"Customer Code"_s, u"Missing"_s, u"Fill it"_s};
    // With both brand and category present the label is the brand, so the order in which label
    // members are tried matters.
    QTest::newRow("message only, label order")
        << R"({"brand":"B","category":"C","message":"Saved"})"_ba
        << QStringList{QString(), u"B"_s, QString(), QString(), u"Saved"_s};
  }
  void detail_cells() {
    QFETCH(QByteArray, entry);
    QFETCH(QStringList, cells);
    const auto c = import_texts::detail_cells(Json::parse(entry.toStdString()));
    QCOMPARE((QStringList{c.row, c.label, c.action, c.result, c.message}), cells);
  }

  // The error workbook lies in the source's folder and ends in .xlsx whatever the source's type.
  // Just the last suffix is cut, in any case of letters: "price.list.XLSX" keeps "price.list".
  void names_beside_the_source() {
    QCOMPARE(import_texts::error_workbook_path(u"/data/in/stock.csv"_s), u"/data/in/stock-errors.xlsx"_s);
    QCOMPARE(import_texts::error_workbook_path(u"/data/in/price.list.XLSX"_s),
             u"/data/in/price.list-errors.xlsx"_s);
    // A title without a plural ending must come back unchanged, as "Opening Stock" does.
    QCOMPARE(import_texts::singular_title(u"Products"_s), u"Product"_s);
    QCOMPARE(import_texts::singular_title(u"Opening Stock"_s), u"Opening Stock"_s);
    // The server's "rejected" count is shown as Failed, and counts absent from the answer read 0.
    QCOMPARE(import_texts::commit_text(Json{{"created", 2}, {"rejected", 1}}),
             u"Import Complete\n\nCreated: 2\nUpdated: 0\nSkipped: 0\nFailed: 1"_s);
  }
};

POS_TEST_GUILESS_MAIN(TestImportService)
}  // namespace test_import_service
#include "test_import_service.moc"
