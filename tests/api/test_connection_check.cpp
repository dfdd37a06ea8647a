// check_connection over outcomes produced for real: refused and unresolvable addresses, a full
// listen queue, a stalled server, health answers of every kind and an unverifiable certificate.
#include "api/api_client.h"
#include "api/api_global.h"
#include "api/health_check.h"
#include "api/stub_server.h"
#include "support/test_main.h"

#include <fcntl.h>
#include <poll.h>
#include <cerrno>

namespace test_connection_check {

using namespace Qt::StringLiterals;

namespace {

// A listening socket that never accepts, with its queue filled: a new connection cannot be made.
class FullListenQueue {
 public:
  // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname reads back.
  // Nothing accepts the fillers, so the queue is already occupied when the constructor returns and
  // a later connect to port() is left waiting.
  FullListenQueue() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener_, 0);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    // More attempts than the backlog of 0 suggests, because Linux still admits one connection at
    // that setting. The sockets are non-blocking, so an attempt that finds the queue full stays
    // pending instead of hanging the constructor.
    for (int i = 0; i < 3; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
      // poll returns early once the connect is settled and gives up after 200 ms otherwise, so the
      // three rounds wait about 600 ms at worst.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 200);
      fillers_.push_back(fd);
    }
  }
  ~FullListenQueue() {
    for (int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

}  // namespace

class TestConnectionCheck : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { api_global_init(); }

  void outcomes_data() {
    // setup selects what the client meets. status and body matter just for answer, tls and stall,
    // which start a StubServer; the remaining rows carry 0 and an empty string as fillers.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<ConnectionKind>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<std::optional<int>>("status_code");

    const QString unavailable = u"Tarvello - POS Server Unavailable"_s;
    // Expected wherever no usable health answer came back. This includes a 200 whose body is not a
    // JSON object: its code is dropped even though it was received.
    const std::optional<int> none;
    QTest::newRow("healthy") << u"answer"_s << 200 << uR"({"status":"ok"})"_s << ConnectionKind::CONNECTED
                             << u"Connected to Tarvello - POS"_s << std::optional<int>(200);
    QTest::newRow("database degraded")
        << u"answer"_s << 200 << uR"({"status":"degraded"})"_s << ConnectionKind::SERVER
        << u"Tarvello - POS database is temporarily unavailable."_s << std::optional<int>(200);
    // The body says ok and the kind is still MAINTENANCE, so a 503 outweighs what the body
    // reports. The 500 row below pins the same order for SERVER.
    QTest::newRow("maintenance") << u"answer"_s << 503 << uR"({"status":"ok"})"_s
                                 << ConnectionKind::MAINTENANCE
                                 << u"Tarvello - POS is undergoing maintenance."_s << std::optional<int>(503);
    QTest::newRow("502") << u"answer"_s << 502 << QString() << ConnectionKind::SERVER << unavailable
                         << std::optional<int>(502);
    QTest::newRow("500 with a JSON body") << u"answer"_s << 500 << uR"({"status":"ok"})"_s
                                          << ConnectionKind::SERVER << unavailable << std::optional<int>(500);
    // A 404 that carries a JSON object counts as connected and keeps its code, unlike the 500 row
    // above, whose JSON body does not help it.
    QTest::newRow("404 with a JSON object")
        << u"answer"_s << 404 << uR"({"detail":"Not Found"})"_s << ConnectionKind::CONNECTED
        << u"Connected to Tarvello - POS"_s << std::optional<int>(404);
    QTest::newRow("200 HTML page") << u"answer"_s << 200 << u"<html>captive portal</html>"_s
                                   << ConnectionKind::SERVER << unavailable << none;
    QTest::newRow("200 JSON list") << u"answer"_s << 200 << u"[]"_s << ConnectionKind::SERVER << unavailable
                                   << none;
    QTest::newRow("refused") << u"closed_port"_s << 0 << QString() << ConnectionKind::SERVER << unavailable
                             << none;
    QTest::newRow("unresolvable name") << u"invalid_host"_s << 0 << QString() << ConnectionKind::DNS
                                       << u"The server address could not be found."_s << none;
    QTest::newRow("self-signed certificate")
        << u"tls"_s << 200 << uR"({"status":"ok"})"_s << ConnectionKind::SSL
        << u"A secure connection could not be verified."_s << none;
    // Two timeouts with different outcomes: running out of time while connecting gives TIMEOUT,
    // whereas the next row connects, waits in vain and gives SERVER.
    QTest::newRow("connection cannot be made in time")
        << u"full_queue"_s << 0 << QString() << ConnectionKind::TIMEOUT
        << u"The server did not respond in time."_s << none;
    QTest::newRow("connected, no answer in time")
        << u"stall"_s << 200 << uR"({"status":"ok"})"_s << ConnectionKind::SERVER << unavailable << none;
  }
  void outcomes() {
    QFETCH(QString, setup);
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(ConnectionKind, kind);
    QFETCH(QString, message);
    QFETCH(std::optional<int>, status_code);

    // Outlives the server: the handler reads it on the server's thread.
    StubServer *self = nullptr;
    std::unique_ptr<StubServer> server;
    std::unique_ptr<FullListenQueue> queue;
    QString base;
    if (setup == u"answer"_s || setup == u"tls"_s || setup == u"stall"_s) {
      const bool stall = setup == u"stall"_s;
      // self is captured by reference because the server's address is not known until make_unique
      // returns. The handler reads it when a request arrives, and by then it is set.
      server = std::make_unique<StubServer>(
          [&self, stall, status, text = body.toStdString()](const httplib::Request &,
                                                            httplib::Response &res) {
            // Has to outlast the client's wait for an answer. With a shorter stall the row would
            // receive 200 and status ok, the same answer as the healthy row.
            if (stall) self->stall(std::chrono::seconds(12));
            res.status = status;
            if (!text.empty()) res.set_content(text, "application/json");
          },
          setup == u"tls"_s);
      self = server.get();
      base = server->base_url();
    } else if (setup == u"closed_port"_s) {
      base = u"http://127.0.0.1:%1/api/v1"_s.arg(closed_port());
    } else if (setup == u"invalid_host"_s) {
      // The .invalid top-level domain is reserved and does not resolve, so the row depends on no
      // outside server.
      base = u"http://tarvello-health-check.invalid/api/v1"_s;
    } else {
      queue = std::make_unique<FullListenQueue>();
      base = u"http://127.0.0.1:%1/api/v1"_s.arg(queue->port());
    }

    ApiClient client(base);
    // Gives the client a token it could send, which makes the empty authorization check below
    // meaningful.
    client.set_tokens(u"secret"_s, u"secret-refresh"_s);
    const ConnectionResult result = client.check_connection();
    QCOMPARE(connection_kind_value(result.kind), connection_kind_value(kind));
    QCOMPARE(result.message, message);
    QCOMPARE(result.status_code, status_code);
    // Exactly one request, for the 500, 502 and 503 rows too, shows that the check neither retries
    // nor tries to refresh the tokens.
    if (server && setup == u"answer"_s) {
      const auto seen = server->requests();
      QCOMPARE(seen.size(), size_t(1));
      QCOMPARE(seen[0].path, std::string("/api/v1/health"));
      QVERIFY(seen[0].authorization.empty());
    }
  }

  void network_errors_data() {
    // The platform's own reasons for a failed connect, which loopback cannot produce.
    QTest::addColumn<int>("os_errno");
    QTest::addColumn<ConnectionKind>("kind");
    QTest::newRow("network unreachable") << ENETUNREACH << ConnectionKind::NO_NETWORK;
    QTest::newRow("no route to host") << EHOSTUNREACH << ConnectionKind::NO_NETWORK;
    QTest::newRow("connect timed out") << ETIMEDOUT << ConnectionKind::TIMEOUT;
    QTest::newRow("refused") << ECONNREFUSED << ConnectionKind::SERVER;
  }
  void network_errors() {
    QFETCH(int, os_errno);
    QFETCH(ConnectionKind, kind);
    HttpResponse failed;
    // The curl code is the same in the four rows, so os_errno alone separates them: ETIMEDOUT
    // becomes TIMEOUT, ECONNREFUSED becomes SERVER and the two unreachable values become
    // NO_NETWORK.
    failed.code = CURLE_COULDNT_CONNECT;
    failed.os_errno = os_errno;
    const ConnectionResult result = classify_health_answer(failed);
    QCOMPARE(connection_kind_value(result.kind), connection_kind_value(kind));
    QCOMPARE(result.status_code, std::nullopt);
  }
};

POS_TEST_GUILESS_MAIN(TestConnectionCheck)
}  // namespace test_connection_check
#include "test_connection_check.moc"
