#include "api/api_client.h"

#include "api/api_errors.h"
#include "api/health_check.h"
#include "api/http_pool.h"
#include "api/runtime_status_service.h"
#include "config/api_url_policy.h"
#include "config/app_settings.h"
#include "config/branding.h"
#include "core/logging.h"

#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

struct TokenPair {
  std::optional<QString> access;
  std::optional<QString> refresh;
  // Bumped by every sign-in and sign-out, kept by a refresh: a request repeats only in its own session.
  std::uint64_t generation = 0;
};

// What a request belongs to: the address it went to and the session it was sent in.
struct Session {
  QString base;
  TokenPair tokens;
};

// Texts handed to another thread are copied, not shared: the reader then never touches the
// reference count of a buffer that the writer's thread may free.
QString detached(const QString &text) { return QString(text.constData(), text.size()); }
std::optional<QString> detached(const std::optional<QString> &text) {
  return text ? std::optional<QString>(detached(*text)) : std::nullopt;
}
QStringList detached(const QStringList &texts) {
  QStringList copy;
  copy.reserve(texts.size());
  for (const QString &text : texts) copy.append(detached(text));
  return copy;
}
TokenPair detached(const TokenPair &pair) {
  return {detached(pair.access), detached(pair.refresh), pair.generation};
}
Json detached(const Json &value) { return value; }

QString strip_trailing_slashes(QString value) {
  while (value.endsWith(u'/')) value.chop(1);
  return value;
}

QString strip_leading_slashes(const QString &path) {
  qsizetype i = 0;
  while (i < path.size() && path.at(i) == u'/') ++i;
  return path.mid(i);
}

bool is_hex_digit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Spaces and non-ASCII characters in a path are encoded; reserved characters and existing escapes
// ("%" and two hex digits) stay, so a segment made by api_path_segment is not encoded a second time.
std::string encode_path(const QString &path) {
  std::string out;
  qsizetype start = 0;
  auto flush = [&](qsizetype end) {
    if (end > start)
      out += QUrl::toPercentEncoding(path.mid(start, end - start), "/:@!$&'()*+,;=?~").toStdString();
  };
  for (qsizetype i = 0; i < path.size(); ++i) {
    if (path.at(i) != u'%') continue;
    flush(i);
    const bool escape = i + 2 < path.size() && is_hex_digit(path.at(i + 1)) && is_hex_digit(path.at(i + 2));
    out += escape ? path.mid(i, 3).toStdString() : std::string("%25");
    if (escape) i += 2;
    start = i + 1;
  }
  flush(path.size());
  return out;
}

// The characters of RFC 6750's b64token: anything else in a token could change the request's headers.
bool is_bearer_token(const std::string &token) {
  if (token.empty()) return false;
  size_t end = token.size();
  while (end > 0 && token[end - 1] == '=') --end;
  if (end == 0) return false;
  for (size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(token[i]);
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || c == '+' || c == '/';
    if (!ok) return false;
  }
  return true;
}

std::string query_text(const Json &value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_null()) return {};
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string encode_component(const std::string &text) {
  return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

std::string encode_query(const Json &params) {
  std::string query;
  if (!params.is_object()) return query;
  auto add = [&query](const std::string &key, const Json &value) {
    if (!query.empty()) query += '&';
    query += encode_component(key);
    query += '=';
    query += encode_component(query_text(value));
  };
  for (const auto &[key, value] : params.items()) {
    if (value.is_array()) {
      for (const Json &element : value) add(key, element);
    } else {
      add(key, value);
    }
  }
  return query;
}

std::string join_url(const QString &base, const QString &path, const Json &params = Json()) {
  std::string url = base.toStdString() + "/" + encode_path(strip_leading_slashes(path));
  const std::string query = encode_query(params);
  if (!query.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + query;
  return url;
}

bool is_2xx(long status) { return status >= 200 && status < 300; }

std::string dump_json(const Json &value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool is_blank(const std::string &text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

bool is_write(const std::string &verb) { return verb != "GET" && verb != "HEAD" && verb != "OPTIONS"; }

// A body carrying an idempotency key: the server stores a repeat of it once.
bool carries_key(const std::optional<Json> &body) {
  if (!body || !body->is_object()) return false;
  auto key = body->find("idempotency_key");
  return key != body->end() && key->is_string() && !key->get_ref<const std::string &>().empty();
}

// What a request that was sent and not answered whole leaves open. A read, or the sign-in, stores
// nothing. Any write may have been stored: one the server recognises when it comes again (a key, a
// completion it finds done) may be sent again, any other could be stored twice.
enum class Doubt { None, SafeToRepeat, UnsafeToRepeat };

[[noreturn]] void raise_outcome_unknown(const HttpResponse &response, Doubt doubt) {
  std::optional<int> status;
  if (response.status > 0) status = static_cast<int>(response.status);
  api_errors::count_unknown_outcome();
  const QString message = doubt == Doubt::SafeToRepeat ? api_errors::repeat_safe_outcome_unknown_message()
                                                       : api_errors::outcome_unknown_message();
  throw ApiRequestError(message, status, Json::array(), true);
}

// A 2xx body: empty means null; anything else must be JSON. A write was accepted when its answer
// cannot be read (an HTML page, a cut body): what it stored is unknown.
Json decode_body(const HttpResponse &response, Doubt doubt = Doubt::None) {
  if (is_blank(response.body)) return Json();
  Json parsed = parse_json_limited(response.body);
  if (parsed.is_discarded()) {
    if (doubt != Doubt::None) raise_outcome_unknown(response, doubt);
    throw ApiRequestError(api_errors::not_completed_message(), static_cast<int>(response.status));
  }
  return parsed;
}

[[noreturn]] void raise_no_answer() { throw ApiRequestError(api_errors::no_answer_message()); }

// A transfer that failed, or an answer longer than the request accepts, ends here. A write that failed
// after it was sent (no answer, a cut one, a time-out, an acceptance too large to read) may have been
// stored; one that never left, or a refusal too large to read, stored nothing.
void require_answer(const HttpResponse &response, Doubt doubt = Doubt::None) {
  if (response.too_large) {
    if (doubt != Doubt::None && (response.status == 0 || is_2xx(response.status)))
      raise_outcome_unknown(response, doubt);
    throw AnswerTooLargeError(api_errors::not_completed_message());
  }
  if (response.answered()) return;
  if (doubt != Doubt::None && response.connected) raise_outcome_unknown(response, doubt);
  raise_no_answer();
}

// Runs the body and turns every foreign exception into the client's own error type.
template <typename F>
auto only_api_errors(F &&body) -> decltype(body()) {
  try {
    return body();
  } catch (const ApiRequestError &) {
    throw;
  } catch (...) {
    throw ApiRequestError(api_errors::not_completed_message());
  }
}

struct Origin {
  QString scheme;
  QString host;
  int port = -1;
  bool operator==(const Origin &) const = default;
};

Origin origin_of(const QString &address) {
  const QUrl url(address);
  Origin origin{url.scheme().toLower(), url.host().toLower(), -1};
  const int fallback = origin.scheme == u"https"_s ? 443 : origin.scheme == u"http"_s ? 80 : -1;
  origin.port = url.port(fallback);
  return origin;
}

bool is_absolute_address(const QString &path) {
  return path.startsWith(u"http://"_s, Qt::CaseInsensitive) ||
         path.startsWith(u"https://"_s, Qt::CaseInsensitive);
}

long long elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
      .count();
}

// The loopback policy of the isolated test mode, reported as the client's own error type.
QString checked_address(const QString &value) {
  try {
    return require_loopback_url(value);
  } catch (const LoopbackPolicyError &error) {
    throw ApiRequestError(error.message());
  }
}

QString checked_base(const QString &value) {
  return strip_trailing_slashes(checked_address(value.trimmed()));
}

void log_stage(const char *stage, long long ms, const char *result) {
  logging::logger("brisklane.performance")
      ->info("login_stage stage={} elapsed_ms={} result={}", stage, ms, result);
}

}  // namespace

struct ApiClient::Impl {
  mutable std::mutex state_mutex;
  QString base_url;
  TokenPair tokens;
  Json current_user = Json::object();
  QStringList permissions;
  Json runtime_status = Json::object();
  Json tenant_branding = Json::object();
  std::optional<QString> company_ref, company_code, branch_ref, branch_code;
  std::shared_ptr<const OperatingProfile> operating_profile;
  std::shared_ptr<HttpPool> pool;
  std::string ca_file;

  // Refreshes run one at a time across all threads.
  std::mutex refresh_mutex;
  // Set once when the owner goes: every transfer under way is cut, later ones fail at once.
  std::atomic<bool> shutting_down{false};

  QString base() const {
    std::lock_guard lock(state_mutex);
    return detached(base_url);
  }

  TokenPair token_pair() const {
    std::lock_guard lock(state_mutex);
    return detached(tokens);
  }

  Session session() const {
    std::lock_guard lock(state_mutex);
    return {detached(base_url), detached(tokens)};
  }

  static bool same_session(const Session &a, const Session &b) {
    return a.tokens.generation == b.tokens.generation && a.base == b.base;
  }

  // The pool in use; a request holds it until it is done, so close() never cuts one short.
  std::shared_ptr<HttpPool> current_pool() {
    std::lock_guard lock(state_mutex);
    if (!pool) pool = std::make_shared<HttpPool>();
    return pool;
  }

  HttpResponse send(const std::string &method, const std::string &url, const std::optional<QString> &bearer,
                    const std::optional<std::string> &body, const UploadFiles *files,
                    const std::optional<RequestTimeout> &timeout,
                    long long max_body_bytes = ApiClient::MAX_ANSWER_BYTES, bool repeat_recognised = false) {
    HttpRequest request;
    request.max_body_bytes = max_body_bytes;
    request.repeat_recognised = repeat_recognised;
    {
      std::lock_guard lock(state_mutex);
      request.ca_file = ca_file;
    }
    request.abort = &shutting_down;
    request.method = method;
    request.url = url;
    if (bearer) request.bearer = bearer->toStdString();
    request.json_body = body;
    request.files = files;
    if (timeout) {
      request.phase_seconds = timeout->total_seconds;
      request.connect_seconds = timeout->connect_seconds.value_or(timeout->total_seconds);
      // With a connect time of its own, the total bounds the whole request.
      if (timeout->connect_seconds) request.whole_seconds = timeout->total_seconds;
    } else {
      request.phase_seconds = AppSettings::READ_TIMEOUT;
      request.connect_seconds = AppSettings::CONNECT_TIMEOUT;
    }
    // Within a press: what is left of its bound, and nothing sent once it is spent.
    if (const std::optional<double> left = PressBound::remaining()) {
      if (*left < 0.05) {
        HttpResponse spent;
        spent.code = CURLE_OPERATION_TIMEDOUT;
        return spent;
      }
      const double whole = request.whole_seconds.value_or(request.connect_seconds + request.phase_seconds);
      request.whole_seconds = std::min(whole, *left);
      request.connect_seconds = std::min(request.connect_seconds, *left);
    }
    std::shared_ptr<HttpPool> in_use = current_pool();
    return in_use->perform(request);
  }

  // After a 401 on a request sent in `started`: the token to repeat it with, or nothing when it must
  // not be repeated (signed out, another sign-in, another server: it belongs to a session that is gone).
  // Throws when the refresh itself fails.
  std::optional<QString> token_for_repeat(const Session &started) {
    std::lock_guard serial(refresh_mutex);
    const Session now = session();
    if (!same_session(now, started)) return std::nullopt;
    // Another thread refreshed meanwhile: repeat with its token (none left after a failed refresh).
    if (now.tokens.access != started.tokens.access) return now.tokens.access;
    if (!now.tokens.refresh) return std::nullopt;
    refresh_session(now);
    const Session after = session();
    if (!same_session(after, started)) return std::nullopt;
    return after.tokens.access;
  }

  void refresh_session(const Session &held) {
    const Json body = {{"refresh_token", held.tokens.refresh->toStdString()}};
    const HttpResponse response = send("POST", join_url(held.base, u"auth/refresh"_s), std::nullopt,
                                       dump_json(body), nullptr, std::nullopt);
    require_answer(response);

    std::optional<QString> access, refresh;
    if (is_2xx(response.status)) {
      const Json answer = parse_json_limited(response.body);
      if (answer.is_object()) {
        auto a = answer.find("access_token");
        auto r = answer.find("refresh_token");
        if (a != answer.end() && a->is_string() && r != answer.end() && r->is_string() &&
            is_bearer_token(a->get_ref<const std::string &>()) &&
            is_bearer_token(r->get_ref<const std::string &>())) {
          access = QString::fromStdString(a->get<std::string>());
          refresh = QString::fromStdString(r->get<std::string>());
        }
      }
    }

    std::lock_guard lock(state_mutex);
    // A sign-in, sign-out or move to another server that happened meanwhile keeps its own state.
    if (tokens.generation != held.tokens.generation || base_url != held.base ||
        tokens.refresh != held.tokens.refresh)
      return;
    if (access && refresh) {
      tokens.access = access;
      tokens.refresh = refresh;
      return;
    }
    tokens.access.reset();
    tokens.refresh.reset();
    throw ApiRequestError(api_errors::session_expired_message(), 401);
  }
};

namespace {
thread_local PressBound *current_bound = nullptr;
// The end of the last outermost bound of this thread, and its deadline: a bound begun this soon after
// belongs to the same press.
thread_local std::chrono::steady_clock::time_point last_bound_ended;
thread_local std::chrono::steady_clock::time_point last_bound_deadline;
constexpr std::chrono::milliseconds kSamePress{250};
}  // namespace

double PressBound::whole_request_seconds() {
  return AppSettings::CONNECT_TIMEOUT + AppSettings::READ_TIMEOUT;
}

PressBound::PressBound(double seconds) : outer_(current_bound) {
  const auto now = std::chrono::steady_clock::now();
  deadline_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(seconds));
  if (outer_) {
    deadline_ = std::min(deadline_, outer_->deadline_);
  } else if (now - last_bound_ended < kSamePress) {
    deadline_ = std::min(deadline_, last_bound_deadline);
  }
  current_bound = this;
}

PressBound::~PressBound() {
  current_bound = outer_;
  if (!outer_) {
    last_bound_ended = std::chrono::steady_clock::now();
    last_bound_deadline = deadline_;
  }
}

std::optional<double> PressBound::remaining() {
  if (!current_bound) return std::nullopt;
  return std::chrono::duration<double>(current_bound->deadline_ - std::chrono::steady_clock::now()).count();
}

QString api_path_segment(const QString &reference) {
  QString segment = QString::fromLatin1(QUrl::toPercentEncoding(reference));
  if (segment == u"."_s || segment == u".."_s) segment.replace(u"."_s, u"%2E"_s);
  return segment;
}

ApiClient::ApiClient(const QString &base_url) : d_(std::make_unique<Impl>()) {
  d_->base_url = checked_base(base_url);
}

ApiClient::~ApiClient() {
  // First of all: whoever checks the lifetime sees the client gone before any of it is torn down.
  alive_.reset();
}

Json ApiClient::request(const QString &method, const QString &path, const std::optional<Json> &json,
                        const Json &params, const UploadFiles &files, std::optional<RequestTimeout> timeout) {
  return send_request(method, path, json, params, files, timeout, false);
}

Json ApiClient::send_request(const QString &method, const QString &path, const std::optional<Json> &json,
                             const Json &params, const UploadFiles &files,
                             std::optional<RequestTimeout> timeout, bool done_once) {
  return only_api_errors([&]() -> Json {
    const std::string verb = method.trimmed().toUpper().toStdString();
    const QString relative = strip_leading_slashes(path);
    const bool no_refresh = relative == u"auth/login"_s || relative == u"auth/refresh"_s;
    const Session started = d_->session();
    const std::string url = join_url(started.base, relative, params);
    std::optional<std::string> body;
    if (json) body = dump_json(*json);
    const UploadFiles *form = files.empty() ? nullptr : &files;
    // A repeat the server recognises may go on a kept-alive connection (the transfer library sends it
    // again when that connection turns out dead).
    const bool recognised = !is_write(verb) || done_once || carries_key(json);
    // Signing in stores no record: its failures keep the usual words.
    const Doubt doubt = no_refresh || !is_write(verb) ? Doubt::None
                        : recognised                  ? Doubt::SafeToRepeat
                                                      : Doubt::UnsafeToRepeat;

    HttpResponse response = d_->send(verb, url, started.tokens.access, body, form, timeout,
                                     ApiClient::MAX_ANSWER_BYTES, recognised);
    require_answer(response, doubt);
    if (response.status == 401 && !no_refresh) {
      if (const std::optional<QString> token = d_->token_for_repeat(started)) {
        response = d_->send(verb, url, token, body, form, timeout, ApiClient::MAX_ANSWER_BYTES, recognised);
        require_answer(response, doubt);
      }
    }
    if (!is_2xx(response.status))
      api_errors::_raise_friendly(static_cast<int>(response.status), response.body);
    return decode_body(response, doubt);
  });
}

Json ApiClient::get(const QString &path, const Json &params, std::optional<RequestTimeout> timeout) {
  return request(u"GET"_s, path, std::nullopt, params, {}, timeout);
}

Json ApiClient::post(const QString &path, const std::optional<Json> &data, const Json &params) {
  return request(u"POST"_s, path, data, params);
}

Json ApiClient::patch(const QString &path, const Json &data) { return request(u"PATCH"_s, path, data); }

Json ApiClient::put(const QString &path, const Json &data) { return request(u"PUT"_s, path, data); }

Json ApiClient::post_done_once(const QString &path, const Json &data) {
  return send_request(u"POST"_s, path, data, Json(), {}, std::nullopt, true);
}

QByteArray ApiClient::request_bytes(const QString &method, const QString &path, qint64 max_bytes) {
  return only_api_errors([&]() -> QByteArray {
    const std::string verb = method.trimmed().toUpper().toStdString();
    const Session started = d_->session();
    const std::string url = join_url(started.base, path);
    const Doubt doubt = is_write(verb) ? Doubt::UnsafeToRepeat : Doubt::None;
    HttpResponse response =
        d_->send(verb, url, started.tokens.access, std::nullopt, nullptr, std::nullopt, max_bytes);
    require_answer(response, doubt);
    if (response.status == 401) {
      if (const std::optional<QString> token = d_->token_for_repeat(started)) {
        response = d_->send(verb, url, token, std::nullopt, nullptr, std::nullopt, max_bytes);
        require_answer(response, doubt);
      }
    }
    if (!is_2xx(response.status))
      api_errors::_raise_friendly(static_cast<int>(response.status), response.body);
    return QByteArray::fromStdString(response.body);
  });
}

QByteArray ApiClient::get_bytes(const QString &path, qint64 max_bytes) {
  return only_api_errors([&]() -> QByteArray {
    const Session started = d_->session();
    const QString &base = started.base;
    QString address;
    if (is_absolute_address(path)) {
      // In the isolated loopback mode an absolute address (a logo elsewhere) stays on this machine too.
      address = checked_address(QString::fromUtf8(QUrl(path.trimmed()).toEncoded()));
    } else if (path.startsWith(u"/api/v1/"_s) && base.endsWith(u"/api/v1"_s)) {
      address = base.left(base.size() - 7) + QString::fromStdString(encode_path(path));
    } else {
      address = QString::fromStdString(join_url(base, path));
    }
    // The bearer token goes only to the API's own origin.
    std::optional<QString> bearer;
    if (origin_of(address) == origin_of(base)) bearer = started.tokens.access;
    const HttpResponse response =
        d_->send("GET", address.toStdString(), bearer, std::nullopt, nullptr, std::nullopt, max_bytes);
    require_answer(response);
    if (!is_2xx(response.status))
      api_errors::_raise_friendly(static_cast<int>(response.status), response.body);
    return QByteArray::fromStdString(response.body);
  });
}

void ApiClient::shut_down() { d_->shutting_down.store(true); }

void ApiClient::close() {
  std::shared_ptr<HttpPool> closing;
  {
    std::lock_guard lock(d_->state_mutex);
    closing.swap(d_->pool);
  }
  // `closing` is released here; requests still using that pool keep it alive until they finish.
}

Json ApiClient::login(const QString &tenant_code, const QString &username, const QString &password) {
  const auto started = std::chrono::steady_clock::now();

  Json answer = only_api_errors([&]() -> Json {  // not const: returned without a copy
    const Json body = {{"tenant_code", tenant_code.toStdString()},
                       {"username", username.toStdString()},
                       {"password", password.toStdString()},
                       {"device_info", (PRODUCT_NAME + u" Desktop"_s).toStdString()}};
    const HttpResponse response = d_->send("POST", join_url(d_->base(), u"auth/login"_s), std::nullopt,
                                           dump_json(body), nullptr, std::nullopt);
    require_answer(response);
    if (!is_2xx(response.status))
      api_errors::_raise_friendly(static_cast<int>(response.status), response.body);
    Json decoded = decode_body(response);
    auto token = [&decoded](const char *key) -> std::optional<QString> {
      if (!decoded.is_object()) return std::nullopt;
      auto it = decoded.find(key);
      // Empty, or with characters that could add request headers: refused.
      if (it == decoded.end() || !it->is_string() || !is_bearer_token(it->get_ref<const std::string &>()))
        return std::nullopt;
      return QString::fromStdString(it->get<std::string>());
    };
    const auto access = token("access_token");
    const auto refresh = token("refresh_token");
    if (!access || !refresh)
      throw ApiRequestError(api_errors::not_completed_message(), static_cast<int>(response.status));
    set_tokens(access, refresh);
    return decoded;
  });
  log_stage("authentication", elapsed_ms(started), "ok");

  const auto profile_started = std::chrono::steady_clock::now();
  Json user = Json::object();
  bool profile_ok = false;
  try {
    Json fetched = get(u"auth/me"_s);
    if (fetched.is_object()) {
      user = std::move(fetched);
      profile_ok = true;
    }
  } catch (...) {
  }
  QStringList codes;
  if (auto it = user.find("permissions"); it != user.end() && it->is_array()) {
    for (const Json &code : *it)
      if (code.is_string()) codes.append(QString::fromStdString(code.get<std::string>()));
  }
  const bool change_required = [&user] {
    auto it = user.find("password_change_required");
    return it != user.end() && it->is_boolean() && it->get<bool>();
  }();
  {
    // Moved in: a copy of a deeply nested profile would recurse once per level.
    std::lock_guard lock(d_->state_mutex);
    d_->current_user = std::move(user);
  }
  set_permissions(codes);
  log_stage("current_user_permissions_menus", elapsed_ms(profile_started), profile_ok ? "ok" : "failed");

  if (change_required) {
    set_runtime_status(Json::object());
    set_tenant_branding(Json::object());
    return answer;
  }

  // One short-lived thread per document; both results are in before the threads are gone.
  auto launch = [](auto fetch) {
    try {
      return std::async(std::launch::async, fetch);
    } catch (const std::system_error &) {
      return std::async(std::launch::deferred, fetch);
    }
  };
  auto only_objects = [](std::future<Json> &future) {
    try {
      Json document = future.get();
      if (!document.is_object()) return Json::object();
      return document;
    } catch (...) {
      return Json::object();
    }
  };
  std::future<Json> status = launch([this] { return RuntimeStatusService(*this).status(); });
  std::future<Json> branding = launch([this] { return RuntimeStatusService(*this).branding(); });
  const auto submitted = std::chrono::steady_clock::now();

  Json runtime = only_objects(status);
  Json tenant = only_objects(branding);
  const bool fallback = tenant.empty();
  {
    std::lock_guard lock(d_->state_mutex);  // moved in, as the profile is
    d_->runtime_status = std::move(runtime);
    d_->tenant_branding = std::move(tenant);
  }
  log_stage("branding", elapsed_ms(submitted), fallback ? "fallback" : "ok");

  logging::logger("brisklane.performance")->info("desktop_login_ready elapsed_ms={}", elapsed_ms(started));
  return answer;
}

ConnectionResult ApiClient::check_connection() {
  try {
    const HttpResponse response = d_->send("GET", join_url(d_->base(), u"health"_s), std::nullopt,
                                           std::nullopt, nullptr, RequestTimeout{8.0, 5.0});
    return classify_health_answer(response);
  } catch (...) {
    return {ConnectionKind::SERVER, PRODUCT_NAME + u" Server Unavailable"_s, std::nullopt};
  }
}

Json ApiClient::refresh_branding() {
  Json document = RuntimeStatusService(*this).branding();
  set_tenant_branding(document);
  return document;
}

// --- state ---

QString ApiClient::base_url() const { return d_->base(); }

void ApiClient::set_base_url(const QString &base_url) {
  const QString checked = checked_base(base_url);
  std::lock_guard lock(d_->state_mutex);
  d_->base_url = checked;
}

void ApiClient::set_ca_file(const QString &path) {
  std::lock_guard lock(d_->state_mutex);
  d_->ca_file = path.toStdString();
}

std::optional<QString> ApiClient::access_token() const { return d_->token_pair().access; }
std::optional<QString> ApiClient::refresh_token() const { return d_->token_pair().refresh; }

void ApiClient::set_tokens(const std::optional<QString> &access, const std::optional<QString> &refresh) {
  std::lock_guard lock(d_->state_mutex);
  d_->tokens = {access, refresh, d_->tokens.generation + 1};
}

void ApiClient::clear_tokens() {
  // A refresh running meanwhile sees the change and does not bring the old session back.
  std::lock_guard lock(d_->state_mutex);
  d_->tokens = {std::nullopt, std::nullopt, d_->tokens.generation + 1};
}

#define POS_STATE_ACCESSORS(Type, getter, setter, member) \
  Type ApiClient::getter() const {                        \
    std::lock_guard lock(d_->state_mutex);                \
    return detached(d_->member);                          \
  }                                                       \
  void ApiClient::setter(const Type &value) {             \
    std::lock_guard lock(d_->state_mutex);                \
    d_->member = value;                                   \
  }

POS_STATE_ACCESSORS(Json, current_user, set_current_user, current_user)
POS_STATE_ACCESSORS(QStringList, permissions, set_permissions, permissions)
POS_STATE_ACCESSORS(Json, runtime_status, set_runtime_status, runtime_status)
POS_STATE_ACCESSORS(Json, tenant_branding, set_tenant_branding, tenant_branding)
#undef POS_STATE_ACCESSORS

std::optional<QString> ApiClient::current_company_ref() const {
  std::lock_guard lock(d_->state_mutex);
  return detached(d_->company_ref);
}
std::optional<QString> ApiClient::current_company_code() const {
  std::lock_guard lock(d_->state_mutex);
  return detached(d_->company_code);
}
std::optional<QString> ApiClient::current_branch_ref() const {
  std::lock_guard lock(d_->state_mutex);
  return detached(d_->branch_ref);
}
std::optional<QString> ApiClient::current_branch_code() const {
  std::lock_guard lock(d_->state_mutex);
  return detached(d_->branch_code);
}

void ApiClient::set_current_company(const std::optional<QString> &ref, const std::optional<QString> &code) {
  std::lock_guard lock(d_->state_mutex);
  d_->company_ref = ref;
  d_->company_code = code;
}

void ApiClient::set_current_branch(const std::optional<QString> &ref, const std::optional<QString> &code) {
  std::lock_guard lock(d_->state_mutex);
  d_->branch_ref = ref;
  d_->branch_code = code;
}

std::shared_ptr<const OperatingProfile> ApiClient::operating_profile() const {
  std::lock_guard lock(d_->state_mutex);
  return d_->operating_profile;
}

void ApiClient::set_operating_profile(std::shared_ptr<const OperatingProfile> profile) {
  std::lock_guard lock(d_->state_mutex);
  d_->operating_profile.swap(profile);
}
