#pragma once
// Fault injection and request recording of the substitute server, driven in-process by tests.
// Every member is thread-safe: the server's threads read while a test thread writes.
#include <nlohmann/json.hpp>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

// A route that misbehaves. `method` "" or "*" matches every verb; `path` is a regular expression over
// the whole path below "/api/v1/" (or, starting with "/", over the whole absolute path).
struct FaultRule {
  enum class Kind { Fail, Delay, Drop, DropAnswer, ReplaceAnswer };
  Kind kind = Kind::Fail;
  std::string method;
  std::string path;
  int status = 500;
  std::string body;  // answered as is
  std::string content_type = "application/json";
  int delay_ms = 0;
  int remaining = 1;  // requests still affected; Faults::kAlways for no end
};

class Faults {
 public:
  static constexpr int kAlways = -1;

  // Answers `status` with the JSON body (default {"detail": "Injected failure"}) `times` times.
  int fail(const std::string &method, const std::string &path, int status, const Json &body = Json(),
           int times = 1);
  // Answers `status` with a body of any kind (HTML, empty, broken JSON).
  int fail_raw(const std::string &method, const std::string &path, int status, const std::string &body,
               const std::string &content_type, int times = 1);
  // Holds the request `ms` milliseconds before handling it (a failure rule still applies after).
  int delay(const std::string &method, const std::string &path, int ms, int times = kAlways);
  // Closes the connection without answering.
  int drop(const std::string &method, const std::string &path, int times = 1);
  // Handles the request as usual, then closes the connection instead of answering: the work is done
  // but the caller never hears of it (an answer lost on the way back).
  int drop_answer(const std::string &method, const std::string &path, int times = 1);
  // Handles the request as usual, then answers `status` with `body` in its place: the work is done
  // but the caller gets an empty or cut answer.
  int replace_answer(const std::string &method, const std::string &path, int status, const std::string &body,
                     const std::string &content_type = "application/json", int times = 1);
  void remove(int id);
  void clear();

  // Accepted TCP connections since the start (or the last reset).
  int accepted_connections() const { return accepted_.load(); }
  void reset_connection_count() { accepted_.store(0); }

  // --- used by the server ---
  struct Match {
    int delay_ms = 0;
    std::optional<FaultRule> outcome;  // a Fail, Drop, DropAnswer or ReplaceAnswer rule, when one applies
  };
  // Consumes one use of each matching rule.
  Match take(const std::string &method, const std::string &route);
  void count_connection() { accepted_.fetch_add(1); }

 private:
  int add(FaultRule rule);
  mutable std::mutex mutex_;
  std::map<int, FaultRule> rules_;
  int next_id_ = 1;
  std::atomic<int> accepted_{0};
};

struct RecordedRequest {
  std::string method;
  std::string path;   // the absolute path, "/api/v1/auth/login"
  std::string route;  // below "/api/v1/": "auth/login" (the absolute path for other addresses)
  std::string query;  // the raw query text as sent, without "?"
  std::multimap<std::string, std::string> params;  // the decoded query
  std::multimap<std::string, std::string> headers;
  std::string body;           // the first kKeptBody bytes of the body as sent, secrets redacted
  std::size_t body_size = 0;  // the length of the whole body
  int remote_port = 0;

  // What the record keeps of a body: whoever sends a large one, the log does not hold it.
  static constexpr std::size_t kKeptBody = 16 * 1024;

  // What the record holds in place of a secret: password and token members of a JSON body and the
  // Authorization header's credentials are kept only as this fingerprint, so a test can still tell
  // which secret was sent.
  static std::string redacted(const std::string &secret);
  // The body text with the text value of every member named like a secret replaced by its fingerprint,
  // found by reading the text as the JSON reader does (blanks and a byte-order mark skipped, escapes
  // decoded) but without building it, so a cut or deeply nested body is redacted too.
  static std::string redacted_body(const std::string &text);
  bool body_cut() const { return body_size > body.size(); }

  std::string header(const std::string &key) const;  // first value, names without regard to case
  bool has_header(const std::string &key) const;
  Json json() const;  // the body decoded; null when empty or not JSON
};

class RequestLog {
 public:
  // The oldest records are dropped past this many, so a long-running server does not grow.
  static constexpr std::size_t kMaxRecords = 20000;

  // Records the request with its secrets redacted (see RecordedRequest::redacted) and its body cut to
  // RecordedRequest::kKeptBody bytes (body_size says how long it was; json() is null for a cut body).
  void add(RecordedRequest request);
  std::vector<RecordedRequest> all() const;
  // Requests whose method matches ("" or "*": any) and whose route matches the regular expression.
  std::vector<RecordedRequest> matching(const std::string &method, const std::string &route) const;
  std::size_t size() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::deque<RecordedRequest> requests_;
};
