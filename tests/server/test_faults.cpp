// Fault injection and the request record, as a client on a real socket sees them.
#include "support/sandbox_fixture.h"
#include "support/test_main.h"

#include <httplib.h>

#include <QElapsedTimer>

#include <thread>

namespace test_faults {

// Runs a sandbox server and checks, over loopback connections, what a client sees when the server
// is told to fail, drop, delay or replace an answer, and what the server writes down about the
// requests it got. A fault test sets its rule through faults() first and sends the request after,
// since the outcome depends on which rules are waiting when the request arrives. The tests share
// just server_, which is built anew around each run. The redaction, cut and cap tests leave it
// alone and feed a local RequestLog directly. The TLS test starts a second fixture of its own.
class TestFaults : public QObject {
  Q_OBJECT
  std::unique_ptr<SandboxFixture> server_;

  // Sends the requests one after another, each waiting for its answer, so position i in the result
  // belongs to request i. That order lets a test see at which request a rule ran out.
  std::vector<int> statuses(int n, const char *method = "GET", const char *path = "health") {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(server_->send(method, path).status);
    return out;
  }

 private Q_SLOTS:
  // Qt Test calls init and cleanup around each test function and again around each data row. A
  // rule left behind with kAlways, or one not yet used up, therefore cannot reach the next row.
  void init() { server_ = std::make_unique<SandboxFixture>(); }
  void cleanup() { server_.reset(); }

  // Supplies the rows for the slot of the same name without _data. Three requests are sent per
  // row, so times = 2 gives 503, 503, 200: the rule is spent on the first two and the third is
  // served normally.
  void failures_last_as_long_as_asked_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("times");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("once") << QStringLiteral("GET") << QStringLiteral("health") << 1
                          << QList<int>{503, 200, 200};
    QTest::newRow("twice") << QStringLiteral("GET") << QStringLiteral("health") << 2
                           << QList<int>{503, 503, 200};
    QTest::newRow("always") << QStringLiteral("GET") << QStringLiteral("health") << Faults::kAlways
                            << QList<int>{503, 503, 503};
    // The pattern is a regular expression and may be written against the full path; the other rows
    // write it without the /api/v1/ prefix. The star in the method column stands for any verb.
    QTest::newRow("any verb, pattern with prefix")
        << QStringLiteral("*") << QStringLiteral("/api/v1/heal.*") << 1 << QList<int>{503, 200, 200};
    // The rule is for POST while statuses() sends GET, so it must neither fire nor disturb the
    // answers.
    QTest::newRow("other verb untouched")
        << QStringLiteral("POST") << QStringLiteral("health") << 1 << QList<int>{200, 200, 200};
    QTest::newRow("other path untouched")
        << QStringLiteral("GET") << QStringLiteral("auth/me") << 1 << QList<int>{200, 200, 200};
  }
  void failures_last_as_long_as_asked() {
    QFETCH(QString, method);
    QFETCH(QString, pattern);
    QFETCH(int, times);
    QFETCH(QList<int>, expected);
    server_->faults().fail(method.toStdString(), pattern.toStdString(), 503, Json{{"detail", "Maintenance"}},
                           times);
    const auto got = statuses(3);
    // QFETCH delivers a QList, so the vector is copied into one to compare all three statuses at
    // once.
    QCOMPARE(QList<int>(got.begin(), got.end()), expected);
  }

  void failure_body_is_sent_as_given() {
    // Status 200 with an HTML body is a failure only by its content, so the body has to arrive
    // byte for byte and not be wrapped in JSON.
    server_->faults().fail_raw("GET", "health", 200, "<html>portal</html>", "text/html");
    const auto reply = server_->send("GET", "health");
    QCOMPARE(reply.status, 200);
    QCOMPARE(QString::fromStdString(reply.body), QStringLiteral("<html>portal</html>"));
    server_->faults().fail("GET", "health", 400, Json{{"detail", Json{{"message", "Bad"}}}});
    // The comparison is on text, so it also fixes the form of the JSON: compact, with no blanks
    // added.
    QCOMPARE(QString::fromStdString(server_->send("GET", "health").body),
             QStringLiteral(R"({"detail":{"message":"Bad"}})"));
  }

  void removed_and_cleared_rules_stop() {
    // With kAlways the rule cannot run out by itself, so the 200 that follows can only come from
    // remove(), and further down from clear().
    const int id = server_->faults().fail("GET", "health", 500, Json(), Faults::kAlways);
    QCOMPARE(server_->send("GET", "health").status, 500);
    server_->faults().remove(id);
    QCOMPARE(server_->send("GET", "health").status, 200);
    server_->faults().fail("GET", "health", 500, Json(), Faults::kAlways);
    server_->faults().clear();
    QCOMPARE(server_->send("GET", "health").status, 200);
  }

  // The client sees the connection end with no answer at all; the next request is served.
  void dropped_connection_gets_no_answer() {
    server_->faults().drop("GET", "health");
    // A client is used directly here because its result object tells "no answer" apart from an
    // answer with an error status: it tests false when no response came. The time-out limits the
    // wait to 5 seconds should the connection stay open.
    httplib::Client client("127.0.0.1", server_->port());
    client.set_read_timeout(5);
    auto first = client.Get("/api/v1/health");
    QVERIFY(!first);
    auto second = client.Get("/api/v1/health");
    QVERIFY(second);
    QCOMPARE(second->status, 200);
  }

  // The request is carried out but never answered: what it stored is there for the next request.
  void answer_dropped_after_the_request_was_handled() {
    const SandboxTokens tokens = server_->sign_in(demo::admin);
    QVERIFY(tokens.ok());
    server_->faults().drop_answer("POST", "customers");
    const Json body{{"customer_name", "Dropped Answer Ltd"}, {"name", "Dropped Answer Ltd"}};
    // send() reports status 0 when no response arrived. The search below then proves that the
    // customer was stored all the same.
    QCOMPARE(server_->send("POST", "customers", body, tokens.access_token).status, 0);
    const SandboxReply list =
        server_->send("GET", "customers", Json(), tokens.access_token, "search=Dropped");
    QCOMPARE(list.status, 200);
    QCOMPARE(list.json()["items"].size(), std::size_t(1));
    // The same body is accepted again with 201, which shows both that the rule was used up by one
    // request and that a repeated name is not refused. A client that blindly retries after a lost
    // answer thus creates a second customer.
    QCOMPARE(server_->send("POST", "customers", body, tokens.access_token).status, 201);
  }

  // The work is done, then an empty or cut answer goes back in place of the real one.
  void answer_replaced_after_the_request_was_handled_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty 200") << QByteArray();
    // The text stops inside a string value, so it cannot be parsed, although the status says
    // success.
    QTest::newRow("cut JSON") << QByteArray("{\"reference\": \"r");
  }
  void answer_replaced_after_the_request_was_handled() {
    QFETCH(QByteArray, body);
    const SandboxTokens tokens = server_->sign_in();
    server_->faults().replace_answer("POST", "customers", 200, body.toStdString());
    const Json customer{{"customer_name", "Replaced Answer Ltd"}, {"name", "Replaced Answer Ltd"}};
    const SandboxReply replaced = server_->send("POST", "customers", customer, tokens.access_token);
    // An untouched create answers 201, as the last check of this test shows, so 200 here proves
    // that the status was replaced along with the body.
    QCOMPARE(replaced.status, 200);
    QCOMPARE(QByteArray::fromStdString(replaced.body), body);
    // The replacement must take the place of the handler's content type; adding to it would give a
    // count of 2.
    QCOMPARE(replaced.headers.count("Content-Type"), std::size_t(1));
    const SandboxReply list =
        server_->send("GET", "customers", Json(), tokens.access_token, "search=Replaced");
    QCOMPARE(list.json()["items"].size(), std::size_t(1));
    QCOMPARE(server_->send("POST", "customers", customer, tokens.access_token).status, 201);
  }

  void delayed_request_is_answered_late() {
    server_->faults().delay("GET", "health", 300, 1);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(server_->send("GET", "health").status, 200);
    // Only a lower bound is checked, because a busy machine may add any amount of time on top of
    // the 300 ms.
    QVERIFY(timer.elapsed() >= 300);
  }

  // Two rules match the same request and neither may hide the other: the status shows that the
  // failure applied, the elapsed time that the delay did.
  void delay_then_failure_both_apply() {
    server_->faults().delay("GET", "health", 200, 1);
    server_->faults().fail("GET", "health", 502);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(server_->send("GET", "health").status, 502);
    QVERIFY(timer.elapsed() >= 200);
  }

  // A stop does not wait for a long delay to run out.
  void stop_cuts_delays_short() {
    server_->faults().delay("GET", "health", 60000);
    // The request blocks, so it runs on its own thread. The port is captured by value because
    // server_ is reset while that thread is still running.
    std::thread caller([port = server_->port()] {
      httplib::Client client("127.0.0.1", port);
      client.Get("/api/v1/health");
    });
    // Waits until the request is on record, so that the stop below meets a request already in the
    // server. Without this the server could be gone before the client connects, and the test would
    // show nothing about delays.
    QTRY_COMPARE(server_->requests().size(), std::size_t(1));
    QElapsedTimer timer;
    timer.start();
    // The reset comes before the join, since ending the server is what frees the caller early. The
    // limit of 30 s is half the 60 s delay, which leaves ample room for a slow machine. The later
    // reset in cleanup() finds a null pointer and does nothing.
    server_.reset();
    caller.join();
    QVERIFY(timer.elapsed() < 30000);
  }

  // An idle kept-alive connection does not hold the stop until the keep-alive time-out (5 s).
  void stop_does_not_wait_for_idle_connections() {
    // The client outlives the reset below, so its connection is still open on the client side when
    // the server stops.
    httplib::Client kept("127.0.0.1", server_->port());
    kept.set_keep_alive(true);
    QVERIFY(kept.Get("/api/v1/health"));
    QElapsedTimer timer;
    timer.start();
    server_.reset();
    QVERIFY2(timer.elapsed() < 4000, QByteArray::number(timer.elapsed()).constData());
  }

  void expired_tokens_answer_401_until_refreshed() {
    const auto a = server_->sign_in(demo::admin);
    const auto b = server_->sign_in(demo::cashier);
    // Two different users are signed in beforehand to show that the expiry hits all open sessions,
    // not just one. Refresh tokens survive it, which is why the refresh below still works.
    server_->sandbox().expire_access_tokens();
    QCOMPARE(server_->send("GET", "auth/me", Json(), a.access_token).status, 401);
    QCOMPARE(server_->send("GET", "auth/me", Json(), b.access_token).status, 401);
    const auto refreshed =
        server_->send("POST", "auth/refresh", Json{{"refresh_token", a.refresh_token.toStdString()}});
    QCOMPARE(refreshed.status, 200);
    const QString fresh = QString::fromStdString(refreshed.json().value("access_token", ""));
    QCOMPARE(server_->send("GET", "auth/me", Json(), fresh).status, 200);
    // A session opened after the expiry is not affected.
    QCOMPARE(server_->send("GET", "auth/me", Json(), server_->sign_in(demo::admin).access_token).status, 200);
  }

  void accepted_connections_are_counted() {
    // Sets the count to zero so that connections made earlier do not show up in the figures below.
    server_->faults().reset_connection_count();
    httplib::Client kept("127.0.0.1", server_->port());
    kept.set_keep_alive(true);
    for (int i = 0; i < 20; ++i) QVERIFY(kept.Get("/api/v1/health"));
    // Twenty requests over one connection count as 1. This also needs the server to keep that
    // connection open for all twenty; closing it earlier would make the client reconnect and raise
    // the count.
    QCOMPARE(server_->faults().accepted_connections(), 1);
    httplib::Client other("127.0.0.1", server_->port());
    QVERIFY(other.Get("/api/v1/health"));
    QCOMPARE(server_->faults().accepted_connections(), 2);
  }

  void requests_are_recorded_as_sent() {
    server_->clear_requests();
    httplib::Client client("127.0.0.1", server_->port());
    // The query holds an empty value, a repeated name and an escaped blank, to compare the raw
    // text with the parsed parameters. Any answer will do, as only the record is examined.
    auto r =
        client.Post("/api/v1/catalog/products?search=&tag=a&tag=b%20c",
                    {{"Authorization", "Bearer tok"}, {"X-Trace", "1"}}, R"({"a":1})", "application/json");
    QVERIFY(r);
    const auto all = server_->requests().all();
    QCOMPARE(all.size(), std::size_t(1));
    const RecordedRequest &got = all.front();
    QCOMPARE(QString::fromStdString(got.method), QStringLiteral("POST"));
    QCOMPARE(QString::fromStdString(got.path), QStringLiteral("/api/v1/catalog/products"));
    // The route is the path without the /api/v1/ prefix, and the query string belongs to neither.
    QCOMPARE(QString::fromStdString(got.route), QStringLiteral("catalog/products"));
    QCOMPARE(QString::fromStdString(got.query), QStringLiteral("search=&tag=a&tag=b%20c"));
    QCOMPARE(got.params.count("tag"), std::size_t(2));
    QCOMPARE(QString::fromStdString(got.params.find("search")->second), QString());
    // The header is looked up in lower case though it was sent capitalised. Only the token is
    // replaced by its fingerprint; the scheme word stays readable.
    QCOMPARE(got.header("authorization"), "Bearer " + RecordedRequest::redacted("tok"));
    QCOMPARE(QString::fromStdString(got.header("Content-Type")), QStringLiteral("application/json"));
    QCOMPARE(got.json().value("a", 0), 1);
    QCOMPARE(server_->requests().matching("POST", "catalog/.*").size(), std::size_t(1));
    QCOMPARE(server_->requests().matching("GET", "catalog/.*").size(), std::size_t(0));
    server_->clear_requests();
    QCOMPARE(server_->requests().size(), std::size_t(0));
  }

  // The record holds no secret in the clear (a test still tells which one was sent) and stays bounded.
  void record_redacts_secrets_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("recorded");  // what json() gives, with {x} for the fingerprint of "x"
    QTest::newRow("sign-in password") << QByteArray(R"({"username":"u","password":"p1"})")
                                      << QByteArray(R"({"username":"u","password":"{p1}"})");
    QTest::newRow("tokens at any depth")
        << QByteArray(R"({"a":[{"refresh_token":"r1"}],"new_password":"n"})")
        << QByteArray(R"({"a":[{"refresh_token":"{r1}"}],"new_password":"{n}"})");
    QTest::newRow("no secret: kept as sent")
        << QByteArray(R"({"name":"x"})") << QByteArray(R"({"name":"x"})");
    // Read as text, never built: any depth is searched.
    const auto nested = [](int levels, const QByteArray &inner) {
      // Wraps the inner text in arrays: with levels = 2, x becomes [[x]].
      return QByteArray(levels, '[') + inner + QByteArray(levels, ']');
    };
    QTest::newRow("password deep down")
        << nested(5000, R"({"password":"p1"})") << nested(5000, R"({"password":"{p1}"})");
    QTest::newRow("deep body without a secret")
        << nested(5000, R"({"name":"x"})") << nested(5000, R"({"name":"x"})");
    // What the JSON reader skips before the document, and how it reads a name, hides nothing.
    QTest::newRow("a leading blank") << QByteArray(R"( {"password":"p1"})")
                                     << QByteArray(R"({"password":"{p1}"})");
    // Blanks also stand between the name, the colon and the value, so a search for the name
    // directly followed by a colon would miss this one.
    QTest::newRow("a leading line break")
        << QByteArray("\r\n\t{\"password\" :\n \"p1\"}") << QByteArray(R"({"password":"{p1}"})");
    QTest::newRow("a byte-order mark") << QByteArray("\xEF\xBB\xBF{\"username\":\"u\",\"password\":\"p1\"}")
                                       << QByteArray(R"({"username":"u","password":"{p1}"})");
    QTest::newRow("an escaped name") << QByteArray(R"({"pass\u0077ord":"p1"})")
                                     << QByteArray(R"({"password":"{p1}"})");
    // The escapes decode to p1, and the fingerprint is expected to be that of the decoded value,
    // the same as for a plainly written p1.
    QTest::newRow("an escaped secret")
        << QByteArray(R"({"password":"\u0070\u0031"})") << QByteArray(R"({"password":"{p1}"})");
  }
  void record_redacts_secrets() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, recorded);
    RequestLog log;
    RecordedRequest request;
    request.body = body.toStdString();
    request.headers.emplace("Authorization", "Bearer secret-1");
    log.add(request);
    std::string expected = recorded.toStdString();
    for (const char *secret : {"p1", "r1", "n"}) {
      const std::string marker = std::string("{") + secret + "}";
      // Puts the real fingerprint where a marker such as {p1} stands. The search restarts from the
      // beginning after each replacement, so it ends only because a fingerprint does not contain
      // the marker itself.
      for (auto at = expected.find(marker); at != std::string::npos; at = expected.find(marker))
        expected.replace(at, marker.size(), RecordedRequest::redacted(secret));
    }
    const RecordedRequest got = log.all().front();
    // A row whose two columns are equal demands the body back byte for byte. The others are
    // compared as parsed JSON, since blanks, a byte-order mark or escapes may change the text
    // without changing its meaning.
    if (recorded == body)
      QCOMPARE(got.body, body.toStdString());
    else
      QCOMPARE(Json::parse(got.body), Json::parse(expected));
    QCOMPARE(got.header("Authorization"), "Bearer " + RecordedRequest::redacted("secret-1"));
    QVERIFY(got.body.find("secret") == std::string::npos);
  }

  // A long body is kept only as its first bytes, its secrets redacted even where the cut ends inside one.
  void record_keeps_a_prefix_data() {
    QTest::addColumn<std::string>("body");
    // Four times the kept size, so that each body is certain to be cut.
    const std::string filler(RecordedRequest::kKeptBody * 4, 'x');
    const std::string quote = "\"";
    QTest::newRow("a secret before the cut") << "{" + quote + "password" + quote + ":" + quote + "p1" +
                                                    quote + "," + quote + "notes" + quote + ":" + quote +
                                                    filler + quote + "}";
    // The opening takes 10 bytes, the filler kKeptBody - 25, and the text up to the secret 14, so
    // the secret starts at offset kKeptBody - 1. A cut at kKeptBody leaves its first letter and no
    // closing quote to mark its end.
    QTest::newRow("the cut inside a secret")
        << "{" + quote + "notes" + quote + ":" + quote + filler.substr(0, RecordedRequest::kKeptBody - 25) +
               quote + "," + quote + "password" + quote + ":" + quote + "p1-" + filler + quote + "}";
    QTest::newRow("not JSON") << filler + "password=p1";
  }
  void record_keeps_a_prefix() {
    QFETCH(std::string, body);
    RequestLog log;
    RecordedRequest request;
    request.body = body;
    log.add(request);
    const RecordedRequest got = log.all().front();
    // body_size keeps the length as sent, which is how a reader of the record can tell how much
    // was left out.
    QCOMPARE(got.body_size, body.size());
    QVERIFY(got.body_cut());
    // A fingerprint can be longer than the secret it replaces, so the kept text may exceed the
    // limit a little; 64 bytes are allowed for that.
    QVERIFY(got.body.size() <= RecordedRequest::kKeptBody + 64);
    QVERIFY(got.json().is_null());
    // The second half exempts the row that is not JSON: only its body contains password=p1 in that
    // form, while the JSON rows have quotes and a colon in between.
    QVERIFY2(got.body.find("p1") == std::string::npos || body.rfind("password=p1") != std::string::npos,
             got.body.substr(0, 80).c_str());
  }

  void record_is_capped() {
    RequestLog log;
    // Adds five records more than fit, with paths counting up from 0. Records 0 to 4 are pushed
    // out, which leaves 5 at the front.
    for (std::size_t i = 0; i < RequestLog::kMaxRecords + 5; ++i) {
      RecordedRequest request;
      request.path = std::to_string(i);
      log.add(std::move(request));
    }
    QCOMPARE(log.size(), RequestLog::kMaxRecords);
    QCOMPARE(log.all().front().path, std::string("5"));  // the oldest went first
  }

  void https_with_a_self_signed_certificate() {
    SandboxFixture::Options options;
    options.tls = true;
    SandboxFixture tls(options);
    QVERIFY(tls.base_url().startsWith(QStringLiteral("https://127.0.0.1:")));
    QCOMPARE(tls.send("GET", "health").status, 200);
    // Trusted only when the client is given the certificate.
    httplib::Client strict(tls.origin().toStdString());
    strict.enable_server_certificate_verification(true);
    // The path names no existing file, so this client has nothing to check the certificate against
    // and the handshake must fail before any answer.
    strict.set_ca_cert_path("/nonexistent-ca.pem");
    QVERIFY(!strict.Get("/api/v1/health"));
    httplib::Client trusting(tls.origin().toStdString());
    // A self-signed certificate is its own issuer, so handing it over as the CA file is enough for
    // verification to succeed.
    trusting.set_ca_cert_path(tls.cert_path().toStdString().c_str());
    trusting.enable_server_certificate_verification(true);
    auto ok = trusting.Get("/api/v1/health");
    QVERIFY(ok);
    QCOMPARE(ok->status, 200);
  }
};

// The .moc include at the end is needed because the Q_OBJECT class is defined in a .cpp file, and
// it has to come after the class.
POS_TEST_GUILESS_MAIN(TestFaults)
}  // namespace test_faults
#include "test_faults.moc"
