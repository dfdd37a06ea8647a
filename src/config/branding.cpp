#include "config/branding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString official_assets_dir() {
  const QString rel = QStringLiteral("resources/branding/official");
  QDir dir(QCoreApplication::applicationDirPath());
  for (int up = 0; up < 3; ++up) {
    const QString candidate = dir.filePath(rel);
    if (QFileInfo(candidate).isDir()) return candidate;
    if (!dir.cdUp()) break;
  }
  return {};
}

QString official_asset_path(const QString &role) {
  const auto it = OFFICIAL_ASSETS.find(role);
  if (it == OFFICIAL_ASSETS.end()) return {};
  const QString dir = official_assets_dir();
  if (dir.isEmpty()) return {};
  const QString file = QDir(dir).filePath(it->second);
  return QFileInfo(file).isFile() ? file : QString();
}
