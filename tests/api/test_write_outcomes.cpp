// Writes whose answer is lost on the way back: a server on 127.0.0.1 that stores every write it reads
// and then closes, stalls, or cuts its answer. Each case ends with as many stored writes as presses,
// and with the words the user is given.
#include "api/api_client.h"
#include "api/api_errors.h"
#include "api/api_global.h"
#include "api/stub_server.h"
#include "config/api_url_policy.h"
#include "support/test_helpers.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_write_outcomes {

using namespace Qt::StringLiterals;

namespace {

// How the server treats a write once it has stored it. Reads are always answered and kept alive.
// Html answers a write with a 200 page that is no JSON; Trickle answers every request, reads too, a byte
// at a time, each well inside the read time-out.
// TooLarge accepts a write with a body announced longer than the client takes; TooLargeRefusal refuses
// one (422) the same way.
enum class Ending { Close, Stall, CutBody, CutHeaders, Answer, Html, Trickle, TooLarge, TooLargeRefusal };

class StoringServer {
 public:
  explicit StoringServer(Ending ending) : ending_(ending) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~StoringServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    for (std::thread &worker : workers_) worker.join();
  }
  StoringServer(const StoringServer &) = delete;
  StoringServer &operator=(const StoringServer &) = delete;

  QString base_url() const { return u"http://127.0.0.1:%1/api/v1"_s.arg(port_); }
  int port() const { return port_; }
  int stored() const { return stored_.load(); }
  int reads() const { return reads_.load(); }
  int connections() const { return connections_.load(); }

 private:
  void accept_loop() {
    while (true) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      connections_.fetch_add(1);
      workers_.emplace_back([this, connection] {
        serve(connection);
        ::close(connection);
      });
    }
  }

  void serve(int connection) {
    std::string pending;
    while (true) {
      std::string method;
      if (!read_request(connection, pending, method)) return;
      if (ending_ == Ending::Trickle) {
        if (method != "GET") stored_.fetch_add(1);
        trickle(connection);
        return;
      }
      if (method == "GET") {
        reads_.fetch_add(1);
        send_all(connection,
                 "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n"
                 "{\"ok\":true}");
        continue;
      }
      stored_.fetch_add(1);
      switch (ending_) {
        case Ending::Answer:
          send_all(connection,
                   "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n"
                   "{\"id\":\"R1\"}");
          continue;
        case Ending::Html:
          send_all(connection,
                   "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 22\r\n\r\n"
                   "<html>Saved</html>\r\n\r\n");
          continue;
        case Ending::TooLarge:
        case Ending::TooLargeRefusal:
          send_all(connection, std::string(ending_ == Ending::TooLarge ? "HTTP/1.1 201 Created"
                                                                       : "HTTP/1.1 422 Unprocessable") +
                                   "\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(ApiClient::MAX_ANSWER_BYTES + 1) + "\r\n\r\n{\"id\":");
          break;
        case Ending::Trickle:
        case Ending::Close:
          break;
        case Ending::Stall: {
          // Silent far past the client's time-out; let go when the test ends.
          std::unique_lock lock(mutex_);
          released_.wait_for(lock, std::chrono::seconds(20), [this] { return stopping_; });
          break;
        }
        case Ending::CutBody:
          send_all(connection,
                   "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n"
                   "{\"id\":\"R1\",");
          break;
        case Ending::CutHeaders:
          send_all(connection, "HTTP/1.1 201 Created\r\nContent-Type: appli");
          break;
      }
      ::shutdown(connection, SHUT_RDWR);
      return;
    }
  }

  // A JSON answer announced whole and sent one byte every 200 ms, for far longer than any time-out.
  void trickle(int connection) {
    send_all(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n[");
    for (int i = 0; i < 300; ++i) {
      std::unique_lock lock(mutex_);
      if (released_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping_; })) return;
      lock.unlock();
      if (::send(connection, " ", 1, MSG_NOSIGNAL) <= 0) return;
    }
  }

  static void send_all(int connection, const std::string &bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += size_t(n);
    }
  }

  // One request (headers and the body Content-Length announces); false when the connection ended.
  static bool read_request(int connection, std::string &pending, std::string &method) {
    char buffer[4096];
    size_t header_end;
    while ((header_end = pending.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      pending.append(buffer, size_t(n));
    }
    method = pending.substr(0, pending.find(' '));
    std::string lower = pending.substr(0, header_end);
    for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    size_t body = 0;
    if (const size_t at = lower.find("content-length:"); at != std::string::npos)
      body = std::stoul(lower.substr(at + 15));
    while (pending.size() < header_end + 4 + body) {
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      pending.append(buffer, size_t(n));
    }
    pending.erase(0, header_end + 4 + body);
    return true;
  }

  Ending ending_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::atomic<int> stored_{0}, reads_{0}, connections_{0};
};

struct Outcome {
  bool failed = false;
  QString message;
  bool unknown = false;
  Json answer;
};

Outcome write(ApiClient &client, const QString &verb, const Json &body = Json{{"name", "Acme"}}) {
  Outcome outcome;
  try {
    outcome.answer =
        verb == u"GET"_s ? client.get(u"customers"_s) : client.request(verb, u"customers"_s, body);
  } catch (const ApiRequestError &error) {
    outcome.failed = true;
    outcome.message = error.message();
    outcome.unknown = error.outcome_unknown();
  }
  return outcome;
}

void add_verb_rows() {
  QTest::addColumn<QString>("verb");
  for (const char *verb : {"POST", "PUT", "PATCH", "DELETE"})
    QTest::newRow(verb) << QString::fromLatin1(verb);
}

bool passes_with_short_read_time_out(const char *function, QByteArray &output) {
  return test_support::passes_with_short_time_outs(function, output);
}

bool short_read_time_out() { return test_support::short_time_outs(); }

}  // namespace

class TestWriteOutcomes : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { api_global_init(); }

  // The write follows a read on the same kept-alive connection, the case in which the transfer library
  // repeated a request whose connection died before the first answer byte.
  void a_closed_write_is_sent_once_data() { add_verb_rows(); }
  void a_closed_write_is_sent_once() {
    QFETCH(QString, verb);
    StoringServer server(Ending::Close);
    ApiClient client(server.base_url());
    client.get(u"health"_s);
    const Outcome outcome = write(client, verb);
    QVERIFY(outcome.failed);
    QCOMPARE(server.stored(), 1);
    QVERIFY(outcome.unknown);
    QCOMPARE(outcome.message,
             u"The server may have saved this record. Check the list before saving again."_s);
  }

  // Cut answers, each after the write was stored, and the same server answering for comparison. A write
  // with an idempotency key is as unknown, but its words say that pressing again is safe.
  void cut_answers_data() {
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<bool>("unknown");
    QTest::newRow("body cut short") << int(Ending::CutBody) << u"POST"_s << false << true;
    QTest::newRow("headers cut short") << int(Ending::CutHeaders) << u"POST"_s << false << true;
    QTest::newRow("headers cut short, delete") << int(Ending::CutHeaders) << u"DELETE"_s << false << true;
    QTest::newRow("answered") << int(Ending::Answer) << u"POST"_s << false << false;
    QTest::newRow("html page under 200") << int(Ending::Html) << u"POST"_s << false << true;
    QTest::newRow("html page under 200, patch") << int(Ending::Html) << u"PATCH"_s << false << true;
    // A stored write whose acceptance is too long to read is as unknown as a cut one.
    QTest::newRow("acceptance too large") << int(Ending::TooLarge) << u"POST"_s << false << true;
    QTest::newRow("acceptance too large, patch") << int(Ending::TooLarge) << u"PATCH"_s << false << true;
    QTest::newRow("keyed, closed") << int(Ending::Close) << u"POST"_s << true << true;
    QTest::newRow("keyed, body cut short") << int(Ending::CutBody) << u"POST"_s << true << true;
    QTest::newRow("keyed, html page under 200") << int(Ending::Html) << u"POST"_s << true << true;
    QTest::newRow("keyed, acceptance too large") << int(Ending::TooLarge) << u"POST"_s << true << true;
    QTest::newRow("keyed, answered") << int(Ending::Answer) << u"POST"_s << true << false;
  }
  void cut_answers() {
    QFETCH(int, ending);
    QFETCH(QString, verb);
    QFETCH(bool, keyed);
    QFETCH(bool, unknown);
    StoringServer server(static_cast<Ending>(ending));
    ApiClient client(server.base_url());
    // A keyed write may follow a read on its kept-alive connection, where the transfer library sends it
    // again when that connection dies unanswered; here it opens its own, so it is stored once.
    if (!keyed) client.get(u"health"_s);
    const std::uint64_t counted = api_errors::unknown_outcome_count();
    const Outcome outcome =
        keyed ? write(client, verb, Json{{"name", "Acme"}, {"idempotency_key", "DESKTOP-1"}})
              : write(client, verb);
    QCOMPARE(server.stored(), 1);
    QCOMPARE(outcome.failed, unknown);
    QCOMPARE(outcome.unknown, unknown);
    QCOMPARE(api_errors::unknown_outcome_count() - counted, std::uint64_t(unknown ? 1 : 0));
    if (!unknown)
      QCOMPARE(outcome.answer, (Json{{"id", "R1"}}));
    else if (keyed)
      QCOMPARE(outcome.message, api_errors::repeat_safe_outcome_unknown_message());
    else
      QCOMPARE(outcome.message, api_errors::outcome_unknown_message());
  }

  // A refusal too long to read is still a refusal: nothing stored, try again.
  void a_refusal_too_large_to_read_is_no_doubt() {
    StoringServer server(Ending::TooLargeRefusal);
    ApiClient client(server.base_url());
    const Outcome outcome = write(client, u"POST"_s);
    QVERIFY(outcome.failed);
    QVERIFY(!outcome.unknown);
    QCOMPARE(outcome.message, api_errors::not_completed_message());
  }

  // A write that never left leaves no doubt, keyed or not: its words ask for another try.
  void an_unsent_write_invites_a_retry_data() {
    QTest::addColumn<Json>("body");
    QTest::newRow("without a key") << Json{{"name", "Acme"}};
    QTest::newRow("keyed") << Json{{"name", "Acme"}, {"idempotency_key", "DESKTOP-1"}};
  }
  void an_unsent_write_invites_a_retry() {
    QFETCH(Json, body);
    // Nothing listens: nothing was sent.
    ApiClient client(u"http://127.0.0.1:%1/api/v1"_s.arg(closed_port()));
    const Outcome outcome = write(client, u"POST"_s, body);
    QVERIFY(outcome.failed);
    QVERIFY(!outcome.unknown);
    QCOMPARE(outcome.message, u"Tarvello - POS is temporarily unavailable. Please try again."_s);
  }

  // A write the server recognises when it comes again (an idempotency key, a completion it finds done)
  // follows the reads on their kept-alive connection; any other write opens one of its own each time.
  void only_recognised_writes_reuse_a_connection_data() {
    QTest::addColumn<QString>("verb");
    QTest::addColumn<Json>("body");
    QTest::addColumn<bool>("done_once");
    QTest::addColumn<int>("connections");
    const Json keyed{{"name", "Acme"}, {"idempotency_key", "DESKTOP-1"}};
    QTest::newRow("keyed post") << u"POST"_s << keyed << false << 1;
    QTest::newRow("completion") << u"POST"_s << Json::object() << true << 1;
    QTest::newRow("post without a key") << u"POST"_s << Json{{"name", "Acme"}} << false << 3;
    QTest::newRow("empty key") << u"POST"_s << Json{{"name", "Acme"}, {"idempotency_key", ""}} << false << 3;
    QTest::newRow("patch") << u"PATCH"_s << Json{{"name", "Acme"}} << false << 3;
    QTest::newRow("delete") << u"DELETE"_s << Json() << false << 3;
  }
  void only_recognised_writes_reuse_a_connection() {
    QFETCH(QString, verb);
    QFETCH(Json, body);
    QFETCH(bool, done_once);
    QFETCH(int, connections);
    StoringServer server(Ending::Answer);
    ApiClient client(server.base_url());
    client.get(u"health"_s);
    for (int i = 0; i < 2; ++i) {
      if (done_once)
        QCOMPARE(client.post_done_once(u"sales/R1/checkout"_s), (Json{{"id", "R1"}}));
      else
        QCOMPARE(
            client.request(verb, u"customers"_s, body.is_null() ? std::nullopt : std::optional<Json>(body)),
            (Json{{"id", "R1"}}));
    }
    QCOMPARE(client.get(u"health"_s), (Json{{"ok", true}}));
    QCOMPARE(server.stored(), 2);
    QCOMPARE(server.connections(), connections);
  }

  // A read cut inside its headers is a failed request, not a 200 with no body; reads share a connection.
  void reads_fail_on_cut_headers_and_reuse_connections() {
    {
      StoringServer server(Ending::Answer);
      ApiClient client(server.base_url());
      for (int i = 0; i < 3; ++i) QCOMPARE(client.get(u"health"_s), (Json{{"ok", true}}));
      QCOMPARE(server.connections(), 1);
    }
    const QByteArray cut = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Le";
    for (const QByteArray &answer : {cut, QByteArray("HTTP/1.1 200 OK\r\n")}) {
      const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
      ::listen(listener, 4);
      socklen_t length = sizeof address;
      ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
      std::thread serve([listener, answer] {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0) return;
        char buffer[4096];
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          request.append(buffer, size_t(n));
        }
        ::send(connection, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
      });
      ApiClient client(u"http://127.0.0.1:%1/api/v1"_s.arg(ntohs(address.sin_port)));
      QString message;
      try {
        client.get(u"health"_s);
      } catch (const ApiRequestError &error) {
        message = error.message();
      }
      serve.join();
      ::close(listener);
      QCOMPARE(message, api_errors::no_answer_message());
    }
  }

  // A server that stores the write and says nothing is cut at the read time-out, well before it lets go.
  void a_stalled_write_ends_at_the_read_time_out_data() { add_verb_rows(); }
  void a_stalled_write_ends_at_the_read_time_out() {
    if (!short_read_time_out()) {
      if (QString::fromLatin1(QTest::currentDataTag()) != u"POST"_s) QSKIP("run as a whole in the child");
      QByteArray output;
      QVERIFY2(passes_with_short_read_time_out("a_stalled_write_ends_at_the_read_time_out", output),
               output.constData());
      return;
    }
    QFETCH(QString, verb);
    StoringServer server(Ending::Stall);
    ApiClient client(server.base_url());
    client.get(u"health"_s);
    QElapsedTimer timer;
    timer.start();
    const Outcome outcome = write(client, verb);
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(timer.elapsed() >= 900);
    QCOMPARE(server.stored(), 1);
    QVERIFY(outcome.unknown);
    QCOMPARE(outcome.message, api_errors::outcome_unknown_message());
  }

  // A server that keeps sending a byte now and then never trips the read time-out; the whole request
  // ends within a connect and a read time-out all the same (2 s here), a write as an unknown outcome.
  void a_trickling_answer_ends_at_the_whole_time_out_data() {
    QTest::addColumn<QString>("verb");
    QTest::addColumn<bool>("unknown");
    QTest::newRow("GET") << u"GET"_s << false;
    QTest::newRow("POST") << u"POST"_s << true;
  }
  void a_trickling_answer_ends_at_the_whole_time_out() {
    if (!short_read_time_out()) {
      if (QString::fromLatin1(QTest::currentDataTag()) != u"GET"_s) QSKIP("run as a whole in the child");
      QByteArray output;
      QVERIFY2(passes_with_short_read_time_out("a_trickling_answer_ends_at_the_whole_time_out", output),
               output.constData());
      return;
    }
    QFETCH(QString, verb);
    QFETCH(bool, unknown);
    StoringServer server(Ending::Trickle);
    ApiClient client(server.base_url());
    QElapsedTimer timer;
    timer.start();
    const Outcome outcome = write(client, verb);
    QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(timer.elapsed() >= 1500);
    QVERIFY(outcome.failed);
    QCOMPARE(outcome.unknown, unknown);
    QCOMPARE(outcome.message,
             unknown ? api_errors::outcome_unknown_message() : api_errors::no_answer_message());
  }

  // In the isolated loopback mode an absolute picture address elsewhere is refused before it is asked.
  void absolute_addresses_keep_to_loopback() {
    StoringServer server(Ending::Answer);
    ApiClient client(server.base_url());
    test_support::EnvScope loopback("TARVELLO_LOOPBACK_ONLY", "1");
    QString refused;
    try {
      client.get_bytes(u"http://0.0.0.0:%1/logo.png"_s.arg(server.port()));
    } catch (const ApiRequestError &error) {
      refused = error.message();
    }
    QCOMPARE(refused, LOOPBACK_SAFETY_MESSAGE);
    QCOMPARE(client.get_bytes(u"http://127.0.0.1:%1/logo.png"_s.arg(server.port())),
             QByteArray("{\"ok\":true}"));
    QCOMPARE(server.reads(), 1);
  }
};

POS_TEST_GUILESS_MAIN(TestWriteOutcomes)
}  // namespace test_write_outcomes
#include "test_write_outcomes.moc"
