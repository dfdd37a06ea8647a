// The restaurant routes of the substitute server: orders idempotent by key, tickets per station for
// what was not sent yet, and the checkout's tender rules and idempotency over the sales posting.
#include "support/signed_in_server.h"
#include "support/test_main.h"

namespace test_restaurant_routes {

using namespace Qt::StringLiterals;

namespace {

// Looks up a seeded record by a field and gives its reference, so the tests name records by
// readable codes. The first match wins. No match gives an empty string, which init() checks for.
std::string ref_by(const Json &items, const char *field, const std::string &value) {
  for (const Json &item : items)
    if (item.value(field, Json("")) == value) return item.value("reference", std::string());
  return {};
}

}  // namespace

// QObject has to be the first base, as moc requires. SignedInServer is a private base that
// supplies the server, the token and the send helper. The references below are looked up again for
// every test, since init() starts the server anew.
class TestRestaurantRoutes : public QObject, test_support::SignedInServer {
  Q_OBJECT
  std::string naan_, tikka_, lassi_, table_, terminal_, open_session_, closed_session_, customer_;

  // One order line. Price and quantity are strings, as in the replies, so amounts do not pass
  // through binary floating point.
  Json item(const std::string &product, const char *price, const char *qty = "1") {
    return Json{{"product_ref", product}, {"variant_ref", nullptr}, {"station_ref", nullptr},
                {"quantity", qty},        {"unit_price", price},    {"kitchen_notes", nullptr}};
  }
  // A dine-in order at the seeded table. Equal arguments give an equal body, which the idempotency
  // test needs to repeat a request or to change nothing but the items.
  Json order_body(const std::string &key, Json items, const char *charge = "0.0") {
    return Json{{"company_ref", nullptr},    {"branch_ref", nullptr}, {"order_type", "DINE_IN"},
                {"table_ref", table_},       {"waiter_ref", nullptr}, {"guest_count", 2},
                {"customer_name", nullptr},  {"mobile", nullptr},     {"delivery_address", nullptr},
                {"delivery_charge", charge}, {"notes", nullptr},      {"idempotency_key", key},
                {"items", std::move(items)}};
  }
  // The standard order of these tests: 2 x 60.00 + 250.00 = 370.00 net. It returns the reference
  // only on 201, so a key that was already used, which answers 200, also gives an empty string.
  std::string new_order(const std::string &key) {
    const SandboxReply r =
        send("POST", "restaurant/orders",
             order_body(key, Json::array({item(naan_, "60.00", "2"), item(lassi_, "250.00")})));
    return r.status == 201 ? r.json().value("reference", std::string()) : std::string();
  }
  // Without further arguments this is a bill with no credit and no customer in the open session.
  // An empty session means the open one, so a test for the closed session passes its reference
  // explicitly.
  Json checkout_body(const std::string &key, Json payments, const char *credit = "0.0",
                     const std::string &session = std::string(), const Json &customer = Json()) {
    return Json{{"terminal_ref", terminal_}, {"session_ref", session.empty() ? open_session_ : session},
                {"customer_ref", customer},  {"payments", std::move(payments)},
                {"credit_amount", credit},   {"idempotency_key", key}};
  }
  // A single cash payment. The amount is what counts toward the bill and received is what the
  // customer hands over; the difference is the change.
  static Json cash(const char *amount, const char *received) {
    return Json::array({Json{{"payment_method_code", "CASH"},
                             {"amount", amount},
                             {"received_amount", received},
                             {"currency_code", "PKR"},
                             {"exchange_rate", "1"}}});
  }
  // Read from the store, not through a route. Tests compare it with an earlier value because the
  // count may include seeded sales.
  std::size_t sales_count() { return server_->store().get("sales").size(); }

 private Q_SLOTS:
  // Runs before every test and every data row, with cleanup() stopping the server after it. This
  // is why the same keys, such as DESKTOP-k5 or c-1, can be used more than once without clashing.
  void init() {
    QVERIFY(start_signed_in());
    const Json products = server_->store().get("catalog/products");
    naan_ = ref_by(products, "code", "RST-NAAN");
    tikka_ = ref_by(products, "code", "RST-TIKKA");
    lassi_ = ref_by(products, "code", "RST-LASSI");
    table_ = ref_by(server_->store().get("restaurant/tables"), "code", "MH-01");
    terminal_ = ref_by(server_->store().get("pos-terminals"), "code", "T-01");
    const Json sessions = server_->store().get("pos-sessions");
    open_session_ = ref_by(sessions, "status", "OPEN");
    closed_session_ = ref_by(sessions, "status", "CLOSED");
    customer_ = ref_by(server_->store().get("customers"), "code", "CUS-0002");
    // If a seeded code or session is missing, the test stops here and does not run with empty
    // references.
    QVERIFY(!naan_.empty() && !tikka_.empty() && !lassi_.empty() && !table_.empty() && !terminal_.empty());
    QVERIFY(!open_session_.empty() && !closed_session_.empty() && !customer_.empty());
  }
  void cleanup() { stop(); }

  void lists_are_unpaged_and_narrowed_by_branch() {
    const SandboxReply all = send("GET", "restaurant/tables");
    QCOMPARE(all.status, 200);
    QCOMPARE(all.json()["items"].size(), std::size_t(13));
    // The absence of total_pages shows that the list comes whole and not as a first page.
    QVERIFY(!all.json().contains("total_pages"));
    // An unknown branch gives an empty list with no match, not the full list. The call goes to the
    // server directly to pass a query string.
    const SandboxReply other =
        server_->send("GET", "restaurant/tables", Json(), token_, "branch_ref=elsewhere");
    QCOMPARE(other.json()["items"].size(), std::size_t(0));
    QCOMPARE(send("GET", "restaurant/waiters").json()["items"].size(), std::size_t(4));
    QCOMPARE(send("GET", "restaurant/kitchen-stations").json()["items"].size(), std::size_t(4));
  }

  // The same key and body give the same order; the key with another body is refused.
  void order_creation_is_idempotent_by_key() {
    const Json body = order_body("DESKTOP-k1", Json::array({item(naan_, "60.00")}));
    const SandboxReply first = send("POST", "restaurant/orders", body);
    QCOMPARE(first.status, 201);
    const SandboxReply again = send("POST", "restaurant/orders", body);
    // 201 means created and 200 means the existing order was found, so a client that repeats a
    // request after a lost reply can tell the two apart.
    QCOMPARE(again.status, 200);
    QCOMPARE(again.json()["reference"], first.json()["reference"]);
    // The key is kept for matching repeats but is not shown in the order sent back.
    QVERIFY(!again.json().contains("idempotency_key"));
    const SandboxReply other =
        send("POST", "restaurant/orders", order_body("DESKTOP-k1", Json::array({item(tikka_, "520.00")})));
    QCOMPARE(other.status, 409);
    // The two seeded orders plus one: neither the repeat nor the refused request added an order.
    QCOMPARE(server_->store().get("restaurant/orders").size(), std::size_t(3));  // two seeded
    const Json table = server_->store().find("restaurant/tables", "reference", table_).value();
    // Creating the order takes the table; checkout frees it again.
    QCOMPARE(table["status"], Json("OCCUPIED"));
  }

  // A ticket per station holds only what was not sent before; a send with nothing new makes none.
  void send_kot_makes_a_ticket_per_station_for_unsent_quantities() {
    const std::string order = new_order("DESKTOP-k2");
    QVERIFY(!order.empty());
    const SandboxReply first = send("POST", "restaurant/orders/" + order + "/send-kot", Json::object());
    QCOMPARE(first.status, 200);
    const Json tickets = first.json()["tickets"];
    QCOMPARE(tickets.size(), std::size_t(2));  // grill (naan) and bar (lassi)
    QCOMPARE(tickets[0]["station"], Json("Grill & Tandoor"));
    QCOMPARE(tickets[0]["items"][0]["quantity"], Json("2"));
    QCOMPARE(tickets[1]["station"], Json("Beverage Bar"));

    // Adding an item after the first send leaves the naan and lassi fully sent, so the next send
    // has just the tikka to put on a ticket.
    QCOMPARE(send("POST", "restaurant/orders/" + order + "/items", Json{{"items", {item(tikka_, "520.00")}}})
                 .status,
             200);
    const Json second = send("POST", "restaurant/orders/" + order + "/send-kot", Json::object()).json();
    QCOMPARE(second["tickets"].size(), std::size_t(1));
    QCOMPARE(second["tickets"][0]["items"].size(), std::size_t(1));
    QCOMPARE(second["tickets"][0]["items"][0]["name"], Json("Chicken Tikka (Leg)"));
    QCOMPARE(
        send("POST", "restaurant/orders/" + order + "/send-kot", Json::object()).json()["tickets"].size(),
        std::size_t(0));

    const Json read = send("GET", "restaurant/orders/" + order).json();
    // The sent quantity is stored on the order line. What is still to be sent follows from
    // comparing it with the ordered quantity, here 2 of 2.
    QCOMPARE(read["items"][0]["sent_quantity"], Json("2"));
    QCOMPARE(read["status"], Json("KOT_SENT"));
  }

  // Order net 370.00 (2 x 60 + 250).
  void checkout_refusals_data() {
    QTest::addColumn<QByteArray>("payments");
    QTest::addColumn<QString>("credit");
    QTest::addColumn<bool>("closed_session");
    QTest::addColumn<bool>("with_customer");
    QTest::addColumn<int>("status");
    // The payment covers the full 370.00, so the closed session is the one thing wrong, and it
    // gives 409 where the tender faults give 422.
    QTest::newRow("closed session") << R"([{"amount":"370.00"}])"_ba << u"0"_s << true << false << 409;
    QTest::newRow("credit without customer") << "[]"_ba << u"370.00"_s << false << false << 422;
    QTest::newRow("short by 50.00") << R"([{"amount":"320.00"}])"_ba << u"0"_s << false << false << 422;
    // 300.00 paid + 100.00 on credit = 400.00, which is 30.00 above the net. A customer is given
    // so that the refusal cannot come from credit without one.
    QTest::newRow("more than the net")
        << R"([{"amount":"300.00"}])"_ba << u"100.00"_s << false << true << 422;
  }
  void checkout_refusals() {
    QFETCH(QByteArray, payments);
    QFETCH(QString, credit);
    QFETCH(bool, closed_session);
    QFETCH(bool, with_customer);
    QFETCH(int, status);
    const std::string order = new_order("DESKTOP-k3");
    const std::size_t sales = sales_count();
    // The text behind c_str() is a temporary that lives to the end of this statement. That is long
    // enough, because checkout_body has copied it into the Json by then.
    const Json body = checkout_body("c-1", Json::parse(payments.toStdString()), credit.toStdString().c_str(),
                                    closed_session ? closed_session_ : std::string(),
                                    with_customer ? Json(customer_) : Json());
    QCOMPARE(send("POST", "restaurant/orders/" + order + "/checkout", body).status, status);
    // A refusal must leave no trace: no sale is added and the order stays OPEN, ready for another
    // checkout.
    QCOMPARE(sales_count(), sales);
    QCOMPARE(send("GET", "restaurant/orders/" + order).json()["status"], Json("OPEN"));
  }

  // A bill refused when its sale is posted (credit above the customer's limit) stores nothing, so the
  // corrected bill goes through under the same key.
  void refused_bill_leaves_its_key_free() {
    // The limit is lowered in the store so that a credit of 370.00 is well above it. The bill
    // itself adds up, so it passes the tender rules and fails on the limit.
    server_->store().update("customers", "reference", customer_,
                            [](Json &c) { c["credit_limit"] = "10.00"; });
    const std::string order = new_order("DESKTOP-k5");
    const std::size_t sales = sales_count();
    const auto checkout = [&](const Json &body) {
      return send("POST", "restaurant/orders/" + order + "/checkout", body);
    };
    const SandboxReply refused =
        checkout(checkout_body("c-9", Json::array(), "370.00", std::string(), Json(customer_)));
    QCOMPARE(refused.status, 422);
    QCOMPARE(sales_count(), sales);
    // The same key c-9 with a different body, now paid in cash and without a customer. Had the
    // refused bill kept its key, this request would clash with it.
    const SandboxReply paid = checkout(checkout_body("c-9", cash("370.00", "370.00")));
    QVERIFY2(paid.status == 200, paid.body.c_str());
    QCOMPARE(sales_count(), sales + 1);
  }

  // One sale with the restaurant block; the order is paid, its table freed, and the same checkout again
  // answers the same sale while another is refused.
  void checkout_posts_one_sale() {
    const std::string order = new_order("DESKTOP-k4");
    const std::size_t sales = sales_count();
    // 250.00 in cash + 120.00 on credit = 370.00, the exact net. The customer hands over 300.00
    // for the cash part, so the change is 300.00 - 250.00 = 50.00 and does not affect the credit.
    const Json body =
        checkout_body("c-2", cash("250.00", "300.00"), "120.00", std::string(), Json(customer_));
    const SandboxReply paid = send("POST", "restaurant/orders/" + order + "/checkout", body);
    QCOMPARE(paid.status, 200);
    const Json sale = paid.json()["sale"];
    QCOMPARE(sale["status"], Json("POSTED"));
    QCOMPARE(sale["net_amount"], Json("370.00"));
    QCOMPARE(sale["restaurant"]["table_name"], Json("Table 1"));
    QCOMPARE(sale["restaurant"]["order_type"], Json("DINE_IN"));
    QCOMPARE(sale["change_amount"], Json("50.00"));
    QCOMPARE(sale["business_code"], Json("DEMO"));
    QCOMPARE(paid.json()["order"]["status"], Json("PAID"));
    QCOMPARE(sales_count(), sales + 1);
    QCOMPARE(server_->store().find("restaurant/tables", "reference", table_).value()["status"],
             Json("AVAILABLE"));

    // The repeat has the same key and body, so it answers with the first sale even though the
    // order is already paid. The lookup by key must therefore come before the check of the order's
    // status.
    const SandboxReply again = send("POST", "restaurant/orders/" + order + "/checkout", body);
    QCOMPARE(again.status, 200);
    QCOMPARE(again.json()["sale"]["reference"], sale["reference"]);
    QCOMPARE(sales_count(), sales + 1);
    // A new key makes this a second bill for a paid order, which is refused although its amount is
    // right. Adding items to the paid order is refused in the same way.
    QCOMPARE(send("POST", "restaurant/orders/" + order + "/checkout",
                  checkout_body("c-3", cash("370.00", "370.00")))
                 .status,
             409);
    QCOMPARE(
        send("POST", "restaurant/orders/" + order + "/items", Json{{"items", {item(naan_, "60.00")}}}).status,
        409);
  }

  // A delivery order bills its stored charge; voided quantities are not billed.
  void delivery_charge_counts_and_voids_do_not() {
    // 3 x 60.00 + 150.00 delivery = 330.00 before anything is voided.
    Json body = order_body("DESKTOP-k5", Json::array({item(naan_, "60.00", "3")}), "150.00");
    body["order_type"] = "DELIVERY";
    const std::string order =
        send("POST", "restaurant/orders", body).json().value("reference", std::string());
    QVERIFY(!order.empty());
    // One naan is voided directly in the store, which leaves 2 x 60.00 + 150.00 = 270.00 to pay.
    server_->store().update("restaurant/orders", "reference", order,
                            [](Json &o) { o["items"][0]["voided_quantity"] = "1"; });
    // 330.00 is the sum that ignores the void. Its refusal shows that the net is worked out from
    // what is left on the order.
    QCOMPARE(send("POST", "restaurant/orders/" + order + "/checkout",
                  checkout_body("c-4", cash("330.00", "330.00")))
                 .status,
             422);
    // The checkout body has no delivery charge, so the 150.00 on the sale must come from the
    // stored order. The 500.00 received is above the net without being refused, as the amount of
    // 270.00 is what has to match.
    const SandboxReply paid = send("POST", "restaurant/orders/" + order + "/checkout",
                                   checkout_body("c-5", cash("270.00", "500.00")));
    QCOMPARE(paid.status, 200);
    QCOMPARE(paid.json()["sale"]["net_amount"], Json("270.00"));
    QCOMPARE(paid.json()["sale"]["lines"][0]["quantity"], Json("2"));
    QCOMPARE(paid.json()["sale"]["delivery_charge"], Json("150.00"));
  }
};

// As the class is defined in this .cpp file, the .moc include after it is needed to build its
// meta-object code.
POS_TEST_GUILESS_MAIN(TestRestaurantRoutes)
}  // namespace test_restaurant_routes
#include "test_restaurant_routes.moc"
