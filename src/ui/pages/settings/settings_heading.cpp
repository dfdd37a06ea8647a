#include "ui/pages/settings/settings_heading.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

void add_settings_heading(QVBoxLayout *layout, const QString &title, const QString &subtitle, QWidget *parent) {
  auto *heading = new QLabel(title, parent);
  heading->setTextFormat(Qt::PlainText);
  // The application style sheet sets label fonts, so the title carries its own rule.
  heading->setStyleSheet(u"font-size: 22pt; font-weight: 700;"_s);
  layout->addWidget(heading);
  auto *sub = new QLabel(subtitle, parent);
  sub->setTextFormat(Qt::PlainText);
  sub->setWordWrap(true);
  sub->setObjectName(u"secondary"_s);
  layout->addWidget(sub);
}
