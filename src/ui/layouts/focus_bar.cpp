#include "ui/layouts/focus_bar.h"

#include "ui/widgets/brand_logo.h"
#include "ui/widgets/eliding_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

FocusBar::FocusBar(QWidget *parent) : QFrame(parent) {
  setObjectName(u"focusTopBar"_s);
  setMaximumHeight(52);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(10, 5, 10, 5);
  row->setSpacing(9);

  logo = new BrandLogo(true, this);
  logo->setFixedSize(84, 32);
  row->addWidget(logo);

  title = new QLabel(u"POS"_s, this);
  title->setObjectName(u"focusTitle"_s);
  title->setTextFormat(Qt::PlainText);
  row->addWidget(title);

  // A long line must never widen the window: it takes the spare width and no more, and what does not
  // fit ends in "…", whole in its tool tip.
  context = record_line_label(QString(), this);
  context->setObjectName(u"focusContext"_s);
  row->addWidget(context, 1);

  cloud = new QLabel(u"Cloud Connected"_s, this);
  cloud->setObjectName(u"focusCloud"_s);
  row->addWidget(cloud);

  theme_button = new QPushButton(u"Theme"_s, this);
  theme_button->setObjectName(u"focusSecondary"_s);
  theme_button->setToolTip(u"Switch Light/Dark/System theme"_s);
  row->addWidget(theme_button);

  back_button = new QPushButton(u"Back to Main"_s, this);
  back_button->setObjectName(u"focusBack"_s);
  back_button->setToolTip(u"Return to the main workspace (Ctrl+Shift+F). Your current order remains open."_s);
  row->addWidget(back_button);
}
