/*
 * Loads a posted sale, lists the lines that can still go back and posts the quantities entered as
 * one return. load_source() keeps the sale in source_ and gives each listed line a quantity box in
 * the grid. payload() later walks the same grid rows, pairing each box with its line through
 * source_line(), so both must agree on the row numbers. The one reason and location of the form
 * are repeated on every line sent.
 */
#include "ui/dialogs/sales_return_dialog.h"

#include "services/sold_line.h"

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

// Both indexes count from 0 in the column list of the constructor and must move with it:
// remaining_returnable_quantity is the fourth entry and return_quantity the fifth.
constexpr int kRemainingColumn = 3;
constexpr int kReturnColumn = 4;

}  // namespace

SalesReturnDialog::SalesReturnDialog(LovService &lov_service, AreaService &area_service, QWidget *parent)
    : WorkflowDialog(u"Sales Return"_s, lov_service, area_service, parent) {
  // Only a posted sale has something to return; a held one was never sold.
  invoice =
      new PopupLov(u"Original sales invoice"_s, u"sales"_s, &lov, Json{{"status", "POSTED"}}, false, this);
  location = new PopupLov(u"Return location"_s, u"locations"_s, &lov, Json::object(), false, this);
  reason = _notes(this);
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
      kRemainingColumn,
      u"The earlier return was stored: the sale's returnable quantities now include it. It was not saved again."_s);
}

void SalesReturnDialog::load_source(const Json &item) {
  const QString key = picked_key(item);
  if (key.isEmpty()) {
    clear_source();
    message->setText(u"Select the source document."_s);
    return;
  }
  std::optional<Json> sale = read_source(member_path(u"sales"_s, key), u"Unable to load sale"_s);
  if (!sale) return;
  clear_source();
  // Lines with nothing left to return get no row, so a grid row is not an index into the sale's
  // lines. With remaining quantities 0, 2 and 5, rows 0 and 1 stand for the second and third line.
  for (const Json &line : array_member(*sale, "lines")) {
    if (!line.is_object() || decimal_value(line.value("remaining_returnable_quantity", Json())) <= Decimal())
      continue;
    // Two lines of one product differ by their variant, batch or serial numbers: the row names them.
    Json shown = line;
    // Only the copy gets the caption; the loaded sale keeps its own product value, and the copy
    // keeps the other members of the line.
    shown["product"] = sold_line::caption(line).toStdString();
    const int row =
        add_source_line(shown, {"product", "quantity", "returned_quantity", "remaining_returnable_quantity"});
    QDoubleSpinBox *quantity =
        _money(field_value(line.value("remaining_returnable_quantity", Json())), table);
    // The table takes ownership of the box, and payload() finds it again by this column.
    table->setCellWidget(row, kReturnColumn, quantity);
  }
  source_ = std::move(*sale);
  source_key_ = key;
  // A sale without returnable lines still becomes the chosen source; the message tells the user
  // why the grid is empty.
  message->setText(table->rowCount() ? u"Enter the quantities to return."_s
                                     : u"Nothing on this sale can be returned."_s);
}

Json SalesReturnDialog::payload() const {
  // With no sale loaded this binds to an empty object, so the lookups below yield null instead of
  // failing. The conditional makes a temporary copy, which the reference keeps alive to the end of
  // the method.
  const Json &sale = source_ ? *source_ : Json::object();
  const QString why = reason->toPlainText().trimmed();
  const Json location_ref = picked_or_null(location->selected_key());
  Json lines = Json::array();
  for (int row = 0; row < table->rowCount(); ++row) {
    const auto *quantity = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, kReturnColumn));
    // A box left at 0.00 means the line stays with the customer, so it is not sent.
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
  out["original_sale_ref"] = source_key_.toStdString();
  out["company_ref"] = sale.value("company_reference", Json());
  out["branch_ref"] = sale.value("branch_reference", Json());
  out["customer_ref"] = member_or_null(sale, "customer_reference");
  out["session_ref"] = member_or_null(sale, "session_reference");
  // The date is today by this computer's clock, taken when the payload is built.
  out["return_date"] = iso_date(QDate::currentDate());
  out["reason"] = why.toStdString();
  out["lines"] = std::move(lines);
  return out;
}

void SalesReturnDialog::save() {
  if (!source_chosen()) return;
  // payload() is called inside the posted action, so it reflects the entries as they are when the
  // request is made.
  run_post(u"Sales return not saved"_s, [this] { request(u"post"_s, u"sales-returns"_s, payload()); });
}
