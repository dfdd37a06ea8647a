#pragma once
// The face the PDF writers set their text in.
#include <QFont>
#include <QString>

inline QFont helvetica(double points, bool bold = false) {
  QFont f(QStringLiteral("Helvetica"));
  f.setStyleHint(QFont::Helvetica);
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}
