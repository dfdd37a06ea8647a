#pragma once
// The substitute server in-process for a test: started on a free loopback port in the constructor,
// stopped in the destructor. Faults, the request record and the store are reachable for set-up and checks.
//
//   SandboxFixture server;                       // demo seed, plain HTTP
//   ApiClient client(server.base_url());
//   server.faults().fail("GET", "catalog/products", 500);
//   auto tokens = server.sign_in(demo::cashier); // tokens without the client
#include "sandbox.h"
#include "sandbox_tls.h"

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <string>

struct DemoUser {
  const char *tenant;
  const char *username;
  const char *password;
};

namespace demo {
inline constexpr DemoUser admin{"DEMO", "admin", "Admin#2026"};        // every permission code
inline constexpr DemoUser cashier{"DEMO", "cashier", "Cashier#2026"};  // counter work only
inline constexpr DemoUser newhire{"DEMO", "newhire", "Welcome#2026"};  // must change the password
inline constexpr DemoUser owner{"QUICKMART", "owner", "Owner#2026"};   // SIMPLE tenant, every code
}  // namespace demo

// The answer of a raw sign-in.
struct SandboxTokens {
  int status = 0;  // 0: no answer
  Json body;
  QString access_token;
  QString refresh_token;
  bool ok() const { return status == 200 && !access_token.isEmpty(); }
};

// The answer of a raw request.
struct SandboxReply {
  int status = 0;  // 0: no answer (connection failed or dropped)
  std::string body;
  std::multimap<std::string, std::string> headers;
  Json json() const;  // null when the body is empty or not JSON
};

class SandboxFixture {
 public:
  struct Options {
    std::optional<Json> seed;  // the demo seed when empty
    bool tls = false;          // HTTPS with a fresh self-signed certificate (see cert_path)
    int threads = 32;
  };

  SandboxFixture();
  explicit SandboxFixture(const Json &seed);
  explicit SandboxFixture(const Options &options);
  ~SandboxFixture();
  SandboxFixture(const SandboxFixture &) = delete;
  SandboxFixture &operator=(const SandboxFixture &) = delete;

  // server/seed/demo.json with server/seed/demo.d/*.json merged in (read once per process).
  static Json demo_seed();

  Sandbox &sandbox() { return *sandbox_; }
  Sandbox &server() { return *sandbox_; }
  Faults &faults() { return sandbox_->faults(); }
  Store &store() { return sandbox_->store(); }
  RequestLog &requests() { return sandbox_->requests(); }
  void clear_requests() { sandbox_->requests().clear(); }
  // The latest request on record; an empty one when there is none.
  RecordedRequest last_request() const;

  int port() const { return port_; }
  QString base_url() const;  // "http(s)://127.0.0.1:{port}/api/v1"
  QString origin() const;    // "http(s)://127.0.0.1:{port}"
  // With tls: the PEM certificate the server presents (a client trusts the server with it as CA file).
  QString cert_path() const { return cert_path_; }

  // POST auth/login straight over HTTP, without the application's client.
  SandboxTokens login_raw(const QString &tenant, const QString &username, const QString &password);
  SandboxTokens sign_in(const DemoUser &user = demo::admin);
  // One request straight over HTTP. `path` is below the API base ("auth/me"), or absolute ("/x").
  // A non-null `body` is sent as JSON; `token` goes as the bearer header when not empty.
  SandboxReply send(const std::string &method, const std::string &path, const Json &body = Json(),
                    const QString &token = QString(), const std::string &query = std::string());

 private:
  void start(const Options &options);

  std::unique_ptr<QTemporaryDir> tls_dir_;
  QString cert_path_;
  std::unique_ptr<Sandbox> sandbox_;
  int port_ = 0;
};
