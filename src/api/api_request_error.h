#pragma once
#include "core/json.h"

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

// The single user-facing failure of a request. `details` is a JSON array of ApiErrorDetail rows:
// objects holding only those of row, category, brand, field, problem, how_to_fix, action, result,
// message (in that order) whose values are present, not null and not "".
// `outcome_unknown`: a write reached the server but no whole answer came back, so the server may have
// carried it out. The message says whether sending it again is safe (the server recognises a repeat of a
// write with an idempotency key) or could store it twice. Screens ask this, never the status.
class ApiRequestError : public std::runtime_error {
 public:
  explicit ApiRequestError(const QString &message, std::optional<int> status_code = std::nullopt,
                           Json details = Json::array(), bool outcome_unknown = false)
      : std::runtime_error(message.toStdString()),
        message_(message),
        status_code_(status_code),
        details_(std::move(details)),
        outcome_unknown_(outcome_unknown) {}

  const QString &message() const noexcept { return message_; }
  std::optional<int> status_code() const noexcept { return status_code_; }
  const Json &details() const noexcept { return details_; }
  bool outcome_unknown() const noexcept { return outcome_unknown_; }

 private:
  QString message_;
  std::optional<int> status_code_;
  Json details_;
  bool outcome_unknown_ = false;
};

// True when `failure` is an ApiRequestError whose write may have been stored.
inline bool is_outcome_unknown(const std::exception_ptr &failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const ApiRequestError &error) {
    return error.outcome_unknown();
  } catch (...) {
  }
  return false;
}

// An answer longer than the request accepts (its body was dropped unread).
class AnswerTooLargeError : public ApiRequestError {
 public:
  using ApiRequestError::ApiRequestError;
};

// Reduces one server error row to the ApiErrorDetail keys; returns an empty object when nothing is left.
Json make_api_error_detail(const Json &row);
