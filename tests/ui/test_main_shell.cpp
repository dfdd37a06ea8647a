// The workspace shell: menu gating, navigation, hand-offs, module search and the connection display.
#ifndef Q_MOC_RUN
#include "core/guarded.h"
#endif
#include "core/operating_profile.h"
#include "layout_checks.h"
#include "modal_answers.h"
#include "shell_fakes.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/layouts/application_header.h"
#include "ui/layouts/focus_bar.h"
#include "ui/pages/catalog/catalog_inventory_page.h"
#include "ui/pages/common/list_screen.h"
#include "ui/pages/simple/simple_mode_pages.h"
#include "ui/themes/theme_manager.h"
#include "ui/widgets/eliding_text.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QThreadPool>

namespace test_main_shell {

using namespace Qt::StringLiterals;

namespace {

// Held together, these codes open every menu entry that the layout in use can show, provided
// tickets are on for the restaurant entries.
const QStringList kEveryGateCode = {
    u"POS.SELL"_s,           u"CATALOG.DASHBOARD.VIEW"_s,         u"CATALOG.PRODUCT.VIEW"_s,
    u"CUSTOMER.VIEW"_s,      u"PURCHASING.DASHBOARD.VIEW"_s,      u"PO.CREATE"_s,
    u"POS.SESSION.OPEN"_s,   u"DASHBOARD.CASH_MANAGEMENT.VIEW"_s, u"ADMIN.DASHBOARD.VIEW"_s,
    u"ADMIN.SETTINGS.VIEW"_s};
// Lists here are compared with the visible menu item by item, so their order must be the menu's
// order. The simple layout has Business Setup / Tax Integration at the end and no Administration,
// Settings or Help and Support.
const QStringList kSimpleSet = {
    u"Dashboard"_s,  u"POS Sales"_s,        u"Restaurant POS"_s,
    u"Table Hall"_s, u"Kitchen Screen"_s,   u"Catalog & Inventory"_s,
    u"Customers"_s,  u"Purchasing"_s,       u"Cash and Banking"_s,
    u"Reports"_s,    u"Restaurant Setup"_s, u"Business Setup / Tax Integration"_s};
// What a user with an empty code list sees. An empty list does not narrow the ordinary entries,
// whereas a list with even one code does. The restaurant entries are missing because they need a
// code of their own.
const QStringList kAdvancedEmpty = {
    u"Dashboard"_s,        u"POS Sales"_s, u"Catalog & Inventory"_s, u"Customers"_s, u"Purchasing"_s,
    u"Cash and Banking"_s, u"Reports"_s,   u"Administration"_s,      u"Settings"_s,  u"Help and Support"_s};
const QStringList kSimpleEmpty = {u"Dashboard"_s, u"POS Sales"_s,  u"Catalog & Inventory"_s,
                                  u"Customers"_s, u"Purchasing"_s, u"Cash and Banking"_s,
                                  u"Reports"_s};
// Rights to single cash screens, without DASHBOARD.CASH_MANAGEMENT.VIEW, the code of the
// workspace's own dashboard.
const QStringList kCashWithoutDashboard = {u"EXPENSE.VIEW"_s, u"EXPENSE.PAY"_s, u"CASH_MOVEMENT.VIEW"_s,
                                           u"PAYMENT_TRANSFER.VIEW"_s, u"SETTLEMENT.VIEW"_s};
// Entries that are disabled while the cloud is out of reach. They stay visible; the rest stay
// enabled too.
const QStringList kTransactional = {u"POS Sales"_s, u"Customers"_s, u"Purchasing"_s, u"Cash and Banking"_s};

// Takes the list by value, so the caller's constant is untouched and the remaining names keep
// their order.
QStringList without(QStringList names, const QStringList &gone) {
  for (const QString &name : gone) names.removeAll(name);
  return names;
}

}  // namespace

class TestMainShell : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<MainShell> shell_;

  // Replaces the shell for one test. The old shell goes before its client is exchanged, because it
  // holds a plain pointer to that client. The returned reference is good until the next build or
  // until cleanup.
  MainShell &build(const ProfileSetup &setup) {
    shell_.reset();
    use_client(prepared_client(server_->base_url(), setup));
    shell_ = std::make_unique<MainShell>(client_.get());
    return *shell_;
  }

 private Q_SLOTS:
  void initTestCase() { server_ = std::make_unique<SandboxFixture>(); }
  // Undoes build in the opposite order, for the same pointer.
  void cleanup() {
    shell_.reset();
    drop_client();  // once the shell's look-ups on the pool are done with it
  }

  // Each row gives a profile, the connection state and the complete list of entries expected to be
  // visible, in menu order. The arguments of profile are, in order, simple layout, tickets on, the
  // user's codes and a capability to switch off.
  void menu_gating_data() {
    QTest::addColumn<ProfileSetup>("setup");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("shown");

    // Taken from the menu table itself, so an entry added there turns up in the expected "every
    // code" rows without an edit here.
    QStringList every_entry;
    for (const auto &entry : MainShell::MENU) every_entry << entry.name;
    // Business Setup / Tax Integration belongs to the simple layout and stays hidden here even
    // with every code.
    const QStringList all_advanced = without(every_entry, {u"Business Setup / Tax Integration"_s});
    const QStringList restaurant = {u"Restaurant POS"_s, u"Table Hall"_s, u"Kitchen Screen"_s,
                                    u"Restaurant Setup"_s};

    QTest::newRow("advanced, no codes, tickets off") << profile() << true << kAdvancedEmpty;
    QTest::newRow("advanced, no codes: restaurant still needs its codes")
        << profile(false, true) << true << kAdvancedEmpty;
    QTest::newRow("advanced, every code, tickets on")
        << profile(false, true, kEveryGateCode) << true << all_advanced;
    QTest::newRow("advanced, every code, tickets off")
        << profile(false, false, kEveryGateCode) << true << without(all_advanced, restaurant);
    // One selling code opens POS Sales and, with tickets on, three restaurant entries. Restaurant
    // Setup stays hidden, because it asks for the settings code, as the next row shows.
    // Administration is missing because a non-empty code list now narrows the menu.
    QTest::newRow("advanced, counter codes, tickets on")
        << profile(false, true, QStringList{u"POS.SELL"_s, u"CUSTOMER.VIEW"_s}) << true
        << QStringList{u"Dashboard"_s,  u"POS Sales"_s,      u"Restaurant POS"_s,
                       u"Table Hall"_s, u"Kitchen Screen"_s, u"Customers"_s,
                       u"Reports"_s,    u"Settings"_s,       u"Help and Support"_s};
    QTest::newRow("advanced, settings code only, tickets on")
        << profile(false, true, QStringList{u"ADMIN.SETTINGS.VIEW"_s}) << true
        << QStringList{u"Dashboard"_s, u"Reports"_s, u"Restaurant Setup"_s, u"Settings"_s,
                       u"Help and Support"_s};
    // A workspace of screens shows for a right of any of its screens, not only its dashboard's.
    const QStringList base = {u"Dashboard"_s, u"Reports"_s, u"Settings"_s, u"Help and Support"_s};
    // Puts the entry second, between Dashboard and Reports, where the menu order has these
    // workspaces. For cash the result is Dashboard, Cash and Banking, Reports, Settings, Help and
    // Support.
    const auto with = [&base](const QString &entry) {
      QStringList names = base;
      names.insert(1, entry);
      return names;
    };
    QTest::newRow("advanced, cash screens without the cash dashboard")
        << profile(false, false, kCashWithoutDashboard) << true << with(u"Cash and Banking"_s);
    QTest::newRow("advanced, products without the catalog dashboard")
        << profile(false, false, QStringList{u"CATALOG.PRODUCT.VIEW"_s}) << true
        << with(u"Catalog & Inventory"_s);
    QTest::newRow("advanced, suppliers without the purchasing dashboard")
        << profile(false, false, QStringList{u"SUPPLIER.VIEW"_s}) << true << with(u"Purchasing"_s);
    QTest::newRow("advanced, a customer ledger without the customer list")
        << profile(false, false, QStringList{u"CUSTOMER_LEDGER.VIEW"_s}) << true << with(u"Customers"_s);
    // Reports is switched off as a capability and still shows: capabilities count in the simple
    // layout alone.
    QTest::newRow("advanced ignores capabilities")
        << profile(false, false, QStringList{}, u"reports"_s) << true << kAdvancedEmpty;
    // The same list as when connected. Losing the connection disables entries but hides none.
    QTest::newRow("advanced, disconnected") << profile() << false << kAdvancedEmpty;

    QTest::newRow("simple, no codes") << profile(true) << true << kSimpleEmpty;
    // Tickets alone are not enough: with an empty code list the restaurant entries stay hidden in
    // this layout as well.
    QTest::newRow("simple, no codes, tickets on") << profile(true, true) << true << kSimpleEmpty;
    QTest::newRow("simple, every code, tickets on")
        << profile(true, true, kEveryGateCode) << true << kSimpleSet;
    QTest::newRow("simple, every code, tickets off")
        << profile(true, false, kEveryGateCode) << true << without(kSimpleSet, restaurant);
    // The simple layout asks for the code of the work itself, not of a dashboard. The row below
    // gives the two dashboard codes and gets neither workspace.
    QTest::newRow("simple purchasing by PO.CREATE, products by product view")
        << profile(true, false, QStringList{u"PO.CREATE"_s, u"CATALOG.PRODUCT.VIEW"_s}) << true
        << QStringList{u"Dashboard"_s, u"Catalog & Inventory"_s, u"Purchasing"_s, u"Reports"_s};
    QTest::newRow("simple ignores the advanced catalog and cash codes")
        << profile(true, false, QStringList{u"CATALOG.DASHBOARD.VIEW"_s, u"DASHBOARD.CASH_MANAGEMENT.VIEW"_s})
        << true << QStringList{u"Dashboard"_s, u"Reports"_s};
    QTest::newRow("simple, disconnected") << profile(true) << false << kSimpleEmpty;

    // Capability names and entry names differ, for instance "counter" for Cash and Banking and
    // "products" for Catalog & Inventory. Each generated row switches one off and expects exactly
    // that entry to go.
    const QList<std::pair<QString, QString>> capabilities = {{u"dashboard"_s, u"Dashboard"_s},
                                                             {u"pos_sales"_s, u"POS Sales"_s},
                                                             {u"products"_s, u"Catalog & Inventory"_s},
                                                             {u"customers"_s, u"Customers"_s},
                                                             {u"purchasing"_s, u"Purchasing"_s},
                                                             {u"counter"_s, u"Cash and Banking"_s},
                                                             {u"reports"_s, u"Reports"_s}};
    for (const auto &[capability, entry] : capabilities)
      QTest::newRow(qPrintable(u"simple, capability "_s + capability + u" off"_s))
          << profile(true, false, QStringList{}, capability) << true << without(kSimpleEmpty, {entry});
  }

  void menu_gating() {
    QFETCH(ProfileSetup, setup);
    QFETCH(bool, connected);
    QFETCH(QStringList, shown);

    MainShell &shell = build(setup);
    shell.set_connected(connected);
    QCOMPARE(shown_entries(shell), shown);

    // Goes through hidden entries too, since each has a button whatever the profile. Disconnected,
    // Purchasing must be disabled and Reports enabled.
    for (const auto &entry : MainShell::MENU) {
      const bool enabled = shell.menu_button(entry.name)->isEnabled();
      QCOMPARE(enabled, connected || !kTransactional.contains(entry.name));
    }
    // The layouts change just the caption and the tool tip. Code keeps finding the button by its
    // fixed entry name.
    const QString products = setup.simple ? u"Products"_s : u"Catalog Inventory"_s;
    const QString counter = setup.simple ? u"Counter Open / Close"_s : u"Cash and Banking"_s;
    QCOMPARE(shell.menu_button(u"Catalog & Inventory"_s)->text(), u"  "_s + products);
    QCOMPARE(shell.menu_button(u"Catalog & Inventory"_s)->toolTip(), products);
    QCOMPARE(shell.menu_button(u"Cash and Banking"_s)->text(), u"  "_s + counter);
    QCOMPARE(shell.menu_button(u"Cash and Banking"_s)->toolTip(), counter);
    // The dashboard is the first page even when its entry is hidden.
    QCOMPARE(shell.page_stack()->currentWidget(), shell.dashboard());
  }

  void runtime_status_turns_restaurant_on_and_a_failure_off() {
    MainShell &shell = build(profile(false, false, QStringList{u"POS.SELL"_s}));
    // Page numbers are positions in the full menu table, with hidden entries counted: 0 is
    // Dashboard, 2 Restaurant POS, 3 Table Hall, 7 Purchasing, 8 Cash and Banking and 9 Reports.
    const int restaurant = 2;
    QVERIFY(shell.menu_button(u"Restaurant POS"_s)->isHidden());
    // Opening by number respects the gating as well: a hidden entry is refused with false and the
    // current page stays.
    QVERIFY(!shell.open_page(restaurant));

    // A status that arrives later turns tickets on but brings no new codes. The user still holds
    // just POS.SELL, so two entries appear and Restaurant Setup does not.
    shell.apply_runtime_status(runtime_status_for(profile(false, true)));
    QVERIFY(!shell.menu_button(u"Restaurant POS"_s)->isHidden());
    QVERIFY(!shell.menu_button(u"Table Hall"_s)->isHidden());
    QVERIFY(shell.menu_button(u"Restaurant Setup"_s)->isHidden());  // needs the settings code
    QVERIFY(client_->operating_profile()->kot_enabled());

    // What happens when the status cannot be trusted: tickets count as off and the stored
    // operating profile becomes an empty object, so no earlier "on" value survives in the client.
    shell.fail_closed_kot();
    QVERIFY(shell.menu_button(u"Restaurant POS"_s)->isHidden());
    QVERIFY(!client_->operating_profile()->kot_enabled());
    QCOMPARE(client_->runtime_status()["operating_profile"], Json::object());
    QVERIFY(!shell.open_page(restaurant));
    QCOMPARE(shell.current_navigation_name(), u"Dashboard"_s);
  }

  // The layout is settled when the shell is constructed. A status that says advanced must not swap
  // menus and captions under a user who is already working.
  void simple_layout_survives_a_status_that_changes_the_mode() {
    MainShell &shell = build(profile(true));
    shell.apply_runtime_status(runtime_status_for(profile()));
    QVERIFY(shell.is_simple_layout());
    QVERIFY(shell.menu_button(u"Settings"_s)->isHidden());
    QCOMPARE(shell.menu_button(u"Cash and Banking"_s)->text(), u"  Counter Open / Close"_s);
  }

  void pages_are_built_once_on_first_opening() {
    MainShell &shell = build(profile());
    // Until its first opening a page is a placeholder named "lazy_" plus the entry name in lower
    // case, with blanks as underscores; the "&" stays. The tests use that name to tell an unbuilt
    // page from a built one.
    QCOMPARE(shell.page(u"Catalog & Inventory"_s)->objectName(), u"lazy_catalog_&_inventory"_s);
    QCOMPARE(shell.page(u"Help and Support"_s)->objectName(), u"lazy_help_and_support"_s);

    QPushButton *button = shell.menu_button(u"Catalog & Inventory"_s);
    button->click();
    // Asked for again, because the built page has replaced the placeholder and the earlier widget
    // is no longer the entry's page.
    QWidget *built = shell.page(u"Catalog & Inventory"_s);
    QVERIFY(qobject_cast<CatalogInventoryPage *>(built));
    QCOMPARE(shell.page_stack()->currentWidget(), built);
    // The header shows the display name, not the entry name with "&" that the lookups use.
    QCOMPARE(shell.header()->title->text(), u"Catalog Inventory"_s);
    QCOMPARE(shell.header()->breadcrumb->text(), u"Home / Catalog Inventory"_s);

    // A click on the current entry changes nothing and keeps it checked.
    button->click();
    QVERIFY(button->isChecked());
    // The same pointer proves that the page was not built a second time.
    QCOMPARE(shell.page(u"Catalog & Inventory"_s), built);

    shell.menu_button(u"Reports"_s)->click();
    QVERIFY(!button->isChecked());
    QVERIFY(shell.menu_button(u"Reports"_s)->isChecked());
    QVERIFY(!shell.menu_button(u"Dashboard"_s)->isChecked());
  }

  // Without a workspace's dashboard right its entry opens on the first screen the user may see, built.
  void a_workspace_opens_on_the_first_screen_the_user_may_see_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("first");
    // The order of the screens decides, not that of the codes: the list begins with an expense
    // right, yet Cash In opens.
    QTest::newRow("cash") << kCashWithoutDashboard << u"Cash and Banking"_s << u"Cash In"_s;
    QTest::newRow("customers") << QStringList{u"CUSTOMER_LEDGER.VIEW"_s} << u"Customers"_s
                               << u"Customer Ledger"_s;
    QTest::newRow("purchasing") << QStringList{u"SUPPLIER.VIEW"_s} << u"Purchasing"_s << u"Suppliers"_s;
  }
  void a_workspace_opens_on_the_first_screen_the_user_may_see() {
    QFETCH(QStringList, codes);
    QFETCH(QString, entry);
    QFETCH(QString, first);
    MainShell &shell = build(profile(false, false, codes));
    shell.menu_button(entry)->click();
    auto *host = qobject_cast<ScreenHost *>(shell.page(entry));
    QVERIFY(host);
    // The host lists the permitted screens, so its first title is the one that must open.
    QCOMPARE(host->titles().first(), first);
    QWidget *shown = host->stack()->currentWidget();
    QCOMPARE(shown, host->pages().value(first));
    // Inner screens use placeholders with the same prefix. Being current is not enough: the screen
    // has to be built.
    QVERIFY2(!shown->objectName().startsWith(u"lazy_"_s), qPrintable(shown->objectName()));
  }

  void simple_layout_builds_the_simple_pages() {
    MainShell &shell = build(profile(true));
    // Opened by menu position: 7 is Purchasing and 8 Cash and Banking. Under the same entry names
    // this layout builds its own page classes.
    QVERIFY(shell.open_page(7));
    QVERIFY(qobject_cast<SimplePurchasingPage *>(shell.page(u"Purchasing"_s)));
    QVERIFY(shell.open_page(8));
    QVERIFY(qobject_cast<SimpleCounterPage *>(shell.page(u"Cash and Banking"_s)));
    // The header keeps the entry name here, although the menu button reads "Counter Open / Close".
    QCOMPARE(shell.header()->title->text(), u"Cash and Banking"_s);
  }

  void a_failing_page_leaves_its_placeholder() {
    MainShell &shell = build(profile());
    int reported = 0;
    // Exceptions from slots reach this handler, which here just counts them. It captures a local
    // by reference, so the previous handler is put back right after the click and before any check
    // can leave the test early.
    auto previous = guard::set_unhandled_error_handler([&reported](std::exception_ptr) { ++reported; });
    // Captured by reference, so the one factory fails on the first try and succeeds on the second.
    bool fail = true;
    shell.set_page_factory(u"Reports"_s, [&fail]() -> QWidget * {
      if (fail) throw std::runtime_error("construction failed");
      return new FakeReports;
    });
    shell.menu_button(u"Reports"_s)->click();
    guard::set_unhandled_error_handler(previous);

    QCOMPARE(reported, 1);
    QCOMPARE(shell.page(u"Reports"_s)->objectName(), u"lazy_reports"_s);
    QCOMPARE(shell.page_stack()->currentWidget(), shell.dashboard());
    // Painting of the stack must be on again after the exception, or the window would stay frozen
    // on its old picture.
    QVERIFY(shell.page_stack()->updatesEnabled());
    // The click had already moved the check mark to Reports. It has to return to the entry whose
    // page is still showing.
    QVERIFY(shell.menu_button(u"Dashboard"_s)->isChecked());
    QVERIFY(!shell.menu_button(u"Reports"_s)->isChecked());

    fail = false;
    // The placeholder is still in place, so a failure is not final and the next opening builds the
    // page.
    QVERIFY(shell.open_page(9));
    QVERIFY(dynamic_cast<FakeReports *>(shell.page(u"Reports"_s)));
  }

  void named_pages_and_reports_data() {
    QTest::addColumn<ProfileSetup>("setup");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("disconnected");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("message");

    QTest::newRow("settings opens") << profile() << u"Settings"_s << false << u"Settings"_s << QString();
    QTest::newRow("settings in the simple layout")
        << profile(true) << u"Settings"_s << false << u"Dashboard"_s
        << u"Module unavailable: This module is not enabled for the current account."_s;
    // Opening by name looks at whether the entry is visible, not at whether its button is enabled.
    // A disconnected user can still reach the page.
    QTest::newRow("a disabled entry still opens")
        << profile() << u"Purchasing"_s << true << u"Purchasing"_s << QString();
    QTest::newRow("an unknown name")
        << profile() << u"Payroll"_s << false << u"Dashboard"_s
        << u"Module unavailable: This module is not enabled for the current account."_s;
  }

  void named_pages_and_reports() {
    QFETCH(ProfileSetup, setup);
    QFETCH(QString, name);
    QFETCH(bool, disconnected);
    QFETCH(QString, opened);
    QFETCH(QString, message);

    MainShell &shell = build(setup);
    if (disconnected) shell.set_connected(false);
    ModalAnswers answers;
    // An answer is queued just when a message is expected. The box is modal and would otherwise
    // wait for a user.
    if (!message.isEmpty()) answers.then_accept_box();
    shell.open_named_page(name);
    // Zero pending answers means that the expected box did open and was closed.
    QTRY_COMPARE(answers.pending(), 0);
    QCOMPARE(answers.seen, message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(shell.current_navigation_name(), opened);
  }

  void open_report_selects_on_the_reports_page() {
    MainShell &shell = build(profile());
    auto *reports = new FakeReports;
    // The factory hands out one ready-made widget, so it suits a page that is built once. The
    // second open_report must reuse that page, and both requests must reach it in order.
    shell.set_page_factory(u"Reports"_s, [reports] { return reports; });
    shell.open_report(u"sales"_s, u"daily-sales-summary"_s);
    shell.open_report(u"cash"_s, u"daily-cash-position"_s);
    QCOMPARE(shell.page_stack()->currentWidget(), reports);
    QCOMPARE(reports->asked, (QStringList{u"sales/daily-sales-summary"_s, u"cash/daily-cash-position"_s}));
  }

  void open_report_refused_when_reports_are_hidden() {
    // With the reports capability off the entry is hidden, and a direct request from another page
    // must not get round that. The placeholder name checked at the end shows that the page was not
    // even built.
    MainShell &shell = build(profile(true, false, QStringList{}, u"reports"_s));
    ModalAnswers answers;
    answers.then_accept_box();
    shell.open_report(u"sales"_s, u"daily-sales-summary"_s);
    QTRY_COMPARE(answers.pending(), 0);
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen.front().startsWith(u"Report unavailable: "_s));
    QCOMPARE(shell.current_navigation_name(), u"Dashboard"_s);
    QCOMPARE(shell.page(u"Reports"_s)->objectName(), u"lazy_reports"_s);
  }

  // The typed text is trimmed and looked for, ignoring case, anywhere in the display names of the
  // visible entries. One match opens, several are listed, none gives a message.
  void module_search_data() {
    QTest::addColumn<ProfileSetup>("setup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("message");

    QTest::newRow("one match opens") << profile() << u"  SALES "_s << u"POS Sales"_s << QString();
    // "catalog inv" is part of "Catalog Inventory" but not of "Catalog & Inventory", so this row
    // tells the two names apart.
    QTest::newRow("display name, not menu name")
        << profile() << u"catalog inv"_s << u"Catalog & Inventory"_s << QString();
    // "ing" occurs in Purchasing, Banking and Settings. The box lists the matches in menu order
    // and no page is opened.
    QTest::newRow("several matches")
        << profile() << u"ing"_s << u"Dashboard"_s
        << u"Matching modules: Purchasing\nCash and Banking\nSettings\n\nEnter a more specific module name."_s;
    QTest::newRow("only hidden entries match")
        << profile() << u"kitchen"_s << u"Dashboard"_s
        << u"No authorized match: No visible module matches that search."_s;
    // The button reads "Products" in this layout, but the search does not know that caption. The
    // next row finds Cash and Banking although its button reads "Counter Open / Close".
    QTest::newRow("simple labels are not searched")
        << profile(true) << u"products"_s << u"Dashboard"_s
        << u"No authorized match: No visible module matches that search."_s;
    QTest::newRow("simple entry under its own name")
        << profile(true) << u"cash and"_s << u"Cash and Banking"_s << QString();
    QTest::newRow("empty text does nothing") << profile() << u"   "_s << u"Dashboard"_s << QString();
  }

  void module_search() {
    QFETCH(ProfileSetup, setup);
    QFETCH(QString, text);
    QFETCH(QString, opened);
    QFETCH(QString, message);

    MainShell &shell = build(setup);
    shell.set_connected(false);  // disabled entries are found too
    ModalAnswers answers;
    if (!message.isEmpty()) answers.then_accept_box();
    shell.header()->search->setText(text);
    QTest::keyClick(shell.header()->search, Qt::Key_Return);
    QTRY_COMPARE(answers.pending(), 0);
    QCOMPARE(answers.seen, message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(shell.current_navigation_name(), opened);
    // The edit is emptied after a page was opened. Otherwise the text stays for the user to
    // correct, and blanks alone stay as typed.
    const bool opened_one = message.isEmpty() && !text.trimmed().isEmpty();
    QCOMPARE(shell.header()->search->text(), opened_one ? QString() : text);
  }

  void restaurant_hand_offs() {
    // POS.SELL with tickets on shows both pages that take part. Without either, the shell would
    // refuse the hand-off.
    MainShell &shell = build(profile(false, true, QStringList{u"POS.SELL"_s}));
    auto *hall = new FakeTableHall;
    auto *pos = new FakeRestaurantPos(client_.get());
    shell.set_page_factory(u"Table Hall"_s, [hall] { return hall; });
    shell.set_page_factory(u"Restaurant POS"_s, [pos] { return pos; });

    QVERIFY(shell.open_page(3));
    const Json table{{"reference", "tbl-7"}, {"order_reference", ""}};
    // Signals are delivered directly, so the page change and the recorded table can be checked on
    // the next lines. A started table is passed on whole, an opened order by its reference alone.
    Q_EMIT hall->table_started(table);
    QCOMPARE(shell.current_navigation_name(), u"Restaurant POS"_s);
    QCOMPARE(pos->started, table);
    QVERIFY(shell.is_focus_mode());
    // Focus mode remembers the page it was entered from, and its back button returns there and
    // leaves the mode.
    QCOMPARE(shell.focus_return_name(), u"Table Hall"_s);

    shell.focus_bar()->back_button->click();
    QCOMPARE(shell.current_navigation_name(), u"Table Hall"_s);
    QVERIFY(!shell.is_focus_mode());

    Q_EMIT hall->order_opened(u"ord-42"_s);
    QCOMPARE(pos->resumed, u"ord-42"_s);
    QCOMPARE(shell.current_navigation_name(), u"Restaurant POS"_s);

    // A finished order changes the state of its table, so the hall is told to load again, once.
    Q_EMIT pos->order_completed(Json::object());
    QCOMPARE(hall->loads, 1);

    // Tickets switched off while the hall is still open: a table click opens nothing.
    shell.fail_closed_kot();
    QVERIFY(shell.open_page(0));
    // Reset to null, so that a hand-off that still got through would be noticed.
    pos->started = Json();
    Q_EMIT hall->table_started(table);
    QCOMPARE(shell.current_navigation_name(), u"Dashboard"_s);
    QVERIFY(pos->started.is_null());
  }

  void connection_display() {
    MainShell &shell = build(profile());
    // Goes to disconnected first, so the later switch back shows that texts, colour and buttons
    // all recover.
    shell.set_connected(false);
    QCOMPARE(shell.header()->connection_label->text(), u"Disconnected"_s);
    QVERIFY(shell.header()->connection_label->styleSheet().contains(u"#c9364b"_s));
    QCOMPARE(shell.status_cloud_label()->text(), u"Cloud: Disconnected \u2014 transactions blocked"_s);

    ModalAnswers answers;
    // Two boxes are expected and answered in the order they open, so the connection box comes
    // first in the list of seen messages.
    answers.then_accept_box().then_accept_box();
    shell.show_connection_status();
    shell.show_notifications();
    QTRY_COMPARE(answers.pending(), 0);
    QCOMPARE(
        answers.seen,
        (QStringList{
            u"Cloud Connection: Tarvello - POS cannot reach the API. Transactional posting is blocked."_s,
            u"Notifications: Cloud API unavailable \u2014 transactional posting is blocked."_s}));

    shell.set_connected(true);
    QCOMPARE(shell.header()->connection_label->text(), u"Connected"_s);
    QVERIFY(shell.header()->connection_label->styleSheet().contains(u"#16803a"_s));
    QCOMPARE(shell.status_cloud_label()->text(), u"Cloud: Connected"_s);
    // One of the entries that a lost connection disables.
    QVERIFY(shell.menu_button(u"Cash and Banking"_s)->isEnabled());
  }

  void sidebar_collapses_and_expands() {
    MainShell &shell = build(profile(true));
    shell.toggle_sidebar();
    // Collapsed, the menu buttons lose their captions and the tool tips have to name them. The
    // Collapse and Logout buttons keep their text.
    QCOMPARE(shell.sidebar()->width(), 64);
    QVERIFY(shell.brand_label()->isHidden());
    QCOMPARE(shell.menu_button(u"Reports"_s)->text(), QString());
    QCOMPARE(shell.menu_button(u"Reports"_s)->toolTip(), u"Reports"_s);
    QCOMPARE(shell.collapse_button()->text(), u"  Collapse"_s);
    QCOMPARE(shell.logout_button()->text(), u"  Logout"_s);

    shell.toggle_sidebar();
    QCOMPARE(shell.sidebar()->width(), 225);
    QVERIFY(!shell.brand_label()->isHidden());
    // The caption must come back as the simple layout's label, not as the entry name it is looked
    // up by.
    QCOMPARE(shell.menu_button(u"Cash and Banking"_s)->text(), u"  Counter Open / Close"_s);
    QCOMPARE(shell.menu_button(u"Reports"_s)->text(), u"  Reports"_s);
  }

  // At 1024 x 768 the context row's captions, pickers and hint sit side by side: no picker is drawn
  // over a caption, and the hint gives way with its text whole in its tool tip.
  void context_row_fits_at_1024() {
    MainShell &shell = build(profile());
    shell.resize(1024, 768);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    shell.context_hint()->setText(u"Current context: DEMO-CO / DEMO-MAIN"_s);
    // Lets the layout react to the new hint text before positions are read.
    QApplication::processEvents();
    const QList<QWidget *> row = {shell.company_caption(), shell.company_picker(), shell.branch_caption(),
                                  shell.branch_picker(), shell.context_hint()};
    // Compares each widget with its left neighbour. right() is the last pixel column inside a
    // widget, so the strict comparison means that they share none.
    for (int i = 1; i < row.size(); ++i)
      QVERIFY2(row[i - 1]->geometry().right() < row[i]->geometry().left(),
               qPrintable(u"overlap at %1"_s.arg(i)));
    QVERIFY(shell.branch_picker()->width() >= 260);
    QVERIFY(shell.context_hint()->geometry().right() <= shell.header()->width());
  }

  // A 1280 x 720 window in the SIMPLE layout: the longest entry reads whole on two lines of the fixed
  // 225 px sidebar, with every entry still at its full height, and the header gives the page title the
  // room it needs beside the tenant, the search and the status controls.
  void business_setup_reads_whole_at_1280() {
    const QString name = u"Business Setup / Tax Integration"_s;
    // Does not use build, because the business name and the user have to be on the client before
    // the shell is constructed from it.
    client_ = prepared_client(server_->base_url(), profile(true, true, kEveryGateCode));
    client_->set_tenant_branding(Json{{"business_display_name", "QuickMart Superstore and Pharmacy"}});
    client_->set_current_user(Json{{"username", "owner"}, {"full_name", "Omar Farooq"}});
    shell_ = std::make_unique<MainShell>(client_.get());
    MainShell &shell = *shell_;
    // Fonts and paddings come from the theme's style sheet, so the theme is fixed before anything
    // is measured.
    shell.theme_manager()->apply(u"LIGHT"_s, false);
    shell.resize(1280, 720);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    shell.open_named_page(name);
    QApplication::processEvents();

    auto *entry = qobject_cast<ElidingPushButton *>(shell.menu_button(name));
    QVERIFY(entry && entry->isChecked());
    QCOMPARE(shell.sidebar()->width(), 225);
    // shown_text is what is drawn after wrapping and shortening, while text is the full caption.
    // No "…" and exactly one line break mean two complete lines.
    const QString shown = entry->shown_text();
    QVERIFY2(!shown.contains(QChar(0x2026)) && shown.count(u'\n') == 1, qPrintable(shown));
    // The break becomes a blank again and the indent is removed, after which the name must be
    // whole.
    QCOMPARE(shown.split(u'\n').join(u' ').simplified(), name);
    QCOMPARE(entry->text(), u"  "_s + name);
    // Reports fits on one line and serves as the measure for a single-line button.
    const int one_line = shell.menu_button(u"Reports"_s)->height();
    QVERIFY2(entry->height() > one_line, qPrintable(QString::number(entry->height())));
    for (const auto &menu : MainShell::MENU) {
      auto *button = qobject_cast<ElidingPushButton *>(shell.menu_button(menu.name));
      if (button->isHidden()) continue;
      // heightForWidth is the height the caption needs at the button's present width. Less than
      // that would mean the layout squeezed the button to fit the window.
      QVERIFY2(button->height() >= button->heightForWidth(button->width()), qPrintable(menu.name));
      QVERIFY2(!button->shown_text().contains(QChar(0x2026)), qPrintable(menu.name));
    }
    // The taller entry must not push the last button out of the sidebar.
    QVERIFY(shell.logout_button()->geometry().bottom() < shell.sidebar()->height());

    auto *title = qobject_cast<ElidingLabel *>(shell.header()->title);
    QVERIFY(title);
    QCOMPARE(title->text(), name);
    QCOMPARE(title->shown_text(), name);
    QVERIFY(title->width() >= title->fontMetrics().horizontalAdvance(name));
    // The long tenant name gave way, whole in its tool tip.
    auto *tenant = qobject_cast<ElidingLabel *>(shell.header()->tenant);
    QVERIFY(tenant && tenant->shown_text().endsWith(QChar(0x2026)));
    QCOMPARE(tenant->toolTip(), u"QuickMart Superstore and Pharmacy"_s);
    // The search gives up room to the title too, but has to stay wide enough to type in.
    QVERIFY(shell.header()->search->width() >= 100);
    QVERIFY(shell.header()->user_button->geometry().right() <= shell.header()->contentsRect().right());
  }

  // A 1024 x 768 window: beside the tenant, the search and the status controls every page is named
  // whole in the header, by its title or, where the row is too narrow for a long title, by the
  // breadcrumb under the title that ends in "…"; nothing there is cut or drawn over another.
  void header_names_every_page_at_1024_data() {
    QTest::addColumn<bool>("simple");
    QTest::newRow("advanced") << false;
    QTest::newRow("simple") << true;
  }
  void header_names_every_page_at_1024() {
    QFETCH(bool, simple);
    // Branding and user are again set before the shell is made, so build is not used. All codes
    // with tickets on give the longest possible menu to go through.
    client_ = prepared_client(server_->base_url(), profile(simple, true, kEveryGateCode));
    client_->set_tenant_branding(Json{{"business_display_name", "Demo Retail"}});
    client_->set_current_user(Json{{"username", "admin"}, {"full_name", "Ayesha Malik"}});
    shell_ = std::make_unique<MainShell>(client_.get());
    MainShell &shell = *shell_;
    shell.theme_manager()->apply(u"LIGHT"_s, false);
    // As on a screen of that size: the window cannot grow past it.
    shell.setFixedSize(1024, 768);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    ApplicationHeader *header = shell.header();
    auto *title = qobject_cast<ElidingLabel *>(header->title);
    QVERIFY(title);
    for (const auto &menu : MainShell::MENU) {
      if (shell.menu_button(menu.name)->isHidden()) continue;
      // Sets the header directly instead of opening the page. Just the header is measured, and no
      // page has to be built for it.
      header->set_page(menu.name);
      QCoreApplication::processEvents();  // the new title laid out
      // Retries until the row has settled. Both the condition and the message ask for the clipped
      // texts afresh.
      QTRY_VERIFY2(layout_checks::clipped_texts(header).isEmpty(),
                   qPrintable(menu.name + u": "_s + layout_checks::clipped_texts(header).join(u"; "_s)));
      QVERIFY2(layout_checks::overlaps(header).isEmpty(),
               qPrintable(menu.name + u": "_s + layout_checks::overlaps(header).join(u"; "_s)));
      auto *path = qobject_cast<ElidingLabel *>(header->breadcrumb);
      QCOMPARE(path->text(), u"Home / "_s + menu.name);
      QVERIFY2(!path->elided(), qPrintable(path->shown_text()));
      // A title cut short has taken all the tenant's name and the search could give.
      if (title->elided()) {
        // The extra pixel allows for rounding in the layout. Anything wider would be room that the
        // shortened title should have had.
        QVERIFY2(header->tenant->width() <= header->tenant->minimumSizeHint().width() + 1,
                 qPrintable(menu.name));
        QVERIFY2(header->search->width() <= header->search->minimumWidth() + 1, qPrintable(menu.name));
      }
      if (menu.name == u"Dashboard"_s) {
        // A short title leaves the row room for the user's name too.
        QCOMPARE(title->shown_text(), menu.name);
        QCOMPARE(qobject_cast<ElidingPushButton *>(header->user_button)->shown_text(), u"Ayesha Malik"_s);
      }
    }
    // Back on a short title, the title takes its whole width again.
    header->set_page(u"Reports"_s);
    QTRY_COMPARE(title->shown_text(), u"Reports"_s);
  }

  // A list screen's toolbar that is short of room goes on over further lines: at every window size each
  // button reads whole, in its order, and none is cut by the edge of the page.
  void list_toolbars_read_whole_data() {
    QTest::addColumn<bool>("simple");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QSize>("window");
    // Two screens in three window sizes make six rows, named for instance "Cash In 1024x768".
    for (const QSize window : {QSize(1024, 768), QSize(1280, 760), QSize(1920, 1080)}) {
      const QString size = u" %1x%2"_s.arg(window.width()).arg(window.height());
      QTest::newRow(qPrintable(u"Cash In"_s + size))
          << false << u"Cash and Banking"_s << u"Cash In"_s << window;
      QTest::newRow(qPrintable(u"simple Products"_s + size))
          << true << u"Catalog & Inventory"_s << u"Products"_s << window;
    }
  }
  void list_toolbars_read_whole() {
    QFETCH(bool, simple);
    QFETCH(QString, entry);
    QFETCH(QString, screen);
    QFETCH(QSize, window);
    // The gate codes alone hold no cash movement rights. The eight added here keep the toolbar
    // from losing buttons for want of a right, so that it is tested when full.
    QStringList codes = kEveryGateCode;
    for (const char *step : {"VIEW", "CREATE", "SUBMIT", "APPROVE", "REJECT", "POST", "REVERSE", "CANCEL"})
      codes << u"CASH_MOVEMENT."_s + QLatin1String(step);
    MainShell &shell = build(profile(simple, false, codes));
    shell.theme_manager()->apply(u"LIGHT"_s, false);
    shell.setFixedSize(window);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    // The workspace is opened first, since its host exists from then on and can open the single
    // screen by title.
    shell.open_named_page(entry);
    auto *host = qobject_cast<ScreenHost *>(shell.page(entry));
    QVERIFY(host);
    auto *page = qobject_cast<ListScreen *>(host->open_title(screen));
    QVERIFY(page);
    QTRY_VERIFY(page->isVisible());
    QApplication::processEvents();
    // Measured again at each call, so a retry sees the current layout and the message lists what
    // is still cut.
    const auto cut = [page] { return layout_checks::clipped_texts(page); };
    QTRY_VERIFY2(cut().isEmpty(), qPrintable(cut().join(u"; "_s)));
    QVERIFY2(layout_checks::overlaps(page).isEmpty(),
             qPrintable(layout_checks::overlaps(page).join(u"; "_s)));
  }

  void theme_cycles_and_names_the_preference() {
    MainShell &shell = build(profile());
    QStringList seen;
    // Three clicks must visit all three preferences, whichever was set at the start. The list is
    // sorted before the comparison for the same reason.
    for (int i = 0; i < 3; ++i) {
      shell.header()->settings_button->click();
      const QString mode = shell.theme_manager()->preference();
      seen << mode;
      // The tool tip shows the preference with a capital first letter, so "DARK" becomes "Theme:
      // Dark".
      QCOMPARE(shell.header()->settings_button->toolTip(),
               u"Theme: "_s + mode.left(1) + mode.mid(1).toLower());
    }
    seen.sort();
    QCOMPARE(seen, (QStringList{u"DARK"_s, u"LIGHT"_s, u"SYSTEM"_s}));
  }

  void logout_button_asks_the_window() {
    MainShell &shell = build(profile());
    // The shell just asks: the signal is declared on its interface, and whoever listens there
    // carries out the logout.
    QSignalSpy logout(&shell, &ShellInterface::logout_requested);
    shell.logout_button()->click();
    QCOMPARE(logout.count(), 1);
  }
};

POS_TEST_WIDGETS_MAIN(TestMainShell)
}  // namespace test_main_shell
#include "test_main_shell.moc"
