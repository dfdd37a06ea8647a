// The workstation settings page on a temporary LOCALAPPDATA: saves that keep every other key, the
// direct-printing refusal, Reset to Defaults, stored values clamped, tabs by permission, a test print
// through the cups-pdf queue, the branding refresh, the loopback mode and an unwritable settings file.
#include "api/api_client.h"
#include "config/app_settings.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/glyph_ink.h"
#include "ui/modal_answers.h"
#include "ui/pages/settings/desktop_settings_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

namespace test_desktop_settings_page {

using namespace Qt::StringLiterals;

namespace {

// A missing file gives a null Json. Text that does not parse gives a discarded value, because the
// last argument turns parse exceptions off. Either way a later QCOMPARE on a key fails and no
// exception escapes the test.
Json stored() {
  QFile f(AppSettings::path());
  if (!f.open(QIODevice::ReadOnly)) return Json();
  return Json::parse(f.readAll().toStdString(), nullptr, false);
}

// Replaces the whole file, so a key absent from values is gone afterwards. The QFile closes on
// return, which flushes the text before a page reads it. A failed QVERIFY leaves only this helper;
// the calling test runs on.
void write_settings(const Json &values) {
  QDir().mkpath(AppSettings::settings_dir());
  QFile f(AppSettings::path());
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(QByteArray::fromStdString(values.dump(2)));
}

}  // namespace

// Each test builds its page after init() has written the seed file, acts through the page's own
// widgets and methods, then reads the result from the widgets or, through stored(), from disk.
// Comparing the two shows what was merely displayed and what was really saved.
class TestDesktopSettingsPage : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> local_;

 private Q_SLOTS:
  // Qt Test runs this before every test function and every data row, so no test sees a file that
  // another one changed.
  void init() {
    local_ = std::make_unique<QTemporaryDir>();
    // Must come before write_settings(), or the seed would be written to the settings folder of
    // the user running the tests.
    qputenv("LOCALAPPDATA", local_->path().toUtf8());
    // A failed check in loopback_mode_saves_nothing returns before that test unsets the variable;
    // clearing it here keeps the mode from spreading to later tests.
    qunsetenv("TARVELLO_LOOPBACK_ONLY");
    // Several values are deliberately out of range or in another form: 9 copies, a spacing of -3,
    // the format 110MM and a lowercase theme. window_geometry and last_company stand for keys that
    // a save from this page must leave alone.
    write_settings(Json{{"api_base_url", "https://pos.example.com/api/v1"},
                        {"theme", "dark"},
                        {"window_geometry", "AAAA"},
                        {"last_company", "DEMO-CO"},
                        {"receipt_copies", 9},
                        {"paper_feed_spacing", -3},
                        {"receipt_format", "110MM"},
                        {"default_receipt_printer", "Kitchen-Epson"}});
  }
  void cleanup() { local_.reset(); }

  // The filled save buttons carry a light glyph, or it vanishes into the button.
  void save_buttons_draw_a_light_glyph() {
    DesktopSettingsPage page(nullptr);
    for (QPushButton *button : {page.save_button, page.save_receipt_button}) {
      // Counting inked pixels matters as much as finding no dark ones: a button with no glyph at
      // all would also have ink.dark == 0.
      const GlyphInk ink = glyph_ink(*button);
      QVERIFY2(ink.inked > 0 && ink.dark == 0, qPrintable(button->text()));
    }
  }

  void fills_from_the_file() {
    DesktopSettingsPage page(nullptr);
    QCOMPARE(page.api_url_edit->text(), u"https://pos.example.com/api/v1"_s);
    QCOMPARE(page.theme_combo->currentText(), u"DARK"_s);
    // The stored 9 is shown as 5, the stored spacing of -3 as 0, and 110MM as 58MM. Opening the
    // page changes only what is shown, not the file.
    QCOMPARE(page.copies_spin->value(), 5);
    QCOMPARE(page.feed_spin->value(), 0);
    QCOMPARE(page.format_combo->currentText(), u"58MM"_s);
    // A printer of another workstation stays listed and is saved unchanged.
    QCOMPARE(page.receipt_printer_combo->currentText(), u"Kitchen-Epson (not installed)"_s);
    QCOMPARE(page._receipt_values()["default_receipt_printer"], Json("Kitchen-Epson"));
    // Pins the number of keys a receipt save writes; adding or removing a receipt setting means
    // changing this number too.
    QCOMPARE(page._receipt_values().size(), std::size_t(25));
  }

  // Each save writes its own keys and keeps the rest of the file.
  void saves_keep_every_other_key() {
    DesktopSettingsPage page(nullptr);
    page.preferred_printer_edit->setText(u"  Front-Desk  "_s);
    page.theme_combo->setCurrentText(u"LIGHT"_s);
    ModalAnswers answers;
    // The answer is queued before save(), because a modal box holds that call until something
    // closes it.
    answers.then_accept_box();
    page.save();
    QCOMPARE(answers.seen,
             QStringList{u"Settings saved: Desktop settings were saved. A server-address change takes "
                         u"effect after signing in again."_s});
    Json file = stored();
    // The spaces typed around the name are trimmed before saving.
    QCOMPARE(file["preferred_printer"], Json("Front-Desk"));
    QCOMPARE(file["theme"], Json("LIGHT"));
    QCOMPARE(file["window_geometry"], Json("AAAA"));
    QCOMPARE(file["receipt_copies"], Json(9));  // not this tab's key

    // Only the outer spaces go; the line break inside the footer has to survive the save.
    page.footer_edit->setPlainText(u"  Come again!\nShukriya  "_s);
    page.save_receipt_settings();
    QCOMPARE(page.receipt_message->text(),
             u"Receipt and printer settings were saved for this workstation."_s);
    file = stored();
    QCOMPARE(file["receipt_footer_text"], Json("Come again!\nShukriya"));
    // The receipt save writes what the widgets hold, so the 9 that the first save left in place
    // now becomes the clamped 5, and 110MM becomes 58MM.
    QCOMPARE(file["receipt_copies"], Json(5));
    QCOMPARE(file["receipt_format"], Json("58MM"));
    QCOMPARE(file["last_company"], Json("DEMO-CO"));
    QCOMPARE(file["preferred_printer"], Json("Front-Desk"));
  }

  // The address differs from the stored one only in its scheme, http in place of https, and that
  // is enough for a refusal. Saving and testing the connection each raise one box, hence two
  // queued answers. The file keeps the old address, and the test button must not stay disabled
  // after the refusal.
  void address_refused() {
    DesktopSettingsPage page(nullptr);
    page.api_url_edit->setText(u"http://pos.example.com/api/v1"_s);
    ModalAnswers answers;
    answers.then_accept_box().then_accept_box();
    page.save();
    page.test_connection();
    QCOMPARE(answers.seen.size(), 2);
    QVERIFY(answers.seen[0].startsWith(u"Invalid server address: "_s));
    QCOMPARE(stored()["api_base_url"], Json("https://pos.example.com/api/v1"));
    QVERIFY(page.test_connection_button->isEnabled());
  }

  void direct_printing_needs_a_printer() {
    DesktopSettingsPage page(nullptr);
    // Entry 0 means no particular printer and is saved as an empty name. With the PDF fallback
    // off, direct printing would have nowhere to go, so the save is refused and the file keeps
    // Kitchen-Epson. With the fallback on, the same choice is accepted.
    page.receipt_printer_combo->setCurrentIndex(0);
    page.print_immediately_check->setChecked(true);
    page.pdf_fallback_check->setChecked(false);
    ModalAnswers answers;
    answers.then_accept_box();
    page.save_receipt_settings();
    QCOMPARE(answers.seen,
             QStringList{
                 u"Printer required: Select the exact default printer before enabling direct printing."_s});
    QCOMPARE(stored()["default_receipt_printer"], Json("Kitchen-Epson"));
    page.pdf_fallback_check->setChecked(true);
    page.save_receipt_settings();
    QCOMPARE(stored()["default_receipt_printer"], Json(""));
    QCOMPARE(stored()["print_immediately_after_checkout"], Json(true));
  }

  // The printing tab fits a 1280 x 720 window beside the sidebar: no sideways scrolling, whole
  // button texts, even with a long printer name in the stored settings.
  void printing_tab_fits_the_window() {
    // Replaces the seed from init(), and has to run before the page is built, since the page fills
    // its widgets from the file.
    write_settings(
        Json{{"default_receipt_printer", "EPSON TM-T88VI Receipt Printer on the front counter network"}});
    DesktopSettingsPage page(nullptr);
    page.resize(1040, 560);
    page.tabs->setCurrentIndex(1);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *scroll = qobject_cast<QScrollArea *>(page.tabs->currentWidget());
    QVERIFY(scroll);
    // The layout settles only after the window is shown, so this retries. A maximum of 0 means the
    // content is no wider than the viewport.
    QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    QVERIFY(page.reset_receipt_button->width() >= page.reset_receipt_button->sizeHint().width());
  }

  // Reset changes the widgets only: the page then reports 1 copy while the file still holds 9,
  // until the user saves.
  void reset_to_defaults_writes_nothing() {
    DesktopSettingsPage page(nullptr);
    page.print_immediately_check->setChecked(true);
    page.content_checks[u"receipt_barcode_qr"_s]->setChecked(true);
    page.reset_receipt_settings();
    QCOMPARE(page.receipt_message->text(),
             u"Receipt settings restored to safe defaults. Save to keep them."_s);
    const Json v = page._receipt_values();
    QCOMPARE(v["print_immediately_after_checkout"], Json(false));
    QCOMPARE(v["receipt_format"], Json("80MM"));
    QCOMPARE(v["default_receipt_printer"], Json(""));
    QCOMPARE(v["receipt_footer_text"], Json("Thank you for your business."));
    QCOMPARE(v["receipt_barcode_qr"], Json(false));
    QCOMPARE(v["receipt_copies"], Json(1));
    QCOMPARE(stored()["receipt_copies"], Json(9));
  }

  // The last two tabs need the VIEW code. EDIT alone does not open them, and neither does a client
  // with no codes.
  void tabs_by_permission_data() {
    QTest::addColumn<bool>("with_client");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<int>("tabs");
    QTest::newRow("no client") << false << QStringList{} << 3;
    QTest::newRow("empty list") << true << QStringList{} << 3;
    QTest::newRow("edit without view") << true << QStringList{u"ADMIN.SETTINGS.EDIT"_s} << 3;
    QTest::newRow("view") << true << QStringList{u"ADMIN.SETTINGS.VIEW"_s} << 5;
  }
  void tabs_by_permission() {
    QFETCH(bool, with_client);
    QFETCH(QStringList, codes);
    QFETCH(int, tabs);
    // Server, client and page are declared in this order so that they are destroyed in reverse,
    // the page before the client it points to.
    SandboxFixture server;
    ApiClient client(server.base_url());
    client.set_permissions(codes);
    DesktopSettingsPage page(nullptr, nullptr, with_client ? &client : nullptr);
    QCOMPARE(page.tabs->count(), tabs);
    QStringList names;
    for (int i = 0; i < page.tabs->count(); ++i) names << page.tabs->tabText(i);
    const QStringList all{u"General"_s, u"Printing / Receipt Settings"_s, u"Branding Diagnostics"_s,
                          u"Tax Integrations"_s, u"Business Features"_s};
    // Compares with the front of the full list, so the tabs that need a permission must stay last:
    // with 3 expected, the names are General, Printing / Receipt Settings and Branding
    // Diagnostics.
    QCOMPARE(names, all.mid(0, tabs));
    // The tax tab starts its load on the pool with this client: let it end before the client goes.
    QThreadPool::globalInstance()->waitForDone();
  }

  void test_print_through_the_pdf_queue() {
    DesktopSettingsPage page(nullptr);
    page.receipt_printer_combo->setCurrentIndex(0);
    QSignalSpy done(&page, &DesktopSettingsPage::work_done);
    page.test_receipt_output(u"80MM"_s);
    // Read before the event loop runs again, this shows that the call returns while the PDF is
    // still being made; work_done marks the end.
    QCOMPARE(page.receipt_message->text(), u"Generating 80MM test PDF…"_s);
    QVERIFY(done.wait(20000));
    QVERIFY2(page.receipt_message->text().startsWith(u"Test PDF saved automatically. "_s),
             qPrintable(page.receipt_message->text()));
    // Everything after the prefix is taken as the file path, so text added behind the path in this
    // message would break the exists() check.
    const QString path =
        page.receipt_message->text().mid(QStringLiteral("Test PDF saved automatically. ").size());
    QVERIFY2(path.contains(u"Test Prints"_s), qPrintable(path));
    QVERIFY(QFile::exists(path));

    // QSKIP ends the whole function, so the saved-PDF part above runs on every machine and the
    // queue checks only where the queues exist.
    if (!QPrinterInfo::availablePrinterNames().contains(u"PDF"_s)) QSKIP("no test printer queue");
    // Looks the printer up by item data, since the visible text can carry an addition such as
    // "(not installed)".
    page.receipt_printer_combo->setCurrentIndex(page.receipt_printer_combo->findData(u"PDF"_s));
    page.test_receipt_output(u"58MM"_s);
    QVERIFY(done.wait(60000));
    QVERIFY2(page.receipt_message->text().startsWith(u"Test printed successfully to PDF. "_s),
             qPrintable(page.receipt_message->text()));

    // A queue that rejects jobs printed nothing: the test falls back to the saved PDF.
    if (!QPrinterInfo::availablePrinterNames().contains(u"PDF-REJECTING"_s)) QSKIP("no rejecting test queue");
    page.receipt_printer_combo->setCurrentIndex(page.receipt_printer_combo->findData(u"PDF-REJECTING"_s));
    page.test_receipt_output(u"58MM"_s);
    QVERIFY(done.wait(60000));
    QVERIFY2(page.receipt_message->text().startsWith(u"Test PDF saved automatically. "_s),
             qPrintable(page.receipt_message->text()));
  }

  void branding_refresh() {
    // Without a client the refresh answers at once, so there is no work_done to wait for.
    DesktopSettingsPage offline(nullptr);
    offline.refresh_branding();
    QCOMPARE(offline.branding_rows[u"Last refresh"_s]->text(), u"API client is unavailable."_s);

    SandboxFixture server;
    ApiClient client(server.base_url());
    QVERIFY(test_support::sign_in_as(client, server, demo::admin));
    // Tenant and company are set before the page is built, because its rows are checked straight
    // after construction, without a refresh.
    client.set_current_user(Json{{"tenant_code", "DEMO"}});
    client.set_current_company(u"r64c5d69e034d2c3315aad32b"_s, u"DEMO-CO"_s);
    DesktopSettingsPage page(nullptr, nullptr, &client);
    QCOMPARE(page.branding_rows[u"Current tenant"_s]->text(), u"DEMO"_s);
    QCOMPARE(page.branding_rows[u"Branding version"_s]->text(), u"0"_s);
    QCOMPARE(page.branding_rows[u"Last refresh"_s]->text(), u"Not refreshed on this page"_s);
    // This is a local copy, so the new version reaches the server only through set() below. The
    // page showed 0 before, so a 7 afterwards can only have come from the refresh.
    Json branding = server.store().get("tenant-branding");
    for (Json &record : branding)
      if (record.value("tenant_code", "") == "DEMO") record["branding_version"] = 7;
    server.store().set("tenant-branding", branding);
    QSignalSpy done(&page, &DesktopSettingsPage::work_done);
    page.refresh_branding_button->click();
    QVERIFY(done.wait(10000));
    QCOMPARE(page.branding_rows[u"Branding version"_s]->text(), u"7"_s);
    QCOMPARE(page.branding_rows[u"Active logo source"_s]->text(), u"OFFICIAL_PRODUCT_FALLBACK"_s);
    QCOMPARE(page.branding_rows[u"Current company"_s]->text(), u"DEMO-CO"_s);
    // Expects a date and time of 19 characters and a space after it; what follows the space is
    // left open.
    QVERIFY(page.branding_rows[u"Last refresh"_s]->text().contains(
        QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "_s)));
  }

  void loopback_mode_saves_nothing() {
    qputenv("TARVELLO_LOOPBACK_ONLY", "1");
    qputenv("API_BASE_URL", "http://127.0.0.1:9/api/v1");
    // Reading inside a lambda closes the file again before the page gets to work.
    const QByteArray before = [] {
      QFile f(AppSettings::path());
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
      // The inner scope destroys the page before the file is read again, so a write made while it
      // closes would be caught as well.
      DesktopSettingsPage page(nullptr);
      page.save_receipt_settings();
      QCOMPARE(page.receipt_message->text(), u"Not saved: this test mode writes no settings."_s);
    }
    qunsetenv("TARVELLO_LOOPBACK_ONLY");
    qunsetenv("API_BASE_URL");
    QFile f(AppSettings::path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Comparing raw bytes also catches a rewrite that keeps the values but changes their order or
    // spacing.
    QCOMPARE(f.readAll(), before);
  }

  // A settings folder that cannot be made is reported, not thrown at the unhandled-error handler.
  void unwritable_settings_warn() {
    // The page is built while the folder is still good. A plain file then takes the folder's path,
    // so the folder cannot be created, even for a user whom permission bits would not stop.
    DesktopSettingsPage page(nullptr);
    QDir(AppSettings::settings_dir()).removeRecursively();
    QFile blocker(AppSettings::settings_dir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ModalAnswers answers;
    answers.then_accept_box();
    page.save_receipt_settings();
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY2(answers.seen[0].startsWith(u"Receipt settings: "_s), qPrintable(answers.seen[0]));
    // The success text must not appear beside the warning.
    QVERIFY(page.receipt_message->text().isEmpty());
  }
};

POS_TEST_WIDGETS_MAIN(TestDesktopSettingsPage)
}  // namespace test_desktop_settings_page
#include "test_desktop_settings_page.moc"
