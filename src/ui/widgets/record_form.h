#pragma once
// What the record forms and list screens of every workspace share: a record's members as text, the
// entry box of a field kind and the value it holds, and running a modal form.
#include "core/decimal.h"
#include "core/json.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/record_export.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QDateEdit;
class QDoubleSpinBox;
class QPushButton;
class QWidget;

namespace record_form {

// The member, or null when absent (or when the record is no object).
const Json &member(const Json &record, const char *key);
// The value_text of core/text_repair.h, of a value or of a record's member.
QString text_of(const Json &value);
QString text_of(const Json &record, const char *key);
// One "Key: value" line per member, leaving out the given keys and (when asked) every "*_reference".
QString record_lines(const Json &record, const QStringList &skipped, bool skip_references);

// Today, with a calendar pop-up, shown as "yyyy-MM-dd".
QDateEdit *date_edit(QWidget *parent);
// The entry box of a form field by kind: "text", "multiline", "choice" (offering `choices`), "whole"
// (0 to `whole_top`), "amount" (two places), "check" or "date"; null for any other kind.
QWidget *input_widget(const QString &kind, const QStringList &choices, int whole_top, QWidget *parent);

// A form field's value: a picker's reference, trimmed text, the choice's text, a whole number, a
// money box's two-place number, a tick or a "yyyy-MM-dd" date; null for any other widget.
Json field_value(const QWidget *widget);

// Runs a modal form made from the arguments; true when it was accepted.
template <class Form, class... Args>
bool accepted(Args &&...args) {
  Form form(std::forward<Args>(args)...);
  return form.exec() == QDialog::Accepted;
}

}  // namespace record_form
