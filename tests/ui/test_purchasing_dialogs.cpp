// Goods receipt, supplier invoice, purchase return and supplier payment against the substitute
// server: the checks and their messages, one post per press, exact allocations, and received
// serial numbers that then sell at the counter.
#include "api/api_client.h"
#include "modal_answers.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "support/demo_sale.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/goods_receipt_dialog.h"
#include "ui/dialogs/supplier_invoice_dialog.h"
#include "ui/dialogs/supplier_payment_dialog.h"
#include "ui/review_shots.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

namespace test_purchasing_dialogs {

using namespace Qt::StringLiterals;

namespace {

// Opens the purchasing dialogs, picks documents in their LOV fields, edits the grid's cell widgets
// and presses Save, then compares the message boxes shown and the POST bodies the server recorded.
// The keys below name records of the demo data, so the expected row counts, prices and balances
// rest on that data. init() signs in and builds the services before each test, and cleanup() stops
// them. A test that expects a box queues its answer in ModalAnswers before the step that opens it.
// Where posting matters, a test goes on from the saved draft through submit, approve and post, and
// reads the effect from the server's store.
constexpr const char *kOrder =
    "r337b199bdf2b66178db6c5ab";  // DM-PO-00002: tea, sugar, milk (batch, expiry), earbuds (serials)
constexpr const char *kReceipt = "r010eadb713c4b899ddccff15";  // DM-GRN-00001: tea (all invoiced), 10 sugar
// The line of kReceipt that is still open for invoicing; the invoice test expects it as
// grn_line_ref.
constexpr const char *kSugarLine = "r08d3470b0e9e5f4c08a4d0c6";
constexpr const char *kSupplier = "r7a6fd4ba9ceeaa5ab7955fb9";  // SUP-0001: 3500.00 and 1250.50 outstanding
// The supplier's two open invoices in the order of the payment grid: this one is row 0 with
// 3500.00, the next is row 1 with 1250.50.
constexpr const char *kInvoice1 = "ree5d927c4e3f4c7326849444";
constexpr const char *kInvoice3 = "red34fe5d8c31873e88822c53";
constexpr const char *kStore = "r548a4dc033578538bf550aac";

// Builds a selection by hand so that a test can choose a record without opening the popup. The
// code doubles as the display text, and the key is what the load and the posted body use.
Json item(const char *key, const char *code) {
  return Json{{"key", key}, {"code", code}, {"display_value", code}};
}

using review_shots::shoot;

// Row and column must hold a widget of type T: qobject_cast gives null for an empty cell or
// another type, and the callers use the result at once.
template <typename T>
T *cell(const QTableWidget *t, int row, int column) {
  return qobject_cast<T *>(t->cellWidget(row, column));
}

// Answers the serial number prompt with a prepared list, so pressing the row's button opens no
// nested dialog that would wait for input.
class Receipt : public GoodsReceiptDialog {
 public:
  using GoodsReceiptDialog::GoodsReceiptDialog;
  QStringList next_serials;
  // Stays -1 until the dialog asks, which tells "never asked" apart from a request for 0 serials.
  int asked_for = -1;

 protected:
  // The optional returned is filled even when next_serials is empty, so the dialog sees an answer
  // and not a missing one.
  std::optional<QStringList> _capture_serials(int required, const QStringList &) override {
    asked_for = required;
    return next_serials;
  }
};

}  // namespace

// The private base supplies server_, client_ and stored(); the two services here are made anew for
// each test by init().
class TestPurchasingDialogs : public QObject, test_support::SignedInClient {
  Q_OBJECT
  std::unique_ptr<LovService> lov_;
  std::unique_ptr<PurchasingService> service_;

  // An empty result shows that the dialog stopped at its own checks; a size of 1 after two presses
  // shows that the second press sent nothing.
  std::vector<RecordedRequest> posts(const std::string &route) {
    return server_->requests().matching("POST", route);
  }

 private Q_SLOTS:
  // Qt Test runs this before every test function and again before every data row, so a row does
  // not inherit the services or the context of the one before.
  void init() {
    start(demo::admin, test_support::SignIn::full_login);
    make_services(lov_, service_);
    // The goods receipt dialog needs both company and branch before it enables its purchase order
    // field, so tests that want another context change it after this.
    client_->set_current_company(u"r64c5d69e034d2c3315aad32b"_s, u"DEMO-CO"_s);
    client_->set_current_branch(u"r46a528fb377271b0f4b7bfbc"_s, u"DEMO-MAIN"_s);
  }
  void cleanup() { stop(); }

  void receipt_needs_the_context() {
    // Only the branch is cleared, while the company from init() stays: one missing half of the
    // context is enough to disable the field. It happens before the dialog is built, so the state
    // at opening is what gets tested.
    client_->set_current_branch(std::nullopt, std::nullopt);
    GoodsReceiptDialog d(*lov_, *service_);
    QVERIFY(!d.purchase_order->isEnabled());
    QCOMPARE(d.purchase_order->toolTip(),
             u"Select the current company and branch before choosing a purchase order."_s);
    ModalAnswers answers;
    answers.then_accept_box();
    // Save can still be pressed without an order. With no lines loaded it ends at the same
    // quantity message as the "nothing received" row below.
    d.save_button->click();
    QCOMPARE(answers.seen,
             QStringList({u"GRN not saved: Enter a received quantity for at least one open line."_s}));
  }

  // The row numbers follow the order's lines: 0 tea, 1 sugar, 2 milk, 3 earbuds. Each case meets
  // the sum rule except the first, so the later ones reach the check they name; for example 1 = 0
  // + 1 passes the sum and then lacks a reason.
  void receipt_checks_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("received");
    QTest::addColumn<double>("accepted");
    QTest::addColumn<double>("rejected");
    QTest::addColumn<QString>("message");
    QTest::newRow("7 + 2 is not 10") << 0 << 10.0 << 7.0 << 2.0
                                     << u"Accepted plus rejected quantity must equal received quantity."_s;
    QTest::newRow("rejects need a reason")
        << 1 << 1.0 << 0.0 << 1.0 << u"A rejection reason is required for rejected quantity."_s;
    QTest::newRow("batch needed") << 2 << 5.0 << 5.0 << 0.0
                                  << u"PRD-MILK — Fresh Milk 1L requires a batch number."_s;
    // An accepted quantity of 2.5 asks for 2 serial numbers, not 3: the fraction does not count as
    // a further unit.
    QTest::newRow("serials needed") << 3 << 2.5 << 2.5 << 0.0
                                    << u"PRD-EARBUD — Wireless Earbuds requires exactly 2 serial numbers."_s;
    // Row -1 tells the test to leave the grid as loaded, with every received quantity at 0.
    QTest::newRow("nothing received")
        << -1 << 0.0 << 0.0 << 0.0 << u"Enter a received quantity for at least one open line."_s;
  }
  void receipt_checks() {
    QFETCH(int, row);
    QFETCH(double, received);
    QFETCH(double, accepted);
    QFETCH(double, rejected);
    QFETCH(QString, message);
    GoodsReceiptDialog d(*lov_, *service_);
    // The lines are loaded by the time set_selection() returns, so the grid can be checked on the
    // next line without waiting. No location is chosen in this test, yet the messages concern the
    // lines: those checks are reported first.
    d.purchase_order->set_selection(item(kOrder, "DM-PO-00002"));
    QCOMPARE(d.table->rowCount(), 4);
    QCOMPARE(d.message->text(), u"4 open line(s). Partial receipts are supported."_s);
    if (row >= 0) {
      cell<QDoubleSpinBox>(d.table, row, GoodsReceiptDialog::Received)->setValue(received);
      cell<QDoubleSpinBox>(d.table, row, GoodsReceiptDialog::Accepted)->setValue(accepted);
      cell<QDoubleSpinBox>(d.table, row, GoodsReceiptDialog::Rejected)->setValue(rejected);
    }
    ModalAnswers answers;
    // One answer is queued for one box. It has to be there before the click, because a modal box
    // holds up click() until it is closed.
    answers.then_accept_box();
    d.save_button->click();
    QCOMPARE(answers.seen, QStringList({u"GRN not saved: "_s + message}));
    // The dialog's own label keeps the reason without the box's "GRN not saved: " prefix, and Save
    // stays usable so that the entry can be corrected and sent again.
    QCOMPARE(d.message->text(), message);
    QVERIFY(posts("purchasing/goods-receipts").empty());
    QVERIFY(d.save_button->isEnabled());
  }

  // A failed load of another order leaves the lines entered on screen, but they are not posted under
  // the order now chosen.
  void receipt_failed_load_keeps_the_lines() {
    GoodsReceiptDialog d(*lov_, *service_);
    d.purchase_order->set_selection(item(kOrder, "DM-PO-00002"));
    // Location and quantities are valid here (2 received, 2 accepted), so the missing source
    // document is the only thing left for Save to object to.
    d.location->set_selection(item(kStore, "MAIN-STORE"));
    cell<QDoubleSpinBox>(d.table, 0, GoodsReceiptDialog::Received)->setValue(2);
    cell<QDoubleSpinBox>(d.table, 0, GoodsReceiptDialog::Accepted)->setValue(2);
    // Set after the first order has loaded, so just the second load fails. Set earlier, there
    // would be no lines to keep.
    server_->faults().fail("GET", "purchasing/purchase-orders/.*", 500);
    ModalAnswers answers;
    // Two boxes are expected in this order: the load error when the order changes, then the
    // refusal when Save is pressed.
    answers.then_accept_box().then_accept_box();
    d.purchase_order->set_selection(item("rmissing", "DM-PO-00009"));
    QCOMPARE(d.table->rowCount(), 4);
    QCOMPARE(cell<QDoubleSpinBox>(d.table, 0, GoodsReceiptDialog::Received)->value(), 2.0);
    d.save_button->click();
    QCOMPARE(answers.seen.size(), 2);
    QVERIFY(answers.seen.first().startsWith(u"Unable to load purchase order: "_s));
    QCOMPARE(answers.seen.last(), u"Validation: Select the source document."_s);
    QVERIFY(posts("purchasing/goods-receipts").empty());
  }

  // After a failed load the grid and its figures are gone: nothing of the document chosen before
  // stays beside the new choice, and nothing is posted.
  void failed_load_clears_the_grid_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("route");  // the failing load
    QTest::newRow("supplier invoice") << u"invoice"_s << u"purchasing/goods-receipts/.*"_s;
    QTest::newRow("purchase return") << u"return"_s << u"purchasing/goods-receipts/.*"_s;
    QTest::newRow("supplier payment") << u"payment"_s << u"payables/outstanding"_s;
  }
  // Runs one scenario over three dialogs: a first choice fills the grid, then the load for a
  // second choice fails.
  void failed_load_clears_the_grid() {
    QFETCH(QString, dialog);
    QFETCH(QString, route);
    // The grid and message are reached through the common base, but each picker is a member of its
    // own dialog class. The dialog is owned here, and picker points into it, so it is valid only
    // as long as this pointer holds the dialog.
    std::unique_ptr<WorkflowDialog> d;
    LovLineEdit *picker = nullptr;
    const char *first = kReceipt;
    if (dialog == u"invoice"_s) {
      auto *invoice = new SupplierInvoiceDialog(*lov_, *service_);
      picker = invoice->receipt;
      d.reset(invoice);
    } else if (dialog == u"return"_s) {
      auto *back = new PurchaseReturnDialog(*lov_, *service_);
      picker = back->receipt;
      d.reset(back);
    } else {
      auto *payment = new SupplierPaymentDialog(*lov_, *service_);
      picker = payment->supplier;
      d.reset(payment);
      first = kSupplier;
    }
    picker->set_selection(item(first, "FIRST"));
    // Proves there was something to clear; without it the later check for 0 rows would also pass
    // on a grid that never loaded.
    QVERIFY(d->table->rowCount() > 0);
    server_->faults().fail("GET", route.toStdString(), 409, Json{{"detail", "Database busy"}});
    ModalAnswers answers;
    answers.then_accept_box();
    picker->set_selection(item("rmissing", "SECOND"));
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(d->table->rowCount(), 0);
    // This check has to come before the next one, since endsWith() is true for an empty string and
    // would pass with no message at all.
    QVERIFY(!d->message->text().isEmpty());
    QVERIFY2(answers.seen[0].endsWith(d->message->text()), qPrintable(answers.seen[0]));
  }

  // A partial receipt with a rejection, a batch and serials; the serials then sell at the counter.
  void receipt_posts_and_serials_sell() {
    Receipt d(*lov_, *service_);
    d.purchase_order->set_selection(item(kOrder, "DM-PO-00002"));
    d.location->set_selection(item(kStore, "MAIN-STORE — Main Store"));
    d.delivery_note->setText(u" DN-9001 "_s);
    QTableWidget *t = d.table;
    // Before any entry the cells open according to the product: milk takes batch and expiry,
    // earbuds take serials, tea takes neither. Disposition depends on the quantities instead, and
    // opens once the 3 rejected tea packs are entered below.
    QVERIFY(!cell<QComboBox>(t, 0, GoodsReceiptDialog::Disposition)->isEnabled());
    QVERIFY(!cell<QLineEdit>(t, 0, GoodsReceiptDialog::Batch)->isEnabled());
    QCOMPARE(cell<QLineEdit>(t, 2, GoodsReceiptDialog::Batch)->placeholderText(), u"Required"_s);
    QVERIFY(cell<QDateEdit>(t, 2, GoodsReceiptDialog::Expiry)->isEnabled());
    QVERIFY(!cell<QDateEdit>(t, 0, GoodsReceiptDialog::Expiry)->isEnabled());
    QVERIFY(cell<QPushButton>(t, 3, GoodsReceiptDialog::SerialEntry)->isEnabled());
    // 7 accepted plus 3 rejected makes the 10 received, so the sum rule holds and the disposition
    // and reason become part of the line.
    cell<QDoubleSpinBox>(t, 0, GoodsReceiptDialog::Received)->setValue(10);
    cell<QDoubleSpinBox>(t, 0, GoodsReceiptDialog::Accepted)->setValue(7);
    cell<QDoubleSpinBox>(t, 0, GoodsReceiptDialog::Rejected)->setValue(3);
    QVERIFY(cell<QComboBox>(t, 0, GoodsReceiptDialog::Disposition)->isEnabled());
    cell<QComboBox>(t, 0, GoodsReceiptDialog::Disposition)->setCurrentText(u"DAMAGED"_s);
    cell<QLineEdit>(t, 0, GoodsReceiptDialog::Reason)->setText(u"Torn packs"_s);
    cell<QDoubleSpinBox>(t, 2, GoodsReceiptDialog::Received)->setValue(12);
    cell<QDoubleSpinBox>(t, 2, GoodsReceiptDialog::Accepted)->setValue(12);
    cell<QLineEdit>(t, 2, GoodsReceiptDialog::Batch)->setText(u"MILK-2612"_s);
    cell<QDoubleSpinBox>(t, 3, GoodsReceiptDialog::Received)->setValue(2);
    cell<QDoubleSpinBox>(t, 3, GoodsReceiptDialog::Accepted)->setValue(2);
    // Must be filled before the click, because the override hands the list over while the click is
    // being handled. The required count of 2 comes from the quantity entered in that row.
    d.next_serials = {u"EB-7001"_s, u"EB-7002"_s};
    cell<QPushButton>(t, 3, GoodsReceiptDialog::SerialEntry)->click();
    QCOMPARE(d.asked_for, 2);
    QCOMPARE(cell<QPushButton>(t, 3, GoodsReceiptDialog::SerialEntry)->text(), u"Serials (2)"_s);
    QCOMPARE(t->item(3, GoodsReceiptDialog::SerialCount)->text(), u"2"_s);
    shoot(d, "goods-receipt");
    d.save_button->click();
    // The first press has already saved and accepted the dialog; this one must not create a second
    // receipt, which the count of one POST confirms.
    d.save_button->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const auto sent = posts("purchasing/goods-receipts");
    QCOMPARE(sent.size(), size_t(1));
    const Json body = sent.front().json();
    // The note was typed as " DN-9001 " with spaces around it and is sent trimmed.
    QCOMPARE(body["supplier_delivery_note"], Json("DN-9001"));
    QCOMPARE(body["lines"].size(), size_t(3));  // sugar left at 0 is not sent
    const Json tea = body["lines"][0];
    // The chosen disposition travels in inspection_notes. A line with nothing rejected sends null
    // there, as the earbuds line shows further down.
    QCOMPARE(tea["inspection_notes"], Json("DAMAGED"));
    QCOMPARE(tea["rejection_reason"], Json("Torn packs"));
    QCOMPARE(tea["manufacturing_date"], Json());
    QCOMPARE(tea["expiry_date"], Json());
    // The test never touches the milk's expiry, so this is the date the dialog offers by default:
    // one year from today.
    QCOMPARE(body["lines"][1]["expiry_date"],
             Json(QDate::currentDate().addYears(1).toString(u"yyyy-MM-dd"_s).toStdString()));
    QCOMPARE(body["lines"][2]["serial_numbers"], Json::array({"EB-7001", "EB-7002"}));
    QCOMPARE(body["lines"][2]["inspection_notes"], Json());
    // Saved as a draft: nothing is received until the list's Post posts it.
    const QString receipt = QString::fromStdString(
        json_text(server_->store().get("purchasing/goods-receipts").back()["reference"]));
    QCOMPARE(stored("purchasing/goods-receipts", receipt.toStdString())["status"], Json("DRAFT"));
    QCOMPARE(stored("purchasing/purchase-orders", kOrder)["status"], Json("APPROVED"));
    // While the receipt is a draft its serials are not in stock and the order keeps its status.
    QVERIFY(!server_->store().find("stock-serials", "serial_number", "EB-7002"));
    // The list's Submit, Approve and Post, one step at a time.
    for (const QString &step : {u"submit"_s, u"approve"_s, u"post"_s})
      service_->action(u"purchasing/goods-receipts"_s, receipt, step, Json{{"reason", nullptr}});
    // Partial because the sugar line, still open on the order, was left at 0.
    QCOMPARE(stored("purchasing/purchase-orders", kOrder)["status"], Json("PARTIALLY_RECEIVED"));

    // The received serial sells at the counter.
    const QString token = server_->sign_in(demo::admin).access_token;
    // One unit at 6499.00 is matched by 6499.00 in cash below, so the checkout finds the sale
    // fully paid.
    Json serial_line = demo_sale::line("1", "6499.00");
    serial_line["product_ref"] = "r54fa9871143a8e74c8e61e85";
    serial_line["serial_numbers"] = {"EB-7002"};
    const Json sale_body =
        demo_sale::body(Json::array({serial_line}), Json::array({demo_sale::cash("6499.00")}));
    const SandboxReply sale = server_->send("POST", "sales", sale_body, token);
    QCOMPARE(sale.status, 201);
    // Creating the sale only answers 201; it is the checkout on the returned reference that brings
    // it to POSTED.
    const SandboxReply done = server_->send(
        "POST", "sales/" + sale.json()["reference"].get<std::string>() + "/checkout", Json::object(), token);
    QCOMPARE(done.status, 200);
    QCOMPARE(done.json()["status"], Json("POSTED"));
  }

  void invoice_from_receipt() {
    SupplierInvoiceDialog d(*lov_, *service_);
    ModalAnswers answers;
    // Two refusals are expected, one for each press, before a receipt is chosen.
    answers.then_accept_box().then_accept_box();
    d.save_button->click();  // no number: that is said first
    d.invoice_number->setText(u"KFD-9"_s);
    d.save_button->click();
    QCOMPARE(answers.seen, QStringList({u"Validation: Supplier invoice number is required."_s,
                                        u"Validation: Select the source document."_s}));
    d.receipt->set_selection(item(kReceipt, "DM-GRN-00001"));
    QCOMPARE(d.table->rowCount(), 1);  // the tea is invoiced already
    QCOMPARE(d.table->item(0, 3)->text(), u"10"_s);
    auto *quantity = cell<QDoubleSpinBox>(d.table, 0, 4);
    auto *rate = cell<QDoubleSpinBox>(d.table, 0, 5);
    QCOMPARE(quantity->value(), 10.0);
    QCOMPARE(rate->value(), 140.0);
    QCOMPARE(d.table->item(0, 6)->text(), u"1400.00"_s);
    // 3 x 2.5 = 7.50 is the amount the server works out below, while the grid goes on showing 10 x
    // 140.00 = 1400.00.
    quantity->setValue(3);
    rate->setValue(2.5);
    QCOMPARE(d.table->item(0, 6)->text(), u"1400.00"_s);  // the total as loaded; the server prices the post
    shoot(d, "supplier-invoice");
    d.save_button->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const Json body = posts("payables/invoices").back().json();
    QCOMPARE(body["grn_refs"], Json::array({kReceipt}));
    QCOMPARE(body["lines"][0]["grn_line_ref"], Json(kSugarLine));
    // Comparing the dumped text also fixes the form: the quantity goes out as the number 3.0, not
    // as a string or a whole number.
    QCOMPARE(body["lines"][0]["quantity"].dump(), std::string("3.0"));
    QCOMPARE(server_->store().get("payables/invoices").back()["outstanding_amount"], Json("7.50"));
    QCOMPARE(server_->store().get("payables/invoices").back()["status"], Json("DRAFT"));  // owed once posted
  }

  void purchase_return_needs_a_reason() {
    PurchaseReturnDialog d(*lov_, *service_);
    d.receipt->set_selection(item(kReceipt, "DM-GRN-00001"));
    d.location->set_selection(item(kStore, "MAIN-STORE"));
    // Both receipt lines can be returned, including the tea, which the invoice dialog leaves out
    // because it is already invoiced.
    QCOMPARE(d.table->rowCount(), 2);
    // Only row 1 gets a quantity, so the first line in the posted body is the sugar; its unit cost
    // of 140.00 confirms that.
    cell<QDoubleSpinBox>(d.table, 1, 4)->setValue(2);
    cell<QComboBox>(d.table, 1, 5)->setCurrentText(u"CREDIT_NOTE_EXPECTED"_s);
    // Four characters as typed but two once trimmed, which is refused; the three of "Wet" pass.
    // The length is therefore judged without the outer spaces.
    d.reason->setPlainText(u" ab "_s);
    ModalAnswers answers;
    answers.then_accept_box();
    d.save_button->click();
    QCOMPARE(answers.seen, QStringList({u"Validation: A return reason is required."_s}));
    d.reason->setPlainText(u"Wet"_s);
    shoot(d, "purchase-return");
    d.save_button->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const Json line = posts("purchasing/purchase-returns").back().json()["lines"][0];
    QCOMPARE(line["disposition"], Json("CREDIT_NOTE_EXPECTED"));
    // The dialog has one reason field, and its text is written to the line.
    QCOMPARE(line["return_reason"], Json("Wet"));
    QCOMPARE(line["unit_cost"], Json("140.00"));
  }

  // 1.10 + 2.20 is exactly 3.30 on the money core; 1.10 + 2.21 is more.
  void payment_allocations_add_up_exactly() {
    SupplierPaymentDialog d(*lov_, *service_);
    d.supplier->set_selection(item(kSupplier, "SUP-0001 — Karachi Foods Distribution"));
    d.payment_method->set_selection(item("rf20e4271b248fb4be6e08549", "CASH"));
    QCOMPARE(d.table->rowCount(), 2);
    QCOMPARE(d.table->item(0, 2)->text(), u"3500.00"_s);
    // The first attempt allocates 1.10 + 2.21 = 3.31 and is refused. The second hits 3.30 exactly,
    // where adding plain doubles gives 3.3000000000000003 and would look like an excess.
    d.amount->setValue(3.30);
    cell<QDoubleSpinBox>(d.table, 0, 3)->setValue(1.10);
    cell<QDoubleSpinBox>(d.table, 1, 3)->setValue(2.21);
    ModalAnswers answers;
    answers.then_accept_box();
    d.save_button->click();
    QCOMPARE(answers.seen,
             QStringList({u"Validation: Allocated amount cannot exceed the payment amount."_s}));
    cell<QDoubleSpinBox>(d.table, 1, 3)->setValue(2.20);
    QCOMPARE(d.table->item(1, 4)->text(), u"1250.50"_s);  // Remaining does not follow
    shoot(d, "supplier-payment");
    d.save_button->click();
    // As with the receipt, a second press after success must not pay twice.
    d.save_button->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const auto sent = posts("payables/payments");
    QCOMPARE(sent.size(), size_t(1));
    const Json body = sent.front().json();
    QCOMPARE(body["payment_method_code"], Json("CASH"));
    QCOMPARE(body["company_ref"], Json("r64c5d69e034d2c3315aad32b"));
    // The dumps are compared as text, so row order and number form count: the amounts are sent as
    // the numbers 1.1 and 2.2.
    QCOMPARE(body["allocations"].dump(),
             (Json::array({{{"invoice_ref", kInvoice1}, {"allocated_amount", 1.1}},
                           {{"invoice_ref", kInvoice3}, {"allocated_amount", 2.2}}}))
                 .dump());
    // A draft allocates nothing until the list's Post posts it.
    QCOMPARE(stored("payables/invoices", kInvoice1)["outstanding_amount"], Json("3500.00"));
    const QString payment =
        QString::fromStdString(json_text(server_->store().get("payables/payments").back()["reference"]));
    // The order of the steps matters, and the balances move only after the last: 3500.00 - 1.10 =
    // 3498.90 and 1250.50 - 2.20 = 1248.30.
    for (const QString &step : {u"submit"_s, u"approve"_s, u"post"_s})
      service_->action(u"payables/payments"_s, payment, step, Json{{"reason", nullptr}});
    QCOMPARE(stored("payables/invoices", kInvoice1)["outstanding_amount"], Json("3498.90"));
    QCOMPARE(stored("payables/invoices", kInvoice3)["outstanding_amount"], Json("1248.30"));
  }

  void payment_without_invoices() {
    SupplierPaymentDialog d(*lov_, *service_);
    ModalAnswers answers;
    answers.then_accept_box();
    d.save_button->click();
    QCOMPARE(answers.seen, QStringList({u"Validation: Select the source document."_s}));
    // This supplier has nothing outstanding, so the grid stays empty and the whole 500 is saved
    // without allocations.
    d.supplier->set_selection(item("r178f51fb30f2e4d7227ac505", "SUP-0004"));
    d.payment_method->set_selection(item("rf20e4271b248fb4be6e08549", "CASH"));
    QCOMPARE(d.table->rowCount(), 0);
    d.amount->setValue(500);
    d.save_button->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const Json body = posts("payables/payments").back().json();
    // Null even though init() set a current company; the payment with allocations above does carry
    // the company.
    QCOMPARE(body["company_ref"], Json());
    QCOMPARE(body["allocations"], Json::array());
    // The server holds an allocation to an invoice's outstanding amount.
    const QString token = server_->sign_in(demo::admin).access_token;
    // Starts from the body the server has just accepted and changes the supplier, the total and
    // the allocation. The total of 5000 covers the allocation, so what remains to refuse is
    // 1250.51 against an outstanding 1250.50, one hundredth too much.
    Json over = body;
    over["supplier_ref"] = kSupplier;
    over["total_payment_amount"] = "5000";
    over["allocations"] = Json::array({{{"invoice_ref", kInvoice3}, {"allocated_amount", "1250.51"}}});
    QCOMPARE(server_->send("POST", "payables/payments", over, token).status, 422);
  }
};

// The test class is declared in this .cpp, so its moc output has to be included at the end of the
// file for the Q_OBJECT code to be compiled in.
POS_TEST_WIDGETS_MAIN(TestPurchasingDialogs)
}  // namespace test_purchasing_dialogs
#include "test_purchasing_dialogs.moc"
