/*
 * Holds the table that defines the purchasing workspace and builds its pages from it.
 * PurchasingPage passes the table and the user's permission codes to its host, and _create_page()
 * turns a title into either the tile dashboard or a list page. The title is the key throughout:
 * the list page uses it to find its own row again and read the kind that selects its buttons and
 * forms. All pages share the service and lookup objects held by the host, which must therefore
 * outlive them.
 */
#include "ui/pages/purchasing/purchasing_page.h"

#include "api/api_client.h"
#include "services/purchasing_service.h"
#include "ui/pages/purchasing/purchasing_entity_page.h"
#include "ui/widgets/plain_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace purchasing {

// Must stay above SCREEN_SPECS, whose first row copies it: within one source file such objects are
// initialised in the order of their definitions. The extern declaration in the header makes this
// constant visible to other files, which a namespace-level const would not be by default.
const QString DASHBOARD_TITLE = u"Purchasing Dashboard"_s;

// A row gives title, path, icon, permission code, columns and kind; the three supplier child rows
// leave two fields empty to reach child_kind. Titles must be unique, but paths are not: the
// ledger, the statement and the outstanding invoices all read "payables/outstanding" and differ in
// columns and permission, as ageing and reports do on "payables/ageing". A column pairs a record's
// field name with its heading, so the same field can carry different headings: outstanding_amount
// is "Balance" in the ledger and "Running Balance" in the statement. The last five rows name no
// kind.
const QList<ScreenSpec> SCREEN_SPECS = {
    {DASHBOARD_TITLE, u"purchasing/dashboard"_s, u"dashboard"_s, u"PURCHASING.DASHBOARD.VIEW"_s, {}, TILES},
    {u"Suppliers"_s,
     u"suppliers"_s,
     u"suppliers"_s,
     u"SUPPLIER.VIEW"_s,
     {{u"code"_s, u"Supplier Code"_s},
      {u"name"_s, u"Supplier Name"_s},
      {u"supplier_type"_s, u"Type"_s},
      {u"primary_phone"_s, u"Phone"_s},
      {u"currency_code"_s, u"Currency"_s},
      {u"blocked"_s, u"Blocked"_s},
      {u"status"_s, u"Status"_s}},
     purchasing::SUPPLIER},
    {u"Supplier Contacts"_s,
     u"suppliers/contacts/list"_s,
     u"supplier_contact"_s,
     u"SUPPLIER.VIEW"_s,
     {{u"code"_s, u"Contact Code"_s},
      {u"supplier"_s, u"Supplier"_s},
      {u"contact_name"_s, u"Contact Name"_s},
      {u"designation"_s, u"Designation"_s},
      {u"email"_s, u"Email"_s},
      {u"mobile"_s, u"Mobile"_s},
      {u"preferred_contact"_s, u"Preferred"_s},
      {u"status"_s, u"Status"_s}},
     purchasing::SUPPLIER_CHILD,
     {},
     {},
     u"contacts"_s},
    {u"Supplier Addresses"_s,
     u"suppliers/addresses/list"_s,
     u"supplier_address"_s,
     u"SUPPLIER.VIEW"_s,
     {{u"code"_s, u"Address Code"_s},
      {u"supplier"_s, u"Supplier"_s},
      {u"address_type"_s, u"Type"_s},
      {u"address_line_1"_s, u"Address"_s},
      {u"city"_s, u"City"_s},
      {u"country_code"_s, u"Country"_s},
      {u"is_primary"_s, u"Primary"_s},
      {u"status"_s, u"Status"_s}},
     purchasing::SUPPLIER_CHILD,
     {},
     {},
     u"addresses"_s},
    {u"Supplier Bank Accounts"_s,
     u"suppliers/banks/list"_s,
     u"supplier_bank"_s,
     u"SUPPLIER.BANK.VIEW"_s,
     {{u"code"_s, u"Bank Code"_s},
      {u"supplier"_s, u"Supplier"_s},
      {u"bank_name"_s, u"Bank"_s},
      {u"account_title"_s, u"Account Title"_s},
      {u"account_number"_s, u"Account Number"_s},
      {u"currency_code"_s, u"Currency"_s},
      {u"verification_status"_s, u"Verification"_s},
      {u"status"_s, u"Status"_s}},
     purchasing::SUPPLIER_CHILD,
     {},
     {},
     u"banks"_s},
    {u"Purchase Requisitions"_s,
     u"purchasing/purchase-requisitions"_s,
     u"requisition"_s,
     u"PR.VIEW"_s,
     {{u"document_number"_s, u"PR Number"_s},
      {u"company"_s, u"Company"_s},
      {u"branch"_s, u"Branch"_s},
      {u"requisition_date"_s, u"Date"_s},
      {u"required_by_date"_s, u"Required By"_s},
      {u"priority"_s, u"Priority"_s},
      {u"status"_s, u"Status"_s}},
     purchasing::REQUISITION},
    {u"Purchase Orders"_s,
     u"purchasing/purchase-orders"_s,
     u"purchase_order"_s,
     u"PO.VIEW"_s,
     {{u"document_number"_s, u"PO Number"_s},
      {u"supplier"_s, u"Supplier"_s},
      {u"company"_s, u"Company"_s},
      {u"branch"_s, u"Branch"_s},
      {u"order_date"_s, u"Order Date"_s},
      {u"expected_delivery_date"_s, u"Expected"_s},
      {u"net_amount"_s, u"Net Amount"_s},
      {u"status"_s, u"Status"_s}},
     purchasing::ORDER},
    {u"Goods Receipt Notes"_s,
     u"purchasing/goods-receipts"_s,
     u"goods_receipt"_s,
     u"GRN.VIEW"_s,
     {{u"document_number"_s, u"GRN Number"_s},
      {u"supplier"_s, u"Supplier"_s},
      {u"company"_s, u"Company"_s},
      {u"branch"_s, u"Branch"_s},
      {u"receipt_date"_s, u"Receipt Date"_s},
      {u"po_number"_s, u"PO Number"_s},
      {u"receiving_location"_s, u"Location"_s},
      {u"status"_s, u"Status"_s}},
     purchasing::GOODS_RECEIPT},
    {u"Supplier Invoices"_s,
     u"payables/invoices"_s,
     u"supplier_invoice"_s,
     u"SUPPLIER_INVOICE.VIEW"_s,
     {{u"document_number"_s, u"Internal Number"_s},
      {u"supplier_invoice_number"_s, u"Supplier Invoice"_s},
      {u"supplier"_s, u"Supplier"_s},
      {u"invoice_date"_s, u"Invoice Date"_s},
      {u"due_date"_s, u"Due Date"_s},
      {u"net_payable"_s, u"Net Payable"_s},
      {u"outstanding_amount"_s, u"Outstanding"_s},
      {u"status"_s, u"Status"_s}},
     purchasing::SUPPLIER_INVOICE},
    {u"Purchase Returns"_s,
     u"purchasing/purchase-returns"_s,
     u"purchase_return"_s,
     u"PURCHASE_RETURN.VIEW"_s,
     {{u"document_number"_s, u"Return Number"_s},
      {u"supplier"_s, u"Supplier"_s},
      {u"return_date"_s, u"Return Date"_s},
      {u"return_location"_s, u"Location"_s},
      {u"net_amount"_s, u"Amount"_s},
      {u"status"_s, u"Status"_s}},
     purchasing::PURCHASE_RETURN},
    {u"Supplier Credit / Debit Notes"_s,
     u"payables/notes"_s,
     u"supplier_note"_s,
     u"SUPPLIER_NOTE.VIEW"_s,
     {{u"document_number"_s, u"Note Number"_s},
      {u"supplier"_s, u"Supplier"_s},
      {u"note_type"_s, u"Type"_s},
      {u"note_date"_s, u"Date"_s},
      {u"amount"_s, u"Amount"_s},
      {u"status"_s, u"Status"_s}},
     purchasing::SUPPLIER_NOTE},
    {u"Supplier Payments"_s,
     u"payables/payments"_s,
     u"supplier_payment"_s,
     u"SUPPLIER_PAYMENT.VIEW"_s,
     {{u"document_number"_s, u"Payment Number"_s},
      {u"supplier"_s, u"Supplier"_s},
      {u"payment_date"_s, u"Date"_s},
      {u"payment_method_code"_s, u"Method"_s},
      {u"total_payment_amount"_s, u"Amount"_s},
      {u"unallocated_amount"_s, u"Unallocated"_s},
      {u"status"_s, u"Status"_s}},
     purchasing::SUPPLIER_PAYMENT},
    {u"Supplier Ledger"_s,
     u"payables/outstanding"_s,
     u"supplier_ledger"_s,
     u"SUPPLIER_LEDGER.VIEW"_s,
     {{u"document_number"_s, u"Document"_s},
      {u"supplier"_s, u"Supplier"_s},
      {u"posting_date"_s, u"Date"_s},
      {u"net_payable"_s, u"Original"_s},
      {u"paid_amount"_s, u"Paid"_s},
      {u"outstanding_amount"_s, u"Balance"_s},
      {u"status"_s, u"Status"_s}}},
    {u"Supplier Statement"_s,
     u"payables/outstanding"_s,
     u"supplier_statement"_s,
     u"SUPPLIER_STATEMENT.VIEW"_s,
     {{u"document_number"_s, u"Document"_s},
      {u"supplier"_s, u"Supplier"_s},
      {u"posting_date"_s, u"Date"_s},
      {u"net_payable"_s, u"Debit / Credit"_s},
      {u"outstanding_amount"_s, u"Running Balance"_s},
      {u"status"_s, u"Status"_s}}},
    {u"Supplier Ageing"_s,
     u"payables/ageing"_s,
     u"supplier_ageing"_s,
     u"SUPPLIER_AGEING.VIEW"_s,
     {{u"supplier_code"_s, u"Supplier Code"_s},
      {u"supplier_name"_s, u"Supplier Name"_s},
      {u"invoice_number"_s, u"Invoice"_s},
      {u"invoice_date"_s, u"Invoice Date"_s},
      {u"due_date"_s, u"Due Date"_s},
      {u"outstanding_amount"_s, u"Outstanding"_s},
      {u"ageing_bucket"_s, u"Ageing Bucket"_s},
      {u"days_overdue"_s, u"Days Overdue"_s}}},
    {u"Outstanding Invoices"_s,
     u"payables/outstanding"_s,
     u"outstanding"_s,
     u"SUPPLIER_OUTSTANDING.VIEW"_s,
     {{u"document_number"_s, u"Invoice Number"_s},
      {u"supplier"_s, u"Supplier"_s},
      {u"supplier_invoice_number"_s, u"Supplier Reference"_s},
      {u"due_date"_s, u"Due Date"_s},
      {u"net_payable"_s, u"Original"_s},
      {u"paid_amount"_s, u"Paid"_s},
      {u"outstanding_amount"_s, u"Outstanding"_s},
      {u"status"_s, u"Status"_s}}},
    {u"Purchase Reports"_s,
     u"payables/ageing"_s,
     u"reports"_s,
     u"PURCHASING.REPORT.EXPORT"_s,
     {{u"supplier_code"_s, u"Supplier Code"_s},
      {u"supplier_name"_s, u"Supplier Name"_s},
      {u"invoice_number"_s, u"Document"_s},
      {u"invoice_date"_s, u"Date"_s},
      {u"currency_code"_s, u"Currency"_s},
      {u"outstanding_amount"_s, u"Amount"_s},
      {u"ageing_bucket"_s, u"Status / Bucket"_s}}},
};

// Each row is a caption, an icon name and the key of a figure. Caption and key are independent:
// "Outstanding Invoices" goes with outstanding_supplier_invoices, so a caption can be reworded
// without touching the key. The list must be defined before DASHBOARD, which takes it in during
// initialisation.
const QList<TileSpec> CARD_SPECS = {
    {u"Draft PRs"_s, u"requisition"_s, u"draft_prs"_s},
    {u"Pending PR Approvals"_s, u"approval"_s, u"pending_pr_approvals"_s},
    {u"Open POs"_s, u"purchase_order"_s, u"open_pos"_s},
    {u"Overdue POs"_s, u"warning"_s, u"overdue_pos"_s},
    {u"Receipts Pending"_s, u"goods_receipt"_s, u"receipts_pending"_s},
    {u"Outstanding Invoices"_s, u"supplier_invoice"_s, u"outstanding_supplier_invoices"_s},
    {u"Overdue Invoices"_s, u"danger"_s, u"overdue_supplier_invoices"_s},
    {u"Payments Due Today"_s, u"supplier_payment"_s, u"payments_due_today"_s},
    {u"Payments Due This Week"_s, u"calendar"_s, u"payments_due_this_week"_s},
    {u"Total Payables"_s, u"coins"_s, u"total_payables"_s},
    {u"Supplier Advances"_s, u"advance"_s, u"supplier_advances"_s},
};

// Tiles of their own size under the heading, then three chart cards.
const BrandedTiles DASHBOARD = {u"purchasingDashboard"_s, u"Purchasing Dashboard"_s,
                                u"Live purchasing, receiving and payables overview"_s, CARD_SPECS,
                                TileLook{.icon_size = 18,
                                         .secondary_title = true,
                                         .initial = u"—"_s,
                                         .value_style = u"font-size:20pt;font-weight:700"_s}};

}  // namespace purchasing

// The base class gets the tile descriptions and a function that fetches the figures. That function
// holds the bare service pointer, so the service must live as long as the dashboard can still call
// it. The three cards built below are fixed text and do not depend on the fetched figures.
PurchasingDashboard::PurchasingDashboard(PurchasingService *service, QWidget *parent)
    : TileDashboard(
          purchasing::DASHBOARD, [service] { return service->dashboard(); }, parent) {
  // Has no parent yet; it belongs to the dashboard only once body_ takes it in at the end.
  auto *charts = new QHBoxLayout;
  const QList<std::pair<QString, QString>> notes = {
      {u"Purchase Trend"_s, u"No posted purchase trend is available yet."_s},
      {u"Top Suppliers"_s, u"No posted supplier ranking is available yet."_s},
      {u"Purchase by Category / Branch"_s, u"Charts populate only from live posted data."_s}};
  for (const auto &[title, text] : notes) {
    auto *card = new QFrame(this);
    // All three cards share this object name, as their messages share "secondary", so looking one
    // up by name alone does not identify a particular card.
    card->setObjectName(u"card"_s);
    auto *box = new QVBoxLayout(card);
    auto *bold = plain_label(title, card);
    bold->setStyleSheet(u"font-weight:700;"_s);
    box->addWidget(bold);
    auto *message = plain_label(text, card);
    message->setObjectName(u"secondary"_s);
    message->setAlignment(Qt::AlignCenter);
    // Wrapping lets a card become narrower than its sentence; otherwise the longest note would set
    // the minimum width of the row.
    message->setWordWrap(true);
    // The stretch gives the message all the height the title leaves over, and the alignment
    // centres the text in that space.
    box->addWidget(message, 1);
    // Equal stretch factors share out the width evenly among the three cards.
    charts->addWidget(card, 1);
  }
  body_->addLayout(charts, 1);
}

// The client must not be null, since its permissions are read here, once, while the page is being
// built.
PurchasingPage::PurchasingPage(ApiClient *client, QWidget *parent)
    : AreaScreenHost(u"purchasing"_s, client, parent) {
  setObjectName(u"purchasingPage"_s);
  // Called from this constructor because a virtual call made while a base constructor runs would
  // not reach this class's _create_page(). The dashboard is named as the preferred screen.
  build(purchasing::SCREEN_SPECS, client->permissions(), purchasing::DASHBOARD_TITLE);
}

// The page is returned without a parent, so the caller has to take ownership of it. "Supplier
// Contacts", for example, gives a list page on "suppliers/contacts/list", while "Purchasing
// Dashboard" gives the tiles.
QWidget *PurchasingPage::_create_page(const QString &title) {
  // The this-> is needed: the new variable already hides the method of the same name inside its
  // own initialiser.
  const ScreenSpec spec = this->spec(title);
  // Must be tested before the list page is built, because the dashboard's row has no columns to
  // list.
  if (spec.kind == purchasing::TILES) return new PurchasingDashboard(service_.get());
  // The kind and child_kind are not passed on; the page looks them up in SCREEN_SPECS by this
  // title.
  return new PurchasingEntityPage(spec.title, spec.path, spec.icon, spec.columns, service_.get(), lov_.get());
}
