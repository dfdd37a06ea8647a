/*
 * Drives the server settings dialog through its own fields and buttons, then reads back the
 * result, the chosen address, the status line and which buttons are enabled. Saving either hands
 * over a normalised address or leaves the dialog open with a reason. Testing normalises the field
 * first, then works on the thread pool and reports back through the event loop. The cases that
 * start such a test first set an environment variable that keeps the client to loopback addresses.
 */
#include "config/app_settings.h"
#include "support/test_main.h"
#include "ui/dialogs/server_settings_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThreadPool>

namespace test_server_settings_dialog {

using namespace Qt::StringLiterals;

class TestServerAddressDialog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs after each case and each data row, also after a failed one, so the loopback mode cannot
  // leak into the next.
  void cleanup() { qunsetenv("TARVELLO_LOOPBACK_ONLY"); }

  void save_returns_the_normalised_address_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("selected");  // empty: refused, the dialog stays open
    QTest::addColumn<QString>("message");
    QTest::newRow("upper-case scheme and trailing slash")
        << u"HTTPS://Cloud.Example.com/api/v1/"_s << u"https://cloud.example.com/api/v1"_s << QString();
    QTest::newRow("documentation address")
        << u"https://cloud.example.com/docs"_s << QString()
        << u"Invalid URL: Enter the API base URL, not a documentation or health address."_s;
    QTest::newRow("loopback address")
        << u"http://127.0.0.1:8000/api/v1"_s << QString()
        << u"Invalid URL: Local and test server addresses are not valid here."_s;
  }
  void save_returns_the_normalised_address() {
    QFETCH(QString, typed);
    QFETCH(QString, selected);
    QFETCH(QString, message);
    // Opened on another address, so the expected one can only come from the typed text.
    ServerSettingsDialog dialog(u"https://old.example.com/api/v1"_s);
    dialog.url->setText(typed);
    dialog.save_button->click();
    if (selected.isEmpty()) {
      // Rejected is 0, which is also the result of a dialog that has not finished; the unset
      // address and the message are what show the refusal.
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
      QVERIFY(!dialog.selected_url);
      QCOMPARE(dialog.status->text(), message);
      QVERIFY(dialog.status->styleSheet().contains(ServerSettingsDialog::FAILURE_COLOR));
    } else {
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QCOMPARE(dialog.selected_url.value_or(QString()), selected);
    }
  }

  void reset_then_save_gives_production() {
    ServerSettingsDialog dialog(u"https://old.example.com/api/v1"_s);
    dialog.reset_button->click();
    QCOMPARE(dialog.url->text(), AppSettings::DEFAULT_API);
    QCOMPARE(dialog.status->text(), u"Production API restored."_s);
    QVERIFY(dialog.status->styleSheet().contains(ServerSettingsDialog::SUCCESS_COLOR));
    dialog.save_button->click();
    QCOMPARE(dialog.selected_url.value_or(QString()), AppSettings::DEFAULT_API);
  }

  void empty_current_address_starts_from_production() {
    ServerSettingsDialog dialog{QString()};
    QCOMPARE(dialog.url->text(), AppSettings::DEFAULT_API);
    QCOMPARE(dialog.url->placeholderText(), AppSettings::DEFAULT_API);
  }

  // In the isolated loopback mode the throw-away client refuses a remote address: the test reports the
  // safety sentence and no request leaves the machine.
  void test_shows_the_normalised_address_and_the_failure() {
    qputenv("TARVELLO_LOOPBACK_ONLY", "1");
    ServerSettingsDialog dialog{QString()};
    dialog.url->setText(u"HTTPS://Cloud.Example.com/api/v1/"_s);
    dialog.test_button->click();
    // These checks run before the event loop turns again, so the worker's report has not been
    // applied yet and they see the running state: Cancel alone stays usable.
    QCOMPARE(dialog.url->text(), u"https://cloud.example.com/api/v1"_s);
    QVERIFY(!dialog.test_button->isEnabled());
    QVERIFY(!dialog.save_button->isEnabled());
    QVERIFY(!dialog.reset_button->isEnabled());
    QVERIFY(dialog.cancel_button->isEnabled());
    QCOMPARE(dialog.status->text(), u"Testing secure connection\u2026"_s);
    QTRY_VERIFY(dialog.test_button->isEnabled());
    QVERIFY(dialog.save_button->isEnabled());
    QCOMPARE(dialog.status->text(), u"Automated test safety blocked a non-loopback API address."_s);
    QVERIFY(dialog.status->styleSheet().contains(ServerSettingsDialog::FAILURE_COLOR));
  }

  void refused_address_starts_no_test() {
    ServerSettingsDialog dialog{QString()};
    dialog.url->setText(u"ftp://cloud.example.com/api/v1"_s);
    dialog.test_button->click();
    // A running test disables this button, so finding it enabled straight after the click shows
    // that none was started.
    QVERIFY(dialog.test_button->isEnabled());
    QVERIFY(dialog.status->text().startsWith(u"Invalid URL: "_s));
  }

  void cancel_during_a_test_drops_its_report() {
    qputenv("TARVELLO_LOOPBACK_ONLY", "1");
    // On the heap, so that the case can destroy it while the worker may still be busy.
    auto *dialog = new ServerSettingsDialog(QString());
    dialog->test_button->click();
    dialog->cancel_button->click();
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    delete dialog;
    // The worker's late report must find nothing to touch.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    // Delivers what the worker queued before it ended; a report still bound to the deleted dialog
    // would show up here.
    QCoreApplication::processEvents();
  }
};

POS_TEST_WIDGETS_MAIN(TestServerAddressDialog)
}  // namespace test_server_settings_dialog
#include "test_server_settings_dialog.moc"
