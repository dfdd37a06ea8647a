// Restaurant setup against the substitute server: who may edit, the feature switch and its effect on
// the runtime status, the two master grids, and the table and station dialogs' bodies, checks and
// failures (a stale version shown in the dialog).
#include "api/api_client.h"
#include "services/restaurant_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/modal_answers.h"
#include "ui/pages/restaurant/restaurant_setup_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <functional>
#include <memory>

namespace test_restaurant_setup_page {

using namespace Qt::StringLiterals;

namespace {

// Working company and branch, set on the client in init(). table_bodies_data() expects the same
// two values back as company_ref and branch_ref in a create body.
const QString kCompany = u"r64c5d69e034d2c3315aad32b"_s;
const QString kBranch = u"r46a528fb377271b0f4b7bfbc"_s;

// Dialogs are answered by a handler instead of running modally.
class SetupUnderTest : public RestaurantSetupPage {
 public:
  using RestaurantSetupPage::RestaurantSetupPage;
  // Declines unless a test replaces it, so a dialog the page opens counts as cancelled and nothing
  // is saved.
  std::function<bool(QDialog &)> answer = [](QDialog &) { return false; };
  QStringList opened;

 protected:
  // The title is recorded before the handler runs, so a declined dialog still shows up in opened.
  // The handler gets the live dialog and may fill fields and call _save() itself. The page takes
  // its return value as the outcome, and true leads to a reload.
  bool run_dialog(QDialog &dialog) override {
    opened << dialog.windowTitle();
    return answer(dialog);
  }
};

// Text of one grid row, left to right. A cell without an item gives an empty string instead of
// being skipped, so positions match the columns and comparing the list also checks the column
// count.
QStringList row_of(const QTableWidget *grid, int row) {
  QStringList cells;
  for (int c = 0; c < grid->columnCount(); ++c)
    cells << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
  return cells;
}

// Finds the reference of the first item whose field equals value. An item without the field
// compares as empty text instead of throwing, and no match gives an empty string.
std::string ref_by(const Json &items, const char *field, const char *value) {
  for (const Json &item : items)
    if (item.value(field, Json("")) == value) return item.value("reference", std::string());
  return {};
}

}  // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each starts
// with both permission codes and a working context. Most tests script server answers through
// faults(), then open the page with open_page() or build a dialog directly, and check the widgets
// and the requests the server logged. Answers must be scripted before the page or dialog that will
// ask for them.
class TestRestaurantSetupPage : public QObject, test_support::SignedInClient {
  Q_OBJECT
  std::unique_ptr<RestaurantService> service_;

  // Builds the page on the current client, so permissions, context and scripted answers must be in
  // place first. The page is sized but not shown. The result of the wait is dropped: a load that
  // never happens surfaces in the caller's own checks.
  std::unique_ptr<SetupUnderTest> open_page() {
    auto page = std::make_unique<SetupUnderTest>(client_.get());
    page->resize(1200, 800);
    (void)test_support::wait_for([&] {
      // Either sign of loading ends the wait. With the feature off the message stays at the
      // disabled text, so only the logged settings request can end it then.
      return page->message_label->text() != u"Restaurant / KOT features are disabled for this business."_s ||
             count("GET", "settings/business-features/kot") > 0;
    });
    QCoreApplication::processEvents();
    return page;
  }

 private Q_SLOTS:
  void init() {
    start();
    make_services(service_);
    // Set before any page exists, because the page settles can_edit while it is constructed. Tests
    // that need other rights replace this list before calling open_page().
    client_->set_permissions({u"ADMIN.SETTINGS.VIEW"_s, u"ADMIN.SETTINGS.EDIT"_s});
    client_->set_current_company(kCompany, u"DEMO-CO"_s);
    client_->set_current_branch(kBranch, u"DEMO-MAIN"_s);
  }
  void cleanup() { stop(); }

  void who_may_edit_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<bool>("editable");
    QTest::newRow("holds the edit code")
        << QStringList{u"ADMIN.SETTINGS.VIEW"_s, u"ADMIN.SETTINGS.EDIT"_s} << true;
    QTest::newRow("view only") << QStringList{u"ADMIN.SETTINGS.VIEW"_s} << false;
    // Without even the view code the page still opens and shows the stored switch state; only
    // editing is withheld.
    QTest::newRow("empty list: no editing") << QStringList{} << false;
  }
  void who_may_edit() {
    QFETCH(QStringList, codes);
    QFETCH(bool, editable);
    client_->set_permissions(codes);
    auto page = open_page();
    QCOMPARE(page->can_edit, editable);
    // For the two read-only rows this grants the edit code after the page was built, and can_edit
    // must still be false.
    client_->set_permissions({u"ADMIN.SETTINGS.EDIT"_s});  // decided once, at construction
    QCOMPARE(page->can_edit, editable);
    QVERIFY(page->feature_switch->isChecked());  // the stored state either way
    QCOMPARE(page->feature_switch->isEnabled(), editable);
    // isVisibleTo() asks whether a button would appear if the page were shown. The page is never
    // shown here, so isVisible() would be false for both kinds of user.
    for (QPushButton *b : {page->save_setting_button, page->add_table_button, page->edit_table_button,
                           page->add_station_button, page->edit_station_button})
      QCOMPARE(b->isVisibleTo(page.get()), editable);
    // The rows come from the server's own store. Without at least one, the double clicks below
    // would have no table to open.
    QVERIFY(page->tables_grid->rowCount() > 0);
    page->tables_grid->setCurrentCell(0, 0);
    page->stations_grid->setCurrentCell(0, 0);
    // Emitting the signal reaches the page's handlers without a mouse event. Double click is a
    // second way into editing besides the buttons, so hiding those is not enough: a read-only user
    // must get no dialog here either.
    Q_EMIT page->tables_grid->cellDoubleClicked(0, 0);
    Q_EMIT page->stations_grid->cellDoubleClicked(0, 0);
    const QStringList both{u"Edit Table"_s, u"Edit Kitchen Station"_s};
    QCOMPARE(page->opened, editable ? both : QStringList());
  }

  // Row i shows item i: inactive tables read INACTIVE, an empty or zero capacity and an empty area a dash.
  void grids() {
    const Json tables{{"items", Json::array({
                                    Json{{"reference", "t1"},
                                         {"code", "MH-01"},
                                         {"name", "Table 1"},
                                         {"area", "Main Hall"},
                                         {"capacity", 4},
                                         {"status", "RESERVED"},
                                         {"active", true}},
                                    Json{{"reference", "t2"},
                                         {"code", "PT-01"},
                                         {"name", "Patio 1"},
                                         {"area", nullptr},
                                         {"capacity", 0},
                                         {"status", "AVAILABLE"},
                                         {"active", false}},
                                })}};
    // The second station has no is_default key and a null printer, which must read "No" and "No
    // printer".
    const Json stations{{"items", Json::array({
                                      Json{{"reference", "s1"},
                                           {"code", "GRILL"},
                                           {"name", "Grill"},
                                           {"printer_name", "EPSON-K1"},
                                           {"is_default", true},
                                           {"active", true}},
                                      Json{{"reference", "s2"},
                                           {"code", "BAR"},
                                           {"name", "Bar"},
                                           {"printer_name", nullptr},
                                           {"active", false}},
                                  })}};
    // fail() also scripts ordinary answers: status 200 with a body. kAlways keeps the answer for
    // every matching request, so the rows don't depend on what the store holds.
    server_->faults().fail("GET", "restaurant/tables", 200, tables, Faults::kAlways);
    server_->faults().fail("GET", "restaurant/kitchen-stations", 200, stations, Faults::kAlways);
    auto page = open_page();
    QCOMPARE(page->message_label->text(), u"Restaurant / KOT configuration is available below."_s);
    QCOMPARE(row_of(page->tables_grid, 0),
             (QStringList{u"MH-01"_s, u"Table 1"_s, u"Main Hall"_s, u"4"_s, u"RESERVED"_s}));
    QCOMPARE(row_of(page->tables_grid, 1),
             (QStringList{u"PT-01"_s, u"Patio 1"_s, u"—"_s, u"—"_s, u"INACTIVE"_s}));
    QCOMPARE(row_of(page->stations_grid, 0),
             (QStringList{u"GRILL"_s, u"Grill"_s, u"EPSON-K1"_s, u"Yes"_s, u"Yes"_s}));
    QCOMPARE(row_of(page->stations_grid, 1),
             (QStringList{u"BAR"_s, u"Bar"_s, u"No printer"_s, u"No"_s, u"No"_s}));
    // The table list goes without a branch.
    QCOMPARE(server_->requests().matching("GET", "restaurant/tables").front().query, std::string());

    // A table record with capacity 0 opens with 4.
    RestaurantTableDialog dialog(client_.get(), *service_, page->tables[1]);
    QCOMPARE(dialog.capacity_spin->value(), 4);
    QCOMPARE(dialog.windowTitle(), u"Edit Table"_s);
    // tables[1] is the record behind grid row 1, whose active flag is false, so the box must not
    // fall back to the checked state of a new table.
    QVERIFY(!dialog.active_check->isChecked());
  }

  // At a settings tab's width the stretching name column reads whole beside a long printer name,
  // which elides and reads whole in its tool tip.
  void name_column_reads_whole() {
    const Json stations{{"items", Json::array({
                                      Json{{"reference", "s1"},
                                           {"code", "GRILL"},
                                           {"name", "Grill & Tandoor Line"},
                                           {"printer_name", "KITCHEN-GRILL-TM-T88VI-NETWORK-PRINTER"},
                                           {"is_default", true},
                                           {"active", true}},
                                  })}};
    server_->faults().fail("GET", "restaurant/kitchen-stations", 200, stations, Faults::kAlways);
    auto page = open_page();
    page->resize(1000, 560);
    // Column widths follow the real layout, so the page has to be on screen before they are
    // measured.
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QTableWidget *grid = page->stations_grid;
    const QFontMetrics metrics(grid->font());
    // Retried because the header may resize its sections only after further events. The needed
    // width is measured in the grid's own font, so it holds whatever font the platform picks. On
    // failure the widths of the name and printer columns are printed.
    QTRY_VERIFY2(
        grid->columnWidth(1) >= metrics.horizontalAdvance(u"Grill & Tandoor Line"_s),
        qPrintable(QString::number(grid->columnWidth(1)) + u" "_s + QString::number(grid->columnWidth(2))));
    QCOMPARE(grid->item(0, 2)->toolTip(), u"KITCHEN-GRILL-TM-T88VI-NETWORK-PRINTER"_s);
  }

  void feature_off_and_failures() {
    // Without kAlways the answer is used once. The later load() therefore reads the stored
    // setting, which is on, and goes on to request the masters.
    server_->faults().fail("GET", "settings/business-features/kot", 200, Json{{"enabled", false}});
    auto page = open_page();
    QVERIFY(!page->feature_switch->isChecked());
    QCOMPARE(page->message_label->text(), u"Restaurant / KOT features are disabled for this business."_s);
    // With the feature off neither master list is even requested.
    QCOMPARE(count("GET", "restaurant/tables") + count("GET", "restaurant/kitchen-stations"), std::size_t(0));
    QCOMPARE(page->tables_grid->rowCount(), 0);

    // Only the stations request fails, yet the tables grid must stay empty too: the page does not
    // show one list without the other.
    server_->faults().fail("GET", "restaurant/kitchen-stations", 500);
    page->load();
    QCOMPARE(page->message_label->text(),
             u"Restaurant masters are temporarily unavailable. Please refresh and try again."_s);
    QCOMPARE(page->tables_grid->rowCount(), 0);
    // Now the setting itself cannot be read, which has its own message, distinct from the one for
    // the masters.
    server_->faults().fail("GET", "settings/business-features/kot", 503);
    page->load();
    QCOMPARE(page->message_label->text(),
             u"Restaurant settings are temporarily unavailable. Please refresh and try again."_s);
  }

  // The switch is written as a boolean and lands in the tenant's operating profile; a failed save
  // warns without the server's words.
  void save_setting() {
    auto page = open_page();
    // Changing the switch only alters the widget; the request goes out when the save button is
    // clicked.
    page->feature_switch->setChecked(false);
    page->save_setting_button->click();
    QCOMPARE(last_body("PUT", "settings/business-features/kot"), (Json{{"enabled", false}}));
    QCOMPARE(page->message_label->text(), u"Restaurant / KOT features are disabled for this business."_s);
    // Read back through the client rather than from the page, to prove that the server stored the
    // change and that it reached the runtime status.
    const Json status = client_->get(u"runtime-status"_s);
    QCOMPARE(status["operating_profile"]["kot_enabled"], Json(false));
    QCOMPARE(client_->get(u"settings/business-features/kot"_s), (Json{{"enabled", false}}));

    page->feature_switch->setChecked(true);
    // Used up by the first save, so the second one below gets through. The detail text must not
    // appear in the warning.
    server_->faults().fail("PUT", "settings/business-features/kot", 500, Json{{"detail", "database locked"}});
    ModalAnswers answers;
    // Queued before the save, because the warning box is modal and would otherwise wait for a
    // user.
    answers.then_accept_box();
    page->save_setting();
    QCOMPARE(answers.seen,
             QStringList{u"Restaurant / KOT: The feature setting could not be saved. Please try again."_s});
    // After a failure the user's choice stays on the switch and the button works again, so the
    // same save can simply be repeated.
    QVERIFY(page->feature_switch->isChecked());
    QVERIFY(page->save_setting_button->isEnabled());
    page->save_setting();
    QCOMPARE(last_body("PUT", "settings/business-features/kot"), (Json{{"enabled", true}}));
    QCOMPARE(page->message_label->text(), u"Restaurant / KOT features are enabled for this business."_s);
  }

  void table_bodies_data() {
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("with_context");
    QTest::addColumn<Json>("record");
    QTest::addColumn<Json>("expected");
    // What table_bodies() types, in the form it must be sent: "  mh-10 " becomes "MH-10", " Table
    // 10 " loses its outer spaces, and an area of three spaces becomes null.
    const Json base{{"code", "MH-10"}, {"name", "Table 10"}, {"active", true},
                    {"area", nullptr}, {"capacity", 6},      {"status", "RESERVED"}};
    Json created = base;
    created["company_ref"] = kCompany.toStdString();
    created["branch_ref"] = kBranch.toStdString();
    // A null record means a new table. The working company and branch belong to the create body
    // only; the edit rows below expect neither, although the context is set for them too.
    QTest::newRow("new, working company and branch") << false << true << Json() << created;
    Json bare = base;
    bare["company_ref"] = nullptr;
    bare["branch_ref"] = nullptr;
    QTest::newRow("new, no context: nulls") << false << false << Json() << bare;
    // An edit leaves out what the listed row lacked and the user left as it was: the blank area here.
    Json v3 = base;
    v3.erase("area");
    v3["version"] = 3;
    // "ODD" is not a status the dialog offers, so the form opens on AVAILABLE instead. The version
    // comes from the record and goes back unchanged, which lets the server detect a stale edit.
    QTest::newRow("edit keeps the version")
        << true << true << Json{{"reference", "t-77"}, {"code", "X"}, {"version", 3}, {"status", "ODD"}}
        << v3;
    Json v1 = v3;
    v1["version"] = 1;
    QTest::newRow("edit without a version: 1")
        << true << true << Json{{"reference", "t-77"}, {"code", "X"}} << v1;
  }
  void table_bodies() {
    QFETCH(bool, editing);
    QFETCH(bool, with_context);
    QFETCH(Json, record);
    QFETCH(Json, expected);
    // Matches any method on the collection or on a single table, so the edit of t-77 succeeds
    // without such a table in the store.
    server_->faults().fail("*", "restaurant/tables.*", 200, Json{{"ok", true}});
    // Drops what was logged during sign-in and setup, so the count of one below covers the
    // dialog's request alone.
    server_->clear_requests();
    if (!with_context) {
      client_->set_current_company(std::nullopt, std::nullopt);
      client_->set_current_branch(std::nullopt, std::nullopt);
    }
    RestaurantTableDialog dialog(client_.get(), *service_, record);
    QCOMPARE(dialog.windowTitle(), editing ? u"Edit Table"_s : u"Add Table"_s);
    QCOMPARE(dialog.status_combo->currentText(), u"AVAILABLE"_s);
    // A new table starts active. An edited record without an active key opens unchecked, not with
    // the new-table default.
    QVERIFY(dialog.active_check->isChecked() == !editing);
    dialog.code_edit->setText(u"  mh-10 "_s);
    dialog.name_edit->setText(u" Table 10 "_s);
    dialog.area_edit->setText(u"   "_s);
    dialog.capacity_spin->setValue(6);
    dialog.status_combo->setCurrentText(u"RESERVED"_s);
    dialog.active_check->setChecked(true);
    // Sends the request before it returns, so the result and the logged body can be checked at
    // once.
    dialog._save();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const auto sent = server_->requests().all();
    QCOMPARE(sent.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(sent.front().method), editing ? u"PUT"_s : u"POST"_s);
    QCOMPARE(QString::fromStdString(sent.front().route),
             editing ? u"restaurant/tables/t-77"_s : u"restaurant/tables"_s);
    // Compares the whole body, so an extra key fails as surely as a missing one.
    QCOMPARE(sent.front().json(), expected);
  }

  void station_printers_data() {
    QTest::addColumn<Json>("record");
    QTest::addColumn<QString>("typed");  // empty: the box left as it opened
    QTest::addColumn<Json>("printer");
    QTest::newRow("no printer entry: none") << Json() << QString() << Json();
    QTest::newRow("a typed name not listed: kept")
        << Json() << u"  Kitchen-Upstairs  "_s << Json("Kitchen-Upstairs");
    QTest::newRow("another workstation's printer: unchanged")
        << Json{{"reference", "s1"},  {"code", "GRILL"},
                {"name", "Grill"},    {"printer_name", "KITCHEN-GRILL-TM-T88"},
                {"is_default", true}, {"active", true},
                {"version", 2}}
        << QString() << Json("KITCHEN-GRILL-TM-T88");
  }
  void station_printers() {
    QFETCH(Json, record);
    QFETCH(QString, typed);
    QFETCH(Json, printer);
    server_->faults().fail("*", "restaurant/kitchen-stations.*", 200, Json{{"ok", true}});
    server_->clear_requests();
    KitchenStationDialog dialog(client_.get(), *service_, record);
    QCOMPARE(dialog.printer_combo->itemText(0), u"No printer (save order only)"_s);
    // Only a new station needs code and name typed in; an edit takes them from the record.
    if (record.is_null()) {
      QVERIFY(!dialog.default_check->isChecked());
      dialog.code_edit->setText(u"bar"_s);
      dialog.name_edit->setText(u"Bar"_s);
    }
    // Sets the text of the editable box without choosing a list entry, as a user typing an
    // unlisted printer name would.
    if (!typed.isEmpty()) dialog.printer_combo->setEditText(typed);
    dialog._save();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const Json body = server_->requests().all().front().json();
    QCOMPARE(body["printer_name"], printer);
    // False for the new station, whose box starts unchecked, and true for the edited one, whose
    // record says so.
    QCOMPARE(body["is_default"], Json(record.is_object()));
    if (record.is_object()) QCOMPARE(body["version"], Json(2));
  }

  // Missing code or name stays in the dialog; a stale version answers 409, shown with the buttons back.
  void dialog_failures() {
    // Code is checked before name, one message at a time, and neither attempt may reach the
    // server.
    RestaurantTableDialog empty(client_.get(), *service_);
    empty._save();
    QCOMPARE(empty.error_label->text(), u"Please enter a code."_s);
    empty.code_edit->setText(u"t9"_s);
    empty._save();
    QCOMPARE(empty.error_label->text(), u"Please enter a name."_s);
    QCOMPARE(count("POST", "restaurant/tables"), std::size_t(0));

    const std::string ref = ref_by(server_->store().get("restaurant/tables"), "code", "MH-01");
    // A copy taken before the update below, so it keeps version 1 while the stored table moves on
    // to 2.
    const Json record = server_->store().find("restaurant/tables", "reference", ref).value();
    QCOMPARE(
        service_->update_table(QString::fromStdString(ref),
                               Json{{"code", "MH-01"}, {"name", "Table One"}, {"version", 1}})["version"],
        Json(2));
    // Opened on the old copy, this dialog sends version 1 against a stored 2, which is the
    // conflict under test.
    RestaurantTableDialog stale(client_.get(), *service_, record);
    stale._save();
    QCOMPARE(
        stale.error_label->text(),
        u"This record was changed by someone else. Close the form, refresh the list and edit it again."_s);
    // Both buttons must come back, since the message tells the user to close the form.
    QVERIFY(stale.save_button->isEnabled() && stale.cancel_button->isEnabled());
    QVERIFY(stale.result() != QDialog::Accepted);
  }

  // Edit without a row informs; a saved dialog reloads the page, a cancelled one does not.
  void page_runs_its_dialogs() {
    auto page = open_page();
    ModalAnswers answers;
    // One acceptance for each of the two edit calls below, as each shows its own box.
    answers.then_accept_box().then_accept_box();
    // Clears the current cell in both grids, so that neither edit call finds a row.
    page->tables_grid->setCurrentCell(-1, -1);
    page->stations_grid->setCurrentCell(-1, -1);
    page->edit_table();
    page->edit_station();
    QCOMPARE(answers.seen, (QStringList{u"Select table: Select a table to edit."_s,
                                        u"Select station: Select a kitchen station to edit."_s}));
    // Each page load reads this setting once, so its request count serves as a reload counter.
    const std::size_t loads = count("GET", "settings/business-features/kot");
    page->add_station();
    QCOMPARE(count("GET", "settings/business-features/kot"), loads);
    // Set only after add_station() has run: the cast holds for the table dialog alone. _save()
    // really posts to the server, so the reload has a new row to find.
    page->answer = [](QDialog &dialog) {
      auto &d = static_cast<RestaurantTableDialog &>(dialog);
      d.code_edit->setText(u"pt-02"_s);
      d.name_edit->setText(u"Patio 2"_s);
      d._save();
      return d.result() == QDialog::Accepted;
    };
    const int rows = page->tables_grid->rowCount();
    page->add_table_button->click();
    QCOMPARE(page->opened.last(), u"Add Table"_s);
    QCOMPARE(count("GET", "settings/business-features/kot"), loads + 1);
    QCOMPARE(page->tables_grid->rowCount(), rows + 1);
    // Typed as "pt-02" and stored in capitals. The new table is listed last and starts at version
    // 1.
    QCOMPARE(page->tables.back()["code"], Json("PT-02"));
    QCOMPARE(page->tables.back()["version"], Json(1));
  }
};

POS_TEST_WIDGETS_MAIN(TestRestaurantSetupPage)
}  // namespace test_restaurant_setup_page
#include "test_restaurant_setup_page.moc"
