// The access editors against the substitute server: the permission matrix (parts, action order, the
// grid, filtered bulk choices, a whole set saved from several pages, grants it cannot show kept, Save
// held back after a failed read), the menu tree and role menus, and the company, branch and role
// assignments of a user.
#include "api/api_client.h"
#include "services/admin_service.h"
#include "services/lov_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/modal_answers.h"
#include "ui/pages/administration/access_assignment_pages.h"
#include "ui/pages/administration/menu_tree_page.h"
#include "ui/pages/administration/permission_matrix_page.h"
#include "ui/widgets/popup_lov.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <memory>
#include <set>

namespace test_admin_access_pages {

using namespace Qt::StringLiterals;

namespace {

// These must match records of the demo seed: they go into request paths such as
// admin/roles/<reference>/permissions, and the tests expect the grants and assignments seeded for
// them.
const char *kCashierRole = "rd970d3c1c739ae20e6931829";
const char *kAdminUser = "ra268c52c2c3a93f15dfea6f3";
const char *kCashierUser = "radd66c2a2f796790addcf8d1";

// Builds the record a lookup field holds after a choice. Giving it to set_selection is enough to
// make a page read its data, which is why many tests select a role or user and do not call load.
Json pick(const char *key, const char *code) {
  return Json{{"key", key}, {"code", code}, {"display_value", std::string(code) + " \u2014 picked"}};
}

QStringList headers(const QTableWidget *table) {
  QStringList out;
  for (int c = 0; c < table->columnCount(); ++c) out << table->horizontalHeaderItem(c)->text();
  return out;
}

// Asks isHidden because these pages are not shown as windows, where isVisible would be false for
// every button. The names are walked in a fixed order, so the result can be compared as a list
// however the button map is ordered. The map must hold all nine names.
QStringList visible_bulk(const PermissionMatrixPage &page) {
  QStringList out;
  for (const QString &name : {u"all"_s, u"none"_s, u"VIEW"_s, u"CREATE"_s, u"EDIT"_s, u"DELETE"_s, u"PRINT"_s,
                              u"EXPORT"_s, u"APPROVE"_s})
    if (!page.bulk_buttons().value(name)->isHidden()) out << page.bulk_buttons().value(name)->text();
  return out;
}

// Drops order and duplicates, so a test for which a repeated reference matters must also compare
// the size of the list itself. An element that is not a string throws.
std::set<std::string> as_set(const Json &list) {
  std::set<std::string> out;
  for (const Json &v : list) out.insert(v.get<std::string>());
  return out;
}

// The demo seed with the list `key` cut to its first `n` records, or grown to `n` by copies.
Json seed_with(const std::string &key, std::size_t n, const std::function<Json(std::size_t)> &make = {}) {
  Json seed = SandboxFixture::demo_seed();
  Json &list = seed[key];
  if (make) {
    // The made records are added after those the seed already has, so `n` counts the additions and
    // not the final length: 150 made branches beside the tenant's 4 give the 154 rows that
    // two_pages_saved_whole expects.
    for (std::size_t i = 0; i < n; ++i) list.push_back(make(i));
  } else {
    // `n` must not be greater than the length of the list, or the start of the erased range would
    // lie past its end.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(n), list.end());
  }
  return seed;
}

// Looks at column 0 only. Without MatchRecursive just the top-level items would be searched. The
// result is null when no label matches and the first match when several do, so tests that use it
// directly depend on the label being in the seed.
QTreeWidgetItem *find_node(QTreeWidget *tree, const QString &label) {
  const auto found = tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive, 0);
  return found.isEmpty() ? nullptr : found.first();
}

}  // namespace

// Each slot drives one page object against the in-process server, then checks the widgets, the
// requests the server logged and the last body it received. Faults are set on the server before
// the step that should meet them. Steps that open a message box need a ModalAnswers alive
// beforehand, since the box blocks the call until something closes it.
class TestAdminAccessPages : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<AdminService> service_;
  std::unique_ptr<LovService> lov_;

  // The three permissions of the worked example, served as the whole list.
  void serve_example_permissions() {
    // A fault with status 200 is simply a replaced reply, here a bare array instead of a page
    // object. It has to last because tests load more than once. The third record gives its
    // reference as `public_ref`, so both spellings are covered.
    server_->faults().fail(
        "GET", "admin/permissions", 200,
        Json::parse(R"([{"code":"POS.SELL","reference":"p-sell","name":"Sell at the counter"},
                                           {"code":"ADMIN.SETTINGS.VIEW","reference":"p-view"},
                                           {"code":"ADMIN.SETTINGS.EDIT","public_ref":"p-edit"}])"),
        Faults::kAlways);
  }

 private Q_SLOTS:
  // Qt Test runs this before each test function and again for each data row, so changed grants and
  // faults left by one case do not reach the next.
  void init() {
    start();
    make_services(service_, lov_);
  }
  void cleanup() { stop(); }

  // ------------------------------------------------------------ permission matrix

  void permission_parts_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("action");
    // The first piece of a code is the module, the last is the action and whatever lies between is
    // the resource. POS.SESSION.CASH.IN therefore gives POS, SESSION.CASH and IN. With only two
    // pieces nothing lies between, and the module serves as the resource too.
    QTest::newRow("three parts") << R"({"code":"ADMIN.SETTINGS.VIEW"})"_ba << u"ADMIN"_s << u"SETTINGS"_s
                                 << u"VIEW"_s;
    QTest::newRow("two parts") << R"({"code":"POS.SELL"})"_ba << u"POS"_s << u"POS"_s << u"SELL"_s;
    QTest::newRow("underscores") << R"({"code":"DASHBOARD.CASH_MANAGEMENT.VIEW"})"_ba << u"DASHBOARD"_s
                                 << u"CASH_MANAGEMENT"_s << u"VIEW"_s;
    QTest::newRow("four parts") << R"({"code":"POS.SESSION.CASH.IN"})"_ba << u"POS"_s << u"SESSION.CASH"_s
                                << u"IN"_s;
    // With a single piece, all three parts come from it. Module and action are put in upper case
    // while the resource keeps its spelling, which is why the middle value stays "Reports".
    QTest::newRow("no dot") << R"({"code":"Reports"})"_ba << u"REPORTS"_s << u"Reports"_s << u"REPORTS"_s;
    QTest::newRow("named parts win")
        << R"({"code":"X.Y.Z","module":"sales","resource":"sales_return","action":"post"})"_ba << u"SALES"_s
        << u"sales_return"_s << u"POST"_s;
    // A part that is spaces, empty or null counts as not given, and the code decides instead:
    // a.b.c gives A, b and C.
    QTest::newRow("blank parts ignored")
        << R"({"code":"a.b.c","module":" ","resource":"","action":null})"_ba << u"A"_s << u"b"_s << u"C"_s;
  }
  void permission_parts() {
    QFETCH(QByteArray, record);
    QFETCH(QString, module);
    QFETCH(QString, resource);
    QFETCH(QString, action);
    const PermissionParts parts = _permission_parts(Json::parse(record.toStdString()));
    QCOMPARE(parts.module, module);
    QCOMPARE(parts.resource, resource);
    QCOMPARE(parts.action, action);
  }

  // Core actions in their fixed order, then every other action alphabetically.
  void action_order_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("core reordered") << QStringList{u"A.B.APPROVE"_s, u"A.B.VIEW"_s, u"A.B.EDIT"_s}
                                    << QStringList{u"VIEW"_s, u"EDIT"_s, u"APPROVE"_s};
    // CANCEL comes before DELETE in the alphabet but is not a core action, so it follows it. A.ZAP
    // has two pieces and still adds its last one as an action.
    QTest::newRow("others after, sorted")
        << QStringList{u"A.ZAP"_s, u"A.B.POST"_s, u"A.B.DELETE"_s, u"A.B.CANCEL"_s}
        << QStringList{u"DELETE"_s, u"CANCEL"_s, u"POST"_s, u"ZAP"_s};
    QTest::newRow("all core") << QStringList{u"M.R.EXPORT"_s, u"M.R.PRINT"_s,   u"M.R.DELETE"_s,
                                             u"M.R.CREATE"_s, u"M.R.APPROVE"_s, u"M.R.EDIT"_s,
                                             u"M.R.VIEW"_s}
                              << CORE_ACTIONS();
  }
  void action_order() {
    QFETCH(QStringList, codes);
    QFETCH(QStringList, actions);
    Json records = Json::array();
    // The records carry nothing but a code, so the actions have to be derived from it.
    for (const QString &code : codes) records.push_back(Json{{"code", code.toStdString()}});
    QCOMPARE(build_permission_matrix(records).actions, actions);
  }

  // The worked example: columns, rows, boxes, tool tips and the bulk buttons that show.
  void example_grid() {
    serve_example_permissions();
    PermissionMatrixPage page(lov_.get(), service_.get());
    page.load();
    // Only actions that occur in the list get a column. View and Edit are core and come first,
    // Sell follows; Create, Delete and the other core actions are absent because no record uses
    // them.
    QCOMPARE(headers(page.table()),
             (QStringList{u"Module"_s, u"Menu / Resource"_s, u"View"_s, u"Edit"_s, u"Sell"_s}));
    QCOMPARE(page.table()->rowCount(), 2);
    QCOMPARE(page.table()->item(0, 0)->text(), u"ADMIN"_s);
    QCOMPARE(page.table()->item(0, 1)->text(), u"Settings"_s);
    QCOMPARE(page.table()->item(1, 0)->text(), u"POS"_s);
    QCOMPARE(page.table()->item(1, 1)->text(), u"Pos"_s);
    // `cell` gives null where no permission exists for that row and action, which is different
    // from an unchecked box. Code that walks the grid has to test for it.
    QVERIFY(page.cell(0, u"VIEW"_s) && page.cell(0, u"EDIT"_s) && !page.cell(0, u"SELL"_s));
    QVERIFY(page.cell(1, u"SELL"_s) && !page.cell(1, u"VIEW"_s));
    // Table columns count the two text columns first, so View is column 2, Edit 3 and Sell 4. The
    // POS row has no View permission and its place there holds no widget.
    QVERIFY(!page.table()->cellWidget(1, 2));
    // The tool tip is the record's name when it has one and the code otherwise.
    QCOMPARE(page.cell(1, u"SELL"_s)->toolTip(), u"Sell at the counter"_s);
    QCOMPARE(page.cell(0, u"VIEW"_s)->toolTip(), u"ADMIN.SETTINGS.VIEW"_s);
    // A bulk button shows only when its action has a column. Sell has a column but no button,
    // because buttons exist for the core actions alone.
    QCOMPARE(visible_bulk(page), (QStringList{u"Select All Filtered"_s, u"Clear All Filtered"_s,
                                              u"Select View"_s, u"Select Edit"_s}));
    // No role yet: every box unchecked, and the module list offers both modules.
    QVERIFY(!page.cell(0, u"VIEW"_s)->isChecked());
    // Two modules and one leading entry that is not a module make three, so the modules start at
    // index 1.
    QCOMPARE(page.module()->count(), 3);
    QCOMPARE(page.module()->itemText(1), u"ADMIN"_s);
  }

  // Bulk choices touch the rows the filter shows, and an action button only ever checks.
  void bulk_acts_on_visible_rows() {
    serve_example_permissions();
    PermissionMatrixPage page(lov_.get(), service_.get());
    page.load();
    // The spaces around the text and the lower case must both be ignored for the ADMIN row to
    // stay.
    page.search()->setText(u"  settings "_s);
    QVERIFY(!page.table()->isRowHidden(0));
    QVERIFY(page.table()->isRowHidden(1));
    page.bulk_buttons().value(u"VIEW"_s)->click();
    QVERIFY(page.cell(0, u"VIEW"_s)->isChecked());
    QVERIFY(!page.cell(0, u"EDIT"_s)->isChecked());
    QVERIFY(!page.cell(1, u"SELL"_s)->isChecked());
    page.search()->clear();
    // The search is empty again, so both rows are in reach and every box becomes checked. The
    // steps below start from that full state.
    page.bulk(u"all"_s);
    QVERIFY(page.cell(1, u"SELL"_s)->isChecked() && page.cell(0, u"EDIT"_s)->isChecked());
    page.module()->setCurrentText(u"POS"_s);
    QVERIFY(page.table()->isRowHidden(0));
    // Only the POS row is visible, so its Sell box is cleared while the boxes of the hidden ADMIN
    // row keep their checks.
    page.bulk(u"none"_s);
    QVERIFY(!page.cell(1, u"SELL"_s)->isChecked());
    QVERIFY(page.cell(0, u"VIEW"_s)->isChecked());
    page.bulk(u"VIEW"_s);  // clears nothing
    QVERIFY(page.cell(0, u"EDIT"_s)->isChecked());
    // A reload keeps the module while it is offered, and the search text.
    page.search()->setText(u"pos"_s);
    page.load();
    QCOMPARE(page.module()->currentText(), u"POS"_s);
    QCOMPARE(page.search()->text(), u"pos"_s);
    QVERIFY(page.table()->isRowHidden(0));
  }

  // A record naming its parts is placed by them; a record with neither reference has an unchecked box
  // and is never sent.
  void named_parts_and_missing_reference() {
    // This reply has the paged form, with `items` and totals. The first record is placed by its
    // named parts and the second by its code, yet both mean SALES and sales_return, so they must
    // share one row.
    server_->faults().fail(
        "GET", "admin/permissions", 200,
        Json::parse(R"({"items":[{"code":"IGNORED","module":"SALES","resource":"sales_return",
                                            "action":"POST","reference":"p-post"},
                                           {"code":"SALES.sales_return.VIEW"}],"total_pages":1,"total_records":2})"),
        Faults::kAlways);
    PermissionMatrixPage page(lov_.get(), service_.get());
    page.load();
    QCOMPARE(headers(page.table()), (QStringList{u"Module"_s, u"Menu / Resource"_s, u"View"_s, u"Post"_s}));
    QCOMPARE(page.table()->rowCount(), 1);
    // The label is made from the resource: underscores become spaces and each word gets a capital.
    QCOMPARE(page.table()->item(0, 1)->text(), u"Sales Return"_s);
    page.bulk(u"all"_s);
    QCOMPARE(page.checked_references(), QStringList{u"p-post"_s});
  }

  // The list arrives in three pages of 20; Save sends the checked boxes of all three as one set.
  void three_pages_saved_as_one_set() {
    Json seed = seed_with("admin/permissions", 60);
    std::set<std::string> shown;
    for (const Json &p : seed["admin/permissions"]) shown.insert(p["reference"].get<std::string>());
    // Each role's grants are cut to the 60 permissions that remain. A grant outside the list would
    // be kept by the page and sent back as well, and the saved set would then hold more than the
    // boxes shown.
    for (Json &grant : seed["admin/role-permissions"]) {
      Json kept = Json::array();
      for (const Json &r : grant["references"])
        if (shown.count(r.get<std::string>())) kept.push_back(r);
      grant["references"] = kept;
    }
    start(std::make_unique<SandboxFixture>(seed));
    PermissionMatrixPage page(lov_.get(), service_.get());
    page.role()->set_selection(pick(kCashierRole, "CASHIER"));
    // The selection alone read the list, and three requests show that it was read once: 60 records
    // at 20 a page. A load call before this line would raise the count.
    QCOMPARE(server_->requests().matching("GET", "admin/permissions").size(), std::size_t(3));
    int boxes = 0;
    // Adds up the boxes over every row and action, skipping the empty places, so 60 means that no
    // permission was lost or put on top of another between pages.
    for (int row = 0; row < page.table()->rowCount(); ++row)
      for (const QString &action : page.actions()) boxes += page.cell(row, action) ? 1 : 0;
    QCOMPARE(boxes, 60);
    page.bulk(u"all"_s);
    QVERIFY(page.save_button()->isEnabled());
    // Has to exist before the click. Saving ends in a modal box, and the click does not return
    // until the timer of this object has closed it.
    ModalAnswers answers;
    answers.then_accept_box();
    page.save_button()->click();
    QCOMPARE(answers.seen,
             QStringList{u"Permissions saved: Role permissions were updated through the cloud API."_s});
    const Json body = last_body("POST", std::string("admin/roles/") + kCashierRole + "/permissions");
    // The size is checked beside the set because a set hides duplicates: 60 entries with one
    // repeated would otherwise be noticed only through the missing one.
    QCOMPARE(body["references"].size(), std::size_t(60));
    QCOMPARE(as_set(body["references"]), shown);
  }

  // Grants of permissions the list does not hold go back unchanged; only shown boxes change the set.
  void grants_without_a_row_are_kept() {
    const Json all = SandboxFixture::demo_seed()["admin/permissions"];
    Json first = Json::array();
    // Only 30 permissions are offered, while the role's stored grants stay as seeded. Those among
    // the rest of the list have no box on the page.
    for (std::size_t i = 0; i < 30; ++i) first.push_back(all[i]);
    server_->faults().fail("GET", "admin/permissions", 200, first, Faults::kAlways);
    const std::string grant_path = std::string("admin/roles/") + kCashierRole + "/permissions";
    // Reads the stored grant straight from the server under its own sign-in, before the page saves
    // anything, so the expected set does not depend on the page.
    const Json before = server_->send("GET", grant_path, Json(), server_->sign_in(demo::admin).access_token)
                            .json()["references"];
    PermissionMatrixPage page(lov_.get(), service_.get());
    page.role()->set_selection(pick(kCashierRole, "CASHIER"));
    ModalAnswers answers;
    answers.then_accept_box().then_accept_box();
    // Nothing was touched, so this save must send exactly the stored set, made of the checked
    // boxes and the grants that have none.
    page.save();
    QCOMPARE(as_set(last_body("POST", grant_path)["references"]), as_set(before));
    // Clearing every shown box strips only the shown grants.
    page.bulk(u"none"_s);
    page.save();
    // The expected set is the stored one without the offered permissions. If the role held a, b
    // and z and only a and b had boxes, clearing them would leave z.
    std::set<std::string> expected = as_set(before);
    for (const Json &p : first) expected.erase(p["reference"].get<std::string>());
    // Makes sure the role held at least one offered grant. If it held none, clearing the boxes
    // would change nothing and the comparison below would prove little.
    QVERIFY(expected.size() < before.size());
    QCOMPARE(as_set(last_body("POST", grant_path)["references"]), expected);
    QCOMPARE(answers.pending(), 0);
  }

  // A failed read of the grant (or of any list page) empties the grid and keeps Save disabled, so no
  // empty set can be sent.
  void failed_read_keeps_save_disabled_data() {
    QTest::addColumn<QString>("route");
    // Routes are patterns, so the fault answers for whichever role is asked. The two rows break
    // the read at its two sources: the role's grant and the permission list.
    QTest::newRow("grant") << u"admin/roles/.*/permissions"_s;
    QTest::newRow("a list page") << u"admin/permissions"_s;
  }
  void failed_read_keeps_save_disabled() {
    QFETCH(QString, route);
    PermissionMatrixPage page(lov_.get(), service_.get());
    page.load();
    QVERIFY(page.table()->rowCount() > 0);
    QVERIFY(page.save_button()->isEnabled());
    // Set only after a good load, so the page starts with a filled grid and an enabled Save
    // button, and the failure has to take both away. The fault is used up by one request, which
    // lets the refresh further down succeed.
    server_->faults().fail("GET", route.toStdString(), 503, Json{{"detail", "Grant store offline"}});
    ModalAnswers answers;
    answers.then_accept_box();
    page.role()->set_selection(pick(kCashierRole, "CASHIER"));
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY2(answers.seen.first().startsWith(u"Permissions unavailable: "_s),
             qPrintable(answers.seen.first()));
    QCOMPARE(page.table()->rowCount(), 0);
    QVERIFY(!page.save_button()->isEnabled());
    // Refresh that succeeds brings Save back.
    page.refresh_button()->click();
    QVERIFY(page.table()->rowCount() > 0);
    QVERIFY(page.save_button()->isEnabled());
    QVERIFY(server_->requests().matching("POST", "admin/roles/.*/permissions").empty());
  }

  // The page loads its grid without a role, so saving can be reached with no target. The missing
  // role has to be caught before a request is made, and the user is told in a box.
  void save_without_role_sends_nothing() {
    PermissionMatrixPage page(lov_.get(), service_.get());
    page.load();
    ModalAnswers answers;
    answers.then_accept_box();
    page.save();
    QCOMPARE(answers.seen, QStringList{u"Select a role: Select a role before saving permissions."_s});
    QVERIFY(server_->requests().matching("POST", "admin/roles/.*").empty());
  }

  // A refused save leaves the page as it was, with the choices still checked and Save enabled, so
  // the user can try again without repeating them. The box shows the server's own detail text.
  void failed_save_keeps_the_boxes() {
    PermissionMatrixPage page(lov_.get(), service_.get());
    page.role()->set_selection(pick(kCashierRole, "CASHIER"));
    page.bulk(u"all"_s);
    server_->faults().fail("POST", "admin/roles/.*/permissions", 409,
                           Json{{"detail", "Role changed meanwhile."}});
    ModalAnswers answers;
    answers.then_accept_box();
    page.save();
    QCOMPARE(answers.seen, QStringList{u"Save failed: Role changed meanwhile."_s});
    // Row 0 need not have a permission for the first action, so a missing box is accepted and an
    // existing one must still be checked.
    QVERIFY(page.cell(0, page.actions().first()) == nullptr ||
            page.cell(0, page.actions().first())->isChecked());
    QVERIFY(page.save_button()->isEnabled());
  }

  // ------------------------------------------------------------ menus

  // Every page of menus is read; a child listed before its parent hangs under it, a record whose
  // parent is not listed is at the top; the cell texts.
  void menu_tree() {
    MenuTreePage page(service_.get());
    page.load();
    // The 40 menus need two requests, and the count on the next line shows that both pages were
    // joined before the tree was built.
    QCOMPARE(server_->requests().matching("GET", "admin/menus").size(), std::size_t(2));
    QCOMPARE(static_cast<int>(page.items().size()), 40);
    QTreeWidget *tree = page.tree();
    QCOMPARE(tree->topLevelItemCount(), 9);
    // Its parent is not in the list, so it has to appear at the top level; dropping it would hide
    // a record. Column 3 stays blank for it, where Main POS Checkout shows 10.
    QTreeWidgetItem *orphan = find_node(tree, u"Loyalty (retired)"_s);
    QVERIFY(orphan && !orphan->parent());
    QCOMPARE(orphan->text(4), u"No"_s);
    QCOMPARE(orphan->text(3), QString());
    QTreeWidgetItem *sales = find_node(tree, u"Sales"_s);
    QTreeWidgetItem *pos = find_node(tree, u"Main POS Checkout"_s);
    QVERIFY(sales && pos);
    QCOMPARE(pos->parent(), sales);  // listed before its parent
    QCOMPARE(sales->childCount(), 5);
    QCOMPARE(pos->text(1), u"MNU-SALES-MAIN_POS_CHECKOUT"_s);
    QCOMPARE(pos->text(2), u"sales.pos"_s);
    QCOMPARE(pos->text(3), u"10"_s);
    QCOMPARE(pos->text(4), u"Yes"_s);
    QCOMPARE(pos->text(5), u"ACTIVE"_s);
    QCOMPARE(find_node(tree, u"Petty Cash"_s)->text(4), u"No"_s);  // visible absent
    QVERIFY(pos->isExpanded() || sales->isExpanded());
  }

  // The expected list holds, for each record, the index of its parent or -1 for the top. In "child
  // first" record 0 names p, which is record 1, so the result is 1 and -1.
  void menu_parents_data() {
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<QList<int>>("parents");
    QTest::newRow("child first") << R"([{"reference":"c","parent_reference":"p"},{"reference":"p"}])"_ba
                                 << QList<int>{1, -1};
    QTest::newRow("unknown parent") << R"([{"reference":"a","parent_reference":"gone"}])"_ba
                                    << QList<int>{-1};
    // A record that names itself, or two that name each other, must become top-level. Otherwise no
    // path from the top would lead to them and they would be missing from the tree.
    QTest::newRow("self") << R"([{"reference":"a","parent_reference":"a"}])"_ba << QList<int>{-1};
    QTest::newRow("loop")
        << R"([{"reference":"a","parent_reference":"b"},{"reference":"b","parent_reference":"a"}])"_ba
        << QList<int>{-1, -1};
  }
  void menu_parents() {
    QFETCH(QByteArray, records);
    QFETCH(QList<int>, parents);
    // The leading :: is needed because this slot has the same name as the function under test and
    // would hide it inside the class.
    const std::vector<int> got = ::menu_parents(Json::parse(records.toStdString()));
    QCOMPARE(QList<int>(got.begin(), got.end()), parents);
  }

  // The tree from the last good read stays, all 9 top-level items of it. The role menu page does
  // the opposite and empties its tree on a failure.
  void menu_failure_keeps_the_tree() {
    MenuTreePage page(service_.get());
    page.load();
    server_->faults().fail("GET", "admin/menus", 400, Json{{"detail", "Menu service down"}});
    ModalAnswers answers;
    answers.then_accept_box();
    page.load();
    QCOMPARE(answers.seen, QStringList{u"Menus unavailable: Menu service down"_s});
    QCOMPARE(page.tree()->topLevelItemCount(), 9);
  }

  // Yes for the role's menus, No for the rest (a parent of an available child included); emptied when
  // the role's menus cannot be read.
  void role_menus() {
    // Loading without a role shows nothing and sends nothing; the menus are read once a role is
    // chosen.
    RoleMenuPage page(lov_.get(), service_.get());
    page.load();
    QCOMPARE(page.tree()->topLevelItemCount(), 0);
    QVERIFY(server_->requests().matching("GET", "admin/menus").empty());
    page.role()->set_selection(pick(kCashierRole, "CASHIER"));
    QCOMPARE(page.tree()->headerItem()->text(6), u"Available to Role"_s);
    // Shown at a workspace's width, the labels read whole beside the wide codes and route keys.
    page.resize(860, 600);
    page.show();
    // The widths and positions measured below depend on the layout, which is settled only when the
    // window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QFontMetrics metrics(page.tree()->font());
    for (QTreeWidgetItem *node : page._walk()) {
      // Starts at 1 because a top-level item is indented by one step too. A label two levels
      // further down needs its text width plus three indentations.
      int depth = 1;
      for (QTreeWidgetItem *up = node->parent(); up; up = up->parent()) ++depth;
      QVERIFY2(page.tree()->columnWidth(0) >=
                   metrics.horizontalAdvance(node->text(0)) + depth * page.tree()->indentation(),
               qPrintable(node->text(0)));
    }
    // What the role's grants give it: the counter and the restaurant through "POS.SELL", a parent
    // through its child; not the settings-gated setup or the administration.
    for (const QString &label :
         {u"Main POS Checkout"_s, u"Sales"_s, u"Customers"_s, u"Table Hall"_s, u"Kitchen Screen"_s})
      QCOMPARE(find_node(page.tree(), label)->text(6), u"Yes"_s);
    for (const QString &label : {u"Companies"_s, u"Restaurant Setup"_s, u"Suppliers"_s})
      QCOMPARE(find_node(page.tree(), label)->text(6), u"No"_s);
    // The column that matters stays in view beside the wide codes and route keys.
    QHeaderView *header = page.tree()->header();
    // The left edge of column 6 plus the width of its heading must fall inside the viewport, so
    // the answer can be read without scrolling sideways.
    QVERIFY(header->sectionViewportPosition(6) + metrics.horizontalAdvance(u"Available to Role"_s) <=
            page.tree()->viewport()->width());
    QCOMPARE(static_cast<int>(page._walk().size()), 40);
    server_->faults().fail("GET", "admin/roles/.*/menus", 400, Json{{"detail", "No grants"}});
    ModalAnswers answers;
    answers.then_accept_box();
    page.load();
    QCOMPARE(answers.seen, QStringList{u"Role menus unavailable: No grants"_s});
    QCOMPARE(page.tree()->topLevelItemCount(), 0);
  }

  // ------------------------------------------------------------ companies and branches

  // Checking a default ticks its access and clears the other defaults; the body holds the checked rows.
  void default_and_access() {
    // The last two arguments name the routes: targets come from admin/branches, while the user's
    // assignments are read from and written to admin/user-branches followed by the user's
    // reference.
    DualAssignmentPage page(lov_.get(), service_.get(), u"User Branch Access"_s, u"branches"_s,
                            u"user-branches"_s);
    page.load();
    QCOMPARE(page.table()->rowCount(), 0);
    // With no user there is nothing to assign to, so Save stays disabled here. The permission
    // matrix differs: its Save is enabled after a load without a role.
    QVERIFY(!page.save_button()->isEnabled());
    page.user()->set_selection(pick(kCashierUser, "cashier"));
    QCOMPARE(headers(page.table()),
             (QStringList{u"Company"_s, u"Branch"_s, u"Access"_s, u"Default Branch"_s}));
    QCOMPARE(page.table()->rowCount(), 4);  // the tenant's branches
    // The rows are found by branch name, so the test does not depend on the order in which the
    // server lists them.
    int main_row = -1, north_row = -1;
    for (int row = 0; row < 4; ++row) {
      const QString branch = page.table()->item(row, 1)->text();
      if (branch == u"Main Store"_s) main_row = row;
      if (branch == u"North Nazimabad"_s) north_row = row;
    }
    QVERIFY(main_row >= 0 && north_row >= 0);
    QVERIFY(page.access_box(main_row)->isChecked() && page.default_box(main_row)->isChecked());
    QVERIFY(!page.access_box(north_row)->isChecked());
    // One check has two effects: North Nazimabad gains access, because a default without access
    // makes no sense, and Main Store loses its default, because at most one may be set.
    page.default_box(north_row)->setChecked(true);
    QVERIFY(page.access_box(north_row)->isChecked());
    QVERIFY(!page.default_box(main_row)->isChecked());
    // Clearing access leaves the default box alone; such a row is not sent.
    page.access_box(north_row)->setChecked(false);
    QVERIFY(page.default_box(north_row)->isChecked());
    // Only Main Store has access now, and its default was cleared above, so the body holds one
    // entry with no default although the North Nazimabad default box is still checked.
    Json body = page.assignments();
    QCOMPARE(body.size(), std::size_t(1));
    QCOMPARE(body[0]["is_default"], Json(false));
    // With access back, the default box that stayed checked counts again: two assignments, exactly
    // one of them the default.
    page.access_box(north_row)->setChecked(true);
    ModalAnswers answers;
    answers.then_accept_box();
    page.save_button()->click();
    QCOMPARE(answers.seen, QStringList{u"Assignments saved: 2 assignment(s) saved through the cloud API."_s});
    body = last_body("PUT", std::string("admin/user-branches/") + kCashierUser);
    QCOMPARE(body["assignments"].size(), std::size_t(2));
    int defaults = 0;
    for (const Json &a : body["assignments"]) {
      // The body names the target `target_ref`, while the server's stored records use
      // `target_reference`. Sending the stored name would not match what the page is expected to
      // write.
      QVERIFY(a.contains("target_ref") && !a.contains("target_reference"));
      defaults += a["is_default"].get<bool>() ? 1 : 0;
    }
    QCOMPARE(defaults, 1);
  }

  // Company column texts and the branch company fallback.
  void row_texts() {
    // Record b1 has an empty name and an empty company name, so its code and its company code must
    // appear instead. Record b2 has both and shows them as they are.
    server_->faults().fail(
        "GET", "admin/branches", 200,
        Json::parse(
            R"([{"reference":"b1","name":"","code":"KHI-2","company_name":"","company_code":"DEMO-CO"},
                                           {"reference":"b2","name":"Clifton","company_name":"Demo Retail"}])"),
        Faults::kAlways);
    DualAssignmentPage branches(lov_.get(), service_.get(), u"User Branch Access"_s, u"branches"_s,
                                u"user-branches"_s);
    branches.user()->set_selection(pick(kCashierUser, "cashier"));
    QCOMPARE(branches.table()->item(0, 0)->text(), u"DEMO-CO"_s);
    QCOMPARE(branches.table()->item(0, 1)->text(), u"KHI-2"_s);
    QCOMPARE(branches.table()->item(1, 0)->text(), u"Demo Retail"_s);
    DualAssignmentPage companies(lov_.get(), service_.get(), u"User Company Access"_s, u"companies"_s,
                                 u"user-companies"_s);
    companies.user()->set_selection(pick(kAdminUser, "admin"));
    // The company page has a status column at the end, which the branch page lacks, and the access
    // column moves from index 2 to 1. Tests reach the boxes by row through access_box, not by
    // column.
    QCOMPARE(headers(companies.table()),
             (QStringList{u"Company"_s, u"Access"_s, u"Default Company"_s, u"Status"_s}));
    QCOMPARE(companies.table()->rowCount(), 2);
    QCOMPARE(companies.table()->item(0, 3)->text(), u"ACTIVE"_s);
    QVERIFY(companies.access_box(0)->isChecked() && companies.access_box(1)->isChecked());
  }

  // A target list in two pages of 100 shows in one table and is saved whole; an assignment whose
  // target the list lacks goes back unchanged.
  void two_pages_saved_whole() {
    Json seed = seed_with("admin/branches", 150, [](std::size_t i) {
      // Padding to three digits turns index 0 into 001 and index 149 into 150, so references such
      // as rbr001 all have the same length.
      const std::string n = QString::number(i + 1).rightJustified(3, u'0').toStdString();
      return Json{{"reference", "rbr" + n},
                  {"tenant_code", "DEMO"},
                  {"code", "BR-" + n},
                  {"name", "Kiosk " + n},
                  {"company_name", "Demo Retail (Pvt) Ltd"},
                  {"company_code", "DEMO-CO"},
                  {"status", "ACTIVE"}};
    });
    // Gives the user the last of the made branches. Its row is known only after the second page
    // has been read, so a page that stopped at the first would not show it checked.
    seed["admin/user-branches"].push_back(Json{{"tenant_code", "DEMO"},
                                               {"user_reference", kCashierUser},
                                               {"target_reference", "rbr150"},
                                               {"is_default", false}});
    start(std::make_unique<SandboxFixture>(seed));
    DualAssignmentPage page(lov_.get(), service_.get(), u"User Branch Access"_s, u"branches"_s,
                            u"user-branches"_s);
    page.user()->set_selection(pick(kCashierUser, "cashier"));
    QCOMPARE(server_->requests().matching("GET", "admin/branches").size(), std::size_t(2));
    QCOMPARE(page.table()->rowCount(), 154);
    int checked = 0;
    for (int row = 0; row < page.table()->rowCount(); ++row)
      checked += page.access_box(row)->isChecked() ? 1 : 0;
    QCOMPARE(checked, 2);  // main store and kiosk 150, which is on the second page
    ModalAnswers answers;
    answers.then_accept_box();
    page.assign();
    const Json body = last_body("PUT", std::string("admin/user-branches/") + kCashierUser);
    // Main Store and the late kiosk are both sent. The PUT carries the user's whole set, so
    // leaving one out would take that access away.
    QCOMPARE(body["assignments"].size(), std::size_t(2));
  }

  // The user has two companies but the list offers one. The entry without a row is added after the
  // visible rows in the body, with its default flag as stored.
  void unlisted_target_kept() {
    server_->faults().fail(
        "GET", "admin/companies", 200,
        Json::parse(
            R"([{"reference":"r8f92c19e6b3d111f00025f37","name":"Demo Trading Co","status":"ACTIVE"}])"),
        Faults::kAlways);
    DualAssignmentPage page(lov_.get(), service_.get(), u"User Company Access"_s, u"companies"_s,
                            u"user-companies"_s);
    page.user()->set_selection(pick(kAdminUser, "admin"));
    QCOMPARE(page.table()->rowCount(), 1);
    Json body = page.assignments();
    QCOMPARE(body.size(), std::size_t(2));
    QCOMPARE(body[1]["target_ref"], Json("r64c5d69e034d2c3315aad32b"));
    QCOMPARE(body[1]["is_default"], Json(true));
    // A default chosen here replaces the unseen one, so the set never holds two.
    page.default_box(0)->setChecked(true);
    body = page.assignments();
    QCOMPARE(body[0]["is_default"], Json(true));
    QCOMPARE(body[1]["is_default"], Json(false));
  }

  // The two failures are treated differently. A failed read empties the table and disables Save,
  // so a partial set cannot be sent; a refused write keeps the checked boxes for another try. One
  // answer is queued for each box, in the order they open.
  void access_failures() {
    DualAssignmentPage page(lov_.get(), service_.get(), u"User Company Access"_s, u"companies"_s,
                            u"user-companies"_s);
    page.user()->set_selection(pick(kAdminUser, "admin"));
    QVERIFY(page.save_button()->isEnabled());
    server_->faults().fail("GET", "admin/user-companies/.*", 400, Json{{"detail", "Assignments offline"}});
    ModalAnswers answers;
    answers.then_accept_box().then_accept_box();
    page.load();
    QCOMPARE(page.table()->rowCount(), 0);
    QVERIFY(!page.save_button()->isEnabled());
    // The read fault was used up by the load above, so this one succeeds and gives the save
    // something to send.
    page.load();
    server_->faults().fail("PUT", "admin/user-companies/.*", 422,
                           Json{{"detail", "Choose at most one default."}});
    page.assign();
    QCOMPARE(answers.seen, (QStringList{u"Access unavailable: Assignments offline"_s,
                                        u"Assignment failed: Choose at most one default."_s}));
    QVERIFY(page.access_box(0)->isChecked());
  }

  // ------------------------------------------------------------ roles

  void user_roles() {
    // This page reports loading and saving on its message line and not in a box, so no
    // ModalAnswers is needed around the save below.
    UserRoleAssignmentPage page(lov_.get(), service_.get());
    QCOMPARE(page.message()->text(), u"Select a user to load role assignments."_s);
    page.user()->set_selection(pick(kAdminUser, "admin"));
    QCOMPARE(headers(page.table()), (QStringList{u"Role"_s, u"Assigned"_s, u"Status"_s}));
    QCOMPARE(page.table()->rowCount(), 4);
    QCOMPARE(page.message()->text(), u"2 role(s) assigned."_s);
    int manager = -1;
    for (int row = 0; row < 4; ++row)
      if (page.table()->item(row, 0)->text() == u"Store manager (MANAGER)"_s) manager = row;
    QVERIFY(manager >= 0);
    QVERIFY(page.assigned_box(manager)->isChecked());
    QCOMPARE(page.table()->item(manager, 2)->text(), u"ACTIVE"_s);  // empty assignment status: the role's
    page.assigned_box(manager)->setChecked(false);
    page.save_button()->click();
    // The count follows the saved set: two roles were assigned and the manager's was unchecked.
    // The body is a plain list of references, without the default flags of the company and branch
    // pages.
    QCOMPARE(page.message()->text(), u"1 role(s) assigned."_s);
    QCOMPARE(last_body("PUT", std::string("admin/user-roles/") + kAdminUser)["references"],
             Json::array({"r629f2d19a00f5cbfef7145b9"}));
  }

  // A role the list lacks counts and is sent back; a failed read is logged and shown on the line.
  void unlisted_role_kept_and_failure_line() {
    // Offers only the manager role, while the user holds a second one that gets no row. The
    // message must still say 2, and the save must send both references.
    server_->faults().fail(
        "GET", "admin/roles", 200,
        Json::parse(
            R"([{"reference":"rd4216d35329fcaaa7b221bb9","name":"Store manager","code":"MANAGER","status":"ACTIVE"}])"),
        Faults::kAlways);
    UserRoleAssignmentPage page(lov_.get(), service_.get());
    page.user()->set_selection(pick(kAdminUser, "admin"));
    QCOMPARE(page.table()->rowCount(), 1);
    QCOMPARE(page.message()->text(), u"2 role(s) assigned."_s);
    page.assign();
    QCOMPARE(as_set(last_body("PUT", std::string("admin/user-roles/") + kAdminUser)["references"]),
             (std::set<std::string>{"rd4216d35329fcaaa7b221bb9", "r629f2d19a00f5cbfef7145b9"}));
    QCOMPARE(page.message()->text(), u"2 role(s) assigned."_s);
    // The line shows a fixed sentence and nothing from the server. The table is emptied and Save
    // disabled, so a set that was not read cannot be written back.
    server_->faults().fail("GET", "admin/user-roles/.*", 500);
    page.load();
    QCOMPARE(page.message()->text(),
             u"Role assignments are temporarily unavailable. Refresh and try again."_s);
    QCOMPARE(page.table()->rowCount(), 0);
    QVERIFY(!page.save_button()->isEnabled());
  }

  // Neither page has loaded or has a user. Each must open its own box and return without a
  // request; the pattern matches every PUT, so one from either page would be found.
  void no_user_sends_nothing() {
    UserRoleAssignmentPage roles(lov_.get(), service_.get());
    DualAssignmentPage companies(lov_.get(), service_.get());
    ModalAnswers answers;
    answers.then_accept_box().then_accept_box();
    roles.assign();
    companies.assign();
    QCOMPARE(answers.seen, (QStringList{u"Select a user: Select a user before saving role assignments."_s,
                                        u"Select a user: Select a user before saving assignments."_s}));
    QVERIFY(server_->requests().matching("PUT", ".*").empty());
  }
};

POS_TEST_WIDGETS_MAIN(TestAdminAccessPages)
}  // namespace test_admin_access_pages
#include "test_admin_access_pages.moc"
