// The catalog workspace and its list screen against the substitute server: which screens a user is
// offered, the buttons a record's status shows, rows that keep their record after sorting, paging past
// the end, the opening-stock life cycle and a full export.
#include "api/api_client.h"
#include "modal_answers.h"
#include "services/catalog_service.h"
#include "services/lov_service.h"
#include "support/import_files.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "support/toolbar_buttons.h"
#include "ui/dialogs/spreadsheet_import_dialog.h"
#include "ui/pages/catalog/attribute_details_dialog.h"
#include "ui/pages/catalog/catalog_entity_page.h"
#include "ui/pages/catalog/catalog_inventory_page.h"
#include "ui/pages/catalog/catalog_master_dialog.h"
#include "ui/pages/catalog/opening_stock_form.h"
#include "ui/themes/theme_manager.h"

#include <QApplication>

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace test_catalog_pages {

using namespace Qt::StringLiterals;

namespace {

// Looks a screen up by exact title, so tests name a screen the way the user sees it and take its
// path, icon and columns from the same entry the application uses.
const catalog::ScreenSpec &spec_of(const QString &title) {
  for (const auto &spec : catalog::SCREEN_SPECS)
    if (spec.title == title) return spec;
  qFatal("no screen");
}

// Answers both kinds of confirmation: one with a reason box gets the text, and one without simply
// gets OK. A button box that is found must have an Ok button, because the result of button() is
// used unchecked.
void type_reason_and_ok(QWidget *dialog, const QString &reason) {
  if (auto *edit = dialog->findChild<QPlainTextEdit *>()) edit->setPlainText(reason);
  if (auto *box = dialog->findChild<QDialogButtonBox *>()) box->button(QDialogButtonBox::Ok)->click();
}

// Collects the shown actions in a fixed order, first the record buttons and then the workflow
// steps, so expected lists must be written in this order. isHidden() is used because it also works
// on a page that was never shown.
QStringList visible_buttons(const CatalogEntityPage &page) {
  QStringList shown;
  for (const QString &label : {u"Edit"_s, u"Activate"_s, u"Deactivate"_s})
    if (!test_support::toolbar_button(page, label)->isHidden()) shown << label;
  // Screens other than Opening Stock may have no workflow buttons, so the key is checked before
  // the pointer is used.
  for (const QString &action : {u"submit"_s, u"approve"_s, u"reject"_s, u"post"_s, u"cancel"_s})
    if (page.workflow_buttons().contains(action) && !page.workflow_buttons()[action]->isHidden())
      shown << action;
  return shown;
}

// Returns the first row whose cell text matches exactly, or -1. Each cell searched must hold an
// item, as item() gives null for an empty cell.
int row_of(const CatalogEntityPage &page, int column, const QString &text) {
  for (int row = 0; row < page.table()->rowCount(); ++row)
    if (page.table()->item(row, column)->text() == text) return row;
  return -1;
}

}  // namespace

// The services, server_ and client_ outlive the pages built in the tests, which hold raw pointers
// to them. Pages are locals of each test, so they are gone before cleanup() runs.
class TestCatalogPages : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<CatalogService> catalog_;
  std::unique_ptr<InventoryService> inventory_;
  std::unique_ptr<LovService> lov_;

  // Builds the list page with the service that matches its path and loads its first page. The grid
  // is ready on return, so callers select rows at once. The page is not shown; tests that measure
  // positions must call show() themselves.
  std::unique_ptr<CatalogEntityPage> screen(const QString &title) {
    const auto &spec = spec_of(title);
    CatalogService *service = spec.path.startsWith(u"inventory/"_s) ? inventory_.get() : catalog_.get();
    auto page = std::make_unique<CatalogEntityPage>(spec.title, spec.path, spec.icon, spec.columns, service,
                                                    lov_.get());
    page->load();
    return page;
  }
  // Replaces the records of a store list with these statuses, in order.
  void seed_statuses(const std::string &key, const QStringList &statuses) {
    // The nth status gets reference rsn, code Cn, document number OS-n and n lines, so every field
    // tells which record a row holds. Three records therefore sum to 1 + 2 + 3 = 6 lines.
    server_->store().write([&](Json &doc) {
      Json list = Json::array();
      int n = 0;
      for (const QString &status : statuses) {
        ++n;
        list.push_back(Json{{"reference", std::string("rs").append(std::to_string(n))},
                            {"tenant_code", "DEMO"},
                            {"code", std::string("C").append(std::to_string(n))},
                            {"document_number", std::string("OS-").append(std::to_string(n))},
                            {"name", std::string("Record ").append(std::to_string(n))},
                            {"line_count", n},
                            {"status", status.toStdString()}});
      }
      // Assigns the whole list, so the demo records under this key are gone and row 0 is the first
      // seeded record.
      doc[key] = list;
    });
  }

 private Q_SLOTS:
  // Runs before every data row as well, so permissions, faults and seeded records are set up again
  // by each test that needs them.
  void init() {
    start();
    make_services(catalog_, inventory_, lov_);
  }
  void cleanup() { stop(); }

  void screen_filter_data() {
    QTest::addColumn<bool>("simple");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("simple") << true << QStringList() << QStringList{u"Products"_s};
    QStringList all;
    // The expected titles come from the screen table, so a new screen is covered without a change
    // here.
    for (const auto &spec : catalog::SCREEN_SPECS) all << spec.title;
    QTest::newRow("advanced, no codes: every screen") << false << QStringList() << all;
    // The codes are listed in a different order from the titles: buttons follow the screen order
    // and not the order of the permissions. SALES.VIEW belongs to no catalog screen and adds
    // nothing.
    QTest::newRow("advanced, three codes")
        << false
        << QStringList{u"INVENTORY.STOCK.VIEW"_s, u"CATALOG.PRODUCT.VIEW"_s, u"CATALOG.DASHBOARD.VIEW"_s,
                       u"SALES.VIEW"_s}
        << QStringList{u"Catalog Dashboard"_s, u"Products"_s, u"Stock Balance"_s};
  }
  void screen_filter() {
    QFETCH(bool, simple);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, titles);
    // Permissions must be in place before the workspace is built, because the strip of buttons is
    // checked straight after construction.
    client_->set_permissions(codes);
    CatalogInventoryPage page(client_.get(), simple);
    QStringList strip;
    for (QPushButton *b : page.strip_buttons()) strip << b->text();
    QCOMPARE(strip, titles);
    // The first screen is built at once; the others wait for their first opening.
    QWidget *current = page.stack()->currentWidget();
    QCOMPARE(current, page.pages().value(simple ? u"Products"_s : u"Catalog Dashboard"_s));
    QVERIFY(!current->objectName().startsWith(u"lazy_"_s));
    if (titles.size() > 1) {
      // A screen not opened yet is represented by a placeholder, recognised by its object name.
      // Opening it must make it the current widget, and a second opening must return the same
      // widget instead of building another.
      QVERIFY(page.pages().value(titles[1])->objectName().startsWith(u"lazy_catalog_"_s));
      QWidget *opened = page.open_title(titles[1]);
      QCOMPARE(page.open_title(titles[1]), opened);
      QCOMPARE(page.stack()->currentWidget(), opened);
    }
  }

  void dashboard_tiles() {
    CatalogDashboard dashboard(catalog_.get());
    // The fault hook also accepts status 200, which makes it a way to dictate a normal answer.
    // Here it names only two of the six counts.
    server_->faults().fail("GET", "catalog/dashboard", 200,
                           Json{{"active_products", 12}, {"active_brands", 3}});
    dashboard.load();
    QCOMPARE(dashboard.cards().size(), 6);
    QCOMPARE(dashboard.cards()[u"active_products"_s]->text(), u"12"_s);
    // A count missing from the answer shows as 0, while a failed request shows "Unavailable" on
    // every tile.
    QCOMPARE(dashboard.cards()[u"tracked_products"_s]->text(), u"0"_s);
    server_->faults().clear();
    server_->faults().fail("GET", "catalog/dashboard", 503);
    dashboard.load();
    // The earlier load had put 12 on a tile, so this also checks that a failed reload does not
    // leave old figures standing.
    for (QLabel *label : dashboard.cards()) QCOMPARE(label->text(), u"Unavailable"_s);
  }

  // A count the server sends as something other than a number is not shown as text.
  void dashboard_tile_shows_a_number_or_unavailable_data() {
    // The counts are raw JSON, so the quotes matter: 42 is a number and "17" is text holding one.
    // Both are shown; a list, an object, a boolean or words are not.
    QTest::addColumn<QByteArray>("count");  // JSON
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole number") << QByteArray("42") << u"42"_s;
    QTest::newRow("number as text") << QByteArray("\"17\"") << u"17"_s;
    QTest::newRow("list") << QByteArray("[1,2,3]") << u"Unavailable"_s;
    QTest::newRow("object") << QByteArray("{\"n\":1}") << u"Unavailable"_s;
    QTest::newRow("words") << QByteArray("\"many\"") << u"Unavailable"_s;
    QTest::newRow("true") << QByteArray("true") << u"Unavailable"_s;
    // This text is all digits, so a check for digits alone would let it through. It is refused
    // because 200,000 nines are no usable count.
    QTest::newRow("200 KB of text") << ("\"" + QByteArray(200000, '9') + "\"") << u"Unavailable"_s;
  }
  void dashboard_tile_shows_a_number_or_unavailable() {
    QFETCH(QByteArray, count);
    QFETCH(QString, shown);
    CatalogDashboard dashboard(catalog_.get());
    server_->faults().fail("GET", "catalog/dashboard", 200,
                           Json{{"active_products", Json::parse(count.toStdString())}, {"active_brands", 3}});
    dashboard.load();
    QCOMPARE(dashboard.cards()[u"active_products"_s]->text(), shown);
    // The second count is valid in every row and must still show 3, so one bad value does not
    // spoil its neighbours.
    QCOMPARE(dashboard.cards()[u"active_brands"_s]->text(), u"3"_s);
  }

  // The statuses are given in mixed case because the rules must ignore case. Each expected list
  // follows the order in which visible_buttons collects the captions.
  void buttons_follow_the_status_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("brand active") << u"Brands"_s << u"ACTIVE"_s << QStringList{u"Edit"_s, u"Deactivate"_s};
    QTest::newRow("brand inactive, lower case")
        << u"Brands"_s << u"inactive"_s << QStringList{u"Edit"_s, u"Activate"_s};
    // Barcodes can be activated and deactivated but not edited, so Edit is absent whatever the
    // status.
    QTest::newRow("barcode: no edit") << u"Product Barcodes"_s << u"INACTIVE"_s << QStringList{u"Activate"_s};
    QTest::newRow("inquiry never") << u"Batch / Expiry Inquiry"_s << u"ACTIVE"_s << QStringList();
    QTest::newRow("draft") << u"Opening Stock"_s << u"draft"_s
                           << QStringList{u"Edit"_s, u"submit"_s, u"cancel"_s};
    QTest::newRow("submitted") << u"Opening Stock"_s << u"SUBMITTED"_s
                               << QStringList{u"approve"_s, u"reject"_s, u"cancel"_s};
    QTest::newRow("approved") << u"Opening Stock"_s << u"APPROVED"_s << QStringList{u"post"_s, u"cancel"_s};
    // A posted document can still be cancelled, and a cancelled one offers no step at all.
    QTest::newRow("posted") << u"Opening Stock"_s << u"POSTED"_s << QStringList{u"cancel"_s};
    QTest::newRow("cancelled") << u"Opening Stock"_s << u"CANCELLED"_s << QStringList();
  }
  void buttons_follow_the_status() {
    QFETCH(QString, title);
    QFETCH(QString, status);
    QFETCH(QStringList, shown);
    // The batch inquiry reads from "inventory/batches", but the store keeps those records under
    // "stock-batches". Seeding under the path would leave the grid without the record the test
    // selects.
    const std::string key =
        spec_of(title).path == u"inventory/batches"_s ? "stock-batches" : spec_of(title).path.toStdString();
    seed_statuses(key, {status});
    auto page = screen(title);
    // Before any selection a status screen offers Deactivate (and Edit where it edits) and no
    // workflow step.
    QStringList before;
    // The expected starting state is worked out from the page's own rules, so each screen in the
    // table is checked before and after the selection.
    if (CatalogEntityPage::is_status_screen(title)) {
      if (CatalogEntityPage::offers_edit(title)) before << u"Edit"_s;
      before << u"Deactivate"_s;
    }
    QCOMPARE(visible_buttons(*page), before);
    page->table()->selectRow(0);
    QCOMPARE(visible_buttons(*page), shown);
  }

  // The opening-stock steps a selection offers follow the record buttons, whole: choosing a document
  // shows them there and never moves the grid under the pointer, at 1024 pixels too.
  void opening_stock_steps_share_the_toolbar_row_data() {
    QTest::addColumn<QSize>("window");
    // The page gets the window size less 225 across and 120 down; for the first row that is 799 by
    // 648.
    QTest::newRow("1024 x 768") << QSize(1024 - 225, 768 - 120);
    QTest::newRow("1280 x 760") << QSize(1280 - 225, 760 - 120);
    QTest::newRow("1920 x 1080") << QSize(1920 - 225, 1080 - 120);
  }
  void opening_stock_steps_share_the_toolbar_row() {
    QFETCH(QSize, window);
    seed_statuses("inventory/opening-stock", {u"DRAFT"_s, u"SUBMITTED"_s, u"POSTED"_s});
    auto page = screen(u"Opening Stock"_s);
    page->resize(window);
    page->show();
    // Positions are only meaningful once the window is exposed and laid out, so the grid's top is
    // read after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    const int grid_top = page->table()->geometry().top();
    // Runs through the three statuses and back to the draft, so the buttons both appear and
    // disappear while the grid must stay put.
    for (int row : {0, 1, 2, 0}) {
      page->table()->selectRow(row);
      // Lets pending layout work finish. Without it the comparison could see the position from
      // before the buttons changed.
      QApplication::processEvents();
      QCOMPARE(page->table()->geometry().top(), grid_top);
      const QPushButton *add = page->toolbar_buttons().value(ListActionId::Add);
      for (QPushButton *step : page->workflow_buttons())
        if (!step->isHidden()) {
          // Beside the record buttons, or on the line after them where the row has no room left.
          const QRect place(step->mapTo(page.get(), QPoint()), step->size());
          // mapTo turns the button's position into page coordinates, since buttons and grid may
          // have different parents. The step must not start above the Add button and must end
          // above the grid.
          QVERIFY2(place.top() >= add->mapTo(page.get(), QPoint()).y() && place.bottom() < grid_top,
                   qPrintable(step->text()));
          // The button must lie within the page and be at least as wide as its size hint, so that
          // its caption is not cut off.
          QVERIFY2(place.right() < page->width() && step->width() >= step->sizeHint().width(),
                   qPrintable(step->text()));
        }
    }
  }

  // Where the search row is short of room (Products at a 1280-pixel window), its buttons take a row of
  // their own instead of lying over the search box; with room again they come back beside it.
  void toolbar_wraps_under_a_narrow_search() {
    auto page = screen(u"Products"_s);
    page->resize(1040, 600);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    // The wrapping may take a turn of the event loop after the resize, so the check is retried
    // instead of made once.
    QTRY_VERIFY(page->toolbar_wrapped());
    const QRect search(page->search()->mapTo(page.get(), QPoint()), page->search()->size());
    QVERIFY(search.width() >= 200);
    for (QPushButton *button : page->toolbar_buttons()) {
      // A hidden button may still have an old position, which would give a false overlap.
      if (!button->isVisible()) continue;
      const QRect place(button->mapTo(page.get(), QPoint()), button->size());
      QVERIFY2(!place.intersects(search), qPrintable(button->text()));
      QVERIFY2(place.right() <= page->width(), qPrintable(button->text()));
    }
    page->resize(1900, 600);
    QTRY_VERIFY(!page->toolbar_wrapped());
    const QPushButton *refresh = page->toolbar_buttons()[ListActionId::Refresh];
    // Compares vertical centres, because a button and the search box can differ in height while
    // sharing one row.
    const auto middle = [&page](const QWidget *w) {
      return w->mapTo(page.get(), QPoint()).y() + w->height() / 2;
    };
    QTRY_COMPARE(middle(refresh), middle(page->search()));
    QVERIFY(page->search()->width() >= 200);
  }

  // Every screen that edits shows "Edit" as it is built, Opening Stock too; there the status of the
  // selected document then decides.
  void edit_is_offered_from_construction_data() {
    QTest::addColumn<QString>("title");
    // The rows are made from the screen table, so each screen that offers Edit is tested under its
    // own title.
    for (const auto &spec : catalog::SCREEN_SPECS)
      if (CatalogEntityPage::offers_edit(spec.title))
        QTest::newRow(spec.title.toUtf8().constData()) << spec.title;
  }
  void edit_is_offered_from_construction() {
    QFETCH(QString, title);
    const auto &spec = spec_of(title);
    // The page is only constructed, never loaded, so the inventory service is passed for each
    // screen and no record has been selected when the button is checked.
    CatalogEntityPage page(spec.title, spec.path, spec.icon, spec.columns, inventory_.get(), lov_.get());
    QVERIFY(!page.toolbar_buttons()[ListActionId::Edit]->isHidden());
  }

  // After sorting, the selected row's own record is what View and the workflow act on.
  void sorted_rows_keep_their_records() {
    seed_statuses("inventory/opening-stock", {u"SUBMITTED"_s, u"DRAFT"_s, u"APPROVED"_s});
    auto page = screen(u"Opening Stock"_s);
    // The summary adds up the seeded line counts: 1 + 2 + 3 = 6.
    QCOMPARE(page->message()->text(), u"3 document(s) • 6 line(s)"_s);
    // The order becomes rs3, rs2, rs1. The page must therefore find the record through the row
    // itself and not by using the row number as an index into the loaded list.
    page->table()->sortItems(6, Qt::AscendingOrder);  // by status: APPROVED, DRAFT, SUBMITTED
    const int row = row_of(*page, 6, u"DRAFT"_s);
    QCOMPARE(row, 1);
    page->table()->selectRow(row);
    QCOMPARE(page->selected_reference().value_or(QString()), u"rs2"_s);
    QCOMPARE(page->selected_item()->value("document_number", ""), std::string("OS-2"));
    ModalAnswers answers;
    // Two modals follow each other: the confirmation, answered with OK, and then the result
    // message. Both answers must be used up, which the pending count checks.
    answers.then([](QWidget *w) { type_reason_and_ok(w, QString()); }).then_accept_box();
    page->workflow_action(u"submit"_s);
    QCOMPARE(answers.pending(), 0);
    const auto stored = server_->store().find("inventory/opening-stock", "reference", "rs2");
    QCOMPARE(stored->value("status", ""), std::string("SUBMITTED"));
    QCOMPARE(server_->store().find("inventory/opening-stock", "reference", "rs1")->value("status", ""),
             std::string("SUBMITTED"));

    ModalAnswers view;
    QString shown;
    view.then([&shown](QWidget *w) {
      shown = w->windowTitle();
      qobject_cast<QDialog *>(w)->reject();
    });
    // The row is looked up again by status, because the submit may have reloaded and reordered the
    // grid. The title must name OS-3, although the first seeded record was OS-1.
    page->table()->selectRow(row_of(*page, 6, u"APPROVED"_s));
    page->view_selected();
    QCOMPARE(shown, u"Opening Stock — OS-3"_s);
  }

  // A draft read without its lines (or its context and date) is not the draft: its form would replace
  // them, so it does not open.
  void a_draft_read_without_its_lines_does_not_open() {
    seed_statuses("inventory/opening-stock", {u"DRAFT"_s});
    // Every read of this document returns a short body with the status and version but no lines.
    // The list itself is a different route, so the row can still be selected.
    server_->faults().fail_raw("GET", "inventory/opening-stock/rs1", 200,
                               R"({"reference":"rs1","version":1,"document_number":"OS-1","status":"DRAFT"})",
                               "application/json", Faults::kAlways);
    auto page = screen(u"Opening Stock"_s);
    page->table()->selectRow(0);
    ModalAnswers answers;
    answers.then_accept_box();
    page->edit_selected();
    QCOMPARE(answers.seen,
             QStringList{u"Unable to edit: The request could not be completed. Please try again."_s});
    // No write in either form may follow, since the editor never opened.
    for (const char *verb : {"PATCH", "PUT"})
      QVERIFY(server_->requests().matching(verb, "inventory/opening-stock/.*").empty());
  }

  // A status or workflow button is disabled from its confirmation until the answer is in, so a second
  // press cannot post the step again.
  void step_buttons_are_busy_while_they_post_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("button");  // toolbar caption, or the workflow step's action
    QTest::newRow("deactivate a brand") << u"Brands"_s << u"ACTIVE"_s << u"Deactivate"_s;
    QTest::newRow("activate a brand") << u"Brands"_s << u"INACTIVE"_s << u"Activate"_s;
    QTest::newRow("submit an opening-stock document") << u"Opening Stock"_s << u"DRAFT"_s << u"submit"_s;
  }
  // Presses a real button rather than calling the action, since the button's own state is what is
  // being checked.
  void step_buttons_are_busy_while_they_post() {
    QFETCH(QString, title);
    QFETCH(QString, status);
    QFETCH(QString, button);
    const std::string key = spec_of(title).path.toStdString();
    seed_statuses(key, {status});
    auto page = screen(title);
    page->table()->selectRow(0);
    // The name is tried as a workflow step first, and the toolbar button with that caption is the
    // fallback, so one column covers both kinds.
    QPushButton *pressed =
        page->workflow_buttons().value(button, test_support::toolbar_button(*page, button));
    QVERIFY(pressed && pressed->isEnabled());
    server_->clear_requests();
    // Both flags start as true, the failing value, so a modal that never appears cannot make the
    // test pass.
    bool enabled_while_asked = true;
    bool enabled_at_answer = true;  // the step's answer is told after the request
    ModalAnswers answers;
    answers
        .then([&](QWidget *w) {
          enabled_while_asked = pressed->isEnabled();
          type_reason_and_ok(w, QString());
        })
        .then([&](QWidget *w) {
          enabled_at_answer = pressed->isEnabled();
          if (auto *box = qobject_cast<QMessageBox *>(w)) box->accept();
        });
    pressed->click();
    // The answers refer to locals of this function, so the test waits here, for up to two seconds,
    // until both have run.
    QVERIFY(test_support::wait_for([&] { return answers.pending() == 0; }, 2000));
    QVERIFY(!enabled_while_asked);
    QVERIFY(!enabled_at_answer);
    QCOMPARE(server_->requests().matching("POST", ".*").size(), std::size_t(1));
    // The button is released only after the result box has closed, so this check waits for it.
    QTRY_VERIFY(pressed->isEnabled());
  }

  // DRAFT to POSTED; reject needs a reason, and a refused step leaves the list as it was.
  void opening_stock_draft_to_posted() {
    seed_statuses("inventory/opening-stock", {u"DRAFT"_s});
    auto page = screen(u"Opening Stock"_s);
    // Runs one workflow step from selection to result message and returns the message texts. Row 0
    // is selected again each time because the list may have been reloaded after the previous step.
    // An unanswered modal gives the text "unanswered" instead of hanging.
    const auto step = [&](const QString &action, const QString &reason) -> QStringList {
      page->table()->selectRow(0);
      ModalAnswers answers;
      answers.then([reason](QWidget *w) { type_reason_and_ok(w, reason); }).then_accept_box();
      page->workflow_action(action);
      if (!test_support::wait_for([&] { return answers.pending() == 0; }, 2000)) return {u"unanswered"_s};
      return answers.seen;
    };
    step(u"submit"_s, QString());
    step(u"reject"_s, u"Wrong location"_s);
    QCOMPARE(page->table()->item(0, 6)->text(), u"REJECTED"_s);
    // The rejected document cannot go on to approval, so a new draft replaces it. load() is needed
    // because the grid still shows the old record.
    seed_statuses("inventory/opening-stock", {u"DRAFT"_s});
    page->load();
    step(u"submit"_s, QString());
    step(u"approve"_s, QString());
    const QStringList seen = step(u"post"_s, QString());
    // value(0) gives an empty text if no box appeared, so the comparison fails without reading
    // past the list.
    QCOMPARE(seen.value(0), u"Completed: The record was posted successfully."_s);
    QCOMPARE(page->table()->item(0, 6)->text(), u"POSTED"_s);
    page->table()->selectRow(0);
    QVERIFY(!page->workflow_buttons()[u"cancel"_s]->isHidden());
    QVERIFY(page->workflow_buttons()[u"post"_s]->isHidden());
    const auto stored = server_->store().find("inventory/opening-stock", "reference", "rs1");
    QCOMPARE(stored->value("status", ""), std::string("POSTED"));

    // Nothing selected: the user is told, nothing is sent.
    page->table()->setCurrentCell(-1, -1);
    ModalAnswers none;
    none.then_accept_box();
    page->workflow_action(u"approve"_s);
    QCOMPARE(none.seen, QStringList{u"Approve: Select an opening-stock document first."_s});
  }

  // Paging stops at the last page the server named: Next there reads nothing and never shows
  // "Page 2 of 1"; a failed page keeps the grid and the page as they were.
  void next_past_the_end_and_back() {
    auto page = screen(u"Product Barcodes"_s);
    QVERIFY(page->items().size() > 0);
    QCOMPARE(page->page_label()->text(), u"Page 1 of 1"_s);
    QVERIFY(!page->next_button()->isEnabled() && !page->previous_button()->isEnabled());
    const int rows = page->table()->rowCount();
    server_->clear_requests();
    // Called directly because the Next button is disabled and a click on it would do nothing. The
    // limit must therefore hold in next_page() itself.
    page->next_page();
    QCOMPARE(page->page(), 1);
    QVERIFY(server_->requests().matching("GET", "catalog/barcodes").empty());
    QCOMPARE(page->page_label()->text(), u"Page 1 of 1"_s);
    QCOMPARE(page->table()->rowCount(), rows);

    // Three pages: Next goes as far as the third.
    const Json first = page->items()[0];
    // Makes a one-record answer that claims three pages, using a real record so the grid can show
    // it.
    auto pages_of_three = [&](int number) {
      return Json{
          {"items", Json::array({first})}, {"page", number}, {"total_pages", 3}, {"total_records", 41}};
    };
    server_->faults().fail("GET", "catalog/barcodes", 200, pages_of_three(1));
    page->load();
    QVERIFY(page->next_button()->isEnabled());
    server_->faults().fail("GET", "catalog/barcodes", 503, Json{{"detail", "Maintenance"}});
    page->next_button()->click();
    // After the failed load page() already says 2, while the label and the grid still show page 1.
    // The next click on Next therefore asks for page 3.
    QCOMPARE(page->page(), 2);
    QVERIFY(page->message()->text().startsWith(u"Unable to load records: "_s));
    QCOMPARE(page->page_label()->text(), u"Page 1 of 3"_s);
    server_->faults().fail("GET", "catalog/barcodes", 200, pages_of_three(3));
    page->next_button()->click();
    QCOMPARE(page->page(), 3);
    QCOMPARE(page->page_label()->text(), u"Page 3 of 3"_s);
    QVERIFY(!page->next_button()->isEnabled());
    page->next_page();
    QCOMPARE(page->page(), 3);
    server_->faults().clear();
    // With the faults cleared the server answers for itself again. Two steps back lead from 3 to
    // 1, and a third must stay at 1.
    page->previous_button()->click();
    page->previous_button()->click();
    QCOMPARE(page->page(), 1);
    QVERIFY(page->table()->rowCount() > 0);
    page->previous_button()->click();
    QCOMPARE(page->page(), 1);
  }

  // Every page of the search, not just the one on screen, lands in the file.
  void export_writes_every_matching_record() {
    // The 230 batches are more than one list page holds, so the export has to read on past the
    // first answer. They are added to the demo batches, not put in their place, so the search must
    // leave the others out.
    server_->store().write([](Json &doc) {
      for (int n = 0; n < 230; ++n)
        doc["stock-batches"].push_back(Json{{"reference", std::string("rb").append(std::to_string(n))},
                                            {"tenant_code", "DEMO"},
                                            {"product_code", "PRD-BULK"},
                                            {"batch_number", std::string("BULK-").append(std::to_string(n))},
                                            {"expiry_date", "2027-03-01"},
                                            {"status", "AVAILABLE"}});
    });
    auto page = screen(u"Batch / Expiry Inquiry"_s);
    // The spaces and the lower case check that the search is trimmed and ignores case. The page is
    // not reloaded, so the export reads the search box itself.
    page->search()->setText(u"  bulk "_s);
    QTemporaryDir dir;
    QString proposed;
    // Takes the place of the save dialog and records what it was offered. The name replaces each
    // space and the slash by an underscore, so " / " in the title turns into three of them.
    page->choose_save_path = [&](QWidget *, const QString &title, const QString &name,
                                 const QString &filter) {
      proposed = title + u"|"_s + name + u"|"_s + filter;
      return dir.filePath(name);
    };
    page->export_rows();
    QCOMPARE(proposed, u"Export|batch___expiry_inquiry.csv|CSV Files (*.csv)"_s);
    QFile file(dir.filePath(u"batch___expiry_inquiry.csv"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Lines end with CR LF. Skipping empty parts drops the piece after the last one, leaving 1
    // header and 230 records, 231 in all.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 231);
    QVERIFY(lines[0].endsWith(u"Product Code,Batch Number,Manufacturing Date,Expiry Date,Status"_s));
    QVERIFY(lines[1].startsWith(u"PRD-BULK,BULK-0,"_s));
    // The last line holds the last record added, so the pages were written in order and none was
    // cut short.
    QVERIFY(lines[230].startsWith(u"PRD-BULK,BULK-229,"_s));
    QCOMPARE(page->message()->text(),
             u"Exported all 230 matching record(s) to "_s + dir.filePath(u"batch___expiry_inquiry.csv"_s));
  }

  // Edit opens the screen's editor on the row's record; an opening-stock document that is not a
  // draft is refused before anything is read.
  void edit_opens_the_rows_editor() {
    auto brands = screen(u"Brands"_s);
    const int row = row_of(*brands, 0, u"SHAN"_s);
    QVERIFY(row >= 0);
    brands->table()->selectRow(row);
    ModalAnswers answers;
    QString title, name;
    // The answer only fills title and name when the editor is of the expected type. Otherwise they
    // stay empty and the comparisons below fail.
    answers.then([&](QWidget *w) {
      auto *dialog = qobject_cast<CatalogMasterDialog *>(w);
      if (!dialog) return;
      title = dialog->windowTitle();
      name = qobject_cast<QLineEdit *>(dialog->field(u"Brand Name"_s))->text();
      dialog->reject();
    });
    brands->edit_selected();
    QCOMPARE(title, u"Edit Brands"_s);
    QCOMPARE(name, u"Shan Foods"_s);

    // The status is written in lower case. The button rule ignores case and shows Edit, while
    // edit_selected() goes by its own check and refuses this document.
    seed_statuses("inventory/opening-stock", {u"draft"_s});
    auto opening = screen(u"Opening Stock"_s);
    opening->table()->selectRow(0);
    QVERIFY(!opening->toolbar_buttons()[ListActionId::Edit]->isHidden());
    server_->clear_requests();
    ModalAnswers refused;
    refused.then_accept_box();
    opening->edit_selected();
    QCOMPARE(refused.seen, QStringList{u"Edit: Only a draft opening-stock document can be edited."_s});
    // The refusal must come from the row already loaded, without a request for the document's
    // detail.
    QCOMPARE(server_->requests().matching("GET", "inventory/opening-stock/.*").size(), std::size_t(0));
  }

  void serial_view_shows_the_detail() {
    auto page = screen(u"Serial Number Inquiry"_s);
    // Narrows the list to one serial number, so row 0 is sure to be the record checked below.
    page->search()->setText(u"X1-1001"_s);
    page->load();
    page->table()->selectRow(0);
    ModalAnswers answers;
    answers.then_accept_box();
    page->view_selected();
    const QString seen = answers.seen.value(0);
    QVERIFY2(seen.startsWith(u"Serial Number Inquiry: "_s), qPrintable(seen));
    // The line break is part of the text searched for, so a longer number that merely begins with
    // X1-1001 would not pass.
    QVERIFY(seen.contains(u"Serial Number: X1-1001\n"_s));
    QVERIFY(seen.contains(u"Product Code: PRD-PHONE"_s));
    // The internal reference is meant for requests and must not appear in what the user reads.
    QVERIFY(!seen.contains(u"Reference:"_s));
  }
  // The import runs as a server job; the list reloads when the job completes, and a cancelled
  // dialog's file is proposed the next time.
  void import_runs_as_a_job_and_reloads_on_completion() {
    server_->store().set("import-job-settings", Json{{"polls", 2}});
    QTemporaryDir dir;
    const QString csv = dir.filePath(u"products.csv"_s);
    QVERIFY(test_support::write_product_csv(csv, 30, {}, "CATIMP"));
    auto page = screen(u"Products"_s);
    // The prefix of the generated codes is searched for before the import, so the list is known to
    // be empty and the count of 30 afterwards can only come from this file.
    page->search()->setText(u"CATIMP"_s);
    page->load();
    QCOMPARE(page->message()->text(), u"No matching records."_s);

    // The first dialog is rejected, and the page must still remember the path. The later call
    // without a path depends on that.
    ModalAnswers cancel;
    cancel.then([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    page->import_rows(csv);
    QCOMPARE(page->import_path(), csv);

    ModalAnswers answers;
    answers.then([](QWidget *w) {
      auto *dialog = qobject_cast<SpreadsheetImportDialog *>(w);
      QVERIFY(dialog);
      QCOMPARE(dialog->file_field()->text(), dialog->file_path());
      // The import button is enabled only after the dialog has dealt with the file, so the answer
      // waits up to ten seconds before clicking it.
      QTRY_VERIFY_WITH_TIMEOUT(dialog->import_button()->isEnabled(), 10000);
      dialog->import_button()->click();
    });
    page->import_rows();
    // import_rows() returns while the job is still running, so the message at this point announces
    // progress and not a result.
    QCOMPARE(page->message()->text(),
             u"Import is running safely on the server. View the progress window for live status."_s);
    QVERIFY(page->_import_progress_dialog);
    // Exactly one job is started, and the direct commit route must stay unused.
    QCOMPARE(server_->requests().matching("POST", "import-jobs").size(), std::size_t(1));
    QCOMPARE(server_->requests().matching("POST", "catalog/imports/products/commit").size(), std::size_t(0));
    // The reload is triggered by the end of the job, so this waits for up to 20 seconds. All 30
    // records match, but the grid shows one page of 20.
    QTRY_COMPARE_WITH_TIMEOUT(page->message()->text(), u"30 matching record(s)"_s, 20000);
    QCOMPARE(page->table()->rowCount(), 20);
  }

  // Pictures for a person to look at: POS_GRAB_DIR names the folder.
  void grab() {
    // Without the variable the test is skipped, so a normal run writes no files.
    const QString dir = qEnvironmentVariable("POS_GRAB_DIR");
    if (dir.isEmpty()) QSKIP("POS_GRAB_DIR is not set");
    ThemeManager theme(qApp);
    theme.apply(u"LIGHT"_s, false);
    // Handles pending events and waits 50 ms before taking the picture, so layout and painting can
    // settle. The folder must exist, since save() does not create it and a failed save fails the
    // check.
    const auto shoot = [&](QWidget &widget, const QString &name) {
      QCoreApplication::processEvents();
      QTest::qWait(50);
      QVERIFY(widget.grab().save(dir + u"/"_s + name));
    };
    CatalogInventoryPage workspace(client_.get(), false);
    workspace.resize(1360, 760);
    workspace.show();
    shoot(workspace, u"catalog-dashboard.png"_s);
    // open_title() builds the page if needed and returns it. A row is selected so that the picture
    // shows the buttons that depend on a selection.
    for (const QString &title : {u"Products"_s, u"Opening Stock"_s, u"Serial Number Inquiry"_s}) {
      auto *screen = qobject_cast<CatalogEntityPage *>(workspace.open_title(title));
      QVERIFY(screen);
      QCoreApplication::processEvents();
      screen->table()->selectRow(1);
      // The title is copied first because replace() changes the string in place and title is
      // const. "Opening Stock" gives catalog-opening-stock.png.
      shoot(workspace, u"catalog-"_s + QString(title).toLower().replace(u' ', u'-') + u".png"_s);
    }
    // The editors and viewers, each as it opens over the demo records.
    for (const QString &title : {u"Categories"_s, u"Brands"_s, u"Units"_s, u"Unit Conversions"_s,
                                 u"Attributes and Values"_s, u"Price Lists"_s, u"Inventory Locations"_s}) {
      const auto &spec = spec_of(title);
      CatalogService *service = spec.path.startsWith(u"inventory/"_s) ? inventory_.get() : catalog_.get();
      // Asks for a single record and edits it, so each of these screens needs at least one record
      // in the demo data.
      const Json first = service->list(spec.path, QString(), 1, 1)["items"][0];
      CatalogMasterDialog dialog(title, lov_.get(), service, spec.path,
                                 QString::fromStdString(first["reference"].get<std::string>()));
      dialog.show();
      shoot(dialog, u"master-edit-"_s + QString(title).toLower().replace(u' ', u'-') + u".png"_s);
    }
    // These two dialogs get no reference and so open as empty forms for a new record.
    for (const QString &title : {u"Product Variants"_s, u"Product Barcodes"_s}) {
      CatalogMasterDialog dialog(title, lov_.get(), catalog_.get(), spec_of(title).path);
      dialog.show();
      shoot(dialog, u"master-add-"_s + QString(title).toLower().replace(u' ', u'-') + u".png"_s);
    }
    {
      const Json size = catalog_->list(u"catalog/attributes"_s, u"SIZE"_s, 1, 1)["items"][0];
      // The values are limited to the chosen attribute by its reference. Only the first 100 are
      // read, enough for the picture.
      const Json values = catalog_->list(u"catalog/attribute-values"_s, QString(), 1, 100,
                                         Json{{"attribute_ref", size["reference"]}})["items"];
      AttributeDetailsDialog view(size, values);
      view.show();
      shoot(view, u"attribute-view.png"_s);
      // The document is picked by number from the store, and its reference is then used to read
      // the detail through the service. If the demo data no longer had that number, big would stay
      // null and reading the reference would throw.
      Json big;
      for (const Json &d : server_->store().get("inventory/opening-stock"))
        if (d.value("document_number", "") == "OS-2026-0009") big = d;
      const Json detail = inventory_->detail(u"inventory/opening-stock"_s,
                                             QString::fromStdString(big["reference"].get<std::string>()));
      OpeningStockDetailsDialog details(detail);
      details.show();
      shoot(details, u"opening-stock-details.png"_s);
      Json mixed;
      for (const Json &d : server_->store().get("inventory/opening-stock"))
        if (d.value("document_number", "") == "OS-2026-0008") mixed = d;
      const QString ref = QString::fromStdString(mixed["reference"].get<std::string>());
      // The form receives both the reference and the detail, so it opens as an edit of the
      // existing document.
      OpeningStockForm form(lov_.get(), inventory_.get(), nullptr, ref,
                            inventory_->detail(u"inventory/opening-stock"_s, ref));
      form.show();
      shoot(form, u"opening-stock-form.png"_s);
    }
    // Switches the shared client to another user, which affects each request made after it. It
    // comes last so that the earlier pictures keep the first user.
    client_->set_tokens(server_->sign_in(demo::owner).access_token, QString());
    CatalogInventoryPage simple(client_.get(), true);
    simple.resize(1100, 600);
    simple.show();
    shoot(simple, u"catalog-simple-products.png"_s);
  }
};

// The macro needs the complete class, and the moc file included after the namespace supplies its
// meta-object code. Both names must follow if the class or the file is renamed.
POS_TEST_WIDGETS_MAIN(TestCatalogPages)
}  // namespace test_catalog_pages
#include "test_catalog_pages.moc"
