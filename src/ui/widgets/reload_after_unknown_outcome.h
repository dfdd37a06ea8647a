#pragma once
// A list screen opens a form inside one of these: when a write sent from the form (or anywhere while
// it was open) ended with an unknown outcome, the list is reloaded as the form closes, so the user can
// check what the server holds before saving again.
#include "api/api_errors.h"

#include <cstdint>
#include <functional>
#include <utility>

class ReloadAfterUnknownOutcome {
 public:
  explicit ReloadAfterUnknownOutcome(std::function<void()> reload)
      : reload_(std::move(reload)), seen_(api_errors::unknown_outcome_count()) {}
  ~ReloadAfterUnknownOutcome() {
    if (api_errors::unknown_outcome_count() == seen_ || !reload_) return;
    try {
      reload_();
    } catch (...) {
      // The list stays as it was; the form already told the user what to check.
    }
  }
  ReloadAfterUnknownOutcome(const ReloadAfterUnknownOutcome &) = delete;
  ReloadAfterUnknownOutcome &operator=(const ReloadAfterUnknownOutcome &) = delete;

 private:
  std::function<void()> reload_;
  std::uint64_t seen_;
};
