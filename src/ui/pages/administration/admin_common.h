#pragma once
// Shared bits of the administration access pages: the module's logger, the sentence of a failure, and
// a role or user picker's chosen reference.
#include "core/json.h"

#include <QString>
#include <exception>
#include <optional>

namespace spdlog {
class logger;
}
class LovLineEdit;

namespace admin {

spdlog::logger &log();
// The user-facing sentence of a caught failure.
QString failure_text(std::exception_ptr error);
// The picker's chosen key, or nothing when none is chosen (or it is empty).
std::optional<QString> chosen(const LovLineEdit *picker);
// A member's text: strings as they are, numbers in decimal, empty for missing or null.
QString text_of(const Json &record, const char *key);

}  // namespace admin
