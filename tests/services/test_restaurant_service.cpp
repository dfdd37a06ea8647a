#include "api/api_client.h"
#include "services/restaurant_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"

#include <functional>
#include <memory>

namespace test_restaurant_service {

using namespace Qt::StringLiterals;

using Operation = std::function<void(RestaurantService &)>;

// QObject has to stay the first base, as moc requires. The second base is inherited privately and
// supplies server_, service_ and the start and stop calls.
class TestRestaurantService : public QObject, test_support::SignedInService<RestaurantService> {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { start(); }
  void cleanupTestCase() { stop(); }
  // Qt Test runs this before every data row as well as every plain test. Without it the lasting
  // answer planted by recorded_request() would still be in force for later tests, and an earlier
  // row's request would still be in the log.
  void init() {
    server_->faults().clear();
    server_->clear_requests();
  }

  // Each operation is one request; what reaches the server is exactly this. Answers do not matter
  // here (an unknown reference is refused), so every route is failed after it was recorded.
  void recorded_request_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("body");  // compact JSON, empty for none

    // The null fields are part of what is checked: the expected bodies are dumped from this same
    // value, so an operation that dropped nulls would fail its row. The lambdas capture it by
    // value because they run after this function has returned.
    const Json item{{"product_ref", "p-1"}, {"variant_ref", nullptr}, {"station_ref", nullptr},
                    {"quantity", "1"},      {"unit_price", "450.00"}, {"kitchen_notes", nullptr}};
    QTest::newRow("settings") << Operation([](RestaurantService &s) { s.settings(); }) << u"GET"_s
                              << u"settings/business-features/kot"_s << QString() << QString();
    // The expected body holds a JSON false, not the text "false".
    QTest::newRow("save_settings sends a boolean")
        << Operation([](RestaurantService &s) { s.save_settings(false); }) << u"PUT"_s
        << u"settings/business-features/kot"_s << QString() << uR"({"enabled":false})"_s;
    QTest::newRow("products: all four parameters for an empty search")
        << Operation([](RestaurantService &s) { s.products(); }) << u"GET"_s << u"catalog/products"_s
        << u"search=&page=1&page_size=30&status=ACTIVE"_s << QString();
    // The ampersand must arrive as %26, since a bare one would end the search value and begin a
    // new parameter.
    QTest::newRow("products: search and page")
        << Operation([](RestaurantService &s) { s.products(u"tikka & naan"_s, 3); }) << u"GET"_s
        << u"catalog/products"_s << u"search=tikka%20%26%20naan&page=3&page_size=30&status=ACTIVE"_s
        << QString();
    QTest::newRow("tables: no branch, no query")
        << Operation([](RestaurantService &s) { s.tables(); }) << u"GET"_s << u"restaurant/tables"_s
        << QString() << QString();
    // An empty branch counts as no branch: it must not turn into "branch_ref=" with nothing behind
    // it.
    QTest::newRow("tables: an empty branch, no query")
        << Operation([](RestaurantService &s) { s.tables(u""_s); }) << u"GET"_s << u"restaurant/tables"_s
        << QString() << QString();
    QTest::newRow("tables of a branch")
        << Operation([](RestaurantService &s) { s.tables(u"br-1"_s); }) << u"GET"_s << u"restaurant/tables"_s
        << u"branch_ref=br-1"_s << QString();
    QTest::newRow("stations") << Operation([](RestaurantService &s) { s.stations(); }) << u"GET"_s
                              << u"restaurant/kitchen-stations"_s << QString() << QString();
    QTest::newRow("waiters") << Operation([](RestaurantService &s) { s.waiters(); }) << u"GET"_s
                             << u"restaurant/waiters"_s << QString() << QString();
    QTest::newRow("create_order: the body as given")
        << Operation([item](RestaurantService &s) {
             s.create_order(Json{{"order_type", "TAKEAWAY"}, {"items", {item}}});
           })
        << u"POST"_s << u"restaurant/orders"_s << QString()
        << QString::fromStdString(Json{{"order_type", "TAKEAWAY"}, {"items", {item}}}.dump());
    // The reference holds a blank and a slash, and the route is compared in decoded form. The
    // caller passes a bare array; the "items" object around it comes from the service.
    QTest::newRow("add_items wraps the lines")
        << Operation([item](RestaurantService &s) { s.add_items(u"ord 1/2"_s, Json::array({item})); })
        << u"POST"_s << u"restaurant/orders/ord 1/2/items"_s << QString()
        << QString::fromStdString(Json{{"items", {item}}}.dump());
    // An operation without values still has a body here: "{}" is expected, which differs from the
    // empty text used for requests with no body.
    QTest::newRow("send_kot sends the empty object")
        << Operation([](RestaurantService &s) { s.send_kot(u"ord-1"_s); }) << u"POST"_s
        << u"restaurant/orders/ord-1/send-kot"_s << QString() << u"{}"_s;
    // The amount stays the text "0.0". Turning it into a number on the way would change the body
    // and fail the row.
    QTest::newRow("checkout") << Operation([](RestaurantService &s) {
      s.checkout(u"ord-1"_s, Json{{"credit_amount", "0.0"}});
    }) << u"POST"_s << u"restaurant/orders/ord-1/checkout"_s
                              << QString() << uR"({"credit_amount":"0.0"})"_s;
    QTest::newRow("create_table") << Operation([](RestaurantService &s) {
      s.create_table(Json{{"code", "T1"}});
    }) << u"POST"_s << u"restaurant/tables"_s
                                  << QString() << uR"({"code":"T1"})"_s;
    QTest::newRow("update_table") << Operation([](RestaurantService &s) {
      s.update_table(u"t-1"_s, Json{{"version", 2}});
    }) << u"PUT"_s << u"restaurant/tables/t-1"_s
                                  << QString() << uR"({"version":2})"_s;
    QTest::newRow("create_station") << Operation([](RestaurantService &s) {
      s.create_station(Json{{"code", "BAR"}});
    }) << u"POST"_s << u"restaurant/kitchen-stations"_s
                                    << QString() << uR"({"code":"BAR"})"_s;
    QTest::newRow("update_station") << Operation([](RestaurantService &s) {
      s.update_station(u"s-1"_s, Json{{"version", 1}});
    }) << u"PUT"_s << u"restaurant/kitchen-stations/s-1"_s
                                    << QString() << uR"({"version":1})"_s;
    QTest::newRow("table_hall: no branch, no query")
        << Operation([](RestaurantService &s) { s.table_hall(); }) << u"GET"_s << u"restaurant/table-hall"_s
        << QString() << QString();
    QTest::newRow("table_hall of a branch")
        << Operation([](RestaurantService &s) { s.table_hall(u"br-1"_s); }) << u"GET"_s
        << u"restaurant/table-hall"_s << u"branch_ref=br-1"_s << QString();
    QTest::newRow("order") << Operation([](RestaurantService &s) { s.order(u"ord-1"_s); }) << u"GET"_s
                           << u"restaurant/orders/ord-1"_s << QString() << QString();
    QTest::newRow("kitchen_queue: neither, no query")
        << Operation([](RestaurantService &s) { s.kitchen_queue(); }) << u"GET"_s
        << u"restaurant/kitchen/tickets"_s << QString() << QString();
    // A null status is left out by itself and does not take the station with it.
    QTest::newRow("kitchen_queue: station alone")
        << Operation([](RestaurantService &s) { s.kitchen_queue(QString(), u"st-2"_s); }) << u"GET"_s
        << u"restaurant/kitchen/tickets"_s << u"station_ref=st-2"_s << QString();
    QTest::newRow("kitchen_queue: status and station")
        << Operation([](RestaurantService &s) { s.kitchen_queue(u"READY"_s, u"st-2"_s); }) << u"GET"_s
        << u"restaurant/kitchen/tickets"_s << u"status=READY&station_ref=st-2"_s << QString();
    QTest::newRow("update_ticket_status")
        << Operation([](RestaurantService &s) { s.update_ticket_status(u"k-1"_s, u"SERVED"_s); }) << u"POST"_s
        << u"restaurant/kitchen/tickets/k-1/status"_s << QString() << uR"({"status":"SERVED"})"_s;
  }
  void recorded_request() {
    QFETCH(Operation, operation);
    QFETCH(QString, method);
    QFETCH(QString, route);
    QFETCH(QString, query);
    QFETCH(QString, body);
    // The planted status is 200, so the operation returns normally and needs no try block, even
    // for a reference that does not exist. kAlways keeps the answer in place until init() clears
    // it.
    server_->faults().fail("*", ".*", 200, Json{{"ok", true}}, Faults::kAlways);
    operation(*service_);
    compare_only_request(method, route, query, body);
  }

  // A failed request reaches the caller as the client's failure, unchanged.
  void failure_reaches_the_caller() {
    // This answer is limited to GET on order routes. The client is expected to take the message
    // from the "detail" field word for word.
    server_->faults().fail("GET", "restaurant/orders/.*", 404, Json{{"detail", "Order not found."}});
    try {
      service_->order(u"missing"_s);
      // Without this line a call that returned normally would pass the test, as the checks sit in
      // the catch block.
      QFAIL("no failure");
    } catch (const ApiRequestError &e) {
      QCOMPARE(e.status_code(), std::optional<int>(404));
      QCOMPARE(e.message(), u"Order not found."_s);
    }
  }
};

POS_TEST_GUILESS_MAIN(TestRestaurantService)
}  // namespace test_restaurant_service
#include "test_restaurant_service.moc"
