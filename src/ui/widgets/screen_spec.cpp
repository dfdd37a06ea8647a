/*
 * Turns screen columns into field and label pairs, in order, and finds a screen's row by exact
 * title.
 */
#include "ui/widgets/screen_spec.h"

ColumnPairs column_pairs(const QList<ScreenColumn> &columns) {
  ColumnPairs out;
  out.reserve(static_cast<size_t>(columns.size()));
  for (const ScreenColumn &c : columns) out.emplace_back(c.field, c.label);
  return out;
}

const ScreenSpec &screen_row(const QList<ScreenSpec> &screens, const QString &title) {
  // Static, since a reference to it is returned.
  static const ScreenSpec plain;
  for (const ScreenSpec &screen : screens)
    if (screen.title == title) return screen;
  return plain;
}
