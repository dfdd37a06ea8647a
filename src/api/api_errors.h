#pragma once
// Turning a failed answer into the one sentence a user sees.
#include "api/api_request_error.h"
#include "core/json.h"

#include <QString>
#include <string>

namespace api_errors {

QString no_answer_message();       // "{PRODUCT_NAME} is temporarily unavailable. Please try again."
QString session_expired_message(); // "Your session has expired. Please sign in again."
QString not_completed_message();   // "The request could not be completed. Please try again."

// Raises the ApiRequestError for a non-2xx answer with this status and raw body.
[[noreturn]] void _raise_friendly(int status, const std::string &body);
// The user-facing sentence of an error payload.
QString _validation_message(const Json &payload);

}  // namespace api_errors
