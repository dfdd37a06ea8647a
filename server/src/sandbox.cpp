/*
 * Runs a loopback HTTP or HTTPS server that answers API requests from registered route handlers
 * over one JSON store. SandboxRoutes objects queue their registrars, the Sandbox constructor runs
 * them, and start() then binds a port and listens on its own thread. Each request goes through
 * dispatch, which finds the route, reads the body, records the request, applies a planned fault,
 * and hands a Call to the handler after the permission guard. Handlers read input and answer
 * through Call, whose checks send the error themselves when they fail. Sign-in state lives in
 * token maps guarded by sessions_mutex_, while user records are looked up in the store on each
 * check.
 */
#include "sandbox.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <regex>
#include <stdexcept>
#include <string_view>

#include "pos_build_paths.h"
#include "sandbox_permissions.h"

namespace {

// Requests under this prefix are matched by the rest of their path: "/api/v1/auth/me" has the
// route "auth/me".
const char *kApiPrefix = "/api/v1/";

// Lets a pattern be registered with or without the prefix: "/api/v1/auth/me", "api/v1/auth/me" and
// "auth/me" all become "auth/me". A pattern with some other leading slash keeps it, and dispatch
// then matches it against the whole path.
std::string strip_api_prefix(const std::string &pattern) {
  for (const char *prefix : {"/api/v1/", "api/v1/"}) {
    const std::string p = prefix;
    if (pattern.rfind(p, 0) == 0) return pattern.substr(p.size());
  }
  return pattern;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 0x7F have where char is signed.
std::string sandbox_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Gives two hex digits per byte, so 32 bytes make a 64-character token. It throws when the
// generator fails, so a token is never built from the zero-filled buffer.
std::string random_token(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) throw std::runtime_error("no random bytes");
  static const char *hex = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : raw) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string to_hex(const unsigned char *data, std::size_t size) {
  static const char *hex = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    // The high four bits come first: 0xAF gives 10 and then 15, written "af".
    out += hex[data[i] >> 4];
    out += hex[data[i] & 15];
  }
  return out;
}

// The reverse of to_hex, also accepting capitals. An odd length or a character that is no hex
// digit gives an empty result, which password_matches treats as no match.
std::vector<unsigned char> from_hex(const std::string &text) {
  std::vector<unsigned char> out;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2) return {};
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return {};
    // "7f" becomes 7 * 16 + 15 = 127.
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return out;
}

// Passwords are kept as "pbkdf2_sha256${iterations}${salt hex}${hash hex}", never as they were typed.
constexpr int kHashIterations = 10000;

// Gives 32 bytes, the size of a SHA-256 digest. password_matches checks for that same length, so
// the two must change together.
std::vector<unsigned char> pbkdf2(const std::string &password, const std::vector<unsigned char> &salt,
                                  int iterations) {
  std::vector<unsigned char> out(32);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                        out.data()) != 1)
    throw std::runtime_error("password hashing failed");
  return out;
}

// Draws a new 16-byte salt each time, so hashing one password twice gives two different strings.
// The iteration count is written into the result, so hashes already stored still verify after
// kHashIterations changes.
std::string hash_password(const std::string &password) {
  std::vector<unsigned char> salt(16);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    throw std::runtime_error("no random bytes");
  const auto digest = pbkdf2(password, salt, kHashIterations);
  return "pbkdf2_sha256$" + std::to_string(kHashIterations) + "$" + to_hex(salt.data(), salt.size()) + "$" +
         to_hex(digest.data(), digest.size());
}

bool password_matches(const std::string &stored, const std::string &password) {
  // pbkdf2_sha256$iterations$salt$hash
  const auto p1 = stored.find('$');
  // When a '$' is missing, npos + 1 wraps to 0 and the search starts again from the front. That
  // does no harm, because the next check rejects the string if one of the three positions is npos.
  const auto p2 = stored.find('$', p1 + 1);
  const auto p3 = stored.find('$', p2 + 1);
  if (p1 == std::string::npos || p2 == std::string::npos || p3 == std::string::npos) return false;
  if (stored.substr(0, p1) != "pbkdf2_sha256") return false;
  int iterations = 0;
  try {
    iterations = std::stoi(stored.substr(p1 + 1, p2 - p1 - 1));
  } catch (...) {
    return false;
  }
  // The count comes from the stored text, so it is bounded: zero or less is meaningless to PBKDF2,
  // and a huge value would tie up a thread for a very long time.
  if (iterations < 1 || iterations > 10000000) return false;
  const auto salt = from_hex(stored.substr(p2 + 1, p3 - p2 - 1));
  const auto expected = from_hex(stored.substr(p3 + 1));
  // The comparison below reads expected.size() bytes from both buffers and the digest has 32, so
  // another length must be refused first.
  if (salt.empty() || expected.size() != 32) return false;
  const auto digest = pbkdf2(password, salt, iterations);
  // CRYPTO_memcmp takes the same time wherever the first difference is, unlike an ordinary
  // comparison.
  return CRYPTO_memcmp(digest.data(), expected.data(), expected.size()) == 0;
}

// Works on its own copy, so removing the password members leaves the caller's record as it was. A
// value that is no object comes back unchanged.
Json sandbox_public_user(Json user) {
  if (user.is_object()) {
    user.erase("password");
    user.erase("password_hash");
  }
  return user;
}

// Counts accepted connections (the server hands each accepted socket to the queue once).
class ConnectionQueue : public httplib::TaskQueue {
 public:
  // The sandbox is held by reference and must outlive the queue. It owns the server that uses the
  // queue, and its destructor stops that server first.
  ConnectionQueue(std::size_t threads, Sandbox &sandbox) : pool_(threads), sandbox_(sandbox) {}
  // The connection is counted before it is queued, so it counts even while all workers are busy.
  void enqueue(std::function<void()> fn) override {
    sandbox_.faults().count_connection();
    pool_.enqueue(std::move(fn));
  }
  // Waits for the workers to finish, so a handler still running holds up the server's stop. That
  // is why Sandbox::stop wakes sleeping delays and shuts connections down.
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  Sandbox &sandbox_;
};

// The port of a socket's own end (`peer` false) or its peer's; -1 when it has none.
int socket_port(int fd, bool peer) {
  // sockaddr_storage has room for IPv4 and IPv6 addresses alike; ss_family then tells which of the
  // two layouts to read.
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto *where = reinterpret_cast<sockaddr *>(&address);
  // getpeername fails on a socket that is not connected, so a listening socket gives -1 for its
  // peer. shutdown_connections relies on this to leave the listener alone.
  if ((peer ? ::getpeername(fd, where, &length) : ::getsockname(fd, where, &length)) != 0) return -1;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in *>(where)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6 *>(where)->sin6_port);
  return -1;
}

// The socket descriptors of this process.
std::vector<int> socket_descriptors() {
  // Reads the links in /proc/self/fd, where a socket's target starts with "socket:". The list is
  // empty when that directory cannot be opened.
  std::vector<int> found;
  DIR *dir = ::opendir("/proc/self/fd");
  if (!dir) return found;
  char target[64];
  while (dirent *entry = ::readdir(dir)) {
    // Skips the "." and ".." entries; the others are named by descriptor number.
    if (entry->d_name[0] == '.') continue;
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink adds no terminating zero, so the text is taken by its returned length. A target cut
    // off at the buffer's end is still recognised, since only its start is compared.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)).rfind("socket:", 0) == 0)
      found.push_back(std::atoi(entry->d_name));
  }
  ::closedir(dir);
  return found;
}

}  // namespace

// ---------------------------------------------------------------- registrations

SandboxRoutes::SandboxRoutes(std::string area, Registrar registrar) {
  // Only stores the registrar. It runs later, once for each Sandbox that is constructed.
  all().emplace_back(std::move(area), std::move(registrar));
}

// The list is a static inside the function, so it is created on first use. A namespace-scope
// SandboxRoutes object in another source file can therefore register whichever file is initialised
// first.
std::vector<std::pair<std::string, SandboxRoutes::Registrar>> &SandboxRoutes::all() {
  static std::vector<std::pair<std::string, Registrar>> registrars;
  return registrars;
}

// ---------------------------------------------------------------- AuthContext

std::vector<std::string> AuthContext::permissions() const {
  // A missing list, or one that is no array, means no permissions, and entries that are not
  // strings are skipped.
  std::vector<std::string> out;
  if (user.contains("permissions") && user["permissions"].is_array())
    for (const auto &code : user["permissions"])
      if (code.is_string()) out.push_back(code.get<std::string>());
  return out;
}

bool AuthContext::has_permission(const std::string &code) const {
  // An empty code asks for no particular permission, so Call::require("") demands no more than a
  // signed-in user.
  if (code.empty()) return true;
  const auto codes = permissions();
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// ---------------------------------------------------------------- Call

Call::Call(Sandbox &sandbox_, const httplib::Request &req_, httplib::Response &res_, std::string route_,
           std::vector<std::string> captures_)
    : sandbox(sandbox_), req(req_), res(res_), route(std::move(route_)), captures(std::move(captures_)) {}

// Marks the call as answered, which keeps dispatch from turning it into an empty 204. A second
// reply replaces the status and body of the first.
void Call::reply(int status, const Json &body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
  answered_ = true;
}

void Call::reply_raw(int status, const std::string &body, const std::string &content_type) {
  res.status = status;
  res.set_content(body, content_type.c_str());
  answered_ = true;
}

void Call::error(int status, const std::string &detail) { reply(status, Json{{"detail", detail}}); }

// Reports one problem in the "detail" list. Its "loc" is ["body", field], or just ["body"] when
// the field is empty and the body as a whole is at fault.
void Call::validation_error(const std::string &field, const std::string &msg, const std::string &type) {
  Json loc = Json::array({"body"});
  if (!field.empty()) loc.push_back(field);
  reply(422, Json{{"detail", Json::array({Json{{"loc", loc}, {"msg", msg}, {"type", type}}})}});
}

// When query_int returns nothing it has already sent the 422, so this returns without a second
// answer.
void Call::reply_page(const Json &records, int default_page_size) {
  const auto page = query_int("page", 1);
  if (!page) return;
  const auto size = query_int("page_size", default_page_size);
  if (!size) return;
  reply(200, paged_envelope(records, *page, *size));
}

// Finds the deepest bracket nesting without parsing, so a deep body is caught before the parser or
// a recursive walk sees it. Brackets inside strings do not count: [{"a":"[["}] has depth 2. The
// text is not checked for being valid JSON.
int json_nesting(const std::string &text, int stop_past) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    // Inside a string only the closing quote matters, and a backslash makes the next character
    // plain text, so \" does not end the string.
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // Stops at the first level past the limit: with stop_past 120 the result is at most 121. A
      // stop_past of zero scans the whole text.
      if (stop_past > 0 && deepest > stop_past) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

namespace {

// What one member may hold: what the client's forms can send. A one-line field, like a spreadsheet cell,
// holds at most 32,767 characters; the multi-line notes fields are given more; a document holds at most
// kMaxLines lines.
constexpr std::size_t kMaxText = 32767;
constexpr std::size_t kMaxLongText = 100000;
constexpr std::size_t kMaxLines = 1000;

// Looks for the words anywhere in the key, so "delivery_address" and "footer_text" both get the
// longer limit. The comparison is case-sensitive.
bool long_text_member(const std::string &key) {
  for (const char *word :
       {"remarks", "notes", "description", "address", "reason", "terms", "message", "footer", "header"})
    if (key.find(word) != std::string::npos) return true;
  return false;
}

// Counts UTF-8 characters by skipping continuation bytes, which have the form 10xxxxxx. "é" is the
// bytes C3 A9 and counts as one.
std::size_t characters(const std::string &text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The first member of a body beyond what a form can send, as its path and the sentence; nothing when none.
std::optional<std::pair<std::string, std::string>> oversized_member(const Json &value,
                                                                    const std::string &key) {
  // Walks the value depth first. Array elements are checked under the array's own key, so strings
  // in a "notes" list get the long limit. The name returned is the nearest key: an overlong name
  // in {"customer":{"name":"..."}} is reported as "name". The recursion is bounded because
  // body_json checks the nesting first.
  if (value.is_string()) {
    const std::size_t limit = long_text_member(key) ? kMaxLongText : kMaxText;
    if (characters(value.get_ref<const std::string &>()) > limit)
      return std::make_pair(key, "Use at most " + std::to_string(limit) + " characters.");
  } else if (value.is_array()) {
    // Only arrays under the key "lines" have a length limit: 1000 entries pass and 1001 do not.
    if (key == "lines" && value.size() > kMaxLines)
      return std::make_pair(key, "A document can hold at most " + std::to_string(kMaxLines) + " lines.");
    for (const Json &element : value)
      if (auto found = oversized_member(element, key)) return found;
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it)
      if (auto found = oversized_member(it.value(), it.key())) return found;
  }
  return std::nullopt;
}

}  // namespace

// An empty body gives a JSON null, which is a value. Nothing returned means a 422 has already been
// sent, and the caller should just return.
std::optional<Json> Call::body_json() {
  if (req.body.empty()) return Json();
  // The client reads answers no deeper than 128 levels, and the answers that carry a stored record put it
  // a few levels down (a page's items, a document's source): a body is kept well inside that.
  constexpr int kMaxBodyDepth = 120;
  // Comes before the parse and before oversized_member, which calls itself once per level.
  if (json_nesting(req.body, kMaxBodyDepth) > kMaxBodyDepth) {
    validation_error("", "The request body is nested too deeply.", "json_invalid");
    return std::nullopt;
  }
  // With exceptions turned off, bad syntax gives a discarded value rather than a throw, which
  // dispatch would answer with a 500.
  Json doc = Json::parse(req.body, nullptr, false);
  if (doc.is_discarded()) {
    validation_error("", "Invalid JSON body", "json_invalid");
    return std::nullopt;
  }
  // The outermost value has no key, so an overlong string as the whole body is reported against
  // "body" alone.
  if (auto found = oversized_member(doc, "")) {
    validation_error(found->first, found->second, "too_large");
    return std::nullopt;
  }
  return doc;
}

std::optional<Json> Call::body_object() {
  // Tested here because body_json turns an empty body into null, which would be reported as the
  // wrong type rather than as missing.
  if (req.body.empty()) {
    validation_error("", "Field required", "missing");
    return std::nullopt;
  }
  auto doc = body_json();
  if (!doc) return std::nullopt;
  if (!doc->is_object()) {
    validation_error("", "Input should be a valid object", "model_type");
    return std::nullopt;
  }
  return doc;
}

// Answers for the first missing field and stops there, so the client learns of one field at a
// time. Absent, null and "" all count as missing, while 0, false and an empty list count as
// present.
bool Call::require_fields(const Json &body, const std::vector<std::string> &fields) {
  for (const auto &field : fields) {
    // The order of the tests matters: on a const Json, body[field] must not be used for a key that
    // is not there, so contains comes first.
    const bool missing = !body.is_object() || !body.contains(field) || body[field].is_null() ||
                         (body[field].is_string() && body[field].get<std::string>().empty());
    if (missing) {
      validation_error(field, "Field required", "missing");
      return false;
    }
  }
  return true;
}

// The fallback stands in only for an absent parameter. "?q=" is present and gives an empty string.
std::string Call::query(const std::string &key, const std::string &fallback) const {
  return req.has_param(key) ? req.get_param_value(key) : fallback;
}

// Gives the values of a repeated parameter: "?status=A&status=B" yields both A and B.
std::vector<std::string> Call::query_values(const std::string &key) const {
  std::vector<std::string> out;
  auto range = req.params.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return out;
}

bool Call::has_query(const std::string &key) const { return req.has_param(key); }

// An absent or empty parameter gives the fallback. Nothing returned means the 422 has already been
// sent.
std::optional<int> Call::query_int(const std::string &key, int fallback) {
  if (!req.has_param(key)) return fallback;
  const std::string text = req.get_param_value(key);
  if (text.empty()) return fallback;
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    // The whole text must be the number: for "12x" stoi reads 12 but uses only 2 of 3 characters,
    // so it is refused. Text that is no number or does not fit an int throws and ends in the same
    // 422.
    if (used == text.size()) return value;
  } catch (...) {
  }
  reply(422, Json{{"detail", Json::array({Json{{"loc", Json::array({"query", key})},
                                               {"msg", "Input should be a valid integer"},
                                               {"type", "int_parsing"}}})}});
  return std::nullopt;
}

std::string Call::header(const std::string &key) const { return req.get_header_value(key); }

// Returns the signed-in caller, or nothing after sending a 401 or 403 itself. A missing header,
// another scheme and an unknown or expired token all get the same 401.
std::optional<AuthContext> Call::auth() {
  const std::string value = req.get_header_value("Authorization");
  const std::string scheme = "bearer ";
  // The scheme is matched without regard to case, and the header must be longer than "bearer ", so
  // at least one character of token follows it.
  if (value.size() > scheme.size() && sandbox_lower(value.substr(0, scheme.size())) == scheme) {
    if (auto who = sandbox.authenticate(value.substr(scheme.size()))) {
      // A temporary password opens only its own change: the profile that says so, the change, sign-out.
      if (who->user.value("password_change_required", false) == true && route != "auth/me" &&
          route != "auth/change-password" && route != "auth/logout") {
        error(403, "Change your temporary password before you continue.");
        return std::nullopt;
      }
      return who;
    }
  }
  error(401, "Not authenticated");
  res.set_header("WWW-Authenticate", "Bearer");
  return std::nullopt;
}

// Sends the 403 itself when the permission is lacking, so a handler only has to return on false.
bool Call::permit(const AuthContext &who, const std::string &permission) {
  if (who.has_permission(permission)) return true;
  error(403, "You do not have permission to perform this action.");
  return false;
}

// Signing in is checked before the permission: a caller without a session gets 401, and one who
// lacks the permission gets 403.
std::optional<AuthContext> Call::require(const std::string &permission) {
  auto who = auth();
  if (!who) return std::nullopt;
  if (!permit(*who, permission)) return std::nullopt;
  return who;
}

// Wraps items that are already cut to one page. The page number is raised to at least 1 but not
// lowered to the last page, so a page past the end keeps its number and has has_next false.
Json page_envelope(Json items, long long total, int page, int page_size) {
  const int size = std::clamp(page_size, 1, 1000);
  const int wanted = std::max(page, 1);
  // Rounds up: 101 records at 50 a page give (101 + 49) / 50 = 3 pages, and no records give 0
  // pages.
  const long long pages = (total + size - 1) / size;
  return Json{{"items", std::move(items)}, {"total", total}, {"total_records", total},
              {"total_pages", pages},      {"page", wanted}, {"page_size", size},
              {"has_next", wanted < pages}};
}

// Cuts the wanted page out of a full list. A value that is no array is treated as an empty list.
Json paged_envelope(const Json &records, int page, int page_size) {
  const int size = std::clamp(page_size, 1, 1000);
  const int wanted = std::max(page, 1);
  const long long total = records.is_array() ? static_cast<long long>(records.size()) : 0;
  Json items = Json::array();
  // Page 3 at 20 a page starts at index 40 and ends at 59. The product is made in long long
  // because a large page number would overflow an int.
  const long long first = static_cast<long long>(wanted - 1) * size;
  for (long long i = first; i < total && i < first + size; ++i)
    items.push_back(records[static_cast<std::size_t>(i)]);
  return page_envelope(std::move(items), total, wanted, size);
}

// ---------------------------------------------------------------- Sandbox

// One literal: GCC 12 reports a false array-bounds error for the string sum when this file is batched.
std::string Sandbox::default_seed_path() { return POS_SEED_DIR "/demo.json"; }

// Prepares the seed and then registers the routes, so registrars find a store whose records
// already have references and password hashes. No port is opened until start() is called.
Sandbox::Sandbox(Json seed, SandboxOptions options) : options_(std::move(options)), store_(std::move(seed)) {
  // Every record of a top-level list is addressed by an opaque reference; passwords become hashes.
  store_.write([](Json &doc) {
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      if (!it->is_array()) continue;
      // A reference that is already a string is kept, so a seed can fix the ones it needs. Lists
      // nested inside a record get none.
      for (auto &record : *it)
        if (record.is_object() && (!record.contains("reference") || !record["reference"].is_string()))
          record["reference"] = new_reference();
    }
    if (doc.contains("users") && doc["users"].is_array()) {
      for (auto &user : doc["users"]) {
        if (!user.is_object()) continue;
        if (user.contains("password") && user["password"].is_string()) {
          // The hash is made from the plain password before that member is erased. A user seeded
          // with only a password_hash keeps it.
          user["password_hash"] = hash_password(user["password"].get<std::string>());
          user.erase("password");
        }
        if (!user.contains("status")) user["status"] = "ACTIVE";
      }
    }
  });
  // Registrars run in the order they were queued, which decides between routes of equal priority.
  for (const auto &[area, registrar] : SandboxRoutes::all()) registrar(*this);
}

// The listening thread uses this object, and destroying a std::thread that was not joined ends the
// process, so the server must be stopped first.
Sandbox::~Sandbox() { stop(); }

// Needs both paths; with only one of them set the server speaks plain HTTP.
bool Sandbox::tls() const { return !options_.cert_path.empty() && !options_.key_path.empty(); }

// The port is known once start() has bound it, so addresses should be built after that.
std::string Sandbox::origin() const {
  return std::string(tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_.load());
}

std::string Sandbox::base_url() const { return origin() + "/api/v1"; }

bool Sandbox::running() const { return server_ && server_->is_running(); }

// Port 0 lets the system pick a free port, and the port actually bound is returned. It throws when
// already started, when the certificate cannot be loaded or when the port cannot be bound; after
// stop() it may be called again.
int Sandbox::start(int port) {
  if (server_) throw std::runtime_error("the server is already started");
  // A client that goes away mid-answer must not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  if (tls()) {
    auto ssl = std::make_unique<httplib::SSLServer>(options_.cert_path.c_str(), options_.key_path.c_str());
    if (!ssl->is_valid()) throw std::runtime_error("cannot load the TLS certificate or key");
    server_ = std::move(ssl);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  const std::size_t threads = static_cast<std::size_t>(std::max(options_.threads, 2));
  // The HTTP library takes ownership of the queue returned here and deletes it when listening
  // ends.
  server_->new_task_queue = [this, threads] { return new ConnectionQueue(threads, *this); };
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(5);
  // 64 MiB equals the largest route limit, kImportBodyLimit, so the smaller limits are left to
  // dispatch.
  server_->set_payload_max_length(64u * 1024u * 1024u);
  auto handler = [this](const httplib::Request &req, httplib::Response &res) { dispatch(req, res, nullptr); };
  // Bodies are read by dispatch itself, once it knows whether the route takes one and who sends it.
  auto with_body = [this](const httplib::Request &req, httplib::Response &res,
                          const httplib::ContentReader &reader) { dispatch(req, res, &reader); };
  // The library also sends HEAD requests to Get handlers, which is why dispatch treats HEAD as
  // GET.
  server_->Get(".*", handler);
  server_->Post(".*", with_body);
  server_->Put(".*", with_body);
  server_->Patch(".*", with_body);
  server_->Delete(".*", with_body);
  // These serve requests that the library routes without a content reader, such as a DELETE with
  // no body. dispatch then gets a null reader and takes the body from the request.
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);

  // Binding happens on the calling thread, so a port in use is reported to the caller and the port
  // number is known before listening begins.
  const int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                              : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    // Without the reset a later start() would be refused as already started.
    server_.reset();
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  port_ = bound;
  stopping_ = false;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Waits until the server is listening, so the caller can connect as soon as start() returns.
  // After ten seconds it gives up, and stop() joins the thread before the throw.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      stop();
      throw std::runtime_error("the server did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return bound;
}

// Does nothing when the server is not started. Otherwise the order matters: delays are woken and
// connections shut down before the join, because the listening thread ends only after its workers
// have finished.
void Sandbox::stop() {
  if (!server_) return;
  stopping_ = true;
  interrupt_delays();
  server_->stop();
  // Idle keep-alive connections would hold their threads until the keep-alive time-out.
  shutdown_connections(-1);
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

void Sandbox::interrupt_delays() {
  {
    // The counter changes under the mutex so that a sleeper cannot test it, miss the notification
    // and then wait out its full time.
    std::lock_guard lock(delay_mutex_);
    interrupt_generation_.fetch_add(1);
  }
  delay_cv_.notify_all();
}

// Ends early when the generation differs from the one seen on entry, so an interrupt wakes delays
// already waiting but not later ones. The stopping_ test covers a delay that begins after stop()
// has sent its interrupt.
void Sandbox::sleep_for_ms(int ms) {
  std::unique_lock lock(delay_mutex_);
  const int generation = interrupt_generation_.load();
  delay_cv_.wait_for(lock, std::chrono::milliseconds(ms),
                     [&] { return interrupt_generation_.load() != generation || stopping_.load(); });
}

// Shuts down the connection whose client uses remote_port, or all of the server's connections when
// it is negative.
void Sandbox::shutdown_connections(int remote_port) {
  for (const int fd : socket_descriptors()) {
    // Checked and shut down through a duplicate: a descriptor the HTTP library closes meanwhile (and the
    // process opens again for something else) is never the one shut down.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) continue;
    const int peer = socket_port(copy, true);
    // The socket's own port must be the server's. The client end of a connection made within this
    // process has the two ports the other way round and is left alone, as is the listener, which
    // has no peer. The shutdown acts on the connection itself, although it is made through the
    // duplicate.
    if (socket_port(copy, false) == port_ && peer > 0 && (remote_port < 0 || peer == remote_port))
      ::shutdown(copy, SHUT_RDWR);
    ::close(copy);
  }
}

// Adds a route while keeping the list in the order dispatch searches it. The regex is compiled
// before the lock is taken, so an invalid pattern throws with the list untouched.
void Sandbox::route(const std::string &method, const std::string &pattern, RouteHandler handler,
                    int priority) {
  const std::string normal = strip_api_prefix(pattern);
  auto regex = std::make_shared<const std::regex>(normal);
  std::unique_lock lock(routes_mutex_);
  Route r{method, normal, priority, route_order_++, std::move(regex), std::move(handler)};
  // Inserts before the first route of lower priority, so higher priorities come first and equal
  // ones keep their registration order. With priorities 10, 0, 0, a new 5 goes second and a new 0
  // goes last.
  auto at = std::find_if(routes_.begin(), routes_.end(),
                         [&](const Route &other) { return other.priority < r.priority; });
  routes_.insert(at, std::move(r));
}

namespace {

// The most a route takes: sign-in bodies are small, spreadsheet imports the largest the client makes,
// uploads an image or a logo; every other form sends far less than this.
constexpr std::size_t kSignInBodyLimit = 64 * 1024;
constexpr std::size_t kBodyLimit = 8 * 1024 * 1024;
constexpr std::size_t kUploadLimit = 16 * 1024 * 1024;
constexpr std::size_t kImportBodyLimit = 64 * 1024 * 1024;

// dispatch reads the bodies of these routes without a valid access token, since a caller who signs
// in or refreshes may not have one.
bool sign_in_route(const std::string &route) {
  return route == "auth/login" || route == "auth/refresh" || route == "auth/logout";
}

// The first match decides: a sign-in route keeps its 64 KiB even for a multipart body, and a
// multipart import gets 16 MiB rather than 64.
std::size_t body_limit(const std::string &route, bool multipart) {
  if (sign_in_route(route)) return kSignInBodyLimit;
  if (multipart) return kUploadLimit;
  if (route.find("import") != std::string::npos) return kImportBodyLimit;
  return kBodyLimit;
}

}  // namespace

// The request is recorded before its fault is applied, so a delayed, dropped or replaced request
// still shows in the record. A null reader means the library has left any body in req.
void Sandbox::dispatch(const httplib::Request &req, httplib::Response &res,
                       const httplib::ContentReader *reader) {
  const auto started = std::chrono::steady_clock::now();
  const std::string prefix = kApiPrefix;
  const bool in_api = req.path.rfind(prefix, 0) == 0;
  const std::string route = in_api ? req.path.substr(prefix.size()) : req.path;
  const std::string method = req.method == "HEAD" ? "GET" : req.method;

  RouteHandler handler;
  std::vector<std::string> captures;
  bool path_known = false;
  {
    // The shared lock covers only the search. The handler is copied out, so it runs without the
    // lock and does not block route registration.
    std::shared_lock lock(routes_mutex_);
    for (const auto &r : routes_) {
      // A pattern with a leading slash is matched against the full path, inside or outside the
      // API. The others apply only under the prefix, against the path without it.
      const bool absolute = !r.pattern.empty() && r.pattern.front() == '/';
      if (!absolute && !in_api) continue;
      const std::string &subject = absolute ? req.path : route;
      std::smatch m;
      // regex_match needs the whole subject to fit, so "auth/me" does not match "auth/me/photo".
      if (!std::regex_match(subject, m, *std::static_pointer_cast<const std::regex>(r.regex))) continue;
      // Set before the method is compared, so a path that exists only for other methods is
      // answered with 405 rather than 404.
      path_known = true;
      if (r.method != method) continue;
      handler = r.handler;
      // m[0] is the whole match, so the captures start at 1; the first group becomes captures[0].
      for (std::size_t i = 1; i < m.size(); ++i) captures.push_back(m[i].str());
      break;
    }
  }

  // The body: taken whole (within the route's limit) only by a route that exists, from a signed-in caller
  // or for signing in; anything else is read past and only its first bytes are kept for the record.
  std::string kept;
  std::size_t body_size = 0;
  bool too_large = false;
  if (reader) {
    bool take = false;
    if (handler) {
      const std::string authorization = req.get_header_value("Authorization");
      // The token is checked before the body is read, so the body of a caller who is not signed in
      // is not stored on the request. The handler still has to call Call::auth itself to refuse
      // that caller.
      take = sign_in_route(route) ||
             (authorization.size() > 7 && sandbox_lower(authorization.substr(0, 7)) == "bearer " &&
              authenticate(authorization.substr(7)).has_value());
    }
    auto &request = const_cast<httplib::Request &>(req);  // httplib's own, writable object
    const bool multipart = take && req.is_multipart_form_data();
    const std::size_t limit = body_limit(route, multipart);
    // This path leaves "kept" empty, so the record of an accepted multipart request has its size
    // but no body text.
    if (multipart) {
      // Points at the part being filled: the first callback adds a part when its headers arrive,
      // and the second appends the data that follows.
      auto current = request.files.end();
      (*reader)(
          [&](const httplib::MultipartFormData &file) {
            current = request.files.emplace(file.name, file);
            return true;
          },
          [&](const char *data, std::size_t size) {
            body_size += size;
            // The limit applies to all parts together. Reading goes on past it without storing, so
            // the request is fully consumed before the 413 is sent.
            if (body_size > limit) too_large = true;
            if (!too_large && current != request.files.end()) current->second.content.append(data, size);
            return true;
          });
      if (too_large) request.files.clear();
    } else {
      (*reader)([&](const char *data, std::size_t size) {
        body_size += size;
        if (kept.size() < RecordedRequest::kKeptBody)
          kept.append(data, std::min(size, RecordedRequest::kKeptBody - kept.size()));
        if (take && !too_large) {
          if (body_size > limit) {
            too_large = true;
            // Swapping with an empty string gives the memory back at once, whereas clear() usually
            // keeps the capacity.
            std::string().swap(request.body);
          } else {
            request.body.append(data, size);
          }
        }
        return true;
      });
    }
  }

  RecordedRequest record;
  record.method = req.method;
  record.path = req.path;
  record.route = route;
  // The query is recorded as it was sent, still percent-encoded, while params holds the decoded
  // values.
  const auto q = req.target.find('?');
  if (q != std::string::npos) record.query = req.target.substr(q + 1);
  record.params.insert(req.params.begin(), req.params.end());
  record.headers.insert(req.headers.begin(), req.headers.end());
  record.body = reader ? std::move(kept) : req.body.substr(0, RecordedRequest::kKeptBody);
  // The full size is recorded even when the kept text was cut to kKeptBody.
  record.body_size = reader ? body_size : req.body.size();
  record.remote_port = req.remote_port;
  requests_.add(std::move(record));

  auto log_line = [&](const char *what) {
    if (!options_.log_requests) return;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    // Path only: queries, bodies and headers can carry what must not reach a log.
    std::fprintf(stderr, "%s %s %s %lldms\n", req.method.c_str(), req.path.c_str(), what,
                 static_cast<long long>(ms));
    std::fflush(stderr);
  };

  const auto fault = faults_.take(req.method, route);
  // The delay applies with or without an outcome, and stop() or interrupt_delays() can cut it
  // short.
  if (fault.delay_ms > 0) sleep_for_ms(fault.delay_ms);
  // These two kinds let the handler run first, so its changes to the store stand although the
  // client gets no answer or a different one. The other kinds return below without running it.
  const bool drop_answer = fault.outcome && fault.outcome->kind == FaultRule::Kind::DropAnswer;
  const bool replace_answer = fault.outcome && fault.outcome->kind == FaultRule::Kind::ReplaceAnswer;
  if (fault.outcome && !drop_answer && !replace_answer) {
    if (fault.outcome->kind == FaultRule::Kind::Drop) {
      // The connection is already shut down here, so the 500 set next does not reach the client.
      shutdown_connections(req.remote_port);
      res.status = 500;
      log_line("dropped");
      return;
    }
    res.status = fault.outcome->status;
    res.set_content(fault.outcome->body, fault.outcome->content_type.c_str());
    log_line(std::to_string(res.status).c_str());
    return;
  }

  // Comes after the faults, so a fault can also answer for a route that does not exist.
  if (!handler) {
    res.status = path_known ? 405 : 404;
    res.set_content(Json{{"detail", path_known ? "Method Not Allowed" : "Not Found"}}.dump(),
                    "application/json");
    log_line(std::to_string(res.status).c_str());
    return;
  }
  if (too_large) {
    res.status = 413;
    res.set_content(Json{{"detail", "The request body is too large."}}.dump(), "application/json");
    log_line("413");
    return;
  }
  Call call(*this, req, res, route, std::move(captures));
  try {
    // The handler runs only when the permission guard lets the call through.
    if (permission_guard(call, method)) handler(call);
    // The library starts the status at -1. A handler that sets the status itself, as one streaming
    // a file does, is left alone; one that did nothing gets 204.
    if (!call.answered() && res.status == -1) res.status = 204;
  } catch (const std::exception &e) {
    // The cause goes to stderr only; the client sees a general message.
    std::fprintf(stderr, "sandbox: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
    call.error(500, "Internal Server Error");
  }
  if (drop_answer) {
    shutdown_connections(req.remote_port);
    log_line("answer dropped");
    return;
  }
  if (replace_answer) {
    res.status = fault.outcome->status;
    // The handler's content type is removed so that the replacement's is the only one. Other
    // headers the handler set are still sent.
    res.headers.erase("Content-Type");
    res.set_content(fault.outcome->body, fault.outcome->content_type.c_str());
    log_line("answer replaced");
    return;
  }
  log_line(std::to_string(res.status).c_str());
}

// ---------------------------------------------------------------- sessions

std::optional<Json> Sandbox::check_credentials(const std::string &tenant_code, const std::string &username,
                                               const std::string &password) {
  // Tenant and user name are compared without regard to case, the password exactly as typed. An
  // unknown user, a wrong password and an inactive account all give the same empty result.
  const std::string tenant = sandbox_lower(tenant_code), name = sandbox_lower(username);
  std::optional<Json> found = store_.read([&](const Json &doc) -> std::optional<Json> {
    if (!doc.contains("users") || !doc["users"].is_array()) return std::nullopt;
    for (const auto &user : doc["users"]) {
      if (!user.is_object()) continue;
      if (sandbox_lower(json_text(user.value("tenant_code", Json()))) == tenant &&
          sandbox_lower(json_text(user.value("username", Json()))) == name)
        return user;
    }
    return std::nullopt;
  });
  // The hash is computed even for an unknown user, so the answer's timing tells nothing.
  static const std::string dummy = hash_password("unused");
  const std::string stored = found ? json_text(found->value("password_hash", Json())) : dummy;
  const bool ok = password_matches(stored, password);
  if (!found || !ok) return std::nullopt;
  // A record without a status counts as active, here and in authenticate.
  if (json_text(found->value("status", Json("ACTIVE"))) != "ACTIVE") return std::nullopt;
  return sandbox_public_user(*found);
}

// Both maps point to one shared Session, so refreshing or ending it takes effect for both tokens.
// The user's record is not kept, only its reference and tenant.
Sandbox::Tokens Sandbox::open_session(const Json &user) {
  auto session = std::make_shared<Session>();
  session->user_ref = json_text(user.value("reference", Json()));
  session->tenant_code = json_text(user.value("tenant_code", Json()));
  session->access_token = random_token(32);
  session->refresh_token = random_token(32);
  session->access_issued = std::chrono::steady_clock::now();
  std::lock_guard lock(sessions_mutex_);
  by_access_[session->access_token] = session;
  by_refresh_[session->refresh_token] = session;
  return {session->access_token, session->refresh_token};
}

// Swaps both tokens for new ones, so the old access token stops working at once. If A was
// exchanged for B and B for C, presenting A again ends the session and C fails too.
std::optional<Sandbox::Tokens> Sandbox::refresh_session(const std::string &refresh_token) {
  std::lock_guard lock(sessions_mutex_);
  auto it = by_refresh_.find(refresh_token);
  if (it == by_refresh_.end()) {
    // A rotated-out token used again: whoever holds it, the session it belonged to ends.
    auto retired = by_retired_refresh_.find(refresh_token);
    if (retired != by_retired_refresh_.end()) {
      // The retired entry does not keep its session alive, so the lock gives null when that
      // session is already gone.
      auto session = retired->second.lock();
      by_retired_refresh_.erase(retired);
      if (session) end_session_locked(*session);
    }
    return std::nullopt;
  }
  auto session = it->second;
  // The old entries are removed before the tokens are overwritten, because the session's own
  // fields are the map keys. The local shared_ptr keeps the session alive in between.
  by_refresh_.erase(it);
  by_access_.erase(session->access_token);
  session->retired_refresh.push_back(session->refresh_token);
  by_retired_refresh_[session->refresh_token] = session;
  session->access_token = random_token(32);
  session->refresh_token = random_token(32);
  session->access_expired = false;
  session->access_issued = std::chrono::steady_clock::now();
  by_access_[session->access_token] = session;
  by_refresh_[session->refresh_token] = session;
  return Tokens{session->access_token, session->refresh_token};
}

// The caller must hold sessions_mutex_ and its own shared_ptr to the session. Erasing the two
// entries can drop the last references in the maps, and the session is still used afterwards.
void Sandbox::end_session_locked(Session &session) {
  by_access_.erase(session.access_token);
  by_refresh_.erase(session.refresh_token);
  for (const std::string &old : session.retired_refresh) by_retired_refresh_.erase(old);
  session.retired_refresh.clear();
}

void Sandbox::close_session_by_refresh(const std::string &refresh_token) {
  std::lock_guard lock(sessions_mutex_);
  auto it = by_refresh_.find(refresh_token);
  if (it == by_refresh_.end()) return;
  // Copying the pointer keeps the session alive while its map entries are erased.
  auto session = it->second;
  end_session_locked(*session);
}

void Sandbox::close_session_by_access(const std::string &access_token) {
  std::lock_guard lock(sessions_mutex_);
  auto it = by_access_.find(access_token);
  if (it == by_access_.end()) return;
  auto session = it->second;
  end_session_locked(*session);
}

// Turns an access token into the caller's context, or nothing when the token is unknown or
// expired, or the user is gone or not ACTIVE.
std::optional<AuthContext> Sandbox::authenticate(const std::string &access_token) {
  std::string user_ref, tenant_code;
  {
    std::lock_guard lock(sessions_mutex_);
    auto it = by_access_.find(access_token);
    if (it == by_access_.end() || it->second->access_expired) return std::nullopt;
    // The lifetime is read at each check, so changing it also affects tokens already issued. A
    // token exactly as old as the lifetime is expired.
    if (std::chrono::steady_clock::now() - it->second->access_issued >=
        std::chrono::milliseconds(access_lifetime_ms_.load()))
      return std::nullopt;
    // Copied out so that the store is queried without holding the session lock.
    user_ref = it->second->user_ref;
    tenant_code = it->second->tenant_code;
  }
  // The user is looked up on each call, so a changed status or permission list counts from the
  // next request on.
  auto user = store_.find("users", "reference", user_ref);
  if (!user || json_text(user->value("status", Json("ACTIVE"))) != "ACTIVE") return std::nullopt;
  AuthContext who;
  who.user = sandbox_public_user(*user);
  who.tenant_code = tenant_code;
  // With no matching tenant record, the context still gets an object holding the code.
  who.tenant = store_.find("tenants", "code", tenant_code).value_or(Json{{"code", tenant_code}});
  who.user_ref = user_ref;
  who.username = json_text(who.user.value("username", Json()));
  who.access_token = access_token;
  return who;
}

// Only flags the tokens. The sessions stay, so a refresh still succeeds and clears the flag.
void Sandbox::expire_access_tokens() {
  std::lock_guard lock(sessions_mutex_);
  for (auto &[token, session] : by_access_) session->access_expired = true;
}

void Sandbox::expire_access_token(const std::string &access_token) {
  std::lock_guard lock(sessions_mutex_);
  auto it = by_access_.find(access_token);
  if (it != by_access_.end()) it->second->access_expired = true;
}

bool Sandbox::set_password(const std::string &user_ref, const std::string &password) {
  // Hashed before the update, so the slow PBKDF2 work stays out of the store's callback.
  const std::string hashed = hash_password(password);
  return store_.update("users", "reference", user_ref, [&](Json &user) {
    user["password_hash"] = hashed;
    user.erase("password");
    // Clearing this opens the routes that Call::auth refuses while a temporary password is in use.
    user["password_change_required"] = false;
  });
}

std::string Sandbox::password_hash(const std::string &password) { return hash_password(password); }

void Sandbox::close_sessions_of(const std::string &user_ref, const std::string &except_access_token) {
  std::lock_guard lock(sessions_mutex_);
  // Collected first, because end_session_locked erases from by_access_ and would break the loop
  // over it.
  std::vector<std::shared_ptr<Session>> ending;
  for (const auto &[token, session] : by_access_)
    if (session->user_ref == user_ref && token != except_access_token) ending.push_back(session);
  for (const auto &session : ending) end_session_locked(*session);
}

// Returns nothing when the password is good enough, otherwise a sentence that starts with the
// given subject.
std::optional<std::string> Sandbox::password_problem(const std::string &password,
                                                     const std::string &subject) {
  // Blanks do not count: eight spaces make no password stronger.
  std::size_t counted = 0;
  bool upper = false, lower = false, digit = false, other = false;
  for (unsigned char c : password) {
    if (std::isspace(c)) continue;
    // Each UTF-8 sequence counts once: only its first byte is counted.
    if ((c & 0xC0) != 0x80) ++counted;
    if (std::isupper(c))
      upper = true;
    else if (std::islower(c))
      lower = true;
    else if (std::isdigit(c))
      digit = true;
    else
      other = true;
  }
  // Length and all four kinds are needed. "Abcdefgh 12!" has 11 characters without the blank and
  // fails; "Abcdefghi 12!" has 12 and passes.
  if (counted >= 12 && upper && lower && digit && other) return std::nullopt;
  return subject +
         " must have at least 12 characters, not counting blanks, with uppercase, lowercase, a number, "
         "and a special character.";
}

// Gives false for an unknown user. It does not look at the account's status, unlike
// check_credentials.
bool Sandbox::verify_password(const std::string &user_ref, const std::string &password) {
  auto user = store_.find("users", "reference", user_ref);
  return user && password_matches(json_text(user->value("password_hash", Json())), password);
}
