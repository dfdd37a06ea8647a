// The sale's own road: the sale document, holding and resuming on the server, completing in the
// background with a key that survives retries, cancelling and starting the next sale.
#include "api/api_client.h"
#include "api/api_errors.h"
#include "api/api_request_error.h"
#include "core/money.h"
#include "services/loaded_record.h"
#include "services/pos_totals.h"
#include "services/sales_pos_service.h"
#include "services/sold_line.h"
#include "ui/pages/sales/pos_checkout.h"
#include "ui/pages/sales/sales_screens.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/popup_lov.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <mutex>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// What a completion hands back before it reports: the created sale's reference, and whether the server
// now holds the body the screen sent. Written on the pool thread, read on the UI thread in the report.
struct PostingState {
  std::mutex mutex;
  std::optional<QString> reference;
  bool stored = false;
  bool unknown = false;  // the failure leaves open whether the server holds the sale posted
  Json posted;           // the completed sale, handed over whole rather than copied through the report
};

// The text the cashier is told when the server may hold the sale but did not show it: the keyed
// re-send is safe, the server completes a sale once.
QString sale_not_confirmed(const QString &first) {
  return first + u" The cart is kept: Complete Sale asks again, and the sale is posted only once."_s;
}

[[noreturn]] void raise_sale_unknown(const QString &first) {
  throw ApiRequestError(sale_not_confirmed(first), std::nullopt, Json::array(), true);
}

Json sale_text_or_null(const QString &text) { return text.isEmpty() ? Json() : Json(text.toStdString()); }

Json member_or(const Json &record, const char *key, const Json &fallback) {
  return record.is_object() && record.contains(key) && !record[key].is_null() ? record[key] : fallback;
}

// The sale as the server holds it when it is completed (status "POSTED"); none otherwise or when it
// cannot be read (`read` then says which).
std::optional<Json> completed_sale(SalesPosService &svc, const QString &reference, bool *read = nullptr) {
  try {
    const Json sale = svc.detail(u"sales"_s, reference);
    const bool ours = sale.is_object() && PosCheckout::text_of(sale.value("reference", Json())) == reference;
    if (read) *read = ours;
    if (ours && is_posted_sale(sale, reference)) return sale;
  } catch (const ApiRequestError &) {
  }
  return std::nullopt;
}

// The background part of a completion. With a reference the stored sale is brought in line with `body`
// first when `patch` says so (PATCH without the key), then completed; without one the sale is created
// with `body_with_key` and its reference written to `posting` before the completion request.
Json post_checkout(SalesPosService &svc, const Json &body_with_key, const Json &body, bool patch,
                   PostingState &posting) {
  std::optional<QString> reference;
  {
    const std::lock_guard lock(posting.mutex);
    reference = posting.reference;
  }
  if (reference) {
    if (patch) {
      svc.update(u"sales"_s, *reference, body);
      const std::lock_guard lock(posting.mutex);
      posting.stored = true;
    }
  } else {
    const Json created = svc.create(u"sales"_s, body_with_key);
    const QString created_ref =
        created.is_object() ? PosCheckout::text_of(created.value("reference", Json())) : QString();
    // The create went with the sale's key: sending it again finds what this one stored, if anything.
    if (created_ref.isEmpty()) raise_sale_unknown(u"The server did not return the created sale."_s);
    const std::lock_guard lock(posting.mutex);
    posting.reference = created_ref;
    posting.stored = true;
    reference = created_ref;
  }
  Json posted;
  try {
    posted = svc.checkout(*reference);
  } catch (const ApiRequestError &error) {
    // A refusal is an answer and stands, but for a conflict: the completion went again (the transfer
    // library repeats it when a kept-alive connection dies) and found the sale already posted.
    if (error.status_code() == 409)
      if (std::optional<Json> sale = completed_sale(svc, *reference)) return *sale;
    if (!error.outcome_unknown()) throw;
    // Sent and not answered whole: the server may have completed the sale all the same.
    bool read = false;
    if (std::optional<Json> sale = completed_sale(svc, *reference, &read)) return *sale;
    // The sale was read back and is not completed: the outcome is known, and completing it again is safe.
    if (read) throw ApiRequestError(api_errors::not_completed_message());
    raise_sale_unknown(u"The server did not confirm the sale."_s);
  }
  // Only this sale, posted with its number, is the posted sale; any other answer is checked on the server.
  if (is_posted_sale(posted, *reference)) return posted;
  bool read = false;
  if (std::optional<Json> sale = completed_sale(svc, *reference, &read)) return *sale;
  if (read) throw ApiRequestError(api_errors::not_completed_message());
  raise_sale_unknown(u"The server did not confirm the sale."_s);
}

}  // namespace

bool PosCheckout::_sale_locked() {
  if (!_checkout_in_progress && !(_receipt_in_progress && _receipt_after_sale)) return false;
  product_message->setText(u"The sale is being posted. Wait for it to finish."_s);
  return true;
}

bool PosCheckout::_require_context(const QString &title) {
  const bool has_terminal = _selection(terminal).has_value();
  if (has_terminal && _selection(session)) return true;
  if (!simple_mode)
    warn(title, u"Select a terminal and an open POS session."_s);
  else
    warn(title, has_terminal ? u"Open the counter before starting a sale."_s
                             : u"Please select or add a terminal first."_s);
  return false;
}

Json PosCheckout::payload() {
  recalculate();
  payment_values = _inline_payment_values();
  return _sale_document();
}

Json PosCheckout::_sale_document() {
  Json lines = Json::array();
  for (const CartLine &line : _cart_lines) {
    // The sale lines are the parts the cart drew this line from, figure for figure.
    for (SaleLinePart &part : PosTotals::sale_line_parts(line)) {
      Json out = Json::object();
      out["product_ref"] = line.value("product_reference", Json(""));
      out["variant_ref"] = line.value("variant_reference", Json());
      out["barcode"] = sale_text_or_null(text_of(line.value("barcode", Json())));
      out["unit_ref"] = line.value("unit_reference", Json(""));
      out["quantity"] = part.quantity.to_json();
      out["unit_price"] = decimal_value(line.value("unit_price", Json())).to_json();
      out["discount_type"] = line.value("discount_type", Json("FIXED"));
      out["discount_amount"] = part.discount.to_json();
      out["tax_mode"] = line.value("tax_mode", Json("EXCLUSIVE"));
      out["tax_code"] = line.value("tax_code", Json());
      out["tax_rate"] = decimal_value(line.value("tax_rate", Json())).to_json();
      out["batch_number"] = std::move(part.batch_number);
      out["serial_numbers"] = std::move(part.serial_numbers);
      out["location_ref"] = line.value("location_reference", Json());
      out["price_override_reason"] = line.value("price_override_reason", Json());
      lines.push_back(std::move(out));
    }
  }
  Json body = Json::object();
  body["terminal_ref"] = _selection(terminal).value_or(QString()).toStdString();
  body["session_ref"] = _selection(session).value_or(QString()).toStdString();
  body["customer_ref"] = _selection(customer) ? Json(_selection(customer)->toStdString()) : Json();
  body["currency_code"] = "PKR";
  body["exchange_rate"] = "1";
  body["invoice_discount"] = "0";
  body["rounding_amount"] = "0";
  body["lines"] = std::move(lines);
  body["payments"] = payment_values.value("payments", Json::array());
  body["credit_amount"] = payment_values.value("credit_amount", Json("0"));
  return body;
}

void PosCheckout::new_sale(bool preserve_status) {
  if (_sale_locked()) return;
  ++_sale_generation;
  current_sale_reference.reset();
  _server_sale_no.clear();
  _cart_lines.clear();
  cart->setRowCount(0);
  _checkout_key.reset();
  _key_payload.reset();
  _server_payload.reset();
  // A new sale looks every code up afresh.
  _barcode_cache.clear();
  payment_values = Json{{"payments", Json::array()}, {"credit_amount", "0"}};
  recalculate();
  // A spin box repaints on every setValue, its value changed or not: one that shows 0 already is left.
  for (QDoubleSpinBox *field : {tendered, credit_amount})
    if (field->value() != 0 || field->cleanText() != field->textFromValue(0)) field->setValue(0);
  split_payments->setRowCount(0);
  split_payments->hide();
  remove_payment_button->hide();
  _refresh_inline_payment();
  product_search->setFocus(Qt::OtherFocusReason);
  if (!preserve_status) product_message->setText(u"Ready for the next sale."_s);
  if (std::exchange(_stock_moved, false)) _refresh_product_stock();
}

void PosCheckout::cancel_sale() {
  if (_sale_locked()) return;
  if (!current_sale_reference) {
    if (ask(u"Cancel Sale"_s, u"Clear the current unposted cart?"_s)) new_sale();
    return;
  }
  // A sale taken over from the server is not dropped there as a draft no screen offers again: it goes
  // back to the held sales as the server holds it.
  if (!ask(u"Cancel Sale"_s,
           u"Clear the current unposted cart? %1 goes back to the held sales."_s.arg(_server_sale_words())))
    return;
  if (_return_to_held(u"Cancel Sale"_s)) new_sale();
}

void PosCheckout::start_new_sale() {
  if (_sale_locked()) return;
  if (!current_sale_reference || _cart_lines.empty()) {
    new_sale();
    return;
  }
  // The sale on the screen is one the server holds, not completed: it is held again, never dropped.
  if (ask(u"New Sale"_s, u"%1 is not completed. Hold it and start a new sale?"_s.arg(_server_sale_words())))
    hold_sale();
}

QString PosCheckout::_server_sale_words() const {
  return _server_sale_no.isEmpty() ? u"The sale"_s : u"Sale "_s + _server_sale_no;
}

bool PosCheckout::_return_to_held(const QString &title) {
  try {
    service->action(u"sales"_s, *current_sale_reference, u"hold"_s, Json::object());
  } catch (const ApiRequestError &error) {
    warn(title, error.message());
    return false;
  }
  return true;
}

bool PosCheckout::_sale_ready(const QString &title) {
  if (_cart_lines.empty()) {
    warn(title, u"Add at least one product."_s);
    return false;
  }
  if (!_require_context(title)) return false;
  if (const QString problem = _tracking_problem(); !problem.isEmpty()) {
    warn(title, problem);
    return false;
  }
  return true;
}

void PosCheckout::checkout() {
  // A second press, or one while the posted sale's receipt is still being made, starts nothing; the
  // cart still shows the posted sale then, so the cashier is told why.
  if (_checkout_in_progress) return;
  if (_receipt_in_progress && _receipt_after_sale) {
    product_message->setText(
        u"The receipt of the last sale is still being prepared. The next sale starts when it is done."_s);
    return;
  }
  if (!_sale_ready(u"Checkout"_s)) return;
  recalculate();
  if (!validate_tender()) return;
  start_posting();
}

Json PosCheckout::keyed(const std::shared_ptr<const Json> &body) {
  if (_checkout_key && !current_sale_reference && _key_payload && *_key_payload != *body)
    _checkout_key.reset();
  if (!_checkout_key) _checkout_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
  Json body_with_key = *body;
  body_with_key["idempotency_key"] = _checkout_key->toStdString();
  if (!current_sale_reference) _key_payload = body;
  return body_with_key;
}

void PosCheckout::start_posting() {
  _checkout_in_progress = true;
  auto busy = std::make_shared<BusyButtons>(QList<QPushButton *>{checkout_button}, u"Posting sale…"_s,
                                            BusyButtons::Ready::Now, BusyButtons::Runs::OnWorker);
  // The sale document is made once, from the cart and tender the press has just figured and checked;
  // the worker, its report and the key's record share it.
  const auto body = std::make_shared<const Json>(_sale_document());
  // The key stays for every retry of the same sale. Only when the cart changed after a create whose
  // outcome is unknown is a fresh key taken: the server refuses a key reused for another body, and the
  // draft an earlier attempt may have left is never completed.
  const auto body_with_key = std::make_shared<const Json>(keyed(body));
  const bool patch = current_sale_reference && (!_server_payload || *_server_payload != *body);

  auto posting = std::make_shared<PostingState>();
  posting->reference = current_sale_reference;
  const int generation = _sale_generation;
  // Whatever the report, the screen learns the reference the server gave and what it now holds.
  const auto adopt = [this, posting, body, generation, busy] {
    _checkout_in_progress = false;
    busy->release();
    if (generation != _sale_generation) return false;
    const std::lock_guard lock(posting->mutex);
    if (posting->reference) current_sale_reference = posting->reference;
    if (posting->stored) _server_payload = body;
    _checkout_unknown = posting->unknown;
    return true;
  };
  ApiClient *client = &service->client;
  run_worker(
      this, _workers,
      [client, body_with_key, body, patch, posting] {
        SalesPosService svc(*client);
        try {
          Json posted = post_checkout(svc, *body_with_key, *body, patch, *posting);
          const std::lock_guard lock(posting->mutex);
          posting->posted = std::move(posted);
        } catch (const ApiRequestError &error) {
          const std::lock_guard lock(posting->mutex);
          posting->unknown = error.outcome_unknown();
          throw;
        }
      },
      [this, adopt, posting](const QVariant &) {
        if (!adopt()) return;
        Json posted;
        {
          const std::lock_guard lock(posting->mutex);
          posted = std::move(posting->posted);
        }
        _checkout_finished(std::move(posted));
      },
      [this, adopt](const QString &message) {
        if (adopt()) _checkout_failed(message);
      });
}

void PosCheckout::_checkout_finished(Json posted_sale) {
  const Json &sale = _last_posted_sale.emplace(std::move(posted_sale));
  _stock_moved = true;
  product_message->setText(
      u"Invoice %1 posted successfully."_s.arg(text_of(member_or(sale, "invoice_no", Json()))));
  _hand_off_receipt(sale);
}

void PosCheckout::_checkout_failed(const QString &message) {
  if (std::exchange(_checkout_unknown, false)) {
    product_message->setText(message);
    return warn(u"Not confirmed"_s, message);
  }
  warn(u"Checkout"_s, message);
  // The refusal may be the session's (closed meanwhile): the counter is read again.
  refresh_counter_status(true);
}

void PosCheckout::hold_sale() {
  if (_sale_locked()) return;
  if (!_sale_ready(u"Hold Sale"_s)) return;
  // A second click queued while the requests held the window reaches the button disabled.
  const BusyButtons busy({hold_button}, {}, BusyButtons::Ready::Later);
  const auto body = std::make_shared<const Json>(payload());
  QString sale_no;
  try {
    const PressBound press;  // the create and the hold together
    QString reference;
    if (current_sale_reference) {
      // A sale already on the server is held again under its own reference: one basket, one sale.
      const Json updated = service->update(u"sales"_s, *current_sale_reference, *body);
      reference = *current_sale_reference;
      sale_no = text_of(member_or(updated, "sale_no", Json()));
    } else {
      // The create carries the sale's key, as the checkout's does: a press after a lost answer finds the
      // sale the first one stored instead of making a second.
      const Json created = service->create(u"sales"_s, keyed(body));
      reference = text_of(member_or(created, "reference", Json()));
      if (reference.isEmpty())
        throw ApiRequestError(
            u"The server did not return the created sale. Hold Sale asks again, and the sale is stored only once."_s,
            std::nullopt, Json::array(), true);
      sale_no = text_of(member_or(created, "sale_no", Json()));
      current_sale_reference = reference;
      _server_payload = body;
    }
    service->action(u"sales"_s, reference, u"hold"_s, Json::object());
  } catch (const ApiRequestError &error) {
    warn(error.outcome_unknown() ? u"Not confirmed"_s : u"Hold Sale"_s, error.message());
    return;
  }
  inform(u"Hold Sale"_s, u"Sale %1 was held on the server."_s.arg(sale_no));
  new_sale();
}

std::optional<Json> PosCheckout::pick_held_sale() {
  QDialog dialog(this);
  dialog.setWindowTitle(u"Resume Held Sale"_s);
  auto *layout = new QVBoxLayout(&dialog);
  auto *form = new QFormLayout;
  // Only a held sale can be resumed; a posted one would be refused.
  auto *picker = new PopupLov(u"Held sale"_s, u"sales"_s, lov, Json{{"status", "HELD"}}, false, &dialog);
  if (picker->clear_button()) picker->clear_button()->hide();
  picker->setMinimumWidth(320);
  form->addRow(u"Held Sale"_s, picker);
  layout->addLayout(form);
  auto *resume = sales::button(u"Resume"_s, u"resume"_s, {}, true, &dialog);
  resume->setDefault(true);
  connect(resume, &QPushButton::clicked, &dialog, &QDialog::accept);
  layout->addWidget(resume);
  if (dialog.exec() != QDialog::Accepted || !picker->selected_key()) return std::nullopt;
  return Json{{"key", picker->selected_key()->toStdString()}};
}

void PosCheckout::resume_sale() {
  if (_sale_locked()) return;
  const std::optional<Json> picked = pick_held_sale();
  if (!picked) return;
  const QString reference = text_of(picked->value("key", Json()));
  if (reference.isEmpty()) return;
  Json sale;
  try {
    sale = service->action(u"sales"_s, reference, u"resume"_s, Json::object());
  } catch (const ApiRequestError &error) {
    warn(u"Resume Sale"_s, error.message());
    return;
  }
  if (!sale.is_object()) {
    warn(u"Resume Sale"_s, api_errors::not_completed_message());
    return;
  }
  new_sale(true);
  int refused = 0;
  for (const Json &line : sale.value("lines", Json::array())) {
    if (!line.is_object()) continue;
    CartItem item = Json::object();
    item["reference"] = line.value("product_reference", Json(""));
    item["display_value"] = sold_line::name(line).toStdString();
    item["barcode"] = line.value("barcode", Json(""));
    item["sales_price"] = member_or(line, "unit_price", Json("0"));
    item["variant_reference"] = line.value("variant_reference", Json());
    item["unit"] = Json{{"reference", member_or(line, "unit_reference", Json(""))},
                        {"display_value", member_or(line, "unit", Json(""))}};
    item["quantity"] = member_or(line, "quantity", Json("1"));
    item["batch_number"] = line.value("batch_number", Json());
    item["serial_numbers"] = member_or(line, "serial_numbers", Json::array());
    for (const char *flag : {"track_stock", "track_batch", "track_serial"})
      item[flag] = line.value(flag, false);
    item["product_type"] = member_or(line, "product_type", Json("STOCK_ITEM"));
    item["location_reference"] = line.value("location_reference", Json());
    // The stored line's own figures, so the cart shows what the held sale holds.
    for (const char *key :
         {"discount_type", "discount_amount", "tax_mode", "tax_code", "tax_rate", "batch_allocations"})
      if (line.contains(key) && !line[key].is_null()) item[key] = line[key];
    if (!add_cart_item(item)) ++refused;
  }
  current_sale_reference = reference;
  _server_sale_no = text_of(member_or(sale, "sale_no", Json()));
  if (refused > 0 || _cart_lines.empty()) {
    // What the cart cannot take would be lost from the sale: it stays held, whole, on the server.
    const QString sale_no = _server_sale_no;
    const bool held = _return_to_held(u"Resume Sale"_s);
    new_sale(true);
    if (held)
      warn(
          u"Resume Sale"_s,
          u"Sale %1 could not be taken over: the cart cannot take %2 of its lines as they are. It stays with the held sales."_s
              .arg(sale_no)
              .arg(refused));
    return;
  }
  recalculate();
}
