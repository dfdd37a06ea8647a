/*
 * Builds a static picture of a checkout screen: the constructor stacks the logo, the welcome
 * texts, a table without rows and the zero totals in one vertical layout, and display_label makes
 * each text below the logo. Only the table is kept as a member; the labels belong to the widget
 * and go with it.
 */
#include "ui/pages/sales/customer_display_preview.h"

#include "ui/widgets/brand_logo.h"
#include "ui/widgets/table_helpers.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// A bold heading of `points` size, or plain text without one.
QLabel *display_label(const QString &text, Qt::Alignment alignment, QWidget *parent, int points = 0) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment);
  // Without a size the label gets no style sheet and keeps the font it inherits.
  if (points > 0) label->setStyleSheet(u"font-size:%1pt;font-weight:700;"_s.arg(points));
  return label;
}
}  // namespace

CustomerDisplayPreview::CustomerDisplayPreview(QWidget *parent, ApiClient *client) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  auto *logo = new BrandLogo(false, this, client);
  logo->setMinimumHeight(120);
  logo->setAlignment(Qt::AlignCenter);
  layout->addWidget(logo);
  layout->addWidget(display_label(u"Welcome"_s, Qt::AlignCenter, this, 24));
  layout->addWidget(
      display_label(u"Your items and totals will appear here during checkout."_s, Qt::AlignCenter, this));

  table = new QTableWidget(0, 5, this);
  table->setHorizontalHeaderLabels({u"Item"_s, u"Quantity"_s, u"Price"_s, u"Discount"_s, u"Line Total"_s});
  configure_data_table(table);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // The one stretch factor in the column: spare height goes to the table, so the totals stay at
  // the bottom.
  layout->addWidget(table, 1);

  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  layout->addWidget(display_label(u"Net Amount: 0.00"_s, right, this, 18));
  layout->addWidget(display_label(u"Received: 0.00 \u00a0 Credit: 0.00 \u00a0 Change: 0.00"_s, right, this));
  layout->addWidget(display_label(u"Thank you for your business."_s, Qt::AlignCenter, this, 14));
}
