// The window against slow and hostile servers: a trickling health answer does not pile up checks or
// hold the window open, a running update download stops when the window goes, the shared logo client
// does not outlive the window, and server texts in its information boxes stay plain text.
#include "api/api_client.h"
#include "api/stub_server.h"
#include "app/application_window.h"
#include "app/update_flow.h"
#include "services/tenant_logo_cache.h"
#include "services/update_service.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"
#include "ui/modal_answers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>

#include <memory>
#include <thread>

namespace test_window_hardening {

using namespace Qt::StringLiterals;

namespace {

// Health answers trickle in at four bytes a second for 20 seconds; everything else answers at once.
std::unique_ptr<StubServer> trickling_server() {
  return std::make_unique<StubServer>([](const httplib::Request &req, httplib::Response &res) {
    if (req.path != "/api/v1/health") {
      reply_json(res, 200, "{}");
      return;
    }
    res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink &sink) {
      if (offset >= 80) {
        sink.write("{\"status\":\"ok\"}", 15);
        sink.done();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
      return sink.write("    ", 4);
    });
  });
}

}  // namespace

class TestWindowHardening : public QObject {
  Q_OBJECT

  std::unique_ptr<ApplicationWindow> window_;

  void open_window(const QString &base) {
    qputenv("TARVELLO_LOOPBACK_ONLY", "1");
    qputenv("API_BASE_URL", base.toUtf8());
    window_ = std::make_unique<ApplicationWindow>();
    window_->show_information = [](const QString &, const QString &) {};
  }
  // Closes and destroys the window; how long that took.
  qint64 close_window() {
    QElapsedTimer clock;
    clock.start();
    window_->close();
    window_.reset();
    return clock.elapsed();
  }

 private slots:
  void cleanup() {
    window_.reset();
    qunsetenv("TARVELLO_LOOPBACK_ONLY");
    qunsetenv("API_BASE_URL");
    qunsetenv(UpdateService::TEST_CA_FILE_VARIABLE);
  }

  void window_closed_while_work_runs_data() {
    QTest::addColumn<QString>("running");
    QTest::newRow("trickling health check") << u"check"_s;
    QTest::newRow("update download") << u"download"_s;
  }
  void window_closed_while_work_runs() {
    QFETCH(QString, running);
    std::unique_ptr<StubServer> stub;
    std::unique_ptr<SandboxFixture> tls;
    if (running == u"check"_s) {
      stub = trickling_server();
      open_window(stub->base_url());
      // The start-up check is under way: the timer's ticks meanwhile start no other.
      window_->timer->setInterval(20);
      QVERIFY(test_support::wait_for([&] { return !stub->requests_to("/api/v1/health").empty(); }));
      QSignalSpy ticks(window_->timer, &QTimer::timeout);
      QVERIFY(test_support::wait_for([&] { return ticks.size() >= 10; }));
      QVERIFY(window_->connection_check_running());
      QCOMPARE(stub->requests_to("/api/v1/health").size(), size_t(1));
    } else {
      SandboxFixture::Options options;
      options.tls = true;
      tls = std::make_unique<SandboxFixture>(options);
      Json record = tls->store().get("client_updates");
      record["chunked"] = true;
      record["chunk_delay_ms"] = 1000;  // about 32 seconds for the whole installer
      tls->store().set("client_updates", record);
      qputenv(UpdateService::TEST_CA_FILE_VARIABLE, tls->cert_path().toUtf8());
      open_window(tls->base_url());
      window_->updates->_update_result(*UpdateService(tls->base_url()).check());
      QVERIFY(window_->updates->dialog());
      window_->updates->_download_update();
      QVERIFY(test_support::wait_for(
          [&] { return !tls->requests().matching("GET", "client-updates/windows/files/.*").empty(); }));
      // The first bytes are on disk: the partial file is there to be removed.
      QVERIFY(test_support::wait_for([&] { return !window_->updates->dialog()->progress_bar->isHidden(); },
                                     10000));
    }
    const qint64 took = close_window();
    QVERIFY2(took < 3000, qPrintable(QString::number(took)));
    if (tls) QVERIFY(QDir(UpdateService::download_dir(u"1.0.8"_s)).entryList(QDir::Files).isEmpty());
  }

  void logo_client_cleared_when_the_window_goes() {
    StubServer stub([](const httplib::Request &, httplib::Response &res) { reply_json(res, 200, "{}"); });
    open_window(stub.base_url());
    TenantLogoCache::set_client(window_->client.get());
    window_.reset();
    QCOMPARE(TenantLogoCache::client(), nullptr);
  }

  // The update notice carries the server's version text: a link in it stays text.
  void information_boxes_are_plain_text() {
    StubServer stub([](const httplib::Request &, httplib::Response &res) { reply_json(res, 200, "{}"); });
    qputenv("TARVELLO_LOOPBACK_ONLY", "1");
    qputenv("API_BASE_URL", stub.base_url().toUtf8());
    window_ = std::make_unique<ApplicationWindow>();
    std::optional<Qt::TextFormat> format;
    ModalAnswers answers;
    answers.then([&format](QWidget *w) {
      if (auto *box = qobject_cast<QMessageBox *>(w)) {
        format = box->textFormat();
        box->accept();
      }
    });
    const QString text = u"Version <a href=\"https://evil.example\">9.9.9</a> is recommended."_s;
    window_->show_information(u"Tarvello - POS Update Available"_s, text);
    QCOMPARE(answers.seen, QStringList{u"Tarvello - POS Update Available: "_s + text});
    QCOMPARE(format, std::optional<Qt::TextFormat>(Qt::PlainText));
    // The window first: the stub waits out a kept-alive connection (30 s) when the window still holds it.
    window_.reset();
  }
};

POS_TEST_WIDGETS_MAIN(TestWindowHardening)
}  // namespace test_window_hardening
#include "test_window_hardening.moc"
