#include "ui/themes/theme_settings.h"

#include "core/json.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <stdexcept>

using namespace Qt::StringLiterals;

// Stand-in for the workstation settings store until it is available to this layer: same file, same
// merge rule, same loopback behaviour.
namespace {

QString settings_path() {
  return QDir(platform::local_app_data_dir()).filePath(u"Tarvello POS/settings.json"_s);
}

Json load_settings() {
  QFile file(settings_path());
  if (!file.open(QIODevice::ReadOnly)) return Json::object();
  const Json parsed = Json::parse(file.readAll().toStdString(), nullptr, false);
  return parsed.is_object() ? parsed : Json::object();
}

void save_settings(const Json &values) {
  const QString path = settings_path();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  const std::string text = values.dump(2, ' ', true);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
      !file.commit()) {
    throw std::runtime_error(file.errorString().toStdString());
  }
}

}  // namespace

namespace theme_settings {

QString stored_preference() {
  if (platform::env_flag("TARVELLO_LOOPBACK_ONLY")) {
    const QString v = platform::env_value("TARVELLO_TEST_THEME");
    return v.isEmpty() ? u"SYSTEM"_s : v;
  }
  const Json settings = load_settings();
  const auto it = settings.find("theme");
  if (it == settings.end() || !it->is_string()) return u"SYSTEM"_s;
  return QString::fromStdString(it->get<std::string>());
}

void store_preference(const QString &preference) {
  if (platform::env_flag("TARVELLO_LOOPBACK_ONLY")) return;
  Json settings = load_settings();
  settings["theme"] = preference.toStdString();
  save_settings(settings);
}

}  // namespace theme_settings
