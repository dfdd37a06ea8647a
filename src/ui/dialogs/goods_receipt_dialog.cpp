/*
 * Turns the open lines of a chosen purchase order into an editable grid and posts what was entered
 * as one goods receipt. Choosing an order runs load_source(), which fetches the order and its
 * lines, then builds one row of cell widgets per line. The widgets hold the entries until
 * payload() reads and checks them; the serial numbers live apart in serials_, indexed by grid row.
 * save() refuses to post while rows are shown without a source key, and otherwise posts the result
 * of payload().
 */
#include "ui/dialogs/goods_receipt_dialog.h"

#include "api/api_client.h"
#include "api/api_request_error.h"
#include "core/guarded.h"
#include "core/money.h"
#include "core/validation_error.h"
#include "services/area_service.h"
#include "services/lov_service.h"
#include "ui/dialogs/serial_entry_dialog.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/popup_lov.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

// A line that is no object, or one without the key, counts as false, so tracking has to be
// switched on explicitly.
bool flag(const Json &line, const char *key) { return line.is_object() && line.value(key, false) == true; }

}  // namespace

GoodsReceiptDialog::GoodsReceiptDialog(LovService &lov_service, AreaService &area_service, QWidget *parent)
    : WorkflowDialog(u"Goods Receipt Note from Purchase Order"_s, lov_service, area_service, parent) {
  const std::optional<QString> company = service.client.current_company_code();
  const std::optional<QString> branch = service.client.current_branch_code();
  // A missing company or branch goes into the lookup context as null, and the check below then
  // disables the picker. An empty code disables it too.
  Json context = Json::object();
  context["company_code"] = company ? Json(company->toStdString()) : Json();
  context["branch_code"] = branch ? Json(branch->toStdString()) : Json();
  purchase_order =
      new PopupLov(u"Approved / open purchase order"_s, u"purchase_orders"_s, &lov, context, false, this);
  if (!company || company->isEmpty() || !branch || branch->isEmpty()) {
    purchase_order->setEnabled(false);
    purchase_order->setToolTip(u"Select the current company and branch before choosing a purchase order."_s);
  }
  location = new PopupLov(u"Receiving location"_s, u"locations"_s, &lov, Json::object(), false, this);
  receipt_date = _date(this);
  delivery_note = new QLineEdit(this);
  delivery_note->setMaxLength(120);
  form->addRow(u"Purchase Order"_s, purchase_order);
  form->addRow(u"Receiving Location"_s, location);
  form->addRow(u"Receipt Date"_s, receipt_date);
  form->addRow(u"Supplier Delivery Note"_s, delivery_note);

  // The order of these pairs must match the Column enum, because cells are addressed by enum
  // value: "product" is column 0 and "serial_count" is column 13. A column added in one place
  // needs the same position in the other.
  const ColumnPairs columns{{u"product"_s, u"Product"_s},
                            {u"ordered_quantity"_s, u"Ordered"_s},
                            {u"received_quantity"_s, u"Previously Received"_s},
                            {u"remaining_quantity"_s, u"Remaining"_s},
                            {u"current_received_quantity"_s, u"Received"_s},
                            {u"accepted_quantity"_s, u"Accepted"_s},
                            {u"rejected_quantity"_s, u"Rejected"_s},
                            {u"rejection_reason"_s, u"Rejection Reason"_s},
                            {u"inspection_notes"_s, u"Disposition"_s},
                            {u"batch_number"_s, u"Batch Number"_s},
                            {u"manufacturing_date"_s, u"Manufacturing Date"_s},
                            {u"expiry_date"_s, u"Expiry Date"_s},
                            {u"serial_numbers"_s, u"Serial Entry"_s},
                            {u"serial_count"_s, u"Serial Count"_s}};
  set_columns(columns, u"product"_s);

  follow_source(purchase_order, [this](const Json &item) { load_source(item); });
  reread_after_unknown_outcome(
      Remaining,
      u"The earlier receipt was stored: the order's remaining quantities now include it. It was not saved again."_s);
}

// Both are cleared together because serials_ has one entry per grid row; entries left behind would
// be read as the serial numbers of the next order's lines.
void GoodsReceiptDialog::clear_source() {
  WorkflowDialog::clear_source();
  serials_.clear();
}

// The signal handlers look up their row by widget when they fire instead of remembering a number,
// so they act on the row the widget is in at that moment. The result is -1 when the widget is not
// in that column, and the callers then do nothing.
int GoodsReceiptDialog::row_of(const QWidget *cell, int column) const {
  for (int r = 0; r < table->rowCount(); ++r)
    if (table->cellWidget(r, column) == cell) return r;
  return -1;
}

void GoodsReceiptDialog::load_source(const Json &item) {
  const QString key = picked_key(item);
  if (key.isEmpty()) {
    clear_source();
    return;
  }
  // Both replies are fetched before the grid is touched, so a failure of the second request cannot
  // leave a half-loaded order.
  Json order, open;
  try {
    const QString path = member_path(u"purchasing/purchase-orders"_s, key);
    order = request(u"get"_s, path);
    open = request(u"get"_s, path + u"/open-lines"_s);
  } catch (const ApiRequestError &e) {
    // The lines already entered stay on screen, but they belong to the order loaded before, not to
    // the one now chosen: they are never posted under it.
    source_key_.clear();
    fail(u"Unable to load purchase order"_s, e.message());
    return;
  }
  clear_source();
  for (const Json &line : array_member(open, "items")) {
    // Entries that are no objects get no row, so the grid row can differ from the position in the
    // reply; the code below uses the row returned by add_source_line().
    if (!line.is_object()) continue;
    const int row =
        add_source_line(line, {"product", "ordered_quantity", "received_quantity", "remaining_quantity"});
    // Every row gets an entry, also when its product has no serial tracking, because serials()
    // uses at() and would throw for a row without one.
    serials_.emplace_back();
    const double remaining = field_value(line.value("remaining_quantity", Json()));
    for (int column : {int(Received), int(Accepted), int(Rejected)})
      table->setCellWidget(row, column, _money(remaining, table));
    table->setCellWidget(row, Reason, new QLineEdit(table));
    auto *disposition = new QComboBox(table);
    disposition->addItems({u"RETURN_TO_SUPPLIER"_s, u"QUARANTINE"_s, u"DAMAGED"_s, u"ACCEPT_WITH_NOTE"_s});
    // Nothing is rejected at first. The box shows RETURN_TO_SUPPLIER even while disabled, so
    // payload() sends its text only when there is a rejected quantity.
    disposition->setEnabled(false);
    table->setCellWidget(row, Disposition, disposition);
    auto *batch = new QLineEdit(table);
    batch->setMaxLength(60);
    batch->setEnabled(flag(line, "track_batch"));
    batch->setPlaceholderText(flag(line, "track_batch") ? u"Required"_s : u"Not applicable"_s);
    table->setCellWidget(row, Batch, batch);
    auto *made = _date(table);
    auto *expiry = _date(table);
    // A date editor always holds some date, so the expiry starts one year ahead of today. For
    // lines without expiry tracking both editors are disabled and payload() sends null for them.
    expiry->setDate(QDate::currentDate().addYears(1));
    made->setEnabled(flag(line, "track_expiry"));
    expiry->setEnabled(flag(line, "track_expiry"));
    table->setCellWidget(row, Manufactured, made);
    table->setCellWidget(row, Expiry, expiry);
    auto *serial_button = action_button(u"Enter Serials"_s, u"serials"_s, {}, false, table);
    serial_button->setEnabled(flag(line, "track_serial"));
    table->setCellWidget(row, SerialEntry, serial_button);
    table->setItem(row, SerialCount, value_item(Json("0")));

    auto *rejected = qobject_cast<QDoubleSpinBox *>(table->cellWidget(row, Rejected));
    connect(rejected, &QDoubleSpinBox::valueChanged, this,
            guarded([disposition](double value) { disposition->setEnabled(value > 0); }));
    auto *accepted = qobject_cast<QDoubleSpinBox *>(table->cellWidget(row, Accepted));
    // A new accepted quantity only refreshes the count shown; serial numbers already entered are
    // kept. With 3 numbers entered and accepted lowered to 2, the count stays 3 and payload()
    // refuses a serial-tracked line until the two agree.
    connect(accepted, &QDoubleSpinBox::valueChanged, this, guarded([this, accepted] {
              if (const int r = row_of(accepted, Accepted); r >= 0) refresh_serial_count(r);
            }));
    connect(serial_button, &QPushButton::clicked, this, guarded([this, serial_button] {
              if (const int r = row_of(serial_button, SerialEntry); r >= 0) enter_serials(r);
            }));
  }
  // payload() takes the supplier, company and branch references from source_ and the order
  // reference from source_key_, so both must describe the order whose rows were just built. A
  // reply that is no object becomes an empty one, which makes those references null.
  source_ = order.is_object() ? order : Json::object();
  source_key_ = key;
  message->setText(u"%1 open line(s). Partial receipts are supported."_s.arg(table->rowCount()));
}

void GoodsReceiptDialog::refresh_serial_count(int row) {
  if (QTableWidgetItem *count = table->item(row, SerialCount))
    count->setText(QString::number(serials(row).size()));
}

// An empty optional means the window was cancelled, which differs from an accepted window with an
// empty list.
std::optional<QStringList> GoodsReceiptDialog::_capture_serials(int required, const QStringList &existing) {
  SerialEntryDialog dialog(required, existing, this);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.values();
}

void GoodsReceiptDialog::enter_serials(int row) {
  const auto *accepted = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, Accepted));
  // payload() derives its expected count from the accepted quantity by the same conversion, so the
  // number asked for here is the number checked there. Changing one without the other would make
  // correct entries fail.
  const int required = static_cast<int>(decimal_of(accepted).to_integral().to_string().toLongLong());
  const std::optional<QStringList> captured = _capture_serials(required, serials(row));
  // Cancelling keeps the numbers entered earlier and leaves the button text as it was.
  if (!captured) return;
  serials_[static_cast<size_t>(row)] = *captured;
  if (auto *button = qobject_cast<QPushButton *>(table->cellWidget(row, SerialEntry)))
    button->setText(u"Serials (%1)"_s.arg(captured->size()));
  refresh_serial_count(row);
}

// Reads the rows from top to bottom and throws at the first failed check, so the result is a
// complete document or none. It changes nothing in the dialog and can be called again after a
// correction.
Json GoodsReceiptDialog::payload() const {
  // One branch is a temporary, so the expression yields a copy of the source; binding it to a
  // const reference keeps that copy alive until the method returns.
  const Json &order = source_ ? *source_ : Json::object();
  const Json location_ref = picked_or_null(location->selected_key());
  Json lines = Json::array();
  for (int row = 0; row < table->rowCount(); ++row) {
    const auto *received = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, Received));
    const auto *accepted = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, Accepted));
    const auto *rejected = qobject_cast<const QDoubleSpinBox *>(table->cellWidget(row, Rejected));
    // The received quantity decides whether a line takes part. At 0 the line is left out before
    // its checks, so a tracked product that was not delivered needs no batch or serial numbers.
    if (decimal_of(received).is_zero()) continue;
    const Json line = source_line(row);
    const QString product = QString::fromStdString(line.value("product", ""));
    // The sum is compared as decimals at four places, because a sum of doubles can miss by a tiny
    // amount: 0.1 + 0.2 is not exactly 0.3. Received 10 with accepted 7 and rejected 3 passes;
    // with rejected 2 it is refused.
    if ((decimal_of(accepted) + decimal_of(rejected)).quantize(-4) != decimal_of(received).quantize(-4))
      throw ValidationError(u"Accepted plus rejected quantity must equal received quantity."_s);
    const QString reason = qobject_cast<const QLineEdit *>(table->cellWidget(row, Reason))->text().trimmed();
    const bool has_rejects = !decimal_of(rejected).is_zero();
    if (has_rejects && reason.isEmpty())
      throw ValidationError(u"A rejection reason is required for rejected quantity."_s);
    const QString batch = qobject_cast<const QLineEdit *>(table->cellWidget(row, Batch))->text().trimmed();
    if (flag(line, "track_batch") && batch.isEmpty())
      throw ValidationError(u"%1 requires a batch number."_s.arg(product));
    // Only accepted units need serial numbers: with 10 received, 8 accepted and 2 rejected, a
    // tracked line must hold exactly 8.
    const qlonglong whole = decimal_of(accepted).to_integral().to_string().toLongLong();
    if (flag(line, "track_serial") && serials(row).size() != whole)
      throw ValidationError(u"%1 requires exactly %2 serial numbers."_s.arg(product).arg(whole));
    const bool expiry = flag(line, "track_expiry");
    const auto date_of = [&](int column) {
      return expiry ? Json(iso_date(qobject_cast<const QDateEdit *>(table->cellWidget(row, column))->date()))
                    : Json();
    };
    Json serial_list = Json::array();
    for (const QString &s : serials(row)) serial_list.push_back(s.toStdString());
    // The receiving location is repeated on each line as well as in the header. A missing or null
    // unit rate is sent as cost 0, while a missing reference is sent as null.
    lines.push_back({{"po_line_ref", line.value("reference", Json())},
                     {"product_ref", line.value("product_reference", Json())},
                     {"variant_ref", member_or_null(line, "variant_reference")},
                     {"unit_ref", line.value("unit_reference", Json())},
                     {"current_received_quantity", number_of(received)},
                     {"accepted_quantity", number_of(accepted)},
                     {"rejected_quantity", number_of(rejected)},
                     {"damaged_quantity", 0},
                     {"unit_cost", line.value("unit_rate", Json()).is_null() ? Json(0) : line["unit_rate"]},
                     {"batch_number", text_or_null(batch)},
                     {"manufacturing_date", date_of(Manufactured)},
                     {"expiry_date", date_of(Expiry)},
                     {"serial_numbers", serial_list},
                     {"destination_location_ref", location_ref},
                     {"rejection_reason", text_or_null(reason)},
                     {"inspection_notes",
                      has_rejects ? Json(qobject_cast<const QComboBox *>(table->cellWidget(row, Disposition))
                                             ->currentText()
                                             .toStdString())
                                  : Json()}});
  }
  // Reached with no lines when the grid is empty or each received quantity is 0.
  if (lines.empty()) throw ValidationError(u"Enter a received quantity for at least one open line."_s);
  const QString note = delivery_note->text().trimmed();
  Json out = Json::object();
  out["supplier_ref"] = order.value("supplier_reference", Json());
  out["company_ref"] = order.value("company_reference", Json());
  out["branch_ref"] = order.value("branch_reference", Json());
  // The order is identified by the key it was loaded under, not by a field of the reply.
  out["po_ref"] = source_key_.toStdString();
  out["receipt_date"] = iso_date(receipt_date->date());
  out["supplier_delivery_note"] = text_or_null(note);
  out["receiving_location_ref"] = location_ref;
  out["lines"] = std::move(lines);
  return out;
}

void GoodsReceiptDialog::save() {
  // Catches rows that stayed on screen after a failed load, whose key was cleared. An empty grid
  // passes this check and is refused by payload() instead, for having no lines.
  if (source_key_.isEmpty() && table->rowCount() > 0) {
    fail(u"Validation"_s, u"Select the source document."_s);
    return;
  }
  // A failed check is shown like a refused post, under the same title; nothing is posted.
  run_post(u"GRN not saved"_s, [this] { request(u"post"_s, u"purchasing/goods-receipts"_s, payload()); });
}
