#include "api/http_pool.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <string_view>

namespace {

// Idle handles kept beyond this many are closed; the UI thread plus a few workers is the usual load.
constexpr size_t kMaxIdleHandles = 16;

using Clock = std::chrono::steady_clock;

// What the callbacks of one transfer share.
struct Transfer {
  std::string *body = nullptr;
  size_t max_bytes = 0;
  bool *too_large = nullptr;
  const std::atomic<bool> *abort = nullptr;
  bool *connected = nullptr;
  Clock::duration still_limit{};
  Clock::time_point last_moved;
  curl_off_t uploaded = 0;
  bool stalled = false;
  // The last header block ended with its blank line (a cut inside the headers leaves this false).
  bool headers_complete = false;
};

size_t write_body(char *data, size_t size, size_t count, void *user) {
  auto *transfer = static_cast<Transfer *>(user);
  const size_t length = size * count;
  transfer->last_moved = Clock::now();
  // An answer without an announced length is cut here, before it is held in memory.
  if (transfer->body->size() + length > transfer->max_bytes) {
    *transfer->too_large = true;
    transfer->body->clear();
    return 0;  // libcurl then fails the transfer
  }
  try {
    transfer->body->append(data, length);
    return length;
  } catch (...) {
    return 0;
  }
}

size_t read_header(char *data, size_t size, size_t count, void *user) {
  auto *transfer = static_cast<Transfer *>(user);
  const size_t length = size * count;
  transfer->last_moved = Clock::now();
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/"))
    transfer->headers_complete = false;  // a new block, after a 1xx too
  else if (line == "\r\n" || line == "\n")
    transfer->headers_complete = true;
  return length;
}

// Also called about once a second while no data arrives, so an abort or a stall does not wait for
// the server. libcurl's own low-speed check averages over a window and let a silent server hold a
// request for several seconds past its time.
int check_progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto *transfer = static_cast<Transfer *>(user);
  if (transfer->abort && transfer->abort->load()) return 1;
  if (!*transfer->connected) return 0;  // connecting has a time-out of its own
  const Clock::time_point now = Clock::now();
  if (uploaded != transfer->uploaded) {
    transfer->uploaded = uploaded;
    transfer->last_moved = now;
  }
  if (now - transfer->last_moved < transfer->still_limit) return 0;
  transfer->stalled = true;
  return 1;
}

int mark_connected(void *user, char *, char *, int, int) {
  auto *transfer = static_cast<Transfer *>(user);
  *transfer->connected = true;
  transfer->last_moved = Clock::now();
  return CURL_PREREQFUNC_OK;
}

bool is_safe_to_repeat(const std::string &method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

struct SlistDeleter {
  void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
  void operator()(curl_mime *mime) const { curl_mime_free(mime); }
};

}  // namespace

HttpPool::HttpPool() {
  share_ = curl_share_init();
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &HttpPool::lock_cb);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &HttpPool::unlock_cb);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpPool::~HttpPool() {
  for (CURL *handle : idle_) curl_easy_cleanup(handle);
  curl_share_cleanup(share_);
}

void HttpPool::lock_cb(CURL *, curl_lock_data data, curl_lock_access, void *user) {
  static_cast<HttpPool *>(user)->share_locks_[data].lock();
}

void HttpPool::unlock_cb(CURL *, curl_lock_data data, void *user) {
  static_cast<HttpPool *>(user)->share_locks_[data].unlock();
}

CURL *HttpPool::acquire() {
  {
    std::lock_guard lock(idle_mutex_);
    if (!idle_.empty()) {
      CURL *handle = idle_.back();
      idle_.pop_back();
      curl_easy_reset(handle);  // keeps the handle's live connections
      return handle;
    }
  }
  return curl_easy_init();
}

void HttpPool::release(CURL *handle) {
  {
    std::lock_guard lock(idle_mutex_);
    if (idle_.size() < kMaxIdleHandles) {
      idle_.push_back(handle);
      return;
    }
  }
  curl_easy_cleanup(handle);
}

HttpResponse HttpPool::perform(const HttpRequest &request) {
  HttpResponse response;
  CURL *handle = acquire();
  if (!handle) {
    response.code = CURLE_OUT_OF_MEMORY;
    return response;
  }

  curl_easy_setopt(handle, CURLOPT_SHARE, share_);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
  if (!request.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, request.ca_file.c_str());
  Transfer transfer;
  transfer.body = &response.body;
  transfer.max_bytes = static_cast<size_t>(std::max(0LL, request.max_body_bytes));
  transfer.too_large = &response.too_large;
  transfer.abort = request.abort;
  transfer.connected = &response.connected;
  transfer.still_limit = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::max(0.001, request.phase_seconds)));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &read_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  // An announced length past the cap fails before the body is read.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.max_bytes));
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &check_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &mark_connected);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
  if (!is_safe_to_repeat(request.method) && !request.repeat_recognised)
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);

  const long connect_ms = std::max(1L, std::lround(request.connect_seconds * 1000.0));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
  // A server that trickles a byte now and then never trips the phase time-out; the whole request is
  // bounded as well, by default as long as a connect and one full stall may take.
  const double whole_seconds =
      request.whole_seconds.value_or(request.connect_seconds + request.phase_seconds);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, std::max(1L, std::lround(whole_seconds * 1000.0)));

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto add_header = [&headers](const std::string &line) {
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  };
  add_header("Expect:");  // no 100-continue round trip for larger bodies
  if (request.bearer) add_header("Authorization: Bearer " + *request.bearer);

  std::unique_ptr<curl_mime, MimeDeleter> mime;
  const bool bodiless_verb = request.method == "GET" || request.method == "HEAD";
  if (request.method == "GET") {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.files && !request.files->empty()) {
    mime.reset(curl_mime_init(handle));
    for (const auto &[field, file] : *request.files) {
      curl_mimepart *part = curl_mime_addpart(mime.get());
      curl_mime_name(part, field.toUtf8().constData());
      curl_mime_filename(part, file.file_name.toUtf8().constData());
      curl_mime_data(part, file.bytes.constData(), static_cast<size_t>(file.bytes.size()));
      if (!file.media_type.isEmpty()) curl_mime_type(part, file.media_type.toUtf8().constData());
    }
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
  } else if (request.json_body) {
    add_header("Content-Type: application/json");
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body->size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.json_body->data());
  } else if (!bodiless_verb) {
    // An empty body, announced as such, with no media type.
    add_header("Content-Type:");
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

  if (request.abort && request.abort->load()) {
    response.code = CURLE_ABORTED_BY_CALLBACK;
  } else {
    response.code = curl_easy_perform(handle);
  }
  if (transfer.stalled) {
    response.stalled = true;
    response.code = CURLE_OPERATION_TIMEDOUT;
  }
  // An answer that ended inside its headers is no answer, whatever its status line said.
  if (response.code == CURLE_OK && !transfer.headers_complete) response.code = CURLE_RECV_ERROR;
  if (response.code == CURLE_FILESIZE_EXCEEDED) response.too_large = true;
  if (response.too_large) response.body.clear();
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &response.os_errno);

  // The handle must not keep pointers to this call's header list, form or body.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(handle, CURLOPT_MIMEPOST, nullptr);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
  release(handle);
  return response;
}
