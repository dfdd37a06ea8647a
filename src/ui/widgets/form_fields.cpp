/*
 * Builds small pieces for forms: headings from key names, numeric boxes with exact readings, and
 * push buttons with icon and handler. Numbers leave a box through its displayed digits and come
 * back as text with a decimal place. Handlers run inside guarded, with the button itself as
 * connection context, so a connection ends with its button.
 */
#include "ui/widgets/form_fields.h"

#include "core/guarded.h"
#include "core/text_repair.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/plain_text.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QStringList>

using namespace Qt::StringLiterals;

QString field_heading(const QString &key) {
  // Empty parts are dropped, so "net__sales" also gives "Net Sales" with one blank.
  QStringList words = QString(key).replace(u'_', u' ').split(u' ', Qt::SkipEmptyParts);
  for (QString &w : words) w = w.left(1).toUpper() + w.mid(1).toLower();
  return words.join(u' ');
}

// With four places, a value held as 0.30000000000000004 is written "0.3000" and parsed from that.
Decimal shown_decimal(const QDoubleSpinBox *spin) {
  // The box's own text in the C locale.
  return Decimal::parse(QString::number(spin->value(), 'f', spin->decimals()));
}

QDoubleSpinBox *four_place_box(double minimum, double start, QWidget *parent) {
  auto *spin = new QDoubleSpinBox(parent);
  // Places come first, since the box rounds to its current places (two by default): 0.125 would
  // lose its third digit. The range precedes the value, which would otherwise be clamped to the
  // default maximum of 99.99.
  spin->setDecimals(4);
  spin->setRange(minimum, 999999999);
  spin->setValue(start);
  return spin;
}

QString decimal_text(const Decimal &value) {
  QString text = value.reduced().to_string();
  if (!text.contains(u'.')) text += u".0"_s;
  return text;
}

QString display_member(const Json &record, const char *key) {
  if (!record.is_object()) return QString();
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return QString();
  return display_text(*it);
}

QPushButton *icon_button(const QString &text, const QString &icon, QWidget *parent,
                         std::function<void()> handler) {
  auto *button = new QPushButton(IconManager::get(icon), literal_ampersands(text), parent);
  button->setToolTip(text);
  // Calling an empty std::function throws, so without a handler nothing is connected.
  if (handler) QObject::connect(button, &QPushButton::clicked, button, guarded([handler] { handler(); }));
  return button;
}

QPushButton *action_button(const QString &text, const QString &icon, std::function<void()> handler,
                           bool primary, QWidget *parent, ActionButtonTraits traits) {
  auto *button = new QPushButton(IconManager::get(icon), literal_ampersands(text), parent);
  if (traits.tool_tip) button->setToolTip(text);
  if (primary) make_filled_button(button);
  if (!traits.auto_default) button->setAutoDefault(false);
  if (handler)
    QObject::connect(button, &QPushButton::clicked, button,
                     guarded([handler = std::move(handler)] { handler(); }));
  return button;
}
