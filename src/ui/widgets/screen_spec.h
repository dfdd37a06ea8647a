#pragma once
// One row of a business workspace's screen table: the screen's title, records path, navigation icon,
// the code a user needs to see it, its list columns, and what its page does differently.
#include "core/json.h"
#include "services/list_helpers.h"

#include <QList>
#include <QString>

struct ScreenColumn {
  QString field;  // record field shown (and exported)
  QString label;  // heading
};

struct ScreenSpec {
  QString title;                // unique; button text, heading and key of the screen
  QString path;                 // records path below the API base; empty for a screen without records
  QString icon;                 // semantic icon name
  QString permission;           // dotted code
  QList<ScreenColumn> columns;  // empty for screens that are not lists

  // What sets the screen apart from the others of its workspace, read by the workspace's page; a
  // caption is never compared for it.
  int kind = 0;  // which of its workspace's kinds of screen it is (the workspace's own enum); 0: plain
  Json filters = Json();     // members sent with every list request (the cash direction)
  QString post_action = {};  // the action its posting step sends, when not "post"
  QString child_kind = {};   // the kind of a parent's nested records it lists ("contacts" of a supplier)
  bool one_record = false;   // the path answers one record, not a page
  bool reviewed = false;     // Approve and Reject send a review with the user's reason
};

ColumnPairs column_pairs(const QList<ScreenColumn> &columns);

// The row of a title in a workspace's table; a plain row for a title the table does not hold.
const ScreenSpec &screen_row(const QList<ScreenSpec> &screens, const QString &title);
