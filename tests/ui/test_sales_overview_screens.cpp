// The sales dashboard, the sales settings form and the customer display preview against the substitute
// server: card values by their JSON type, "Unavailable" on a failed fetch and recovery on Refresh,
// settings read before they can be saved, a save that keeps the other stored keys, and the fixed
// display layout.
#include "api/api_client.h"
#include "modal_answers.h"
#include "services/lov_service.h"
#include "services/sales_pos_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/pages/sales/customer_display_preview.h"
#include "ui/pages/sales/customer_forms.h"
#include "ui/pages/sales/sales_dashboard.h"
#include "ui/pages/sales/sales_settings_page.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace test_sales_overview_screens {

using namespace Qt::StringLiterals;

// Every test works against the server_ and client_ of the SignedInClient base and one
// SalesPosService, all renewed through init() and cleanup(). Pages are built straight on the
// service. The tests then compare three places: what the widgets show, what requests the server
// recorded, and what its store holds afterwards.
class TestSalesOverviewScreens : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<SalesPosService> service_;

  // Reads the server's store directly rather than through the service, so a check on it does not
  // depend on the client code under test. A row without tenant_code compares as null and is passed
  // over; with no DEMO row the result is a null Json.
  Json stored_settings() {
    for (const Json &s : server_->store().get("sales-settings"))
      if (s.value("tenant_code", Json()) == "DEMO") return s["settings"];
    return Json();
  }

 private Q_SLOTS:
  // Qt Test calls this before each test function and, for card_values, before each data row;
  // cleanup() follows each of them in the same way.
  void init() {
    start();
    make_services(service_);
  }
  void cleanup() { stop(); }

  // The JSON type decides the text. A string passes through untouched, so "950.50" keeps its last
  // zero, while the number 1234.50 has lost it by the time it is parsed and shows as 1234.5. A
  // missing key and an explicit null both give the em dash.
  void card_values_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a text as is") << R"({"today_sales":"950.50"})"_ba << u"950.50"_s;
    QTest::newRow("a whole number") << R"({"today_sales":12})"_ba << u"12"_s;
    QTest::newRow("a number with a fraction") << R"({"today_sales":1234.50})"_ba << u"1234.5"_s;
    // The decimal point makes this a floating-point value for the parser, so one decimal stays:
    // 1500.00 shows as 1500.0, whereas the integer 12 above shows none.
    QTest::newRow("a whole amount written with decimals") << R"({"today_sales":1500.00})"_ba << u"1500.0"_s;
    QTest::newRow("missing") << R"({})"_ba << u"\u2014"_s;
    QTest::newRow("null") << R"({"today_sales":null})"_ba << u"\u2014"_s;
  }
  void card_values() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, shown);
    // value_text is static, so the formatting is checked without a page or a request.
    QCOMPARE(SalesDashboard::value_text(Json::parse(answer.toStdString()), u"today_sales"_s), shown);
  }

  // The seeded sales of today on the cards; a failing server turns all nine to "Unavailable", and
  // Refresh after it recovers shows the figures again.
  void dashboard_from_the_server() {
    SalesDashboard page(service_.get());
    QCOMPARE(page.cards.size(), 9);
    // A second read of the same figures, formatted with the same function, shows that each card is
    // wired to its own key. It cannot show that the figures are right; the two literal amounts
    // below do that.
    const Json figures = service_->dashboard();
    for (const SalesDashboard::Card &card : SalesDashboard::CARDS)
      QCOMPARE(page.cards[card.key]->text(), SalesDashboard::value_text(figures, card.key));
    QCOMPARE(page.cards[u"today_sales"_s]->text(),
             u"5079.65"_s);  // the sales posted today, as the main dashboard counts them
    // Both decimals survive, so this figure arrives as JSON text: as a number it would show as
    // 1500.0, as in card_values.
    QCOMPARE(page.cards[u"today_receipts"_s]->text(), u"1500.00"_s);  // the payment received today
    // The final 1 limits the fault to one request. page.load() uses it up, so the click on Refresh
    // further down gets a real answer.
    server_->faults().fail("GET", "sales-dashboard", 500, Json(), 1);
    page.load();
    for (QLabel *value : std::as_const(page.cards)) QCOMPARE(value->text(), u"Unavailable"_s);
    // The card is compared right after the click with no waiting, so the reload has to finish
    // inside the click handler.
    page.refresh_button->click();
    QCOMPARE(page.cards[u"today_sales"_s]->text(), u"5079.65"_s);
  }

  void settings_editors() {
    // The editor is chosen from the label alone: a switch becomes a check box, the others are line
    // edits.
    QVERIFY(SalesSettingsPage::is_switch(u"Auto-merge Cart Lines"_s));
    QVERIFY(!SalesSettingsPage::is_switch(u"Duplicate Label"_s));
    QVERIFY(!SalesSettingsPage::is_switch(u"Print Copies"_s));
    // The stored key is derived from the label: lower case, with hyphen and space both turned into
    // an underscore. Renaming a label therefore also changes the key it is saved under.
    QCOMPARE(SalesSettingsPage::key_of(u"Auto-open Drawer"_s), u"auto_open_drawer"_s);
    SalesSettingsPage page(service_.get());
    int switches = 0;
    // qobject_cast gives null for a widget of another class, so this counts the check boxes only.
    // 10 of 20 leaves 10 line edits, the split that settings_all_clear_sends_every_key relies on.
    for (QWidget *w : std::as_const(page.values)) switches += qobject_cast<QCheckBox *>(w) ? 1 : 0;
    QCOMPARE(page.values.size(), 20);
    QCOMPARE(switches, 10);
  }

  // Load, change one field, save: the other keys keep their stored values.
  void settings_load_change_save() {
    // Taken before the save, because it is the reference for the comparison at the end.
    const Json before = stored_settings();
    SalesSettingsPage page(service_.get(), true);
    QVERIFY(page.loaded());
    QVERIFY(page.save_button->isEnabled());
    QCOMPARE(qobject_cast<QLineEdit *>(page.values[u"Default Payment Terms"_s])->text(), u"NET30"_s);
    QVERIFY(qobject_cast<QCheckBox *>(page.values[u"Auto-merge Cart Lines"_s])->isChecked());
    qobject_cast<QLineEdit *>(page.values[u"Hold Expiry Hours"_s])->setText(u"48"_s);
    // Drops the requests made while loading, so the PUT counted below can only come from the
    // click.
    server_->clear_requests();
    ModalAnswers answers;
    // The answer is queued before the click because the save ends in a message box that has to be
    // answered before the click can return.
    answers.then_accept_box();
    page.save_button->click();
    QCOMPARE(answers.seen, QStringList{u"Settings: Settings saved."_s});
    const auto put = server_->requests().matching("PUT", "sales-settings");
    QCOMPARE(put.size(), std::size_t(1));
    const Json sent = Json::parse(put[0].body);
    // The whole form is sent, not just the edited field: 20 keys for 20 editors.
    QCOMPARE(sent.size(), std::size_t(20));
    QCOMPARE(sent.begin().key(), std::string("allow_walk_in_customer"));
    // Line edits are sent as JSON text, so the expected value is the string "48" and not the
    // number 48.
    QCOMPARE(sent["hold_expiry_hours"], Json("48"));
    const Json after = stored_settings();
    // Walks the keys stored before the save, so a key lost or altered by it is caught; the one
    // edited key is left out and checked separately.
    for (auto it = before.begin(); it != before.end(); ++it)
      if (it.key() != "hold_expiry_hours") QCOMPARE(after[it.key()], it.value());
    QCOMPARE(after["hold_expiry_hours"], Json("48"));
  }

  // A failed read leaves Save disabled; the next load after the server recovers enables it.
  void settings_failed_load_blocks_saving() {
    // Set before the page exists, because the constructor already loads the settings and must meet
    // the failure.
    server_->faults().fail("GET", "sales-settings", 503, Json(), 1);
    SalesSettingsPage page(service_.get());
    QVERIFY(!page.loaded());
    QVERIFY(!page.save_button->isEnabled());
    QVERIFY(page.message->text().startsWith(u"Unable to load the stored settings: "_s));
    // Calls save() directly, past the disabled button, to show that save() itself refuses to send
    // while nothing has been loaded. Otherwise blank editors could overwrite the stored settings.
    page.save();
    QCOMPARE(server_->requests().matching("PUT", ".*").size(), std::size_t(0));
    page.load();
    QVERIFY(page.save_button->isEnabled());
    // Loaded once, a later load (a context change) leaves the user's edits alone.
    qobject_cast<QLineEdit *>(page.values[u"Tax Default"_s])->setText(u"GST17"_s);
    page.load();
    QCOMPARE(qobject_cast<QLineEdit *>(page.values[u"Tax Default"_s])->text(), u"GST17"_s);
  }

  // Clearing must not make a key disappear: an unchecked box is sent as false and an empty line
  // edit as "", so 10 + 10 accounts for all 20 keys.
  void settings_all_clear_sends_every_key() {
    SalesSettingsPage page(service_.get());
    for (QWidget *w : std::as_const(page.values)) {
      if (auto *c = qobject_cast<QCheckBox *>(w)) c->setChecked(false);
      if (auto *l = qobject_cast<QLineEdit *>(w)) l->clear();
    }
    const Json doc = page.settings_document();
    QCOMPARE(doc.size(), std::size_t(20));
    int falses = 0, empties = 0;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      // Json equality respects the type, so false and "" never match each other and no entry is
      // counted twice.
      falses += it.value() == Json(false) ? 1 : 0;
      empties += it.value() == Json("") ? 1 : 0;
    }
    QCOMPARE(falses, 10);
    QCOMPARE(empties, 10);
    server_->faults().fail("PUT", "sales-settings", 403, Json(), 1);
    ModalAnswers answers;
    answers.then_accept_box();
    page.save();
    QCOMPARE(answers.seen, QStringList{u"Settings: You do not have permission to perform this action."_s});
    // After a refused save the button stays usable, so the user can try again without reloading.
    QVERIFY(page.save_button->isEnabled());
  }

  void display_preview_layout() {
    CustomerDisplayPreview preview(nullptr, client_.get());
    QCOMPARE(preview.table->columnCount(), 5);
    QCOMPARE(preview.table->rowCount(), 0);
    QCOMPARE(preview.table->horizontalHeaderItem(4)->text(), u"Line Total"_s);
    QStringList texts;
    for (const QLabel *l : preview.findChildren<QLabel *>()) texts << l->text();
    QVERIFY(texts.contains(u"Net Amount: 0.00"_s));
    QVERIFY(texts.contains(u"Received: 0.00 \u00a0 Credit: 0.00 \u00a0 Change: 0.00"_s));
    QVERIFY(texts.contains(u"Thank you for your business."_s));
  }

  // Pictures for a person to look at: only when SALES_SHOTS_DIR names a folder.
  void screenshots() {
    const QString folder = qEnvironmentVariable("SALES_SHOTS_DIR");
    // An unset variable and an empty one both read as an empty string, so either skips the test.
    if (folder.isEmpty()) QSKIP("SALES_SHOTS_DIR not set");
    LovService lov(*client_);
    auto shoot = [&](QWidget &w, const QString &name, QSize size) {
      w.resize(size);
      w.show();
      QCoreApplication::processEvents();
      // QVERIFY returns from the lambda only, so a picture that cannot be saved marks the test as
      // failed while the remaining pictures are still taken.
      QVERIFY(w.grab().save(folder + u"/"_s + name));
    };
    SalesDashboard dashboard(service_.get());
    shoot(dashboard, u"sales_dashboard.png"_s, {1200, 520});
    CustomerDisplayPreview preview(nullptr, client_.get());
    shoot(preview, u"customer_display.png"_s, {1000, 700});
    SalesSettingsPage settings(service_.get());
    shoot(settings, u"sales_settings.png"_s, {1100, 640});
    // Looks up the reference of a seeded customer by its code; if that code is not in the store,
    // the form receives an empty reference.
    const QString ref = [&] {
      for (const Json &c : server_->store().get("customers"))
        if (c["customer_code"] == "CUS-0005")
          return QString::fromStdString(c["reference"].get<std::string>());
      return QString();
    }();
    CustomerForm full(&lov, service_.get(), ref);
    shoot(full, u"customer_full.png"_s, {940, 760});
    CustomerForm short_form(&lov, service_.get(), std::nullopt, nullptr, true);
    shoot(short_form, u"customer_short.png"_s, {600, 320});
    CustomerGroupForm group(&lov, service_.get());
    shoot(group, u"customer_group.png"_s, {560, 420});
  }
};

POS_TEST_WIDGETS_MAIN(TestSalesOverviewScreens)
}  // namespace test_sales_overview_screens
#include "test_sales_overview_screens.moc"
