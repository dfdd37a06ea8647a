/*
 * Makes chosen requests fail, wait or lose their answer, and keeps a bounded log of requests with
 * their secrets masked. The rule builders all end in Faults::add, whose id can be handed to
 * remove; take is then asked with a request's method and route and uses up the rules that apply.
 * RequestLog::add cuts and masks a request before storing it, so readers of the log get the masked
 * form. The rules and the log each guard their state with a mutex and hand out copies.
 */
#include "sandbox_faults.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <regex>

namespace {

std::string fault_lower(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool is_secret_key(const std::string &key) {
  const std::string name = fault_lower(key);
  // Matches part of a name, so "refresh_token" and "NewPassword" count as secrets as well.
  return name.find("password") != std::string::npos || name.find("token") != std::string::npos;
}

// Appends the UTF-8 form of a code point.
void append_utf8(std::string &out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // The top bits go into the lead byte and six bits into each following one: U+20AC becomes E2
    // 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The text a JSON string's inside (between its quotes, escapes as written) stands for.
std::string unescaped(const std::string &raw) {
  std::string out;
  const auto hex4 = [&](std::size_t at) -> long {
    if (at + 4 > raw.size()) return -1;
    long v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
      const char c = raw[k];
      // The large negative marks a character that is no hex digit. It outweighs what came before
      // (at most 4095 * 16 = 65520), and later digits cannot bring the value back above zero.
      v = v * 16 + (c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -100000);
    }
    return v < 0 ? -1 : v;
  };
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      out += raw[i];
      continue;
    }
    const char e = raw[++i];
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        long cp = hex4(i + 1);
        if (cp < 0) break;
        i += 4;
        if (cp >= 0xD800 && cp < 0xDC00 && i + 2 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u') {
          const long low = hex4(i + 3);
          if (low >= 0xDC00 && low < 0xE000) {
            // Joins a surrogate pair into one code point: D83D and DE00 give 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        append_utf8(out, static_cast<unsigned long>(cp));
        break;
      }
      default:
        out += e;  // \" \\ \/
    }
  }
  return out;
}

bool method_matches(const std::string &rule, const std::string &method) {
  if (rule.empty() || rule == "*") return true;
  if (rule.size() != method.size()) return false;
  for (std::size_t i = 0; i < rule.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(rule[i])) !=
        std::toupper(static_cast<unsigned char>(method[i])))
      return false;
  return true;
}

// A pattern given with the API prefix ("/api/v1/x" or "api/v1/x") means the same route as "x".
std::string route_pattern(std::string pattern) {
  for (const char *prefix : {"/api/v1/", "api/v1/"}) {
    const std::string p = prefix;
    if (pattern.rfind(p, 0) == 0) return pattern.substr(p.size());
  }
  return pattern;
}

bool route_matches(const std::string &pattern, const std::string &route) {
  // The pattern must cover the whole route: "customers" does not match "customers/12", while
  // "customers/.*" does.
  return std::regex_match(route, std::regex(route_pattern(pattern)));
}

bool same_name(const std::string &a, const std::string &b) {
  // Sizes are compared first because std::equal reads b for the full length of a and would run
  // past a shorter one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

int Faults::add(FaultRule rule) {
  std::regex check(route_pattern(rule.path));  // throws on a broken pattern, in the caller's thread
  (void)check;
  std::lock_guard lock(mutex_);
  // Numbers are not reused, even after clear, so an old id cannot remove a newer rule.
  const int id = next_id_++;
  rules_.emplace(id, std::move(rule));
  return id;
}

namespace {
// A rule that answers `status` with `body` as it is.
FaultRule answer_rule(FaultRule::Kind kind, const std::string &method, const std::string &path, int status,
                      const std::string &body, const std::string &content_type, int times) {
  FaultRule rule;
  rule.kind = kind;
  rule.method = method;
  rule.path = path;
  rule.status = status;
  rule.body = body;
  rule.content_type = content_type;
  rule.remaining = times;
  return rule;
}
}  // namespace

int Faults::fail(const std::string &method, const std::string &path, int status, const Json &body,
                 int times) {
  // A null body is replaced by a default detail object; to answer a literal JSON null, pass it as
  // text to fail_raw.
  const std::string text = (body.is_null() ? Json{{"detail", "Injected failure"}} : body).dump();
  return add(answer_rule(FaultRule::Kind::Fail, method, path, status, text, "application/json", times));
}

int Faults::fail_raw(const std::string &method, const std::string &path, int status, const std::string &body,
                     const std::string &content_type, int times) {
  return add(answer_rule(FaultRule::Kind::Fail, method, path, status, body, content_type, times));
}

int Faults::delay(const std::string &method, const std::string &path, int ms, int times) {
  FaultRule rule;
  rule.kind = FaultRule::Kind::Delay;
  rule.method = method;
  rule.path = path;
  rule.delay_ms = ms;
  rule.remaining = times;
  return add(std::move(rule));
}

int Faults::drop(const std::string &method, const std::string &path, int times) {
  FaultRule rule;
  rule.kind = FaultRule::Kind::Drop;
  rule.method = method;
  rule.path = path;
  rule.remaining = times;
  return add(std::move(rule));
}

int Faults::drop_answer(const std::string &method, const std::string &path, int times) {
  FaultRule rule;
  rule.kind = FaultRule::Kind::DropAnswer;
  rule.method = method;
  rule.path = path;
  rule.remaining = times;
  return add(std::move(rule));
}

int Faults::replace_answer(const std::string &method, const std::string &path, int status,
                           const std::string &body, const std::string &content_type, int times) {
  return add(answer_rule(FaultRule::Kind::ReplaceAnswer, method, path, status, body, content_type, times));
}

void Faults::remove(int id) {
  std::lock_guard lock(mutex_);
  rules_.erase(id);
}

void Faults::clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
}

// Matching delays add up, while at most one other rule supplies the outcome: delays of 100 and 250
// ms with one failure give 350 ms and that failure.
Faults::Match Faults::take(const std::string &method, const std::string &route) {
  Match match;
  std::lock_guard lock(mutex_);
  for (auto it = rules_.begin(); it != rules_.end();) {
    FaultRule &rule = it->second;
    // Once an outcome is chosen, further rules of that sort do not apply and keep their count, so
    // two failures set for one time each hit two successive requests.
    const bool applies = method_matches(rule.method, method) && route_matches(rule.path, route) &&
                         (rule.kind == FaultRule::Kind::Delay || !match.outcome);
    if (applies) {
      if (rule.kind == FaultRule::Kind::Delay)
        match.delay_ms += rule.delay_ms;
      else
        match.outcome = rule;
      // A rule set for two times drops to 1, then to 0, and is erased. The outcome was copied
      // above, so it survives the erase.
      if (rule.remaining != kAlways && --rule.remaining <= 0) {
        it = rules_.erase(it);
        continue;
      }
    }
    ++it;
  }
  return match;
}

std::string RecordedRequest::header(const std::string &key) const {
  for (const auto &[name, value] : headers)
    if (same_name(name, key)) return value;
  return {};
}

bool RecordedRequest::has_header(const std::string &key) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return same_name(h.first, key); });
}

Json RecordedRequest::json() const {
  if (body.empty()) return Json();
  // Parsing without exceptions turns a broken body into null. The log may have cut the body, so a
  // long valid request can read as null too.
  Json doc = Json::parse(body, nullptr, false);
  return doc.is_discarded() ? Json() : doc;
}

// Keeps the first six bytes of the SHA-256 as twelve hex digits, so equal secrets show equal marks
// and can be compared in the log. The mark holds no quote or backslash and fits inside a JSON
// string.
std::string RecordedRequest::redacted(const std::string &secret) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(secret.data(), secret.size(), digest, &length, EVP_sha256(), nullptr);
  static const char hex[] = "0123456789abcdef";
  std::string out = "<redacted:";
  for (unsigned int i = 0; i < 6 && i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0x0F];
  }
  return out + ">";
}

// Scans the text instead of parsing it, so a cut or malformed body is handled too and the rest
// stays as it was sent.
std::string RecordedRequest::redacted_body(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  bool secret_value_next = false;  // a member named like a secret and its ":" were read
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '"') {
      out += c;
      // A value that is not a string ends the wait; otherwise, in {"password": null, "name": "A"},
      // the text "name" would be masked.
      if (secret_value_next && c != ':' && !std::isspace(static_cast<unsigned char>(c)))
        secret_value_next = false;
      ++i;
      continue;
    }
    // A string: up to its closing quote, or the end of a cut body.
    std::size_t end = i + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    // An escape advances by two, so \" does not close the string. In a cut body that step can pass
    // the end, hence the min.
    const std::string raw = text.substr(i + 1, std::min(end, text.size()) - i - 1);
    const bool closed = end < text.size();
    i = closed ? end + 1 : text.size();
    if (secret_value_next) {
      out += "\"" + redacted(unescaped(raw)) + "\"";
      secret_value_next = false;
      continue;
    }
    out += '"';
    out += raw;
    if (closed) out += '"';
    std::size_t next = i;
    while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next]))) ++next;
    // A string followed by a colon is a member name; a value that merely reads "password" has no
    // colon after it and does not arm the flag.
    if (next < text.size() && text[next] == ':' && is_secret_key(unescaped(raw))) secret_value_next = true;
  }
  return out;
}

void RequestLog::add(RecordedRequest request) {
  // The size is taken before the body is cut, so the log still tells how long the request was; a
  // larger size set by the caller is kept.
  request.body_size = std::max(request.body_size, request.body.size());
  if (request.body.size() > RecordedRequest::kKeptBody) {
    request.body.resize(RecordedRequest::kKeptBody);
    request.body.shrink_to_fit();
  }
  // Done after the cut, which bounds the work, and before the lock, as it touches only this
  // request's own copy.
  if (!request.body.empty()) request.body = RecordedRequest::redacted_body(request.body);
  for (auto &[name, value] : request.headers) {
    if (fault_lower(name) != "authorization") continue;
    const auto space = value.find(' ');
    // The scheme stays readable: "Bearer abc" keeps "Bearer " and masks the rest, while a value
    // without a space is masked whole.
    value = space == std::string::npos
                ? RecordedRequest::redacted(value)
                : value.substr(0, space + 1) + RecordedRequest::redacted(value.substr(space + 1));
  }
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
  while (requests_.size() > kMaxRecords) requests_.pop_front();
}

std::vector<RecordedRequest> RequestLog::all() const {
  std::lock_guard lock(mutex_);
  return {requests_.begin(), requests_.end()};
}

std::vector<RecordedRequest> RequestLog::matching(const std::string &method, const std::string &route) const {
  // Compiled before the lock is taken, so a broken pattern throws without holding up the log.
  const std::regex pattern(route_pattern(route));
  std::vector<RecordedRequest> out;
  std::lock_guard lock(mutex_);
  for (const auto &r : requests_)
    if (method_matches(method, r.method) && std::regex_match(r.route, pattern)) out.push_back(r);
  return out;
}

std::size_t RequestLog::size() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}
