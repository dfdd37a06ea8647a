#pragma once
// No exception may cross a Qt slot, timer or event: wrap every slot and callback that can throw in
// guarded(...), which hands anything it catches to the process-wide unhandled-error handler.
#include <concepts>
#include <exception>
#include <functional>
#include <utility>

namespace guard {

using Handler = std::function<void(std::exception_ptr)>;

// Installs the handler (start-up does it once); returns the previous one.
Handler set_unhandled_error_handler(Handler handler);
// Passes the error to the installed handler (without one, the error is only written to stderr).
void report_unhandled(std::exception_ptr error);

}  // namespace guard

// The wrapper takes exactly the arguments `f` takes, so a connect can drop the signal's extra ones.
template <typename F>
auto guarded(F f) {
  return [f = std::move(f)]<typename... A>(A && ...args) mutable -> void requires std::invocable<F &, A...> {
    try {
      f(std::forward<A>(args)...);
    } catch (...) {
      guard::report_unhandled(std::current_exception());
    }
  };
}
