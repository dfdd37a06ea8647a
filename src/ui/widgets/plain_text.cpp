#include "ui/widgets/plain_text.h"

#include <QLabel>
#include <QTextDocument>

QString plain_tool_tip(const QString &text) {
  if (!Qt::mightBeRichText(text)) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QString literal_ampersands(const QString &text) {
  QString out = text;
  return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QLabel *plain_label(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}
