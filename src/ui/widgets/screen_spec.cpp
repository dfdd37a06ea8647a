#include "ui/widgets/screen_spec.h"

ColumnPairs column_pairs(const QList<ScreenColumn> &columns) {
  ColumnPairs out;
  out.reserve(static_cast<size_t>(columns.size()));
  for (const ScreenColumn &c : columns) out.emplace_back(c.field, c.label);
  return out;
}
