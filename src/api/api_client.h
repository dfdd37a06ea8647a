#pragma once
// The one REST client of the window. Synchronous; used from the UI thread and any number of pool
// threads at once: every member below is read and written under a lock (snapshots are returned).
#include "api/api_request_error.h"
#include "api/connection.h"
#include "core/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

class OperatingProfile;

// A per-call time-out: `total_seconds` for every phase, or with `connect_seconds` a separate connect time.
struct RequestTimeout {
  double total_seconds = 30.0;
  std::optional<double> connect_seconds;
};

struct UploadFile {
  QString file_name;
  QByteArray bytes;
  QString media_type;
};
// Field name -> file; the services use the one field "file".
using UploadFiles = std::map<QString, UploadFile>;

// A reference as one path segment, percent-encoded once (the client keeps existing escapes): "/", "?",
// "%", spaces and non-ASCII characters are escaped, and a reference "." or ".." goes as "%2E" or
// "%2E%2E", so no reference can climb to another path.
QString api_path_segment(const QString &reference);

// One press of a button that sends several requests in a row on the window's thread (a save, then the
// list reload) holds the window at most one whole-request bound in all. While a PressBound lives on a
// thread, each request that thread sends gets what is left of it, and one that would start with nothing
// left fails at once, unsent. Bounds nest (an inner one never outlasts the outer), and one begun just
// after another ended on the same thread (the reload after a form closed) continues it.
class PressBound {
 public:
  // The whole-request bound: the connect time and the read time.
  static double whole_request_seconds();
  explicit PressBound(double seconds = whole_request_seconds());
  ~PressBound();
  PressBound(const PressBound &) = delete;
  PressBound &operator=(const PressBound &) = delete;
  // Seconds left of the bound of this thread; none without one.
  static std::optional<double> remaining();

 private:
  std::chrono::steady_clock::time_point deadline_;
  PressBound *outer_ = nullptr;
};

class ApiClient {
 public:
  // Applies the loopback policy (throws ApiRequestError in the isolated loopback mode for a remote
  // address) and drops trailing "/".
  explicit ApiClient(const QString &base_url);
  ~ApiClient();
  ApiClient(const ApiClient &) = delete;
  ApiClient &operator=(const ApiClient &) = delete;

  // `params` is a JSON object (or null): text as is, numbers in decimal, true/false, null as "key=",
  // an array as the key repeated. `json` is the body; without it no body is sent. A write that was sent
  // and not answered whole (no answer, a cut one, a 2xx unreadable or too large) fails as an unknown
  // outcome; when its body carries an idempotency key the message says pressing again is safe.
  Json request(const QString &method, const QString &path, const std::optional<Json> &json = std::nullopt,
               const Json &params = Json(), const UploadFiles &files = {},
               std::optional<RequestTimeout> timeout = std::nullopt);
  Json get(const QString &path, const Json &params = Json(),
           std::optional<RequestTimeout> timeout = std::nullopt);
  Json post(const QString &path, const std::optional<Json> &data = std::nullopt, const Json &params = Json());
  Json patch(const QString &path, const Json &data);
  Json put(const QString &path, const Json &data);
  // A POST the server carries out once however often it comes (completing a stored sale: a repeat
  // finds it done). Like a write with an idempotency key it may go on a kept-alive connection, and an
  // answer lost after it was sent is an unknown outcome whose message says pressing again is safe.
  Json post_done_once(const QString &path, const Json &data = Json::object());
  // A JSON answer (or error body) longer than this is refused with AnswerTooLargeError.
  static constexpr qint64 MAX_ANSWER_BYTES = 64LL * 1024 * 1024;
  // A longer body than `max_bytes` is refused with AnswerTooLargeError; nothing past it is held.
  QByteArray request_bytes(const QString &method, const QString &path, qint64 max_bytes = MAX_ANSWER_BYTES);
  QByteArray get_bytes(const QString &path, qint64 max_bytes = MAX_ANSWER_BYTES);

  // Ends the connection pool; the next request opens a new one. A request already under way
  // finishes on the pool it started with.
  void close();
  // The owner is going: every request under way is cut and every later one fails at once, so no
  // worker keeps the owner waiting on a slow server.
  void shut_down();

  // The sign-in sequence: tokens, profile and permission codes, then runtime status and branding
  // fetched in parallel. Fails only when the sign-in request itself fails; returns its answer.
  Json login(const QString &tenant_code, const QString &username, const QString &password);
  // GET "health" (5 s to connect, 8 s for the whole request), classified. Never throws; changes nothing.
  ConnectionResult check_connection();
  // Fetches the tenant branding again and stores it; a failure leaves the stored one unchanged.
  Json refresh_branding();

  // --- state (thread-safe) ---
  QString base_url() const;
  void set_base_url(const QString &base_url);
  // A PEM file of the certificate authorities trusted instead of the system's, for a server with a
  // certificate of its own (the substitute server over HTTPS); empty for the system's.
  void set_ca_file(const QString &path);

  std::optional<QString> access_token() const;
  std::optional<QString> refresh_token() const;
  void set_tokens(const std::optional<QString> &access, const std::optional<QString> &refresh);
  void clear_tokens();

  Json current_user() const;
  void set_current_user(const Json &user);
  QStringList permissions() const;
  void set_permissions(const QStringList &codes);
  Json runtime_status() const;
  void set_runtime_status(const Json &status);
  Json tenant_branding() const;
  void set_tenant_branding(const Json &branding);

  std::optional<QString> current_company_ref() const;
  std::optional<QString> current_company_code() const;
  std::optional<QString> current_branch_ref() const;
  std::optional<QString> current_branch_code() const;
  void set_current_company(const std::optional<QString> &ref, const std::optional<QString> &code);
  void set_current_branch(const std::optional<QString> &ref, const std::optional<QString> &code);

  std::shared_ptr<const OperatingProfile> operating_profile() const;
  void set_operating_profile(std::shared_ptr<const OperatingProfile> profile);

  // Expires when this client is destroyed: a holder of the client's address that may outlive it
  // (the logo cache) checks this before reaching for it.
  std::weak_ptr<const void> lifetime() const { return alive_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  std::shared_ptr<const void> alive_ = std::make_shared<const char>(0);

  // request(); `done_once` marks a write the server recognises when it comes again.
  Json send_request(const QString &method, const QString &path, const std::optional<Json> &json,
                    const Json &params, const UploadFiles &files, std::optional<RequestTimeout> timeout,
                    bool done_once);
};
