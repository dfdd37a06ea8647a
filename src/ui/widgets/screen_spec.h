#pragma once
// One row of a business workspace's screen table: the screen's title, records path, navigation icon,
// the code a user needs to see it, and its list columns.
#include "services/list_helpers.h"

#include <QList>
#include <QString>

struct ScreenColumn {
  QString field;  // record field shown (and exported)
  QString label;  // heading
};

struct ScreenSpec {
  QString title;       // unique; button text, heading and key of the screen
  QString path;        // records path below the API base; empty for a screen without records
  QString icon;        // semantic icon name
  QString permission;  // dotted code
  QList<ScreenColumn> columns;  // empty for screens that are not lists
};

ColumnPairs column_pairs(const QList<ScreenColumn> &columns);
