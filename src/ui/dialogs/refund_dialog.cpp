/*
 * Fills a refund form from one posted sales return and posts the refund against it. Picking a
 * return runs load_source(), which reads the record, limits the amount to its refundable balance
 * and keeps the record and its key in source_ and source_key_. save() builds the request path from
 * source_key_, and payload() reads the widgets at the moment of posting. An empty pick takes the
 * form back to its unloaded state through clear_source().
 */
#include "ui/dialogs/refund_dialog.h"

#include "core/money.h"
#include "services/lov_service.h"
#include "ui/widgets/popup_lov.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {
constexpr double kMaximum = 999999999.99;
}

RefundDialog::RefundDialog(LovService &lov_service, AreaService &area_service, QWidget *parent)
    : WorkflowDialog(u"Refund Processing"_s, lov_service, area_service, parent) {
  sales_return =
      new PopupLov(u"Posted sales return"_s, u"sales_returns"_s, &lov, Json::object(), false, this);
  payment_method = new PopupLov(u"Refund method"_s, u"payment_methods"_s, &lov, Json::object(), false, this);
  payment_account =
      new PopupLov(u"Payment account"_s, u"payment_accounts"_s, &lov, Json::object(), true, this);
  amount = _money(kMaximum, this);
  transaction_reference = new QLineEdit(this);
  transaction_reference->setMaxLength(120);
  reason = _notes(this);
  form->addRow(u"Sales Return"_s, sales_return);
  form->addRow(u"Payment Method"_s, payment_method);
  form->addRow(u"Payment Account"_s, payment_account);
  form->addRow(u"Refund Amount"_s, amount);
  form->addRow(u"Transaction Reference"_s, transaction_reference);
  form->addRow(u"Reason"_s, reason);

  const ColumnPairs columns{{u"refundable_balance"_s, u"Refundable Balance"_s}, {u"status"_s, u"Status"_s}};
  set_columns(columns);

  // Connected last, so that the amount, the table and its columns exist when a pick reaches
  // load_source().
  follow_source(sales_return, [this](const Json &item) { load_source(item); });
}

// Drops the cap together with the amount, so a limit of 250 taken from one return does not outlive
// it.
void RefundDialog::clear_source() {
  WorkflowDialog::clear_source();
  amount->setRange(0, kMaximum);
  amount->setValue(0);
}

void RefundDialog::load_source(const Json &item) {
  const QString key = picked_key(item);
  if (key.isEmpty()) {
    clear_source();
    message->setText(u"Select the source document."_s);
    return;
  }
  // The read comes before any clearing: when it fails, this method returns without having touched
  // the amount or the table.
  std::optional<Json> record =
      read_source(member_path(u"sales-returns"_s, key), u"Unable to load sales return"_s);
  if (!record) return;
  clear_source();
  const Decimal balance = decimal_value(record->value("refundable_balance", Json()));
  // A balance of 250.00 gives the range 0 to 250 and proposes 250, the full refund; a smaller
  // amount can still be typed. For a negative balance Qt leaves 0 as the one legal value.
  amount->setRange(0, field_value(Json(balance.to_std_string())));
  amount->setValue(amount->maximum());
  table->setRowCount(1);
  table->setItem(0, 0, value_item(Json(balance.to_std_string())));
  const Json status = record->value("status", Json(""));
  // A status that is present but null gets past the default of value(), so it is turned into an
  // empty string here. The cell is then blanked explicitly, whatever value_item() shows for an
  // empty value.
  QTableWidgetItem *status_item = value_item(status.is_null() ? Json("") : status);
  if (status.is_null() || (status.is_string() && status.get<std::string>().empty()))
    status_item->setText(QString());
  table->setItem(0, 1, status_item);
  source_ = std::move(*record);
  source_key_ = key;
  message->setText(u"Refundable balance: %1"_s.arg(balance.to_string()));
}

// The body does not name the sales return, because save() puts its key into the path.
Json RefundDialog::payload() const {
  const QString reference = transaction_reference->text().trimmed();
  Json out = Json::object();
  out["payment_method_ref"] = picked_or_null(payment_method->selected_key());
  out["payment_account_ref"] = picked_or_null(payment_account->selected_key());
  out["amount"] = number_of(amount);
  out["transaction_reference"] = text_or_null(reference);
  out["reason"] = reason->toPlainText().trimmed().toStdString();
  return out;
}

void RefundDialog::save() {
  if (!source_chosen()) return;
  run_post(u"Refund not posted"_s, [this] {
    request(u"post"_s, member_path(u"sales-returns"_s, source_key_) + u"/refund"_s, payload());
  });
}
