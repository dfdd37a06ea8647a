#pragma once
// Turning a failed answer into the one sentence a user sees.
#include "api/api_request_error.h"
#include "core/json.h"

#include <QString>
#include <cstdint>
#include <string>

namespace api_errors {

QString no_answer_message();        // "{PRODUCT_NAME} is temporarily unavailable. Please try again."
QString session_expired_message();  // "Your session has expired. Please sign in again."
QString not_completed_message();    // "The request could not be completed. Please try again."
// A write that was sent and not answered in full:
// "The server may have saved this record. Check the list before saving again."
QString outcome_unknown_message();
// The same for a write the server recognises when it comes again (it carries an idempotency key), so
// pressing again finds what the first press stored:
// "The server did not confirm this, so it may have been saved. Press the button again to finish:
// nothing is stored twice."
QString repeat_safe_outcome_unknown_message();
// How many writes in this process ended with an unknown outcome: a screen that sees it move while a
// form was open reloads its list, so the user can check it.
std::uint64_t unknown_outcome_count();
void count_unknown_outcome();

// Raises the ApiRequestError for a non-2xx answer with this status and raw body.
[[noreturn]] void _raise_friendly(int status, const std::string &body);
// The user-facing sentence of an error payload.
QString _validation_message(const Json &payload);

}  // namespace api_errors
