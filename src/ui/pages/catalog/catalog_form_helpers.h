#pragma once
// Small pieces the catalog forms share: toolbar buttons with an icon, a widget's payload value, the
// busy Save button, pickers filled from a record's reference and display pair, and every record of a
// list read in pages of 100.
#include "core/json.h"
#include "ui/widgets/record_export.h"

#include <QString>
#include <functional>

class CatalogService;
class LovLineEdit;
class QPushButton;
class QWidget;

namespace catalog {

// A push button with the text, the icon of the semantic key, the text as tool tip and the handler.
QPushButton *icon_button(const QString &text, const QString &icon, std::function<void()> handler = {},
                         QWidget *parent = nullptr);

// The payload value of a form widget: a picker's key (null when none), trimmed texts, a choice's data
// (its text when it has none), a date as "yyyy-MM-dd", a check's truth, a whole number, a decimal as
// plain decimal text of the box's places; null for anything else.
Json _value(const QWidget *widget);

// "Saving…" and disabled while busy, "Save" and enabled otherwise.
void _set_busy(QPushButton *button, bool busy);

// Fills the picker from `record[prefix_reference]` and `record[prefix_display]` when the reference is
// not empty: key the reference, display the display (the reference when none), code the display up
// to its first em dash, trimmed. Returns whether it filled.
bool select_from_record(LovLineEdit *picker, const Json &record, const std::string &prefix);
// The same with the key, display and code given.
void select_item(LovLineEdit *picker, const QString &key, const QString &display);

// Every record of `path` matching the filters, in the server's order, in pages of 100.
Json _all_catalog_rows(const CatalogService &service, const QString &path, const QString &search = QString(),
                       const Json &filters = Json::object());

// "serial_number" reads "Serial Number".
QString field_heading(const QString &key);

// A message box with plain text.
void warn(QWidget *parent, const QString &title, const QString &text);
void inform(QWidget *parent, const QString &title, const QString &text);

using ::failure_text;  // ui/widgets/record_export.h

}  // namespace catalog
