// Tender on the billing panel: change, split payments, customer credit, the payment records and the
// three refusals before posting.
#include "pos_checkout_support.h"
#include "support/test_main.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace test_pos_checkout_tender {

using namespace Qt::StringLiterals;

// Drives the billing panel of a real checkout widget and checks what it shows, what payment
// records it builds and which refusals it reports. One bench serves the whole class, while each
// test gets a new ScriptedCheckout from init(), so server state carries over between tests and
// panel state does not. Tests put a line in the cart, fill the tender fields and extra payment
// rows, then read the summary labels, `_inline_payment_values()` and the messages collected in
// `told`. `told` grows until a test clears it, so exact comparisons also catch an unexpected extra
// message.
class TestPosCheckoutTender : public QObject {
  Q_OBJECT
  std::unique_ptr<CheckoutBench> bench_;
  // Built on raw pointers taken from `bench_`, so it must go first: cleanup() resets it after each
  // test, and its place after `bench_` gives the same order on destruction.
  std::unique_ptr<ScriptedCheckout> pos_;

  // A cart whose net payable is exactly `net`.
  void cart_of(const QString &net) { QVERIFY(pos_->add_cart_item(cart_item(u"P-1"_s, u"Basket"_s, net))); }
  // Clicks the real add button and fills the row that it appends, taken to be the last one: method
  // in column 0, amount in column 1, reference in column 2. A failed QVERIFY2 returns only from
  // this helper; the calling test is marked failed but runs on.
  void add_row(const QString &code, const QString &amount, const QString &reference = QString()) {
    pos_->add_payment_button->click();
    const int row = pos_->split_payments->rowCount() - 1;
    auto *method = qobject_cast<QComboBox *>(pos_->split_payments->cellWidget(row, 0));
    // findData gives -1 for a code that the server's list did not supply, which leaves nothing
    // selected; the check below then names the code.
    method->setCurrentIndex(method->findData(code));
    QVERIFY2(method->currentIndex() >= 0, qPrintable(code));
    qobject_cast<QDoubleSpinBox *>(pos_->split_payments->cellWidget(row, 1))->setValue(amount.toDouble());
    qobject_cast<QLineEdit *>(pos_->split_payments->cellWidget(row, 2))->setText(reference);
  }
  void choose_customer() {
    pos_->customer->set_selection(
        Json{{"key", "C-1"}, {"code", "CUS-0002"}, {"display_value", "CUS-0002 — Hamza"}});
  }

 private Q_SLOTS:
  void initTestCase() { bench_ = std::make_unique<CheckoutBench>(); }
  void cleanupTestCase() { bench_.reset(); }
  void init() {
    // The server outlives each test, so the failure planted by payment_methods_fall_back_to_cash
    // must be cleared before the methods are loaded again, or later tests could find only Cash.
    bench_->server->faults().clear();
    pos_ = std::make_unique<ScriptedCheckout>(bench_->service.get(), bench_->lov.get());
    pos_->load_payment_methods();
  }
  void cleanup() {
    // Pool work has to end first, and the events it queued are then delivered while the widget
    // still exists; only after that is the widget destroyed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    pos_.reset();
  }

  void payment_methods_come_from_the_server() {
    QStringList names, codes;
    for (int i = 0; i < pos_->payment_method->count(); ++i) {
      names << pos_->payment_method->itemText(i);
      codes << pos_->payment_method->itemData(i).toString();
    }
    // Customer credit is taken through "Credit Amount", never as a method of its own.
    QCOMPARE(codes, (QStringList{u"CASH"_s, u"CARD"_s, u"BANK_TRANSFER"_s, u"WALLET"_s}));
    QCOMPARE(names.first(), u"Cash"_s);
    QCOMPARE(pos_->payment_method->currentData().toString(), u"CASH"_s);
  }

  // init() has already loaded the full list, so CARD can be selected here. The failed reload must
  // therefore replace both the old entries and the old selection, not merely fill an empty box.
  void payment_methods_fall_back_to_cash() {
    bench_->server->faults().fail("GET", "payment-methods", 500);
    pos_->payment_method->setCurrentIndex(pos_->payment_method->findData(u"CARD"_s));
    pos_->load_payment_methods();
    QCOMPARE(pos_->payment_method->count(), 1);
    QCOMPARE(pos_->payment_method->currentText(), u"Cash"_s);
    QCOMPARE(pos_->payment_method->currentData().toString(), u"CASH"_s);
    QVERIFY(pos_->told.isEmpty());  // not shown
  }

  void tender_data() {
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("credit");
    QTest::addColumn<bool>("customer");
    QTest::addColumn<QStringList>("rows");  // "CODE amount [reference]"
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("payments");  // "CODE amount/received ref" per payment; "credit" last
    QTest::addColumn<QString>("refusal");

    // The amount is what the sale takes and the received figure is what was handed over: 150
    // against 100 is recorded as 100.00/150.00, with 50.00 change.
    QTest::newRow("cash with change") << u"100.00"_s << u"150"_s << u"0"_s << false << QStringList{}
                                      << u"50.00"_s << u"CASH 100.00/150.00 -; credit 0.00"_s << QString();
    // The three shares add up to the net: 50 cash + 20 card + 30 credit = 100, so nothing is left
    // to pay and no change is due.
    QTest::newRow("split with credit and card")
        << u"100.00"_s << u"50"_s << u"30"_s << true << QStringList{u"CARD 20 AUTH-77"_s} << u"0.00"_s
        << u"CASH 50.00/50.00 -; CARD 20.00/20.00 AUTH-77; credit 30.00"_s << QString();
    QTest::newRow("credit without a customer")
        << u"100.00"_s << u"50"_s << u"30"_s << false << QStringList{u"CARD 20"_s} << u"0.00"_s
        << u"CASH 50.00/50.00 -; CARD 20.00/20.00 -; credit 30.00"_s
        << u"Customer required: Choose an active customer for a credit sale."_s;
    // With nothing received on the primary method, no CASH record is built at all; the WALLET row
    // stands alone.
    QTest::newRow("additional row pays it all")
        << u"100.00"_s << u"0"_s << u"0"_s << false << QStringList{u"WALLET 100"_s} << u"0.00"_s
        << u"WALLET 100.00/100.00 -; credit 0.00"_s << QString();
    QTest::newRow("short by 40")
        << u"100.00"_s << u"60"_s << u"0"_s << false << QStringList{} << u"0.00"_s
        << u"CASH 60.00/60.00 -; credit 0.00"_s
        << u"Payment incomplete: Allocate the full net payable amount. Remaining balance: 40.00"_s;
    // Change comes from the primary method only. The extra 20 on the card is not handed back but
    // shows up as a balance of 100 - 120 = -20, which is refused just like a shortfall.
    QTest::newRow("additional rows overpay")
        << u"100.00"_s << u"0"_s << u"0"_s << false << QStringList{u"CARD 120"_s} << u"0.00"_s
        << u"CARD 120.00/120.00 -; credit 0.00"_s
        << u"Payment incomplete: Allocate the full net payable amount. Remaining balance: -20.00"_s;
    // Credit over the net has its own refusal, reported instead of the remaining balance message.
    QTest::newRow("credit above the net payable")
        << u"100.00"_s << u"0"_s << u"150"_s << true << QStringList{} << u"0.00"_s << u"credit 150.00"_s
        << u"Payment: Credit cannot exceed the net payable amount."_s;
    QTest::newRow("zero rows are not sent")
        << u"100.00"_s << u"100"_s << u"0"_s << false << QStringList{u"CARD 0 REF-1"_s} << u"0.00"_s
        << u"CASH 100.00/100.00 -; credit 0.00"_s << QString();
    // The cash share is what card and credit leave over: 1,250.50 - 500 - 250.50 = 500.00. Change
    // is then 2000 - 500 = 1,500.00.
    QTest::newRow("received over the cash share")
        << u"1,250.50"_s << u"2000"_s << u"250.50"_s << true << QStringList{u"CARD 500"_s} << u"1,500.00"_s
        << u"CASH 500.00/2000.00 -; CARD 500.00/500.00 -; credit 250.50"_s << QString();
  }
  void tender() {
    QFETCH(QString, net);
    QFETCH(QString, received);
    QFETCH(QString, credit);
    QFETCH(bool, customer);
    QFETCH(QStringList, rows);
    QFETCH(QString, change);
    QFETCH(QString, payments);
    QFETCH(QString, refusal);
    // The expected label groups thousands with a comma, but the cart line takes a plain number, so
    // "1,250.50" goes in as "1250.50".
    cart_of(QString(net).remove(u','));
    QCOMPARE(pos_->summary_labels[u"Net Payable"_s]->text(), net);
    if (customer) choose_customer();
    for (const QString &row : rows) {
      const QStringList w = row.split(u' ');
      // value(2) yields an empty string when the row gives no reference, where w[2] would be out
      // of range.
      add_row(w[0], w[1], w.value(2));
    }
    pos_->tendered->setValue(received.toDouble());
    pos_->credit_amount->setValue(credit.toDouble());
    QCOMPARE(pos_->summary_labels[u"Change"_s]->text(), change);

    const Json values = pos_->_inline_payment_values();
    QStringList sent;
    for (const Json &p : values["payments"]) {
      QCOMPARE(p["currency_code"], Json("PKR"));
      QCOMPARE(p["exchange_rate"], Json("1"));
      // A record without the transaction_reference key is taken as the primary payment. This is
      // tested before the key is read below, because [] on a const Json object must not be used
      // for a missing key. A missing key and a null one both print as "-".
      const bool primary = !p.contains("transaction_reference");
      sent << u"%1 %2/%3 %4"_s.arg(
          QString::fromStdString(p["payment_method_code"].get<std::string>()),
          QString::fromStdString(p["amount"].get<std::string>()),
          QString::fromStdString(p["received_amount"].get<std::string>()),
          primary || p["transaction_reference"].is_null()
              ? u"-"_s
              : QString::fromStdString(p["transaction_reference"].get<std::string>()));
    }
    sent << u"credit "_s + QString::fromStdString(values["credit_amount"].get<std::string>());
    QCOMPARE(sent.join(u"; "_s), payments);

    const QString before = pos_->summary_labels[u"Change"_s]->text();
    const bool passed = pos_->validate_tender();
    QCOMPARE(passed, refusal.isEmpty());
    // Joining the messages means that a second refusal would also break the match, and an accepted
    // tender must have reported nothing.
    QCOMPARE(pos_->told.join(u'|'), refusal);
    // A refusal leaves every field as it was.
    QCOMPARE(pos_->summary_labels[u"Change"_s]->text(), before);
    // The zero CARD row is left out of the records but must still be in the table.
    QCOMPARE(pos_->split_payments->rowCount(), rows.size());
  }

  void payment_rows_come_and_go() {
    cart_of(u"10"_s);
    QVERIFY(pos_->split_payments->isHidden());
    add_row(u"CARD"_s, u"4"_s);
    add_row(u"WALLET"_s, u"5"_s);
    QVERIFY(!pos_->split_payments->isHidden());
    QVERIFY(!pos_->remove_payment_button->isHidden());
    QCOMPARE(pos_->_additional_payment_total(), Decimal(9));
    pos_->tendered->setValue(5);
    // The rows cover 4 + 5 = 9 of the 10, so cash owes 1 and the 5 received gives 4.00 change.
    QCOMPARE(pos_->summary_labels[u"Change"_s]->text(), u"4.00"_s);
    pos_->split_payments->setCurrentCell(0, 2);
    pos_->remove_payment_button->click();  // the current row goes
    // Row 0, the CARD 4, was current and went; WALLET 5 remains. Cash now owes 5, exactly what was
    // received, so the change drops to 0.00 without the received field being touched.
    QCOMPARE(pos_->_additional_payment_total(), Decimal(5));
    QCOMPARE(pos_->summary_labels[u"Change"_s]->text(), u"0.00"_s);
    // Clearing the current cell leaves no row chosen, which makes the removal fall back to the
    // last row.
    pos_->split_payments->setCurrentCell(-1, -1);
    pos_->remove_payment_row();  // then the last
    QVERIFY(pos_->split_payments->isHidden());
    QVERIFY(pos_->remove_payment_button->isHidden());
    QCOMPARE(pos_->summary_labels[u"Change"_s]->text(), u"0.00"_s);
    pos_->tendered->setValue(25);
    // With no rows left, cash owes the whole 10, so 25 received gives 15.00.
    QCOMPARE(pos_->summary_labels[u"Change"_s]->text(), u"15.00"_s);
  }

  // The checks run before anything is posted; an empty cart is refused first.
  void completing_runs_the_checks() {
    pos_->checkout_button->click();
    QCOMPARE(pos_->told, QStringList{u"Checkout: Add at least one product."_s});
    cart_of(u"80"_s);
    // The counter context comes first; the tender checks follow it.
    pos_->checkout();
    QCOMPARE(pos_->told.last(), u"Checkout: Select a terminal and an open POS session."_s);
    pos_->told.clear();
    pos_->terminal->set_selection(
        Json{{"key", "rd586122a836de73dec223eb0"}, {"code", "T-01"}, {"display_value", "T-01"}});
    pos_->session->set_selection(
        Json{{"key", "r0d70eb94ba964b54f6102d95"}, {"code", "SES-0001"}, {"display_value", "SES-0001"}});
    pos_->tendered->setValue(50);
    pos_->checkout();
    QCOMPARE(pos_->told.last(),
             u"Payment incomplete: Allocate the full net payable amount. Remaining balance: 30.00"_s);
    pos_->tendered->setValue(100);
    pos_->checkout();
    // `told` was cleared after the context refusal, so the single message is the one for 50
    // against 80; completing with 100 added none.
    QCOMPARE(pos_->told.size(), 1);
    // The record carries the 80.00 due, not the 100 received.
    QCOMPARE(QString::fromStdString(pos_->payment_values["payments"][0]["amount"].get<std::string>()),
             u"80.00"_s);
  }

  // Money held out with nothing in the cart is no change; the change comes with the first line, and
  // goes again with the last one.
  void an_empty_cart_shows_no_change() {
    pos_->tendered->setValue(500);
    QCOMPARE(pos_->summary_labels[u"Received"_s]->text(), u"500.00"_s);
    QCOMPARE(pos_->summary_labels[u"Change"_s]->text(), u"0.00"_s);
    cart_of(u"120"_s);
    // Only the cart changed here: the 500 entered earlier is set against the new net, 500 - 120 =
    // 380.00.
    QCOMPARE(pos_->summary_labels[u"Change"_s]->text(), u"380.00"_s);
    pos_->cart->setCurrentCell(0, 0);
    pos_->remove_line();
    QCOMPARE(pos_->summary_labels[u"Change"_s]->text(), u"0.00"_s);
  }

  void a_new_sale_clears_the_tender() {
    cart_of(u"80"_s);
    choose_customer();
    pos_->payment_method->setCurrentIndex(pos_->payment_method->findData(u"CARD"_s));
    add_row(u"WALLET"_s, u"10"_s);
    pos_->tendered->setValue(100);
    pos_->credit_amount->setValue(5);
    // `yes` scripts the answer to the confirmation. Refusing it must leave the cart line in place,
    // though the question is still recorded in `told`.
    pos_->yes = false;
    pos_->cancel_button->click();
    QCOMPARE(pos_->told, QStringList{u"Cancel Sale: Clear the current unposted cart?"_s});
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
    pos_->yes = true;
    pos_->cancel_sale();
    QVERIFY(pos_->_cart_lines.empty());
    QCOMPARE(pos_->tendered->cleanText(), u"0.00"_s);
    QCOMPARE(pos_->credit_amount->cleanText(), u"0.00"_s);
    QCOMPARE(pos_->split_payments->rowCount(), 0);
    QVERIFY(pos_->split_payments->isHidden());
    QCOMPARE(pos_->summary_labels[u"Change"_s]->text(), u"0.00"_s);
    QCOMPARE(pos_->summary_labels[u"Net Payable"_s]->text(), u"0.00"_s);
    QCOMPARE(pos_->product_message->text(), u"Ready for the next sale."_s);
    // The customer and the primary method stay.
    QVERIFY(PosCheckout::_selection(pos_->customer).has_value());
    QCOMPARE(pos_->payment_method->currentData().toString(), u"CARD"_s);
  }
};

POS_TEST_WIDGETS_MAIN(TestPosCheckoutTender)
}  // namespace test_pos_checkout_tender
#include "test_pos_checkout_tender.moc"
