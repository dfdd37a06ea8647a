#include "core/text_repair.h"

#include <array>
#include <utility>

namespace {

// Windows-1252 readings of UTF-8 punctuation, in the order they are applied.
const std::array<std::pair<QString, QString>, 8> &mojibake() {
  static const std::array<std::pair<QString, QString>, 8> table{{
      {QStringLiteral("\u00E2\u20AC\u201D"), QStringLiteral("\u2014")},  // em dash
      {QStringLiteral("\u00E2\u20AC\u201C"), QStringLiteral("\u2013")},  // en dash
      {QStringLiteral("\u00E2\u20AC\u2122"), QStringLiteral("\u2019")},  // right single quotation mark
      {QStringLiteral("\u00E2\u20AC\u00A2"), QStringLiteral("\u2022")},  // bullet
      {QStringLiteral("\u00E2\u20AC\u00A6"), QStringLiteral("\u2026")},  // horizontal ellipsis
      {QStringLiteral("\u00E2\u2020\u2019"), QStringLiteral("\u2192")},  // rightwards arrow
      {QStringLiteral("\u00C2\u00B7"), QStringLiteral("\u00B7")},        // middle dot
      {QStringLiteral("\u00EF\u00BF\u00BD"), QString()},                 // replacement character: dropped
  }};
  return table;
}

}  // namespace

QString value_text(const Json &value) {
  if (value.is_null()) return {};
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString display_text(const QString &text) {
  QString out = text;
  for (const auto &[bad, good] : mojibake()) out.replace(bad, good);
  return out;
}

QString display_text(const Json &value) {
  if (value.is_null()) return {};
  return display_text(value_text(value));
}
