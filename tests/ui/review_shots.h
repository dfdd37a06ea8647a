#pragma once
// Pictures of a window for a person to look at, written only when POS_SHOTS names a folder.
#include <QApplication>
#include <QDir>
#include <QString>
#include <QWidget>

namespace review_shots {

// Shows `w` and saves it as `name`.png in the folder; nothing at all when no folder is named.
inline void shoot(QWidget &w, const char *name) {
  const QString folder = qEnvironmentVariable("POS_SHOTS");
  if (folder.isEmpty()) return;
  w.show();
  QApplication::processEvents();
  w.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

}  // namespace review_shots
