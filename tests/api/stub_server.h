/*
 * Runs an httplib server on a thread of its own and passes GET, POST, PUT, PATCH and DELETE
 * requests to one handler given by the test. A request is copied into a list before the handler
 * runs, so it can be inspected as soon as the client has its answer. Handlers run on server
 * threads while the test reads, and one mutex guards both the list and the stall flag. With stall
 * and release_stalls a test holds answers back until it has set up the moment it wants to check.
 */
#pragma once
// A small HTTP(S) server on 127.0.0.1 for answers the substitute server does not give (odd statuses,
// HTML bodies, stalls, TLS with a self-signed certificate). Every request is recorded.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Filled by position in StubServer's route, so a new field has to be added there at the same place
// in the order.
struct StubRequest {
  std::string method;
  std::string path;
  std::string target;  // path and raw query as sent
  std::string body;
  std::string authorization;  // empty when the header was absent
  std::string content_type;
  // Needed because a missing header and an empty one both read as an empty string.
  bool has_content_type = false;
  // The client's end of the connection: requests with the same port came over the same kept-alive
  // connection.
  int remote_port = -1;
  httplib::MultipartFormDataMap files;
};

// A self-signed certificate for 127.0.0.1, made at test time.
struct SelfSignedCert {
  // Both are owned here and freed in the destructor.
  X509 *cert = nullptr;
  EVP_PKEY *key = nullptr;

  SelfSignedCert() {
    key = EVP_RSA_gen(2048);
    cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from now on for 3600 seconds.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    // Signing comes last because the signature covers the fields set above.
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSignedCert() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

class StubServer {
 public:
  using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

  explicit StubServer(Handler handler, bool tls = false) : handler_(std::move(handler)) {
    if (tls) {
      cert_ = std::make_unique<SelfSignedCert>();
      server_ = std::make_unique<httplib::SSLServer>(cert_->cert, cert_->key);
    } else {
      server_ = std::make_unique<httplib::Server>();
    }
    scheme_ = tls ? "https" : "http";
    // The high count and the long wait keep the server from ending a connection between requests,
    // so a new client port comes from the client's own behaviour.
    server_->set_keep_alive_max_count(100000);
    server_->set_keep_alive_timeout(30);
    server_->set_tcp_nodelay(true);
    auto route = [this](const httplib::Request &req, httplib::Response &res) {
      {
        // The lock ends with this block, before the handler runs: a handler may call stall, which
        // takes the same mutex and would deadlock.
        std::lock_guard lock(mutex_);
        StubRequest r{req.method,
                      req.path,
                      req.target,
                      req.body,
                      req.get_header_value("Authorization"),
                      req.get_header_value("Content-Type"),
                      req.has_header("Content-Type"),
                      req.remote_port,
                      req.files};
        requests_.push_back(std::move(r));
      }
      handler_(req, res);
    };
    const std::string any = ".*";
    server_->Get(any, route);
    server_->Post(any, route);
    server_->Put(any, route);
    server_->Patch(any, route);
    server_->Delete(any, route);
    // The system picks a free port. Binding before the thread starts means port_ is known by the
    // time the constructor returns, and the wait below makes sure the server is running by then.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~StubServer() {
    // Comes first, since a handler still waiting in stall would hold up the shutdown and the join.
    release_stalls();
    server_->stop();
    thread_.join();
  }

  int port() const { return port_; }
  QString origin() const { return QString::fromStdString(scheme_ + "://127.0.0.1:" + std::to_string(port_)); }
  QString base_url() const { return origin() + QStringLiteral("/api/v1"); }

  // Returns a copy made under the lock, so the caller can go through it while requests still
  // arrive.
  std::vector<StubRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<StubRequest> requests_to(const std::string &path) const {
    std::vector<StubRequest> out;
    // Compares the path without its query.
    for (auto &r : requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  std::set<int> client_ports() const {
    std::set<int> ports;
    for (auto &r : requests()) ports.insert(r.remote_port);
    return ports;
  }

  // For handlers: wait until the test releases the stall (or the server stops), at most `limit`.
  void stall(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // Waiting gives up the mutex, so other requests are still recorded meanwhile. The flag is not
    // set back, so after one release later stalls return at once.
    stall_cv_.wait_for(lock, limit, [this] { return released_; });
  }
  void release_stalls() {
    {
      // Setting the flag under the lock keeps a handler from missing the wake-up between its check
      // of the flag and its wait.
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    stall_cv_.notify_all();
  }

 private:
  Handler handler_;
  // Declared before server_, which is built from its pointers, and therefore destroyed after it.
  std::unique_ptr<SelfSignedCert> cert_;
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<StubRequest> requests_;
  std::condition_variable stall_cv_;
  bool released_ = false;
};

inline void reply_json(httplib::Response &res, int status, const std::string &body) {
  res.status = status;
  res.set_content(body, "application/json");
}

// A port on 127.0.0.1 that nothing listens on (bound once to learn a free number, then closed).
inline int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  // The port stays 0, which asks the system for a free one; getsockname then tells which it was.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}
