#include "services/loaded_record.h"

#include "api/api_errors.h"
#include "api/api_request_error.h"

namespace {
QString reference_text(const Json &record) {
  if (!record.is_object()) return {};
  auto it = record.find("reference");
  if (it == record.end()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  if (it->is_number_integer()) return QString::fromStdString(it->dump());
  return {};
}
}  // namespace

bool is_record(const Json &record) { return !reference_text(record).isEmpty(); }

Json loaded_record(Json answer, const QString &reference) {
  const QString held = reference_text(answer);
  if (held.isEmpty() || held != reference) throw ApiRequestError(api_errors::not_completed_message());
  return answer;
}
