// Tender on the billing panel: the primary method with the amount received, additional payment rows,
// customer credit, the change due and the checks before posting.
#include "core/guarded.h"
#include "core/money.h"
#include "services/pos_totals.h"
#include "services/sales_pos_service.h"
#include "ui/pages/sales/pos_checkout.h"
#include "ui/pages/sales/sales_screens.h"
#include "ui/widgets/popup_lov.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

// Takes the amount from the text the field shows rather than from its double value, so the Decimal
// is built from the typed digits and no binary rounding gets in. cleanText leaves out any prefix
// or suffix.
Decimal field_amount(const QDoubleSpinBox *field) { return currency(field->cleanText().trimmed()); }

}  // namespace

// Refills the primary method box from the service. A method stays unless its allows_pos_sales
// holds something other than null or true, so a record without that key is kept. With no service,
// a failed call or no usable record, the box ends up with cash alone.
void PosCheckout::load_payment_methods() {
  Json methods = Json::array();
  if (service) {
    try {
      const Json page = service->list(u"payment-methods"_s, QString(), 1, 100, Json{{"status", "ACTIVE"}});
      if (page.is_object() && page.contains("items") && page["items"].is_array())
        for (const Json &m : page["items"])
          if (m.is_object() && (!m.contains("allows_pos_sales") || m["allows_pos_sales"].is_null() ||
                                m["allows_pos_sales"] == true))
            methods.push_back(m);
    } catch (const std::exception &) {
      // Not shown: the list falls back to cash.
      methods = Json::array();
    }
  }
  // Remember the choice before clear() drops it; on a first load nothing is selected yet and cash
  // is preferred.
  QString selected = payment_method->currentData().toString();
  if (selected.isEmpty()) selected = u"CASH"_s;
  payment_method->clear();
  for (const Json &m : methods) {
    const QString code = first_of(m, {"code", "payment_method_code"});
    if (code.isEmpty()) continue;
    QString name = text_of(m.value("name", Json()));
    payment_method->addItem(name.isEmpty() ? code : name, code);
  }
  if (payment_method->count() == 0) payment_method->addItem(u"Cash"_s, u"CASH"_s);
  const int index = payment_method->findData(selected);
  // findData gives -1 when the remembered method is gone, and the first entry is taken then.
  payment_method->setCurrentIndex(index >= 0 ? index : 0);
}

// Selecting the whole text lets the next keystroke replace the old amount.
void PosCheckout::payment() {
  tendered->setFocus(Qt::ShortcutFocusReason);
  tendered->selectAll();
}

// Adds a row whose method box copies the primary box's entries as they are now; a later reload
// leaves existing rows as they were. The column order method, amount, reference is what
// _inline_payment_values and _additional_payment_total read back.
void PosCheckout::add_payment_row() {
  const int row = split_payments->rowCount();
  split_payments->insertRow(row);
  auto *method = new QComboBox(split_payments);
  for (int i = 0; i < payment_method->count(); ++i)
    method->addItem(payment_method->itemText(i), payment_method->itemData(i));
  QDoubleSpinBox *amount = sales::amount_box(999999999.99, split_payments);
  // field_amount reads this box as text, and the C locale keeps its decimal separator a point.
  amount->setLocale(QLocale::c());
  auto *reference = new QLineEdit(split_payments);
  reference->setPlaceholderText(u"Optional reference"_s);
  reference->setMaxLength(120);
  split_payments->setCellWidget(row, 0, method);
  split_payments->setCellWidget(row, 1, amount);
  split_payments->setCellWidget(row, 2, reference);
  // The amount alone affects the figures; method and reference are read when the tender is
  // collected.
  connect(amount, &QDoubleSpinBox::valueChanged, this, guarded([this] { _refresh_inline_payment(); }));
  split_payments->show();
  remove_payment_button->show();
  _refresh_inline_payment();
}

void PosCheckout::remove_payment_row() {
  if (split_payments->rowCount() == 0) return;
  const int current = split_payments->currentRow();
  // Without a current row the last one goes.
  split_payments->removeRow(current >= 0 ? current : split_payments->rowCount() - 1);
  if (split_payments->rowCount() == 0) {
    split_payments->hide();
    remove_payment_button->hide();
  }
  // The removed amount box sends no valueChanged, so the figures are refreshed by hand.
  _refresh_inline_payment();
}

// Rows of 100.00 and 50.50 give 150.50; no rows give zero.
Decimal PosCheckout::_additional_payment_total() const {
  Decimal total;
  for (int row = 0; row < split_payments->rowCount(); ++row)
    if (auto *amount = qobject_cast<QDoubleSpinBox *>(split_payments->cellWidget(row, 1)))
      total += field_amount(amount);
  return total;
}

void PosCheckout::_refresh_inline_payment() {
  // The net comes from the label's text, so that label has to be up to date before this runs.
  const Decimal net = PosTotals::read_money(summary_labels.value(u"Net Payable"_s)->text());
  const TenderFigures f = PosTotals::tender_figures(net, field_amount(credit_amount),
                                                    _additional_payment_total(), field_amount(tendered));
  // Money held out with no sale in the cart is owed back whole, not change of a sale.
  summary_labels.value(u"Change"_s)
      ->setText(PosTotals::money_text(_cart_lines.empty() ? Decimal() : f.change));
  summary_labels.value(u"Received"_s)->setText(PosTotals::money_text(field_amount(tendered)));
  summary_labels.value(u"Credit"_s)->setText(PosTotals::money_text(field_amount(credit_amount)));
  // A longer figure may need a wider billing panel.
  _apply_panel_widths();
}

// Collects the rows unfiltered, zero amounts included; PosTotals::payment_values decides what
// becomes of them.
Json PosCheckout::_inline_payment_values() const {
  std::vector<AdditionalPayment> rows;
  for (int row = 0; row < split_payments->rowCount(); ++row) {
    auto *method = qobject_cast<QComboBox *>(split_payments->cellWidget(row, 0));
    auto *amount = qobject_cast<QDoubleSpinBox *>(split_payments->cellWidget(row, 1));
    auto *reference = qobject_cast<QLineEdit *>(split_payments->cellWidget(row, 2));
    rows.push_back({method ? method->currentData().toString() : QString(),
                    amount ? field_amount(amount) : Decimal(), reference ? reference->text() : QString()});
  }
  const Decimal net = PosTotals::read_money(summary_labels.value(u"Net Payable"_s)->text());
  return PosTotals::payment_values(net, field_amount(credit_amount), field_amount(tendered),
                                   payment_method->currentData().toString(), rows);
}

bool PosCheckout::validate_tender() {
  // Stored in the member before the check, so it holds the values just judged, also after a
  // refusal.
  payment_values = _inline_payment_values();
  const Decimal net = PosTotals::read_money(summary_labels.value(u"Net Payable"_s)->text());
  if (const auto refusal = PosTotals::tender_refusal(net, payment_values, _selection(customer).has_value())) {
    warn(refusal->title, refusal->message);
    return false;
  }
  return true;
}
