// Lists of values on the substitute server: tenant scoping, search, context filters and pages, from the
// seed lists and from real collections; who may read each list.
#include "sandbox_lov.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_server.h"
#include "support/test_main.h"

#include <set>

namespace test_lov_routes {

namespace {

// The demo tenants and users with the seed lists only: other areas' collections would take over lists.
Json lists_seed() {
  // The const subscript on this JSON type has no defined result for a missing key, so the demo
  // seed must carry all three members named below. Tenants and users stay in because initTestCase
  // signs in as two of them.
  const Json demo = SandboxFixture::demo_seed();
  Json seed = Json::object();
  for (const char *key : {"tenants", "users", "lov"}) seed[key] = demo[key];
  return seed;
}

using test_support::codes_of;

}  // namespace

// The slots that only read the seed lists share one server built in initTestCase. The others build
// their own, either because they need a different seed or because they start from the fixture's
// default one. None of the shared slots writes, so their order does not matter.
class TestLovRoutes : public QObject {
  Q_OBJECT
  std::unique_ptr<SandboxFixture> server_;
  // Tokens of users in two tenants: admin_ reads as DEMO, owner_ as QUICKMART. The same list name
  // must give different codes for each, unless it is shared reference data.
  QString admin_, owner_;

  Json lov(const QString &token, const std::string &name, const std::string &query) {
    const SandboxReply reply = server_->send("GET", "lov/" + name, Json(), token, query);
    // QCOMPARE leaves its function with a bare return on failure, which would not compile in one
    // that returns Json, so the lambda takes that return. A failed status is recorded, but this
    // helper still goes on to parse the reply.
    [&] { QCOMPARE(reply.status, 200); }();
    return reply.json();
  }

 private Q_SLOTS:
  void initTestCase() {
    server_ = std::make_unique<SandboxFixture>(lists_seed());
    admin_ = server_->sign_in(demo::admin).access_token;
    owner_ = server_->sign_in(demo::owner).access_token;
    // When initTestCase fails, Qt Test runs none of the slots, so a failed sign-in shows up here
    // once and not as a 401 in each of them.
    QVERIFY(!admin_.isEmpty() && !owner_.isEmpty());
  }

  // The codes are compared as a QStringList, so a row fixes their order as well as which ones come
  // back.
  void queries_data() {
    QTest::addColumn<bool>("quickmart");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("companies of DEMO, the users' company among them")
        << false << "companies"
        << "search=&page=1&page_size=20&status=ACTIVE"
        << QStringList{QStringLiteral("DEMO-CO"), QStringLiteral("DEMO-TRD")};
    QTest::newRow("companies of QUICKMART") << true << "companies"
                                            << "status=ACTIVE" << QStringList{QStringLiteral("QM-CO")};
    QTest::newRow("branches of QUICKMART") << true << "branches"
                                           << "" << QStringList{QStringLiteral("QM-MAIN")};
    QTest::newRow("branches of one company")
        << false << "branches"
        << "status=ACTIVE&company_code=DEMO-CO"
        << QStringList{QStringLiteral("DEMO-MAIN"), QStringLiteral("DEMO-NORTH"), QStringLiteral("DEMO-WH")};
    QTest::newRow("search in any case")
        << false << "customers"
        << "search=FATIMA&status=ACTIVE" << QStringList{QStringLiteral("CUS-0002")};
    QTest::newRow("search in columns") << false << "customers"
                                       << "search=0300-5500003" << QStringList{QStringLiteral("CUS-0003")};
    QTest::newRow("status narrows") << false << "variants"
                                    << "status=ACTIVE&product_code=PRD-0003"
                                    << QStringList{QStringLiteral("PRD-0003-S"),
                                                   QStringLiteral("PRD-0003-M")};
    // The query leaves the status out on purpose: sending one would narrow the list, as the
    // variants row above shows.
    QTest::newRow("documents in every status without a status")
        << false << "purchase_orders"
        << "company_code=DEMO-CO&branch_code=DEMO-MAIN"
        << QStringList{QStringLiteral("DM-PO-00001"), QStringLiteral("DM-PO-00002"),
                       QStringLiteral("DM-PO-00003"), QStringLiteral("DM-PO-00004")};
    QTest::newRow("terminals of a branch")
        << false << "terminals"
        << "status=ACTIVE&branch_code=DEMO-NORTH"
        << QStringList{QStringLiteral("DEMO-NORTH-T01"), QStringLiteral("DEMO-NORTH-T02")};
    // Asked by the QUICKMART user, and in lower case, to show that this list is not tied to DEMO.
    QTest::newRow("shared reference data") << true << "currencies"
                                           << "search=pkr" << QStringList{QStringLiteral("PKR")};
    // The extra member must be ignored, neither refused nor applied, so the expected codes are the
    // same three as in the row for one company.
    QTest::newRow("a member the picker does not send narrows nothing")
        << false << "branches"
        << "status=ACTIVE&company_code=DEMO-CO&branch_type=WAREHOUSE"
        << QStringList{QStringLiteral("DEMO-MAIN"), QStringLiteral("DEMO-NORTH"), QStringLiteral("DEMO-WH")};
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
    // Searching the dumped text finds the member at any depth, inside columns too, where a check
    // of the top-level keys would miss it.
    QCOMPARE(QString::fromStdString(item.dump()).count(QStringLiteral("tenant_code")), 0);
    QVERIFY(item["key"].is_string() && !item["key"].get<std::string>().empty());
    QCOMPARE(item["display_value"], Json("DEMO-MAIN \u2014 Main Store"));
    QCOMPARE(item["columns"]["company_code"], Json("DEMO-CO"));
  }

  void open_session_of_a_terminal() {
    // The key of an item in one list is the filter value for another: what the terminals list
    // gives as key is sent back as terminal_ref.
    const Json terminal = lov(admin_, "terminals", "search=DEMO-MAIN-T01")["items"][0];
    const std::string ref = terminal["key"].get<std::string>();
    QCOMPARE(codes_of(lov(admin_, "pos_sessions", "status=OPEN&terminal_ref=" + ref)),
             QStringList{QStringLiteral("SES-DEMO-MAIN-T01-002")});
    // An unknown terminal gives a 200 with no items; falling back to the unfiltered sessions would
    // fail here.
    QCOMPARE(codes_of(lov(admin_, "pos_sessions", "status=OPEN&terminal_ref=unknown")), QStringList{});
  }

  void pages() {
    const Json first = lov(admin_, "customers", "status=ACTIVE&page=1&page_size=20");
    const Json second = lov(admin_, "customers", "status=ACTIVE&page=2&page_size=20");
    // The 25 matching records at 20 a page make two pages, 20 items and then 5; total_records
    // counts the matches, not the items on the page.
    QCOMPARE(first["total_records"], Json(25));
    QCOMPARE(first["total_pages"], Json(2));
    QCOMPARE(first["items"].size(), size_t(20));
    QCOMPARE(second["items"].size(), size_t(5));
    QVERIFY(!codes_of(second).contains(QStringLiteral("CUS-0007")));  // inactive
  }

  void real_collection_wins() {
    Json seed = lists_seed();
    // Maps a list name to the store member that serves it. Of the three terminals below, t-off
    // falls out by its status and t-qm belongs to another tenant (it has no branch_code either),
    // which leaves t-new.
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
    const SandboxReply terminals =
        server.send("GET", "lov/terminals", Json(), token, "status=ACTIVE&branch_code=DEMO-MAIN");
    QCOMPARE(terminals.status, 200);
    const Json items = terminals.json()["items"];
    QCOMPARE(items.size(), size_t(1));
    QCOMPARE(items[0]["key"], Json("t-new"));
    QCOMPARE(items[0]["display_value"], Json("POS-9 \u2014 Pop-up counter"));
    const SandboxReply sessions =
        server.send("GET", "lov/pos_sessions", Json(), token, "status=OPEN&terminal_ref=t-new");
    QCOMPARE(codes_of(sessions.json()), QStringList{QStringLiteral("SES-0001")});
  }

  void needs_a_session() { QCOMPARE(server_->send("GET", "lov/companies").status, 401); }

  // Only the declared lists exist: neither a store member nor a list no picker shows is one.
  void unknown_lists_are_not_found_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("the tenants of the server") << "tenants";
    QTest::newRow("the raw users") << "password_hash";
    QTest::newRow("a list no picker shows") << "unit_conversions";
    QTest::newRow("no such list") << "no_such_list";
  }
  void unknown_lists_are_not_found() {
    QFETCH(QString, name);
    SandboxFixture server;
    const QString admin = server.sign_in(demo::admin).access_token;
    // Asked as the admin and expected to be 404, so the name itself is unknown; a 403 would mean
    // that the list exists but is closed to this user.
    QCOMPARE(server.send("GET", "lov/" + name.toStdString(), Json(), admin).status, 404);
  }

  // As the cashier, every declared list answers as the list route of its records does; the lists of the
  // working context offer the cashier its own company and branch only, and reference data is open.
  void every_list_asks_the_permission_of_its_records() {
    SandboxFixture server;
    const QString cashier = server.sign_in(demo::cashier).access_token;
    const Json profile = server.send("GET", "auth/me", Json(), cashier).json();
    // With no declarations the loop would check nothing and still pass.
    QVERIFY(!lov_declarations().empty());
    for (const LovDeclaration &list : lov_declarations()) {
      const SandboxReply lov = server.send("GET", "lov/" + list.name, Json(), cashier, "page_size=100");
      const QByteArray what = QByteArray::fromStdString(list.name + ": " + lov.body.substr(0, 200));
      // A declaration without a list route has no records' permission to follow, so the cashier
      // must be able to read it.
      if (list.list_route.empty()) {
        QVERIFY2(lov.status == 200, what.constData());
        continue;
      }
      const int route = server.send("GET", list.list_route, Json(), cashier).status;
      // The route's own answer is the expected value below, so it has to be a real yes or no. A
      // mistyped route answering 404 must fail here, not be matched by a list that also answers
      // 404.
      QVERIFY2(route == 200 || route == 403, what.constData());
      if (!list.own_records_without_permission) {
        QVERIFY2(lov.status == route, what.constData());
        continue;
      }
      QVERIFY2(lov.status == 200, what.constData());
      // Any list with this flag other than companies is compared with the branch code. If the
      // profile lacks the member, the expected list holds one empty string, so an empty answer
      // does not pass.
      const std::string own = profile.value(list.name == "companies" ? "company_code" : "branch_code", "");
      QCOMPARE(codes_of(lov.json()), QStringList{QString::fromStdString(own)});
    }
  }

  // The users' list shows who a user is, never the state of its account, and filters by nothing of it.
  void users_show_no_account_state() {
    SandboxFixture server;
    const QString admin = server.sign_in(demo::admin).access_token;
    const Json all = server.send("GET", "lov/users", Json(), admin, "page_size=100").json();
    const Json asked =
        server.send("GET", "lov/users", Json(), admin, "page_size=100&password_change_required=true").json();
    // With several users present, an equal total in the next check shows that the account filter
    // was ignored.
    QVERIFY(all["total_records"].get<int>() > 1);
    QCOMPARE(asked["total_records"], all["total_records"]);
    for (const Json &item : all["items"]) {
      // The item itself is held to a fixed set of keys, so a new top-level member fails until it
      // is added here. Its columns are only checked for the named account members, so other
      // columns may be added freely.
      const std::set<std::string> shown{"key", "code", "display_value", "columns"};
      for (auto it = item.begin(); it != item.end(); ++it) QVERIFY2(shown.count(it.key()), it.key().c_str());
      for (const char *hidden :
           {"password_change_required", "is_locked", "password_hash", "last_login", "permissions"})
        QVERIFY2(!item["columns"].contains(hidden), item.dump().c_str());
    }
    // A user without the permission gets a refusal, not an empty list.
    QCOMPARE(server.send("GET", "lov/users", Json(), server.sign_in(demo::cashier).access_token).status, 403);
  }
};

POS_TEST_GUILESS_MAIN(TestLovRoutes)
}  // namespace test_lov_routes
#include "test_lov_routes.moc"
