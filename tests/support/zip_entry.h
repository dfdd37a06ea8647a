#pragma once
// One entry of a zip file (an .xlsx workbook is one) as bytes; empty when the file or the entry is
// missing. Header-only: only the programs that link minizip include it.
#include <minizip/unzip.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace test_support {

inline QByteArray zip_entry(const QString &path, const char *name) {
  QByteArray out;
  unzFile zip = unzOpen64(QFile::encodeName(path).constData());
  if (!zip) return out;
  if (unzLocateFile(zip, name, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
    char buffer[65536];
    int got = 0;
    while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) out.append(buffer, got);
    unzCloseCurrentFile(zip);
  }
  unzClose(zip);
  return out;
}

}  // namespace test_support
