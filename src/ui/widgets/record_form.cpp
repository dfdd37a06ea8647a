/*
 * Builds, fills, reads and resets the entry box of a record form's field, switching on the field's
 * kind each time. make_input creates the box; show_held takes the field's member from a record, or
 * an item built by picker_item, and passes it to show_value; input_value turns the box's content
 * back into JSON for sending. The same Field has to accompany its widget throughout: apart from
 * pickers, the box is cast unchecked to the class make_input chose for that kind.
 */
#include "ui/widgets/record_form.h"

#include "core/text_repair.h"
#include "core/whole_numbers.h"
#include "services/record_member.h"
#include "ui/widgets/popup_lov.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace record_form {

const Json &member(const Json &record, const char *key) { return record_member(record, key); }

QString text_of(const Json &value) { return value_text(value); }

QString text_of(const Json &record, const char *key) { return text_of(member(record, key)); }

QString record_lines(const Json &record, const QStringList &skipped, bool skip_references) {
  QStringList lines;
  if (record.is_object())
    for (auto it = record.begin(); it != record.end(); ++it) {
      const QString key = QString::fromStdString(it.key());
      // Both tests see the raw member name, before field_heading is applied, so skipped must list
      // names as the record spells them.
      if (skipped.contains(key) || (skip_references && key.endsWith(u"_reference"_s))) continue;
      lines << field_heading(key) + u": "_s + text_of(it.value());
    }
  return lines.join(u'\n');
}

QDateEdit *date_edit(QWidget *parent) {
  auto *edit = new QDateEdit(QDate::currentDate(), parent);
  edit->setCalendarPopup(true);
  edit->setDisplayFormat(u"yyyy-MM-dd"_s);
  return edit;
}

namespace {

// Trimming makes a member of blanks only count as holding nothing, which picker_item and
// show_value test with isEmpty.
QString held_text(const Json &value) { return display_text(value).trimmed(); }

// A tick from a boolean, a number other than 0, or the text "true" in any case.
bool ticked(const Json &value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  // The number 1 ticks the box but the text "1" does not; "True" and "TRUE" do.
  return display_text(value).compare(u"true"_s, Qt::CaseInsensitive) == 0;
}

// The whole number a member holds (a fraction cut off); none for null or a text that is no number.
std::optional<int> held_whole(const Json &value) {
  if (value.is_number_integer()) return json_whole<int>(value);
  if (value.is_number()) return static_cast<int>(value.get<double>());
  bool ok = false;
  // "12.7" gives 12 and "-3.9" gives -3, as the cast cuts towards zero; "abc" does not parse and
  // gives none.
  const double read = display_text(value).toDouble(&ok);
  return ok ? std::optional<int>(static_cast<int>(read)) : std::nullopt;
}

// Builds the item shape a picker's set_selection is given. An empty code is stored as null rather
// than as an empty text.
Json item_of(const QString &key, const QString &code, const QString &shown) {
  return Json{{"key", key.toStdString()},
              {"code", code.isEmpty() ? Json() : Json(code.toStdString())},
              {"display_value", shown.toStdString()}};
}

}  // namespace

QWidget *make_input(const Field &field, LovService *lov, QWidget *parent) {
  switch (field.kind) {
    case FieldKind::Text:
    case FieldKind::Password: {
      auto *edit = new QLineEdit(parent);
      if (field.max_length > 0) edit->setMaxLength(field.max_length);
      if (!field.placeholder.isEmpty()) edit->setPlaceholderText(field.placeholder);
      if (field.kind == FieldKind::Password) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
      }
      return edit;
    }
    case FieldKind::Multiline: {
      auto *notes = new QPlainTextEdit(parent);
      notes->setTabChangesFocus(true);  // Tab moves to the next field, as everywhere in a form
      if (field.max_height > 0) notes->setMaximumHeight(field.max_height);
      if (!field.placeholder.isEmpty()) notes->setPlaceholderText(field.placeholder);
      return notes;
    }
    case FieldKind::Check: {
      auto *check = new QCheckBox(field.placeholder, parent);
      check->setChecked(field.start != 0);
      return check;
    }
    case FieldKind::Whole: {
      auto *spin = new QSpinBox(parent);
      // The range goes in before the value because setValue clamps to the current range: with Qt's
      // default of 0 to 99, a start of 500 would end up as 99.
      spin->setRange(static_cast<int>(field.minimum), static_cast<int>(field.maximum));
      spin->setValue(static_cast<int>(field.start));
      return spin;
    }
    case FieldKind::Decimal: {
      auto *spin = new QDoubleSpinBox(parent);
      // Decimals come first because the box rounds its range and value to them: at Qt's default of
      // two places, a minimum of 0.001 would be stored as 0.
      spin->setDecimals(field.places);
      spin->setRange(field.minimum, field.maximum);
      spin->setValue(field.start);
      return spin;
    }
    case FieldKind::Money: {
      auto *spin = new QDoubleSpinBox(parent);
      spin->setDecimals(2);
      // The field's minimum and start play no part for Money: a new box stands at 0, the same
      // amount reset_input gives it.
      spin->setRange(0, field.maximum > 0 ? field.maximum : 999999999999.99);
      return spin;
    }
    case FieldKind::Date: {
      QDateEdit *edit = date_edit(parent);
      // Replaces the format date_edit set, for display only; input_value writes the date with its
      // own fixed pattern.
      edit->setDisplayFormat(field.date_format);
      return edit;
    }
    case FieldKind::Choice:
    case FieldKind::Status: {
      auto *box = new QComboBox(parent);
      if (field.editable) {
        box->setEditable(true);
        // Without this, pressing Enter on a typed text would add it to the list; the items are
        // meant to stay in step with field.choices, which input_value looks up by index.
        box->setInsertPolicy(QComboBox::NoInsert);
      }
      if (field.kind == FieldKind::Status && field.choices.isEmpty())
        box->addItems({u"ACTIVE"_s, u"INACTIVE"_s});
      for (const FieldChoice &choice : field.choices)
        box->addItem(choice.text, choice.code.isEmpty() ? QVariant() : QVariant(choice.code));
      return box;
    }
    case FieldKind::Picker: {
      auto *picker = new PopupLov(field.title.isEmpty() ? field.label : field.title, field.list, lov,
                                  field.context, field.clearable, parent);
      // One line high like the text boxes beside it.
      picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      return picker;
    }
    case FieldKind::Note: {
      QLabel *note = plain_label(field.placeholder, parent);
      note->setWordWrap(true);
      return note;
    }
  }
  return nullptr;
}

Json input_value(const Field &field, const QWidget *widget) {
  if (!widget) return Json();
  // Trims before testing for blank, so a text of spaces reads as null with blank_is_null and as an
  // empty text without it.
  const auto text = [&field](const QString &typed) {
    const QString trimmed = typed.trimmed();
    return field.blank_is_null && trimmed.isEmpty() ? Json() : Json(trimmed.toStdString());
  };
  switch (field.kind) {
    case FieldKind::Picker: {
      const auto *picker = qobject_cast<const LovLineEdit *>(widget);
      // A list field is settled before the other picker options, so sends_code and or_shown have
      // no effect on it.
      if (field.sends_list)
        return picker && picker->selected_key() ? Json::array({picker->selected_key()->toStdString()})
                                                : Json::array();
      if (!picker || !picker->selected_key() || picker->selected_key()->isEmpty()) return Json();
      if (!field.sends_code) return picker->selected_key()->toStdString();
      if (const std::optional<QString> &code = picker->selected_code(); code && !code->trimmed().isEmpty())
        return code->trimmed().toStdString();
      // Reached when the choice has a key but no usable code. With key "k1" and shown text "Bolt",
      // or_shown sends "Bolt"; without it, and with the code absent, the loop below sends "k1".
      if (field.or_shown) return picker->display()->text().trimmed().toStdString();
      for (const std::optional<QString> &chosen : {picker->selected_code(), picker->selected_key()})
        if (chosen && !chosen->isEmpty()) return chosen->toStdString();
      return Json();
    }
    case FieldKind::Text:
    case FieldKind::Password:
      return text(static_cast<const QLineEdit *>(widget)->text());
    case FieldKind::Multiline:
      return text(static_cast<const QPlainTextEdit *>(widget)->toPlainText());
    case FieldKind::Check: {
      const bool on = static_cast<const QCheckBox *>(widget)->isChecked();
      // With the choices "Y" and "N", a ticked box sends "Y" and an unticked one "N"; with any
      // other number of choices a boolean is sent.
      if (field.choices.size() == 2) return field.choices[on ? 0 : 1].text.toStdString();
      return on;
    }
    case FieldKind::Whole:
      return static_cast<const QSpinBox *>(widget)->value();
    case FieldKind::Decimal: {
      const Decimal shown = shown_decimal(static_cast<const QDoubleSpinBox *>(widget));
      // The box cannot tell an untouched 0 from a typed one, so with blank_is_null both are sent
      // as null.
      if (field.blank_is_null && shown.is_zero()) return Json();
      // The shown text as a JSON number, never a binary neighbour; or as plain decimal text, so
      // 0.000001 never travels as 1e-06.
      return field.sends_number ? Json::parse(shown.to_std_string()) : shown.reduced().to_json();
    }
    case FieldKind::Money:
      // The shown two-place text as a JSON number: 1234.5 stays 1234.5, never a binary neighbour.
      return Json::parse(shown_decimal(static_cast<const QDoubleSpinBox *>(widget)).to_std_string());
    case FieldKind::Date:
      return static_cast<const QDateEdit *>(widget)->date().toString(u"yyyy-MM-dd"_s).toStdString();
    case FieldKind::Choice:
    case FieldKind::Status: {
      const auto *box = static_cast<const QComboBox *>(widget);
      if (field.editable) {
        // What the box shows, typed or chosen: a listed text stands for its choice.
        const QString shown = box->currentText();
        // A match that has neither a code nor the none mark falls through the loop and is sent as
        // its own trimmed text, like a typed one.
        for (const FieldChoice &choice : field.choices)
          if (choice.text == shown) {
            if (choice.none) return Json();
            if (!choice.code.isEmpty()) return choice.code.toStdString();
          }
        return text(shown);
      }
      // The bound matters because the box can hold more items than field.choices: the default
      // ACTIVE and INACTIVE of a Status with no choices, or an unknown value that show_value added
      // at the end.
      if (const int index = box->currentIndex();
          index >= 0 && index < field.choices.size() && field.choices[index].none)
        return Json();
      const QVariant code = box->currentData();
      return (code.isValid() ? code.toString() : box->currentText()).toStdString();
    }
    case FieldKind::Note:
      return Json();
  }
  return Json();
}

void show_value(const Field &field, QWidget *widget, const Json &value) {
  if (!widget) return;
  switch (field.kind) {
    case FieldKind::Picker: {
      auto *picker = qobject_cast<LovLineEdit *>(widget);
      if (!picker) return;
      if (value.is_object()) {
        picker->set_selection(value);
      } else if (const QString held = held_text(value); !held.isEmpty()) {
        // A bare text serves as key, code and shown text at once, so the picker displays and sends
        // back what the record held.
        picker->set_selection(item_of(held, held, held));
      }
      return;
    }
    case FieldKind::Text:
    case FieldKind::Password:
      static_cast<QLineEdit *>(widget)->setText(display_text(value));
      return;
    case FieldKind::Multiline:
      static_cast<QPlainTextEdit *>(widget)->setPlainText(display_text(value));
      return;
    case FieldKind::Check:
      // With two choices the tick depends on an exact match with the first text; any other text,
      // differing case included, unticks the box.
      static_cast<QCheckBox *>(widget)->setChecked(
          field.choices.size() == 2 ? display_text(value) == field.choices[0].text : ticked(value));
      return;
    case FieldKind::Whole: {
      const std::optional<int> whole = held_whole(value);
      // An out-of-range number is replaced by start, not clamped to the nearest limit: with a
      // range of 1 to 100 and a start of 10, a held 250 shows as 10.
      const bool fits = whole && *whole >= field.minimum && *whole <= field.maximum;
      static_cast<QSpinBox *>(widget)->setValue(fits ? *whole : static_cast<int>(field.start));
      return;
    }
    case FieldKind::Decimal:
    case FieldKind::Money: {
      const std::optional<Decimal> number = Decimal::try_from_json(value);
      // Nothing held shows as 0, raised to the box's minimum.
      static_cast<QDoubleSpinBox *>(widget)->setValue(number ? number->to_string().toDouble() : 0.0);
      return;
    }
    case FieldKind::Date: {
      const QDate read = QDate::fromString(display_text(value), u"yyyy-MM-dd"_s);
      // A text that is not wholly in this pattern, such as "2024-02-30" or one with a time after
      // the day, leaves the date already in the box.
      if (read.isValid()) static_cast<QDateEdit *>(widget)->setDate(read);
      return;
    }
    case FieldKind::Choice:
    case FieldKind::Status: {
      auto *box = static_cast<QComboBox *>(widget);
      const QString held = display_text(value).trimmed();
      // Codes are searched before texts, since a record normally holds what was sent: the code
      // where the choice has one, else the text. An empty value selects the first item without
      // searching.
      int index = held.isEmpty() ? 0 : box->findData(held);
      if (index < 0) index = box->findText(held);
      if (index < 0 && field.editable) {
        // The order matters: setCurrentIndex puts the first item's text into the edit line, so the
        // held text has to be written after it.
        box->setCurrentIndex(0);
        box->setEditText(held);  // kept as it is: the user sees and saves what the record holds
        return;
      }
      if (index < 0 && field.keeps_unknown) {
        // The added item carries no code, so input_value sends its text. With the choices A and B,
        // a held "OLD" lands at index 2 and is sent back as "OLD".
        box->addItem(held);
        index = box->count() - 1;
      }
      box->setCurrentIndex(index < 0 ? 0 : index);
      return;
    }
    case FieldKind::Note:
      return;
  }
}

void show_held(const Field &field, QWidget *widget, const Json &record) {
  if (field.kind == FieldKind::Picker) {
    // When the record holds no key the picker is left untouched, not cleared.
    if (const Json item = picker_item(field, record); !item.is_null()) show_value(field, widget, item);
    return;
  }
  show_value(field, widget, member(record, field.held.c_str()));
}

void reset_input(const Field &field, QWidget *widget) {
  if (!widget) return;
  switch (field.kind) {
    case FieldKind::Picker:
      if (auto *picker = qobject_cast<LovLineEdit *>(widget)) picker->clear();
      return;
    case FieldKind::Text:
    case FieldKind::Password:
      static_cast<QLineEdit *>(widget)->clear();
      return;
    case FieldKind::Multiline:
      static_cast<QPlainTextEdit *>(widget)->clear();
      return;
    case FieldKind::Check:
      static_cast<QCheckBox *>(widget)->setChecked(field.start != 0);
      return;
    case FieldKind::Whole:
      static_cast<QSpinBox *>(widget)->setValue(static_cast<int>(field.start));
      return;
    case FieldKind::Decimal:
      static_cast<QDoubleSpinBox *>(widget)->setValue(field.start);
      return;
    case FieldKind::Money:
      static_cast<QDoubleSpinBox *>(widget)->setValue(0);
      return;
    case FieldKind::Date:
      // Takes the date at the moment of the reset, which may be later than the day the box was
      // made.
      static_cast<QDateEdit *>(widget)->setDate(QDate::currentDate());
      return;
    case FieldKind::Choice:
    case FieldKind::Status:
      static_cast<QComboBox *>(widget)->setCurrentIndex(0);
      return;
    case FieldKind::Note:
      return;
  }
}

bool missing(const Json &value) {
  // The text test does not trim, so it relies on input_value having done so. An unticked Check
  // reads as false, which is neither empty nor a number and therefore counts as given.
  return value.is_null() || (value.is_string() && value.get<std::string>().empty()) ||
         (value.is_number() && Decimal::from_json(value).is_zero());
}

Json picker_item(const Field &field, const Json &record) {
  const QString key = held_text(member(record, field.held.c_str()));
  if (key.isEmpty()) return Json();
  // Comes before the shown member is looked at, so a code picker ignores field.shown here.
  if (field.sends_code) return item_of(key, key, key);
  if (!field.shown.empty()) {
    QString shown = held_text(member(record, field.shown.c_str()));
    if (shown.isEmpty()) shown = key;
    // "A1 — Pump" yields the code "A1". A text without the dash is taken whole as the code, and so
    // is the key when it stands in for an empty shown text.
    return item_of(key, shown.section(QChar(0x2014), 0, 0).trimmed(), shown);
  }
  std::string stem = field.held;
  // A held name of "site_reference" gives the stem "site", so the lookups below read "site_code",
  // then "site" if that is empty, and "site_name". A name without the suffix is its own stem.
  if (const auto cut = stem.rfind("_reference"); cut != std::string::npos) stem.erase(cut);
  QString code = held_text(member(record, (stem + "_code").c_str()));
  if (code.isEmpty()) code = held_text(member(record, stem.c_str()));
  const QString name = held_text(member(record, (stem + "_name").c_str()));
  // Code "S1" and name "North" show as "S1 — North"; equal or empty parts are not repeated, so
  // "S1" and "S1" show as "S1". With neither, the key itself is shown.
  QStringList shown;
  for (const QString &part : {code, name})
    if (!part.isEmpty() && !shown.contains(part)) shown << part;
  if (shown.isEmpty()) shown << key;
  return item_of(key, code, shown.join(u" \u2014 "_s));
}

}  // namespace record_form
