/*
 * Defines the table of sales screens, decides which of its rows a workspace offers, and supplies
 * small helpers that make widgets and turn their contents into JSON. A row holds title, path, icon
 * name, permission code, columns and, for screens with special handling, a kind. The title
 * identifies a row: the title sets here match on it, so renaming a screen means changing the sets
 * too. Several rows share a path and differ in title, columns or permission. The sets are built
 * from the table when the program starts, and kept_screens applies them together with mode and
 * permissions, keeping the table's order.
 */
#include "ui/pages/sales/sales_screens.h"

#include "core/guarded.h"
#include "core/text_repair.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/popup_lov.h"

#include <QDoubleSpinBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

// clang-format off
const QList<ScreenSpec> SCREEN_SPECS = {
    {u"Sales Dashboard"_s, u"sales-dashboard"_s, u"dashboard"_s, u"SALES_REPORT.VIEW"_s, {}, sales::DASHBOARD},
    {u"Customer Groups"_s, u"customer-groups"_s, u"customer_group"_s, u"CUSTOMER.VIEW"_s, {{u"code"_s, u"Group Code"_s}, {u"name"_s, u"Group Name"_s}, {u"status"_s, u"Status"_s}}, sales::CUSTOMER_GROUP},
    {u"Customers"_s, u"customers"_s, u"customers"_s, u"CUSTOMER.VIEW"_s, {{u"customer_code"_s, u"Customer Code"_s}, {u"customer_name"_s, u"Customer Name"_s}, {u"mobile"_s, u"Mobile"_s}, {u"city"_s, u"City"_s}, {u"current_outstanding"_s, u"Outstanding"_s}, {u"available_credit"_s, u"Available Credit"_s}, {u"blocked"_s, u"Blocked"_s}, {u"status"_s, u"Status"_s}}, sales::CUSTOMER},
    {u"Customer Credit Profile"_s, u"customers"_s, u"credit"_s, u"CUSTOMER.CREDIT_VIEW"_s, {{u"customer_code"_s, u"Customer Code"_s}, {u"customer_name"_s, u"Customer"_s}, {u"credit_limit"_s, u"Credit Limit"_s}, {u"current_outstanding"_s, u"Outstanding"_s}, {u"available_credit"_s, u"Available Credit"_s}, {u"overdue_amount"_s, u"Overdue"_s}, {u"blocked"_s, u"Blocked"_s}}},
    {u"Customer Opening Balance"_s, u"customer-ledger"_s, u"opening_balance"_s, u"CUSTOMER.OPENING_BALANCE"_s, {{u"document_number"_s, u"Document"_s}, {u"document_date"_s, u"Date"_s}, {u"debit"_s, u"Debit"_s}, {u"credit"_s, u"Credit"_s}, {u"running_balance"_s, u"Balance"_s}}},
    {u"POS Terminals"_s, u"pos-terminals"_s, u"terminal"_s, u"POS.OPEN"_s, {{u"terminal_code"_s, u"Terminal Code"_s}, {u"terminal_name"_s, u"Terminal Name"_s}, {u"company"_s, u"Company"_s}, {u"branch"_s, u"Branch"_s}, {u"stock_location"_s, u"Stock Location"_s}, {u"status"_s, u"Status"_s}}},
    {u"POS Terminal Assignments"_s, u"pos-terminals"_s, u"assign"_s, u"POS.OPEN"_s, {{u"terminal_code"_s, u"Terminal Code"_s}, {u"terminal_name"_s, u"Terminal"_s}, {u"company"_s, u"Company"_s}, {u"branch"_s, u"Branch"_s}, {u"status"_s, u"Status"_s}}},
    {u"POS Session Open"_s, u"pos-sessions"_s, u"session_open"_s, u"POS.SESSION.OPEN"_s, {{u"session_no"_s, u"Session Number"_s}, {u"terminal"_s, u"Terminal"_s}, {u"cashier"_s, u"Cashier"_s}, {u"opening_cash"_s, u"Opening Cash"_s}, {u"status"_s, u"Status"_s}}},
    {u"POS Session Close"_s, u"pos-sessions"_s, u"session_close"_s, u"POS.SESSION.CLOSE"_s, {{u"session_no"_s, u"Session Number"_s}, {u"terminal"_s, u"Terminal"_s}, {u"expected_cash"_s, u"Expected Cash"_s}, {u"actual_cash"_s, u"Actual Cash"_s}, {u"variance"_s, u"Variance"_s}, {u"status"_s, u"Status"_s}}, sales::SESSION_CLOSE},
    {u"POS Session History"_s, u"pos-sessions"_s, u"history"_s, u"POS.SESSION.OPEN"_s, {{u"session_no"_s, u"Session Number"_s}, {u"terminal"_s, u"Terminal"_s}, {u"cashier"_s, u"Cashier"_s}, {u"opened_at"_s, u"Opened"_s}, {u"closed_at"_s, u"Closed"_s}, {u"variance"_s, u"Variance"_s}, {u"status"_s, u"Status"_s}}},
    {u"POS Cash Movements"_s, u"pos-sessions"_s, u"cash_movement"_s, u"POS.SESSION.CASH_IN"_s, {{u"session_no"_s, u"Session Number"_s}, {u"terminal"_s, u"Terminal"_s}, {u"cash_in"_s, u"Cash In"_s}, {u"cash_out"_s, u"Cash Out"_s}, {u"expected_cash"_s, u"Expected Cash"_s}, {u"status"_s, u"Status"_s}}},
    {u"Main POS Checkout"_s, u"sales"_s, u"pos_sales"_s, u"POS.SELL"_s, {}, sales::CHECKOUT},
    {u"Held Sales"_s, u"sales"_s, u"hold"_s, u"POS.RESUME"_s, {{u"sale_no"_s, u"Sale Number"_s}, {u"sale_date"_s, u"Date"_s}, {u"terminal"_s, u"Terminal"_s}, {u"customer"_s, u"Customer"_s}, {u"net_amount"_s, u"Amount"_s}, {u"status"_s, u"Status"_s}}},
    {u"Sales History"_s, u"sales"_s, u"history"_s, u"SALES.VIEW"_s, {{u"invoice_no"_s, u"Invoice Number"_s}, {u"sale_date"_s, u"Date"_s}, {u"terminal"_s, u"Terminal"_s}, {u"customer"_s, u"Customer"_s}, {u"net_amount"_s, u"Net Amount"_s}, {u"paid_amount"_s, u"Paid"_s}, {u"credit_amount"_s, u"Credit"_s}, {u"status"_s, u"Status"_s}}},
    {u"Sales Invoice Detail"_s, u"sales"_s, u"invoice"_s, u"SALES.VIEW"_s, {{u"invoice_no"_s, u"Invoice Number"_s}, {u"sale_date"_s, u"Date"_s}, {u"customer"_s, u"Customer"_s}, {u"gross_amount"_s, u"Gross"_s}, {u"tax_amount"_s, u"Tax"_s}, {u"net_amount"_s, u"Net"_s}, {u"payment_status"_s, u"Payment Status"_s}}},
    {u"Reprint History"_s, u"sales"_s, u"print"_s, u"SALES.REPRINT"_s, {{u"invoice_no"_s, u"Invoice Number"_s}, {u"sale_date"_s, u"Date"_s}, {u"customer"_s, u"Customer"_s}, {u"net_amount"_s, u"Amount"_s}, {u"status"_s, u"Status"_s}}},
    {u"Sales Return"_s, u"sales-returns"_s, u"sales_return"_s, u"SALES_RETURN.VIEW"_s, {{u"return_no"_s, u"Return Number"_s}, {u"return_date"_s, u"Date"_s}, {u"customer"_s, u"Customer"_s}, {u"net_amount"_s, u"Amount"_s}, {u"status"_s, u"Status"_s}}, sales::SALES_RETURN},
    {u"Refund Processing"_s, u"refunds"_s, u"refund"_s, u"REFUND.PROCESS"_s, {{u"refund_no"_s, u"Refund Number"_s}, {u"return_no"_s, u"Sales Return"_s}, {u"amount"_s, u"Amount"_s}, {u"payment_method"_s, u"Method"_s}, {u"status"_s, u"Status"_s}}, sales::REFUND},
    {u"Void History"_s, u"sales-reports/voids"_s, u"void"_s, u"SALES.VOID"_s, {{u"invoice_no"_s, u"Invoice Number"_s}, {u"sale_date"_s, u"Date"_s}, {u"customer"_s, u"Customer"_s}, {u"net_amount"_s, u"Amount"_s}, {u"status"_s, u"Status"_s}}},
    {u"Customer Ledger"_s, u"customer-ledger"_s, u"customer_ledger"_s, u"CUSTOMER_LEDGER.VIEW"_s, {{u"document_date"_s, u"Date"_s}, {u"document_type"_s, u"Document Type"_s}, {u"document_number"_s, u"Document Number"_s}, {u"description"_s, u"Description"_s}, {u"debit"_s, u"Debit"_s}, {u"credit"_s, u"Credit"_s}, {u"running_balance"_s, u"Balance"_s}, {u"outstanding_amount"_s, u"Outstanding"_s}}},
    {u"Customer Statement"_s, u"customer-ledger"_s, u"statement"_s, u"CUSTOMER_LEDGER.VIEW"_s, {{u"document_date"_s, u"Date"_s}, {u"document_number"_s, u"Document Number"_s}, {u"description"_s, u"Description"_s}, {u"debit"_s, u"Debit"_s}, {u"credit"_s, u"Credit"_s}, {u"running_balance"_s, u"Balance"_s}, {u"due_date"_s, u"Due Date"_s}}},
    {u"Customer Purchase History"_s, u"sales"_s, u"purchase_history"_s, u"CUSTOMER_LEDGER.VIEW"_s, {{u"invoice_no"_s, u"Invoice Number"_s}, {u"sale_date"_s, u"Date"_s}, {u"customer"_s, u"Customer"_s}, {u"net_amount"_s, u"Invoice Total"_s}, {u"paid_amount"_s, u"Paid"_s}, {u"balance_amount"_s, u"Balance"_s}}},
    {u"Receive Customer Payment"_s, u"customer-ledger"_s, u"receipt"_s, u"CUSTOMER_RECEIPT.CREATE"_s, {{u"document_date"_s, u"Date"_s}, {u"document_number"_s, u"Invoice Number"_s}, {u"outstanding_amount"_s, u"Outstanding"_s}, {u"due_date"_s, u"Due Date"_s}, {u"allocation_status"_s, u"Allocation"_s}}},
    {u"Receipt Allocation"_s, u"customer-ledger"_s, u"allocation"_s, u"CUSTOMER_ALLOCATION.EDIT"_s, {{u"document_number"_s, u"Invoice Number"_s}, {u"document_date"_s, u"Date"_s}, {u"outstanding_amount"_s, u"Outstanding"_s}, {u"allocation_status"_s, u"Allocation Status"_s}}},
    {u"Customer Ageing"_s, u"customer-ageing"_s, u"ageing"_s, u"CUSTOMER_REPORT.VIEW"_s, {{u"customer_code"_s, u"Customer Code"_s}, {u"customer_name"_s, u"Customer"_s}, {u"invoice_no"_s, u"Invoice"_s}, {u"due_date"_s, u"Due Date"_s}, {u"outstanding_amount"_s, u"Outstanding"_s}, {u"days_overdue"_s, u"Days Overdue"_s}, {u"bucket"_s, u"Ageing Bucket"_s}}},
    {u"Outstanding Invoices"_s, u"customer-ageing"_s, u"outstanding"_s, u"CUSTOMER_REPORT.VIEW"_s, {{u"customer_code"_s, u"Customer Code"_s}, {u"customer_name"_s, u"Customer"_s}, {u"invoice_no"_s, u"Invoice"_s}, {u"due_date"_s, u"Due Date"_s}, {u"outstanding_amount"_s, u"Outstanding"_s}, {u"bucket"_s, u"Bucket"_s}}},
    {u"Sales Reports"_s, u"sales-reports/daily-summary"_s, u"reports"_s, u"SALES_REPORT.VIEW"_s, {{u"invoice_no"_s, u"Invoice Number"_s}, {u"sale_date"_s, u"Date"_s}, {u"customer"_s, u"Customer"_s}, {u"net_amount"_s, u"Net Amount"_s}, {u"payment_status"_s, u"Payment Status"_s}, {u"status"_s, u"Status"_s}}},
    {u"POS Reports"_s, u"sales-reports/session-opening-closing"_s, u"reports"_s, u"SALES_REPORT.VIEW"_s, {{u"sale_no"_s, u"Sale Number"_s}, {u"sale_date"_s, u"Date"_s}, {u"terminal"_s, u"Terminal"_s}, {u"net_amount"_s, u"Net Amount"_s}, {u"status"_s, u"Status"_s}}},
    {u"Sales Settings"_s, u"sales-settings"_s, u"settings"_s, u"SALES.VIEW"_s, {}, sales::SALES_SETTINGS},
    {u"POS Settings"_s, u"sales-settings"_s, u"settings"_s, u"POS.OPEN"_s, {}, sales::POS_SETTINGS},
    {u"Customer Display Preview"_s, u""_s, u"display"_s, u"POS.SELL"_s, {}, sales::DISPLAY_PREVIEW},
};
// clang-format on

const QSet<QString> CUSTOMER_DESKTOP_TITLES = {
    u"Customers"_s,
    u"Sales Return"_s,
    u"Sales History"_s,
    u"Customer Ageing"_s,
    u"Customer Groups"_s,
    u"Customer Ledger"_s,
    u"Customer Statement"_s,
    u"Receipt Allocation"_s,
    u"Outstanding Invoices"_s,
    u"Customer Credit Profile"_s,
    u"Customer Opening Balance"_s,
    u"Receive Customer Payment"_s,
    u"Customer Purchase History"_s,
};

namespace {

// The customer screens that the "POS Sales" workspace leaves out: the "Customers" entry's screens but
// the two sales lists both entries offer.
const QSet<QString> &customer_only_titles() {
  // Built on the first call and kept. Taking the two shared lists from the 13 customer titles
  // leaves 11, and only those are withheld from the POS workspace.
  static const QSet<QString> titles =
      CUSTOMER_DESKTOP_TITLES - QSet<QString>{u"Sales Return"_s, u"Sales History"_s};
  return titles;
}

// Works by exclusion: of the 31 rows in the table, 20 remain once the 11 customer-only ones are
// left out. A row added to SCREEN_SPECS therefore joins the POS workspace by itself, unless its
// title is also put in CUSTOMER_DESKTOP_TITLES.
QSet<QString> pos_titles() {
  QSet<QString> titles;
  for (const ScreenSpec &spec : SCREEN_SPECS)
    if (!customer_only_titles().contains(spec.title)) titles.insert(spec.title);
  return titles;
}

// Simple mode works by inclusion instead, so a new row stays out of it until its title is listed
// here. Each text must equal a title in the table exactly, or the screen silently drops out.
const QSet<QString> &simple_pos_titles() {
  static const QSet<QString> titles = {u"Sales Return"_s, u"Reprint History"_s, MAIN_POS_CHECKOUT,
                                       u"Refund Processing"_s};
  return titles;
}

}  // namespace

// Must stay below SCREEN_SPECS and CUSTOMER_DESKTOP_TITLES. Globals in one source file are
// initialised from top to bottom, and pos_titles() reads both; placed above them, it would read
// objects that are not yet constructed.
const QSet<QString> POS_DESKTOP_TITLES = pos_titles();

// Looks the title up by kind, so renaming the checkout's row needs no change here. The search runs
// once, on the first call, and the reference stays valid afterwards because the string is static.
// A table without a checkout row would give an empty title.
const QString &checkout_title() {
  static const QString title = [] {
    for (const ScreenSpec &spec : SCREEN_SPECS)
      if (spec.kind == sales::CHECKOUT) return spec.title;
    return QString();
  }();
  return title;
}

// A row is kept when it passes three filters: workspace entry, simple mode and permission.
// Starting at "Main POS Checkout" in full mode, 20 rows pass the first; a user holding only
// POS.SELL then keeps "Main POS Checkout" and "Customer Display Preview". In simple mode that user
// keeps the checkout alone, since the other three simple titles need other permissions.
QList<ScreenSpec> kept_screens(const std::optional<QString> &start_title, bool simple_mode,
                               const QStringList &permissions) {
  // The "Customers" entry starts at the customer list; every other start is the "POS Sales" entry.
  const bool customers = start_title && screen_row(SCREEN_SPECS, *start_title).kind == sales::CUSTOMER;
  QList<ScreenSpec> kept;
  for (const ScreenSpec &spec : SCREEN_SPECS) {
    // Skipped when there is no start title, so both workspaces' rows go on to the next filters.
    if (start_title && (customers ? !CUSTOMER_DESKTOP_TITLES.contains(spec.title)
                                  : !POS_DESKTOP_TITLES.contains(spec.title)))
      continue;
    // For the customer entry this leaves the single row of kind CUSTOMER. "Customer Credit
    // Profile" reads the same path but has no such kind, so it is dropped. Without a start title,
    // customers is false and the simple POS titles apply.
    if (simple_mode && (customers ? spec.kind != sales::CUSTOMER : !simple_pos_titles().contains(spec.title)))
      continue;
    // An empty list means that no filter by permission is applied.
    if (!permissions.isEmpty() && !permissions.contains(spec.permission)) continue;
    kept.append(spec);
  }
  return kept;
}

namespace sales {

// Makes the push button used across the sales screens. The handler may be empty, in which case
// nothing is connected and the caller can attach its own slot.
QPushButton *button(const QString &text, const QString &icon, std::function<void()> handler, bool primary,
                    QWidget *parent) {
  // Qt takes a single ampersand in a button's text as the mark of a shortcut key, so the label has
  // it made literal. The tooltip below gets the text unchanged.
  auto *b = new QPushButton(literal_ampersands(text), parent);
  b->setToolTip(text);
  b->setIcon(IconManager::get(icon));
  if (primary) make_filled_button(b);
  // The button is also the context object, so the connection ends with it. The inner lambda owns
  // the handler and drops the checked flag that clicked carries; whatever the handler captured
  // must live as long as the button.
  if (handler) QObject::connect(b, &QPushButton::clicked, b, guarded([h = std::move(handler)] { h(); }));
  return b;
}

// Gives an empty string both for a missing key and for a record that is not an object, such as the
// null a caller starts with. Callers can thus try several keys in turn without testing the record
// first.
QString text_of(const Json &record, const char *key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  // The leading :: names the global value_text from inside this namespace.
  return it == record.end() ? QString() : ::value_text(*it);
}

// Blank input becomes JSON null and not an empty string: "  " gives null, " abc " gives "abc".
Json text_or_null(const QString &text) {
  const QString t = text.trimmed();
  return t.isEmpty() ? Json() : Json(t.toStdString());
}

// Builds a choice with the three names key, code and display_value. An empty argument is stored as
// an empty string, never as null.
Json lov_choice(const QString &key, const QString &code, const QString &display) {
  return Json{
      {"key", key.toStdString()}, {"code", code.toStdString()}, {"display_value", display.toStdString()}};
}

// Null covers three cases: no picker at all, nothing selected, and a selection whose key is empty.
// The tests run in that order because each one relies on the one before it.
Json key_or_null(const PopupLov *picker) {
  if (!picker || !picker->selected_key() || picker->selected_key()->isEmpty()) return Json();
  return picker->selected_key()->toStdString();
}

// Unlike key_or_null, this needs a real picker, as the pointer is used without a test. The
// fallback is returned for no selection and also for a selected row that has no code.
Json code_or(const PopupLov *picker, const Json &fallback) {
  if (!picker->selected_code() || picker->selected_code()->isEmpty()) return fallback;
  return picker->selected_code()->toStdString();
}

// Accepts amounts from 0 up to maximum with two decimals, so a negative amount cannot be entered.
QDoubleSpinBox *amount_box(double maximum, QWidget *parent) {
  auto *box = new QDoubleSpinBox(parent);
  box->setRange(0, maximum);
  box->setDecimals(2);
  box->setValue(0);
  return box;
}

// Goes through text with exactly two decimals, so that binary noise in the double does not reach
// the request: 0.1 + 0.2 becomes "0.30" and is parsed as 0.3. QString::number writes a point
// whatever the user's locale; a decimal comma, as in "12,50", would not parse as one JSON number.
Json amount_of(const QDoubleSpinBox *box) {
  return Json::parse(QString::number(box->value(), 'f', 2).toStdString());
}

}  // namespace sales
