// Lists of values on the substitute server: tenant scoping, search, context filters and pages, from the
// seed lists and from real collections.
#include "support/sandbox_fixture.h"
#include "support/test_main.h"

namespace test_lov_routes {

namespace {

// The demo tenants and users with the seed lists only: other areas' collections would take over lists.
Json lists_seed() {
  const Json demo = SandboxFixture::demo_seed();
  Json seed = Json::object();
  for (const char *key : {"tenants", "users", "lov"}) seed[key] = demo[key];
  return seed;
}

QStringList codes_of(const Json &envelope) {
  QStringList out;
  for (const auto &item : envelope.value("items", Json::array())) out << QString::fromStdString(item.value("code", ""));
  return out;
}

}  // namespace

class TestLovRoutes : public QObject {
  Q_OBJECT
  std::unique_ptr<SandboxFixture> server_;
  QString admin_, owner_;

  Json lov(const QString &token, const std::string &name, const std::string &query) {
    const SandboxReply reply = server_->send("GET", "lov/" + name, Json(), token, query);
    [&] { QCOMPARE(reply.status, 200); }();
    return reply.json();
  }

 private Q_SLOTS:
  void initTestCase() {
    server_ = std::make_unique<SandboxFixture>(lists_seed());
    admin_ = server_->sign_in(demo::admin).access_token;
    owner_ = server_->sign_in(demo::owner).access_token;
    QVERIFY(!admin_.isEmpty() && !owner_.isEmpty());
  }

  void queries_data() {
    QTest::addColumn<bool>("quickmart");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("companies of DEMO, the users' company among them")
        << false << "companies" << "search=&page=1&page_size=20&status=ACTIVE"
        << QStringList{QStringLiteral("DEMO-CO"), QStringLiteral("DEMO-TRD")};
    QTest::newRow("companies of QUICKMART") << true << "companies" << "status=ACTIVE" << QStringList{QStringLiteral("QM-CO")};
    QTest::newRow("branches of QUICKMART") << true << "branches" << "" << QStringList{QStringLiteral("QM-MAIN")};
    QTest::newRow("branches of one company")
        << false << "branches" << "status=ACTIVE&company_code=DEMO-CO"
        << QStringList{QStringLiteral("DEMO-MAIN"), QStringLiteral("DEMO-NORTH"), QStringLiteral("DEMO-WH")};
    QTest::newRow("search in any case") << false << "customers" << "search=FATIMA&status=ACTIVE"
                                        << QStringList{QStringLiteral("CUS-0002")};
    QTest::newRow("search in columns") << false << "customers" << "search=0300-5500003"
                                       << QStringList{QStringLiteral("CUS-0003")};
    QTest::newRow("status narrows") << false << "variants" << "status=ACTIVE&product_code=PRD-0003"
                                    << QStringList{QStringLiteral("PRD-0003-S"), QStringLiteral("PRD-0003-M")};
    QTest::newRow("documents in every status without a status") << false << "purchase_orders"
                                                                << "company_code=DEMO-CO&branch_code=DEMO-MAIN"
                                                                << QStringList{QStringLiteral("DM-PO-00001"),
                                                                               QStringLiteral("DM-PO-00002"),
                                                                               QStringLiteral("DM-PO-00003"),
                                                                               QStringLiteral("DM-PO-00004")};
    QTest::newRow("terminals of a branch") << false << "terminals" << "status=ACTIVE&branch_code=DEMO-NORTH"
                                           << QStringList{QStringLiteral("DEMO-NORTH-T01"), QStringLiteral("DEMO-NORTH-T02")};
    QTest::newRow("shared reference data") << true << "currencies" << "search=pkr" << QStringList{QStringLiteral("PKR")};
    QTest::newRow("unknown list is empty") << false << "no_such_list" << "" << QStringList{};
  }
  void queries() {
    QFETCH(bool, quickmart);
    QFETCH(QString, name);
    QFETCH(QString, query);
    QTEST(codes_of(lov(quickmart ? owner_ : admin_, name.toStdString(), query.toStdString())), "codes");
  }

  void items_have_the_picker_shape() {
    const Json page = lov(admin_, "branches", "search=DEMO-MAIN");
    QCOMPARE(page["items"].size(), size_t(1));
    const Json item = page["items"][0];
    QCOMPARE(QString::fromStdString(item.dump()).count(QStringLiteral("tenant_code")), 0);
    QVERIFY(item["key"].is_string() && !item["key"].get<std::string>().empty());
    QCOMPARE(item["display_value"], Json("DEMO-MAIN \u2014 Main Store"));
    QCOMPARE(item["columns"]["company_code"], Json("DEMO-CO"));
  }

  void open_session_of_a_terminal() {
    const Json terminal = lov(admin_, "terminals", "search=DEMO-MAIN-T01")["items"][0];
    const std::string ref = terminal["key"].get<std::string>();
    QCOMPARE(codes_of(lov(admin_, "pos_sessions", "status=OPEN&terminal_ref=" + ref)),
             QStringList{QStringLiteral("SES-DEMO-MAIN-T01-002")});
    QCOMPARE(codes_of(lov(admin_, "pos_sessions", "status=OPEN&terminal_ref=unknown")), QStringList{});
  }

  void pages() {
    const Json first = lov(admin_, "customers", "status=ACTIVE&page=1&page_size=20");
    const Json second = lov(admin_, "customers", "status=ACTIVE&page=2&page_size=20");
    QCOMPARE(first["total_records"], Json(25));
    QCOMPARE(first["total_pages"], Json(2));
    QCOMPARE(first["items"].size(), size_t(20));
    QCOMPARE(second["items"].size(), size_t(5));
    QVERIFY(!codes_of(second).contains(QStringLiteral("CUS-0007")));  // inactive
  }

  void real_collection_wins() {
    Json seed = lists_seed();
    seed["lov_sources"] = {{"terminals", "pos-terminals"}};
    seed["pos-terminals"] = Json::parse(R"([
      {"reference":"t-new","tenant_code":"DEMO","code":"POS-9","terminal_name":"Pop-up counter","branch_code":"DEMO-MAIN","status":"ACTIVE"},
      {"reference":"t-off","tenant_code":"DEMO","code":"POS-8","terminal_name":"Old counter","branch_code":"DEMO-MAIN","status":"INACTIVE"},
      {"reference":"t-qm","tenant_code":"QUICKMART","code":"POS-1","terminal_name":"QuickMart counter","status":"ACTIVE"}
    ])");
    seed["pos-sessions"] = Json::parse(R"([
      {"reference":"s-1","tenant_code":"DEMO","session_no":"SES-0001","terminal_ref":"t-new","status":"OPEN"}
    ])");
    SandboxFixture server(seed);
    const QString token = server.sign_in(demo::admin).access_token;
    const SandboxReply terminals = server.send("GET", "lov/terminals", Json(), token, "status=ACTIVE&branch_code=DEMO-MAIN");
    QCOMPARE(terminals.status, 200);
    const Json items = terminals.json()["items"];
    QCOMPARE(items.size(), size_t(1));
    QCOMPARE(items[0]["key"], Json("t-new"));
    QCOMPARE(items[0]["display_value"], Json("POS-9 \u2014 Pop-up counter"));
    const SandboxReply sessions = server.send("GET", "lov/pos_sessions", Json(), token, "status=OPEN&terminal_ref=t-new");
    QCOMPARE(codes_of(sessions.json()), QStringList{QStringLiteral("SES-0001")});
  }

  void needs_a_session() { QCOMPARE(server_->send("GET", "lov/companies").status, 401); }
};

POS_TEST_GUILESS_MAIN(TestLovRoutes)
}  // namespace test_lov_routes
#include "test_lov_routes.moc"
