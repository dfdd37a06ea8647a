/*
 * Runs two pages that send their requests straight from the UI thread. On the purchasing page a
 * dialog collects lines into lines_, refresh() redraws the table and total from that list, and
 * save() posts the whole list as one purchase. On the counter page load() reads the counter into
 * data_ and decides which rows and buttons show; open() and close() build their requests with the
 * help of data_ and load again after a successful post. A purchase whose outcome is unknown blocks
 * further saving until the page is shown again.
 */
#include "ui/pages/simple/simple_mode_pages.h"

#include "api/api_client.h"
#include "api/api_request_error.h"
#include "core/datetime_display.h"
#include "core/guarded.h"
#include "core/money.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "ui/dialogs/business_data_reset_dialog.h"
#include "ui/dialogs/quick_add_dialogs.h"
#include "ui/pages/common/form_helpers.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/record_form.h"
#include "ui/widgets/table_helpers.h"

#include <QAbstractItemView>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Used twice: added to the warning when the outcome is unknown, and left as the tool tip of the
// disabled save button.
const QString kPurchaseInDoubt = u"Saving is stopped until this page is opened again."_s;

// No tool tip; in a dialog Enter presses it as Qt has it.
QPushButton *_button(const QString &text, const QString &icon, std::function<void()> handler, bool primary,
                     QWidget *parent) {
  return action_button(text, icon, std::move(handler), primary, parent,
                       {.tool_tip = false, .auto_default = true});
}

// A decimal as a JSON number (its text, read as a number).
Json simple_number_of(const Decimal &value) { return Json::parse(value.reduced().to_std_string()); }

QString plain_number(const Decimal &value) { return value.reduced().to_string(); }

QLabel *simple_heading(const QString &text, QWidget *parent) {
  auto *label = plain_label(text, parent);
  label->setStyleSheet(u"font-size:18pt;font-weight:700;"_s);
  return label;
}

}  // namespace

// ---------------------------------------------------------------- SimplePurchaseLineDialog

SimplePurchaseLineDialog::SimplePurchaseLineDialog(LovService *lov, QWidget *parent) : QDialog(parent) {
  setWindowTitle(u"Add Purchase Item"_s);
  // Wide enough to read the chosen product's code and name.
  setMinimumWidth(440);
  auto *form = new QFormLayout(this);
  product_ = new PopupLov(u"Product"_s, u"products"_s, lov, Json::object(), false, this);
  quantity_ = four_place_box(0.0001, 1, this);
  rate_ = four_place_box(0, 0, this);
  form->addRow(u"Product"_s, product_);
  form->addRow(u"Quantity"_s, quantity_);
  form->addRow(u"Rate"_s, rate_);
  form->addRow(_button(
      u"Add Item"_s, u"add"_s, [this] { accept(); }, true, this));
}

// Reads the fields as they stand. Only after accept() has let the dialog close is product_ref sure
// to be filled; before that it can be empty.
SimplePurchaseLine SimplePurchaseLineDialog::value() const {
  return {product_->selected_key().value_or(QString()), product_->display()->text(), shown_decimal(quantity_),
          shown_decimal(rate_)};
}

// Overrides QDialog::accept() so that the dialog cannot be accepted without a product. On refusal
// it stays open with the quantity and rate as entered.
void SimplePurchaseLineDialog::accept() {
  if (!product_->selected_key() || product_->selected_key()->isEmpty()) {
    warning(this, u"Product required"_s, u"Choose a product."_s);
    return;
  }
  QDialog::accept();
}

// ---------------------------------------------------------------- SimplePurchasingPage

SimplePurchasingPage::SimplePurchasingPage(ApiClient *client, QWidget *parent)
    : QWidget(parent),
      client_(client),
      lov_(std::make_unique<LovService>(*client)),
      purchasing_(std::make_unique<PurchasingService>(*client)) {
  // Both services were built from *client in the initialiser list, so the client must not be null,
  // and lov_ already exists when the supplier field takes its pointer.
  setObjectName(u"simplePurchasingPage"_s);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(simple_heading(u"Purchasing"_s, this));
  auto *note = plain_label(u"Receive a supplier purchase into stock in one step."_s, this);
  note->setObjectName(u"secondary"_s);
  layout->addWidget(note);
  auto *form = new QFormLayout;
  auto *supplier_row = new QHBoxLayout;
  supplier_ = new PopupLov(u"Supplier"_s, u"suppliers"_s, lov_.get(), Json::object(), false, this);
  supplier_row->addWidget(supplier_, 1);
  supplier_row->addWidget(_button(
      u"+ Add Supplier"_s, u"add"_s, [this] { open_supplier_quick_add(); }, false, this));
  form->addRow(u"Supplier"_s, supplier_row);
  date_ = record_form::date_edit(this);
  form->addRow(u"Date"_s, date_);
  layout->addLayout(form);
  auto *actions = new QHBoxLayout;
  actions->addWidget(_button(
      u"Add Product"_s, u"add"_s, [this] { add_line(); }, false, this));
  actions->addWidget(_button(
      u"Remove Line"_s, u"remove"_s, [this] { remove_line(); }, false, this));
  actions->addStretch();
  layout->addLayout(actions);
  table_ = new QTableWidget(0, 4, this);
  table_->setHorizontalHeaderLabels({u"Product"_s, u"Quantity"_s, u"Rate"_s, u"Total"_s});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // One row at a time, because remove_line() removes just the current one.
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The table only displays lines_. Text typed into a cell would not reach the list and would be
  // lost at the next refresh().
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  configure_data_table(table_, {{u"product"_s, u"Product"_s},
                                {u"quantity"_s, u"Quantity"_s},
                                {u"rate"_s, u"Rate"_s},
                                {u"total"_s, u"Total"_s}});
  layout->addWidget(table_, 1);
  total_label_ = plain_label(u"Total: PKR 0.00"_s, this);
  total_label_->setStyleSheet(u"font-size:14pt;font-weight:700;"_s);
  layout->addWidget(total_label_);
  save_button_ = _button(
      u"Save Purchase"_s, u"save"_s, [this] { save(); }, true, this);
  layout->addWidget(save_button_);
}

// Defined here because the header only forward-declares the two services, and unique_ptr needs the
// complete types to delete them.
SimplePurchasingPage::~SimplePurchasingPage() = default;

void SimplePurchasingPage::add_line() {
  SimplePurchaseLineDialog dialog(lov_.get(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  append_line(dialog.value());
}

// Lines are not merged: the same product added twice stays two rows and is posted as two lines.
void SimplePurchasingPage::append_line(const SimplePurchaseLine &line) {
  lines_.push_back(line);
  refresh();
}

void SimplePurchasingPage::remove_line() {
  const int row = table_->currentRow();
  // currentRow() is -1 when no cell is current. Otherwise the row serves as the index into lines_,
  // as refresh() writes the rows in list order.
  if (row < 0 || row >= lines_.size()) return;
  lines_.removeAt(row);
  refresh();
}

// Multiplies and adds in Decimal, so no binary rounding creeps in: 2 at 150.50 and 1 at 20 give
// 321. An empty list gives zero.
Decimal SimplePurchasingPage::total() const {
  Decimal sum;
  for (const auto &line : lines_) sum += line.quantity * line.rate;
  return sum;
}

// Rebuilds every row from lines_, so it must follow each change of the list. setItem() takes
// ownership of the new item and deletes the one it replaces.
void SimplePurchasingPage::refresh() {
  table_->setRowCount(static_cast<int>(lines_.size()));
  for (int row = 0; row < lines_.size(); ++row) {
    const auto &line = lines_[row];
    const QStringList texts = {line.product, plain_number(line.quantity), plain_number(line.rate),
                               plain_number(line.quantity * line.rate)};
    for (int column = 0; column < 4; ++column) {
      auto *item = new QTableWidgetItem(texts[column]);
      if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(row, column, item);
    }
  }
  total_label_->setText(u"Total: "_s +
                        format_money_text(u"PKR"_s, total().to_string()).value_or(u"PKR 0.00"_s));
}

void SimplePurchasingPage::save() {
  // saving_ covers the time a save is under way, including while its message is open; in_doubt_
  // lasts longer, until showEvent() clears it.
  if (saving_ || in_doubt_) return;
  if (!supplier_->selected_key() || supplier_->selected_key()->isEmpty() || lines_.isEmpty()) {
    warning(this, u"Purchase incomplete"_s, u"Choose a supplier and add at least one product."_s);
    return;
  }
  saving_ = true;
  BusyButtons busy({save_button_}, {}, BusyButtons::Ready::Later);
  // Only the reference, quantity and rate of a line are sent. The product's display text and the
  // line totals stay on the page.
  Json lines = Json::array();
  for (const auto &line : lines_)
    lines.push_back(Json{{"product_ref", line.product_ref.toStdString()},
                         {"quantity", simple_number_of(line.quantity)},
                         {"rate", simple_number_of(line.rate)}});
  const Json body{{"supplier_ref", supplier_->selected_key()->toStdString()},
                  {"purchase_date", date_->date().toString(u"yyyy-MM-dd"_s).toStdString()},
                  {"lines", lines}};
  // Called on both ways out after the message, while busy is still alive. In doubt it tells busy
  // to leave the button disabled; otherwise busy is free to enable it again.
  const auto finish = [this, &busy] {
    saving_ = false;
    if (in_doubt_) busy.stay_disabled();
  };
  // The button stays disabled until the user has read the outcome, so a second press of a double
  // click lands on a disabled button, never on a second post.
  Json answer;
  try {
    answer = client_->post(u"simple/purchases"_s, body);
  } catch (const std::exception &error) {
    // A purchase that may have been received cannot be looked for from here: no second one.
    const bool unknown = is_outcome_unknown(std::current_exception());
    // After a failure the lines and the supplier are kept. If the outcome is known, the user can
    // correct the entry and press save again.
    warning(this, u"Unable to save purchase"_s,
            failure_text(error) + (unknown ? u" "_s + kPurchaseInDoubt : QString()));
    if (unknown) {
      in_doubt_ = true;
      save_button_->setToolTip(kPurchaseInDoubt);
    }
    finish();
    return;
  }
  // Cleared before the message appears, so the received purchase is no longer on the page and
  // cannot be posted again. The date is left as chosen.
  lines_.clear();
  supplier_->clear();
  refresh();
  information(this, u"Purchase received"_s,
              record_form::text_of(answer, "purchase_number") + u" was received and stock was updated."_s);
  finish();
}

// The dialog is modeless, so the page stays usable while it is open. A second press brings the
// visible dialog to the front instead of opening another.
void SimplePurchasingPage::open_supplier_quick_add() {
  if (quick_add_ && quick_add_->isVisible()) {
    quick_add_->raise();
    quick_add_->activateWindow();
    quick_add_->setFocus();
    return;
  }
  auto *dialog = new SimpleSupplierQuickAddDialog(purchasing_.get(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  quick_add_ = dialog;
  // The new supplier becomes the page's selection at once, without a search for it.
  connect(dialog, &SimpleSupplierQuickAddDialog::created, this,
          guarded([this](const Json &item) { supplier_->set_selection(item); }));
  // WA_DeleteOnClose deletes the dialog only later, from the event loop. By then quick_add_ may
  // point to a newer dialog, so it is reset only if it still holds this one.
  connect(dialog, &QDialog::finished, this, guarded([this, dialog] {
            if (quick_add_ == dialog) quick_add_ = nullptr;
          }));
  dialog->show();
}

// ---------------------------------------------------------------- SimpleCounterPage

QString SimpleCounterPage::amount_text(const Decimal &amount) {
  return format_money_text(u"PKR"_s, amount.to_string()).value_or(u"PKR 0.00"_s);
}

SimpleCounterPage::SimpleCounterPage(ApiClient *client, QWidget *parent) : QWidget(parent), client_(client) {
  setObjectName(u"simpleCounterPage"_s);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(simple_heading(u"Counter Open / Close"_s, this));
  status_ = plain_label(u"Loading counter status…"_s, this);
  status_->setWordWrap(true);
  layout->addWidget(status_);
  form_ = new QFormLayout;
  layout->addLayout(form_);
  // Both entries take two decimals from 0 to 999999999, so a negative amount cannot be entered.
  const auto amount_entry = [this] {
    auto *spin = new QDoubleSpinBox(this);
    spin->setDecimals(2);
    spin->setRange(0, 999999999);
    spin->setPrefix(u"PKR "_s);
    return spin;
  };
  terminal_ = plain_label(QString(), this);
  opened_at_ = plain_label(QString(), this);
  opening_text_ = plain_label(QString(), this);
  expected_ = plain_label(QString(), this);
  opening_entry_ = amount_entry();
  actual_entry_ = amount_entry();
  difference_ = plain_label(amount_text(Decimal()), this);
  // "Opening Cash" appears twice on purpose: the label shows the amount of an open counter, the
  // entry takes the amount for opening one. load() never shows both.
  const std::pair<QString, QWidget *> rows[] = {
      {u"Terminal"_s, terminal_},          {u"Opened At"_s, opened_at_},
      {u"Opening Cash"_s, opening_text_},  {u"Expected Cash"_s, expected_},
      {u"Opening Cash"_s, opening_entry_}, {u"Actual Cash"_s, actual_entry_},
      {u"Difference"_s, difference_}};
  for (const auto &[label, field] : rows) {
    form_->addRow(label, field);
    // Nothing of the counter shows until a read says what it is.
    _show_row(field, false);
  }
  auto *actions = new QHBoxLayout;
  open_button_ = _button(
      u"Open Counter"_s, u"session_open"_s, [this] { open(); }, true, this);
  close_button_ = _button(
      u"Close Counter"_s, u"session_close"_s, [this] { close(); }, true, this);
  actions->addWidget(open_button_);
  actions->addWidget(close_button_);
  actions->addStretch();
  layout->addLayout(actions);
  auto *utility = new QHBoxLayout;
  utility->addStretch();
  reset_button_ = _button(
      u"Reset Business Data"_s, u"delete"_s, [this] { open_reset(); }, false, this);
  // Decided once, from the permissions the client holds when the page is built.
  reset_button_->setVisible(client->permissions().contains(u"ADMIN.SETTINGS.EDIT"_s));
  utility->addWidget(reset_button_);
  layout->addLayout(utility);
  layout->addStretch();
  open_button_->setVisible(false);
  close_button_->setVisible(false);
  connect(actual_entry_, &QDoubleSpinBox::valueChanged, this,
          guarded([this](double value) { _update_difference(value); }));
  // Comes last because load() writes to nearly all the widgets made above, and its setValue()
  // relies on the connection for the difference.
  load();
}

// Hides the caption along with its field, since hiding the field alone would leave the caption
// standing. labelForField() gives null for a field without one.
void SimpleCounterPage::_show_row(QWidget *field, bool visible) {
  field->setVisible(visible);
  if (QWidget *label = form_->labelForField(field)) label->setVisible(visible);
}

// Taken from the last good read, not from the server at the moment of the call.
Decimal SimpleCounterPage::expected_cash() const {
  return decimal_value(record_form::member(data_, "expected_cash"));
}

// Counted less expected, so a shortage is negative: 1,450 counted against 1,500 expected shows
// "PKR -50.00". The signal's double is ignored; the box is read through shown_decimal(), as
// close() does, so that the figure shown and the one posted agree.
void SimpleCounterPage::_update_difference(double) {
  difference_->setText(amount_text(shown_decimal(actual_entry_) - expected_cash()));
}

// A failed read changes only the status line: data_, the rows and the buttons stay as the last
// good read left them.
void SimpleCounterPage::load() {
  status_->setText(u"Refreshing counter status…"_s);
  Json answer;
  try {
    answer = client_->get(u"simple/counter"_s);
    // Thrown inside the try so that an answer of the wrong shape ends in the same handler as a
    // failed request, before data_ is replaced.
    if (!answer.is_object()) throw std::runtime_error("The server's answer is not a counter status.");
  } catch (const std::exception &error) {
    status_->setText(failure_text(error));
    return;
  }
  data_ = answer;
  // Three cases: OPEN offers closing, NO_TERMINAL offers neither button, and every other status
  // counts as closed and offers opening.
  const QString status = record_form::text_of(data_, "status");
  const bool open = status == u"OPEN"_s;
  const bool no_terminal = status == u"NO_TERMINAL"_s;
  const QString terminal_ref = record_form::text_of(data_, "terminal_reference");
  open_button_->setVisible(!open && !no_terminal);
  close_button_->setVisible(open);
  _show_row(terminal_, !terminal_ref.isEmpty());
  for (QWidget *field : QWidgetList{opened_at_, opening_text_, expected_, actual_entry_, difference_})
    _show_row(field, open);
  _show_row(opening_entry_, !open && !no_terminal);
  if (!terminal_ref.isEmpty()) {
    // Joins only the parts that have text, so a terminal with a code but no name shows no dangling
    // dash.
    QStringList parts;
    for (const char *key : {"terminal_code", "terminal_name"})
      if (!record_form::text_of(data_, key).isEmpty()) parts << record_form::text_of(data_, key);
    terminal_->setText(parts.join(u" — "_s));
  }
  if (open) {
    opened_at_->setText(format_display_datetime(record_form::member(data_, "opened_at")));
    opening_text_->setText(amount_text(decimal_value(record_form::member(data_, "opening_cash"))));
    expected_->setText(amount_text(expected_cash()));
    // Every read starts the count from what the server now expects: sales since the last read
    // change it, and a stale figure would show a difference nobody counted.
    actual_entry_->setValue(expected_cash().to_string().toDouble());
    // Needed besides the connection, since setValue() emits nothing when the box already holds
    // that number. With an expected amount of 0 on the first read the box does not change, yet the
    // difference must still be written.
    _update_difference(actual_entry_->value());
    status_->setText(u"Counter %1 is open."_s.arg(record_form::text_of(data_, "session_number")));
  } else if (no_terminal) {
    status_->setText(u"Please select or add a terminal from POS Sales first."_s);
  } else {
    status_->setText(u"No counter is currently open."_s);
  }
}

// Spontaneous events come from the window system, such as restoring a minimised window, and do not
// count as opening the page. The lines are still there afterwards, and the button is enabled only
// if no save is running.
void SimplePurchasingPage::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (event->spontaneous() || !in_doubt_) return;
  in_doubt_ = false;
  save_button_->setToolTip(QString());
  save_button_->setEnabled(!saving_);
}

// The read blocks the UI thread, so it is put off to the event loop to let the show event finish
// first. It runs at every show, and for an open counter it replaces a count already typed in.
void SimpleCounterPage::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  QTimer::singleShot(0, this, guarded([this] { load(); }));
}

// The terminal is named only if the last read gave one; otherwise the field is left out of the
// request.
void SimpleCounterPage::open() {
  Json body{{"opening_cash", simple_number_of(shown_decimal(opening_entry_))}};
  if (!record_form::text_of(data_, "terminal_reference").isEmpty())
    body["terminal_ref"] = record_form::text_of(data_, "terminal_reference").toStdString();
  const std::optional<Json> answer =
      _post(open_button_, u"simple/counter/open"_s, body, u"Unable to open counter"_s);
  if (!answer) return;
  load();
  // load() reports failure only on the status line, so data_ is asked whether the read found an
  // open counter. Without this, the message below could cover the failure text.
  const bool read = record_form::text_of(data_, "status") == u"OPEN"_s;
  if (read && record_form::member(*answer, "already_open").is_boolean() &&
      record_form::member(*answer, "already_open").get<bool>())
    status_->setText(u"A counter is already open for this terminal. Continuing with the existing session."_s);
}

// Hides QWidget::close(), so calling close() on this class closes the counter and not the widget.
// The counted amount is read once, before the question, so the sum posted is the sum the user
// confirmed even if a reload changes the box meanwhile.
void SimpleCounterPage::close() {
  const Decimal actual = shown_decimal(actual_entry_);
  const Decimal difference = actual - expected_cash();
  // The arg() call with several strings fills all the places in one pass, so a "%2" inside the
  // session number would not be replaced in turn.
  const QString question_text =
      u"Close counter %1?\n\nExpected cash: %2\nCounted cash: %3\nDifference: %4"_s.arg(
          record_form::text_of(data_, "session_number"), amount_text(expected_cash()), amount_text(actual),
          amount_text(difference));
  if (!question(this, u"Close Counter"_s, question_text)) return;
  // An exact count sends null as the reason; any difference, over or short, sends the same fixed
  // text.
  const Json body{{"actual_cash", simple_number_of(actual)},
                  {"variance_reason", difference.is_zero() ? Json() : Json("Simple counter variance")}};
  if (_post(close_button_, u"simple/counter/close"_s, body, u"Unable to close counter"_s)) load();
}

// Empty only when the post threw, and the user has then been warned. An answer of JSON null still
// counts as success, so callers test the optional and not its content.
std::optional<Json> SimpleCounterPage::_post(QPushButton *button, const QString &path, const Json &body,
                                             const QString &failed_title) {
  BusyButtons busy({button}, {}, BusyButtons::Ready::Later);
  std::optional<Json> answer;
  try {
    answer = client_->post(path, body);
  } catch (const std::exception &error) {
    busy.release();
    warning(this, failed_title, failure_text(error));
    return std::nullopt;
  }
  return answer;
}

// Keeps no pointer to the dialog, so WA_DeleteOnClose is what frees it before the page goes.
// show() returns at once, and nothing here reloads the counter afterwards.
void SimpleCounterPage::open_reset() {
  auto *dialog = new BusinessDataResetDialog(*client_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}
