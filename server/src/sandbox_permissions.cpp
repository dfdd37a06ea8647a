/*
 * Decides which permission codes a request needs and stops callers who hold none of them.
 * permission_guard turns a request under /api/v1/ into a need through permission_need, which tries
 * the routes left open, then spreadsheet imports, then a few fixed exceptions, and last the table
 * of areas. That order matters: each exception names a route the table would also match and answer
 * by its general rule. The table is built once, sorted longest path first, and shared read-only
 * with write_permission. A route that no step covers passes the guard without a sign-in check.
 */
#include "sandbox_permissions.h"

#include "sandbox.h"

#include <httplib.h>
#include <algorithm>
#include <map>
#include <regex>

// Named, not anonymous: the server compiles in unity batches.
namespace permission_table {

using Codes = std::vector<std::string>;

// The records under one path: reads need one of `view` (none: any signed-in caller); a create
// (POST on the path itself) needs `create`, or `edit` when it is empty; every other write under the
// path (edit, status action, upload, removal, import) needs `edit`, unless `actions` names the last
// segment of a POST.
struct Area {
  // Written without a leading or trailing slash, because area_of compares it with the whole route,
  // or with the start of the route once "/" is added.
  std::string path;
  Codes view;
  std::string create;
  // Filled in for every entry of the table, so no write comes out with an empty need, which would
  // admit any signed-in caller.
  std::string edit;
  // Keyed by the last segment of the route. Any one of the listed codes is enough, so closing a
  // session passes with either of its two. The default lets an entry without special actions leave
  // the field out.
  std::map<std::string, Codes> actions = {};
};

// Codes that several areas repeat; kSettingsEdit also serves write_permission as the answer for a
// path with no area.
const std::string kSell = "POS.SELL";
const std::string kSettingsView = "ADMIN.SETTINGS.VIEW";
const std::string kSettingsEdit = "ADMIN.SETTINGS.EDIT";

// Workflow actions of the cash documents, each under its own code.
std::map<std::string, Codes> steps(const std::string &stem, const std::string &post_action,
                                   const std::string &post_code) {
  // Five actions get the stem plus their own name in capitals, and one more gets a code passed in
  // whole. With the stem "EXPENSE", "approve" needs EXPENSE.APPROVE, while "pay" is added with
  // EXPENSE.PAY as given.
  std::map<std::string, Codes> out;
  for (const char *action : {"submit", "approve", "reject", "reverse", "cancel"}) {
    std::string upper = action;
    // The lambda takes an unsigned char because toupper is undefined for negative character
    // values.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    out[action] = {stem + "." + upper};
  }
  // Set after the loop, so a post_action named like one of the five would replace its derived
  // code.
  out[post_action] = {post_code};
  return out;
}

// The table lives as long as the program and is not changed after it is built, so area_of can hand
// out pointers to its entries.
const std::vector<Area> &areas() {
  // Runs once, on the first call. C++ guards the initialisation of a function's static, so
  // requests arriving together wait for one build instead of sorting a second copy.
  static const std::vector<Area> table = [] {
    // Any one of these is enough to read sessions, so a seller, a closer and a reviewer all get in
    // without sharing a viewing code.
    const Codes sessions_view = {"POS.SESSION.OPEN",
                                 "POS.SESSION.CLOSE",
                                 "POS.SESSION.CASH_IN",
                                 kSell,
                                 "CASHIER_SESSION.VIEW",
                                 "CASHIER_SESSION.CLOSE",
                                 "CASHIER_SESSION.REVIEW_DIFFERENCE",
                                 "SALES_REPORT.VIEW"};
    // Entries may stand in any order, since the sort below ranks them. A nested area inherits
    // nothing from the one above it: reading "suppliers/banks" needs SUPPLIER.BANK.VIEW, and
    // SUPPLIER.VIEW alone is not enough.
    std::vector<Area> t = {
        // Sales and customers. The counter reads sales, sessions, products, categories, variants, stock
        // and payment methods with the selling code alone.
        {"sales",
         {"SALES.VIEW", kSell, "POS.RESUME", "SALES.REPRINT", "CUSTOMER_LEDGER.VIEW"},
         kSell,
         kSell,
         {{"resume", {"POS.RESUME"}}, {"void", {"SALES.VOID"}}}},
        {"sales-returns",
         {"SALES_RETURN.VIEW", "REFUND.PROCESS"},
         "SALES.RETURN_POST",
         "SALES.RETURN_POST",
         {{"refund", {"REFUND.PROCESS"}}}},
        {"refunds", {"REFUND.PROCESS"}, "", "REFUND.PROCESS"},
        {"customers", {"CUSTOMER.VIEW", "CUSTOMER.CREDIT_VIEW", kSell}, "", "CUSTOMER.EDIT"},
        {"simple/customers", {"CUSTOMER.VIEW"}, "", "CUSTOMER.EDIT"},
        {"customer-groups", {"CUSTOMER.VIEW"}, "", "CUSTOMER.EDIT"},
        {"customer-imports", {"CUSTOMER.VIEW"}, "", "CUSTOMER.EDIT"},
        {"customer-ledger",
         {"CUSTOMER_LEDGER.VIEW", "CUSTOMER.OPENING_BALANCE", "CUSTOMER_RECEIPT.CREATE",
          "CUSTOMER_ALLOCATION.EDIT"},
         "",
         "CUSTOMER_ALLOCATION.EDIT"},
        {"customer-receipts",
         {"CUSTOMER_LEDGER.VIEW", "CUSTOMER_RECEIPT.CREATE"},
         "",
         "CUSTOMER_RECEIPT.CREATE"},
        {"customer-ageing", {"CUSTOMER_REPORT.VIEW"}, "", "CUSTOMER_REPORT.VIEW"},
        {"sales-reports", {"SALES_REPORT.VIEW"}, "", "SALES_REPORT.VIEW"},
        {"sales-reports/voids", {"SALES.VOID", "SALES_REPORT.VIEW"}, "", "SALES.VOID"},
        {"sales-dashboard", {"SALES_REPORT.VIEW"}, "", "SALES_REPORT.VIEW"},
        {"sales-settings", {}, "", kSettingsEdit},
        {"pos-terminals", {"POS.OPEN", kSell, "POS.SESSION.OPEN"}, "", kSettingsEdit},
        {"simple/terminals", {"POS.OPEN", kSell, "POS.SESSION.OPEN"}, "", kSettingsEdit},
        {"pos-sessions",
         sessions_view,
         "POS.SESSION.OPEN",
         "POS.SESSION.CASH_IN",
         {{"open", {"POS.SESSION.OPEN"}}, {"close", {"POS.SESSION.CLOSE", "CASHIER_SESSION.CLOSE"}}}},
        {"simple/counter", {"POS.SESSION.OPEN", "POS.SESSION.CLOSE", kSell}, "", "POS.SESSION.OPEN"},
        {"pos/tracking-options", {kSell}, "", kSell},
        {"payment-methods", {"PAYMENT_METHOD.VIEW", kSell}, "PAYMENT_METHOD.CREATE", "PAYMENT_METHOD.UPDATE"},

        // Catalog and inventory.
        {"catalog/dashboard", {"CATALOG.DASHBOARD.VIEW"}, "", "CATALOG.DASHBOARD.VIEW"},
        {"catalog/products", {"CATALOG.PRODUCT.VIEW", kSell}, "", "CATALOG.PRODUCT.EDIT"},
        {"simple/products", {"CATALOG.PRODUCT.VIEW"}, "", "CATALOG.PRODUCT.EDIT"},
        {"catalog/variants",
         {"CATALOG.VARIANT.VIEW", "CATALOG.PRODUCT.VIEW", kSell},
         "",
         "CATALOG.VARIANT.EDIT"},
        {"catalog/barcodes", {"CATALOG.BARCODE.VIEW"}, "", "CATALOG.BARCODE.EDIT"},
        {"catalog/barcodes/lookup",
         {kSell, "CATALOG.BARCODE.VIEW", "CATALOG.PRODUCT.VIEW"},
         "",
         "CATALOG.BARCODE.EDIT"},
        {"catalog/categories", {"CATALOG.CATEGORY.VIEW", kSell}, "", "CATALOG.CATEGORY.EDIT"},
        {"catalog/brands", {"CATALOG.BRAND.VIEW"}, "", "CATALOG.BRAND.EDIT"},
        {"catalog/units", {"CATALOG.UNIT.VIEW"}, "", "CATALOG.UNIT.EDIT"},
        {"catalog/unit-conversions", {"CATALOG.CONVERSION.VIEW"}, "", "CATALOG.CONVERSION.EDIT"},
        {"catalog/attributes", {"CATALOG.ATTRIBUTE.VIEW"}, "", "CATALOG.ATTRIBUTE.EDIT"},
        {"catalog/attribute-values",
         {"CATALOG.ATTRIBUTE.VIEW", "CATALOG.VARIANT.VIEW"},
         "",
         "CATALOG.ATTRIBUTE.EDIT"},
        {"catalog/price-lists", {"CATALOG.PRICE_LIST.VIEW"}, "", "CATALOG.PRICE_LIST.EDIT"},
        {"inventory/locations", {"INVENTORY.LOCATION.VIEW"}, "", "INVENTORY.LOCATION.EDIT"},
        {"inventory/opening-stock", {"INVENTORY.OPENING.VIEW"}, "", "INVENTORY.OPENING.EDIT"},
        {"inventory/stock/balances", {"INVENTORY.STOCK.VIEW", kSell}, "", "INVENTORY.STOCK.VIEW"},
        {"inventory/stock/ledger", {"INVENTORY.LEDGER.VIEW"}, "", "INVENTORY.LEDGER.VIEW"},
        {"inventory/batches", {"INVENTORY.BATCH.VIEW"}, "", "INVENTORY.BATCH.VIEW"},
        {"inventory/serials", {"INVENTORY.SERIAL.VIEW"}, "", "INVENTORY.SERIAL.VIEW"},
        {"inventory/reorder", {"INVENTORY.REORDER.VIEW"}, "", "INVENTORY.REORDER.VIEW"},

        // Purchasing and payables.
        {"purchasing/dashboard", {"PURCHASING.DASHBOARD.VIEW"}, "", "PURCHASING.DASHBOARD.VIEW"},
        {"suppliers", {"SUPPLIER.VIEW"}, "", "SUPPLIER.EDIT"},
        {"suppliers/banks", {"SUPPLIER.BANK.VIEW"}, "", "SUPPLIER.BANK.EDIT"},
        {"purchasing/purchase-requisitions", {"PR.VIEW"}, "", "PR.EDIT"},
        {"purchasing/purchase-orders", {"PO.VIEW"}, "", "PO.CREATE"},
        {"simple/purchases", {"PO.VIEW"}, "", "PO.CREATE"},
        {"purchasing/goods-receipts", {"GRN.VIEW"}, "", "GRN.EDIT"},
        {"payables/invoices", {"SUPPLIER_INVOICE.VIEW"}, "", "SUPPLIER_INVOICE.EDIT"},
        {"purchasing/purchase-returns", {"PURCHASE_RETURN.VIEW"}, "", "PURCHASE_RETURN.EDIT"},
        {"payables/notes", {"SUPPLIER_NOTE.VIEW"}, "", "SUPPLIER_NOTE.EDIT"},
        {"payables/payments", {"SUPPLIER_PAYMENT.VIEW"}, "", "SUPPLIER_PAYMENT.EDIT"},
        {"payables/outstanding",
         {"SUPPLIER_LEDGER.VIEW", "SUPPLIER_STATEMENT.VIEW", "SUPPLIER_OUTSTANDING.VIEW",
          "SUPPLIER_PAYMENT.VIEW", "SUPPLIER_INVOICE.VIEW", "PURCHASE_RETURN.VIEW"},
         "",
         "SUPPLIER_PAYMENT.EDIT"},
        {"payables/ageing", {"SUPPLIER_AGEING.VIEW", "PURCHASING.REPORT.EXPORT"}, "", "SUPPLIER_AGEING.VIEW"},

        // Cash and banking.
        {"cash-management/dashboard",
         {"DASHBOARD.CASH_MANAGEMENT.VIEW"},
         "",
         "DASHBOARD.CASH_MANAGEMENT.VIEW"},
        {"payment-accounts", {"PAYMENT_ACCOUNT.VIEW"}, "PAYMENT_ACCOUNT.CREATE", "PAYMENT_ACCOUNT.UPDATE"},
        {"cash-movement-types",
         {"CASH_MOVEMENT_TYPE.VIEW", "CASH_MOVEMENT.VIEW"},
         "CASH_MOVEMENT_TYPE.CREATE",
         "CASH_MOVEMENT_TYPE.UPDATE"},
        {"expense-categories", {"EXPENSE_CATEGORY.VIEW", "EXPENSE.VIEW"}, "", "EXPENSE_CATEGORY.EDIT"},
        {"cash-movements",
         {"CASH_MOVEMENT.VIEW"},
         "",
         "CASH_MOVEMENT.CREATE",
         steps("CASH_MOVEMENT", "post", "CASH_MOVEMENT.POST")},
        {"expenses",
         {"EXPENSE.VIEW", "EXPENSE.APPROVE", "EXPENSE.PAY"},
         "EXPENSE.CREATE",
         "EXPENSE.UPDATE_DRAFT",
         steps("EXPENSE", "pay", "EXPENSE.PAY")},
        {"payment-transfers",
         {"PAYMENT_TRANSFER.VIEW"},
         "",
         "PAYMENT_TRANSFER.CREATE",
         steps("PAYMENT_TRANSFER", "post", "PAYMENT_TRANSFER.POST")},
        {"settlements", {"SETTLEMENT.VIEW"}, "", "SETTLEMENT.CREATE", {{"confirm", {"SETTLEMENT.CONFIRM"}}}},
        {"petty-cash", {"PETTY_CASH.VIEW"}, "", "PETTY_CASH.ISSUE", {{"reconcile", {"PETTY_CASH.SETTLE"}}}},
        {"petty-cash-accounts", {"PETTY_CASH.VIEW"}, "", "PETTY_CASH.ISSUE"},
        {"petty-cash/transactions", {"PETTY_CASH.VIEW"}, "", "PETTY_CASH.ISSUE"},
        {"petty-cash/reconciliations",
         {"PETTY_CASH.VIEW"},
         "",
         "PETTY_CASH.SETTLE",
         {{"approve", {"PETTY_CASH.APPROVE"}},
          {"reject", {"PETTY_CASH.APPROVE"}},
          {"review", {"PETTY_CASH.APPROVE"}}}},
        {"payment-register",
         {"PAYMENT_REGISTER.VIEW_CASH", "PAYMENT_REGISTER.VIEW_BANK", "PAYMENT_REGISTER.VIEW_CARD",
          "PAYMENT_REGISTER.VIEW_WALLET", "PAYMENT_ACCOUNT.VIEW"},
         "",
         "PAYMENT_REGISTER.EXPORT"},
        {"reports/expenses/register", {"EXPENSE.EXPORT"}, "", "EXPENSE.EXPORT"},
        {"reports/cash/daily-summary", {"PAYMENT_REGISTER.EXPORT"}, "", "PAYMENT_REGISTER.EXPORT"},
        {"financial-operational-settings", {"FINANCIAL_OPERATIONAL_SETTINGS.VIEW"}, "", kSettingsEdit},

        // Restaurant: the floor sells; the setup is business settings.
        {"restaurant/tables", {kSell, kSettingsView}, "", kSettingsEdit},
        {"restaurant/kitchen-stations", {kSell, kSettingsView}, "", kSettingsEdit},
        {"restaurant/waiters", {kSell}, "", kSettingsEdit},
        {"restaurant/orders", {kSell}, "", kSell},
        {"restaurant/table-hall", {kSell}, "", kSell},
        {"restaurant/kitchen", {kSell}, "", kSell},
        {"settings/business-features", {kSettingsView}, "", kSettingsEdit},

        // Administration and the tax integration.
        {"admin", {"ADMIN.DASHBOARD.VIEW"}, "", kSettingsEdit},
        {"settings/integrations", {kSettingsView}, "", kSettingsEdit},
        {"fbr", {kSettingsView}, "", kSettingsEdit},
    };
    // The longest path that holds a request decides.
    std::stable_sort(t.begin(), t.end(),
                     [](const Area &a, const Area &b) { return a.path.size() > b.path.size(); });
    // By now "petty-cash/transactions" stands before "petty-cash", so area_of can stop at its
    // first match. Paths of equal length need no ranking, as two different ones cannot both begin
    // the same route.
    return t;
  }();
  return table;
}

// Routes the table leaves open (before sign-in) or to their handler's own checks.
bool left_to_handler(const std::string &route) {
  // A match makes permission_need return nothing, and the guard then passes the request without
  // calling auth(). Adding a prefix here therefore hands both the sign-in and the permission check
  // to the handlers below it.
  static const Codes prefixes = {"auth",           "health", "runtime-status", "branding",
                                 "client-updates", "lov",    "report-center",  "import-jobs"};
  // Whole segments only: "lov" covers "lov/x" but not "lovx".
  for (const std::string &p : prefixes)
    if (route == p || route.rfind(p + "/", 0) == 0) return true;
  return false;
}

// The added "/" keeps "sales-returns/7" out of the area "sales", which a plain prefix test would
// let in.
const Area *area_of(const std::string &route) {
  for (const Area &a : areas())
    if (route == a.path || route.rfind(a.path + "/", 0) == 0) return &a;
  // Callers read this differently: permission_need leaves the route to its handler, while
  // write_permission asks for the settings code.
  return nullptr;
}

// The spreadsheet import of an entity is a write of its records.
std::optional<std::string> import_path(const std::string &route) {
  // Static, so the pattern is compiled once. regex_match demands the whole route, hence the
  // optional last group, which accepts whatever follows the entity, such as "/12/rows".
  static const std::regex pattern("(catalog|inventory|purchasing)/(templates|imports)/([^/]+)(/.*)?");
  std::smatch m;
  if (!std::regex_match(route, m, pattern)) return std::nullopt;
  std::string entity = m[3].str();
  // The table spells its paths with hyphens, so "catalog/imports/price_lists/9" has to become
  // "catalog/price-lists" to be found.
  std::replace(entity.begin(), entity.end(), '_', '-');
  // The supplier imports: "suppliers", "supplier-contacts", ... "supplier-bank-accounts".
  if (m[1].str() == "purchasing") return entity == "supplier-bank-accounts" ? "suppliers/banks" : "suppliers";
  // Nothing here checks that the result is in the table; permission_need looks it up next.
  return m[1].str() + "/" + entity;
}

// For example, POST "expenses" needs EXPENSE.CREATE, POST "expenses/7/pay" finds "pay" among the
// actions and needs EXPENSE.PAY, and PUT "expenses/7" falls through to EXPENSE.UPDATE_DRAFT.
PermissionNeed need_in(const Area &area, const std::string &method, const std::string &route) {
  if (method == "GET" || method == "HEAD") return {area.view};
  if (method == "POST" && route == area.path) return {{area.create.empty() ? area.edit : area.create}};
  if (method == "POST") {
    // The route is longer than the area's path at this point, so it holds a slash and rfind finds
    // one.
    const std::string action = route.substr(route.rfind('/') + 1);
    auto it = area.actions.find(action);
    if (it != area.actions.end()) return {it->second};
  }
  // Also reached by a POST whose last segment is not a listed action. An action's name has no
  // effect with other methods.
  return {{area.edit}};
}

}  // namespace permission_table

// Nothing and an empty list differ: nothing skips the sign-in check, an empty list still demands a
// signed-in caller.
std::optional<PermissionNeed> permission_need(const std::string &method, const std::string &route) {
  if (permission_table::left_to_handler(route)) return std::nullopt;
  // Import routes have no area of their own, so they borrow the one of the records they fill: POST
  // "catalog/imports/brands" needs CATALOG.BRAND.EDIT.
  if (auto path = permission_table::import_path(route)) {
    const permission_table::Area *area = permission_table::area_of(*path);
    if (!area) return std::nullopt;
    if (method == "GET") return PermissionNeed{area->view};
    // The area's actions are not consulted, so later steps of an import need the same code as its
    // start.
    return PermissionNeed{{area->create.empty() ? area->edit : area->create}};
  }
  // Opening a counter session is a create, though it is not made on the collection's own path.
  if (method == "POST" && (route == "pos-sessions/open" || route == "simple/counter/open"))
    return PermissionNeed{{"POS.SESSION.OPEN"}};
  // Without this line the area "simple/counter" would ask for its edit code, POS.SESSION.OPEN.
  if (method == "POST" && route == "simple/counter/close") return PermissionNeed{{"POS.SESSION.CLOSE"}};
  // The goods-receipt form reads a purchase order's open lines.
  static const std::regex open_lines("purchasing/purchase-orders/[^/]+/open-lines");
  // Replaces the area's PO.VIEW instead of adding to it, so PO.VIEW alone does not open this list.
  // It has to run before the table look-up for that reason.
  if (method == "GET" && std::regex_match(route, open_lines)) return PermissionNeed{{"GRN.VIEW"}};
  const permission_table::Area *area = permission_table::area_of(route);
  if (!area) return std::nullopt;
  return permission_table::need_in(*area, method, route);
}

// The same choice need_in makes for a POST on the path itself: "expenses" gives EXPENSE.CREATE,
// and "catalog/products", which has no create code, gives CATALOG.PRODUCT.EDIT.
std::string write_permission(const std::string &path) {
  const permission_table::Area *area = permission_table::area_of(path);
  if (!area) return permission_table::kSettingsEdit;
  return area->create.empty() ? area->edit : area->create;
}

// True means the handler may run, not that a permission was found: paths outside the API and
// routes with no need pass as well.
bool permission_guard(Call &call, const std::string &method) {
  if (call.req.path.rfind("/api/v1/", 0) != 0) return true;
  const auto need = permission_need(method, call.route);
  if (!need) return true;
  auto who = call.auth();
  // No error is written here, so the answer to a caller who is not signed in has to come from
  // auth().
  if (!who) return false;
  // Tested after auth(), so an empty list admits signed-in callers and nobody else.
  if (need->any_of.empty()) return true;
  for (const std::string &code : need->any_of)
    if (who->has_permission(code)) return true;
  call.error(403, "You do not have permission to perform this action.");
  return false;
}
