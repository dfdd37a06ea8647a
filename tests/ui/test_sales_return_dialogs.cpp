// Sales returns and refunds against the substitute server: what the grid offers, what is posted,
// what the server refuses, and that one press posts one document.
#include "api/api_client.h"
#include "modal_answers.h"
#include "services/lov_service.h"
#include "services/sales_pos_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/refund_dialog.h"
#include "ui/dialogs/sales_return_dialog.h"
#include "ui/review_shots.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <set>

namespace test_sales_return_dialogs {

using namespace Qt::StringLiterals;

namespace {

// Seeded posted sales: SAL-0101 (3 tea, one already returned; 2 sugar), SAL-0102 (2 oil at 1250.50
// with 17 % tax, 1 rice at 1250).
constexpr const char *kTeaSale = "ra422a059c8c48f6fd6742f8b";
constexpr const char *kOilSale = "r6d75c0d07fc7aac933efe533";
constexpr const char *kOilLine = "r03a99ee7faf8788cbc5fb927";
constexpr const char *kRiceLine = "r1589c2df563628ffa560bc3a";
constexpr const char *kTeaReturn = "r15bb8cbfb414f3acb4c59125";  // 1 tea, refundable 526.50
constexpr const char *kStore = "r548a4dc033578538bf550aac";
constexpr const char *kCash = "rf20e4271b248fb4be6e08549";

Json item(const char *key, const char *code = "X") {
  return Json{{"key", key}, {"code", code}, {"display_value", code}};
}

QStringList column(const QTableWidget *grid, int c) {
  QStringList out;
  for (int r = 0; r < grid->rowCount(); ++r) out << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
  return out;
}

// With POS_SHOTS set to a folder, the dialog as the user sees it goes there as a PNG.
using review_shots::shoot;

QDoubleSpinBox *quantity(const SalesReturnDialog &d, int row) {
  return qobject_cast<QDoubleSpinBox *>(d.table->cellWidget(row, 4));
}

}  // namespace

class TestSalesReturnDialogs : public QObject, test_support::SignedInClient {
  Q_OBJECT
  std::unique_ptr<LovService> lov_;
  std::unique_ptr<SalesPosService> service_;

  std::vector<RecordedRequest> posts(const std::string &route) {
    return server_->requests().matching("POST", route);
  }

 private Q_SLOTS:
  void init() {
    start(demo::admin, test_support::SignIn::full_login);
    make_services(lov_, service_);
  }
  void cleanup() { stop(); }

  void frame() {
    SalesReturnDialog d(*lov_, *service_);
    QCOMPARE(d.windowTitle(), u"Sales Return"_s);
    QCOMPARE(d.size(), QSize(1040, 720));
    QCOMPARE(d.message->text(), u"Select the source document."_s);
    QCOMPARE(d.save_button->text(), u"Save Draft"_s);
    QCOMPARE(d.save_button->objectName(), u"primary"_s);
    QVERIFY(d.table->alternatingRowColors());
    QStringList headings;
    for (int c = 0; c < d.table->columnCount(); ++c) headings << d.table->horizontalHeaderItem(c)->text();
    QCOMPARE(headings, QStringList({u"Product"_s, u"Sold"_s, u"Previously Returned"_s, u"Returnable"_s,
                                    u"Return Quantity"_s}));
    auto *date = WorkflowDialog::_date();
    QCOMPARE(date->displayFormat(), u"dd-MMM-yyyy"_s);
    QCOMPARE(date->date(), QDate::currentDate());
    QVERIFY(date->calendarPopup());
    delete date;
    auto *money = WorkflowDialog::_money();
    QCOMPARE(money->decimals(), 2);
    QCOMPARE(money->maximum(), 999999999.99);
    QCOMPARE(money->value(), 0.0);
    delete money;
  }

  // The original-invoice picker offers the posted sales, and only them: a held sale was never sold.
  void original_invoice_offers_posted_sales_only() {
    SalesReturnDialog d(*lov_, *service_);
    const Json found =
        d.invoice->service()->search(d.invoice->lov_name(), QString(), 1, 100, d.invoice->context());
    std::set<std::string> offered, posted;
    for (const Json &item : found.value("items", Json::array())) offered.insert(item.value("key", ""));
    for (const Json &s : server_->store().get("sales"))
      if (s.value("tenant_code", "") == "DEMO" && s.value("status", "") == "POSTED")
        posted.insert(s.value("reference", ""));
    QVERIFY(!posted.empty());
    QCOMPARE(offered, posted);
  }

  // The grid: what went back before is shown and no longer offered.
  void grid_offers_what_remains() {
    SalesReturnDialog d(*lov_, *service_);
    d.invoice->set_selection(item(kTeaSale));
    QCOMPARE(column(d.table, 0),
             QStringList({u"PRD-TEA — Green Tea 250g"_s, u"PRD-SUGAR — White Sugar 1kg"_s}));
    QCOMPARE(column(d.table, 1), QStringList({u"3"_s, u"2"_s}));
    QCOMPARE(column(d.table, 2), QStringList({u"1"_s, u"0"_s}));
    QCOMPARE(column(d.table, 3), QStringList({u"2"_s, u"2"_s}));
    QCOMPARE(quantity(d, 0)->maximum(), 2.0);
    QCOMPARE(quantity(d, 0)->value(), 0.0);
    QVERIFY(d.table->item(0, 1)->flags().testFlag(Qt::ItemIsEditable) == false);
  }

  // A return of part of a sale, then a refund of exactly its balance; a second return of a line
  // already given back in full is refused by the server.
  void partial_return_then_exact_refund() {
    SalesReturnDialog stale(*lov_, *service_);  // loaded before the first return is posted
    stale.invoice->set_selection(item(kOilSale));
    stale.location->set_selection(item(kStore));

    SalesReturnDialog d(*lov_, *service_);
    d.invoice->set_selection(item(kOilSale, "SAL-0102"));
    d.location->set_selection(item(kStore, "MAIN-STORE — Main Store"));
    quantity(d, 0)->setValue(1);
    quantity(d, 1)->setValue(1);
    shoot(d, "sales-return");
    d.save_button->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const auto sent = posts("sales-returns");
    QCOMPARE(sent.size(), size_t(1));
    const Json body = sent.front().json();
    QStringList keys;
    for (const auto &[k, v] : body.items()) keys << QString::fromStdString(k);
    QCOMPARE(keys, QStringList({u"original_sale_ref"_s, u"company_ref"_s, u"branch_ref"_s, u"customer_ref"_s,
                                u"session_ref"_s, u"return_date"_s, u"reason"_s, u"lines"_s}));
    QCOMPARE(body["original_sale_ref"], Json(kOilSale));
    QCOMPARE(body["company_ref"], Json("r64c5d69e034d2c3315aad32b"));
    QCOMPARE(body["branch_ref"], Json("r46a528fb377271b0f4b7bfbc"));
    QCOMPARE(body["return_date"], Json(QDate::currentDate().toString(u"yyyy-MM-dd"_s).toStdString()));
    QCOMPARE(body["reason"], Json(""));  // empty, not null
    const auto returned_line = [](const char *line) {
      return Json{{"sale_line_ref", line},          {"quantity", 1.0},         {"restock", true},
                  {"restock_location_ref", kStore}, {"condition", "SALEABLE"}, {"reason", ""}};
    };
    const Json expected_lines = Json::array({returned_line(kOilLine), returned_line(kRiceLine)});
    QCOMPARE(body["lines"].dump(), expected_lines.dump());
    const Json created = server_->store().get("sales-returns").back();
    QCOMPARE(created["net_amount"], Json("2713.09"));  // 1463.09 (half of 2926.17, half up) + 1250.00

    // Only the second oil is still returnable.
    SalesReturnDialog again(*lov_, *service_);
    again.invoice->set_selection(item(kOilSale));
    QCOMPARE(column(again.table, 0), QStringList({u"PRD-OIL — Cooking Oil 3L"_s}));
    QCOMPARE(column(again.table, 2), QStringList({u"1"_s}));
    QCOMPARE(column(again.table, 3), QStringList({u"1"_s}));

    // The stale grid still offers both oils and the rice; the server holds the line to what is left.
    ModalAnswers answers;
    answers.then_accept_box();
    quantity(stale, 1)->setValue(1);
    stale.save_button->click();
    QCOMPARE(stale.result(), int(QDialog::Rejected));
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY2(answers.seen.front().startsWith(u"Sales return not saved: Return quantity for PRD-RICE"_s),
             qPrintable(answers.seen.front()));
    QCOMPARE(stale.message->text(), answers.seen.front().section(u": "_s, 1));
    QVERIFY(stale.save_button->isEnabled());
    QCOMPARE(quantity(stale, 1)->value(), 1.0);  // the entries stay
    QCOMPARE(
        server_->store().get("sales-returns").size(),
        SandboxFixture::demo_seed()["sales-returns"].size() + 1);  // the seeded ones, the one posted, no more

    // Saved as a draft; the list's "Post Return" posts it before anything is refundable.
    QCOMPARE(created["status"], Json("DRAFT"));
    service_->create(
        QString::fromStdString("sales-returns/" + created["reference"].get<std::string>() + "/post"),
        Json::object());
    RefundDialog r(*lov_, *service_);
    r.sales_return->set_selection(item(created["reference"].get<std::string>().c_str(), "SR-0102"));
    QCOMPARE(r.amount->value(), 2713.09);
    QCOMPARE(r.amount->maximum(), 2713.09);
    QCOMPARE(column(r.table, 0), QStringList({u"2713.09"_s}));
    QCOMPARE(column(r.table, 1), QStringList({u"POSTED"_s}));
    r.amount->setValue(5000);  // cannot be raised above the balance
    QCOMPARE(r.amount->value(), 2713.09);
    r.payment_method->set_selection(item(kCash, "CASH — Cash"));
    r.reason->setPlainText(u"Customer changed mind"_s);
    shoot(r, "refund");
    r.save_button->click();
    QCOMPARE(r.result(), int(QDialog::Accepted));
    const auto refunds = posts("sales-returns/" + created["reference"].get<std::string>() + "/refund");
    QCOMPARE(refunds.size(), size_t(1));
    const Json expected_refund{{"payment_method_ref", kCash},
                               {"payment_account_ref", nullptr},
                               {"amount", 2713.09},
                               {"transaction_reference", nullptr},
                               {"reason", "Customer changed mind"}};
    QCOMPARE(refunds.front().json().dump(), expected_refund.dump());
    // Saved as a draft: nothing is paid out until the refund is processed.
    const Json refund = server_->store().get("refunds").back();
    QCOMPARE(refund["amount"], Json("2713.09"));
    QCOMPARE(refund["status"], Json("DRAFT"));
    QCOMPARE(stored("sales-returns", created["reference"].get<std::string>())["refundable_balance"],
             Json("2713.09"));
    service_->create(QString::fromStdString("refunds/" + refund["reference"].get<std::string>() + "/process"),
                     Json::object());
    const Json after = stored("sales-returns", created["reference"].get<std::string>());
    QCOMPARE(after["refundable_balance"], Json("0.00"));
    QCOMPARE(after["refunded_amount"], Json("2713.09"));
  }

  // One press, one record: a second press after the post (or during it) posts nothing more.
  void double_press_posts_once() {
    SalesReturnDialog d(*lov_, *service_);
    d.show();
    d.invoice->set_selection(item(kTeaSale));
    d.location->set_selection(item(kStore));
    quantity(d, 1)->setValue(2);
    server_->faults().delay("POST", "sales-returns", 200);
    QTest::mouseClick(d.save_button, Qt::LeftButton);
    QTest::mouseClick(d.save_button, Qt::LeftButton);
    d.save();  // also a call that does not come from the button
    QCOMPARE(posts("sales-returns").size(), size_t(1));
    QVERIFY(!d.save_button->isEnabled());

    RefundDialog r(*lov_, *service_);
    r.show();
    r.sales_return->set_selection(item(kTeaReturn));
    r.payment_method->set_selection(item(kCash));
    r.amount->setValue(100);
    QTest::mouseClick(r.save_button, Qt::LeftButton);
    QTest::mouseClick(r.save_button, Qt::LeftButton);
    r.save();
    QCOMPARE(posts(std::string("sales-returns/") + kTeaReturn + "/refund").size(), size_t(1));
    QCOMPARE(server_->store().get("refunds").back()["amount"], Json("100.00"));
  }

  // A refused post gives Save Draft back once the warning is answered; the retry is a new press.
  void refused_post_can_be_retried() {
    RefundDialog r(*lov_, *service_);
    r.sales_return->set_selection(item(kTeaReturn));
    r.payment_method->set_selection(item(kCash));
    r.transaction_reference->setText(u"  TX-77 "_s);
    server_->faults().fail("POST", "sales-returns/.*/refund", 503, Json{{"detail", "Service busy"}});
    ModalAnswers answers;
    bool disabled_while_warned = false;
    answers.then([&](QWidget *box) {
      disabled_while_warned = !r.save_button->isEnabled() && r.posting();
      qobject_cast<QMessageBox *>(box)->accept();
    });
    r.save_button->click();
    QVERIFY(disabled_while_warned);
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY2(answers.seen.front().startsWith(u"Refund not posted: "_s), qPrintable(answers.seen.front()));
    QVERIFY(r.save_button->isEnabled());
    QCOMPARE(r.result(), int(QDialog::Rejected));
    r.save_button->click();
    QCOMPARE(r.result(), int(QDialog::Accepted));
    const auto sent = posts(std::string("sales-returns/") + kTeaReturn + "/refund");
    QCOMPARE(sent.size(), size_t(2));
    QCOMPARE(sent.back().json()["transaction_reference"], Json("TX-77"));
    QCOMPARE(sent.back().json()["amount"].dump(), std::string("526.5"));
  }

  // Without a loaded source nothing is posted and no path is built from an empty reference; a failed
  // load of a new choice leaves the grid as it was but never posts it under the new choice.
  void no_source_posts_nothing_data() {
    QTest::addColumn<bool>("refund");
    QTest::addColumn<bool>("load_first");
    QTest::newRow("return, nothing chosen") << false << false;
    QTest::newRow("return, failed load after a good one") << false << true;
    QTest::newRow("refund, nothing chosen") << true << false;
    QTest::newRow("refund, failed load after a good one") << true << true;
  }
  void no_source_posts_nothing() {
    QFETCH(bool, refund);
    QFETCH(bool, load_first);
    std::unique_ptr<WorkflowDialog> d;
    PopupLov *source = nullptr;
    if (refund) {
      auto *r = new RefundDialog(*lov_, *service_);
      source = r->sales_return;
      r->payment_method->set_selection(item(kCash));
      d.reset(r);
    } else {
      auto *s = new SalesReturnDialog(*lov_, *service_);
      source = s->invoice;
      s->location->set_selection(item(kStore));
      d.reset(s);
    }
    ModalAnswers answers;
    if (load_first) {
      source->set_selection(item(refund ? kTeaReturn : kTeaSale));
      QCOMPARE(d->table->rowCount(), refund ? 1 : 2);
      if (!refund) quantity(static_cast<SalesReturnDialog &>(*d), 0)->setValue(1);
      server_->faults().fail("GET", refund ? "sales-returns/.*" : "sales/.*", 500);
      answers.then_accept_box();
      const double amount_before = refund ? static_cast<RefundDialog &>(*d).amount->value() : 0.0;
      source->set_selection(item("rmissing"));
      QCOMPARE(d->table->rowCount(), refund ? 1 : 2);
      if (refund)
        QCOMPARE(static_cast<RefundDialog &>(*d).amount->value(), amount_before);
      else
        QCOMPARE(quantity(static_cast<SalesReturnDialog &>(*d), 0)->value(), 1.0);
    }
    answers.then_accept_box();
    d->save_button->click();
    QCOMPARE(answers.seen.last(), u"Validation: Select the source document."_s);
    if (load_first)
      QVERIFY(answers.seen.first().startsWith(refund ? u"Unable to load sales return: "_s
                                                     : u"Unable to load sale: "_s));
    QCOMPARE(d->message->text(), u"Select the source document."_s);
    for (const RecordedRequest &r : server_->requests().all()) {
      QVERIFY2(r.method != "POST", r.route.c_str());
      QVERIFY2(r.route.find("//") == std::string::npos && r.route.back() != '/', r.route.c_str());
    }
    QVERIFY(d->result() != QDialog::Accepted);
  }
};

POS_TEST_WIDGETS_MAIN(TestSalesReturnDialogs)
}  // namespace test_sales_return_dialogs
#include "test_sales_return_dialogs.moc"
