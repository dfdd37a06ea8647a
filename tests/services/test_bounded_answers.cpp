// Outside answers are bounded: a JSON answer, a logo, the update manifest and the installer each have a
// size past which the transfer stops (nothing past it is held in memory or written), the health check
// has its 8-second bound for the whole request, and a document nested too deep is refused with the
// client's own error. Against in-test servers and the substitute server on 127.0.0.1.
#include "api/api_client.h"
#include "api/api_errors.h"
#include "api/api_global.h"
#include "api/stub_server.h"
#include "services/tenant_logo_cache.h"
#include "services/update_service.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"
#include "support/update_host.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <memory>

namespace test_bounded_answers {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
const QString kSizeMismatch = u"The update download size did not match the published manifest."_s;

std::string nested(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

// Streams `total` bytes of filler (a JSON array of spaces) in chunks, counting what the client took.
void stream_filler(httplib::Response &res, qint64 total, bool announced,
                   std::shared_ptr<std::atomic<qint64>> sent) {
  auto provide = [total, sent](size_t offset, httplib::DataSink &sink) {
    if (qint64(offset) >= total) {
      sink.done();
      return true;
    }
    const size_t n = size_t(std::min<qint64>(256 * 1024, total - qint64(offset)));
    std::string chunk(n, ' ');
    if (offset == 0) chunk[0] = '[';
    if (qint64(offset + n) == total) chunk[n - 1] = ']';
    if (!sink.write(chunk.data(), chunk.size())) return false;
    sent->fetch_add(qint64(n));
    return true;
  };
  if (announced) {
    res.set_content_provider(
        size_t(total), "application/json",
        [provide](size_t offset, size_t, httplib::DataSink &sink) { return provide(offset, sink); });
  } else {
    res.set_chunked_content_provider("application/json", provide);
  }
}

}  // namespace

class TestBoundedAnswers : public QObject {
  Q_OBJECT

  std::unique_ptr<test_support::UpdateHost> tls_;  // the update publication over HTTPS

 private slots:
  void initTestCase() {
    api_global_init();
    tls_ = std::make_unique<test_support::UpdateHost>();
  }
  void init() {
    tls_->reset();
    QDir(UpdateService::download_dir(u"1.0.8"_s)).removeRecursively();
    QDir(TenantLogoCache::cache_dir()).removeRecursively();
  }

  void bounded_answers_data() {
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<QString>("error");  // the message the caller gets; empty: no error (see the case)
    const QString not_completed = api_errors::not_completed_message();
    QTest::newRow("JSON answer over the cap, no length") << u"json chunked"_s << not_completed;
    QTest::newRow("JSON answer over the cap, length announced") << u"json announced"_s << not_completed;
    QTest::newRow("foreign logo over 5 MiB")
        << u"logo"_s << u"The tenant logo is larger than 5 MiB and was not saved."_s;
    QTest::newRow("logo of exactly 5 MiB is taken") << u"logo at the cap"_s << QString();
    QTest::newRow("installer longer than file_size, no length") << u"installer chunked"_s << kSizeMismatch;
    QTest::newRow("installer longer than file_size, length announced")
        << u"installer announced"_s << kSizeMismatch;
    QTest::newRow("update manifest over the cap") << u"manifest"_s << u"The update manifest is too large."_s;
    QTest::newRow("trickling health answer back within 9 s") << u"health"_s << QString();
    QTest::newRow("answer nested 100,000 deep") << u"deep answer"_s << not_completed;
    QTest::newRow("error body nested 100,000 deep")
        << u"deep error"_s << u"Please review the highlighted values and try again."_s;
    QTest::newRow("manifest nested 100,000 deep")
        << u"deep manifest"_s << u"The update manifest is not valid JSON."_s;
  }
  void bounded_answers() {
    QFETCH(QString, case_name);
    QFETCH(QString, error);
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    StubServer stub([&case_name, sent](const httplib::Request &req, httplib::Response &res) {
      if (case_name == u"json chunked"_s) stream_filler(res, ApiClient::MAX_ANSWER_BYTES + kMiB, false, sent);
      if (case_name == u"json announced"_s)
        stream_filler(res, ApiClient::MAX_ANSWER_BYTES + kMiB, true, sent);
      if (case_name == u"logo"_s) stream_filler(res, 64 * kMiB, false, sent);
      if (case_name == u"logo at the cap"_s) stream_filler(res, TenantLogoCache::MAX_LOGO_BYTES, false, sent);
      if (case_name == u"deep answer"_s) reply_json(res, 200, nested(100000));
      if (case_name == u"deep error"_s) reply_json(res, 400, nested(100000));
      if (case_name == u"health"_s && req.path == "/api/v1/health") {
        // Four bytes a second for 20 seconds: never still long enough for a per-phase time-out.
        res.set_chunked_content_provider("application/json", [sent](size_t offset, httplib::DataSink &sink) {
          if (offset >= 80) {
            sink.write("{\"status\":\"ok\"}", 15);
            sink.done();
            return true;
          }
          std::this_thread::sleep_for(std::chrono::seconds(1));
          if (!sink.write("    ", 4)) return false;
          sent->fetch_add(4);
          return true;
        });
      }
    });
    ApiClient client(stub.base_url());
    QString message;
    qint64 most = 0;  // the most installer bytes the progress reported
    QElapsedTimer clock;
    clock.start();
    try {
      if (case_name.startsWith(u"json"_s) || case_name == u"deep answer"_s || case_name == u"deep error"_s) {
        const Json answer = client.get(u"records"_s);
        QFAIL("the answer was accepted");
      } else if (case_name.startsWith(u"logo"_s)) {
        // The logo lives on another server (another origin) than the API.
        StubServer api([](const httplib::Request &, httplib::Response &res) { reply_json(res, 200, "{}"); });
        ApiClient own(api.base_url());
        const Json branding = {{"reference", "T1"},
                               {"cache_version", 3},
                               {"logo_url", (stub.origin() + u"/logo.png"_s).toStdString()}};
        const auto path = TenantLogoCache::cache_active_logo(own, branding);
        QVERIFY(path.has_value());
        QCOMPARE(QFileInfo(*path).size(), TenantLogoCache::MAX_LOGO_BYTES);
      } else if (case_name.startsWith(u"installer"_s)) {
        tls_->set_publication("chunked", case_name == u"installer chunked"_s);
        UpdateManifest manifest = *UpdateService(tls_->base_url()).check();
        manifest["file_size"] = 256 * 1024;  // the installer the server sends is 1 MiB
        UpdateService(tls_->base_url()).download(manifest, [&most](qint64 received, qint64) {
          most = std::max(most, received);
        });
        QFAIL("the longer installer was accepted");
      } else if (case_name == u"manifest"_s || case_name == u"deep manifest"_s) {
        const std::string body = case_name == u"manifest"_s
                                     ? "{\"release_notes\":\"" + std::string(300 * 1024, 'x') + "\"}"
                                     : nested(100000);
        tls_->faults().fail_raw("GET", UpdateService::MANIFEST_PATH.toStdString(), 200, body,
                                "application/json");
        UpdateService(tls_->base_url()).check();
        QFAIL("the manifest was accepted");
      } else if (case_name == u"health"_s) {
        const ConnectionResult result = client.check_connection();
        QVERIFY(result.kind != ConnectionKind::CONNECTED);
        QVERIFY2(clock.elapsed() < 9000, qPrintable(QString::number(clock.elapsed())));
      }
    } catch (const UpdateError &e) {
      message = e.message();
    } catch (const ApiRequestError &e) {
      message = e.message();
    }
    QCOMPARE(message, error);

    // Nothing past a cap was taken in: the transfer stopped near it (socket buffers aside).
    if (case_name == u"logo"_s) {
      QVERIFY2(sent->load() < 32 * kMiB, qPrintable(QString::number(sent->load())));
      QVERIFY(QDir(TenantLogoCache::cache_dir()).entryList(QDir::Files).isEmpty());
    }
    if (case_name.startsWith(u"installer"_s)) {
      QVERIFY2(most <= 256 * 1024, qPrintable(QString::number(most)));
      QVERIFY(QDir(UpdateService::download_dir(u"1.0.8"_s)).entryList(QDir::Files).isEmpty());
    }
  }
};

POS_TEST_GUILESS_MAIN(TestBoundedAnswers)
}  // namespace test_bounded_answers
#include "test_bounded_answers.moc"
