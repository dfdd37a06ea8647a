// Focus mode: the selling pages take the whole window and the focus bar shows a one-line context.
#include "shell_fakes.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/layouts/application_header.h"
#include "ui/layouts/focus_bar.h"
#include "ui/widgets/eliding_text.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>

namespace test_focus_mode {

using namespace Qt::StringLiterals;

namespace {
// Page numbers for open_page. kPosSales has to be the page registered as "POS Sales" in build(),
// or the fake page is never used, and 7 has to report itself as "Purchasing".
const int kPosSales = 1;
const int kPurchasing = 7;
const QString kCounter = u"Counter: OPEN  |  Terminal: T-01  |  Session: S-0042"_s;
}  // namespace

// Every test calls build() for a fresh shell and client, while the sandbox server is started once
// and shared by all of them.
class TestFocusMode : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<MainShell> shell_;
  // Does not own the page: unclaimed_ does at first, then whoever receives it from the factory.
  // Read it only between build() and cleanup().
  FakeFocusPage *checkout_ = nullptr;
  std::unique_ptr<FakeFocusPage> unclaimed_;  // the selling page until the shell's factory takes it

  // The old shell goes first because it was given a raw pointer to the client that use_client
  // replaces.
  MainShell &build(const QString &counter_text = kCounter) {
    shell_.reset();
    use_client(prepared_client(server_->base_url(), profile(false, true, QStringList{u"POS.SELL"_s})));
    shell_ = std::make_unique<MainShell>(client_.get());
    unclaimed_ = std::make_unique<FakeFocusPage>(counter_text);
    checkout_ = unclaimed_.get();
    // release() hands the page over once; a second call within the same build would return null.
    // Tests that reopen the page therefore rely on the shell keeping the first one.
    shell_->set_page_factory(u"POS Sales"_s, [this] { return unclaimed_.release(); });
    return *shell_;
  }

 private Q_SLOTS:
  void initTestCase() { server_ = std::make_unique<SandboxFixture>(); }
  // Runs after each test and each data row, also after a failure. The last reset frees the page in
  // tests that never open POS Sales.
  void cleanup() {
    shell_.reset();
    drop_client();  // once the shell's look-ups on the pool are done with it
    unclaimed_.reset();
  }

  void opening_a_selling_page_enters_and_back_returns() {
    MainShell &shell = build();
    // Purchasing is opened first so that the back button has somewhere to return to other than the
    // dashboard.
    QVERIFY(shell.open_page(kPurchasing));
    QVERIFY(shell.open_page(kPosSales));

    QVERIFY(shell.is_focus_mode());
    QVERIFY(!shell.focus_bar()->isHidden());
    QVERIFY(shell.sidebar()->isHidden());
    QVERIFY(shell.header()->isHidden());
    QVERIFY(shell.status_bar()->isHidden());
    QCOMPARE(shell.focus_bar()->title->text(), u"Retail POS"_s);
    QVERIFY(shell.focus_timer()->isActive());
    QCOMPARE(shell.focus_timer()->interval(), 1000);
    QCOMPARE(checkout_->modes, QList<bool>{true});

    shell.focus_bar()->back_button->click();
    QVERIFY(!shell.is_focus_mode());
    QCOMPARE(shell.current_navigation_name(), u"Purchasing"_s);
    QVERIFY(shell.focus_bar()->isHidden());
    QVERIFY(!shell.sidebar()->isHidden());
    QVERIFY(!shell.header()->isHidden());
    QVERIFY(!shell.status_bar()->isHidden());
    QVERIFY(!shell.focus_timer()->isActive());
    // Comparing the whole list also catches a repeated or missing notification, and shows that the
    // same page object was told of both changes.
    QCOMPARE(checkout_->modes, (QList<bool>{true, false}));
  }

  void shortcut_toggles_only_on_a_selling_page() {
    MainShell &shell = build();
    shell.toggle_focus_mode();  // on the dashboard: nothing
    QVERIFY(!shell.is_focus_mode());
    QCOMPARE(shell.current_navigation_name(), u"Dashboard"_s);

    QVERIFY(shell.open_page(kPosSales));
    // In focus mode the shortcut acts like the back button: it leaves the selling page for the one
    // before it, here the dashboard.
    shell.toggle_focus_mode();
    QVERIFY(!shell.is_focus_mode());
    QCOMPARE(shell.current_navigation_name(), u"Dashboard"_s);

    // On the selling page outside focus mode the shortcut enters it.
    QVERIFY(shell.open_page(kPosSales));
    // Unlike the shortcut, this leaves focus mode but stays on the selling page, so the next
    // toggle has something to enter.
    shell.leave_focus_mode();
    shell.toggle_focus_mode();
    QVERIFY(shell.is_focus_mode());
    QCOMPARE(shell.focus_bar()->title->text(), u"Retail POS"_s);
  }

  void the_restaurant_page_opens_in_focus_mode() {
    MainShell &shell = build();
    QVERIFY(shell.open_page(2));
    QVERIFY(shell.is_focus_mode());
    QCOMPARE(shell.focus_bar()->title->text(), u"Restaurant / KOT POS"_s);
    // No factory is set for this page, so the counter text comes from the shell and not from the
    // fake.
    QVERIFY(shell.focus_bar()->context->text().contains(u"  |  Counter: verify before payment  |  "_s));

    // Another page opened in focus mode leaves it without going back.
    QVERIFY(shell.open_page(9));
    QVERIFY(!shell.is_focus_mode());
    QCOMPARE(shell.current_navigation_name(), u"Reports"_s);
  }

  void context_line_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("with_context");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("line");

    QTest::newRow("wide window keeps every part")
        << 1300 << true << kCounter
        << u"DEMO-CO / DEMO-MAIN  |  Counter: OPEN  |  Terminal: T-01  |  Session: S-0042  |  Cashier: Test User"_s;
    QTest::newRow("exactly 1200 px is wide")
        << 1200 << true << kCounter
        << u"DEMO-CO / DEMO-MAIN  |  Counter: OPEN  |  Terminal: T-01  |  Session: S-0042  |  Cashier: Test User"_s;
    // Below 1200 px the counter text is split at "|", the session part is dropped and the rest is
    // joined with single spaces. "Counter: OPEN  |  Terminal: T-01  |  Session: S-0042" becomes
    // "Counter: OPEN | Terminal: T-01", while the outer separators keep their double spaces.
    QTest::newRow("narrow window drops the session part")
        << 1100 << true << kCounter
        << u"DEMO-CO / DEMO-MAIN  |  Counter: OPEN | Terminal: T-01  |  Cashier: Test User"_s;
    QTest::newRow("narrow: the session test ignores case and blanks")
        << 1100 << true << u"  SESSION closed|Counter: CLOSED "_s
        << u"DEMO-CO / DEMO-MAIN  |  Counter: CLOSED  |  Cashier: Test User"_s;
    QTest::newRow("no company or branch chosen")
        << 1300 << false << u"Counter: OPEN"_s
        << u"Company not selected / Branch not selected  |  Counter: OPEN  |  Cashier: Test User"_s;
  }

  void context_line() {
    QFETCH(int, width);
    QFETCH(bool, with_context);
    QFETCH(QString, counter);
    QFETCH(QString, line);

    MainShell &shell = build(counter);
    shell.resize(width, 800);
    QVERIFY(shell.open_page(kPosSales));
    // Set after the page is open, so the line first reads "Company not selected" and has to change
    // on a later tick of the 1000 ms timer. The 3000 ms limit leaves room for a slow tick.
    if (with_context) {
      client_->set_current_company(u"r1"_s, u"DEMO-CO"_s);
      client_->set_current_branch(u"r2"_s, u"DEMO-MAIN"_s);
    }
    // The timer picks the context up within a second.
    QTRY_COMPARE_WITH_TIMEOUT(shell.focus_bar()->context->text(), line, 3000);
  }

  // Plain comparisons with no waiting: the event loop does not run in between, so set_connected
  // itself must update the label instead of leaving it to the timer.
  void a_lost_connection_shows_at_once() {
    MainShell &shell = build();
    QVERIFY(shell.open_page(kPosSales));
    QCOMPARE(shell.focus_bar()->cloud->text(), u"Cloud Connected"_s);
    shell.set_connected(false);
    QCOMPARE(shell.focus_bar()->cloud->text(), u"Connection unavailable"_s);
    shell.set_connected(true);
    QCOMPARE(shell.focus_bar()->cloud->text(), u"Cloud Connected"_s);
  }

  void a_long_context_never_widens_the_bar() {
    // 14 characters repeated 60 times make 840, far more than 900 px can show and well above the
    // 600 checked below.
    MainShell &shell = build(QString(u"Counter: OPEN "_s).repeated(60));
    shell.resize(900, 700);
    QVERIFY(shell.open_page(kPosSales));
    QVERIFY(shell.focus_bar()->context->text().size() > 600);
    // A plain QLabel asks for the width of its whole text as its minimum, which would force the
    // window wider.
    QVERIFY(shell.focus_bar()->minimumSizeHint().width() < 900);
    // On screen, what does not fit ends in "…", not cut off mid-letter.
    shell.show();
    // The label gets its real width from the layout once the window is shown, and what is elided
    // depends on that width.
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    auto *line = qobject_cast<ElidingLabel *>(shell.focus_bar()->context);
    QVERIFY(line);
    QTRY_VERIFY(line->width() > 0);
    QVERIFY(line->elided());
    // text() still holds the full context, while shown_text() is the shortened form: its start is
    // kept and the cut is at the right end.
    QVERIFY2(line->shown_text().startsWith(u"Company not selected"_s), qPrintable(line->shown_text()));
    QVERIFY(line->shown_text().endsWith(QChar(0x2026)));
  }
};

POS_TEST_WIDGETS_MAIN(TestFocusMode)
}  // namespace test_focus_mode
#include "test_focus_mode.moc"
