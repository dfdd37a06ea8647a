#include "config/branding.h"

#include <QDir>
#include <QFileInfo>

// The artwork is compiled into the program (official_artwork.qrc), so it is whole wherever the
// program is built or installed; a static library must register its resources by hand.
static void init_official_artwork() { Q_INIT_RESOURCE(official_artwork); }

QString official_assets_dir() {
  static const bool registered = (init_official_artwork(), true);
  Q_UNUSED(registered);
  const QString dir = QStringLiteral(":/branding/official");
  return QFileInfo(dir).isDir() ? dir : QString();
}

QString official_asset_path(const QString &role) {
  const auto it = OFFICIAL_ASSETS.find(role);
  if (it == OFFICIAL_ASSETS.end()) return {};
  const QString dir = official_assets_dir();
  if (dir.isEmpty()) return {};
  const QString file = QDir(dir).filePath(it->second);
  return QFileInfo(file).isFile() ? file : QString();
}
