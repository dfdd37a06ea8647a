// The administration service against the substitute server: each operation's method, path, query
// and body as the server received them; answers returned unchanged, an empty success body as null.
#include "api/api_client.h"
#include "services/admin_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"

#include <functional>
#include <memory>

namespace test_admin_service {

using namespace Qt::StringLiterals;

namespace {
using AdminCall = std::function<Json(AdminService &)>;
}

// Drives AdminService through a table of calls and judges each by the request the server recorded,
// then checks what comes back from successes and refusals. A row holds its call as an AdminCall,
// so one test body can run methods with quite different parameters. The fixture base supplies
// server_ and service_, which start and stop set up and take down around each row. Where a canned
// reply is needed, it has to be installed on the server before the call, and the recorded request
// read after it.
class TestAdminService : public QObject, test_support::SignedInService<AdminService> {
  Q_OBJECT

 private Q_SLOTS:
  // Qt Test runs init before and cleanup after each test function, and for a function with a data
  // table around each row.
  void init() { start(); }
  void cleanup() { stop(); }

  // Every operation: what goes over the wire. "-" as body: none at all (not even "{}").
  void requests_data() {
    // Values are streamed into a row in the order of these columns, and requests fetches them by
    // the same names and types. A mismatch shows up when the test runs, not when it is compiled.
    QTest::addColumn<AdminCall>("call");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("body");
    QTest::newRow("dashboard") << AdminCall([](AdminService &s) { return s.dashboard(); }) << u"GET"_s
                               << u"admin/dashboard"_s << QString() << u"-"_s;
    // The call names just the collection. An empty search is still sent as "search=", and paging
    // falls back to page 1 with 20 records.
    QTest::newRow("list defaults") << AdminCall([](AdminService &s) { return s.list(u"users"_s); })
                                   << u"GET"_s << u"admin/users"_s << u"search=&page_number=1&page_size=20"_s
                                   << u"-"_s;
    // The search " sale " arrives as %20sale%20: the service neither trims it nor writes a blank
    // as a plus sign. The 3 and the 100 become page_number and page_size.
    QTest::newRow("list keeps the blanks")
        << AdminCall([](AdminService &s) { return s.list(u"document-sequences"_s, u" sale "_s, 3, 100); })
        << u"GET"_s << u"admin/document-sequences"_s << u"search=%20sale%20&page_number=3&page_size=100"_s
        << u"-"_s;
    QTest::newRow("create") << AdminCall([](AdminService &s) {
      return s.create(u"roles"_s, Json{{"name", "Auditor"}, {"role_type", "CUSTOM"}});
    }) << u"POST"_s << u"admin/roles"_s
                            << QString() << uR"({"name":"Auditor","role_type":"CUSTOM"})"_s;
    // The record's reference goes into the path, while the version travels in the body beside the
    // changed fields. The "stale version" row further down shows the refusal when that version
    // does not match.
    QTest::newRow("update") << AdminCall([](AdminService &s) {
      return s.update(u"roles"_s, u"rd970d3c1c739ae20e6931829"_s, Json{{"name", "Counter"}, {"version", 1}});
    }) << u"PATCH"_s << u"admin/roles/rd970d3c1c739ae20e6931829"_s
                            << QString() << uR"({"name":"Counter","version":1})"_s;
    // The action's name becomes the last segment, after a fixed "status" segment: users, the
    // reference, status, lock.
    QTest::newRow("status action") << AdminCall([](AdminService &s) {
      return s.action(u"users"_s, u"r0a0c88d04ea12756eae37b9c"_s, u"lock"_s);
    }) << u"POST"_s << u"admin/users/r0a0c88d04ea12756eae37b9c/status/lock"_s
                                   << QString() << u"-"_s;
    QTest::newRow("reset password") << AdminCall([](AdminService &s) {
      return s.reset_password(u"r0a0c88d04ea12756eae37b9c"_s);
    }) << u"POST"_s << u"admin/users/r0a0c88d04ea12756eae37b9c/reset-password"_s
                                    << QString() << u"-"_s;
    // This reference contains a slash, and the recorded route shows it as given. The canned reply
    // in requests matches it because its pattern ends in .* for the access collections, which
    // spans a slash.
    QTest::newRow("access assignments")
        << AdminCall([](AdminService &s) { return s.access_assignments(u"user-branches"_s, u"ra/b"_s); })
        << u"GET"_s << u"admin/user-branches/ra/b"_s << QString() << u"-"_s;
    QTest::newRow("replace access assignments")
        << AdminCall([](AdminService &s) {
             // The caller passes a bare list and the service wraps it under "assignments". Of the
             // three opening braces, the first starts the array's elements, the second the object
             // and the third its first pair.
             return s.replace_access_assignments(
                 u"user-companies"_s, u"ru1"_s,
                 Json::array({{{"target_reference", "rc1"}, {"is_default", true}}}));
           })
        << u"PUT"_s << u"admin/user-companies/ru1"_s << QString()
        << uR"({"assignments":[{"target_reference":"rc1","is_default":true}]})"_s;
    QTest::newRow("role permissions")
        << AdminCall([](AdminService &s) { return s.role_permissions(u"rr1"_s); }) << u"GET"_s
        << u"admin/roles/rr1/permissions"_s << QString() << u"-"_s;
    QTest::newRow("role menus") << AdminCall([](AdminService &s) { return s.role_menus(u"rr1"_s); })
                                << u"GET"_s << u"admin/roles/rr1/menus"_s << QString() << u"-"_s;
    // The second argument is the last path segment and the list becomes "references". The matrix
    // is replaced with POST, whereas the user's roles below are replaced with PUT.
    QTest::newRow("replace matrix") << AdminCall([](AdminService &s) {
      return s.replace_matrix(u"rr1"_s, u"permissions"_s, {u"p1"_s, u"p2"_s});
    }) << u"POST"_s << u"admin/roles/rr1/permissions"_s
                                    << QString() << uR"({"references":["p1","p2"]})"_s;
    // An empty list still sends a body with an empty "references" array. Taking away the last
    // permission is thus an explicit request, distinct from one without a body.
    QTest::newRow("replace matrix, none left")
        << AdminCall([](AdminService &s) { return s.replace_matrix(u"rr1"_s, u"permissions"_s, {}); })
        << u"POST"_s << u"admin/roles/rr1/permissions"_s << QString() << uR"({"references":[]})"_s;
    QTest::newRow("user roles") << AdminCall([](AdminService &s) { return s.user_roles(u"ru1"_s); })
                                << u"GET"_s << u"admin/user-roles/ru1"_s << QString() << u"-"_s;
    QTest::newRow("replace user roles")
        << AdminCall([](AdminService &s) { return s.replace_user_roles(u"ru1"_s, {u"rr1"_s}); }) << u"PUT"_s
        << u"admin/user-roles/ru1"_s << QString() << uR"({"references":["rr1"]})"_s;
  }
  void requests() {
    QFETCH(AdminCall, call);
    QFETCH(QString, method);
    QFETCH(QString, route);
    QFETCH(QString, query);
    QFETCH(QString, body);
    // The access editors' routes belong to other screens: answer them here so only the request counts.
    server_->faults().fail(
        "*", "admin/(user-companies|user-branches|user-roles)/.*|admin/roles/[^/]+/(permissions|menus)", 200,
        Json{{"items", Json::array()}, {"references", Json::array()}});
    // The return value is ignored because this test is about the request. A refusal would throw
    // ApiRequestError out of the function and fail the row, hence the canned 200 for the access
    // routes.
    call(*service_);
    // Looks at the last request alone, so a method that sent two would be judged by its second.
    const RecordedRequest r = last_request();
    QCOMPARE(QString::fromStdString(r.method), method);
    QCOMPARE(QString::fromStdString(r.route), route);
    QCOMPARE(QString::fromStdString(r.query), query);
    // With no body expected, a Content-Type header is tolerated as long as Content-Length is 0 or
    // absent.
    if (body == u"-"_s) {
      QCOMPARE(QString::fromStdString(r.body), QString());
      QVERIFY(!r.has_header("Content-Type") || r.header("Content-Length") == "0" ||
              r.header("Content-Length").empty());
    } else {
      // Parsing and dumping again evens out white space, but key order still counts:
      // "target_reference" is expected before "is_default", the order in which the row wrote them.
      QCOMPARE(QString::fromStdString(Json::parse(r.body).dump()), body);
    }
  }

  // The server's answer comes back as it was sent; a success without a body is null, not a failure.
  void answers_are_unchanged() {
    // Page 3 at 20 per page follows two full pages, so 8 items fit a store of 48 users. Changing
    // the server's sample users changes this number.
    const Json page = service_->list(u"users"_s, QString(), 3, 20);
    QCOMPARE(page.value("page", 0), 3);
    QCOMPARE(static_cast<int>(page["items"].size()), 8);
    const Json reset = service_->reset_password(u"r0a0c88d04ea12756eae37b9c"_s);
    QCOMPARE(reset.value("username", ""), std::string("newhire"));
    QVERIFY(!reset.value("temporary_password", "").empty());

    // Zero bytes are not valid JSON, so the service must notice the empty body before parsing,
    // even though the reply is a 200 labelled as JSON. The 204 below covers the other form of an
    // empty success.
    server_->faults().fail_raw("POST", "admin/users/.*/status/.*", 200, std::string(), "application/json");
    QVERIFY(service_->action(u"users"_s, u"r0a0c88d04ea12756eae37b9c"_s, u"unlock"_s).is_null());
    server_->faults().fail_raw("POST", "admin/roles", 204, std::string(), "application/json");
    QVERIFY(service_->create(u"roles"_s, Json{{"name", "x"}}).is_null());
  }

  // Refusals reach the caller as ApiRequestError with the server's sentence and status.
  void failures_pass_through_data() {
    QTest::addColumn<AdminCall>("call");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // Differs from the "update" row of requests in the version, 7 instead of 1. That row gets
    // through without an exception, so the 409 here comes from the version.
    QTest::newRow("stale version")
        << AdminCall([](AdminService &s) {
             return s.update(u"roles"_s, u"rd970d3c1c739ae20e6931829"_s,
                             Json{{"name", "Counter"}, {"version", 7}});
           })
        << 409
        << u"This record was changed by someone else. Close the form, refresh the list and edit it again."_s;
    QTest::newRow("unknown record") << AdminCall([](AdminService &s) {
      return s.action(u"users"_s, u"rnothing"_s, u"lock"_s);
    }) << 404 << u"Record not found."_s;
  }
  void failures_pass_through() {
    QFETCH(AdminCall, call);
    QFETCH(int, status);
    QFETCH(QString, message);
    try {
      call(*service_);
      QFAIL("no failure");
    } catch (const ApiRequestError &error) {
      // The status is optional in the error. Falling back to 0 makes an error without a status
      // fail the comparison with 409 or 404 instead of throwing again.
      QCOMPARE(error.status_code().value_or(0), status);
      QCOMPARE(error.message(), message);
    }
  }
};

POS_TEST_GUILESS_MAIN(TestAdminService)
}  // namespace test_admin_service
#include "test_admin_service.moc"
