#include "platform/folders.h"

#include <QDir>
#include <QtGlobal>

namespace platform {

QString env_value(const char *name) { return qEnvironmentVariable(name); }

bool env_flag(const char *name) {
  const QString v = env_value(name).trimmed().toLower();
  return v == QLatin1String("1") || v == QLatin1String("yes") || v == QLatin1String("true");
}

QString home_dir() {
  const QString home = env_value("HOME");
  return home.trimmed().isEmpty() ? QDir::homePath() : home;
}

QString home_local_app_data_dir() { return QDir(home_dir()).filePath(QStringLiteral("AppData/Local")); }

QString local_app_data_dir() {
  const QString v = env_value("LOCALAPPDATA");
  return v.trimmed().isEmpty() ? home_local_app_data_dir() : v;
}

QString documents_dir() { return QDir(home_dir()).filePath(QStringLiteral("Documents")); }

}  // namespace platform
