/*
 * Keeps one process-wide error handler behind a mutex and passes exceptions to it, falling back to
 * stderr while none is set.
 */
#include "core/guarded.h"

#include <cstdio>
#include <mutex>

namespace guard {
namespace {
std::mutex handler_mutex;
Handler &installed() {
  static Handler handler;
  return handler;
}
}  // namespace

Handler set_unhandled_error_handler(Handler handler) {
  std::lock_guard lock(handler_mutex);
  return std::exchange(installed(), std::move(handler));
}

void report_unhandled(std::exception_ptr error) {
  Handler handler;
  {
    // Copied under the lock but called after its release, so a handler may install another one
    // without deadlocking.
    std::lock_guard lock(handler_mutex);
    handler = installed();
  }
  if (handler) {
    handler(error);
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "unhandled error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "unhandled error\n");
  }
}

}  // namespace guard
