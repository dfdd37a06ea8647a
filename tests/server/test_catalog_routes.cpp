// Catalog and inventory lists on the substitute server: the master-data lists, the inquiries over the
// counter's own batches and serials, and the opening-stock life cycle with its reasons.
#include "support/sandbox_fixture.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

class TestCatalogRoutes : public QObject {
  Q_OBJECT
  std::unique_ptr<SandboxFixture> server_;
  QString admin_;

  SandboxReply send(const std::string &method, const std::string &path, const Json &body = Json(),
                    const std::string &query = std::string()) {
    return server_->send(method, path, body, admin_, query);
  }
  std::string opening_ref(const std::string &status) {
    const Json page = send("GET", "inventory/opening-stock", Json(), "page_size=100&status=" + status).json();
    return page["items"].empty() ? std::string() : page["items"][0]["reference"].get<std::string>();
  }

 private Q_SLOTS:
  void init() {
    server_ = std::make_unique<SandboxFixture>();
    admin_ = server_->sign_in(demo::admin).access_token;
    QVERIFY(!admin_.isEmpty());
  }
  void cleanup() { server_.reset(); }

  void every_list_answers_a_page_data() {
    QTest::addColumn<QString>("path");
    for (const char *path : {"catalog/categories", "catalog/brands", "catalog/units", "catalog/unit-conversions",
                             "catalog/attributes", "catalog/attribute-values", "catalog/products", "catalog/variants",
                             "catalog/barcodes", "catalog/price-lists", "inventory/locations", "inventory/opening-stock",
                             "inventory/stock/balances", "inventory/stock/ledger", "inventory/batches",
                             "inventory/serials", "inventory/reorder"})
      QTest::newRow(path) << QString::fromLatin1(path);
  }
  void every_list_answers_a_page() {
    QFETCH(QString, path);
    const SandboxReply reply = send("GET", path.toStdString(), Json(), "search=&page=1&page_size=20");
    QCOMPARE(reply.status, 200);
    const Json page = reply.json();
    QVERIFY(page["items"].is_array() && !page["items"].empty());
    QVERIFY(page.value("total_records", 0) >= static_cast<int>(page["items"].size()));
  }

  // The inquiries read the counter's stock: a serial sold at the counter reads SOLD here.
  void serials_carry_their_codes_and_the_counters_status() {
    const Json page = send("GET", "inventory/serials", Json(), "search=X1-1001").json();
    QCOMPARE(page["items"].size(), std::size_t(1));
    const Json serial = page["items"][0];
    QCOMPARE(serial["product_code"].get<std::string>(), std::string("PRD-PHONE"));
    const std::string ref = serial["reference"].get<std::string>();
    server_->store().write([&](Json &doc) {
      for (Json &s : doc["stock-serials"])
        if (s["reference"] == ref) s["status"] = "SOLD";
    });
    const Json detail = send("GET", "inventory/serials/" + ref).json();
    QCOMPARE(detail["status"].get<std::string>(), std::string("SOLD"));
    QVERIFY(!detail.contains("tenant_code"));
    QCOMPARE(send("GET", "inventory/batches", Json(), "search=MILK-2601").json()["items"][0]["product_code"],
             Json("PRD-MILK"));
  }

  // DRAFT to POSTED one step at a time; an action out of turn is refused; reject and cancel need a reason.
  void opening_stock_life_cycle() {
    const std::string ref = opening_ref("DRAFT");
    QVERIFY(!ref.empty());
    const std::string base = "inventory/opening-stock/" + ref + "/";
    QCOMPARE(send("POST", base + "post", Json::object()).status, 409);
    QCOMPARE(send("POST", base + "submit", Json::object()).json()["status"], Json("SUBMITTED"));
    QCOMPARE(send("POST", base + "reject", Json{{"reason", nullptr}}).status, 422);
    QCOMPARE(send("POST", base + "approve", Json{{"reason", nullptr}}).json()["status"], Json("APPROVED"));
    const Json posted = send("POST", base + "post", Json::object()).json();
    QCOMPARE(posted["status"], Json("POSTED"));
    QVERIFY(!posted.value("posted_on", "").empty());
    QCOMPARE(send("POST", base + "cancel", Json{{"reason", "Counted twice"}}).json()["status"], Json("CANCELLED"));
    QCOMPARE(send("POST", base + "cancel", Json{{"reason", "again"}}).status, 409);
  }

  void dashboard_needs_its_code() {
    const QString cashier = server_->sign_in(demo::cashier).access_token;
    QCOMPARE(server_->send("GET", "catalog/dashboard", Json(), cashier).status, 403);
    QCOMPARE(send("GET", "catalog/dashboard").json()["active_brands"].is_number(), true);
  }
};

POS_TEST_GUILESS_MAIN(TestCatalogRoutes)
#include "test_catalog_routes.moc"
