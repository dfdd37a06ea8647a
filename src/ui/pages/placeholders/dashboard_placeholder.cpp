/*
 * Builds a page that shows one fixed title at the top; the client and options are accepted but not
 * used.
 */
#include "ui/pages/placeholders/dashboard_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PlaceholderDashboardPage::PlaceholderDashboardPage(ApiClient *, Options, QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  auto *title = new QLabel(u"Live Business Dashboard"_s, this);
  layout->addWidget(title);
  layout->addStretch(1);
}
