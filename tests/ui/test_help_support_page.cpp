// The help page: exactly five diagnostics lines from the stored settings (nothing confidential), and
// the update check against the substitute server over TLS in the isolated loopback mode: none
// published, a newer version, the running version, and a manifest that fails validation.
#include "api/api_client.h"
#include "config/app_settings.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"
#include "ui/modal_answers.h"
#include "ui/pages/settings/help_support_page.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace test_help_support_page {

using namespace Qt::StringLiterals;

// The update rows share one server and its store. Each row writes a complete client_updates
// document before it clicks, so no row depends on what the one before it left behind.
class TestHelpSupportPage : public QObject {
  Q_OBJECT
  std::unique_ptr<SandboxFixture> server_;
  // The publication as the server first offers it, copied before a test changes the store. The
  // rows edit copies of it, so each differs from a valid newer release in one place.
  Json seed_updates_;

 private Q_SLOTS:
  void initTestCase() {
    SandboxFixture::Options options;
    options.tls = true;
    server_ = std::make_unique<SandboxFixture>(options);
    seed_updates_ = server_->store().get("client_updates");
  }
  void cleanupTestCase() { server_.reset(); }

  void diagnostics_lines() {
    // update_outcomes sets this variable in the same process; here the address from the settings
    // file is expected, so it has to be absent.
    qunsetenv("TARVELLO_LOOPBACK_ONLY");
    // Opening a QFile for writing does not create missing directories.
    QDir().mkpath(AppSettings::settings_dir());
    QFile f(AppSettings::path());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The token and the user name are here to be looked for in the output. No theme is stored, and
    // the expected text shows SYSTEM for it.
    const Json settings{{"api_base_url", "https://pos.example.com/api/v1"},
                        {"access_token", "tok-123"},
                        {"username", "ayesha"},
                        {"preferred_printer", "Front"}};
    f.write(QByteArray::fromStdString(settings.dump()));
    f.close();
    HelpSupportPage page;
    ModalAnswers answers;
    // The answer is queued before the click, because a modal box opened inside click() would keep
    // it from returning.
    answers.then_accept_box();
    page.diagnostics_button->click();
    const QString expected =
        u"Safe Diagnostics: Product: Tarvello - POS\nVersion: 1.0.7.13\n"
        u"API: https://pos.example.com/api/v1\nTheme: SYSTEM\n"
        u"Business records and authentication secrets are not stored in desktop settings."_s;
    // Comparing the whole list also proves that exactly one box appeared.
    QCOMPARE(answers.seen, QStringList{expected});
    QVERIFY(!answers.seen.front().contains(u"tok-123"_s) && !answers.seen.front().contains(u"ayesha"_s));
  }

  void without_a_client_nothing_happens() {
    HelpSupportPage page;
    page.check_for_updates();
    QCOMPARE(page.workers.size(), 0);
  }

  void update_outcomes_data() {
    QTest::addColumn<Json>("publication");
    QTest::addColumn<QString>("seen");
    Json none = seed_updates_;
    // The manifest stays in place, so the flag alone makes the difference.
    none["published"] = false;
    QTest::newRow("none published (404)")
        << none << u"Check for Updates: No update is currently published."_s;
    QTest::newRow("newer") << seed_updates_ << u"Check for Updates: Version 1.0.8 is available."_s;
    Json same = seed_updates_;
    // Equal to the running version that the diagnostics test expects. The seed's 1.0.8 counts as
    // newer although it has fewer parts, since 8 beats 7 in the third.
    same["manifest"]["latest_version"] = "1.0.7.13";
    QTest::newRow("same version")
        << same
        << u"Check for Updates: This workstation already runs the latest published version (1.0.7.13)."_s;
    Json broken = seed_updates_;
    broken["manifest"]["product"] = "Other Product";
    // An empty expectation means the wording is left open: update_outcomes then checks the title
    // and that no update is called available.
    QTest::newRow("invalid manifest") << broken << QString();
  }
  void update_outcomes() {
    QFETCH(Json, publication);
    QFETCH(QString, seen);
    qputenv("TARVELLO_LOOPBACK_ONLY", "1");
    qputenv("API_BASE_URL", server_->base_url().toUtf8());
    qputenv("TARVELLO_UPDATE_CA_FILE", server_->cert_path().toUtf8());
    server_->store().set("client_updates", publication);
    ApiClient client(server_->base_url());
    HelpSupportPage page(&client);
    ModalAnswers answers;
    answers.then_accept_box();
    // The spy is connected before the click so that the signal cannot be missed; wait() then runs
    // the event loop in which the check finishes.
    QSignalSpy done(&page, &HelpSupportPage::update_check_done);
    page.update_button->click();
    QVERIFY(done.wait(20000));
    // The box is not assumed to be open when the signal arrives, hence the retry.
    QTRY_COMPARE(answers.seen.size(), 1);
    if (seen.isEmpty())
      QVERIFY2(answers.seen.front().startsWith(u"Check for Updates: "_s) &&
                   !answers.seen.front().contains(u"available"_s),
               qPrintable(answers.seen.front()));
    else
      QCOMPARE(answers.seen.front(), seen);
    // Environment variables belong to the process and would otherwise reach the tests that follow.
    qunsetenv("TARVELLO_LOOPBACK_ONLY");
    qunsetenv("API_BASE_URL");
    qunsetenv("TARVELLO_UPDATE_CA_FILE");
  }
};

POS_TEST_WIDGETS_MAIN(TestHelpSupportPage)
}  // namespace test_help_support_page
#include "test_help_support_page.moc"
