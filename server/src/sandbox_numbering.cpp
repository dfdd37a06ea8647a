/*
 * Builds document numbers from a sequence record in the store and moves that record's count on.
 * Offering a number and using it up are separate steps: the first only reads, so a refused
 * document leaves no gap, and the second writes the count once the number is really used. Both
 * compute the number the same way, which is how the second recognises it. When no active sequence
 * exists, the caller's fallback supplies the number and no count changes.
 */
#include "sandbox_numbering.h"

#include "sandbox_helpers.h"
#include "sandbox_records.h"

#include <algorithm>
#include <cstdio>

namespace numbering {

namespace {

using helpers::text_of;

const char *const kSequences = "admin/document-sequences";

// The tenant's active sequence of the type.
const Json *sequence_of(const Json &doc, const AuthContext &who, const std::string &type) {
  const auto list = doc.find(kSequences);
  if (list == doc.end() || !list->is_array()) return nullptr;
  for (const Json &s : *list)
    if (records::mine(s, who) && text_of(s, "document_type") == type && text_of(s, "status") != "INACTIVE")
      return &s;
  return nullptr;
}

// The date part of a pattern ("YYYY", "YYYYMM", "YYYY-MM-DD") for today.
std::string dated(std::string pattern, const std::string &today) {
  const auto put = [&](const std::string &token, const std::string &value) {
    // The search resumes after the inserted value, so replaced text is not scanned again.
    for (auto at = pattern.find(token); at != std::string::npos; at = pattern.find(token, at + value.size()))
      pattern.replace(at, token.size(), value);
  };
  // The four-letter year must go first, or "YY" would match twice inside it and 2026 would come
  // out as "2626". The offsets need `today` to begin like "2026-03-09".
  put("YYYY", today.substr(0, 4));
  put("YY", today.substr(2, 2));
  put("MM", today.substr(5, 2));
  put("DD", today.substr(8, 2));
  return pattern;
}

// The period the count runs in: a new period starts the count again.
std::string period_of(const Json &sequence, const std::string &today) {
  const std::string frequency = text_of(sequence, "reset_frequency");
  if (frequency == "YEARLY") return today.substr(0, 4);
  if (frequency == "MONTHLY") return today.substr(0, 7);
  if (frequency == "DAILY") return today.substr(0, 10);
  // Any other frequency has one empty period, which always equals the stored one, so the count
  // never restarts.
  return {};
}

long long current_of(const Json &sequence, const std::string &today) {
  // A sequence not yet used in this period counts from zero; one never used is taken as current.
  if (sequence.contains("current_period") &&
      text_of(sequence, "current_period") != period_of(sequence, today))
    return 0;
  const Json value = sequence.value("current_number", Json(0));
  // The count may also be held as text: "41" reads as 41, and text that is no number, or is too
  // large, counts as 0.
  if (value.is_number_integer()) return value.get<long long>();
  try {
    return std::stoll(json_text(value));
  } catch (...) {
    return 0;
  }
}

// Prefix "INV", pattern "YYYYMM", padding 5 and number 42 give "INV-202603-00042". Padding is a
// minimum width, so a longer number is not cut.
std::string formatted(const Json &sequence, long long number, const std::string &today) {
  std::string prefix = text_of(sequence, "prefix");
  const Json padding_value = sequence.value("padding", Json(5));
  const int padding = padding_value.is_number_integer() ? std::clamp(padding_value.get<int>(), 1, 12) : 5;
  const std::string pattern =
      sequence.value("date_pattern", Json()).is_null() ? std::string() : text_of(sequence, "date_pattern");
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*lld", padding, number);
  std::string out = prefix;
  const auto join = [&](const std::string &part) {
    if (part.empty()) return;
    // A prefix that already ends in a dash does not get a second one, and an empty prefix gets
    // none.
    if (!out.empty() && out.back() != '-') out += '-';
    out += part;
  };
  join(dated(pattern, today));
  join(digits);
  return out;
}

}  // namespace

// Nothing is reserved: two calls without a take() between them return the same number.
std::string next(const Json &doc, const AuthContext &who, const std::string &document_type,
                 const std::function<std::string()> &fallback) {
  const Json *sequence = sequence_of(doc, who, document_type);
  if (!sequence) return fallback();
  const std::string today = utc_now_text();
  return formatted(*sequence, current_of(*sequence, today) + 1, today);
}

void take(Json &doc, const AuthContext &who, const std::string &document_type, const std::string &number) {
  const Json *found = sequence_of(doc, who, document_type);
  if (!found) return;
  Json &sequence = const_cast<Json &>(*found);
  const std::string today = utc_now_text();
  const long long current = current_of(sequence, today);
  // A number typed by hand or made by the fallback does not match, so the count stays. With the
  // count at 41, only the text for 42 moves it.
  if (formatted(sequence, current + 1, today) != number) return;
  sequence["current_number"] = current + 1;
  // Stored along with the count so that current_of() can notice a new period: after "2026-03", the
  // first number in April is 1 again.
  sequence["current_period"] = period_of(sequence, today);
}

std::string draw(Json &doc, const AuthContext &who, const std::string &document_type,
                 const std::function<std::string()> &fallback) {
  const std::string number = next(doc, who, document_type, fallback);
  take(doc, who, document_type, number);
  return number;
}

}  // namespace numbering
