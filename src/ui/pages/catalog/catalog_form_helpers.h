#pragma once
// Small pieces the catalog forms share: toolbar buttons with an icon, a widget's payload value, the
// busy Save button, the save of a new or an existing record, date fields, styled labels, pickers filled
// from a record's reference and display pair, every record of a list read in pages of 100, and the
// cards and frames of the product editor's tabs.
#include "core/json.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/record_export.h"

#include <QDate>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

class CatalogService;
class SaveInDoubt;
class LovLineEdit;
class QBoxLayout;
class QDateEdit;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace catalog {

// The payload value of a form widget: a picker's key (null when none), trimmed texts, a choice's data
// (its text when it has none), a date as "yyyy-MM-dd", a check's truth, a whole number, a decimal as
// plain decimal text of the box's places; null for anything else.
Json _value(const QWidget *widget);

// Empties a form widget: no choice in a picker, no text, unticked, its lowest number, today, the first
// choice.
void reset_value(QWidget *widget);

// Sends the body to `path`: an update of `reference` when there is one, else a create. A refusal is
// shown under "Save failed"; returns whether the server took the body. A create whose earlier answer
// was lost (`in_doubt`) looks for that record in the list first and, when it is there, sends nothing.
bool save_record(QWidget *parent, const CatalogService &service, const QString &path,
                 const std::optional<QString> &reference, const Json &body, SaveInDoubt &in_doubt);

// A date field with its calendar, shown as "16-Dec-2026".
QDateEdit *date_edit(const QDate &start, QWidget *parent);

// A plain-text label with the style sheet, added to the layout.
QLabel *add_styled_label(QBoxLayout *layout, const QString &text, const QString &style, QWidget *parent);

// Fills the picker from `record[prefix_reference]` and `record[prefix_display]` when the reference is
// not empty: key the reference, display the display (the reference when none), code the display up
// to its first em dash, trimmed. Returns whether it filled.
bool select_from_record(LovLineEdit *picker, const Json &record, const std::string &prefix);
// The same with the key, display and code given.
void select_item(LovLineEdit *picker, const QString &key, const QString &display);

// Every record of `path` matching the filters, in the server's order, in pages of 100.
Json _all_catalog_rows(const CatalogService &service, const QString &path, const QString &search = QString(),
                       const Json &filters = Json::object());

// A message box with plain text.
void warn(QWidget *parent, const QString &title, const QString &text);

// --- the product editor's tabs ---

// The member's text; empty when the record has no such member or it is null.
QString member_text_of(const Json &record, const char *key);

// A plain-text label with the object name, when one is given.
QLabel *product_label(const QString &text, QWidget *parent, const QString &object_name = {});

// A card with a section title and, when given, a wrapped hint; the column to add the content to.
std::pair<QFrame *, QVBoxLayout *> section_card(const QString &title, const QString &hint, QWidget *parent);

// The buttons in a row at the right end of the column.
void add_button_row(QVBoxLayout *column, std::initializer_list<QPushButton *> buttons);

// Fills an extension tab: `note` (shown while the product is unsaved) above `content`; returns the
// content's column.
QVBoxLayout *extension_tab(QWidget *tab, QLabel *&note, QWidget *&content);

using ::failure_text;  // ui/widgets/record_export.h

}  // namespace catalog
