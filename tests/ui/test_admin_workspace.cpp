// The administration workspace: the rail and its lazily built pages, the overview with its answer
// normalisation and failure line, the shell's reload reaching only the current list or access page,
// and pictures of the main screens for a person to look at.
#include "api/api_client.h"
#include "core/logging.h"
#include "services/admin_service.h"
#include "services/lov_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/business_data_reset_dialog.h"
#include "ui/modal_answers.h"
#include "ui/pages/administration/access_assignment_pages.h"
#include "ui/pages/administration/administration_dashboard.h"
#include "ui/pages/administration/administration_form.h"
#include "ui/pages/administration/administration_list_page.h"
#include "ui/pages/administration/menu_tree_page.h"
#include "ui/pages/administration/permission_matrix_page.h"
#include "ui/pages/administration/sequence_page.h"
#include "ui/themes/theme_manager.h"
#include "ui/widgets/popup_lov.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace test_admin_workspace {

using namespace Qt::StringLiterals;

namespace {

// What activity_cells() expects in a cell whose value is missing, empty or unreadable. The escape
// keeps the comparison independent of how the source file is encoded.
const QString kDash = u"\u2014"_s;

// Returns the five counter texts in the order of counters(), so the expected lists below are
// positional: companies, branches, users, locked users, roles. Each caption must have a label in
// values(), since the result is used without a check.
QStringList counter_texts(const AdministrationDashboard &workspace) {
  QStringList out;
  // The key half of each pair is not needed here; labels are looked up by caption.
  for (const auto &[caption, key] : AdministrationDashboard::counters())
    out << workspace.values().value(caption)->text();
  return out;
}

// What the shell does after a company or branch change.
void shell_reload(AdministrationDashboard &workspace) {
  // The cast gives null for a page that is not a ReloadablePage, such as the reset page, and then
  // nothing is loaded.
  if (auto *page = dynamic_cast<ReloadablePage *>(workspace.stack()->currentWidget())) page->load();
}

}  // namespace

// True when every opaque pixel of the button's glyph is light: a dark glyph vanishes into a filled button.
bool light_glyph(const QPushButton *button) {
  // The icon has to be drawn into an image before its pixels can be read; 32 x 32 gives enough of
  // them to judge.
  const QImage glyph = button->icon().pixmap(QSize(32, 32)).toImage();
  int inked = 0;
  for (int y = 0; y < glyph.height(); ++y)
    for (int x = 0; x < glyph.width(); ++x) {
      const QColor c = glyph.pixelColor(x, y);
      // Faint pixels are background or softened edges, whose colour says little about the glyph,
      // so only nearly opaque ones are judged.
      if (c.alpha() < 200) continue;
      ++inked;
      // Lightness runs from 0 to 255: white gives 255 and passes, a mid grey of 128 fails. One
      // dark pixel is enough to fail the button.
      if (c.lightness() < 200) return false;
    }
  // A button without an icon yields an empty image and the loops never run. Counting the inked
  // pixels makes that case fail instead of passing with nothing checked.
  return inked > 0;
}

// Qt Test calls init() and cleanup() around every test function and every data row, so server_ and
// client_ are there only in between. Each workspace is therefore local to its test and is gone
// before stop() runs. QObject has to stay the first base class, because moc requires it.
class TestAdminWorkspace : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::size_t gets(const std::string &route) { return server_->requests().matching("GET", route).size(); }

 private Q_SLOTS:
  void init() { start(); }
  void cleanup() { stop(); }

  // Each row pairs a raw answer body with the five counter texts and the number of feed rows it
  // must lead to. A counter without a usable value reads "Not configured".
  void normalisation_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("counters");
    QTest::addColumn<int>("rows");
    const QString nc = u"Not configured"_s;
    // A number sent as text, here "4" for the roles, shows like any other, and a real 0 shows as
    // "0", not as "Not configured".
    QTest::newRow("object")
        << R"({"active_companies":2,"active_branches":4,"active_users":37,"locked_users":0,"active_roles":"4","recent_changes":[{"action":"CREATE"}]})"_ba
        << QStringList{u"2"_s, u"4"_s, u"37"_s, u"0"_s, u"4"_s} << 1;
    // A list holding exactly one object is read as that object. The two empty feed entries still
    // make two rows.
    QTest::newRow("list of one") << R"([{"active_users":5,"recent_changes":[{},{}]}])"_ba
                                 << QStringList{nc, nc, u"5"_s, nc, nc} << 2;
    // With two objects it is unclear which one counts, so neither is used, although both carry a
    // user count.
    QTest::newRow("list of two") << R"([{"active_users":5},{"active_users":6}])"_ba
                                 << QStringList{nc, nc, nc, nc, nc} << 0;
    // An object under "data" is unwrapped, so the 4 users inside it are found.
    QTest::newRow("data member") << R"({"data":{"active_users":4}})"_ba << QStringList{nc, nc, u"4"_s, nc, nc}
                                 << 0;
    // "data" is a list here and is not unwrapped; the outer object is read instead, which is how
    // the 3 roles appear.
    QTest::newRow("data not an object")
        << R"({"data":[1],"active_roles":3})"_ba << QStringList{nc, nc, nc, nc, u"3"_s} << 0;
    QTest::newRow("a text") << R"("ok")"_ba << QStringList{nc, nc, nc, nc, nc} << 0;
    // An explicit null counts as missing, for a counter as well as for the feed.
    QTest::newRow("nulls") << R"({"active_companies":null,"recent_changes":null})"_ba
                           << QStringList{nc, nc, nc, nc, nc} << 0;
  }
  void normalisation() {
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, counters);
    QFETCH(int, rows);
    // With status 200 and a body, fail() serves as a canned answer rather than a failure.
    server_->faults().fail("GET", "admin/dashboard", 200, Json::parse(answer.toStdString()));
    AdministrationDashboard workspace(client_.get());
    // The load waits for the event loop, so straight after construction every counter still shows
    // its loading text.
    QCOMPARE(counter_texts(workspace), QStringList(5, u"Loading\u2026"_s));
    // This one pass both sends the request and shows its answer.
    QCoreApplication::processEvents();
    QCOMPARE(counter_texts(workspace), counters);
    QCOMPARE(workspace.recent()->rowCount(), rows);
  }

  // The filled save buttons of the access pages and of the forms carry a light glyph.
  void save_buttons_draw_a_light_glyph() {
    AdministrationDashboard workspace(client_.get());
    auto *matrix = qobject_cast<PermissionMatrixPage *>(workspace.open_named_page(u"Permissions"_s));
    auto *companies = qobject_cast<DualAssignmentPage *>(workspace.open_named_page(u"User Companies"_s));
    auto *roles = qobject_cast<UserRoleAssignmentPage *>(workspace.open_named_page(u"User Roles"_s));
    // qobject_cast gives null for a page of another class, so this must hold before the buttons
    // are used.
    QVERIFY(matrix && companies && roles);
    LovService lov(*client_);
    AdminService admin(*client_);
    // The form keeps pointers to both services, so they are declared first and outlive it.
    RoleForm form(&lov, &admin);
    // The form lives on the stack; deleting itself on close would free memory it does not own.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    for (QPushButton *button :
         {matrix->save_button(), companies->save_button(), roles->save_button(), form.save_button()})
      QVERIFY2(light_glyph(button), qPrintable(button->text()));
  }

  // Missing values show a dash; the time in the compact display form, a dash when unreadable.
  void activity_cells() {
    // The second record has an empty code, a time that is no date and no actor at all, one for
    // each dash checked below.
    server_->faults().fail("GET", "admin/dashboard", 200, Json::parse(R"({"recent_changes":[
        {"action":"UPDATE","record_type":"Company","business_code":"DEMO-CO","timestamp":"2026-03-02T09:15:00+05:00","actor":"admin"},
        {"action":"LOCK","record_type":"User","business_code":"","timestamp":"yesterday"}]})"));
    AdministrationDashboard workspace(client_.get());
    QCoreApplication::processEvents();
    QTableWidget *recent = workspace.recent();
    QCOMPARE(recent->rowCount(), 2);
    QCOMPARE(recent->item(0, 0)->text(), u"UPDATE"_s);
    QCOMPARE(recent->item(0, 2)->text(), u"DEMO-CO"_s);
    // Only the year is checked, so the exact display form may change. 09:15 at +05:00 is 04:15 UTC
    // on 2 March, so the year is 2026 in any time zone.
    QVERIFY2(recent->item(0, 3)->text().contains(u"2026"_s), qPrintable(recent->item(0, 3)->text()));
    QCOMPARE(recent->item(1, 2)->text(), kDash);
    QCOMPARE(recent->item(1, 3)->text(), kDash);
    QCOMPARE(recent->item(1, 4)->text(), kDash);
  }

  // In the room the shell leaves the page at 1024 x 768 the feed's headings read whole: the grid
  // scrolls sideways before a column gets narrower than its heading.
  void activity_headings_read_whole_at_1024() {
    // There is no layout in the host, so the workspace gets its geometry by hand and has exactly
    // this room, 798 x 620.
    QWidget host;
    host.setFixedSize(798, 620);
    auto *workspace = new AdministrationDashboard(client_.get(), &host);
    workspace->setGeometry(QRect(QPoint(0, 0), host.size()));
    host.show();
    // Column widths are settled only once the window is really laid out, so they are read after it
    // is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCoreApplication::processEvents();
    QHeaderView *header = workspace->recent()->horizontalHeader();
    // sectionSizeHint() is the width the heading needs, so a section narrower than that would cut
    // its text. The failure text names the heading and both widths.
    for (int column = 0; column < header->count(); ++column)
      QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column),
               qPrintable(u"%1: %2 px for %3"_s.arg(workspace->recent()->horizontalHeaderItem(column)->text())
                              .arg(header->sectionSize(column))
                              .arg(header->sectionSizeHint(column))));
  }

  // The live overview counts the store, and an admin write shows up in the feed.
  void live_overview() {
    AdministrationDashboard workspace(client_.get());
    QCOMPARE(gets("admin/dashboard"), std::size_t(0));  // after the workspace is on screen
    QCoreApplication::processEvents();
    // One pass sends exactly one request, so building the workspace does not queue a second load.
    QCOMPARE(gets("admin/dashboard"), std::size_t(1));
    // In counter order: 2 companies, 4 branches, 40 users, 4 locked users and 4 roles.
    QCOMPARE(counter_texts(workspace), (QStringList{u"2"_s, u"4"_s, u"40"_s, u"4"_s, u"4"_s}));
    QCOMPARE(workspace.warning_text()->text(), QString());
  }

  // A failed load has to be told in three places: the counters, the warning line and the log file.
  void failure_shows_unavailable_and_logs() {
    QTemporaryDir logs;
    // The log must go to the temporary folder before the workspace loads, or the failure line
    // would not be in the file read below.
    logging::configure_files(logs.path());
    server_->faults().fail("GET", "admin/dashboard", 500);
    AdministrationDashboard workspace(client_.get());
    QCoreApplication::processEvents();
    // Logging is reset before the file is read, and before QTemporaryDir removes the folder at the
    // end of the test.
    logging::reset();
    QCOMPARE(counter_texts(workspace), QStringList(5, u"Unavailable"_s));
    QCOMPARE(workspace.warning_text()->text(),
             u"Administration information is temporarily unavailable. Please refresh and try again."_s);
    QFile log(QDir(logs.path()).filePath(u"desktop.log"_s));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(log.readAll());
    QVERIFY2(text.contains(u"brisklane.administration Administration dashboard load failed"_s),
             qPrintable(text));
    QCOMPARE(gets("admin/dashboard"), std::size_t(1));  // nothing retries
  }

  // The rail: groups in order, every entry a checkable button, one stack page per entry, the title.
  void rail_and_checks() {
    AdministrationDashboard workspace(client_.get());
    QStringList entries;
    // Flattens the groups into one list of entry names; the group titles play no part in the
    // checks.
    for (const auto &[group, names] : AdministrationDashboard::rail()) entries << names;
    QCOMPARE(entries.size(), 13);
    // The stack is at its full size before any entry but the overview is opened, although pages
    // are built only on demand.
    QCOMPARE(workspace.stack()->count(), 13);
    QCOMPARE(workspace.page_title()->text(), u"Overview"_s);
    QVERIFY(workspace.nav_buttons().value(u"Overview"_s)->isChecked());
    // A real click runs the same path as a user's choice, so title, checked state and current page
    // must all follow from it.
    workspace.nav_buttons().value(u"Menu Tree"_s)->click();
    QCOMPARE(workspace.page_title()->text(), u"Menu Tree"_s);
    // Exactly one button may be checked: the previous one, "Overview", has to be released too.
    for (const QString &name : entries)
      QCOMPARE(workspace.nav_buttons().value(name)->isChecked(), name == u"Menu Tree"_s);
    QVERIFY(qobject_cast<MenuTreePage *>(workspace.stack()->currentWidget()));
    // A stack left with its updates switched off would not repaint, so they must be on again after
    // a page change.
    QVERIFY(workspace.stack()->updatesEnabled());
    // Each entry builds its own kind of page.
    QVERIFY(qobject_cast<PermissionMatrixPage *>(workspace.open_named_page(u"Permissions"_s)));
    QVERIFY(qobject_cast<RoleMenuPage *>(workspace.open_named_page(u"Role Menus"_s)));
    QVERIFY(qobject_cast<UserRoleAssignmentPage *>(workspace.open_named_page(u"User Roles"_s)));
    QVERIFY(qobject_cast<SequencePage *>(workspace.open_named_page(u"Document Numbering"_s)));
    // User Companies and User Branches share one class, so the class alone proves nothing; the
    // endpoint and target name tell them apart.
    auto *branches = qobject_cast<DualAssignmentPage *>(workspace.open_named_page(u"User Branches"_s));
    QVERIFY(branches && branches->endpoint() == u"user-branches"_s &&
            branches->target_name() == u"branches"_s);
    // The reset entry has no client gate and no load.
    QWidget *reset = workspace.open_named_page(u"Reset Business Data"_s);
    QVERIFY(reset && !dynamic_cast<ReloadablePage *>(reset));
    // It is the reset dialog itself, embedded: a page of the stack, without its Cancel button.
    auto *dialog = qobject_cast<BusinessDataResetDialog *>(reset);
    // An embedded dialog must not be a window of its own, or it would float outside the stack.
    QVERIFY(dialog && !dialog->isWindow());
    // isVisibleTo() is used because the workspace is never shown in this test: isVisible() would
    // be false for every button, and a Cancel button left in place would go unnoticed.
    for (auto *button : dialog->findChildren<QPushButton *>())
      QVERIFY(button->text() != u"Cancel"_s || !button->isVisibleTo(dialog));
    // Still 13 after several pages were built: a new page takes a place in the stack that was
    // already counted.
    QCOMPARE(workspace.stack()->count(), 13);
  }

  // Opening "Users" twice builds one page and reads its list once; the list page gets its form.
  void users_opened_twice_requests_once() {
    AdministrationDashboard workspace(client_.get());
    QCoreApplication::processEvents();
    QWidget *first = workspace.open_named_page(u"Users"_s);
    // Lets the list's first load run before the page is left, so a second load on return would
    // show up in the count.
    QCoreApplication::processEvents();
    workspace.open_named_page(u"Overview"_s);
    QWidget *second = workspace.open_named_page(u"Users"_s);
    QCoreApplication::processEvents();
    QCOMPARE(first, second);
    // The count covers both visits, so coming back neither rebuilds the page nor reads the list
    // again.
    QCOMPARE(gets("admin/users"), std::size_t(1));
    auto *users = qobject_cast<AdministrationListPage *>(second);
    // open_add() needs the factory to make its form, so it must be set before the call.
    QVERIFY(users && users->form_factory);
    users->open_add();
    // The search goes down from the workspace, so the form must be one of its descendants to be
    // found.
    QCOMPARE(workspace.findChildren<UserForm *>().size(), 1);
    QVERIFY(workspace.findChildren<UserForm *>().first()->isVisible());
    workspace.findChildren<UserForm *>().first()->close();
  }

  // A non-list page gets its first load on a zero-delay timer, once.
  void first_load_of_other_pages() {
    AdministrationDashboard workspace(client_.get());
    workspace.open_named_page(u"Menu Tree"_s);
    // The timer cannot fire before control returns to the event loop, so nothing is sent yet.
    QCOMPARE(gets("admin/menus"), std::size_t(0));
    QCoreApplication::processEvents();
    // One load of the menu tree reads this route twice, so 2 stands for a single load.
    QCOMPARE(gets("admin/menus"), std::size_t(2));
    workspace.open_named_page(u"Overview"_s);
    workspace.open_named_page(u"Menu Tree"_s);
    QCoreApplication::processEvents();
    // Still 2: leaving and returning started no second load, which would have made it 4.
    QCOMPARE(gets("admin/menus"), std::size_t(2));
  }

  // After a company change: nothing while the overview shows, the current list or access page only.
  void company_change_reloads_current_page() {
    // Both pages are opened and loaded before the record is cleared. A first load still waiting on
    // its timer would otherwise be counted as a reload.
    AdministrationDashboard workspace(client_.get());
    QCoreApplication::processEvents();
    workspace.open_named_page(u"Companies"_s);
    workspace.open_named_page(u"Menu Tree"_s);
    QCoreApplication::processEvents();
    workspace.open_named_page(u"Overview"_s);
    server_->clear_requests();
    shell_reload(workspace);
    // All routes are counted here, so the hidden pages and the overview itself are covered alike.
    QCOMPARE(server_->requests().all().size(), std::size_t(0));
    workspace.open_named_page(u"Companies"_s);
    shell_reload(workspace);
    // The count is right with no event loop pass in between, so load() has sent its request by the
    // time it returns.
    QCOMPARE(gets("admin/companies"), std::size_t(1));
    QCOMPARE(gets("admin/menus"), std::size_t(0));
    QCOMPARE(gets("admin/dashboard"), std::size_t(0));
    workspace.open_named_page(u"Menu Tree"_s);
    shell_reload(workspace);
    // Two requests are one menu tree load, and Companies, no longer current, stays at its earlier
    // 1.
    QCOMPARE(gets("admin/menus"), std::size_t(2));
    QCOMPARE(gets("admin/companies"), std::size_t(1));
  }

  // Pictures for a person to look at: POS_GRAB_DIR names the folder.
  void grab() {
    const QString dir = qEnvironmentVariable("POS_GRAB_DIR");
    if (dir.isEmpty()) QSKIP("POS_GRAB_DIR is not set");
    // The theme is applied before the workspace is built, so the pictures show it from the start.
    ThemeManager theme(qApp);
    theme.apply(u"LIGHT"_s, false);
    AdministrationDashboard workspace(client_.get());
    workspace.resize(1366, 800);
    workspace.show();
    QCoreApplication::processEvents();
    // The second pass handles whatever the first one queued while loading, so the picture is not
    // taken half finished.
    QCoreApplication::processEvents();
    QVERIFY(workspace.grab().save(QDir(dir).filePath(u"admin-overview.png"_s)));

    auto *matrix = qobject_cast<PermissionMatrixPage *>(workspace.open_named_page(u"Permissions"_s));
    QCoreApplication::processEvents();
    // The role is set directly instead of being picked in the popup; the pass after it lets the
    // page react before the picture is taken.
    matrix->role()->set_selection(Json{{"key", "rd970d3c1c739ae20e6931829"},
                                       {"code", "CASHIER"},
                                       {"display_value", "CASHIER \u2014 Cashier"}});
    QCoreApplication::processEvents();
    QVERIFY(workspace.grab().save(QDir(dir).filePath(u"admin-permissions.png"_s)));

    workspace.open_named_page(u"Menu Tree"_s);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(workspace.grab().save(QDir(dir).filePath(u"admin-menu-tree.png"_s)));

    // The same steps for the user-based pages: open, let the first load run, choose the user, let
    // the page react, then grab.
    auto *branches = qobject_cast<DualAssignmentPage *>(workspace.open_named_page(u"User Branches"_s));
    QCoreApplication::processEvents();
    branches->user()->set_selection(Json{{"key", "ra268c52c2c3a93f15dfea6f3"},
                                         {"code", "admin"},
                                         {"display_value", "admin \u2014 Administrator"}});
    QCoreApplication::processEvents();
    QVERIFY(workspace.grab().save(QDir(dir).filePath(u"admin-user-branches.png"_s)));

    auto *roles = qobject_cast<UserRoleAssignmentPage *>(workspace.open_named_page(u"User Roles"_s));
    QCoreApplication::processEvents();
    roles->user()->set_selection(Json{{"key", "ra268c52c2c3a93f15dfea6f3"},
                                      {"code", "admin"},
                                      {"display_value", "admin \u2014 Administrator"}});
    QCoreApplication::processEvents();
    QVERIFY(workspace.grab().save(QDir(dir).filePath(u"admin-user-roles.png"_s)));

    workspace.open_named_page(u"Reset Business Data"_s);
    QCoreApplication::processEvents();
    QVERIFY(workspace.grab().save(QDir(dir).filePath(u"admin-reset.png"_s)));
  }
};

// The class is declared in a .cpp file, so the .moc included after the namespace has to supply its
// meta-object code; without it the program does not link.
POS_TEST_WIDGETS_MAIN(TestAdminWorkspace)
}  // namespace test_admin_workspace
#include "test_admin_workspace.moc"
