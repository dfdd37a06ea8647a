// The report centre on the substitute server: the catalogue by permission, report pages computed from
// store records (filters, server sort, paging, whole-result totals, the echo), the audit trail and
// the made-up report of any size.
#include "support/demo_refs.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"

namespace test_report_routes {

using namespace Qt::StringLiterals;

namespace {

using namespace demo_refs;

// Demo tenants, users and lists, with a small set of reports over records made here.
Json report_seed() {
  // The full demo seed is only a source to copy from. Its own report definitions stay behind, so
  // the exact report and record counts checked below depend on nothing but what is built here.
  const Json demo = SandboxFixture::demo_seed();
  Json seed = Json::object();
  for (const char *key : {"tenants", "users", "lov"}) seed[key] = demo[key];
  // Three definitions cover three ways of building rows. The register lists records one to one,
  // by-day filters on POSTED and folds records into one row per date, and lines turns the nested
  // "lines" array of a record into rows. The permissions differ on purpose of the catalogue test:
  // the register opens with SALES.VIEW but needs SALES_REPORT.VIEW to export or print. Changing a
  // column, filter or total here changes the counts asserted in the tests.
  seed["report_definitions"] = Json::parse(R"([
    {"module": "sales", "code": "register", "name": "Register", "purpose": "Every sale.",
     "filters": ["date_from", "date_to", "company_ref", "branch_ref", "status", "search", "customer_ref"],
     "permission": "SALES.VIEW", "export_permission": "SALES_REPORT.VIEW", "print_permission": "SALES_REPORT.VIEW",
     "sources": ["test_sales"], "date_field": "sale_date",
     "match": {"company_ref": "company_ref", "branch_ref": "branch_ref", "status": "status", "customer_ref": "customer_ref"},
     "search_fields": ["invoice_no", "customer"],
     "columns": [{"key": "invoice_no"}, {"key": "sale_date"}, {"key": "customer"}, {"key": "net_amount"}, {"key": "status"}],
     "totals": ["net_amount"], "default_sort": {"column": "invoice_no", "direction": "asc"}},
    {"module": "sales", "code": "by-day", "name": "By Day", "filters": ["date_from", "date_to"],
     "permission": "SALES_REPORT.VIEW", "sources": ["test_sales"], "date_field": "sale_date",
     "where": [{"field": "status", "op": "eq", "value": "POSTED"}], "group_by": ["sale_date"],
     "columns": [{"key": "sale_date", "date": true, "agg": "first"}, {"key": "transactions", "agg": "count"},
                 {"key": "net_sales", "from": "net_amount", "agg": "sum"}],
     "totals": ["transactions", "net_sales"]},
    {"module": "inventory", "code": "lines", "name": "Lines", "filters": ["product_ref"],
     "permission": "INVENTORY.STOCK.VIEW", "can_print": false, "sources": ["test_sales"], "explode": "lines",
     "match": {"product_ref": "product_ref"},
     "columns": [{"key": "invoice_no"}, {"key": "product"}, {"key": "value", "mul": ["quantity", "unit_price"]}]}
  ])");
  // Each record is there to be kept or dropped by one rule. INV-3 is VOID and of another company,
  // INV-4 falls in February, and QM-1 belongs to another tenant. INV-1 and INV-2 share a day at
  // different hours, so grouping must go by date and not by timestamp. Only these two have
  // "lines", which is why the exploded report has two rows.
  seed["test_sales"] = Json::parse(R"([
    {"tenant_code": "DEMO", "invoice_no": "INV-1", "sale_date": "2026-03-01T10:00:00+05:00", "customer": "Ali Raza",
     "customer_ref": "c1", "company_ref": "r64c5d69e034d2c3315aad32b", "branch_ref": "r46a528fb377271b0f4b7bfbc",
     "net_amount": "200.00", "status": "POSTED",
     "lines": [{"product_ref": "p1", "product": "Tea", "quantity": "2", "unit_price": "50.25"}]},
    {"tenant_code": "DEMO", "invoice_no": "INV-2", "sale_date": "2026-03-01T18:00:00+05:00", "customer": "Fatima Khan",
     "customer_ref": "c2", "company_ref": "r64c5d69e034d2c3315aad32b", "net_amount": "1000.10", "status": "POSTED",
     "lines": [{"product_ref": "p2", "product": "Rice", "quantity": "1", "unit_price": "1000.10"}]},
    {"tenant_code": "DEMO", "invoice_no": "INV-3", "sale_date": "2026-03-02T09:00:00+05:00", "customer": "Ali Raza",
     "customer_ref": "c1", "company_ref": "r8f92c19e6b3d111f00025f37", "net_amount": "0.20", "status": "VOID"},
    {"tenant_code": "DEMO", "invoice_no": "INV-4", "sale_date": "2026-02-20T09:00:00+05:00", "customer": "Old",
     "net_amount": "5.00", "status": "POSTED"},
    {"tenant_code": "QUICKMART", "invoice_no": "QM-1", "sale_date": "2026-03-01T09:00:00+05:00", "net_amount": "9.00",
     "status": "POSTED"}
  ])");
  // The 25 small records push March past one page: 3 invoices and 25 bulk rows make 28, or three
  // pages of ten. Their 0.10 amounts also expose rounding, since 0.10 has no exact binary form;
  // the sum must be exactly 2.50. They carry no company, branch or customer.
  for (int i = 0; i < 25; ++i)
    seed["test_sales"].push_back(Json{{"tenant_code", "DEMO"},
                                      {"invoice_no", "BULK-" + std::to_string(100 + i)},
                                      {"sale_date", "2026-03-03T12:00:00+05:00"},
                                      {"customer", "Bulk"},
                                      {"net_amount", "0.10"},
                                      {"status", "POSTED"}});
  return seed;
}

// Query for the whole of March at page 1 with ten rows. The extra text is appended as it stands,
// so it must start with "&". A test that needs another page has to spell out the full query,
// because the page is fixed here.
std::string march(const std::string &extra = std::string()) {
  return "date_from=2026-03-01&date_to=2026-03-31&page=1&page_size=10" + extra;
}

// Collects one column as text from the rows of the returned page, not of the whole result, so
// comparisons check both content and order. An answer without "items" gives an empty list, which
// then fails the comparison instead of throwing.
QStringList column_of(const Json &answer, const char *key) {
  QStringList out;
  for (const Json &row : answer.value("items", Json::array()))
    out << QString::fromStdString(json_text(row.value(key, Json())));
  return out;
}

}  // namespace

// The tests share one server and its store, started once in initTestCase, except for the demo
// catalogue test, which starts its own. Anything a test writes is therefore seen by the ones after
// it; audit_is_recorded counts on being the sole writer of audit events.
class TestReportRoutes : public QObject {
  Q_OBJECT
  std::unique_ptr<SandboxFixture> server_;
  // Access tokens for three views of the same data: the admin reads the DEMO records, the cashier
  // has fewer permissions, and the owner reads the QUICKMART record.
  QString admin_, cashier_, owner_;

  // Sends a GET, checks the status and returns the parsed body. An error status can be passed when
  // a refusal is the expected result.
  Json get(const QString &token, const std::string &path, const std::string &query, int status = 200) {
    const SandboxReply reply = server_->send("GET", path, Json(), token, query);
    // QCOMPARE leaves its function with a plain return on failure, which does not compile in a
    // function returning Json. The lambda gives it a void function to leave. A mismatch is thus
    // recorded as a failure, but get() still goes on to parse and return the body, and the calling
    // test continues.
    [&] { QCOMPARE(reply.status, status); }();
    return reply.json();
  }

 private Q_SLOTS:
  void initTestCase() {
    server_ = std::make_unique<SandboxFixture>(report_seed());
    admin_ = server_->sign_in(demo::admin).access_token;
    cashier_ = server_->sign_in(demo::cashier).access_token;
    owner_ = server_->sign_in(demo::owner).access_token;
    // A failed sign-in stops the run here, before empty tokens could turn up as confusing 401
    // answers in the tests.
    QVERIFY(!admin_.isEmpty() && !cashier_.isEmpty() && !owner_.isEmpty());
  }

  void catalogue_follows_permissions() {
    // The admin sees all three definitions, grouped into two modules in the order in which the
    // seed lists them.
    const Json all = get(admin_, "report-center/catalogue", "");
    QCOMPARE(all["total_reports"], Json(3));
    QCOMPARE(all["modules"].size(), std::size_t(2));
    QCOMPARE(all["modules"][0]["module"], Json("sales"));
    QCOMPARE(all["modules"][0]["reports"][0]["can_export"], Json(true));
    // The lines report sets can_print to false in its definition, and that holds even for a user
    // with broad permissions.
    QCOMPARE(all["modules"][1]["reports"][0]["can_print"], Json(false));
    QCOMPARE(all["modules"][0]["reports"][0]["filters"].size(), std::size_t(7));

    // The cashier may run the register but holds neither export nor print.
    const Json few = get(cashier_, "report-center/catalogue", "");
    // One report is left because by-day needs SALES_REPORT.VIEW and lines needs
    // INVENTORY.STOCK.VIEW. Being hidden in the catalogue is not enough, so the request for by-day
    // below must also be refused with 403.
    QCOMPARE(few["total_reports"], Json(1));
    const Json register_report = few["modules"][0]["reports"][0];
    QCOMPARE(register_report["code"], Json("register"));
    QCOMPARE(register_report["can_export"], Json(false));
    QCOMPARE(register_report["can_print"], Json(false));
    get(cashier_, "report-center/sales/by-day", march(), 403);
    get(QString(), "report-center/catalogue", "", 401);
  }

  void filters_and_echo() {
    // The filters must work together: INV-3 has the same customer name, but it is VOID and of
    // another company, so INV-1 alone remains. The search is in lower case while the name is "Ali
    // Raza". The empty sort_by and product_ref stand for fields the caller left blank.
    const Json answer = get(
        admin_, "report-center/sales/register",
        march("&company_ref=" + std::string(kCompany) + "&status=POSTED&search=ali&sort_by=&product_ref="));
    QCOMPARE(column_of(answer, "invoice_no"), QStringList{u"INV-1"_s});
    QCOMPARE(answer["title"], Json("Register"));
    QCOMPARE(answer["columns"],
             Json::parse(R"(["invoice_no", "sale_date", "customer", "net_amount", "status"])"));
    const Json echo = answer["filters"];
    // The echo has a fixed set of 19 keys, although the register lists seven filters. Keys without
    // a value come back as null instead of being left out.
    QCOMPARE(echo.size(), std::size_t(19));
    QCOMPARE(echo["status"], Json("POSTED"));
    QCOMPARE(echo["product_ref"], Json());
    QCOMPARE(echo["sort_by"], Json("invoice_no"));  // the report's own default
    QCOMPARE(echo["sort_direction"], Json("asc"));
    QCOMPARE(echo["page_size"], Json(10));

    // A key the report does not list is not applied.
    const Json lines =
        get(admin_, "report-center/inventory/lines", "page=1&page_size=10&customer_ref=nobody");
    // The customer_ref matches no record, so applying it would give zero rows. Two rows show that
    // it was ignored, as this report lists product_ref alone.
    QCOMPARE(lines["total_records"], Json(2));
    // The value column multiplies quantity by unit price: 2 x 50.25 = 100.50 and 1 x 1000.10 =
    // 1000.10.
    QCOMPARE(column_of(lines, "value"), (QStringList{u"100.50"_s, u"1000.10"_s}));
    QCOMPARE(column_of(get(admin_, "report-center/inventory/lines", "page=1&page_size=10&product_ref=p2"),
                       "product"),
             QStringList{u"Rice"_s});
  }

  // Numbers sort as numbers ("1000.10" after "200.00"), text without regard to case; totals cover every page.
  void sort_paging_and_totals() {
    const Json asc =
        get(admin_, "report-center/sales/register", march("&sort_by=net_amount&sort_direction=asc"));
    // 28 is 3 invoices plus 25 bulk rows, VOID included because no status filter is given. INV-4
    // is out of the date range and QM-1 belongs to another tenant.
    QCOMPARE(asc["total_records"], Json(28));
    QCOMPARE(asc["total_pages"], Json(3));
    QCOMPARE(asc["items"].size(), std::size_t(10));
    // 200.00 + 1000.10 + 0.20 + 25 x 0.10 = 1202.80, though this page holds just ten of the rows.
    QCOMPARE(asc["totals"]["net_amount"], Json("1202.80"));
    const Json desc =
        get(admin_, "report-center/sales/register", march("&sort_by=net_amount&sort_direction=desc"));
    // Compared as text, "200.00" would come before "1000.10" in descending order, so this order
    // proves a numeric sort.
    QCOMPARE(column_of(desc, "net_amount").mid(0, 3), (QStringList{u"1000.10"_s, u"200.00"_s, u"0.20"_s}));
    QCOMPARE(desc["filters"]["sort_by"], Json("net_amount"));
    const Json last = get(
        admin_, "report-center/sales/register",
        "date_from=2026-03-01&date_to=2026-03-31&page=3&page_size=10&sort_by=net_amount&sort_direction=desc");
    // Pages one and two take 20 of the 28 rows, which leaves 8. The total below must still be that
    // of the whole result.
    QCOMPARE(last["items"].size(), std::size_t(8));
    QCOMPARE(last["page"], Json(3));
    QCOMPARE(last["totals"]["net_amount"], Json("1202.80"));
    // A sort left over from another report falls back to this report's default.
    const Json other =
        get(admin_, "report-center/sales/register", march("&sort_by=transactions&sort_direction=desc"));
    // "transactions" is a column of by-day, not of the register. The echo reports the sort that
    // was really used, so a client can show it correctly.
    QCOMPARE(other["filters"]["sort_by"], Json("invoice_no"));
  }

  // Each row is a query for the register with the status it must get. The rows for 10 and 200 sit
  // beside those for 9 and 201, so both ends of the accepted page size range are pinned down.
  void rejects_bad_queries_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::newRow("page size 9") << u"page=1&page_size=9"_s << 422;
    QTest::newRow("page size 201") << u"page=1&page_size=201"_s << 422;
    QTest::newRow("page 0") << u"page=0&page_size=10"_s << 422;
    QTest::newRow("date order") << u"page=1&page_size=10&date_from=2026-03-05&date_to=2026-03-01"_s << 422;
    // Well formed, but February has no 30th day, so checking the pattern alone would let it
    // through.
    QTest::newRow("bad date") << u"page=1&page_size=10&date_from=2026-02-30"_s << 422;
    QTest::newRow("branch of another company")
        << u"page=1&page_size=10&company_ref=%1&branch_ref=%2"_s.arg(QString::fromLatin1(kCompany),
                                                                     QString::fromLatin1(kOtherBranch))
        << 422;
    // A branch that does not exist gives 404, while a known branch that does not fit the chosen
    // company gives 422.
    QTest::newRow("unknown branch") << u"page=1&page_size=10&branch_ref=nope"_s << 404;
    QTest::newRow("page size 10") << u"page=1&page_size=10"_s << 200;
    QTest::newRow("page size 200") << u"page=1&page_size=200"_s << 200;
    QTest::newRow("branch of its company") << u"page=1&page_size=10&company_ref=%1&branch_ref=%2"_s.arg(
                                                  QString::fromLatin1(kCompany), QString::fromLatin1(kBranch))
                                           << 200;
  }
  void rejects_bad_queries() {
    QFETCH(QString, query);
    QFETCH(int, status);
    get(admin_, "report-center/sales/register", query.toStdString(), status);
  }

  void grouped_sums_are_exact() {
    const Json answer =
        get(admin_, "report-center/sales/by-day", march("&sort_by=sale_date&sort_direction=asc"));
    // 2 March has no row, because its one sale is VOID and the definition keeps POSTED records
    // only. Days without sales are not filled in.
    QCOMPARE(column_of(answer, "sale_date"), (QStringList{u"2026-03-01"_s, u"2026-03-03"_s}));
    QCOMPARE(answer["items"][0]["transactions"], Json(2));
    // INV-1 and INV-2 together: 200.00 + 1000.10.
    QCOMPARE(answer["items"][0]["net_sales"], Json("1200.10"));
    QCOMPARE(answer["items"][1]["net_sales"], Json("2.50"));  // 25 x 0.10, no binary drift
    // The count total is a number and the money total is a string with two decimals. 1202.60 is
    // 0.20 less than the register's March total, which is the VOID sale.
    QCOMPARE(answer["totals"], Json::parse(R"({"transactions": 27, "net_sales": "1202.60"})"));
    get(admin_, "report-center/sales/nothing", march(), 404);
    // The same report for the owner adds up QM-1 alone, so neither tenant's sums include the
    // other's records.
    QCOMPARE(get(owner_, "report-center/sales/by-day", march())["totals"]["net_sales"], Json("9.00"));
  }

  void audit_is_recorded() {
    const Json body =
        Json::parse(R"({"module": "sales", "report": "register", "format": "XLSX", "action": "EXPORT",
                                      "filters": {"page": 2, "page_size": 50}, "row_count": 28})");
    QCOMPARE(server_->send("POST", "report-center/audit", body, admin_).status, 201);
    // The store is read directly, since the 201 status alone does not show what was saved. The
    // body names no user; "admin" has to come from the signed-in session.
    const Json events = server_->store().get("report_audit");
    QCOMPARE(events.size(), std::size_t(1));
    QCOMPARE(events[0]["username"], Json("admin"));
    QCOMPARE(events[0]["row_count"], Json(28));
    QCOMPARE(events[0]["filters"]["page"], Json(2));
    Json bad = body;
    bad["action"] = "DELETE";
    QCOMPARE(server_->send("POST", "report-center/audit", bad, admin_).status, 422);
    // Starting again from the valid body makes the missing row_count the sole fault of this
    // request.
    bad = body;
    bad.erase("row_count");
    QCOMPARE(server_->send("POST", "report-center/audit", bad, admin_).status, 422);
    // Still one event: the two refused requests stored nothing.
    QCOMPARE(server_->store().get("report_audit").size(), std::size_t(1));
  }

  void generated_rows_of_any_size() {
    const Json last =
        get(admin_, "report-center/diagnostics/generated-rows", "rows=100000&page=500&page_size=200");
    // 100000 rows at 200 a page give 500 pages, so the request above is for the last one. Its
    // final row, at index 199, must carry the number 100000.
    QCOMPARE(last["total_pages"], Json(500));
    QCOMPARE(last["items"].size(), std::size_t(200));
    QCOMPARE(last["items"][199]["code"], Json("GEN-0100000"));
    QCOMPARE(last["totals"]["net_amount"], Json("62562500.00"));
    QCOMPARE(get(admin_, "report-center/diagnostics/generated-rows",
                 "rows=3&page=1&page_size=10")["totals"]["quantity"],
             Json(6));
  }

  // Every report a dashboard card opens is in the demo catalogue, and a SIMPLE tenant keeps its own.
  void demo_catalogue_covers_the_cards() {
    // A separate server with the default seed, because the shared one knows just the three reports
    // made above.
    SandboxFixture demo;
    const QString admin = demo.sign_in(demo::admin).access_token;
    const SandboxReply reply = demo.send("GET", "report-center/catalogue", Json(), admin);
    QCOMPARE(reply.status, 200);
    QStringList codes;
    // The loops walk through references into this object, so it has to stay alive until they end.
    const Json catalogue = reply.json();
    for (const Json &m : catalogue["modules"])
      for (const Json &r : m["reports"]) {
        // The "module/code" form is also the path of the report below report-center/, which lets
        // the same list drive the requests further down.
        codes << QString::fromStdString(m["module"].get<std::string>() + "/" + r["code"].get<std::string>());
        QVERIFY(!r["purpose"].get<std::string>().empty());
      }
    // Checks that these codes are present, not that the lists are equal, so the demo may gain
    // reports without breaking this test. Removing or renaming one of these breaks it, and the
    // message names the code.
    for (const char *code : {"sales/daily-sales-summary",
                             "sales/sales-invoice-register",
                             "sales/sales-returns",
                             "sales/refunds",
                             "sales/net-sales",
                             "sales/cash-sales",
                             "sales/card-sales",
                             "sales/bank-wallet-sales",
                             "sales/credit-sales",
                             "customers/customer-outstanding-summary",
                             "purchasing/supplier-outstanding",
                             "cash/daily-cash-position",
                             "cash/payment-account-balance",
                             "expenses/expense-register",
                             "inventory/low-stock",
                             "inventory/out-of-stock",
                             "inventory/batch-expiry",
                             "purchasing/po-status",
                             "purchasing/grn-register",
                             "purchasing/supplier-invoice-register",
                             "customers/overdue-invoices",
                             "purchasing/supplier-overdue",
                             "cash/cashier-session-register",
                             "cash/cash-variance-review",
                             "purchasing/purchases",
                             "sales/product-sales",
                             "inventory/stock-balance",
                             "purchasing/product-purchase-summary"})
      QVERIFY2(codes.contains(QString::fromLatin1(code)), code);
    // Every report runs and the demo's recent history fills the sales summary.
    for (const QString &code : codes) {
      const SandboxReply run =
          demo.send("GET", "report-center/" + code.toStdString(), Json(), admin, "page=1&page_size=50");
      QVERIFY2(run.status == 200, qPrintable(code));
    }
    // The range follows the current date, so the demo sales must be dated relative to today as
    // well. With fixed dates in the seed this check would begin to fail as time passes.
    const QString from = QDate::currentDate().addMonths(-1).toString(u"yyyy-MM-dd"_s);
    const SandboxReply summary =
        demo.send("GET", "report-center/sales/daily-sales-summary", Json(), admin,
                  "page=1&page_size=50&date_from=" + from.toStdString() +
                      "&date_to=" + QDate::currentDate().toString(u"yyyy-MM-dd"_s).toStdString());
    QVERIFY(summary.json()["total_records"].get<int>() >= 10);
    // The dashboard's analytics still answer beside the report pages.
    QVERIFY(demo.send("GET", "report-center/analytics/main-dashboard", Json(), admin,
                      "date_from=2026-01-01&date_to=2026-01-31")
                .status != 404);
  }
};

// Qt's meta-object code for a class defined in a .cpp file is compiled through the .moc include at
// the end, which must come after the class.
POS_TEST_GUILESS_MAIN(TestReportRoutes)
}  // namespace test_report_routes
#include "test_report_routes.moc"
