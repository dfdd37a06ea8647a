/*
 * Works out per-user folder paths from environment variables, falling back on Qt's home folder,
 * and creates a temporary folder closed to other users. The variables are read again on each call,
 * so a change takes effect at the next one. The AppData and Documents paths are only composed;
 * nothing here creates those folders.
 */
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <stdexcept>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace platform {

QString env_value(const char *name) { return qEnvironmentVariable(name); }

bool env_flag(const char *name) {
  const QString v = env_value(name).trimmed().toLower();
  return v == QLatin1String("1") || v == QLatin1String("yes") || v == QLatin1String("true");
}

QString home_dir() {
  const QString home = env_value("HOME");
  // A blank HOME counts as unset, but a usable value is returned untrimmed.
  return home.trimmed().isEmpty() ? QDir::homePath() : home;
}

QString home_local_app_data_dir() { return QDir(home_dir()).filePath(QStringLiteral("AppData/Local")); }

QString local_app_data_dir() {
  const QString v = env_value("LOCALAPPDATA");
  return v.trimmed().isEmpty() ? home_local_app_data_dir() : v;
}

QString documents_dir() { return QDir(home_dir()).filePath(QStringLiteral("Documents")); }

QString private_temp_dir(const QString &name) {
#ifdef Q_OS_UNIX
  const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2").arg(name).arg(::getuid()));
  const QByteArray native = QFile::encodeName(path);
  // EEXIST is let through because an earlier run may have left the folder; the checks below decide
  // whether it can be used.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("Cannot create the private folder " + path.toStdString());
  // Someone else's folder or a link planted under the shared name is never written into.
  struct stat info {};
  // lstat does not follow a link, so a link fails S_ISDIR. This has to come before chmod, which
  // would follow it.
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    throw std::runtime_error("The folder " + path.toStdString() + " is not a private folder of this user");
  // Reached with other bits when the folder existed already, for example 0755, or when the umask
  // cut the mode given to mkdir.
  if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
    throw std::runtime_error("Cannot make the folder " + path.toStdString() + " private");
  return path;
#else
  const QString path = QDir(QDir::tempPath()).filePath(name);
  if (!QDir().mkpath(path)) throw std::runtime_error("Cannot create the folder " + path.toStdString());
  return path;
#endif
}

}  // namespace platform
