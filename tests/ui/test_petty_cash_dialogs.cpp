// Petty-cash movements and cash counts against the substitute server.
#include "api/api_client.h"
#include "modal_answers.h"
#include "services/cash_management_service.h"
#include "services/lov_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/petty_cash_dialogs.h"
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

namespace test_petty_cash_dialogs {

using namespace Qt::StringLiterals;

namespace {
constexpr const char *kMain = "r1cf7760267d78b34293d8900";  // PETTY-MAIN, balance 7650.50

// Builds a selection as if it had been picked from the list; the same text serves as code and as
// display value.
Json item(const char *key, const char *shown) {
  return Json{{"key", key}, {"code", shown}, {"display_value", shown}};
}

using review_shots::shoot;
}  // namespace

// Each test gets its own server start and stop, so the account is back at 7650.50 every time and
// the tests do not depend on their order.
class TestPettyCashDialogs : public QObject, test_support::SignedInClient {
  Q_OBJECT
  std::unique_ptr<LovService> lov_;
  std::unique_ptr<CashManagementService> service_;

  // The route is matched as a pattern, so "petty-cash/.*" finds any petty-cash post.
  std::vector<RecordedRequest> posts(const std::string &route) {
    return server_->requests().matching("POST", route);
  }
  // Read from the server's store rather than from the dialog; null if the account is not there.
  Json account() { return server_->store().find("petty-cash-accounts", "reference", kMain).value_or(Json()); }

 private Q_SLOTS:
  void init() {
    start(demo::admin, test_support::SignIn::full_login);
    make_services(lov_, service_);
  }
  void cleanup() { stop(); }

  void transaction_posts_once() {
    PettyCashTransactionDialog d(*lov_, *service_);
    QCOMPARE(d.windowTitle(), u"Petty-Cash Transaction"_s);
    // isHidden is asked rather than isVisible, which is false for any widget whose window has not
    // been shown.
    QVERIFY(d.table->isHidden());
    QCOMPARE(d.message->text(), u"Select the source document."_s);
    d.account->set_selection(item(kMain, "PETTY-MAIN — Main store petty cash"));
    d.transaction_type->setCurrentText(u"EXPENSE"_s);
    d.amount->setValue(150.25);
    shoot(d, "petty-cash-transaction");
    d.save_button->click();
    d.save_button->click();
    // After two clicks save is also called directly, which does not depend on the button being
    // enabled. Still only one request may go out.
    d.save();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const auto sent = posts("petty-cash/transactions");
    QCOMPARE(sent.size(), size_t(1));
    // A blank description is sent as an empty text, while a blank source reference is sent as
    // null.
    const Json expected{{"petty_cash_account_ref", kMain},
                        {"transaction_type", "EXPENSE"},
                        {"transaction_date", QDate::currentDate().toString(u"yyyy-MM-dd"_s).toStdString()},
                        {"amount", 150.25},
                        {"description", ""},
                        {"source_reference", nullptr}};
    // Comparing the written-out text also catches an amount sent as a string instead of a number.
    QCOMPARE(sent.front().json().dump(), expected.dump());
    // 7650.50 less the expense of 150.25.
    QCOMPARE(account()["current_balance"], Json("7500.25"));
  }

  // The server decides: no account, or more than the account holds, is refused and every entry stays.
  void refused_transaction_keeps_the_entries() {
    PettyCashTransactionDialog d(*lov_, *service_);
    d.amount->setValue(10);
    // The spaces are deliberate: the request checked below must carry the bare V-9.
    d.reference->setText(u" V-9 "_s);
    ModalAnswers answers;
    // Both answers are lined up beforehand, because each click blocks on its message box.
    answers.then_accept_box().then_accept_box();
    d.save_button->click();
    d.account->set_selection(item(kMain, "PETTY-MAIN"));
    d.transaction_type->setCurrentText(u"ISSUE"_s);
    // More than the 7650.50 in the account, so this second attempt gets past the missing account
    // and fails on the balance.
    d.amount->setValue(9000);
    d.save_button->click();
    QCOMPARE(
        answers.seen,
        QStringList({u"Transaction not posted: Select the petty-cash account."_s,
                     u"Transaction not posted: The amount is above the account's balance of 7650.50."_s}));
    // The refused request did reach the server, which shows that the limit is not checked in the
    // dialog.
    QCOMPARE(posts("petty-cash/transactions").back().json()["source_reference"], Json("V-9"));
    QCOMPARE(d.amount->value(), 9000.0);
    // Unlike after a successful save, the user must be able to correct the entry and try again.
    QVERIFY(d.save_button->isEnabled());
    QCOMPARE(account()["current_balance"], Json("7650.50"));
  }

  void reconciliation_counts_against_the_statement() {
    PettyCashReconciliationDialog d(*lov_, *service_);
    QCOMPARE(d.expected->text(), u"Select an account"_s);
    d.account->set_selection(item(kMain, "PETTY-MAIN — Main store petty cash"));
    // No waiting is needed: the statement is loaded by the time set_selection returns.
    QCOMPARE(d.expected->text(), u"7650.50"_s);
    // The count starts at the expected balance, so only a difference has to be typed.
    QCOMPARE(d.counted->value(), 7650.5);
    d.counted->setValue(7600);
    d.notes->setPlainText(u"  Short by fifty  "_s);
    shoot(d, "petty-cash-reconciliation");
    d.save_button->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const auto sent = posts(std::string("petty-cash/") + kMain + "/reconcile");
    QCOMPARE(sent.size(), size_t(1));
    // The expected balance is not sent; the server works out the variance against its own figure.
    QCOMPARE(sent.front().json().dump(),
             (Json{{"actual_balance", 7600.0}, {"notes", "Short by fifty"}}).dump());
    const Json stored = server_->store().get("petty-cash/reconciliations").back();
    // 7600 counted less 7650.50 expected.
    QCOMPARE(stored["variance"], Json("-50.50"));
  }

  void negative_balance_and_failed_load_data() {
    QTest::addColumn<bool>("fail");
    QTest::newRow("negative balance") << false;
    QTest::newRow("failed load keeps the figures, not the account") << true;
  }
  void negative_balance_and_failed_load() {
    QFETCH(bool, fail);
    // Changed before the dialog loads the statement. The single decimal also shows that the dialog
    // writes the figure out to the cent.
    server_->store().update("petty-cash-accounts", "reference", kMain,
                            [](Json &a) { a["current_balance"] = "-120.5"; });
    PettyCashReconciliationDialog d(*lov_, *service_);
    ModalAnswers answers;
    if (fail) {
      // A first load succeeds, so there are figures on screen that the failed one can leave
      // standing.
      d.account->set_selection(item(kMain, "PETTY-MAIN"));
      server_->faults().fail("GET", "petty-cash/.*/statement", 500);
      answers.then_accept_box();
      const QString shown = d.expected->text();
      d.account->set_selection(item("ra765ea7fbcaa18806cb007df", "PETTY-OFFICE"));
      QCOMPARE(d.expected->text(), shown);
      answers.then_accept_box();
      // The failed load must leave no account selected; otherwise the count could be posted
      // against one whose figures are not those shown.
      d.save_button->click();
      QCOMPARE(answers.seen.last(), u"Validation: Select the source document."_s);
      QVERIFY(posts("petty-cash/.*").empty());
      return;
    }
    d.account->set_selection(item(kMain, "PETTY-MAIN"));
    QCOMPARE(d.expected->text(), u"-120.50"_s);
    // Counted cash cannot be below nothing, so a negative balance starts the count at zero.
    QCOMPARE(d.counted->value(), 0.0);
  }
};

POS_TEST_WIDGETS_MAIN(TestPettyCashDialogs)
}  // namespace test_petty_cash_dialogs
#include "test_petty_cash_dialogs.moc"
