/*
 * Doubles ampersands in caption text and fixes labels to plain text, so Qt interprets neither as
 * markup.
 */
#include "ui/widgets/plain_text.h"

#include <QLabel>

QString literal_ampersands(const QString &text) {
  QString out = text;
  return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QLabel *plain_label(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}
