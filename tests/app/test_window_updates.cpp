// The window runs the update check once per run, at the first sign-in that opens the workspace.
#include "app/application_window.h"
#include "app/update_flow.h"
#include "services/update_service.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"
#include "ui/pages/login_page.h"

#include <QApplication>
#include <QLineEdit>
#include <memory>

namespace test_window_updates {

using namespace Qt::StringLiterals;

// Drives the real login page against a local server and counts the manifest requests that arrive,
// which shows whether a sign-in led to an update check. Each test gets a new server and a new
// window, because the check is tied to one window's run. The environment is set before the window
// is built, and the helper waits for background work to end before a test reads the count.
class TestWindowUpdates : public QObject {
  Q_OBJECT

  std::unique_ptr<SandboxFixture> server_;
  std::unique_ptr<ApplicationWindow> window_;

  std::size_t manifest_requests() {
    return server_->requests().matching("GET", UpdateService::MANIFEST_PATH.toStdString()).size();
  }
  void sign_in(const DemoUser &user) {
    window_->login_page->tenant->setText(QString::fromUtf8(user.tenant));
    window_->login_page->username->setText(QString::fromUtf8(user.username));
    window_->login_page->password->setText(QString::fromUtf8(user.password));
    window_->login_page->submit();
    // Submitting goes on in the background, so a count read earlier could miss a request. A failed
    // wait returns from this helper alone; the calling test still runs on.
    QTRY_VERIFY_WITH_TIMEOUT(!window_->login_page->submitting(), 15000);
    QTRY_VERIFY(window_->workers->empty());
  }

 private Q_SLOTS:
  void init() {
    server_ = std::make_unique<SandboxFixture>();
    qputenv("TARVELLO_LOOPBACK_ONLY", "1");
    qputenv("API_BASE_URL", server_->base_url().toUtf8());
    // The API is plain HTTP here; the published installer address only has to pass the rules.
    Json record = server_->store().get("client_updates");
    record["manifest"]["download_url"] = "https://127.0.0.1:9/TarvelloPOS-Setup-1.0.8.exe";
    server_->store().set("client_updates", record);
    window_ = std::make_unique<ApplicationWindow>();
    window_->show_information = [](const QString &, const QString &) {};
    // An empty worker set would also hold before the first check has started, so both conditions
    // are needed.
    QTRY_VERIFY(window_->first_check_started() && window_->workers->empty());
  }
  void cleanup() {
    // The window goes first, while the server it talks to is still up.
    window_.reset();
    server_.reset();
    qunsetenv("TARVELLO_LOOPBACK_ONLY");
    qunsetenv("API_BASE_URL");
  }

  void first_sign_in_offers_and_later_ones_do_not_check() {
    QCOMPARE(manifest_requests(), std::size_t(0));
    sign_in(demo::admin);
    QCOMPARE(manifest_requests(), std::size_t(1));
    QVERIFY(window_->updates->dialog());
    QTRY_VERIFY(window_->updates->dialog()->isVisible());

    window_->logout();
    sign_in(demo::cashier);
    QVERIFY(window_->shell);
    // The server counts over its whole life, so 1 here means that the second sign-in added no
    // request.
    QCOMPARE(manifest_requests(), std::size_t(1));
  }

  void forced_password_change_starts_no_check() {
    sign_in(demo::newhire);
    QVERIFY(!window_->shell);
    QCOMPARE(manifest_requests(), std::size_t(0));
    QVERIFY(!window_->updates->checked());
  }
};

POS_TEST_WIDGETS_MAIN(TestWindowUpdates)
}  // namespace test_window_updates
#include "test_window_updates.moc"
