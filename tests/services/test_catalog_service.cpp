// The catalog and inventory services against the substitute server: each operation's method, path,
// query and body as the server received them.
#include "api/api_client.h"
#include "services/catalog_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"

#include <functional>
#include <memory>

namespace test_catalog_service {

using namespace Qt::StringLiterals;

namespace {
using CatalogCall = std::function<Json(CatalogService &)>;
}

// Sends catalog and inventory calls through one test body and compares what the server recorded.
// The fixture supplies just the signed-in client and the server, so each test builds its own
// service on client_. The inventory column decides whether that is an InventoryService or a
// CatalogService, and the call sees either through a CatalogService reference. The remaining tests
// cover what the table cannot show: the multipart upload, the null for an absent job and the
// dashboard's figures.
class TestCatalogService : public QObject, test_support::SignedInClient {
  Q_OBJECT

 private Q_SLOTS:
  void init() { start(); }
  void cleanup() { stop(); }

  // "-" as body: none at all.
  void requests_data() {
    // Matters where the service itself puts the area into the request, as for imports, import jobs
    // and templates. For list and action the caller passes the path with its area, such as
    // "inventory/serials".
    QTest::addColumn<bool>("inventory");
    QTest::addColumn<CatalogCall>("call");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("body");
    QTest::newRow("dashboard") << false << CatalogCall([](CatalogService &s) { return s.dashboard(); })
                               << u"GET"_s << u"catalog/dashboard"_s << QString() << u"-"_s;
    // False and 0 are real filter values and must reach the server, while null and an empty string
    // mean no filter. The kept filters follow search and paging in the order given, and the page
    // number is called "page" here.
    QTest::newRow("list, 0 and false kept, null and empty dropped")
        << false << CatalogCall([](CatalogService &s) {
             return s.list(u"catalog/products"_s, QString(), 2, 20,
                           Json{{"track_stock", false},
                                {"priority", 0},
                                {"brand_code", nullptr},
                                {"category_code", ""}});
           })
        << u"GET"_s << u"catalog/products"_s << u"search=&page=2&page_size=20&track_stock=false&priority=0"_s
        << u"-"_s;
    QTest::newRow("list keeps the search as typed")
        << true << CatalogCall([](CatalogService &s) { return s.list(u"inventory/serials"_s, u" x1 "_s); })
        << u"GET"_s << u"inventory/serials"_s << u"search=%20x1%20&page=1&page_size=20"_s << u"-"_s;
    // Leaving out the values sends an empty object, not an empty body, so the expected body is
    // "{}" and not the "-" marker.
    QTest::newRow("action without values posts {}") << false << CatalogCall([](CatalogService &s) {
      return s.action(u"catalog/brands"_s, u"re8dbf20024fd522a8f89472d"_s, u"deactivate"_s);
    }) << u"POST"_s << u"catalog/brands/re8dbf20024fd522a8f89472d/deactivate"_s
                                                    << QString() << u"{}"_s;
    // The values passed as the last argument become the body as they are.
    QTest::newRow("inventory action with a reason") << true << CatalogCall([](CatalogService &s) {
      return s.action(u"inventory/locations"_s, u"r548a4dc033578538bf550aac"_s, u"deactivate"_s,
                      Json{{"reason", "Closed"}});
    }) << u"POST"_s << u"inventory/locations/r548a4dc033578538bf550aac/deactivate"_s
                                                    << QString() << uR"({"reason":"Closed"})"_s;
    QTest::newRow("variant editor") << false << CatalogCall([](CatalogService &s) {
      return s.product_variant_editor(u"r5dd877142e885feb5dd92281"_s);
    }) << u"GET"_s << u"catalog/products/r5dd877142e885feb5dd92281/variant-editor-data"_s
                                    << QString() << u"-"_s;
    QTest::newRow("remove image") << false << CatalogCall([](CatalogService &s) {
      return s.remove_product_image(u"r5dd877142e885feb5dd92281"_s);
    }) << u"DELETE"_s << u"catalog/products/r5dd877142e885feb5dd92281/image"_s
                                  << QString() << u"-"_s;
    // Without a mode the list of rows is the whole body.
    QTest::newRow("validate, bare list") << false << CatalogCall([](CatalogService &s) {
      return s.validate_import(u"brands"_s, Json::array({{{"code", "B1"}}}));
    }) << u"POST"_s << u"catalog/imports/brands/validate"_s
                                         << QString() << uR"([{"code":"B1"}])"_s;
    // Giving a mode changes the body's shape: the list moves under "rows" with "mode" beside it.
    // The short name "locations" is expanded to the inventory import route by the service.
    QTest::newRow("validate, rows and mode") << true << CatalogCall([](CatalogService &s) {
      return s.validate_import(u"locations"_s, Json::array({{{"code", "L1"}}}), u"STRICT"_s);
    }) << u"POST"_s << u"inventory/imports/locations/validate"_s
                                             << QString() << uR"({"rows":[{"code":"L1"}],"mode":"STRICT"})"_s;
    // Jobs of both areas share one route, so the area travels in the body. The empty mode is sent
    // as STRICT, and the last argument becomes the idempotency_key.
    QTest::newRow("job, empty mode is STRICT, inventory area")
        << true << CatalogCall([](CatalogService &s) {
             return s.start_import_job(u"locations"_s, Json::array({{{"code", "L9"}, {"name", "Nine"}}}),
                                       QString(), u"k-1"_s);
           })
        << u"POST"_s << u"import-jobs"_s << QString()
        << uR"({"area":"inventory","entity":"locations","rows":[{"code":"L9","name":"Nine"}],"mode":"STRICT","idempotency_key":"k-1"})"_s;
    // The method's name ends in an underscore because "template" is a C++ keyword.
    QTest::newRow("inventory template")
        << true << CatalogCall([](CatalogService &s) { return s.template_(u"opening-stock"_s); }) << u"GET"_s
        << u"inventory/templates/opening-stock"_s << QString() << u"-"_s;
  }
  void requests() {
    QFETCH(bool, inventory);
    QFETCH(CatalogCall, call);
    QFETCH(QString, method);
    QFETCH(QString, route);
    QFETCH(QString, query);
    QFETCH(QString, body);
    // Answers the editor and image routes with an empty object, so that these rows depend on the
    // request and not on the server's products. [^/]+ stands for the reference, a single segment.
    server_->faults().fail("*", "catalog/products/[^/]+/(variant-editor-data|image)", 200, Json::object());
    // Both branches must end up as the same pointer type, which works because InventoryService
    // derives from CatalogService.
    std::unique_ptr<CatalogService> service =
        inventory ? std::make_unique<InventoryService>(*client_) : std::make_unique<CatalogService>(*client_);
    call(*service);
    const RecordedRequest r = last_request();
    QCOMPARE(QString::fromStdString(r.method), method);
    QCOMPARE(QString::fromStdString(r.route), route);
    QCOMPARE(QString::fromStdString(r.query), query);
    // JSON bodies are compared after parsing and dumping, so spacing is ignored but key order is
    // not: the job row expects "area" first and "idempotency_key" last.
    if (body == u"-"_s)
      QCOMPARE(QString::fromStdString(r.body), QString());
    else
      QCOMPARE(QString::fromStdString(Json::parse(r.body).dump()), body);
  }

  // The image goes up as a multipart form, not as JSON.
  void upload_is_one_file_part() {
    server_->faults().fail("POST", "catalog/products/[^/]+/image", 200, Json{{"version", 4}});
    CatalogService service(*client_);
    // The length is passed explicitly: one byte for \x89 and nine for "PNG-bytes" make 10, without
    // the terminating zero.
    const Json answer = service.upload_product_image(u"rp1"_s, u"shirt.png"_s,
                                                     QByteArray("\x89PNG-bytes", 10), u"image/png"_s);
    // The version from the canned reply shows that the upload's answer is parsed and handed back
    // to the caller.
    QCOMPARE(answer.value("version", 0), 4);
    const RecordedRequest r = last_request();
    QVERIFY(QString::fromStdString(r.header("Content-Type")).startsWith(u"multipart/form-data"_s));
    // The server reads the parts as files, so the body itself is not kept: the form's type tells.
    QVERIFY(QString::fromStdString(r.header("Content-Type")).contains(u"boundary="_s));
    QVERIFY(!r.has_header("Content-Type") || r.header("Content-Type").find("json") == std::string::npos);
  }

  // The reply is a 200 with an empty object, which is valid JSON and not null. The service turns
  // it into null, so a caller can tell "no job" with a single is_null check.
  void active_job_is_null_without_a_job() {
    server_->faults().fail("GET", "import-jobs/active", 200, Json::object());
    QVERIFY(CatalogService(*client_).active_import_job(u"brands"_s).is_null());
  }

  // The dashboard counts come from the store: six keys, all numbers.
  void dashboard_counts() {
    const Json counts = CatalogService(*client_).dashboard();
    // The check for the key has to come first: reading an absent key from a const Json is
    // undefined behaviour. The key doubles as the failure message, naming the count that is wrong.
    for (const char *key : {"active_products", "active_categories", "active_brands", "active_units",
                            "active_price_lists", "tracked_products"})
      QVERIFY2(counts.contains(key) && counts[key].is_number(), key);
    // These figures depend on the server's sample data: products need only number more than 5, but
    // adding or removing an active price list breaks the exact 2.
    QVERIFY(counts["active_products"].get<int>() > 5);
    QCOMPARE(counts["active_price_lists"].get<int>(), 2);
  }
};

POS_TEST_GUILESS_MAIN(TestCatalogService)
}  // namespace test_catalog_service
#include "test_catalog_service.moc"
