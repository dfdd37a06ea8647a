// The purchasing documents and the money postings on the substitute server: a document saved from its
// dialog is a draft that moves nothing until its workflow posts it; a step its state does not allow is
// refused with the server's message; a cancel of a posted document undoes exactly what posting did;
// cash postings move their accounts and the payment register; a simple purchase is owed to the
// supplier; an approved petty-cash count books its difference; a user's default company and branch
// are where the next sign-in starts.
#include "support/demo_refs.h"
#include "support/signed_in_server.h"
#include "support/test_main.h"

#include "sandbox_amounts.h"

#include <QDate>
#include <QTest>

#include <functional>
#include <map>

namespace test_purchasing_workflow {

using namespace Qt::StringLiterals;
using test_support::record_text;

namespace {

using namespace demo_refs;

// The reference in the middle must be the one behind kPettyAccount, because petty_balance() reads
// the balance through that constant while counts are recorded through this path. Reviews go to
// another path, petty-cash/reconciliations, keyed by the count's own reference.
constexpr const char *kReconcile = "petty-cash/r1cf7760267d78b34293d8900/reconcile";
// Has to name the same user as the demo::cashier credentials: the access test sets defaults by
// this reference and then signs in with those credentials.
constexpr const char *kCashier = "radd66c2a2f796790addcf8d1";

}  // namespace

// Each test asks the server for documents through send() and reads the effect either from a
// dashboard route or straight from the store. The helpers chain: an approved order feeds a
// receipt, the receipt feeds an invoice or a return, and the invoice feeds a payment. Many
// expected figures are absolute, such as 42 tea or 48250.00 cash, so they hold only because init()
// and cleanup() give every data row its own server run. QObject stays first in the base list, as
// moc requires.
class TestPurchasingWorkflow : public QObject, test_support::SignedInServer {
  Q_OBJECT

  SandboxReply step(const std::string &path, const Json &document, const std::string &action) {
    // Only the reference is taken from the document, so a draft kept from earlier still works
    // after the server has moved it on. Its status member is then stale and must not be read as
    // the current state.
    return send("POST", path + "/" + json_text(document["reference"]) + "/" + action,
                Json{{"reason", "Checked"}});
  }
  // A draft posted the one road there is: submitted, approved, posted.
  SandboxReply post(const std::string &path, const Json &draft) {
    // The replies to submit and approve are dropped, so a refusal there shows only through the
    // reply to the last step. Callers that expect success must check that reply, and callers that
    // expect a refusal get the server's message for "post" alone.
    step(path, draft, "submit");
    step(path, draft, "approve");
    return step(path, draft, "post");
  }
  // For purchase orders only, with the steps chosen by the caller. Nothing is returned or checked,
  // so an order that failed to advance is noticed later, when its receipt is refused.
  void post(const Json &order, std::initializer_list<const char *> actions) {
    for (const char *action : actions) step("purchasing/purchase-orders", order, action);
  }

  // ---- what the rows watch ----
  QString tea_in_main_store() {
    // Quantities compare as text in the form quantity_text gives, "42" with no decimals, whereas
    // the money helpers below read text such as "48250.00".
    return QString::fromStdString(amounts::quantity_text(stock_held("PRD-TEA", "MAIN-STORE")));
  }
  // Goes through the dashboard route and not the store, so a row that watches it also covers the
  // total the dashboard works out.
  QString payables() { return record_text(send("GET", "purchasing/dashboard").json()["total_payables"]); }
  QString account(const char *reference) {
    // The result of find is dereferenced without a check, so the reference has to be that of an
    // existing account.
    return record_text(server_->store()
                           .find("payment-accounts", "reference", reference)
                           ->value("current_operational_balance", Json()));
  }
  QString petty_balance() {
    return record_text(server_->store()
                           .find("petty-cash-accounts", "reference", kPettyAccount)
                           ->value("current_balance", Json()));
  }
  // Useful as a difference between two readings, since the seeded register already has rows.
  std::size_t register_rows() {
    return server_->store().read([](const Json &doc) { return doc["payment-register"].size(); });
  }

  // ---- documents ----
  // A receipt of 8 tea (10 received, 2 rejected) at 300.00, saved as a draft.
  Json draft_receipt() {
    // One line of 10 pieces at 300, so that every later document can take its line by index 0.
    const Json order = send("POST", "purchasing/purchase-orders",
                            {{"supplier_ref", kSupplier},
                             {"company_ref", kCompany},
                             {"branch_ref", kBranch},
                             {"lines", Json::array({{{"product_ref", kTea},
                                                     {"unit_ref", kPieces},
                                                     {"ordered_quantity", "10"},
                                                     {"unit_rate", "300"}}})}})
                           .json();
    // The order must be approved before the receipt can go anywhere: posting a receipt against a
    // draft order is refused with 409. Approval is also as far as it goes here, which leaves the
    // order APPROVED until the receipt is posted.
    post(order, {"submit", "approve"});
    // A receipt line points at an order line by reference, and the open-lines route is where that
    // reference is read. With a single line ordered, it is the first item.
    const Json open =
        send("GET", "purchasing/purchase-orders/" + json_text(order["reference"]) + "/open-lines").json();
    // Accepted and rejected add up to received, 8 + 2 = 10. Only the accepted 8 enter stock on
    // posting, 42 + 8 = 50, and only they can be invoiced, 8 x 300 = 2400.00.
    return send("POST", "purchasing/goods-receipts",
                {{"po_ref", order["reference"]},
                 {"receiving_location_ref", kMainStore},
                 {"lines", Json::array({{{"po_line_ref", open["items"][0]["reference"]},
                                         {"current_received_quantity", "10"},
                                         {"accepted_quantity", "8"},
                                         {"rejected_quantity", "2"},
                                         {"unit_cost", "300"}}})}})
        .json();
  }
  // Returns the server's reply to the post step, not the draft. Invoices and returns take the
  // receipt's reference and its first line's reference from it.
  Json posted_receipt() {
    const Json draft = draft_receipt();
    return post("purchasing/goods-receipts", draft).json();
  }
  // Bills all 8 accepted pieces, so the invoice comes to 2400.00. The receipt has to be posted
  // first: a draft receipt has an invoiceable quantity of 0 and the server answers 422.
  Json draft_invoice(const Json &receipt) {
    return send("POST", "payables/invoices",
                {{"supplier_invoice_number", "KFD-77"},
                 {"supplier_ref", kSupplier},
                 {"grn_refs", Json::array({receipt["reference"]})},
                 {"lines", Json::array({{{"grn_line_ref", receipt["lines"][0]["reference"]},
                                         {"quantity", "8"},
                                         {"rate", "300"}}})}})
        .json();
  }
  // Sends back 3 of the 8 accepted pieces, so posting takes the main store from 50 to 47.
  Json draft_return(const Json &receipt) {
    return send("POST", "purchasing/purchase-returns",
                {{"grn_ref", receipt["reference"]},
                 {"return_location_ref", kMainStore},
                 {"reason", "Wet"},
                 {"lines", Json::array({{{"grn_line_ref", receipt["lines"][0]["reference"]},
                                         {"return_quantity", "3"}}})}})
        .json();
  }
  // The total and the single allocation are the same amount, so nothing is left unallocated.
  // Saving does not reserve the amount on the invoice, which lets a test save two drafts that
  // together exceed what is owed.
  Json draft_payment(const Json &invoice, const std::string &amount) {
    return send("POST", "payables/payments",
                {{"supplier_ref", kSupplier},
                 {"payment_method_code", "CASH"},
                 {"cash_bank_account_reference", kCashAccount},
                 {"total_payment_amount", amount},
                 {"allocations",
                  Json::array({{{"invoice_ref", invoice["reference"]}, {"allocated_amount", amount}}})}})
        .json();
  }
  // Builds the whole chain of order, receipt and invoice. It leaves 2400.00 outstanding on the
  // invoice and, as a side effect, 8 more tea in the main store.
  Json posted_invoice() {
    const Json invoice = draft_invoice(posted_receipt());
    return post("payables/invoices", invoice).json();
  }
  // Saves a pay-out from the cash account as a draft, and the balance stays put until a step posts
  // it. The raw document is returned, so a refusal would show as a missing reference.
  Json cash_movement(const std::string &amount) {
    return send("POST", "cash-movements",
                {{"company_ref", kCompany},
                 {"branch_ref", kBranch},
                 {"payment_account_ref", kCashAccount},
                 {"movement_type_ref", kPayout},
                 {"amount", amount},
                 {"description", "Courier"}})
        .json();
  }

 private Q_SLOTS:
  // Qt Test calls this before each data row, not just once per function, and skips the row's body
  // if the check fails. That fresh start is what lets rows post documents without disturbing each
  // other's figures.
  void init() { QVERIFY(start_signed_in()); }
  void cleanup() { stop(); }

  // What a figure reads before the draft, once it is saved, once it is posted and once the posting is
  // cancelled again.
  void draft_moves_nothing_until_posted_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("drafted");
    QTest::addColumn<QString>("posted");
    QTest::addColumn<QString>("cancelled");
    // 42 seeded plus the 8 accepted pieces give 50. The 2 rejected ones never count.
    QTest::newRow("goods receipt: tea in the main store")
        << u"receipt"_s << u"42"_s << u"42"_s << u"50"_s << u"42"_s;
    // Starts at 50 and not 42, because the receipt being returned is posted before the first
    // reading. The return takes 3, giving 47, and its cancel puts them back.
    QTest::newRow("purchase return: tea in the main store")
        << u"return"_s << u"50"_s << u"50"_s << u"47"_s << u"50"_s;
    // The invoice adds 8 x 300 = 2400.00 to the seeded 25000.50, giving 27400.50.
    QTest::newRow("supplier invoice: total payables")
        << u"invoice"_s << u"25000.50"_s << u"25000.50"_s << u"27400.50"_s << u"25000.50"_s;
    // This row and the next post the same payment of 1000 and watch its two sides: the invoice
    // falls from 2400.00 to 1400.00, and the cash account from 48250.00 to 47250.00.
    QTest::newRow("supplier payment: the invoice's outstanding")
        << u"payment"_s << u"2400.00"_s << u"2400.00"_s << u"1400.00"_s << u"2400.00"_s;
    QTest::newRow("supplier payment: the cash account")
        << u"payment account"_s << u"48250.00"_s << u"48250.00"_s << u"47250.00"_s << u"48250.00"_s;
  }
  void draft_moves_nothing_until_posted() {
    QFETCH(QString, document);
    QFETCH(QString, before);
    QFETCH(QString, drafted);
    QFETCH(QString, posted);
    QFETCH(QString, cancelled);
    std::string path;
    std::function<QString()> figure;
    // Kept as a function so that the documents the draft depends on can be made first and the
    // "before" figure read while the draft does not exist yet. Calling it straight away would
    // leave the first reading with nothing to show.
    std::function<Json()> make;
    Json invoice;
    if (document == u"receipt"_s) {
      path = "purchasing/goods-receipts";
      figure = [this] { return tea_in_main_store(); };
      make = [this] { return draft_receipt(); };
    } else if (document == u"return"_s) {
      path = "purchasing/purchase-returns";
      figure = [this] { return tea_in_main_store(); };
      const Json receipt = posted_receipt();
      // The receipt is captured by value because it is local to this branch and gone by the time
      // make() runs.
      make = [this, receipt] { return draft_return(receipt); };
    } else if (document == u"invoice"_s) {
      path = "payables/invoices";
      figure = [this] { return payables(); };
      const Json receipt = posted_receipt();
      make = [this, receipt] { return draft_invoice(receipt); };
    } else {
      path = "payables/payments";
      invoice = posted_invoice();
      const std::string ref = json_text(invoice["reference"]);
      // Two lambdas have two unrelated types, so both arms are wrapped in std::function to give
      // the conditional one common type. The first arm looks the invoice up again on each call,
      // since the Json held here would keep showing 2400.00.
      figure = document == u"payment"_s ? std::function<QString()>([this, ref] {
        return record_text(server_->store()
                               .find("payables/invoices", "reference", ref)
                               ->value("outstanding_amount", Json()));
      })
                                        : std::function<QString()>([this] { return account(kCashAccount); });
      make = [this, invoice] { return draft_payment(invoice, "1000"); };
    }
    // Any receipt or invoice the draft needs is already posted at this point, so their effect is
    // part of "before" and not mistaken for the draft's own.
    QCOMPARE(figure(), before);
    const Json draft = make();
    QCOMPARE(draft["status"], Json("DRAFT"));
    QCOMPARE(figure(), drafted);
    const SandboxReply posted_reply = post(path, draft);
    // The body goes into the failure message because the server's reason for a refusal is there;
    // the status alone would not tell which rule stopped the post.
    QVERIFY2(posted_reply.status == 200, posted_reply.body.c_str());
    QCOMPARE(posted_reply.json()["status"], Json("POSTED"));
    QCOMPARE(figure(), posted);
    // Once: a second post is refused and moves nothing.
    QCOMPARE(step(path, draft, "post").status, 409);
    QCOMPARE(figure(), posted);
    const SandboxReply cancel = step(path, draft, "cancel");
    QVERIFY2(cancel.status == 200, cancel.body.c_str());
    QCOMPARE(cancel.json()["status"], Json("CANCELLED"));
    QCOMPARE(figure(), cancelled);
  }

  // A document made through the API reads in its list as the seeded ones do: every member a seeded row
  // has, of the same type, and the location shown as code and name.
  void made_documents_read_as_seeded_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("location_member");
    QTest::newRow("goods receipt") << u"receipt"_s << u"receiving_location"_s;
    QTest::newRow("purchase return") << u"return"_s << u"return_location"_s;
  }
  void made_documents_read_as_seeded() {
    QFETCH(QString, document);
    QFETCH(QString, location_member);
    const bool receipt = document == u"receipt"_s;
    const std::string path = receipt ? "purchasing/goods-receipts" : "purchasing/purchase-returns";
    // The seeded document that serves as the pattern. The comparison needs it to be in the list,
    // so it must stay among the seeded data under this number.
    const std::string seeded_number = receipt ? "DM-GRN-00001" : "DM-PRET-00004";
    // The return is made on a posted receipt because it takes goods that were accepted there.
    // Neither document is posted itself, as the list shows drafts too.
    const Json made = receipt ? draft_receipt() : draft_return(posted_receipt());
    // The page is made large so that the seeded row and the new one land on the same page,
    // whatever the order of the list.
    const Json rows = send("GET", path, Json(), "page_size=100").json()["items"];
    Json seeded, listed;
    for (const Json &row : rows) {
      if (row["document_number"] == Json(seeded_number)) seeded = row;
      if (row["reference"] == made["reference"]) listed = row;
    }
    // Both start as null and become objects only when their row turns up, so this stops the test
    // before an absent row is compared as if it were an empty one.
    QVERIFY(seeded.is_object() && listed.is_object());
    std::string off;
    // Works one way: a member that only the new document has is not reported. A null on either
    // side passes, since it says nothing about the type. Otherwise type() must match exactly, and
    // it tells whole numbers from floating ones, so 5 and 5.0 would differ. Findings are gathered
    // so one failure lists them all.
    for (const auto &[key, value] : seeded.items())
      if (!listed.contains(key))
        off += " missing " + key;
      else if (!value.is_null() && !listed[key].is_null() && listed[key].type() != value.type())
        off += " type of " + key;
    QVERIFY2(off.empty(), off.c_str());
    const std::string member = location_member.toStdString();
    QCOMPARE(record_text(listed[member]), u"MAIN-STORE — Main Store"_s);
    QCOMPARE(listed[member], seeded[member]);
  }

  // A returned line's serials must be in stock for its product when the return is saved, and again when
  // it is posted; a refused return moves nothing.
  void return_serials_must_be_in_stock_data() {
    QTest::addColumn<QString>("serial");
    // Says where the refusal is expected: 422 means the save itself is refused, 201 means the
    // draft is saved and the refusal comes when it is posted.
    QTest::addColumn<int>("draft_status");
    QTest::newRow("unknown serial") << u"NO-SUCH-1"_s << 422;
    QTest::newRow("another product's serial") << u"X1-1001"_s << 422;
    QTest::newRow("sold between saving and posting") << u"TEA-S1"_s << 201;
  }
  void return_serials_must_be_in_stock() {
    QFETCH(QString, serial);
    QFETCH(int, draft_status);
    const Json receipt = posted_receipt();
    // Written straight into the store, because the receipt was made without serials. It is there
    // for all the rows, so the first two are refused for the serial they name and not because tea
    // has no serial in stock.
    server_->store().write([](Json &doc) {
      doc["stock-serials"].push_back({{"reference", "rtea0serial0000000000001"},
                                      {"tenant_code", "DEMO"},
                                      {"product_ref", kTea},
                                      {"serial_number", "TEA-S1"},
                                      {"batch_number", nullptr},
                                      {"status", "AVAILABLE"},
                                      {"location_code", "MAIN-STORE"}});
    });
    // Read after the receipt is posted, so the comparison at the end concerns the return alone.
    const QString held = tea_in_main_store();
    const QString refusal = u"Serial number %1 is not in stock."_s.arg(serial);
    const SandboxReply draft =
        send("POST", "purchasing/purchase-returns",
             {{"grn_ref", receipt["reference"]},
              {"return_location_ref", kMainStore},
              {"reason", "Wet"},
              {"lines", Json::array({{{"grn_line_ref", receipt["lines"][0]["reference"]},
                                      {"return_quantity", "1"},
                                      {"serial_numbers", Json::array({serial.toStdString()})}}})}});
    QCOMPARE(draft.status, draft_status);
    if (draft_status == 422) {
      QCOMPARE(record_text(draft.json()["detail"]), refusal);
    } else {
      // Changes the serial after the draft was accepted, which is the case that a check made only
      // at saving would let through.
      server_->store().update("stock-serials", "serial_number", "TEA-S1",
                              [](Json &s) { s["status"] = "SOLD"; });
      // Submit and approve run first inside post(), and the reply checked here is the one to the
      // post step.
      const SandboxReply posted = post("purchasing/purchase-returns", draft.json());
      QCOMPARE(posted.status, 422);
      QCOMPARE(record_text(posted.json()["detail"]), refusal);
    }
    QCOMPARE(tea_in_main_store(), held);
  }

  // Each step from the states that allow it; any other is 409 with the server's message and changes nothing.
  void refused_steps_data() {
    // The text must match a key of the map in refused_steps() exactly, as the lookup throws on a
    // name it does not hold.
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("status");
    // A single * stands for a part the test cannot fix in advance; the text before and after it
    // must still match.
    QTest::addColumn<QString>("message");
    QTest::newRow("post a posted goods receipt")
        << u"post posted receipt"_s << 409 << u"This goods receipt is posted and cannot be posted."_s;
    QTest::newRow("post a receipt of a draft order")
        << u"post receipt of draft order"_s << 409
        << u"Only an approved or open purchase order can be received."_s;
    QTest::newRow("approve a draft goods receipt")
        << u"approve draft receipt"_s << 409 << u"This goods receipt is draft and cannot be approved."_s;
    QTest::newRow("post a submitted goods receipt")
        << u"post submitted receipt"_s << 409 << u"This goods receipt is submitted and cannot be posted."_s;
    QTest::newRow("submit a cancelled goods receipt")
        << u"submit cancelled receipt"_s << 409
        << u"This goods receipt is cancelled and cannot be submitted."_s;
    // A draft invoice is enough to trigger this; the scenario never posts it.
    QTest::newRow("cancel an invoiced goods receipt")
        << u"cancel invoiced receipt"_s << 409
        << u"This goods receipt has been invoiced or returned and cannot be cancelled."_s;
    QTest::newRow("cancel a paid supplier invoice")
        << u"cancel paid invoice"_s << 409
        << u"Payments are allocated to this supplier invoice: it cannot be cancelled."_s;
    QTest::newRow("inspect a supplier invoice") << u"inspect invoice"_s << 404 << u"Unknown action."_s;
    QTest::newRow("invoice a draft goods receipt")
        << u"invoice draft receipt"_s << 422
        << u"Quantity for PRD-TEA — Green Tea 250g is above the invoiceable quantity of 0."_s;
    // The first payment of 2000 leaves 2400 - 2000 = 400.00, which is the figure the message must
    // quote.
    QTest::newRow("post a payment above what is still outstanding")
        << u"post stale payment"_s << 409
        << u"The allocation to * is above its outstanding amount of 400.00."_s;
    QTest::newRow("post a rejected cash out")
        << u"post rejected cash out"_s << 409 << u"This cash movement is rejected and cannot be posted."_s;
    QTest::newRow("approve an approved petty-cash count")
        << u"approve approved count"_s << 409 << u"This reconciliation is approved and cannot be reviewed."_s;
  }
  void refused_steps() {
    QFETCH(QString, scenario);
    QFETCH(int, status);
    QFETCH(QString, message);
    // The lambdas are only stored here, so building the map sends nothing and just the scenario of
    // the current row runs. Each one prepares its own documents and returns the reply to its last
    // step, the one under test.
    const std::map<QString, std::function<SandboxReply()>> scenarios = {
        {u"post posted receipt"_s,
         [this] { return step("purchasing/goods-receipts", posted_receipt(), "post"); }},
        {u"approve draft receipt"_s,
         [this] { return step("purchasing/goods-receipts", draft_receipt(), "approve"); }},
        {u"post receipt of draft order"_s,
         [this] {
           // Seeded: DM-GRN-00002 receives from DM-PO-00001, still a draft.
           const Json receipt =
               *server_->store().find("purchasing/goods-receipts", "document_number", "DM-GRN-00002");
           // A seeded document works as well as a new one, as post() needs nothing but its
           // reference. The order's state is what blocks the final step, so approving the receipt
           // does not help.
           return post("purchasing/goods-receipts", receipt);
         }},
        {u"post submitted receipt"_s,
         [this] {
           const Json draft = draft_receipt();
           step("purchasing/goods-receipts", draft, "submit");
           return step("purchasing/goods-receipts", draft, "post");
         }},
        {u"submit cancelled receipt"_s,
         [this] {
           const Json draft = draft_receipt();
           // Cancelling straight from draft is allowed, so the refusal under test is the submit
           // that follows.
           step("purchasing/goods-receipts", draft, "cancel");
           return step("purchasing/goods-receipts", draft, "submit");
         }},
        {u"cancel invoiced receipt"_s,
         [this] {
           const Json receipt = posted_receipt();
           // Saved and left as a draft: the receipt counts as invoiced from that moment, before
           // any money is posted.
           draft_invoice(receipt);
           return step("purchasing/goods-receipts", receipt, "cancel");
         }},
        {u"cancel paid invoice"_s,
         [this] {
           const Json invoice = posted_invoice();
           // Paying 100 of the 2400.00 is enough. The rule looks for any posted allocation, not
           // for an invoice paid in full.
           post("payables/payments", draft_payment(invoice, "100"));
           return step("payables/invoices", invoice, "cancel");
         }},
        {u"inspect invoice"_s,
         [this] { return step("payables/invoices", draft_invoice(posted_receipt()), "inspect"); }},
        {u"invoice draft receipt"_s,
         [this] {
           const Json receipt = draft_receipt();
           // Sent directly because draft_invoice() hands back only the body, and this scenario
           // needs the status as well. A quantity of 1 already exceeds the 0 that can be invoiced.
           return send("POST", "payables/invoices",
                       {{"supplier_invoice_number", "KFD-78"},
                        {"supplier_ref", kSupplier},
                        {"grn_refs", Json::array({receipt["reference"]})},
                        {"lines", Json::array({{{"grn_line_ref", receipt["lines"][0]["reference"]},
                                                {"quantity", "1"},
                                                {"rate", "300"}}})}});
         }},
        {u"post stale payment"_s,
         [this] {
           const Json invoice = posted_invoice();  // 2400.00 outstanding
           const Json first = draft_payment(invoice, "2000");
           // Both drafts must be saved before either is posted. Each fits within the 2400.00 on
           // its own, and the second becomes too large only once the first is posted.
           const Json second = draft_payment(invoice, "2000");
           post("payables/payments", first);
           return post("payables/payments", second);
         }},
        {u"post rejected cash out"_s,
         [this] {
           const Json out = cash_movement("500");
           step("cash-movements", out, "submit");
           step("cash-movements", out, "reject");
           return step("cash-movements", out, "post");
         }},
        {u"approve approved count"_s,
         [this] {
           // The count equals the current balance, so there is no difference to book and the
           // second review is refused purely for the count's state.
           const Json count = send("POST", kReconcile, {{"actual_balance", "7650.50"}}).json();
           // Reviewing takes a decision along with the reason, which step() cannot send, so the
           // path is put together here.
           const std::string path = "petty-cash/reconciliations/" + json_text(count["reference"]) + "/review";
           send("POST", path, {{"decision", "APPROVED"}, {"reason", "Counted twice"}});
           return send("POST", path, {{"decision", "APPROVED"}, {"reason", "Counted twice"}});
         }},
    };
    const SandboxReply answer = scenarios.at(scenario)();
    QCOMPARE(answer.status, status);
    const QString detail = record_text(answer.json()["detail"]);
    // Splitting at * gives a start and an end, here "The allocation to " and " is above its
    // outstanding amount of 400.00.". The invoice's identification between them is left unchecked;
    // messages without a * must match in full.
    if (message.contains(u'*')) {
      const QStringList parts = message.split(u'*');
      QVERIFY2(detail.startsWith(parts[0]) && detail.endsWith(parts[1]), qPrintable(detail));
    } else {
      QCOMPARE(detail, message);
    }
  }

  // A rejected or cancelled step leaves the document where it was: a refused post of a receipt
  // moves no stock and keeps it a draft.
  void refused_post_changes_nothing() {
    const Json draft = draft_receipt();
    step("purchasing/goods-receipts", draft, "submit");
    // Approval has been left out on purpose, so the receipt is one step short of being postable.
    QCOMPARE(step("purchasing/goods-receipts", draft, "post").status, 409);
    QCOMPARE(tea_in_main_store(), u"42"_s);
    // Read again through the API, because the draft held here still carries the status it was
    // saved with.
    QCOMPARE(record_text(
                 send("GET", "purchasing/goods-receipts/" + json_text(draft["reference"])).json()["status"]),
             u"SUBMITTED"_s);
    // The full path: submitted, inspected, approved, posted.
    for (const char *action : {"inspect", "approve", "post"})
      QCOMPARE(step("purchasing/goods-receipts", draft, action).status, 200);
    // 42 + 8 = 50, the same as when post() goes from submit to approve without inspecting.
    // Inspection is a step the workflow accepts, not one that posting demands.
    QCOMPARE(tea_in_main_store(), u"50"_s);
  }

  // The order is received when its receipt is posted, and open again when that is cancelled.
  void order_follows_posted_receipts() {
    const Json draft = draft_receipt();
    // Looks the order up afresh on every call, by the reference the receipt carries, since
    // draft_receipt() returns only the receipt and not the order behind it.
    const auto order = [&] {
      return record_text(
          server_->store()
              .find("purchasing/purchase-orders", "reference", json_text(draft["po_reference"]))
              ->value("status", Json()));
    };
    QCOMPARE(order(), u"APPROVED"_s);
    post("purchasing/goods-receipts", draft);
    // The order closes although 2 of the 10 pieces were rejected: what was received covers the
    // ordered quantity, and rejected pieces do not keep it open.
    QCOMPARE(order(), u"CLOSED"_s);
    step("purchasing/goods-receipts", draft, "cancel");
    QCOMPARE(order(), u"APPROVED"_s);
  }

  // Cash postings move their accounts and add register rows; drafts and refusals do not.
  void cash_postings_move_accounts_data() {
    QTest::addColumn<QString>("posting");
    QTest::addColumn<QString>("cash");  // CASH-MAIN after
    QTest::addColumn<QString>("bank");  // HBL-CUR after
    QTest::addColumn<int>("rows");      // register rows added
    // 48250.00 - 1234.56 = 47015.44, with one register row for the one account touched.
    QTest::newRow("posted cash out") << u"cash out"_s << u"47015.44"_s << u"1250000.00"_s << 1;
    // The balance is back where it began, yet two rows were added: a reversal writes its own row
    // and does not remove the first.
    QTest::newRow("reversed cash out") << u"reversed cash out"_s << u"48250.00"_s << u"1250000.00"_s << 2;
    QTest::newRow("rejected cash out") << u"rejected cash out"_s << u"48250.00"_s << u"1250000.00"_s << 0;
    // 10000.10 leaves cash, 48250.00 to 38249.90, and reaches the bank, 1250000.00 to 1260000.10.
    // Each account gets its own register row, hence 2.
    QTest::newRow("posted bank deposit") << u"deposit"_s << u"38249.90"_s << u"1260000.10"_s << 2;
    // 48250.00 - 2500.75 = 45749.25. The expense names no account itself, so the money can only
    // leave through its category's default.
    QTest::newRow("paid expense from its category's account")
        << u"expense"_s << u"45749.25"_s << u"1250000.00"_s << 1;
  }
  void cash_postings_move_accounts() {
    QFETCH(QString, posting);
    QFETCH(QString, cash);
    QFETCH(QString, bank);
    QFETCH(int, rows);
    const std::size_t before = register_rows();
    // Matches the posted, reversed and rejected rows alike, as each of their names contains "cash
    // out".
    if (posting.contains(u"cash out"_s)) {
      const Json out = cash_movement("1234.56");
      if (posting == u"rejected cash out"_s) {
        step("cash-movements", out, "submit");
        step("cash-movements", out, "reject");
      } else {
        // A cash movement can be posted straight from draft; submit is needed only on the way to a
        // rejection.
        QCOMPARE(step("cash-movements", out, "post").status, 200);
        if (posting == u"reversed cash out"_s) QCOMPARE(step("cash-movements", out, "reverse").status, 200);
      }
    } else if (posting == u"deposit"_s) {
      const Json transfer = send("POST", "payment-transfers",
                                 {{"from_account_ref", kCashAccount},
                                  {"to_account_ref", kBankAccount},
                                  {"amount", "10000.10"},
                                  {"description", "Cash deposit to bank"}})
                                .json();
      // The transfer is saved but not posted here, so the account must still read its opening
      // figure.
      QCOMPARE(account(kCashAccount), u"48250.00"_s);
      QCOMPARE(step("payment-transfers", transfer, "post").status, 200);
    } else {
      const std::string category =
          json_text(server_->store().find("expense-categories", "code", "UTIL")->value("reference", Json()));
      // Has to be set before the expense is paid, as it is the account the payment is expected to
      // come from.
      server_->store().update("expense-categories", "reference", category,
                              [](Json &c) { c["default_payment_account_ref"] = kCashAccount; });
      const Json expense = send("POST", "expenses",
                                {{"company_ref", kCompany},
                                 {"branch_ref", kBranch},
                                 {"category_ref", category},
                                 {"description", "Generator fuel"},
                                 {"gross_amount", "2500.75"}})
                               .json();
      // An expense ends with "pay" where other documents end with "post", so post() cannot be
      // used. Each step is checked, so a failure is caught at the step that caused it.
      for (const char *action : {"submit", "approve", "pay"})
        QCOMPARE(step("expenses", expense, action).status, 200);
    }
    QCOMPARE(account(kCashAccount), cash);
    QCOMPARE(account(kBankAccount), bank);
    QCOMPARE(register_rows() - before, std::size_t(rows));
    if (rows > 0) {
      // New rows go to the end of the register, so the last one belongs to this posting. For the
      // two-row cases only the later row is examined.
      const Json row = server_->store().get("payment-register").back();
      QCOMPARE(row["status"], Json("POSTED"));
      for (const char *member : {"register_entry_number", "transaction_at", "payment_account", "direction",
                                 "amount", "running_balance"})
        QVERIFY2(row[member].is_string() && !record_text(row[member]).isEmpty(), member);
      // A plain text comparison orders these numbers correctly because they are padded to the same
      // width: "DM-REG-00061" sorts after "DM-REG-00060".
      QVERIFY(record_text(row["register_entry_number"]) > u"DM-REG-00060"_s);
    }
  }

  // The cash dashboard counts what was posted today, not drafts or refusals.
  void cash_dashboard_counts_posted_movements() {
    const auto out_today = [this] {
      return record_text(send("GET", "cash-management/dashboard").json()["today_cash_out"]);
    };
    const QString before = out_today();
    const Json refused = cash_movement("500");
    step("cash-movements", refused, "submit");
    step("cash-movements", refused, "reject");
    cash_movement("250");  // a draft
    QCOMPARE(out_today(), before);
    step("cash-movements", cash_movement("1234.56"), "post");
    // The difference must be exactly 1234.56, which shows that neither the rejected 500 nor the
    // draft 250 crept in. Parsed amounts are compared because a subtraction cannot be done on the
    // texts.
    QCOMPARE(amounts::or_zero(Json(out_today().toStdString())) - amounts::or_zero(Json(before.toStdString())),
             *amounts::parse(Json("1234.56")));
  }

  // What is bought in one step is owed to the supplier until paid: the lines' exact amounts summed and
  // rounded once, as the page totals them; the ledger dates it.
  void simple_purchase_is_owed_data() {
    QTest::addColumn<QStringList>("lines");  // "quantity rate"
    QTest::addColumn<QString>("owed");
    // 12 x 427.80 = 5133.60, with nothing to round.
    QTest::newRow("one line") << QStringList{u"12 427.80"_s} << u"5133.60"_s;
    // The exact sum is 20.010, which gives 20.01. Rounding each line first would give 10.01 +
    // 10.01 = 20.02, or 20.00 if the halves went down.
    QTest::newRow("half cents summed before rounding")
        << QStringList{u"1 10.005"_s, u"1 10.005"_s} << u"20.01"_s;
    // 0.3333 x 3.3333 = 1.11098889 and 2 x 0.0001 = 0.0002, together 1.11118889, rounded to 1.11.
    // Cutting the inputs to two places would lose the second line altogether.
    QTest::newRow("four-place quantity and rate")
        << QStringList{u"0.3333 3.3333"_s, u"2 0.0001"_s} << u"1.11"_s;
  }
  void simple_purchase_is_owed() {
    QFETCH(QStringList, lines);
    QFETCH(QString, owed);
    const QString before = payables();
    Json sent = Json::array();
    // The text before the first space is the quantity and what follows is the rate; both travel as
    // strings, so no binary fraction creeps into values such as 10.005.
    for (const QString &line : lines)
      sent.push_back({{"product_ref", kTea},
                      {"quantity", line.section(u' ', 0, 0).toStdString()},
                      {"rate", line.section(u' ', 1).toStdString()}});
    const SandboxReply bought =
        send("POST", "simple/purchases", {{"supplier_ref", kSupplier}, {"lines", sent}});
    QCOMPARE(bought.status, 201);
    QCOMPARE(record_text(bought.json()["total_amount"]), owed);
    QCOMPARE(amounts::or_zero(Json(payables().toStdString())) - amounts::or_zero(Json(before.toStdString())),
             *amounts::parse(Json(owed.toStdString())));
    // The supplier ledger and statement read the open invoice with its posting date.
    const Json open = send("GET", "payables/outstanding", Json()).json()["items"];
    // Counted and not just flagged, so that a purchase listed twice as an open invoice fails as
    // surely as one that is missing.
    int found = 0;
    for (const Json &i : open) {
      // Holds for every open invoice, seeded ones included, not only for the one just bought.
      QVERIFY2(!json_text(i.value("posting_date", Json())).empty(), i.dump().c_str());
      // The purchase's own number takes the place of the supplier's invoice number, and that is
      // how the open invoice is recognised.
      if (i["supplier_invoice_number"] == bought.json()["purchase_number"]) {
        QCOMPARE(record_text(i["outstanding_amount"]), owed);
        QCOMPARE(record_text(i["posting_date"]), QString::fromStdString(utc_now_text().substr(0, 10)));
        ++found;
      }
    }
    QCOMPARE(found, 1);
  }

  // An approved count books its difference; a rejected one leaves the balance; numbers continue.
  void petty_cash_count_books_its_difference_data() {
    QTest::addColumn<QString>("counted");
    QTest::addColumn<QString>("decision");
    QTest::addColumn<QString>("balance");
    // The account holds 7650.50, so this count is 9.50 short and the next one, 7700.00, is 49.50
    // over. Approval brings the balance to the counted figure in both directions.
    QTest::newRow("approved short count") << u"7641.00"_s << u"APPROVED"_s << u"7641.00"_s;
    QTest::newRow("approved excess count") << u"7700.00"_s << u"APPROVED"_s << u"7700.00"_s;
    QTest::newRow("rejected short count") << u"7641.00"_s << u"REJECTED"_s << u"7650.50"_s;
  }
  void petty_cash_count_books_its_difference() {
    QFETCH(QString, counted);
    QFETCH(QString, decision);
    QFETCH(QString, balance);
    const Json count = send("POST", kReconcile, {{"actual_balance", counted.toStdString()}}).json();
    QCOMPARE(count["reconciliation_no"], Json("PCR-0104"));  // after the seeded PCR-0101 .. PCR-0103
    // Recording the count has changed nothing yet; the balance may move only with the decision.
    QCOMPARE(petty_balance(), u"7650.50"_s);
    QCOMPARE(send("POST", "petty-cash/reconciliations/" + json_text(count["reference"]) + "/review",
                  {{"decision", decision.toStdString()}, {"reason", "Counted with the custodian"}})
                 .status,
             200);
    QCOMPARE(petty_balance(), balance);
    // The next count expects what is there now.
    const Json next = send("POST", kReconcile, {{"actual_balance", "1"}}).json();
    QCOMPARE(next["reconciliation_no"], Json("PCR-0105"));
    QCOMPARE(record_text(next["expected_balance"]), balance);
  }

  // Cash Reports and Expense Reports read the postings themselves: cash paid out of the drawer today
  // is in today's cash out, an expense paid today is listed, and a movement left a draft moves neither.
  void cash_reports_follow_the_postings() {
    // The UTC date, as the first ten characters of the timestamp.
    const std::string today = utc_now_text().substr(0, 10);
    // The range is a single day, so the first item is that day's summary. No item means no
    // movement and reads as 0.
    const auto cash_out_today = [&] {
      const Json items =
          send("GET", "reports/cash/daily-summary", Json(), "date_from=" + today + "&date_to=" + today)
              .json()["items"];
      return items.empty() ? 0 : amounts::or_zero(items[0]["total_out"]);
    };
    const amounts::Micro before = cash_out_today();
    // Checks that the draft was really saved. If it had been refused, the unchanged figure on the
    // next line would prove nothing.
    QVERIFY(cash_movement("125.00").contains("reference"));  // a draft
    QCOMPARE(cash_out_today(), before);
    QCOMPARE(post("cash-movements", cash_movement("200.00")).status, 200);
    // An amount of 1.00 is kMicro units, so this is exactly 200.00. The 125.00 draft would have
    // made it 325.00.
    QCOMPARE(cash_out_today() - before, 200 * amounts::kMicro);
    // The drawer's day in Daily Cash Position: it began with what it held when yesterday ended.
    const auto drawer_on = [&](const std::string &day) {
      // Takes the report's totals as of the given day, so the same call can be used for today and
      // for yesterday.
      return send("GET", "report-center/cash/daily-cash-position", Json(), "page=1&page_size=10&as_of=" + day)
          .json()["totals"];
    };
    const Json now = drawer_on(today);
    QCOMPARE(amounts::or_zero(now["payments"]), cash_out_today());
    QCOMPARE(record_text(now["balance"]), account(kCashAccount));
    // Goes through QDate so that the step back is right at the start of a month or year: the day
    // before 2024-03-01 is 2024-02-29.
    const std::string yesterday = QDate::fromString(QString::fromStdString(today), Qt::ISODate)
                                      .addDays(-1)
                                      .toString(Qt::ISODate)
                                      .toStdString();
    // Today's opening balance must equal yesterday's closing one, so the report has to leave
    // today's posting out when asked for an earlier day.
    QCOMPARE(drawer_on(yesterday)["balance"], now["opening_balance"]);
    const auto paid_today = [&] {
      return send("GET", "reports/expenses/register", Json(),
                  "date_from=" + today + "&date_to=" + today + "&status=PAID")
          .json()["items"];
    };
    const std::size_t paid_before = paid_today().size();
    // The expense date is given explicitly so that it falls inside the one-day range paid_today()
    // asks for.
    const Json expense = send("POST", "expenses",
                              {{"company_ref", kCompany},
                               {"branch_ref", kBranch},
                               {"category_ref", "rf9e107aa6c765904a1e979cd"},
                               {"expense_date", today},
                               {"description", "Water bill"},
                               {"gross_amount", "640.00"}})
                             .json();
    for (const char *action : {"submit", "approve", "pay"})
      QCOMPARE(step("expenses", expense, action).status, 200);
    const Json listed = paid_today();
    QCOMPARE(listed.size(), paid_before + 1);
    bool found = false;
    // The size shows that one row was added, and this shows that it is the right one, matched by
    // the number the server gave the expense.
    for (const Json &row : listed) found = found || row["expense_number"] == expense["expense_number"];
    QVERIFY(found);
  }

  // The main dashboard reads what the purchasing and cash dashboards read (the tenant's figures: their
  // requests name no company or branch), before and after a posted sale and a posted supplier invoice;
  // with a branch chosen it reads that branch's part.
  void dashboards_agree() {
    const std::string today = utc_now_text().substr(0, 10);
    // With both arguments left out the references go as empty values, and the dashboard then
    // answers for the whole tenant, as the purchasing and cash dashboards do.
    const auto main_kpis = [&](const std::string &company = std::string(),
                               const std::string &branch = std::string()) {
      return send("GET", "report-center/analytics/main-dashboard", Json(),
                  "date_from=" + today + "&date_to=" + today + "&company_ref=" + company +
                      "&branch_ref=" + branch)
          .json()["kpis"];
    };
    // The branch's share of the 25000.50 the tenant owes, so the filter is shown to work before
    // anything is posted.
    QCOMPARE(main_kpis(kCompany, kBranch)["outstanding_payables"],
             Json("4750.50"));  // DM-SINV-00001 and 00003
    // Asks all three dashboards anew on each call, so it can be run both before and after the
    // postings.
    const auto agree = [&] {
      const Json main = main_kpis(), cash = send("GET", "cash-management/dashboard").json();
      const Json purchasing = send("GET", "purchasing/dashboard").json();
      QCOMPARE(main["outstanding_payables"], purchasing["total_payables"]);
      QCOMPARE(main["cash_sales"], cash["today_cash_sales"]);
      QCOMPARE(main["today_expenses"], cash["today_expenses"]);
      QCOMPARE(main["open_pos_sessions"], cash["open_cashier_sessions"]);
      QCOMPARE(main["open_purchase_orders"], purchasing["open_pos"]);
    };
    agree();
    // A failed QCOMPARE inside the lambda returns from the lambda only, so the test has to look
    // for the failure and stop by itself.
    if (QTest::currentTestFailed()) return;
    const Json before = main_kpis();
    // A sale needs an open session on its own terminal, so the first OPEN one for that terminal is
    // looked up instead of fixing its reference.
    const std::string session = server_->store().read([](const Json &doc) {
      for (const Json &r : doc["pos-sessions"])
        if (r.value("terminal_ref", Json("")) == Json("rd586122a836de73dec223eb0") &&
            r.value("status", Json("")) == Json("OPEN"))
          return json_text(r["reference"]);
      return std::string();
    });
    // One piece at 100, tax exempt, so the total is 100.00 and the cash payment covers it with no
    // change to give.
    const Json sale = send("POST", "sales",
                           {{"terminal_ref", "rd586122a836de73dec223eb0"},
                            {"session_ref", session},
                            {"lines", Json::array({{{"product_ref", kTea},
                                                    {"unit_ref", "r161e4d3085d9a7775f782b0a"},
                                                    {"quantity", "1"},
                                                    {"unit_price", "100"},
                                                    {"tax_rate", "0"},
                                                    {"tax_mode", "EXEMPT"}}})},
                            {"payments", Json::array({{{"payment_method_code", "CASH"},
                                                       {"amount", "100.00"},
                                                       {"received_amount", "100.00"}}})}})
                          .json();
    QVERIFY2(sale.contains("reference"), sale.dump().c_str());
    // Creating the sale is not enough; the figures compared below are read after checkout has
    // completed it.
    const SandboxReply checkout =
        send("POST", "sales/" + json_text(sale["reference"]) + "/checkout", Json::object());
    QVERIFY2(checkout.status == 200, checkout.body.c_str());
    posted_invoice();
    agree();
    if (QTest::currentTestFailed()) return;
    const Json after = main_kpis();
    // Gives the change between the two readings as text, so seeded sales and debts do not matter
    // to the expected values.
    const auto moved = [&](const char *key) {
      return QString::fromStdString(
          amounts::text(amounts::or_zero(after[key]) - amounts::or_zero(before[key])));
    };
    QCOMPARE(moved("today_sales"), u"100.00"_s);
    QCOMPARE(moved("cash_sales"), u"100.00"_s);
    // The invoice of 8 x 300. The same 2400.00 also appears as today's purchases, while the
    // receipt alone adds nothing more to either figure.
    QCOMPARE(moved("outstanding_payables"), u"2400.00"_s);
    QCOMPARE(moved("today_purchases"), u"2400.00"_s);
    // Transactions are a count and come as a JSON number, so they are compared as integers and not
    // through moved(), which is for amounts.
    QCOMPARE(after["today_transactions"].get<long long>() - before["today_transactions"].get<long long>(),
             1LL);
    // 4750.50 + 2400.00 = 7150.50.
    QCOMPARE(main_kpis(kCompany, kBranch)["outstanding_payables"],
             Json("7150.50"));  // the receipt's order is of the branch
    // The sale must not leak into another branch, whose figure is a formatted zero and not null.
    QCOMPARE(main_kpis("", kOtherBranch)["today_sales"], Json("0.00"));
  }

  // The default of a user's access is where the next sign-in starts; a sign-in is recorded.
  void access_defaults_are_where_sign_in_starts() {
    // Both companies stay assigned and only the default moves to the other one, so the sign-in has
    // a real choice to make.
    QCOMPARE(send("PUT", std::string("admin/user-companies/") + kCashier,
                  {{"assignments", Json::array({{{"target_ref", kCompany}, {"is_default", false}},
                                                {{"target_ref", kOtherCompany}, {"is_default", true}}})}})
                 .status,
             200);
    QCOMPARE(send("PUT", std::string("admin/user-branches/") + kCashier,
                  {{"assignments", Json::array({{{"target_ref", kOtherBranch}, {"is_default", true}}})}})
                 .status,
             200);
    // Shows that the seeded user has no recorded sign-in, so the value found at the end can only
    // come from this test. A member that is absent and one that is null both pass.
    QCOMPARE(server_->store().find("users", "reference", kCashier)->value("last_login", Json()), Json());
    const QString cashier = server_->sign_in(demo::cashier).access_token;
    // Sent with the cashier's own token, since the inherited send() speaks for the user that
    // init() signed in.
    const Json me = server_->send("GET", "auth/me", Json(), cashier).json();
    QCOMPARE(me["company_code"], Json("DEMO-TRD"));
    QCOMPARE(me["branch_code"], Json("DEMO-LHR"));
    QCOMPARE(me["default_company_reference"], Json(kOtherCompany));
    QCOMPARE(me["default_branch_reference"], Json(kOtherBranch));
    const Json listed = send("GET", "admin/users?search=cashier").json()["items"];
    QVERIFY(!listed.empty());
    // Only the date part is compared, as the exact time of the sign-in is not known here.
    QVERIFY2(listed[0]["last_login"].is_string() &&
                 record_text(listed[0]["last_login"])
                     .startsWith(QString::fromStdString(utc_now_text().substr(0, 10))),
             listed[0].dump().c_str());
  }

  // Records made through the API carry their members with the types the seeded ones have.
  void member_types_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("member");  // a JSON pointer
    QTest::addColumn<QString>("type");
    QTest::newRow("receipt: number") << u"receipt"_s << u"/document_number"_s << u"string"_s;
    QTest::newRow("receipt: status") << u"receipt"_s << u"/status"_s << u"string"_s;
    QTest::newRow("receipt: lines") << u"receipt"_s << u"/lines"_s << u"array"_s;
    QTest::newRow("receipt line: accepted") << u"receipt"_s << u"/lines/0/accepted_quantity"_s << u"string"_s;
    QTest::newRow("receipt line: track serial") << u"receipt"_s << u"/lines/0/track_serial"_s << u"boolean"_s;
    // Uses a posted receipt, so there are workflow steps behind the history whose type is checked.
    QTest::newRow("receipt: history") << u"posted receipt"_s << u"/action_history"_s << u"array"_s;
    QTest::newRow("invoice: outstanding") << u"invoice"_s << u"/outstanding_amount"_s << u"string"_s;
    QTest::newRow("invoice: payment status") << u"invoice"_s << u"/payment_status"_s << u"string"_s;
    QTest::newRow("return: net amount") << u"return"_s << u"/net_amount"_s << u"string"_s;
    QTest::newRow("return line: quantity") << u"return"_s << u"/lines/0/return_quantity"_s << u"string"_s;
    QTest::newRow("payment: allocations") << u"payment"_s << u"/allocations"_s << u"array"_s;
    QTest::newRow("payment: allocated")
        << u"payment"_s << u"/allocations/0/allocated_amount"_s << u"string"_s;
    QTest::newRow("payment: unallocated") << u"payment"_s << u"/unallocated_amount"_s << u"string"_s;
    QTest::newRow("simple purchase: invoice number")
        << u"simple purchase"_s << u"/invoice_number"_s << u"string"_s;
    QTest::newRow("petty-cash count: variance") << u"count"_s << u"/variance"_s << u"string"_s;
  }
  void member_types() {
    QFETCH(QString, record);
    QFETCH(QString, member);
    QFETCH(QString, type);
    // Works like the scenarios above: only the chosen maker runs, and its key must be spelled as
    // in the data rows.
    const std::map<QString, std::function<Json()>> makers = {
        {u"receipt"_s, [this] { return draft_receipt(); }},
        {u"posted receipt"_s, [this] { return posted_receipt(); }},
        {u"invoice"_s, [this] { return draft_invoice(posted_receipt()); }},
        {u"return"_s, [this] { return draft_return(posted_receipt()); }},
        {u"payment"_s, [this] { return draft_payment(posted_invoice(), "100"); }},
        {u"simple purchase"_s,
         [this] {
           return send("POST", "simple/purchases",
                       {{"supplier_ref", kSupplier},
                        {"lines", Json::array({{{"product_ref", kTea}, {"quantity", "1"}, {"rate", "1"}}})}})
               .json();
         }},
        {u"count"_s,
         [this] {
           return send("POST", kReconcile, {{"actual_balance", "7600"}}).json();
         }},
    };
    const Json made = makers.at(record)();
    // The text must start with "/" or be empty, otherwise the constructor throws. In
    // "/lines/0/track_serial" the 0 picks the first line of the array.
    const Json::json_pointer at(member.toStdString());
    // Has to come before the lookup below, because reading an absent member of a const value
    // through a pointer throws. The dump is cut to 600 characters to keep the failure message
    // readable.
    QVERIFY2(made.contains(at), made.dump().substr(0, 600).c_str());
    QCOMPARE(QString::fromLatin1(made[at].type_name()), type);
  }
};

POS_TEST_GUILESS_MAIN(TestPurchasingWorkflow)
}  // namespace test_purchasing_workflow
#include "test_purchasing_workflow.moc"
