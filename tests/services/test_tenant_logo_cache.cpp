/*
 * Tests the on-disk tenant logo cache with real files and a real loopback HTTP server, so naming,
 * file checks, downloads and request headers are seen from outside. Branding JSON gives the file
 * name, a check decides whether the file under that name is usable, and a download fills the gap.
 * Each case starts from an empty cache directory. The server answers on its own thread, so what it
 * shares with the test thread is guarded by one mutex. The cache's client pointer is shared by the
 * whole process, so cases that set it must leave it cleared.
 */
#include "api/api_client.h"
#include "api/api_request_error.h"
#include "services/tenant_logo_cache.h"
#include "support/test_helpers.h"
#include "support/test_main.h"

#include <httplib.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <atomic>
#include <mutex>
#include <thread>

namespace test_tenant_logo_cache {

using namespace Qt::StringLiterals;

namespace {

// Encodes a one-colour image in memory, so the tests need no picture on disk. The default 8 by 4
// is enough for a valid logo; a caller that wants to cut the data asks for a bigger one.
QByteArray png_bytes(int w = 8, int h = 4) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(QColor(u"#123A63"_s));
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

using test_support::write_file;

// Builds the path from the cache's own naming function, so tests can plant a file exactly where
// the cache will look. The literal names are checked separately in file_name().
QString cached(const Json &branding) {
  return QDir(TenantLogoCache::cache_dir()).filePath(TenantLogoCache::file_name(branding));
}

// A loopback HTTP server of the test's own that serves one logo path and notes what it was sent.
class LogoServer {
 public:
  // The handler is registered and the port bound before the thread starts, so origin() is right as
  // soon as the constructor returns. Waiting for is_running() keeps a fast test from using or
  // stopping a server that is not listening yet.
  explicit LogoServer(std::string path) : path_(std::move(path)) {
    server_.Get(path_, [this](const httplib::Request &req, httplib::Response &res) {
      std::lock_guard lock(mutex_);
      // Counted before the status is looked at, so a refused request is a hit too.
      ++hits_;
      // An absent header reads as an empty string, which is how a test sees that no token was
      // sent.
      authorization_ = req.get_header_value("Authorization");
      if (status_ != 200) {
        res.status = status_;
        res.set_content(R"({"detail": "Not found."})", "application/json");
        return;
      }
      res.set_content(body_.toStdString(), "image/png");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A constructor cannot report a failed QVERIFY, so a server that does not start ends the whole
    // run.
    if (!test_support::wait_for([this] { return server_.is_running(); })) qFatal("logo server did not start");
  }
  // Stopping makes listen_after_bind() return; only then can the join finish. Destroying a thread
  // that is still joinable would terminate the process.
  ~LogoServer() {
    server_.stop();
    thread_.join();
  }
  QString origin() const { return u"http://127.0.0.1:%1"_s.arg(port_); }
  QString url() const { return origin() + QString::fromStdString(path_); }
  // Takes effect from the next request. With a status other than 200 the handler sends its JSON
  // error and ignores the body.
  void serve(const QByteArray &body, int status = 200) {
    std::lock_guard lock(mutex_);
    body_ = body;
    status_ = status;
  }
  // Locks because the handler may be counting at the same moment. The mutex is not mutable, so the
  // accessor cannot be const.
  int hits() {
    std::lock_guard lock(mutex_);
    return hits_;
  }
  std::string authorization() {
    std::lock_guard lock(mutex_);
    return authorization_;
  }

 private:
  std::string path_;
  httplib::Server server_;
  int port_ = 0;
  // Empty until the constructor body runs, when the members declared below it are already built,
  // so the handler cannot touch an unbuilt mutex or body.
  std::thread thread_;
  std::mutex mutex_;
  // A valid picture by default, so a test calls serve() only for a bad answer.
  QByteArray body_ = png_bytes();
  int status_ = 200;
  int hits_ = 0;
  std::string authorization_;
};

}  // namespace

class TestTenantLogoCache : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Qt Test runs this before each data row as well as each plain test, so a file from one row
  // cannot satisfy the next.
  void init() { QDir(TenantLogoCache::cache_dir()).removeRecursively(); }

  // The expected shape is tenant-logo-, the reference, -v, the version and the suffix. The rows
  // cover each fallback: "current" without a reference, branding_version and then 0 without a
  // cache_version, .png without a usable image suffix.
  void file_name_data() {
    QTest::addColumn<Json>("branding");
    QTest::addColumn<QString>("name");
    const auto b = [](const char *text) { return Json::parse(text); };
    QTest::newRow("reference with a slash, cache_version, jpeg")
        << b(R"({"reference": "T1/HQ", "cache_version": 3, "branding_version": 9, "logo_filename": "brand.jpeg"})")
        << u"tenant-logo-T1-HQ-v3.jpeg"_s;
    QTest::newRow("no versions, no file name")
        << b(R"({"reference": "BR-7"})") << u"tenant-logo-BR-7-v0.png"_s;
    QTest::newRow("branding_version, upper-case suffix")
        << b(R"({"reference": "R", "branding_version": 12, "logo_filename": "Logo.PNG"})")
        << u"tenant-logo-R-v12.png"_s;
    QTest::newRow("no reference") << b(R"({"cache_version": "2024.1", "logo_filename": "a.webp"})")
                                  << u"tenant-logo-current-v2024.1.webp"_s;
    QTest::newRow("null cache_version falls through")
        << b(R"({"reference": "R", "cache_version": null, "branding_version": 4})")
        << u"tenant-logo-R-v4.png"_s;
    QTest::newRow("file name without extension")
        << b(R"({"reference": "R", "logo_filename": "logo"})") << u"tenant-logo-R-v0.png"_s;
    QTest::newRow("suffix that is no image")
        << b(R"({"reference": "R", "logo_filename": "run.exe"})") << u"tenant-logo-R-v0.png"_s;
    QTest::newRow("svg allowed") << b(R"({"reference": "R", "logo_filename": "mark.svg"})")
                                 << u"tenant-logo-R-v0.svg"_s;
    // Only the suffix of logo_filename reaches the result: "../../x/evil.jpg" contributes ".jpg"
    // and nothing of its folders.
    QTest::newRow("path in the file name")
        << b(R"({"reference": "R", "logo_filename": "../../x/evil.jpg"})") << u"tenant-logo-R-v0.jpg"_s;
    // Dots may stay because the separators go: "..\..\etc" becomes "..-..-etc", a plain name with
    // no folder to climb.
    QTest::newRow("climbing reference and version")
        << b(R"({"reference": "..\\..\\etc", "cache_version": "../../v"})")
        << u"tenant-logo-..-..-etc-v..-..-v.png"_s;
    // Replacement is per character and runs are not merged: é, colon and blank give three hyphens.
    // é counts once although it takes two bytes in UTF-8.
    QTest::newRow("blanks, colon and non-ASCII")
        << b(R"({"reference": "Café: main", "cache_version": 1})") << u"tenant-logo-Caf---main-v1.png"_s;
  }
  void file_name() {
    QFETCH(Json, branding);
    QFETCH(QString, name);
    QCOMPARE(TenantLogoCache::file_name(branding), name);
    // Whatever the reference holds, the file must sit directly in the cache directory.
    QCOMPARE(QFileInfo(cached(branding)).absolutePath(),
             QFileInfo(TenantLogoCache::cache_dir()).absoluteFilePath());
  }

  void cached_file_check_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("valid");
    QTest::newRow("missing") << QByteArray() << false << false;
    QTest::newRow("zero bytes") << QByteArray() << true << false;
    QTest::newRow("not a picture") << QByteArray("<html>502 Bad Gateway</html>") << true << false;
    // Forty bytes keep the PNG signature and header chunk (8 + 25) but no complete pixel data, so
    // a check that reads only the header would wrongly accept this file.
    QTest::newRow("truncated picture") << png_bytes(64, 64).left(40) << true << false;
    QTest::newRow("picture") << png_bytes() << true << true;
  }
  void cached_file_check() {
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(bool, valid);
    // The logo_url has to be there although nothing is downloaded, since branding without one has
    // no logo.
    const Json branding = {
        {"reference", "T1"}, {"cache_version", 2}, {"logo_url", "/api/v1/branding/logo.png"}};
    const QString path = cached(branding);
    if (exists) QVERIFY(write_file(path, content));
    const std::optional<QString> got = TenantLogoCache::valid_cached_logo(branding);
    QCOMPARE(got.has_value(), valid);
    if (valid) QCOMPARE(*got, path);
    // A bad file is deleted so the next branding refresh downloads it again.
    QCOMPARE(QFile::exists(path), valid);
  }

  // The planted file is a good picture under the right name, so only the missing logo_url can
  // explain the empty result.
  void no_logo_url_means_no_logo() {
    const Json branding = {{"reference", "T1"}, {"cache_version", 2}};
    QVERIFY(write_file(cached(branding), png_bytes()));
    QVERIFY(!TenantLogoCache::valid_cached_logo(branding));
    TenantLogoCache::set_client(nullptr);
    QVERIFY(!TenantLogoCache::active_logo_path());
  }

  void downloads_once_per_branding_version() {
    LogoServer api("/api/v1/branding/logo.png");
    ApiClient client(api.origin() + u"/api/v1"_s);
    Json branding = {{"reference", "T1/HQ"},
                     {"cache_version", 3},
                     {"logo_filename", "brand.png"},
                     {"logo_url", "/api/v1/branding/logo.png"}};
    const std::optional<QString> first = TenantLogoCache::cache_active_logo(client, branding);
    QVERIFY(first);
    // The same branding again is answered from disk, so the hit count stays at 1.
    QVERIFY(TenantLogoCache::cache_active_logo(client, branding));
    QCOMPARE(api.hits(), 1);

    // active_logo_path() takes no branding; it reads the one held by the registered client, so
    // both calls are needed.
    client.set_tenant_branding(branding);
    TenantLogoCache::set_client(&client);
    QCOMPARE(TenantLogoCache::active_logo_path(), first);

    // A new version is not there until the next refresh downloads it; the old file stays.
    branding["cache_version"] = 4;
    client.set_tenant_branding(branding);
    // Looking up the path does not download. The one extra hit counted below comes from
    // cache_active_logo().
    QVERIFY(!TenantLogoCache::active_logo_path());
    const std::optional<QString> second = TenantLogoCache::cache_active_logo(client, branding);
    QCOMPARE(api.hits(), 2);
    QVERIFY(second && *second != *first);
    QCOMPARE(TenantLogoCache::active_logo_path(), second);
    QVERIFY(QFile::exists(*first));
    TenantLogoCache::set_client(nullptr);
  }

  // The shared client is held no longer than it lives: its owner need not clear it, and a second
  // client of the same process finds no stale one.
  void client_is_held_no_longer_than_it_lives() {
    LogoServer api("/api/v1/branding/logo.png");
    const Json branding = {
        {"reference", "T2"}, {"cache_version", 1}, {"logo_url", "/api/v1/branding/logo.png"}};
    // Declared outside the block so the path can still be compared after the first client is gone.
    std::optional<QString> cached_logo;
    {
      ApiClient first(api.origin() + u"/api/v1"_s);
      first.set_tenant_branding(branding);
      cached_logo = TenantLogoCache::cache_active_logo(first, branding);
      TenantLogoCache::set_client(&first);
      QCOMPARE(TenantLogoCache::client(), &first);
      QCOMPARE(TenantLogoCache::active_logo_path(), cached_logo);
    }
    // The block ended without clear_client(), so the pointer must have been dropped when the
    // client was destroyed.
    QCOMPARE(TenantLogoCache::client(), nullptr);
    QVERIFY(!TenantLogoCache::active_logo_path());
    ApiClient second(api.origin() + u"/api/v1"_s);
    second.set_tenant_branding(branding);
    // Creating a client does not register it; set_client() is still required.
    QVERIFY(!TenantLogoCache::active_logo_path());
    TenantLogoCache::set_client(&second);
    // The file fetched through the first client serves the second, because the name depends on the
    // branding and not on the client.
    QCOMPARE(TenantLogoCache::active_logo_path(), cached_logo);
    TenantLogoCache::clear_client(&second);
    QCOMPARE(TenantLogoCache::client(), nullptr);
  }

  void corrupt_cached_file_is_fetched_again() {
    LogoServer api("/api/v1/branding/logo.png");
    ApiClient client(api.origin() + u"/api/v1"_s);
    const Json branding = {
        {"reference", "T1"}, {"cache_version", 1}, {"logo_url", "/api/v1/branding/logo.png"}};
    QVERIFY(write_file(cached(branding), "not a picture"));
    QVERIFY(!TenantLogoCache::valid_cached_logo(branding));  // deletes it
    QVERIFY(TenantLogoCache::cache_active_logo(client, branding));
    QCOMPARE(api.hits(), 1);
    QVERIFY(TenantLogoCache::valid_cached_logo(branding));
  }

  void failed_download_writes_nothing_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("size");
    QTest::newRow("not found") << 404 << 100;
    // One byte over the limit is the smallest size that must be refused, even with status 200.
    QTest::newRow("larger than 5 MiB") << 200 << int(TenantLogoCache::MAX_LOGO_BYTES + 1);
  }
  void failed_download_writes_nothing() {
    QFETCH(int, status);
    QFETCH(int, size);
    LogoServer api("/api/v1/branding/logo.png");
    api.serve(QByteArray(size, 'x'), status);
    ApiClient client(api.origin() + u"/api/v1"_s);
    const Json branding = {{"reference", "T1"}, {"logo_url", "/api/v1/branding/logo.png"}};
    QVERIFY_THROWS_EXCEPTION(ApiRequestError, TenantLogoCache::cache_active_logo(client, branding));
    // Looks at the whole directory and not just the logo's name, so a leftover partial file would
    // show too.
    QVERIFY(QDir(TenantLogoCache::cache_dir()).isEmpty());
  }

  void bearer_goes_only_to_the_api_origin() {
    LogoServer api("/api/v1/branding/logo.png");
    // Same host but another port, which makes it a different origin.
    LogoServer cdn("/logos/t1.png");
    ApiClient client(api.origin() + u"/api/v1"_s);
    client.set_tokens(u"access-secret"_s, u"refresh-secret"_s);

    const Json own = {{"reference", "T1"}, {"cache_version", 1}, {"logo_url", "/api/v1/branding/logo.png"}};
    QVERIFY(TenantLogoCache::cache_active_logo(client, own));
    QCOMPARE(api.authorization(), std::string("Bearer access-secret"));

    // The version goes from 1 to 2 so that the file just cached does not answer and the second
    // server is really asked.
    const Json elsewhere = {{"reference", "T1"}, {"cache_version", 2}, {"logo_url", cdn.url().toStdString()}};
    QVERIFY(TenantLogoCache::cache_active_logo(client, elsewhere));
    QCOMPARE(cdn.hits(), 1);
    QCOMPARE(cdn.authorization(), std::string());
  }
};

POS_TEST_GUILESS_MAIN(TestTenantLogoCache)
}  // namespace test_tenant_logo_cache
#include "test_tenant_logo_cache.moc"
