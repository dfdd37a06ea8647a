// The once-per-run update flow against the substitute server over HTTPS: check, offer, download with
// progress and cancel, the ready question and the installer start.
#include "app/update_flow.h"

#include "services/update_service.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"
#include "ui/dialogs/update_dialog.h"
#include "ui/modal_answers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

namespace test_update_flow {

using namespace Qt::StringLiterals;

namespace {

// The file name the downloaded installer must have on disk; it carries the same version as the
// download folder used throughout these tests.
const QString kInstaller = u"TarvelloPOS-Setup-1.0.8.exe"_s;

// Presses the answer button of the message box that opened.
ModalAnswers::Handler press(QMessageBox::StandardButton which) {
  // The box must offer the wanted button, as it is looked up and clicked directly. Any other kind
  // of window is left alone.
  return [which](QWidget *w) {
    if (auto *box = qobject_cast<QMessageBox *>(w)) box->button(which)->click();
  };
}

}  // namespace

// One HTTPS server serves all tests, while the window, worker set and flow are made anew for each,
// because a flow checks only once in its life.
class TestUpdateFlow : public QObject {
  Q_OBJECT

  std::unique_ptr<SandboxFixture> server_;
  // The publication as the server first had it. init() puts it back, so a change made by one row
  // does not reach the next.
  Json seed_updates_;
  std::unique_ptr<QWidget> window_;
  // This and flow_ are plain pointers because the window owns both; they are valid only from
  // init() until cleanup() drops the window.
  WorkerSet *workers_ = nullptr;
  UpdateFlow *flow_ = nullptr;

  // Replaces one entry of the publication and leaves the others. The record is read, changed and
  // written back whole.
  void set_publication(const char *key, const Json &value) {
    Json record = server_->store().get("client_updates");
    record[key] = value;
    server_->store().set("client_updates", record);
  }
  QString installer_path() const {
    return QDir(UpdateService::download_dir(u"1.0.8"_s)).filePath(kInstaller);
  }
  // Counts since init(), which clears the recorded requests.
  std::size_t manifest_requests() {
    return server_->requests().matching("GET", UpdateService::MANIFEST_PATH.toStdString()).size();
  }
  // Runs the check and waits until its report has arrived.
  void check_and_wait() {
    flow_->check_for_updates();
    QTRY_VERIFY(workers_->empty());
  }

 private Q_SLOTS:
  // The server must be running before the variables are set, since its address and certificate
  // path go into them. The certificate lets the client accept the server's HTTPS connection.
  void initTestCase() {
    SandboxFixture::Options options;
    options.tls = true;
    server_ = std::make_unique<SandboxFixture>(options);
    seed_updates_ = server_->store().get("client_updates");
    qputenv("TARVELLO_LOOPBACK_ONLY", "1");
    qputenv("API_BASE_URL", server_->base_url().toUtf8());
    qputenv(UpdateService::TEST_CA_FILE_VARIABLE, server_->cert_path().toUtf8());
  }

  void init() {
    server_->store().set("client_updates", seed_updates_);
    server_->faults().clear();
    server_->clear_requests();
    // The download folder and the marker lie on disk outside the server's data, so leftovers of an
    // earlier test would upset the checks on whether they exist.
    QDir(UpdateService::download_dir(u"1.0.8"_s)).removeRecursively();
    QFile::remove(UpdateService::pending_marker());
    window_ = std::make_unique<QWidget>();
    workers_ = new WorkerSet(window_.get());
    const QString base = server_->base_url();
    flow_ = new UpdateFlow(window_.get(), workers_, [base] { return base; });
  }

  void cleanup() {
    // A worker still running would report to a flow and window that are already gone.
    QTRY_VERIFY(workers_->empty());
    window_.reset();
  }

  void checks_once_per_run_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("offered");
    QTest::newRow("a newer build is published") << u"published"_s << true;
    QTest::newRow("nothing published") << u"404"_s << false;
    QTest::newRow("the check fails") << u"500"_s << false;
  }
  void checks_once_per_run() {
    QFETCH(QString, answer);
    QFETCH(bool, offered);
    // Withdrawing the publication gives the "nothing published" answer without a fault; the 500
    // row uses a fault instead.
    if (answer == u"404"_s) set_publication("published", false);
    if (answer == u"500"_s) server_->faults().fail("GET", UpdateService::MANIFEST_PATH.toStdString(), 500);
    ModalAnswers answers;  // would record a box; none is expected
    answers.then_accept_box();
    check_and_wait();
    QCOMPARE(manifest_requests(), std::size_t(1));
    QCOMPARE(flow_->dialog() != nullptr, offered);
    if (offered) QVERIFY(flow_->dialog()->isVisible());
    // A failed check stays silent: in all three rows no box may open.
    QVERIFY(answers.seen.isEmpty());

    // A later sign-in in the same run checks no more.
    flow_->check_for_updates();
    // Looked at before any event is handled, so an empty set means that no worker was started, not
    // that one has already finished. This holds for the failed check too, which uses up the run's
    // only check.
    QVERIFY(workers_->empty());
    QCOMPARE(manifest_requests(), std::size_t(1));
  }

  // The running build is 1.0.7.13. A longer version with the same leading parts, 1.0.7.13.1,
  // counts as newer.
  void offers_only_what_is_newer_data() {
    QTest::addColumn<Json>("latest");
    QTest::addColumn<Json>("minimum");
    QTest::addColumn<bool>("offered");
    QTest::newRow("newer build") << Json("1.0.8") << Json("1.0.6") << true;
    QTest::newRow("the running build") << Json("1.0.7.13") << Json("1.0.6") << false;
    QTest::newRow("one part more") << Json("1.0.7.13.1") << Json("1.0.6") << true;
    QTest::newRow("same build, running one no longer supported") << Json("1.0.7.13") << Json("1.0.8") << true;
    // A version that is not made of plain numbers ends the flow without an offer, whichever of the
    // two fields holds it.
    QTest::newRow("pre-release text stops the flow") << Json("1.0.8-beta") << Json("1.0.6") << false;
    QTest::newRow("invalid minimum stops the flow") << Json("1.0.8") << Json("one") << false;
  }
  void offers_only_what_is_newer() {
    QFETCH(Json, latest);
    QFETCH(Json, minimum);
    QFETCH(bool, offered);
    Json manifest{{"latest_version", latest}, {"minimum_supported_version", minimum}};
    // Hands the manifest to the flow directly, without a request, so the dialog is there or not as
    // soon as the call returns.
    flow_->_update_result(manifest);
    QCOMPARE(flow_->dialog() != nullptr, offered);
  }

  void ready_answered_no_then_yes() {
    check_and_wait();
    UpdateDialog *dialog = flow_->dialog();
    QVERIFY(dialog);
    ModalAnswers answers;
    answers.then(press(QMessageBox::No));
    QTest::mouseClick(dialog->update, Qt::LeftButton);
    // The prepared answer is used up only when the ready question opens, which is after the
    // download and its verification.
    QTRY_COMPARE(answers.pending(), 0);
    QTRY_VERIFY(workers_->empty());
    QCOMPARE(
        answers.seen,
        QStringList{u"Update ready: Update is ready to install. Tarvello - POS will close and upgrade."_s});
    QCOMPARE(dialog->progress_label->text(), u"Update is ready to install."_s);
    QVERIFY(dialog->update->isEnabled());
    QVERIFY(!dialog->cancel->isVisible());
    // No keeps the client running with the verified installer and the marker on disk.
    QVERIFY(QFileInfo::exists(installer_path()));
    QVERIFY(QFileInfo::exists(UpdateService::pending_marker()));

    // "Update Now" downloads again; Yes tries the installer, which this system cannot run.
    answers.then(press(QMessageBox::Yes)).then_accept_box();
    QTest::mouseClick(dialog->update, Qt::LeftButton);
    QTRY_COMPARE(answers.pending(), 0);
    // One box from the first round and two from this one make three.
    QTRY_COMPARE(answers.seen.size(), 3);
    QCOMPARE(
        answers.seen.last(),
        u"Update installation: The installer is a Windows program and cannot be started on this system."_s);
    QVERIFY(window_);
  }

  void download_fails_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("cancelled") << u"cancel"_s << u"Cancelled"_s << u"Update download was cancelled."_s;
    QTest::newRow("digest differs") << u"digest"_s << u"Download or verification failed."_s
                                    << u"The update checksum did not match the published manifest."_s;
  }
  void download_fails() {
    QFETCH(QString, fault);
    QFETCH(QString, status);
    QFETCH(QString, message);
    // Sixty-four hex digits are a well-formed SHA-256 value, so the manifest is accepted and the
    // mismatch shows only once the file is downloaded.
    if (fault == u"digest"_s) set_publication("manifest", Json{{"sha256", std::string(64, 'b')}});
    // The pause between chunks keeps the download going long enough for Cancel to be pressed.
    if (fault == u"cancel"_s) set_publication("chunk_delay_ms", 40);
    check_and_wait();
    UpdateDialog *dialog = flow_->dialog();
    QVERIFY(dialog);
    ModalAnswers answers;
    answers.then_accept_box();
    QTest::mouseClick(dialog->update, Qt::LeftButton);
    // The dialog changes state within the click itself, before the worker has reported anything.
    QCOMPARE(dialog->progress_label->text(), u"Downloading update\u2026"_s);
    QVERIFY(dialog->cancel->isVisible());
    QVERIFY(!dialog->update->isEnabled());
    if (fault == u"cancel"_s) {
      // A visible bar means progress has arrived, so Cancel interrupts a running transfer and not
      // one that has yet to start.
      QTRY_VERIFY(dialog->progress_bar->isVisible());
      QTest::mouseClick(dialog->cancel, Qt::LeftButton);
    }
    QTRY_COMPARE(answers.pending(), 0);
    QTRY_VERIFY(workers_->empty());
    QCOMPARE(answers.seen, QStringList{u"Update download: "_s + message});
    QCOMPARE(dialog->progress_label->text(), status);
    // After either failure the user can start the download again from the same dialog.
    QVERIFY(dialog->update->isEnabled());
    QVERIFY(!dialog->cancel->isVisible());
    // Neither a partial nor a rejected installer may stay behind, and the marker is kept for a
    // verified one only.
    QVERIFY(QDir(UpdateService::download_dir(u"1.0.8"_s)).isEmpty());
    QVERIFY(!QFileInfo::exists(UpdateService::pending_marker()));
  }
};

POS_TEST_WIDGETS_MAIN(TestUpdateFlow)
}  // namespace test_update_flow
#include "test_update_flow.moc"
