#include "ui/dialogs/supplier_invoice_dialog.h"

#include "api/api_request_error.h"
#include "core/guarded.h"
#include "core/money.h"
#include "services/lov_service.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/table_helpers.h"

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

QString key_of(const Json &item) {
  return item.is_object() && item.contains("key") && item["key"].is_string()
             ? QString::fromStdString(item["key"].get<std::string>())
             : QString();
}

Decimal invoice_field_decimal(const QDoubleSpinBox *field) { return Decimal::parse(QString::number(field->value(), 'f', 2)); }

Json invoice_or_null(const Json &record, const char *key) {
  const Json v = record.is_object() ? record.value(key, Json()) : Json();
  return v.is_string() && v.get<std::string>().empty() ? Json() : v;
}

void set_columns(QTableWidget *table, const ColumnPairs &columns) {
  QStringList headings;
  for (const auto &[key, heading] : columns) headings << heading;
  table->setColumnCount(static_cast<int>(headings.size()));
  table->setHorizontalHeaderLabels(headings);
  configure_data_table(table, columns, u"product"_s);
}

// The receipt's lines whose `key` quantity is above 0; a failure is shown and gives nothing.
std::optional<Json> load_receipt(_WorkflowDialog &dialog, const QString &key) {
  try {
    Json receipt = dialog.request(u"get"_s, _WorkflowDialog::member_path(u"purchasing/goods-receipts"_s, key));
    return receipt.is_object() ? receipt : Json::object();
  } catch (const ApiRequestError &e) {
    dialog.fail(u"Unable to load GRN"_s, e.message());
    return std::nullopt;
  }
}

Json line_record(const QTableWidget *table, int row) {
  return Json::parse(table->item(row, 0)->data(Qt::UserRole).toString().toStdString());
}

constexpr int kInvoiceQuantity = 4, kInvoiceRate = 5, kInvoiceTotal = 6;
constexpr int kReturnQuantity = 4, kDisposition = 5;

}  // namespace

SupplierInvoiceDialog::SupplierInvoiceDialog(LovService &lov_service, AreaService &area_service, QWidget *parent)
    : _WorkflowDialog(u"Supplier Invoice from GRN"_s, lov_service, area_service, parent) {
  receipt = new PopupLov(u"Eligible goods receipt"_s, u"goods_receipts"_s, &lov, Json::object(), false, this);
  invoice_number = new QLineEdit(this);
  invoice_number->setMaxLength(80);
  invoice_date = _date(this);
  due_date = _date(this);
  form->addRow(u"Goods Receipt"_s, receipt);
  form->addRow(u"Supplier Invoice Number"_s, invoice_number);
  form->addRow(u"Invoice Date"_s, invoice_date);
  form->addRow(u"Due Date"_s, due_date);
  set_columns(table, {{u"product"_s, u"Product"_s},
                      {u"accepted_quantity"_s, u"Received"_s},
                      {u"invoiced_quantity"_s, u"Previously Invoiced"_s},
                      {u"remaining_invoice_quantity"_s, u"Invoiceable"_s},
                      {u"quantity"_s, u"Quantity"_s},
                      {u"rate"_s, u"Rate"_s},
                      {u"line_total"_s, u"Line Total"_s}});
  connect(receipt, &LovLineEdit::selection_changed, this, guarded([this](const Json &item) { load_source(item); }));
  reread_after_unknown_outcome({[this] { return receipt_key_; },
                                [this](const QString &key) { load_source(Json{{"key", key.toStdString()}}); },
                                3,
                                u"The earlier invoice was stored: the receipt's invoiceable quantities now include it. It was not saved again."_s});
}

void SupplierInvoiceDialog::clear_source() {
  receipt_.reset();
  receipt_key_.clear();
  table->setRowCount(0);
}

void SupplierInvoiceDialog::update_line_total(int row) {
  const auto *quantity = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, kInvoiceQuantity));
  const auto *rate = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, kInvoiceRate));
  if (!quantity || !rate || !table->item(row, kInvoiceTotal)) return;
  const QString total = currency(invoice_field_decimal(quantity) * invoice_field_decimal(rate)).to_string();
  table->item(row, kInvoiceTotal)->setText(total);
  table->item(row, kInvoiceTotal)->setToolTip(total);
}

void SupplierInvoiceDialog::load_source(const Json &item) {
  const QString key = key_of(item);
  if (key.isEmpty()) {
    clear_source();
    return;
  }
  // Whatever the answer, the lines of the receipt chosen before leave the screen first.
  clear_source();
  std::optional<Json> loaded = load_receipt(*this, key);
  if (!loaded) return;
  const Json lines = loaded->contains("lines") && (*loaded)["lines"].is_array() ? (*loaded)["lines"] : Json::array();
  for (const Json &line : lines) {
    if (!line.is_object() || decimal_value(line.value("remaining_invoice_quantity", Json())) <= Decimal()) continue;
    const int row = table->rowCount();
    table->insertRow(row);
    QTableWidgetItem *product = value_item(line.value("product", Json()));
    product->setData(Qt::UserRole, QString::fromStdString(line.dump()));
    table->setItem(row, 0, product);
    table->setItem(row, 1, value_item(line.value("accepted_quantity", Json())));
    table->setItem(row, 2, value_item(line.value("invoiced_quantity", Json())));
    table->setItem(row, 3, value_item(line.value("remaining_invoice_quantity", Json())));
    const double invoiceable = field_value(line.value("remaining_invoice_quantity", Json()));
    QDoubleSpinBox *quantity = _money(invoiceable, table);
    quantity->setValue(invoiceable);
    QDoubleSpinBox *rate = _money(999999999.99, table);
    rate->setValue(field_value(line.value("unit_cost", Json())));
    table->setCellWidget(row, kInvoiceQuantity, quantity);
    table->setCellWidget(row, kInvoiceRate, rate);
    // The loaded quantity times the loaded rate; the server prices the posted lines itself.
    table->setItem(row, kInvoiceTotal, value_item(Json("0")));
    update_line_total(row);
  }
  receipt_ = std::move(*loaded);
  receipt_key_ = key;
  message->setText(u"%1 invoiceable line(s)."_s.arg(table->rowCount()));
}

Json SupplierInvoiceDialog::payload() const {
  const Json &r = receipt_ ? *receipt_ : Json::object();
  const QString date = invoice_date->date().toString(u"yyyy-MM-dd"_s);
  Json lines = Json::array();
  for (int row = 0; row < table->rowCount(); ++row) {
    const auto *quantity = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, kInvoiceQuantity));
    const auto *rate = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, kInvoiceRate));
    if (!quantity || !rate || invoice_field_decimal(quantity).is_zero()) continue;
    const Json line = line_record(table, row);
    lines.push_back({{"grn_line_ref", line.value("reference", Json())},
                     {"product_ref", line.value("product_reference", Json())},
                     {"variant_ref", invoice_or_null(line, "variant_reference")},
                     {"description", line.contains("product") ? line["product"] : Json("Goods received")},
                     {"unit_ref", line.value("unit_reference", Json())},
                     {"quantity", number_of(quantity)},
                     {"rate", number_of(rate)},
                     {"discount_amount", 0},
                     {"tax_amount", 0}});
  }
  Json out = Json::object();
  out["supplier_invoice_number"] = invoice_number->text().trimmed().toStdString();
  out["supplier_invoice_date"] = date.toStdString();
  out["posting_date"] = date.toStdString();
  out["supplier_ref"] = r.value("supplier_reference", Json());
  out["company_ref"] = r.value("company_reference", Json());
  out["branch_ref"] = r.value("branch_reference", Json());
  out["currency_code"] = "PKR";
  out["exchange_rate"] = 1;
  out["po_ref"] = invoice_or_null(r, "po_reference");
  out["grn_refs"] = Json::array({receipt_key_.toStdString()});
  out["due_date"] = due_date->date().toString(u"yyyy-MM-dd"_s).toStdString();
  out["lines"] = std::move(lines);
  return out;
}

void SupplierInvoiceDialog::save() {
  if (invoice_number->text().trimmed().isEmpty()) {
    fail(u"Validation"_s, u"Supplier invoice number is required."_s);
    return;
  }
  if (!receipt_ || receipt_key_.isEmpty()) {
    fail(u"Validation"_s, u"Select the source document."_s);
    return;
  }
  run_post(u"Invoice not saved"_s, [this] { request(u"post"_s, u"payables/invoices"_s, payload()); });
}

PurchaseReturnDialog::PurchaseReturnDialog(LovService &lov_service, AreaService &area_service, QWidget *parent)
    : _WorkflowDialog(u"Purchase Return"_s, lov_service, area_service, parent) {
  receipt = new PopupLov(u"Source goods receipt"_s, u"goods_receipts"_s, &lov, Json::object(), false, this);
  location = new PopupLov(u"Source location"_s, u"locations"_s, &lov, Json::object(), false, this);
  reason = new QPlainTextEdit(this);
  reason->setMaximumHeight(80);
  form->addRow(u"Goods Receipt"_s, receipt);
  form->addRow(u"Source Location"_s, location);
  form->addRow(u"Reason"_s, reason);
  set_columns(table, {{u"product"_s, u"Product"_s},
                      {u"accepted_quantity"_s, u"Received"_s},
                      {u"returned_quantity"_s, u"Previously Returned"_s},
                      {u"remaining_returnable_quantity"_s, u"Returnable"_s},
                      {u"return_quantity"_s, u"Return Quantity"_s},
                      {u"disposition"_s, u"Disposition"_s}});
  connect(receipt, &LovLineEdit::selection_changed, this, guarded([this](const Json &item) { load_source(item); }));
  reread_after_unknown_outcome({[this] { return receipt_key_; },
                                [this](const QString &key) { load_source(Json{{"key", key.toStdString()}}); },
                                3,
                                u"The earlier return was stored: the receipt's returnable quantities now include it. It was not saved again."_s});
}

void PurchaseReturnDialog::clear_source() {
  receipt_.reset();
  receipt_key_.clear();
  table->setRowCount(0);
}

void PurchaseReturnDialog::load_source(const Json &item) {
  const QString key = key_of(item);
  if (key.isEmpty()) {
    clear_source();
    return;
  }
  // Whatever the answer, the lines of the receipt chosen before leave the screen first.
  clear_source();
  std::optional<Json> loaded = load_receipt(*this, key);
  if (!loaded) return;
  const Json lines = loaded->contains("lines") && (*loaded)["lines"].is_array() ? (*loaded)["lines"] : Json::array();
  for (const Json &line : lines) {
    if (!line.is_object() || decimal_value(line.value("remaining_returnable_quantity", Json())) <= Decimal()) continue;
    const int row = table->rowCount();
    table->insertRow(row);
    QTableWidgetItem *product = value_item(line.value("product", Json()));
    product->setData(Qt::UserRole, QString::fromStdString(line.dump()));
    table->setItem(row, 0, product);
    table->setItem(row, 1, value_item(line.value("accepted_quantity", Json())));
    table->setItem(row, 2, value_item(line.value("returned_quantity", Json())));
    table->setItem(row, 3, value_item(line.value("remaining_returnable_quantity", Json())));
    table->setCellWidget(row, kReturnQuantity,
                         _money(field_value(line.value("remaining_returnable_quantity", Json())), table));
    auto *disposition = new QComboBox(table);
    disposition->addItems({u"RETURN_TO_SUPPLIER"_s, u"SUPPLIER_PICKUP_PENDING"_s, u"SCRAP"_s, u"REPLACEMENT_EXPECTED"_s,
                           u"CREDIT_NOTE_EXPECTED"_s});
    table->setCellWidget(row, kDisposition, disposition);
  }
  receipt_ = std::move(*loaded);
  receipt_key_ = key;
  message->setText(u"%1 returnable line(s)."_s.arg(table->rowCount()));
}

Json PurchaseReturnDialog::payload() const {
  const Json &r = receipt_ ? *receipt_ : Json::object();
  const std::string why = reason->toPlainText().trimmed().toStdString();
  Json lines = Json::array();
  for (int row = 0; row < table->rowCount(); ++row) {
    const auto *quantity = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, kReturnQuantity));
    const auto *disposition = qobject_cast<const QComboBox *>(table->cellWidget(row, kDisposition));
    if (!quantity || !disposition || invoice_field_decimal(quantity).is_zero()) continue;
    const Json line = line_record(table, row);
    lines.push_back({{"grn_line_ref", line.value("reference", Json())},
                     {"product_ref", line.value("product_reference", Json())},
                     {"variant_ref", invoice_or_null(line, "variant_reference")},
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
  out["return_date"] = QDate::currentDate().toString(u"yyyy-MM-dd"_s).toStdString();
  out["grn_ref"] = receipt_key_.toStdString();
  out["return_location_ref"] = location->selected_key() ? Json(location->selected_key()->toStdString()) : Json();
  out["reason"] = why;
  out["lines"] = std::move(lines);
  return out;
}

void PurchaseReturnDialog::save() {
  if (reason->toPlainText().trimmed().size() < 3) {
    fail(u"Validation"_s, u"A return reason is required."_s);
    return;
  }
  if (!receipt_ || receipt_key_.isEmpty()) {
    fail(u"Validation"_s, u"Select the source document."_s);
    return;
  }
  run_post(u"Return not saved"_s, [this] { request(u"post"_s, u"purchasing/purchase-returns"_s, payload()); });
}
