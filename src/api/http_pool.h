#pragma once
// The transport under ApiClient: libcurl easy handles kept in a pool so that each keeps its
// keep-alive connections between requests, over one share object for the DNS and TLS session
// caches. Connections themselves are not put into the share object: libcurl does not support a
// shared connection cache used by several threads at once.
// Reads reuse a kept-alive connection, and so do writes the server recognises when they come again.
// libcurl sends a request again by itself when a reused connection dies before the first answer
// byte, which for any other write can store the record twice; such a write goes on a connection of
// its own, where libcurl never repeats it.
#include "api/api_client.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::optional<std::string> bearer;     // the access token, when one goes with the request
  std::string ca_file;                   // trusted instead of the system's certificates, when set
  std::optional<std::string> json_body;  // JSON text; without it no body is sent
  // A write the server carries out once however often it comes (an idempotency key, an action it finds
  // done): it may reuse a kept-alive connection, like a read.
  bool repeat_recognised = false;
  const UploadFiles *files = nullptr;  // a multipart form instead of the JSON body
  double connect_seconds = 10.0;
  // Read, write and wait: once the request is under way, the longest no byte may move either way.
  double phase_seconds = 30.0;
  // The longest the whole request may take; without it, connect_seconds + phase_seconds.
  std::optional<double> whole_seconds;
  // A longer answer body is cut off and reported as `too_large`.
  long long max_body_bytes = 64LL * 1024 * 1024;
  // Set by another thread to cut the transfer short (the owner is going away).
  const std::atomic<bool> *abort = nullptr;
};

struct HttpResponse {
  CURLcode code = CURLE_OK;
  long os_errno = 0;
  // The connection (TLS included) was made or reused and the request handed to it: from here on a
  // failure leaves open whether the server acted on it.
  bool connected = false;
  bool stalled = false;  // cut by the phase time-out; `code` is then CURLE_OPERATION_TIMEDOUT
  long status = 0;
  std::string body;
  bool too_large = false;  // the body passed max_body_bytes and was dropped

  bool answered() const { return code == CURLE_OK; }
};

class HttpPool {
 public:
  HttpPool();
  ~HttpPool();
  HttpPool(const HttpPool &) = delete;
  HttpPool &operator=(const HttpPool &) = delete;

  // One request; never throws for a transport failure (the outcome says what happened).
  HttpResponse perform(const HttpRequest &request);

 private:
  CURL *acquire();
  void release(CURL *handle);

  static void lock_cb(CURL *, curl_lock_data data, curl_lock_access, void *user);
  static void unlock_cb(CURL *, curl_lock_data data, void *user);

  CURLSH *share_ = nullptr;
  std::mutex share_locks_[CURL_LOCK_DATA_LAST];
  std::mutex idle_mutex_;
  std::vector<CURL *> idle_;
};
