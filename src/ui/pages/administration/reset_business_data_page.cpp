#include "ui/pages/administration/reset_business_data_page.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

QWidget *make_reset_business_data_page(ApiClient *, QWidget *parent) {
  auto *page = new QWidget(parent);
  page->setObjectName(u"reset_business_data_standin"_s);
  auto *layout = new QVBoxLayout(page);
  auto *heading = new QLabel(u"Reset Business Data"_s, page);
  heading->setTextFormat(Qt::PlainText);
  heading->setStyleSheet(u"font-size: 20pt; font-weight: 700;"_s);
  layout->addWidget(heading);
  auto *note = new QLabel(u"The business data reset is not available in this version yet."_s, page);
  note->setTextFormat(Qt::PlainText);
  note->setObjectName(u"secondary"_s);
  note->setWordWrap(true);
  layout->addWidget(note);
  layout->addStretch(1);
  return page;
}
