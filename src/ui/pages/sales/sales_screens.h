#pragma once
// The sales workspace's screen table: every screen with its records path, navigation icon, the code a
// user needs to see it and its list columns; the title sets of the two menu entries that open the
// workspace; the screens a user is offered; and the push button every sales screen makes.
#include "ui/widgets/screen_spec.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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
QList<ScreenSpec> kept_screens(const std::optional<QString> &start_title, bool simple_mode,
                               const QStringList &permissions);

namespace sales {
// Caption and tooltip `text`, the icon of `icon`, object name "primary" when primary, `handler` on click.
QPushButton *button(const QString &text, const QString &icon, std::function<void()> handler = {},
                    bool primary = false, QWidget *parent = nullptr);
}  // namespace sales
