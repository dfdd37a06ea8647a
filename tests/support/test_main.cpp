/*
 * Both functions work on one stored path, and an empty path means there is no home. isolate_home()
 * makes a uniquely named folder, creates the subfolders and only then points the environment at
 * them, so it has to run before code that reads and keeps those locations. remove_home() deletes
 * the tree and empties the path.
 */
#include "support/test_main.h"

#include <sys/stat.h>
#include <QDir>
#include <cstdlib>
#include <string>

namespace test_support {

namespace {
QString &home_path() {
  static QString home;
  return home;
}
}  // namespace

QString isolate_home() {
  QString &home = home_path();
  // A repeated call returns the same home and leaves the environment as it is.
  if (!home.isEmpty()) return home;
  // mkdtemp overwrites the six X's in place, so the template needs a writable buffer.
  std::string tmpl = (QDir::tempPath() + QStringLiteral("/tarvello-test-XXXXXX")).toStdString();
  char *made = ::mkdtemp(tmpl.data());
  if (!made) qFatal("cannot create a temporary home");
  home = QString::fromLocal8Bit(made);
  const QByteArray h = home.toLocal8Bit();
  QDir(home).mkpath(QStringLiteral("AppData/Local"));
  QDir(home).mkpath(QStringLiteral(".config"));
  QDir(home).mkpath(QStringLiteral(".cache"));
  QDir(home).mkpath(QStringLiteral(".local/share"));
  QDir(home).mkpath(QStringLiteral("Documents"));
  QDir(home).mkpath(QStringLiteral("runtime"));
  QDir(home).mkpath(QStringLiteral("tmp"));
  ::setenv("HOME", h.constData(), 1);
  ::setenv("LOCALAPPDATA", (h + "/AppData/Local").constData(), 1);
  ::setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
  ::setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
  ::setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
  ::setenv("XDG_DOCUMENTS_DIR", (h + "/Documents").constData(), 1);
  ::setenv("XDG_RUNTIME_DIR", (h + "/runtime").constData(), 1);
  ::chmod((h + "/runtime").constData(), 0700);
  // Files the program puts in the temporary folder (previews, downloads) must not meet another
  // test program's running at the same time.
  ::setenv("TMPDIR", (h + "/tmp").constData(), 1);
  ::setenv("TARVELLO_SKIP_LEGACY_SETTINGS_MIGRATION", "1", 0);
  return home;
}

void remove_home() {
  QString &home = home_path();
  if (home.isEmpty()) return;
  // Takes everything the test left below the home with it.
  QDir(home).removeRecursively();
  home.clear();
}

}  // namespace test_support
