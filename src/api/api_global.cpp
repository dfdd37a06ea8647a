/*
 * Runs libcurl's process-wide set-up once, however many threads call it.
 */
#include "api/api_global.h"

#include <curl/curl.h>

#include <mutex>

void api_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
