#include "ui/pages/administration/admin_common.h"

#include "api/api_request_error.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/text_repair.h"
#include "ui/widgets/lov_line_edit.h"

namespace admin {

spdlog::logger &log() {
  static const auto logger = logging::logger("brisklane.administration");
  return *logger;
}

QString failure_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiRequestError &e) {
    return e.message();
  } catch (const ValidationError &e) {
    return e.message();
  } catch (const std::exception &e) {
    return QString::fromStdString(e.what());
  } catch (...) {
  }
  return QStringLiteral("The request failed.");
}

std::optional<QString> chosen(const LovLineEdit *picker) {
  if (!picker || !picker->selected_key() || picker->selected_key()->isEmpty()) return std::nullopt;
  return picker->selected_key();
}

QString text_of(const Json &record, const char *key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return {};
  return display_text(*it);
}

}  // namespace admin
