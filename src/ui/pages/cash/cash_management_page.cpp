/*
 * Defines the cash workspace as data and builds its pages from it. SCREEN_SPECS describes each
 * screen, and the host receives it together with the user's permission codes. When a screen is
 * needed, _create_page() finds its row by title and makes either the tile dashboard or a
 * CashEntityPage, which looks up the same row again for its filters and form. The pages share the
 * host's service and lookup service through plain pointers, so the host must outlive them.
 */
#include "ui/pages/cash/cash_management_page.h"

#include "api/api_client.h"
#include "services/cash_management_service.h"
#include "ui/pages/cash/cash_entity_page.h"
#include "ui/widgets/plain_text.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cash {

// The header's extern declaration, included above, gives this const external linkage; without it
// the name would be local to this file. It stands before the table because globals in one file are
// initialised from top to bottom and the first row copies it.
const QString DASHBOARD_TITLE = u"Cash Dashboard"_s;

// Positional rows give title, path, icon, permission, columns, kind, fixed filters and posting
// action, so Settlement Register spells out PLAIN and empty filters just to reach confirm. Titles
// must be unique and paths need not be: Cash In and Cash Out both read cash-movements and differ
// by their direction filter. A new title also needs its entries in permission_map() and
// kPrintScreens if it is to have those buttons. A column field named date, or ending in _date or
// _at, brings the period pickers. Globals in other files must not read this table while they are
// being initialised.
const QList<ScreenSpec> SCREEN_SPECS = {
    {DASHBOARD_TITLE, u"cash-management/dashboard"_s, u"cash_management"_s, u"DASHBOARD.CASH_MANAGEMENT.VIEW"_s,
     {}, TILES},
    {u"Payment Methods"_s, u"payment-methods"_s, u"payment_method"_s, u"PAYMENT_METHOD.VIEW"_s,
     {{u"code"_s, u"Code"_s}, {u"name"_s, u"Name"_s}, {u"payment_category"_s, u"Category"_s}, {u"company"_s, u"Company"_s}, {u"cash_equivalent"_s, u"Cash Equivalent"_s}, {u"status"_s, u"Status"_s}}, cash::RECORD_FORM},
    {u"Payment Accounts"_s, u"payment-accounts"_s, u"payment_account"_s, u"PAYMENT_ACCOUNT.VIEW"_s,
     {{u"account_code"_s, u"Account Code"_s}, {u"account_name"_s, u"Account Name"_s}, {u"account_type"_s, u"Type"_s}, {u"company"_s, u"Company"_s}, {u"branch"_s, u"Branch"_s}, {u"currency_code"_s, u"Currency"_s}, {u"current_operational_balance"_s, u"Balance"_s}, {u"status"_s, u"Status"_s}}, cash::RECORD_FORM},
    {u"Cash Movement Types"_s, u"cash-movement-types"_s, u"cash_movement"_s, u"CASH_MOVEMENT_TYPE.VIEW"_s,
     {{u"code"_s, u"Code"_s}, {u"name"_s, u"Name"_s}, {u"direction"_s, u"Direction"_s}, {u"movement_category"_s, u"Category"_s}, {u"requires_approval"_s, u"Approval"_s}, {u"affects_cashier_session"_s, u"Cashier Session"_s}, {u"status"_s, u"Status"_s}}, cash::RECORD_FORM},
    {u"Cash In"_s, u"cash-movements"_s, u"cash_in"_s, u"CASH_MOVEMENT.VIEW"_s,
     {{u"transaction_number"_s, u"Transaction"_s}, {u"transaction_at"_s, u"Date / Time"_s}, {u"branch"_s, u"Branch"_s}, {u"payment_account"_s, u"Account"_s}, {u"movement_type"_s, u"Movement Type"_s}, {u"amount"_s, u"Amount"_s}, {u"status"_s, u"Status"_s}}, cash::RECORD_FORM, Json{{"direction", "IN"}}},
    {u"Cash Out"_s, u"cash-movements"_s, u"cash_out"_s, u"CASH_MOVEMENT.VIEW"_s,
     {{u"transaction_number"_s, u"Transaction"_s}, {u"transaction_at"_s, u"Date / Time"_s}, {u"branch"_s, u"Branch"_s}, {u"payment_account"_s, u"Account"_s}, {u"movement_type"_s, u"Movement Type"_s}, {u"amount"_s, u"Amount"_s}, {u"status"_s, u"Status"_s}}, cash::RECORD_FORM, Json{{"direction", "OUT"}}},
    {u"Cash Movement History"_s, u"cash-movements"_s, u"history"_s, u"CASH_MOVEMENT.VIEW"_s,
     {{u"transaction_number"_s, u"Transaction"_s}, {u"transaction_at"_s, u"Date / Time"_s}, {u"direction"_s, u"Direction"_s}, {u"branch"_s, u"Branch"_s}, {u"payment_account"_s, u"Account"_s}, {u"amount"_s, u"Amount"_s}, {u"status"_s, u"Status"_s}}},
    {u"Expense Categories"_s, u"expense-categories"_s, u"categories"_s, u"EXPENSE_CATEGORY.VIEW"_s,
     {{u"code"_s, u"Code"_s}, {u"name"_s, u"Name"_s}, {u"parent"_s, u"Parent"_s}, {u"company"_s, u"Company"_s}, {u"requires_approval"_s, u"Approval"_s}, {u"approval_threshold"_s, u"Threshold"_s}, {u"status"_s, u"Status"_s}}, cash::RECORD_FORM},
    {u"Expenses"_s, u"expenses"_s, u"expenses"_s, u"EXPENSE.VIEW"_s,
     {{u"expense_number"_s, u"Expense Number"_s}, {u"expense_date"_s, u"Date"_s}, {u"branch"_s, u"Branch"_s}, {u"category"_s, u"Category"_s}, {u"description"_s, u"Description"_s}, {u"gross_amount"_s, u"Gross Amount"_s}, {u"net_paid_amount"_s, u"Paid"_s}, {u"status"_s, u"Status"_s}}, cash::RECORD_FORM, {}, u"pay"_s},
    {u"Expense Approval"_s, u"expenses"_s, u"approval"_s, u"EXPENSE.APPROVE"_s,
     {{u"expense_number"_s, u"Expense Number"_s}, {u"expense_date"_s, u"Date"_s}, {u"branch"_s, u"Branch"_s}, {u"category"_s, u"Category"_s}, {u"gross_amount"_s, u"Amount"_s}, {u"status"_s, u"Status"_s}}},
    {u"Expense Payment"_s, u"expenses"_s, u"payment"_s, u"EXPENSE.PAY"_s,
     {{u"expense_number"_s, u"Expense Number"_s}, {u"expense_date"_s, u"Date"_s}, {u"payee_name"_s, u"Payee"_s}, {u"payment_method"_s, u"Method"_s}, {u"payment_account"_s, u"Account"_s}, {u"gross_amount"_s, u"Amount"_s}, {u"status"_s, u"Status"_s}}},
    {u"Petty Cash"_s, u"petty-cash"_s, u"petty_cash"_s, u"PETTY_CASH.VIEW"_s,
     {{u"code"_s, u"Code"_s}, {u"name"_s, u"Name"_s}, {u"company"_s, u"Company"_s}, {u"branch"_s, u"Branch"_s}, {u"payment_account"_s, u"Payment Account"_s}, {u"custodian"_s, u"Custodian"_s}, {u"current_balance"_s, u"Current Balance"_s}, {u"status"_s, u"Status"_s}}, cash::PETTY_CASH},
    {.title = u"Petty Cash Reconciliation"_s, .path = u"petty-cash/reconciliations"_s, .icon = u"reconciliation"_s, .permission = u"PETTY_CASH.VIEW"_s,
     .columns = {{u"reconciliation_number"_s, u"Reconciliation"_s}, {u"account"_s, u"Account"_s}, {u"reconciliation_date"_s, u"Date"_s}, {u"expected_balance"_s, u"Expected"_s}, {u"counted_balance"_s, u"Counted"_s}, {u"short_amount"_s, u"Short"_s}, {u"excess_amount"_s, u"Excess"_s}, {u"status"_s, u"Status"_s}}, .kind = cash::PETTY_CASH_RECONCILIATION, .reviewed = true},
    {u"Payment Account Transfers"_s, u"payment-transfers"_s, u"transfer"_s, u"PAYMENT_TRANSFER.VIEW"_s,
     {{u"transfer_number"_s, u"Transfer Number"_s}, {u"transfer_at"_s, u"Date / Time"_s}, {u"from_account"_s, u"From"_s}, {u"to_account"_s, u"To"_s}, {u"amount"_s, u"Amount"_s}, {u"currency_code"_s, u"Currency"_s}, {u"status"_s, u"Status"_s}}, cash::RECORD_FORM},
    {u"Payment Register"_s, u"payment-register"_s, u"register"_s, u"PAYMENT_REGISTER.VIEW_CASH"_s,
     {{u"register_entry_number"_s, u"Register Entry"_s}, {u"transaction_at"_s, u"Date / Time"_s}, {u"source_module"_s, u"Module"_s}, {u"source_transaction_type"_s, u"Transaction Type"_s}, {u"payment_account"_s, u"Account"_s}, {u"payment_method"_s, u"Method"_s}, {u"direction"_s, u"Direction"_s}, {u"amount"_s, u"Amount"_s}, {u"status"_s, u"Status"_s}}},
    {u"Cash Register"_s, u"payment-register"_s, u"cash"_s, u"PAYMENT_REGISTER.VIEW_CASH"_s,
     {{u"register_entry_number"_s, u"Register Entry"_s}, {u"transaction_at"_s, u"Date / Time"_s}, {u"branch"_s, u"Branch"_s}, {u"source_transaction_type"_s, u"Transaction Type"_s}, {u"direction"_s, u"Direction"_s}, {u"amount"_s, u"Amount"_s}, {u"running_balance"_s, u"Balance"_s}, {u"status"_s, u"Status"_s}}},
    {u"Bank Register"_s, u"payment-register"_s, u"bank"_s, u"PAYMENT_REGISTER.VIEW_BANK"_s,
     {{u"register_entry_number"_s, u"Register Entry"_s}, {u"transaction_at"_s, u"Date / Time"_s}, {u"payment_account"_s, u"Bank Account"_s}, {u"source_transaction_type"_s, u"Transaction Type"_s}, {u"direction"_s, u"Direction"_s}, {u"amount"_s, u"Amount"_s}, {u"status"_s, u"Status"_s}}},
    {u"Card Register"_s, u"payment-register"_s, u"card"_s, u"PAYMENT_REGISTER.VIEW_CARD"_s,
     {{u"register_entry_number"_s, u"Register Entry"_s}, {u"transaction_at"_s, u"Date / Time"_s}, {u"payment_account"_s, u"Settlement Account"_s}, {u"source_transaction_type"_s, u"Transaction Type"_s}, {u"direction"_s, u"Direction"_s}, {u"amount"_s, u"Amount"_s}, {u"status"_s, u"Status"_s}}},
    {u"Wallet Register"_s, u"payment-register"_s, u"wallet"_s, u"PAYMENT_REGISTER.VIEW_WALLET"_s,
     {{u"register_entry_number"_s, u"Register Entry"_s}, {u"transaction_at"_s, u"Date / Time"_s}, {u"payment_account"_s, u"Wallet Account"_s}, {u"source_transaction_type"_s, u"Transaction Type"_s}, {u"direction"_s, u"Direction"_s}, {u"amount"_s, u"Amount"_s}, {u"status"_s, u"Status"_s}}},
    {u"Settlement Register"_s, u"settlements"_s, u"settlement"_s, u"SETTLEMENT.VIEW"_s,
     {{u"settlement_number"_s, u"Settlement Number"_s}, {u"expected_settlement_date"_s, u"Expected Date"_s}, {u"actual_settlement_date"_s, u"Actual Date"_s}, {u"payment_method"_s, u"Method"_s}, {u"settlement_account"_s, u"Account"_s}, {u"gross_amount"_s, u"Gross"_s}, {u"net_settled_amount"_s, u"Net"_s}, {u"status"_s, u"Status"_s}}, cash::PLAIN, {}, u"confirm"_s},
    {u"Cashier Session Summary"_s, u"pos-sessions"_s, u"session"_s, u"CASHIER_SESSION.VIEW"_s,
     {{u"session_no"_s, u"Session Number"_s}, {u"terminal"_s, u"Terminal"_s}, {u"cashier"_s, u"Cashier"_s}, {u"opening_cash"_s, u"Opening Cash"_s}, {u"expected_cash"_s, u"Expected Cash"_s}, {u"actual_cash"_s, u"Actual Cash"_s}, {u"variance"_s, u"Difference"_s}, {u"status"_s, u"Status"_s}}},
    {u"Cashier Session Closing"_s, u"pos-sessions"_s, u"session_close"_s, u"CASHIER_SESSION.CLOSE"_s,
     {{u"session_no"_s, u"Session Number"_s}, {u"terminal"_s, u"Terminal"_s}, {u"cashier"_s, u"Cashier"_s}, {u"expected_cash"_s, u"Expected Cash"_s}, {u"actual_cash"_s, u"Actual Cash"_s}, {u"variance"_s, u"Difference"_s}, {u"status"_s, u"Status"_s}}},
    {u"Session Difference Review"_s, u"pos-sessions"_s, u"review"_s, u"CASHIER_SESSION.REVIEW_DIFFERENCE"_s,
     {{u"session_no"_s, u"Session Number"_s}, {u"terminal"_s, u"Terminal"_s}, {u"cashier"_s, u"Cashier"_s}, {u"expected_cash"_s, u"Expected Cash"_s}, {u"actual_cash"_s, u"Actual Cash"_s}, {u"variance"_s, u"Difference"_s}, {u"status"_s, u"Status"_s}}},
    {.title = u"Operational Financial Settings"_s, .path = u"financial-operational-settings"_s, .icon = u"settings"_s, .permission = u"FINANCIAL_OPERATIONAL_SETTINGS.VIEW"_s,
     // What the settings hold; their reference is the server's own and stays out of sight.
     .columns = {{u"default_currency_code"_s, u"Default Currency"_s}, {u"expense_approval_threshold"_s, u"Expense Approval Threshold"_s}, {u"cash_variance_tolerance"_s, u"Cash Variance Tolerance"_s}, {u"require_transfer_approval"_s, u"Transfer Approval"_s}, {u"allow_negative_cash"_s, u"Negative Cash"_s}, {u"status"_s, u"Status"_s}}, .one_record = true},
    {u"Expense Reports"_s, u"reports/expenses/register"_s, u"reports"_s, u"EXPENSE.EXPORT"_s,
     {{u"expense_number"_s, u"Expense Number"_s}, {u"expense_date"_s, u"Date"_s}, {u"branch"_s, u"Branch"_s}, {u"category"_s, u"Category"_s}, {u"gross_amount"_s, u"Amount"_s}, {u"status"_s, u"Status"_s}}},
    {u"Cash Reports"_s, u"reports/cash/daily-summary"_s, u"reports"_s, u"PAYMENT_REGISTER.EXPORT"_s,
     {{u"date"_s, u"Date"_s}, {u"total_in"_s, u"Cash In"_s}, {u"total_out"_s, u"Cash Out"_s}, {u"net_flow"_s, u"Net Flow"_s}}},
    {u"Payment Account Statement"_s, u"payment-register"_s, u"statement"_s, u"PAYMENT_ACCOUNT.VIEW"_s,
     {{u"register_entry_number"_s, u"Register Entry"_s}, {u"transaction_at"_s, u"Date / Time"_s}, {u"payment_account"_s, u"Account"_s}, {u"description"_s, u"Description"_s}, {u"direction"_s, u"Direction"_s}, {u"amount"_s, u"Amount"_s}, {u"running_balance"_s, u"Balance"_s}}},
};

// Each row gives a caption, an icon and the key of its figure. The keys, not the captions, tell
// the period: the first seven begin with today_, so Expenses here means today_expenses, while the
// other six, such as pending_transfers, carry no day. A caption can be reworded freely, but a key
// has to keep matching the dashboard data.
const QList<TileSpec> CARDS = {
    {u"Today Cash Sales"_s, u"cash"_s, u"today_cash_sales"_s},
    {u"Today Non-cash Sales"_s, u"payment_method"_s, u"today_non_cash_sales"_s},
    {u"Customer Receipts"_s, u"receipt"_s, u"today_customer_receipts"_s},
    {u"Refunds"_s, u"refund"_s, u"today_refunds"_s},
    {u"Expenses"_s, u"expenses"_s, u"today_expenses"_s},
    {u"Cash In"_s, u"cash_in"_s, u"today_cash_in"_s},
    {u"Cash Out"_s, u"cash_out"_s, u"today_cash_out"_s},
    {u"Open Sessions"_s, u"session_open"_s, u"open_cashier_sessions"_s},
    {u"Session Differences"_s, u"warning"_s, u"sessions_with_differences"_s},
    {u"Pending Expense Approvals"_s, u"approval"_s, u"pending_expense_approvals"_s},
    {u"Pending Transfers"_s, u"transfer"_s, u"pending_transfers"_s},
    {u"Pending Settlements"_s, u"settlement"_s, u"pending_settlements"_s},
    {u"Petty Cash Balance"_s, u"petty_cash"_s, u"current_petty_cash_balance"_s},
};

// Must stay below CARDS, which it reads during initialisation; placed above, it would use a list
// not yet constructed. The header does not declare either of them, so the dashboard's look is
// reached through CashDashboard alone.
const BrandedTiles DASHBOARD = {u"cashDashboard"_s, u"Cash & Payments Dashboard"_s,
                                u"Live operational balances and controls — not a general ledger"_s, CARDS,
                                TileLook()};

}  // namespace cash

// Hands the base class its tiles and a function that fetches the figures, leaving it to the base
// when to call that function. The function keeps the bare service pointer, so the service must
// live as long as the dashboard can still ask for data.
CashDashboard::CashDashboard(CashManagementService *service, QWidget *parent)
    : TileDashboard(
          cash::DASHBOARD, [service] { return service->dashboard(); }, parent) {
  // A fixed remark, shown whatever the user's permissions are; it does not depend on the fetched
  // figures.
  auto *note = plain_label(u"Payment account balances load only for authorized users."_s, this);
  // The object name is a handle by which a style sheet can pick out the label; changing it would
  // drop any rule written for it.
  note->setObjectName(u"secondary"_s);
  body_->addWidget(note);
  // Added last, so that spare height gathers below the note instead of spreading the tiles and the
  // note apart.
  body_->addStretch();
}

// Prepares the host in a fixed order: the permission codes are read, kept for the list pages, and
// only then are the screens built. The client is used at once and must not be null. The codes are
// a snapshot, so permissions_ does not follow a later change in the client; that takes a new page.
CashManagementPage::CashManagementPage(ApiClient *client, QWidget *parent)
    : AreaScreenHost(u"cash"_s, client, parent) {
  setObjectName(u"cashManagementPage"_s);
  // Kept in a local so that begin() and end() below belong to one list; two separate calls could
  // return two different lists.
  const QStringList codes = client->permissions();
  // Filled before build(), so that a page created from there on gets the full set. The list form
  // goes to the host, the set form to the toolbars of the list pages, which look up single codes.
  permissions_ = QSet<QString>(codes.begin(), codes.end());
  // The third argument names the dashboard by the same constant as the first table row, so the two
  // cannot drift apart.
  build(cash::SCREEN_SPECS, codes, cash::DASHBOARD_TITLE);
}

// Makes a new page on each call and gives it no parent, so the caller has to take ownership of the
// result.
QWidget *CashManagementPage::_create_page(const QString &title) {
  // The this-> is needed: the local variable hides the member function of the same name from its
  // own initialiser on. The row is copied, which is why CashEntityPage looks up its lasting
  // reference in the table itself and not in this local.
  const ScreenSpec spec = this->spec(title);
  // Tested first because a CashEntityPage has no handling for TILES; only the dashboard row has
  // this kind.
  if (spec.kind == cash::TILES) return new CashDashboard(service_.get());
  // The other kinds share one class, and the kind matters only later, when open_add() picks the
  // form. The title must be passed unchanged, as the page uses it to find its row, its permission
  // codes and its Print offer.
  return new CashEntityPage(spec.title, spec.path, spec.icon, spec.columns, service_.get(), lov_.get(), permissions_);
}
