// The progress window following a job on the substitute server: the first poll at once, one poll at a
// time, completion and failure, and a lost connection it rides out.
#include "api/api_client.h"
#include "services/catalog_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/import_progress_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>

#include <memory>

namespace test_import_progress_dialog {

using namespace Qt::StringLiterals;

class TestImportProgressDialog : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<CatalogService> catalog_;

  QString start(const Json &rows, const QString &key) {
    const ImportJob job = catalog_->start_import_job(u"brands"_s, rows, u"STRICT"_s, key);
    return QString::fromStdString(job["job_reference"].get<std::string>());
  }
  std::size_t status_requests() { return server_->requests().matching("GET", "import-jobs/[^/]+").size(); }

 private Q_SLOTS:
  void init() {
    SignedInClient::start();  // the file's own start() begins an import
    server_->store().set("import-job-settings", Json{{"polls", 1}});
    make_services(catalog_);
  }
  void cleanup() { stop(); }

  void layout_before_the_first_answer() {
    ImportProgressDialog window(*catalog_, u"Brands"_s,
                                start(Json::array({{{"code", "L1"}, {"name", "L"}}}), u"k0"_s));
    QCOMPARE(window.windowTitle(), u"Importing Brands"_s);
    QCOMPARE(window.stage_label()->text(), u"Preparing import…"_s);
    QCOMPARE(window.counters_label()->text(),
             u"Processed: 0 / 0\nCreated: 0\nExisting / Skipped: 0\nFailed: 0"_s);
    QCOMPARE(window.elapsed_label()->text(), u"Elapsed: 00:00"_s);
    QVERIFY(!window.close_button()->isEnabled());
    QCOMPARE(window.poll_timer().interval(), 1500);
  }

  // The first request goes out at once; the job runs, completes, and `completed` fires once.
  void completes_and_reports_once() {
    server_->clear_requests();
    const QString reference =
        start(Json::array({{{"code", "C1"}, {"name", "One"}}, {{"code", "NESTLE"}, {"name", "N"}}}), u"k1"_s);
    ImportProgressDialog window(*catalog_, u"Brands"_s, reference);
    QSignalSpy completed(&window, &ImportProgressDialog::completed);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(status_requests(), std::size_t(1), 500);  // well before the first tick
    QTRY_VERIFY_WITH_TIMEOUT(window.final_state(), 10000);
    QCOMPARE(completed.size(), 1);
    QCOMPARE(completed.first().first().value<Json>()["status"].get<std::string>(), std::string("COMPLETED"));
    QCOMPARE(window.stage_label()->text(), u"Import completed successfully."_s);
    QCOMPARE(window.progress_bar()->value(), 100);
    QCOMPARE(window.counters_label()->text(),
             u"Processed: 2 / 2\nCreated: 1\nExisting / Skipped: 1\nFailed: 0"_s);
    QVERIFY(window.close_button()->isEnabled());
    QVERIFY(window.hide_button()->isHidden());
    const std::size_t polls = status_requests();
    QTest::qWait(1700);
    QCOMPARE(status_requests(), polls);  // the timers stopped
    QCOMPARE(completed.size(), 1);
  }

  // A hidden window keeps polling; a FAILED job shows the server's reason and "Committed: 0".
  void hidden_window_reaches_failure() {
    const QString reference = start(Json::array({{{"code", ""}, {"name", "No code"}}}), u"k2"_s);
    ImportProgressDialog window(*catalog_, u"Brands"_s, reference);
    QSignalSpy completed(&window, &ImportProgressDialog::completed);
    window.show();
    window.hide_button()->click();
    QVERIFY(window.isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(window.final_state(), 10000);
    const QStringList lines = window.stage_label()->text().split(u'\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], u"Import failed."_s);
    QVERIFY2(lines[1].contains(u"code is required."_s), qPrintable(lines[1]));
    QCOMPARE(lines[2], u"Committed: 0"_s);
    QCOMPARE(completed.size(), 0);
  }

  void failure_without_a_reason_and_the_last_percentage() {
    const QString reference = start(Json::array({{{"code", "F1"}, {"name", "F"}}}), u"k3"_s);
    server_->store().write([&](Json &doc) {
      for (Json &job : doc["import-jobs"])
        if (job["job_reference"] == reference.toStdString()) {
          job["status"] = "FAILED";
          job["percent_complete"] = 40;
          job["error_summary"] = Json::object();
        }
    });
    ImportProgressDialog window(*catalog_, u"Brands"_s, reference);
    QTRY_VERIFY_WITH_TIMEOUT(window.final_state(), 5000);
    QCOMPARE(window.stage_label()->text(),
             u"Import failed.\nImport failed. The transaction was rolled back.\nCommitted: 0"_s);
    QCOMPARE(window.progress_bar()->value(), 40);
  }

  // A dropped poll shows the interruption and the next tick carries on to the end.
  void rides_out_a_lost_connection() {
    const QString reference = start(Json::array({{{"code", "D1"}, {"name", "D"}}}), u"k4"_s);
    server_->faults().drop("GET", "import-jobs/[^/]+", 2);  // the poll and the transport's own repeat
    ImportProgressDialog window(*catalog_, u"Brands"_s, reference);
    QTRY_COMPARE_WITH_TIMEOUT(window.stage_label()->text(),
                              u"Connection interrupted — reconnecting to the running import…"_s, 3000);
    QVERIFY(!window.final_state());
    QTRY_VERIFY_WITH_TIMEOUT(window.final_state(), 10000);
    QCOMPARE(window.stage_label()->text(), u"Import completed successfully."_s);
  }

  // A poll that outlasts the interval delays the next one rather than overlapping it.
  void one_poll_at_a_time() {
    const QString reference = start(Json::array({{{"code", "S1"}, {"name", "S"}}}), u"k5"_s);
    server_->faults().delay("GET", "import-jobs/[^/]+", 2500, 1);
    server_->clear_requests();
    ImportProgressDialog window(*catalog_, u"Brands"_s, reference);
    QTest::qWait(2000);  // one tick came while the first poll was still out
    window.poll();       // and so does a direct call
    QCOMPARE(status_requests(), std::size_t(1));
    QTRY_VERIFY_WITH_TIMEOUT(window.final_state(), 10000);
  }
};

POS_TEST_WIDGETS_MAIN(TestImportProgressDialog)
}  // namespace test_import_progress_dialog
#include "test_import_progress_dialog.moc"
