/*
 * Turns a failed HTTP answer into one sentence for the user plus filtered error rows, and throws
 * both as an ApiRequestError. _raise_friendly parses the body, collects the rows and picks the
 * sentence by status. For 400, 404, 409 and 422 it asks _validation_message, which falls back to
 * fixed sentences when the payload's text is absent or internal; the 404 and 409 branches compare
 * against those sentences to put in their own. The only changing state is a process-wide counter
 * of writes with an unknown outcome.
 */
#include "api/api_errors.h"

#include "config/branding.h"

#include <array>
#include <atomic>

using namespace Qt::StringLiterals;

namespace api_errors {
namespace {

const QString kHighlighted = u"Please review the highlighted values and try again."_s;
const QString kEntered = u"Please review the entered values and try again."_s;
const QString kNotFound = u"The requested record or reference could not be found."_s;
const QString kConflict =
    u"This record conflicts with an existing record. Please review the values and try again."_s;

// Only null, "", [] and {} count as empty; 0 and false do not.
bool is_empty_value(const Json &value) {
  return value.is_null() || (value.is_string() && value.get_ref<const std::string &>().empty()) ||
         ((value.is_array() || value.is_object()) && value.empty());
}

// The value must already be known to be a string, since get throws a type error on anything else.
QString text_of(const Json &value) { return QString::fromStdString(value.get<std::string>()); }

// The match is case-sensitive, so callers pass lowered text and the needles must be written in
// lower case.
bool contains_any(const QString &lower, std::initializer_list<QStringView> needles) {
  for (QStringView needle : needles)
    if (lower.contains(needle)) return true;
  return false;
}

// Server internals (tracebacks, database and framework names) never reach the user.
bool is_internal_text(const QString &lower) {
  return contains_any(lower, {u"traceback", u"sqlalchemy", u"psycopg", u"database", u"pydantic",
                              u"validation_error", u"internal server error", u"duplicate key"});
}

// Error bodies are read in place, never copied: a copy recurses once per nesting level.
Json parse_or_empty_object(const std::string &body) {
  // Valid JSON of another kind, such as an array, passes through unchanged, so callers still test
  // is_object().
  Json parsed = parse_json_limited(body);
  if (parsed.is_discarded()) return Json::object();
  return parsed;
}

}  // namespace

QString no_answer_message() { return PRODUCT_NAME + u" is temporarily unavailable. Please try again."_s; }
QString session_expired_message() { return u"Your session has expired. Please sign in again."_s; }
QString not_completed_message() { return u"The request could not be completed. Please try again."_s; }
namespace {
std::atomic<std::uint64_t> unknown_outcomes{0};
}  // namespace

std::uint64_t unknown_outcome_count() { return unknown_outcomes.load(); }
void count_unknown_outcome() { unknown_outcomes.fetch_add(1); }

QString outcome_unknown_message() {
  return u"The server may have saved this record. Check the list before saving again."_s;
}

QString repeat_safe_outcome_unknown_message() {
  return u"The server did not confirm this, so it may have been saved. Press the button again to finish: nothing is stored twice."_s;
}

QString _validation_message(const Json &payload) {
  const Json *raw = nullptr;
  if (payload.is_object()) {
    auto message = payload.find("message");
    if (message != payload.end() && !is_empty_value(*message)) {
      raw = &*message;
    } else if (auto detail = payload.find("detail"); detail != payload.end()) {
      raw = &*detail;
    }
  }
  // The candidate may be an object with its own message or a list of rows.
  // {"detail":[{"msg":""},{"msg":"Field required"}]} skips the first row, takes the second and
  // ends as the required-fields sentence.
  if (raw && raw->is_object()) {
    auto inner = raw->find("message");
    raw = inner != raw->end() ? &*inner : nullptr;
  } else if (raw && raw->is_array()) {
    const Json *found = nullptr;
    for (const Json &element : *raw) {
      if (!element.is_object()) continue;
      auto msg = element.find("msg");
      if (msg != element.end() && !is_empty_value(*msg)) {
        found = &*msg;
        break;
      }
    }
    raw = found;
  }
  if (!raw || !raw->is_string()) return kHighlighted;
  const QString text = text_of(*raw).trimmed();
  if (text.isEmpty()) return kHighlighted;

  const QString lower = text.toLower();
  // The first match wins: a text holding both "missing" and "database" gets the required-fields
  // sentence, because the internal-text test comes last.
  if (contains_any(lower, {u"field required", u"missing"})) return u"Please complete all required fields."_s;
  if (contains_any(lower, {u"valid email", u"email address"}))
    return u"Please enter a valid email address."_s;
  if (contains_any(lower, {u"too long", u"string should have at most"}))
    return u"Please select a valid value and try again."_s;
  if (is_internal_text(lower)) return kEntered;
  return text;
}

void _raise_friendly(int status, const std::string &body) {
  const Json payload = parse_or_empty_object(body);
  // Rows and message are read from a `detail` object when there is one, else from the payload
  // itself.
  const Json *structured = &payload;
  if (payload.is_object()) {
    auto detail = payload.find("detail");
    if (detail != payload.end() && detail->is_object()) structured = &*detail;
  }

  Json details = Json::array();
  if (structured->is_object()) {
    auto errors = structured->find("errors");
    if (errors != structured->end() && errors->is_array()) {
      for (const Json &row : *errors)
        if (row.is_object()) details.push_back(make_api_error_detail(row));
    }
  }

  QString message;
  if (status == 400 || status == 422) {
    message = _validation_message(payload);
    if (structured->is_object()) {
      // A non-blank message here replaces the mapped sentence: {"detail":{"message":"Value too
      // long"}} shows "Value too long", while internal text still becomes kEntered.
      auto own = structured->find("message");
      if (own != structured->end() && own->is_string()) {
        const QString text = text_of(*own).trimmed();
        if (!text.isEmpty()) message = is_internal_text(text.toLower()) ? kEntered : text;
      }
    }
  } else if (status == 401) {
    message = session_expired_message();
  } else if (status == 403) {
    message = u"You do not have permission to perform this action."_s;
  } else if (status >= 500) {
    message = u"The server could not save this record. Please try again."_s;
  } else if (status == 404) {
    message = _validation_message(payload);
    // kHighlighted means the payload gave no usable text; kEntered, which stands in for internal
    // text, is kept.
    if (message == kHighlighted) message = kNotFound;
  } else if (status == 409) {
    message = _validation_message(payload);
    // Unlike for 404, withheld internal text gives way to the fixed sentence too.
    if (message == kEntered || message == kHighlighted) message = kConflict;
  } else {
    message = not_completed_message();
  }
  throw ApiRequestError(message, status, std::move(details));
}

}  // namespace api_errors

Json make_api_error_detail(const Json &row) {
  static const std::array<const char *, 9> keys = {"row",        "category", "brand",  "field",  "problem",
                                                   "how_to_fix", "action",   "result", "message"};
  Json detail = Json::object();
  if (!row.is_object()) return detail;
  for (const char *key : keys) {
    auto value = row.find(key);
    if (value == row.end() || value->is_null()) continue;
    // Only null and "" are dropped, so {"row":0,"brand":"","extra":1} becomes {"row":0}.
    if (value->is_string() && value->get_ref<const std::string &>().empty()) continue;
    detail[key] = *value;
  }
  return detail;
}
