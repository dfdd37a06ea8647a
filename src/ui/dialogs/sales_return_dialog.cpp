#include "ui/dialogs/sales_return_dialog.h"

#include "api/api_request_error.h"
#include "core/guarded.h"
#include "core/money.h"
#include "services/lov_service.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/table_helpers.h"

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
  QStringList headings;
  for (const auto &[key, heading] : columns) headings << heading;
  table->setColumnCount(static_cast<int>(headings.size()));
  table->setHorizontalHeaderLabels(headings);
  configure_data_table(table, columns, u"product"_s);

  connect(invoice, &LovLineEdit::selection_changed, this, guarded([this](const Json &item) { load_source(item); }));
  reread_after_unknown_outcome({[this] { return sale_key_; },
                                [this](const QString &key) { load_source(Json{{"key", key.toStdString()}}); },
                                kRemainingColumn,
                                u"The earlier return was stored: the sale's returnable quantities now include it. It was not saved again."_s});
}

void SalesReturnDialog::clear_source() {
  sale_.reset();
  sale_key_.clear();
  table->setRowCount(0);
}

void SalesReturnDialog::load_source(const Json &item) {
  const QString key = item.is_object() && item.contains("key") && item["key"].is_string()
                          ? QString::fromStdString(item["key"].get<std::string>())
                          : QString();
  if (key.isEmpty()) {
    clear_source();
    message->setText(u"Select the source document."_s);
    return;
  }
  Json sale;
  try {
    sale = request(u"get"_s, member_path(u"sales"_s, key));
  } catch (const ApiRequestError &e) {
    // The grid stays as it was, but it belongs to the sale loaded before: it is never posted against
    // the one now chosen.
    sale_key_.clear();
    fail(u"Unable to load sale"_s, e.message());
    return;
  }
  clear_source();
  if (!sale.is_object()) sale = Json::object();
  const Json lines = sale.contains("lines") && sale["lines"].is_array() ? sale["lines"] : Json::array();
  for (const Json &line : lines) {
    if (!line.is_object() || decimal_value(line.value("remaining_returnable_quantity", Json())) <= Decimal()) continue;
    const int row = table->rowCount();
    table->insertRow(row);
    QTableWidgetItem *product = value_item(line.value("product", Json()));
    product->setData(Qt::UserRole, QString::fromStdString(line.dump()));
    table->setItem(row, 0, product);
    table->setItem(row, 1, value_item(line.value("quantity", Json())));
    table->setItem(row, 2, value_item(line.value("returned_quantity", Json())));
    table->setItem(row, kRemainingColumn, value_item(line.value("remaining_returnable_quantity", Json())));
    QDoubleSpinBox *quantity = _money(field_value(line.value("remaining_returnable_quantity", Json())), table);
    table->setCellWidget(row, kReturnColumn, quantity);
  }
  sale_ = std::move(sale);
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
    const Json line = Json::parse(table->item(row, 0)->data(Qt::UserRole).toString().toStdString());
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
  if (!sale_ || sale_key_.isEmpty()) {
    fail(u"Validation"_s, u"Select the source document."_s);
    return;
  }
  run_post(u"Sales return not saved"_s, [this] { request(u"post"_s, u"sales-returns"_s, payload()); });
}
