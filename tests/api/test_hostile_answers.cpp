// Server answers nested far deeper than any record (tests/data/hostile/*.http), served as they stand
// from a loopback socket: the client answers with its own error or its result, and never overflows
// the stack copying them.
#include "api/api_client.h"
#include "api/api_errors.h"
#include "api/api_global.h"
#include "pos_build_paths.h"
#include "support/test_main.h"

#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace test_hostile_answers {

using namespace Qt::StringLiterals;

namespace {

// An unreadable file gives an empty array rather than an error here; the size check in
// deep_answers turns that into a failure.
QByteArray hostile(const char *name) {
  QFile file(QStringLiteral(POS_TEST_DATA_DIR "/hostile/") + QString::fromLatin1(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers every request on 127.0.0.1 with the same raw bytes, then closes the connection.
class RawAnswerServer {
 public:
  explicit RawAnswerServer(QByteArray answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because serve() uses the listener and the answer as soon as it runs.
    thread_ = std::thread([this] { serve(); });
  }
  // accept() blocks, so setting the flag is not enough: shutting the listener down makes it return
  // an error and serve() leaves. The join must come before the members go, since destroying a
  // joinable std::thread ends the process.
  ~RawAnswerServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  RawAnswerServer(const RawAnswerServer &) = delete;
  RawAnswerServer &operator=(const RawAnswerServer &) = delete;

  QString base_url() const { return u"http://127.0.0.1:%1/api/v1"_s.arg(port_); }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!stopping_) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      // The request is read to its end first, because closing a socket with unread input can reset
      // the connection and lose the answer on its way to the client.
      read_request(connection);
      ++requests_;
      qsizetype sent = 0;
      while (sent < answer_.size()) {
        // send may take just part of a large answer, so the loop goes on from sent. MSG_NOSIGNAL
        // turns a client that hung up into an error return instead of a SIGPIPE.
        const ssize_t n =
            ::send(connection, answer_.constData() + sent, size_t(answer_.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
      }
      ::shutdown(connection, SHUT_WR);
      ::close(connection);
    }
  }
  // Headers, then as many body bytes as Content-Length announces.
  static void read_request(int connection) {
    std::string request;
    char buffer[4096];
    size_t header_end = std::string::npos;
    while (header_end == std::string::npos) {
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, size_t(n));
      // Searches the whole text gathered so far, so a blank line split across two reads is still
      // found.
      header_end = request.find("\r\n\r\n");
    }
    size_t body = 0;
    std::string lower = request.substr(0, header_end);
    for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // The name with its colon is 15 characters long and stoul skips the space after it:
    // content-length: 42 gives 42. Without the header, body stays 0 and the loop below ends at
    // once.
    if (const size_t at = lower.find("content-length:"); at != std::string::npos)
      body = std::stoul(lower.substr(at + 15));
    // The 4 is the blank-line separator, and body bytes that came with the headers count. With
    // header_end 100 and a body of 42, reading stops at 146 bytes.
    while (request.size() < header_end + 4 + body) {
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, size_t(n));
    }
  }

  QByteArray answer_;
  int listener_ = -1;
  quint16 port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace

class TestHostileAnswers : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { api_global_init(); }

  void deep_answers_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("sign_in");
    QTest::addColumn<QStringList>("outcomes");  // what the call may end in: a message, or "ok"
    QTest::newRow("error body nested 20,000 deep")
        << hostile("api_500_deep_array.http") << false
        << QStringList{u"The server could not save this record. Please try again."_s};
    QTest::newRow("sign-in with a profile nested 20,000 deep")
        << hostile("api_login_deep_profile.http") << true
        << QStringList{u"ok"_s, api_errors::not_completed_message()};
  }
  void deep_answers() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, sign_in);
    QFETCH(QStringList, outcomes);
    // 20,000 levels take an opening and a closing character each, 40,000 in total before the
    // headers, so a missing or cut-off file stops the test here.
    QVERIFY(answer.size() > 40000);
    RawAnswerServer server(answer);
    ApiClient client(server.base_url());
    QString outcome = u"ok"_s;
    // On a thread with the 1 MiB stack a Windows thread gets: a copy of the answer recursed once per level.
    std::unique_ptr<QThread> thread(QThread::create([&] {
      try {
        if (sign_in)
          client.login(u"DEMO"_s, u"admin"_s, u"secret"_s);
        else
          client.get(u"products"_s);
      } catch (const ApiRequestError &error) {
        outcome = error.message();
      }
    }));
    thread->setStackSize(1024 * 1024);
    thread->start();
    // outcome is written on the other thread and read here after the wait has succeeded, so it
    // needs no lock.
    QVERIFY(thread->wait(30000));
    QVERIFY2(outcomes.contains(outcome), qPrintable(outcome));
    // A lower bound, as a sign-in can go on to further requests and this server gives them the
    // same bytes.
    QVERIFY(server.requests() >= 1);
  }
};

POS_TEST_GUILESS_MAIN(TestHostileAnswers)
}  // namespace test_hostile_answers
#include "test_hostile_answers.moc"
