// The sales workspace: its screen table, which screens a user is offered, lazy screens, the checkout's
// requests for other screens and the focus-mode layout with its bar back to the checkout.
#include "core/operating_profile.h"
#include "pos_checkout_support.h"
#include "services/pos_totals.h"
#include "shell_fakes.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/glyph_ink.h"
#include "ui/pages/sales/sales_entity_page.h"
#include "ui/pages/sales/sales_pos_page.h"
#include "ui/pages/sales/sales_screens.h"
#include "ui/themes/theme_manager.h"
#include "ui/widgets/popup_lov.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTableWidget>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace test_sales_pos_page {

using namespace Qt::StringLiterals;

namespace {

// Keeps the order of the specs, so comparing two such lists checks the sequence of screens as well
// as which ones are present.
QStringList titles_of(const QList<ScreenSpec> &specs) {
  QStringList out;
  for (const ScreenSpec &s : specs) out << s.title;
  return out;
}

// Reads the titles from the buttons the page really built, in strip order, for comparison with the
// output of kept_screens.
QStringList strip_of(const SalesPosPage &page) {
  QStringList out;
  for (const QPushButton *b : page.strip_buttons()) out << b->text();
  return out;
}

// The 20 screens of the POS Sales desktop in the order the strip shows them, written out by hand.
// Adding, removing or moving a POS screen in the table means changing this list too, and the
// focus-mode menu test derives its expected entries from it.
const QStringList kPosTitles = {u"Sales Dashboard"_s,
                                u"POS Terminals"_s,
                                u"POS Terminal Assignments"_s,
                                u"POS Session Open"_s,
                                u"POS Session Close"_s,
                                u"POS Session History"_s,
                                u"POS Cash Movements"_s,
                                u"Main POS Checkout"_s,
                                u"Held Sales"_s,
                                u"Sales History"_s,
                                u"Sales Invoice Detail"_s,
                                u"Reprint History"_s,
                                u"Sales Return"_s,
                                u"Refund Processing"_s,
                                u"Void History"_s,
                                u"Sales Reports"_s,
                                u"POS Reports"_s,
                                u"Sales Settings"_s,
                                u"POS Settings"_s,
                                u"Customer Display Preview"_s};

}  // namespace

// One server is created for the whole class, while make() signs in a new client and builds a new
// workspace for each case. A test picks its screens through three inputs: the start title chooses
// the desktop, simple chooses the operating mode, and codes are the user's permissions. Since the
// server is shared, whatever a test changes there is still present for the next.
class TestSalesPosPage : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<SalesPosPage> make(const QString &start, bool simple = false,
                                     const QStringList &codes = {}) {
    // An empty codes list does not mean a user without rights: as the rows of screen_filter_data
    // show, it leaves the screens unrestricted by permission.
    use_client(prepared_client(server_->base_url(), profile(simple, false, codes)));
    // The operating profile is in place before the page is built, because the page already has its
    // final set of screens when the constructor is done.
    client_->set_operating_profile(std::make_shared<OperatingProfile>(client_->runtime_status()));
    auto page = std::make_unique<SalesPosPage>(client_.get(), start);
    QCoreApplication::processEvents();
    return page;
  }

 private Q_SLOTS:
  void initTestCase() { server_ = std::make_unique<SandboxFixture>(); }
  void cleanup() {
    // The wait comes first because a finished task can leave events queued for this thread, which
    // the next line then delivers. Without both, work of one test could run on into the next,
    // where make() replaces the client.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }

  void the_screen_table() {
    // A title names one screen, and each desktop offers only screens of the table.
    QSet<QString> titles;
    // A set drops duplicates, so two rows with the same title would make it smaller than the
    // table. Pages are looked up by title, so a second row with the same title could not be
    // reached.
    for (const ScreenSpec &s : SCREEN_SPECS) titles.insert(s.title);
    QCOMPARE(titles.size(), SCREEN_SPECS.size());
    // QVERIFY2 prints the title, so a failure inside the loop says which one is not in the table.
    for (const QString &title : CUSTOMER_DESKTOP_TITLES) QVERIFY2(titles.contains(title), qPrintable(title));
    for (const QString &title : POS_DESKTOP_TITLES) QVERIFY2(titles.contains(title), qPrintable(title));
    for (const QString &both : {u"Sales Return"_s, u"Sales History"_s}) {
      QVERIFY(CUSTOMER_DESKTOP_TITLES.contains(both));
      QVERIFY(POS_DESKTOP_TITLES.contains(both));
    }
    QVERIFY(!POS_DESKTOP_TITLES.contains(u"Customer Purchase History"_s));
    // Returns a copy of the row. A title that is not in the table gives a default ScreenSpec with
    // empty fields, so a mistyped title fails on the comparison with a real value instead of
    // crashing.
    const auto row = [](const QString &title) {
      for (const ScreenSpec &s : SCREEN_SPECS)
        if (s.title == title) return s;
      return ScreenSpec{};
    };
    QCOMPARE(row(u"Customer Purchase History"_s).path, u"sales"_s);
    // The preview has no path of its own, unlike the list screens around it.
    QCOMPARE(row(u"Customer Display Preview"_s).path, QString());
    QCOMPARE(row(u"Main POS Checkout"_s).permission, u"POS.SELL"_s);
    QCOMPARE(row(u"Main POS Checkout"_s).icon, u"pos_sales"_s);
    // The checkout has no columns because it is built as a PosCheckout and not as a list.
    QVERIFY(row(u"Main POS Checkout"_s).columns.isEmpty());
    const ScreenSpec customers = row(u"Customers"_s);
    QCOMPARE(customers.columns.size(), 8);
    QCOMPARE(customers.columns.first().field, u"customer_code"_s);
    QCOMPARE(customers.columns.last().label, u"Status"_s);
    // Shared paths, different columns and codes.
    QCOMPARE(row(u"Customer Ledger"_s).path, row(u"Receipt Allocation"_s).path);
    QVERIFY(row(u"Customer Ledger"_s).permission != row(u"Receipt Allocation"_s).permission);
    QCOMPARE(row(u"Customer Ageing"_s).path, row(u"Outstanding Invoices"_s).path);
    QVERIFY(row(u"Customer Ageing"_s).columns.size() != row(u"Outstanding Invoices"_s).columns.size());
  }

  // Each row names the desktop, the mode and the codes, and lists the titles that must remain, in
  // strip order. The filters add up: a screen stays only if the desktop, the mode and the
  // permissions all let it through.
  void screen_filter_data() {
    QTest::addColumn<QString>("start");  // empty: no start title
    QTest::addColumn<bool>("simple");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("POS Sales, ADVANCED, no codes")
        << u"Main POS Checkout"_s << false << QStringList{} << kPosTitles;
    // SIMPLE mode alone cuts the 20 POS screens to 4, even with no restriction by permission.
    QTest::newRow("POS Sales, SIMPLE, no codes") << u"Main POS Checkout"_s << true << QStringList{}
                                                 << QStringList{u"Main POS Checkout"_s, u"Reprint History"_s,
                                                                u"Sales Return"_s, u"Refund Processing"_s};
    // The same four as above less Sales Return, since its code is the one left out of the list.
    QTest::newRow("POS Sales, SIMPLE, without SALES_RETURN.VIEW")
        << u"Main POS Checkout"_s << true
        << QStringList{u"POS.SELL"_s, u"SALES.REPRINT"_s, u"REFUND.PROCESS"_s}
        << QStringList{u"Main POS Checkout"_s, u"Reprint History"_s, u"Refund Processing"_s};
    // Two codes are enough for five of the 20 screens. Sales Dashboard and Sales Reports are not
    // among them, so SALES.VIEW does not open everything that has to do with sales.
    QTest::newRow("POS Sales, ADVANCED, seller and viewer")
        << u"Main POS Checkout"_s << false << QStringList{u"POS.SELL"_s, u"SALES.VIEW"_s}
        << QStringList{u"Main POS Checkout"_s, u"Sales History"_s, u"Sales Invoice Detail"_s,
                       u"Sales Settings"_s, u"Customer Display Preview"_s};
    QTest::newRow("Customers, SIMPLE")
        << u"Customers"_s << true << QStringList{} << QStringList{u"Customers"_s};
    // Nothing is left here, so the page must also come up with an empty strip and an empty stack.
    QTest::newRow("Customers, SIMPLE, without CUSTOMER.VIEW")
        << u"Customers"_s << true << QStringList{u"POS.SELL"_s} << QStringList{};
    // Sales History is on both desktops and so appears here as well. Sales Invoice Detail, kept
    // for the same code under POS Sales, does not, because it is not a Customers screen.
    QTest::newRow("Customers, ADVANCED, CUSTOMER.VIEW and SALES.VIEW")
        << u"Customers"_s << false << QStringList{u"CUSTOMER.VIEW"_s, u"SALES.VIEW"_s}
        << QStringList{u"Customer Groups"_s, u"Customers"_s, u"Sales History"_s};
    QTest::newRow("Customers, ADVANCED, no codes: 13 in table order")
        << u"Customers"_s << false << QStringList{}
        << QStringList{u"Customer Groups"_s,          u"Customers"_s,          u"Customer Credit Profile"_s,
                       u"Customer Opening Balance"_s, u"Sales History"_s,      u"Sales Return"_s,
                       u"Customer Ledger"_s,          u"Customer Statement"_s, u"Customer Purchase History"_s,
                       u"Receive Customer Payment"_s, u"Receipt Allocation"_s, u"Customer Ageing"_s,
                       u"Outstanding Invoices"_s};
    // Without a start title no desktop filter applies. The expectation is taken from the table
    // itself, so this row checks that nothing is dropped or reordered.
    QTest::newRow("no start title: the whole table")
        << QString() << false << QStringList{} << titles_of(SCREEN_SPECS);
  }
  void screen_filter() {
    QFETCH(QString, start);
    QFETCH(bool, simple);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, kept);
    // kept_screens expects nullopt for "no desktop", while make() passes the empty string on to
    // the page, which has to treat it in the same way.
    const auto start_title = start.isEmpty() ? std::nullopt : std::optional<QString>(start);
    // The same expectation is checked twice: first on the filter function, then on the page built
    // from it. If only the second check fails, the fault lies in how the page uses the filter.
    QCOMPARE(titles_of(kept_screens(start_title, simple, codes)), kept);
    auto page = make(start, simple, codes);
    QCOMPARE(strip_of(*page), kept);
    // The stack has one widget for every kept screen from the start, including those not yet
    // built, which are held by placeholders.
    QCOMPARE(page->stack()->count(), kept.size());
  }

  void button_factory() {
    int clicks = 0;
    // The buttons are created without a parent, so the unique_ptr has to own and delete them.
    std::unique_ptr<QPushButton> plain(sales::button(u"Refresh"_s, u"refresh"_s));
    std::unique_ptr<QPushButton> primary(sales::button(
        u"Apply"_s, u"save"_s, [&clicks] { ++clicks; }, true));
    QCOMPARE(plain->objectName(), QString());
    QCOMPARE(plain->toolTip(), u"Refresh"_s);
    QVERIFY(!plain->icon().isNull());
    plain->click();  // no handler: nothing
    QCOMPARE(primary->objectName(), u"primary"_s);
    primary->click();
    QCOMPARE(clicks, 1);
    // The primary button is filled dark: its glyph must be light or it cannot be seen.
    const auto dark_share = [](const QAbstractButton &button) {
      const GlyphInk ink = glyph_ink(button);
      // The share of dark pixels among those the glyph covers: 30 dark of 120 inked gives 0.25.
      // With no ink at all the result is -1, which fails both checks below, so an invisible glyph
      // cannot pass as a light one.
      return ink.inked ? double(ink.dark) / ink.inked : -1.0;
    };
    // Exactly zero is required, so a single dark pixel in the glyph is enough to fail.
    QCOMPARE(dark_share(*primary), 0.0);
    QVERIFY(dark_share(*plain) > 0.5);
  }

  // A screen not yet opened is a placeholder whose object name starts with "lazy_sales_" followed
  // by the title in lower case with underscores. The tests use this prefix to tell whether a
  // screen has been built.
  void pos_sales_builds_only_the_checkout() {
    auto page = make(MAIN_POS_CHECKOUT);
    PosCheckout *checkout = page->checkout_page();
    QVERIFY(checkout);
    QCOMPARE(page->stack()->currentWidget(), checkout);
    QCOMPARE(page->pages().value(u"Sales History"_s)->objectName(), u"lazy_sales_sales_history"_s);
    QCOMPARE(page->pages().value(u"Sales Dashboard"_s)->objectName(), u"lazy_sales_sales_dashboard"_s);
    // This text depends on the checkout: with one it reports the state of the counter, while the
    // two tests below, which have none, expect the fixed "Counter: verify before payment".
    QCOMPARE(page->focus_context_text(), u"Counter: checking..."_s);
    // open_title builds the screen on first use and returns the real widget, so the name no longer
    // carries the prefix.
    QWidget *history = page->open_title(u"Sales History"_s);
    QVERIFY(!history->objectName().startsWith(u"lazy_"_s));
    QCOMPARE(page->open_title(u"Sales History"_s), history);  // built once
    QVERIFY(page->action_return_bar->isHidden());             // strip shown: no return bar
  }

  // Only the first screen is built. The checkout exists as a placeholder, so checkout_page() stays
  // null, and callers must be ready for that.
  void without_a_start_title_the_dashboard_is_built() {
    auto page = make(QString());
    QVERIFY(!page->pages().value(u"Sales Dashboard"_s)->objectName().startsWith(u"lazy_"_s));
    QVERIFY(page->pages().value(MAIN_POS_CHECKOUT)->objectName().startsWith(u"lazy_"_s));
    QVERIFY(!page->checkout_page());
    QCOMPARE(page->focus_context_text(), u"Counter: verify before payment"_s);
  }

  void customers_has_no_checkout() {
    auto page = make(CUSTOMERS_TITLE);
    QVERIFY(!page->checkout_page());
    QCOMPARE(page->stack()->currentWidget(), page->pages().value(CUSTOMERS_TITLE));
    QCOMPARE(page->focus_context_text(), u"Counter: verify before payment"_s);
    // A refused request is reported by the return value, false, and not by an error.
    QVERIFY(!page->open_pos_action(u"Held Sales"_s));
  }

  void drawer_requests_in_focus_mode() {
    auto page = make(MAIN_POS_CHECKOUT);
    // isVisible() is true only when all parents are shown too, so the page must be shown before
    // the bar is tested with it. isHidden() reports just the widget's own state and would work
    // without this.
    page->show();
    page->set_focus_mode(true);
    PosCheckout *checkout = page->checkout_page();
    QVERIFY(page->strip_area()->isHidden());
    // Focus mode reaches into the checkout as well: its own title is hidden along with the strip,
    // and both must come back when focus mode ends.
    QVERIFY(checkout->compact_title->isHidden());
    QCOMPARE(page->root_layout()->contentsMargins(), QMargins(4, 0, 4, 4));

    // Follows the whole route: the checkout's button asks for a screen, the workspace brings it to
    // the front, and the bar appears with its title because the strip that would lead back is
    // hidden.
    checkout->action_buttons[u"Sales History"_s]->click();
    QCOMPARE(page->stack()->currentWidget(), page->pages().value(u"Sales History"_s));
    QVERIFY(page->action_return_bar->isVisible());
    QCOMPARE(page->action_return_title->text(), u"Sales History"_s);
    QCOMPARE(page->action_return_button->text(), u"Back to POS Checkout"_s);
    page->action_return_button->click();
    QCOMPARE(page->stack()->currentWidget(), checkout);
    QVERIFY(page->action_return_bar->isHidden());

    page->set_focus_mode(false);
    QVERIFY(!page->strip_area()->isHidden());
    QVERIFY(!checkout->compact_title->isHidden());
    QCOMPARE(page->root_layout()->contentsMargins(), QMargins(11, 11, 11, 11));
  }

  // The drawer's Close Counter reaches the user's open session, however long ago it was opened: the
  // session list starts at its day when that is before the list's usual month. Back at the checkout the
  // counter is read again.
  void close_counter_reaches_the_open_session() {
    auto page = make(MAIN_POS_CHECKOUT);
    page->show();
    PosCheckout *checkout = page->checkout_page();
    // Waits for the first counter lookup to end, since its answer could replace the date set
    // below. Both conditions are needed: before any lookup has started the flag is false too, and
    // only a generation above 0 shows that one has run.
    QTRY_VERIFY_WITH_TIMEOUT(
        checkout->_counter_lookup_generation > 0 && !checkout->_counter_lookup_in_progress, 10000);
    // addMonths falls back to the last day of a shorter month: 31 March less 11 months is 30 April
    // of the year before. Eleven months is well before the list's usual range.
    const QDate long_ago = QDate::currentDate().addMonths(-11);
    checkout->_counter_session_opened = long_ago;
    QVERIFY(page->open_pos_action(u"POS Session Close"_s));
    // The cast gives null while the entry is still a placeholder, so the check on the next line
    // also proves that the list was built.
    auto *list = qobject_cast<SalesEntityPage *>(page->pages().value(u"POS Session Close"_s));
    QVERIFY(list);
    QCOMPARE(list->date_from()->date(), long_ago);

    // Read just before going back, so that a higher number afterwards can only mean that the
    // return started a new lookup. The test does not wait for its answer; cleanup() does.
    const int looked_up = checkout->_counter_lookup_generation;
    page->return_to_checkout();
    QVERIFY(checkout->_counter_lookup_generation > looked_up);
  }

  // Focus mode hides the strip: the drawer's "Sales Screens" entry lists every other screen the
  // workspace keeps, and one chosen there opens with the bar back, focus mode staying on.
  void every_kept_screen_is_reachable_in_focus_mode_data() {
    QTest::addColumn<bool>("simple");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("listed");
    QStringList all = kPosTitles;
    // The menu leaves out the checkout, since that is the screen it is opened from: 19 of the 20
    // titles remain.
    all.removeAll(MAIN_POS_CHECKOUT);
    QTest::newRow("every code") << false << QStringList{} << all;
    QTest::newRow("seller and viewer") << false << QStringList{u"POS.SELL"_s, u"SALES.VIEW"_s}
                                       << QStringList{u"Sales History"_s, u"Sales Invoice Detail"_s,
                                                      u"Sales Settings"_s, u"Customer Display Preview"_s};
    // Only the checkout itself is kept for this user, so the list is empty and the entry must not
    // be shown at all.
    QTest::newRow("SIMPLE seller only: nothing else to list")
        << true << QStringList{u"POS.SELL"_s} << QStringList{};
  }
  void every_kept_screen_is_reachable_in_focus_mode() {
    QFETCH(bool, simple);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, listed);
    auto page = make(MAIN_POS_CHECKOUT, simple, codes);
    page->resize(1400, 850);
    page->show();
    page->set_focus_mode(true);
    PosCheckout *checkout = page->checkout_page();
    QVERIFY(checkout);
    // value() returns null when there is no such button, without adding an entry to the map, so
    // the check that follows is meaningful.
    QPushButton *entry = checkout->action_buttons.value(SalesPosPage::SALES_SCREENS_ENTRY);
    QVERIFY(entry);
    // The entry sits in the drawer, so its visibility says something only while the drawer is
    // open.
    checkout->toggle_pos_actions_drawer(true);
    QCOMPARE(entry->isVisible(), !listed.isEmpty());
    // With nothing to list the entry is hidden, and there is no menu choice to follow any further.
    if (listed.isEmpty()) return;
    auto *menu = entry->findChild<QMenu *>();
    QVERIFY(menu);
    QStringList titles;
    for (const QAction *action : menu->actions()) titles << action->text();
    QCOMPARE(titles, listed);
    entry->click();
    // The menu may appear only after click() has returned, so this keeps processing events until
    // it does or the time runs out.
    QTRY_VERIFY(menu->isVisible());
    const QString wanted = listed.last();
    // trigger() fires the action without a mouse click, which leaves the popup open; it is
    // therefore hidden by hand before the page is checked.
    menu->actions().last()->trigger();
    menu->hide();
    QCOMPARE(page->stack()->currentWidget(), page->pages().value(wanted));
    // Choosing a screen must not end focus mode: the strip stays hidden, and the bar is the way
    // back.
    QVERIFY(page->strip_area()->isHidden());
    QVERIFY(page->action_return_bar->isVisible());
    QCOMPARE(page->action_return_title->text(), wanted);
    page->action_return_button->click();
    QCOMPARE(page->stack()->currentWidget(), checkout);
    checkout->toggle_pos_actions_drawer(false);
    QVERIFY(!entry->isVisible());
  }

  // The bar depends on two things: focus mode must be on and a screen other than the checkout must
  // be in front. Here the screen is opened first and focus mode follows, the reverse of
  // drawer_requests_in_focus_mode, so both orders are covered.
  void entering_focus_on_another_screen_shows_the_bar() {
    auto page = make(MAIN_POS_CHECKOUT);
    page->show();
    page->open_title(u"Reprint History"_s);
    QVERIFY(page->action_return_bar->isHidden());
    page->set_focus_mode(true);
    QVERIFY(page->action_return_bar->isVisible());
    QCOMPARE(page->action_return_title->text(), u"Reprint History"_s);
    page->set_focus_mode(false);
    QVERIFY(page->action_return_bar->isHidden());
    QVERIFY(page->strip_area()->isVisible());
  }

  void simple_mode_ignores_screens_it_does_not_keep() {
    auto page = make(MAIN_POS_CHECKOUT, true);
    page->show();
    page->set_focus_mode(true);
    PosCheckout *checkout = page->checkout_page();
    for (const QString &title :
         {u"Held Sales"_s, u"Sales History"_s, u"POS Session Open"_s, u"POS Session Close"_s}) {
      // A screen that SIMPLE mode does not keep is refused, and the checkout stays in front.
      QVERIFY(!page->open_pos_action(title));
      QCOMPARE(page->stack()->currentWidget(), checkout);
    }
    // The button is still there although its screen is not kept, so a click on it must end in the
    // same refusal as the direct call.
    checkout->action_buttons[u"Held Sales"_s]->click();
    QCOMPARE(page->stack()->currentWidget(), checkout);
    QVERIFY(page->action_return_bar->isHidden());
    // Sales Return is one of the four screens kept in SIMPLE mode, which shows that the refusals
    // above concern the individual screens and not every request.
    QVERIFY(page->open_pos_action(u"Sales Return"_s));
    QCOMPARE(page->action_return_title->text(), u"Sales Return"_s);
  }

  // The shell opens "POS Sales" as the real workspace, in focus mode, with the checkout in front.
  void the_shell_opens_the_checkout() {
    // The client of the last test is replaced on the next line, so background tasks that may still
    // use it have to end first.
    QThreadPool::globalInstance()->waitForDone();
    client_ = prepared_client(server_->base_url(), profile(false, false, {}));
    {
      MainShell shell(client_.get());
      shell.open_named_page(u"POS Sales"_s);
      auto *page = qobject_cast<SalesPosPage *>(shell.page(u"POS Sales"_s));
      QVERIFY(page);
      QVERIFY(shell.is_focus_mode());
      QVERIFY(page->checkout_page());
      QCOMPARE(page->stack()->currentWidget(), page->checkout_page());
      QVERIFY(page->strip_area()->isHidden());
      shell.open_named_page(u"Customers"_s);
      auto *customers = qobject_cast<SalesPosPage *>(shell.page(u"Customers"_s));
      QVERIFY(customers);
      // Both desktops use the same class, but the shell keeps a separate page for each, so their
      // screens and their state do not mix.
      QVERIFY(customers != page);
      // Inside the block, so the background work ends while the shell still exists.
      QThreadPool::globalInstance()->waitForDone();
    }
  }

  // Writes the checkout with a cart and a split payment, in both themes, when POS_GRAB_DIR names a folder.
  void grab_for_review() {
    const QString dir = qEnvironmentVariable("POS_GRAB_DIR");
    if (dir.isEmpty()) QSKIP("POS_GRAB_DIR not set");
    auto client = test_support::signed_in_client(*server_, demo::admin, test_support::SignIn::full_login);
    for (const QString &theme : {u"LIGHT"_s, u"DARK"_s}) {
      // A new shell for each theme, so no cart or layout from the first set of pictures carries
      // over into the second.
      MainShell shell(client.get());
      shell.theme_manager()->apply(theme, false);
      shell.resize(1280, 760);  // the window's default size
      shell.show();
      QVERIFY(QTest::qWaitForWindowExposed(&shell));
      QTest::qWait(300);
      shell.grab().save(dir + u"/shell_dashboard_"_s + theme.toLower() + u".png"_s);
      shell.resize(1366, 768);
      shell.open_named_page(u"POS Sales"_s);
      auto *page = qobject_cast<SalesPosPage *>(shell.page(u"POS Sales"_s));
      QVERIFY(page);
      PosCheckout *pos = page->checkout_page();
      // The loop below selects rows 0 to 2, so the grid needs at least three products, and they
      // load in the background.
      QVERIFY(test_support::wait_for([&] { return pos->product_grid->rowCount() > 2; }, 10000));
      // Row 1 comes twice: four additions from three products.
      for (int row : {0, 1, 1, 2}) {
        pos->product_grid->selectRow(row);
        pos->add_selected_product();
      }
      pos->customer->set_selection(Json{{"key", "rf12900c1d81c59173ff6e72a"},
                                        {"code", "CUS-0002"},
                                        {"display_value", "CUS-0002 — Hamza Traders"}});
      pos->terminal->set_selection(
          Json{{"key", "T1"}, {"code", "T-01"}, {"display_value", "T-01 — Front Counter 1"}});
      pos->add_payment_row();
      pos->credit_amount->setValue(200);
      // Read after the products are in the cart, because the split amount below is worked out from
      // it. The label holds formatted text, so read_money turns it back into a Decimal.
      const Decimal net = PosTotals::read_money(pos->summary_labels[u"Net Payable"_s]->text());
      pos->tendered->setValue(2000);
      // In a split row column 0 holds the method, column 1 the amount and column 2 the reference
      // text.
      auto *amount = qobject_cast<QDoubleSpinBox *>(pos->split_payments->cellWidget(0, 1));
      auto *method = qobject_cast<QComboBox *>(pos->split_payments->cellWidget(0, 0));
      method->setCurrentIndex(1);
      // Together with the credit of 200 this leaves 1000 of the net amount open: for a net of 3000
      // the split takes 1800, 1800 + 200 makes 2000, and 2000 is tendered against the remaining
      // 1000. The subtraction is done in Decimal and converted to double only for the spin box.
      amount->setValue((net - Decimal(1200)).to_string().toDouble());
      qobject_cast<QLineEdit *>(pos->split_payments->cellWidget(0, 2))->setText(u"AUTH-5521"_s);
      QTest::qWait(300);
      shell.grab().save(dir + u"/checkout_"_s + theme.toLower() + u".png"_s);
      pos->set_focus_mode(true);
      pos->toggle_pos_actions_drawer(true);
      QTest::qWait(300);
      shell.grab().save(dir + u"/checkout_drawer_"_s + theme.toLower() + u".png"_s);
      // Runs at the end of each round, before the shell and its checkout are destroyed, so the
      // tasks they started have ended by then.
      QThreadPool::globalInstance()->waitForDone();
    }
  }
};

POS_TEST_WIDGETS_MAIN(TestSalesPosPage)
}  // namespace test_sales_pos_page
#include "test_sales_pos_page.moc"
