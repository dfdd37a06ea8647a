// What the substitute server holds for any caller: bodies it is not going to use are read past and only a
// prefix is recorded; a body, a text or a document beyond what a form sends is refused; nothing is stored
// that would nest the answers carrying it deeper than the client reads; another tenant's read is not held.
#include "support/demo_sale.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"

#include <httplib.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

namespace test_input_limits {

using namespace Qt::StringLiterals;

namespace {

// The resident memory of this process (the server runs in it), from the kernel's own count.
long long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<long long>(::sysconf(_SC_PAGESIZE));
}

// A member nested `levels` deep inside a body (the body itself is the first level).
Json nested_member(int levels) {
  Json inner = Json::array();
  for (int i = 2; i < levels; ++i) inner = Json::array({inner});
  return inner;
}

}  // namespace

class TestInputLimits : public QObject {
  Q_OBJECT
  std::unique_ptr<SandboxFixture> server_;
  QString admin_, owner_;

  int raw_post(const std::string &path, const std::string &body, const QString &token = QString(),
               const char *type = "application/json") {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_read_timeout(60);
    client.set_write_timeout(60);
    httplib::Headers headers;
    if (!token.isEmpty()) headers.emplace("Authorization", "Bearer " + token.toStdString());
    const auto answer = client.Post(("/api/v1/" + path).c_str(), headers, body, type);
    return answer ? answer->status : 0;
  }

 private Q_SLOTS:
  void initTestCase() {
    server_ = std::make_unique<SandboxFixture>();
    admin_ = server_->sign_in(demo::admin).access_token;
    owner_ = server_->sign_in(demo::owner).access_token;
    QVERIFY(!admin_.isEmpty() && !owner_.isEmpty());
  }

  // A few large unsigned bodies, and one deeply nested one: each answered at once, recorded by a prefix,
  // and nothing of them stays. Held whole, the burst would keep 4 x 16 MiB and 2 x 10 MiB.
  void unsigned_bodies_are_not_held() {
    const std::string large(16u * 1024u * 1024u, 'x');
    const std::string deep(10u * 1024u * 1024u, '[');
    struct Sent {
      const char *path;
      const std::string *body;
      int status;
    };
    const Sent burst[] = {{"health", &large, 405},     {"catalog/products", &large, 401},
                          {"auth/login", &large, 413}, {"no/such/route", &large, 404},
                          {"health", &deep, 405},      {"auth/login", &deep, 413}};
    raw_post("health", "{}");  // the first connection's buffers
    server_->clear_requests();
    const long long before = resident_bytes();
    for (const Sent &sent : burst) QCOMPARE(raw_post(sent.path, *sent.body), sent.status);
    const long long grown = resident_bytes() - before;
    QVERIFY2(grown < 40ll * 1024 * 1024, QByteArray::number(grown / 1024 / 1024) + " MiB");
    const auto recorded = server_->requests().all();
    QCOMPARE(recorded.size(), std::size(burst));
    for (std::size_t i = 0; i < recorded.size(); ++i) {
      QCOMPARE(recorded[i].body_size, burst[i].body->size());
      QVERIFY(recorded[i].body.size() <= RecordedRequest::kKeptBody);
    }
  }

  // What no form sends, sent by a signed-in user: refused before anything is stored.
  void beyond_what_a_form_sends_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("member");
    const auto line = [] { return demo_sale::line("1", "100"); };
    Json many = Json::array();
    for (int i = 0; i < 1001; ++i) many.push_back(line());
    QTest::newRow("a sale of 1001 lines")
        << u"sales"_s << demo_sale::body(many, Json::array()).dump() << 422 << u"lines"_s;
    QTest::newRow("a customer name of a million characters")
        << u"customers"_s << Json{{"customer_name", std::string(1000006, 'n')}}.dump() << 422
        << u"customer_name"_s;
    QTest::newRow("a code longer than a text field holds")
        << u"customers"_s << Json{{"customer_name", "Long"}, {"mobile", std::string(32768, '1')}}.dump()
        << 422 << u"mobile"_s;
    QTest::newRow("a body larger than any form")
        << u"sales"_s << std::string(9u * 1024u * 1024u, ' ') << 413 << QString();
    QTest::newRow("a member that would nest a list past what the client reads")
        << u"customers"_s << Json{{"customer_name", "Deep"}, {"notes", nested_member(121)}}.dump() << 422
        << QString();
  }
  void beyond_what_a_form_sends() {
    QFETCH(QString, path);
    QFETCH(std::string, body);
    QFETCH(int, status);
    QFETCH(QString, member);
    const auto count = [&] { return server_->store().get(path.toStdString()).size(); };
    const std::size_t stored = count();
    QCOMPARE(raw_post(path.toStdString(), body, admin_), status);
    QCOMPARE(count(), stored);
    if (!member.isEmpty()) {
      const RecordedRequest last = server_->requests().all().back();
      QCOMPARE(last.body_size, body.size());
    }
  }

  // The deepest member a form may store still leaves every list that carries it readable.
  void a_stored_member_keeps_its_list_readable() {
    const Json body{{"customer_name", "Nested Notes"}, {"notes", nested_member(120)}};
    QCOMPARE(json_nesting(body.dump()), 120);
    const SandboxReply created = server_->send("POST", "customers", body, admin_);
    QCOMPARE(created.status, 201);
    const SandboxReply list = server_->send("GET", "customers", Json(), admin_, "search=Nested%20Notes");
    QCOMPARE(list.status, 200);
    QCOMPARE(list.json()["items"].size(), std::size_t(1));
    QVERIFY(json_nesting(list.body) <= 128);
  }

  // While one tenant's large body is read, another tenant's read is answered as usual.
  void another_tenants_read_is_not_held() {
    const std::string large(12u * 1024u * 1024u, ' ');
    auto sending = std::async(std::launch::async, [&] { return raw_post("sales", large, admin_); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QElapsedTimer timer;
    timer.start();
    const SandboxReply read = server_->send("GET", "catalog/products", Json(), owner_);
    const qint64 waited = timer.elapsed();
    QCOMPARE(read.status, 200);
    QVERIFY2(waited < 5000, QByteArray::number(waited) + " ms");
    QCOMPARE(sending.get(), 413);
  }
};

POS_TEST_GUILESS_MAIN(TestInputLimits)
}  // namespace test_input_limits
#include "test_input_limits.moc"
