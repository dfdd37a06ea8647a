/*
 * Runs the sales service against a signed-in test server and checks both the requests it makes and
 * the answers it gets. Lists and plain gets are compared by query string, and other operations by
 * verb, route and body, in each case through the last recorded request. Further tests rely on the
 * server's demo records: filtering, reading a record back by its reference, refused calls and a
 * sale that is posted once. The server is started and stopped around every row, because several
 * rows write to it.
 */
#include "api/api_client.h"
#include "services/sales_pos_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"

#include <memory>

namespace test_sales_pos_service {

using namespace Qt::StringLiterals;

class TestSalesPosService : public QObject, test_support::SignedInService<SalesPosService> {
  Q_OBJECT

 private Q_SLOTS:
  // Called for every data row, not once per class. Rows create, rename and deactivate customer
  // groups, and the sale test uses up a serial number.
  void init() { start(); }
  void cleanup() { stop(); }

  // list: search, page and page size always; a filter only when it holds a value (false and 0 do).
  void list_query_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("page_size");
    // Filters are kept as JSON text and parsed in the test, so that a row can tell null, false, 0
    // and an empty text apart.
    QTest::addColumn<QByteArray>("filters");
    QTest::addColumn<QString>("query");
    QTest::newRow("defaults, empty status dropped")
        << QString() << 1 << 20 << R"({"status":""})"_ba << u"search=&page=1&page_size=20"_s;
    // A filter is judged by whether it has a value, not by whether it is truthy: false and 0 would
    // vanish under a plain truth test, and the list would come back unfiltered.
    QTest::newRow("false and zero are sent") << u"ham"_s << 2 << 50 << R"({"blocked":false,"days":0})"_ba
                                             << u"search=ham&page=2&page_size=50&blocked=false&days=0"_s;
    // The null group_code disappears while the status behind it is still sent, so one missing
    // value does not end the query.
    QTest::newRow("no value is left out")
        << QString() << 1 << 20 << R"({"group_code":null,"status":"ACTIVE"})"_ba
        << u"search=&page=1&page_size=20&status=ACTIVE"_s;
    // "a&b c" must become "a%26b%20c"; unencoded, the server would read a search for "a" and a
    // second parameter.
    QTest::newRow("search text encoded")
        << u"a&b c"_s << 1 << 20 << "{}"_ba << u"search=a%26b%20c&page=1&page_size=20"_s;
  }
  void list_query() {
    QFETCH(QString, search);
    QFETCH(int, page);
    QFETCH(int, page_size);
    QFETCH(QByteArray, filters);
    QFETCH(QString, query);
    const Json answer =
        service_->list(u"customers"_s, search, page, page_size, Json::parse(filters.toStdString()));
    // The server has to accept the query as well, so the answer must be a page and not just any
    // reply.
    QVERIFY(answer.contains("items"));
    const RecordedRequest r = last_request();
    QCOMPARE(r.method, std::string("GET"));
    QCOMPARE(r.route, std::string("customers"));
    QCOMPARE(QString::fromStdString(r.query), query);
  }

  // get: every parameter, also one without a value; none at all means no query string.
  void get_query_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<QString>("query");
    QTest::newRow("no parameters") << u"sales-settings"_s << "{}"_ba << QString();
    // Here null and the empty text both become a name with nothing after the equals sign. That is
    // the opposite of list(), which leaves such filters out, so the two cannot share one query
    // builder without a switch.
    QTest::newRow("empty values are sent")
        << u"pos/tracking-options"_s
        << R"({"product_ref":"rf74ff2608f5cb92a8fdcae6d","variant_ref":null,"terminal_ref":"rd586122a836de73dec223eb0","batch_number":"","quantity_required":"1"})"_ba
        << u"product_ref=rf74ff2608f5cb92a8fdcae6d&variant_ref=&terminal_ref=rd586122a836de73dec223eb0&batch_number=&quantity_required=1"_s;
  }
  void get_query() {
    QFETCH(QString, path);
    QFETCH(QByteArray, params);
    QFETCH(QString, query);
    const Json answer = service_->get(path, Json::parse(params.toStdString()));
    QVERIFY(answer.is_object());
    const RecordedRequest r = last_request();
    QCOMPARE(QString::fromStdString(r.route), path);
    QCOMPARE(QString::fromStdString(r.query), query);
  }

  // Every list path of the sales screens answers a page, and its first record reads back by reference.
  void every_list_path_data() {
    QTest::addColumn<QString>("path");
    // The path doubles as the row name, so a failing path can be seen in the test output.
    for (const char *p :
         {"customer-groups", "customers", "customer-ledger", "pos-terminals", "pos-sessions", "sales",
          "sales-returns", "refunds", "sales-reports/voids", "customer-ageing", "sales-reports/daily-summary",
          "sales-reports/session-opening-closing", "catalog/products", "catalog/categories",
          "catalog/variants", "inventory/stock/balances", "payment-methods"})
      QTest::newRow(p) << QString::fromLatin1(p);
  }
  void every_list_path() {
    QFETCH(QString, path);
    const Json page = service_->list(path, QString(), 1, 100);
    QVERIFY2(page.contains("items") && page["items"].is_array(), page.dump().c_str());
    // This has to come before the first record is read below: indexing an empty constant array is
    // undefined in the JSON library.
    QVERIFY2(!page["items"].empty(), "the demo seed has records on every sales path");
    if (path.startsWith(u"sales-reports/")) return;  // report rows are read where they are listed
    // The customer ledger and customer ageing paths do not have the report prefix, so their
    // records must be readable by reference too.
    const QString reference = QString::fromStdString(page["items"][0]["reference"].get<std::string>());
    QCOMPARE(service_->detail(path, reference)["reference"], page["items"][0]["reference"]);
  }

  void filters_narrow_the_list() {
    // A product reference that matches nothing gives an empty page, not an error.
    const Json active = service_->list(u"catalog/variants"_s, QString(), 1, 100,
                                       {{"product_ref", "r0000000000000000000000000"}, {"status", "ACTIVE"}});
    QVERIFY(active["items"].empty());
    const Json blocked = service_->list(u"customers"_s, QString(), 1, 20, {{"status", "BLOCKED"}});
    // Checked first, because the loop below would pass without comparing anything on an empty
    // list.
    QVERIFY(!blocked["items"].empty());
    for (const Json &c : blocked["items"]) QCOMPARE(c["status"].get<std::string>(), std::string("BLOCKED"));
  }

  // The requests each operation makes: verb, route and body.
  void operations_data() {
    // A key for the chain of comparisons in operations(). Text after a colon names the entity, and
    // "{ref}" in a route is replaced at run time by the reference of the first customer group.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("body");  // empty: no body checked
    QTest::newRow("create") << u"create"_s << u"POST"_s << u"customer-groups"_s
                            << R"({"code":"VIP","name":"VIP Buyers"})"_ba;
    QTest::newRow("update") << u"update"_s << u"PATCH"_s << u"customer-groups/{ref}"_s
                            << R"({"name":"Renamed"})"_ba;
    QTest::newRow("action without values")
        << u"action"_s << u"POST"_s << u"customer-groups/{ref}/deactivate"_s << "{}"_ba;
    // Calls action() with an explicit empty object, where the row above leaves the argument out.
    // Both must send the same "{}".
    QTest::newRow("action with empty values")
        << u"action{}"_s << u"POST"_s << u"customer-groups/{ref}/deactivate"_s << "{}"_ba;
    QTest::newRow("detail") << u"detail"_s << u"GET"_s << u"customer-groups/{ref}"_s << QByteArray();
    QTest::newRow("dashboard") << u"dashboard"_s << u"GET"_s << u"sales-dashboard"_s << QByteArray();
    QTest::newRow("template for customers")
        << u"template:customers"_s << u"GET"_s << u"customer-imports/template"_s << QByteArray();
    // template_() uses the customer import route whatever entity it is given; this row and the one
    // before differ in the entity and expect the same route.
    QTest::newRow("template for any other entity")
        << u"template:suppliers"_s << u"GET"_s << u"customer-imports/template"_s << QByteArray();
    // Goes through import_template(), a different method from the two rows above, which puts the
    // entity into the route.
    QTest::newRow("template for customer groups")
        << u"import_template:customer-groups"_s << u"GET"_s << u"customer-groups/template"_s << QByteArray();
    // The test passes the rows alone. The service adds the mode and dry_run, which is true for
    // validating and false for committing, and that flag must match the route.
    QTest::newRow("validate customer groups")
        << u"validate:customer-groups"_s << u"POST"_s << u"customer-groups/imports/validate"_s
        << R"({"dry_run":true,"mode":"STRICT","rows":[{"code":"NEW","name":"New Group"}]})"_ba;
    QTest::newRow("commit customer groups")
        << u"commit:customer-groups"_s << u"POST"_s << u"customer-groups/imports/commit"_s
        << R"({"dry_run":false,"mode":"STRICT","rows":[{"code":"NEW","name":"New Group"}]})"_ba;
    // Customers have their own import route, "customer-imports", and do not follow the
    // "customer-groups/imports" pattern of the rows above.
    QTest::newRow("validate customers")
        << u"validate:customers"_s << u"POST"_s << u"customer-imports/validate"_s
        << R"({"dry_run":true,"mode":"STRICT","rows":[{"code":"NEW","name":"New Group"}]})"_ba;
  }
  void operations() {
    QFETCH(QString, operation);
    QFETCH(QString, method);
    QFETCH(QString, route);
    QFETCH(QByteArray, body);
    // The reference is looked up with a request of its own, so the log is cleared afterwards and
    // holds just the operation under test.
    const QString ref = QString::fromStdString(
        service_->list(u"customer-groups"_s)["items"][0]["reference"].get<std::string>());
    const Json rows = Json::parse(R"([{"code":"NEW","name":"New Group"}])");
    server_->clear_requests();
    Json answer;
    // "validate:customers" gives "customers"; a key without a colon gives an empty text, which the
    // branches for such keys do not use.
    const QString entity = operation.section(u':', 1);
    if (operation == u"create")
      answer = service_->create(u"customer-groups"_s, Json::parse(body.toStdString()));
    else if (operation == u"update")
      answer = service_->update(u"customer-groups"_s, ref, Json::parse(body.toStdString()));
    else if (operation == u"action")
      answer = service_->action(u"customer-groups"_s, ref, u"deactivate"_s);
    else if (operation == u"action{}")
      answer = service_->action(u"customer-groups"_s, ref, u"deactivate"_s, Json::object());
    else if (operation == u"detail")
      answer = service_->detail(u"customer-groups"_s, ref);
    else if (operation == u"dashboard")
      answer = service_->dashboard();
    else if (operation.startsWith(u"template:"))
      answer = service_->template_(entity);
    else if (operation.startsWith(u"import_template:"))
      answer = service_->import_template(entity);
    else if (operation.startsWith(u"validate:"))
      answer = service_->validate_import(entity, rows);
    else if (operation.startsWith(u"commit:"))
      answer = service_->commit_import(entity, rows);
    // Also catches a row whose key matches no branch, since the answer then stays null.
    QVERIFY(answer.is_object());
    const RecordedRequest r = last_request();
    QCOMPARE(QString::fromStdString(r.method), method);
    // Routes without "{ref}" pass through the replacement unchanged.
    QCOMPARE(QString::fromStdString(r.route), QString(route).replace(u"{ref}"_s, ref));
    // Both sides are parsed, so spacing in the body does not count.
    if (!body.isEmpty()) QCOMPARE(r.json(), Json::parse(body.toStdString()));
  }

  void references_travel_as_one_segment() {
    try {
      // If the reference were joined to the path as it is, "customers/../sales" could be folded
      // into "sales" before it was sent, and the request would reach a different resource.
      service_->detail(u"customers"_s, u"../sales"_s);
      QFAIL("an unknown reference must fail");
    } catch (const ApiRequestError &e) {
      // The server splits the decoded path again (no such customer route): refused either way.
      QVERIFY(e.status_code().has_value());
    }
    // The recorded path is decoded, so the dots and the slash of the reference are still there,
    // after "customers".
    QCOMPARE(QString::fromStdString(last_request().path), u"/api/v1/customers/../sales"_s);
  }

  void failures_reach_the_caller() {
    try {
      service_->action(u"sales"_s, u"rnot-a-sale"_s, u"hold"_s);
      QFAIL("no error");
    } catch (const ApiRequestError &e) {
      // The status is fixed, but the wording is left to the server: the message just has to be
      // present.
      QCOMPARE(e.status_code(), std::optional<int>(404));
      QVERIFY(!e.message().isEmpty());
    }
  }

  // A retried create with the same key gives the same sale; completing twice posts once.
  void sale_is_created_and_posted_once() {
    // The records a sale needs are looked up in the demo data: a terminal by its code, an open
    // session by filter and a product by its code. The first hit is used each time.
    const Json terminal = service_->list(u"pos-terminals"_s, u"T-01"_s)["items"][0];
    const Json session =
        service_->list(u"pos-sessions"_s, QString(), 1, 20, {{"status", "OPEN"}})["items"][0];
    const Json product = service_->list(u"catalog/products"_s, u"PRD-PHONE"_s)["items"][0];
    // The figures must agree: 45999.00 plus 17 percent tax (7819.83) is 53818.83, which the cash
    // payment covers in full, so the credit is 0.00. Changing the price or the rate means changing
    // the payment and the expected net amount as well.
    Json payload = {{"terminal_ref", terminal["reference"]},
                    {"session_ref", session["reference"]},
                    {"customer_ref", nullptr},
                    {"currency_code", "PKR"},
                    {"exchange_rate", "1"},
                    {"invoice_discount", "0"},
                    {"rounding_amount", "0"},
                    {"lines", Json::array({{{"product_ref", product["reference"]},
                                            {"unit_ref", product["unit"]["reference"]},
                                            {"quantity", "1.00"},
                                            {"unit_price", "45999.00"},
                                            {"tax_rate", "17"},
                                            {"serial_numbers", {"X1-1003"}}}})},
                    {"payments", Json::array({{{"method", "CASH"}, {"amount", "53818.83"}}})},
                    {"credit_amount", "0.00"},
                    {"idempotency_key", "8f7d2c9e-3b1a-4c5d-9e6f-0a1b2c3d4e5f"}};
    // Both calls send the same payload with the same idempotency key, so the second must return
    // the stored sale and not make another.
    const Json first = service_->create(u"sales"_s, payload);
    const Json again = service_->create(u"sales"_s, payload);
    QCOMPARE(again["reference"], first["reference"]);
    QCOMPARE(first["net_amount"].get<std::string>(), std::string("53818.83"));
    const QString ref = QString::fromStdString(first["reference"].get<std::string>());
    const Json posted = service_->action(u"sales"_s, ref, u"checkout"_s);
    QCOMPARE(posted["status"].get<std::string>(), std::string("POSTED"));
    // A repeated checkout must succeed and not be refused; the unchanged invoice number shows that
    // no second invoice was issued.
    const Json repeated = service_->action(u"sales"_s, ref, u"checkout"_s);
    QCOMPARE(repeated["invoice_no"], posted["invoice_no"]);
    // The sold serial is no longer offered.
    const Json options = service_->get(u"pos/tracking-options"_s, {{"product_ref", product["reference"]},
                                                                   {"variant_ref", nullptr},
                                                                   {"terminal_ref", terminal["reference"]},
                                                                   {"batch_number", ""},
                                                                   {"quantity_required", "1"}});
    for (const Json &serial : options["serials"]) QVERIFY(serial["serial_number"] != "X1-1003");
  }
};

POS_TEST_GUILESS_MAIN(TestSalesPosService)
}  // namespace test_sales_pos_service
#include "test_sales_pos_service.moc"
