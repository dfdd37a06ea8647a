/*
 * Turns one picked goods receipt into either a supplier invoice or a purchase return. Picking a
 * receipt runs the dialog's load_source, which hands load_receipt a callback that puts the entry
 * widgets into the row of each line with something left. The loaded receipt and its key then stay
 * in source_ and source_key_. Saving checks the typed fields, then the source, and posts a payload
 * that joins the receipt's references with what the grid's widgets hold at that moment. The keys
 * set by set_receipt_columns decide which lines load, so each constructor calls it before a pick
 * can happen.
 */
#include "ui/dialogs/supplier_invoice_dialog.h"

#include "core/money.h"
#include "services/lov_service.h"
#include "ui/widgets/popup_lov.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

// Grid positions of the entry columns. set_receipt_columns puts four columns first (product,
// received, done, remaining: 0 to 3), so a dialog's own entries start at 4, in the order its
// constructor lists them. Reordering that list means changing these as well.
constexpr int kInvoiceQuantity = 4, kInvoiceRate = 5, kInvoiceTotal = 6;
constexpr int kReturnQuantity = 4, kDisposition = 5;

}  // namespace

ReceiptSourceDialog::ReceiptSourceDialog(const QString &title, const QString &placeholder,
                                         LovService &lov_service, AreaService &area_service, QWidget *parent)
    : WorkflowDialog(title, lov_service, area_service, parent) {
  receipt = new PopupLov(placeholder, u"goods_receipts"_s, &lov, Json::object(), false, this);
  form->addRow(u"Goods Receipt"_s, receipt);
}

// Call this from the derived constructor: the pick handler installed here calls load_source, which
// is pure virtual in this class.
void ReceiptSourceDialog::set_receipt_columns(const ColumnPairs::value_type &done,
                                              const ColumnPairs::value_type &remaining,
                                              const ColumnPairs &entries, const QString &found_text) {
  ColumnPairs columns{{u"product"_s, u"Product"_s}, {u"accepted_quantity"_s, u"Received"_s}, done, remaining};
  columns.insert(columns.end(), entries.begin(), entries.end());
  set_columns(columns, u"product"_s);
  // Kept as members because load_receipt reads them again for every receipt picked, both to filter
  // the lines and to fill the done and remaining columns.
  done_key_ = done.first.toStdString();
  remaining_key_ = remaining.first.toStdString();
  follow_source(receipt, [this](const Json &item) { load_source(item); });
  reread_after_unknown_outcome(3, found_text);
}

// The add callback runs while the grid is being filled, before source_ and source_key_ are set, so
// it must work from the line and row it is given.
bool ReceiptSourceDialog::load_receipt(const Json &item, const std::function<void(const Json &, int)> &add) {
  clear_source();
  const QString key = picked_key(item);
  if (key.isEmpty()) return false;
  std::optional<Json> loaded =
      read_source(member_path(u"purchasing/goods-receipts"_s, key), u"Unable to load GRN"_s);
  if (!loaded) return false;
  for (const Json &line : array_member(*loaded, "lines")) {
    // Fully used lines get no grid row, so grid rows and receipt lines can differ in number: with
    // remaining quantities 5, 0 and 2, the second line is skipped and two rows appear. Later code
    // must therefore reach a line through source_line(row), not by indexing the receipt's lines.
    if (!line.is_object() || decimal_value(line.value(remaining_key_, Json())) <= Decimal()) continue;
    add(line,
        add_source_line(line, {"product", "accepted_quantity", done_key_.c_str(), remaining_key_.c_str()}));
  }
  // Set only after a successful read, and together, so that the header references and the receipt
  // key in a payload come from the same receipt.
  source_ = std::move(*loaded);
  source_key_ = key;
  return true;
}

SupplierInvoiceDialog::SupplierInvoiceDialog(LovService &lov_service, AreaService &area_service,
                                             QWidget *parent)
    : ReceiptSourceDialog(u"Supplier Invoice from GRN"_s, u"Eligible goods receipt"_s, lov_service,
                          area_service, parent) {
  invoice_number = new QLineEdit(this);
  invoice_number->setMaxLength(80);
  invoice_date = _date(this);
  due_date = _date(this);
  form->addRow(u"Supplier Invoice Number"_s, invoice_number);
  form->addRow(u"Invoice Date"_s, invoice_date);
  form->addRow(u"Due Date"_s, due_date);
  set_receipt_columns(
      {u"invoiced_quantity"_s, u"Previously Invoiced"_s}, {u"remaining_invoice_quantity"_s, u"Invoiceable"_s},
      {{u"quantity"_s, u"Quantity"_s}, {u"rate"_s, u"Rate"_s}, {u"line_total"_s, u"Line Total"_s}},
      u"The earlier invoice was stored: the receipt's invoiceable quantities now include it. It was not saved again."_s);
}

// Multiplies as decimals rather than doubles, so binary fractions do not creep into the amount: 3
// at 2.5 is passed to currency() as 7.5. The tooltip repeats the text, which keeps the whole
// amount readable in a narrow column.
void SupplierInvoiceDialog::update_line_total(int row) {
  const auto *quantity = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, kInvoiceQuantity));
  const auto *rate = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, kInvoiceRate));
  if (!quantity || !rate || !table->item(row, kInvoiceTotal)) return;
  const QString total = currency(decimal_of(quantity) * decimal_of(rate)).to_string();
  table->item(row, kInvoiceTotal)->setText(total);
  table->item(row, kInvoiceTotal)->setToolTip(total);
}

void SupplierInvoiceDialog::load_source(const Json &item) {
  if (!load_receipt(item, [this](const Json &line, int row) {
        const double invoiceable = field_value(line.value("remaining_invoice_quantity", Json()));
        QDoubleSpinBox *quantity = _money(invoiceable, table);
        // Starts at everything still open, so invoicing the full remainder needs no typing.
        quantity->setValue(invoiceable);
        QDoubleSpinBox *rate = _money(999999999.99, table);
        rate->setValue(field_value(line.value("unit_cost", Json())));
        table->setCellWidget(row, kInvoiceQuantity, quantity);
        table->setCellWidget(row, kInvoiceRate, rate);
        // The loaded quantity times the loaded rate; the server prices the posted lines itself.
        table->setItem(row, kInvoiceTotal, value_item(Json("0")));
        // Must come last: it returns without writing anything unless both spin boxes and the total
        // item are already in the row.
        update_line_total(row);
      }))
    return;
  // Reached only after a successful load, so this count does not overwrite the message of a failed
  // one.
  message->setText(u"%1 invoiceable line(s)."_s.arg(table->rowCount()));
}

Json SupplierInvoiceDialog::payload() const {
  // Without a source this is an empty object rather than null, because value() throws on a null
  // Json; the references then come out as null.
  const Json &r = source_ ? *source_ : Json::object();
  const std::string date = iso_date(invoice_date->date());
  Json lines = Json::array();
  for (int row = 0; row < table->rowCount(); ++row) {
    const auto *quantity = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, kInvoiceQuantity));
    const auto *rate = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, kInvoiceRate));
    // A quantity of zero leaves the line out of the invoice, which is how a user invoices only
    // part of a receipt.
    if (!quantity || !rate || decimal_of(quantity).is_zero()) continue;
    const Json line = source_line(row);
    // The product is tested with contains() first because operator[] on a const Json must not be
    // given a missing key.
    lines.push_back({{"grn_line_ref", line.value("reference", Json())},
                     {"product_ref", line.value("product_reference", Json())},
                     {"variant_ref", member_or_null(line, "variant_reference")},
                     {"description", line.contains("product") ? line["product"] : Json("Goods received")},
                     {"unit_ref", line.value("unit_reference", Json())},
                     {"quantity", number_of(quantity)},
                     {"rate", number_of(rate)},
                     {"discount_amount", 0},
                     {"tax_amount", 0}});
  }
  Json out = Json::object();
  out["supplier_invoice_number"] = invoice_number->text().trimmed().toStdString();
  out["supplier_invoice_date"] = date;
  // There is no separate field for the posting date; it follows the invoice date.
  out["posting_date"] = date;
  out["supplier_ref"] = r.value("supplier_reference", Json());
  out["company_ref"] = r.value("company_reference", Json());
  out["branch_ref"] = r.value("branch_reference", Json());
  out["currency_code"] = "PKR";
  out["exchange_rate"] = 1;
  out["po_ref"] = member_or_null(r, "po_reference");
  out["grn_refs"] = Json::array({source_key_.toStdString()});
  out["due_date"] = iso_date(due_date->date());
  out["lines"] = std::move(lines);
  return out;
}

void SupplierInvoiceDialog::save() {
  if (invoice_number->text().trimmed().isEmpty()) {
    fail(u"Validation"_s, u"Supplier invoice number is required."_s);
    return;
  }
  if (!source_chosen()) return;
  // The payload is built inside the callback, so it reads the fields when the request is made.
  run_post(u"Invoice not saved"_s, [this] { request(u"post"_s, u"payables/invoices"_s, payload()); });
}

PurchaseReturnDialog::PurchaseReturnDialog(LovService &lov_service, AreaService &area_service,
                                           QWidget *parent)
    : ReceiptSourceDialog(u"Purchase Return"_s, u"Source goods receipt"_s, lov_service, area_service,
                          parent) {
  location = new PopupLov(u"Source location"_s, u"locations"_s, &lov, Json::object(), false, this);
  reason = _notes(this);
  form->addRow(u"Source Location"_s, location);
  form->addRow(u"Reason"_s, reason);
  set_receipt_columns(
      {u"returned_quantity"_s, u"Previously Returned"_s},
      {u"remaining_returnable_quantity"_s, u"Returnable"_s},
      {{u"return_quantity"_s, u"Return Quantity"_s}, {u"disposition"_s, u"Disposition"_s}},
      u"The earlier return was stored: the receipt's returnable quantities now include it. It was not saved again."_s);
}

void PurchaseReturnDialog::load_source(const Json &item) {
  if (!load_receipt(item, [this](const Json &line, int row) {
        table->setCellWidget(row, kReturnQuantity,
                             _money(field_value(line.value("remaining_returnable_quantity", Json())), table));
        // The chosen text is posted unchanged as the disposition, so these entries are values the
        // server receives, not just labels. The first one is preselected.
        auto *disposition = new QComboBox(table);
        disposition->addItems({u"RETURN_TO_SUPPLIER"_s, u"SUPPLIER_PICKUP_PENDING"_s, u"SCRAP"_s,
                               u"REPLACEMENT_EXPECTED"_s, u"CREDIT_NOTE_EXPECTED"_s});
        table->setCellWidget(row, kDisposition, disposition);
      }))
    return;
  message->setText(u"%1 returnable line(s)."_s.arg(table->rowCount()));
}

Json PurchaseReturnDialog::payload() const {
  const Json &r = source_ ? *source_ : Json::object();
  const std::string why = reason->toPlainText().trimmed().toStdString();
  Json lines = Json::array();
  for (int row = 0; row < table->rowCount(); ++row) {
    const auto *quantity = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, kReturnQuantity));
    const auto *disposition = qobject_cast<const QComboBox *>(table->cellWidget(row, kDisposition));
    if (!quantity || !disposition || decimal_of(quantity).is_zero()) continue;
    const Json line = source_line(row);
    // A unit cost that is absent or null is posted as 0; the is_null() test on value() covers both
    // cases, so operator[] is reached only when the key exists. The one reason typed in the form
    // is repeated on every line.
    lines.push_back({{"grn_line_ref", line.value("reference", Json())},
                     {"product_ref", line.value("product_reference", Json())},
                     {"variant_ref", member_or_null(line, "variant_reference")},
                     {"unit_ref", line.value("unit_reference", Json())},
                     {"return_quantity", number_of(quantity)},
                     {"unit_cost", line.value("unit_cost", Json()).is_null() ? Json(0) : line["unit_cost"]},
                     {"return_reason", why},
                     {"disposition", disposition->currentText().toStdString()}});
  }
  Json out = Json::object();
  out["supplier_ref"] = r.value("supplier_reference", Json());
  out["company_ref"] = r.value("company_reference", Json());
  out["branch_ref"] = r.value("branch_reference", Json());
  // The form has no date field: a return carries the day on which the payload is built.
  out["return_date"] = iso_date(QDate::currentDate());
  out["grn_ref"] = source_key_.toStdString();
  // The location is optional here: save() does not ask for one.
  out["return_location_ref"] = picked_or_null(location->selected_key());
  out["reason"] = why;
  out["lines"] = std::move(lines);
  return out;
}

void PurchaseReturnDialog::save() {
  // Counts characters after trimming, so " ok " (2) is refused and "bad" (3) passes.
  if (reason->toPlainText().trimmed().size() < 3) {
    fail(u"Validation"_s, u"A return reason is required."_s);
    return;
  }
  if (!source_chosen()) return;
  run_post(u"Return not saved"_s,
           [this] { request(u"post"_s, u"purchasing/purchase-returns"_s, payload()); });
}
