// The sale's own actions (new, cancel, complete, hold).
#include "core/errors.h"
#include "core/guarded.h"
#include "core/money.h"
#include "services/pos_totals.h"
#include "services/sales_pos_service.h"
#include "ui/pages/sales/pos_checkout.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

void PosCheckout::new_sale(bool preserve_status) {
  current_sale_reference.reset();
  _cart_lines.clear();
  // A new sale looks every code up afresh.
  _barcode_cache.clear();
  cart->setRowCount(0);
  _checkout_key.reset();
  payment_values = Json{{"payments", Json::array()}, {"credit_amount", "0"}};
  recalculate();
  tendered->setValue(0);
  credit_amount->setValue(0);
  split_payments->setRowCount(0);
  split_payments->hide();
  remove_payment_button->hide();
  _refresh_inline_payment();
  product_search->setFocus(Qt::OtherFocusReason);
  if (!preserve_status) product_message->setText(u"Ready for the next sale."_s);
}

void PosCheckout::cancel_sale() {
  if (ask(u"Cancel Sale"_s, u"Clear the current unposted cart?"_s)) new_sale();
}

void PosCheckout::checkout() {
  if (_checkout_in_progress) return;
  if (_cart_lines.empty()) {
    warn(u"Checkout"_s, u"Add at least one product."_s);
    return;
  }
  if (const QString problem = _tracking_problem(); !problem.isEmpty()) {
    warn(u"Checkout"_s, problem);
    return;
  }
  recalculate();
  if (!validate_tender()) return;
  start_posting();
}

void PosCheckout::start_posting() {
  // Posting the sale to the server comes with held sales and receipts; the checks above already ran.
  product_message->setText(u"Payment checked. Posting sales is not available in this version yet."_s);
}

void PosCheckout::hold_sale() {
  if (_cart_lines.empty()) {
    warn(u"Hold Sale"_s, u"Add at least one product."_s);
    return;
  }
  if (const QString problem = _tracking_problem(); !problem.isEmpty()) {
    warn(u"Hold Sale"_s, problem);
    return;
  }
  product_message->setText(u"Holding sales is not available in this version yet."_s);
}

void PosCheckout::resume_sale() {
  product_message->setText(u"Resuming held sales is not available in this version yet."_s);
}

void PosCheckout::reprint() {
  product_message->setText(u"Reprinting receipts is not available in this version yet."_s);
}
