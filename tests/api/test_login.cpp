// The sign-in sequence and the runtime status service against the substitute server.
#include "api/api_client.h"
#include "api/api_global.h"
#include "core/logging.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"

#include <spdlog/sinks/ringbuffer_sink.h>

namespace test_login {

using namespace Qt::StringLiterals;

namespace {

// Unknown names fall through to the admin user, so a misspelt name in a row would sign in as admin
// rather than fail.
const DemoUser &demo_user(const QString &name) {
  if (name == u"owner"_s) return demo::owner;
  if (name == u"newhire"_s) return demo::newhire;
  if (name == u"cashier"_s) return demo::cashier;
  return demo::admin;
}

}  // namespace

// init gives each test row its own log buffer and each test builds its own SandboxFixture, so the
// requests and log lines a row counts are its own. The tests compare up to three views of a
// sign-in: what the client stores, what the server recorded and what was logged.
class TestLogin : public QObject {
  Q_OBJECT

  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log_;

  // The performance lines written so far, elapsed times masked.
  QStringList performance_lines() const {
    QStringList lines;
    for (const std::string &line : log_->last_formatted()) {
      // trimmed drops the line ending the formatter adds. The mask turns elapsed_ms=37 into
      // elapsed_ms=N, so whole lines can be compared whatever the timing.
      QString text = QString::fromStdString(line).trimmed();
      text.replace(QRegularExpression(u"elapsed_ms=\\d+"_s), u"elapsed_ms=N"_s);
      lines << text;
    }
    return lines;
  }

  static Json login(ApiClient &client, const DemoUser &user) {
    return client.login(QString::fromLatin1(user.tenant), QString::fromLatin1(user.username),
                        QString::fromLatin1(user.password));
  }

 private slots:
  void initTestCase() { api_global_init(); }

  void init() {
    // Holds the latest 100 lines. The pattern writes the logger name and the message alone, which
    // is why expected lines begin with brisklane.performance and carry no time or level.
    log_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(100);
    log_->set_pattern("%n %v");
    logging::set_sinks({log_}, {});
  }
  void cleanup() { logging::reset(); }

  void signs_in_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("kot");
    QTest::addColumn<QString>("business");
    QTest::newRow("advanced tenant") << u"admin"_s << u"ADVANCED"_s << true << u"Demo Retail"_s;
    QTest::newRow("simple tenant") << u"owner"_s << u"SIMPLE"_s << false << u"QuickMart"_s;
  }
  void signs_in() {
    QFETCH(QString, user);
    QFETCH(QString, mode);
    QFETCH(bool, kot);
    QFETCH(QString, business);
    SandboxFixture server;
    ApiClient client(server.base_url());
    const DemoUser &who = demo_user(user);

    const Json answer = login(client, who);
    QVERIFY(answer.contains("access_token"));
    QCOMPARE(client.access_token(), std::optional<QString>(QString::fromStdString(answer["access_token"])));
    QCOMPARE(client.refresh_token(), std::optional<QString>(QString::fromStdString(answer["refresh_token"])));

    const Json profile = client.current_user();
    QCOMPARE(profile.value("username", ""), std::string(who.username));
    // The expected codes come from the profile itself, so the test does not depend on a fixed
    // list. The emptiness check keeps two empty lists from passing as equal, and the comparison is
    // sensitive to order.
    QStringList expected_codes;
    for (const Json &code : profile["permissions"])
      expected_codes << QString::fromStdString(code.get<std::string>());
    QVERIFY(!expected_codes.isEmpty());
    QCOMPARE(client.permissions(), expected_codes);

    const Json op = client.runtime_status()["operating_profile"];
    QCOMPARE(QString::fromStdString(op.value("operating_mode", "")), mode);
    QCOMPARE(op.value("kot_enabled", false), kot);
    // For a SIMPLE tenant the default company, branch and terminal must each have a code; value()
    // gives an empty string when it is absent, which fails the check.
    if (mode == u"SIMPLE"_s) {
      for (const char *name : {"company", "branch", "terminal"})
        QVERIFY(!op["simple_defaults"][name].value("code", "").empty());
    }
    QCOMPARE(QString::fromStdString(client.tenant_branding().value("business_display_name", "")), business);

    const auto sign_in = server.requests().matching("POST", "auth/login");
    QCOMPARE(sign_in.size(), size_t(1));
    // The client holds no tokens before this request, and the sign-in must not send an empty
    // header in their place.
    QVERIFY(!sign_in[0].has_header("Authorization"));
    QCOMPARE(sign_in[0].json(), Json({{"tenant_code", who.tenant},
                                      {"username", who.username},
                                      {"password", RecordedRequest::redacted(who.password)},
                                      {"device_info", "Tarvello - POS Desktop"}}));
    const auto branding = server.requests().matching("GET", "branding/current");
    QCOMPARE(branding.size(), size_t(1));
    QVERIFY(branding[0].query.empty());  // no company or branch chosen yet

    // Compares the full list, so order and number matter as well: an extra line, such as one for
    // the runtime status, would fail the test.
    QCOMPARE(
        performance_lines(),
        QStringList(
            {u"brisklane.performance login_stage stage=authentication elapsed_ms=N result=ok"_s,
             u"brisklane.performance login_stage stage=current_user_permissions_menus elapsed_ms=N result=ok"_s,
             u"brisklane.performance login_stage stage=branding elapsed_ms=N result=ok"_s,
             u"brisklane.performance desktop_login_ready elapsed_ms=N"_s}));
  }

  void absorbed_failures_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("drop");
    // drop selects a lost connection instead of a 500. profile, status and branding tell which
    // documents the client should still hold afterwards.
    QTest::addColumn<bool>("profile");
    QTest::addColumn<bool>("status");
    QTest::addColumn<bool>("branding");
    QTest::newRow("profile answers 500") << u"GET"_s << u"auth/me"_s << false << false << true << true;
    QTest::newRow("status answers 500") << u"GET"_s << u"runtime-status"_s << false << true << false << true;
    QTest::newRow("status connection dropped")
        << u"GET"_s << u"runtime-status"_s << true << true << false << true;
    QTest::newRow("branding answers 500")
        << u"GET"_s << u"branding/current"_s << false << true << true << false;
  }
  void absorbed_failures() {
    QFETCH(QString, method);
    QFETCH(QString, route);
    QFETCH(bool, drop);
    QFETCH(bool, profile);
    QFETCH(bool, status);
    QFETCH(bool, branding);
    SandboxFixture server;
    if (drop)
      server.faults().drop(method.toStdString(), route.toStdString(), Faults::kAlways);
    else
      server.faults().fail(method.toStdString(), route.toStdString(), 500, Json(), Faults::kAlways);
    ApiClient client(server.base_url());

    login(client, demo::admin);  // does not raise
    QVERIFY(client.access_token().has_value());
    // One failed document must not hold back the others. In the first row profile is false, so the
    // user and the permissions are empty while the status and branding are present.
    QCOMPARE(client.current_user().empty(), !profile);
    QCOMPARE(client.permissions().isEmpty(), !profile);
    QCOMPARE(client.runtime_status().empty(), !status);
    QCOMPARE(client.tenant_branding().empty(), !branding);
    const QStringList lines = performance_lines();
    // The two stages report failure with different words, failed for the profile and fallback for
    // branding. The ready line is expected in the four rows, as none of these failures stops the
    // sign-in.
    QVERIFY(lines.contains(
        u"brisklane.performance login_stage stage=current_user_permissions_menus elapsed_ms=N result=%1"_s
            .arg(profile ? u"ok"_s : u"failed"_s)));
    QVERIFY(lines.contains(u"brisklane.performance login_stage stage=branding elapsed_ms=N result=%1"_s.arg(
        branding ? u"ok"_s : u"fallback"_s)));
    QVERIFY(lines.contains(u"brisklane.performance desktop_login_ready elapsed_ms=N"_s));
  }

  void password_change_skips_the_documents() {
    SandboxFixture server;
    ApiClient client(server.base_url());
    // Seeded so that the empty objects expected below prove the sign-in clears old documents, not
    // merely that it leaves them unfetched.
    client.set_runtime_status(Json{{"stale", true}});
    client.set_tenant_branding(Json{{"stale", true}});
    login(client, demo::newhire);
    // The profile is still loaded, since it carries this flag, but the sequence stops there:
    // neither document is requested and the ready line is not written.
    QCOMPARE(client.current_user().value("password_change_required", false), true);
    QCOMPARE(client.runtime_status(), Json::object());
    QCOMPARE(client.tenant_branding(), Json::object());
    QVERIFY(server.requests().matching("GET", "runtime-status").empty());
    QVERIFY(server.requests().matching("GET", "branding/current").empty());
    QVERIFY(!performance_lines().join(u'\n').contains(u"desktop_login_ready"_s));
  }

  // A server whose access tokens end as they say: the client's one refresh per failed request keeps
  // the session going.
  void an_expired_access_token_is_refreshed() {
    SandboxFixture server;
    // Long enough for the sign-in's own requests and shorter than the 400 ms wait below. A refresh
    // during sign-in would raise the count of one checked at the end.
    server.sandbox().set_access_token_lifetime(std::chrono::milliseconds(300));
    ApiClient client(server.base_url());
    login(client, demo::admin);
    const auto first = client.access_token();
    QTest::qWait(400);
    // The token has run out by now, so this call gets its answer by way of one refresh, which the
    // changed token and the recorded request confirm.
    QCOMPARE(client.get(u"auth/me"_s).value("username", ""), std::string("admin"));
    QVERIFY(client.access_token() && client.access_token() != first);
    QCOMPARE(server.requests().matching("POST", "auth/refresh").size(), std::size_t(1));
  }

  void sign_in_fails_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fault");  // none, no_tokens, drop
    QTest::addColumn<QString>("message");
    QTest::addColumn<std::optional<int>>("status_code");
    QTest::newRow("wrong password") << u"Wrong#2026"_s << u"none"_s
                                    << u"Your session has expired. Please sign in again."_s
                                    << std::optional<int>(401);
    // A 200 without tokens counts as a failed sign-in, and the error keeps 200 as its status code.
    // The dropped connection in the next row has no code at all.
    QTest::newRow("answer without tokens")
        << u"Admin#2026"_s << u"no_tokens"_s << u"The request could not be completed. Please try again."_s
        << std::optional<int>(200);
    QTest::newRow("no answer") << u"Admin#2026"_s << u"drop"_s
                               << u"Tarvello - POS is temporarily unavailable. Please try again."_s
                               << std::optional<int>();
  }
  void sign_in_fails() {
    QFETCH(QString, password);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(std::optional<int>, status_code);
    SandboxFixture server;
    if (fault == u"no_tokens"_s)
      server.faults().fail("POST", "auth/login", 200, Json{{"token_type", "bearer"}});
    if (fault == u"drop"_s) server.faults().drop("POST", "auth/login");
    ApiClient client(server.base_url());
    // Tokens from an earlier session make it visible that a failed sign-in leaves the stored ones
    // as they were.
    client.set_tokens(u"earlier-access"_s, u"earlier-refresh"_s);
    try {
      client.login(u"DEMO"_s, u"admin"_s, password);
      QFAIL("the sign-in did not fail");
    } catch (const ApiRequestError &error) {
      QCOMPARE(error.message(), message);
      QCOMPARE(error.status_code(), status_code);
    }
    QCOMPARE(client.access_token(), std::optional<QString>(u"earlier-access"_s));
    QCOMPARE(client.refresh_token(), std::optional<QString>(u"earlier-refresh"_s));
    // A total of one also rules out a token refresh after the 401, though a refresh token is
    // stored, and a second try after the dropped connection.
    QCOMPARE(server.requests().size(), size_t(1));  // no profile, status or branding request
    QCOMPARE(client.current_user(), Json::object());
  }

  void branding_scope_data() {
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("query");
    QTest::newRow("no context") << QString() << QString() << QString();
    QTest::newRow("company only") << u"rCO1"_s << QString() << u"company_reference=rCO1"_s;
    QTest::newRow("company and branch")
        << u"rCO1"_s << u"rBR1"_s << u"company_reference=rCO1&branch_reference=rBR1"_s;
  }
  void branding_scope() {
    QFETCH(QString, company);
    QFETCH(QString, branch);
    QFETCH(QString, query);
    SandboxFixture server;
    ApiClient client(server.base_url());
    // Must leave no branding request on record, as the count below expects just the one from
    // refresh_branding.
    QVERIFY(test_support::sign_in_as(client, server, demo::cashier));
    // Turns an empty column into nullopt, so a row without a branch sets no branch reference. The
    // text CODE is passed in the three rows and must not show up in the query.
    auto optional = [](const QString &v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); };
    client.set_current_company(optional(company), optional(u"CODE"_s));
    client.set_current_branch(optional(branch), optional(u"CODE"_s));

    const Json document = client.refresh_branding();
    QCOMPARE(document.value("business_display_name", ""), std::string("Demo Retail"));
    QCOMPARE(client.tenant_branding(), document);
    const auto seen = server.requests().matching("GET", "branding/current");
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(QString::fromStdString(seen[0].query), query);

    // A failed refresh reaches the caller and keeps the stored document.
    server.faults().fail("GET", "branding/current", 503);
    QVERIFY_THROWS_EXCEPTION(ApiRequestError, client.refresh_branding());
    QCOMPARE(client.tenant_branding(), document);
  }
};

POS_TEST_GUILESS_MAIN(TestLogin)
}  // namespace test_login
#include "test_login.moc"
