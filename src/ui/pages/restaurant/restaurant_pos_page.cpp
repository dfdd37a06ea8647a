/*
 * Runs the counter screen on which a restaurant order is taken, sent to the kitchen and paid.
 * Picked menu rows become entries in lines; send_to_kitchen creates the order, post_and_send adds
 * what the server lacks and asks for the kitchen ticket, and the order read back fills sent_lines.
 * complete_payment bills the order as the server holds it, then produces the receipt and clears
 * the screen. order_reference, pending_create_, the posted and uncertain marks on lines, and
 * _billing_key record how far the work got, so a press after a lost answer continues instead of
 * starting again. An order must exist, with no unsent lines, before it can be paid.
 */
#include "ui/pages/restaurant/restaurant_pos_page.h"

#include "api/api_client.h"
#include "api/api_errors.h"
#include "api/api_request_error.h"
#include "config/app_settings.h"
#include "core/guarded.h"
#include "core/money.h"
#include "services/document_render_service.h"
#include "services/loaded_record.h"
#include "services/lov_service.h"
#include "services/pos_totals.h"
#include "services/receipt_print_service.h"
#include "services/restaurant_service.h"
#include "ui/dialogs/pdf_preview_dialog.h"
#include "ui/pages/common/receipt_sale.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/popup_lov.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using restaurant_board::object_items;
using restaurant_board::ref_or_null;
using restaurant_board::text_at;
using restaurant_board::text_of;
using restaurant_board::text_or_null;

namespace {

// A spin box's value as the decimal text of its two places.
Decimal restaurant_spin_decimal(const QDoubleSpinBox *box) {
  // Going through text keeps binary fractions out of the sums: a box showing 0.10 gives exactly
  // 0.10, not the nearest double.
  return Decimal::parse(QString::number(box->value(), 'f', box->decimals()));
}

// A DocumentError carries a message of its own, so it is tested first; other exceptions take the
// wording shared by the restaurant pages.
QString restaurant_error_text(const std::exception &error) {
  if (const auto *doc = dynamic_cast<const DocumentError *>(&error)) return doc->message();
  return restaurant_board::error_text(error);
}

// Takes the first of name and display_value that is not empty. With with_code the product's code
// stands in when both are empty, and without it the result is then an empty string.
QString menu_name(const Json &product, bool with_code) {
  for (const char *key : {"name", "display_value"}) {
    const QString t = text_of(product.value(key, Json()));
    if (!t.isEmpty()) return t;
  }
  return with_code ? text_at(product, "code") : QString();
}

// A default price of zero counts as not set: with default_sales_price 0 and sales_price 450 the
// result is 450, while a default of 400 wins over 450.
Decimal menu_price(const Json &product) {
  const Decimal first = decimal_value(product.value("default_sales_price", Json()));
  return first.is_zero() ? decimal_value(product.value("sales_price", Json())) : first;
}

QString new_uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QLineEdit *restaurant_text_field(const QString &placeholder, int max_length, QWidget *parent) {
  auto *field = new QLineEdit(parent);
  field->setPlaceholderText(placeholder);
  field->setMaxLength(max_length);
  return field;
}

// An amount in PKR with two places, from nothing up to `maximum`.
QDoubleSpinBox *restaurant_money_field(double maximum, QWidget *parent) {
  auto *box = new QDoubleSpinBox(parent);
  box->setRange(0, maximum);
  box->setDecimals(2);
  box->setPrefix(u"PKR "_s);
  return box;
}

// The checked order type is drawn bold: the button asks for the width of its bold label in both
// states, so checking it never clips the label.
class OrderTypeButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  QSize sizeHint() const override { return widened(QPushButton::sizeHint()); }
  QSize minimumSizeHint() const override { return widened(QPushButton::minimumSizeHint()); }

 private:
  // Adds the difference between the bold and the current label width. If the label takes 60 px now
  // and 66 px in bold, the hint grows by 6; once the button's font is bold the difference is 0, so
  // the hint does not grow a second time. Both size hints pass through here, so a layout cannot
  // squeeze the button below its bold width either.
  QSize widened(QSize size) const {
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    const int extra = QFontMetrics(bold).horizontalAdvance(text()) - fontMetrics().horizontalAdvance(text());
    if (extra > 0) size.rwidth() += extra;
    return size;
  }
};

// A value that is not in the list leaves the current choice as it is, so a reference to a table or
// waiter that did not load changes nothing.
void select_by_value(QComboBox *combo, const QString &value) {
  const int at = combo->findData(value);
  if (at >= 0) combo->setCurrentIndex(at);
}

// A 4xx answer: the server turned the order down as sent, so a corrected one goes with a new key. After
// any other failure the same key and body go again, which is harmless whatever the server stored.
bool restaurant_refused(const ApiRequestError &error) {
  // With no status there was no answer, so it does not count as a refusal. A 404 or 422 gives
  // true; a 500, a missing status or the 200 used for an unusable answer gives false, and
  // send_to_kitchen then keeps its pending order for the retry.
  const std::optional<int> status = error.status_code();
  return status && *status >= 400 && *status < 500;
}

// The one wording on the floor for a write whose answer did not come; every write of this screen is
// safe to repeat (keys, or the order read back first).
QString restaurant_unknown_outcome_text(const QString &order) {
  return u"The server's answer for "_s + order +
         u" did not arrive, so it may have been saved. Press the button again to finish: nothing is stored twice."_s;
}

// A 2xx that is not the record the floor asked for: the server may hold what the last write did.
[[noreturn]] void raise_not_the_record(const QString &message) {
  throw ApiRequestError(message, 200, Json::array(), true);
}

// An answer that is not the order asked for, or holds it without its items, counts as a request not
// completed: a bill or a screen drawn from it would show an order the server does not hold.
Json restaurant_order(const Json &answer, const QString &reference) {
  // loaded_record's own error is turned into the one raise_not_the_record throws, keeping its
  // message, so callers have a single kind of failure to handle for an answer that does not fit.
  try {
    return loaded_record(answer, reference, {"items"});
  } catch (const ApiRequestError &error) {
    raise_not_the_record(error.message());
  }
}

// The checkout's answer is this order paid with its sale posted.
bool restaurant_paid(const Json &order, const Json &sale, const QString &reference) {
  // The reference is compared as well as the status, so an answer about another paid order does
  // not close this one.
  return is_record(order) && text_at(order, "reference") == reference &&
         text_at(order, "status") == u"PAID"_s && is_posted_sale(sale);
}

const QString kSendText = QStringLiteral("Send to Kitchen");
const QString kAddItemsText = QStringLiteral("Add Items to Existing Order");
const QString kPayText = QStringLiteral("Open Bill / Complete Payment");

}  // namespace

// The two loads wait for the event loop, so the constructor returns without making a request. They
// are separate timers, so the menu load does not depend on how the table and waiter load ended.
RestaurantPosPage::RestaurantPosPage(ApiClient *api_client, QWidget *parent)
    : QWidget(parent),
      client_(api_client),
      service_(std::make_unique<RestaurantService>(*api_client)),
      lov_(std::make_unique<LovService>(*api_client)) {
  build_layout();
  QTimer::singleShot(0, this, guarded([this] { load_context(); }));
  QTimer::singleShot(0, this, guarded([this] { load_products(); }));
}

// Defined here, where the service headers are included: the unique_ptr members need the complete
// service types to delete them.
RestaurantPosPage::~RestaurantPosPage() = default;

// Builds the page from top to bottom and finishes with _order_type_changed. That call redraws the
// cart and the change, so it has to stay after build_billing and after the order table and total
// label exist.
void RestaurantPosPage::build_layout() {
  outer_ = restaurant_board::page_layout(this, u"restaurantPosPage"_s, 8);

  auto *header = new QHBoxLayout;
  title_label = restaurant_board::page_title(u"Restaurant / KOT POS"_s, 20, this);
  status_label = plain_label(u"Order not sent"_s, this);
  status_label->setObjectName(u"restaurantStatus"_s);
  header->addWidget(title_label);
  header->addStretch(1);
  header->addWidget(status_label);
  outer_->addLayout(header);

  auto *type_row = new QHBoxLayout;
  type_row->addWidget(plain_label(u"Order Type"_s, this));
  order_types = new QButtonGroup(this);
  order_types->setExclusive(true);
  // Dine-In has to stay first: the initial choice here and start_for_table both check the group's
  // first button and mean this type.
  const std::pair<const char *, QString> types[] = {
      {"DINE_IN", u"Dine-In"_s}, {"TAKEAWAY", u"Takeaway / Self Pickup"_s}, {"DELIVERY", u"Delivery"_s}};
  for (const auto &[code, label] : types) {
    auto *button = new OrderTypeButton(label, this);
    button->setObjectName(u"restaurantOrderType"_s);
    button->setCheckable(true);
    button->setMinimumHeight(44);
    button->setProperty("orderType", QString::fromLatin1(code));
    order_types->addButton(button);
    type_row->addWidget(button);
    // clicked comes from a press and not from setChecked, so code that checks a button itself has
    // to call _order_type_changed afterwards, as start_for_table and show_order_context do.
    connect(button, &QPushButton::clicked, this, guarded([this] { _order_type_changed(); }));
  }
  order_types->buttons().first()->setChecked(true);
  type_row->addStretch(1);
  outer_->addLayout(type_row);

  auto *grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  table_combo = new QComboBox(this);
  table_combo->addItem(u"Select table"_s, QString());
  waiter_combo = new QComboBox(this);
  waiter_combo->addItem(u"Select waiter"_s, QString());
  guests = new QSpinBox(this);
  guests->setRange(1, 100);
  guests->setValue(1);
  for (QWidget *field : std::initializer_list<QWidget *>{table_combo, waiter_combo, guests})
    field->setMinimumHeight(38);
  customer_name = restaurant_text_field(u"Customer name (optional)"_s, 160, this);
  mobile = restaurant_text_field(u"Mobile (optional)"_s, 40, this);
  address = restaurant_text_field(u"Delivery address"_s, 240, this);
  delivery_charge = restaurant_money_field(1000000, this);
  const std::pair<QString, QWidget *> fields[] = {{u"Table"_s, table_combo},
                                                  {u"Waiter / Server"_s, waiter_combo},
                                                  {u"Guests"_s, guests},
                                                  {u"Customer"_s, customer_name},
                                                  {u"Mobile"_s, mobile},
                                                  {u"Delivery Address"_s, address},
                                                  {u"Delivery Charges"_s, delivery_charge}};
  int column = 0;
  for (const auto &[label_text, field] : fields) {
    auto *label = plain_label(label_text, this);
    grid->addWidget(label, 0, column);
    grid->addWidget(field, 1, column);
    // The position in the list above decides when a field is shown: columns 0 to 2 are for
    // dine-in, 3 and 4 for the customer, 5 and 6 for delivery. A field inserted in the middle
    // moves the ones after it into other groups unless these limits move too. The label goes in
    // with its field so both hide together.
    QList<QWidget *> *group =
        column < 3 ? &dine_in_fields_ : (column < 5 ? &customer_fields_ : &delivery_fields_);
    *group << label << field;
    ++column;
  }
  charge_note = plain_label(u"Fixed: the charge was stored with the order."_s, this);
  charge_note->setObjectName(u"secondary"_s);
  charge_note->hide();
  // One line under the charge, reaching back over the columns before it.
  grid->addWidget(charge_note, 2, 3, 1, column - 3, Qt::AlignRight);
  outer_->addLayout(grid);
  retry_note = plain_label(
      u"The server has not confirmed this order yet: it is retried as first entered, so its type and details stay as they were sent."_s,
      this);
  retry_note->setObjectName(u"secondary"_s);
  retry_note->setWordWrap(true);
  retry_note->hide();
  outer_->addWidget(retry_note);
  // The charge counts only for delivery; a change shows at once in the total and the change.
  connect(delivery_charge, &QDoubleSpinBox::valueChanged, this, guarded([this] { render_cart(); }));

  auto *splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setChildrenCollapsible(false);

  auto [menu_card, menu_layout] = card(u"Menu Items"_s, splitter);
  search = restaurant_text_field(u"Search menu item, barcode or SKU"_s, 120, menu_card);
  search->setMinimumHeight(46);
  connect(search, &QLineEdit::returnPressed, this, guarded([this] { load_products(); }));
  menu_table =
      restaurant_board::read_only_grid({u"MENU ITEM"_s, u"PRICE"_s, u"AVAILABLE"_s}, menu_card, true);
  menu_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  // A double click and the button below share add_selected, which works on the table's current
  // row; load_products selects the first row, so a search followed by the button adds the first
  // match.
  connect(menu_table, &QTableWidget::cellDoubleClicked, this, guarded([this] { add_selected(); }));
  add_button = new QPushButton(u"Add Selected Item"_s, menu_card);
  add_button->setMinimumHeight(42);
  connect(add_button, &QPushButton::clicked, this, guarded([this] { add_selected(); }));
  menu_layout->addWidget(search);
  menu_layout->addWidget(menu_table, 1);
  menu_layout->addWidget(add_button);

  auto [order_card, order_layout] = card(u"Current Order"_s, splitter);
  order_table =
      restaurant_board::read_only_grid({u"ITEM"_s, u"QTY"_s, u"PRICE"_s, u"TOTAL"_s}, order_card, false);
  order_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  order_table->horizontalHeader()->setMinimumSectionSize(44);
  for (int c = 1; c < 4; ++c)
    order_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  order_table->setWordWrap(true);
  order_table->setTextElideMode(Qt::ElideNone);
  order_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  order_table->verticalHeader()->setDefaultSectionSize(48);
  kitchen_notes = restaurant_text_field(u"Kitchen notes: No onion, extra spicy…"_s, 240, order_card);
  order_layout->addWidget(order_table, 1);
  order_layout->addWidget(kitchen_notes);

  auto [bill_card, bill_layout] = card(u"Kitchen & Bill"_s, splitter);
  // build_billing appends to bill_layout_ further down, so it has to be set before that call.
  bill_layout_ = bill_layout;
  order_notes = new QPlainTextEdit(bill_card);
  order_notes->setPlaceholderText(u"Order notes"_s);
  order_notes->setMaximumHeight(76);
  auto *total_caption = plain_label(u"ORDER TOTAL"_s, bill_card);
  total_label = plain_label(u"PKR 0.00"_s, bill_card);
  total_label->setObjectName(u"restaurantTotal"_s);
  total_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  sized_font(total_label, 23, 800);
  send_button = new QPushButton(kSendText, bill_card);
  send_button->setObjectName(u"restaurantSend"_s);
  send_button->setMinimumHeight(52);
  sized_font(send_button, 13, 700);
  connect(send_button, &QPushButton::clicked, this, guarded([this] { send_to_kitchen(); }));
  add_items_button = new QPushButton(kAddItemsText, bill_card);
  add_items_button->setMinimumHeight(42);
  connect(add_items_button, &QPushButton::clicked, this, guarded([this] { add_more_items(); }));
  bill_layout->addWidget(order_notes);
  bill_layout->addWidget(total_caption);
  bill_layout->addWidget(total_label);
  bill_layout->addWidget(send_button);
  bill_layout->addWidget(add_items_button);
  // Called after the send buttons are in the layout, because the billing part is appended below
  // them, and before the card's minimum width is measured for the scroll area.
  build_billing(bill_card);

  // The bill's fields keep their height on a short window: the card scrolls rather than squeeze
  // them over each other.
  auto *bill_scroll = new QScrollArea(splitter);
  bill_scroll->setObjectName(u"restaurantBillScroll"_s);
  bill_scroll->setWidgetResizable(true);
  bill_scroll->setFrameShape(QFrame::NoFrame);
  bill_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  bill_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  bill_scroll->setWidget(bill_card);
  // Horizontal scrolling is off, so the area must be at least as wide as the card's minimum plus a
  // vertical scroll bar; otherwise the bar would cover the right edge of the fields when it
  // appears.
  bill_scroll->setMinimumWidth(
      bill_card->minimumSizeHint().width() +
      bill_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bill_scroll));
  // The menu and order cards were created as children of the splitter. Adding them here fixes the
  // order from left to right, since a widget already in a splitter is moved to the new place. The
  // bill card now belongs to its scroll area, so the area is added in its stead.
  splitter->addWidget(menu_card);
  splitter->addWidget(order_card);
  splitter->addWidget(bill_scroll);
  // The numbers are relative shares, 40 to 34 to 26, and must follow the order of the three
  // widgets added above.
  splitter->setStretchFactor(0, 40);
  splitter->setStretchFactor(1, 34);
  splitter->setStretchFactor(2, 26);
  outer_->addWidget(splitter, 1);

  _order_type_changed();
}

// Needs bill_layout_ set and adds to the end of it. The fields made here are read by
// _refresh_payment, which render_cart calls, so no drawing of the cart may come before this.
void RestaurantPosPage::build_billing(QWidget *parent) {
  auto *note = plain_label(u"Native Tarvello billing"_s, parent);
  note->setObjectName(u"secondary"_s);
  bill_layout_->addWidget(note);

  auto *form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  form->setVerticalSpacing(5);
  customer_picker = new PopupLov(u"Customer"_s, u"customers"_s, lov_.get(), Json::object(), true, parent);
  terminal_picker = new PopupLov(u"Terminal"_s, u"terminals"_s, lov_.get(), Json::object(), false, parent);
  session_picker =
      new PopupLov(u"Open counter"_s, u"pos_sessions"_s, lov_.get(), Json{{"status", "OPEN"}}, false, parent);
  // A bill goes into a session of its own terminal: the picker offers that terminal's open sessions,
  // and waits for a terminal.
  session_picker->setEnabled(false);
  connect(terminal_picker, &LovLineEdit::selection_changed, this, guarded([this](const Json &item) {
            const QString terminal = text_of(item.value("key", Json()));
            // A session chosen for another terminal is dropped, while choosing the same terminal
            // again keeps it. The comparison needs the previous terminal, so session_terminal_ is
            // updated after it.
            if (session_picker->selected_key() && terminal != session_terminal_) session_picker->clear();
            session_terminal_ = terminal;
            session_picker->set_context(Json{{"status", "OPEN"}, {"terminal_ref", terminal.toStdString()}});
            session_picker->setEnabled(true);
          }));
  payment_method = new QComboBox(parent);
  payment_method->addItem(u"Cash"_s, u"CASH"_s);
  amount_received = restaurant_money_field(999999999.99, parent);
  credit_amount = restaurant_money_field(999999999.99, parent);
  // Both amounts feed the change shown below the form, so an edit to either recalculates it
  // without redrawing the cart.
  for (QDoubleSpinBox *box : {amount_received, credit_amount})
    connect(box, &QDoubleSpinBox::valueChanged, this, guarded([this] { _refresh_payment(); }));
  const std::pair<QString, QWidget *> rows[] = {
      {u"Customer"_s, customer_picker},        {u"Terminal"_s, terminal_picker},
      {u"Open Counter"_s, session_picker},     {u"Payment Method"_s, payment_method},
      {u"Amount Received"_s, amount_received}, {u"Credit Amount"_s, credit_amount}};
  for (const auto &[label, field] : rows) {
    field->setMinimumHeight(34);
    form->addRow(plain_label(label, parent), field);
  }
  bill_layout_->addLayout(form);

  auto *change_row = new QHBoxLayout;
  change_row->addWidget(plain_label(u"CHANGE"_s, parent));
  change_row->addStretch(1);
  change_label = plain_label(u"PKR 0.00"_s, parent);
  change_label->setObjectName(u"restaurantChange"_s);
  sized_font(change_label, 15, 800);
  change_row->addWidget(change_label);
  bill_layout_->addLayout(change_row);

  auto *receipt_row = new QHBoxLayout;
  receipt_row->addWidget(plain_label(u"Receipt"_s, parent));
  receipt_print = new QRadioButton(u"Print"_s, parent);
  receipt_view = new QRadioButton(u"View"_s, parent);
  receipt_none = new QRadioButton(u"No Receipt"_s, parent);
  auto *receipt_group = new QButtonGroup(parent);
  for (QRadioButton *choice : {receipt_print, receipt_view, receipt_none}) {
    receipt_group->addButton(choice);
    receipt_row->addWidget(choice);
  }
  receipt_print->setChecked(true);
  receipt_row->addStretch(1);
  bill_layout_->addLayout(receipt_row);

  bill_layout_->addStretch(1);
  pay_button = new QPushButton(kPayText, parent);
  pay_button->setMinimumHeight(50);
  // Stays disabled until a kitchen ticket was sent or an open order was resumed; post_and_send and
  // resume_order enable it.
  pay_button->setEnabled(false);
  connect(pay_button, &QPushButton::clicked, this, guarded([this] { complete_payment(); }));
  bill_layout_->addWidget(pay_button);
}

// ---------------------------------------------------------------- page contract

void RestaurantPosPage::set_focus_mode(bool enabled) {
  title_label->setVisible(!enabled);
  outer_->setContentsMargins(enabled ? QMargins(6, 2, 6, 6) : QMargins(12, 8, 12, 12));
  outer_->setSpacing(enabled ? 6 : 8);
  bill_layout_->setSpacing(enabled ? 6 : 9);
  order_notes->setMaximumHeight(enabled ? 64 : 76);
}

QString RestaurantPosPage::focus_context_text() const { return u"Counter: verify before payment"_s; }

// ---------------------------------------------------------------- context and menu

QString RestaurantPosPage::_order_type() const {
  if (QAbstractButton *checked = order_types->checkedButton())
    return checked->property("orderType").toString();
  return u"DINE_IN"_s;
}

// Dine-in shows table, waiter and guests; takeaway shows customer and mobile; delivery shows those
// two plus address and charge. The cart is redrawn because a typed charge enters or leaves the
// total with the type.
void RestaurantPosPage::_order_type_changed() {
  const QString type = _order_type();
  for (QWidget *w : dine_in_fields_) w->setVisible(type == u"DINE_IN"_s);
  for (QWidget *w : customer_fields_) w->setVisible(type != u"DINE_IN"_s);
  for (QWidget *w : delivery_fields_) w->setVisible(type == u"DELIVERY"_s);
  show_charge_state();
  render_cart();
}

// Selects the table and waiter asked for earlier, then forgets both, so a later reload does not
// override what the user has chosen since. Callers run it once context_loaded_ is set, because
// before that the lists have nothing to match and the wish would be lost.
void RestaurantPosPage::apply_wanted_context() {
  if (wanted_table_) select_by_value(table_combo, *wanted_table_);
  if (wanted_waiter_) select_by_value(waiter_combo, *wanted_waiter_);
  wanted_table_.reset();
  wanted_waiter_.reset();
}

// Tables and waiters are fetched in turn inside one try, so a failed table request also skips the
// waiters. The placeholder rows go in first and stay available whatever the requests do.
void RestaurantPosPage::load_context() {
  table_combo->clear();
  table_combo->addItem(u"Select table"_s, QString());
  waiter_combo->clear();
  waiter_combo->addItem(u"Select waiter"_s, QString());
  try {
    const Json tables = service_->tables(client_->current_branch_ref().value_or(QString()));
    for (const Json &t : object_items(tables))
      table_combo->addItem(text_at(t, "code") + u" — "_s + text_at(t, "name"), text_at(t, "reference"));
    const Json waiters = service_->waiters();
    for (const Json &w : object_items(waiters))
      waiter_combo->addItem(text_at(w, "name"), text_at(w, "reference"));
  } catch (const ApiRequestError &) {
    // The lists keep what arrived; the order can still be taken without them.
  }
  // Set after a failure too: from here on, start_for_table and show_order_context select straight
  // from whatever the lists hold instead of waiting for a load.
  context_loaded_ = true;
  apply_wanted_context();
}

// The answer is fetched before the table is emptied, so a failed search leaves the previous menu
// on screen and usable.
void RestaurantPosPage::load_products() {
  Json answer;
  try {
    answer = service_->products(search->text().trimmed());
  } catch (const ApiRequestError &error) {
    warning(this, u"Menu items"_s, error.message());
    return;
  }
  menu_table->setRowCount(0);
  for (const Json &product : object_items(answer)) {
    const int row = menu_table->rowCount();
    menu_table->insertRow(row);
    menu_table->setRowHeight(row, 72);
    auto *name = new QTableWidgetItem(menu_name(product, true));
    QFont font = menu_table->font();
    font.setPointSize(12);
    font.setBold(true);
    name->setFont(font);
    // The whole product travels with its row as JSON text, so add_selected takes reference and
    // price from the row itself and needs no list kept in step with the table.
    name->setData(Qt::UserRole, QString::fromStdString(product.dump()));
    menu_table->setItem(row, 0, name);
    menu_table->setItem(row, 1, new QTableWidgetItem(u"PKR "_s + restaurant_money_text(menu_price(product))));
    menu_table->setItem(row, 2, new QTableWidgetItem(u"Available"_s));
  }
  if (menu_table->rowCount() > 0) menu_table->selectRow(0);
}

// Copies the current menu row into a new unsent line of quantity 1. The price is fixed at this
// moment, so a later menu search does not change it. Adding the same product twice gives two
// lines, and each can carry its own kitchen note.
void RestaurantPosPage::add_selected() {
  const int row = menu_table->currentRow();
  if (row < 0 || !menu_table->item(row, 0)) return;
  const Json product = Json::parse(menu_table->item(row, 0)->data(Qt::UserRole).toString().toStdString());
  QString reference = text_at(product, "reference");
  // Some products may carry their reference under the other key, so that one is tried when the
  // first is empty.
  if (reference.isEmpty()) reference = text_at(product, "product_reference");
  Line line;
  line.item = Json{{"product_ref", reference.toStdString()},
                   {"variant_ref", nullptr},
                   {"station_ref", nullptr},
                   {"quantity", "1"},
                   {"unit_price", menu_price(product).to_std_string()},
                   {"kitchen_notes", text_or_null(kitchen_notes->text())}};
  line.name = menu_name(product, false);
  lines.push_back(std::move(line));
  // The note belongs to the line just added; clearing it keeps it from going to the next item as
  // well.
  kitchen_notes->clear();
  render_cart();
}

// ---------------------------------------------------------------- the order

Decimal RestaurantPosPage::_net_total() const {
  Decimal net;
  for (const SentLine &line : sent_lines) net += line.unit_price * line.quantity;
  for (const Line &line : lines)
    net += decimal_value(line.item.value("unit_price", Json())) *
           decimal_value(line.item.value("quantity", Json()));
  // An open order bills its stored charge; a new one carries the typed charge only for delivery.
  if (order_charge_)
    net += *order_charge_;
  else if (_order_type() == u"DELIVERY"_s)
    net += restaurant_spin_decimal(delivery_charge);
  return net;
}

// Rebuilds the order table from sent_lines and lines, then the total and the change. Whatever
// alters the lines, the order type or the charge has to end here, or the figures stay behind the
// order.
void RestaurantPosPage::render_cart() {
  order_table->setRowCount(0);
  auto add_row = [this](const QString &name, const Decimal &quantity, const Decimal &price) {
    const int row = order_table->rowCount();
    order_table->insertRow(row);
    order_table->setRowHeight(row, 48);
    order_table->setItem(row, 0, new QTableWidgetItem(name));
    order_table->setItem(row, 1, new QTableWidgetItem(quantity.to_string()));
    order_table->setItem(row, 2, new QTableWidgetItem(restaurant_money_text(price)));
    order_table->setItem(row, 3, new QTableWidgetItem(restaurant_money_text(price * quantity)));
  };
  for (const SentLine &line : sent_lines)
    add_row(line.sent ? line.name + u"  • Sent"_s : line.name, line.quantity, line.unit_price);
  for (const Line &line : lines)
    add_row(line.name, decimal_value(line.item.value("quantity", Json())),
            decimal_value(line.item.value("unit_price", Json())));
  total_label->setText(u"PKR "_s + restaurant_money_text(_net_total()));
  _refresh_payment();
}

// Builds the body that creates an order. Table, waiter and guests go as null unless the type is
// dine-in, since the hidden fields keep their values. Each call makes a new idempotency key, so a
// retry must send the body kept in pending_create_ and not call this again.
Json RestaurantPosPage::_payload(const std::vector<Line> &picked) const {
  const bool dine_in = _order_type() == u"DINE_IN"_s;
  Json items = Json::array();
  for (const Line &line : picked) items.push_back(line.item);
  const QString table = table_combo->currentData().toString();
  const QString waiter = waiter_combo->currentData().toString();
  return Json{
      {"company_ref", ref_or_null(client_->current_company_ref())},
      {"branch_ref", ref_or_null(client_->current_branch_ref())},
      {"order_type", _order_type().toStdString()},
      {"table_ref", dine_in ? ref_or_null(table) : Json()},
      {"waiter_ref", dine_in ? ref_or_null(waiter) : Json()},
      {"guest_count", dine_in ? Json(guests->value()) : Json()},
      {"customer_name", text_or_null(customer_name->text())},
      {"mobile", text_or_null(mobile->text())},
      {"delivery_address", text_or_null(address->text())},
      {"delivery_charge",
       _order_type() == u"DELIVERY"_s ? restaurant_spin_decimal(delivery_charge).to_std_string() : "0.0"},
      {"notes", text_or_null(order_notes->toPlainText())},
      {"idempotency_key", (u"DESKTOP-"_s + new_uuid()).toStdString()},
      {"items", items}};
}

// The field only displays the charge; the total uses the exact decimal in order_charge_, so the
// conversion to double does not touch the bill. The signal is blocked because a change of value
// would redraw the cart halfway through an update; callers redraw it themselves.
void RestaurantPosPage::set_order_charge(const std::optional<Decimal> &charge) {
  order_charge_ = charge;
  const QSignalBlocker quiet(delivery_charge);
  if (charge) delivery_charge->setValue(charge->to_string().toDouble());
  show_charge_state();
}

void RestaurantPosPage::show_charge_state() {
  // The charge is read-only in two cases: while an unconfirmed order waits for its retry, and once
  // an order has a stored charge. The note and tooltip name the stored charge as the reason, so
  // they appear in the second case alone.
  const bool fixed = context_locked_ || order_charge_.has_value();
  delivery_charge->setReadOnly(fixed);
  delivery_charge->setButtonSymbols(fixed ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
  delivery_charge->setToolTip(order_charge_ ? charge_note->text() : QString());
  charge_note->setVisible(order_charge_.has_value() && _order_type() == u"DELIVERY"_s);
}

QString RestaurantPosPage::order_label() const {
  return order_number_.isEmpty() ? u"the new order"_s : u"order "_s + order_number_;
}

// Separates a write that may have reached the server from one that failed plainly. The first gets
// the wording that asks for another press, the second the error's own message under the caller's
// title.
void RestaurantPosPage::warn_failure(const QString &title, const ApiRequestError &error) {
  if (error.outcome_unknown())
    warning(this, u"Not confirmed"_s, restaurant_unknown_outcome_text(order_label()));
  else
    warning(this, title, error.message());
}

// Finds out which lines of an unanswered post the server stored. Say the order had 3 items and 3
// more were posted: if it now has 5, then 5 - 3 = 2 were held, so the first two uncertain lines
// become posted and the third is sent again. If the read fails, it throws before a mark is
// changed, and the next press asks again.
void RestaurantPosPage::settle_uncertain_lines() {
  if (std::none_of(lines.begin(), lines.end(), [](const Line &line) { return line.uncertain; })) return;
  const Json order = restaurant_order(service_->order(order_reference), order_reference);
  const Json &items = record_member(order, "items");
  const std::size_t now = items.is_array() ? items.size() : 0;
  // The server appends a post's items in the order sent: what the order gained since is what it holds.
  std::size_t held = now > uncertain_base_ ? now - uncertain_base_ : 0;
  for (Line &line : lines) {
    if (!line.uncertain) continue;
    line.uncertain = false;
    if (held > 0) {
      line.posted = true;
      --held;
    }
  }
  // The count just read becomes the new base, so the next post is measured against what the order
  // really holds.
  order_items_ = now;
}

// Adds the lines the server lacks, then asks for the kitchen ticket. It needs order_reference set,
// which both callers see to. Lines keep their marks after a failure, so a press after a failed
// ticket finds nothing left to post and goes straight to the ticket.
void RestaurantPosPage::post_and_send(const QString &status_prefix) {
  Json answer;
  bool posting_items = false;
  try {
    settle_uncertain_lines();
    Json unposted = Json::array();
    for (const Line &line : lines)
      if (!line.posted) unposted.push_back(line.item);
    if (!unposted.empty()) {
      // Base and flag are set before the request: the base is the item count that
      // settle_uncertain_lines subtracts, and the flag tells the handler that this post, and not
      // the read before it or the ticket after it, was under way.
      uncertain_base_ = order_items_;
      posting_items = true;
      service_->add_items(order_reference, unposted);
      posting_items = false;
      for (Line &line : lines) line.posted = true;
      order_items_ += unposted.size();
    }
    answer = service_->send_kot(order_reference);
  } catch (const ApiRequestError &error) {
    // Items whose post may have reached the server are read back before they are posted again.
    if (posting_items && error.outcome_unknown())
      for (Line &line : lines)
        if (!line.posted) line.uncertain = true;
    warn_failure(u"Kitchen"_s, error);
    render_cart();
    return;
  }
  QStringList numbers;
  const Json &tickets = record_member(answer, "tickets");
  if (tickets.is_array())
    for (const Json &ticket : tickets) numbers << text_at(ticket, "kot_number");
  status_label->setText(status_prefix + numbers.join(u", "_s));
  set_pay_button(true, kPayText);
  // The lines are now part of the server's order and come back through refresh_order as
  // sent_lines. Clearing them first keeps them from being shown and added up twice.
  lines.clear();
  render_cart();
  refresh_order();
}

// The first press creates the order with its items and asks for the ticket. Once order_reference
// is set the create is skipped, so a press after a failed ticket picks up in post_and_send.
void RestaurantPosPage::send_to_kitchen() {
  if (lines.empty()) {
    information(this, u"Kitchen"_s, u"Add at least one menu item first."_s);
    return;
  }
  const BusyButtons busy({send_button, add_items_button}, u"Sending…"_s);
  const PressBound press;  // the create, the items and the ticket together
  if (order_reference.isEmpty()) {
    // The first attempt fixes key and body; a retry after a lost answer sends both again, so the
    // server recognises it and no second order is made.
    if (pending_create_.is_null()) {
      // The number of lines is kept with the body because more items can be picked before the
      // retry, and those are not in the body.
      pending_create_ = _payload(lines);
      pending_create_lines_ = lines.size();
    }
    try {
      const Json created = service_->create_order(pending_create_);
      // An answer without the order's reference is no answer: the retry with the same key brings it.
      if (text_at(created, "reference").isEmpty()) raise_not_the_record(api_errors::not_completed_message());
      // From this assignment on the order exists for the page, and another press no longer creates
      // one.
      order_reference = text_at(created, "reference");
      order_number_ = text_at(created, "order_number");
      // The screen shows the order as the server stored it.
      show_order_context(created);
      const Json &charge = record_member(created, "delivery_charge");
      set_order_charge(decimal_value(charge.is_null() ? pending_create_["delivery_charge"] : charge));
      const Json &items = record_member(created, "items");
      order_items_ = items.is_array() ? items.size() : pending_create_lines_;
    } catch (const ApiRequestError &error) {
      if (restaurant_refused(error)) {
        // Nothing was stored: a corrected order goes with a new key.
        pending_create_ = Json();
        pending_create_lines_ = 0;
      }
      // The order details are locked while a body waits for its retry, since edits would not be in
      // what is sent. After a refusal the body is gone, so the fields open again for correction.
      lock_context(!pending_create_.is_null());
      warn_failure(u"Kitchen"_s, error);
      return;
    }
    lock_context(false);
    // Only the lines that were in the created body count as posted. If 2 were sent and a third was
    // picked before the retry, the first two are marked here and post_and_send adds the third.
    // This relies on new lines going to the end of the list.
    for (std::size_t i = 0; i < pending_create_lines_ && i < lines.size(); ++i) lines[i].posted = true;
    pending_create_ = Json();
    pending_create_lines_ = 0;
  }
  post_and_send(u"Sent • "_s);
}

// Sends further items to an order that already exists. It shares post_and_send with the first
// ticket, so a lost answer is settled in the same way.
void RestaurantPosPage::add_more_items() {
  if (order_reference.isEmpty()) {
    information(this, u"Order"_s, u"Send the first KOT before adding another KOT."_s);
    return;
  }
  if (lines.empty()) {
    information(this, u"Order"_s, u"Add new items first."_s);
    return;
  }
  const BusyButtons busy({add_items_button, send_button}, u"Sending…"_s);
  const PressBound press;
  post_and_send(u"Additional KOT sent • "_s);
}

// Replaces sent_lines with the order's open quantities: 3 ordered and 1 voided shows 2, and a line
// voided in full is left out. It does not draw, so callers follow it with render_cart.
void RestaurantPosPage::take_order_lines(const Json &order) {
  sent_lines.clear();
  for (const Json &item : object_items(order)) {
    const Decimal open =
        decimal_value(item.value("quantity", Json())) - decimal_value(item.value("voided_quantity", Json()));
    if (open <= Decimal()) continue;
    SentLine line;
    line.name = text_at(item, "product_name");
    if (line.name.isEmpty()) line.name = u"Menu item"_s;
    line.quantity = open;
    line.unit_price = decimal_value(item.value("unit_price", Json()));
    // One part sent to the kitchen is enough for the mark; the quantity shown next to it is still
    // the whole open quantity.
    line.sent = decimal_value(item.value("sent_quantity", Json())) > Decimal();
    sent_lines.push_back(std::move(line));
  }
  set_order_charge(decimal_value(record_member(order, "delivery_charge")));
  const Json &items = record_member(order, "items");
  // Counts the raw list, voided items included, because settle_uncertain_lines compares it with
  // the raw length of a later read. Counting sent_lines instead would make old items look newly
  // stored.
  order_items_ = items.is_array() ? items.size() : 0;
  if (!text_at(order, "order_number").isEmpty()) order_number_ = text_at(order, "order_number");
}

// Fills the form from a stored order. Table and waiter go through the wanted values, because an
// order can be resumed before the lists have loaded; load_context then selects them.
void RestaurantPosPage::show_order_context(const Json &order) {
  const QString type = text_at(order, "order_type").isEmpty() ? u"DINE_IN"_s : text_at(order, "order_type");
  for (QAbstractButton *button : order_types->buttons())
    if (button->property("orderType").toString() == type) button->setChecked(true);
  _order_type_changed();
  wanted_table_ = text_at(order, "table_reference");
  wanted_waiter_ = text_at(order, "waiter_reference");
  if (context_loaded_) apply_wanted_context();
  const Json &guest_count = record_member(order, "guest_count");
  // An order without a whole number of guests, such as a takeaway sent with null, shows 1, the
  // lowest value of the field.
  guests->setValue(guest_count.is_number_integer() ? guest_count.get<int>() : 1);
  customer_name->setText(text_at(order, "customer_name"));
  mobile->setText(text_at(order, "mobile"));
  address->setText(text_at(order, "delivery_address"));
  order_notes->setPlainText(text_at(order, "notes"));
}

// Opens or closes the order's details while its creation is unconfirmed. The menu and the item
// buttons stay usable, since lines picked meanwhile are added after the retry succeeds.
void RestaurantPosPage::lock_context(bool locked) {
  for (QAbstractButton *button : order_types->buttons()) button->setEnabled(!locked);
  table_combo->setEnabled(!locked);
  waiter_combo->setEnabled(!locked);
  guests->setReadOnly(locked);
  context_locked_ = locked;
  show_charge_state();
  for (QLineEdit *field : {customer_name, mobile, address}) field->setReadOnly(locked);
  order_notes->setReadOnly(locked);
  retry_note->setHidden(!locked);
}

// A failed read stays silent here because the ticket has already gone out; complete_payment reads
// the order again before billing, so it does not charge from an outdated screen.
void RestaurantPosPage::refresh_order() {
  if (order_reference.isEmpty()) return;
  try {
    take_order_lines(restaurant_order(service_->order(order_reference), order_reference));
  } catch (const ApiRequestError &) {
    return;  // the screen keeps what it shows
  }
  render_cart();
}

// Asks only when an order is open or unconfirmed and there are lines to lose. Items picked before
// any order exists pass without a question and are kept, so they can still go to the table chosen
// next. Yes clears the lines at once, so a caller has to go on leaving the order.
bool RestaurantPosPage::may_leave_order() {
  const bool order_on_screen = !order_reference.isEmpty() || !pending_create_.is_null();
  if (!order_on_screen || lines.empty()) return true;
  QMessageBox box(QMessageBox::Question, u"Unsent items"_s,
                  u"The open order has items that were not sent to the kitchen. Discard them?"_s,
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  if (box.exec() != QMessageBox::Yes) return false;
  lines.clear();
  return true;
}

// Forgets the order but not the picked lines, which callers settle first through may_leave_order
// or by clearing them. Dropping _billing_key matters: the next order must not be paid under the
// key of this one.
void RestaurantPosPage::leave_order() {
  order_reference.clear();
  order_number_.clear();
  sent_lines.clear();
  _billing_key.clear();
  pending_create_ = Json();
  pending_create_lines_ = 0;
  order_items_ = 0;
  for (Line &line : lines) line.uncertain = false;
  set_order_charge(std::nullopt);
  lock_context(false);
  set_pay_button(false, kPayText);
}

// Prepares a new dine-in order for the table. Items picked with no order open stay in the cart and
// go to this table. The table is selected now if the lists are loaded, otherwise when load_context
// ends.
void RestaurantPosPage::start_for_table(const Json &table) {
  if (!may_leave_order()) return;
  if (!order_reference.isEmpty() || !pending_create_.is_null()) leave_order();
  order_types->buttons().first()->setChecked(true);
  _order_type_changed();
  wanted_table_ = text_at(table, "reference");
  if (context_loaded_) apply_wanted_context();
  render_cart();
  search->setFocus();
}

// Returns true when the order is on screen. It is read before anything is given up, so a failed
// read or a No to the question leaves the current order untouched. Resuming the order already
// shown keeps its unsent lines.
bool RestaurantPosPage::resume_order(const QString &reference) {
  Json order;
  try {
    order = restaurant_order(service_->order(reference), reference);
  } catch (const ApiRequestError &error) {
    warning(this, u"Open order"_s, error.message());
    return false;
  }
  if (reference != order_reference && !may_leave_order()) return false;
  // Has to come before the new reference is set, because leave_order clears order_reference and
  // disables the pay button, which is enabled again further down.
  if (reference != order_reference) leave_order();
  order_reference = reference;
  show_order_context(order);
  QString number = text_at(order, "order_number");
  if (number.isEmpty()) number = u"Order"_s;
  status_label->setText(number + u" • "_s + restaurant_board::code_words(text_at(order, "status")));
  take_order_lines(order);
  _billing_key.clear();
  set_pay_button(true, kPayText);
  render_cart();
  return true;
}

// ---------------------------------------------------------------- billing

void RestaurantPosPage::set_pay_button(bool enabled, const QString &text) {
  pay_button->setEnabled(enabled);
  pay_button->setText(text);
}

void RestaurantPosPage::_refresh_payment() {
  const TenderFigures f =
      PosTotals::tender_figures(currency(_net_total()), restaurant_spin_decimal(credit_amount), Decimal(),
                                restaurant_spin_decimal(amount_received));
  change_label->setText(u"PKR "_s + restaurant_money_text(f.change));
}

// Reads the order, checks the tender, posts the checkout and closes the bill once the server shows
// it paid. When the answer does not show that, the order and then its sale are read back, and the
// screen is cleared only if both confirm the payment.
void RestaurantPosPage::complete_payment() {
  // A second press that arrives while a checkout is running ends here, whatever state the button
  // is in.
  if (_checkout_in_progress) return;
  if (order_reference.isEmpty()) {
    information(this, u"Restaurant billing"_s, u"Send the order to the kitchen before completing payment."_s);
    return;
  }
  // Unsent lines are not in the server's order, so paying now would leave them off the bill.
  if (!lines.empty()) {
    information(this, u"Restaurant billing"_s,
                u"Send the new items to the kitchen before completing payment."_s);
    return;
  }
  if (!terminal_picker->selected_key() || !session_picker->selected_key()) {
    warning(this, u"Counter required"_s, u"Select a terminal and an open counter session before payment."_s);
    return;
  }
  // Busy from the first request on; every way out before the answer makes the button ready again.
  _checkout_in_progress = true;
  BusyButtons busy({pay_button}, u"Completing sale…"_s);
  // The order read, the checkout and the read-backs after it hold the window one bound in all.
  const PressBound press;
  // Flag and button are restored before the warning opens, so the page is ready again as soon as
  // the message is closed.
  const auto stop = [this, &busy](const QString &title, const QString &text) {
    _checkout_in_progress = false;
    busy.release();
    warning(this, title, text);
  };
  // The bill is what the server holds: its lines less voids and its stored charge.
  try {
    take_order_lines(restaurant_order(service_->order(order_reference), order_reference));
  } catch (const ApiRequestError &error) {
    stop(u"Restaurant billing"_s, error.message());
    return;
  }
  render_cart();
  // The counter's tender rules: the same checks and payment records as the retail checkout.
  const Decimal net = _net_total();
  const Json tender = PosTotals::payment_values(net, restaurant_spin_decimal(credit_amount),
                                                restaurant_spin_decimal(amount_received),
                                                payment_method->currentData().toString(), {});
  if (const auto refusal =
          PosTotals::tender_refusal(net, tender, customer_picker->selected_key().has_value())) {
    stop(refusal->title, refusal->message);
    return;
  }
  // The key is made on the first attempt and kept while the same bill is tried again; that is how
  // the server can recognise a repeat. A new key after a lost answer would look like another
  // payment.
  if (_billing_key.isEmpty()) _billing_key = new_uuid();
  const Json payload{{"terminal_ref", terminal_picker->selected_key()->toStdString()},
                     {"session_ref", session_picker->selected_key()->toStdString()},
                     {"customer_ref", ref_or_null(customer_picker->selected_key())},
                     {"payments", tender["payments"]},
                     {"credit_amount", tender["credit_amount"]},
                     {"idempotency_key", _billing_key.toStdString()}};
  Json answer;
  // The error is copied because it is needed after its handler ends: the read-back below decides
  // whether its message or the unconfirmed wording is shown.
  std::optional<ApiRequestError> failure;
  try {
    answer = service_->checkout(order_reference, payload);
  } catch (const ApiRequestError &error) {
    failure = error;
  }
  // Paid only when the answer shows this order paid and its sale posted with its number.
  if (!failure &&
      restaurant_paid(record_member(answer, "order"), record_member(answer, "sale"), order_reference)) {
    busy.release();
    finish_paid(record_member(answer, "order"), record_member(answer, "sale"));
    return;
  }
  // An answer that arrived but does not show a paid order is handled as a failure from here on, so
  // both cases go through the same read-back.
  if (!failure) failure.emplace(api_errors::not_completed_message(), 200, Json::array(), true);
  // An answer that says nothing readable, or none at all, may hide a completed sale; a refusal may be
  // the server turning down a repeat of one (another amount after a lost answer). The order read back
  // says which.
  Json order;
  try {
    order = restaurant_order(service_->order(order_reference), order_reference);
  } catch (const ApiRequestError &) {
    if (failure->outcome_unknown())
      stop(u"Not confirmed"_s, restaurant_unknown_outcome_text(order_label()));
    else
      stop(u"Restaurant billing"_s, failure->message());
    return;
  }
  // The order was read and is not paid, so the checkout's own failure is the right message, and
  // the order stays open on the screen.
  if (text_at(order, "status") != u"PAID"_s) {
    stop(u"Restaurant billing"_s, failure->message());
    return;
  }
  // The order reads as paid: the bill is done once its sale reads back posted. Until then the press
  // again sends the same key, which the server answers as it did the first time.
  Json sale;
  const QString sale_reference = text_at(order, "sale_reference");
  if (!sale_reference.isEmpty()) {
    // A failed read is not reported here: sale stays null and the check below decides the outcome.
    try {
      sale = service_->sale(sale_reference);
    } catch (const ApiRequestError &) {
    }
  }
  if (!is_posted_sale(sale, sale_reference) || sale_reference.isEmpty()) {
    stop(u"Not confirmed"_s, restaurant_unknown_outcome_text(order_label()));
    return;
  }
  // Released before finish_paid, so that the button state set there comes last.
  busy.release();
  finish_paid(order, sale);
}

// Both ways to a confirmed payment end here. The number is taken from the order passed in, since
// clearing the page forgets its own. The receipt comes before the clearing, and the signal goes
// out last, when the page is ready for the next order.
void RestaurantPosPage::finish_paid(const Json &order, const Json &sale) {
  _checkout_in_progress = false;
  set_pay_button(false, u"Sale Completed"_s);
  QString number = text_at(order, "order_number");
  if (number.isEmpty()) number = u"Order"_s;
  status_label->setText(number + u" • Paid"_s);
  _handle_receipt(sale);
  _finish_completed_order();
  Q_EMIT order_completed(order.is_object() ? order : Json::object());
}

// Writes the receipt as a PDF, then shows or prints it as chosen. The sale is already posted, so
// an exception of any standard kind becomes a warning here; letting it out would stop finish_paid
// before the page is cleared.
void RestaurantPosPage::_handle_receipt(const Json &sale) {
  if (receipt_none->isChecked()) return;
  try {
    if (!sale.is_object() || sale.empty())
      throw DocumentError(u"the server did not send the completed sale."_s);
    const ReceiptSettings settings = AppSettings::receipt_settings();
    const Json branding = client_->tenant_branding();
    const Json receipt = receipt_sale(sale, text_of(record_member(branding, "business_display_name")),
                                      text_at(settings, "receipt_footer_text"));
    const QString logo = text_at(receipt, "business_logo_path");
    const QString path = ReceiptPrintService::automatic_pdf_path(receipt, settings);
    ReceiptPrintService::render(path, receipt, settings, logo);
    // Set after rendering has succeeded, so it does not point to a receipt whose rendering threw.
    last_receipt_path = path;
    if (receipt_view->isChecked()) {
      auto *preview = new PdfPreviewDialog(path, u"Restaurant Sales Receipt"_s, this);
      // The preview is not modal and outlives this call, so it deletes itself when closed. The
      // sale goes on to be finished while it is open.
      preview->setAttribute(Qt::WA_DeleteOnClose);
      preview->show();
      return;
    }
    // Without direct printing or a named printer the PDF in the receipt folder is the receipt.
    const QString printer = text_at(settings, "default_receipt_printer").trimmed();
    if (receipt_setting_on(settings, "print_immediately_after_checkout") && !printer.isEmpty())
      ReceiptPrintService::print_pdf(path, printer, receipt_copies(settings));
  } catch (const std::exception &error) {
    warning(this, u"Receipt"_s,
            u"Sale completed, but the receipt could not be produced: "_s + restaurant_error_text(error));
  }
}

// Clears the page for the next customer. Terminal and counter session are left as chosen, so the
// next bill at this counter does not need them picked again.
void RestaurantPosPage::_finish_completed_order() {
  lines.clear();
  leave_order();
  for (QDoubleSpinBox *box : {amount_received, credit_amount, delivery_charge}) {
    // Signals are blocked so that three resets do not cause redraws of their own; the render_cart
    // at the end brings the total and the change up to date once.
    const QSignalBlocker quiet(box);
    box->setValue(0);
  }
  // Nothing of the paid customer carries over: no credit can land on the last customer.
  for (QLineEdit *field : {customer_name, mobile, address}) field->clear();
  order_notes->clear();
  customer_picker->clear();
  render_cart();
}
