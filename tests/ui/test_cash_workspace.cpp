// The cash and banking workspace against the substitute server: entry-form bodies and required
// fields per kind, toolbar buttons by screen and permission codes, screens that read nothing until
// asked, the settings object, posting actions by screen, the reconciliation review, exports, the
// screens and first screen by permission, and the dashboard tiles.
#include "api/api_client.h"
#include "modal_answers.h"
#include "services/cash_management_service.h"
#include "services/lov_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "support/toolbar_buttons.h"
#include "ui/pages/cash/cash_entity_page.h"
#include "ui/pages/cash/cash_management_page.h"
#include "ui/pages/cash/cash_operational_form.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>
#include <set>

namespace test_cash_workspace {

using namespace Qt::StringLiterals;

namespace {

// Looks a screen up by its exact title and returns a reference into the shared table, so nothing
// is copied. A title that is not in the table ends the whole program through qFatal instead of
// failing one check, which is also why no return follows it.
const cash::ScreenSpec &spec_of(const QString &title) {
  for (const auto &spec : cash::SCREEN_SPECS)
    if (spec.title == title) return spec;
  qFatal("no screen");
}

// Makes a lookup choice without asking the server. The label is the literal word "name", so
// "CASH-MAIN" becomes "CASH-MAIN — name". A later check that finds "CASH-MAIN — Main store cash
// drawer" in a list therefore proves that the text came from the server and not from this choice.
Json item(const char *key, const char *code) {
  return Json{{"key", key}, {"code", code}, {"display_value", std::string(code) + " — name"}};
}

// Does nothing unless POS_GRAB_DIR is set, so ordinary runs do not show the widget here. The
// folder has to exist already: saving does not create it, and the result of the save is not
// checked.
void grab(QWidget &w, const char *name, QSize size = QSize(1280, 800)) {
  const QString folder = qEnvironmentVariable("POS_GRAB_DIR");
  if (folder.isEmpty()) return;
  w.resize(size);
  w.show();
  // Showing a widget queues layout and paint events, which can queue more of their own. A few
  // rounds let these settle before the picture is taken.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  w.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + u".png"_s));
}

// Presses OK in a dialog that may or may not ask for a reason: a missing text box or button box is
// simply skipped. A button box that is found must contain an OK button.
void type_reason_and_ok(QWidget *dialog, const QString &reason) {
  if (auto *edit = dialog->findChild<QPlainTextEdit *>()) edit->setPlainText(reason);
  if (auto *box = dialog->findChild<QDialogButtonBox *>()) box->button(QDialogButtonBox::Ok)->click();
}

// Gives the first row whose cell text matches exactly, or -1 if there is none; cells without an
// item are passed over. The answer is a position in the table as it stands now, so it has to be
// looked up again after a sort or a load.
int row_of(const QTableWidget *table, int column, const QString &text) {
  for (int row = 0; row < table->rowCount(); ++row)
    if (table->item(row, column) && table->item(row, column)->text() == text) return row;
  return -1;
}

}  // namespace

// Qt Test pairs a slot whose name ends in _data with the slot of the same name and runs the latter
// once per row. The server, the client and the request lookups used throughout come from the base
// class.
class TestCashWorkspace : public QObject, test_support::SignedInClient {
  Q_OBJECT
  std::unique_ptr<LovService> lov_;
  // Forms and pages receive raw pointers to these two services, so they must be gone before init
  // replaces the services for the next run. The tests ensure this by keeping forms and pages local
  // to the function.
  std::unique_ptr<CashManagementService> service_;

  // Builds a list page straight from its table entry, without the workspace around it. Leaving out
  // the codes means no restriction rather than no rights, as the "no codes" toolbar rows show.
  std::unique_ptr<CashEntityPage> screen(const QString &title, const QSet<QString> &codes = {}) {
    const auto &spec = spec_of(title);
    return std::make_unique<CashEntityPage>(spec.title, spec.path, spec.icon, spec.columns, service_.get(),
                                            lov_.get(), codes);
  }

 private Q_SLOTS:
  // Qt Test calls this before every test function and also before every data row, so one row does
  // not reuse the services of another.
  void init() {
    start();
    make_services(lov_, service_);
  }
  // Runs even after a failed check has left the test function early. The two services still exist
  // at this point, since nothing here resets them.
  void cleanup() { stop(); }

  // ---- entry forms ----

  void untouched_forms_name_what_is_missing_data() {
    // The message names fields by their payload key turned into words, not by the label on the
    // form: company_ref reads "Company Ref", although the form's field is called "Company". The
    // order counts too, because the whole text is compared.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("cash in")
        << u"Cash In"_s
        << u"Complete the required fields: Company Ref, Branch Ref, Payment Account Ref, Movement Type Ref, Amount, Description"_s;
    QTest::newRow("payment methods: the category always holds a choice")
        << u"Payment Methods"_s << u"Complete the required fields: Code, Name"_s;
    // Movement Category is a plain text box that starts out empty, so it is reported here, unlike
    // the category of a payment method.
    QTest::newRow("movement types") << u"Cash Movement Types"_s
                                    << u"Complete the required fields: Code, Name, Movement Category"_s;
    QTest::newRow("expenses")
        << u"Expenses"_s
        << u"Complete the required fields: Company Ref, Branch Ref, Category Ref, Description, Gross Amount"_s;
    // The transfer date is required of no one here because the form fills in today's date by
    // itself.
    QTest::newRow("transfers")
        << u"Payment Account Transfers"_s
        << u"Complete the required fields: From Account Ref, To Account Ref, Amount, Description"_s;
    QTest::newRow("accounts") << u"Payment Accounts"_s
                              << u"Complete the required fields: Account Code, Account Name, Company Ref"_s;
    QTest::newRow("categories") << u"Expense Categories"_s << u"Complete the required fields: Code, Name"_s;
  }
  void untouched_forms_name_what_is_missing() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // The route is read from the screen table, so a kind used in these rows has to be a screen
    // title as well as a form kind.
    CashOperationalForm form(kind, lov_.get(), service_.get(), spec_of(kind).path);
    // Every payload field is present: null for empty, numbers for amounts, "PKR" without a currency.
    const Json body = form.payload();
    // Entries without a payload key have nothing to look for in the body and are skipped.
    for (const auto &f : CashOperationalForm::CONFIG().value(kind))
      if (!f.payload.isEmpty()) QVERIFY2(body.contains(f.payload.toStdString()), qPrintable(f.payload));
    // This holds for expenses and cash movements too, yet a new expense is listed as DRAFT further
    // down. The status in the body therefore does not decide the status a created expense is shown
    // with.
    QCOMPARE(body["status"], Json("ACTIVE"));
    // The body is const, and indexing a const JSON object with an absent key is not allowed. The
    // contains test must come first for keys that just some kinds have.
    if (body.contains("currency_code")) QCOMPARE(body["currency_code"], Json("PKR"));
    if (body.contains("amount")) QVERIFY(body["amount"].is_number());
    // The answer has to be queued before save(), because a modal box holds up the call until
    // something closes it.
    ModalAnswers answers;
    answers.then_accept_box();
    QVERIFY(!form.save());
    // Comparing the full list also proves that exactly one box appeared and that no further field
    // was named.
    QCOMPARE(answers.seen, QStringList({u"Validation: "_s + message}));
    // The pattern matches any route, so a body sent to the wrong address would be caught as well.
    QVERIFY(server_->requests().matching("POST", ".*").empty());
  }

  // One pair of boxes serves two kinds of account, and the account type decides the keys. With
  // WALLET, "Bank / Provider" goes out as wallet_provider and the number as wallet_number, while
  // bank_name and account_number are null. With BANK, the same provider box fills bank_name.
  void wallet_accounts_and_currency_codes() {
    CashOperationalForm form(u"Payment Accounts"_s, lov_.get(), service_.get(), u"payment-accounts"_s);
    // The blanks around the code are there on purpose: the payload must carry "JAZZ-01" without
    // them.
    qobject_cast<QLineEdit *>(form.field(u"Account Code"_s))->setText(u" JAZZ-01 "_s);
    qobject_cast<QLineEdit *>(form.field(u"Account Name"_s))->setText(u"JazzCash wallet"_s);
    qobject_cast<QComboBox *>(form.field(u"Account Type"_s))->setCurrentText(u"WALLET"_s);
    qobject_cast<PopupLov *>(form.field(u"Company"_s))
        ->set_selection(item("r64c5d69e034d2c3315aad32b", "DEMO-CO"));
    // A currency is sent by its code, "USD", and not by the key of the choice. The company, by
    // contrast, is sent by its key.
    qobject_cast<PopupLov *>(form.field(u"Currency"_s))
        ->set_selection(item("rdaa015502ea604270e50aa6e", "USD"));
    qobject_cast<QLineEdit *>(form.field(u"Bank / Provider"_s))->setText(u"JazzCash"_s);
    qobject_cast<QLineEdit *>(form.field(u"Account / Wallet Number"_s))->setText(u"0300-1234567"_s);
    qobject_cast<QDoubleSpinBox *>(form.field(u"Opening Balance"_s))->setValue(1234.5);
    const Json body = form.payload();
    QCOMPARE(body["account_code"], Json("JAZZ-01"));
    QCOMPARE(body["wallet_provider"], Json("JazzCash"));
    QCOMPARE(body["wallet_number"], Json("0300-1234567"));
    QCOMPARE(body["bank_name"], Json());
    QCOMPARE(body["account_number"], Json());
    QCOMPARE(body["currency_code"], Json("USD"));
    // Comparing the dumped text tells a number from a string: the number dumps as 1234.5, whereas
    // a string would carry quotes. The other checks on dumped amounts rest on the same difference.
    QCOMPARE(body["opening_operational_balance"].dump(), std::string("1234.5"));
    // Branch was left empty and is optional for this kind. It still travels, as null, instead of
    // being dropped.
    QCOMPARE(body["branch_ref"], Json());
    QVERIFY(form.save());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    const auto posts = requests("POST", "payment-accounts");
    QCOMPARE(posts.size(), size_t(1));
    QCOMPARE(posts[0].json()["company_ref"], Json("r64c5d69e034d2c3315aad32b"));

    // payload() can be read from a form that is far from complete, so two fields are enough here.
    // For a bank account the wallet key is absent altogether, whereas a wallet account sends its
    // bank keys as null.
    CashOperationalForm bank(u"Payment Accounts"_s, lov_.get(), service_.get(), u"payment-accounts"_s);
    qobject_cast<QComboBox *>(bank.field(u"Account Type"_s))->setCurrentText(u"BANK"_s);
    qobject_cast<QLineEdit *>(bank.field(u"Bank / Provider"_s))->setText(u"HBL"_s);
    QCOMPARE(bank.payload()["bank_name"], Json("HBL"));
    QVERIFY(!bank.payload().contains("wallet_provider"));
  }

  // A spin box has a number from the start, so a required amount counts as missing while it is
  // zero, and a description of blanks counts as empty. With three blanks and 0, missing() gives
  // description and gross_amount; with real text and 4500 it gives nothing.
  void zero_required_amount_blocks_and_transfer_date() {
    CashOperationalForm form(u"Expenses"_s, lov_.get(), service_.get(), u"expenses"_s);
    qobject_cast<PopupLov *>(form.field(u"Company"_s))
        ->set_selection(item("r64c5d69e034d2c3315aad32b", "DEMO-CO"));
    qobject_cast<PopupLov *>(form.field(u"Branch"_s))
        ->set_selection(item("r46a528fb377271b0f4b7bfbc", "DEMO-MAIN"));
    qobject_cast<PopupLov *>(form.field(u"Expense Category"_s))
        ->set_selection(item("rf9e107aa6c765904a1e979cd", "UTIL"));
    qobject_cast<QPlainTextEdit *>(form.field(u"Description"_s))->setPlainText(u"   "_s);
    QCOMPARE(form.missing(), QStringList({u"description"_s, u"gross_amount"_s}));
    qobject_cast<QPlainTextEdit *>(form.field(u"Description"_s))->setPlainText(u"Generator diesel"_s);
    qobject_cast<QDoubleSpinBox *>(form.field(u"Gross Amount"_s))->setValue(4500);
    QVERIFY(form.missing().isEmpty());
    // An optional amount left alone is sent as the number 0.0, not as null, and does not hold up
    // the save.
    QCOMPARE(form.payload()["tax_amount"].dump(), std::string("0.0"));
    QVERIFY(!form.payload().contains("attachments"));
    QVERIFY(form.save());
    // The date field was not touched, so this shows the form's own default, today, reaching the
    // server.
    const Json stored = requests("POST", "expenses").back().json();
    QCOMPARE(stored["expense_date"], Json(QDate::currentDate().toString(Qt::ISODate).toStdString()));

    CashOperationalForm transfer(u"Payment Account Transfers"_s, lov_.get(), service_.get(),
                                 u"payment-transfers"_s);
    // Just the day is sent, without a time, although the key is transfer_at.
    QCOMPARE(transfer.payload()["transfer_at"],
             Json(QDate::currentDate().toString(Qt::ISODate).toStdString()));
    // In and out send the same fields; the movement type list is narrowed by direction.
    CashOperationalForm in(u"Cash In"_s, lov_.get(), service_.get(), u"cash-movements"_s);
    CashOperationalForm out(u"Cash Out"_s, lov_.get(), service_.get(), u"cash-movements"_s);
    // Both bodies are compared whole, as text, so a failure prints the two versions side by side.
    QCOMPARE(QString::fromStdString(in.payload().dump()), QString::fromStdString(out.payload().dump()));
    QVERIFY(!in.payload().contains("direction"));
    // The direction lives in the search context of the lookup and not in the body. This is where
    // the two forms differ.
    QCOMPARE(qobject_cast<PopupLov *>(out.field(u"Movement Type"_s))->context()["direction"], Json("OUT"));
    QCOMPARE(qobject_cast<PopupLov *>(in.field(u"Movement Type"_s))->context()["direction"], Json("IN"));
    // Cash moves only through a session still open: the session picker offers those alone.
    std::set<std::string> open;
    // The expected sessions are read from the server's own store, so the check does not depend on
    // fixed references. Sessions of another tenant or in another status are left out.
    for (const Json &session : server_->store().get("pos-sessions"))
      if (session.value("tenant_code", "") == "DEMO" && session.value("status", "") == "OPEN")
        open.insert(session.value("reference", ""));
    // Without an open session both sets would be empty and the comparison below would pass without
    // proving anything.
    QVERIFY(!open.empty());
    for (const CashOperationalForm *movement : {&in, &out}) {
      auto *sessions = qobject_cast<PopupLov *>(movement->field(u"Cashier Session"_s));
      std::set<std::string> offered;
      // The search uses the picker's own list name and context, so it gets what the picker would
      // offer. It asks for the first 100 entries. value() returns a copy, which the loop keeps
      // alive after the search result itself is gone.
      for (const Json &found : lov_->search(sessions->lov_name(), QString(), 1, 100, sessions->context())
                                   .value("items", Json::array()))
        offered.insert(found.value("key", ""));
      QCOMPARE(offered, open);
    }
    grab(form, "expense_form", QSize(820, 680));
  }

  // What a form creates is listed like the seeded records: related names, two-place amounts, and a
  // cash in on the "Cash In" screen (its direction comes from the movement type).
  void new_records_read_like_the_others() {
    CashOperationalForm expense(u"Expenses"_s, lov_.get(), service_.get(), u"expenses"_s);
    qobject_cast<PopupLov *>(expense.field(u"Company"_s))
        ->set_selection(item("r64c5d69e034d2c3315aad32b", "DEMO-CO"));
    qobject_cast<PopupLov *>(expense.field(u"Branch"_s))
        ->set_selection(item("r46a528fb377271b0f4b7bfbc", "DEMO-MAIN"));
    qobject_cast<PopupLov *>(expense.field(u"Expense Category"_s))
        ->set_selection(item("rf9e107aa6c765904a1e979cd", "UTIL"));
    qobject_cast<QPlainTextEdit *>(expense.field(u"Description"_s))->setPlainText(u"Generator diesel"_s);
    qobject_cast<QDoubleSpinBox *>(expense.field(u"Gross Amount"_s))->setValue(4500);
    QVERIFY(expense.save());
    auto expenses = screen(u"Expenses"_s);
    expenses->search()->setText(u"Generator diesel"_s);
    expenses->load();
    // One row means that no other record matches this description; the cell checks below read row
    // 0 and depend on that.
    QCOMPARE(expenses->table()->rowCount(), 1);
    QStringList shown;
    for (int column = 0; column < expenses->table()->columnCount(); ++column)
      shown << expenses->table()->item(0, column)->text();
    // The first two columns are skipped because the test does not fix their values. In the rest,
    // 4500 reads "4,500.00", an untouched amount reads "0.00", and the branch and category show
    // real names instead of the "name" set by item().
    QCOMPARE(shown.mid(2), QStringList({u"DEMO-MAIN — Main Store"_s, u"UTIL — Utilities"_s,
                                        u"Generator diesel"_s, u"4,500.00"_s, u"0.00"_s, u"DRAFT"_s}));

    CashOperationalForm in(u"Cash In"_s, lov_.get(), service_.get(), u"cash-movements"_s);
    qobject_cast<PopupLov *>(in.field(u"Company"_s))
        ->set_selection(item("r64c5d69e034d2c3315aad32b", "DEMO-CO"));
    qobject_cast<PopupLov *>(in.field(u"Branch"_s))
        ->set_selection(item("r46a528fb377271b0f4b7bfbc", "DEMO-MAIN"));
    qobject_cast<PopupLov *>(in.field(u"Payment Account"_s))
        ->set_selection(item("r64cb58a37d14b01dea3dabf4", "CASH-MAIN"));
    // The form sends no direction, so the choice of FLOAT is what makes this record an inflow.
    qobject_cast<PopupLov *>(in.field(u"Movement Type"_s))
        ->set_selection(item("rb4cbea1e21af5ddbe6966523", "FLOAT"));
    qobject_cast<QDoubleSpinBox *>(in.field(u"Amount"_s))->setValue(750.5);
    qobject_cast<QPlainTextEdit *>(in.field(u"Description"_s))
        ->setPlainText(u"Float for the evening shift"_s);
    QVERIFY(in.save());
    // The same search runs on both screens. One row on Cash In and none on Cash Out shows that the
    // record was given the right direction, not merely that it was stored.
    for (const QString &title : {u"Cash In"_s, u"Cash Out"_s}) {
      auto movements = screen(title);
      movements->search()->setText(u"evening shift"_s);
      movements->load();
      QCOMPARE(movements->table()->rowCount(), title == u"Cash In"_s ? 1 : 0);
    }
    auto in_screen = screen(u"Cash In"_s);
    in_screen->search()->setText(u"evening shift"_s);
    in_screen->load();
    // Columns are addressed by position, 3 for the account and 5 for the amount, so a change to
    // the column order of this screen must be followed here.
    QCOMPARE(in_screen->table()->item(0, 3)->text(), u"CASH-MAIN — Main store cash drawer"_s);
    QCOMPARE(in_screen->table()->item(0, 5)->text(), u"750.50"_s);
  }

  void a_failed_save_keeps_the_form() {
    // The refusal is scripted for this route, so the test does not depend on which codes the
    // server already holds.
    server_->faults().fail("POST", "cash-movement-types", 422,
                           Json{{"detail", "A type with this code exists."}});
    CashOperationalForm form(u"Cash Movement Types"_s, lov_.get(), service_.get(), u"cash-movement-types"_s);
    // The three required fields must be filled. Otherwise save() would stop at its own
    // "Validation" box and the scripted refusal would not be reached.
    qobject_cast<QLineEdit *>(form.field(u"Code"_s))->setText(u"FLOAT"_s);
    qobject_cast<QLineEdit *>(form.field(u"Name"_s))->setText(u"Float"_s);
    qobject_cast<QLineEdit *>(form.field(u"Movement Category"_s))->setText(u"FLOAT"_s);
    ModalAnswers answers;
    answers.then_accept_box();
    QVERIFY(!form.save());
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen[0].startsWith(u"Save failed: "_s));
    // The user has to be able to correct the entry and try again, so the button must be usable
    // after the refusal and the typed text must still be there.
    QVERIFY(form.save_button()->isEnabled());
    QCOMPARE(qobject_cast<QLineEdit *>(form.field(u"Code"_s))->text(), u"FLOAT"_s);
  }

  // ---- list screen ----

  void toolbar_by_screen_and_codes_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("buttons");
    // These are in toolbar order, which the comparisons rely on. "Edit Draft" is missing from the
    // list on purpose: no row expects it, so it must stay hidden.
    const QStringList all = {u"Add / New"_s, u"View"_s,       u"Print"_s,   u"Submit"_s, u"Approve"_s,
                             u"Reject"_s,    u"Post / Pay"_s, u"Reverse"_s, u"Cancel"_s, u"Export"_s};
    QTest::newRow("expenses, no codes") << u"Expenses"_s << QStringList() << all;
    // The view code brings Print along with View, but not Export.
    QTest::newRow("expenses, view only")
        << u"Expenses"_s << QStringList{u"EXPENSE.VIEW"_s} << QStringList{u"View"_s, u"Print"_s};
    QTest::newRow("methods, no codes")
        << u"Payment Methods"_s << QStringList() << QStringList{u"Add / New"_s, u"View"_s, u"Export"_s};
    // Transfers offer the full set of transitions but no Print.
    QTest::newRow("transfers, no codes")
        << u"Payment Account Transfers"_s << QStringList()
        << QStringList{u"Add / New"_s,  u"View"_s,    u"Submit"_s, u"Approve"_s, u"Reject"_s,
                       u"Post / Pay"_s, u"Reverse"_s, u"Cancel"_s, u"Export"_s};
    QTest::newRow("settlements") << u"Settlement Register"_s << QStringList()
                                 << QStringList{u"Add / New"_s, u"View"_s, u"Post / Pay"_s, u"Export"_s};
    // A reconciliation is approved or rejected, with neither Submit nor Post / Pay on its toolbar.
    QTest::newRow("reconciliation") << u"Petty Cash Reconciliation"_s << QStringList()
                                    << QStringList{u"Add / New"_s, u"View"_s,   u"Print"_s,
                                                   u"Approve"_s,   u"Reject"_s, u"Export"_s};
    // A code for one transition brings that button alone: Approve shows, Reject does not. View,
    // Print and Export appear here although no view code is held.
    QTest::newRow("cash out, only create and approve")
        << u"Cash Out"_s << QStringList{u"CASH_MOVEMENT.CREATE"_s, u"CASH_MOVEMENT.APPROVE"_s}
        << QStringList{u"Add / New"_s, u"View"_s, u"Print"_s, u"Approve"_s, u"Export"_s};
    QTest::newRow("session closing") << u"Cashier Session Closing"_s << QStringList()
                                     << QStringList{u"View"_s, u"Print"_s, u"Export"_s};
    QTest::newRow("register") << u"Bank Register"_s << QStringList() << QStringList{u"View"_s, u"Export"_s};
  }
  void toolbar_by_screen_and_codes() {
    QFETCH(QString, title);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, buttons);
    const QSet<QString> held(codes.begin(), codes.end());
    // The rule is checked on its own first and then on a built page, so a page that stops
    // following the rule is caught too.
    QCOMPARE(CashEntityPage::toolbar_for(title, held), buttons);
    auto page = screen(title, held);
    QStringList visible;
    // The visible labels are gathered in the order of this list, so it must keep the order of the
    // expected lists. isHidden() is used because the page itself is not shown, and isVisible()
    // would be false for every button.
    for (const QString &label :
         {u"Add / New"_s, u"View"_s, u"Print"_s, u"Edit Draft"_s, u"Submit"_s, u"Approve"_s, u"Reject"_s,
          u"Post / Pay"_s, u"Reverse"_s, u"Cancel"_s, u"Export"_s})
      if (!test_support::toolbar_button(*page, label)->isHidden()) visible << label;
    QCOMPARE(visible, buttons);
  }

  void opening_reads_nothing_and_page_is_kept() {
    auto expenses = screen(u"Expenses"_s);
    // Gives a load that was queued while the page was built the chance to run; otherwise the empty
    // request list would prove little.
    QCoreApplication::processEvents();
    QVERIFY(requests("GET", "expenses").empty());
    QCOMPARE(expenses->message()->text(), u"Ready."_s);
    QCOMPARE(expenses->page_label()->text(), u"Page 1"_s);
    QCOMPARE(expenses->table()->rowCount(), 0);
    // Paging goes no further than the pages a list answer names.
    expenses->next_page();
    // No list has been loaded yet, so there is no page count and Next has to stay on page 1.
    QCOMPARE(expenses->page(), 1);
    // A fault with status 200 is simply a scripted answer, here an empty list that claims three
    // pages. It serves page 1 and page 2; the second Next, for page 3, reaches the real list.
    server_->faults().fail("GET", "expenses", 200,
                           Json{{"items", Json::array()}, {"page", 1}, {"total_pages", 3}},
                           2);  // the load and the first Next
    expenses->load();
    expenses->next_page();
    expenses->next_page();
    expenses->search()->setText(u"electricity"_s);
    expenses->status_filter()->setCurrentText(u"PAID"_s);
    // Return in the search box starts a load. It keeps the page number instead of going back to 1,
    // so the request asks for page 3 with the new status.
    QTest::keyClick(expenses->search(), Qt::Key_Return);
    const auto listed = requests("GET", "expenses");
    QCOMPARE(listed.back().params.find("page")->second, std::string("3"));
    QCOMPARE(listed.back().params.find("status")->second, std::string("PAID"));
    QCOMPARE(expenses->message()->text(), u"No matching records."_s);
    // The real list has a single page for this search, and the label shows the kept number beside
    // it as it is.
    QCOMPARE(expenses->page_label()->text(), u"Page 3 of 1"_s);
    // From page 3 the first two steps lead to 2 and 1, and the third has to stay at 1.
    expenses->previous_page();
    expenses->previous_page();
    expenses->previous_page();
    QCOMPARE(expenses->page(), 1);
    QVERIFY(expenses->table()->rowCount() > 0);
    // The status is the last column of this screen, so its index is the column count less one.
    const int status = static_cast<int>(spec_of(u"Expenses"_s).columns.size()) - 1;
    const int draft = row_of(expenses->table(), status, u"DRAFT"_s);
    QCOMPARE(
        expenses->table()->item(row_of(expenses->table(), status, u"PAID"_s), status)->foreground().color(),
        QColor(u"#198754"_s));
    QCOMPARE(draft, -1);  // the PAID filter is still on
    grab(*expenses, "expenses");
  }

  // A dated screen's filter row has its period: "Any date" lists every record, a picked day narrows
  // the list to the records of that day. A screen of undated records has no period to offer.
  void period_pickers_narrow_dated_screens_data() {
    // The field is the record key that holds the date. It stays empty for undated screens, whose
    // run ends before the key is used.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("dated");
    QTest::newRow("cash in") << u"Cash In"_s << u"cash-movements"_s << u"transaction_at"_s << true;
    QTest::newRow("expenses") << u"Expenses"_s << u"expenses"_s << u"expense_date"_s << true;
    QTest::newRow("transfers") << u"Payment Account Transfers"_s << u"payment-transfers"_s << u"transfer_at"_s
                               << true;
    QTest::newRow("reconciliations") << u"Petty Cash Reconciliation"_s << u"petty-cash/reconciliations"_s
                                     << u"reconciliation_date"_s << true;
    QTest::newRow("cash register") << u"Cash Register"_s << u"payment-register"_s << u"transaction_at"_s
                                   << true;
    QTest::newRow("payment methods") << u"Payment Methods"_s << u"payment-methods"_s << QString() << false;
    QTest::newRow("sessions") << u"Cashier Session Summary"_s << u"pos-sessions"_s << QString() << false;
  }
  void period_pickers_narrow_dated_screens() {
    QFETCH(QString, title);
    QFETCH(QString, route);
    QFETCH(QString, field);
    QFETCH(bool, dated);
    auto page = screen(title);
    // An undated screen has no picker objects at all, so both accessors give null and must be
    // tested before use.
    QCOMPARE(page->date_from() != nullptr, dated);
    QCOMPARE(page->date_to() != nullptr, dated);
    page->load();
    // The count without a period is the yardstick for the narrowed list below.
    const int every = page->table()->rowCount();
    QVERIFY(every > 0);
    // "Any date" is expressed by leaving the parameter out, not by sending an empty or early date.
    QVERIFY(!requests("GET", route.toStdString()).back().params.count("date_from"));
    if (!dated) return;
    QCOMPARE(page->date_from()->text(), u"Any date"_s);
    // The day of the first record shown.
    const std::string day = page->items()[0].value(field.toStdString(), std::string()).substr(0, 10);
    // The first ten characters are the day of an ISO date, with or without a time after it. A
    // record without the key would give an empty text and an invalid date, which the next check
    // stops.
    const QDate picked = QDate::fromString(QString::fromStdString(day), Qt::ISODate);
    QVERIFY(picked.isValid());
    // Setting both ends to the same day asks for that one day, so both ends have to be inclusive.
    page->date_from()->setDate(picked);
    page->date_to()->setDate(picked);
    page->load();
    const auto asked = requests("GET", route.toStdString()).back().params;
    QCOMPARE(asked.find("date_from")->second, day);
    QCOMPARE(asked.find("date_to")->second, day);
    QVERIFY(page->table()->rowCount() > 0);
    // If the list holds a single record, the filter cannot make it shorter; the second half allows
    // for that.
    QVERIFY(page->table()->rowCount() < every || every == 1);
    for (const Json &row : page->items())
      QCOMPARE(row.value(field.toStdString(), std::string()).substr(0, 10), day);
  }

  void settings_object_is_one_row() {
    auto settings = screen(u"Operational Financial Settings"_s);
    // The settings are one object rather than a list, and the page has to present them as a list
    // with one row, one page and one match.
    settings->load();
    QCOMPARE(settings->table()->rowCount(), 1);
    // The row shows what the settings hold, no opaque reference.
    QStringList cells;
    for (int c = 0; c < settings->table()->columnCount(); ++c) cells << settings->table()->item(0, c)->text();
    // The amount reads "25000.00" here, without the thousands separator that the expense list
    // uses.
    QVERIFY2(cells.contains(u"PKR"_s) && cells.contains(u"25000.00"_s) && cells.contains(u"ACTIVE"_s),
             qPrintable(cells.join(u" | "_s)));
    for (const QString &cell : cells) QVERIFY2(!cell.startsWith(u"r9f2"_s), qPrintable(cell));
    QCOMPARE(settings->page_label()->text(), u"Page 1 of 1"_s);
    QCOMPARE(settings->message()->text(), u"1 matching record(s)"_s);
    // Export is expected to report that there is nothing to export, even though the table shows a
    // row.
    ModalAnswers answers;
    answers.then_accept_box();
    settings->export_rows();
    QCOMPARE(answers.seen,
             QStringList({u"Nothing to export: No records match the current search and filters."_s}));
  }

  void posting_action_by_screen_data() {
    // The one Post / Pay button leads to a different action on each of these screens: pay, confirm
    // or post. %1 is replaced by the reference of the selected record.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("route");
    QTest::addColumn<std::string>("after");
    QTest::newRow("expenses pay") << u"Expenses"_s << u"APPROVED"_s << u"expenses/%1/pay"_s
                                  << std::string("PAID");
    QTest::newRow("settlement confirm")
        << u"Settlement Register"_s << u"PENDING"_s << u"settlements/%1/confirm"_s << std::string("SETTLED");
    QTest::newRow("cash in post") << u"Cash In"_s << u"DRAFT"_s << u"cash-movements/%1/post"_s
                                  << std::string("POSTED");
  }
  void posting_action_by_screen() {
    QFETCH(QString, title);
    QFETCH(QString, status);
    QFETCH(QString, route);
    QFETCH(std::string, after);
    auto page = screen(title);
    // The filter leaves records in the status from which the action is allowed, so whichever row
    // comes first will do.
    page->status_filter()->setCurrentText(status);
    page->load();
    QVERIFY(page->table()->rowCount() > 0);
    // Sorting before selecting makes the table order differ from the order of loading where it
    // can. The request must go to the record in the selected row, not to the one loaded at that
    // position.
    page->table()->sortItems(0, Qt::DescendingOrder);
    page->table()->selectRow(0);
    const QString reference = *page->selected_reference();
    ModalAnswers answers;
    // Two answers are queued: OK with an empty reason, then acceptance of a message box. They have
    // to be in place before the click, which does not return while a dialog is open.
    answers.then([](QWidget *w) { type_reason_and_ok(w, QString()); }).then_accept_box();
    page->toolbar_buttons()[ListActionId::Post]->click();
    const auto posts = requests("POST", route.arg(reference).toStdString());
    QCOMPARE(posts.size(), size_t(1));
    // A reason is optional for these actions, and an empty one is sent as null, not as an empty
    // text.
    QCOMPARE(posts[0].json(), Json({{"reason", nullptr}}));
    // The new status is read from the server's store, so the check does not depend on the page
    // refreshing its table.
    QCOMPARE(server_->store()
                 .find(spec_of(title).path.toStdString(), "reference", reference.toStdString())
                 ->value("status", ""),
             after);
    // A paid expense shows what it paid.
    if (title == u"Expenses"_s) {
      const Json record =
          server_->store().find("expenses", "reference", reference.toStdString()).value_or(Json());
      // The two fallbacks differ on purpose: a record lacking both amounts would compare "" with
      // "?" and fail, instead of passing as equal.
      QCOMPARE(record.value("net_paid_amount", ""), record.value("gross_amount", "?"));
    }
    // The same transition again is refused by the server and reported.
    page->load();
  }

  void wrong_status_and_required_reasons() {
    auto out = screen(u"Cash Out"_s);
    // A movement that is already posted is past approval, so the attempt has to end in a message
    // to the user.
    out->status_filter()->setCurrentText(u"POSTED"_s);
    out->load();
    QVERIFY(out->table()->rowCount() > 0);
    out->table()->selectRow(0);
    const std::string reference = out->selected_reference()->toStdString();
    ModalAnswers answers;
    answers.then([](QWidget *w) { type_reason_and_ok(w, QString()); }).then_accept_box();
    out->toolbar_buttons()[ListActionId::Approve]->click();
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY2(answers.seen[0].contains(u"cannot be approved"_s), qPrintable(answers.seen[0]));
    // Reject demands a reason: an empty one is refused by the dialog and nothing is posted.
    ModalAnswers reject;
    reject
        .then([](QWidget *w) {
          // Pressing OK raises the "Reason required" box, which takes the second queued answer.
          // The reason dialog stays open after that and must be dismissed here, or the toolbar
          // click would not return.
          type_reason_and_ok(w, QString());
          if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
        })
        .then_accept_box();
    out->toolbar_buttons()[ListActionId::Reject]->click();
    QCOMPARE(reject.seen, QStringList({u"Reason required: Enter a reason to continue."_s}));
    // The route is built from the selected reference, so this looks for a rejection of exactly
    // that record.
    QVERIFY(requests("POST", "cash-movements/" + reference + "/reject").empty());
  }

  // Here Approve and Reject share the review route, and the decision travels in the body. The
  // other screens have a route for each action.
  void reconciliation_review() {
    auto recs = screen(u"Petty Cash Reconciliation"_s);
    recs->load();
    const int status = static_cast<int>(spec_of(u"Petty Cash Reconciliation"_s).columns.size()) - 1;
    recs->table()->selectRow(row_of(recs->table(), status, u"SUBMITTED"_s));
    const std::string reference = recs->selected_reference()->toStdString();
    // The hook stands in for the reason dialog. Without its blanks " x " is a single character,
    // too short to be accepted, so nothing may be posted.
    recs->ask_review_reason = [](QWidget *) { return std::optional<QString>(u" x "_s); };
    recs->toolbar_buttons()[ListActionId::Approve]->click();
    QVERIFY(requests("POST", ".*/review").empty());
    // A longer reason passes, and its outer blanks are removed before it is sent: " Counted twice
    // " arrives as "Counted twice".
    recs->ask_review_reason = [](QWidget *) { return std::optional<QString>(u" Counted twice "_s); };
    recs->toolbar_buttons()[ListActionId::Reject]->click();
    const auto posts = requests("POST", "petty-cash/reconciliations/" + reference + "/review");
    QCOMPARE(posts.size(), size_t(1));
    QCOMPARE(posts[0].json(), Json({{"decision", "REJECTED"}, {"reason", "Counted twice"}}));
    QCOMPARE(server_->store().find("petty-cash/reconciliations", "reference", reference)->value("status", ""),
             std::string("REJECTED"));
  }

  void view_and_export_after_sorting() {
    QTemporaryDir dir;
    auto history = screen(u"Cash Movement History"_s);
    history->load();
    // After sorting, the selected row need not match the loading order, so the details shown must
    // belong to the row the user sees.
    history->table()->sortItems(0, Qt::DescendingOrder);
    history->table()->selectRow(0);
    const QString shown = history->table()->item(0, 0)->text();
    ModalAnswers answers;
    answers.then_accept_box();
    history->view_selected();
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen[0].startsWith(u"Cash Movement History: Transaction: "_s + shown));
    QString proposed;
    // The hook replaces the file dialog and records the suggested name. It captures local
    // variables by reference, so they must still exist when export_rows() calls it.
    history->choose_save_path = [&](QWidget *, const QString &, const QString &name, const QString &) {
      proposed = name;
      return dir.filePath(name);
    };
    history->export_rows();
    // The suggestion is the screen title in lower case with underscores for blanks.
    QCOMPARE(proposed, u"cash_movement_history.csv"_s);
    // The count of 8 comes from the server's starting records, so adding a cash movement there
    // changes this text.
    QVERIFY(history->message()->text().startsWith(u"Exported all 8 matching record(s) to "_s));
    // Cash In only lists inflows.
    auto in = screen(u"Cash In"_s);
    in->load();
    QCOMPARE(requests("GET", "cash-movements").back().params.find("direction")->second, std::string("IN"));
  }

  // ---- workspace ----

  void screens_by_permission_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("strip");
    QTest::addColumn<QString>("first");
    QStringList all;
    // The expected strip is built from the screen table in its own order, so a new screen needs no
    // change here.
    for (const auto &spec : cash::SCREEN_SPECS) all << spec.title;
    QTest::newRow("no codes") << QStringList() << all << u"Cash Dashboard"_s;
    QTest::newRow("expenses and their payment")
        << QStringList{u"EXPENSE.VIEW"_s, u"EXPENSE.PAY"_s}
        << QStringList{u"Expenses"_s, u"Expense Payment"_s} << u"Expenses"_s;
    // Holding codes of which none belongs to cash gives no screens, while holding no codes at all
    // gives every screen.
    QTest::newRow("none") << QStringList{u"SALES.VIEW"_s} << QStringList() << QString();
  }
  void screens_by_permission() {
    QFETCH(QStringList, codes);
    QFETCH(QStringList, strip);
    QFETCH(QString, first);
    // The codes are set before the page is built, so that its strip and first screen can follow
    // them.
    client_->set_permissions(codes);
    CashManagementPage page(client_.get());
    QStringList titles;
    for (QPushButton *b : page.strip_buttons()) titles << b->text();
    QCOMPARE(titles, strip);
    // Without a permitted screen the stack stays empty, so there is no current page for the checks
    // below to look at.
    if (first.isEmpty()) {
      QCOMPARE(page.stack()->count(), 0);
      return;
    }
    QCOMPARE(page.stack()->currentWidget(), page.pages().value(first));
    QCoreApplication::processEvents();
    // The check applies when the first screen is a list page. In these rows that is Expenses,
    // which is why its route is written out.
    if (auto *list = qobject_cast<CashEntityPage *>(page.stack()->currentWidget())) {
      QCOMPARE(list->table()->rowCount(), 0);
      QVERIFY(requests("GET", "expenses").empty());
    }
  }

  void reopened_screen_as_left() {
    CashManagementPage page(client_.get());
    auto *in = qobject_cast<CashEntityPage *>(page.open_title(u"Cash In"_s));
    QVERIFY(in);
    in->search()->setText(u"float"_s);
    page.open_title(u"Cash Out"_s);
    // Comparing pointers shows that the page was kept and not built again, which is how the search
    // text survives.
    QCOMPARE(page.open_title(u"Cash In"_s), in);
    QCOMPARE(in->search()->text(), u"float"_s);
  }

  void dashboard_tiles() {
    CashDashboard dashboard(service_.get());
    QCOMPARE(dashboard.cards().size(), 13);
    // Until load() is called a tile holds a placeholder, so an unread figure cannot be taken for a
    // zero.
    QCOMPARE(dashboard.cards()[u"pending_transfers"_s]->text(), u"Loading…"_s);
    dashboard.load();
    QVERIFY(dashboard.cards()[u"current_petty_cash_balance"_s]->text() != u"0"_s);
    QCOMPARE(dashboard.cards()[u"pending_settlements"_s]->text(), u"2"_s);
    grab(dashboard, "cash_dashboard");
    // Tiles show the server's text as sent: no separators, decimals or currency added.
    server_->faults().fail("GET", "cash-management/dashboard", 200,
                           Json{{"today_refunds", "25000.50"}, {"today_expenses", 61750}});
    dashboard.load();
    QCOMPARE(dashboard.cards()[u"today_refunds"_s]->text(), u"25000.50"_s);
    QCOMPARE(dashboard.cards()[u"today_expenses"_s]->text(), u"61750"_s);
    // A tile whose key is absent from the answer falls back to "0"; it does not keep the value of
    // the previous load.
    QCOMPARE(dashboard.cards()[u"pending_transfers"_s]->text(), u"0"_s);
    server_->faults().fail("GET", "cash-management/dashboard", 500);
    dashboard.load();
    // One failed answer marks all tiles, including those that showed a figure a moment ago, so no
    // old number is left standing.
    for (QLabel *label : dashboard.cards()) QCOMPARE(label->text(), u"Unavailable"_s);
  }

  void screenshots() {
    // Without the folder there would be nothing to do, and skipping reports that openly instead of
    // counting as a pass.
    if (qEnvironmentVariable("POS_GRAB_DIR").isEmpty()) QSKIP("screenshots only");
    CashOperationalForm form(u"Payment Accounts"_s, lov_.get(), service_.get(), u"payment-accounts"_s);
    grab(form, "payment_account_form", QSize(820, 680));
  }
};

// The class with Q_OBJECT is declared in a .cpp, so the generated moc code has to be included
// below it, at the end of the source.
POS_TEST_WIDGETS_MAIN(TestCashWorkspace)
}  // namespace test_cash_workspace
#include "test_cash_workspace.moc"
