// Sign-in, rotating refresh, sign-out, password change and the profile, over real HTTP.
#include "support/sandbox_fixture.h"
#include "support/test_main.h"

#include <httplib.h>

namespace test_auth_routes {

using namespace Qt::StringLiterals;

// Drives the sandbox server over real HTTP and checks how sign-in, token rotation, sign-out and
// password changes act on a user's sessions. Qt Test calls init and cleanup around every test
// function and every data row, so each starts with its own server. Tests sign in for a token pair,
// send requests with it and compare the status, usually probing a token before and after the event
// that should end it. Several open a second session of the same user to show how far an event
// reaches. The order of requests within a test matters, because a refresh, a sign-out or a
// password change alters what later requests get.
class TestAuthRoutes : public QObject {
  Q_OBJECT
  std::unique_ptr<SandboxFixture> server_;

  // For checks where the status alone decides. Without a token the request goes out with an empty
  // one, which is how refresh is called here: the refresh token in the body is enough.
  int status_of(const char *method, const char *path, const Json &body, const QString &token = QString()) {
    return server_->send(method, path, body, token).status;
  }

 private Q_SLOTS:
  // Runs before each data row too. The password rows depend on that: an accepted change in one row
  // would otherwise lock the next row out of the same account.
  void init() { server_ = std::make_unique<SandboxFixture>(); }
  // Qt Test calls this after a failed check as well, so the server goes away even when a test
  // function returned early.
  void cleanup() { server_.reset(); }

  // An empty detail means the message is not compared. The three 401 rows share one text, so the
  // answer does not tell whether tenant, user or password was wrong.
  void login_data() {
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");  // "-": left out of the body
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    const QString refused = QStringLiteral("Invalid business code, username or password.");
    QTest::newRow("right") << QStringLiteral("DEMO") << QStringLiteral("cashier")
                           << QStringLiteral("Cashier#2026") << 200 << QString();
    QTest::newRow("codes without regard to case") << QStringLiteral("demo") << QStringLiteral("CASHIER")
                                                  << QStringLiteral("Cashier#2026") << 200 << QString();
    // Only the first letter differs from the right password, so the tolerance for case in the two
    // codes must not reach the password.
    QTest::newRow("password is exact") << QStringLiteral("DEMO") << QStringLiteral("cashier")
                                       << QStringLiteral("cashier#2026") << 401 << refused;
    // The same name and password succeed under DEMO in the first row, so the 401 shows that a user
    // is looked up within the tenant given.
    QTest::newRow("user of another tenant") << QStringLiteral("QUICKMART") << QStringLiteral("cashier")
                                            << QStringLiteral("Cashier#2026") << 401 << refused;
    QTest::newRow("unknown user") << QStringLiteral("DEMO") << QStringLiteral("ghost") << QStringLiteral("x")
                                  << 401 << refused;
    // A body without the key is refused as malformed, 422, and not as a failed sign-in, 401.
    QTest::newRow("missing password")
        << QStringLiteral("DEMO") << QStringLiteral("cashier") << QStringLiteral("-") << 422 << QString();
  }
  void login() {
    QFETCH(QString, tenant);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, detail);
    Json body{{"tenant_code", tenant.toStdString()}, {"username", username.toStdString()}};
    // "-" drops the key altogether, which is a different case from sending an empty password.
    if (password != QStringLiteral("-")) body["password"] = password.toStdString();
    const SandboxReply reply = server_->send("POST", "auth/login", body);
    QCOMPARE(reply.status, status);
    const Json answer = reply.json();
    if (status == 200) {
      // The default "" makes a missing token fail in the same way as an empty one.
      QVERIFY(!answer.value("access_token", "").empty());
      QVERIFY(!answer.value("refresh_token", "").empty());
    }
    if (!detail.isEmpty()) QCOMPARE(QString::fromStdString(answer.value("detail", "")), detail);
  }

  // Both bodies are valid JSON values, a string and an array of one string, so the refusal has to
  // come from the shape check and not from a parse error.
  void login_refuses_a_body_that_is_not_an_object() {
    QCOMPARE(server_->send("POST", "auth/login", Json("tenant=DEMO")).status, 422);
    QCOMPARE(server_->send("POST", "auth/login", Json::array({"DEMO"})).status, 422);
  }

  // Two sign-ins of one user must not share tokens, or ending one session would end the other;
  // later tests rely on that separation.
  void sessions_get_their_own_tokens() {
    const auto a = server_->sign_in(demo::cashier);
    const auto b = server_->sign_in(demo::cashier);
    QVERIFY(a.ok() && b.ok());
    QVERIFY(a.access_token != b.access_token);
    QVERIFY(a.refresh_token != b.refresh_token);
  }

  void profile_has_what_the_client_reads() {
    const auto tokens = server_->sign_in(demo::cashier);
    const Json me = server_->send("GET", "auth/me", Json(), tokens.access_token).json();
    // Only presence is checked, so a null value passes; the key is handed to QVERIFY2 so that a
    // failure names the missing one.
    for (const char *key :
         {"full_name", "username", "code", "company_code", "branch_code", "tenant_code", "timezone",
          "company_timezone", "branch_timezone", "permissions", "password_change_required"})
      QVERIFY2(me.contains(key), key);
    const auto codes = me["permissions"].get<std::vector<std::string>>();
    // One permission the cashier holds and one it lacks: together they show that the list is the
    // user's own and not simply every code there is.
    QVERIFY(std::find(codes.begin(), codes.end(), "POS.SELL") != codes.end());
    QVERIFY(std::find(codes.begin(), codes.end(), "ADMIN.SETTINGS.EDIT") == codes.end());
  }

  void bearer_check_data() {
    QTest::addColumn<QString>("header");
    QTest::newRow("none") << QString();
    QTest::newRow("unknown token") << QStringLiteral("Bearer nope");
    QTest::newRow("not bearer") << QStringLiteral("Basic YWRtaW46eA==");
  }
  // The three rows take different ways to the same answer, and the body is compared as well as the
  // status, so a missing, unknown or wrongly typed credential cannot be told apart.
  void bearer_check() {
    QFETCH(QString, header);
    SandboxReply reply;
    // The fixture's send takes the bare token, so the seven characters of "Bearer " are cut off:
    // "Bearer nope" is sent as "nope".
    if (header.startsWith(QStringLiteral("Bearer ")))
      reply = server_->send("GET", "auth/me", Json(), header.mid(7));
    else if (header.isEmpty())
      reply = server_->send("GET", "auth/me");
    else {
      // Another scheme: sent by hand.
      httplib::Client c("127.0.0.1", server_->port());
      // The plain client needs the full path with its /api/v1 prefix, which paths given to send
      // leave out.
      auto r = c.Get("/api/v1/auth/me", {{"Authorization", header.toStdString()}});
      // The result is empty when no response came back, so it must be checked before it is
      // dereferenced.
      QVERIFY(r);
      reply.status = r->status;
      reply.body = r->body;
    }
    QCOMPARE(reply.status, 401);
    // Parsing and dumping again evens out spacing in the body, while an extra member would still
    // fail the comparison.
    QCOMPARE(QString::fromStdString(reply.json().dump()),
             QStringLiteral(R"({"detail":"Not authenticated"})"));
  }

  // A refresh hands out a new pair; the old pair stops working at once.
  void refresh_rotates() {
    const auto first = server_->sign_in(demo::admin);
    const auto refreshed =
        server_->send("POST", "auth/refresh", Json{{"refresh_token", first.refresh_token.toStdString()}});
    QCOMPARE(refreshed.status, 200);
    const QString access = QString::fromStdString(refreshed.json().value("access_token", ""));
    const QString refresh = QString::fromStdString(refreshed.json().value("refresh_token", ""));
    QVERIFY(!access.isEmpty() && access != first.access_token);
    QVERIFY(!refresh.isEmpty() && refresh != first.refresh_token);

    // The access tokens are tried before the last refresh, since that refresh rotates the pair
    // again and would end the token expected to work here.
    QCOMPARE(status_of("GET", "auth/me", Json(), access), 200);
    QCOMPARE(status_of("GET", "auth/me", Json(), first.access_token), 401);
    QCOMPARE(status_of("POST", "auth/refresh", Json{{"refresh_token", refresh.toStdString()}}), 200);
  }

  // A rotated-out refresh token used again means someone else holds a copy: the session it belonged to
  // ends, whoever holds its newer tokens; another session of the same user goes on.
  void a_reused_refresh_token_ends_its_session() {
    const auto first = server_->sign_in(demo::admin);
    // A second session of the same user, left alone until the end, shows that the punishment stays
    // with one session.
    const auto other = server_->sign_in(demo::admin);
    const Json refreshed =
        server_->send("POST", "auth/refresh", Json{{"refresh_token", first.refresh_token.toStdString()}})
            .json();
    const QString access = QString::fromStdString(refreshed.value("access_token", ""));
    const QString refresh = QString::fromStdString(refreshed.value("refresh_token", ""));
    // The new access token must work first; only then does the 401 after the reuse show that the
    // reuse ended it.
    QCOMPARE(status_of("GET", "auth/me", Json(), access), 200);
    QCOMPARE(status_of("POST", "auth/refresh", Json{{"refresh_token", first.refresh_token.toStdString()}}),
             401);
    QCOMPARE(status_of("GET", "auth/me", Json(), access), 401);
    QCOMPARE(status_of("POST", "auth/refresh", Json{{"refresh_token", refresh.toStdString()}}), 401);
    QCOMPARE(status_of("GET", "auth/me", Json(), other.access_token), 200);
  }

  // An access token serves for the "expires_in" sign-in answered, then only the refresh goes on.
  void an_access_token_ends_when_it_expires() {
    QCOMPARE(server_->sign_in(demo::admin).body.value("expires_in", 0), 900);
    // Set before the sign-in whose token is to be short-lived; the sign-in above still answered
    // 900 seconds.
    server_->sandbox().set_access_token_lifetime(std::chrono::milliseconds(300));
    const auto tokens = server_->sign_in(demo::admin);
    // 300 ms is 0.3 s and is answered as 1, so a part of a second is rounded up and a live token
    // is not announced as 0.
    QCOMPARE(tokens.body.value("expires_in", 0), 1);
    QCOMPARE(status_of("GET", "auth/me", Json(), tokens.access_token), 200);
    // 400 ms is past the real lifetime of 300 ms but short of the announced second, so the refusal
    // follows the exact lifetime and not the rounded figure.
    QTest::qWait(400);
    QCOMPARE(status_of("GET", "auth/me", Json(), tokens.access_token), 401);
    const Json refreshed =
        server_->send("POST", "auth/refresh", Json{{"refresh_token", tokens.refresh_token.toStdString()}})
            .json();
    QCOMPARE(status_of("GET", "auth/me", Json(), QString::fromStdString(refreshed.value("access_token", ""))),
             200);
  }

  // A token of a temporary password serves its own change, the profile that asks for it and sign-out.
  void a_temporary_password_opens_only_its_change_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("the profile") << u"GET"_s << u"auth/me"_s << 200;
    QTest::newRow("sales") << u"GET"_s << u"sales"_s << 403;
    QTest::newRow("products") << u"GET"_s << u"catalog/products"_s << 403;
    QTest::newRow("a list of values") << u"GET"_s << u"lov/customers"_s << 403;
    QTest::newRow("the runtime status") << u"GET"_s << u"runtime-status"_s << 403;
    QTest::newRow("a sale") << u"POST"_s << u"sales"_s << 403;
    QTest::newRow("sign-out") << u"POST"_s << u"auth/logout"_s << 200;
  }
  void a_temporary_password_opens_only_its_change() {
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    const auto tokens = server_->sign_in(demo::newhire);
    // Sign-out gets an empty object without a refresh token and still answers 200, so the access
    // token alone is enough to name the session.
    const Json body = method == u"POST"_s ? Json::object() : Json();
    const SandboxReply reply =
        server_->send(method.toStdString(), path.toStdString(), body, tokens.access_token);
    QCOMPARE(reply.status, status);
    // The text tells this refusal from an ordinary missing permission, which could also answer
    // 403.
    if (status == 403)
      QCOMPARE(reply.json().value("detail", ""),
               std::string("Change your temporary password before you continue."));
  }

  // A new password ends every other session of the user: they were opened with the old one.
  void a_password_change_ends_the_other_sessions() {
    const auto changing = server_->sign_in(demo::newhire);
    const auto elsewhere = server_->sign_in(demo::newhire);
    QCOMPARE(
        status_of("POST", "auth/change-password",
                  Json{{"current_password", demo::newhire.password}, {"new_password", "Permanent#2026x"}},
                  changing.access_token),
        200);
    // Both tokens of the other session must fail; if its refresh token survived, the holder could
    // simply fetch a new access token.
    QCOMPARE(status_of("GET", "auth/me", Json(), elsewhere.access_token), 401);
    QCOMPARE(
        status_of("POST", "auth/refresh", Json{{"refresh_token", elsewhere.refresh_token.toStdString()}}),
        401);
    QCOMPARE(status_of("GET", "auth/me", Json(), changing.access_token), 200);
    // With the password changed, the session is no longer held to the change.
    QCOMPARE(status_of("GET", "runtime-status", Json(), changing.access_token), 200);
  }

  void disabled_user_loses_the_session() {
    const auto tokens = server_->sign_in(demo::cashier);
    // The store is changed under a running session, so the refusals below show that the user's
    // status is checked on later requests and not only at sign-in.
    server_->store().update("users", "username", "cashier", [](Json &user) { user["status"] = "INACTIVE"; });
    QCOMPARE(status_of("GET", "auth/me", Json(), tokens.access_token), 401);
    QCOMPARE(status_of("POST", "auth/refresh", Json{{"refresh_token", tokens.refresh_token.toStdString()}}),
             401);
    QVERIFY(!server_->sign_in(demo::cashier).ok());
  }

  void logout_ends_the_session() {
    const auto tokens = server_->sign_in(demo::admin);
    const auto other = server_->sign_in(demo::admin);
    // Both tokens are sent here, while the repeated sign-out at the end carries the ended refresh
    // token alone.
    QCOMPARE(status_of("POST", "auth/logout", Json{{"refresh_token", tokens.refresh_token.toStdString()}},
                       tokens.access_token),
             200);
    QCOMPARE(status_of("GET", "auth/me", Json(), tokens.access_token), 401);
    QCOMPARE(status_of("POST", "auth/refresh", Json{{"refresh_token", tokens.refresh_token.toStdString()}}),
             401);
    QCOMPARE(status_of("GET", "auth/me", Json(), other.access_token), 200);
    // Signing out twice is not an error.
    QCOMPARE(status_of("POST", "auth/logout", Json{{"refresh_token", tokens.refresh_token.toStdString()}}),
             200);
  }

  // Refusals by the password rules answer 400, an empty new password 422. Blanks do not count
  // towards the length: "Aa1!" filled up with blanks is refused, while "Perm #2026 xYz" has twelve
  // other characters and passes. "Permanent2026x" has 14 characters, so only the missing sign can
  // refuse it.
  void change_password_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("status");
    QTest::newRow("accepted") << QStringLiteral("Welcome#2026") << QStringLiteral("Permanent#2026x") << 200;
    QTest::newRow("wrong current") << QStringLiteral("welcome#2026") << QStringLiteral("Permanent#2026x")
                                   << 400;
    QTest::newRow("too short") << QStringLiteral("Welcome#2026") << QStringLiteral("Short#1a") << 400;
    QTest::newRow("no special sign") << QStringLiteral("Welcome#2026") << QStringLiteral("Permanent2026x")
                                     << 400;
    QTest::newRow("blanks only") << QStringLiteral("Welcome#2026") << QStringLiteral("              ") << 400;
    QTest::newRow("made long by blanks")
        << QStringLiteral("Welcome#2026") << QStringLiteral("Aa1!        ") << 400;
    QTest::newRow("blanks inside, twelve others")
        << QStringLiteral("Welcome#2026") << QStringLiteral("Perm #2026 xYz") << 200;
    QTest::newRow("same as current") << QStringLiteral("Welcome#2026") << QStringLiteral("Welcome#2026")
                                     << 400;
    QTest::newRow("empty new") << QStringLiteral("Welcome#2026") << QString() << 422;
  }
  void change_password() {
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(int, status);
    const auto tokens = server_->sign_in(demo::newhire);
    QVERIFY(tokens.ok());
    // The default false makes a missing flag fail. It also confirms that the account still has its
    // temporary password at the start of the row.
    QCOMPARE(tokens.body.value("password_change_required", false), true);
    const auto reply =
        server_->send("POST", "auth/change-password",
                      Json{{"current_password", current.toStdString()}, {"new_password", next.toStdString()}},
                      tokens.access_token);
    QCOMPARE(reply.status, status);
    if (status == 400) QVERIFY(!reply.json().value("detail", "").empty());

    // After a change only the new password signs in, and the demand is gone; otherwise nothing changed.
    const bool changed = status == 200;
    // demo::newhire carries the original password, so this sign-in must succeed exactly when the
    // change was refused.
    QCOMPARE(server_->sign_in(demo::newhire).ok(), !changed);
    if (changed) {
      const auto again = server_->login_raw(QStringLiteral("DEMO"), QStringLiteral("newhire"), next);
      QVERIFY(again.ok());
      const Json me = server_->send("GET", "auth/me", Json(), again.access_token).json();
      // The default is true here, so a profile without the flag fails instead of passing as if the
      // demand were gone.
      QCOMPARE(me.value("password_change_required", true), false);
    }
  }

  // The current password is right, so the 401 comes from the missing token alone: knowing the
  // password does not replace a session.
  void change_password_needs_a_session() {
    QCOMPARE(status_of("POST", "auth/change-password",
                       Json{{"current_password", "Welcome#2026"}, {"new_password", "Permanent#2026x"}}),
             401);
  }

  // A path nobody serves answers 404, a known path with the wrong method 405. The health check
  // needs no token, and its body is compared as raw text, spacing included.
  void unknown_paths_and_methods() {
    QCOMPARE(status_of("GET", "no/such/thing", Json()), 404);
    QCOMPARE(status_of("DELETE", "auth/login", Json()), 405);
    QCOMPARE(status_of("GET", "health", Json()), 200);
    QCOMPARE(QString::fromStdString(server_->send("GET", "health").body),
             QStringLiteral(R"({"status":"ok"})"));
  }
};

// The class has Q_OBJECT in a .cpp file, so the moc include below must stay after it: the
// generated code needs the complete class.
POS_TEST_GUILESS_MAIN(TestAuthRoutes)
}  // namespace test_auth_routes
#include "test_auth_routes.moc"
