/*
 * Runs a sandbox server inside the test process and talks to it over real HTTP or HTTPS. Each
 * constructor goes through start, which prepares the certificate if asked, builds the server from
 * a seed and records its port. send opens a new client for each request and turns the result into
 * a plain reply; login_raw and sign_in are built on it. A failed connection shows as status 0
 * rather than as an exception.
 */
#include "support/sandbox_fixture.h"

#include <httplib.h>

#include <mutex>
#include <stdexcept>

Json SandboxReply::json() const {
  if (body.empty()) return Json();
  // The false turns parse exceptions off: bad text gives a discarded value, mapped to null below.
  Json doc = Json::parse(body, nullptr, false);
  return doc.is_discarded() ? Json() : doc;
}

Json SandboxFixture::demo_seed() {
  static std::once_flag once;
  static Json seed;
  // Loaded by the first caller even when threads race; a load that throws leaves the flag unset,
  // so the next call tries again. Callers get their own copy.
  std::call_once(once, [] { seed = load_seed_file(Sandbox::default_seed_path()); });
  return seed;
}

SandboxFixture::SandboxFixture() { start(Options{}); }

SandboxFixture::SandboxFixture(const Json &seed) {
  Options options;
  options.seed = seed;
  start(options);
}

SandboxFixture::SandboxFixture(const Options &options) { start(options); }

SandboxFixture::~SandboxFixture() {
  if (sandbox_) sandbox_->stop();
}

void SandboxFixture::start(const Options &options) {
  SandboxOptions server_options;
  server_options.threads = options.threads;
  if (options.tls) {
    // The folder is a member because cert_path_ points into it and must stay valid for the
    // fixture's life. It is declared before sandbox_, so it is removed after the server is gone.
    tls_dir_ = std::make_unique<QTemporaryDir>();
    if (!tls_dir_->isValid()) throw std::runtime_error("no temporary folder for the certificate");
    cert_path_ = tls_dir_->filePath(QStringLiteral("sandbox-cert.pem"));
    const QString key = tls_dir_->filePath(QStringLiteral("sandbox-key.pem"));
    write_self_signed_certificate(cert_path_.toStdString(), key.toStdString());
    server_options.cert_path = cert_path_.toStdString();
    server_options.key_path = key.toStdString();
  }
  sandbox_ = std::make_unique<Sandbox>(options.seed ? *options.seed : demo_seed(), server_options);
  // The port is known only once the server has started, and send needs it for plain HTTP.
  port_ = sandbox_->start(0);
}

RecordedRequest SandboxFixture::last_request() const {
  const auto all = sandbox_->requests().all();
  return all.empty() ? RecordedRequest{} : all.back();
}

QString SandboxFixture::base_url() const { return QString::fromStdString(sandbox_->base_url()); }

QString SandboxFixture::origin() const { return QString::fromStdString(sandbox_->origin()); }

SandboxReply SandboxFixture::send(const std::string &method, const std::string &path, const Json &body,
                                  const QString &token, const std::string &query) {
  // "auth/me" becomes "/api/v1/auth/me", while "/x" is used as it is. The query is appended
  // unescaped, so callers encode it.
  std::string target = !path.empty() && path.front() == '/' ? path : "/api/v1/" + path;
  if (!query.empty()) target += "?" + query;
  httplib::Headers headers;
  if (!token.isEmpty()) headers.emplace("Authorization", "Bearer " + token.toStdString());
  // Only a null body means no payload: an empty object is still sent as "{}". GET ignores the body
  // altogether.
  const std::string payload = body.is_null() ? std::string() : body.dump();
  const char *type = body.is_null() ? "" : "application/json";

  std::unique_ptr<httplib::Client> client;
  if (sandbox_->tls()) {
    client = std::make_unique<httplib::Client>(sandbox_->origin());
    // The certificate is self-signed, so the default verification would refuse the connection.
    client->enable_server_certificate_verification(false);
  } else {
    client = std::make_unique<httplib::Client>("127.0.0.1", port_);
  }
  client->set_tcp_nodelay(true);
  client->set_connection_timeout(5);
  client->set_read_timeout(30);

  auto issue = [&]() -> httplib::Result {
    if (method == "GET") return client->Get(target, headers);
    if (method == "DELETE") return client->Delete(target, headers, payload, type);
    if (method == "POST") return client->Post(target, headers, payload, type);
    if (method == "PUT") return client->Put(target, headers, payload, type);
    if (method == "PATCH") return client->Patch(target, headers, payload, type);
    // Methods match in upper case only; another spelling throws before a request goes out.
    throw std::invalid_argument("unsupported method " + method);
  };
  const httplib::Result result = issue();

  SandboxReply reply;
  // Without a response there is nothing to dereference, so the default reply with status 0 goes
  // back.
  if (!result) return reply;
  reply.status = result->status;
  reply.body = result->body;
  reply.headers.insert(result->headers.begin(), result->headers.end());
  return reply;
}

SandboxTokens SandboxFixture::login_raw(const QString &tenant, const QString &username,
                                        const QString &password) {
  const Json body{{"tenant_code", tenant.toStdString()},
                  {"username", username.toStdString()},
                  {"password", password.toStdString()},
                  {"device_info", "Tarvello - POS Desktop"}};
  const SandboxReply reply = send("POST", "auth/login", body);
  SandboxTokens tokens;
  tokens.status = reply.status;
  tokens.body = reply.json();
  // value() throws on anything but an object, so a null or array body leaves both tokens empty.
  if (tokens.body.is_object()) {
    tokens.access_token = QString::fromStdString(json_text(tokens.body.value("access_token", Json())));
    tokens.refresh_token = QString::fromStdString(json_text(tokens.body.value("refresh_token", Json())));
  }
  return tokens;
}

SandboxTokens SandboxFixture::sign_in(const DemoUser &user) {
  return login_raw(QString::fromUtf8(user.tenant), QString::fromUtf8(user.username),
                   QString::fromUtf8(user.password));
}
