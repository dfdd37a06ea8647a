// The tax integration widget against the substitute server: switched off until a load says otherwise,
// what a load fills in, the save body (the credential as typed, blanks as null), row buttons by
// status, readiness rows, the detail text and dialog, the production confirmation, and a typed
// credential that reaches no log file.
#include "api/api_client.h"
#include "core/logging.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/modal_answers.h"
#include "ui/pages/restaurant/restaurant_setup_page.h"
#include "ui/pages/settings/desktop_settings_page.h"
#include "ui/pages/settings/fbr_settings_widget.h"
#include "ui/pages/settings/help_support_page.h"
#include "ui/themes/theme_manager.h"

#include <QThreadPool>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace test_fbr_settings_widget {

using namespace Qt::StringLiterals;

namespace {

// Column 9 holds a cell widget with the row's buttons. Their texts come in the order of the child
// widgets, so a comparison checks the order too. A row without a cell widget gives an empty list.
QStringList row_buttons(QTableWidget *table, int row) {
  QStringList names;
  if (QWidget *cell = table->cellWidget(row, 9))
    for (auto *b : cell->findChildren<QPushButton *>()) names << b->text();
  return names;
}

// The row must have a cell widget. The result is null when no button has that text, so callers
// name a button which the row's status offers.
QPushButton *row_button(QTableWidget *table, int row, const QString &name) {
  for (auto *b : table->cellWidget(row, 9)->findChildren<QPushButton *>())
    if (b->text() == name) return b;
  return nullptr;
}

// A complete answer of an enabled integration. Callers pass just the fields that differ.
Json settings_answer(Json extra = Json::object()) {
  Json s{{"enabled", true},
         {"environment", "PRODUCTION"},
         {"default_scenario_id", "SN004"},
         {"seller_ntn_cnic", "4210155512345"},
         {"seller_business_name", "Demo Retail"},
         {"seller_province", "Sindh"},
         {"seller_address", "Karachi"},
         {"licensed_integrator", nullptr},
         {"security_token_masked", "••••1234"},
         {"security_token_configured", true},
         {"config_status", "CONFIGURED"},
         {"last_validation_message", "Validated today."}};
  // Replaces key by key. A null in extra is stored as null and does not remove the key, so a test
  // can send a field that is present but empty.
  for (auto it = extra.begin(); it != extra.end(); ++it) s[it.key()] = it.value();
  return s;
}

}  // namespace

// A test first sets the server's answer if it needs a special one; faults().fail() serves for that
// with status 200 as well as with errors. It then builds a settled widget, presses or calls
// something, waits for request_done and reads the recorded request and the widget's texts.
class TestFbrSettingsWidget : public QObject, test_support::SignedInClient {
  Q_OBJECT

  // Built and settled: `requests` reports arrived (the load, and the submissions when enabled).
  std::unique_ptr<FbrSettingsWidget> widget(int requests) {
    // Building the widget is enough to start its load; nothing here asks for one.
    auto w = std::make_unique<FbrSettingsWidget>(client_.get());
    w->resize(1200, 900);
    // Questions are answered with "no" by default, so no modal box waits for a person. A test that
    // wants a yes puts its own function here.
    w->confirm = [](const QString &) { return false; };
    // Pass 1 when the load fails or says disabled, since the submissions are then not fetched, and
    // 2 when it says enabled.
    QSignalSpy done(w.get(), &FbrSettingsWidget::request_done);
    (void)test_support::wait_for([&] { return done.size() >= requests; }, 5000);
    // A timeout is not reported here: the widget is returned as it stands, and the checks of the
    // test show what is missing.
    return w;
  }
  // Counts from this call on, so reports that came earlier do not help. Call it right after the
  // click or save, before events are processed, or the awaited report may be missed.
  bool wait_done(FbrSettingsWidget &w, int n = 1) {
    QSignalSpy done(&w, &FbrSettingsWidget::request_done);
    return test_support::wait_for([&] { return done.size() >= n; }, 5000);
  }

 private Q_SLOTS:
  void init() {
    start();
    // Set before a widget is built, as the widget's can_edit follows from them. The viewer test
    // sets fewer and builds its own.
    client_->set_permissions({u"ADMIN.SETTINGS.VIEW"_s, u"ADMIN.SETTINGS.EDIT"_s});
  }
  void cleanup() {
    // Workers of a widget already gone may still be running against the client: let them end first.
    QThreadPool::globalInstance()->waitForDone();
    // Delivers what the ended workers queued while the client is still there. It has to stand
    // between the wait and stop().
    QCoreApplication::processEvents();
    stop();
  }

  void off_until_a_load_says_on() {
    server_->faults().fail("GET", "settings/integrations/fbr", 403,
                           Json{{"detail", "You do not have permission to perform this action."}});
    // One report is all there is: after a refused load the submissions are not asked for.
    auto w = widget(1);
    QCOMPARE(w->save_button->text(), u"Keep FBR Disabled"_s);
    QVERIFY(!w->enable_switch->isChecked());
    // The widget is not shown in this test, so isVisible() would be false for everything.
    // isVisibleTo() tells what would appear once the widget itself is shown.
    QVERIFY(!w->settings_card->isVisibleTo(w.get()) && !w->submissions_table->isVisibleTo(w.get()));
    QVERIFY(w->disabled_label->isVisibleTo(w.get()));
    QCOMPARE(w->message_label->text(), u"You do not have permission to perform this action."_s);
    QCOMPARE(w->status_rows[u"Configuration"_s]->text(), u"Not configured"_s);
    w->enable_switch->setChecked(true);  // shows the fields at once, saves nothing
    QVERIFY(w->settings_card->isVisibleTo(w.get()));
    QCOMPARE(w->save_button->text(), u"Save"_s);
    QCOMPARE(server_->requests().matching("PUT", "settings/integrations/fbr").size(), std::size_t(0));
  }

  void load_fills_data() {
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QStringList>(
        "rows");  // Environment, Configuration, Token, Seller Details, Last Connection Test
    QTest::addColumn<int>("scenario_index");
    QTest::addColumn<QString>("placeholder");
    // The scenario list has an empty choice at index 0, so "SN004" lands on index 4.
    QTest::newRow("complete") << settings_answer()
                              << QStringList{u"PRODUCTION"_s, u"CONFIGURED"_s, u"Configured securely"_s,
                                             u"Complete"_s, u"Validated today."_s}
                              << 4 << u"Saved securely (••••1234) — leave blank to keep it"_s;
    // Each field takes its fallback: an empty environment reads as SANDBOX, a scenario that is not
    // in the list selects index 0, and the null address alone is enough to make the seller details
    // incomplete.
    QTest::newRow("blank") << settings_answer(Json{{"environment", ""},
                                                   {"default_scenario_id", "SN099"},
                                                   {"seller_address", nullptr},
                                                   {"security_token_masked", nullptr},
                                                   {"security_token_configured", false},
                                                   {"config_status", nullptr},
                                                   {"last_validation_message", ""}})
                           << QStringList{u"SANDBOX"_s, u"Not configured"_s, u"Credential required"_s,
                                          u"Incomplete"_s, u"Not tested"_s}
                           << 0 << u"Leave blank to keep the saved credential"_s;
  }
  void load_fills() {
    QFETCH(Json, answer);
    QFETCH(QStringList, rows);
    QFETCH(int, scenario_index);
    QFETCH(QString, placeholder);
    server_->faults().fail("GET", "settings/integrations/fbr", 200, answer);
    auto w = widget(2);
    QVERIFY(w->enable_switch->isChecked());
    QCOMPARE(w->save_button->text(), u"Save"_s);
    QCOMPARE(w->environment_combo->currentText(), rows[0]);
    QCOMPARE(w->default_scenario_combo->currentIndex(), scenario_index);
    QCOMPARE(w->ntn_edit->text(), u"4210155512345"_s);
    // The null integrator must leave the field empty and not show a word for null.
    QVERIFY(w->integrator_edit->text().isEmpty());
    QCOMPARE(w->token_edit->echoMode(), QLineEdit::Password);
    // What is known of the saved credential stands in the placeholder and not in the field, so an
    // untouched field still counts as blank when saving.
    QCOMPARE(w->token_edit->placeholderText(), placeholder);
    QStringList shown;
    // The names stand in the same order as the texts of the "rows" column, since both lists are
    // compared as a whole.
    for (const char *row :
         {"Environment", "Configuration", "Token", "Seller Details", "Last Connection Test"})
      shown << w->status_rows[QString::fromLatin1(row)]->text();
    QCOMPARE(shown, rows);
    QCOMPARE(w->submissions_table->rowCount(), 14);  // the seeded list, fetched because enabled
  }

  void save_bodies_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("business");
    QTest::addColumn<int>("scenario_index");
    QTest::addColumn<Json>("expected_token");  // redacted as recorded
    QTest::addColumn<Json>("expected_business");
    QTest::addColumn<Json>("expected_scenario");
    // The business name loses its outer spaces, unlike the credential in the next row. Index 2
    // gives SN002 because index 0 is the empty choice.
    QTest::newRow("empty token: null")
        << QString() << u"  Demo Retail  "_s << 2 << Json() << Json("Demo Retail") << Json("SN002");
    // The server records the credential redacted, so the expected value goes through the same
    // function, with its spaces.
    QTest::newRow("spaces kept in the token")
        << u"  s3cr3t-token  "_s << u"Demo"_s << 1 << Json(RecordedRequest::redacted("  s3cr3t-token  "))
        << Json("Demo") << Json("SN001");
    // Three spaces trim down to nothing and are sent as null, as is the empty choice at index 0.
    QTest::newRow("blanks and no scenario: null") << QString() << u"   "_s << 0 << Json() << Json() << Json();
  }
  void save_bodies() {
    QFETCH(QString, token);
    QFETCH(QString, business);
    QFETCH(int, scenario_index);
    QFETCH(Json, expected_token);
    QFETCH(Json, expected_business);
    QFETCH(Json, expected_scenario);
    auto w = widget(2);
    w->token_edit->setText(token);
    w->business_name_edit->setText(business);
    w->default_scenario_combo->setCurrentIndex(scenario_index);
    w->integrator_edit->clear();
    w->save_button->click();
    // Read before any event is processed, so the answer cannot have arrived yet: both buttons are
    // locked from the click on, which keeps a second request from starting.
    QVERIFY(!w->save_button->isEnabled() && !w->test_button->isEnabled());
    QVERIFY(wait_done(*w, 1));
    const Json body = last_body("PUT", "settings/integrations/fbr");
    QCOMPARE(body["security_token"], expected_token);
    QCOMPARE(body["seller_business_name"], expected_business);
    QCOMPARE(body["default_scenario_id"], expected_scenario);
    QCOMPARE(body["licensed_integrator"], Json());
    // The test sets neither this nor the environment; both come from the server's seeded settings
    // and must pass through the form unchanged.
    QCOMPARE(body["enabled"], Json(true));
    QCOMPARE(body["environment"], Json("SANDBOX"));
    // Json keeps the order of insertion, so this checks the order of the fields as well as that
    // none is missing or added.
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
    QCOMPARE(keys, (QStringList{u"enabled"_s, u"environment"_s, u"seller_ntn_cnic"_s,
                                u"seller_business_name"_s, u"seller_province"_s, u"seller_address"_s,
                                u"licensed_integrator"_s, u"default_scenario_id"_s, u"security_token"_s}));
    QCOMPARE(w->message_label->text(), u"FBR Digital Invoicing settings were saved securely."_s);
    // The field is emptied after a save, so the next save sends null, as in the first row, unless
    // a credential is typed again.
    QVERIFY(w->token_edit->text().isEmpty());
    QVERIFY(w->save_button->isEnabled());
  }

  // Switched off, the save still sends the fields as they stand with enabled false.
  void keep_disabled() {
    auto w = widget(2);
    w->enable_switch->setChecked(false);
    QCOMPARE(w->save_button->text(), u"Keep FBR Disabled"_s);
    w->save();
    QVERIFY(wait_done(*w));
    const Json body = last_body("PUT", "settings/integrations/fbr");
    QCOMPARE(body["enabled"], Json(false));
    // The number was loaded from the server, and switching off hides the field but does not clear
    // it.
    QCOMPARE(body["seller_ntn_cnic"], Json("4210155512345"));
  }

  void row_buttons_by_status() {
    // One submission for each status, the last without any. Most of them lack the other fields as
    // well, which tests the fallbacks of the columns.
    const Json list{
        {"items",
         Json::array({
             Json{{"public_reference", "p1"},
                  {"sale_reference", "INV-1"},
                  {"status", "PENDING"},
                  {"attempt_count", 0},
                  {"amount", 1250.5},
                  {"last_attempt_at", "2026-01-10"}},
             Json{{"public_reference", "p2"}, {"status", "REJECTED"}, {"error_message", "HS code missing"}},
             Json{{"public_reference", "p3"}, {"status", "VALIDATED"}},
             Json{{"public_reference", "p4"}, {"status", "FAILED"}},
             Json{{"public_reference", "p5"}, {"status", "RETRY_REQUIRED"}},
             Json{{"public_reference", "p6"}, {"status", "POSTED"}},
             Json{{"public_reference", "p7"}},
         })}};
    server_->faults().fail("GET", "fbr/submissions", 200, list);
    auto w = widget(2);
    QTableWidget *t = w->submissions_table;
    QCOMPARE(t->rowCount(), 7);
    // Entry r belongs to item r above. PENDING and REJECTED offer Validate, VALIDATED offers Post,
    // FAILED and RETRY_REQUIRED offer Retry, and POSTED or a missing status leaves View alone.
    const QList<QStringList> expected{{u"View"_s, u"Validate"_s},
                                      {u"View"_s, u"Validate"_s},
                                      {u"View"_s, u"Post"_s},
                                      {u"View"_s, u"Retry"_s},
                                      {u"View"_s, u"Retry"_s},
                                      {u"View"_s},
                                      {u"View"_s}};
    for (int r = 0; r < 7; ++r) QCOMPARE(row_buttons(t, r), expected[r]);
    QCOMPARE(t->item(0, 0)->text(), u"INV-1"_s);
    // The amount is shown as the number reads, without filling up to two decimals.
    QCOMPARE(t->item(0, 3)->text(), u"1250.5"_s);
    QCOMPARE(t->item(0, 7)->text(), u"—"_s);
    QCOMPARE(t->item(0, 8)->text(), u"2026-01-10"_s);
    // Column 8 serves two fields: the first row shows the date of its last attempt, this one its
    // error message, as it has no date.
    QCOMPARE(t->item(1, 8)->text(), u"HS code missing"_s);
    QCOMPARE(t->item(6, 5)->text(), u"—"_s);

    // Validate without a scenario of its own sends the look-up's (SN001 at first).
    server_->faults().fail("POST", "fbr/submissions/validate", 200, Json{{"ok", true}});
    row_button(t, 0, u"Validate"_s)->click();
    QVERIFY(wait_done(*w));
    QCOMPARE(last_body("POST", "fbr/submissions/validate"),
             (Json{{"sale_reference", "INV-1"}, {"scenario_id", "SN001"}}));
    QCOMPARE(w->message_label->text(), u"FBR Sandbox action completed."_s);
  }

  // At a 1280 px window's width "Last Attempt / Error" keeps room to read and "Actions" stays in view,
  // and a reload after a row action keeps them so, long texts in the other columns or not.
  void submission_columns_hold_across_reloads() {
    // A text of 80 letters without a space cannot wrap, so a column sized to its contents would
    // push the last ones out of view.
    const std::string long_reference(80, 'R');
    const Json list{{"items", Json::array({
                                  Json{{"public_reference", "p1"},
                                       {"sale_reference", "INV-1"},
                                       {"status", "PENDING"},
                                       {"error_message", "Buyer registration number is missing"}},
                                  Json{{"public_reference", "p2"},
                                       {"sale_reference", "INV-2"},
                                       {"status", "FAILED"},
                                       {"fbr_reference", long_reference},
                                       {"customer_name", std::string(60, 'C')}},
                              })}};
    // The reload after the row action must get the same long texts, so this answer stays for all
    // requests.
    server_->faults().fail("GET", "fbr/submissions", 200, list, Faults::kAlways);
    auto w = widget(2);
    w->resize(1040, 900);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTableWidget *t = w->submissions_table;
    // A QVERIFY that fails inside a lambda leaves just the lambda. The failure is still recorded,
    // but the test function goes on.
    auto check = [&] {
      QHeaderView *header = t->horizontalHeader();
      QVERIFY(t->columnWidth(8) >= 120);
      // The right edge of the last column must lie within the viewport, so no sideways scrolling
      // is needed. In a viewport of 1000 px, a column 150 px wide has to start at 850 or before.
      QVERIFY(header->sectionViewportPosition(9) + t->columnWidth(9) <= t->viewport()->width());
    };
    check();
    server_->faults().fail("POST", "fbr/submissions/validate", 200, Json{{"ok", true}});
    row_button(t, 0, u"Validate"_s)->click();
    QVERIFY(wait_done(*w, 2));
    check();
  }

  // Save, Test Connection and Check Readiness tell their outcome right under the buttons, scrolled
  // into view in the host tab at a 1280 x 720 window, not below the submissions table.
  void outcome_shows_under_the_buttons() {
    // Goes through the function that builds the host tab and not through widget(), because the
    // scroll area around the form is what is tested.
    std::unique_ptr<QWidget> tab(fbr_settings_tab(client_.get(), nullptr));
    auto *area = qobject_cast<QScrollArea *>(tab.get());
    QVERIFY(area);
    auto *w = tab->findChild<FbrSettingsWidget *>();
    QVERIFY(w);
    tab->resize(1000, 520);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    // Does the settling that widget() does elsewhere: the rows arrive, the workers end, and their
    // queued results are delivered. A late report from the load could otherwise be taken for the
    // answer to a button.
    QTRY_VERIFY(w->submissions_table->isVisible() && w->submissions_table->rowCount() > 0);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(w->message_label->y() < w->lookup_row->y());
    QVERIFY(w->message_label->y() < w->submissions_table->y());
    // The label's corner is mapped into the viewport's coordinates, and the whole label must lie
    // inside, not just a part of it.
    auto in_view = [&] {
      const QRect shown(w->message_label->mapTo(area->viewport(), QPoint(0, 0)), w->message_label->size());
      return area->viewport()->rect().contains(shown);
    };
    // The invoice field is empty, so the readiness button answers with this hint.
    const std::vector<std::pair<QPushButton *, QString>> presses{
        {w->save_button, u"FBR Digital Invoicing settings were saved securely."_s},
        {w->readiness_button, u"Enter an Tarvello invoice reference to check readiness."_s}};
    for (const auto &[button, outcome] : presses) {
      // Starts from the top and scrolls just far enough to reach the button, so the widget itself
      // has to bring the message into view.
      area->verticalScrollBar()->setValue(0);
      area->ensureWidgetVisible(button);
      button->click();
      // Only the save waits for reports. The readiness press with an empty field sends no request,
      // and waiting for one would run into the timeout.
      if (button == w->save_button) QVERIFY(wait_done(*w, 2));
      QTRY_COMPARE(w->message_label->text(), outcome);
      QTRY_VERIFY(in_view());
    }
    // From the table's end too: the line is scrolled to.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    w->test_button->click();
    QVERIFY(wait_done(*w));
    QTRY_VERIFY(in_view());
  }

  // A user who may view but not edit the business settings gets the form read-only: nothing that
  // changes the integration or a submission is offered, readiness and details stay.
  void viewer_gets_a_read_only_form() {
    client_->set_permissions({u"ADMIN.SETTINGS.VIEW"_s});
    auto w = widget(2);
    QVERIFY(!w->can_edit);
    QVERIFY(w->enable_switch->isChecked());
    QVERIFY(!w->enable_switch->isEnabled());
    // The text fields are read-only and not disabled, so their contents can still be selected and
    // copied.
    for (QLineEdit *edit :
         {w->ntn_edit, w->business_name_edit, w->province_edit, w->address_edit, w->integrator_edit})
      QVERIFY(edit->isReadOnly());
    // The credential field is disabled outright, as are the combo boxes, which have no read-only
    // mode.
    QVERIFY(!w->token_edit->isEnabled());
    QVERIFY(!w->environment_combo->isEnabled() && !w->default_scenario_combo->isEnabled());
    QVERIFY(!w->save_button->isVisibleTo(w.get()));
    QVERIFY(!w->test_button->isVisibleTo(w.get()));
    QVERIFY(w->readiness_button->isVisibleTo(w.get()));
    QVERIFY(w->read_only_label->isVisibleTo(w.get()));
    QTableWidget *t = w->submissions_table;
    QVERIFY(t->rowCount() > 0);
    // View is the sole button in each row, whatever status the submission has.
    for (int r = 0; r < t->rowCount(); ++r) QCOMPARE(row_buttons(t, r), QStringList{u"View"_s});

    client_->set_permissions({u"ADMIN.SETTINGS.VIEW"_s, u"ADMIN.SETTINGS.EDIT"_s});
    // The rights are read by a newly built widget, so the change is checked on a second one.
    auto editor = widget(2);
    QVERIFY(editor->can_edit && editor->enable_switch->isEnabled() && !editor->ntn_edit->isReadOnly());
    QVERIFY(editor->save_button->isVisibleTo(editor.get()) && editor->test_button->isVisibleTo(editor.get()));
    QVERIFY(!editor->read_only_label->isVisibleTo(editor.get()));
  }

  // With the integration off its few controls stay together at the top of the page.
  void disabled_controls_stay_together() {
    // The answer holds nothing but the switch, so the other fields are missing altogether. One
    // report is awaited, as a disabled integration fetches no submissions.
    server_->faults().fail("GET", "settings/integrations/fbr", 200, Json{{"enabled", false}});
    auto w = widget(1);
    w->resize(1040, 700);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(!w->submissions_table->isVisible());
    // The widget is 700 px high. A layout that spread its few controls over that height would move
    // the button further down.
    QVERIFY(w->save_button->geometry().bottom() < 400);
  }

  // Post and Retry of a PRODUCTION submission ask first; a "no" sends nothing.
  void production_asks_first() {
    auto w = widget(2);
    QTableWidget *t = w->submissions_table;
    int production = -1;
    // Column 4 holds the environment. The last matching row wins, and it must have a status that
    // offers Retry, as its button is pressed below.
    for (int r = 0; r < t->rowCount(); ++r)
      if (t->item(r, 4)->text() == u"PRODUCTION"_s) production = r;
    QVERIFY(production >= 0);
    // Copied now because the reload after the retry fills the table again.
    const QString sale = t->item(production, 0)->text();
    QStringList asked;
    w->confirm = [&](const QString &q) {
      asked << q;
      return false;
    };
    row_button(t, production, u"Retry"_s)->click();
    QCOMPARE(asked.size(), 1);
    // The pattern stands for the submission's own reference in the route.
    QCOMPARE(server_->requests().matching("POST", "fbr/submissions/.*/retry").size(), std::size_t(0));
    w->confirm = [&](const QString &) { return true; };
    row_button(t, production, u"Retry"_s)->click();
    QVERIFY(wait_done(*w, 3));  // the retry, then the reload and its submissions
    // One request in all: the press that was answered with "no" has added none.
    QCOMPARE(server_->requests().matching("POST", "fbr/submissions/.*/retry").size(), std::size_t(1));
    QCOMPARE(w->message_label->text(), u"Invoice "_s + sale + u" was posted to the FBR."_s);
  }

  void readiness_data() {
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("product_row");
    QTest::addColumn<QString>("mapping");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("message");
    QTest::newRow("ready") << Json{{"status", "READY"}, {"issues", Json::array()}} << u"READY"_s << u"READY"_s
                           << u"READY"_s << u"Invoice is ready for FBR Sandbox."_s;
    // The product row shows the status word as it came, while the mapping rows and the message go
    // by the issues. Without issues they read as ready although the status does not.
    QTest::newRow("not ready, no issues")
        << Json{{"status", "PENDING_REVIEW"}} << u"PENDING_REVIEW"_s << u"READY"_s << u"READY"_s
        << u"Invoice is ready for FBR Sandbox."_s;
    // Issues without a status give NOT READY. The codes choose the rows that need attention. The
    // SCENARIO issue has no message and adds nothing to the text, so the other two are joined by
    // one blank line.
    QTest::newRow("mapping and scenario issues")
        << Json{{"issues",
                 Json::array({Json{{"code", "PRODUCT_MAPPING"}, {"message", "Map rice."}},
                              Json{{"code", "SCENARIO"}}, Json{{"code", "OTHER"}, {"message", "Check."}}})}}
        << u"NOT READY"_s << u"NEEDS ATTENTION"_s << u"NEEDS ATTENTION"_s << u"Map rice.\n\nCheck."_s;
  }
  void readiness() {
    QFETCH(Json, answer);
    QFETCH(QString, product_row);
    QFETCH(QString, mapping);
    QFETCH(QString, scenario);
    QFETCH(QString, message);
    auto w = widget(2);
    // With an empty field the hint is there at once, so nothing is awaited.
    w->check_readiness();
    QCOMPARE(w->message_label->text(), u"Enter an Tarvello invoice reference to check readiness."_s);
    server_->faults().fail("GET", "fbr/readiness/.*", 200, answer);
    w->invoice_edit->setText(u"  INV-0001 "_s);
    // This list has no empty choice: index 0 is SN001, so index 2 is SN003, while index 2 of the
    // default scenario list is SN002.
    w->lookup_scenario->setCurrentIndex(2);
    w->readiness_button->click();
    QVERIFY(wait_done(*w));
    // The reference goes into the route without the spaces typed around it.
    const auto asked = server_->requests().matching("GET", "fbr/readiness/.*").back();
    QCOMPARE(QString::fromStdString(asked.route + "?" + asked.query),
             u"fbr/readiness/INV-0001?scenario_id=SN003"_s);
    QCOMPARE(w->status_rows[u"Product Mapping Readiness"_s]->text(), product_row);
    // One mapping issue marks all four rows, as it does not say which mapping it is about.
    for (const char *row : {"HS Mapping", "UOM Mapping", "Rate Mapping", "Sale Type Mapping"})
      QCOMPARE(w->status_rows[QString::fromLatin1(row)]->text(), mapping);
    QCOMPARE(w->status_rows[u"Scenario Mapping"_s]->text(), scenario);
    QCOMPARE(w->message_label->text(), message);
  }

  void connection_test_outcomes() {
    auto w = widget(2);
    w->test_button->click();
    // Read before any event is processed, so this is the text shown while the request runs.
    QCOMPARE(w->message_label->text(), u"Validating FBR Sandbox configuration…"_s);
    QVERIFY(wait_done(*w));
    QCOMPARE(w->message_label->text(), u"FBR Sandbox connection is ready."_s);
    // The server's own words are replaced by a fixed text here, whereas a refused load shows them.
    server_->faults().fail("POST", "settings/integrations/fbr/test", 422,
                           Json{{"detail", "internal detail"}});
    w->test_connection();
    QVERIFY(wait_done(*w));
    QCOMPARE(w->message_label->text(),
             u"FBR configuration could not be validated. Check the integration details and try again."_s);
  }

  void detail_text_data() {
    QTest::addColumn<Json>("value");
    QTest::addColumn<QString>("text");
    // A plain string passes through as it is, neither quoted as JSON nor escaped as HTML.
    QTest::newRow("text unchanged") << Json("plain <b>text</b>") << u"plain <b>text</b>"_s;
    QTest::newRow("empty text") << Json("") << QString();
    // Null, an empty list, zero and false all read as an empty object, whereas an empty string
    // stays empty.
    QTest::newRow("missing") << Json() << u"{}"_s;
    QTest::newRow("empty list") << Json::array() << u"{}"_s;
    QTest::newRow("zero") << Json(0) << u"{}"_s;
    QTest::newRow("false") << Json(false) << u"{}"_s;
    QTest::newRow("ordered, indented, escaped")
        << Json{{"z", "Café"}, {"a", 1}} << u"{\n  \"z\": \"Caf\\u00e9\",\n  \"a\": 1\n}"_s;
    // Masking goes by the key and reaches nested objects. The key stays and its value becomes four
    // bullets, which are not escaped as é is above.
    QTest::newRow("secrets masked")
        << Json{{"headers", {{"Authorization", "Bearer abc"}}}, {"apiToken", "x"}, {"note", "ok"}}
        << u"{\n  \"headers\": {\n    \"Authorization\": \"••••\"\n  },\n  \"apiToken\": \"••••\",\n  \"note\": \"ok\"\n}"_s;
  }
  void detail_text() {
    QFETCH(Json, value);
    QFETCH(QString, text);
    QCOMPARE(fbr_detail_text(value), text);
  }

  void detail_dialog() {
    auto w = widget(2);
    QString header;
    QStringList tabs, pages;
    // Stands in for showing the dialog, so nothing blocks. The texts are copied out because the
    // dialog is to be used only during this call.
    w->show_dialog = [&](QDialog &dialog) {
      header = dialog.findChild<QLabel *>()->text();
      auto *tab_widget = dialog.findChild<QTabWidget *>();
      for (int i = 0; i < tab_widget->count(); ++i) {
        tabs << tab_widget->tabText(i);
        // The cast is unchecked, so each tab's page has to be a QPlainTextEdit.
        pages << static_cast<QPlainTextEdit *>(tab_widget->widget(i))->toPlainText();
      }
      QCOMPARE(dialog.windowTitle(), u"FBR Submission Detail"_s);
      QCOMPARE(dialog.size(), QSize(760, 560));
    };
    row_button(w->submissions_table, 4, u"View"_s)->click();  // FBR-0005, with a customer name in Unicode
    QVERIFY(wait_done(*w));
    // A single & in a tab's text marks a shortcut key. The doubled one is shown as one, but
    // tabText() returns both.
    QCOMPARE(tabs, (QStringList{u"Readiness && Mapping"_s, u"Attempts"_s, u"Sanitized Request"_s,
                                u"Sanitized Response"_s, u"Error / Rejection"_s}));
    // The header is rich text, so the name is looked for in its escaped form. Accented letters
    // stay as they are in it.
    QVERIFY(header.contains(u"Zoë Café Karachi"_s.toHtmlEscaped()));
    QVERIFY(header.contains(u"FBR Reference: FBR-SBX-7100001"_s));
    QVERIFY(pages[2].contains(u"\"Authorization\": \"••••\""_s));
    QVERIFY(pages[2].contains(u"\"security_token\": \"••••\""_s));
    QCOMPARE(pages[4], u"No current error."_s);
  }

  // The typed credential leaves the workstation only in the save request: no log file holds it.
  void credential_reaches_no_log() {
    QTemporaryDir logs;
    // Set up before the widget is built, so the load is covered as well as the save.
    logging::configure_files(logs.path());
    auto w = widget(2);
    const QString secret = u"TOP-secret-credential-9931"_s;
    w->token_edit->setText(secret);
    w->save();
    QVERIFY(wait_done(*w, 2));
    // Comes before the files are read and before the temporary folder is removed at the end of the
    // test.
    logging::reset();
    // Shows that the credential did go out with the request. Without this, its absence from the
    // logs would prove nothing.
    QCOMPARE(last_body("PUT", "settings/integrations/fbr")["security_token"],
             Json(RecordedRequest::redacted(secret.toStdString())));
    int files = 0;
    QDirIterator it(logs.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      QVERIFY(f.open(QIODevice::ReadOnly));
      // The whole file is searched for the credential's UTF-8 bytes, whatever the format of its
      // lines.
      QVERIFY(!f.readAll().contains(secret.toUtf8()));
      ++files;
    }
    // Without any log file the loop above would pass with nothing checked.
    QVERIFY(files > 0);
    QVERIFY(w->token_edit->text().isEmpty());
  }

  void business_setup_tabs() {
    BusinessTaxIntegrationPage page(client_.get());
    QCOMPARE(page.tabs->count(), 2);
    QCOMPARE(page.tabs->tabText(0), u"FBR Digital Invoicing"_s);
    QCOMPARE(page.tabs->tabText(1), u"Restaurant / KOT"_s);
    // The widget lies deeper inside its tab, so it is searched for, while the second tab's page is
    // the restaurant page itself.
    QVERIFY(page.tabs->widget(0)->findChild<FbrSettingsWidget *>());
    QVERIFY(qobject_cast<RestaurantSetupPage *>(page.tabs->widget(1)));
  }

  // Pictures for a person to look at: POS_GRAB_DIR names the folder.
  void grab() {
    const QString dir = qEnvironmentVariable("POS_GRAB_DIR");
    // Ends the test as skipped here, so an ordinary run writes no pictures.
    if (dir.isEmpty()) QSKIP("POS_GRAB_DIR is not set");
    ThemeManager theme(qApp);
    theme.apply(u"LIGHT"_s, false);
    // The page as a 1280 x 720 window leaves it beside the sidebar and under the header.
    BusinessTaxIntegrationPage setup(client_.get());
    setup.resize(1040, 560);
    setup.show();
    QTest::qWait(300);
    // The folder has to exist: save() does not create it and returns false, which fails the test.
    QVERIFY(setup.grab().save(QDir(dir).filePath(u"business-setup.png"_s)));
    setup.tabs->setCurrentIndex(1);
    QTest::qWait(300);
    QVERIFY(setup.grab().save(QDir(dir).filePath(u"business-setup-restaurant.png"_s)));
    DesktopSettingsPage page(&theme, nullptr, client_.get());
    page.resize(1040, 560);
    page.show();
    auto *fbr = page.findChild<FbrSettingsWidget *>();
    QSignalSpy done(fbr, &FbrSettingsWidget::request_done);
    // Waits for the load and the submissions, so the pictures show a filled form and table.
    QVERIFY(test_support::wait_for([&] { return done.size() >= 2; }, 5000));
    for (int i = 0; i < page.tabs->count(); ++i) {
      page.tabs->setCurrentIndex(i);
      QTest::qWait(150);
      QVERIFY(page.grab().save(QDir(dir).filePath(u"settings-tab-%1.png"_s.arg(i))));
    }
    page.tabs->setCurrentIndex(3);
    // Shows the dialog without blocking, turns to its third tab, "Sanitized Request", and takes
    // the picture before returning.
    fbr->show_dialog = [&](QDialog &dialog) {
      dialog.show();
      QTest::qWait(150);
      auto *tabs = dialog.findChild<QTabWidget *>();
      tabs->setCurrentIndex(2);
      QTest::qWait(50);
      QVERIFY(dialog.grab().save(QDir(dir).filePath(u"fbr-detail.png"_s)));
    };
    // Column 5 holds the status. The first POSTED row is opened and the loop ends. If there were
    // none, the wait below would time out and fail the test.
    for (int r = 0; r < fbr->submissions_table->rowCount(); ++r)
      if (fbr->submissions_table->item(r, 5)->text() == u"POSTED"_s) {
        row_button(fbr->submissions_table, r, u"View"_s)->click();
        break;
      }
    QVERIFY(wait_done(*fbr));
    HelpSupportPage help(client_.get());
    help.resize(1100, 600);
    help.show();
    QTest::qWait(150);
    QVERIFY(help.grab().save(QDir(dir).filePath(u"help.png"_s)));
  }
};

POS_TEST_WIDGETS_MAIN(TestFbrSettingsWidget)
}  // namespace test_fbr_settings_widget
#include "test_fbr_settings_widget.moc"
