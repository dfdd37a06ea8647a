#pragma once
// Pieces the forms of several workspaces build their fields from; none of them opens a dialog.
#include "core/decimal.h"
#include "core/json.h"

#include <QString>
#include <functional>

class QDoubleSpinBox;
class QPushButton;
class QWidget;

// "net_sales" reads "Net Sales".
QString field_heading(const QString &key);
// The digits a spin box shows, as an exact decimal (never a binary neighbour).
Decimal shown_decimal(const QDoubleSpinBox *spin);
// A quantity or rate box: four places, from `minimum` to 999,999,999, starting at `start`.
QDoubleSpinBox *four_place_box(double minimum, double start, QWidget *parent);
// 1 -> "1.0", 2.50 -> "2.5": the shortest text with at least one decimal place.
QString decimal_text(const Decimal &value);
// The member's repaired display text; empty when the record is no object, has no such member or it is null.
QString display_member(const Json &record, const char *key);
// A push button with the text (an "&" shown as written), the icon of the semantic key, the text as tool
// tip and, when given, the handler.
QPushButton *icon_button(const QString &text, const QString &icon, QWidget *parent,
                         std::function<void()> handler = {});
// Where a button departs from the forms' and list screens' own.
struct ActionButtonTraits {
  bool tool_tip = true;       // the text as its tool tip
  bool auto_default = false;  // in a dialog Qt's auto-default stays: Enter presses it while it has focus
};
// The push button of the forms and list screens: an icon_button, filled when primary, that is never a
// dialog's default (Enter does not press it); whatever the handler raises goes to the unhandled-error
// handler and the window stays. `traits` keeps the tool tip out or Qt's auto-default in.
QPushButton *action_button(const QString &text, const QString &icon, std::function<void()> handler,
                           bool primary = false, QWidget *parent = nullptr, ActionButtonTraits traits = {});
