#pragma once
// What the record forms and list screens of every workspace share: a record's members as text, the one
// field model of the record forms with the entry box of a field, the value it holds and how a record's
// member is shown in it, and running a modal form.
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

class LovService;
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

// What a record form's field is: which entry box it gets, how its value is read and how a record's
// member is shown in it.
enum class FieldKind {
  Text,       // one line; read trimmed
  Password,   // one line that hides what is typed
  Multiline,  // several lines; read trimmed
  Check,      // a tick (ticked at the start when `start` is not 0), captioned with `placeholder`
  Whole,      // a whole number from `minimum` to `maximum`, starting at `start` (and shown so for a
              // held value that is none or out of range)
  Decimal,    // `places` decimals from `minimum` to `maximum`, starting at `start`; sent as plain text
              // (or as a number, see `sends_number`)
  Money,      // two places from 0 to `maximum` (0: the largest amount); sent as the JSON number of the
              // shown text
  Date,       // today, with a calendar, shown as `date_format`; sent as "yyyy-MM-dd"
  Choice,     // one of `choices`: its code when it has one, else its text (see `editable`)
  Status,     // ACTIVE or INACTIVE
  Picker,     // a list of values (`list`) that keeps the server's references out of sight
  Note,       // a line of text for the user (`placeholder`); holds no value
};

struct FieldChoice {
  QString text;
  QString code = {};  // empty: the text is sent
  bool none = false;  // stands for no value: sent as null
};

// One field of a record form. Every form's field table is a list of these; the forms differ only in
// the members they fill.
struct Field {
  QString label;
  FieldKind kind = FieldKind::Text;
  QString section = {};   // the tab or group it is shown under, where the form has several
  QString payload = {};   // the member it is sent as; empty: not sent
  std::string held = {};  // the member an edit shows; a picker's key (see picker_item)
  bool required = false;  // the form names it when it is missing (see `missing`)
  Json fallback = {};     // sent when it holds nothing
  // Text, Password, Multiline
  int max_length = 0;          // 0: no limit
  QString placeholder = {};    // a Note's text, a Check's caption
  int max_height = 0;          // Multiline; 0: as laid out
  bool blank_is_null = false;  // an empty text reads as null; so does a Decimal left at 0
  // Whole, Decimal, Money (maximum only)
  int places = 2;
  double minimum = 0;
  double maximum = 0;
  double start = 0;
  bool sends_number = false;  // Decimal: the JSON number of the shown text, not plain text
  // Choice, Status; a Check with two stands for the first text when ticked, the second when not
  QList<FieldChoice> choices = {};
  bool keeps_unknown = true;  // a loaded value the list lacks is added and chosen, so an edit keeps it
  // Choice: the box takes a typed text too, sent trimmed; a loaded value the list lacks is shown as
  // typed rather than added
  bool editable = false;
  // Date
  QString date_format = QStringLiteral("yyyy-MM-dd");
  // Picker
  QString list = {};
  QString title = {};       // its list's title; empty: the label
  bool clearable = true;    // offers a clear button
  bool sends_code = false;  // the chosen code (the key when it has none) rather than the key
  bool or_shown = false;    // a code picker whose choice has no code sends its shown text, not its key
  std::string shown = {};   // the member of its shown text ("CODE — Name"); see picker_item
  bool sends_list = false;  // sent as a list of the chosen key (empty when none)
  Json context = Json::object();
};

// The entry box of a field; `lov` serves pickers.
QWidget *make_input(const Field &field, LovService *lov, QWidget *parent);
// What the field's box holds, as sent: null for an empty picker (and a blank text when so marked) and
// for a Note.
Json input_value(const Field &field, const QWidget *widget);
// Shows a record member in the field's box; a picker takes an item ({key, code, display_value}) or
// the text of its key or code. Null shows as empty.
void show_value(const Field &field, QWidget *widget, const Json &value);
// Shows what the record holds for the field: its `held` member, or a picker's item.
void show_held(const Field &field, QWidget *widget, const Json &record);
// The field's box as a new form has it.
void reset_input(const Field &field, QWidget *widget);
// Whether a value read from a field counts as not given: null, an empty text or a zero amount.
bool missing(const Json &value);
// The picker item the record holds for a field, null when it holds no key. A code picker's key, code
// and text are the held text. Else the shown text is the `shown` member when the field names one (its
// code is the part before " — "); otherwise the code is `stem_code` (or `stem`) and the text the code
// and `stem_name`, where the stem is `held` less "_reference".
Json picker_item(const Field &field, const Json &record);

// Runs a modal form made from the arguments; true when it was accepted.
template <class Form, class... Args>
bool accepted(Args &&...args) {
  Form form(std::forward<Args>(args)...);
  return form.exec() == QDialog::Accepted;
}

}  // namespace record_form
