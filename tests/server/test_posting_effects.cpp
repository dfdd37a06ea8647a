// What posting documents do on the substitute server: stock moves by product, location, variant and
// batch with its average cost; a sale beyond the stock of a product that allows no negative stock is
// refused; a counter expects the cash its sales kept; documents take their numbers from their
// sequence; and records made through the API carry the members their screens and documents read.
#include "support/demo_refs.h"
#include "support/signed_in_server.h"
#include "support/test_main.h"

#include "sandbox_amounts.h"

#include <QTest>

#include <functional>
#include <map>
#include <set>

namespace test_posting_effects {

using namespace Qt::StringLiterals;
using test_support::record_text;

namespace {

using namespace demo_refs;

}  // namespace

// Runs each scenario against a freshly started server through its HTTP-style API, then compares
// the answers and the server's store with expected figures. Stock rows set the watched product,
// location and batch, let a scenario prepare its documents, call mark() to remember the balance,
// post, and compare held() with what was remembered. The helpers walk a document through the steps
// it needs, so a scenario is left with the answer of the last one. The cash, numbering and record
// rows use the same helpers but look at answers and stored records instead of balances.
class TestPostingEffects : public QObject, test_support::SignedInServer {
  Q_OBJECT
  std::string product_, location_, batch_;  // the balance a posting row watches
  // Balance at the last mark(), in the integer micro units of amounts (one piece is
  // amounts::kMicro). A change means something only if mark() ran after the preparation and before
  // the move being measured.
  amounts::Micro before_ = 0;

  // What the balances hold of the watched product at the location (and batch), summed over its rows.
  amounts::Micro held() { return stock_held(product_, location_, batch_); }
  // Gives the cost of the first balance row that matches all three watched values, where held()
  // sums rows. A row without a batch has to read as empty text to match an empty batch_. With no
  // matching row the result is an empty string, so a comparison with an expected cost fails
  // instead of passing by accident.
  QString average_cost() {
    return server_->store().read([&](const Json &doc) {
      for (const Json &r : doc["inventory/stock/balances"])
        if (json_text(r.value("product_code", Json(""))) == product_ &&
            json_text(r.value("location_code", Json(""))) == location_ &&
            json_text(r.value("batch_number", Json())) == batch_)
          return record_text(r.value("average_cost", Json()));
      return QString();
    });
  }
  // Called by a scenario once what the document needs is in place, just before it posts.
  void mark() { before_ = held(); }

  // ---- documents ----
  Json approved_order(const std::string &product, const std::string &quantity, const std::string &rate) {
    // The answer to the creation is kept because it carries the reference used in the next steps,
    // and the document number that the numbering test reads.
    const Json order = send("POST", "purchasing/purchase-orders",
                            {{"supplier_ref", kSupplier},
                             {"company_ref", kCompany},
                             {"branch_ref", kBranch},
                             {"lines", Json::array({{{"product_ref", product_ref(product)},
                                                     {"unit_ref", kPieces},
                                                     {"ordered_quantity", quantity},
                                                     {"unit_rate", rate}}})}})
                           .json();
    // Order matters: the order is submitted before it is approved, and callers receive goods
    // against it only after both.
    for (const char *action : {"submit", "approve"})
      send("POST", "purchasing/purchase-orders/" + json_text(order["reference"]) + "/" + action,
           Json::object());
    // This is the order as it was created, so any status in it predates the approval.
    return order;
  }
  // Receives 10 of the product (8 accepted, 2 rejected) at `cost` into `location`, in `batch` when given:
  // the receipt is saved as a draft, then posted; the answer is the posting's.
  SandboxReply receive(const std::string &product, const std::string &location, const std::string &cost,
                       const std::string &batch = std::string(), bool marked = true) {
    // Turns a location code into its reference; tests that already hold a reference, or want one
    // that must be refused, call receive_at() directly.
    return receive_at(product, location_ref(location), cost, batch, marked);
  }
  // Takes the location as a raw reference and passes it on unchecked, so the server alone decides
  // whether it is acceptable. Only the accepted 8 of the 10 received are expected in stock, which
  // is why the receipt rows look for a change of 8.
  SandboxReply receive_at(const std::string &product, const std::string &location_reference,
                          const std::string &cost, const std::string &batch = std::string(),
                          bool marked = true) {
    // The receipt needs an approved order for the same 10 pieces at the same cost, so this comes
    // before the draft and before the mark.
    const Json order = approved_order(product, "10", cost);
    // A receipt line points at an order line by reference, and that reference is taken from the
    // order's open lines. The order has one line, so the first item is the right one.
    const Json open =
        send("GET", "purchasing/purchase-orders/" + json_text(order["reference"]) + "/open-lines").json();
    Json line{{"po_line_ref", open["items"][0]["reference"]},
              {"current_received_quantity", "10"},
              {"accepted_quantity", "8"},
              {"rejected_quantity", "2"},
              {"unit_cost", cost}};
    // The batch number and its expiry date go together; without a batch neither member is sent.
    if (!batch.empty()) {
      line["batch_number"] = batch;
      line["expiry_date"] = "2027-03-01";
    }
    // Marked before the draft exists, so the measured change covers the draft, both approvals and
    // the posting together. Pass false when the receipt is only preparation and the caller marks
    // later itself.
    if (marked) mark();
    const SandboxReply draft = send("POST", "purchasing/goods-receipts",
                                    {{"po_ref", order["reference"]},
                                     {"receiving_location_ref", location_reference},
                                     {"lines", Json::array({line})}});
    // A refused draft has no reference to build the next paths from, so its answer goes back
    // unchanged and the caller can check its status.
    if (draft.status != 201) return draft;  // the refused draft
    // The one road: submitted, approved, posted.
    const std::string receipt = "purchasing/goods-receipts/" + json_text(draft.json()["reference"]) + "/";
    // The answers of these steps are not looked at; the callers judge by the answer of the posting
    // that follows.
    for (const char *action : {"submit", "approve"}) send("POST", receipt + action, Json::object());
    return send("POST", receipt + "post", Json::object());
  }
  // Looked up by code on each call, since each test talks to a newly started server.
  std::string terminal() { return ref_of("pos-terminals", "terminal_code", "T-01"); }
  // The open counter session of T-01.
  std::string open_session() {
    // Gives an empty string when the terminal has no open session; sell() then sends that empty
    // text as the session reference.
    return server_->store().read([&](const Json &doc) {
      for (const Json &s : doc["pos-sessions"])
        if (json_text(s.value("terminal_ref", Json(""))) == terminal() &&
            json_text(s.value("status", Json(""))) == "OPEN")
          return json_text(s["reference"]);
      return std::string();
    });
  }
  // Creates and completes a sale (in T-01's open session and paid in cash unless told otherwise); the
  // completion's answer.
  SandboxReply sell(const Json &lines, const Json &payments = Json::array(),
                    const std::string &session = std::string(),
                    const std::string &on_terminal = std::string()) {
    // The defaults for terminal and session are filled separately. A caller that sells on another
    // terminal must pass that terminal's session too, or the sale would name T-01's session with a
    // different terminal.
    Json body{{"terminal_ref", on_terminal.empty() ? terminal() : on_terminal},
              {"lines", lines},
              {"payments", payments},
              {"session_ref", session.empty() ? open_session() : session}};
    // Creating the sale comes first because the server works out net_amount, which the default
    // payment needs. A sale with a 10.00 discount and a net of 90.00 is thus paid with exactly
    // 90.00.
    const Json sale = send("POST", "sales", body).json();
    const std::string path = "sales/" + json_text(sale["reference"]);
    // Only a sale created without payments is patched; payments given by the caller stay as they
    // were sent.
    if (payments.empty())
      send("PATCH", path,
           {{"payments", Json::array({{{"payment_method_code", "CASH"}, {"amount", sale["net_amount"]}}})}});
    return send("POST", path + "/checkout", Json::object());
  }
  // Creates a sales return and posts it; the posting's answer (or the refused creation).
  SandboxReply return_posted(const Json &body) {
    // A refused creation is returned before the posting, so a caller expecting 200 sees the status
    // of the step that really failed.
    const SandboxReply made = send("POST", "sales-returns", body);
    if (made.status != 201) return made;
    return send("POST", "sales-returns/" + json_text(made.json()["reference"]) + "/post", Json::object());
  }

  // Twelve of the watched product as the counter sends them: one line per batch allocation.
  Json twelve_over_two_batches() {
    // The batches hold 10 and 25, so this empties MILK-2601 and leaves 23 in MILK-2602. The split
    // is made here by the caller, one batch to a line.
    return Json::array({sale_line(product_, "10", "MILK-2601"), sale_line(product_, "2", "MILK-2602")});
  }

  // The detail of a completed sale, whose lines a return names.
  Json sold(const SandboxReply &completed) {
    // The completion's answer is used only for its reference; the lines, whose references a return
    // must name, come from reading the sale again.
    return send("GET", "sales/" + json_text(completed.json()["reference"])).json();
  }

  // Maps the document name of a data row to the steps that post it. The map is built once and its
  // lambdas hold the object of the first call, so it serves a single test object. They read
  // product_, location_ and batch_ when they run, not when the map is built, so the row must set
  // these first. Each scenario has to call mark() itself or through receive().
  const std::map<QString, std::function<void()>> &scenarios() {
    static const std::map<QString, std::function<void()>> all = {
        {u"receipt"_s, [this] { QCOMPARE(receive(product_, location_, "300.00", batch_).status, 200); }},
        {u"purchase return"_s,
         [this] {
           // The goods to send back are received first, unmarked, because their arrival is not
           // part of the change under test.
           const Json grn = receive(product_, location_, "300.00", batch_, false).json();
           // Taken after the receipt: the 8 accepted pieces are already in the balance, so the
           // return shows as -3 and not as +5.
           mark();
           // The return names the posted receipt and its first line, and takes 3 of the 8 pieces
           // accepted there.
           const auto back = send(
               "POST", "purchasing/purchase-returns",
               {{"grn_ref", grn["reference"]},
                {"return_location_ref", location_ref(location_)},
                {"lines",
                 Json::array({{{"grn_line_ref", grn["lines"][0]["reference"]}, {"return_quantity", "3"}}})}});
           QCOMPARE(back.status, 201);
           const std::string returned =
               "purchasing/purchase-returns/" + json_text(back.json()["reference"]) + "/";
           // A purchase return follows the same path as a receipt: submitted, approved, then
           // posted.
           for (const char *action : {"submit", "approve"}) send("POST", returned + action, Json::object());
           QCOMPARE(send("POST", returned + "post", Json::object()).status, 200);
         }},
        {u"sale"_s,
         [this] {
           // No preparation is needed, so the mark stands directly before the sale and the whole
           // sale counts.
           mark();
           QCOMPARE(sell(Json::array({sale_line(product_, "3", batch_)})).status, 200);
         }},
        {u"sale of twelve over two batches"_s,
         [this] {
           mark();
           // One sale serves two data rows, which differ only in the batch they watch: -10 for
           // MILK-2601 and -2 for MILK-2602.
           QCOMPARE(sell(twelve_over_two_batches()).status, 200);
         }},
        {u"void of a sale of twelve"_s,
         [this] {
           // The sale is made before the mark, so the balances are remembered as 0 and 23; the
           // void then shows as +10 and +2 and not as no change at all.
           const Json sale = sell(twelve_over_two_batches()).json();
           mark();
           QCOMPARE(send("POST", "sales/" + json_text(sale["reference"]) + "/void", Json::object()).status,
                    200);
         }},
        {u"sales return"_s,
         [this] {
           // Two are sold and one comes back. The sale takes from the terminal's location while
           // the return restocks the watched one, so the single piece must appear at the location
           // named in the return line and not where it was sold from.
           const Json sale = sold(sell(Json::array({sale_line(product_, "2")})));
           mark();
           const auto back =
               return_posted({{"original_sale_ref", sale["reference"]},
                              {"company_ref", kCompany},
                              {"branch_ref", kBranch},
                              {"lines", Json::array({{{"sale_line_ref", sale["lines"][0]["reference"]},
                                                      {"quantity", "1"},
                                                      {"restock", true},
                                                      {"restock_location_ref", location_ref(location_)}}})}});
           QCOMPARE(back.status, 200);
         }},
        {u"opening stock"_s,
         [this] {
           // Ten pieces at 100 go to a location that holds none of the product, so the average
           // cost afterwards is the document's own cost, 100.00.
           const Json opening = send("POST", "inventory/opening-stock",
                                     {{"company_ref", kCompany},
                                      {"branch_ref", kBranch},
                                      {"location_ref", location_ref(location_)},
                                      {"transaction_date", "2026-01-02"},
                                      {"lines", Json::array({{{"product_ref", product_ref(product_)},
                                                              {"unit_ref", kPieces},
                                                              {"quantity", "10"},
                                                              {"unit_cost", "100"}}})}})
                                    .json();
           const std::string path = "inventory/opening-stock/" + json_text(opening["reference"]) + "/";
           send("POST", path + "submit", Json::object());
           send("POST", path + "approve", Json::object());
           // Marked after the approval, unlike a receipt, so only stock moved by the posting
           // itself is counted.
           mark();
           QCOMPARE(send("POST", path + "post", Json::object()).status, 200);
         }},
        {u"restaurant bill"_s,
         [this] {
           // The order is only preparation; stock is expected to move when the bill is paid.
           const Json order = send("POST", "restaurant/orders",
                                   {{"order_type", "TAKEAWAY"},
                                    {"idempotency_key", "bill-1"},
                                    {"items", Json::array({{{"product_ref", product_ref(product_)},
                                                            {"quantity", "2"},
                                                            {"unit_price", "450"}}})}})
                                  .json();
           // The dump shows the server's answer when the order was refused. The macro leaves only
           // this lambda, so the calling test checks for a failure afterwards.
           QVERIFY2(order.contains("reference"), order.dump().c_str());
           mark();
           // The payment covers the order exactly: 2 pieces at 450 make 900.00. Terminal and
           // session are named here because this road does not go through sell().
           const auto bill =
               send("POST", "restaurant/orders/" + json_text(order["reference"]) + "/checkout",
                    {{"terminal_ref", terminal()},
                     {"session_ref", ref_of("pos-sessions", "session_no", "SES-0001")},
                     {"idempotency_key", "bill-1"},
                     {"payments", Json::array({{{"payment_method_code", "CASH"}, {"amount", "900.00"}}})}});
           QVERIFY2(bill.status == 200, bill.body.c_str());
         }},
        {u"simple purchase"_s,
         [this] {
           mark();
           // One call does everything: the answer is 201 and there is no separate posting, so the
           // mark has to come before it. No location is sent; the row expects the goods in
           // MAIN-STORE.
           const auto bought =
               send("POST", "simple/purchases",
                    {{"supplier_ref", kSupplier},
                     {"lines",
                      Json::array(
                          {{{"product_ref", product_ref(product_)}, {"quantity", "6"}, {"rate", "310"}}})}});
           QCOMPARE(bought.status, 201);
         }},
    };
    return all;
  }

 private Q_SLOTS:
  // Runs before each test and each data row, so a row always starts from the demo figures, such as
  // 42 of tea, whatever earlier rows posted. The watched values and before_ are members of the
  // test object and are not reset here.
  void init() { QVERIFY(start_signed_in()); }
  void cleanup() { stop(); }

  // Tea starts at 42 in the main store at an average cost of 324.00; milk holds batch MILK-2601 (10,
  // first to expire) and MILK-2602 (25) there.
  void posting_moves_stock_data() {
    // The text in this column must be a key of scenarios(), since the test looks it up with at(),
    // which throws for an unknown name.
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("batch");
    // Signed and written the way amounts::quantity_text() writes it, so 8 pieces are "8" and not
    // "8.00".
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("average_cost");  // after; empty: not looked at
    QTest::newRow("receipt into a location that held none, at its cost")
        << u"receipt"_s << u"PRD-TEA"_s << u"BACK-STORE"_s << u""_s << u"8"_s << u"300.00"_s;
    // 42 at 324.00 and 8 at 300.00 are worth 13608 + 2400 = 16008; over 50 pieces that is 320.16.
    // The rejected 2 must not enter the average.
    QTest::newRow("receipt averages its cost with what is held")
        << u"receipt"_s << u"PRD-TEA"_s << u"MAIN-STORE"_s << u""_s << u"8"_s << u"320.16"_s;
    QTest::newRow("receipt of a new batch")
        << u"receipt"_s << u"PRD-MILK"_s << u"MAIN-STORE"_s << u"MILK-2703"_s << u"8"_s << u"300.00"_s;
    QTest::newRow("purchase return takes goods out of the return location")
        << u"purchase return"_s << u"PRD-TEA"_s << u"MAIN-STORE"_s << u""_s << u"-3"_s << u""_s;
    // Taking goods out leaves the average cost as it was, so 324.00 is expected again after the
    // sale.
    QTest::newRow("sale takes from the terminal's location")
        << u"sale"_s << u"PRD-TEA"_s << u"MAIN-STORE"_s << u""_s << u"-3"_s << u"324.00"_s;
    QTest::newRow("sale of a batch takes from that batch")
        << u"sale"_s << u"PRD-MILK"_s << u"MAIN-STORE"_s << u"MILK-2602"_s << u"-3"_s << u""_s;
    QTest::newRow("sale over two batches empties the first to expire")
        << u"sale of twelve over two batches"_s << u"PRD-MILK"_s << u"MAIN-STORE"_s << u"MILK-2601"_s
        << u"-10"_s << u""_s;
    QTest::newRow("sale over two batches takes the rest from the next")
        << u"sale of twelve over two batches"_s << u"PRD-MILK"_s << u"MAIN-STORE"_s << u"MILK-2602"_s
        << u"-2"_s << u""_s;
    QTest::newRow("void puts back into the batch it took from")
        << u"void of a sale of twelve"_s << u"PRD-MILK"_s << u"MAIN-STORE"_s << u"MILK-2601"_s << u"10"_s
        << u""_s;
    QTest::newRow("void puts back the rest where it came from")
        << u"void of a sale of twelve"_s << u"PRD-MILK"_s << u"MAIN-STORE"_s << u"MILK-2602"_s << u"2"_s
        << u""_s;
    // Watches the back store, though the goods were sold from the main store.
    QTest::newRow("sales return restocks the return location")
        << u"sales return"_s << u"PRD-TEA"_s << u"BACK-STORE"_s << u""_s << u"1"_s << u""_s;
    QTest::newRow("opening stock at its location and cost")
        << u"opening stock"_s << u"PRD-TEA"_s << u"BACK-STORE"_s << u""_s << u"10"_s << u"100.00"_s;
    QTest::newRow("restaurant bill of a stock item")
        << u"restaurant bill"_s << u"PRD-TEA"_s << u"MAIN-STORE"_s << u""_s << u"-2"_s << u""_s;
    // 42 at 324.00 and 6 at 310.00 are worth 13608 + 1860 = 15468; over 48 pieces that is 322.25.
    QTest::newRow("simple purchase into the store at its price")
        << u"simple purchase"_s << u"PRD-TEA"_s << u"MAIN-STORE"_s << u""_s << u"6"_s << u"322.25"_s;
  }
  void posting_moves_stock() {
    QFETCH(QString, document);
    QFETCH(QString, product);
    QFETCH(QString, location);
    QFETCH(QString, batch);
    QFETCH(QString, change);
    QFETCH(QString, average_cost);
    // Set before the scenario runs, because the scenario, mark() and held() all read these
    // members.
    product_ = product.toStdString();
    location_ = location.toStdString();
    batch_ = batch.toStdString();
    scenarios().at(document)();
    // A failed check inside a scenario only returns from its lambda. Without this line the test
    // would go on and report a wrong balance on top of the real cause.
    if (QTest::currentTestFailed()) return;
    QCOMPARE(QString::fromStdString(amounts::quantity_text(held() - before_)), change);
    // The fetched column hides the method of the same name, hence the explicit this.
    if (!average_cost.isEmpty()) QCOMPARE(this->average_cost(), average_cost);
    // The batch records the checkout sells from follow the balances.
    if (!batch.isEmpty()) {
      // The batch record is found by its number alone, while held() counts one location, so the
      // two agree only for a batch kept in a single location, as in these rows.
      const Json record = server_->store().read([&](const Json &doc) {
        for (const Json &b : doc["stock-batches"])
          if (json_text(b["batch_number"]) == batch_) return b;
        return Json();
      });
      QCOMPARE(amounts::or_zero(record["available_quantity"]), held());
    }
    // Every move leaves a line in the stock ledger.
    const Json ledger = send("GET", "inventory/stock/ledger?search=" + product_ + "&page_size=1000").json();
    QVERIFY(ledger["total"].get<long long>() > 0);
  }

  // The receipt dialog's location picker offers the tenant's location records of the branch, and
  // nothing else; a receipt at the picked one moves that location's stock.
  void receipt_at_a_picked_location_data() {
    // One row for each location a receipt is posted at; each code must also turn up in the picker.
    QTest::addColumn<QString>("code");
    QTest::newRow("main store") << u"MAIN-STORE"_s;
    QTest::newRow("back store") << u"BACK-STORE"_s;
    QTest::newRow("warehouse") << u"WH-LHR"_s;
    QTest::newRow("shop floor") << u"SHOP-FLOOR"_s;
  }
  void receipt_at_a_picked_location() {
    QFETCH(QString, code);
    const Json picker = send("GET", "lov/locations?branch_code=DEMO-MAIN&page_size=100").json();
    // One set is filled from the picker and one straight from the store. Comparing them whole
    // catches both a location offered wrongly and one left out.
    std::set<std::string> offered, records;
    std::string picked;
    for (const Json &item : picker["items"]) {
      // The picker's key is the location's reference, which is what a receipt sends, so each key
      // must lead to a stored record of the DEMO tenant.
      const auto record = server_->store().find("inventory/locations", "reference", json_text(item["key"]));
      QVERIFY2(record && json_text(record->value("tenant_code", Json(""))) == "DEMO", item.dump().c_str());
      QCOMPARE(item["code"], record->value("code", Json()));
      offered.insert(json_text(item["code"]));
      // Keeps the key exactly as the picker gave it, so the receipt below posts with the value the
      // dialog would use.
      if (item["code"] == code.toStdString()) picked = json_text(item["key"]);
    }
    server_->store().read([&](const Json &doc) {
      for (const Json &l : doc["inventory/locations"])
        if (l["tenant_code"] == "DEMO" && l["branch_code"] == "DEMO-MAIN")
          records.insert(json_text(l["code"]));
      return 0;
    });
    QCOMPARE(offered, records);
    // Fails here when the row's location was not offered, before an empty reference reaches the
    // receipt.
    QVERIFY(!picked.empty());
    // Another tenant sees only its own.
    const QString owner = server_->sign_in(demo::owner).access_token;
    // A key without a stored record becomes an empty object and an empty tenant, which fails the
    // comparison instead of reading a missing value.
    for (const Json &item : server_->send("GET", "lov/locations", Json(), owner).json()["items"])
      QCOMPARE(json_text(server_->store()
                             .find("inventory/locations", "reference", json_text(item["key"]))
                             .value_or(Json::object())
                             .value("tenant_code", Json(""))),
               std::string("QUICKMART"));

    product_ = "PRD-TEA";
    location_ = code.toStdString();
    // receive_at() marks the balance itself, so before_ is right for the comparison that follows.
    QCOMPARE(receive_at(product_, picked, "300.00").status, 200);
    QCOMPARE(QString::fromStdString(amounts::quantity_text(held() - before_)), u"8"_s);
  }
  void receipt_needs_a_location_of_the_business() {
    product_ = "PRD-TEA";
    // The second reference belongs to a real location, found by its code, so existing is not
    // enough for a location to be accepted. As receive_at() returns a refused draft unchanged, the
    // 422 shows here whichever step refuses.
    for (const std::string &nowhere : {std::string("rf44636fe0c2e2bce2009ab57"), location_ref("QM-STORE")})
      QCOMPARE(receive_at(product_, nowhere, "300.00").status, 422);
  }

  void stock_screen_members() {
    const Json rows = send("GET", "inventory/stock/balances?search=PRD-MILK").json();
    // Two rows, one for each batch of milk: the balances are listed by batch, not summed by
    // product.
    QCOMPARE(rows["total"], Json(2));
    // An absent member reads as null and so as empty text; the check then fails with the member's
    // name as its message.
    for (const Json &row : rows["items"])
      for (const char *member :
           {"company_code", "branch_code", "location", "product", "batch_number", "quantity", "average_cost"})
        QVERIFY2(!json_text(row.value(member, Json())).empty(), member);
  }

  void sale_beyond_stock_data() {
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<int>("status");
    // One more than the 42 held is the smallest quantity that must be refused.
    QTest::newRow("more than the product holds") << u"PRD-TEA"_s << u""_s << u"43"_s << 422;
    // The product holds 35 over both batches, so 11 would fit the product as a whole; the refusal
    // shows that the limit is applied to the batch named in the line.
    QTest::newRow("more than its batch holds") << u"PRD-MILK"_s << u"MILK-2601"_s << u"11"_s << 422;
    // The boundary itself is allowed: selling all 42 leaves exactly zero.
    QTest::newRow("all it holds") << u"PRD-TEA"_s << u""_s << u"42"_s << 200;
  }
  void sale_beyond_stock() {
    QFETCH(QString, product);
    QFETCH(QString, batch);
    QFETCH(QString, quantity);
    QFETCH(int, status);
    product_ = product.toStdString();
    location_ = "MAIN-STORE";
    batch_ = batch.toStdString();
    mark();
    // The status compared is that of the checkout, the last call in sell().
    const auto answer = sell(Json::array({sale_line(product_, quantity.toStdString(), batch_)}));
    QCOMPARE(answer.status, status);
    if (status == 422) {
      // The refusal has to name the product by its code, so the cashier can tell which line is
      // short.
      QVERIFY2(answer.body.find(product_) != std::string::npos, answer.body.c_str());
      // A refused sale must leave the balance untouched, with nothing taken in part.
      QCOMPARE(held(), before_);
    } else {
      QCOMPARE(held(), amounts::Micro(0));
    }
  }

  void negative_stock_when_the_product_allows_it() {
    // The flag is written straight into the store before the sale, for this server only; the next
    // test starts with the product as it was.
    server_->store().update("catalog/products", "code", "PRD-TEA",
                            [](Json &p) { p["allow_negative_stock"] = true; });
    product_ = "PRD-TEA";
    location_ = "MAIN-STORE";
    QCOMPARE(sell(Json::array({sale_line(product_, "50")})).status, 200);
    // 42 less 50 is -8 pieces, compared in micro units. The balance really goes below zero and is
    // not held at zero.
    QCOMPARE(held(), amounts::Micro(-8) * amounts::kMicro);
  }

  void serials_follow_the_documents() {
    const std::string serial = "X1-1001";
    // Reads the store anew on each call, so the same lambda shows the state after the sale and
    // again after the return.
    const auto status = [&] {
      return record_text(
          server_->store().find("stock-serials", "serial_number", serial)->value("status", Json()));
    };
    Json line = sale_line("PRD-PHONE", "1");
    // The line takes its product reference from the serial's own record, so the product sold and
    // the serial named always belong together.
    line["product_ref"] = json_text(
        server_->store().find("stock-serials", "serial_number", serial)->value("product_ref", Json()));
    line["serial_numbers"] = Json::array({serial});
    const Json sale = sold(sell(Json::array({line})));
    QCOMPARE(status(), u"SOLD"_s);
    // The return names the serial again in its line, beside the sale line it came from, so the
    // server knows which piece came back.
    QCOMPARE(return_posted({{"original_sale_ref", sale["reference"]},
                            {"company_ref", kCompany},
                            {"branch_ref", kBranch},
                            {"lines", Json::array({{{"sale_line_ref", sale["lines"][0]["reference"]},
                                                    {"quantity", "1"},
                                                    {"restock", true},
                                                    {"restock_location_ref", location_ref("MAIN-STORE")},
                                                    {"serial_numbers", Json::array({serial})}}})}})
                 .status,
             200);
    QCOMPARE(status(), u"AVAILABLE"_s);
  }

  // Opening cash plus the cash the sales kept (what was handed over less the change), plus cash put
  // in, less cash paid out.
  void expected_cash_data() {
    // Chooses the road: true opens, reads and closes through the simple counter, false through the
    // POS session calls. Both must reach the same kind of figure.
    QTest::addColumn<bool>("simple");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("payments");  // "method amount received" separated by ';'
    QTest::addColumn<QString>("paid_out");  // a cash movement out of the drawer
    QTest::addColumn<QString>("refunded");  // cash handed back for a return of the sale
    QTest::addColumn<QString>("expected");
    // The customer hands over 500.00 for 395.00 and gets 105.00 back, so the drawer gains 395.00:
    // 5000 + 395 = 5395.00.
    QTest::newRow("counter: cash sale, change given back")
        << true << u"5000"_s << u"CASH 395.00 500.00"_s << u""_s << u""_s << u"5395.00"_s;
    QTest::newRow("counter: card takes no cash")
        << true << u"5000"_s << u"CARD 395.00 395.00"_s << u""_s << u""_s << u"5000.00"_s;
    // Of the 100.00 handed over in cash 40.00 goes back as change, and the card part never reaches
    // the drawer: 1000 + 60 = 1060.00.
    QTest::newRow("session: split tender")
        << false << u"1000"_s << u"CASH 60.00 100.00;CARD 40.00 40.00"_s << u""_s << u""_s << u"1060.00"_s;
    // 2000 + 100 from the sale - 300 paid out = 1800.00.
    QTest::newRow("session: cash paid out")
        << false << u"2000"_s << u"CASH 100.00 100.00"_s << u"300.00"_s << u""_s << u"1800.00"_s;
    // 2000 + 100 from the sale - 40 refunded = 2060.00. The 40.00 matches the 0.4 of a 100.00
    // piece that the test returns.
    QTest::newRow("session: cash refunded")
        << false << u"2000"_s << u"CASH 100.00 100.00"_s << u""_s << u"40.00"_s << u"2060.00"_s;
  }
  void expected_cash() {
    QFETCH(bool, simple);
    QFETCH(QString, opening);
    QFETCH(QString, payments);
    QFETCH(QString, paid_out);
    QFETCH(QString, refunded);
    QFETCH(QString, expected);
    // A new terminal gets a session of its own, so the expected cash consists of this row's
    // opening and movements and nothing from T-01.
    const std::string on_terminal =
        json_text(send("POST", "simple/terminals", {{"terminal_name", "Till Nine"}}).json()["reference"]);
    const Json opened = send("POST", simple ? "simple/counter/open" : "pos-sessions/open",
                             {{"terminal_ref", on_terminal}, {"opening_cash", opening.toStdString()}})
                            .json();
    // The two roads name the session's reference differently in their answers; an empty value here
    // means that the opening failed.
    const std::string session = json_text(opened.value(simple ? "session_reference" : "reference", Json()));
    QVERIFY(!session.empty());
    Json paid = Json::array();
    amounts::Micro total = 0;
    // Each part is split at its blanks into method, amount applied and amount received, so all
    // three words must be present.
    for (const QString &p : payments.split(u';')) {
      const QStringList w = p.split(u' ');
      paid.push_back({{"payment_method_code", w[0].toStdString()},
                      {"amount", w[1].toStdString()},
                      {"received_amount", w[2].toStdString()}});
      total += *amounts::parse(Json(w[1].toStdString()));
    }
    Json line = sale_line("PRD-TEA", "1");
    // One piece is priced at the sum of the payments, 60.00 + 40.00 = 100.00 for the split tender,
    // so whatever the row pays settles the sale exactly.
    line["unit_price"] = amounts::text(total);
    // Session and terminal are both passed, since sell() would otherwise fall back to T-01.
    const auto completed = sell(Json::array({line}), paid, session, on_terminal);
    QCOMPARE(completed.status, 200);
    // The return is posted first, then a refund is created against it, then the refund is
    // processed; each step needs the reference from the one before.
    if (!refunded.isEmpty()) {
      const Json sale = sold(completed);
      // Returns 0.4 of the single piece, which at 100.00 is worth the 40.00 refunded below. The
      // session is named so that the return belongs to the drawer being counted.
      const Json back =
          return_posted({{"original_sale_ref", sale["reference"]},
                         {"company_ref", kCompany},
                         {"branch_ref", kBranch},
                         {"session_ref", session},
                         {"lines", Json::array({{{"sale_line_ref", sale["lines"][0]["reference"]},
                                                 {"quantity", "0.4"},
                                                 {"restock", true},
                                                 {"restock_location_ref", location_ref("MAIN-STORE")}}})}})
              .json();
      const SandboxReply refund =
          send("POST", "sales-returns/" + json_text(back["reference"]) + "/refund",
               {{"payment_method_ref", kCashMethod}, {"amount", refunded.toStdString()}});
      QCOMPARE(refund.status, 201);
      // The cash leaves the drawer when the refund is processed.
      QCOMPARE(send("POST", "refunds/" + json_text(refund.json()["reference"]) + "/process", Json::object())
                   .status,
               200);
    }
    if (!paid_out.isEmpty()) {
      // The movement is created and then posted as two calls, against the same session, so that
      // the payout lowers this drawer's expected cash.
      const Json out = send("POST", "cash-movements",
                            {{"company_ref", kCompany},
                             {"branch_ref", kBranch},
                             {"session_ref", session},
                             {"payment_account_ref", kCashAccount},
                             {"movement_type_ref", kPayout},
                             {"amount", paid_out.toStdString()},
                             {"description", "Courier"}})
                           .json();
      QCOMPARE(send("POST", "cash-movements/" + json_text(out["reference"]) + "/post", Json::object()).status,
               200);
    }
    Json closed;
    if (simple) {
      // The counter is asked while it is still open, so the running figure is checked as well as
      // the one given at closing.
      QCOMPARE(record_text(send("GET", "simple/counter?terminal_ref=" + on_terminal).json()["expected_cash"]),
               expected);
      closed = send("POST", "simple/counter/close",
                    {{"terminal_ref", on_terminal}, {"actual_cash", expected.toStdString()}})
                   .json();
    } else {
      // The counted cash sent is the row's own expected figure. The variance can be 0.00 only if
      // the server reached the same sum by itself.
      closed = send("POST", "pos-sessions/" + session + "/close", {{"actual_cash", expected.toStdString()}})
                   .json();
    }
    QCOMPARE(record_text(closed["expected_cash"]), expected);
    QCOMPARE(record_text(closed["variance"]), u"0.00"_s);
  }

  // Numbers come from the tenant's sequence (prefix, year, current value 126) and move it on.
  void numbers_from_document_sequences() {
    // The year is taken from the UTC clock text, as the first four characters, so the expected
    // numbers do not depend on the year the test runs in.
    const std::string year = utc_now_text().substr(0, 4);
    // Two orders in a row show that the sequence gives 127 and then 128, without repeating or
    // skipping a number.
    const Json first = approved_order("PRD-TEA", "1", "1");
    const Json second = approved_order("PRD-TEA", "1", "1");
    QCOMPARE(record_text(first["document_number"]), QString::fromStdString("DM-PO-" + year + "-00127"));
    QCOMPARE(record_text(second["document_number"]), QString::fromStdString("DM-PO-" + year + "-00128"));
    // The stored value is the last number given out, not the next one: after -00128 it stands at
    // 128.
    QCOMPARE(server_->store()
                 .find("admin/document-sequences", "code", "SEQ-DM-PO")
                 ->value("current_number", Json()),
             Json(128));
    // Invoices count in a sequence of their own, unaffected by the two orders, and their numbers
    // carry the month after the year.
    const Json sale = sell(Json::array({sale_line("PRD-TEA", "1")})).json();
    QCOMPARE(record_text(sale["invoice_no"]),
             QString::fromStdString("DM-INV-" + year + utc_now_text().substr(5, 2) + "-01843"));
  }

  // Records made through the API carry what their lists, forms and documents read.
  void record_members_data() {
    // Must be a key of the makers in record_members(), which build the record that the pointer is
    // applied to.
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("member");  // a JSON pointer
    QTest::addColumn<QString>("value");   // "*": any text that is not empty
    // The line is worth 100.00 before its discount of 10, so the discount members read 10.00 and
    // the net 90.00.
    QTest::newRow("sale: discount of the lines") << u"sale"_s << u"/line_discount"_s << u"10.00"_s;
    QTest::newRow("sale: discount the receipt prints") << u"sale"_s << u"/total_discount"_s << u"10.00"_s;
    QTest::newRow("sale: net after the discount") << u"sale"_s << u"/net_amount"_s << u"90.00"_s;
    QTest::newRow("sale: time of sale") << u"sale"_s << u"/sale_at"_s << u"*"_s;
    QTest::newRow("receipt line: product")
        << u"receipt"_s << u"/lines/0/product_reference"_s << u"r3f7571d7f56345c06f74125c"_s;
    QTest::newRow("receipt line: unit")
        << u"receipt"_s << u"/lines/0/unit_reference"_s << QString::fromLatin1(kPieces);
    QTest::newRow("supplier invoice: date") << u"invoice"_s << u"/invoice_date"_s << u"2026-12-01"_s;
    // The invoice bills the 8 accepted pieces at 300, which makes 2400.00; the 2 rejected ones are
    // not invoiced.
    QTest::newRow("supplier invoice: net payable") << u"invoice"_s << u"/net_payable"_s << u"2400.00"_s;
    QTest::newRow("supplier payment: supplier")
        << u"payment"_s << u"/supplier"_s << u"SUP-0001 — Karachi Foods Distribution"_s;
    QTest::newRow("petty-cash count: number") << u"count"_s << u"/reconciliation_number"_s << u"*"_s;
    QTest::newRow("petty-cash count: counted") << u"count"_s << u"/counted_balance"_s << u"7600.00"_s;
    // A count of 7600.00 that is 50.50 short means a book balance of 7650.50. Short and excess are
    // separate members, and the one that does not apply reads 0.00.
    QTest::newRow("petty-cash count: short") << u"count"_s << u"/short_amount"_s << u"50.50"_s;
    QTest::newRow("petty-cash count: excess") << u"count"_s << u"/excess_amount"_s << u"0.00"_s;
    QTest::newRow("cash in: date") << u"cash in"_s << u"/transaction_at"_s << u"*"_s;
    QTest::newRow("product from the editor: category column")
        << u"product"_s << u"/category"_s << u"Beverages"_s;
    QTest::newRow("product from the editor: category pair")
        << u"product"_s << u"/category_display"_s << u"BEV — Beverages"_s;
    QTest::newRow("imported product: category pair")
        << u"imported"_s << u"/category_display"_s << u"BEV — Beverages"_s;
    QTest::newRow("imported product: base unit") << u"imported"_s << u"/base_unit/reference"_s << u"*"_s;
    QTest::newRow("imported product: purchase price")
        << u"imported"_s << u"/default_purchase_price"_s << u"380.00"_s;
    QTest::newRow("account list: the account's code") << u"account item"_s << u"/code"_s << u"CASH-MAIN"_s;
    QTest::newRow("user list: found by user name") << u"user item"_s << u"/code"_s << u"USR-0004"_s;
  }
  void record_members() {
    QFETCH(QString, record);
    QFETCH(QString, member);
    QFETCH(QString, value);
    // Each maker returns the JSON to inspect and cannot use the QtTest macros, which return
    // without a value. A failed step therefore hands back whatever it got, and the missing member
    // is reported further down.
    const std::map<QString, std::function<Json()>> makers = {
        {u"sale"_s,
         [this] {
           Json line = sale_line("PRD-TEA", "1");
           line["discount_amount"] = "10";
           return sell(Json::array({line})).json();
         }},
        {u"receipt"_s, [this] { return receive("PRD-TEA", "MAIN-STORE", "300.00").json(); }},
        {u"invoice"_s,
         [this] {
           // An invoice line refers to a posted receipt's line, so the goods are received first.
           const Json grn = receive("PRD-TEA", "MAIN-STORE", "300.00").json();
           return send("POST", "payables/invoices",
                       {{"supplier_invoice_number", "KFD-1"},
                        {"supplier_invoice_date", "2026-12-01"},
                        {"supplier_ref", kSupplier},
                        {"grn_refs", Json::array({grn["reference"]})},
                        {"lines", Json::array({{{"grn_line_ref", grn["lines"][0]["reference"]},
                                                {"quantity", "8"},
                                                {"rate", "300"}}})}})
               .json();
         }},
        {u"payment"_s,
         [this] {
           return send("POST", "payables/payments",
                       {{"supplier_ref", kSupplier},
                        {"payment_method_code", "CASH"},
                        {"total_payment_amount", "100"}})
               .json();
         }},
        {u"count"_s,
         [this] {
           return send("POST", std::string("petty-cash/") + kPettyAccount + "/reconcile",
                       {{"actual_balance", "7600"}})
               .json();
         }},
        {u"cash in"_s,
         [this] {
           return send("POST", "cash-movements",
                       {{"company_ref", kCompany},
                        {"branch_ref", kBranch},
                        {"payment_account_ref", kCashAccount},
                        {"movement_type_ref", "rb4cbea1e21af5ddbe6966523"},
                        {"amount", "100"},
                        {"description", "Float"}})
               .json();
         }},
        {u"product"_s,
         [this] {
           const Json made = send("POST", "catalog/products",
                                  {{"name", "Mint Tea"},
                                   {"base_unit_ref", kPieces},
                                   {"category_ref", ref_of("catalog/categories", "code", "BEV")}})
                                 .json();
           // The row as the product list shows it is what matters here, so the new product is
           // searched for by name. When the search finds nothing, the creation's answer stands in
           // and appears in the failure message.
           const Json list = send("GET", "catalog/products?search=Mint%20Tea").json();
           return list["items"].empty() ? made : list["items"][0];
         }},
        {u"imported"_s,
         [this] {
           const auto done = send("POST", "catalog/imports/products/commit",
                                  {{"rows", Json::array({{{"code", "PRD-9001"},
                                                          {"name", "Imported Tea"},
                                                          {"category_code", "BEV"},
                                                          {"unit_code", "PCS"},
                                                          {"sales_price", "450.00"},
                                                          {"cost_price", "380.00"}}})}});
           // Wraps the refusal's body, so that the failed check below prints the server's reason.
           if (done.status != 200) return Json{{"answer", done.body}};
           // Read from the store, because the rows check the product that the import created and
           // not the import's own answer.
           return *server_->store().find("catalog/products", "code", "PRD-9001");
         }},
        {u"account item"_s,
         [this] {
           const Json items = send("GET", "lov/payment_accounts?search=Main%20store%20cash").json()["items"];
           return items.empty() ? Json() : items[0];
         }},
        {u"user item"_s,
         [this] {
           const Json items = send("GET", "lov/users?search=akhan").json()["items"];
           // The search must find exactly one user. Otherwise the number found is returned in
           // place of an item, the member is missing, and the message tells how many there were.
           return items.size() == 1 ? items[0] : Json{{"found", items.size()}};
         }},
    };
    const Json made = makers.at(record)();
    const Json::json_pointer at(member.toStdString());
    // Asked before the value is read, since the pointer may lead to a member that is not there.
    // The message is cut to 600 characters to stay readable.
    QVERIFY2(made.contains(at), made.dump().substr(0, 600).c_str());
    // The star is for values that change from run to run or are given by the server, such as times
    // and references, where only their presence can be checked.
    if (value == u"*"_s)
      QVERIFY2(!record_text(made[at]).isEmpty(), made.dump().substr(0, 600).c_str());
    else
      QCOMPARE(record_text(made[at]), value);
  }
};

// The slots of a Q_OBJECT class declared in a .cpp file are found through the generated .moc,
// which is therefore included at the end, once the class is complete.
POS_TEST_GUILESS_MAIN(TestPostingEffects)
}  // namespace test_posting_effects
#include "test_posting_effects.moc"
