// Update manifest rules, version order, and real HTTPS checks and downloads from the substitute server.
#include "config/api_url_policy.h"
#include "config/app_settings.h"
#include "core/validation_error.h"
#include "services/update_service.h"
#include "support/sandbox_fixture.h"
#include "support/test_helpers.h"
#include "support/test_main.h"
#include "support/update_host.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <memory>

namespace test_update_service {

using namespace Qt::StringLiterals;

namespace {

// The messages are compared word for word, so a change of wording in the service has to be made
// here as well.
const QString kIncomplete = u"The update manifest is incomplete."_s;
const QString kNotApproved = u"The update download is not from an approved Tarvello server."_s;
const QString kChecksum = u"The update manifest checksum is invalid."_s;
const QString kVersion = u"The update version is invalid."_s;
const QString kCancelled = u"Update download was cancelled."_s;
const QString kSize = u"The update download size did not match the published manifest."_s;
const QString kDigest = u"The update checksum did not match the published manifest."_s;
const QString kUnavailable = u"Verified installer is unavailable."_s;
const QString kInstallerName = u"TarvelloPOS-Setup-1.0.8.exe"_s;
// 1 MiB. It must equal the file_size that the substitute server publishes, which check() compares
// with it.
constexpr qint64 kInstallerSize = 1048576;

// The baseline that passes every rule; rows change one or two members and leave the rest. The
// digest has the right form only and belongs to no file.
Json valid_manifest() {
  return Json{{"sha256", std::string(64, 'a')},
              {"enabled", true},
              {"product", "Tarvello - POS"},
              {"platform", "windows"},
              {"download_url", "https://cloud.tarvello.example/downloads/TarvelloPOS-Setup-1.0.8.exe"},
              {"latest_version", "1.0.8"},
              {"minimum_supported_version", "1.0.6"}};
}

// Sets one member (or removes it when `value` is the text "<absent>").
Json with(Json manifest, const char *key, const Json &value) {
  // Works on its own copy, so the baseline stays unchanged and calls can be nested to break two
  // rules at once. A null value is stored as null and does not remove the member; erasing a member
  // that is not there changes nothing.
  if (value == Json("<absent>"))
    manifest.erase(key);
  else
    manifest[key] = value;
  return manifest;
}

// Reads the file through the hash and gives lower-case digits. A file that cannot be opened gives
// an empty string, which matches no real digest, so the comparison fails.
QString sha256_of(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);
  return QString::fromLatin1(hash.result().toHex());
}

using test_support::EnvScope;

}  // namespace

// One substitute server serves the whole run and is reset before each case, since cases change its
// publication and faults. Downloads land in the folder of version 1.0.8, which the path helpers
// take from the service itself.
class TestUpdateService : public QObject {
  Q_OBJECT

  std::unique_ptr<test_support::UpdateHost> server_;

  void set_publication(const char *key, const Json &value) { server_->set_publication(key, value); }
  QString version_dir() const { return UpdateService::download_dir(u"1.0.8"_s); }
  QString target_path() const { return QDir(version_dir()).filePath(kInstallerName); }
  // The installer's name with .part in place of .exe: where the bytes go until they are verified.
  QString part_path() const { return QDir(version_dir()).filePath(u"TarvelloPOS-Setup-1.0.8.part"_s); }
  // Fetches the manifest with a real check, so publication settings must be made before the call.
  // It returns a value, where QVERIFY cannot be used, hence qFatal.
  UpdateManifest published() {
    const auto manifest = UpdateService(server_->base_url()).check();
    if (!manifest) qFatal("the substitute server published no update");
    return *manifest;
  }

 private Q_SLOTS:
  // Runs before the data functions, one of which already asks the server for its origin.
  void initTestCase() { server_ = std::make_unique<test_support::UpdateHost>(); }

  void init() {
    server_->reset();
    // Without this, an installer left by one row could be taken for the result of the next.
    QDir(version_dir()).removeRecursively();
  }

  // A null "current" stands for the running version. Where "invalid" is true the call must throw,
  // and "expected" is not looked at.
  void newer_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("invalid");
    // This row and the next two compare with the running version, which they take to be 1.0.7.13.
    // They have to be looked at again when that version changes.
    QTest::newRow("next patch over the running version") << u"1.0.8"_s << QString() << true << false;
    QTest::newRow("the running version itself") << u"1.0.7.13"_s << QString() << false << false;
    QTest::newRow("one more part") << u"1.0.7.13.1"_s << QString() << true << false;
    // When all shared parts are equal the longer version wins, even if the extra part is 0.
    QTest::newRow("a zero part added is still longer") << u"1.0.7.13.0"_s << u"1.0.7.13"_s << true << false;
    QTest::newRow("shorter and equal so far") << u"1.0.7"_s << u"1.0.7.13"_s << false << false;
    // As text "10" sorts before "9"; as numbers 10 is newer.
    QTest::newRow("numbers, not text") << u"1.0.10"_s << u"1.0.9"_s << true << false;
    QTest::newRow("older") << u"1.0.6.99"_s << u"1.0.7.13"_s << false << false;
    // Part by part, 00 equals 0 and 08 equals 8, so neither version is newer.
    QTest::newRow("leading zeros are the same number") << u"1.00.08"_s << u"1.0.8"_s << false << false;
    // A comparison through 64-bit integers would overflow here; the digits have to be compared
    // without that conversion.
    QTest::newRow("parts too long for any integer")
        << u"1.0.100000000000000000000"_s << u"1.0.99999999999999999999"_s << true << false;
    QTest::newRow("pre-release suffix") << u"1.0.8-beta"_s << QString() << false << true;
    QTest::newRow("empty") << u""_s << QString() << false << true;
    QTest::newRow("empty part") << u"1..8"_s << QString() << false << true;
    QTest::newRow("trailing dot") << u"1.0.8."_s << QString() << false << true;
    QTest::newRow("blank around") << u" 1.0.8"_s << QString() << false << true;
    QTest::newRow("sign") << u"1.+0.8"_s << QString() << false << true;
    // The version being compared against is held to the same form and gives the same message.
    QTest::newRow("current version invalid") << u"1.0.8"_s << u"v1.0"_s << false << true;
  }
  void newer() {
    QFETCH(QString, version);
    QFETCH(QString, current);
    QFETCH(bool, expected);
    QFETCH(bool, invalid);
    try {
      // Tests for null and not for empty, so an empty text would still be passed on as a version
      // and refused.
      const bool result =
          current.isNull() ? UpdateService::newer(version) : UpdateService::newer(version, current);
      // Reached only if nothing was thrown. Without this line a row that should throw would pass
      // unnoticed when its result happened to match.
      QVERIFY2(!invalid, "an invalid version was compared");
      QCOMPARE(result, expected);
    } catch (const ValidationError &e) {
      QVERIFY2(invalid, qPrintable(e.message()));
      QCOMPARE(e.message(), kVersion);
    }
  }

  // The second column is the exact message expected; an empty one means the manifest must pass.
  void validate_manifest_data() {
    QTest::addColumn<Json>("manifest");
    QTest::addColumn<QString>("error");
    const Json ok = valid_manifest();
    QTest::newRow("valid") << ok << QString();
    // Each required member is removed on its own, which shows that one missing member is enough to
    // refuse the manifest.
    for (const char *key : {"sha256", "enabled", "product", "platform", "download_url", "latest_version",
                            "minimum_supported_version"})
      QTest::newRow(qPrintable(u"without "_s + QLatin1String(key)))
          << with(ok, key, "<absent>") << kIncomplete;
    // Completeness asks whether the member is present, not what it holds.
    QTest::newRow("enabled present but null") << with(ok, "enabled", nullptr) << QString();
    QTest::newRow("optional members absent are fine") << with(ok, "file_size", "<absent>") << QString();
    // A body that is valid JSON but no object must give the normal message and not a type error
    // from the JSON library.
    QTest::newRow("not an object") << Json::array() << kIncomplete;
    QTest::newRow("another product") << with(ok, "product", "Tarvello") << kIncomplete;
    QTest::newRow("another platform") << with(ok, "platform", "linux") << kIncomplete;
    QTest::newRow("plain http") << with(ok, "download_url", "http://cloud.tarvello.example/x/Setup.exe")
                                << kNotApproved;
    QTest::newRow("another host") << with(ok, "download_url", "https://downloads.example.com/Setup.exe")
                                  << kNotApproved;
    // The host is compared as a whole; a test for "starts with" would let this one through.
    QTest::newRow("approved host as a suffix of another")
        << with(ok, "download_url", "https://cloud.tarvello.example.evil.test/Setup.exe") << kNotApproved;
    QTest::newRow("an .msi package") << with(ok, "download_url", "https://cloud.tarvello.example/Setup.msi")
                                     << kNotApproved;
    // The .exe rule looks at the path, which here ends in "get".
    QTest::newRow(".exe only in the query")
        << with(ok, "download_url", "https://cloud.tarvello.example/get?file=Setup.exe") << kNotApproved;
    // Host and suffix are compared without regard to case, and a port does not matter.
    QTest::newRow("host in capitals, a port and .EXE")
        << with(ok, "download_url", "https://CLOUD.Tarvello.example:8443/dl/SETUP.EXE") << QString();
    QTest::newRow("file name of dots")
        << with(ok, "download_url", "https://cloud.tarvello.example/dl/..exe") << kNotApproved;
    // The name has to be judged after decoding: "..%2F..%2Fevil.exe" turns into "../../evil.exe",
    // which would leave the version folder.
    QTest::newRow("encoded slash in the file name")
        << with(ok, "download_url", "https://cloud.tarvello.example/dl/..%2F..%2Fevil.exe") << kNotApproved;
    // %5C decodes to a backslash, which separates folders on Windows.
    QTest::newRow("encoded backslash in the file name")
        << with(ok, "download_url", "https://cloud.tarvello.example/dl/a%5Cevil.exe") << kNotApproved;
    QTest::newRow("loopback host outside the loopback mode")
        << with(ok, "download_url", "https://127.0.0.1:9/Setup.exe") << kNotApproved;
    // A device name opens the device instead of writing the file.
    QTest::newRow("device file name")
        << with(ok, "download_url", "https://cloud.tarvello.example/dl/CON.exe") << kNotApproved;
    QTest::newRow("device file name, any case")
        << with(ok, "download_url", "https://cloud.tarvello.example/dl/nul.EXE") << kNotApproved;
    // %C2%B9 is the UTF-8 form of superscript one, and Windows reserves COM¹ just like COM1.
    QTest::newRow("device file name, superscript digit")
        << with(ok, "download_url", "https://cloud.tarvello.example/dl/COM%C2%B9.exe") << kNotApproved;
    QTest::newRow("device file name, console output")
        << with(ok, "download_url", "https://cloud.tarvello.example/dl/CONOUT$.exe") << kNotApproved;
    QTest::newRow("digest of 63 digits") << with(ok, "sha256", std::string(63, 'a')) << kChecksum;
    // The length is right at 64, so only the check of the digits can catch it.
    QTest::newRow("digest with a g") << with(ok, "sha256", std::string(63, 'a') + "g") << kChecksum;
    QTest::newRow("digest in capitals") << with(ok, "sha256", std::string(64, 'F')) << QString();
    // A number must lead to the checksum message, not to a type error while reading it as text.
    QTest::newRow("digest not text") << with(ok, "sha256", 12) << kChecksum;
    QTest::newRow("latest version names a folder: dotted numbers only")
        << with(ok, "latest_version", "1.0.8-beta") << kVersion;
    // The version becomes part of the download path, so "../1" would point outside the updates
    // folder.
    QTest::newRow("latest version as a path") << with(ok, "latest_version", "../1") << kVersion;
    // Both members are wrong here; the message shows which rule runs first. Together with the next
    // row the order is product and platform, then host, then digest.
    QTest::newRow("host rule before digest rule")
        << with(with(ok, "sha256", "x"), "download_url", "https://elsewhere.test/a.exe") << kNotApproved;
    QTest::newRow("product rule before host rule")
        << with(with(ok, "platform", "mac"), "download_url", "https://elsewhere.test/a.exe") << kIncomplete;
  }
  void validate_manifest() {
    QFETCH(Json, manifest);
    QFETCH(QString, error);
    // The plain rules: the substitute server's host is not approved here.
    EnvScope normal("TARVELLO_LOOPBACK_ONLY", QByteArray());
    try {
      // The manifest comes back unchanged, so a digest in capitals stays in capitals and later
      // code has to compare it without regard to case.
      QCOMPARE(UpdateService::validate_manifest(manifest), manifest);
      QVERIFY2(error.isEmpty(), "an invalid manifest passed");
    } catch (const ValidationError &e) {
      // Also fails a valid row that was refused, because its expected message is empty.
      QCOMPARE(e.message(), error);
    }
  }

  void loopback_host_only_in_loopback_mode_data() {
    QTest::addColumn<bool>("loopback_mode");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("approved");
    const QString own = server_->origin() + u"/Setup.exe"_s;
    QTest::newRow("substitute server in the loopback mode") << true << own << true;
    QTest::newRow("substitute server in a normal run") << false << own << false;
    // The loopback mode does not approve loopback names in general.
    QTest::newRow("another loopback host in the loopback mode")
        << true << u"https://localhost/Setup.exe"_s << false;
    // The mode adds a host to the approved one and does not replace it.
    QTest::newRow("production host stays approved")
        << true << u"https://cloud.tarvello.example/S.exe"_s << true;
  }
  void loopback_host_only_in_loopback_mode() {
    QFETCH(bool, loopback_mode);
    QFETCH(QString, url);
    QFETCH(bool, approved);
    EnvScope mode("TARVELLO_LOOPBACK_ONLY", loopback_mode ? QByteArray("1") : QByteArray());
    bool passed = true;
    try {
      // Only the address differs from a manifest known to pass, so a refusal comes from the
      // address.
      UpdateService::validate_manifest(with(valid_manifest(), "download_url", url.toStdString()));
    } catch (const ValidationError &) {
      passed = false;
    }
    QCOMPARE(passed, approved);
  }

  void check_data() {
    QTest::addColumn<QString>(
        "fault");  // "", "500", "403", "302", "drop", "not-json", "unpublished", "disabled", "product"
    QTest::addColumn<bool>("has_manifest");
    QTest::addColumn<QString>("error");  // a message, or "*" for any UpdateError
    QTest::newRow("published") << u""_s << true << QString();
    // A 404 means there is no update, so the result is empty and no error is raised. A
    // switched-off publication gives the same answer.
    QTest::newRow("nothing published: 404") << u"unpublished"_s << false << QString();
    QTest::newRow("switched off") << u"disabled"_s << false << QString();
    // What went wrong in the client's own sentences, never the transfer library's words.
    QTest::newRow("server error") << u"500"_s << false
                                  << u"The server could not save this record. Please try again."_s;
    QTest::newRow("refused") << u"403"_s << false << u"You do not have permission to perform this action."_s;
    QTest::newRow("redirect is not followed")
        << u"302"_s << false << u"The request could not be completed. Please try again."_s;
    QTest::newRow("empty reply") << u"drop"_s << false
                                 << u"Tarvello - POS is temporarily unavailable. Please try again."_s;
    QTest::newRow("body not JSON") << u"not-json"_s << false << u"The update manifest is not valid JSON."_s;
    QTest::newRow("invalid manifest") << u"product"_s << false << kIncomplete;
  }
  void check() {
    QFETCH(QString, fault);
    QFETCH(bool, has_manifest);
    QFETCH(QString, error);
    const std::string path = UpdateService::MANIFEST_PATH.toStdString();
    if (fault == u"unpublished"_s) set_publication("published", false);
    if (fault == u"disabled"_s) set_publication("manifest", Json{{"enabled", false}});
    if (fault == u"product"_s) set_publication("manifest", Json{{"product", "Other POS"}});
    if (fault == u"500"_s) server_->faults().fail("GET", path, 500);
    if (fault == u"403"_s) server_->faults().fail("GET", path, 403);
    if (fault == u"302"_s) server_->faults().fail_raw("GET", path, 302, "", "text/plain");
    if (fault == u"drop"_s) server_->faults().drop("GET", path);
    if (fault == u"not-json"_s) server_->faults().fail_raw("GET", path, 200, "<html>", "text/html");

    // The extra slash at the end must not double up in the request; the exact path is looked for
    // below.
    UpdateService service(server_->base_url() + u"/"_s);
    try {
      const auto manifest = service.check();
      QVERIFY2(error.isEmpty(), "the check did not fail");
      QCOMPARE(manifest.has_value(), has_manifest);
      if (manifest) {
        QCOMPARE(manifest->at("latest_version"), Json("1.0.8"));
        QCOMPARE(manifest->at("file_size"), Json(kInstallerSize));
      }
    } catch (const UpdateError &e) {
      // Faults arrive as one of two exception types. Both are accepted here, and the message
      // decides.
      QCOMPARE(e.message(), error);
    } catch (const ValidationError &e) {
      QCOMPARE(e.message(), error);
    }
    const auto sent = server_->requests().matching("GET", path);
    // Exactly one request, also after a fault: the check does not try again by itself.
    QCOMPARE(sent.size(), std::size_t(1));
    // The manifest is fetched without the user's token.
    QVERIFY(!sent.front().has_header("Authorization"));
  }

  void certificate_authority_only_trusted_in_loopback_mode() {
    // Leaving the loopback mode is what differs from the other checks of this server, so the
    // failure comes from its certificate no longer being accepted.
    EnvScope normal("TARVELLO_LOOPBACK_ONLY", QByteArray());
    try {
      UpdateService(server_->base_url()).check();
      QFAIL("the substitute server's certificate was trusted in a normal run");
    } catch (const UpdateError &e) {
      // An unverified server is no answer.
      QCOMPARE(e.message(), u"Tarvello - POS is temporarily unavailable. Please try again."_s);
    }
  }

  void download_data() {
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<QString>("error");  // empty: verified; "*" followed by a prefix: a transport failure
    QTest::newRow("verified") << u"verified"_s << QString();
    QTest::newRow("digest in capitals") << u"upper"_s << QString();
    // Neither the reply nor the manifest tells the size, so nothing but the digest can prove the
    // file complete.
    QTest::newRow("no length and no size: the digest decides") << u"unsized"_s << QString();
    QTest::newRow("size differs") << u"size"_s << kSize;
    QTest::newRow("digest differs") << u"digest"_s << kDigest;
    QTest::newRow("cancelled mid-way") << u"cancel"_s << kCancelled;
    QTest::newRow("connection cut part-way") << u"cut"_s << u"*Update request failed: "_s;
    QTest::newRow("installer missing on the server")
        << u"missing"_s << u"Update request failed with HTTP status 404."_s;
  }
  void download() {
    QFETCH(QString, case_name);
    QFETCH(QString, error);
    // These settings have to precede published(), which fetches the manifest the server then
    // offers.
    if (case_name == u"unsized"_s) {
      set_publication("chunked", true);
      set_publication("manifest", Json{{"file_size", "<absent>"}});
    }
    // About a tenth of the 1048576 bytes, so the connection ends well inside the transfer.
    if (case_name == u"cut"_s) set_publication("cut_after_bytes", 100000);
    UpdateManifest manifest = published();
    const QString digest = QString::fromStdString(manifest["sha256"].get<std::string>());
    // From here on only the local copy is changed. The server still sends the same installer, so
    // any mismatch comes from what the client was told to expect.
    if (case_name == u"upper"_s) manifest["sha256"] = digest.toUpper().toStdString();
    if (case_name == u"size"_s) manifest["file_size"] = kInstallerSize + 1;
    if (case_name == u"digest"_s) {
      // One hexadecimal digit off: the digest of some other file.
      QString other = digest;
      // Picks 1 for a 0 and 0 for anything else, so the digit differs whatever the digest was.
      other[10] = other[10] == u'0' ? u'1' : u'0';
      manifest["sha256"] = other.toStdString();
    }
    if (case_name == u"missing"_s) {
      // The address keeps to the host and .exe rules, so the request is really sent and fails with
      // a 404.
      manifest["download_url"] =
          (server_->base_url() + u"/client-updates/windows/files/Other.exe"_s).toStdString();
    }
    // The name follows the manifest, so in the "missing" case the earlier file is Other.exe and
    // its removal is checked under that name.
    const QString target = QDir(version_dir()).filePath(UpdateService::installer_file_name(manifest));
    // A verified installer of the same version from an earlier run: a failed download removes it too.
    QDir().mkpath(version_dir());
    QVERIFY(test_support::write_file(target, "earlier download"));

    std::atomic<bool> cancel{false};
    qint64 last_received = 0, last_total = -1;
    bool part_seen_while_running = false;
    // Samples the disk during the transfer. In the cancel case the first call already sets the
    // flag, so the download has to notice it between two blocks.
    const UpdateService::Progress progress = [&](qint64 received, qint64 total) {
      last_received = received;
      last_total = total;
      part_seen_while_running = QFileInfo::exists(part_path());
      if (case_name == u"cancel"_s) cancel = true;
    };

    UpdateService service(server_->base_url());
    try {
      const QString path = service.download(manifest, progress, &cancel);
      QVERIFY2(error.isEmpty(), "the download did not fail");
      QCOMPARE(path, target_path());
      // Compared with the published digest and not the manifest's, which one row has turned into
      // capitals.
      QCOMPARE(sha256_of(path), digest);
      QCOMPARE(QFileInfo(path).size(), kInstallerSize);
      QCOMPARE(last_received, kInstallerSize);
      // A total that is not known is reported as 0.
      QCOMPARE(last_total, case_name == u"unsized"_s ? 0 : kInstallerSize);
      QVERIFY(!QFileInfo::exists(part_path()));
    } catch (const UpdateError &e) {
      // A leading star means that only the start of the message is fixed; the rest is the
      // transport's own text. mid(1) drops the star before comparing.
      if (error.startsWith(u'*'))
        QVERIFY2(e.message().startsWith(error.mid(1)), qPrintable(e.message()));
      else
        QCOMPARE(e.message(), error);
      // After a failure neither a partial file nor an installer may remain, or a later step could
      // take it for a verified one. Other.part is the partial name in the "missing" case.
      QVERIFY(!QFileInfo::exists(part_path()));
      QVERIFY(!QFileInfo::exists(QDir(version_dir()).filePath(u"Other.part"_s)));
      QVERIFY(!QFileInfo::exists(target));
      if (case_name == u"cancel"_s) {
        // More than nothing and less than everything: the download was stopped during the
        // transfer, neither before it began nor after it ended.
        QVERIFY(last_received > 0);
        QVERIFY(last_received < kInstallerSize);
      }
    }
    // A 404 brings no installer bytes, so that case is left out. In the others the last progress
    // call must still find the .part file, which shows that the final name is given only
    // afterwards.
    if (case_name != u"missing"_s) QVERIFY(part_seen_while_running);
  }

  void marker_is_one_ascii_line_in_order() {
    // The é makes the ASCII check below meaningful: it can pass only if the marker writes the
    // character as a JSON escape. The installer need not exist for the marker to be saved.
    const QString installer = QDir(version_dir()).filePath(u"Setup-caf\u00e9.exe"_s);
    UpdateManifest manifest = valid_manifest();
    manifest["sha256"] = std::string(64, 'C');
    UpdateService::save_pending(installer, manifest);

    QCOMPARE(
        UpdateService::pending_marker(),
        QDir(qEnvironmentVariable("LOCALAPPDATA")).filePath(u"Tarvello POS/Updates/pending-update.json"_s));
    QFile file(UpdateService::pending_marker());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Trimming first allows a line break at the end but none inside.
    QVERIFY(!bytes.trimmed().contains('\n'));
    for (const char c : bytes) QVERIFY2(static_cast<unsigned char>(c) < 0x80, "a character beyond ASCII");
    const Json marker = Json::parse(bytes.toStdString());
    QStringList keys;
    for (auto it = marker.begin(); it != marker.end(); ++it) keys << QString::fromStdString(it.key());
    // The order is part of the check, so the JSON type has to keep members as they were inserted;
    // sorted by name, installer_path would come first.
    QCOMPARE(keys, (QStringList{u"target_version"_s, u"installer_path"_s, u"sha256"_s, u"timestamp"_s}));
    QCOMPARE(marker["target_version"], Json("1.0.8"));
    // Parsing the escape back must give the same path, é included.
    QCOMPARE(QString::fromStdString(marker["installer_path"].get<std::string>()), installer);
    // The digest is stored as the manifest had it, capitals and all.
    QCOMPARE(marker["sha256"], Json(std::string(64, 'C')));
    // UTC written as +00:00 and not Z. The fraction may be missing, but if present it has six
    // digits.
    static const QRegularExpression stamp(
        u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{6})?\\+00:00$"_s);
    QVERIFY(stamp.match(QString::fromStdString(marker["timestamp"].get<std::string>())).hasMatch());
  }

  void launch_installer_data() {
    QTest::addColumn<QString>("file");  // made in the version folder; "" for a missing file
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << u""_s << false << kUnavailable;
    QTest::newRow("not an .exe") << u"Setup.msi"_s << false << kUnavailable;
    QTest::newRow("a folder named .exe") << u"Setup.exe"_s << true << kUnavailable;
    // The capital suffix passes the name check, so this row gets as far as starting the program.
    // The message it expects is the one for systems other than Windows.
    QTest::newRow("a verified installer on a system that cannot run it")
        << u"Setup.EXE"_s << false
        << u"The installer is a Windows program and cannot be started on this system."_s;
  }
  void launch_installer() {
    QFETCH(QString, file);
    QFETCH(bool, directory);
    QFETCH(QString, error);
    QDir().mkpath(version_dir());
    // The missing file still gets an .exe name, so it is refused for not existing and not for its
    // suffix.
    QString path = QDir(version_dir()).filePath(file.isEmpty() ? u"Gone.exe"_s : file);
    if (directory) {
      // A folder with the right suffix shows that the name alone does not make an installer.
      QVERIFY(QDir().mkpath(path));
    } else if (!file.isEmpty()) {
      // MZ is how Windows programs begin; the file only has to exist and is not meant to run.
      QVERIFY(test_support::write_file(path, "MZ"));
    }
    try {
      UpdateService::launch_installer(path);
      // Each row must throw, so a plain return is a failure.
      QFAIL("the installer was started");
    } catch (const ValidationError &e) {
      QCOMPARE(e.message(), error);
    } catch (const UpdateError &e) {
      QCOMPARE(e.message(), error);
    }
  }
};

POS_TEST_GUILESS_MAIN(TestUpdateService)
}  // namespace test_update_service
#include "test_update_service.moc"
