#pragma once
// The catalog workspace's screen table: every screen with its list path, icon, the code a user needs to
// see it and its list columns. Rows have the same shape as the sales workspace's screen table.
#include "ui/widgets/screen_spec.h"

#include <QList>
#include <QString>

namespace catalog {

using ::column_pairs;
using ::ScreenColumn;
using ::ScreenSpec;

extern const QList<ScreenSpec> SCREEN_SPECS;

// The kinds of catalog screens (a row's `kind`): their editors and views.
enum ScreenKind : int {
  PLAIN = 0,
  PRODUCTS,        // the product editor
  OPENING_STOCK,   // the opening-stock document and its steps
  ATTRIBUTES,      // attributes with their values, viewed and exported together
  SERIAL_INQUIRY,  // a serial's detail
  NOT_EDITED,      // master records added here but never edited (variants, barcodes)
  TILES,           // the workspace's tiles
};

inline const QString DASHBOARD_TITLE = QStringLiteral("Catalog Dashboard");
inline const QString PRODUCTS_TITLE = QStringLiteral("Products");
inline const QString OPENING_STOCK_TITLE = QStringLiteral("Opening Stock");

}  // namespace catalog
