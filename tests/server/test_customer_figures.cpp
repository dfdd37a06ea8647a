// One figure per fact on the substitute server: what a customer owes reads the same on every route a
// screen reads it from, through a whole life of sales, receipts, a return and a refund; a receipt is
// paid with money and reaches an account or a drawer; what a customer owes is never written by a body
// or an import row.
#include "support/demo_sale.h"
#include "support/signed_in_server.h"
#include "support/test_main.h"

#include "sandbox_amounts.h"

#include <QDateTime>
#include <QTest>

#include <map>

namespace test_customer_figures {

using namespace Qt::StringLiterals;
using test_support::record_text;

namespace {

// Drives the sandbox server through sales, receipts, returns, purchasing and cash work, then reads
// the resulting figures back over several routes and requires them to agree. Each test starts a
// signed-in server on the demo data, acts through small helpers such as sell() and receive(), and
// checks with owes() for one customer's debt or tiles_equal_reports() for the dashboard. Figures
// are compared as text where the form matters, or as whole numbers scaled by amounts::kMicro where
// sums and differences are needed. The references below point into the demo data, and several
// expected amounts depend on its figures.
constexpr const char *kRetail = "r8980e55a8f7a4160831cd747";
constexpr const char *kCompany = "r64c5d69e034d2c3315aad32b";
constexpr const char *kBranch = "r46a528fb377271b0f4b7bfbc";
constexpr const char *kCashAccount = "r64cb58a37d14b01dea3dabf4";  // CASH-MAIN
constexpr const char *kCashMethod = "rf20e4271b248fb4be6e08549";
constexpr const char *kHamza = "rf12900c1d81c59173ff6e72a";
constexpr const char *kBlueBird = "r82b2b5daa29979417afc91b2";  // blocked, owes 24,000.00 on its ledger
constexpr const char *kSupplier = "r7a6fd4ba9ceeaa5ab7955fb9";  // SUP-0001
constexpr const char *kTea = "r3f7571d7f56345c06f74125c";
constexpr const char *kPieces = "r2990cc407ffce7562984d334";
constexpr const char *kMainStore = "r548a4dc033578538bf550aac";
constexpr const char *kUtilities = "rf9e107aa6c765904a1e979cd";   // expense category, paid from the bank
constexpr const char *kPayout = "r8e82d02b2f6991186818800c";      // cash movement type, OUT
constexpr const char *kCounterTwo = "r5c1e0b7d2a4f49e8b3c6d201";  // SES-0002, open on T-02

// Each dashboard card's figure and the report it opens: a member of the report's totals, or "" for its
// number of records; and whether the SIMPLE layout shows it.
struct TileReport {
  // The names are the key under the dashboard's kpis, the path below report-center/, and the key
  // under the report's totals. The last must be "" and not null when records are counted, because
  // its first character is read to tell the two cases apart.
  const char *kpi, *report, *total;
  bool simple;
};
// tiles_equal_reports() walks this table, so a dashboard card is compared with its report once it
// has a row here. One report may serve several cards through different totals, as the cashier
// session register does for open sessions and for the cash in the counter.
const TileReport kTiles[] = {
    {"today_sales", "sales/daily-sales-summary", "net_sales", true},
    {"today_transactions", "sales/sales-invoice-register", "", false},
    {"today_returns", "sales/sales-returns", "net_amount", false},
    {"today_refunds", "sales/refunds", "amount", false},
    {"today_net_sales", "sales/net-sales", "net_sales", false},
    {"cash_sales", "sales/cash-sales", "paid_amount", true},
    {"card_sales", "sales/card-sales", "paid_amount", false},
    {"bank_wallet_sales", "sales/bank-wallet-sales", "paid_amount", false},
    {"credit_sales", "sales/credit-sales", "credit_amount", true},
    {"outstanding_receivables", "customers/customer-outstanding-summary", "outstanding_amount", true},
    {"overdue_customer_invoices", "customers/overdue-invoices", "", false},
    {"low_stock_products", "inventory/low-stock", "", true},
    {"out_of_stock_products", "inventory/out-of-stock", "", false},
    {"expiring_batches", "inventory/batch-expiry", "", false},
    {"outstanding_payables", "purchasing/supplier-outstanding", "outstanding_amount", false},
    {"cash_on_hand", "cash/daily-cash-position", "balance", false},
    {"payment_account_balance", "cash/payment-account-balance", "balance", false},
    {"today_expenses", "expenses/expense-register", "amount", false},
    {"open_purchase_orders", "purchasing/po-status", "", false},
    {"pending_grns", "purchasing/grn-register", "pending_receipts", false},
    {"pending_supplier_invoices", "purchasing/supplier-invoice-register", "pending_invoices", false},
    {"overdue_supplier_invoices", "purchasing/supplier-overdue", "", false},
    {"open_pos_sessions", "cash/cashier-session-register", "open_sessions", false},
    {"cash_variances_requiring_review", "cash/cash-variance-review", "", false},
    {"today_purchases", "purchasing/purchases", "total_amount", true},
    {"cash_in_counter", "cash/cashier-session-register", "cash_in_counter", true},
};

// The date is taken in UTC, not local time. The expense is dated with it and the report scope is
// built from it, so both name the same day.
std::string today() { return QDateTime::currentDateTimeUtc().date().toString(u"yyyy-MM-dd"_s).toStdString(); }

// Adds one amount over all rows in scaled whole numbers, so no rounding creeps in. A row without
// the key counts as zero, and no rows at all give "0.00", which is what owes() expects for a new
// customer.
QString sum_of(const Json &rows, const char *key) {
  amounts::Micro sum = 0;
  for (const Json &row : rows) sum += amounts::or_zero(row.value(key, Json("0")));
  return QString::fromStdString(amounts::text(sum));
}

}  // namespace

class TestCustomerFigures : public QObject, test_support::SignedInServer {
  Q_OBJECT

  Json items(const std::string &path, const std::string &query) {
    // The large page size brings all rows back in one reply. With a short page the sums taken from
    // these lists would cover only part of the debt.
    const SandboxReply reply =
        send("GET", path, Json(), query + (query.empty() ? "" : "&") + "page_size=1000");
    // QVERIFY2 leaves its function with a bare return, which would not compile in one that returns
    // Json, hence the lambda around it. The failure is recorded, but the lines after it still run.
    [&] { QVERIFY2(reply.status == 200, (path + ": " + reply.body).c_str()); }();
    return reply.json()["items"];
  }
  SandboxReply sell(Json body, const std::string &customer_ref) {
    // A sale takes two requests: the first creates it and the second checks it out. The body is
    // taken by value because the customer is added to it here; an empty reference makes a sale to
    // no named customer.
    body["customer_ref"] = customer_ref;
    const SandboxReply made = send("POST", "sales", body);
    // Hands back the refusal of the first step, so a caller that expects 200, the checkout's
    // answer, sees why the sale went no further.
    if (made.status != 201) return made;
    return send("POST", "sales/" + json_text(made.json()["reference"]) + "/checkout", Json::object());
  }
  SandboxReply receive(const std::string &customer_ref, const std::string &amount,
                       const Json &account = Json(kCashAccount), const std::string &method = "CASH") {
    // With auto_allocate the server spreads the amount over the customer's open items, and what is
    // left over stays on the receipt as unallocated. A null account asks for the money to go into
    // the drawer of the open session instead.
    return send("POST", "customer-receipts",
                {{"customer_ref", customer_ref},
                 {"company_ref", kCompany},
                 {"branch_ref", kBranch},
                 {"amount_received", amount},
                 {"payment_method_code", method},
                 {"account_reference", account},
                 {"auto_allocate", true}});
  }

  // The customer's figure as each screen reads it: the customer, the customer list, the ledger's
  // running balance, Customer Purchase History, Outstanding Invoices and the ageing, Receive Customer
  // Payment's open items and the outstanding report.
  std::map<QString, QString> owed_everywhere(const std::string &ref) {
    // Keyed by route name, so that a mismatch in owes() can say which route disagrees.
    std::map<QString, QString> seen;
    seen[u"customer"_s] = record_text(send("GET", "customers/" + ref).json()["current_outstanding"]);
    // The search word is part of the name that a_customer_life_reads_one_figure gives its
    // customer; a customer with another name needs another word here.
    for (const Json &c : items("customers", "search=Rafiq"))
      if (json_text(c["reference"]) == ref) seen[u"customer list"_s] = record_text(c["current_outstanding"]);
    const Json ledger = items("customer-ledger", "customer_ref=" + ref);
    // The last row's running balance is the present debt, which relies on the ledger being listed
    // oldest first. A customer without any entries owes 0.00.
    seen[u"ledger"_s] = ledger.empty() ? u"0.00"_s : record_text(ledger.back()["running_balance"]);
    seen[u"purchase history"_s] = sum_of(items("sales", "customer_ref=" + ref), "balance_amount");
    // The ageing is read for all customers and narrowed here, before its rows are added up.
    Json aged = Json::array();
    for (const Json &row : items("customer-ageing", ""))
      if (json_text(row["customer_ref"]) == ref) aged.push_back(row);
    seen[u"outstanding invoices and ageing"_s] = sum_of(aged, "outstanding_amount");
    seen[u"receipt allocation"_s] =
        sum_of(items("customer-ledger", "customer_ref=" + ref + "&open_only=true"), "outstanding_amount");
    // Takes the figure from the report's totals instead of adding up its rows, so the total line
    // itself is what gets checked.
    const Json report = send("GET", "report-center/customers/customer-outstanding-summary", Json(),
                             "page=1&page_size=10&customer_ref=" + ref)
                            .json();
    seen[u"outstanding report"_s] = record_text(report["totals"]["outstanding_amount"]);
    return seen;
  }
  // Compares text, so "0" would not pass for "0.00". A mismatch names the step and the route and
  // ends this check, but the calling test goes on to its next step.
  void owes(const std::string &ref, const QString &expected, const char *step) {
    for (const auto &[route, figure] : owed_everywhere(ref))
      QVERIFY2(figure == expected, qPrintable(u"%1: %2 reads %3, not %4"_s.arg(QString::fromLatin1(step),
                                                                               route, figure, expected)));
  }

 private Q_SLOTS:
  void init() { QVERIFY(start_signed_in()); }
  void cleanup() { stop(); }

  // Credit sale, part payment, payment in full, a receipt ahead, the next credit sale, its return and
  // the refund of what was paid: after each step every route reads the one figure.
  void a_customer_life_reads_one_figure() {
    const Json made =
        send("POST", "customers",
             {{"customer_name", "Rafiq Stores"}, {"customer_group_ref", kRetail}, {"credit_allowed", true}})
            .json();
    const std::string ref = json_text(made["reference"]);
    QVERIFY(!ref.empty());
    // The limit leaves room for the sale below, which puts 1500.00 on the account.
    QCOMPARE(send("PATCH", "customers/" + ref, {{"credit_limit", "5000.00"}}).status, 200);
    owes(ref, u"0.00"_s, "new customer");

    // The lines come to 1300.00 + 550.00 = 1850.00; 350.00 is paid in cash and the remaining
    // 1500.00 goes on the account.
    const SandboxReply first =
        sell(demo_sale::body(Json::array({demo_sale::line("1", "1300.00"), demo_sale::line("1", "550.00")}),
                             Json::array({demo_sale::cash("350.00")}), "1500.00"),
             ref);
    QCOMPARE(first.status, 200);
    owes(ref, u"1500.00"_s, "credit sale");

    // 1500.00 - 600.00 leaves 900.00. The receipt has to reach the sale as well as the customer,
    // so the sale's own balance and payment status are read too.
    QCOMPARE(receive(ref, "600.00").status, 201);
    owes(ref, u"900.00"_s, "part payment");
    const Json sale = send("GET", "sales/" + json_text(first.json()["reference"])).json();
    QCOMPARE(record_text(sale["balance_amount"]), u"900.00"_s);
    QCOMPARE(record_text(sale["payment_status"]), u"PARTIAL"_s);

    // Clears the remaining 900.00 exactly, which moves the sale from PARTIAL to PAID.
    QCOMPARE(receive(ref, "900.00").status, 201);
    owes(ref, u"0.00"_s, "paid in full");
    QCOMPARE(
        record_text(send("GET", "sales/" + json_text(first.json()["reference"])).json()["payment_status"]),
        u"PAID"_s);

    // Taken while nothing is owed: the customer holds it as credit until the next credit sale.
    const Json ahead = receive(ref, "100.00").json();
    // With no open item left to settle, the whole receipt stays unallocated.
    QCOMPARE(record_text(ahead["unallocated_amount"]), u"100.00"_s);
    // The customer's figure drops below zero here. owes() is not used, because the purchase
    // history adds up sale balances, and with its one sale paid that sum is 0.00 and not -100.00.
    QCOMPARE(record_text(send("GET", "customers/" + ref).json()["current_outstanding"]), u"-100.00"_s);
    // All 150.00 goes on credit. The 100.00 held from the earlier receipt is set against it at
    // checkout, which leaves 50.00 owed.
    const SandboxReply second =
        sell(demo_sale::body(Json::array({demo_sale::line("1", "150.00")}), Json::array(), "150.00"), ref);
    QCOMPARE(second.status, 200);
    owes(ref, u"50.00"_s, "credit sale after a receipt ahead");
    // Read back from the store to show that the earlier receipt itself changed: nothing is
    // unallocated any more, and its newest allocation names the second sale.
    const Json receipt = server_->store()
                             .find("customer-receipts", "reference", json_text(ahead["reference"]))
                             .value_or(Json());
    QCOMPARE(record_text(receipt["unallocated_amount"]), u"0.00"_s);
    QCOMPARE(record_text(receipt["allocations"].back()["document_number"]),
             record_text(second.json()["invoice_no"]));

    // The return takes what is still owed off the account; what was paid is refunded.
    const Json sold = send("GET", "sales/" + json_text(second.json()["reference"])).json();
    // The return refers to the sale's line by reference, which is why the sale is read in full
    // first. Creating the return makes a draft, and until it is posted the 50.00 stays owed.
    const Json drafted = send("POST", "sales-returns",
                              {{"original_sale_ref", sold["reference"]},
                               {"company_ref", kCompany},
                               {"branch_ref", kBranch},
                               {"customer_ref", ref},
                               {"reason", "Damaged"},
                               {"lines", Json::array({{{"sale_line_ref", sold["lines"][0]["reference"]},
                                                       {"quantity", "1"},
                                                       {"restock", false},
                                                       {"condition", "DAMAGED"},
                                                       {"reason", "Damaged"}}})}})
                             .json();
    owes(ref, u"50.00"_s, "draft return");
    const std::string path = "sales-returns/" + json_text(drafted["reference"]);
    const Json posted = send("POST", path + "/post", Json::object()).json();
    // The returned goods are worth 150.00. Of that, 50.00 cancels what was still owed, and the
    // 100.00 already covered by the earlier receipt is what can be refunded.
    QCOMPARE(record_text(posted["refundable_balance"]), u"100.00"_s);
    owes(ref, u"0.00"_s, "return");
    // Paying out the 100.00 settles the return and not the account, so the debt stays at 0.00 on
    // every route.
    QCOMPARE(
        send("POST", path + "/refund", {{"payment_method_ref", kCashMethod}, {"amount", "100.00"}}).status,
        201);
    owes(ref, u"0.00"_s, "refund");
  }

  // A debt is paid with money; a receipt reaches an account, or the drawer of the caller's open session.
  void a_receipt_is_paid_with_money_data() {
    // The status decides which half of the test runs: 201 expects the debt to fall by 600.00, and
    // any other value expects nothing to have moved.
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("account");
    QTest::addColumn<bool>("open_session");
    QTest::addColumn<int>("status");
    QTest::newRow("cash into an account") << u"CASH"_s << true << true << 201;
    QTest::newRow("cash into the drawer") << u"CASH"_s << false << true << 201;
    QTest::newRow("cash with nowhere to go") << u"CASH"_s << false << false << 422;
    // An open session does not help here: without an account, cash may go into the drawer but a
    // card payment may not.
    QTest::newRow("card without an account") << u"CARD"_s << false << true << 422;
    // Credit held by the customer is not money coming in, so it is refused even though an account
    // is given.
    QTest::newRow("the customer's own account") << u"CUSTOMER_CREDIT"_s << true << true << 422;
    QTest::newRow("a method the business lacks") << u"GOLD"_s << true << true << 422;
  }
  void a_receipt_is_paid_with_money() {
    QFETCH(QString, method);
    QFETCH(bool, account);
    QFETCH(bool, open_session);
    QFETCH(int, status);
    if (!open_session)
      server_->store().write([](Json &doc) {
        // Closes every session, not just the caller's, so that no drawer is left to take the cash.
        for (Json &s : doc["pos-sessions"]) s["status"] = "CLOSED";
      });
    // Reads the drawer straight from the store, as it can then be compared before and after
    // without going through a route.
    const auto expected_cash = [this] {
      return record_text(server_->store()
                             .find("pos-sessions", "reference", demo_sale::kSession)
                             ->value("expected_cash", Json()));
    };
    const auto receipts_today = [this] {
      return amounts::or_zero(send("GET", "cash-management/dashboard").json()["today_customer_receipts"]);
    };
    // Taken before the receipt, since the demo data may already hold receipts for the day; the
    // test looks at the difference.
    const amounts::Micro receipts_before = receipts_today();
    // The caller's one open session is the counter's.
    server_->store().write([](Json &doc) {
      // Leaves the caller with a single open session, so it is certain which drawer the receipt
      // reaches. The drawer and debt are read after this change, so they describe the state just
      // before the receipt.
      for (Json &s : doc["pos-sessions"])
        if (s["cashier"] == "Ayesha Malik" && s["reference"] != demo_sale::kSession) s["status"] = "CLOSED";
    });
    const QString drawer_before = expected_cash();
    const QString owed_before =
        record_text(send("GET", "customers/" + std::string(kHamza)).json()["current_outstanding"]);
    const SandboxReply reply =
        receive(kHamza, "600.00", account ? Json(kCashAccount) : Json(), method.toStdString());
    QCOMPARE(reply.status, status);
    const QString owed =
        record_text(send("GET", "customers/" + std::string(kHamza)).json()["current_outstanding"]);
    // A refusal must leave no trace: neither the debt nor the drawer may have moved.
    if (status != 201) {
      QCOMPARE(owed, owed_before);
      QCOMPARE(expected_cash(), drawer_before);
      return;
    }
    // Amounts are whole numbers scaled by kMicro, so a fall of 600.00 is 600 * kMicro. The text is
    // wrapped in Json because or_zero takes a Json value.
    QCOMPARE(amounts::or_zero(Json(owed_before.toStdString())) - amounts::or_zero(Json(owed.toStdString())),
             600 * amounts::kMicro);
    // Without an account the reply has to name the session, and that session's expected cash has
    // to rise by the full 600.00.
    if (!account) {
      QCOMPARE(record_text(reply.json()["session_ref"]), QString::fromLatin1(demo_sale::kSession));
      QCOMPARE(amounts::or_zero(Json(expected_cash().toStdString())) -
                   amounts::or_zero(Json(drawer_before.toStdString())),
               600 * amounts::kMicro);
    }
    // Either way the cash dashboard counts it.
    QCOMPARE(receipts_today() - receipts_before, 600 * amounts::kMicro);
  }

  // What a customer owes is its ledger's: an edit or an import row cannot write it, and an import
  // needs the right to edit customers.
  void owed_is_never_written_data() {
    QTest::addColumn<QString>("road");
    QTest::newRow("edit") << u"edit"_s;
    QTest::newRow("import") << u"import"_s;
  }
  void owed_is_never_written() {
    QFETCH(QString, road);
    // Each figure is chosen to differ from the stored one, so a value that got through would show
    // in the checks at the end.
    const Json row{
        {"current_outstanding", "0.00"}, {"available_credit", "99999.00"}, {"overdue_amount", "0.00"}};
    if (road == u"edit"_s) {
      Json body = row;
      // The remark is an ordinary change sent along with the figures. The request is answered with
      // 200, so the figures are passed over and do not cause a refusal.
      body["remarks"] = "Settled";
      QCOMPARE(send("PATCH", "customers/" + std::string(kBlueBird), body).status, 200);
    } else {
      Json line = row;
      // The code and name of a customer that already exists, so the row meets the record of
      // kBlueBird that is checked below.
      line["customer_code"] = "CUS-0004";
      line["customer_name"] = "Blue Bird Cafe";
      const Json body{{"rows", Json::array({line})}};
      // The cashier's import is refused before the same body is sent by the user signed in at the
      // start, so the 403 depends on who asks and not on the rows.
      const QString cashier = server_->sign_in(demo::cashier).access_token;
      QCOMPARE(server_->send("POST", "customer-imports/commit", body, cashier).status, 403);
      QCOMPARE(send("POST", "customer-imports/commit", body).status, 200);
    }
    const Json customer = send("GET", "customers/" + std::string(kBlueBird)).json();
    // The figures sent were 0.00 owed and 99999.00 available; neither replaces the customer's own.
    QCOMPARE(record_text(customer["current_outstanding"]), u"24000.00"_s);
    QCOMPARE(record_text(customer["available_credit"]), u"1000.00"_s);
    // The overdue amount is compared with zero, the value the body tried to write, and not with a
    // fixed figure.
    QVERIFY(amounts::or_zero(customer["overdue_amount"]) > 0);
  }

  // A draft owes nothing; a customer's number follows the sequence, not the count of customers.
  void drafts_owe_nothing_and_numbers_follow_the_sequence() {
    // The whole 400.00 is to go on credit, but the sale is created and not checked out, so its
    // balance stays 0.00.
    Json body = demo_sale::body(Json::array({demo_sale::line("1", "400.00")}), Json::array(), "400.00");
    body["customer_ref"] = kHamza;
    const SandboxReply draft = send("POST", "sales", body);
    QCOMPARE(draft.status, 201);
    QCOMPARE(record_text(draft.json()["balance_amount"]), u"0.00"_s);

    // Signs in another user for this request alone, passing the token to the server directly; the
    // fixture's own sign-in is left as it was.
    const QString owner = server_->sign_in(demo::owner).access_token;
    const SandboxReply made = server_->send(
        "POST", "simple/customers", {{"customer_name", "Rashid Kiryana"}, {"credit_limit", 5000}}, owner);
    QCOMPARE(made.status, 201);
    QCOMPARE(record_text(made.json()["customer_code"]), u"CUS-0007"_s);
    // The request gives a credit limit and does not mention credit_allowed; the server turns it on
    // by itself.
    QCOMPARE(made.json()["credit_allowed"], Json(true));
  }

  // A blocked customer keeps the reason it was blocked for, where the form reads it.
  void block_reason_is_kept() {
    const SandboxReply blocked =
        send("POST", "customers/" + std::string(kHamza) + "/block", {{"reason", "Cheque returned"}});
    QCOMPARE(blocked.status, 200);
    const Json customer = send("GET", "customers/" + std::string(kHamza)).json();
    QCOMPARE(record_text(customer["block_reason"]), u"Cheque returned"_s);
    // Saving a blocked customer sends blocked again without a reason, and that must be accepted,
    // as the reason was given when it was blocked.
    QCOMPARE(
        send("PATCH", "customers/" + std::string(kHamza), {{"blocked", true}, {"remarks", "On hold"}}).status,
        200);
  }

  // The main dashboard's figures for today and a scope, each compared with the report its card opens
  // (the SIMPLE layout's cards only, when `simple`); answers the figures.
  Json tiles_equal_reports(const std::string &company, const std::string &branch, bool simple) {
    // One day serves as start, end and as-of date, so figures for a period and figures for a
    // moment describe the same day. An empty company and branch ask for the whole business.
    const std::string scope = "date_from=" + today() + "&date_to=" + today() + "&as_of=" + today() +
                              "&company_ref=" + company + "&branch_ref=" + branch;
    const Json kpis = send("GET", "report-center/analytics/main-dashboard", Json(), scope).json()["kpis"];
    for (const TileReport &c : kTiles) {
      if (simple && !c.simple) continue;
      const SandboxReply reply =
          send("GET", std::string("report-center/") + c.report, Json(), scope + "&page=1&page_size=10");
      [&] { QVERIFY2(reply.status == 200, (std::string(c.report) + ": " + reply.body).c_str()); }();
      const Json answer = reply.json();
      // A row with an empty total name reads the number of records; any other reads that member of
      // the report's totals. Both cover the whole report, so the page size of 10 does not limit
      // them.
      const QString shown =
          *c.total ? record_text(answer["totals"][c.total]) : record_text(answer["total_records"]);
      const QString tile = record_text(kpis[c.kpi]);
      // A null figure is refused first, because or_zero would turn it into zero and let it match
      // an empty report. The two are compared as numbers, so a difference in how they are written
      // does not count.
      [&] {
        QVERIFY2(!kpis[c.kpi].is_null() && amounts::or_zero(Json(tile.toStdString())) ==
                                               amounts::or_zero(Json(shown.toStdString())),
                 qPrintable(u"%1 reads %2, its report %3"_s.arg(QString::fromLatin1(c.kpi), tile, shown)));
      }();
    }
    return kpis;
  }

  // Each action of a document in turn, every one taken.
  void steps(const std::string &path, const Json &record, std::initializer_list<const char *> actions) {
    // The order of the actions matters, as each moves the document to the state the next one
    // starts from. The first refusal ends the loop, so the message names the action that failed.
    for (const char *action : actions) {
      const SandboxReply reply =
          send("POST", path + "/" + json_text(record["reference"]) + "/" + action, Json::object());
      QVERIFY2(reply.status == 200, (path + " " + action + ": " + reply.body).c_str());
    }
  }
  // A purchasing and cash day at the main branch: an order part received (two receipts posted, one left
  // pending), one receipt's invoice posted and the other's left a draft, an expense paid from the bank,
  // cash paid out of the drawer, and a counter closed short.
  void purchasing_and_cash_day() {
    const Json order = send("POST", "purchasing/purchase-orders",
                            {{"supplier_ref", kSupplier},
                             {"company_ref", kCompany},
                             {"branch_ref", kBranch},
                             {"lines", Json::array({{{"product_ref", kTea},
                                                     {"unit_ref", kPieces},
                                                     {"ordered_quantity", "10"},
                                                     {"unit_rate", "300"}}})}})
                           .json();
    // Approved before its open lines are read below, since the receipts refer to the order's line
    // through that list.
    steps("purchasing/purchase-orders", order, {"submit", "approve"});
    const Json open =
        send("GET", "purchasing/purchase-orders/" + json_text(order["reference"]) + "/open-lines").json();
    // Creates a receipt for part of the order's one line, with the whole quantity accepted. It is
    // a draft until steps() takes it further.
    const auto receipt = [&](const char *quantity) {
      return send("POST", "purchasing/goods-receipts",
                  {{"po_ref", order["reference"]},
                   {"receiving_location_ref", kMainStore},
                   {"lines", Json::array({{{"po_line_ref", open["items"][0]["reference"]},
                                           {"current_received_quantity", quantity},
                                           {"accepted_quantity", quantity},
                                           {"rejected_quantity", "0"},
                                           {"unit_cost", "300"}}})}})
          .json();
    };
    // Builds the invoice from a receipt, pointing at its first line and using the order's rate of
    // 300, so quantity times 300 is the amount billed.
    const auto invoiced = [&](const Json &receipt, const char *number, const char *quantity) {
      return send("POST", "payables/invoices",
                  {{"supplier_invoice_number", number},
                   {"supplier_ref", kSupplier},
                   {"grn_refs", Json::array({receipt["reference"]})},
                   {"lines", Json::array({{{"grn_line_ref", receipt["lines"][0]["reference"]},
                                           {"quantity", quantity},
                                           {"rate", "300"}}})}})
          .json();
    };
    // 4 and 3 of the 10 ordered are posted, so 3 are still to come and the order stays open for
    // the open_purchase_orders figure.
    const Json received = receipt("4"), later = receipt("3");
    steps("purchasing/goods-receipts", received, {"submit", "approve", "post"});
    steps("purchasing/goods-receipts", later, {"submit", "approve", "post"});
    // Created and taken no further, which gives pending_grns something to count. A reply with a
    // reference shows that the draft was made.
    QVERIFY(receipt("2").contains("reference"));
    // Posting this invoice adds 4 x 300 = 1200 to what the supplier is owed; the second one stays
    // a draft and feeds pending_supplier_invoices.
    steps("payables/invoices", invoiced(received, "KFD-91", "4"), {"submit", "approve", "post"});
    QVERIFY(invoiced(later, "KFD-92", "3").contains("reference"));
    const Json expense = send("POST", "expenses",
                              {{"company_ref", kCompany},
                               {"branch_ref", kBranch},
                               {"category_ref", kUtilities},
                               {"expense_date", today()},
                               {"description", "Water bill"},
                               {"gross_amount", "750.00"}})
                             .json();
    steps("expenses", expense, {"submit", "approve", "pay"});
    const Json payout = send("POST", "cash-movements",
                             {{"company_ref", kCompany},
                              {"branch_ref", kBranch},
                              {"payment_account_ref", kCashAccount},
                              {"movement_type_ref", kPayout},
                              {"amount", "200.00"},
                              {"description", "Courier"}})
                            .json();
    steps("cash-movements", payout, {"submit", "approve", "post"});
    // The counted cash has to differ from what this session expects, so that a variance is left
    // for review. If the session's demo figures change, this amount may have to change as well. It
    // is the second counter, so the session the sales go through stays open.
    const SandboxReply closed =
        send("POST", std::string("pos-sessions/") + kCounterTwo + "/close", {{"actual_cash", "6140.00"}});
    QVERIFY2(closed.status == 200, closed.body.c_str());
  }

  // A day of sales (cash, card, credit, a void and a held sale) and of purchasing and cash: each
  // dashboard tile equals the report its card opens, for the business and for one branch.
  void each_tile_equals_its_report_data() {
    QTest::addColumn<QString>("branch");
    QTest::newRow("the business") << QString();
    QTest::newRow("the main branch") << QString::fromLatin1(kBranch);
  }
  void each_tile_equals_its_report() {
    QFETCH(QString, branch);
    const auto line = [](const char *price) { return Json::array({demo_sale::line("1", price)}); };
    const auto card = [](const std::string &amount) {
      return Json{{"payment_method_code", "CARD"}, {"amount", amount}, {"received_amount", amount}};
    };
    // The three sales that count come to 120.00 + 300.00 + 250.00 = 670.00. The voided 80.00 and
    // the held 60.00 that follow must stay out of that sum.
    QCOMPARE(
        sell(demo_sale::body(line("120.00"), Json::array({demo_sale::cash("120.00", "200.00")})), "").status,
        200);
    QCOMPARE(sell(demo_sale::body(line("300.00"), Json::array({card("300.00")})), "").status, 200);
    QCOMPARE(sell(demo_sale::body(line("250.00"), Json::array({demo_sale::cash("50.00")}), "200.00"), kHamza)
                 .status,
             200);
    const SandboxReply voided =
        sell(demo_sale::body(line("80.00"), Json::array({demo_sale::cash("80.00")})), "");
    QCOMPARE(send("POST", "sales/" + json_text(voided.json()["reference"]) + "/void", Json::object()).status,
             200);
    const SandboxReply held = send("POST", "sales", demo_sale::body(line("60.00")));
    QCOMPARE(send("POST", "sales/" + json_text(held.json()["reference"]) + "/hold", Json::object()).status,
             200);
    purchasing_and_cash_day();
    // A failed check inside a helper returns from the helper alone, so the test has to ask whether
    // it should go on. Otherwise the tiles would be compared after half a day's work.
    if (QTest::currentTestFailed()) return;

    // The row for the whole business sends neither company nor branch; the branch row sends both.
    const Json kpis = tiles_equal_reports(branch.isEmpty() ? "" : kCompany, branch.toStdString(), false);
    if (QTest::currentTestFailed()) return;
    // At least 670.00 and not exactly that, which leaves room for sales the demo data may already
    // have today.
    QVERIFY(amounts::or_zero(kpis["today_sales"]) >= 670 * amounts::kMicro);
    // The day moved every purchasing and cash figure, so an equal pair is not two empty reports.
    for (const char *moved :
         {"outstanding_payables", "cash_on_hand", "payment_account_balance", "today_expenses",
          "open_purchase_orders", "pending_grns", "pending_supplier_invoices", "open_pos_sessions",
          "cash_variances_requiring_review", "today_purchases", "cash_in_counter"})
      QVERIFY2(amounts::or_zero(kpis[moved]) > 0, moved);
    const std::string scope = "date_from=" + today() + "&date_to=" + today() +
                              "&company_ref=" + (branch.isEmpty() ? "" : kCompany) +
                              "&branch_ref=" + branch.toStdString();
    const auto report = [&](const std::string &code) {
      return send("GET", "report-center/" + code, Json(), scope + "&page=1&page_size=10").json();
    };
    // The register's totals are of the sales it lists: the posted ones unless another status is chosen.
    const Json register_ = report("sales/sales-invoice-register");
    // This would differ if the register's total took in the voided or the held sale.
    QCOMPARE(record_text(register_["totals"]["net_amount"]), record_text(kpis["today_sales"]));
    const Json summary = report("sales/daily-sales-summary");
    const amounts::Micro transactions = amounts::or_zero(summary["totals"]["transactions"]);
    // Works the average out again from the daily summary. Both operands are scaled by kMicro, so
    // the product is scaled once more before dividing to keep the result in the same scale: 670.00
    // over 3 sales gives 223.33 after rounding to cents. The sales made above keep the divisor
    // from being zero.
    QCOMPARE(record_text(kpis["average_basket_value"]),
             QString::fromStdString(amounts::text(amounts::to_cents(amounts::mul_div(
                 amounts::or_zero(summary["totals"]["net_sales"]), amounts::kMicro, transactions)))));
  }

  // A SIMPLE shop's day: its counter opened and a purchase received in one step; each card of its
  // layout equals the report it opens, for the shop and for its branch.
  void each_simple_tile_equals_its_report_data() {
    QTest::addColumn<bool>("branch");
    QTest::newRow("the shop") << false;
    QTest::newRow("its branch") << true;
  }
  void each_simple_tile_equals_its_report() {
    QFETCH(bool, branch);
    // Replaces the fixture's token, so the requests that follow, those inside
    // tiles_equal_reports() included, are made as the owner of the SIMPLE shop.
    token_ = server_->sign_in(demo::owner).access_token;
    const SandboxReply opened = send("POST", "simple/counter/open", {{"opening_cash", "1500.00"}});
    QVERIFY2(opened.status == 200 || opened.status == 201, opened.body.c_str());
    const SandboxReply bought = send(
        "POST", "simple/purchases",
        {{"supplier_ref", "reee97dcbc29b8d68cd8b32a3"},
         {"lines",
          Json::array(
              {{{"product_ref", "r3420bda2a9e705b3a1919ec9"}, {"quantity", "12"}, {"rate", "410.50"}}})}});
    QVERIFY2(bought.status == 201, bought.body.c_str());
    // Passing true limits the comparison to the rows marked for the SIMPLE layout. As above, the
    // row for the whole shop sends an empty company and branch.
    const Json kpis = tiles_equal_reports(branch ? "raf0b6a5e79271f6efb4ea548" : "",
                                          branch ? "r0219460b6066a1d0a91dc152" : "", true);
    if (QTest::currentTestFailed()) return;
    // 12 x 410.50 = 4926.00. The exact match means this purchase is the only one counted today.
    QCOMPARE(record_text(kpis["today_purchases"]), u"4926.00"_s);
    // The opening cash of 1500.00 is the least the counter can hold, as no cash has been taken out
    // since.
    QVERIFY(amounts::or_zero(kpis["cash_in_counter"]) >= 1500 * amounts::kMicro);
  }

  // Credit goes only to a customer whose account allows it.
  void credit_follows_credit_allowed() {
    QCOMPARE(send("PATCH", "customers/" + std::string(kHamza), {{"credit_allowed", false}}).status, 200);
    // No payment is given, so the full 100.00 would have to go on credit. sell() returns the reply
    // of whichever step refuses, so the test does not depend on whether creation or checkout makes
    // the check.
    const SandboxReply refused =
        sell(demo_sale::body(Json::array({demo_sale::line("1", "100.00")}), Json::array(), "100.00"), kHamza);
    QCOMPARE(refused.status, 422);
    QCOMPARE(record_text(refused.json()["detail"]), u"Credit is not allowed for Hamza Traders."_s);
  }
};

POS_TEST_GUILESS_MAIN(TestCustomerFigures)
}  // namespace test_customer_figures
#include "test_customer_figures.moc"
