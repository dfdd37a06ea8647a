// The libcurl entry points the client calls, defined here and forwarded to libcurl, which is opened
// (by its library name, from the system's library path, as the dynamic linker would) at the first
// call. The program does not link libcurl: libcurl and the TLS, Kerberos, LDAP and SSH libraries it
// pulls in are a third of the libraries the client would load, and the sign-in window paints before
// its first request. Opening it also runs libcurl's process-wide set-up, once, before any handle is
// made. A call to another libcurl function fails the link: add it below.
//
// When libcurl cannot be opened the calls fail as libcurl's own do when it cannot start (no handle,
// CURLE_FAILED_INIT) and curl_easy_strerror gives the loader's reason.
#include <curl/curl.h>

#include "platform/shared_library.h"

#include <cstdarg>
#include <string>

namespace {

// The functions called; each has its forwarder below.
// clang-format off
#define POS_CURL_ENTRIES(X) \
  X(curl_global_init) \
  X(curl_easy_init) \
  X(curl_easy_cleanup) \
  X(curl_easy_reset) \
  X(curl_easy_perform) \
  X(curl_easy_setopt) \
  X(curl_easy_getinfo) \
  X(curl_easy_strerror) \
  X(curl_share_init) \
  X(curl_share_setopt) \
  X(curl_share_cleanup) \
  X(curl_slist_append) \
  X(curl_slist_free_all) \
  X(curl_mime_init) \
  X(curl_mime_free) \
  X(curl_mime_addpart) \
  X(curl_mime_name) \
  X(curl_mime_filename) \
  X(curl_mime_type) \
  X(curl_mime_data)
// clang-format on

struct Libcurl {
  bool loaded = false;
  std::string failure;  // why it could not be opened
#define POS_CURL_MEMBER(name) decltype(&::name) name = nullptr;
  POS_CURL_ENTRIES(POS_CURL_MEMBER)
#undef POS_CURL_MEMBER
};

Libcurl open_libcurl() {
  Libcurl c;
  // libcurl's ABI name since 2006.
  platform::SharedLibrary library("libcurl.so.4");
#define POS_CURL_RESOLVE(name) library.resolve(#name, c.name);
  POS_CURL_ENTRIES(POS_CURL_RESOLVE)
#undef POS_CURL_RESOLVE
  if (!library.ok()) {
    c.failure = library.failure();
    return c;
  }
  const CURLcode init = c.curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) {
    c.failure = std::string("libcurl's set-up failed: ") + c.curl_easy_strerror(init);
    return c;
  }
  c.loaded = true;
  return c;
}

// Opened once, by whichever thread asks first; the others wait for it.
const Libcurl &libcurl() {
  static const Libcurl c = open_libcurl();
  return c;
}

bool loaded() { return libcurl().loaded; }

}  // namespace

extern "C" {

CURLcode(curl_global_init)(long) { return loaded() ? CURLE_OK : CURLE_FAILED_INIT; }

CURL *(curl_easy_init)() { return loaded() ? libcurl().curl_easy_init() : nullptr; }

void(curl_easy_cleanup)(CURL *handle) {
  if (handle) libcurl().curl_easy_cleanup(handle);
}

void(curl_easy_reset)(CURL *handle) {
  if (handle) libcurl().curl_easy_reset(handle);
}

CURLcode(curl_easy_perform)(CURL *handle) {
  return handle ? libcurl().curl_easy_perform(handle) : CURLE_BAD_FUNCTION_ARGUMENT;
}

// The value's type follows from the option's number, as libcurl itself reads it.
CURLcode(curl_easy_setopt)(CURL *handle, CURLoption option, ...) {
  if (!handle) return CURLE_BAD_FUNCTION_ARGUMENT;
  const auto set = libcurl().curl_easy_setopt;
  va_list args;
  va_start(args, option);
  CURLcode code;
  if (option < CURLOPTTYPE_OBJECTPOINT)
    code = set(handle, option, va_arg(args, long));
  else if (option < CURLOPTTYPE_FUNCTIONPOINT)
    code = set(handle, option, va_arg(args, void *));
  else if (option < CURLOPTTYPE_OFF_T)
    code = set(handle, option, va_arg(args, void (*)()));
  else if (option < CURLOPTTYPE_BLOB)
    code = set(handle, option, va_arg(args, curl_off_t));
  else
    code = set(handle, option, va_arg(args, void *));
  va_end(args);
  return code;
}

// Every piece of information is written through a pointer.
CURLcode(curl_easy_getinfo)(CURL *handle, CURLINFO info, ...) {
  if (!handle) return CURLE_BAD_FUNCTION_ARGUMENT;
  va_list args;
  va_start(args, info);
  void *out = va_arg(args, void *);
  va_end(args);
  return libcurl().curl_easy_getinfo(handle, info, out);
}

const char *(curl_easy_strerror)(CURLcode code) {
  const Libcurl &c = libcurl();
  return c.loaded ? c.curl_easy_strerror(code) : c.failure.c_str();
}

CURLSH *(curl_share_init)() { return loaded() ? libcurl().curl_share_init() : nullptr; }

CURLSHcode(curl_share_setopt)(CURLSH *share, CURLSHoption option, ...) {
  if (!share) return CURLSHE_INVALID;
  const auto set = libcurl().curl_share_setopt;
  va_list args;
  va_start(args, option);
  CURLSHcode code = CURLSHE_BAD_OPTION;
  switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
      code = set(share, option, va_arg(args, int));
      break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
      code = set(share, option, va_arg(args, void (*)()));
      break;
    case CURLSHOPT_USERDATA:
      code = set(share, option, va_arg(args, void *));
      break;
    default:
      break;
  }
  va_end(args);
  return code;
}

CURLSHcode(curl_share_cleanup)(CURLSH *share) {
  return share ? libcurl().curl_share_cleanup(share) : CURLSHE_INVALID;
}

curl_slist *(curl_slist_append)(curl_slist *list, const char *text) {
  return loaded() ? libcurl().curl_slist_append(list, text) : nullptr;
}

void(curl_slist_free_all)(curl_slist *list) {
  if (list) libcurl().curl_slist_free_all(list);
}

curl_mime *(curl_mime_init)(CURL *handle) { return handle ? libcurl().curl_mime_init(handle) : nullptr; }

void(curl_mime_free)(curl_mime *mime) {
  if (mime) libcurl().curl_mime_free(mime);
}

curl_mimepart *(curl_mime_addpart)(curl_mime *mime) {
  return mime ? libcurl().curl_mime_addpart(mime) : nullptr;
}

CURLcode(curl_mime_name)(curl_mimepart *part, const char *name) {
  return part ? libcurl().curl_mime_name(part, name) : CURLE_BAD_FUNCTION_ARGUMENT;
}

CURLcode(curl_mime_filename)(curl_mimepart *part, const char *name) {
  return part ? libcurl().curl_mime_filename(part, name) : CURLE_BAD_FUNCTION_ARGUMENT;
}

CURLcode(curl_mime_type)(curl_mimepart *part, const char *type) {
  return part ? libcurl().curl_mime_type(part, type) : CURLE_BAD_FUNCTION_ARGUMENT;
}

CURLcode(curl_mime_data)(curl_mimepart *part, const char *data, size_t size) {
  return part ? libcurl().curl_mime_data(part, data, size) : CURLE_BAD_FUNCTION_ARGUMENT;
}

}  // extern "C"
