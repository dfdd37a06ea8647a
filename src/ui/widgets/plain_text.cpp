#include "ui/widgets/plain_text.h"

#include <QTextDocument>

QString plain_tool_tip(const QString &text) {
  if (!Qt::mightBeRichText(text)) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}
