/*
 * Finds, fetches and starts an update of the desktop program. `check` reads the manifest from the
 * server and returns it only when it is valid and switched on; `download` validates it again,
 * streams the installer into a ".part" file and gives it its final name once size and SHA-256
 * match. `save_pending` then records what is to be installed and `launch_installer` starts it,
 * each as a separate step for the caller. The libcurl callbacks cannot throw, so they note the
 * cause of a stop in a struct that the calling method turns into an exception after the transfer.
 */
#include "services/update_service.h"

#include "api/api_errors.h"
#include "config/api_url_policy.h"
#include "config/branding.h"
#include "core/device_names.h"
#include "core/logging.h"
#include "core/validation_error.h"
#include "core/whole_numbers.h"
#include "platform/folders.h"
#include "platform/installer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

const QString kVersionInvalid = u"The update version is invalid."_s;
const QString kManifestIncomplete = u"The update manifest is incomplete."_s;
const QString kNotApproved = u"The update download is not from an approved Tarvello server."_s;
const QString kChecksumInvalid = u"The update manifest checksum is invalid."_s;
const QString kCancelled = u"Update download was cancelled."_s;
const QString kSizeMismatch = u"The update download size did not match the published manifest."_s;
const QString kManifestTooLarge = u"The update manifest is too large."_s;
const QString kDigestMismatch = u"The update checksum did not match the published manifest."_s;
const QString kInstallerUnavailable = u"Verified installer is unavailable."_s;

// Anything but a string becomes empty text, so a wrongly typed field fails the same later checks
// as an empty one.
QString manifest_text_of(const Json &value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Dotted decimal numbers, each part reduced to its significant digits; nothing when invalid.
std::optional<QStringList> version_parts(const QString &version) {
  // Empty pieces are kept by the split, so "", "1..2" and "1." all meet the empty-part test and
  // are invalid.
  const QStringList raw = version.split(u'.');
  QStringList parts;
  for (const QString &part : raw) {
    if (part.isEmpty()) return std::nullopt;
    for (const QChar c : part) {
      if (c < u'0' || c > u'9') return std::nullopt;
    }
    // Stops before the last digit, so "007" becomes "7" and "000" becomes "0" instead of empty
    // text. `compare_numbers` depends on this form.
    qsizetype first = 0;
    while (first < part.size() - 1 && part[first] == u'0') ++first;
    parts << part.mid(first);
  }
  return parts;
}

// Compares two digit strings without leading zeros as numbers (no overflow for long parts).
int compare_numbers(const QString &a, const QString &b) {
  // Without leading zeros the longer number is the larger: "10" beats "9". At equal length the
  // character order is the numeric order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return QString::compare(a, b);
}

// Accepts lower case only, so the caller lowers the text first. 64 hex digits are the 32 bytes of
// a SHA-256.
bool is_hex_digest(const QString &digest) {
  if (digest.size() != 64) return false;
  for (const QChar c : digest) {
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

// The last path segment, decoded, or nothing when it could name anything but a file in its folder.
std::optional<QString> file_name_of(const QUrl &url) {
  // The path is split while still encoded and decoded afterwards. An encoded slash, as in
  // "a%2Fb.exe", thus stays in the segment, turns into "a/b.exe" and is refused below; decoding
  // first would quietly yield "b.exe".
  const QString path = url.path(QUrl::FullyEncoded);
  const QString segment = QUrl::fromPercentEncoding(path.section(u'/', -1).toUtf8());
  if (segment.isEmpty() || segment.contains(u"..") || segment.contains(u'/') || segment.contains(u'\\') ||
      segment.contains(u':') || is_windows_device_name(segment))
    return std::nullopt;
  for (const QChar c : segment) {
    if (c.unicode() < 0x20) return std::nullopt;
  }
  return segment;
}

// Zero stands for "size not published": it covers a missing field, a negative number and a value
// that is no whole number. `download` then falls back to its general limit and skips the exact
// size check.
qint64 published_size(const Json &manifest) {
  const Json size = manifest.value("file_size", Json());
  return std::max<qint64>(0, json_whole<qint64>(size).value_or(0));
}

// The CA file of the substitute server; only ever read in the isolated loopback mode.
std::string test_ca_file() {
  if (!loopback_only_enabled()) return {};
  return platform::env_value(UpdateService::TEST_CA_FILE_VARIABLE).trimmed().toStdString();
}

struct CurlDeleter {
  void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// A handle of its own (a fresh connection, never reused), no redirects, the given time-outs.
CurlHandle open_handle(const std::string &url, const std::string &protocols, double connect_seconds,
                       double still_seconds, char *error_buffer) {
  CurlHandle handle(curl_easy_init());
  if (!handle) throw UpdateError(u"Update request failed: out of memory."_s);
  CURL *h = handle.get();
  // Keeps libcurl from using signals for its time-outs, which is required when transfers run on
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  // A redirect could lead away from the host that was checked. It is left unfollowed, so a 3xx
  // answer ends up as a failed status.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols.c_str());
  // Loopback addresses are reached directly even when the environment names a proxy.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  // Never below 1, because libcurl reads 0 as its own default time-out: 0.0004 seconds would round
  // to 0 ms and is raised to 1 ms.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, std::lround(connect_seconds * 1000.0)));
  // A transfer that moves no byte for this long is cut.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Here 0 would switch the stall check off, so 0.4 seconds also becomes 1. There is no limit on
  // the total time: a large download may take long as long as bytes keep coming.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, std::lround(still_seconds)));
  const std::string ca = test_ca_file();
  // Replaces the default CA file for this handle; with an empty path the default stays.
  if (!ca.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
  return handle;
}

// The buffer holds the more precise text but may stay empty, in which case the general sentence
// for the code is used.
QString transport_message(CURLcode code, const char *error_buffer) {
  const QString detail = error_buffer && *error_buffer ? QString::fromUtf8(error_buffer)
                                                       : QString::fromUtf8(curl_easy_strerror(code));
  return u"Update request failed: %1."_s.arg(detail.trimmed());
}

QString status_message(long status) { return u"Update request failed with HTTP status %1."_s.arg(status); }

// The manifest check tells what went wrong in the client's own sentences (no answer, or the answer's
// status mapped as for every API request); the transfer library's words only go to the log.
[[noreturn]] void raise_check_failure(CURLcode code, const char *error_buffer) {
  logging::logger("brisklane.desktop")
      ->warn("Update check got no answer: {}", transport_message(code, error_buffer).toStdString());
  throw UpdateError(api_errors::no_answer_message());
}
// Borrows the status mapping of the API requests and rewraps its exception, so callers of `check`
// get an UpdateError. `_raise_friendly` has to throw for each status passed here, since this
// function is declared never to return.
[[noreturn]] void raise_check_failure(long status, const std::string &body) {
  try {
    api_errors::_raise_friendly(static_cast<int>(status), body);
  } catch (const ApiRequestError &e) {
    throw UpdateError(e.message());
  }
}

bool is_success(long status) { return status >= 200 && status < 300; }

struct ManifestBody {
  std::string text;
  bool too_large = false;
};

size_t collect_body(char *data, size_t size, size_t count, void *user) {
  auto *body = static_cast<ManifestBody *>(user);
  const size_t length = size * count;
  // Tested before appending, so the text never grows past the cap. Returning 0 makes libcurl abort
  // with a plain write error; the flag preserves the real reason.
  if (body->text.size() + length > static_cast<size_t>(UpdateService::MAX_MANIFEST_BYTES)) {
    body->too_large = true;
    return 0;
  }
  body->text.append(data, length);
  return length;
}

// Shared by `download` and its two callbacks for one transfer. The pointers are borrowed and must
// stay valid until the transfer ends. The flags exist because libcurl reports the various stops
// with the same few codes.
struct Transfer {
  CURL *handle = nullptr;
  QFile *file = nullptr;
  const std::atomic<bool> *cancel = nullptr;
  const UpdateService::Progress *progress = nullptr;
  qint64 fallback_total = 0;
  // -1 means "not asked yet"; the first accepted chunk sets it.
  qint64 total = -1;
  qint64 received = 0;
  qint64 limit = 0;  // the most bytes the installer may have
  bool too_long = false;
  bool cancelled = false;
  bool refused_status = false;
  bool write_failed = false;
  std::exception_ptr callback_error;
};

size_t write_chunk(char *data, size_t size, size_t count, void *user) {
  auto *t = static_cast<Transfer *>(user);
  const size_t length = size * count;
  long status = 0;
  // libcurl delivers the body of an error answer like any other, so the status is looked up before
  // anything is written.
  curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
  // The body of a refused answer never reaches the file.
  if (!is_success(status)) {
    t->refused_status = true;
    return 0;
  }
  if (t->cancel && t->cancel->load()) {
    t->cancelled = true;
    return 0;
  }
  // Nothing past the published size reaches the disk.
  if (t->received + static_cast<qint64>(length) > t->limit) {
    t->too_long = true;
    return 0;
  }
  if (t->file->write(data, static_cast<qint64>(length)) != static_cast<qint64>(length)) {
    t->write_failed = true;
    return 0;
  }
  t->received += static_cast<qint64>(length);
  if (t->total < 0) {
    // libcurl reports -1 when the server announces no length; the published size then serves as
    // the total. That may be 0, so the progress callback has to cope with an unknown total.
    curl_off_t announced = -1;
    curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    t->total = announced >= 0 ? static_cast<qint64>(announced) : t->fallback_total;
  }
  if (t->progress && *t->progress) {
    try {
      (*t->progress)(t->received, t->total);
    } catch (...) {
      // Nothing may unwind through libcurl: stop here and rethrow after the transfer.
      t->callback_error = std::current_exception();
      return 0;
    }
  }
  return length;
}

// Also called while no data arrives, so a cancel does not wait for the next chunk of a stalled server.
int check_cancel(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto *t = static_cast<Transfer *>(user);
  if (t->cancel && t->cancel->load()) {
    t->cancelled = true;
    // Any value but 0 makes libcurl abort the transfer.
    return 1;
  }
  return 0;
}

QString part_name_of(const QString &installer_name) {
  // "setup.exe" becomes "setup.part". With no dot, or only a leading one, the ending is appended
  // to the whole name.
  const qsizetype dot = installer_name.lastIndexOf(u'.');
  return (dot > 0 ? installer_name.left(dot) : installer_name) + u".part"_s;
}

QString sha256_of_file(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw UpdateError(u"The downloaded update could not be read."_s);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Reads the file through the device in pieces, so a large installer is not held in memory. What
  // is hashed is what reached the disk, not what came over the network.
  if (!hash.addData(&file)) throw UpdateError(u"The downloaded update could not be read."_s);
  return QString::fromLatin1(hash.result().toHex());
}

// UTC now, ISO 8601 with "+00:00" and six digits of fractional seconds unless they are zero.
QString utc_timestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto secs = time_point_cast<seconds>(now);
  const auto micros = duration_cast<microseconds>(now - secs).count();
  const std::time_t t = system_clock::to_time_t(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  QString text = QString::fromLatin1(buf);
  // Padded with zeros to six digits: 4200 microseconds give ".004200", not ".4200".
  if (micros != 0) text += u".%1"_s.arg(micros, 6, 10, QLatin1Char('0'));
  return text + u"+00:00"_s;
}

}  // namespace

QString production_update_host() { return QUrl(AppSettings::DEFAULT_API).host().toLower(); }

UpdateService::UpdateService(const QString &api_base_url) {
  QString base = api_base_url.trimmed();
  while (base.endsWith(u'/')) base.chop(1);
  base_url_ = require_loopback_url(base);
}

bool UpdateService::newer(const QString &version, const QString &current) {
  const auto a = version_parts(version);
  const auto b = version_parts(current);
  if (!a || !b) throw ValidationError(kVersionInvalid);
  const qsizetype common = std::min(a->size(), b->size());
  // Parts are compared as numbers from the left and the first difference decides: 1.10 is newer
  // than 1.9. If the common parts are equal, the version with more parts is newer, as 1.2.1 over
  // 1.2; equal versions give false.
  for (qsizetype i = 0; i < common; ++i) {
    const int c = compare_numbers(a->at(i), b->at(i));
    if (c != 0) return c > 0;
  }
  return a->size() > b->size();
}

QSet<QString> UpdateService::allowed_hosts() {
  // Works on a copy, so the extra loopback host never gets into the constant set.
  QSet<QString> hosts = ALLOWED_HOSTS;
  if (loopback_only_enabled()) {
    const QString base = platform::env_value("API_BASE_URL").trimmed();
    if (is_loopback_url(base)) hosts.insert(QUrl(base).host().toLower());
  }
  return hosts;
}

UpdateManifest UpdateService::validate_manifest(const UpdateManifest &manifest) {
  static const char *const required[] = {"sha256",
                                         "enabled",
                                         "product",
                                         "platform",
                                         "download_url",
                                         "latest_version",
                                         "minimum_supported_version"};
  if (!manifest.is_object()) throw ValidationError(kManifestIncomplete);
  // Presence must be settled first, because reading a missing key from a const object is undefined
  // behaviour in the JSON library. For "enabled" and "minimum_supported_version" presence is all
  // that is asked here.
  for (const char *key : required) {
    if (!manifest.contains(key)) throw ValidationError(kManifestIncomplete);
  }
  if (manifest_text_of(manifest["product"]) != PRODUCT_NAME ||
      manifest_text_of(manifest["platform"]) != u"windows"_s)
    throw ValidationError(kManifestIncomplete);

  // Strict parsing refuses a malformed address instead of repairing it, so the address judged here
  // is the one written in the manifest.
  const QUrl url(manifest_text_of(manifest["download_url"]), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().toLower() != u"https"_s ||
      !allowed_hosts().contains(url.host().toLower()) || !url.path().toLower().endsWith(u".exe"_s) ||
      !file_name_of(url))
    throw ValidationError(kNotApproved);

  // Upper-case digests pass too; `download` likewise compares without regard to case.
  if (!is_hex_digest(manifest_text_of(manifest["sha256"]).toLower())) throw ValidationError(kChecksumInvalid);

  // It names the download folder.
  if (!version_parts(manifest_text_of(manifest["latest_version"]))) throw ValidationError(kVersionInvalid);
  return manifest;
}

std::optional<UpdateManifest> UpdateService::check() const {
  const std::string url = (base_url_ + u'/' + MANIFEST_PATH).toStdString();
  char error_buffer[CURL_ERROR_SIZE] = {};
  CurlHandle handle =
      open_handle(url, "http,https", MANIFEST_CONNECT_TIMEOUT, MANIFEST_TIMEOUT, error_buffer);
  ManifestBody body;
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &collect_body);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
  // Stops an answer whose announced length is already too large. One that announces no length is
  // caught by the count in `collect_body`.
  curl_easy_setopt(handle.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MAX_MANIFEST_BYTES));
  const CURLcode code = curl_easy_perform(handle.get());
  // Comes before the general code check: a stop by `collect_body` would otherwise be reported as a
  // failed connection.
  if (body.too_large || code == CURLE_FILESIZE_EXCEEDED) throw UpdateError(kManifestTooLarge);
  if (code != CURLE_OK) raise_check_failure(code, error_buffer);
  long status = 0;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  // The server has no manifest published, which is a normal answer and not an error.
  if (status == 404) return std::nullopt;
  if (!is_success(status)) raise_check_failure(status, body.text);

  Json manifest = parse_json_limited(body.text);
  if (manifest.is_discarded()) throw UpdateError(u"The update manifest is not valid JSON."_s);
  // Even a switched-off manifest must be valid, or this throws. After that only the JSON value
  // true counts as on: 1 or "true" is treated as switched off.
  validate_manifest(manifest);
  // A switched-off publication is no update.
  if (manifest["enabled"] != Json(true)) return std::nullopt;
  return manifest;
}

// The version becomes a folder name unchanged, so it must have passed `validate_manifest`, which
// lets through only digits and dots.
QString UpdateService::download_dir(const QString &version) {
  return QDir(platform::home_local_app_data_dir()).filePath(SHORT_PRODUCT_NAME + u"/Updates/"_s + version);
}

QString UpdateService::installer_file_name(const UpdateManifest &manifest) {
  const auto name =
      file_name_of(QUrl(manifest_text_of(manifest.value("download_url", Json())), QUrl::StrictMode));
  if (!name) throw ValidationError(kNotApproved);
  return *name;
}

QString UpdateService::download(const UpdateManifest &manifest, const Progress &progress,
                                const std::atomic<bool> *cancel) const {
  // The manifest comes back from the caller, so it is checked again before its version and address
  // are turned into paths.
  validate_manifest(manifest);
  const QString url = manifest_text_of(manifest["download_url"]);
  require_loopback_url(url);
  const QString dir = download_dir(manifest_text_of(manifest["latest_version"]));
  if (!QDir().mkpath(dir)) throw UpdateError(u"The update folder could not be created."_s);
  const QString name = installer_file_name(manifest);
  const QString target = QDir(dir).filePath(name);
  // Lies in the same folder as the target, so the final step is a rename and not a copy between
  // drives.
  const QString part = QDir(dir).filePath(part_name_of(name));
  const qint64 expected_size = published_size(manifest);

  try {
    {
      // The inner block closes the file before it is measured, hashed and renamed; Windows refuses
      // to rename a file that is still open.
      QFile file(part);
      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw UpdateError(u"The update could not be written to disk."_s);

      char error_buffer[CURL_ERROR_SIZE] = {};
      CurlHandle handle =
          open_handle(url.toStdString(), "https", DOWNLOAD_CONNECT_TIMEOUT, DOWNLOAD_TIMEOUT, error_buffer);
      Transfer transfer;
      transfer.handle = handle.get();
      transfer.file = &file;
      transfer.cancel = cancel;
      transfer.progress = &progress;
      transfer.fallback_total = expected_size;
      // With a published size of 1000 the chunk that would reach byte 1001 is refused. Without
      // one, only the general maximum applies.
      transfer.limit = expected_size > 0 ? expected_size : MAX_INSTALLER_BYTES;
      curl_easy_setopt(handle.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.limit));
      curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &write_chunk);
      curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &transfer);
      // libcurl leaves its progress callback off by default; without this line `check_cancel`
      // would never run.
      curl_easy_setopt(handle.get(), CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(handle.get(), CURLOPT_XFERINFOFUNCTION, &check_cancel);
      curl_easy_setopt(handle.get(), CURLOPT_XFERINFODATA, &transfer);
      const CURLcode code = curl_easy_perform(handle.get());
      long status = 0;
      curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);

      // The noted causes come before libcurl's code, which shows them merely as a write error or
      // an abort. The caller's own exception goes first and is passed on unchanged.
      if (transfer.callback_error) std::rethrow_exception(transfer.callback_error);
      if (transfer.cancelled) throw UpdateError(kCancelled);
      if (transfer.too_long || code == CURLE_FILESIZE_EXCEEDED) throw UpdateError(kSizeMismatch);
      if (transfer.write_failed) throw UpdateError(u"The update could not be written to disk."_s);
      // The second half covers a refused answer without a body, for which `write_chunk` is never
      // called.
      if (transfer.refused_status || (code == CURLE_OK && !is_success(status)))
        throw UpdateError(status_message(status));
      if (code != CURLE_OK) throw UpdateError(transport_message(code, error_buffer));
      // Writes are buffered, so a full disk may show only when the rest is flushed.
      if (!file.flush()) throw UpdateError(u"The update could not be written to disk."_s);
    }

    // Too many bytes were stopped during the transfer, so this finds the short ones, such as a
    // server that sends a smaller file than published.
    if (expected_size > 0 && QFileInfo(part).size() != expected_size) throw UpdateError(kSizeMismatch);
    const QString digest = sha256_of_file(part);
    if (digest.compare(manifest_text_of(manifest["sha256"]), Qt::CaseInsensitive) != 0)
      throw UpdateError(kDigestMismatch);

    // QFile::rename does not overwrite, so an earlier installer of the same name has to go first.
    if (QFileInfo::exists(target) && !QFile::remove(target))
      throw UpdateError(u"The verified update could not be saved."_s);
    if (!QFile::rename(part, target)) throw UpdateError(u"The verified update could not be saved."_s);
    logging::logger("brisklane.desktop")
        ->info("Downloaded and verified update {}.",
               manifest_text_of(manifest["latest_version"]).toStdString());
    return target;
  } catch (...) {
    // Any failure clears both names, including an installer left there by an earlier download, so
    // no file remains that this run did not verify. The inner block has already closed the part
    // file.
    QFile::remove(part);
    QFile::remove(target);
    throw;
  }
}

// The path is fixed and holds no version, so a newer record replaces the previous one.
QString UpdateService::pending_marker() {
  return QDir(platform::local_app_data_dir())
      .filePath(SHORT_PRODUCT_NAME + u"/Updates/pending-update.json"_s);
}

void UpdateService::save_pending(const QString &installer_path, const UpdateManifest &manifest) {
  Json marker = Json::object();
  marker["target_version"] = manifest.value("latest_version", Json());
  // Stored as an absolute path with native separators, so it does not depend on the working folder
  // of whoever reads it.
  marker["installer_path"] =
      QDir::toNativeSeparators(QFileInfo(installer_path).absoluteFilePath()).toStdString();
  marker["sha256"] = manifest.value("sha256", Json());
  marker["timestamp"] = utc_timestamp().toStdString();

  const QString path = pending_marker();
  QDir().mkpath(QFileInfo(path).absolutePath());
  // The marker is replaced as a whole on commit: a failed write leaves the previous one untouched.
  QSaveFile file(path);
  // Compact output with everything outside ASCII escaped, so a user name with accents in the path
  // survives any reader's encoding.
  const std::string text = marker.dump(-1, ' ', true);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
      !file.commit())
    throw UpdateError(u"The pending update could not be recorded."_s);
}

void UpdateService::launch_installer(const QString &installer_path) {
  const QFileInfo info(installer_path);
  // The name must end in ".exe" in any case, so a leftover ".part" file is never started.
  if (installer_path.isEmpty() || !info.isFile() || !info.fileName().toLower().endsWith(u".exe"_s))
    throw ValidationError(kInstallerUnavailable);
  const platform::InstallerStart started = platform::start_installer(info.absoluteFilePath());
  // A failed start comes back as a result and not as an exception; its message is passed on to the
  // user.
  if (!started.started) throw UpdateError(started.message);
  logging::logger("brisklane.desktop")->info("Started the update installer.");
}
