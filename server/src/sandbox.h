#pragma once
// The substitute API server: an in-memory store seeded from JSON behind a loopback-only HTTP(S)
// server. Route files (routes_<area>.cpp) add their handlers through a static SandboxRoutes object:
//
//   static SandboxRoutes routes("customers", [](Sandbox &sb) {
//     sb.register_collection("customers", {.code_prefix = "CUS", .life = Lifecycle::master("customer")});
//     sb.get("customers/summary", [](Call &call) { ... call.reply(200, {...}); });
//   });
//
// Paths are relative to "/api/v1/" and are regular expressions over the whole path below it
// (a pattern that starts with "/" is an absolute path outside the API). Captures are in call.captures.
#include "sandbox_faults.h"
#include "sandbox_lifecycle.h"
#include "sandbox_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

class Sandbox;

// The signed-in caller of a request, resolved from its bearer token.
struct AuthContext {
  Json user;    // the user record (no password fields)
  Json tenant;  // the tenant record
  std::string tenant_code;
  std::string user_ref;
  std::string username;
  std::string access_token;
  bool has_permission(const std::string &code) const;
  std::vector<std::string> permissions() const;
};

// One request being answered; handed to every route handler.
class Call {
 public:
  Call(Sandbox &sandbox, const httplib::Request &req, httplib::Response &res, std::string route,
       std::vector<std::string> captures);

  Sandbox &sandbox;
  const httplib::Request &req;
  httplib::Response &res;
  std::string route;                  // the path below /api/v1/ (or the absolute path)
  std::vector<std::string> captures;  // regex groups of the matched pattern

  // --- answers ---
  void reply(int status, const Json &body);
  void reply_raw(int status, const std::string &body, const std::string &content_type);
  // {"detail": text}
  void error(int status, const std::string &detail);
  // 422 in the framework's validation shape: {"detail": [{"loc": ["body", field], "msg": ..., "type": ...}]}
  void validation_error(const std::string &field, const std::string &msg,
                        const std::string &type = "value_error");
  // The paged envelope over already filtered records, using the query's page and page_size.
  void reply_page(const Json &records, int default_page_size = 20);

  // --- request ---
  // The JSON body; replies 422 (and returns nothing) when it is missing, not JSON or not an object.
  std::optional<Json> body_object();
  // The JSON body when there is one (any type), null when the body is empty; 422 when not JSON.
  std::optional<Json> body_json();
  // Checks that each field is present and not empty text; replies 422 naming the first missing one.
  bool require_fields(const Json &body, const std::vector<std::string> &fields);
  std::string query(const std::string &key, const std::string &fallback = std::string()) const;
  std::vector<std::string> query_values(const std::string &key) const;
  bool has_query(const std::string &key) const;
  // Integer query parameter; replies 422 and returns nothing when it is not an integer.
  std::optional<int> query_int(const std::string &key, int fallback);
  std::string header(const std::string &key) const;

  // --- access ---
  // The caller signed in by bearer token, or a 401 {"detail": "Not authenticated"} reply and nothing.
  std::optional<AuthContext> auth();
  // auth() plus the permission code: 403 {"detail": "You do not have permission to perform this action."}.
  std::optional<AuthContext> require(const std::string &permission);
  // For a caller already authenticated: 403 unless it holds the code (an empty code is always allowed).
  bool permit(const AuthContext &who, const std::string &permission);

  bool answered() const { return answered_; }

 private:
  bool answered_ = false;
};

using RouteHandler = std::function<void(Call &)>;

// The envelope every list answers with: {"items", "total", "total_records", "total_pages", "page",
// "page_size", "has_next"}; page_size is kept within 1..1000, page from 1.
Json paged_envelope(const Json &records, int page, int page_size);
// How deep arrays and objects nest in JSON text, counted without parsing (strings skipped), so a body
// nested beyond what any caller reads is refused before the parser recurses into it; the count stops
// once it passes `stop_past` (when above 0).
int json_nesting(const std::string &text, int stop_past = 0);
// The same envelope around one page already cut out of `total` matching records.
Json page_envelope(Json items, long long total, int page, int page_size);

// What a generic collection serves and how.
struct CollectionOptions {
  std::string store_key;    // top-level array of the store; the path when empty
  std::string code_prefix;  // codes made on create: "{prefix}-{0001}"; from the path when empty
  std::vector<std::string> search_fields;  // fields searched by "search"; every text field when empty
  // Its life cycle: actions and their from-states, editable states and members, computed members.
  // Registering a collection without one throws.
  Lifecycle life;
  Json defaults = Json::object();            // members a created record gets when missing
  std::vector<std::string> required_fields;  // create refuses a body without them (422)
  std::string view_permission;               // list and detail; any signed-in user when empty
  std::string edit_permission;               // create, update, action; any signed-in user when empty
  std::map<std::string, std::string> action_permissions;  // per action, overrides edit_permission
  bool allow_create = true;
  bool allow_update = true;
  std::string page_param = "page";  // the query member that names the page (from 1)
  // The member whose date (its first ten characters) "date_from" and "date_to" narrow a list to; a
  // collection without one takes no period, and the two are not filters of it.
  std::string date_field;
  // Records carry a "version" (1 on create); an update must send the stored one (else 409) and bumps it.
  bool versioned = false;
  // Called before a create or update is stored; may change the record or answer (then nothing is stored).
  std::function<void(Call &, const AuthContext &, Json &record, bool creating)> before_save;
  // The effect of an action: called with the changed record (its new state set, inside the store lock)
  // before it is stored; may add members, or answer to refuse the action (then the record stays as it
  // was). Only declared actions from their declared states reach it.
  std::function<void(Call &, const AuthContext &, Json &record, const std::string &action, const Json &body)>
      on_action;
};

// The life cycle a collection or document route declared, as the contract test walks it.
struct Declaration {
  std::string path;       // below /api/v1/; actions are POST {path}/{reference}/{action}
  std::string store_key;  // the top-level array of the store holding its records
  Lifecycle life;
  bool versioned = false;  // an update sends the stored "version"
  bool creates = true;
  bool updates = true;
};

struct SandboxOptions {
  std::string cert_path;  // with key_path: HTTPS
  std::string key_path;
  bool log_requests = false;  // one line per request on stderr: method, path, status, time
  int threads = 32;
};

// A registration made by a route file at static initialisation; every Sandbox runs all of them.
class SandboxRoutes {
 public:
  using Registrar = std::function<void(Sandbox &)>;
  SandboxRoutes(std::string area, Registrar registrar);
  static std::vector<std::pair<std::string, Registrar>> &all();
};

class Sandbox {
 public:
  // The demo seed: server/seed/demo.json with server/seed/demo.d/*.json merged into it.
  static std::string default_seed_path();

  explicit Sandbox(Json seed, SandboxOptions options = {});
  ~Sandbox();
  Sandbox(const Sandbox &) = delete;
  Sandbox &operator=(const Sandbox &) = delete;

  // Binds 127.0.0.1 (port 0 picks a free one), serves on a thread and returns the bound port once
  // the server runs. Throws std::runtime_error when it cannot.
  int start(int port = 0);
  void stop();
  bool running() const;
  int port() const { return port_; }
  bool tls() const;
  std::string origin() const;    // "http(s)://127.0.0.1:{port}"
  std::string base_url() const;  // origin + "/api/v1"

  // --- routes ---
  void route(const std::string &method, const std::string &pattern, RouteHandler handler,
             int priority = 1000000);
  void get(const std::string &pattern, RouteHandler handler) { route("GET", pattern, std::move(handler)); }
  void post(const std::string &pattern, RouteHandler handler) { route("POST", pattern, std::move(handler)); }
  void patch(const std::string &pattern, RouteHandler handler) {
    route("PATCH", pattern, std::move(handler));
  }
  void put(const std::string &pattern, RouteHandler handler) { route("PUT", pattern, std::move(handler)); }
  void del(const std::string &pattern, RouteHandler handler) { route("DELETE", pattern, std::move(handler)); }
  // list GET {path}, create POST {path}, detail GET {path}/{reference}, update PATCH/PUT {path}/{reference},
  // action POST {path}/{reference}/{action}; tenant-scoped. Explicit routes win over these.
  // Throws std::logic_error for a collection that declares no life cycle.
  void register_collection(const std::string &path, CollectionOptions options);
  // Declares the life cycle of a document route served by explicit routes (or by a collection:
  // register_collection declares its own). Throws std::logic_error without one, or for a path declared twice.
  void declare(Declaration declaration);
  std::vector<Declaration> declarations() const;
  // The life cycle declared for `path`; throws std::out_of_range when there is none.
  const Lifecycle &lifecycle(const std::string &path) const;

  // --- state ---
  Store &store() { return store_; }
  Faults &faults() { return faults_; }
  RequestLog &requests() { return requests_; }

  // --- sessions ---
  struct Tokens {
    std::string access_token;
    std::string refresh_token;
  };
  // Verifies the credentials (tenant code and user name without regard to case); nothing when wrong.
  std::optional<Json> check_credentials(const std::string &tenant_code, const std::string &username,
                                        const std::string &password);
  Tokens open_session(const Json &user);
  // How long an access token serves from its issue (900 s unless a test shortens it); sign-in and refresh
  // answer it as "expires_in".
  void set_access_token_lifetime(std::chrono::milliseconds lifetime) {
    access_lifetime_ms_ = lifetime.count();
  }
  long long access_token_lifetime_seconds() const {
    return std::max<long long>(1, (access_lifetime_ms_ + 999) / 1000);
  }
  // Rotates: the old pair stops working. Nothing when the refresh token is unknown; a refresh token
  // already rotated out ends the session it belonged to (someone else holds a copy of it).
  std::optional<Tokens> refresh_session(const std::string &refresh_token);
  void close_session_by_refresh(const std::string &refresh_token);
  void close_session_by_access(const std::string &access_token);
  // The caller of an access token; nothing when unknown, closed or expired.
  std::optional<AuthContext> authenticate(const std::string &access_token);
  // Every access token held now answers 401 from its next use; refresh tokens keep working.
  void expire_access_tokens();
  void expire_access_token(const std::string &access_token);
  // Sets a user's password (stored as a salted hash) and clears password_change_required.
  bool set_password(const std::string &user_ref, const std::string &password);
  bool verify_password(const std::string &user_ref, const std::string &password);
  // The stored (salted hash) form of a password, for a record about to be stored.
  static std::string password_hash(const std::string &password);
  // Closes every session of the user: its access and refresh tokens stop working. The session of
  // `except_access_token`, when given, stays.
  void close_sessions_of(const std::string &user_ref, const std::string &except_access_token = {});
  // The sentence refusing a password a user may not have (at least 12 characters that are not blanks, with
  // an upper-case letter, a lower-case letter, a digit and another sign); nothing when it may.
  static std::optional<std::string> password_problem(const std::string &password,
                                                     const std::string &subject = "The new password");

  // Wakes delayed requests early (used by stop()).
  void interrupt_delays();

 private:
  struct Route {
    std::string method;
    std::string pattern;
    int priority;
    std::size_t order;
    std::shared_ptr<const void> regex;  // std::regex, kept opaque here
    RouteHandler handler;
  };
  struct Session {
    std::string user_ref;
    std::string tenant_code;
    std::string access_token;
    std::string refresh_token;
    bool access_expired = false;
    std::chrono::steady_clock::time_point access_issued;
    std::vector<std::string> retired_refresh;  // refresh tokens rotated out
  };

  // Answers one request; `reader` reads its body (nothing for verbs whose body the server never reads).
  void dispatch(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader *reader);
  // Ends a session and forgets its tokens; sessions_mutex_ is held.
  void end_session_locked(Session &session);
  void sleep_for_ms(int ms);

 private:
  // Shuts down this server's accepted connection whose peer uses `remote_port`, or every one for -1
  // (stop(): idle kept-alive connections would hold their threads until the keep-alive time-out). The
  // sockets are looked up among the process's own descriptors only when this is asked, never per
  // connection.
  void shutdown_connections(int remote_port);

  SandboxOptions options_;
  Store store_;
  Faults faults_;
  RequestLog requests_;

  mutable std::shared_mutex routes_mutex_;
  std::vector<Route> routes_;
  std::map<std::string, std::shared_ptr<const Declaration>> declarations_;
  std::size_t route_order_ = 0;

  std::mutex sessions_mutex_;
  std::map<std::string, std::shared_ptr<Session>> by_access_;
  std::map<std::string, std::shared_ptr<Session>> by_refresh_;
  std::map<std::string, std::weak_ptr<Session>> by_retired_refresh_;
  std::atomic<long long> access_lifetime_ms_{900'000};

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<int> port_{0};
  std::atomic<bool> stopping_{false};
  std::mutex delay_mutex_;
  std::condition_variable delay_cv_;
  std::atomic<int> interrupt_generation_{0};
};
