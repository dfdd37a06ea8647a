/*
 * Drives a LoginPage through its widgets and public calls and checks the field rules, the busy
 * state, the wording of failures, the connection line, the password edit's helpers and theming. A
 * new page is built before each test function and data row and destroyed after it, so no text,
 * focus or busy state carries over. Tests that depend on keyboard focus call show_page first; the
 * others work on a page that is not shown. No server takes part: a spy on login_requested stands
 * for the outgoing request, and show_error, show_connection and set_busy play the answers.
 */
#include "support/test_main.h"
#include "ui/pages/login_page.h"
#include "ui/themes/theme_manager.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace test_login_page {

using namespace Qt::StringLiterals;

class TestLoginPage : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<LoginPage> page;

  // Keyboard focus is granted in an active window only, so hasFocus checks and the focus-driven
  // hint need this wait first.
  void show_page() {
    page->show();
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
  }

 private Q_SLOTS:
  void init() { page = std::make_unique<LoginPage>(); }
  void cleanup() { page.reset(); }

  void missing_field_stops_and_focuses_it_data() {
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("focused");
    // The expected focus is the first missing field in the order business code, user name,
    // password. In this row the business code is filled, so the user name gets it.
    QTest::newRow("username empty") << u"DEMO"_s << QString() << u"pw"_s << u"username"_s;
    QTest::newRow("business code blanks only") << u"   "_s << u"admin"_s << u"pw"_s << u"tenant"_s;
    // Blanks alone count as no password here, although the blanks around a real password are kept
    // on submission.
    QTest::newRow("password blanks only counts as empty")
        << u"DEMO"_s << u"admin"_s << u"  "_s << u"password"_s;
    QTest::newRow("all empty: the first one") << QString() << QString() << QString() << u"tenant"_s;
  }
  void missing_field_stops_and_focuses_it() {
    QFETCH(QString, tenant);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, focused);
    show_page();
    QSignalSpy requested(page.get(), &LoginPage::login_requested);
    page->tenant->setText(tenant);
    page->username->setText(username);
    page->password->setText(password);
    page->login->click();
    // The refused click must not start the busy state either: the button is still enabled at the
    // end of the test.
    QCOMPARE(requested.count(), 0);
    QCOMPARE(page->status->text(), u"Enter your business code, username, and password."_s);
    QCOMPARE(page->status->property("state").toString(), u"error"_s);
    QLineEdit *expected = focused == u"tenant"_s     ? page->tenant
                          : focused == u"username"_s ? page->username
                                                     : page->password;
    // Focus may settle through the event loop, hence the retrying check.
    QTRY_VERIFY(expected->hasFocus());
    QVERIFY(page->login->isEnabled());
  }

  // Blanks around the two codes are typing slips, but in a password they may be meant. So "  DEMO
  // " is sent as "DEMO" and " admin\t" as "admin", while the password keeps its two leading blanks
  // and its trailing one.
  void submission_trims_codes_but_not_the_password() {
    QSignalSpy requested(page.get(), &LoginPage::login_requested);
    page->tenant->setText(u"  DEMO  "_s);
    page->username->setText(u" admin\t"_s);
    page->password->setText(u"  Admin#2026 "_s);
    page->submit();
    QCOMPARE(requested.count(), 1);
    const auto args = requested.takeFirst();
    QCOMPARE(args.at(0).toString(), u"DEMO"_s);
    QCOMPARE(args.at(1).toString(), u"admin"_s);
    QCOMPARE(args.at(2).toString(), u"  Admin#2026 "_s);
    QCOMPARE(args.at(3).toBool(), true);
    // From here the page is busy: nothing answers the signal in this test, so the state lasts
    // until show_error ends it.
    QVERIFY(!page->login->isEnabled());
    QCOMPARE(page->login->text(), u"Signing in\u2026"_s);
    QCOMPARE(page->status->text(), u"Signing in securely\u2026"_s);
    QCOMPARE(page->status->property("state").toString(), u"working"_s);
    QVERIFY(!page->connection_settings->isEnabled());
    page->show_error(u"Invalid credentials"_s);
    QVERIFY(page->connection_settings->isEnabled());
  }

  void return_twice_requests_once() {
    show_page();
    QSignalSpy requested(page.get(), &LoginPage::login_requested);
    page->tenant->setText(u"DEMO"_s);
    page->username->setText(u"admin"_s);
    page->password->setText(u"secret"_s);
    page->password->setFocus();
    QTest::keyClick(page->password, Qt::Key_Return);
    // The first Return has already made the page busy, so this one must be swallowed. Without that
    // guard an impatient user would send two sign-ins.
    QTest::keyClick(page->password, Qt::Key_Return);
    QCOMPARE(requested.count(), 1);
    // Leaving the busy state allows the next attempt.
    page->set_busy(false);
    QCOMPARE(page->login->text(), u"Sign In"_s);
    // Leaving the busy state restores the button but does not touch the status line, which keeps
    // its last text until an error or a connection outcome replaces it.
    QCOMPARE(page->status->text(), u"Signing in securely\u2026"_s);
    QTest::keyClick(page->password, Qt::Key_Return);
    QCOMPARE(requested.count(), 2);
  }

  // Server and transport messages are folded into two fixed texts, one for wrong credentials and
  // one for an unreachable cloud. Matching ignores case, and a message without a marker passes
  // through unchanged, as does an empty one.
  void failure_is_folded_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    const QString wrong = u"Business code, username, or password is incorrect."_s;
    const QString down =
        u"Tarvello cloud is currently unavailable. Please check your connection and try again."_s;
    QTest::newRow("expired session is a wrong password")
        << u"Your session has expired. Please sign in again."_s << wrong;
    QTest::newRow("unauthorized any case") << u"UNAUTHORIZED"_s << wrong;
    // Holds words of both groups and so fixes the precedence: the credentials text must win.
    QTest::newRow("credentials win over connection words") << u"Incorrect connection credentials"_s << wrong;
    QTest::newRow("ssl in any case") << u"sSl handshake failed"_s << down;
    QTest::newRow("no answer") << u"Tarvello - POS is temporarily unavailable. Please try again."_s << down;
    QTest::newRow("timeout") << u"The server did not respond in time."_s << down;
    QTest::newRow("no marker: unchanged") << u"You do not have permission to perform this action."_s
                                          << u"You do not have permission to perform this action."_s;
    QTest::newRow("empty") << QString() << QString();
  }
  void failure_is_folded() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // Starts connected and busy on purpose. The checks below then prove that show_error itself
    // turned the dot off and released the button, rather than finding them that way.
    page->show_connection(QString(), true);
    page->set_busy(true);
    page->show_error(message);
    QCOMPARE(page->status->text(), shown);
    QCOMPARE(page->status->property("state").toString(), u"error"_s);
    QVERIFY(page->login->isEnabled());
    QCOMPARE(page->login->text(), u"Sign In"_s);
    QCOMPARE(page->connection_dot->property("connected").toBool(), false);
  }

  void connection_outcome_replaces_the_status_line() {
    // The state of a new page before any outcome has arrived.
    QCOMPARE(page->status->text(), u"Checking cloud connection\u2026"_s);
    QCOMPARE(page->connection_dot->property("connected").toBool(), false);
    // An error is put up first, to show that a later connection outcome overwrites it.
    page->show_error(u"Invalid credentials"_s);
    page->show_connection(u"Connected to Tarvello - POS"_s, true);
    QCOMPARE(page->status->text(), u"Cloud Connected"_s);
    QCOMPARE(page->status->property("state").toString(), u"connected"_s);
    QCOMPARE(page->connection_dot->property("connected").toBool(), true);
    // Busy first, so that the last check can tell whether the failed connection released the
    // button.
    page->set_busy(true);
    page->show_connection(u"No Internet Connection"_s, false);
    QCOMPARE(page->status->text(), u"Connection unavailable"_s);
    QCOMPARE(page->status->property("state").toString(), u"error"_s);
    QCOMPARE(page->connection_dot->property("connected").toBool(), false);
    // A connection outcome does not end the sign-in under way.
    QVERIFY(!page->login->isEnabled());
  }

  void password_toggle_switches_echo_and_label() {
    page->show_password->click();
    QCOMPARE(page->password->echoMode(), QLineEdit::Normal);
    // The label names what the next click will do, not the present state: while the password is
    // readable it says "Hide password".
    QCOMPARE(page->show_password->accessibleName(), u"Hide password"_s);
    QCOMPARE(page->show_password->toolTip(), u"Hide password"_s);
    page->show_password->click();
    QCOMPARE(page->password->echoMode(), QLineEdit::Password);
    QCOMPARE(page->show_password->accessibleName(), u"Show password"_s);
  }

  void caps_lock_hint_follows_presses() {
    show_page();
    QVERIFY(page->caps_warning->isHidden());
    page->password->setFocus();
    QTRY_VERIFY(page->password->hasFocus());
    // A simulated click sends Qt key events and leaves the keyboard's real lock alone. The hint
    // therefore has to follow the presses the page sees.
    QTest::keyClick(page->password, Qt::Key_CapsLock);
    QVERIFY(!page->caps_warning->isHidden());
    // An ordinary letter must not clear the hint.
    QTest::keyClick(page->password, Qt::Key_A);
    QVERIFY(!page->caps_warning->isHidden());
    QTest::keyClick(page->password, Qt::Key_CapsLock);
    QVERIFY(page->caps_warning->isHidden());

    // A press made elsewhere is noticed when the password edit gets the focus again.
    page->tenant->setFocus();
    QTRY_VERIFY(page->tenant->hasFocus());
    QTest::keyClick(page->tenant, Qt::Key_CapsLock);
    // The hint belongs to the password edit, so the press is remembered but nothing shows while
    // the business code has the focus.
    QVERIFY(page->caps_warning->isHidden());
    page->password->setFocus();
    QTRY_VERIFY(!page->caps_warning->isHidden());
    QTest::keyClick(page->password, Qt::Key_CapsLock);
    QVERIFY(page->caps_warning->isHidden());
  }

  // A page takes its style sheet from the theme in force when it is constructed. The page built
  // under LIGHT keeps its sheet after the switch, and a page built afterwards gets a different
  // one.
  void theme_change_leaves_the_page_as_built() {
    ThemeManager themes(qApp);
    themes.apply(u"LIGHT"_s, false);
    LoginPage light;
    const QString built = light.styleSheet();
    themes.apply(u"DARK"_s, false);
    QCOMPARE(light.styleSheet(), built);
    LoginPage dark;
    QVERIFY(dark.styleSheet() != built);
    QVERIFY(!built.contains(u'@'));
  }
};

POS_TEST_WIDGETS_MAIN(TestLoginPage)
}  // namespace test_login_page
#include "test_login_page.moc"
