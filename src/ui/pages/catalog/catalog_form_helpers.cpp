/*
 * Shared plumbing for the catalog forms: it turns input widgets into JSON values and back to their
 * empty state, sends a form's body as a create or an update, fills pickers from records, and
 * builds labels, cards and tabs. The builders parent what they create to the widget passed in, so
 * Qt frees it with that widget. Failures of the save itself end here in a warning and a false
 * result, whereas the paged list read lets its exceptions reach the caller.
 */
#include "ui/pages/catalog/catalog_form_helpers.h"

#include "api/api_client.h"
#include "core/guarded.h"
#include "core/text_repair.h"
#include "services/catalog_service.h"
#include "services/list_helpers.h"
#include "services/saved_record_search.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/lov_line_edit.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/record_export.h"
#include "ui/widgets/save_in_doubt.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace catalog {

// The picker test comes first, so a picker yields its key and never its typed text, even where it
// would also pass as a line edit. A null widget fails every cast and gives null.
Json _value(const QWidget *widget) {
  if (const auto *picker = qobject_cast<const LovLineEdit *>(widget))
    return picker->selected_key() ? Json(picker->selected_key()->toStdString()) : Json();
  if (const auto *line = qobject_cast<const QLineEdit *>(widget)) return line->text().trimmed().toStdString();
  if (const auto *notes = qobject_cast<const QPlainTextEdit *>(widget))
    return notes->toPlainText().trimmed().toStdString();
  // Items added without data fall back to their text: the master dialog's Status box gives
  // "ACTIVE", while an item shown as "EAN-13" with data "EAN13" gives "EAN13".
  if (const auto *choice = qobject_cast<const QComboBox *>(widget)) {
    const QVariant data = choice->currentData();
    return (data.isValid() ? data.toString() : choice->currentText()).toStdString();
  }
  // Formatted independently of the display format: a field showing 16-Dec-2026 gives "2026-12-16".
  if (const auto *date = qobject_cast<const QDateEdit *>(widget))
    return date->date().toString(u"yyyy-MM-dd"_s).toStdString();
  if (const auto *check = qobject_cast<const QCheckBox *>(widget)) return check->isChecked();
  if (const auto *whole = qobject_cast<const QSpinBox *>(widget)) return whole->value();
  if (const auto *decimal = qobject_cast<const QDoubleSpinBox *>(widget))
    return shown_decimal(decimal).to_json();
  return Json();
}

// Keeps the picker ahead of the line edit, as _value does. Numbers go to their own minimum, which
// need not be 0, and an empty choice box stays without a selection.
void reset_value(QWidget *widget) {
  if (auto *picker = qobject_cast<LovLineEdit *>(widget))
    picker->clear();
  else if (auto *line = qobject_cast<QLineEdit *>(widget))
    line->clear();
  else if (auto *notes = qobject_cast<QPlainTextEdit *>(widget))
    notes->clear();
  else if (auto *check = qobject_cast<QCheckBox *>(widget))
    check->setChecked(false);
  else if (auto *whole = qobject_cast<QSpinBox *>(widget))
    whole->setValue(whole->minimum());
  else if (auto *decimal = qobject_cast<QDoubleSpinBox *>(widget))
    decimal->setValue(decimal->minimum());
  else if (auto *date = qobject_cast<QDateEdit *>(widget))
    date->setDate(QDate::currentDate());
  else if (auto *choice = qobject_cast<QComboBox *>(widget))
    choice->setCurrentIndex(0);
}

bool save_record(QWidget *parent, const CatalogService &service, const QString &path,
                 const std::optional<QString> &reference, const Json &body, SaveInDoubt &in_doubt) {
  // An update needs no look: its version makes a repeat fail instead of store twice.
  if (!reference) {
    // An engaged result is the final answer and nothing is sent; an empty one lets the create
    // below go ahead. The search text and the full body both go to the lookup.
    if (const auto done = in_doubt.settled(
            parent, [&] { return find_saved_record(service, path, saved_record_search_text(body), body); }))
      return *done;
  }
  // Both kinds of request report failure by exception, so reaching the end of the block means
  // success. The user has already been told when false comes back, so callers need no second
  // message.
  try {
    const PressBound press;  // the update and its read-back, or the create, hold the window one bound in all
    if (reference)
      in_doubt.update([&] { return service.update(path, *reference, body); },
                      [&] { return service.record_for_edit(path, *reference); }, body);
    else
      in_doubt.run([&] { SaveInDoubt::created(service.create(path, body)); });
  } catch (const std::exception &error) {
    warn(parent, failure_title(error, u"Save failed"_s), failure_text(error));
    return false;
  }
  return true;
}

// The display format is for the eye only, since _value writes its own.
QDateEdit *date_edit(const QDate &start, QWidget *parent) {
  auto *date = new QDateEdit(start, parent);
  date->setCalendarPopup(true);
  date->setDisplayFormat(u"dd-MMM-yyyy"_s);
  return date;
}

// The label is returned for callers that change its text later, as the master dialog does with its
// heading.
QLabel *add_styled_label(QBoxLayout *layout, const QString &text, const QString &style, QWidget *parent) {
  QLabel *label = plain_label(text, parent);
  label->setStyleSheet(style);
  layout->addWidget(label);
  return label;
}

// With display "BOX — Box of 12" the code is "BOX"; without an em dash the whole display becomes
// the code, and with an empty display the key serves as both.
void select_item(LovLineEdit *picker, const QString &key, const QString &display) {
  const QString shown = display.isEmpty() ? key : display;
  const QString code = shown.section(QChar(0x2014), 0, 0).trimmed();
  picker->set_selection(
      Json{{"key", key.toStdString()}, {"code", code.toStdString()}, {"display_value", shown.toStdString()}});
}

// On false the picker is left untouched, so an earlier selection stays. With prefix "parent" it
// reads "parent_reference" and "parent_display".
bool select_from_record(LovLineEdit *picker, const Json &record, const std::string &prefix) {
  if (!record.is_object()) return false;
  const auto text = [&](const std::string &key) {
    auto it = record.find(key);
    return it == record.end() ? QString() : value_text(*it);
  };
  const QString reference = text(prefix + "_reference");
  if (reference.isEmpty()) return false;
  select_item(picker, reference, text(prefix + "_display"));
  return true;
}

// Nothing is caught here: a failed page request throws through to the caller.
Json _all_catalog_rows(const CatalogService &service, const QString &path, const QString &search,
                       const Json &filters) {
  return fetch_all_pages([&](int page, int size) { return service.list(path, search, page, size, filters); },
                         100);
}

void warn(QWidget *parent, const QString &title, const QString &text) { ::warning(parent, title, text); }

// The contains test must come before the indexing, because reading a missing key through a const
// JSON object is undefined.
QString member_text_of(const Json &record, const char *key) {
  if (!record.is_object() || !record.contains(key) || record[key].is_null()) return {};
  return value_text(record[key]);
}

QLabel *product_label(const QString &text, QWidget *parent, const QString &object_name) {
  QLabel *shown = plain_label(text, parent);
  if (!object_name.isEmpty()) shown->setObjectName(object_name);
  return shown;
}

// The frame is not placed in any layout here; the caller adds it to its own and fills the returned
// column.
std::pair<QFrame *, QVBoxLayout *> section_card(const QString &title, const QString &hint, QWidget *parent) {
  auto *frame = new QFrame(parent);
  frame->setObjectName(u"card"_s);
  auto *v = new QVBoxLayout(frame);
  v->addWidget(product_label(title, frame, u"sectionTitle"_s));
  if (!hint.isEmpty()) {
    QLabel *line = product_label(hint, frame, u"mutedText"_s);
    line->setWordWrap(true);
    v->addWidget(line);
  }
  return {frame, v};
}

// The leading stretch takes the spare width and so pushes the buttons right, in the order given.
void add_button_row(QVBoxLayout *column, std::initializer_list<QPushButton *> buttons) {
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton *button : buttons) row->addWidget(button);
  column->addLayout(row);
}

// The tab must not have a layout yet, as Qt refuses a second one. Both reference arguments are
// overwritten. Neither widget is hidden here, so switching between note and content is the
// caller's job. The content column has no margins because the tab's layout already adds its own.
QVBoxLayout *extension_tab(QWidget *tab, QLabel *&note, QWidget *&content) {
  auto *layout = new QVBoxLayout(tab);
  note = product_label(QString(), tab, u"emptyState"_s);
  note->setWordWrap(true);
  layout->addWidget(note);
  content = new QWidget(tab);
  layout->addWidget(content, 1);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  return column;
}

}  // namespace catalog
