// The administration list page against the substitute server: reading list answers, paging, the
// local status filter, the unconfirmed search text, the user action menu with its body-less posts, the
// one-time temporary password and the CSV export.
#include "api/api_client.h"
#include "core/logging.h"
#include "services/admin_service.h"
#include "services/lov_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/modal_answers.h"
#include "ui/pages/administration/administration_dashboard.h"
#include "ui/pages/administration/administration_form.h"
#include "ui/pages/administration/administration_list_page.h"
#include "ui/pages/administration/sequence_page.h"
#include "ui/themes/theme_manager.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace test_admin_list_page {

using namespace Qt::StringLiterals;

namespace {

// Each pair is a record key and its column caption. The order fixes the table's column numbers:
// email is column 2, and the seven entries put the users page's extra "Actions" column at index 7.
const ColumnPairs kUserColumns{{u"full_name"_s, u"Full Name"_s},   {u"username"_s, u"Username"_s},
                               {u"email"_s, u"Email"_s},           {u"default_company"_s, u"Company"_s},
                               {u"default_branch"_s, u"Branch"_s}, {u"status"_s, u"Status"_s},
                               {u"last_login"_s, u"Last Login"_s}};
// The captions serve twice: as the table's header and, in this order, as the header line that
// export_reads_every_page expects in the CSV.
const ColumnPairs kRoleColumns{{u"name"_s, u"Role"_s},
                               {u"code"_s, u"Code"_s},
                               {u"description"_s, u"Description"_s},
                               {u"status"_s, u"Status"_s}};

// "{prefix}{n}" (built through QString: GCC 12 warns wrongly about std::string + std::to_string here).
std::string numbered(const char *prefix, int n) {
  return (QString::fromLatin1(prefix) + QString::number(n)).toStdString();
}

// rowCount() includes the rows a filter has hidden, so the filter's effect can be counted only
// through isRowHidden().
int visible_rows(const QTableWidget *table) {
  int n = 0;
  for (int row = 0; row < table->rowCount(); ++row) n += table->isRowHidden(row) ? 0 : 1;
  return n;
}

// Presses Yes on the question box that opens next.
ModalAnswers::Handler press_yes() {
  // A widget that is not a message box is left alone. The handler must be queued before the call
  // that opens the box, because a modal box holds that call until it is answered.
  return [](QWidget *w) {
    if (auto *box = qobject_cast<QMessageBox *>(w)) box->button(QMessageBox::Yes)->click();
  };
}

}  // namespace

// QObject has to stay the first base class, which moc requires. The server and client that the
// slots use come from the other base, and the pages take service_ as a raw pointer, so each page
// has to be gone before the service is replaced or destroyed.
class TestAdminListPage : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<AdminService> service_;

  // Builds a users page whose scheduled first read is already done. Callers can then set a fault
  // or clear the recorded requests, knowing that the next read seen is the one they caused
  // themselves.
  std::unique_ptr<AdministrationListPage> users_page() {
    auto page =
        std::make_unique<AdministrationListPage>(u"Users"_s, u"users"_s, kUserColumns, service_.get());
    // Its own first read, scheduled at construction.
    QCoreApplication::processEvents();
    return page;
  }
  // Returns the recorded GETs of one route, so the result covers what has been sent since the last
  // clear_requests(). Tests compare its size to prove that an action read the list once or not at
  // all.
  std::vector<RecordedRequest> lists(const std::string &route) {
    return server_->requests().matching("GET", route);
  }
  // The index into items() is used by the callers as the table row too, so records and rows must
  // stay in the same order. A record without a username is compared as empty text; -1 means no
  // match.
  int row_of(const AdministrationListPage &page, const std::string &username) {
    for (int row = 0; row < static_cast<int>(page.items().size()); ++row)
      if (page.items()[static_cast<std::size_t>(row)].value("username", "") == username) return row;
    return -1;
  }

 private Q_SLOTS:
  // QtTest runs init and cleanup around each test function, and around each data row of a
  // data-driven one.
  void init() {
    start();
    make_services(service_);
  }
  void cleanup() { stop(); }

  // Each row gives an answer's JSON, then the expected number of records, the page count and the
  // total. The page count is 1 at the least, even when the answer names none or says 0.
  void items_payload_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("pages");
    QTest::addColumn<qint64>("total");
    // A plain array has no envelope to carry counts, so it is taken as one complete page and its
    // length, 3, becomes the total.
    QTest::newRow("bare list of 3") << R"([{"a":1},{"a":2},{"a":3}])"_ba << 3 << 1 << qint64(3);
    // Zero pages is raised to 1, which lets the footer read "Page 1 of 1" for an empty list.
    QTest::newRow("empty envelope, 0 pages") << R"({"items":[],"total_pages":0})"_ba << 0 << 1 << qint64(0);
    QTest::newRow("envelope") << R"({"items":[{"a":1}],"total_pages":3,"total_records":41})"_ba << 1 << 3
                              << qint64(41);
    // A null count and a missing one differ: null gives a total of 0 although one record came,
    // while in the next row the missing count falls back to the 2 records received.
    QTest::newRow("null count is 0") << R"({"items":[{"a":1}],"total_pages":null,"total_records":null})"_ba
                                     << 1 << 1 << qint64(0);
    QTest::newRow("missing count is the rows") << R"({"items":[{"a":1},{"a":2}]})"_ba << 2 << 1 << qint64(2);
    // An object under "items" is not taken as a single record. The records are empty, yet the
    // stated total of 5 is still kept.
    QTest::newRow("items not a list") << R"({"items":{"a":1},"total_records":5})"_ba << 0 << 1 << qint64(5);
    // 1e300 parses as a valid JSON number but fits no integer type. The page count is capped at
    // 1000000000 and the total falls back to the number of rows, here 1.
    QTest::newRow("count beyond any whole number is the rows")
        << R"({"items":[{"a":1}],"total_pages":1e300,"total_records":1e300})"_ba << 1 << 1000000000
        << qint64(1);
    // Valid JSON that is neither a list nor an object yields an empty payload with one page
    // instead of an error.
    QTest::newRow("a text") << R"("busy")"_ba << 0 << 1 << qint64(0);
    QTest::newRow("null") << "null"_ba << 0 << 1 << qint64(0);
  }
  void items_payload() {
    QFETCH(QByteArray, answer);
    QFETCH(int, records);
    QFETCH(int, pages);
    QFETCH(qint64, total);
    const ItemsPayload payload = _items_payload(Json::parse(answer.toStdString()));
    QCOMPARE(static_cast<int>(payload.records.size()), records);
    QCOMPARE(payload.total_pages, pages);
    QCOMPARE(payload.total_records, total);
  }

  // What the footer shows for an answer.
  void pager_states_data() {
    // The "next" column says whether the Next button is enabled. Previous needs no column, since
    // each case is on page 1 and the test expects it disabled throughout.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("page_label");
    QTest::addColumn<bool>("next");
    QTest::newRow("bare list of 3") << R"([{"code":"A"},{"code":"B"},{"code":"C"}])"_ba << u"3 record(s)"_s
                                    << u"Page 1 of 1"_s << false;
    QTest::newRow("empty, no pages") << R"({"items":[],"total_pages":0})"_ba << u"No records found"_s
                                     << u"Page 1 of 1"_s << false;
    QTest::newRow("more pages") << R"({"items":[{"code":"A"}],"total_pages":4,"total_records":61})"_ba
                                << u"61 record(s)"_s << u"Page 1 of 4"_s << true;
  }
  void pager_states() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    QFETCH(QString, page_label);
    QFETCH(bool, next);
    // The fault hook is used with status 200 here: it replaces the server's stored roles with the
    // row's answer rather than making the request fail.
    server_->faults().fail("GET", "admin/roles", 200, Json::parse(answer.toStdString()));
    AdministrationListPage page(u"Roles"_s, u"roles"_s, kRoleColumns, service_.get());
    // The labels are compared directly after this call, so load() must have finished its read and
    // updated the footer by the time it returns.
    page.load();
    QCOMPARE(page.message()->text(), message);
    QCOMPARE(page.page_label()->text(), page_label);
    QVERIFY(!page.previous_button()->isEnabled());
    QCOMPARE(page.next_button()->isEnabled(), next);
  }

  // The toolbar by resource; users get an "Actions" column with fixed widths.
  void toolbar_by_resource() {
    auto users = users_page();
    QCOMPARE(users->toolbar_buttons().value(ListActionId::Add)->text(), u"Add User"_s);
    // isHidden() is used because the page is not shown: isVisible() would be false for each
    // button, whatever the toolbar had decided. Users are viewed and edited through the row menu
    // instead.
    QVERIFY(users->toolbar_buttons().value(ListActionId::View)->isHidden() &&
            users->toolbar_buttons().value(ListActionId::Edit)->isHidden());
    // Seven data columns plus the added "Actions" column, which comes last at index 7.
    QCOMPARE(users->table()->columnCount(), 8);
    QCOMPARE(users->table()->horizontalHeaderItem(7)->text(), u"Actions"_s);
    QCOMPARE(users->table()->columnWidth(2), 190);
    QCOMPARE(users->search()->placeholderText(), u"Search users\u2026"_s);
    // One column is given and one is expected, which shows that the extra "Actions" column is not
    // added for companies.
    AdministrationListPage companies(u"Companies"_s, u"companies"_s, {{u"code"_s, u"Company Code"_s}},
                                     service_.get());
    QCOMPARE(companies.toolbar_buttons().value(ListActionId::Add)->text(), u"Add Company"_s);
    QVERIFY(!companies.toolbar_buttons().value(ListActionId::Edit)->isHidden());
    QCOMPARE(companies.table()->columnCount(), 1);
    // Sequences differ from both pages above: View is offered in the toolbar but Edit is hidden.
    SequencePage sequences(nullptr, service_.get());
    QCOMPARE(sequences.toolbar_buttons().value(ListActionId::Add)->text(), u"Add Document Sequence"_s);
    QVERIFY(sequences.toolbar_buttons().value(ListActionId::Edit)->isHidden());
    QVERIFY(!sequences.toolbar_buttons().value(ListActionId::View)->isHidden());
  }

  // The page's first read comes by itself, right after construction.
  void first_load_is_scheduled() {
    AdministrationListPage page(u"Roles"_s, u"roles"_s, kRoleColumns, service_.get());
    // No event has been processed since construction, so the scheduled read has not run and the
    // placeholder text is still there. QTRY_COMPARE then turns the event loop until the read
    // arrives.
    QCOMPARE(page.message()->text(), u"Loading\u2026"_s);
    QTRY_COMPARE(page.message()->text(), u"4 record(s)"_s);
    // Exactly one request: the scheduled read must not be repeated by anything else that
    // construction sets off.
    QCOMPARE(lists("admin/roles").size(), std::size_t(1));
  }

  // The filter hides rows of the loaded page only; the count and the pager stay the server's.
  void status_filter_acts_on_loaded_rows() {
    // Rows 3 and 11 are "locked" in lower case while the filter entry is "LOCKED", so finding 2
    // visible rows also proves that case is ignored. The total of 45 differs from the 20 loaded
    // rows, which would expose a footer that counts rows itself.
    Json rows = Json::array();
    for (int i = 0; i < 20; ++i)
      rows.push_back(
          Json{{"username", numbered("u", i)}, {"status", i == 3 || i == 11 ? "locked" : "ACTIVE"}});
    // The answer has to hold for more than one read: the page's first one and the explicit load()
    // further down.
    server_->faults().fail("GET", "admin/users", 200,
                           Json{{"items", rows}, {"total_pages", 3}, {"total_records", 45}}, Faults::kAlways);
    auto page = users_page();
    page->status_filter()->setCurrentText(u"LOCKED"_s);
    QCOMPARE(visible_rows(page->table()), 2);
    QCOMPARE(page->message()->text(), u"45 record(s)"_s);
    QCOMPARE(page->page_label()->text(), u"Page 1 of 3"_s);
    // It stays chosen across loads.
    page->load();
    // The reload fills the table again, so the chosen filter must be applied to the new rows as
    // well; without that all 20 would show.
    QCOMPARE(visible_rows(page->table()), 2);
    page->status_filter()->setCurrentText(u"All statuses"_s);
    QCOMPARE(visible_rows(page->table()), 20);
  }

  // Paging keeps the search box's text as it stands; Enter goes back to page 1.
  void refresh_reloads_the_current_page_with_the_typed_text() {
    // The two next_page() calls lead from page 1 to 3, the last one. The third must leave the page
    // number alone, or the later request would ask for page 4.
    auto page = users_page();
    QCOMPARE(page->page_label()->text(), u"Page 1 of 3"_s);
    page->next_page();
    page->next_page();
    page->next_page();  // beyond the last page: nothing
    QCOMPARE(page->page(), 3);
    QVERIFY(!page->next_button()->isEnabled() && page->previous_button()->isEnabled());
    server_->clear_requests();
    // setText() does not count as pressing Enter, so no search starts here. The text is picked up
    // by whichever read comes next, in this case Refresh.
    page->search()->setText(u"kh"_s);
    page->toolbar_buttons().value(ListActionId::Refresh)->click();
    QCOMPARE(lists("admin/users").size(), std::size_t(1));
    // Refresh sends the new text but keeps page 3. The matches for "kh" do not reach that far,
    // hence "No records found" until Enter asks for page 1.
    QCOMPARE(lists("admin/users").back().query, std::string("search=kh&page_number=3&page_size=20"));
    QCOMPARE(page->message()->text(), u"No records found"_s);
    QTest::keyClick(page->search(), Qt::Key_Return);
    QCOMPARE(lists("admin/users").back().query, std::string("search=kh&page_number=1&page_size=20"));
    QCOMPARE(page->page(), 1);
  }

  // A failed read keeps the rows and says so; the log names the resource.
  void failed_load_keeps_the_rows() {
    auto page = users_page();
    // Taken after the successful first read, as the state that the failed one must leave untouched
    // in both the table and items().
    const int rows = page->table()->rowCount();
    QTemporaryDir logs;
    // File logging starts after the page's first read, so the log covers the failing load() and
    // not the successful read before it.
    logging::configure_files(logs.path());
    server_->faults().fail("GET", "admin/users", 500);
    page->load();
    logging::reset();
    QCOMPARE(page->message()->text(),
             u"Records are temporarily unavailable. Please refresh and try again."_s);
    QCOMPARE(page->table()->rowCount(), rows);
    QCOMPARE(static_cast<int>(page->items().size()), rows);
    QFile log(QDir(logs.path()).filePath(u"desktop.log"_s));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(log.readAll());
    // The resource is logged by its key "users" and not by the caption "Users", so the check is
    // sensitive to case.
    QVERIFY2(text.contains(u"brisklane.administration Administration list load failed resource=users"_s),
             qPrintable(text));
  }

  // The rules these rows fix: a status of inactive outranks a lock flag and leaves View, Edit and
  // Activate; a true "is_locked", a true "locked" or a locked status in any case each swap Lock
  // for Unlock; a record without a status is treated as active.
  void user_menu_entries_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("entries");
    const QStringList locked{u"View"_s, u"Edit"_s, u"Reset Password"_s, u"Unlock"_s, u"Deactivate"_s};
    const QStringList open{u"View"_s, u"Edit"_s, u"Reset Password"_s, u"Lock"_s, u"Deactivate"_s};
    const QStringList inactive{u"View"_s, u"Edit"_s, u"Activate"_s};
    QTest::newRow("active") << R"({"status":"ACTIVE"})"_ba << open;
    QTest::newRow("active, is_locked") << R"({"status":"ACTIVE","is_locked":true})"_ba << locked;
    QTest::newRow("active, locked") << R"({"status":"ACTIVE","locked":true})"_ba << locked;
    QTest::newRow("locked status, any case") << R"({"status":"Locked"})"_ba << locked;
    QTest::newRow("flag false") << R"({"status":"ACTIVE","is_locked":false,"locked":null})"_ba << open;
    QTest::newRow("inactive") << R"({"status":"inactive","is_locked":true})"_ba << inactive;
    QTest::newRow("no status") << R"({})"_ba << open;
  }
  void user_menu_entries() {
    QFETCH(QByteArray, record);
    QFETCH(QStringList, entries);
    QStringList captions, steps;
    // Each entry has a caption for the user and a step, which is the string _run_row_action()
    // takes. For "Reset Password" the expected step is "reset_password": lower case, with the
    // space made an underscore.
    for (const UserRowEntry &entry : user_action_entries(Json::parse(record.toStdString()))) {
      captions << entry.caption;
      steps << entry.step;
    }
    QCOMPARE(captions, entries);
    // The step is the caption's own action, whatever the caption reads.
    for (qsizetype i = 0; i < steps.size(); ++i) QCOMPARE(steps[i], entries[i].toLower().replace(u' ', u'_'));
  }

  // The row's menu posts the status change without a body and reloads the page.
  void status_change_posts_no_body() {
    auto page = users_page();
    // The checks after the reload use the same row number, so the user has to keep its place in
    // the list when its status changes.
    const int row = row_of(*page, "newhire");
    QVERIFY(row >= 0);
    QToolButton *actions = page->row_actions(row);
    QVERIFY(actions);
    QCOMPARE(actions->toolTip(), u"User actions"_s);
    QStringList entries;
    for (QAction *action : actions->menu()->actions()) entries << action->text();
    QCOMPARE(entries, (QStringList{u"View"_s, u"Edit"_s, u"Reset Password"_s, u"Lock"_s, u"Deactivate"_s}));
    ModalAnswers answers;
    answers.then(press_yes());
    server_->clear_requests();
    // Index 3 is "Lock" in the list compared above. The answer is already queued at this point
    // because trigger() opens the confirmation box.
    actions->menu()->actions().at(3)->trigger();
    QCOMPARE(answers.seen, QStringList{u"Confirm status change: Lock USR-0003?"_s});
    const auto posts = server_->requests().matching("POST", "admin/users/.*");
    QCOMPARE(posts.size(), std::size_t(1));
    // The route is built from the record's reference, not from the username or the row number, and
    // the step "lock" is its last part.
    QCOMPARE(posts[0].route, "admin/users/" +
                                 page->items()[static_cast<std::size_t>(row)].value("reference", "") +
                                 "/status/lock");
    QVERIFY(posts[0].body.empty());
    // One GET after the post is the reload. The new status checked next comes from that answer,
    // and the menu must follow it by offering Unlock.
    QCOMPARE(lists("admin/users").size(), std::size_t(1));
    QCOMPARE(page->items()[static_cast<std::size_t>(row)].value("status", ""), std::string("LOCKED"));
    QStringList after;
    // The button is asked for again instead of using the earlier pointer, because the reload has
    // rebuilt what the rows show.
    for (QAction *action : page->row_actions(row)->menu()->actions()) after << action->text();
    QVERIFY(after.contains(u"Unlock"_s));

    // No answers Yes: nothing is posted.
    ModalAnswers no;
    no.then([](QWidget *w) { static_cast<QMessageBox *>(w)->button(QMessageBox::No)->click(); });
    server_->clear_requests();
    // Calls the step directly, without the menu. The user is locked by now, so "unlock" is the
    // step its menu would offer, and the refusal must stop it before any post.
    page->_run_row_action(row, u"unlock"_s);
    QVERIFY(server_->requests().matching("POST", ".*").empty());
  }

  // After a save the list holds the record's new version, so a second edit without Refresh is stored
  // instead of refused as changed by someone else.
  void a_second_edit_without_refresh_is_stored() {
    // Declared before the page so that it is destroyed after it: the forms made by the factory
    // hold its address.
    LovService lov(*client_);
    auto page =
        std::make_unique<AdministrationListPage>(u"Roles"_s, u"roles"_s, kRoleColumns, service_.get());
    QCoreApplication::processEvents();
    QVERIFY(!page->items().empty());
    QPointer<AdministrationForm> opened;
    // The factory takes the place of the page's own choice of form. It keeps a pointer to the form
    // for the test, and receives the record to edit, whose version decides whether the save is
    // accepted. A QPointer turns null once the form is deleted, so it cannot dangle.
    page->form_factory = [&](const std::optional<Json> &record) -> QWidget * {
      auto *form = new RoleForm(&lov, service_.get(), page.get(), record);
      opened = form;
      return form;
    };
    const std::string reference = page->items()[0].value("reference", "");
    // Nothing calls load() or Refresh between the two passes. The second form therefore gets its
    // record from what the first save left in the list.
    for (const QString &description : {u"First edit"_s, u"Second edit"_s}) {
      page->table()->setCurrentCell(0, 0);
      // The reference must be the same on both passes, which shows that the first save did not
      // move another record into row 0.
      QCOMPARE(page->selected_reference().value_or(QString()).toStdString(), reference);
      page->edit_selected();
      QVERIFY(opened);
      qobject_cast<QLineEdit *>(opened->field(u"Description"_s))->setText(description);
      ModalAnswers answers;
      // Queued before save(), which reports its result in a box that has to be accepted.
      answers.then_accept_box();
      opened->save(true);
      QCOMPARE(answers.seen, QStringList{u"Saved: The record was saved through the cloud API."_s});
    }
    // Read from the server's store and not from the page, so the second edit is known to have been
    // stored and not merely displayed.
    const Json stored = server_->store().find("admin/roles", "reference", reference).value_or(Json());
    QCOMPARE(stored.value("description", ""), std::string("Second edit"));
  }

  // A row that is not a record (no reference) opens no edit form.
  void a_row_without_reference_opens_no_form() {
    // The answer is well formed and arrives with status 200, but its one record has no reference
    // to edit by. It is kept for all reads, so reading the list again cannot bring a usable
    // record.
    server_->faults().fail_raw("GET", "admin/roles", 200, R"({"items":[{"name":"Ghost","code":"GHOST"}]})",
                               "application/json", Faults::kAlways);
    auto page =
        std::make_unique<AdministrationListPage>(u"Roles"_s, u"roles"_s, kRoleColumns, service_.get());
    QCoreApplication::processEvents();
    QCOMPARE(page->items().size(), std::size_t(1));
    // Counts the factory calls. The error box alone would not prove that no form was also created.
    int opened = 0;
    page->form_factory = [&](const std::optional<Json> &) -> QWidget * {
      ++opened;
      return nullptr;
    };
    page->table()->setCurrentCell(0, 0);
    ModalAnswers answers;
    answers.then_accept_box();
    page->edit_selected();
    QCOMPARE(answers.seen,
             QStringList{u"Unable to edit: The request could not be completed. Please try again."_s});
    QCOMPARE(opened, 0);
  }

  // The reset's password is shown once, posts no body, and reaches no log file.
  void reset_password_shows_the_password_once() {
    // Logging to files starts before the page exists, so the search at the end covers everything
    // logged from the first read to the reset.
    QTemporaryDir logs;
    logging::configure_files(logs.path());
    auto page = users_page();
    const int row = row_of(*page, "newhire");
    ModalAnswers answers;
    // Two boxes are expected in this order: the question, answered Yes, and then the one showing
    // the password. Both answers must be queued before the action starts.
    answers.then(press_yes()).then_accept_box();
    server_->clear_requests();
    page->_run_row_action(row, u"reset_password"_s);
    QTRY_COMPARE(answers.pending(), 0);
    logging::reset();
    QCOMPARE(answers.seen.size(), 2);
    QCOMPARE(answers.seen[0],
             u"Reset password: Generate a one-time temporary password and revoke this user's sessions?"_s);
    // Anchored at both ends, so the box may contain nothing beyond this text. The group captures
    // the password as 14 characters without white space.
    const QRegularExpression shown(
        u"^Temporary password: User: newhire\\nTemporary password: (\\S{14})\\n\\nCopy it "
        u"now\\. It will not be shown again\\.$"_s);
    const auto match = shown.match(answers.seen[1]);
    QVERIFY2(match.hasMatch(), qPrintable(answers.seen[1]));
    const QString password = match.captured(1);
    const auto posts = server_->requests().matching("POST", "admin/users/.*/reset-password");
    QCOMPARE(posts.size(), std::size_t(1));
    QVERIFY(posts[0].body.empty());
    // Signing in with the captured text proves that the password shown is the one the server now
    // accepts.
    QVERIFY(server_->login_raw(u"DEMO"_s, u"newhire"_s, password).ok());
    // Each file in the folder is searched, not just desktop.log, since a leak into any of them
    // would break the rule.
    for (const QString &name : QDir(logs.path()).entryList(QDir::Files)) {
      QFile file(QDir(logs.path()).filePath(name));
      QVERIFY(file.open(QIODevice::ReadOnly));
      QVERIFY2(!file.readAll().contains(password.toUtf8()), qPrintable(name));
    }
    // The list is not reloaded by a reset.
    QCOMPARE(lists("admin/users").size(), std::size_t(0));
  }

  // Every matching record in pages of 100, the status filter applied, the page's columns written.
  void export_reads_every_page() {
    // Adds 246 roles to the 4 that the server starts with, 250 in all, which needs pages of 100,
    // 100 and 50. Every fifth added role is inactive: i = 0, 5, ... 245 makes 50 of them.
    server_->store().write([](Json &doc) {
      for (int i = 0; i < 246; ++i)
        doc["admin/roles"].push_back(Json{{"reference", numbered("rx", i)},
                                          {"tenant_code", "DEMO"},
                                          {"code", numbered("R", i)},
                                          {"name", numbered("Role ", i)},
                                          {"status", i % 5 == 0 ? "INACTIVE" : "ACTIVE"}});
    });
    QTemporaryDir dir;
    AdministrationListPage page(u"Roles"_s, u"roles"_s, kRoleColumns, service_.get());
    QString proposed;
    // Stands in for the file dialog: it records the proposed name and returns a path in the
    // temporary folder.
    page.choose_save_path = [&](QWidget *, const QString &, const QString &name, const QString &) {
      proposed = name;
      return QDir(dir.path()).filePath(name);
    };
    server_->clear_requests();
    page.export_rows();
    QCOMPARE(proposed, u"roles.csv"_s);
    QStringList queries;
    for (const auto &r : lists("admin/roles")) queries << QString::fromStdString(r.query);
    // The list is exact, so it also shows that the export stops after the third page and uses its
    // own page size of 100 instead of the table's 20.
    QCOMPARE(queries,
             (QStringList{u"search=&page_number=1&page_size=100"_s, u"search=&page_number=2&page_size=100"_s,
                          u"search=&page_number=3&page_size=100"_s}));
    QCOMPARE(page.message()->text(), u"Exported all 250 matching record(s)."_s);
    QFile file(QDir(dir.path()).filePath(u"roles.csv"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    // The file begins with the UTF-8 byte order mark, which lets spreadsheet programs recognize
    // the encoding, and its lines end in CR LF.
    QVERIFY(csv.startsWith("\xEF\xBB\xBFRole,Code,Description,Status\r\n"));
    // 250 records and the header line, each closed by a line end, the last one included.
    QCOMPARE(csv.count("\r\n"), 251);

    // The second export covers the filter across all pages: 50 of the 250 records remain, not just
    // those matching on a loaded page.
    page.status_filter()->setCurrentText(u"INACTIVE"_s);
    page.export_rows();
    QCOMPARE(page.message()->text(), u"Exported all 50 matching record(s)."_s);
  }

  // The save path may be asked for only after the records are read and found not to be empty. The
  // typed text counts without Enter, as it does for Refresh.
  void nothing_to_export_asks_for_no_file() {
    auto page = users_page();
    page->status_filter()->setCurrentText(u"LOCKED"_s);
    page->search()->setText(u"nobody-by-that-name"_s);
    bool asked = false;
    page->choose_save_path = [&](QWidget *, const QString &, const QString &, const QString &) {
      asked = true;
      return QString();
    };
    ModalAnswers answers;
    answers.then_accept_box();
    page->export_rows();
    QCOMPARE(answers.seen,
             QStringList{u"Nothing to export: No records match the current search and filters."_s});
    QVERIFY(!asked);
  }

  // The message has two parts: a fixed sentence saying what could not be done, then the reason for
  // status 403, separated by an empty line. No save path function is set, because the export must
  // fail before one is needed.
  void export_failure_is_reported() {
    AdministrationListPage page(u"Roles"_s, u"roles"_s, kRoleColumns, service_.get());
    server_->faults().fail("GET", "admin/roles", 403);
    ModalAnswers answers;
    answers.then_accept_box();
    page.export_rows();
    QCOMPARE(answers.seen,
             QStringList{u"Export failed: Unable to retrieve all matching records.\n\nYou do not have "
                         u"permission to perform this action."_s});
  }

  // In the details text a present but empty value becomes a dash, and so does 0, unlike in the
  // sequence table where 0 is shown as it is.
  void record_details_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero and empty are dashes")
        << R"({"code":"SEQ-1","current_number":0,"last_login":""})"_ba
        << u"Sequence Code: SEQ-1\nCurrent Value: \u2014\nLast Login: \u2014"_s;
    QTest::newRow("a time in full")
        << R"({"code":"SEQ-1","current_number":12,"last_login":"2026-12-01T09:05:00"})"_ba
        << u"Sequence Code: SEQ-1\nCurrent Value: 12\nLast Login: 01 Dec 2026, 09:05 AM"_s;
  }
  void record_details() {
    QFETCH(QByteArray, record);
    QFETCH(QString, text);
    // Neither record has "branch_id", and neither expected text has a Branch line: a missing key
    // drops its line, while an empty value keeps the line with a dash.
    const ColumnPairs columns{{u"code"_s, u"Sequence Code"_s},
                              {u"current_number"_s, u"Current Value"_s},
                              {u"last_login"_s, u"Last Login"_s},
                              {u"branch_id"_s, u"Branch"_s}};
    QCOMPARE(record_details_text(Json::parse(record.toStdString()), columns), text);
  }

  // A sequence of 0 shows 0 in its row.
  void sequences_show_zero_in_the_table() {
    // The default of -1 keeps a record without the key from passing as 0. Column 4 is where the
    // table shows the current number.
    SequencePage page(nullptr, service_.get());
    page.load();
    for (int row = 0; row < page.table()->rowCount(); ++row)
      if (page.items()[static_cast<std::size_t>(row)].value("current_number", -1) == 0) {
        QCOMPARE(page.table()->item(row, 4)->text(), u"0"_s);
        return;
      }
    // Reached when no record is at 0. Failing here keeps the test from passing without having
    // compared anything.
    QFAIL("no sequence at 0");
  }

  // In the room the workspace has in a 1280 px window (beside the 225 px sidebar) every column of
  // Users, Companies and Document Sequences is in view, the Users "Actions" buttons whole; in the
  // smallest window the rest is reachable by the visible scroll bar.
  void columns_in_view_at_1280_data() {
    // The widths are what remains beside the sidebar: 1280 - 225 = 1055 and 1024 - 225 = 799.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("all_in_view");
    for (const QString &entry : {u"Users"_s, u"Companies"_s, u"Document Numbering"_s}) {
      QTest::addRow("%s at 1280", qPrintable(entry)) << entry << 1280 - 225 << true;
      QTest::addRow("%s at 1024", qPrintable(entry)) << entry << 1024 - 225 << false;
    }
  }
  void columns_in_view_at_1280() {
    QFETCH(QString, entry);
    QFETCH(int, width);
    QFETCH(bool, all_in_view);
    AdministrationDashboard workspace(client_.get());
    workspace.resize(width, 600);
    workspace.show();
    // Column widths are compared with the real viewport width, so the window has to be on screen
    // and laid out before anything is measured.
    QVERIFY(QTest::qWaitForWindowExposed(&workspace));
    workspace.open_named_page(entry);
    auto *page = qobject_cast<ListScreen *>(workspace.stack()->currentWidget());
    QVERIFY(page);
    QTRY_VERIFY(page->table()->rowCount() > 0);
    QCoreApplication::processEvents();
    QTableWidget *table = page->table();
    QHeaderView *header = table->horizontalHeader();
    const int last = table->columnCount() - 1;
    // The right edge of the last column, in header coordinates that ignore scrolling. If it is
    // within the viewport, so are all the columns before it.
    const int right = header->sectionPosition(last) + header->sectionSize(last);
    if (all_in_view) {
      // Retried because the columns may still be adjusting to the viewport when the rows first
      // appear.
      QTRY_VERIFY2(
          right <= table->viewport()->width(),
          qPrintable(QString::number(right) + u" > "_s + QString::number(table->viewport()->width())));
      QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    } else {
      // A narrow window does not force a scroll bar by itself. It is required only where the
      // columns together are wider than the viewport, so a page that still fits passes too.
      int wanted = 0;
      for (int c = 0; c < table->columnCount(); ++c) wanted += header->sectionSize(c);
      if (wanted > table->viewport()->width()) QTRY_VERIFY(table->horizontalScrollBar()->isVisible());
    }
    if (entry == u"Users"_s) {
      // The row's only way to its actions stays whole and in view, scroll bar or not.
      QToolButton *actions = qobject_cast<AdministrationListPage *>(page)->row_actions(0);
      QVERIFY(actions);
      // The column must be at least as wide as the button wants to be, or its caption would be cut
      // off.
      QVERIFY2(header->sectionSize(last) >= actions->sizeHint().width(),
               qPrintable(QString::number(header->sectionSize(last))));
      // sectionViewportPosition() takes the scroll offset into account, unlike sectionPosition()
      // above. Both edges must lie inside the viewport, so the column has to be visible without
      // scrolling, at 799 px as well.
      QVERIFY(header->sectionViewportPosition(last) >= 0);
      QVERIFY(header->sectionViewportPosition(last) + header->sectionSize(last) <=
              table->viewport()->width());
    }
  }

  // Pictures for a person to look at: POS_GRAB_DIR names the folder.
  void grab() {
    // Without the variable the test is skipped, so an ordinary run writes no pictures.
    const QString dir = qEnvironmentVariable("POS_GRAB_DIR");
    if (dir.isEmpty()) QSKIP("POS_GRAB_DIR is not set");
    ThemeManager theme(qApp);
    theme.apply(u"LIGHT"_s, false);
    AdministrationDashboard workspace(client_.get());
    workspace.resize(1280, 760);
    workspace.show();
    workspace.open_named_page(u"Users"_s);
    QCoreApplication::processEvents();
    auto *users = qobject_cast<AdministrationListPage *>(workspace.stack()->currentWidget());
    QToolButton *actions = users->row_actions(2);
    QMenu *menu = actions->menu();
    // The same corner below the button is mapped twice: into the workspace for painting, and to
    // the screen for popup().
    const QPoint at = actions->mapTo(&workspace, QPoint(0, actions->height()));
    menu->popup(actions->mapToGlobal(QPoint(0, actions->height())));
    QCoreApplication::processEvents();
    // grab() renders the workspace and its child widgets. The open menu is a window of its own and
    // would be missing, so it is painted into the picture separately.
    QPixmap shot = workspace.grab();
    {
      // The inner block ends the painter before the picture is saved, since a pixmap should not be
      // used elsewhere while it is being painted on.
      QPainter painter(&shot);
      painter.drawPixmap(at, menu->grab());
    }
    menu->hide();
    QVERIFY(shot.save(QDir(dir).filePath(u"admin-users-actions.png"_s)));

    workspace.open_named_page(u"Companies"_s);
    QCoreApplication::processEvents();
    auto *companies = qobject_cast<AdministrationListPage *>(workspace.stack()->currentWidget());
    companies->table()->selectRow(0);
    companies->edit_selected();
    // edit_selected() hands back no form, so it is looked up among the workspace's descendants;
    // value(0) gives null if there is none.
    CompanyForm *form = workspace.findChildren<CompanyForm *>().value(0);
    QVERIFY(form);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(form->grab().save(QDir(dir).filePath(u"admin-company-form.png"_s)));
    form->close();

    workspace.open_named_page(u"Document Numbering"_s);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(workspace.grab().save(QDir(dir).filePath(u"admin-document-sequences.png"_s)));
  }

  // The table is still empty as no read has run, so no row can be selected. The page must answer
  // with a box instead of opening a record.
  void view_without_selection_asks_for_one() {
    AdministrationListPage page(u"Roles"_s, u"roles"_s, kRoleColumns, service_.get());
    ModalAnswers answers;
    answers.then_accept_box();
    page.view_selected();
    QCOMPARE(answers.seen, QStringList{u"Select a record: Select an authorized record first."_s});
  }
};

// Stands inside the namespace so that the bare class name resolves. The moc include has to follow
// the class and stay outside the namespace, because the generated code names the class with its
// full scope.
POS_TEST_WIDGETS_MAIN(TestAdminListPage)
}  // namespace test_admin_list_page
#include "test_admin_list_page.moc"
