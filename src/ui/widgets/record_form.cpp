#include "ui/widgets/record_form.h"

#include "core/text_repair.h"
#include "services/record_member.h"
#include "ui/widgets/popup_lov.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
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

QWidget *input_widget(const QString &kind, const QStringList &choices, int whole_top, QWidget *parent) {
  if (kind == u"text"_s) return new QLineEdit(parent);
  if (kind == u"multiline"_s) return new QPlainTextEdit(parent);
  if (kind == u"check"_s) return new QCheckBox(parent);
  if (kind == u"date"_s) return date_edit(parent);
  if (kind == u"choice"_s) {
    auto *box = new QComboBox(parent);
    box->addItems(choices);
    return box;
  }
  if (kind == u"whole"_s) {
    auto *spin = new QSpinBox(parent);
    spin->setRange(0, whole_top);
    return spin;
  }
  if (kind == u"amount"_s) {
    auto *spin = new QDoubleSpinBox(parent);
    spin->setDecimals(2);
    spin->setRange(0, 999999999999.99);
    return spin;
  }
  return nullptr;
}

Json field_value(const QWidget *widget) {
  if (const auto *picker = qobject_cast<const PopupLov *>(widget))
    return picker->selected_key() ? Json(picker->selected_key()->toStdString()) : Json();
  if (const auto *edit = qobject_cast<const QLineEdit *>(widget)) return edit->text().trimmed().toStdString();
  if (const auto *text = qobject_cast<const QPlainTextEdit *>(widget))
    return text->toPlainText().trimmed().toStdString();
  if (const auto *box = qobject_cast<const QComboBox *>(widget)) return box->currentText().toStdString();
  if (const auto *spin = qobject_cast<const QSpinBox *>(widget)) return spin->value();
  // The shown two-place text as a JSON number: 1234.5 stays 1234.5, never a binary neighbour.
  if (const auto *money = qobject_cast<const QDoubleSpinBox *>(widget))
    return Json::parse(shown_decimal(money).to_std_string());
  if (const auto *check = qobject_cast<const QCheckBox *>(widget)) return check->isChecked();
  if (const auto *date = qobject_cast<const QDateEdit *>(widget))
    return date->date().toString(u"yyyy-MM-dd"_s).toStdString();
  return Json();
}

}  // namespace record_form
