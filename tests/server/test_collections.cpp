// The generic collection: list with search, filters and pages; create, detail, update and actions,
// each seen only by its own tenant.
#include "support/sandbox_fixture.h"
#include "support/signed_in_server.h"
#include "support/test_main.h"

namespace test_collections {

using namespace Qt::StringLiterals;

namespace {

// Runs a generic collection of the sandbox server through requests and checks both the replies and
// the stored records. Every test, and every row of a data-driven one, gets a fresh server built
// from this seed, registers "catalog/items" on it and signs in three users whose tokens the tests
// then pass to as(). Five records belong to DEMO, one to QUICKMART, and SHR names no tenant, so it
// counts as shared. The expected lists, totals and refusals below are worked out from these
// records, so a change here has to be carried into them.
const char *kSeed = R"({
  "tenants": [{"code": "DEMO"}, {"code": "QUICKMART"}],
  "users": [
    {"tenant_code": "DEMO", "username": "clerk", "password": "Clerk#2026", "permissions": ["ITEM.VIEW", "ITEM.EDIT"]},
    {"tenant_code": "DEMO", "username": "viewer", "password": "Viewer#2026", "permissions": ["ITEM.VIEW"]},
    {"tenant_code": "QUICKMART", "username": "owner", "password": "Owner#2026", "permissions": ["ITEM.VIEW", "ITEM.EDIT"]}
  ],
  "catalog/items": [
    {"reference": "i1", "tenant_code": "DEMO", "code": "APL", "name": "Green Apple", "status": "ACTIVE", "unit": "KG"},
    {"reference": "i2", "tenant_code": "DEMO", "code": "BAN", "name": "Banana", "status": "ACTIVE", "unit": "DOZEN"},
    {"reference": "i3", "tenant_code": "DEMO", "code": "CHR", "name": "Cherry", "status": "INACTIVE", "unit": "KG"},
    {"reference": "i4", "tenant_code": "DEMO", "code": "DAT", "name": "Dates", "status": "ACTIVE", "unit": "KG"},
    {"reference": "i5", "tenant_code": "DEMO", "code": "ELD", "name": "Elderberry", "status": "DRAFT", "unit": "G"},
    {"reference": "q1", "tenant_code": "QUICKMART", "code": "APL", "name": "QuickMart Apple", "status": "ACTIVE"},
    {"reference": "s1", "code": "SHR", "name": "Shared Sample", "status": "ACTIVE", "unit": "G"}
  ]
})";

using test_support::codes_of;

}  // namespace

class TestCollections : public QObject {
  Q_OBJECT
  std::unique_ptr<SandboxFixture> server_;
  // Tokens from init(): clerk may view and edit in DEMO, viewer may only view there, and owner may
  // do both but in QUICKMART.
  QString clerk_, viewer_, owner_;

  // Puts the token first so that each call reads as "who does what". An empty token stands for a
  // caller who is not signed in.
  SandboxReply as(const QString &token, const char *method, const std::string &path,
                  const Json &body = Json(), const std::string &query = std::string()) {
    return server_->send(method, path, body, token, query);
  }

 private Q_SLOTS:
  // Qt Test calls this before each test function and each data row, so a record changed by one row
  // is back to its seeded state for the next.
  void init() {
    server_ = std::make_unique<SandboxFixture>(Json::parse(kSeed));
    CollectionOptions options;
    options.code_prefix = "ITM";
    options.search_fields = {"code", "name"};
    options.life = Lifecycle::master("item");
    // Leaves ACTIVE out of the states activate may start from. That is why activating i1, which is
    // seeded ACTIVE, is refused with 409, while activating it after a deactivate succeeds.
    options.life.actions["activate"].from = {"INACTIVE", "DRAFT"};
    // Fills members the body leaves out: a record created with just a name comes back as DRAFT.
    options.defaults = Json{{"status", "DRAFT"}};
    options.required_fields = {"name"};
    options.view_permission = "ITEM.VIEW";
    options.edit_permission = "ITEM.EDIT";
    server_->sandbox().register_collection("catalog/items", options);
    clerk_ = server_->login_raw(QStringLiteral("DEMO"), QStringLiteral("clerk"), QStringLiteral("Clerk#2026"))
                 .access_token;
    viewer_ =
        server_->login_raw(QStringLiteral("DEMO"), QStringLiteral("viewer"), QStringLiteral("Viewer#2026"))
            .access_token;
    owner_ =
        server_->login_raw(QStringLiteral("QUICKMART"), QStringLiteral("owner"), QStringLiteral("Owner#2026"))
            .access_token;
    // A failed sign-in has to stop the test here, because an empty token is the signed-out case
    // and would surface later as a misleading 401.
    QVERIFY(!clerk_.isEmpty() && !viewer_.isEmpty() && !owner_.isEmpty());
  }
  void cleanup() { server_.reset(); }

  // The caller is a DEMO user, so the unfiltered total is 6: five DEMO records and the shared one.
  // With page_size=4 that makes two pages, of 4 and 2. The codes are compared in order; seed order
  // and code order are the same here.
  void list_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("has_next");
    QTest::newRow("everything of the tenant, shared records included")
        << QString() << QStringList{u"APL"_s, u"BAN"_s, u"CHR"_s, u"DAT"_s, u"ELD"_s, u"SHR"_s} << 6 << 1
        << false;
    QTest::newRow("first page") << u"page=1&page_size=4"_s
                                << QStringList{u"APL"_s, u"BAN"_s, u"CHR"_s, u"DAT"_s} << 6 << 2 << true;
    QTest::newRow("last page is short")
        << u"page=2&page_size=4"_s << QStringList{u"ELD"_s, u"SHR"_s} << 6 << 2 << false;
    // The page number is beyond the last page, yet the totals still describe the whole result: 6
    // records, 2 pages and no next one.
    QTest::newRow("past the end is empty") << u"page=9&page_size=4"_s << QStringList{} << 6 << 2 << false;
    // "APP" is found in "Green Apple". "QuickMart Apple" would match as well, but it belongs to
    // the other tenant, so the total is 1.
    QTest::newRow("search without regard to case")
        << u"search=APP"_s << QStringList{u"APL"_s} << 1 << 1 << false;
    QTest::newRow("search over the code") << u"search=dat"_s << QStringList{u"DAT"_s} << 1 << 1 << false;
    // Banana has the unit DOZEN, but unit is not among the search_fields. No match gives 0 pages,
    // not one empty page.
    QTest::newRow("search ignores fields not searched")
        << u"search=dozen"_s << QStringList{} << 0 << 0 << false;
    QTest::newRow("equality filter") << u"status=ACTIVE"_s
                                     << QStringList{u"APL"_s, u"BAN"_s, u"DAT"_s, u"SHR"_s} << 4 << 1
                                     << false;
    // Different members narrow the result: ACTIVE leaves APL, BAN, DAT and SHR, and KG then keeps
    // APL and DAT.
    QTest::newRow("filters combine") << u"status=ACTIVE&unit=KG"_s << QStringList{u"APL"_s, u"DAT"_s} << 2
                                     << 1 << false;
    // The same member given twice widens the result instead: CHR is INACTIVE and ELD is DRAFT, and
    // both are listed.
    QTest::newRow("repeated filter is any of")
        << u"status=DRAFT&status=INACTIVE"_s << QStringList{u"CHR"_s, u"ELD"_s} << 2 << 1 << false;
    QTest::newRow("empty filter is ignored")
        << u"status=&search="_s << QStringList{u"APL"_s, u"BAN"_s, u"CHR"_s, u"DAT"_s, u"ELD"_s, u"SHR"_s}
        << 6 << 1 << false;
    // No seeded record has a colour, and the filter still applies, so the list comes back empty
    // instead of unfiltered.
    QTest::newRow("filter on a missing member excludes")
        << u"colour=red"_s << QStringList{} << 0 << 0 << false;
  }
  void list() {
    QFETCH(QString, query);
    QFETCH(QStringList, codes);
    QFETCH(int, total);
    QFETCH(int, pages);
    QFETCH(bool, has_next);
    const auto reply = as(viewer_, "GET", "catalog/items", Json(), query.toStdString());
    QCOMPARE(reply.status, 200);
    const Json page = reply.json();
    QCOMPARE(codes_of(page), codes);
    // The fallback of -1 makes a missing member fail, where a fallback of 0 would pass in the rows
    // that expect nothing.
    QCOMPARE(page.value("total", -1), total);
    QCOMPARE(page.value("total_records", -1), total);
    QCOMPARE(page.value("total_pages", -1), pages);
    // Falls back to the opposite of the expected value, so a reply without has_next fails in both
    // cases.
    QCOMPARE(page.value("has_next", !has_next), has_next);
  }

  void list_refuses_a_bad_page() {
    QCOMPARE(as(viewer_, "GET", "catalog/items", Json(), "page=abc").status, 422);
  }

  void access_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("no session lists nothing") << QString() << u"GET"_s << u"catalog/items"_s << 401;
    QTest::newRow("viewer reads") << u"viewer"_s << u"GET"_s << u"catalog/items/i1"_s << 200;
    QTest::newRow("viewer may not create") << u"viewer"_s << u"POST"_s << u"catalog/items"_s << 403;
    QTest::newRow("viewer may not update") << u"viewer"_s << u"PATCH"_s << u"catalog/items/i1"_s << 403;
    QTest::newRow("viewer may not act") << u"viewer"_s << u"POST"_s << u"catalog/items/i1/activate"_s << 403;
    // The owner holds both permissions in QUICKMART, so these refusals come from the tenant and
    // not from a missing right. The answer is the same 404 an unknown reference gets.
    QTest::newRow("other tenant's record is not found")
        << u"owner"_s << u"GET"_s << u"catalog/items/i1"_s << 404;
    QTest::newRow("other tenant cannot update") << u"owner"_s << u"PATCH"_s << u"catalog/items/i1"_s << 404;
    QTest::newRow("other tenant cannot act")
        << u"owner"_s << u"POST"_s << u"catalog/items/i1/activate"_s << 404;
    QTest::newRow("unknown reference") << u"clerk"_s << u"GET"_s << u"catalog/items/nope"_s << 404;
  }
  void access() {
    QFETCH(QString, who);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    // A name that matches none of the three, such as the empty one in the first row, ends as an
    // empty token.
    const QString token = who == u"viewer"_s  ? viewer_
                          : who == u"owner"_s ? owner_
                          : who == u"clerk"_s ? clerk_
                                              : QString();
    // The body would rename the record if a refused PATCH went through, which gives the check on
    // i1's name below something to catch.
    const Json body = method == u"GET"_s ? Json() : Json{{"name", "Changed"}};
    QCOMPARE(as(token, method.toUtf8().constData(), path.toStdString(), body).status, status);
    // Nothing was changed by a refused call.
    QCOMPARE(
        QString::fromStdString(server_->store().find("catalog/items", "reference", "i1")->value("name", "")),
        u"Green Apple"_s);
  }

  void create_assigns_reference_and_code() {
    // The body tries to choose its own reference and to place the record in another tenant; the
    // server replaces the first and keeps the caller's tenant for the second.
    const auto made = as(clerk_, "POST", "catalog/items",
                         Json{{"name", "Fig"}, {"reference", "forged"}, {"tenant_code", "QUICKMART"}});
    QCOMPARE(made.status, 201);
    const Json record = made.json();
    const std::string ref = record.value("reference", "");
    QVERIFY(!ref.empty() && ref != "forged");
    QCOMPARE(QString::fromStdString(record.value("tenant_code", "")), u"DEMO"_s);
    QVERIFY(QString::fromStdString(record.value("code", "")).startsWith(u"ITM-"_s));
    QCOMPARE(QString::fromStdString(record.value("status", "")), u"DRAFT"_s);
    // The creation reply has to equal what a later read returns, member for member, generated ones
    // included.
    QVERIFY(as(clerk_, "GET", "catalog/items/" + ref).json() == record);
    QCOMPARE(as(owner_, "GET", "catalog/items/" + ref).status, 404);

    // A second record without a code gets another one; a given code is kept, and a taken one refused.
    const auto second = as(clerk_, "POST", "catalog/items", Json{{"name", "Grape"}}).json();
    QVERIFY(second.value("code", "") != record.value("code", ""));
    QCOMPARE(
        as(clerk_, "POST", "catalog/items", Json{{"name", "Kiwi"}, {"code", "KIW"}}).json().value("code", ""),
        std::string("KIW"));
    // APL is the code of i1 in the same tenant.
    QCOMPARE(as(clerk_, "POST", "catalog/items", Json{{"name", "Apple again"}, {"code", "APL"}}).status, 409);
    // The same code in another tenant is no clash.
    QCOMPARE(as(owner_, "POST", "catalog/items", Json{{"name", "Kiwi"}, {"code", "KIW"}}).status, 201);
  }

  void create_refuses_incomplete_bodies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("required member missing") << QByteArray(R"({"code":"X1"})");
    QTest::newRow("required member empty") << QByteArray(R"({"name":""})");
    QTest::newRow("not an object") << QByteArray(R"(["name"])");
  }
  void create_refuses_incomplete_bodies() {
    QFETCH(QByteArray, body);
    // Each body is parsed here first, so all of them are valid JSON and the 422 is about their
    // content, not their syntax.
    const auto reply = as(clerk_, "POST", "catalog/items", Json::parse(body.constData()));
    QCOMPARE(reply.status, 422);
    // Here detail is a list, unlike the plain sentence a refused action answers with.
    QVERIFY(reply.json()["detail"].is_array());
  }

  void update_changes_members_but_not_identity() {
    // PUT is expected to merge just as PATCH does: the unit, absent from the body, survives both.
    // The name carries the method, so the second pass cannot succeed on what the first one stored.
    for (const char *method : {"PATCH", "PUT"}) {
      const auto reply = as(
          clerk_, method, "catalog/items/i2",
          Json{{"name", std::string("Banana ") + method}, {"reference", "x"}, {"tenant_code", "QUICKMART"}});
      QCOMPARE(reply.status, 200);
      const Json stored = *server_->store().find("catalog/items", "reference", "i2");
      QCOMPARE(QString::fromStdString(stored.value("name", "")),
               QStringLiteral("Banana ") + QString::fromUtf8(method));
      QCOMPARE(QString::fromStdString(stored.value("tenant_code", "")), u"DEMO"_s);
      QCOMPARE(QString::fromStdString(stored.value("unit", "")), u"DOZEN"_s);
    }
    // Changing a code meets the same clash rule as creating one, since i1 holds APL.
    QCOMPARE(as(clerk_, "PATCH", "catalog/items/i2", Json{{"code", "APL"}}).status, 409);
  }

  void actions_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("status");
    QTest::newRow("mapped action sets its status") << u"deactivate"_s << u"INACTIVE"_s;
  }
  void actions() {
    QFETCH(QString, action);
    QFETCH(QString, status);
    const auto reply =
        as(clerk_, "POST", "catalog/items/i1/" + action.toStdString(), Json{{"reason", "Season over"}});
    QCOMPARE(reply.status, 200);
    const Json stored = *server_->store().find("catalog/items", "reference", "i1");
    QCOMPARE(QString::fromStdString(stored.value("status", "")), status);
    QCOMPARE(QString::fromStdString(stored.value("last_action", "")), action);
    // The reason from the body ends up in the newest entry of the record's history, at the back of
    // the list.
    QCOMPARE(QString::fromStdString(stored["action_history"].back().value("reason", "")), u"Season over"_s);
    QVERIFY(reply.json() == stored);
    // An action without a body is accepted too.
    QCOMPARE(as(clerk_, "POST", "catalog/items/i1/activate").status, 200);
  }

  // Only a declared action, and only from a state it may start from.
  void actions_keep_the_life_cycle() {
    const Json before = *server_->store().find("catalog/items", "reference", "i1");
    const auto again = as(clerk_, "POST", "catalog/items/i1/activate");
    QCOMPARE(again.status, 409);
    QCOMPARE(QString::fromStdString(again.json().value("detail", "")),
             u"This item is active and cannot be activated."_s);
    // An action the life cycle does not declare is answered as an unknown path, not as a clash of
    // states.
    QCOMPARE(as(clerk_, "POST", "catalog/items/i1/print").status, 404);
    // Compares the whole record, so a refused action may not leave a history entry behind either.
    QVERIFY(*server_->store().find("catalog/items", "reference", "i1") == before);
  }

  // A route registered for a path wins over the collection's pattern for it.
  void explicit_routes_win() {
    // Without this route "summary" would be taken for a record's reference. It is added after the
    // collection was registered, so its precedence does not come from being registered first.
    server_->sandbox().get("catalog/items/summary", [](Call &call) {
      call.reply(200, Json{{"summary", true}});
    });
    const auto reply = as(viewer_, "GET", "catalog/items/summary");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().value("summary", false), true);
  }
};

POS_TEST_GUILESS_MAIN(TestCollections)
}  // namespace test_collections
#include "test_collections.moc"
