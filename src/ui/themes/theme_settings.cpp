#include "ui/themes/theme_settings.h"

#include "config/app_settings.h"
#include "core/logging.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace theme_settings {

QString stored_preference() {
  try {
    const DesktopSettings settings = AppSettings::load();
    const auto it = settings.find("theme");
    if (it == settings.end() || !it->is_string()) return u"SYSTEM"_s;
    return QString::fromStdString(it->get<std::string>());
  } catch (const std::exception &e) {
    // The theme is no reason to stop a window from being built; the settings' own reader reports this.
    logging::logger("brisklane.desktop")->warn("Theme preference not readable: {}", e.what());
    return u"SYSTEM"_s;
  }
}

void store_preference(const QString &preference) {
  AppSettings::merge_save(Json{{"theme", preference.toStdString()}});
}

}  // namespace theme_settings
