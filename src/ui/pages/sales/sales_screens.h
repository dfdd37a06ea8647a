#pragma once
// The sales workspace's screen table: every screen with its records path, navigation icon, the code a
// user needs to see it and its list columns; the title sets of the two menu entries that open the
// workspace; the screens a user is offered; the push button every sales screen makes, and how the sales
// forms read record members and fill request bodies.
#include "core/json.h"
#include "ui/widgets/screen_spec.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class PopupLov;
class QDoubleSpinBox;
class QPushButton;
class QWidget;

extern const QList<ScreenSpec> SCREEN_SPECS;
// The "Customers" menu entry's screens.
extern const QSet<QString> CUSTOMER_DESKTOP_TITLES;
// The "POS Sales" entry's: every title of the table but the customer screens.
extern const QSet<QString> POS_DESKTOP_TITLES;

inline const QString MAIN_POS_CHECKOUT = QStringLiteral("Main POS Checkout");
inline const QString CUSTOMERS_TITLE = QStringLiteral("Customers");

// The rows a workspace keeps, in table order: by start title (none: all), by operating mode, and by
// permission code (an empty list lets every row pass).
// The title of the table's checkout row (the screen of kind sales::CHECKOUT).
const QString &checkout_title();

QList<ScreenSpec> kept_screens(const std::optional<QString> &start_title, bool simple_mode,
                               const QStringList &permissions);

namespace sales {
// The kinds of sales screens (a row's `kind`): their forms and their own steps.
enum ScreenKind : int {
  PLAIN = 0,
  CUSTOMER_GROUP,
  CUSTOMER,
  SESSION_CLOSE,
  SALES_RETURN,
  REFUND,
  DASHBOARD,
  SALES_SETTINGS,
  POS_SETTINGS,
  DISPLAY_PREVIEW,
  CHECKOUT,
};

// Caption and tooltip `text`, the icon of `icon`, object name "primary" when primary, `handler` on click.
QPushButton *button(const QString &text, const QString &icon, std::function<void()> handler = {},
                    bool primary = false, QWidget *parent = nullptr);

// The member's value_text (core/text_repair.h); empty when the record is no object or lacks the member.
QString text_of(const Json &record, const char *key);
// The trimmed text, or null when nothing is left.
Json text_or_null(const QString &text);
// A picker's selection: its key, code and shown text.
Json lov_choice(const QString &key, const QString &code, const QString &display);
// The picker's chosen key, or null when none (or an empty one) is chosen.
Json key_or_null(const PopupLov *picker);
// The picker's chosen code, or `fallback` when none (or an empty one) is chosen.
Json code_or(const PopupLov *picker, const Json &fallback);
// An amount box of two decimals from 0 to `maximum`, starting at 0.
QDoubleSpinBox *amount_box(double maximum, QWidget *parent);
// The box's amount as a JSON number read from its two-decimal text, not from the binary value.
Json amount_of(const QDoubleSpinBox *box);
}  // namespace sales
