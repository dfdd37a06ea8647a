// The routes the client calls, over real HTTP: what each answer carries, and that the code which
// governs a route is what lets a user through. Each row is tried by a user who holds every code but
// the row's (refused with 403 and the API's error body), and by one who holds them.
#include "support/sandbox_fixture.h"
#include "support/test_main.h"

#include <QTest>

#include <map>
#include <set>

namespace test_route_contract {

using namespace Qt::StringLiterals;

namespace {

// One line of the contract, read by both data-driven tests. The functions read_rows() and
// write_rows() hold the tables, add_rows() hands Qt Test the index of each row, and the test slot
// looks the row up again by that index. From there resolve() turns the path into a real one,
// check_refusal() tries it without the codes, and the slot tries it with them. Trailing fields can
// be left out of an initializer, which is how most rows go without a body.
struct Row {
  std::string method;
  // The name in braces is a key of the store's document, not a URL segment, so the two can differ:
  // "petty-cash/{petty-cash-accounts}/reconcile" takes its reference from the
  // "petty-cash-accounts" list. It may hold slashes, and each opening brace needs its closing one,
  // since resolve() does not check for it. A query string may follow a "?", and send() splits it
  // off.
  std::string path;  // "{store key}" stands for the reference of the store's first DEMO record
  // Left empty, the answer's shape is not looked at and a list may even be empty; the status alone
  // decides. Only reads() uses this field, so the write rows leave it empty.
  std::vector<std::string> members;  // of the answer, or of its first item when it is a list
  // The refused user lacks all of these at once. In reads() each code is then tried alone, by a
  // user who holds nothing else, so a code that is not enough by itself makes the row fail.
  std::vector<std::string> codes;    // any one of them lets a user through; none: any signed-in user
  // Sent with every method but GET. The two "import-jobs" rows need it because they share method
  // and path and differ only in what the body names: a user who lacks CATALOG.PRODUCT.EDIT but
  // holds CUSTOMER.EDIT must be refused for the catalog body.
  Json body = Json::object();
};

// Compared as the whole value of "detail", so a change of wording or punctuation on the server
// fails every row that has codes.
const char *kRefused = "You do not have permission to perform this action.";

// Reads: the members are those the client's columns, forms and documents name.
const std::vector<Row> &read_rows() {
  // Built on the first call and kept until the program ends. A row that names members and reads a
  // list needs at least one record in the sandbox's seed data, because the members are looked for
  // in the first item. Rows with no codes are open to any signed-in user, and are tried without a
  // token instead of with a user who lacks something.
  static const std::vector<Row> rows = {
      // Sales and customers
      {"GET", "customer-groups", {"code", "name", "status"}, {"CUSTOMER.VIEW"}},
      {"GET",
       "customers",
       {"customer_code", "customer_name", "mobile", "city", "current_outstanding", "available_credit",
        "blocked", "status", "credit_limit", "overdue_amount"},
       {"CUSTOMER.VIEW", "CUSTOMER.CREDIT_VIEW", "POS.SELL"}},
      {"GET",
       "customers/{customers}",
       {"customer_code", "customer_name", "status", "version"},
       {"CUSTOMER.VIEW", "CUSTOMER.CREDIT_VIEW", "POS.SELL"}},
      // A list of values asks what the list route of its records asks.
      {"GET",
       "lov/customers",
       {"key", "code", "display_value", "columns"},
       {"CUSTOMER.VIEW", "CUSTOMER.CREDIT_VIEW", "POS.SELL"}},
      {"GET",
       "customer-ledger",
       {"document_type", "document_number", "document_date", "description", "debit", "credit",
        "running_balance", "outstanding_amount", "due_date", "allocation_status"},
       {"CUSTOMER_LEDGER.VIEW", "CUSTOMER.OPENING_BALANCE", "CUSTOMER_RECEIPT.CREATE",
        "CUSTOMER_ALLOCATION.EDIT"}},
      {"GET",
       "customer-ageing",
       {"customer_code", "customer_name", "invoice_no", "due_date", "outstanding_amount", "days_overdue",
        "bucket"},
       {"CUSTOMER_REPORT.VIEW"}},
      {"GET",
       "pos-terminals",
       {"terminal_code", "terminal_name", "company", "branch", "stock_location", "status"},
       {"POS.OPEN", "POS.SELL", "POS.SESSION.OPEN"}},
      {"GET",
       "pos-sessions",
       {"session_no", "terminal", "cashier", "opening_cash", "expected_cash", "actual_cash", "variance",
        "cash_in", "cash_out", "opened_at", "status"},
       {"POS.SESSION.OPEN", "POS.SESSION.CLOSE", "POS.SESSION.CASH_IN", "POS.SELL", "CASHIER_SESSION.VIEW",
        "CASHIER_SESSION.CLOSE", "CASHIER_SESSION.REVIEW_DIFFERENCE", "SALES_REPORT.VIEW"}},
      {"GET",
       "sales",
       {"sale_no", "invoice_no", "sale_date", "terminal", "customer", "gross_amount", "tax_amount",
        "net_amount", "paid_amount", "credit_amount", "payment_status", "status"},
       {"SALES.VIEW", "POS.SELL", "POS.RESUME", "SALES.REPRINT", "CUSTOMER_LEDGER.VIEW"}},
      {"GET",
       "sales/{sales}",
       {"sale_no", "invoice_no", "sale_date", "lines", "net_amount", "status"},
       {"SALES.VIEW"}},
      {"GET",
       "sales-returns",
       {"return_no", "return_date", "customer", "net_amount", "status"},
       {"SALES_RETURN.VIEW", "REFUND.PROCESS"}},
      {"GET",
       "refunds",
       {"refund_no", "return_no", "amount", "payment_method", "status"},
       {"REFUND.PROCESS"}},
      {"GET", "sales-reports/voids", {}, {"SALES.VOID", "SALES_REPORT.VIEW"}},
      {"GET",
       "sales-reports/daily-summary",
       {"invoice_no", "sale_date", "customer", "net_amount", "status"},
       {"SALES_REPORT.VIEW"}},
      {"GET",
       "sales-reports/session-opening-closing",
       {"sale_no", "sale_date", "terminal", "net_amount", "status"},
       {"SALES_REPORT.VIEW"}},
      {"GET",
       "sales-dashboard",
       {"today_sales", "today_net_sales", "today_returns", "today_receipts", "invoices_count",
        "average_basket_value", "active_pos_sessions", "outstanding_receivables", "overdue_receivables"},
       {"SALES_REPORT.VIEW"}},
      {"GET", "sales-settings", {"settings", "defaults"}, {}},
      {"GET",
       "payment-methods",
       {"code", "name", "payment_category", "company", "cash_equivalent", "status"},
       {"PAYMENT_METHOD.VIEW", "POS.SELL"}},
      {"GET", "customer-imports/template", {}, {"CUSTOMER.VIEW"}},
      // Catalog and inventory
      {"GET",
       "catalog/dashboard",
       {"active_products", "active_categories", "active_brands", "active_units", "active_price_lists",
        "tracked_products"},
       {"CATALOG.DASHBOARD.VIEW"}},
      {"GET",
       "catalog/categories",
       {"code", "name", "parent_display", "display_order", "status"},
       {"CATALOG.CATEGORY.VIEW", "POS.SELL"}},
      {"GET", "catalog/brands", {"code", "name", "status"}, {"CATALOG.BRAND.VIEW"}},
      {"GET",
       "catalog/units",
       {"code", "name", "symbol", "decimal_allowed", "decimal_precision", "status"},
       {"CATALOG.UNIT.VIEW"}},
      {"GET",
       "catalog/unit-conversions",
       {"scope", "from_unit", "to_unit", "conversion_factor", "effective_date", "status"},
       {"CATALOG.CONVERSION.VIEW"}},
      {"GET", "catalog/attributes", {"code", "name", "input_type", "status"}, {"CATALOG.ATTRIBUTE.VIEW"}},
      {"GET",
       "catalog/products",
       {"code", "name", "category", "brand", "sku", "primary_barcode", "default_sales_price", "status"},
       {"CATALOG.PRODUCT.VIEW", "POS.SELL"}},
      {"GET",
       "catalog/products/{catalog/products}",
       {"code", "name", "status"},
       {"CATALOG.PRODUCT.VIEW", "POS.SELL"}},
      {"GET",
       "catalog/products/{catalog/products}/variant-editor-data",
       {},
       {"CATALOG.PRODUCT.VIEW", "POS.SELL"}},
      {"GET",
       "catalog/variants",
       {"code", "name", "sku", "sales_price", "minimum_price", "status"},
       {"CATALOG.VARIANT.VIEW", "CATALOG.PRODUCT.VIEW", "POS.SELL"}},
      {"GET",
       "catalog/barcodes",
       {"product", "variant", "barcode", "barcode_type", "unit_code", "quantity_represented", "is_primary",
        "status"},
       {"CATALOG.BARCODE.VIEW"}},
      {"GET",
       "catalog/price-lists",
       {"code", "name", "currency_code", "price_type", "priority", "status"},
       {"CATALOG.PRICE_LIST.VIEW"}},
      {"GET", "catalog/templates/products", {}, {"CATALOG.PRODUCT.VIEW", "POS.SELL"}},
      {"GET",
       "inventory/locations",
       {"code", "name", "company", "branch", "parent", "location_type", "status"},
       {"INVENTORY.LOCATION.VIEW"}},
      {"GET",
       "inventory/opening-stock",
       {"document_number", "company", "branch", "location", "transaction_date", "line_count", "status"},
       {"INVENTORY.OPENING.VIEW"}},
      {"GET",
       "inventory/stock/balances",
       {"company_code", "branch_code", "product", "quantity"},
       {"INVENTORY.STOCK.VIEW", "POS.SELL"}},
      {"GET",
       "inventory/stock/ledger",
       {"transaction_at", "transaction_type", "document_number", "product", "location", "quantity_in",
        "quantity_out", "running_quantity"},
       {"INVENTORY.LEDGER.VIEW"}},
      {"GET", "inventory/batches", {"product_code", "batch_number", "expiry_date"}, {"INVENTORY.BATCH.VIEW"}},
      {"GET", "inventory/serials", {"serial_number", "product_code", "status"}, {"INVENTORY.SERIAL.VIEW"}},
      {"GET",
       "inventory/reorder",
       {"product_code", "product_name", "quantity", "reorder_level", "reorder_quantity"},
       {"INVENTORY.REORDER.VIEW"}},
      // Purchasing and payables
      {"GET",
       "purchasing/dashboard",
       {"draft_prs", "pending_pr_approvals", "open_pos", "overdue_pos", "receipts_pending",
        "outstanding_supplier_invoices", "overdue_supplier_invoices", "payments_due_today",
        "payments_due_this_week", "total_payables", "supplier_advances"},
       {"PURCHASING.DASHBOARD.VIEW"}},
      {"GET", "purchasing/templates/supplier-contacts", {"columns"}, {"SUPPLIER.VIEW"}},
      {"GET",
       "suppliers",
       {"code", "name", "supplier_type", "primary_phone", "currency_code", "blocked", "status"},
       {"SUPPLIER.VIEW"}},
      {"GET",
       "suppliers/contacts/list",
       {"code", "supplier", "contact_name", "designation", "email", "mobile", "preferred_contact", "status"},
       {"SUPPLIER.VIEW"}},
      {"GET",
       "suppliers/addresses/list",
       {"code", "supplier", "address_type", "address_line_1", "city", "country_code", "is_primary", "status"},
       {"SUPPLIER.VIEW"}},
      {"GET",
       "suppliers/banks/list",
       {"code", "supplier", "bank_name", "account_title", "account_number", "currency_code",
        "verification_status", "status"},
       {"SUPPLIER.BANK.VIEW"}},
      {"GET",
       "purchasing/purchase-requisitions",
       {"document_number", "company", "branch", "requisition_date", "required_by_date", "priority", "status"},
       {"PR.VIEW"}},
      {"GET",
       "purchasing/purchase-orders",
       {"document_number", "supplier", "company", "branch", "order_date", "expected_delivery_date",
        "net_amount", "status"},
       {"PO.VIEW"}},
      {"GET",
       "purchasing/goods-receipts",
       {"document_number", "supplier", "company", "branch", "receipt_date", "po_number", "receiving_location",
        "status"},
       {"GRN.VIEW"}},
      // The documents the print preview shows: number, parties, status, date and lines.
      {"GET",
       "purchasing/purchase-requisitions/{purchasing/purchase-requisitions}",
       {"document_number", "company", "branch", "status", "requisition_date", "lines"},
       {"PR.VIEW"}},
      {"GET",
       "purchasing/purchase-orders/{purchasing/purchase-orders}",
       {"document_number", "company", "branch", "supplier", "status", "order_date", "lines"},
       {"PO.VIEW"}},
      {"GET",
       "purchasing/goods-receipts/{purchasing/goods-receipts}",
       {"document_number", "company", "branch", "supplier", "status", "receipt_date", "lines"},
       {"GRN.VIEW"}},
      {"GET",
       "payables/invoices/{payables/invoices}",
       {"document_number", "company", "branch", "supplier", "status", "supplier_invoice_date", "lines"},
       {"SUPPLIER_INVOICE.VIEW"}},
      {"GET",
       "purchasing/purchase-returns/{purchasing/purchase-returns}",
       {"document_number", "company", "branch", "supplier", "status", "return_date", "lines"},
       {"PURCHASE_RETURN.VIEW"}},
      {"GET",
       "payables/payments/{payables/payments}",
       {"document_number", "company", "branch", "supplier", "status", "payment_date", "total_payment_amount"},
       {"SUPPLIER_PAYMENT.VIEW"}},
      {"GET",
       "payables/invoices",
       {"document_number", "supplier_invoice_number", "supplier", "due_date", "outstanding_amount", "status"},
       {"SUPPLIER_INVOICE.VIEW"}},
      {"GET",
       "purchasing/purchase-returns",
       {"document_number", "supplier", "return_date", "return_location", "net_amount", "status"},
       {"PURCHASE_RETURN.VIEW"}},
      {"GET",
       "payables/notes",
       {"document_number", "supplier", "note_type", "note_date", "amount", "status"},
       {"SUPPLIER_NOTE.VIEW"}},
      {"GET",
       "payables/payments",
       {"document_number", "supplier", "payment_date", "payment_method_code", "total_payment_amount",
        "unallocated_amount", "status"},
       {"SUPPLIER_PAYMENT.VIEW"}},
      {"GET",
       "payables/outstanding",
       {"document_number", "supplier", "supplier_invoice_number", "due_date", "net_payable", "paid_amount",
        "outstanding_amount", "status"},
       {"SUPPLIER_LEDGER.VIEW", "SUPPLIER_STATEMENT.VIEW", "SUPPLIER_OUTSTANDING.VIEW",
        "SUPPLIER_PAYMENT.VIEW", "SUPPLIER_INVOICE.VIEW", "PURCHASE_RETURN.VIEW"}},
      {"GET",
       "payables/ageing",
       {"supplier_code", "supplier_name", "invoice_number", "invoice_date", "due_date", "currency_code",
        "outstanding_amount", "ageing_bucket", "days_overdue"},
       {"SUPPLIER_AGEING.VIEW", "PURCHASING.REPORT.EXPORT"}},
      // Cash and banking
      {"GET",
       "cash-management/dashboard",
       {"today_cash_sales", "today_non_cash_sales", "today_customer_receipts", "today_refunds",
        "today_expenses", "today_cash_in", "today_cash_out", "open_cashier_sessions",
        "sessions_with_differences", "pending_expense_approvals", "pending_transfers", "pending_settlements",
        "current_petty_cash_balance"},
       {"DASHBOARD.CASH_MANAGEMENT.VIEW"}},
      {"GET",
       "payment-accounts",
       {"account_code", "account_name", "account_type", "company", "branch", "currency_code",
        "current_operational_balance", "status"},
       {"PAYMENT_ACCOUNT.VIEW"}},
      {"GET",
       "cash-movement-types",
       {"code", "name", "direction", "movement_category", "requires_approval", "affects_cashier_session",
        "status"},
       {"CASH_MOVEMENT_TYPE.VIEW", "CASH_MOVEMENT.VIEW"}},
      {"GET",
       "expense-categories",
       {"code", "name", "parent", "company", "requires_approval", "approval_threshold", "status"},
       {"EXPENSE_CATEGORY.VIEW", "EXPENSE.VIEW"}},
      {"GET",
       "cash-movements",
       {"transaction_number", "transaction_at", "direction", "branch", "payment_account", "movement_type",
        "amount", "status"},
       {"CASH_MOVEMENT.VIEW"}},
      {"GET",
       "expenses",
       {"expense_number", "expense_date", "branch", "category", "description", "gross_amount",
        "net_paid_amount", "payee_name", "payment_method", "payment_account", "status"},
       {"EXPENSE.VIEW", "EXPENSE.APPROVE", "EXPENSE.PAY"}},
      {"GET",
       "payment-transfers",
       {"transfer_number", "transfer_at", "from_account", "to_account", "amount", "currency_code", "status"},
       {"PAYMENT_TRANSFER.VIEW"}},
      {"GET",
       "settlements",
       {"settlement_number", "expected_settlement_date", "actual_settlement_date", "payment_method",
        "settlement_account", "gross_amount", "net_settled_amount", "status"},
       {"SETTLEMENT.VIEW"}},
      {"GET",
       "petty-cash",
       {"code", "name", "company", "branch", "payment_account", "custodian", "current_balance", "status"},
       {"PETTY_CASH.VIEW"}},
      {"GET",
       "petty-cash/reconciliations",
       {"reconciliation_number", "account", "reconciliation_date", "expected_balance", "counted_balance",
        "short_amount", "excess_amount", "status"},
       {"PETTY_CASH.VIEW"}},
      {"GET",
       "petty-cash/transactions",
       {"transaction_no", "transaction_type", "amount", "status"},
       {"PETTY_CASH.VIEW"}},
      {"GET",
       "payment-register",
       {"register_entry_number", "transaction_at", "branch", "source_module", "source_transaction_type",
        "payment_account", "payment_method", "direction", "amount", "running_balance", "status"},
       {"PAYMENT_REGISTER.VIEW_CASH", "PAYMENT_REGISTER.VIEW_BANK", "PAYMENT_REGISTER.VIEW_CARD",
        "PAYMENT_REGISTER.VIEW_WALLET", "PAYMENT_ACCOUNT.VIEW"}},
      {"GET",
       "reports/expenses/register",
       {"expense_number", "expense_date", "branch", "category", "gross_amount", "status"},
       {"EXPENSE.EXPORT"}},
      {"GET",
       "reports/cash/daily-summary",
       {"date", "total_in", "total_out", "net_flow"},
       {"PAYMENT_REGISTER.EXPORT"}},
      {"GET",
       "financial-operational-settings",
       {"reference", "status"},
       {"FINANCIAL_OPERATIONAL_SETTINGS.VIEW"}},
      {"GET", "simple/counter", {"status"}, {"POS.SESSION.OPEN", "POS.SESSION.CLOSE", "POS.SELL"}},
      // Restaurant
      {"GET", "restaurant/tables", {}, {"POS.SELL", "ADMIN.SETTINGS.VIEW"}},
      {"GET", "restaurant/kitchen-stations", {}, {"POS.SELL", "ADMIN.SETTINGS.VIEW"}},
      {"GET", "restaurant/waiters", {}, {"POS.SELL"}},
      {"GET", "restaurant/table-hall", {}, {"POS.SELL"}},
      {"GET", "restaurant/kitchen/tickets", {}, {"POS.SELL"}},
      {"GET", "restaurant/orders/{restaurant/orders}", {}, {"POS.SELL"}},
      {"GET", "settings/business-features/kot", {}, {"ADMIN.SETTINGS.VIEW"}},
      // Administration and the tax integration
      {"GET", "admin/dashboard", {}, {"ADMIN.DASHBOARD.VIEW"}},
      {"GET", "admin/companies", {"code", "name", "status", "version"}, {"ADMIN.DASHBOARD.VIEW"}},
      {"GET", "admin/branches", {"code", "name", "status", "version"}, {"ADMIN.DASHBOARD.VIEW"}},
      {"GET",
       "admin/users",
       {"code", "username", "full_name", "status", "version"},
       {"ADMIN.DASHBOARD.VIEW"}},
      {"GET", "admin/roles", {"code", "name", "status", "version"}, {"ADMIN.DASHBOARD.VIEW"}},
      {"GET", "admin/permissions", {"code", "reference", "name"}, {"ADMIN.DASHBOARD.VIEW"}},
      {"GET", "admin/menus", {}, {"ADMIN.DASHBOARD.VIEW"}},
      {"GET",
       "admin/document-sequences",
       {"code", "document_type", "prefix", "status", "version"},
       {"ADMIN.DASHBOARD.VIEW"}},
      {"GET", "admin/roles/{admin/roles}/permissions", {"references"}, {"ADMIN.DASHBOARD.VIEW"}},
      {"GET", "admin/user-roles/{users}", {}, {"ADMIN.DASHBOARD.VIEW"}},
      {"GET", "settings/integrations/fbr", {}, {"ADMIN.SETTINGS.VIEW"}},
      {"GET", "fbr/submissions", {}, {"ADMIN.SETTINGS.VIEW"}},
      // Any signed-in user
      {"GET", "auth/me", {"username", "permissions"}, {}},
      {"GET", "runtime-status", {"operating_profile"}, {}},
      {"GET", "report-center/catalogue", {}, {}},
      {"GET", "report-center/analytics/main-dashboard?date_from=2026-01-01&date_to=2026-01-31", {}, {}},
      {"GET", "import-jobs/active", {"job"}, {}},
  };
  // A reference to the one static table, so an index stored by reads_data() still means the same
  // row when reads() fetches it.
  return rows;
}

// Writes: every create, edit, status action, upload, removal and import, and the reads whose answer
// depends on what they name. The bodies are empty: the refusal comes before any check of what was sent.
const std::vector<Row> &write_rows() {
  // Every row here names at least one code, so the refusal is always tried with a signed-in user.
  // A row's second request comes from a user who holds everything and is really carried out.
  // Whatever it stores stays there for the rows after it, which resolve their paths against the
  // store as it then is. The GET rows near the end are here because reads() would demand a 200,
  // while writes() accepts any answer that shows the request got past the guard.
  static const std::vector<Row> rows = {
      // Sales and customers
      {"POST", "customers", {}, {"CUSTOMER.EDIT"}},
      {"PATCH", "customers/{customers}", {}, {"CUSTOMER.EDIT"}},
      {"POST", "customers/{customers}/block", {}, {"CUSTOMER.EDIT"}},
      {"POST", "simple/customers", {}, {"CUSTOMER.EDIT"}},
      {"POST", "customer-groups", {}, {"CUSTOMER.EDIT"}},
      {"PATCH", "customer-groups/{customer-groups}", {}, {"CUSTOMER.EDIT"}},
      {"POST", "customer-imports/validate", {}, {"CUSTOMER.EDIT"}},
      {"POST", "customer-imports/commit", {}, {"CUSTOMER.EDIT"}},
      {"POST", "customer-groups/imports/commit", {}, {"CUSTOMER.EDIT"}},
      {"POST", "customer-receipts", {}, {"CUSTOMER_RECEIPT.CREATE"}},
      {"POST", "pos-terminals", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"POST", "simple/terminals", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"POST", "pos-sessions/open", {}, {"POS.SESSION.OPEN"}},
      {"POST", "pos-sessions/{pos-sessions}/close", {}, {"POS.SESSION.CLOSE", "CASHIER_SESSION.CLOSE"}},
      {"POST", "simple/counter/open", {}, {"POS.SESSION.OPEN"}},
      {"POST", "simple/counter/close", {}, {"POS.SESSION.CLOSE"}},
      {"POST", "sales", {}, {"POS.SELL"}},
      {"PATCH", "sales/{sales}", {}, {"POS.SELL"}},
      {"POST", "sales/{sales}/checkout", {}, {"POS.SELL"}},
      {"POST", "sales/{sales}/hold", {}, {"POS.SELL"}},
      {"POST", "sales/{sales}/resume", {}, {"POS.RESUME"}},
      {"POST", "sales/{sales}/void", {}, {"SALES.VOID"}},
      {"POST", "sales-returns", {}, {"SALES.RETURN_POST"}},
      {"POST", "sales-returns/{sales-returns}/post", {}, {"SALES.RETURN_POST"}},
      {"POST", "sales-returns/{sales-returns}/refund", {}, {"REFUND.PROCESS"}},
      {"POST", "refunds/{refunds}/process", {}, {"REFUND.PROCESS"}},
      {"PUT", "sales-settings", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"POST", "payment-methods", {}, {"PAYMENT_METHOD.CREATE"}},
      {"PUT", "payment-methods/{payment-methods}", {}, {"PAYMENT_METHOD.UPDATE"}},
      // Catalog and inventory
      {"POST", "catalog/products", {}, {"CATALOG.PRODUCT.EDIT"}},
      {"PATCH", "catalog/products/{catalog/products}", {}, {"CATALOG.PRODUCT.EDIT"}},
      {"POST", "catalog/products/{catalog/products}/deactivate", {}, {"CATALOG.PRODUCT.EDIT"}},
      {"POST", "catalog/products/{catalog/products}/image", {}, {"CATALOG.PRODUCT.EDIT"}},
      {"DELETE", "catalog/products/{catalog/products}/image", {}, {"CATALOG.PRODUCT.EDIT"}},
      {"POST", "simple/products", {}, {"CATALOG.PRODUCT.EDIT"}},
      {"POST", "catalog/variants", {}, {"CATALOG.VARIANT.EDIT"}},
      {"POST", "catalog/variants/{catalog/variants}/deactivate", {}, {"CATALOG.VARIANT.EDIT"}},
      {"POST", "catalog/categories", {}, {"CATALOG.CATEGORY.EDIT"}},
      {"PATCH", "catalog/categories/{catalog/categories}", {}, {"CATALOG.CATEGORY.EDIT"}},
      {"POST", "catalog/brands", {}, {"CATALOG.BRAND.EDIT"}},
      {"POST", "catalog/brands/{catalog/brands}/deactivate", {}, {"CATALOG.BRAND.EDIT"}},
      {"POST", "catalog/units", {}, {"CATALOG.UNIT.EDIT"}},
      {"POST", "catalog/unit-conversions", {}, {"CATALOG.CONVERSION.EDIT"}},
      {"POST", "catalog/attributes", {}, {"CATALOG.ATTRIBUTE.EDIT"}},
      {"POST", "catalog/attribute-values", {}, {"CATALOG.ATTRIBUTE.EDIT"}},
      {"POST", "catalog/barcodes", {}, {"CATALOG.BARCODE.EDIT"}},
      {"POST", "catalog/price-lists", {}, {"CATALOG.PRICE_LIST.EDIT"}},
      {"POST", "catalog/imports/products/validate", {}, {"CATALOG.PRODUCT.EDIT"}},
      {"POST", "catalog/imports/categories/commit", {}, {"CATALOG.CATEGORY.EDIT"}},
      {"POST", "inventory/locations", {}, {"INVENTORY.LOCATION.EDIT"}},
      {"POST", "inventory/opening-stock", {}, {"INVENTORY.OPENING.EDIT"}},
      {"PATCH", "inventory/opening-stock/{inventory/opening-stock}", {}, {"INVENTORY.OPENING.EDIT"}},
      {"POST", "inventory/opening-stock/{inventory/opening-stock}/post", {}, {"INVENTORY.OPENING.EDIT"}},
      {"POST", "inventory/imports/opening-stock/commit", {}, {"INVENTORY.OPENING.EDIT"}},
      {"POST",
       "import-jobs",
       {},
       {"CATALOG.PRODUCT.EDIT"},
       Json{
           {"area", "catalog"}, {"entity", "products"}, {"rows", Json::array()}, {"idempotency_key", "k-1"}}},
      {"POST",
       "import-jobs",
       {},
       {"CUSTOMER.EDIT"},
       Json{{"area", "customers"},
            {"entity", "customers"},
            {"rows", Json::array()},
            {"idempotency_key", "k-2"}}},
      // Purchasing and payables
      {"POST", "suppliers", {}, {"SUPPLIER.EDIT"}},
      {"PATCH", "suppliers/{suppliers}", {}, {"SUPPLIER.EDIT"}},
      {"POST", "suppliers/{suppliers}/deactivate", {}, {"SUPPLIER.EDIT"}},
      {"POST", "suppliers/contacts", {}, {"SUPPLIER.EDIT"}},
      {"POST", "suppliers/addresses", {}, {"SUPPLIER.EDIT"}},
      {"POST", "suppliers/banks", {}, {"SUPPLIER.BANK.EDIT"}},
      {"POST", "purchasing/imports/suppliers/validate", {}, {"SUPPLIER.EDIT"}},
      {"POST", "purchasing/imports/supplier-bank-accounts/commit", {}, {"SUPPLIER.BANK.EDIT"}},
      {"POST", "purchasing/purchase-requisitions", {}, {"PR.EDIT"}},
      {"POST", "purchasing/purchase-orders", {}, {"PO.CREATE"}},
      {"POST", "purchasing/purchase-orders/{purchasing/purchase-orders}/submit", {}, {"PO.CREATE"}},
      {"POST", "simple/purchases", {}, {"PO.CREATE"}},
      {"POST", "purchasing/goods-receipts", {}, {"GRN.EDIT"}},
      {"POST", "purchasing/goods-receipts/{purchasing/goods-receipts}/post", {}, {"GRN.EDIT"}},
      {"POST", "payables/invoices", {}, {"SUPPLIER_INVOICE.EDIT"}},
      {"POST", "purchasing/purchase-returns", {}, {"PURCHASE_RETURN.EDIT"}},
      {"POST", "payables/notes", {}, {"SUPPLIER_NOTE.EDIT"}},
      {"POST", "payables/payments", {}, {"SUPPLIER_PAYMENT.EDIT"}},
      // Cash and banking
      {"POST", "payment-accounts", {}, {"PAYMENT_ACCOUNT.CREATE"}},
      {"PUT", "payment-accounts/{payment-accounts}", {}, {"PAYMENT_ACCOUNT.UPDATE"}},
      {"POST", "cash-movement-types", {}, {"CASH_MOVEMENT_TYPE.CREATE"}},
      {"PUT", "cash-movement-types/{cash-movement-types}", {}, {"CASH_MOVEMENT_TYPE.UPDATE"}},
      {"POST", "expense-categories", {}, {"EXPENSE_CATEGORY.EDIT"}},
      {"POST", "cash-movements", {}, {"CASH_MOVEMENT.CREATE"}},
      {"POST", "cash-movements/{cash-movements}/submit", {}, {"CASH_MOVEMENT.SUBMIT"}},
      {"POST", "cash-movements/{cash-movements}/approve", {}, {"CASH_MOVEMENT.APPROVE"}},
      {"POST", "cash-movements/{cash-movements}/reject", {}, {"CASH_MOVEMENT.REJECT"}},
      {"POST", "cash-movements/{cash-movements}/post", {}, {"CASH_MOVEMENT.POST"}},
      {"POST", "cash-movements/{cash-movements}/reverse", {}, {"CASH_MOVEMENT.REVERSE"}},
      {"POST", "cash-movements/{cash-movements}/cancel", {}, {"CASH_MOVEMENT.CANCEL"}},
      {"POST", "expenses", {}, {"EXPENSE.CREATE"}},
      {"PUT", "expenses/{expenses}", {}, {"EXPENSE.UPDATE_DRAFT"}},
      {"POST", "expenses/{expenses}/submit", {}, {"EXPENSE.SUBMIT"}},
      {"POST", "expenses/{expenses}/pay", {}, {"EXPENSE.PAY"}},
      {"POST", "payment-transfers", {}, {"PAYMENT_TRANSFER.CREATE"}},
      {"POST", "payment-transfers/{payment-transfers}/post", {}, {"PAYMENT_TRANSFER.POST"}},
      {"POST", "settlements", {}, {"SETTLEMENT.CREATE"}},
      {"POST", "settlements/{settlements}/confirm", {}, {"SETTLEMENT.CONFIRM"}},
      {"POST", "petty-cash/transactions", {}, {"PETTY_CASH.ISSUE"}},
      {"POST", "petty-cash/{petty-cash-accounts}/reconcile", {}, {"PETTY_CASH.SETTLE"}},
      {"POST", "petty-cash/reconciliations/{petty-cash/reconciliations}/review", {}, {"PETTY_CASH.APPROVE"}},
      // Restaurant
      {"POST", "restaurant/orders", {}, {"POS.SELL"}},
      {"POST", "restaurant/orders/{restaurant/orders}/items", {}, {"POS.SELL"}},
      {"POST", "restaurant/orders/{restaurant/orders}/send-kot", {}, {"POS.SELL"}},
      {"POST", "restaurant/orders/{restaurant/orders}/checkout", {}, {"POS.SELL"}},
      {"POST", "restaurant/kitchen/tickets/{restaurant/kitchen-tickets}/status", {}, {"POS.SELL"}},
      {"POST", "restaurant/tables", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"PUT", "restaurant/tables/{restaurant/tables}", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"POST", "restaurant/kitchen-stations", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"PUT", "settings/business-features/kot", {}, {"ADMIN.SETTINGS.EDIT"}},
      // Administration and the tax integration
      {"POST", "admin/companies", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"PATCH", "admin/branches/{admin/branches}", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"POST", "admin/users", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"POST", "admin/users/{users}/status/lock", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"POST", "admin/users/{users}/reset-password", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"POST", "admin/roles/{admin/roles}/permissions", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"PUT", "admin/user-roles/{users}", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"PUT", "admin/user-branches/{users}", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"POST", "admin/document-sequences", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"POST", "admin/business-data-reset/preview", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"POST", "admin/business-data-reset/execute", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"POST", "fbr/submissions/{fbr/submissions}/retry", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"PUT", "admin/user-companies/{users}", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"PUT", "restaurant/kitchen-stations/{restaurant/kitchen-stations}", {}, {"ADMIN.SETTINGS.EDIT"}},
      // Reads whose answer depends on what they name: the guard is what is checked here.
      {"GET", "pos/tracking-options", {}, {"POS.SELL"}},
      {"GET",
       "catalog/barcodes/lookup/896100100001",
       {},
       {"POS.SELL", "CATALOG.BARCODE.VIEW", "CATALOG.PRODUCT.VIEW"}},
      {"GET", "catalog/products/{catalog/products}/image", {}, {"CATALOG.PRODUCT.VIEW", "POS.SELL"}},
      {"GET", "sales-returns/{sales-returns}", {}, {"SALES_RETURN.VIEW", "REFUND.PROCESS"}},
      {"GET", "petty-cash/{petty-cash-accounts}/statement", {}, {"PETTY_CASH.VIEW"}},
      {"GET", "fbr/readiness/{sales}", {}, {"ADMIN.SETTINGS.VIEW"}},
      {"GET", "admin/roles/{admin/roles}/menus", {}, {"ADMIN.DASHBOARD.VIEW"}},
      {"GET", "admin/user-companies/{users}", {}, {"ADMIN.DASHBOARD.VIEW"}},
      {"PUT", "settings/integrations/fbr", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"POST", "settings/integrations/fbr/test", {}, {"ADMIN.SETTINGS.EDIT"}},
      {"POST", "fbr/submissions/validate", {}, {"ADMIN.SETTINGS.EDIT"}},
  };
  return rows;
}

// Used as the data tag in the test output, with the braces unresolved. Tags can repeat, as "POST
// import-jobs" does, so the index column and not the tag picks the row.
std::string row_name(const Row &row) { return row.method + " " + row.path; }

}  // namespace

// Runs both tables against one server that lives from initTestCase() to cleanupTestCase(). Users,
// tokens and stored records therefore carry over from row to row and from slot to slot. Qt Test
// runs the slots in the order they are declared, so the administrator's codes are checked first,
// then the reads see the seed data before the writes get a chance to change it. A new slot that
// alters the store belongs after reads().
class TestRouteContract : public QObject {
  Q_OBJECT
  std::unique_ptr<SandboxFixture> server_;
  // Every code in the store's permission list, sorted and without duplicates because it is filled
  // from a std::set. The binary search in administrator_holds_every_code() relies on that order,
  // and user_without() passes it on to its keys.
  std::vector<std::string> all_codes_;
  // The key is the list of held codes, each followed by a comma: {"POS.SELL", "SALES.VIEW"} gives
  // "POS.SELL,SALES.VIEW,", and a user with no codes has the empty key. The order counts, so the
  // same codes in another order would make a second user. Rows with the same needs share one user
  // and one login.
  std::map<std::string, QString> tokens_;  // by the codes a made-up user lacks or holds
  // Raised before it is used, so the first user is "contract1" with the reference "rcontract1". It
  // never goes back, which keeps names and references distinct for the whole run.
  int next_user_ = 0;

  // The reference of the first DEMO record of each store named in the path.
  std::string resolve(const std::string &path) {
    // Works on a copy, since the row's path belongs to the shared constant table.
    std::string out = path;
    // Each round searches again from the start, because the replacement changes the length and
    // makes older positions useless. The loop ends once no brace is left, which relies on
    // references that contain no "{" themselves.
    for (auto open = out.find('{'); open != std::string::npos; open = out.find('{')) {
      // For "sales/{sales}/hold", open is 6 and close is 12. The key is then the 5 characters
      // between them, and the later replacement covers 7, the braces included.
      const auto close = out.find('}', open);
      const std::string key = out.substr(open + 1, close - open - 1);
      // A key the store does not have reads as an empty list, and so ends as "no record". A record
      // without a tenant_code counts as DEMO's. The test for "reference" must come before the
      // lookup, because operator[] on a const Json may not be used with a missing key. Both
      // returns give a std::string by value, as the lambda's deduced type requires.
      const std::string ref = server_->store().read([&](const Json &doc) {
        for (const Json &r : doc.value(key, Json::array()))
          if (r.value("tenant_code", Json("DEMO")) == Json("DEMO") && r.contains("reference"))
            return r["reference"].get<std::string>();
        // Empty stands for "not found" and is passed on as an empty path.
        return std::string();
      });
      // One store without a usable record spoils the whole path. The callers turn the empty result
      // into a failure that says so, instead of sending a request with a hole in it. It cannot be
      // mistaken for a real path, since no row has an empty one.
      if (ref.empty()) return std::string();
      out.replace(open, close - open + 1, ref);
    }
    // A path without braces comes back unchanged, with any query string still attached.
    return out;
  }

  // A signed-in DEMO user holding exactly `codes`.
  QString user_with(const std::vector<std::string> &codes) {
    // Built from the codes in the order given, neither sorted nor freed of duplicates. The comma
    // after each code keeps neighbouring codes apart, so two different lists do not run together
    // into one key.
    std::string key;
    for (const auto &c : codes) key += c + ",";
    auto found = tokens_.find(key);
    // A known set of codes needs neither a new user nor another login, and the store stays
    // untouched. Only the first call for a set writes to it, which matters to check_refusal().
    if (found != tokens_.end()) return found->second;
    const std::string name = "contract" + std::to_string(++next_user_);
    // Starts as an explicit array so that a user without codes is stored with "permissions": []
    // and not with null.
    Json list = Json::array();
    for (const auto &c : codes) list.push_back(c);
    // Puts the user straight into the store, so that no admin route has to work before the guards
    // can be tested. The record goes to the end of the list, so "{users}" in a path still resolves
    // to the first DEMO user of the seed data. Rows such as "admin/users/{users}/status/lock" then
    // act on that one, and not on a made-up user whose token is in use.
    server_->store().write([&](Json &doc) {
      doc["users"].push_back(Json{{"reference", "rcontract" + std::to_string(next_user_)},
                                  {"tenant_code", "DEMO"},
                                  {"username", name},
                                  {"full_name", name},
                                  {"company_code", "DEMO-CO"},
                                  {"branch_code", "DEMO-MAIN"},
                                  {"status", "ACTIVE"},
                                  {"password_change_required", false},
                                  {"password_hash", Sandbox::password_hash("Contract#2026")},
                                  {"permissions", list}});
    });
    // Must follow the write above, as the login needs the stored user. The password is the same
    // text that was hashed there; change the two together.
    const SandboxTokens signed_in =
        server_->login_raw(u"DEMO"_s, QString::fromStdString(name), u"Contract#2026"_s);
    // Kept for the rest of the run, so later rows with the same codes go on using this token.
    tokens_[key] = signed_in.access_token;
    return signed_in.access_token;
  }

  // Takes the codes away from the full list and keeps the rest in sorted order. With A, B and C in
  // all and B asked for, the user holds A and C under the key "A,C,". A code that is not in the
  // permission list takes nothing away and raises no error here; administrator_holds_every_code()
  // is what catches such a name.
  QString user_without(const std::vector<std::string> &codes) {
    std::vector<std::string> held;
    for (const auto &c : all_codes_)
      if (std::find(codes.begin(), codes.end(), c) == codes.end()) held.push_back(c);
    // Goes through the same cache, so all rows governed by POS.SELL alone share one user who holds
    // everything else.
    return user_with(held);
  }

  // Sends the row's method to a path that resolve() has already filled in. An empty token makes
  // the request an anonymous one.
  SandboxReply send(const Row &row, const std::string &path, const QString &token) {
    // When there is no "?", this is npos, and substr(0, npos) gives the whole path, so the next
    // statement needs no special case for it.
    const auto query = path.find('?');
    // A GET goes out with a null Json instead of the row's default {}. For
    // "report-center/analytics/main-dashboard?date_from=2026-01-01&date_to=2026-01-31" the server
    // gets the part before the "?" as the path and "date_from=2026-01-01&date_to=2026-01-31" as
    // the query, passed on as written.
    return server_->send(row.method, path.substr(0, query), row.method == "GET" ? Json() : row.body, token,
                         query == std::string::npos ? std::string() : path.substr(query + 1));
  }

  static void add_rows(const std::vector<Row> &rows) {
    // Only the index travels through Qt's data table, as an int, which needs no metatype
    // registration for Row. The type and the name must match the QFETCH in reads() and writes().
    QTest::addColumn<int>("index");
    // The index is the position in the very table that was passed in, so each test slot has to
    // look it up in the same table as its _data function.
    for (std::size_t i = 0; i < rows.size(); ++i)
      QTest::newRow(row_name(rows[i]).c_str()) << static_cast<int>(i);
  }

  // Refused without the codes: 403 with the API's error body, and nothing changed.
  void check_refusal(const Row &row, const std::string &path) {
    // With no code to withhold, every signed-in user is let through, so the only one left to
    // refuse is a caller with no token. That answer is 401 and not 403, and neither its body nor
    // the store is compared.
    if (row.codes.empty()) {
      QCOMPARE(send(row, path, QString()).status, 401);
      return;
    }
    // Has to come before the copy of the store is taken. The first call for a set of codes adds a
    // user and logs in, and that change would otherwise be blamed on the refused request.
    const QString token = user_without(row.codes);
    // A full copy of the document, so a change anywhere in it shows up, not just one in the
    // records the route is about.
    const Json before = server_->store().read([](const Json &doc) { return doc; });
    const SandboxReply refused = send(row, path, token);
    // A failed check returns from this helper only. The row is then already marked as failed, but
    // the calling slot carries on with its own requests.
    QCOMPARE(refused.status, 403);
    // Equality of the whole body, so an extra member fails as well as a missing one. The outer
    // parentheses are needed because the preprocessor would take the comma inside the braces as
    // the start of another macro argument.
    QCOMPARE(refused.json(), (Json{{"detail", kRefused}}));
    // The comparison runs inside read(), on the live document, so no second copy is made. GET rows
    // skip it.
    if (row.method != "GET") QVERIFY(server_->store().read([&](const Json &doc) { return doc == before; }));
  }

 private Q_SLOTS:
  // Qt Test calls this once before the first test. Both the server and the code list must be ready
  // by then, since every later step uses them.
  void initTestCase() {
    server_ = std::make_unique<SandboxFixture>();
    // A set sorts the codes and drops repeats, the two things the vector filled from it has to
    // guarantee.
    std::set<std::string> codes;
    // Relies on the seed data having an "admin/permissions" list whose entries each carry a
    // "code", as neither lookup checks first. The codes come from the store and not from the
    // tables above, so the users made here can also hold codes that no row mentions.
    server_->store().read([&](const Json &doc) {
      for (const Json &p : doc["admin/permissions"]) codes.insert(p["code"].get<std::string>());
    });
    // Copies in the set's ascending order; adding to the vector afterwards would have to keep that
    // order.
    all_codes_.assign(codes.begin(), codes.end());
  }
  // Takes the server down as the last step of the run, without waiting for the test object itself
  // to be destroyed.
  void cleanupTestCase() { server_.reset(); }

  // The administrator holds every code a route needs.
  void administrator_holds_every_code() {
    // The record is the seeded one, because this slot runs before any request of the tables has
    // been sent.
    const Json admin = server_->store().find("users", "username", "admin").value_or(Json());
    std::set<std::string> held;
    for (const Json &c : admin.value("permissions", Json::array())) held.insert(c.get<std::string>());
    // Pointers to the two tables, so that one loop covers both without copying them.
    for (const auto *rows : {&read_rows(), &write_rows()})
      for (const Row &row : *rows)
        for (const auto &code : row.codes) {
          // Stops at the first code the administrator lacks and prints it as the message.
          QVERIFY2(held.count(code), code.c_str());
          // The other tests rest on this second check. If a row named a code that the permission
          // list does not have, user_without() would withhold nothing for it, and the user with
          // all codes in writes() would not hold it either.
          QVERIFY2(std::binary_search(all_codes_.begin(), all_codes_.end(), code), code.c_str());
        }
  }

  // Qt finds this by its name, the test's name plus "_data", and then runs reads() once for each
  // row added.
  void reads_data() { add_rows(read_rows()); }
  // A holder of any one of the codes reads the members; a user without them is refused.
  void reads() {
    QFETCH(int, index);
    const Row &row = read_rows()[static_cast<std::size_t>(index)];
    // Looked up when the row runs and not when the table is built, since the references are known
    // only to the running store.
    const std::string path = resolve(row.path);
    QVERIFY2(!path.empty(), "no seed record for the path");
    // The refusal comes first, on the same resolved path that the holders then ask for.
    check_refusal(row, path);
    // For a row without codes, the list with one empty string makes the loop run once, for a user
    // who holds nothing. Otherwise there is one round per code: "customers" names three, so three
    // users with a single code each must all get the same members.
    for (const auto &code : row.codes.empty() ? std::vector<std::string>{""} : row.codes) {
      const SandboxReply answer = send(row, path, code.empty() ? user_with({}) : user_with({code}));
      // The message gives the code, the status and the body, so a failing row shows which of its
      // codes was not enough and what the server answered.
      QVERIFY2(answer.status == 200,
               (code + ": " + std::to_string(answer.status) + " " + answer.body).c_str());
      const Json body = answer.json();
      // A pointer, so that it can move to the first item of a list without copying. It points into
      // body, which outlives it within the round. If the answer turns out not to be a list, it
      // stays on the whole answer.
      const Json *record = &body;
      // Lists come either wrapped in an object under "items" or as a bare array. An object without
      // "items" is taken as a single record, such as a dashboard or one document.
      if (body.is_object() && body.contains("items")) {
        // Goes on with the next code. With no members to look for, an empty list is a valid
        // answer, so this has to come before the check below.
        if (row.members.empty()) continue;
        // Without an item there would be nothing to look for the members in, so an empty list
        // fails instead of passing unchecked. It also guards the access to the first item.
        QVERIFY2(!body["items"].empty(), "the list is empty");
        // Only the first item is examined, so a member missing from a later one goes unnoticed.
        record = &body["items"][0];
      } else if (body.is_array()) {
        // The same two rules for a bare array: without members it may be empty, with members it
        // needs a first item.
        if (row.members.empty()) continue;
        QVERIFY2(!body.empty(), "the list is empty");
        record = &body[0];
      }
      // Checks that the member is there, not its type or value, so a null passes. If the record is
      // not an object, contains() is false and the row fails at its first member.
      for (const auto &member : row.members)
        QVERIFY2(record->contains(member), (code + ": " + member).c_str());
    }
  }

  // The same index scheme as for the reads, but over the other table; writes() must look its rows
  // up in write_rows().
  void writes_data() { add_rows(write_rows()); }
  // A user without the code is refused and nothing is stored; a holder gets past the guard.
  void writes() {
    QFETCH(int, index);
    const Row &row = write_rows()[static_cast<std::size_t>(index)];
    // Uses the store as the earlier rows left it, so the record found may differ from the one at
    // the start of the run.
    const std::string path = resolve(row.path);
    QVERIFY2(!path.empty(), "no seed record for the path");
    // Must run before the permitted request, which may change the store. The refusal is the half
    // that shows which code governs the route.
    check_refusal(row, path);
    // This user holds every code at once, so unlike reads() the codes of a row are not tried one
    // by one. The key is the same for each row, so one user and one login serve the whole table.
    const SandboxReply answer = send(row, path, user_with(all_codes_));
    // Getting past the guard is all that is asked, not success: the empty bodies mean that many
    // routes may well turn the request down. A 422 passes, and so does a 404 about a record. A
    // 405, or a body of exactly {"detail": "Not Found"}, counts as a route that does not exist and
    // fails, so a mistyped path cannot pass as permitted.
    const bool past = answer.status != 401 && answer.status != 403 && answer.status != 405 &&
                      answer.json() != Json{{"detail", "Not Found"}};
    QVERIFY2(past, (std::to_string(answer.status) + " " + answer.body).c_str());
  }
};

// Stands inside the namespace so that the class name is found without a qualifier. As the class
// uses Q_OBJECT in a .cpp file, the generated .moc has to be included after its definition, and
// outside the namespace because the generated code names the class in full.
POS_TEST_GUILESS_MAIN(TestRouteContract)
}  // namespace test_route_contract
#include "test_route_contract.moc"
