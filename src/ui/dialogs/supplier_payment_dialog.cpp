/*
 * Takes a payment to one supplier and spreads it over that supplier's outstanding invoices.
 * Picking a supplier runs load_source, which fills the grid and then sets source_ and source_key_,
 * the pair that source_chosen later tests. The amounts being allocated live in the spin boxes of
 * the grid, so allocated and payload read them back from the widgets instead of keeping a second
 * copy. Saving compares their sum with the payment amount, checks that a supplier is loaded and
 * hands the post to run_post, which builds the payload only once it lets the post start.
 */
#include "ui/dialogs/supplier_payment_dialog.h"

#include "api/api_request_error.h"
#include "core/money.h"
#include "services/lov_service.h"
#include "ui/widgets/popup_lov.h"

#include <QDate>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {
// Position of "allocated_amount" in the column list of the constructor. load_source puts the spin
// boxes here, and allocated and payload look for them here, so it must move together with that
// list.
constexpr int kAllocateColumn = 3;
}  // namespace

SupplierPaymentDialog::SupplierPaymentDialog(LovService &lov_service, AreaService &area_service,
                                             QWidget *parent)
    : WorkflowDialog(u"Supplier Payment and Allocation"_s, lov_service, area_service, parent) {
  supplier = new PopupLov(u"Supplier"_s, u"suppliers"_s, &lov, Json::object(), false, this);
  payment_method = new PopupLov(u"Payment method"_s, u"payment_methods"_s, &lov, Json::object(), false, this);
  payment_account =
      new PopupLov(u"Payment account"_s, u"payment_accounts"_s, &lov, Json::object(), true, this);
  amount = _money(999999999.99, this);
  reference = new QLineEdit(this);
  reference->setMaxLength(120);
  remarks = _notes(this);
  form->addRow(u"Supplier"_s, supplier);
  form->addRow(u"Payment Method"_s, payment_method);
  form->addRow(u"Payment Account"_s, payment_account);
  form->addRow(u"Payment Amount"_s, amount);
  form->addRow(u"Reference"_s, reference);
  form->addRow(u"Remarks"_s, remarks);

  // The order matters: load_source fills the cells by the literal positions 0, 1, 2 and 4 and by
  // kAllocateColumn, not by these keys.
  const ColumnPairs columns{{u"document_number"_s, u"Invoice"_s},
                            {u"due_date"_s, u"Due Date"_s},
                            {u"outstanding_amount"_s, u"Outstanding"_s},
                            {u"allocated_amount"_s, u"Allocate"_s},
                            {u"remaining_amount"_s, u"Remaining"_s}};
  set_columns(columns, u"document_number"_s);

  // A cleared choice arrives here too; picked_key then gives an empty key and load_source just
  // empties the grid.
  follow_source(supplier, [this](const Json &item) { load_source(item); });
}

void SupplierPaymentDialog::load_source(const Json &item) {
  const QString key = picked_key(item);
  if (key.isEmpty()) {
    clear_source();
    return;
  }
  // Whatever the answer, the previous supplier's invoices and allocations leave the screen first.
  clear_source();
  Json answer;
  try {
    // For a get the JSON object is sent as the query.
    answer = request(u"get"_s, u"payables/outstanding"_s, Json{{"supplier_ref", key.toStdString()}});
  } catch (const ApiRequestError &e) {
    // The grid and source_key_ were emptied above, so after a failure source_chosen refuses to
    // save until a supplier loads.
    fail(u"Unable to load outstanding invoices"_s, e.message());
    return;
  }
  Json invoices = array_member(answer, "items");
  for (const Json &invoice : invoices) {
    if (!invoice.is_object()) continue;
    // Column 0 also keeps the whole invoice, from which payload later takes the reference.
    const int row = add_source_line(invoice, {"document_number"});
    QTableWidgetItem *due = value_item(invoice.value("due_date", Json("")));
    // value_item writes "0" for an empty text, which would be no date, so an absent or null due
    // date gets a blank cell.
    if (invoice.value("due_date", Json()).is_null()) due->setText(QString());
    table->setItem(row, 1, due);
    const Decimal outstanding = decimal_value(invoice.value("outstanding_amount", Json()));
    table->setItem(row, 2, value_item(Json(outstanding.to_std_string())));
    // The outstanding amount is the field's maximum, so one invoice cannot be given more than it
    // still owes. An invoice of 250.00 takes 0.00 to 250.00 and starts at 0.00.
    table->setCellWidget(row, kAllocateColumn, _money(field_value(Json(outstanding.to_std_string())), table));
    table->setItem(row, 4, value_item(Json(outstanding.to_std_string())));
  }
  // Set after the grid is filled, and together with the key. An empty list still counts as a
  // loaded source, so a supplier without outstanding invoices can be paid with no allocations.
  source_ = std::move(invoices);
  source_key_ = key;
  // Counts the rows, not the items received, so entries skipped as non-objects are left out.
  message->setText(u"%1 outstanding invoice(s)."_s.arg(table->rowCount()));
}

Decimal SupplierPaymentDialog::allocated() const {
  Decimal sum;
  // Rows whose cell holds no spin box add nothing.
  for (int row = 0; row < table->rowCount(); ++row)
    if (const auto *field = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, kAllocateColumn)))
      sum = sum + decimal_of(field);
  return sum;
}

Json SupplierPaymentDialog::payload() const {
  // Company and branch are taken from the first invoice received; with an empty list both go out
  // as null.
  const Json first = source_ && !source_->empty() ? source_->front() : Json::object();
  const QString ref = reference->text().trimmed();
  const QString text = remarks->toPlainText().trimmed();
  Json allocations = Json::array();
  for (int row = 0; row < table->rowCount(); ++row) {
    const auto *field = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, kAllocateColumn));
    // Invoices left at 0.00 are not sent. With fields of 100.00, 0.00 and 50.00 the array holds
    // two entries.
    if (!field || decimal_of(field).is_zero()) continue;
    const Json invoice = source_line(row);
    allocations.push_back(
        {{"invoice_ref", invoice.value("reference", Json())}, {"allocated_amount", number_of(field)}});
  }
  Json out = Json::object();
  // The key of the supplier whose invoices are in the grid, so the payment and its allocations
  // name the same source.
  out["supplier_ref"] = source_key_.toStdString();
  out["company_ref"] = first.value("company_reference", Json());
  out["branch_ref"] = first.value("branch_reference", Json());
  out["payment_date"] = iso_date(QDate::currentDate());
  out["payment_method_code"] = picked_or_null(payment_method->selected_code());
  out["currency_code"] = "PKR";
  out["exchange_rate"] = 1;
  out["cash_bank_account_reference"] = picked_or_null(payment_account->selected_key());
  out["transaction_reference"] = text_or_null(ref);
  out["total_payment_amount"] = number_of(amount);
  out["remarks"] = text_or_null(text);
  out["allocations"] = std::move(allocations);
  return out;
}

void SupplierPaymentDialog::save() {
  // Summed on the exact money core: 1.10 + 2.20 is 3.30, never 3.3000000000000003.
  if (allocated().quantize(-4) > decimal_of(amount)) {
    fail(u"Validation"_s, u"Allocated amount cannot exceed the payment amount."_s);
    return;
  }
  // Comes after the sum check, which an empty grid passes, and tells the user itself when nothing
  // is loaded.
  if (!source_chosen()) return;
  run_post(u"Payment not saved"_s, [this] { request(u"post"_s, u"payables/payments"_s, payload()); });
}
