// A request belongs to the session and server it started with: the repeat after a 401 never goes out
// under another session's token or to another server, and tokens that could add request headers are
// refused. Against in-test servers on 127.0.0.1.
#include "api/api_client.h"
#include "api/api_errors.h"
#include "api/api_global.h"
#include "api/stub_server.h"
#include "support/test_main.h"

#include <atomic>
#include <memory>
#include <thread>

namespace test_session_hardening {

using namespace Qt::StringLiterals;

namespace {

// One server of a session test: "slow" holds its first request until released and answers 401
// unless the fresh token "A2" comes with it; "auth/refresh" trades "R1" for "A2"/"R2".
struct SessionServer {
  std::atomic<int> refreshes{0};
  std::unique_ptr<StubServer> stub;

  SessionServer() {
    stub = std::make_unique<StubServer>([this](const httplib::Request &req, httplib::Response &res) {
      const std::string auth = req.get_header_value("Authorization");
      if (req.path == "/api/v1/auth/refresh") {
        ++refreshes;
        if (req.body.find("\"R1\"") != std::string::npos)
          reply_json(res, 200, R"({"access_token":"A2","refresh_token":"R2"})");
        else
          reply_json(res, 401, R"({"detail":"expired"})");
        return;
      }
      if (req.path == "/api/v1/slow" && auth == "Bearer A1") stub->stall(std::chrono::seconds(10));
      if (auth == "Bearer A2")
        reply_json(res, 200, R"({"ok":true})");
      else
        reply_json(res, 401, R"({"detail":"expired"})");
    });
  }

  QStringList authorizations(const std::string &path) const {
    QStringList seen;
    for (const auto &r : stub->requests_to(path)) seen << QString::fromStdString(r.authorization);
    return seen;
  }
};

}  // namespace

class TestSessionHardening : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { api_global_init(); }

  // A request to "slow" is sent with A1 and held; meanwhile the session changes; then it answers 401.
  void repeat_after_401_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QStringList>("seen_first");   // Authorization headers "slow" saw at the first server
    QTest::addColumn<QStringList>("seen_second");  // and every header the second server saw
    QTest::addColumn<bool>("succeeds");            // else the session-expired error
    QTest::addColumn<int>("refreshes");            // at the first server
    QTest::newRow("another thread refreshed: repeated with its token")
        << u"refreshed"_s << QStringList{u"Bearer A1"_s, u"Bearer A2"_s} << QStringList() << true << 1;
    QTest::newRow("signed out meanwhile: not repeated")
        << u"signed out"_s << QStringList{u"Bearer A1"_s} << QStringList() << false << 0;
    QTest::newRow("another user signed in: not repeated under their session")
        << u"other user"_s << QStringList{u"Bearer A1"_s} << QStringList() << false << 0;
    QTest::newRow("server changed and signed in there: nothing repeated to either")
        << u"other server"_s << QStringList{u"Bearer A1"_s} << QStringList() << false << 0;
    QTest::newRow("server changed, same tokens: no refresh sent to the new server")
        << u"base only"_s << QStringList{u"Bearer A1"_s} << QStringList() << false << 0;
  }
  void repeat_after_401() {
    QFETCH(QString, meanwhile);
    QFETCH(QStringList, seen_first);
    QFETCH(QStringList, seen_second);
    QFETCH(bool, succeeds);
    QFETCH(int, refreshes);
    SessionServer first, second;
    ApiClient client(first.stub->base_url());
    client.set_tokens(u"A1"_s, u"R1"_s);

    Json answer;
    QString error;
    std::thread held([&] {
      try {
        answer = client.get(u"slow"_s);
      } catch (const ApiRequestError &e) {
        error = e.message();
      }
    });
    QTRY_COMPARE_WITH_TIMEOUT(first.stub->requests_to("/api/v1/slow").size(), size_t(1), 5000);

    if (meanwhile == u"refreshed"_s) {
      QCOMPARE(client.get(u"data"_s), Json({{"ok", true}}));  // this thread's 401 refreshes the session
    } else if (meanwhile == u"signed out"_s) {
      client.clear_tokens();
    } else if (meanwhile == u"other user"_s) {
      client.set_tokens(u"Y1"_s, u"YR1"_s);
    } else if (meanwhile == u"other server"_s) {
      client.clear_tokens();
      client.set_base_url(second.stub->base_url());
      client.set_tokens(u"B1"_s, u"BR1"_s);
    } else if (meanwhile == u"base only"_s) {
      client.set_base_url(second.stub->base_url());
    }
    first.stub->release_stalls();
    held.join();

    if (succeeds) {
      QVERIFY2(error.isEmpty(), qPrintable(error));
      QCOMPARE(answer, Json({{"ok", true}}));
    } else {
      QCOMPARE(error, api_errors::session_expired_message());
    }
    QCOMPARE(first.authorizations("/api/v1/slow"), seen_first);
    QStringList at_second;
    for (const auto &r : second.stub->requests()) at_second << QString::fromStdString(r.authorization);
    QCOMPARE(at_second, seen_second);
    QCOMPARE(second.refreshes.load(), 0);
    QCOMPARE(first.refreshes.load(), refreshes);
  }

  // Tokens go into a request header: one with CR, LF or any character outside the bearer-token set
  // could add headers of its own, so a sign-in or refresh that hands one out counts as failed.
  void tokens_that_could_add_headers_data() {
    QTest::addColumn<QString>("via");  // "login" or "refresh"
    QTest::addColumn<QString>("access");
    QTest::addColumn<bool>("accepted");
    const QString crlf = u"abc\r\nX-Injected: 1"_s;
    QTest::newRow("sign-in: plain token") << u"login"_s << u"eyJhbGciOi.J9-_~+/x=="_s << true;
    QTest::newRow("sign-in: CR LF") << u"login"_s << crlf << false;
    QTest::newRow("sign-in: LF") << u"login"_s << u"abc\ndef"_s << false;
    QTest::newRow("sign-in: CR") << u"login"_s << u"abc\rdef"_s << false;
    QTest::newRow("sign-in: space") << u"login"_s << u"abc def"_s << false;
    QTest::newRow("sign-in: non-ASCII") << u"login"_s << u"abcé"_s << false;
    QTest::newRow("sign-in: padding only") << u"login"_s << u"=="_s << false;
    QTest::newRow("sign-in: padding inside") << u"login"_s << u"ab=c"_s << false;
    QTest::newRow("refresh: plain token") << u"refresh"_s << u"A2"_s << true;
    QTest::newRow("refresh: CR LF") << u"refresh"_s << crlf << false;
    QTest::newRow("refresh: quote") << u"refresh"_s << u"ab\"c"_s << false;
  }
  void tokens_that_could_add_headers() {
    QFETCH(QString, via);
    QFETCH(QString, access);
    QFETCH(bool, accepted);
    const std::string token = access.toStdString();
    StubServer server([token](const httplib::Request &req, httplib::Response &res) {
      const Json tokens = {{"access_token", token}, {"refresh_token", "R2"}};
      if (req.path == "/api/v1/auth/login" || req.path == "/api/v1/auth/refresh") {
        reply_json(res, 200, tokens.dump());
        return;
      }
      const std::string auth = req.get_header_value("Authorization");
      reply_json(res, auth == "Bearer " + token ? 200 : 401, "{}");
    });
    ApiClient client(server.base_url());

    QString error;
    try {
      if (via == u"login"_s) {
        client.login(u"DEMO"_s, u"admin"_s, u"secret"_s);
      } else {
        client.set_tokens(u"A1"_s, u"R1"_s);
        client.get(u"data"_s);
      }
    } catch (const ApiRequestError &e) {
      error = e.message();
    }
    if (accepted) {
      QVERIFY2(error.isEmpty(), qPrintable(error));
      QCOMPARE(client.access_token(), std::optional<QString>(access));
    } else {
      QCOMPARE(error, via == u"login"_s ? api_errors::not_completed_message()
                                        : api_errors::session_expired_message());
      QCOMPARE(client.access_token(), std::nullopt);
      QCOMPARE(client.refresh_token(), std::nullopt);
      // Nothing was ever sent with the refused token.
      for (const auto &r : server.requests()) {
        QVERIFY2(r.authorization.find('\r') == std::string::npos &&
                     r.authorization.find('\n') == std::string::npos,
                 r.authorization.c_str());
        QVERIFY(r.authorization != "Bearer " + token);
      }
    }
  }
};

POS_TEST_GUILESS_MAIN(TestSessionHardening)
}  // namespace test_session_hardening
#include "test_session_hardening.moc"
