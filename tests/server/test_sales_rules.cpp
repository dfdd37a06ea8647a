// What the substitute server refuses on the retail sale and its after-sale documents, as a real server
// does: lines, tracking, tender, customer and session; a credit sale, receipt and return move the
// customer's account, and every screen reads one outstanding figure; a sales return moves nothing
// until it is posted and its workflow refuses steps its state does not allow; the pickers offer usable
// documents; a wrong password is a validation failure; a body nested too deep is refused.
#include "support/demo_refs.h"
#include "support/demo_sale.h"
#include "support/signed_in_server.h"
#include "support/test_main.h"

#include "sandbox_amounts.h"

#include <QTest>

#include <httplib.h>

namespace test_sales_rules {

using namespace Qt::StringLiterals;
using test_support::record_text;

namespace {

using namespace demo_refs;

// The records are named by fixed references, so a row can point at one without a lookup. They must
// match the server's seeded data: with a stale reference a row would meet a "not found" refusal in
// place of the one it is about.
constexpr const char *kMilk = "rf74ff2608f5cb92a8fdcae6d";   // batch-tracked
constexpr const char *kLitre = "r1a41797c746a75028dc8b8f6";  // its unit, not tea's
constexpr const char *kPhone = "rb5ffdef7d59721e1b04cf5f6";  // serial-tracked, serials X1-1001...
constexpr const char *kOld = "rd8a0d3b67c3037c34072c41b";    // PRD-OLD, inactive
constexpr const char *kClosedSession = "r6cc5b66a2a81989159017b14";
constexpr const char *kWalkIn = "re58560ad3c5453a394baa7d3";
constexpr const char *kHamza = "rf12900c1d81c59173ff6e72a";
constexpr const char *kSana = "r4a4ed956540c967b8deb44c5";     // CUS-0003, RETAIL, limit 10000
constexpr const char *kBlocked = "r82b2b5daa29979417afc91b2";  // Blue Bird Cafe
constexpr const char *kRetail = "r8980e55a8f7a4160831cd747";

// The message of a refusal in either shape the server answers with.
QString message_of(const Json &answer) {
  // A refusal's detail is either a list of entries, each with its own msg, or one plain value. Of
  // a list only the first entry is read, so a test that expects a message expects it first; an
  // answer without a detail goes through record_text as null.
  const Json detail = answer.value("detail", Json());
  if (detail.is_array() && !detail.empty()) return record_text(detail[0].value("msg", Json("")));
  return record_text(detail);
}

}  // namespace

// The tests talk to the server over HTTP through send() and look behind it through
// server_->store(), so an answer and what was really stored are checked apart. The helpers build
// the starting points: new_customer() gives an account with a known limit, sell() creates and
// completes a sale, credit_sale() leaves 1,500.00 owed and return_body() returns one of its lines.
// Quantities and sums are compared as amounts::Micro integers and single figures as text, so no
// floating point comes between. QObject stays the first base, as moc requires.
class TestSalesRules : public QObject, test_support::SignedInServer {
  Q_OBJECT

  size_t count(const std::string &store) { return server_->store().get(store).size(); }
  // What the balances hold of tea in the main store.
  amounts::Micro tea_held() { return stock_held("PRD-TEA", "MAIN-STORE"); }
  // Looks the location up by its code, since return bodies need its reference. If the store has no
  // such location the result is an empty string rather than a failure here; the request that uses
  // it would show the trouble.
  std::string main_store() {
    return json_text(server_->store()
                         .find("inventory/locations", "code", "MAIN-STORE")
                         .value_or(Json::object())
                         .value("reference", Json("")));
  }
  Json customer(const std::string &reference) { return send("GET", "customers/" + reference).json(); }
  // Reads the customer again on each call, so two calls around a step show what that step did to
  // the account.
  QString outstanding(const std::string &reference) {
    return record_text(customer(reference)["current_outstanding"]);
  }
  // The extra query is joined with "&" only when there is one, so an empty query asks for the
  // customer's whole ledger. The rows come back by value and stay valid after the reply is gone.
  Json ledger(const std::string &reference, const std::string &query = std::string()) {
    return send("GET", "customer-ledger", Json(),
                "customer_ref=" + reference + (query.empty() ? "" : "&" + query))
        .json()["items"];
  }
  // Creates a sale and completes it; the completion's answer (or the refused creation).
  SandboxReply sell(const Json &body) {
    // A creation that is not 201 is handed back as it is, because it has no reference to check
    // out. The caller therefore sees 200 for a completed sale, and a refusal may come from either
    // step; tests that care which one send the two requests themselves.
    const SandboxReply made = send("POST", "sales", body);
    if (made.status != 201) return made;
    return send("POST", "sales/" + json_text(made.json()["reference"]) + "/checkout", Json::object());
  }
  // `line` is the zero-based position in the sale's lines, and `sale` must be the full record,
  // because each line's own reference is needed. The customer is taken from the sale, null when it
  // has none, and the quantity goes back to the main store, where tea_held() can see it.
  Json return_body(const Json &sale, size_t line, const std::string &quantity = "1") {
    return {{"original_sale_ref", sale["reference"]},
            {"company_ref", kCompany},
            {"branch_ref", kBranch},
            {"customer_ref", sale.value("customer_reference", Json())},
            {"return_date", "2026-12-17"},
            {"reason", ""},
            {"lines", Json::array({{{"sale_line_ref", sale["lines"][line]["reference"]},
                                    {"quantity", quantity},
                                    {"restock", true},
                                    {"restock_location_ref", main_store()},
                                    {"condition", "SALEABLE"},
                                    {"reason", ""}}})}};
  }
  // A new customer who may owe up to `limit`.
  std::string new_customer(const std::string &limit) {
    // The name is the same for each customer made here, and a later search for "Rafiq" takes the
    // first hit, so a test that searches should make only one.
    const Json made =
        send("POST", "customers", {{"customer_name", "Rafiq Stores"}, {"customer_group_ref", kRetail}})
            .json();
    const std::string ref = json_text(made["reference"]);
    // The limit is written straight into the store after the creation, so it holds whatever the
    // creation itself would have set. It is kept as decimal text, such as "5000.00".
    server_->store().update("customers", "reference", ref, [&](Json &c) { c["credit_limit"] = limit; });
    return ref;
  }
  // Tea for 1,300.00 and tea for 550.00, 350.00 paid in cash and 1,500.00 on the customer's account.
  Json credit_sale(const std::string &customer_ref) {
    // The two parts of the tender add up to the lines: 1,300.00 + 550.00 = 1,850.00 = 350.00 +
    // 1,500.00. Changing one price without the tender would make the completion fail. The 550.00
    // line is at position 1, which is the one the return test sends back.
    Json body =
        demo_sale::body(Json::array({demo_sale::line("1", "1300.00"), demo_sale::line("1", "550.00")}),
                        Json::array({demo_sale::cash("350.00")}), "1500.00");
    body["customer_ref"] = customer_ref;
    const SandboxReply posted = sell(body);
    // QVERIFY2 leaves its function with a bare return, which does not compile in a function that
    // returns Json, so it sits in a lambda of its own. A failure is recorded there, but this
    // function still goes on to the next line.
    [&] { QVERIFY2(posted.status == 200, posted.body.c_str()); }();
    // The sale is read again rather than taken from the completion's answer, so callers get the
    // record with its lines, their references and the invoice number.
    return send("GET", "sales/" + json_text(posted.json()["reference"])).json();
  }

 private Q_SLOTS:
  // Qt Test runs this before every data row, not once per function. Rows depend on that: the cash
  // account must stand at 48250.00 again, and customers made by the row before must be gone. When
  // it fails, the row itself is not run.
  void init() { QVERIFY(start_signed_in()); }
  void cleanup() { stop(); }

  // A payment names an active method of the tenant that the counter takes; credit is only the sale's
  // credit amount, owed by an active customer. A refusal names the payment and nothing is posted.
  void tender_judgement_data() {
    QTest::addColumn<Json>("payments");
    QTest::addColumn<QString>("credit");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // The amount received equals the amount paid, so no row here can fail over change or short
    // cash; the method alone decides.
    const auto paid = [](const char *method, const char *amount) {
      return Json{{"payment_method_code", method}, {"amount", amount}, {"received_amount", amount}};
    };
    QTest::newRow("cash") << Json::array({paid("CASH", "450.00")}) << u"0.00"_s << QString() << 200
                          << QString();
    // 200.00 + 250.00 covers the 450.00 line exactly, so a split tender is accepted as long as
    // each method is active.
    QTest::newRow("card and wallet") << Json::array({paid("CARD", "200.00"), paid("WALLET", "250.00")})
                                     << u"0.00"_s << QString() << 200 << QString();
    QTest::newRow("no such method") << Json::array({paid("NOPE", "450.00")}) << u"0.00"_s << QString() << 422
                                    << u"Payment 1: NOPE is not an active payment method."_s;
    // A method that exists but is inactive gets the same wording as a code that does not exist.
    QTest::newRow("an inactive method") << Json::array({paid("CHEQUE", "450.00")}) << u"0.00"_s << QString()
                                        << 422 << u"Payment 1: CHEQUE is not an active payment method."_s;
    // Payments are numbered from 1 in the message, and the first one here is good, so the number
    // must come from the position of the bad payment.
    QTest::newRow("the second payment is named")
        << Json::array({paid("CASH", "200.00"), paid("NOPE", "250.00")}) << u"0.00"_s << QString() << 422
        << u"Payment 2: NOPE is not an active payment method."_s;
    QTest::newRow("no method") << Json::array({Json{{"amount", "450.00"}}}) << u"0.00"_s << QString() << 422
                               << u"Payment 1: choose its payment method."_s;
    QTest::newRow("credit as a payment of a walk-in sale")
        << Json::array({paid("CUSTOMER_CREDIT", "450.00")}) << u"0.00"_s << QString() << 422
        << u"Payment 1: customer credit is given as the sale's credit amount to an active customer, not as a payment."_s;
    // Having an active customer on the sale does not make the credit method acceptable as a
    // payment; the answer is the same as for the walk-in sale above.
    QTest::newRow("credit as a payment of a customer's sale")
        << Json::array({paid("CUSTOMER_CREDIT", "450.00")}) << u"0.00"_s << QString::fromLatin1(kSana) << 422
        << u"Payment 1: customer credit is given as the sale's credit amount to an active customer, not as a payment."_s;
    QTest::newRow("credit to no customer") << Json::array() << u"450.00"_s << QString() << 422
                                           << u"Choose an active customer for a credit sale."_s;
    // No wording is given for this row, so the test asks only for a 422 that carries some message.
    QTest::newRow("credit to a blocked customer")
        << Json::array() << u"450.00"_s << QString::fromLatin1(kBlocked) << 422 << QString();
    // The same 450.00 that is refused above as a CUSTOMER_CREDIT payment passes as the sale's
    // credit amount, with no payments at all.
    QTest::newRow("credit to an active customer")
        << Json::array() << u"450.00"_s << QString::fromLatin1(kSana) << 200 << QString();
  }
  void tender_judgement() {
    QFETCH(Json, payments);
    QFETCH(QString, credit);
    QFETCH(QString, customer);
    QFETCH(int, status);
    QFETCH(QString, message);
    // Replaces the session init() opened with a cashier's, so the accepted rows also show that a
    // cashier may take these tenders and give credit.
    QVERIFY(start_signed_in(demo::cashier));
    // The price is the product's own 450.00, since a cashier may not sell below it and the sale
    // would be refused for its price instead of its tender.
    Json body =
        demo_sale::body(Json::array({demo_sale::line("1", "450.00")}), payments, credit.toStdString());
    if (!customer.isEmpty()) body["customer_ref"] = customer.toStdString();
    // Only POSTED sales are counted. sell() may stop after a draft has been stored, so the number
    // of all sales could rise on a refusal although nothing was posted.
    const auto posted = [&] {
      const Json sales = server_->store().get("sales");
      return std::count_if(sales.begin(), sales.end(),
                           [](const Json &s) { return s.value("status", "") == "POSTED"; });
    };
    const auto before = posted();
    const SandboxReply answer = sell(body);
    QVERIFY2(answer.status == status, answer.body.c_str());
    if (!message.isEmpty()) QCOMPARE(message_of(answer.json()), message);
    // Every refused row must explain itself, including the one that names no expected wording.
    if (status != 200) QVERIFY(!message_of(answer.json()).isEmpty());
    QCOMPARE(posted(), before + (status == 200 ? 1 : 0));
  }

  // A price below the product's needs the price-override right and stays within the business's
  // threshold; a discount needs the discount right, within its threshold, and never passes the line.
  void price_judgement_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<bool>("thresholds");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // Shared by the two rows in which the cashier goes below the price: the wording does not
    // depend on how far below it is.
    const QString below = u"Line 1: you may not sell Green Tea 250g below its price of 450.00."_s;
    const QString no_discount = u"Line 1: you may not give a discount."_s;
    QTest::newRow("cashier at the price")
        << u"cashier"_s << u"450.00"_s << u"0"_s << true << 201 << QString();
    QTest::newRow("cashier above the price")
        << u"cashier"_s << u"500.00"_s << u"0"_s << true << 201 << QString();
    QTest::newRow("cashier a paisa below") << u"cashier"_s << u"449.99"_s << u"0"_s << true << 422 << below;
    // The thresholds are off in this row, and the cashier is still refused: lacking the right is
    // enough, and an absent threshold does not stand in for it.
    QTest::newRow("cashier at 1.00") << u"cashier"_s << u"1.00"_s << u"0"_s << false << 422 << below;
    QTest::newRow("cashier with a discount")
        << u"cashier"_s << u"450.00"_s << u"10.00"_s << true << 422 << no_discount;
    // 10% below 450.00 is 405.00, and the boundary itself is allowed; the next row, one hundredth
    // lower at 404.99, is refused.
    QTest::newRow("admin within the threshold")
        << u"admin"_s << u"405.00"_s << u"0"_s << true << 201 << QString();
    QTest::newRow("admin past the threshold")
        << u"admin"_s << u"404.99"_s << u"0"_s << true << 422
        << u"Line 1: the price of Green Tea 250g cannot be more than 10.00% below its price of 450.00."_s;
    // With no threshold set, the right alone decides, and the admin may go from 450.00 down to
    // 1.00.
    QTest::newRow("admin without a threshold")
        << u"admin"_s << u"1.00"_s << u"0"_s << false << 201 << QString();
    // 15% of the 450.00 line is 67.50, again allowed at the boundary, while 67.51 in the next row
    // is not.
    QTest::newRow("admin's discount within the threshold")
        << u"admin"_s << u"450.00"_s << u"67.50"_s << true << 201 << QString();
    QTest::newRow("admin's discount past the threshold")
        << u"admin"_s << u"450.00"_s << u"67.51"_s << true << 422
        << u"Line 1: the discount cannot be more than 15.00% of the line amount."_s;
    // The line amount is a limit of its own that holds even when the business sets no threshold;
    // otherwise this discount would turn the line negative.
    QTest::newRow("a discount above the line, without a threshold")
        << u"admin"_s << u"450.00"_s << u"100000000.00"_s << false << 422
        << u"Line 1: the discount cannot be more than the line amount of 450.00."_s;
  }
  void price_judgement() {
    QFETCH(QString, user);
    QFETCH(QString, price);
    QFETCH(QString, discount);
    QFETCH(bool, thresholds);
    QFETCH(int, status);
    QFETCH(QString, message);
    QVERIFY(start_signed_in(user == u"cashier"_s ? demo::cashier : demo::admin));
    // The business's thresholds: 10% below the price, a discount of 15% of the line.
    if (thresholds)
      server_->store().write([](Json &doc) {
        // Every settings record is changed, so it does not matter which one applies to the sale's
        // branch. The thresholds are percentages held as text.
        for (Json &s : doc["sales-settings"]) {
          s["settings"]["price_override_threshold"] = "10";
          s["settings"]["discount_approval_threshold"] = "15";
        }
      });
    const std::size_t before = count("sales");
    // The line is exempt at rate 0, so no tax enters the line amount and the boundaries 405.00 and
    // 67.50 stay exact.
    const Json line = demo_sale::line("1", price.toStdString(), "EXEMPT", "0", discount.toStdString());
    const SandboxReply made = send("POST", "sales", demo_sale::body(Json::array({line})));
    QVERIFY2(made.status == status, made.body.c_str());
    // The whole request is refused, so no draft with the forbidden price may be left behind
    // either.
    QCOMPARE(count("sales"), before + (status == 201 ? 1 : 0));
    if (!message.isEmpty()) QCOMPARE(message_of(made.json()), message);
    // A draft changed to what its seller may not set is refused the same way.
    if (status != 201) {
      // The draft starts at the full price without a discount, which both users may sell, so it is
      // accepted; then the refused line is sent as a change. Without this check a seller could
      // save an allowed draft and lower its price afterwards.
      const SandboxReply draft =
          send("POST", "sales", demo_sale::body(Json::array({demo_sale::line("1", "450.00")})));
      QCOMPARE(draft.status, 201);
      const SandboxReply changed = send("PATCH", "sales/" + json_text(draft.json()["reference"]),
                                        Json{{"lines", Json::array({line})}});
      QCOMPARE(changed.status, 422);
    }
  }

  // A line the server cannot sell is refused naming the line and its field, and nothing is stored.
  void line_refusals_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QByteArray>("value");  // JSON; "-" removes the member
    QTest::addColumn<QString>("message");
    QTest::newRow("negative quantity")
        << u"quantity"_s << "\"-5\""_ba << u"Line 2: the quantity must be a number above 0."_s;
    // This value is a bare JSON number while the row above sends its quantity as a JSON string, so
    // both forms have to be judged.
    QTest::newRow("zero quantity") << u"quantity"_s << "0"_ba
                                   << u"Line 2: the quantity must be a number above 0."_s;
    QTest::newRow("quantity not a number")
        << u"quantity"_s << "\"abc\""_ba << u"Line 2: the quantity must be a number above 0."_s;
    QTest::newRow("negative price") << u"unit_price"_s << "\"-100\""_ba
                                    << u"Line 2: the unit price must be a number of 0 or more."_s;
    QTest::newRow("unknown product") << u"product_ref"_s << "\"rnope\""_ba
                                     << u"Line 2: the product was not found."_s;
    QTest::newRow("inactive product")
        << u"product_ref"_s << ("\""_ba + kOld + "\"") << u"Line 2: Discontinued Biscuits is not active."_s;
    // An empty unit and, two rows on, a missing one get the same message, so a client may send
    // either and the user is told the same.
    QTest::newRow("empty unit") << u"unit_ref"_s << "\"\""_ba
                                << u"Line 2: choose the unit of Green Tea 250g."_s;
    QTest::newRow("no unit") << u"unit_ref"_s << "-"_ba << u"Line 2: choose the unit of Green Tea 250g."_s;
    // The unit exists, but it belongs to another product, so checking only that the reference is
    // known would let this line through.
    QTest::newRow("another product's unit") << u"unit_ref"_s << ("\""_ba + kLitre + "\"")
                                            << u"Line 2: the unit is not a unit of Green Tea 250g."_s;
  }
  void line_refusals() {
    QFETCH(QString, member);
    QFETCH(QByteArray, value);
    QFETCH(QString, message);
    // Starts from a line that sells, so the one member changed below is the only reason for the
    // refusal.
    Json line = demo_sale::line("1", "100");
    // A lone "-" is not valid JSON, so it cannot be confused with a real value; it stands for
    // leaving the member out, which is a different case from sending an empty string.
    if (value == "-")
      line.erase(member.toStdString());
    else
      line[member.toStdString()] = Json::parse(value.toStdString());
    const size_t sales = count("sales");
    const amounts::Micro before = tea_held();
    // The good line goes first for two reasons: the refusal has to point at the second line, and
    // one bad line has to stop the whole sale, so the good one may not be stored or take stock.
    const SandboxReply refused =
        send("POST", "sales", demo_sale::body(Json::array({demo_sale::line("1", "100"), line})));
    QCOMPARE(refused.status, 422);
    QCOMPARE(message_of(refused.json()), message);
    const Json loc = refused.json()["detail"][0]["loc"];
    QCOMPARE(loc[2], Json(1));
    QCOMPARE(record_text(loc[3]), member);
    QCOMPARE(count("sales"), sales);
    QCOMPARE(tea_held(), before);
    // The same line is refused when a held sale is brought in line with it.
    const Json held =
        send("POST", "sales", demo_sale::body(Json::array({demo_sale::line("1", "100")}))).json();
    QCOMPARE(send("PATCH", "sales/" + json_text(held["reference"]), {{"lines", Json::array({line})}}).status,
             422);
    // The update must be refused as a whole: after it the sale still has its first line with the
    // product it was made with.
    QCOMPARE(
        record_text(
            send("GET", "sales/" + json_text(held["reference"])).json()["lines"][0]["product_reference"]),
        QString::fromLatin1(demo_sale::kTea));
  }

  void tracking_refusals_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("message");
    // These prefixes end in a comma on purpose, so each row completes the object with its quantity
    // and, where needed, its serials. They are plain text, so a slip in the quoting shows up as a
    // parse error while the test runs.
    const QByteArray milk =
        "{\"product_ref\":\""_ba + kMilk + "\",\"unit_ref\":\"" + kLitre + "\",\"unit_price\":\"100\",";
    const QByteArray phone = "{\"product_ref\":\""_ba + kPhone + "\",\"unit_ref\":\"" + demo_sale::kPieces +
                             "\",\"unit_price\":\"100\",";
    QTest::newRow("batch product without a batch")
        << milk + "\"quantity\":\"1\"}" << u"Line 1: A batch is required for this product."_s;
    QTest::newRow("serial product without serials")
        << phone + "\"quantity\":\"1\",\"serial_numbers\":[]}"
        << u"Line 1: Serial numbers are required for this product."_s;
    // The serial itself is a good one; it is the count that fails, one serial for a quantity of 2.
    QTest::newRow("two units, one serial")
        << phone + "\"quantity\":\"2\",\"serial_numbers\":[\"X1-1001\"]}"
        << u"Line 1: Quantity must equal the selected serial number count."_s;
    // Two serials for a quantity of 2 pass the count, so only a check for repeats can refuse this
    // line.
    QTest::newRow("one serial twice")
        << phone + "\"quantity\":\"2\",\"serial_numbers\":[\"X1-1001\",\"X1-1001\"]}"
        << u"Line 1: Duplicate serial numbers are not allowed."_s;
  }
  void tracking_refusals() {
    QFETCH(QByteArray, line);
    QFETCH(QString, message);
    const size_t sales = count("sales");
    // Tracking is judged when the sale is created, not when it is completed, so the refusal comes
    // on the first request and no draft is left.
    const SandboxReply refused =
        send("POST", "sales", demo_sale::body(Json::array({Json::parse(line.toStdString())})));
    QCOMPARE(refused.status, 422);
    QCOMPARE(message_of(refused.json()), message);
    QCOMPARE(count("sales"), sales);
  }

  // The tender is checked when the sale is completed: a refused completion leaves a draft, no stock
  // taken and no invoice number.
  void tender_refusals_data() {
    QTest::addColumn<QByteArray>("payments");
    QTest::addColumn<QString>("credit");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // One message serves short, over and missing payment, because the rule is equality: payments
    // plus credit must come to exactly 100.00, and too much is as wrong as too little.
    const QString short_pay = u"Payments and credit must equal the net payable amount of 100.00."_s;
    QTest::newRow("paid in full, change on the cash")
        << R"([{"payment_method_code":"CASH","amount":"60.00","received_amount":"100.00"},
               {"payment_method_code":"CARD","amount":"40.00","received_amount":"40.00"}])"_ba
        << u"0.00"_s << u""_s << 200 << u""_s;
    QTest::newRow("paid short") << R"([{"payment_method_code":"CASH","amount":"10.00"}])"_ba << u"0.00"_s
                                << u""_s << 422 << short_pay;
    QTest::newRow("paid over") << R"([{"payment_method_code":"CASH","amount":"500.00"}])"_ba << u"0.00"_s
                               << u""_s << 422 << short_pay;
    QTest::newRow("nothing paid") << "[]"_ba << u"0.00"_s << u""_s << 422 << short_pay;
    // The amount paid matches the net, so the total is right; the 50.00 handed over cannot cover
    // the 100.00 it is said to pay.
    QTest::newRow("handed over less than paid")
        << R"([{"payment_method_code":"CASH","amount":"100.00","received_amount":"50.00"}])"_ba << u"0.00"_s
        << u""_s << 422 << u"The amount received cannot be less than the amount paid."_s;
    // A card may not be charged 150.00 to give 50.00 back, though the same figures on a cash
    // payment would simply mean change.
    QTest::newRow("change on a card")
        << R"([{"payment_method_code":"CARD","amount":"100.00","received_amount":"150.00"}])"_ba << u"0.00"_s
        << u""_s << 422 << u"Change can only be given on a cash payment."_s;
    // 150.00 - 50.00 is 100.00, so the total agrees with the net and only the check on each single
    // amount can refuse it.
    QTest::newRow("negative payment")
        << R"([{"payment_method_code":"CASH","amount":"150.00"},{"payment_method_code":"CARD","amount":"-50.00"}])"_ba
        << u"0.00"_s << u""_s << 422 << u"A payment amount must be a number of 0 or more."_s;
    QTest::newRow("credit without a customer")
        << "[]"_ba << u"100.00"_s << u""_s << 422 << u"Choose an active customer for a credit sale."_s;
    QTest::newRow("credit to a blocked customer") << "[]"_ba << u"100.00"_s << QString::fromLatin1(kBlocked)
                                                  << 422 << u"Choose an active customer for a credit sale."_s;
    QTest::newRow("credit to the walk-in customer while walk-in credit is off")
        << "[]"_ba << u"100.00"_s << QString::fromLatin1(kWalkIn) << 422
        << u"Credit is not allowed for the walk-in customer."_s;
    // 200.00 in cash and -100.00 of credit also come to 100.00, so the sign of the credit has to
    // be checked apart from the total.
    QTest::newRow("negative credit") << R"([{"payment_method_code":"CASH","amount":"200.00"}])"_ba
                                     << u"-100.00"_s << QString::fromLatin1(kSana) << 422
                                     << u"Credit cannot be negative."_s;
    // 40.00 in cash and 60.00 on the account make up the net, which shows that a sale may be part
    // paid and part owed.
    QTest::newRow("credit to an active customer") << R"([{"payment_method_code":"CASH","amount":"40.00"}])"_ba
                                                  << u"60.00"_s << QString::fromLatin1(kSana) << 200 << u""_s;
  }
  void tender_refusals() {
    QFETCH(QByteArray, payments);
    QFETCH(QString, credit);
    QFETCH(QString, customer);
    QFETCH(int, status);
    QFETCH(QString, message);
    Json body = demo_sale::body(Json::array({demo_sale::line("1", "100")}),
                                Json::parse(payments.toStdString()), credit.toStdString());
    // Without a customer the member is sent as null, not as an empty string, so the body says
    // plainly that the sale has none.
    body["customer_ref"] = customer.isEmpty() ? Json() : Json(customer.toStdString());
    const amounts::Micro before = tea_held();
    const SandboxReply made = send("POST", "sales", body);
    // Creating the sale works for every row, even with a tender that cannot stand; the refusal has
    // to come from the checkout that follows. That is why this test does not use sell(), which
    // would hide the step that refused.
    QCOMPARE(made.status, 201);
    const std::string path = "sales/" + json_text(made.json()["reference"]);
    const SandboxReply completed = send("POST", path + "/checkout", Json::object());
    QCOMPARE(completed.status, status);
    // The sale is read back, since the stored record, not the completion's answer, shows whether a
    // refusal left it as a draft.
    const Json sale = send("GET", path).json();
    if (status != 200) {
      QCOMPARE(message_of(completed.json()), message);
      QCOMPARE(record_text(sale["status"]), u"DRAFT"_s);
      // An invoice number given out before the tender is checked would be lost with each refusal,
      // so a draft must not have one.
      QVERIFY(sale["invoice_no"].is_null());
      QCOMPARE(tea_held(), before);
      return;
    }
    QCOMPARE(record_text(sale["status"]), u"POSTED"_s);
    // kMicro is one whole unit in the stock figures, which matches the single unit sold.
    QCOMPARE(tea_held(), before - amounts::kMicro);
    // Only accepted rows get here. The text looked for is a payment object that ends in 100.00,
    // which in this table is the cash handed over in the first row: 100.00 - 60.00 gives 40.00 of
    // change. The other accepted row has no received amount and expects 0.00. A new accepted row
    // with change needs its own expectation.
    QCOMPARE(record_text(sale["change_amount"]), payments.contains("100.00\"}") ? u"40.00"_s : u"0.00"_s);
  }

  // A credit above what the customer may still owe is refused; up to it, it goes on the account.
  void credit_limit_data() {
    QTest::addColumn<QString>("credit");
    QTest::addColumn<int>("status");
    // The limit is 5000.00 and the customer owes nothing yet, so the credit may reach it exactly;
    // one hundredth more is refused.
    QTest::newRow("up to the limit") << u"5000.00"_s << 200;
    QTest::newRow("above the limit") << u"5000.01"_s << 422;
  }
  void credit_limit() {
    QFETCH(QString, credit);
    QFETCH(int, status);
    const std::string customer_ref = new_customer("5000.00");
    // The line costs exactly the credit and there are no payments, so the tender always balances
    // and the limit alone decides.
    Json body = demo_sale::body(Json::array({demo_sale::line("1", credit.toStdString())}), Json::array(),
                                credit.toStdString());
    body["customer_ref"] = customer_ref;
    const SandboxReply completed = sell(body);
    QCOMPARE(completed.status, status);
    // After the refusal the account must still read 0.00, so the credit is judged before anything
    // is written to it.
    QCOMPARE(outstanding(customer_ref), status == 200 ? credit : u"0.00"_s);
    if (status == 422)
      QCOMPARE(message_of(completed.json()),
               u"This credit of 5000.01 is above the available credit of 5000.00 for Rafiq Stores."_s);
  }

  void unknown_references_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // The statuses differ by kind: a session that cannot be found is 404, one that exists but is
    // closed is 409, and an unknown customer is 422 as a fault in the body.
    QTest::newRow("unknown session") << u"session_ref"_s << u"rnope"_s << 404
                                     << u"The selected counter session was not found."_s;
    QTest::newRow("no session") << u"session_ref"_s << u""_s << 404
                                << u"The selected counter session was not found."_s;
    QTest::newRow("closed session") << u"session_ref"_s << QString::fromLatin1(kClosedSession) << 409
                                    << u"The selected POS session is not open."_s;
    QTest::newRow("unknown customer")
        << u"customer_ref"_s << u"rnope"_s << 422 << u"The selected customer was not found."_s;
  }
  void unknown_references() {
    QFETCH(QString, member);
    QFETCH(QString, value);
    QFETCH(int, status);
    QFETCH(QString, message);
    Json body =
        demo_sale::body(Json::array({demo_sale::line("1", "100")}), Json::array({demo_sale::cash("100.00")}));
    // Overwrites one reference in a body that would otherwise be accepted, so a refusal can only
    // be about that member.
    body[member.toStdString()] = value.toStdString();
    const size_t sales = count("sales");
    const SandboxReply refused = send("POST", "sales", body);
    QCOMPARE(refused.status, status);
    QCOMPARE(message_of(refused.json()), message);
    QCOMPARE(count("sales"), sales);
  }

  // A credit sale, a part payment allocated to it and a return: the customer owes what is left on the
  // customer record, the ledger's last balance and the ageing, and only what was paid is refundable.
  void credit_sale_receipt_and_return_data() {
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("owed_after_receipt");
    QTest::addColumn<QString>("owed_after_return");
    QTest::addColumn<QString>("refundable");
    // The credit part is 1,500.00, so after 600.25 the customer owes 899.75. The returned 550.00
    // comes off that debt first and leaves 349.75, so nothing is refundable, although 350.00 of
    // the sale was paid in cash.
    QTest::newRow("return within what is owed") << u"600.25"_s << u"899.75"_s << u"349.75"_s << u"0.00"_s;
    // Nothing is owed any more, so the whole 550.00 of the return becomes refundable.
    QTest::newRow("return of a sale paid off") << u"1500.00"_s << u"0.00"_s << u"0.00"_s << u"550.00"_s;
    // The return is split: 300.00 clears what is still owed and the remaining 550.00 - 300.00 =
    // 250.00 is refundable. The balance stops at 0.00 and does not turn negative.
    QTest::newRow("return above what is owed") << u"1200.00"_s << u"300.00"_s << u"0.00"_s << u"250.00"_s;
  }
  void credit_sale_receipt_and_return() {
    QFETCH(QString, received);
    QFETCH(QString, owed_after_receipt);
    QFETCH(QString, owed_after_return);
    QFETCH(QString, refundable);
    const std::string customer_ref = new_customer("5000.00");
    const Json sale = credit_sale(customer_ref);
    QCOMPARE(outstanding(customer_ref), u"1500.00"_s);
    Json entries = ledger(customer_ref);
    // A new customer has no history, so the sale must add exactly one entry, and its debit is the
    // 1,500.00 of credit, not the sale's 1,850.00.
    QCOMPARE(entries.size(), size_t(1));
    QCOMPARE(record_text(entries[0]["document_number"]), record_text(sale["invoice_no"]));
    QCOMPARE(record_text(entries[0]["debit"]), u"1500.00"_s);
    QCOMPARE(record_text(entries[0]["running_balance"]), u"1500.00"_s);
    QVERIFY(!record_text(entries[0]["due_date"]).isEmpty());

    // The money comes into the cash account it was received in.
    const auto cash_held = [this] {
      return record_text(server_->store()
                             .find("payment-accounts", "reference", kCashAccount)
                             ->value("current_operational_balance", Json()));
    };
    // Read after the sale, so the receipt is the only movement measured next. The figure is the
    // seeded account's; the check below starts from the same text, and both must change together.
    QCOMPARE(cash_held(), u"48250.00"_s);
    const Json receipt = send("POST", "customer-receipts",
                              {{"customer_ref", customer_ref},
                               {"company_ref", kCompany},
                               {"branch_ref", kBranch},
                               {"amount_received", received.toStdString()},
                               {"payment_method_code", "CASH"},
                               {"account_reference", kCashAccount},
                               {"auto_allocate", true}})
                             .json();
    // The sum is made in whole micro units and turned back into text, for example 48250.00 +
    // 600.25 = 48850.25.
    QCOMPARE(cash_held(),
             QString::fromStdString(amounts::text(amounts::or_zero(Json("48250.00")) +
                                                  amounts::or_zero(Json(received.toStdString())))));
    QCOMPARE(record_text(receipt["allocations"][0]["document_number"]), record_text(sale["invoice_no"]));
    // No row receives more than the 1,500.00 owed, so with auto_allocate on the whole receipt
    // lands on the one open invoice.
    QCOMPARE(record_text(receipt["unallocated_amount"]), u"0.00"_s);
    QCOMPARE(outstanding(customer_ref), owed_after_receipt);

    // The draft moves nothing; posting it restocks and credits the account once.
    const amounts::Micro stock_before = tea_held();
    // Position 1 is the 550.00 line, which the expected figures of the rows are worked out from.
    const SandboxReply drafted = send("POST", "sales-returns", return_body(sale, 1));
    QCOMPARE(drafted.status, 201);
    QCOMPARE(record_text(drafted.json()["status"]), u"DRAFT"_s);
    QCOMPARE(tea_held(), stock_before);
    QCOMPARE(outstanding(customer_ref), owed_after_receipt);
    const std::string path = "sales-returns/" + json_text(drafted.json()["reference"]);
    const SandboxReply posted = send("POST", path + "/post", Json::object());
    QCOMPARE(posted.status, 200);
    QCOMPARE(tea_held(), stock_before + amounts::kMicro);
    QCOMPARE(outstanding(customer_ref), owed_after_return);
    QCOMPARE(record_text(posted.json()["refundable_balance"]), refundable);
    // The second post must be refused and not merely ignored, and the stock is read again after
    // it: a repeat that restocked once more would give two units for one returned.
    QCOMPARE(send("POST", path + "/post", Json::object()).status, 409);
    QCOMPARE(tea_held(), stock_before + amounts::kMicro);

    // One figure wherever it is read.
    entries = ledger(customer_ref);
    QCOMPARE(record_text(entries.back()["running_balance"]), owed_after_return);
    QCOMPARE(record_text(
                 send("GET", "customers", Json(), "search=Rafiq").json()["items"][0]["current_outstanding"]),
             owed_after_return);
    // A customer can have several ageing rows, one for each open document, so they are added up.
    // With nothing owed there may be no row at all, and the sum is still 0.00 as expected.
    amounts::Micro ageing = 0;
    // Kept in a named variable because a range-for over a part of a temporary reply would, before
    // C++23, walk rows that are already destroyed.
    const Json aged_rows = send("GET", "customer-ageing").json();
    for (const Json &row : aged_rows["items"])
      if (json_text(row["customer_ref"]) == customer_ref)
        ageing += amounts::or_zero(row["outstanding_amount"]);
    QCOMPARE(QString::fromStdString(amounts::text(ageing)), owed_after_return);

    // Cancelling the posted return puts its stock and its credit back.
    QCOMPARE(send("POST", path + "/cancel", Json::object()).status, 200);
    // Cancelling undoes both effects of posting: the unit leaves the stock again, and the account
    // returns to its figure after the receipt, for example from 0.00 back to 300.00 in the third
    // row.
    QCOMPARE(tea_held(), stock_before);
    QCOMPARE(outstanding(customer_ref), owed_after_receipt);
  }

  // Each workflow step its state does not allow is 409 and changes nothing.
  void return_workflow_data() {
    QTest::addColumn<QStringList>("steps");  // "step status" in order; the last one's answer is checked
    QTest::addColumn<int>("status");
    // Approval is an optional step: this row posts after it, while the rows below post straight
    // from the draft.
    QTest::newRow("approve, then post") << QStringList{u"approve 200"_s, u"post 200"_s} << 200;
    QTest::newRow("post twice") << QStringList{u"post 200"_s, u"post 409"_s} << 409;
    QTest::newRow("approve a posted return") << QStringList{u"post 200"_s, u"approve 409"_s} << 409;
    QTest::newRow("cancel a draft") << QStringList{u"cancel 200"_s} << 200;
    QTest::newRow("post a cancelled return") << QStringList{u"cancel 200"_s, u"post 409"_s} << 409;
    QTest::newRow("cancel twice") << QStringList{u"cancel 200"_s, u"cancel 409"_s} << 409;
    QTest::newRow("refund a draft") << QStringList{u"refund 409"_s} << 409;
    // A refund that is still a draft has paid nothing out, so it does not hold the return back.
    // Once it is processed, as in the next row, the money has gone and the return can no longer be
    // cancelled.
    QTest::newRow("cancel a return with a draft refund")
        << QStringList{u"post 200"_s, u"refund 201"_s, u"cancel 200"_s} << 200;
    QTest::newRow("cancel a refunded return")
        << QStringList{u"post 200"_s, u"refund 201"_s, u"process 200"_s, u"cancel 409"_s} << 409;
  }
  void return_workflow() {
    QFETCH(QStringList, steps);
    QFETCH(int, status);
    // Two units are sold for cash and one is returned, so the return is worth 100.00 with no debt
    // to set it against, which leaves room for the 10.00 refund.
    const SandboxReply paid = sell(demo_sale::body(Json::array({demo_sale::line("2", "100")}),
                                                   Json::array({demo_sale::cash("200.00")})));
    QCOMPARE(paid.status, 200);
    const Json sale = send("GET", "sales/" + json_text(paid.json()["reference"])).json();
    const std::string path =
        "sales-returns/" + json_text(send("POST", "sales-returns", return_body(sale, 0)).json()["reference"]);
    int last = 0;
    std::string refund;
    // Each step is a word and the status it must answer. "refund" and "process" need their own
    // bodies or paths; any other word is used as the last part of the return's path, so a new step
    // of that kind needs no code.
    for (const QString &step : steps) {
      const QStringList w = step.split(u' ');
      const SandboxReply answer =
          w[0] == u"refund"_s
              ? send("POST", path + "/refund", {{"payment_method_ref", kCashMethod}, {"amount", "10.00"}})
          : w[0] == u"process"_s ? send("POST", "refunds/" + refund + "/process", Json::object())
                                 : send("POST", path + "/" + w[0].toStdString(), Json::object());
      // Every step is checked as it happens, so a failure names the step that went wrong and shows
      // its answer, instead of surfacing later at a step that depended on it.
      QVERIFY2(answer.status == w[1].toInt(), (step.toStdString() + ": " + answer.body).c_str());
      // Remembered for a later "process" step, which must therefore come after a "refund" in the
      // row.
      if (w[0] == u"refund"_s) refund = json_text(answer.json()["reference"]);
      last = answer.status;
    }
    QCOMPARE(last, status);
  }

  // The sale's figures follow its lines: a rounding sent with it is not taken (the counter rounds
  // nothing), a posted sale is not put back to draft by an update, and a draft's status, number and net
  // are not set by one.
  void figures_and_state_are_the_servers() {
    Json body = demo_sale::body(Json::array({demo_sale::line("3", "450")}),
                                Json::array({demo_sale::cash("1350.00")}));
    // Taken at its word, this rounding would bring the 3 x 450 = 1350.00 sale down to 0.01. The
    // sale is paid with the full 1350.00, so it could not be completed either if the rounding
    // counted.
    body["rounding_amount"] = "-1349.99";
    const SandboxReply paid = sell(body);
    QVERIFY2(paid.status == 200, paid.body.c_str());
    QCOMPARE(paid.json()["rounding_amount"], Json("0.00"));
    QCOMPARE(paid.json()["net_amount"], Json("1350.00"));
    const std::string path = "sales/" + json_text(paid.json()["reference"]);
    // Both update methods are tried, as a guard on one alone would leave the other open to putting
    // the sale back.
    for (const char *method : {"PUT", "PATCH"})
      QCOMPARE(send(method, path, Json{{"status", "DRAFT"}}).status, 409);
    // Completing a posted sale again answers with the number it already has, so a repeated request
    // does not use up a second invoice number.
    QCOMPARE(send("POST", path + "/checkout", Json::object()).json()["invoice_no"],
             paid.json()["invoice_no"]);
    QCOMPARE(send("GET", path).json()["status"], Json("POSTED"));
  }

  // A refund is a draft until processed; processed, it takes its amount from the return's refundable
  // balance, and cancelled it gives it back; a second cancel is 409.
  void refund_cancel_gives_the_balance_back() {
    // A seeded return is used, so the test needs no sale of its own; the balances below follow
    // from its 526.50.
    const std::string path = "sales-returns/r15bb8cbfb414f3acb4c59125";  // posted, refundable 526.50
    const Json refund =
        send("POST", path + "/refund", {{"payment_method_ref", kCashMethod}, {"amount", "100.00"}}).json();
    QCOMPARE(QString::fromStdString(json_text(refund["status"])), u"DRAFT"_s);
    // Still 526.50: making the draft reserves nothing, and only processing takes the 100.00, down
    // to 426.50.
    QCOMPARE(record_text(send("GET", path).json()["refundable_balance"]), u"526.50"_s);
    QCOMPARE(send("POST", "refunds/" + json_text(refund["reference"]) + "/process", Json::object()).status,
             200);
    QCOMPARE(record_text(send("GET", path).json()["refundable_balance"]), u"426.50"_s);
    const std::string cancel = "refunds/" + json_text(refund["reference"]) + "/cancel";
    QCOMPARE(send("POST", cancel, Json::object()).status, 200);
    QCOMPARE(record_text(send("GET", path).json()["refundable_balance"]), u"526.50"_s);
    QCOMPARE(send("POST", cancel, Json::object()).status, 409);
    // A cancelled refund is final. If it could be processed again, its 100.00 would be paid out
    // after having been given back to the return.
    QCOMPARE(send("POST", "refunds/" + json_text(refund["reference"]) + "/process", Json::object()).status,
             409);
  }

  // The seeded customer reads one figure everywhere, and a ledger from a date opens with what was
  // brought forward.
  void ledger_balances_and_brought_forward() {
    const QString owed = outstanding(kHamza);
    QCOMPARE(owed, u"10044.75"_s);
    const Json all = ledger(kHamza);
    // The last running balance must equal the customer record's figure, which ties the two screens
    // to one number.
    QCOMPARE(record_text(all.back()["running_balance"]), owed);
    QCOMPARE(record_text(all.front()["document_type"]), u"OPENING"_s);
    // The opening entry falls before this date, so its 10000.00 has to come in as the first row.
    // Without that row the running balances would start from zero and would not end at the
    // 10044.75 owed.
    const Json recent = ledger(kHamza, "date_from=2026-01-04");
    QCOMPARE(record_text(recent[0]["description"]), u"Balance brought forward"_s);
    QCOMPARE(record_text(recent[0]["running_balance"]), u"10000.00"_s);  // the opening balance
    QCOMPARE(record_text(recent.back()["running_balance"]), owed);
    // Each kind of entry on its own.
    const Json receipts = ledger(kHamza, "document_type=RECEIPT");
    // An empty list would let the loop below pass without checking anything.
    QVERIFY(!receipts.empty());
    for (const Json &row : receipts) QCOMPARE(record_text(row["document_type"]), u"RECEIPT"_s);
    amounts::Micro aged = 0;
    const Json aged_rows = send("GET", "customer-ageing").json();
    for (const Json &row : aged_rows["items"]) {
      if (json_text(row["customer_ref"]) != kHamza) continue;
      aged += amounts::or_zero(row["outstanding_amount"]);
      // An invoice that is not due yet still counts in the outstanding sum, but shows 0 days
      // overdue and not a negative number.
      if (json_text(row["invoice_no"]) == "INV-0204") {  // due in 29 days
        QCOMPARE(row["days_overdue"], Json(0));
        QCOMPARE(record_text(row["bucket"]), u"Current"_s);
      }
    }
    QCOMPARE(QString::fromStdString(amounts::text(aged)), owed);
  }

  // Each ledger screen's own entries of the seeded customer: the opening entries, one side, or the
  // debits still owed; a filtered view carries no brought-forward line.
  void ledger_views_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("entries");
    // Serves two views, since in the seeded data each debit still has something owed on it, so the
    // open ones and all of them are the same three.
    const QStringList debits{u"OPENING OB-0001"_s, u"INVOICE INV-0001"_s, u"INVOICE INV-0204"_s};
    QTest::newRow("opening entries") << u"document_type=OPENING"_s << QStringList{u"OPENING OB-0001"_s};
    // The filter ignores case, so both spellings must give the same entry.
    QTest::newRow("opening, lower case") << u"document_type=opening"_s << QStringList{u"OPENING OB-0001"_s};
    QTest::newRow("debits") << u"side=DEBIT"_s << debits;
    QTest::newRow("credits") << u"side=CREDIT"_s << QStringList{u"RECEIPT RCT-0001"_s};
    QTest::newRow("still owed") << u"open_only=true"_s << debits;
    // The opening entry is older than the date and drops out. As this is a filtered view, no
    // brought-forward row takes its place, unlike the plain date query in the test above.
    QTest::newRow("debits from a date")
        << u"side=DEBIT&date_from=2026-01-04"_s << QStringList{u"INVOICE INV-0001"_s, u"INVOICE INV-0204"_s};
    QTest::newRow("whole ledger") << QString()
                                  << QStringList{u"OPENING OB-0001"_s, u"INVOICE INV-0001"_s,
                                                 u"RECEIPT RCT-0001"_s, u"INVOICE INV-0204"_s};
  }
  void ledger_views() {
    QFETCH(QString, query);
    QFETCH(QStringList, entries);
    QStringList seen;
    for (const Json &row : ledger(kHamza, query.toStdString()))
      seen << record_text(row["document_type"]) + u" "_s + record_text(row["document_number"]);
    // The lists are compared in order, so a row that comes back in the wrong place fails as well
    // as a missing or extra one.
    QCOMPARE(seen, entries);
  }
  void ledger_side_must_be_a_side() {
    // Built step by step because both parts are character pointers, which cannot be joined with
    // "+".
    std::string query = "customer_ref=";
    query.append(kHamza).append("&side=SIDEWAYS");
    const SandboxReply refused = send("GET", "customer-ledger", Json(), query);
    QCOMPARE(refused.status, 422);
    QVERIFY2(refused.body.find("side must be DEBIT or CREDIT.") != std::string::npos, refused.body.c_str());
  }

  // The customer form reads the group and the price list as objects: seeded and made through the API,
  // and an edit that sends back what it loaded keeps them.
  void customer_records_carry_their_links() {
    // The edit below sends back what this read returned, the version included, in the way a form
    // does when it is saved unchanged.
    const Json seeded = customer(kSana);
    QCOMPARE(seeded["customer_group"]["reference"], Json(kRetail));
    QCOMPARE(record_text(seeded["customer_group"]["code"]), u"RETAIL"_s);
    // Only the presence of the member is asked for: the customer may have no price list, but the
    // form has to find the key.
    QVERIFY(seeded.contains("price_list"));
    const SandboxReply edited = send("PATCH", std::string("customers/") + kSana,
                                     {{"customer_name", "Sana Iqbal"},
                                      {"customer_group_ref", seeded["customer_group"]["reference"]},
                                      {"price_list_ref", Json()},
                                      {"version", seeded["version"]}});
    QCOMPARE(edited.status, 200);
    // Read again from the server, since an update that stored the bare reference in place of the
    // object would still answer 200.
    QCOMPARE(record_text(customer(kSana)["customer_group"]["code"]), u"RETAIL"_s);
    const Json made = customer(new_customer("0"));
    QVERIFY(made["customer_group"].is_object());
    QCOMPARE(record_text(made["customer_group"]["name"]), u"Retail Customers"_s);
    // Money goes out as text, so a client does not read it through a floating-point number.
    QVERIFY(made["current_outstanding"].is_string());
    QVERIFY(made["credit_limit"].is_string());
  }

  void pickers_offer_usable_documents_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("allowed");  // the statuses it may offer
    // Drafts and cancelled sales must stay out of the picker, as neither can be resumed or
    // returned.
    QTest::newRow("sales: held to resume, posted to return")
        << u"sales"_s << u""_s << QStringList{u"HELD"_s, u"POSTED"_s};
    QTest::newRow("held sales") << u"sales"_s << u"status=HELD"_s << QStringList{u"HELD"_s};
    QTest::newRow("posted sales returns") << u"sales_returns"_s << u""_s << QStringList{u"POSTED"_s};
    // Two things are tested in this row: the statuses, and that the branch in the query really
    // narrows the list.
    QTest::newRow("open purchase orders of the branch")
        << u"purchase_orders"_s << u"company_code=DEMO-CO&branch_code=DEMO-MAIN"_s
        << QStringList{u"APPROVED"_s, u"OPEN"_s, u"PARTIALLY_RECEIVED"_s};
    QTest::newRow("goods receipts to invoice") << u"goods_receipts"_s << u""_s << QStringList{u"POSTED"_s};
  }
  void pickers_offer_usable_documents() {
    QFETCH(QString, list);
    QFETCH(QString, query);
    QFETCH(QStringList, allowed);
    // The large page brings in more records than a first screen would, so a wrong status further
    // down is noticed too.
    const Json items =
        send("GET", "lov/" + list.toStdString(), Json(), "page_size=100&" + query.toStdString())
            .json()["items"];
    // An empty picker would pass the loop without a single check, so the seeded data must offer at
    // least one document per row.
    QVERIFY(!items.empty());
    // Maps the picker's name to the store that holds its records. Any other name falls through to
    // goods receipts, so a new row for another picker needs its own branch here.
    const std::string store = list == u"sales"_s             ? "sales"
                              : list == u"sales_returns"_s   ? "sales-returns"
                              : list == u"purchase_orders"_s ? "purchasing/purchase-orders"
                                                             : "purchasing/goods-receipts";
    for (const Json &item : items) {
      // The item's key is the record's reference, and the status is read from the stored record,
      // not from the item, so the picker cannot vouch for itself.
      const auto record = server_->store().find(store, "reference", json_text(item["key"]));
      QVERIFY(record);
      QVERIFY2(allowed.contains(record_text((*record)["status"])), item.dump().c_str());
      // The stored branch is text that starts with its code, so only the part before the first
      // space is compared.
      if (query.contains(u"branch_code"_s))
        QCOMPARE(record_text((*record)["branch"]).section(u' ', 0, 0), u"DEMO-MAIN"_s);
    }
  }

  // The return's picker finds a sale by the invoice number its receipt prints.
  void sales_picker_finds_the_invoice_number() {
    const SandboxReply paid = sell(demo_sale::body(Json::array({demo_sale::line("1", "100")}),
                                                   Json::array({demo_sale::cash("100.00")})));
    const std::string invoice = json_text(paid.json()["invoice_no"]);
    QVERIFY(!invoice.empty());
    const Json items = send("GET", "lov/sales", Json(), "search=" + invoice).json()["items"];
    // Exactly one hit: the number must find its own sale and no other.
    QCOMPARE(items.size(), size_t(1));
    QCOMPARE(record_text(items[0]["code"]), QString::fromStdString(invoice));
    // The shown text starts with the invoice number, so the user sees the number that was typed or
    // scanned first.
    QVERIFY(record_text(items[0]["display_value"]).startsWith(QString::fromStdString(invoice)));
    QCOMPARE(record_text(items[0]["columns"]["invoice_no"]), QString::fromStdString(invoice));
  }

  void reset_with_a_wrong_password_is_a_validation_failure() {
    // The session is a valid one and only the password inside the body is wrong, which is why the
    // answer is expected to be 422 with a message.
    const SandboxReply refused =
        send("POST", "admin/business-data-reset/execute",
             {{"confirmation", "RESET"}, {"current_password", "wrong"}, {"scopes", Json::array({"SALES"})}});
    QCOMPARE(refused.status, 422);
    QCOMPARE(message_of(refused.json()), u"The current password is not correct."_s);
  }

  void quickmart_takes_cash_card_and_wallet() {
    // Signs in as another user and passes that token by hand, because the class's own send() works
    // with the session opened by init().
    const QString owner = server_->sign_in(demo::owner).access_token;
    QStringList codes;
    const SandboxReply methods = server_->send("GET", "payment-methods", Json(), owner, "status=ACTIVE");
    QVERIFY2(methods.status == 200, methods.body.c_str());
    const Json listed = methods.json();
    for (const Json &m : listed["items"]) codes << record_text(m["code"]);
    // Sorted so that the test depends on which methods are active and not on the order the server
    // lists them in.
    codes.sort();
    // The inner parentheses keep the commas of the list from being read as further arguments of
    // the macro.
    QCOMPARE(codes, (QStringList{u"CARD"_s, u"CASH"_s, u"WALLET"_s}));
  }

  // Bodies nested so deep that an answer carrying them would pass what the client reads are refused
  // whole; the server keeps answering.
  void bodies_nested_too_deep_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("status");
    // At the limit of 120 the body is read and judged on its content, and the unknown terminal
    // gives the 404. One level more must fail on its depth, before the terminal is looked at.
    QTest::newRow("as deep as a body may be") << 120 << 404;  // read: the terminal is unknown
    QTest::newRow("one deeper") << 121 << 422;
    QTest::newRow("as deep as the client reads") << 128 << 422;
    // Far beyond the limit, to show that the refusal does not need the whole nesting to be walked
    // by recursion that could exhaust the stack.
    QTest::newRow("a hundred thousand deep") << 100000 << 422;
  }
  void bodies_nested_too_deep() {
    QFETCH(int, depth);
    QFETCH(int, status);
    // The body, its lines and the line take three levels; the member nests the rest.
    std::string nested(static_cast<size_t>(depth - 3), '[');
    nested += "1" + std::string(static_cast<size_t>(depth - 3), ']');
    const std::string body = R"({"terminal_ref":"rnope","lines":[{"deep":)" + nested + "}]}";
    // The body is sent as ready-made text through a plain HTTP client, so no Json value of that
    // depth has to be built and written out on the test's side. The token is therefore added by
    // hand.
    httplib::Client raw("127.0.0.1", server_->port());
    const httplib::Headers headers{{"Authorization", "Bearer " + token_.toStdString()}};
    const auto answer = raw.Post("/api/v1/sales", headers, body, "application/json");
    // The result is empty when no reply came at all, for instance because the connection broke,
    // and that must be caught before the status is read.
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    if (status == 422)
      QCOMPARE(message_of(Json::parse(answer->body)), u"The request body is nested too deeply."_s);
    // A normal request to the same server afterwards shows that it survived the body and did not
    // merely answer it.
    QCOMPARE(send("GET", "sales-settings").status, 200);
  }
};

POS_TEST_GUILESS_MAIN(TestSalesRules)
}  // namespace test_sales_rules
#include "test_sales_rules.moc"
