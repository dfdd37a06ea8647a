// The quick-add dialogs against the substitute server: what each posts, the item it hands back, how
// failures read, and that one press makes one record.
#include "api/api_client.h"
#include "api/api_errors.h"
#include "services/catalog_service.h"
#include "services/purchasing_service.h"
#include "services/sales_pos_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/quick_add_dialogs.h"
#include "ui/review_shots.h"
#include "ui/themes/theme_manager.h"
#include "write_faults.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace test_quick_add_dialogs {

using namespace Qt::StringLiterals;

namespace {

using review_shots::shoot;

// Counts the rows under one store key that belong to one tenant. A row without a tenant_code reads
// as an empty string, so it isn't counted for a named tenant. Tests take the count before and
// after a save and compare the difference, so rows already in the store don't matter.
long long tenant_count(Store &store, const std::string &key, const std::string &tenant) {
  long long n = 0;
  for (const Json &r : store.get(key))
    if (r.value("tenant_code", Json("")) == Json(tenant)) ++n;
  return n;
}

}  // namespace

// Dialogs get raw pointers out of these unique_ptrs and live as locals of a single test slot, so
// they are destroyed before cleanup() runs. A dialog kept as a member would break that order.
class TestQuickAddDialogs : public QObject, test_support::SignedInClient {
  Q_OBJECT
  std::unique_ptr<CatalogService> catalog_;
  std::unique_ptr<PurchasingService> purchasing_;
  std::unique_ptr<SalesPosService> sales_;

  // Parses the latest POST recorded for the route. With no such request it gives a null Json, so a
  // comparison fails with a readable message where back() on an empty list would be undefined
  // behaviour.
  Json body_of(const std::string &route) {
    const auto posts = server_->requests().matching("POST", route);
    return posts.empty() ? Json() : Json::parse(posts.back().body);
  }
  // Counts requests the server recorded, not records it stored. The one-press tests pair it with
  // tenant_count to check both sides.
  size_t posts(const std::string &route) { return server_->requests().matching("POST", route).size(); }

 private Q_SLOTS:
  // Qt Test runs this before each test function and again before each data row. The exact counts
  // below, such as one POST or no request at all, rest on the request log being empty when it
  // returns, even though a full login has just taken place.
  void init() {
    start(demo::admin, test_support::SignIn::full_login);
    make_services(catalog_, purchasing_, sales_);
  }
  // Runs after a failed check too, so a broken test doesn't leave its session to the next one.
  void cleanup() { stop(); }

  void the_frame() {
    SimpleCategoryQuickAddDialog dialog(catalog_.get());
    QCOMPARE(dialog.windowTitle(), u"Add Category"_s);
    QVERIFY(dialog.isModal());
    QVERIFY(dialog.minimumWidth() >= 420);
    QCOMPARE(dialog.save_button()->objectName(), u"primary"_s);
    QCOMPARE(dialog.save_button()->toolTip(), u"Save"_s);
    QCOMPARE(dialog.cancel_button()->text(), u"Cancel"_s);
    QCOMPARE(dialog.error_line()->objectName(), u"validationError"_s);
    // The error line can show a sentence taken from the server's answer, so it must be plain text:
    // with Qt's automatic format, markup in that sentence would be rendered.
    QCOMPARE(dialog.error_line()->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.name_edit->maxLength(), 160);
    QCOMPARE(dialog.name_edit->placeholderText(), u"Category name"_s);
    dialog.show();
    QApplication::processEvents();
    // isHidden() asks whether the label itself was hidden, while !isVisible() would also hold if
    // only its window were not shown.
    QVERIFY(dialog.error_line()->isHidden());
    // Focus arrives once the window system activates the window, so the check polls. The cast
    // gives both sides the same pointer type, which the comparison needs.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.name_edit));
    // The busy state is set by hand because save() has finished its request by the time it returns
    // in these tests, leaving no moment to look at the button in between.
    dialog.set_busy(true);
    QVERIFY(!dialog.save_button()->isEnabled());
    QCOMPARE(dialog.save_button()->text(), u"Saving…"_s);
    dialog.save();  // ignored while busy
    QCOMPARE(posts("catalog/categories"), size_t(0));
    dialog.set_busy(false);
    QCOMPARE(dialog.save_button()->text(), u"Save"_s);
    QVERIFY(dialog.save_button()->isEnabled());
  }

  // The application style sheet sets one font size for every widget: the heading must still stand out.
  void the_heading_keeps_its_large_type_under_the_application_style() {
    // The theme goes on the application before the dialog is built, so the heading is styled under
    // the same conditions as in use.
    ThemeManager themes(qApp);
    themes.apply(u"LIGHT"_s, false);
    SimpleCategoryQuickAddDialog dialog(catalog_.get());
    auto *heading = dialog.findChild<QLabel *>(u"dialogHeading"_s);
    QVERIFY(heading);
    // Style sheet fonts are applied when a widget is polished, which normally waits for the first
    // show. This dialog is never shown, so without the call font() could return the unstyled font.
    heading->ensurePolished();
    // The font is copied and the sheet cleared before the comparisons. A failing QCOMPARE returns
    // at once, and the sheet belongs to the application, so it would otherwise carry over into
    // later tests.
    const QFont font = heading->font();
    qApp->setStyleSheet(QString());
    QCOMPARE(font.pointSizeF(), 14.0);
    QCOMPARE(font.weight(), QFont::Bold);
  }

  void a_category_is_created_and_handed_back() {
    SimpleCategoryQuickAddDialog dialog(catalog_.get());
    // The spy must exist before the save, since it records only signals emitted after it is
    // attached.
    QSignalSpy created(&dialog, &QuickAddDialog::created);
    dialog.show();
    // The surrounding spaces are there to be trimmed: the posted name below has none.
    dialog.name_edit->setText(u"  Frozen Foods  "_s);
    shoot(dialog, "quick_add_category");
    const long long before = tenant_count(server_->store(), "catalog/categories", "DEMO");
    QTest::keyClick(dialog.name_edit, Qt::Key_Return);  // Enter saves
    QCOMPARE(created.size(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Comparing the dumped text fixes the order of the keys as well as the values, so reordering
    // fields in the request fails here. The display order and status were not entered by the test;
    // they are filled in on the way.
    QCOMPARE(body_of("catalog/categories").dump(),
             R"({"name":"Frozen Foods","display_order":10,"status":"ACTIVE"})");
    // The item travels as the signal's first argument. Its key has to equal the reference of a
    // stored row, which the lookup below proves.
    const Json item = created.at(0).at(0).value<Json>();
    const auto stored =
        server_->store().find("catalog/categories", "reference", item["key"].get<std::string>());
    QVERIFY(stored.has_value());
    // The test never supplies a code, so the expected one is read from the stored row and not
    // written as a literal.
    QCOMPARE(item["code"], (*stored)["code"]);
    QCOMPARE(item["display_value"].get<std::string>(),
             (*stored)["code"].get<std::string>() + " — Frozen Foods");
    // A second press after the record exists posts nothing more.
    dialog.save_button()->click();
    // Request count and row count are both checked, since a repeated request could be answered
    // without adding a row.
    QCOMPARE(posts("catalog/categories"), size_t(1));
    QCOMPARE(tenant_count(server_->store(), "catalog/categories", "DEMO"), before + 1);
  }

  void a_double_press_makes_one_record() {
    SimpleTerminalQuickAddDialog dialog(sales_.get());
    dialog.show();
    dialog.name_edit->setText(u"Back Counter"_s);
    const long long before = tenant_count(server_->store(), "pos-terminals", "DEMO");
    // Two clicks and then Enter cover both ways of triggering a save. The first press completes
    // the dialog, and the two that follow must do nothing.
    QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
    QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
    QTest::keyClick(dialog.name_edit, Qt::Key_Return);
    QCOMPARE(posts("simple/terminals"), size_t(1));
    QCOMPARE(tenant_count(server_->store(), "pos-terminals", "DEMO"), before + 1);
    // A description left empty is sent as null, not as an empty string or a missing key.
    QCOMPARE(body_of("simple/terminals").dump(), R"({"terminal_name":"Back Counter","description":null})");
  }

  void names_are_checked_before_any_request_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    // The raw text is four characters long and would pass a plain length check; trimmed, it is
    // just "a", one short of the minimum of 2.
    QTest::newRow("category of one character after trimming")
        << 0 << u"  a "_s << u"Enter a category name of at least 2 characters."_s;
    QTest::newRow("empty supplier") << 1 << QString() << u"Enter a supplier name of at least 2 characters."_s;
    QTest::newRow("terminal of one character")
        << 2 << u"T"_s << u"Enter a terminal name of at least 2 characters."_s;
  }
  // The which column picks the dialog: 0 category, 1 supplier, anything else terminal.
  void names_are_checked_before_any_request() {
    QFETCH(int, which);
    QFETCH(QString, name);
    std::unique_ptr<QuickAddDialog> dialog;
    // The name field is reached through the concrete dialog type, so its pointer is taken before
    // ownership moves to the base-class unique_ptr. The field belongs to the dialog and lives as
    // long as it does.
    QLineEdit *field = nullptr;
    if (which == 0) {
      auto *d = new SimpleCategoryQuickAddDialog(catalog_.get());
      field = d->name_edit;
      dialog.reset(d);
    } else if (which == 1) {
      auto *d = new SimpleSupplierQuickAddDialog(purchasing_.get());
      field = d->name_edit;
      dialog.reset(d);
    } else {
      auto *d = new SimpleTerminalQuickAddDialog(sales_.get());
      field = d->name_edit;
      dialog.reset(d);
    }
    dialog->show();
    field->setText(name);
    dialog->save();
    QTEST(dialog->error_line()->text(), "error");
    // isVisible() is true only while the window is shown too, which is why show() comes before
    // save().
    QVERIFY(dialog->error_line()->isVisible());
    // Looks at requests of every kind, not only POSTs, so a lookup made to check the name would
    // fail this as well.
    QCOMPARE(server_->requests().all().size(), size_t(0));
    QVERIFY(dialog->isVisible());
  }

  void a_supplier_sends_nulls_and_checks_the_address() {
    SimpleSupplierQuickAddDialog dialog(purchasing_.get());
    dialog.show();
    dialog.name_edit->setText(u"Lahore Paper Mart"_s);
    // One character over the limit of 240, the shortest address that must be refused.
    dialog.address_edit->setPlainText(QString(241, u'x'));
    dialog.save();
    QCOMPARE(dialog.error_line()->text(), u"Keep the address within 240 characters."_s);
    QCOMPARE(posts("suppliers"), size_t(0));
    // Address and mobile hold nothing but spaces, and both must reach the server as null. The same
    // dialog is used again, so this also shows that a refused save doesn't block the next one.
    dialog.address_edit->setPlainText(u"   "_s);
    dialog.mobile_edit->setText(u"  "_s);
    shoot(dialog, "quick_add_supplier");
    QSignalSpy created(&dialog, &QuickAddDialog::created);
    dialog.save();
    QCOMPARE(created.size(), 1);
    // The two raw strings are joined by the compiler into one line of JSON. Supplier type,
    // currency, payment terms and status come from defaults, as the test sets none of them.
    QCOMPARE(
        body_of("suppliers").dump(),
        R"({"name":"Lahore Paper Mart","primary_phone":null,"supplier_type":"LOCAL","currency_code":"PKR",)"
        R"("payment_terms_code":"NET_30","status":"ACTIVE","quick_address":null})");
    const Json item = created.at(0).at(0).value<Json>();
    // The code in front of the dash is given by the server, so only the ending is compared.
    QVERIFY(
        QString::fromStdString(item["display_value"].get<std::string>()).endsWith(u" — Lahore Paper Mart"_s));
    // The record is one the purchasing pickers list.
    QVERIFY(server_->store().find("suppliers", "reference", item["key"].get<std::string>()).has_value());
  }

  // With status 0 nothing is injected, so those names must already be among the server's starting
  // records for the row to be refused.
  void failures_read_as_the_user_should_see_them_data() {
    QTest::addColumn<int>("which");  // 0 category, 1 supplier, 2 terminal
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");  // injected; 0: the server's own answer, -1: connection dropped
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("error");
    QTest::newRow("terminal name already on the server")
        << 2 << u"front counter 1"_s << 0 << QString()
        << u"This terminal already exists. Choose another name."_s;
    QTest::newRow("category name already on the server")
        << 0 << u"Beverages"_s << 0 << QString() << u"This category already exists. Choose another name."_s;
    QTest::newRow("supplier name already on the server")
        << 1 << u"Karachi Foods Distribution"_s << 0 << QString()
        << u"This supplier already exists. Choose another name."_s;
    // The duplicate sentence depends on the wording here, not on the status: a 400 that says
    // "Duplicate" reads the same as a real name clash.
    QTest::newRow("duplicate wording without 409") << 0 << u"Snacks"_s << 400 << u"Duplicate category name."_s
                                                   << u"This category already exists. Choose another name."_s;
    // The capitals check that the wording is matched without regard to case.
    QTest::newRow("in use wording") << 2 << u"Kiosk"_s << 422 << u"That name is IN USE."_s
                                    << u"This terminal already exists. Choose another name."_s;
    // The same 422 status without duplicate wording: the server's sentence passes through
    // unchanged.
    QTest::newRow("validation sentence") << 2 << u"Kiosk"_s << 422 << u"Terminal limit of the plan reached."_s
                                         << u"Terminal limit of the plan reached."_s;
    // For 403 and 500 the server's own detail is dropped in favour of a fixed sentence, so "Boom"
    // never reaches the user.
    QTest::newRow("permission") << 0 << u"Snacks"_s << 403 << u"You may not add categories."_s
                                << u"You do not have permission to perform this action."_s;
    QTest::newRow("server failure") << 0 << u"Snacks"_s << 500 << u"Boom"_s
                                    << u"The category could not be saved. Please try again."_s;
    // After a dropped connection nobody knows whether the record was written, so the message asks
    // the user to look before saving again and doesn't call it a failure.
    QTest::newRow("transport failure")
        << 1 << u"Quetta Traders"_s << -1 << QString()
        << u"The server may have saved this record. Check the list before saving again."_s;
  }
  void failures_read_as_the_user_should_see_them() {
    QFETCH(int, which);
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(QString, detail);
    // The order must match the dialogs chosen below; otherwise the fault would sit on a route the
    // dialog doesn't call and the save would succeed.
    const std::string route = which == 0   ? "catalog/categories"
                              : which == 1 ? "suppliers"
                                           : "simple/terminals";
    if (status > 0) server_->faults().fail("POST", route, status, Json{{"detail", detail.toStdString()}});
    if (status < 0) server_->faults().drop("POST", route, 5);
    std::unique_ptr<QuickAddDialog> dialog;
    QLineEdit *field = nullptr;
    if (which == 0) {
      auto *d = new SimpleCategoryQuickAddDialog(catalog_.get());
      field = d->name_edit;
      dialog.reset(d);
    } else if (which == 1) {
      auto *d = new SimpleSupplierQuickAddDialog(purchasing_.get());
      field = d->name_edit;
      dialog.reset(d);
    } else {
      auto *d = new SimpleTerminalQuickAddDialog(sales_.get());
      field = d->name_edit;
      dialog.reset(d);
    }
    QSignalSpy created(dialog.get(), &QuickAddDialog::created);
    dialog->show();
    field->setText(name);
    dialog->save();
    QTEST(dialog->error_line()->text(), "error");
    QCOMPARE(created.size(), 0);
    QVERIFY(dialog->isVisible());
    QCOMPARE(field->text(), name);  // kept for another try
    // A failed save has to leave the busy state again, or the user could not retry.
    QVERIFY(dialog->save_button()->isEnabled());
    QCOMPARE(dialog->save_button()->text(), u"Save"_s);
    // Every row passes through here, but the picture has one fixed name, so only the row it is
    // meant for takes it.
    if (QTest::currentDataTag() == QByteArrayLiteral("terminal name already on the server"))
      shoot(*dialog, "quick_add_terminal_duplicate");
  }

  void the_created_item_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("item");
    // Both reference and key are present, and reference wins as the item's key.
    QTest::newRow("code and name") << uR"({"reference":"r1","key":"k1","code":"CAT-1","name":"Tea"})"_s
                                   << uR"({"key":"r1","code":"CAT-1","display_value":"CAT-1 — Tea"})"_s;
    // Without a reference the key is used, and supplier_code and supplier_name stand in for code
    // and name.
    QTest::newRow("supplier keys only")
        << uR"({"key":"k2","supplier_code":"SUP-9","supplier_name":"Ali Traders"})"_s
        << uR"({"key":"k2","code":"SUP-9","display_value":"SUP-9 — Ali Traders"})"_s;
    // A missing code becomes an empty string, and the display value then drops the dash as well.
    QTest::newRow("no code: the name alone") << uR"({"reference":"r3","name":"Kiosk"})"_s
                                             << uR"({"key":"r3","code":"","display_value":"Kiosk"})"_s;
  }
  // Calls the static conversion directly, with no dialog or request involved. The dumped text also
  // fixes the order of the item's keys.
  void the_created_item() {
    QFETCH(QString, answer);
    QFETCH(QString, item);
    QCOMPARE(QString::fromStdString(QuickAddDialog::_lov_item(Json::parse(answer.toStdString())).dump()),
             item);
  }

  void a_supplier_answer_with_its_own_keys_becomes_the_item() {
    // The fault helper is used here to give a successful answer: status 201 with a chosen body.
    // That body has no plain code or name, so the item can only be built from the supplier keys.
    server_->faults().fail(
        "POST", "suppliers", 201,
        Json{{"reference", "r-sup"}, {"supplier_code", "SUP-0042"}, {"supplier_name", "Ali Traders"}});
    SimpleSupplierQuickAddDialog dialog(purchasing_.get());
    QSignalSpy created(&dialog, &QuickAddDialog::created);
    dialog.show();
    dialog.name_edit->setText(u"Ali Traders"_s);
    dialog.save();
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.at(0).at(0).value<Json>().dump(),
             R"({"key":"r-sup","code":"SUP-0042","display_value":"SUP-0042 — Ali Traders"})");
  }

  void a_counter_opens_once_per_terminal() {
    // A new terminal is added so that no session is open on it yet. The variable holds the
    // reference of T-05, not its code.
    const std::string t02 = server_->store()
                                .append("pos-terminals", Json{{"tenant_code", "DEMO"},
                                                              {"code", "T-05"},
                                                              {"terminal_code", "T-05"},
                                                              {"terminal_name", "Garden Kiosk"},
                                                              {"status", "ACTIVE"}})["reference"]
                                .get<std::string>();
    SimpleCounterOpenDialog dialog(sales_.get(), QString::fromStdString(t02));
    QCOMPARE(dialog.windowTitle(), u"Open Counter"_s);
    QCOMPARE(dialog.opening_cash->prefix(), u"PKR "_s);
    QCOMPARE(dialog.opening_cash->decimals(), 2);
    QCOMPARE(dialog.opening_cash->maximum(), 999999999.0);
    QSignalSpy created(&dialog, &QuickAddDialog::created);
    dialog.show();
    dialog.opening_cash->setValue(2500.5);
    shoot(dialog, "quick_add_counter_open");
    // The second call comes after the dialog has finished and must add neither a signal nor a
    // request.
    dialog.save();
    dialog.save();
    QCOMPARE(created.size(), 1);
    QCOMPARE(posts("simple/counter/open"), size_t(1));
    QCOMPARE(body_of("simple/counter/open")["terminal_ref"], Json(t02));
    // Searches the raw body to show the amount is sent as a JSON number, 2500.5. The stored
    // session further down holds it as text with two decimals, "2500.50".
    QCOMPARE(server_->requests()
                     .matching("POST", "simple/counter/open")
                     .back()
                     .body.find("\"opening_cash\":2500.5") != std::string::npos,
             true);
    const Json item = created.at(0).at(0).value<Json>();
    QCOMPARE(item["already_open"], Json(false));
    QCOMPARE(item["terminal_reference"], Json(t02));
    QCOMPARE(item["code"], item["display_value"]);
    const auto session = server_->store().find("pos-sessions", "reference", item["key"].get<std::string>());
    QVERIFY(session.has_value());
    QCOMPARE((*session)["opening_cash"], Json("2500.50"));
    QCOMPARE((*session)["status"], Json("OPEN"));

    // Asked again for the same terminal, the server hands back the open session.
    SimpleCounterOpenDialog again(sales_.get(), QString::fromStdString(t02));
    // A new dialog is needed because the first one has finished and ignores further saves.
    QSignalSpy again_created(&again, &QuickAddDialog::created);
    again.show();
    again.save();
    QCOMPARE(again_created.size(), 1);
    const Json existing = again_created.at(0).at(0).value<Json>();
    // A session that was already open still counts as success: created fires, and the flag is what
    // tells the caller the two cases apart.
    QCOMPARE(existing["already_open"], Json(true));
    QCOMPARE(existing["key"], item["key"]);
  }

  // An open whose answer goes wrong on its way is not confirmed, never a failure; pressed again, the
  // server hands back the one session it holds for the terminal.
  void each_fault_on_a_counter_open_ends_in_one_session_data() { write_faults::add_rows("counter open"); }
  // The first save runs under a fault and the second without it. One session must remain whichever
  // way the first went: if it was stored, the second save is handed that one, and if not, the
  // second save creates it.
  void each_fault_on_a_counter_open_ends_in_one_session() {
    QFETCH(int, fault);
    const std::string terminal = server_->store()
                                     .append("pos-terminals", Json{{"tenant_code", "DEMO"},
                                                                   {"code", "T-07"},
                                                                   {"terminal_code", "T-07"},
                                                                   {"terminal_name", "Fault Road Kiosk"},
                                                                   {"status", "ACTIVE"}})["reference"]
                                     .get<std::string>();
    // Reads the store each time it is called, so it sees the state after both saves. Only open
    // sessions of this test's terminal count.
    const auto sessions = [&] {
      std::size_t n = 0;
      for (const Json &s : server_->store().get("pos-sessions"))
        if (s.value("terminal_ref", Json()) == terminal && s.value("status", Json()) == "OPEN") ++n;
      return n;
    };
    SimpleCounterOpenDialog dialog(sales_.get(), QString::fromStdString(terminal));
    QSignalSpy created(&dialog, &QuickAddDialog::created);
    dialog.show();
    const int rule =
        write_faults::apply(server_->faults(), "POST", "simple/counter/open", write_faults::Fault(fault));
    dialog.save();
    // The rule is lifted before the second press, so that one gets the server's real answer.
    server_->faults().remove(rule);
    QCOMPARE(created.size(), 0);
    // Every fault row expects the same unknown-outcome message, taken from the shared function so
    // that a change of wording needs no edit here.
    QCOMPARE(dialog.error_line()->text(), api_errors::outcome_unknown_message());
    QVERIFY(dialog.save_button()->isEnabled());
    dialog.save();
    QCOMPARE(created.size(), 1);
    QCOMPARE(sessions(), std::size_t(1));
    const Json item = created.at(0).at(0).value<Json>();
    const auto session = server_->store().find("pos-sessions", "reference", item["key"].get<std::string>());
    QVERIFY(session.has_value());
    QCOMPARE((*session)["terminal_ref"], Json(terminal));
  }

  void a_counter_failure_stays_in_the_dialog() {
    // The detail has no duplicate wording, so it must appear word for word in the dialog.
    server_->faults().fail("POST", "simple/counter/open", 422,
                           Json{{"detail", "Close the previous day first."}});
    SimpleCounterOpenDialog dialog(sales_.get(), u"rb0f5c09db1172b2a24da6120"_s);
    QSignalSpy created(&dialog, &QuickAddDialog::created);
    dialog.show();
    dialog.save();
    QCOMPARE(dialog.error_line()->text(), u"Close the previous day first."_s);
    QCOMPARE(created.size(), 0);
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.save_button()->isEnabled());
  }
};

// The .moc include after the namespace brings in the meta-object code for the Q_OBJECT class
// defined in this source file; without it the test would not link.
POS_TEST_WIDGETS_MAIN(TestQuickAddDialogs)
}  // namespace test_quick_add_dialogs
#include "test_quick_add_dialogs.moc"
