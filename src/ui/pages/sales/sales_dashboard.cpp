/*
 * Shows one figure per entry of CARDS, taken from a single answer of the sales service. The
 * constructor lays out heading, Refresh button and tiles, then calls load(); the button calls it
 * again later. CARDS ties the parts together: its keys name the answer's members and also find the
 * labels in the cards hash.
 */
#include "ui/pages/sales/sales_dashboard.h"

#include "core/text_repair.h"
#include "services/sales_pos_service.h"
#include "ui/pages/common/screen_host.h"
#include "ui/pages/sales/sales_screens.h"
#include "ui/widgets/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

const QList<TileSpec> SalesDashboard::CARDS = {
    {u"Today Sales"_s, u"sales_value"_s, u"today_sales"_s},
    {u"Today Net Sales"_s, u"coins"_s, u"today_net_sales"_s},
    {u"Today Returns"_s, u"sales_return"_s, u"today_returns"_s},
    {u"Today Receipts"_s, u"receipt"_s, u"today_receipts"_s},
    {u"Invoices"_s, u"invoice"_s, u"invoices_count"_s},
    {u"Average Basket"_s, u"basket"_s, u"average_basket_value"_s},
    {u"Active Sessions"_s, u"terminal"_s, u"active_pos_sessions"_s},
    {u"Outstanding Receivables"_s, u"outstanding"_s, u"outstanding_receivables"_s},
    {u"Overdue Receivables"_s, u"warning"_s, u"overdue_receivables"_s}};

namespace {
const QString kNone = u"\u2014"_s;
}

SalesDashboard::SalesDashboard(SalesPosService *service, QWidget *parent)
    : QWidget(parent), service_(service) {
  auto *layout = new QVBoxLayout(this);
  auto *heading = new QHBoxLayout;
  auto *titles = new QVBoxLayout;
  auto *title = plain_label(u"Sales Dashboard"_s, this);
  title->setStyleSheet(u"font-size:16pt;font-weight:700;"_s);
  auto *subtitle = plain_label(u"Cloud sales and receivables overview"_s, this);
  subtitle->setStyleSheet(u"color:#526575;"_s);
  titles->addWidget(title);
  titles->addWidget(subtitle);
  heading->addLayout(titles);
  heading->addStretch(1);
  refresh_button = sales::button(
      u"Refresh"_s, u"refresh"_s, [this] { load(); }, false, this);
  heading->addWidget(refresh_button);
  layout->addLayout(heading);

  cards = add_tiles(this, layout, CARDS,
                    TileLook{.columns = 3,
                             .icon_size = 28,
                             .picture_icon = true,
                             .initial = kNone,
                             .value_style = u"font-size:18pt;font-weight:700;"_s});
  layout->addStretch(1);
  // Runs last because load() writes into the labels that add_tiles() has just returned.
  load();
}

// This member hides the free function of the same name, so the last line needs the leading :: to
// reach it; without it the call would not resolve to that function.
QString SalesDashboard::value_text(const Json &answer, const QString &key) {
  if (!answer.is_object()) return kNone;
  auto it = answer.find(key.toStdString());
  if (it == answer.end() || it->is_null()) return kNone;
  // A float dumps in its shortest form and keeps ".0" when whole: 1500.00 reads 1500.0.
  return ::value_text(*it);
}

void SalesDashboard::load() {
  Json answer;
  try {
    answer = service_->dashboard();
    // An answer such as a list joins the failure path here; otherwise value_text() would turn it
    // into a dash on the cards.
    if (!answer.is_object()) throw std::runtime_error("not an object");
  } catch (const std::exception &) {
    for (QLabel *value : std::as_const(cards)) value->setText(u"Unavailable"_s);
    return;
  }
  // operator[] inserts a null pointer for an unknown key, so this loop has to use the same CARDS
  // the tiles were built from.
  for (const Card &card : CARDS) cards[card.key]->setText(value_text(answer, card.key));
}
