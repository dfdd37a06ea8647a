// Every cancel, reverse and void undoes exactly what its posting did: each figure the posting touched
// (stock and average cost by location and batch, serials, accounts and the payment register, customer
// balances, a return's refundable balance, a session's expected cash) reads as before it. And the
// cash figures each screen reads come from the records: sessions, transfers, settlements, expenses and
// the register's running balance.
#include "support/demo_refs.h"
#include "support/signed_in_server.h"
#include "support/test_main.h"

#include "sandbox_amounts.h"

#include <QTest>

#include <functional>
#include <map>

namespace test_reversals {

using namespace Qt::StringLiterals;
using test_support::record_text;

namespace {

using namespace demo_refs;

// Its default payment account is the bank account: expense_pays_from_an_account sends no account
// and expects the bank balance to fall.
constexpr const char *kUtilities = "rf9e107aa6c765904a1e979cd";  // expense category

using Figures = std::map<std::string, std::string>;

// The figures that differ between two snapshots, for a failure message.
std::string changed_figures(const Figures &before, const Figures &after) {
  // Yields one line per difference, such as "account CASH-MAIN: 48250.00 -> 48850.00". Two equal
  // snapshots yield an empty string.
  std::string out;
  // This pass walks the later snapshot, so it finds figures that are new or changed. One that
  // vanished has no entry here and is left to the second pass.
  for (const auto &[key, value] : after) {
    const auto was = before.find(key);
    if (was == before.end())
      out += key + ": (none) -> " + value + "\n";
    else if (was->second != value)
      out += key + ": " + was->second + " -> " + value + "\n";
  }
  // Catches figures present only before the posting, for instance a stock row that figures()
  // leaves out once its quantity is zero.
  for (const auto &[key, value] : before)
    if (!after.count(key)) out += key + ": " + value + " -> (none)\n";
  return out;
}

}  // namespace

// The tests talk to a substitute server over its routes and look into its store directly only to
// take snapshots or to tamper with a record. QtTest runs init and cleanup around each test
// function and each data row, and the expected amounts count on that: several tests start from a
// CASH-MAIN balance of 48250.00.
class TestReversals : public QObject, test_support::SignedInServer {
  Q_OBJECT

  std::string terminal(const std::string &code = "T-01") {
    return ref_of("pos-terminals", "terminal_code", code);
  }
  // The default is the open session of T-01. The tests also use SES-0002, which belongs to another
  // terminal, and SES-0000, which is closed.
  std::string session(const std::string &number = "SES-0001") {
    return ref_of("pos-sessions", "session_no", number);
  }

  // Every figure a posting may touch, of the demo tenant, as the store holds it.
  Figures figures() {
    // The whole snapshot is built within one read call from a single document, so its figures
    // belong together. Values are kept as text under readable keys, which lets two snapshots be
    // compared with == and printed by changed_figures.
    return server_->store().read([](const Json &doc) {
      Figures f;
      // Visits the rows of one collection that belong to the tenant DEMO. A missing collection, an
      // entry that is not an object and a row without a tenant code are skipped rather than
      // failing.
      const auto each = [&](const char *key, const std::function<void(const Json &)> &visit) {
        if (doc.contains(key) && doc[key].is_array())
          for (const Json &r : doc[key])
            if (r.is_object() && json_text(r.value("tenant_code", Json(""))) == "DEMO") visit(r);
      };
      // A missing field reads as empty text, so a field that appears or disappears between two
      // snapshots shows up as a changed figure instead of throwing.
      const auto text = [](const Json &r, const char *key) { return json_text(r.value(key, Json(""))); };
      // The average cost is part of the value, so an undo that restores the quantity but leaves a
      // wrong average is still caught. Without a batch or variant the key keeps its blanks, as in
      // "stock PRD-TEA @MAIN-STORE batch  variant ", and
      // cancelled_receipt_restores_the_average_cost looks it up in exactly that form.
      each("inventory/stock/balances", [&](const Json &r) {
        // A row an undo emptied reads as one never made.
        if (amounts::or_zero(r.value("quantity", Json("0"))) != 0)
          f["stock " + text(r, "product_code") + " @" + text(r, "location_code") + " batch " +
            text(r, "batch_number") + " variant " + text(r, "variant_reference")] =
              text(r, "quantity") + " at " + text(r, "average_cost");
      });
      // The quantity is parsed and written out again, so only its amount counts and not how the
      // record spells it. The non-zero test also proves that the field exists, which operator[] on
      // a const Json requires.
      each("stock-batches", [&](const Json &r) {
        if (amounts::or_zero(r.value("available_quantity", Json("0"))) != 0)
          f["batch " + text(r, "product_ref") + " " + text(r, "batch_number") + " @" +
            text(r, "location_code")] = amounts::quantity_text(amounts::or_zero(r["available_quantity"]));
      });
      // Cancelled serials are left out: a serial that a posting created and its undo cancelled
      // must read like one that never existed.
      each("stock-serials", [&](const Json &r) {
        if (text(r, "status") != "CANCELLED") f["serial " + text(r, "serial_number")] = text(r, "status");
      });
      // Net of the posted register rows by account reference. It has to be filled before the
      // accounts are visited below, and an account without posted rows reads as zero because the
      // map creates its entry on first use.
      std::map<std::string, amounts::Micro> registered;
      // Rows with another status add nothing. IN counts as plus and any other direction as minus,
      // so a posted 600.00 IN followed by a posted 600.00 OUT nets to zero.
      each("payment-register", [&](const Json &r) {
        if (text(r, "status") == "POSTED")
          registered[text(r, "payment_account_reference")] +=
              (text(r, "direction") == "IN" ? 1 : -1) * amounts::or_zero(r.value("amount", Json("0")));
      });
      // Two figures per account: the balance stored on the account and the sum of its register
      // rows. An undo that corrects one and forgets the other leaves a difference.
      each("payment-accounts", [&](const Json &r) {
        f["account " + text(r, "account_code")] = text(r, "current_operational_balance");
        f["register " + text(r, "account_code")] = amounts::text(registered[text(r, "reference")]);
      });
      each("customers", [&](const Json &r) {
        f["customer " + text(r, "customer_code")] = text(r, "current_outstanding");
      });
      // Cash in and cash out are recorded beside the expected cash. If undoing a cash-in of 600.00
      // raised cash out by 600.00, the expected cash could look right while the two totals stayed
      // inflated.
      each("pos-sessions", [&](const Json &r) {
        f["session " + text(r, "session_no")] =
            text(r, "expected_cash") + " in " + text(r, "cash_in") + " out " + text(r, "cash_out");
      });
      // Both sides of a refund are kept, so cancelling one has to raise the refundable balance and
      // lower the refunded amount again.
      each("sales-returns", [&](const Json &r) {
        f["return " + text(r, "return_no")] =
            text(r, "refundable_balance") + " refunded " + text(r, "refunded_amount");
      });
      each("payables/invoices", [&](const Json &r) {
        f["payable " + text(r, "document_number")] = text(r, "outstanding_amount");
      });
      return f;
    });
  }

  // ---- documents ----
  Json draft_sale(const Json &lines, const std::string &on_terminal, const std::string &in_session) {
    // Answers the body whatever the status, so a caller can also read the "detail" of a refusal,
    // as session_closes_once_and_stays_closed does.
    return send("POST", "sales",
                {{"terminal_ref", on_terminal}, {"session_ref", in_session}, {"lines", lines}})
        .json();
  }
  // A sale completed in T-01's open session, paid in cash; the completed sale.
  Json sold(const Json &lines) {
    // The sale is created first because the server works out its net amount, and the cash payment
    // added next has to match that amount before checkout.
    const Json sale = draft_sale(lines, terminal(), session());
    const std::string path = "sales/" + json_text(sale["reference"]);
    send("PATCH", path,
         {{"payments", Json::array({{{"payment_method_code", "CASH"}, {"amount", sale["net_amount"]}}})}});
    const auto done = send("POST", path + "/checkout", Json::object());
    // QCOMPARE returns from the enclosing function without a value when it fails, which does not
    // compile in a function that returns Json. The lambda takes that return, so a failure is
    // recorded but the code runs on; callers that must stop check QTest::currentTestFailed().
    [&] { QCOMPARE(done.status, 200); }();
    // Read again after checkout, so the caller gets the sale as completed, with the line
    // references that returns need, and not the earlier draft.
    return send("GET", path).json();
  }
  // A goods receipt of 8 of the product at `cost` into the location, saved as a draft; its reference.
  std::string receipt_draft(const std::string &product, const std::string &location, const std::string &cost,
                            const std::string &batch = std::string()) {
    // The receipt hangs on a purchase order, so one is made first and taken through submit and
    // approve before its open lines are asked for.
    const Json order = send("POST", "purchasing/purchase-orders",
                            {{"supplier_ref", kSupplier},
                             {"company_ref", kCompany},
                             {"branch_ref", kBranch},
                             {"lines", Json::array({{{"product_ref", product_ref(product)},
                                                     {"unit_ref", kPieces},
                                                     {"ordered_quantity", "8"},
                                                     {"unit_rate", cost}}})}})
                           .json();
    const std::string path = "purchasing/purchase-orders/" + json_text(order["reference"]);
    for (const char *step : {"/submit", "/approve"}) send("POST", path + step, Json::object());
    // The receipt line has to name the order line it fulfils, and that reference is taken from the
    // order's open lines. The order has one line, hence index 0.
    const Json open = send("GET", path + "/open-lines").json();
    // The 8 pieces ordered are received and accepted in full: accepted 8 plus rejected 0 equals
    // received 8.
    Json line{{"po_line_ref", open["items"][0]["reference"]},
              {"current_received_quantity", "8"},
              {"accepted_quantity", "8"},
              {"rejected_quantity", "0"},
              {"unit_cost", cost}};
    // Batch and expiry go together and are sent only when the caller names a batch; for PRD-TEA
    // the fields are left out entirely.
    if (!batch.empty()) {
      line["batch_number"] = batch;
      line["expiry_date"] = "2027-03-01";
    }
    // Submitted and approved: what is left is its posting.
    const std::string receipt = json_text(send("POST", "purchasing/goods-receipts",
                                               {{"po_ref", order["reference"]},
                                                {"receiving_location_ref", location_ref(location)},
                                                {"lines", Json::array({line})}})
                                              .json()["reference"]);
    for (const char *step : {"/submit", "/approve"})
      send("POST", "purchasing/goods-receipts/" + receipt + step, Json::object());
    return receipt;
  }
  // Sends back the given quantity of the sale's first line and posts the return, which is what
  // makes its balance refundable.
  Json posted_return(const Json &sale, const std::string &quantity) {
    const Json made = send("POST", "sales-returns",
                           {{"original_sale_ref", sale["reference"]},
                            {"company_ref", kCompany},
                            {"branch_ref", kBranch},
                            {"session_ref", session()},
                            {"lines", Json::array({{{"sale_line_ref", sale["lines"][0]["reference"]},
                                                    {"quantity", quantity},
                                                    {"restock", true},
                                                    {"restock_location_ref", location_ref("BACK-STORE")}}})}})
                          .json();
    send("POST", "sales-returns/" + json_text(made["reference"]) + "/post", Json::object());
    // This is the return as first saved, from before the posting, so its status and balances are
    // out of date. Use it for the reference only.
    return made;
  }
  // Saves a cash movement as a draft: kFloat brings cash in, kPayout takes it out. An empty result
  // means that the server refused it, which movement_names_an_open_session_or_none relies on.
  std::string movement(const char *type, const std::string &amount, const std::string &in_session) {
    Json body{{"company_ref", kCompany},   {"branch_ref", kBranch}, {"payment_account_ref", kCashAccount},
              {"movement_type_ref", type}, {"amount", amount},      {"description", "Till top-up"}};
    // Without a session the field is omitted, not sent empty; such a movement changes the account
    // but names no session.
    if (!in_session.empty()) body["session_ref"] = in_session;
    const auto made = send("POST", "cash-movements", body);
    return made.status == 201 ? json_text(made.json()["reference"]) : std::string();
  }
  // Creates a document and takes it through submit and approve. The answers are not checked here,
  // so a refused step shows only when the caller pays or posts the document.
  std::string approved(const std::string &path, const Json &body) {
    const std::string ref = json_text(send("POST", path, body).json()["reference"]);
    send("POST", path + "/" + ref + "/submit", Json::object());
    send("POST", path + "/" + ref + "/approve", Json::object());
    return ref;
  }

  // Each scenario prepares what its document needs and answers the posting and its undoing.
  struct Scenario {
    // Runs first, and between the first two snapshots, so whatever it changes counts as the effect
    // of the posting.
    std::function<void()> post;
    // Needs post to have run, since in some scenarios the reference it uses is written there.
    std::function<void()> undo;
  };
  // The code in a branch outside the two lambdas runs at once, before the first snapshot, so
  // preparation is not counted as part of the posting. A new document needs a branch here and its
  // name in undoing_gives_back_every_figure_data.
  Scenario scenario(const QString &name) {
    // A failing QVERIFY2 leaves only this lambda, not the scenario or the test. The test therefore
    // asks QTest::currentTestFailed() after each stage. The returned lambdas hold a copy of ok, so
    // it stays usable after scenario() has returned.
    const auto ok = [this](const std::string &path, const Json &body = Json::object()) {
      const auto answer = send("POST", path, body);
      QVERIFY2(answer.status == 200 || answer.status == 201, (path + " " + answer.body).c_str());
    };
    if (name == u"sale void") {
      // The sale does not exist until post runs. Both lambdas copy the pointer and so share one
      // string: post fills in the reference and undo reads it.
      auto ref = std::make_shared<std::string>();
      // Creation and checkout both belong to the posting. The sale mixes two batches of milk with
      // tea that names no batch, so one void has to put back the 10 and the 2 to the right batches
      // as well as the 3 tea.
      return {[=, this] {
                *ref = json_text(sold(Json::array({sale_line("PRD-MILK", "10", "MILK-2601"),
                                                   sale_line("PRD-MILK", "2", "MILK-2602"),
                                                   sale_line("PRD-TEA", "3")}))["reference"]);
              },
              [=] { ok("sales/" + *ref + "/void"); }};
    }
    if (name == u"credit sale void") {
      auto ref = std::make_shared<std::string>();
      return {[=, this] {
                Json sale = draft_sale(Json::array({sale_line("PRD-TEA", "4")}), terminal(), session());
                const std::string path = "sales/" + json_text(sale["reference"]);
                // Paid partly in cash and partly on credit, so the void has to correct the
                // customer's outstanding balance as well as the cash.
                send("PATCH", path,
                     {{"customer_ref", "rf12900c1d81c59173ff6e72a"},  // CUS-0002, credit up to 50000.00
                      {"payments", Json::array({{{"payment_method_code", "CASH"}, {"amount", "100.00"}}})},
                      {"credit_amount", "300.00"}});
                // On failure this returns before the reference is stored, and the test then stops
                // before undo would use an empty one.
                QCOMPARE(send("POST", path + "/checkout", Json::object()).status, 200);
                *ref = json_text(sale["reference"]);
              },
              [=] { ok("sales/" + *ref + "/void"); }};
    }
    // The cost of 300.00 differs from the 324.00 at which the tea is held, so posting moves the
    // average cost and the cancel has to restore it, not just the quantity.
    if (name == u"goods receipt cancel") {
      const std::string ref = receipt_draft("PRD-TEA", "MAIN-STORE", "300.00");
      const std::string path = "purchasing/goods-receipts/" + ref;
      return {[=] { ok(path + "/post"); }, [=] { ok(path + "/cancel", {{"reason", "Wrong supplier"}}); }};
    }
    // MILK-2602 is also sold from in the sale void scenario, so the receipt adds to a batch that
    // exists already. The cancel must take out its 8 pieces and leave the rest of the batch.
    if (name == u"goods receipt of a batch cancel") {
      const std::string ref = receipt_draft("PRD-MILK", "MAIN-STORE", "310.00", "MILK-2602");
      const std::string path = "purchasing/goods-receipts/" + ref;
      return {[=] { ok(path + "/post"); }, [=] { ok(path + "/cancel", {{"reason", "Wrong supplier"}}); }};
    }
    // The unit cost of 100 lies far below the 324.00 at which tea is held in this location, so an
    // average cost left unrestored would be plain to see.
    if (name == u"opening stock cancel") {
      const std::string ref = json_text(send("POST", "inventory/opening-stock",
                                             {{"company_ref", kCompany},
                                              {"branch_ref", kBranch},
                                              {"location_ref", location_ref("MAIN-STORE")},
                                              {"transaction_date", "2026-01-02"},
                                              {"lines", Json::array({{{"product_ref", product_ref("PRD-TEA")},
                                                                      {"unit_ref", kPieces},
                                                                      {"quantity", "10"},
                                                                      {"unit_cost", "100"}}})}})
                                            .json()["reference"]);
      const std::string path = "inventory/opening-stock/" + ref + "/";
      send("POST", path + "submit", Json::object());
      send("POST", path + "approve", Json::object());
      return {[=] { ok(path + "post"); }, [=] { ok(path + "cancel", {{"reason", "Counted twice"}}); }};
    }
    if (name == u"purchase return cancel") {
      // A purchase return needs a posted receipt, so the receipt is posted during preparation. The
      // first snapshot thus already holds its 8 pieces, and only the 3 sent back move between
      // posting and cancel.
      const std::string grn = receipt_draft("PRD-TEA", "MAIN-STORE", "300.00");
      ok("purchasing/goods-receipts/" + grn + "/post");
      const Json detail = send("GET", "purchasing/goods-receipts/" + grn).json();
      const std::string ref =
          json_text(send("POST", "purchasing/purchase-returns",
                         {{"grn_ref", grn},
                          {"return_location_ref", location_ref("MAIN-STORE")},
                          {"lines", Json::array({{{"grn_line_ref", detail["lines"][0]["reference"]},
                                                  {"return_quantity", "3"}}})}})
                        .json()["reference"]);
      const std::string path = "purchasing/purchase-returns/" + ref;
      // These steps go through ok, so a refused one marks the test as failed and it ends before
      // the first snapshot.
      for (const char *step : {"/submit", "/approve"}) ok(path + step);
      return {[=] { ok(path + "/post"); }, [=] { ok(path + "/cancel", {{"reason", "Kept after all"}}); }};
    }
    if (name == u"sales return cancel") {
      // The tea is sold from MAIN-STORE but restocked into BACK-STORE, so cancelling the return
      // has to take the piece out of the location it went back to, not the one it was sold from.
      const Json sale = sold(Json::array({sale_line("PRD-TEA", "2")}));
      const std::string ref =
          json_text(send("POST", "sales-returns",
                         {{"original_sale_ref", sale["reference"]},
                          {"company_ref", kCompany},
                          {"branch_ref", kBranch},
                          {"lines", Json::array({{{"sale_line_ref", sale["lines"][0]["reference"]},
                                                  {"quantity", "1"},
                                                  {"restock", true},
                                                  {"restock_location_ref", location_ref("BACK-STORE")}}})}})
                        .json()["reference"]);
      return {[=] { ok("sales-returns/" + ref + "/post"); }, [=] { ok("sales-returns/" + ref + "/cancel"); }};
    }
    if (name == u"refund cancel") {
      // Sale and return are finished here, before the first snapshot, which leaves only the refund
      // itself to be measured.
      const Json back = posted_return(sold(Json::array({sale_line("PRD-TEA", "2")})), "2");
      auto ref = std::make_shared<std::string>();
      return {[=, this] {
                // The refund is saved and then processed, and it is processing that takes it from
                // the balance. Its 150.00 has to come back to the return when it is cancelled.
                const auto paid = send("POST", "sales-returns/" + json_text(back["reference"]) + "/refund",
                                       {{"payment_method_ref", kCashMethod}, {"amount", "150.00"}});
                QCOMPARE(paid.status, 201);
                *ref = json_text(paid.json()["reference"]);
                ok("refunds/" + *ref + "/process");
              },
              [=] {
                ok("refunds/" + *ref + "/cancel", {{"reason", "Customer kept it"}});
              }};
    }
    if (name == u"cash in reverse" || name == u"cash out reverse") {
      // Both names share this branch and differ only in the movement type. Naming the session
      // makes the reversal answer for the session's cash figures as well as the account.
      const std::string ref = movement(name == u"cash in reverse" ? kFloat : kPayout, "600.00", session());
      const std::string path = "cash-movements/" + ref;
      return {[=] { ok(path + "/post"); }, [=] { ok(path + "/reverse", {{"reason", "Entered twice"}}); }};
    }
    if (name == u"expense reverse") {
      // This expense carries a withholding of 100, unlike those in expense_pays_from_an_account,
      // so the undo is also checked with one present.
      const std::string ref = approved("expenses", {{"company_ref", kCompany},
                                                    {"branch_ref", kBranch},
                                                    {"category_ref", kUtilities},
                                                    {"description", "Water bill"},
                                                    {"gross_amount", 2500.75},
                                                    {"tax_amount", 0},
                                                    {"withholding_amount", 100}});
      return {[=] { ok("expenses/" + ref + "/pay"); },
              [=] {
                ok("expenses/" + ref + "/reverse", {{"reason", "Paid twice"}});
              }};
    }
    if (name == u"transfer reverse") {
      // One posting moves two accounts, and the reversal must restore both. The 20000 stays below
      // the 48250.00 in the drawer, because a larger transfer is refused when posted.
      const std::string ref = approved("payment-transfers", {{"from_account_ref", kCashAccount},
                                                             {"to_account_ref", kBankAccount},
                                                             {"amount", 20000},
                                                             {"description", "Deposit"}});
      return {[=] { ok("payment-transfers/" + ref + "/post"); },
              [=] {
                ok("payment-transfers/" + ref + "/reverse", {{"reason", "Bounced"}});
              }};
    }
    if (name == u"supplier payment cancel") {
      // Only 1500.00 of the 2000.00 is allocated, which leaves 500.00 on no invoice. An undo that
      // used one amount for both the cash account and the invoice would therefore show.
      const std::string ref = json_text(
          send("POST", "payables/payments",
               {{"supplier_ref", kSupplier},
                {"payment_method_code", "CASH"},
                {"cash_bank_account_reference", kCashAccount},
                {"total_payment_amount", "2000.00"},
                {"allocations", Json::array({{{"invoice_ref", "ree5d927c4e3f4c7326849444"},  // DM-SINV-00001
                                              {"allocated_amount", "1500.00"}}})}})
              .json()["reference"]);
      for (const char *step : {"/submit", "/approve"}) ok("payables/payments/" + ref + step);
      return {[=] { ok("payables/payments/" + ref + "/post"); },
              [=] {
                ok("payables/payments/" + ref + "/cancel", {{"reason", "Bounced"}});
              }};
    }
    // A name that matches no branch gives two empty functions, which the test rejects before
    // calling them.
    return {};
  }

  Json account(const std::string &ref) { return send("GET", "payment-accounts/" + ref).json(); }

 private Q_SLOTS:
  void init() { QVERIFY(start_signed_in()); }
  void cleanup() { stop(); }

  void undoing_gives_back_every_figure_data() {
    QTest::addColumn<QString>("document");
    // These texts double as keys for scenario() and have to match its branches letter for letter;
    // a misspelt one fails at the check for empty functions.
    for (const char *name :
         {"sale void", "credit sale void", "goods receipt cancel", "goods receipt of a batch cancel",
          "opening stock cancel", "purchase return cancel", "sales return cancel", "refund cancel",
          "cash in reverse", "cash out reverse", "expense reverse", "transfer reverse",
          "supplier payment cancel"})
      QTest::newRow(name) << QString::fromUtf8(name);
  }
  void undoing_gives_back_every_figure() {
    QFETCH(QString, document);
    const Scenario s = scenario(document);
    // A failed check inside scenario() does not end this function by itself, so it is asked for
    // here, and again after post and after undo.
    if (QTest::currentTestFailed()) return;
    QVERIFY(s.post && s.undo);
    // Taken after the preparation and right before the posting: this is the state the undo has to
    // reach.
    const Figures before = figures();
    s.post();
    if (QTest::currentTestFailed()) return;
    const Figures posted = figures();
    // Without this check, a posting that did nothing would let the comparison at the end pass
    // without testing anything.
    QVERIFY2(posted != before, "the posting moved nothing");
    s.undo();
    if (QTest::currentTestFailed()) return;
    const Figures after = figures();
    QVERIFY2(after == before, changed_figures(before, after).c_str());
  }

  // A reversal gives back what was posted, not what the record says by then.
  void undoing_follows_the_posting_not_the_record() {
    const std::string ref = movement(kFloat, "6000.00", session());
    QCOMPARE(send("POST", "cash-movements/" + ref + "/post", Json::object()).status, 200);
    // Changes the stored amount behind the server's back. A reversal that trusted the record would
    // now take out 100000.00 instead of 6000.00.
    server_->store().update("cash-movements", "reference", ref, [](Json &m) { m["amount"] = "100000.00"; });
    QCOMPARE(send("POST", "cash-movements/" + ref + "/reverse", {{"reason", "Wrong amount"}}).status, 200);
    // 48250.00 + 6000.00 - 6000.00 is 48250.00 again. Reversing by the altered amount would give
    // -45750.00.
    QCOMPARE(QString::fromStdString(figures()["account CASH-MAIN"]), u"48250.00"_s);

    const Json sale = sold(Json::array({sale_line("PRD-TEA", "2")}));
    // Measured after the sale, so the void is expected to add exactly the 2 pieces sold, whatever
    // the altered stock_taken entry says.
    const amounts::Micro held = stock_held("PRD-TEA", "MAIN-STORE");
    server_->store().update("sales", "reference", json_text(sale["reference"]),
                            [](Json &s) { s["lines"][0]["stock_taken"][0]["quantity"] = "-1000"; });
    QCOMPARE(send("POST", "sales/" + json_text(sale["reference"]) + "/void", Json::object()).status, 200);
    QCOMPARE(stock_held("PRD-TEA", "MAIN-STORE"), held + 2 * amounts::kMicro);
  }

  // A posted movement is posted once: it cannot be sent back to a step before, nor its amount rewritten.
  void posted_movement_is_not_edited() {
    const std::string ref = movement(kFloat, "6000.00", "");
    const std::string path = "cash-movements/" + ref;
    // The status in a PUT on a draft is ignored, not refused: the movement stays a draft and moves
    // only through its own steps, such as /post.
    QCOMPARE(send("PUT", path, {{"status", "POSTED"}}).json()["status"], Json("DRAFT"));
    QCOMPARE(send("POST", path + "/post", Json::object()).status, 200);
    // Once posted, the movement refuses edits to status and amount, and a second posting, with
    // 409.
    QCOMPARE(send("PUT", path, {{"status", "APPROVED"}}).status, 409);
    QCOMPARE(send("PUT", path, {{"amount", "100000.00"}}).status, 409);
    QCOMPARE(send("POST", path + "/post", Json::object()).status, 409);
    // 48250.00 + 6000.00 is 54250.00, so the amount was counted once and at its original value.
    QCOMPARE(record_text(account(kCashAccount)["current_operational_balance"]), u"54250.00"_s);
  }

  // The receipt's cost comes back out of the average: 42 at 324.00 and 8 at 300.00 blend to 320.16.
  void cancelled_receipt_restores_the_average_cost() {
    const std::string ref = receipt_draft("PRD-TEA", "MAIN-STORE", "300.00");
    // Reads quantity and average cost from a fresh snapshot on each call. The key has two blanks
    // after "batch" because the batch number is empty; a missing row would read as empty text.
    const auto average = [&] {
      return QString::fromStdString(figures()["stock PRD-TEA @MAIN-STORE batch  variant "]);
    };
    const QString before = average();
    QCOMPARE(send("POST", "purchasing/goods-receipts/" + ref + "/post", Json::object()).status, 200);
    // (42 x 324.00 + 8 x 300.00) / 50 = 16008.00 / 50 = 320.16.
    QCOMPARE(average(), u"50 at 320.16"_s);
    // A sale in between leaves the average alone; the receipt's cost still comes back out.
    sold(Json::array({sale_line("PRD-TEA", "5")}));
    QCOMPARE(
        send("POST", "purchasing/goods-receipts/" + ref + "/cancel", {{"reason", "Wrong supplier"}}).status,
        200);
    // 42 + 8 - 5 - 8 leaves 37. Simply taking 8 x 300.00 out of the remaining 45 x 320.16 would
    // give 12007.20 / 37, about 324.52; the test demands the 324.00 that held before the receipt.
    QCOMPARE(average(), u"37 at 324.00"_s);
    QCOMPARE(before, u"42 at 324.00"_s);
  }

  // ---- sessions ----
  void session_closes_once_and_stays_closed() {
    const std::string ref = session("SES-0001");
    const std::string path = "pos-sessions/" + ref;
    const auto closed =
        send("POST", path + "/close", {{"actual_cash", 4990.5}, {"variance_reason", "Short change"}});
    QCOMPARE(closed.status, 200);
    const Json shown = send("GET", path).json();
    QCOMPARE(shown["status"], Json("CLOSED"));
    // The count was sent as a number, but amounts are kept as text, so it must come back as a
    // string.
    QVERIFY(shown["actual_cash"].is_string());
    QCOMPARE(shown["variance_reason"], Json("Short change"));
    const Json expected = shown["expected_cash"];
    // The variance is the counted cash minus the expected cash, so a shortage is negative: with
    // 5000.00 expected it would read -9.50. The expected figure comes from the session itself,
    // which keeps the check independent of the seeded sales.
    QCOMPARE(
        record_text(shown["variance"]),
        QString::fromStdString(amounts::text(*amounts::parse(Json("4990.50")) - amounts::or_zero(expected))));
    QCOMPARE(send("POST", path + "/close", {{"actual_cash", 10}}).status, 409);
    QCOMPARE(send("POST", path + "/open", Json::object()).status, 409);
    // The test asks only that this is refused, not with which status; the reread below shows that
    // the count and the status did not change.
    QVERIFY(send("PUT", path, {{"status", "OPEN"}, {"opening_cash", "99999.00"}}).status >= 400);
    const Json again = send("GET", path).json();
    QCOMPARE(again["actual_cash"], shown["actual_cash"]);
    QCOMPARE(again["status"], Json("CLOSED"));
    // A sale cannot be posted on it.
    const Json sale = draft_sale(Json::array({sale_line("PRD-TEA", "1")}), terminal(), ref);
    // draft_sale hands on the body of the refusal. The default makes an answer without "detail"
    // fail the comparison.
    QCOMPARE(sale.value("detail", Json("")), Json("The selected POS session is not open."));
  }

  void one_open_session_per_terminal() {
    // Open sessions counted by tenant and terminal reference together, so equal references in two
    // tenants are not mixed up. Unlike figures(), this covers every tenant in the store.
    std::map<std::string, int> open;
    server_->store().read([&](const Json &doc) {
      for (const Json &s : doc["pos-sessions"])
        if (json_text(s.value("status", Json(""))) == "OPEN")
          ++open[json_text(s["tenant_code"]) + " " + json_text(s["terminal_ref"])];
      return 0;
    });
    // The map holds only terminals with at least one open session, so a count other than 1 means a
    // duplicate.
    for (const auto &[terminal_ref, count] : open) QVERIFY2(count == 1, terminal_ref.c_str());
    // T-01 already has SES-0001 open, so opening another session on it is a conflict.
    QCOMPARE(
        send("POST", "pos-sessions/open", {{"terminal_ref", terminal()}, {"opening_cash", "100"}}).status,
        409);
  }

  // A sale's session belongs to its terminal: at the counter and at a restaurant bill alike.
  void sale_session_of_another_terminal_data() {
    QTest::addColumn<bool>("restaurant");
    QTest::newRow("counter sale") << false;
    QTest::newRow("restaurant bill") << true;
  }
  void sale_session_of_another_terminal() {
    QFETCH(bool, restaurant);
    // Taken before either kind of sale, so the comparison below also covers what creating the
    // restaurant order might have changed.
    const Figures before = figures();
    SandboxReply answer;
    if (restaurant) {
      const Json order =
          send("POST", "restaurant/orders",
               {{"order_type", "TAKEAWAY"},
                {"idempotency_key", "bill-2"},
                {"items",
                 Json::array(
                     {{{"product_ref", product_ref("PRD-TEA")}, {"quantity", "2"}, {"unit_price", "450"}}})}})
              .json();
      // The order itself is valid; only the session named at checkout belongs to a terminal other
      // than T-01.
      answer = send("POST", "restaurant/orders/" + json_text(order["reference"]) + "/checkout",
                    {{"terminal_ref", terminal("T-01")},
                     {"session_ref", session("SES-0002")},
                     {"idempotency_key", "bill-2"},
                     {"payments", Json::array({{{"payment_method_code", "CASH"}, {"amount", "900.00"}}})}});
    } else {
      answer = send("POST", "sales",
                    {{"terminal_ref", terminal("T-01")},
                     {"session_ref", session("SES-0002")},
                     {"lines", Json::array({sale_line("PRD-TEA", "1")})}});
    }
    // Both rows expect the same status and the same words, so the counter and the restaurant route
    // must apply one rule.
    QCOMPARE(answer.status, 409);
    QCOMPARE(answer.json()["detail"], Json("The selected counter session belongs to another terminal."));
    QCOMPARE(figures(), before);
    // A draft of T-01 cannot be moved into T-02's session either.
    const Json draft =
        draft_sale(Json::array({sale_line("PRD-TEA", "1")}), terminal("T-01"), session("SES-0001"));
    // The draft starts out valid in T-01's own session, so the 409 can only come from the change
    // of session.
    QCOMPARE(send("PATCH", "sales/" + json_text(draft["reference"]), {{"session_ref", session("SES-0002")}})
                 .status,
             409);
  }

  void movement_names_an_open_session_or_none() {
    // The draft itself is refused for a closed session, so movement() answers an empty reference.
    QVERIFY(movement(kFloat, "500.00", session("SES-0000")).empty());  // closed
    const std::string none = movement(kFloat, "500.00", "");
    QCOMPARE(send("POST", "cash-movements/" + none + "/post", Json::object()).status, 200);
    // 48250.00 + 500.00 is 48750.00: a movement without a session still reaches its account.
    QCOMPARE(record_text(account(kCashAccount)["current_operational_balance"]), u"48750.00"_s);
    // The session closed after the movement was drafted: posting it is refused and moves nothing.
    const std::string open = movement(kFloat, "500.00", session("SES-0002"));
    // The session was open when the movement was saved, so only a check made at posting time can
    // notice that it has closed since.
    QCOMPARE(send("POST", "pos-sessions/" + session("SES-0002") + "/close", {{"actual_cash", 0}}).status,
             200);
    QCOMPARE(send("POST", "cash-movements/" + open + "/post", Json::object()).status, 409);
    QCOMPARE(record_text(account(kCashAccount)["current_operational_balance"]), u"48750.00"_s);
  }

  // ---- transfers ----
  void transfer_rules_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("created");
    // Holds 0 where the transfer is refused on creation; the test then never posts it, so the
    // value is not compared.
    QTest::addColumn<int>("posted");
    QTest::addColumn<QString>("drawer");  // CASH-MAIN as the accounts list shows it after
    const QString cash = QString::fromLatin1(kCashAccount), bank = QString::fromLatin1(kBankAccount);
    QTest::newRow("to the same account") << cash << cash << u"1000"_s << 422 << 0 << u"48250.00"_s;
    // The draft is accepted with 201 and the posting refused with 422: what the drawer holds is
    // checked when the money moves, not when the transfer is saved.
    QTest::newRow("more than the drawer holds") << cash << bank << u"75000"_s << 201 << 422 << u"48250.00"_s;
    // The limit is inclusive: transferring exactly 48250 passes and leaves 0.00.
    QTest::newRow("all the drawer holds") << cash << bank << u"48250"_s << 201 << 200 << u"0.00"_s;
    QTest::newRow("from the bank into the drawer")
        << bank << cash << u"1000"_s << 201 << 200 << u"49250.00"_s;
  }
  void transfer_rules() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, amount);
    QFETCH(int, created);
    QFETCH(int, posted);
    QFETCH(QString, drawer);
    const auto made = send("POST", "payment-transfers",
                           {{"from_account_ref", from.toStdString()},
                            {"to_account_ref", to.toStdString()},
                            {"amount", amount.toStdString()},
                            {"description", "Deposit"}});
    QCOMPARE(made.status, created);
    if (created == 201) {
      const std::string path = "payment-transfers/" + json_text(made.json()["reference"]);
      // The answers of these two steps are not checked; if one failed, the expected status of the
      // posting below would not be met.
      send("POST", path + "/submit", Json::object());
      send("POST", path + "/approve", Json::object());
      QCOMPARE(send("POST", path + "/post", Json::object()).status, posted);
    }
    // Read from the filtered list and not from the account itself, so this also checks that the
    // filter finds just one account.
    const Json listed = send("GET", "payment-accounts?account_code=CASH-MAIN").json();
    QCOMPARE(listed["total"], Json(1));
    QCOMPARE(record_text(listed["items"][0]["current_operational_balance"]), drawer);
  }

  // ---- settlements ----
  void confirmed_settlement_reaches_its_bank_account() {
    const std::string ref = ref_of("settlements", "settlement_number", "DM-STL-00001");
    // Kept as the starting point, so the test needs no fixed figure for the bank and checks only
    // the 18400.00 that the settlement adds.
    const QString bank = record_text(account(kBankAccount)["current_operational_balance"]);
    QCOMPARE(send("POST", "settlements/" + ref + "/confirm", Json::object()).status, 200);
    const Json listed = send("GET", "settlements?settlement_number=DM-STL-00001").json()["items"][0];
    QCOMPARE(listed["status"], Json("SETTLED"));
    QCOMPARE(listed["net_settled_amount"], Json("18400.00"));
    // The first ten characters of the UTC time are its date, in the form 2026-01-02, so the
    // settlement has to carry the day of its confirmation.
    QCOMPARE(record_text(listed["actual_settlement_date"]),
             QString::fromStdString(utc_now_text().substr(0, 10)));
    QCOMPARE(record_text(account(kBankAccount)["current_operational_balance"]),
             QString::fromStdString(
                 amounts::text(*amounts::parse(Json(bank.toStdString())) + 18400 * amounts::kMicro)));
    // Exactly one register row must carry the settlement's number, so the balance above and the
    // register tell the same story.
    const Json rows = send("GET", "payment-register?source_document_number=DM-STL-00001").json();
    QCOMPARE(rows["total"], Json(1));
    QCOMPARE(rows["items"][0]["amount"], Json("18400.00"));
    QCOMPARE(rows["items"][0]["direction"], Json("IN"));
    // A second confirmation is a conflict, which keeps the money from reaching the bank twice.
    QCOMPARE(send("POST", "settlements/" + ref + "/confirm", Json::object()).status, 409);
  }

  // ---- expenses ----
  void expense_pays_from_an_account() {
    // As the Expenses form enters it: no account, so the category's default one pays.
    const std::string ref = approved("expenses", {{"company_ref", kCompany},
                                                  {"branch_ref", kBranch},
                                                  {"category_ref", kUtilities},
                                                  {"description", "Water bill"},
                                                  {"gross_amount", 2500.75}});
    // Read after approval and before payment, so the difference checked below comes from the
    // payment alone.
    const QString bank = record_text(account(kBankAccount)["current_operational_balance"]);
    QCOMPARE(send("POST", "expenses/" + ref + "/pay", Json::object()).status, 200);
    const Json paid = send("GET", "expenses/" + ref).json();
    QCOMPARE(paid["status"], Json("PAID"));
    // With no tax or withholding given, the net paid equals the gross amount of 2500.75.
    QCOMPARE(paid["net_paid_amount"], Json("2500.75"));
    QCOMPARE(record_text(account(kBankAccount)["current_operational_balance"]),
             QString::fromStdString(amounts::text(*amounts::parse(Json(bank.toStdString())) -
                                                  *amounts::parse(Json("2500.75")))));
    QCOMPARE(send("GET", "payment-register?source_document_number=" + json_text(paid["expense_number"]))
                 .json()["total"],
             Json(1));

    // No account anywhere: refused, nothing paid.
    server_->store().update("expense-categories", "reference", kUtilities, [](Json &c) {
      // Both fields that name the default account are removed, so neither can supply one for the
      // expense made next.
      c.erase("default_payment_account_reference");
      c.erase("default_payment_account");
    });
    const std::string unpaid = approved("expenses", {{"company_ref", kCompany},
                                                     {"branch_ref", kBranch},
                                                     {"category_ref", kUtilities},
                                                     {"description", "Gas bill"},
                                                     {"gross_amount", 900}});
    QCOMPARE(send("POST", "expenses/" + unpaid + "/pay", Json::object()).status, 422);
    // The refusal leaves the expense approved, not half paid.
    QCOMPARE(send("GET", "expenses/" + unpaid).json()["status"], Json("APPROVED"));

    // The seeded paid expense gives its money back to the account it names.
    const std::string seeded = ref_of("expenses", "expense_number", "DM-EXP-00005");
    // The bank balance has already changed through the payment above, so it is read afresh before
    // the reversal, which must add exactly 19500.
    const amounts::Micro held = amounts::or_zero(account(kBankAccount)["current_operational_balance"]);
    QCOMPARE(send("POST", "expenses/" + seeded + "/reverse", {{"reason", "Paid twice"}}).status, 200);
    QCOMPARE(amounts::or_zero(account(kBankAccount)["current_operational_balance"]),
             held + 19500 * amounts::kMicro);
  }

  // ---- the register ----
  void register_running_balance_follows_its_rows() {
    // Some postings first, so the rows the server adds are read with the seeded ones.
    const std::string in = movement(kFloat, "1200.00", "");
    send("POST", "cash-movements/" + in + "/post", Json::object());
    send("POST", "cash-movements/" + in + "/reverse", {{"reason", "Twice"}});
    // The page has to be large enough to hold all rows at once: the running balance is rebuilt
    // from the opening balance, and a row left out would shift what follows it.
    const Json rows = send("GET", "payment-register?page_size=1000").json()["items"];
    const Json accounts = send("GET", "payment-accounts?page_size=100").json()["items"];
    // Shows that the seeded rows are there as well; the movement above would not bring the count
    // past 20 by itself.
    QVERIFY(rows.size() > 20);
    for (const Json &a : accounts) {
      // The sum starts at the account's opening balance and follows the rows in the order the
      // server lists them, so the test also fixes that order: each row's running balance must
      // include the rows of its account listed before it.
      amounts::Micro balance = amounts::or_zero(a["opening_operational_balance"]);
      int seen = 0;
      for (const Json &r : rows) {
        if (r["payment_account_reference"] != a["reference"]) continue;
        ++seen;
        // A row that is not posted leaves the sum alone, yet its own running balance must still
        // show the sum reached so far.
        if (r["status"] == "POSTED")
          balance += (r["direction"] == "IN" ? 1 : -1) * amounts::or_zero(r["amount"]);
        QCOMPARE(record_text(r["running_balance"]), QString::fromStdString(amounts::text(balance)));
      }
      // An account without rows would skip the inner checks unnoticed, so each one must have at
      // least one row.
      QVERIFY2(seen > 0, json_text(a["account_code"]).c_str());
      // After the last row, the sum must also equal the balance stored on the account, which ties
      // the register to the figure the account screens show.
      QCOMPARE(record_text(a["current_operational_balance"]), QString::fromStdString(amounts::text(balance)));
    }
    // The 1200.00 was posted and reversed, so the drawer is back at its starting balance.
    QCOMPARE(record_text(account(kCashAccount)["current_operational_balance"]), u"48250.00"_s);
  }
};

POS_TEST_GUILESS_MAIN(TestReversals)
}  // namespace test_reversals
#include "test_reversals.moc"
