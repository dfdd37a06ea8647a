// The business data reset against the substitute server: scope rules, local checks, the preview's
// counts, a refused password and a reset that removes exactly the chosen data of the tenant.
#include "api/api_client.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/business_data_reset_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace test_business_data_reset_dialog {

using namespace Qt::StringLiterals;

namespace {

// Takes the place of the dialog's question and its completion message, so no box waits for an
// answer. Tests set answer_yes before clicking reset and afterwards read how often they were asked
// and what was reported.
class Reset : public BusinessDataResetDialog {
 public:
  using BusinessDataResetDialog::BusinessDataResetDialog;
  bool answer_yes = true;
  int asked = 0;
  QStringList completed;
  QStringList lines_under_completed;  // the page's result line while "Reset completed" is up

 protected:
  bool _confirm() override {
    ++asked;
    return answer_yes;
  }
  // The result line is read inside the call, because a check made after the click could not tell
  // whether it was already clear while the message was up.
  void _completed(const QString &text) override {
    completed << text;
    lines_under_completed << result_label()->text();
  }
};

// Counts the records of one tenant in a stored list. A list that is not there gives 0, and a
// record without a tenant_code belongs to no tenant and is not counted.
long long tenant_count(Store &store, const std::string &key, const std::string &tenant) {
  long long n = 0;
  const Json list = store.get(key);
  if (list.is_array())
    for (const Json &r : list)
      if (r.value("tenant_code", "") == tenant) ++n;
  return n;
}

}  // namespace

class TestBusinessDataResetDialog : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::vector<RecordedRequest> executes() {
    // Only resets that really went out, refused ones included; previews and local checks do not
    // add to it.
    return server_->requests().matching("POST", "admin/business-data-reset/execute");
  }

 private Q_SLOTS:
  // A full login, since the reset has the server check the current password of the signed-in user.
  void init() { start(demo::admin, test_support::SignIn::full_login); }
  void cleanup() { stop(); }

  void scopes_exclude_all_business_data() {
    Reset d(*client_);
    QCOMPARE(d.windowTitle(), u"Reset Business Data"_s);
    QCOMPARE(d.size(), QSize(720, 680));
    QVERIFY(d.preserve_box()->isChecked());
    QCOMPARE(d.reset_button()->objectName(), u"danger"_s);
    d.scope_box(u"SALES"_s)->setChecked(true);
    d.scope_box(u"CUSTOMERS"_s)->setChecked(true);
    QVERIFY(d.consequences_label()->text().startsWith(u"Only the selected business areas will be reset."_s));
    // Choosing everything clears the two single scopes chosen above, as they would say nothing
    // more.
    d.scope_box(u"ALL_BUSINESS_DATA"_s)->setChecked(true);
    QCOMPARE(d.selected_scopes(), QStringList({u"ALL_BUSINESS_DATA"_s}));
    QVERIFY(
        d.consequences_label()->text().startsWith(u"All operational transactions and business masters"_s));
    // It works the other way round too: choosing a single scope takes ALL_BUSINESS_DATA back.
    d.scope_box(u"CUSTOMERS"_s)->setChecked(true);
    QCOMPARE(d.selected_scopes(), QStringList({u"CUSTOMERS"_s}));
    // With no scope left, the text returns to the prompt instead of keeping the last consequences.
    d.scope_box(u"CUSTOMERS"_s)->setChecked(false);
    QCOMPARE(d.consequences_label()->text(), u"Select a reset scope to review its consequences."_s);
  }

  // Each row passes the checks that come before the one it is meant to fail: scope first, then the
  // word, then the password.
  void local_checks_send_nothing_data() {
    QTest::addColumn<bool>("scope");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("no scope") << false << u"RESET"_s << u"x"_s << u"Select at least one reset scope."_s;
    QTest::newRow("wrong word") << true << u"RESTE"_s << u"x"_s << u"Type RESET to confirm this operation."_s;
    // " reset " passes the word check, so spaces around it and lower case are accepted, and the
    // missing password is what stops the reset.
    QTest::newRow("no password") << true << u" reset "_s << QString()
                                 << u"Enter your current password to continue."_s;
  }
  void local_checks_send_nothing() {
    QFETCH(bool, scope);
    QFETCH(QString, word);
    QFETCH(QString, password);
    QFETCH(QString, message);
    Reset d(*client_);
    d.scope_box(u"SALES"_s)->setChecked(scope);
    d.confirmation_edit()->setText(word);
    d.password_edit()->setText(password);
    d.reset_button()->click();
    QCOMPARE(d.result_label()->text(), message);
    // The question comes after the local checks, so a form that is not complete never gets that
    // far.
    QCOMPARE(d.asked, 0);
    QVERIFY(server_->requests().all().empty());
  }

  void preview_counts_the_scope() {
    Reset d(*client_);
    // A preview needs a scope as well and gives the same message as a reset without one.
    d.preview_button()->click();
    QCOMPARE(d.result_label()->text(), u"Select at least one reset scope."_s);
    d.scope_box(u"COUNTER_SESSIONS"_s)->setChecked(true);
    d.scope_box(u"CUSTOMERS"_s)->setChecked(true);
    // Cleared so that the request has to carry false; the box starts out checked.
    d.preserve_box()->setChecked(false);
    d.preview_button()->click();
    // The counts follow the demo seed, whose lists other screens add to.
    const Json seed = SandboxFixture::demo_seed();
    // Counts the records of the DEMO tenant together with those that name no tenant.
    auto in_scope = [&seed](const char *key) {
      int n = 0;
      for (const Json &r : seed[key])
        if (!r.contains("tenant_code") || r["tenant_code"] == "DEMO") ++n;
      return n;
    };
    // The line lists every data set behind the two scopes by name, in alphabetical order, with its
    // count.
    QCOMPARE(
        d.result_label()->text(),
        u"Records currently in scope: Customer Ageing: %1, Customer Groups: %2, Customers: %3, Pos Sessions: %4"_s
            .arg(in_scope("customer-ageing"))
            .arg(in_scope("customer-groups"))
            .arg(in_scope("customers"))
            .arg(in_scope("pos-sessions")));
    const Json sent = server_->requests().all().back().json();
    // The scopes go out in the dialog's own order: COUNTER_SESSIONS was ticked first but is sent
    // second.
    QCOMPARE(sent.dump(),
             (Json{{"scopes", {"CUSTOMERS", "COUNTER_SESSIONS"}}, {"preserve_terminals", false}}).dump());
  }

  // A wrong password is refused; the choices stay and the password goes. The right one removes exactly
  // the chosen data of this tenant and nothing of the other.
  void reset_removes_exactly_the_chosen_data() {
    Reset d(*client_);
    d.show();
    d.scope_box(u"SALES"_s)->setChecked(true);
    d.confirmation_edit()->setText(u" reset "_s);
    d.password_edit()->setText(u"wrong"_s);
    d.reset_button()->click();
    // The refusal comes from the server, so this first click counts as one execute request below.
    QCOMPARE(d.result_label()->text(), u"The current password is not correct."_s);
    QCOMPARE(d.password_edit()->text(), QString());
    QVERIFY(d.scope_box(u"SALES"_s)->isChecked());
    // The button has to work again after a refusal, or the user could not try once more.
    QVERIFY(d.reset_button()->isEnabled());
    QVERIFY(tenant_count(server_->store(), "sales", "DEMO") > 0);

    // Answering no must stop the reset before anything is sent. The password stays in place, as
    // the later click succeeds without typing it again.
    d.answer_yes = false;
    d.password_edit()->setText(u"Admin#2026"_s);
    d.reset_button()->click();
    QCOMPARE(executes().size(), size_t(1));  // the refused one only

    // Taken before the reset, so the figures afterwards show that other data and the other tenant
    // were left alone.
    const long long customers = tenant_count(server_->store(), "customers", "DEMO");
    const long long quickmart_sales = tenant_count(server_->store(), "sales", "QUICKMART");
    d.answer_yes = true;
    d.reset_button()->click();
    QCOMPARE(executes().size(), size_t(2));
    // The field still holds " reset " as typed; what is sent is the tidied word.
    QCOMPARE(executes().back().json()["confirmation"], Json("RESET"));
    QCOMPARE(d.completed.size(), 1);
    QVERIFY2(d.completed.front().startsWith(u"Business data reset completed.\n\nCustomer Ledger: "_s),
             qPrintable(d.completed.front()));
    // The message gives one line per data set removed, here with 7 sales.
    QVERIFY(d.completed.front().contains(u"\nSales: 7"_s));
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(tenant_count(server_->store(), "sales", "DEMO"), 0);
    QCOMPARE(tenant_count(server_->store(), "sales-returns", "DEMO"), 0);
    QCOMPARE(tenant_count(server_->store(), "customers", "DEMO"), customers);
    QCOMPARE(tenant_count(server_->store(), "sales", "QUICKMART"), quickmart_sales);
    // SALES does not reach the terminals, and the box that preserves them is still checked.
    QVERIFY(tenant_count(server_->store(), "pos-terminals", "DEMO") > 0);
    if (const QString shots = qEnvironmentVariable("POS_SHOTS"); !shots.isEmpty()) {
      // A new dialog, because the first one has already been accepted. Calling preview() fills the
      // result line for the picture.
      Reset shot(*client_);
      shot.scope_box(u"SALES"_s)->setChecked(true);
      shot.scope_box(u"COUNTER_SESSIONS"_s)->setChecked(true);
      shot.preview();
      shot.show();
      QApplication::processEvents();
      shot.grab().save(QDir(shots).filePath(u"business-data-reset.png"_s));
    }
  }

  void embedded_stays_open() {
    QWidget page;
    // The third argument embeds the dialog in a page, where there is nothing to cancel or close.
    Reset d(*client_, &page, true);
    // isHidden() tells that the button itself was hidden; isVisible() would be false anyway,
    // because the page is never shown.
    QVERIFY(d.cancel_button()->isHidden());
    d.scope_box(u"COUNTER_SESSIONS"_s)->setChecked(true);
    d.confirmation_edit()->setText(u"RESET"_s);
    d.password_edit()->setText(u"Admin#2026"_s);
    d.reset_button()->click();
    QCOMPARE(d.completed.size(), 1);
    // Accepting would close the dialog and leave the page empty, so an embedded reset must not set
    // that result.
    QVERIFY(d.result() != QDialog::Accepted);
    QVERIFY(d.scope_box(u"COUNTER_SESSIONS"_s)->isChecked());
    QCOMPARE(d.password_edit()->text(), QString());
    // Only the password is cleared after a reset, so it alone is typed again; the scope and the
    // word are still there for the second click.
    d.password_edit()->setText(u"Admin#2026"_s);
    d.reset_button()->click();  // nothing left: the answer names nothing
    QCOMPARE(d.completed.size(), 2);
    QVERIFY2(d.completed.last().endsWith(u"No matching records required removal."_s),
             qPrintable(d.completed.last()));
  }

  // A completed reset leaves no earlier failure line under its box, and the red button's delete glyph
  // stands out from the red.
  void completed_reset_clears_the_failure_line() {
    QWidget page;
    Reset d(*client_, &page, true);
    d.scope_box(u"SALES"_s)->setChecked(true);
    d.confirmation_edit()->setText(u"RESET"_s);
    // A refused try first, to put a failure line under the box that the next try has to clear.
    d.password_edit()->setText(u"wrong"_s);
    d.reset_button()->click();
    QVERIFY(!d.result_label()->text().isEmpty());
    d.password_edit()->setText(u"Admin#2026"_s);
    d.reset_button()->click();
    QCOMPARE(d.completed.size(), 1);
    // One entry, and it is empty: the line was already clear when the message came up, not just
    // afterwards.
    QCOMPARE(d.lines_under_completed, QStringList{QString()});
    QCOMPARE(d.result_label()->text(), QString());

    const QImage glyph = d.reset_button()->icon().pixmap(QSize(32, 32)).toImage();
    int ink = 0;
    for (int y = 0; y < glyph.height(); ++y)
      for (int x = 0; x < glyph.width(); ++x) {
        const QColor c = glyph.pixelColor(x, y);
        if (c.alpha() < 200) continue;
        ++ink;
        // qGray() weighs the colour by how bright it looks, from 0 to 255, so a red or dark pixel
        // stays under 200 and fails.
        QVERIFY2(qGray(c.rgb()) > 200, qPrintable(u"glyph pixel %1 on the red button"_s.arg(c.name())));
      }
    // Without this a missing icon would pass, as the loops would find nothing to check; more than
    // 20 solid pixels show that a glyph was drawn.
    QVERIFY(ink > 20);
  }
};

POS_TEST_WIDGETS_MAIN(TestBusinessDataResetDialog)
}  // namespace test_business_data_reset_dialog
#include "test_business_data_reset_dialog.moc"
