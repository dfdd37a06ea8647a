#include "ui/pages/catalog/catalog_form_helpers.h"

#include "api/api_request_error.h"
#include "core/decimal.h"
#include "core/errors.h"
#include "core/guarded.h"
#include "services/catalog_service.h"
#include "services/list_helpers.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/lov_line_edit.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/record_export.h"
#include "ui/widgets/plain_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace Qt::StringLiterals;

namespace catalog {

QPushButton *icon_button(const QString &text, const QString &icon, std::function<void()> handler, QWidget *parent) {
  auto *button = new QPushButton(IconManager::get(icon), literal_ampersands(text), parent);
  button->setToolTip(text);
  if (handler) QObject::connect(button, &QPushButton::clicked, button, guarded([handler] { handler(); }));
  return button;
}

Json _value(const QWidget *widget) {
  if (const auto *picker = qobject_cast<const LovLineEdit *>(widget))
    return picker->selected_key() ? Json(picker->selected_key()->toStdString()) : Json();
  if (const auto *line = qobject_cast<const QLineEdit *>(widget)) return line->text().trimmed().toStdString();
  if (const auto *notes = qobject_cast<const QPlainTextEdit *>(widget))
    return notes->toPlainText().trimmed().toStdString();
  if (const auto *choice = qobject_cast<const QComboBox *>(widget)) {
    const QVariant data = choice->currentData();
    return (data.isValid() ? data.toString() : choice->currentText()).toStdString();
  }
  if (const auto *date = qobject_cast<const QDateEdit *>(widget))
    return date->date().toString(u"yyyy-MM-dd"_s).toStdString();
  if (const auto *check = qobject_cast<const QCheckBox *>(widget)) return check->isChecked();
  if (const auto *whole = qobject_cast<const QSpinBox *>(widget)) return whole->value();
  if (const auto *decimal = qobject_cast<const QDoubleSpinBox *>(widget))
    return Decimal::parse(QString::number(decimal->value(), 'f', decimal->decimals())).to_json();
  return Json();
}

void _set_busy(QPushButton *button, bool busy) {
  button->setEnabled(!busy);
  button->setText(busy ? u"Saving…"_s : u"Save"_s);
}

void select_item(LovLineEdit *picker, const QString &key, const QString &display) {
  const QString shown = display.isEmpty() ? key : display;
  const QString code = shown.section(QChar(0x2014), 0, 0).trimmed();
  picker->set_selection(Json{{"key", key.toStdString()}, {"code", code.toStdString()}, {"display_value", shown.toStdString()}});
}

bool select_from_record(LovLineEdit *picker, const Json &record, const std::string &prefix) {
  if (!record.is_object()) return false;
  const auto text = [&](const std::string &key) {
    auto it = record.find(key);
    if (it == record.end() || it->is_null()) return QString();
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
  };
  const QString reference = text(prefix + "_reference");
  if (reference.isEmpty()) return false;
  select_item(picker, reference, text(prefix + "_display"));
  return true;
}

Json _all_catalog_rows(const CatalogService &service, const QString &path, const QString &search, const Json &filters) {
  return fetch_all_pages([&](int page, int size) { return service.list(path, search, page, size, filters); }, 100);
}

QString field_heading(const QString &key) {
  QStringList words = QString(key).replace(u'_', u' ').split(u' ', Qt::SkipEmptyParts);
  for (QString &w : words) w = w.left(1).toUpper() + w.mid(1).toLower();
  return words.join(u' ');
}

void warn(QWidget *parent, const QString &title, const QString &text) { ::warning(parent, title, text); }
void inform(QWidget *parent, const QString &title, const QString &text) { ::information(parent, title, text); }

}  // namespace catalog
