#pragma once
// The catalog workspace's screen table: every screen with its list path, icon, the code a user needs to
// see it and its list columns. Rows have the same shape as the sales workspace's screen table.
#include "ui/widgets/screen_spec.h"

#include <QList>
#include <QString>

namespace catalog {

using ::ScreenColumn;
using ::ScreenSpec;
using ::column_pairs;

extern const QList<ScreenSpec> SCREEN_SPECS;

inline const QString DASHBOARD_TITLE = QStringLiteral("Catalog Dashboard");
inline const QString PRODUCTS_TITLE = QStringLiteral("Products");
inline const QString OPENING_STOCK_TITLE = QStringLiteral("Opening Stock");

}  // namespace catalog
