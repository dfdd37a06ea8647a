#include "sandbox_helpers.h"

#include <algorithm>
#include <cctype>

namespace helpers {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string first_word(const std::string &s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find(' ', b) - b);
}

const Json &member(const Json &doc, const char *key) {
  static const Json none;
  return doc.is_object() && doc.contains(key) ? doc[key] : none;
}

std::string text_of(const Json &record, const char *key) {
  return record.is_object() && record.contains(key) ? json_text(record[key]) : std::string();
}

bool of_tenant(const Json &record, const std::string &tenant) {
  return record.is_object() && (!record.contains("tenant_code") || json_text(record["tenant_code"]) == tenant);
}

Json public_record(Json record) {
  record.erase("tenant_code");
  return record;
}

}  // namespace helpers
