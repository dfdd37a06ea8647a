#include "ui/dialogs/sales_return_dialog.h"

#include "core/money.h"
#include "services/lov_service.h"
#include "ui/widgets/popup_lov.h"

#include <QDate>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRemainingColumn = 3;
constexpr int kReturnColumn = 4;

Json return_text_or_null(const Json &record, const char *key) {
  if (!record.is_object() || !record.contains(key)) return nullptr;
  const Json &v = record[key];
  if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return nullptr;
  return v;
}

}  // namespace

SalesReturnDialog::SalesReturnDialog(LovService &lov_service, AreaService &area_service, QWidget *parent)
    : _WorkflowDialog(u"Sales Return"_s, lov_service, area_service, parent) {
  // Only a posted sale has something to return; a held one was never sold.
  invoice = new PopupLov(u"Original sales invoice"_s, u"sales"_s, &lov, Json{{"status", "POSTED"}}, false, this);
  location = new PopupLov(u"Return location"_s, u"locations"_s, &lov, Json::object(), false, this);
  reason = new QPlainTextEdit(this);
  reason->setMaximumHeight(80);
  form->addRow(u"Original Invoice"_s, invoice);
  form->addRow(u"Return Location"_s, location);
  form->addRow(u"Reason"_s, reason);

  const ColumnPairs columns{{u"product"_s, u"Product"_s},
                            {u"quantity"_s, u"Sold"_s},
                            {u"returned_quantity"_s, u"Previously Returned"_s},
                            {u"remaining_returnable_quantity"_s, u"Returnable"_s},
                            {u"return_quantity"_s, u"Return Quantity"_s}};
  set_columns(columns, u"product"_s);

  follow_source(invoice, [this](const Json &item) { load_source(item); });
  reread_after_unknown_outcome(
      [this] { return sale_key_; }, kRemainingColumn,
      u"The earlier return was stored: the sale's returnable quantities now include it. It was not saved again."_s);
}

void SalesReturnDialog::clear_source() {
  sale_.reset();
  sale_key_.clear();
  table->setRowCount(0);
}

void SalesReturnDialog::load_source(const Json &item) {
  const QString key = picked_key(item);
  if (key.isEmpty()) {
    clear_source();
    message->setText(u"Select the source document."_s);
    return;
  }
  std::optional<Json> sale = read_source(member_path(u"sales"_s, key), sale_key_, u"Unable to load sale"_s);
  if (!sale) return;
  clear_source();
  const Json lines =
      sale->contains("lines") && (*sale)["lines"].is_array() ? (*sale)["lines"] : Json::array();
  for (const Json &line : lines) {
    if (!line.is_object() || decimal_value(line.value("remaining_returnable_quantity", Json())) <= Decimal()) continue;
    const int row =
        add_source_line(line, {"product", "quantity", "returned_quantity", "remaining_returnable_quantity"});
    QDoubleSpinBox *quantity = _money(field_value(line.value("remaining_returnable_quantity", Json())), table);
    table->setCellWidget(row, kReturnColumn, quantity);
  }
  sale_ = std::move(*sale);
  sale_key_ = key;
  message->setText(table->rowCount() ? u"Enter the quantities to return."_s : u"Nothing on this sale can be returned."_s);
}

Json SalesReturnDialog::payload() const {
  const Json &sale = sale_ ? *sale_ : Json::object();
  const QString why = reason->toPlainText().trimmed();
  const Json location_ref = location->selected_key() ? Json(location->selected_key()->toStdString()) : Json();
  Json lines = Json::array();
  for (int row = 0; row < table->rowCount(); ++row) {
    const auto *quantity = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, kReturnColumn));
    if (!quantity || currency(QString::number(quantity->value(), 'f', 2)).is_zero()) continue;
    const Json line = source_line(row);
    lines.push_back({{"sale_line_ref", line.value("reference", Json())},
                     {"quantity", number_of(quantity)},
                     {"restock", true},
                     {"restock_location_ref", location_ref},
                     {"condition", "SALEABLE"},
                     {"reason", why.toStdString()}});
  }
  Json out = Json::object();
  out["original_sale_ref"] = sale_key_.toStdString();
  out["company_ref"] = sale.value("company_reference", Json());
  out["branch_ref"] = sale.value("branch_reference", Json());
  out["customer_ref"] = return_text_or_null(sale, "customer_reference");
  out["session_ref"] = return_text_or_null(sale, "session_reference");
  out["return_date"] = QDate::currentDate().toString(u"yyyy-MM-dd"_s).toStdString();
  out["reason"] = why.toStdString();
  out["lines"] = std::move(lines);
  return out;
}

void SalesReturnDialog::save() {
  if (!source_chosen(sale_ && !sale_key_.isEmpty())) return;
  run_post(u"Sales return not saved"_s, [this] { request(u"post"_s, u"sales-returns"_s, payload()); });
}
