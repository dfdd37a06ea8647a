/*
 * Keeps one logo file per branding document in the cache folder and hands out its path. The file
 * name is computed from the branding alone, so lookup and download agree on it without an index,
 * and a new branding version means a new file. The lookup decodes the picture and deletes a bad
 * one, while the download only asks whether the file has content, so running the lookup first is
 * what gets a broken logo fetched again. The shared client sits behind a mutex and serves only the
 * lookup of the current branding; the download uses the client it is given.
 */
#include "services/tenant_logo_cache.h"

#include "api/api_client.h"
#include "api/api_request_error.h"
#include "core/text_repair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QStandardPaths>
#include <memory>
#include <mutex>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The shared client with its lifetime: a client destroyed without being cleared is never reached.
struct SharedClient {
  std::mutex mutex;
  ApiClient *client = nullptr;
  std::weak_ptr<const void> alive;
};
// A function-local static is built on first use, and C++ makes that construction thread-safe, so
// callers need no set-up step.
SharedClient &shared_client() {
  static SharedClient shared;
  return shared;
}

// Keeps [A-Za-z0-9._-]; "/" and "\" and everything else become "-".
QString safe_part(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const bool keep = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                      c == u'.' || c == u'_' || c == u'-';
    out += keep ? c : u'-';
  }
  return out;
}

// A JSON null counts as missing here. The pointer leads into `doc`, so it must not outlive that
// document.
const Json *branding_member(const Json &doc, const char *key) {
  if (!doc.is_object()) return nullptr;
  const auto it = doc.find(key);
  return it == doc.end() || it->is_null() ? nullptr : &*it;
}

QString logo_url(const Json &branding) {
  const Json *url = branding_member(branding, "logo_url");
  return url && url->is_string() ? QString::fromStdString(url->get<std::string>()).trimmed() : QString();
}

QString suffix_of(const Json &branding) {
  const Json *name = branding_member(branding, "logo_filename");
  QString file = name && name->is_string() ? QString::fromStdString(name->get<std::string>()) : QString();
  if (file.isEmpty()) file = u"logo.png"_s;
  // The extension of the last path component, as a file system would see it.
  file = file.section(u'/', -1).section(u'\\', -1);
  // "Logo.JPG" gives ".jpg". A name without a dot, with only a leading one (".png") or ending in
  // one ("logo.") falls back to ".png", as does a suffix outside the list.
  const qsizetype dot = file.lastIndexOf(u'.');
  if (dot <= 0 || dot == file.size() - 1) return u".png"_s;
  const QString suffix = file.mid(dot).toLower();
  return TenantLogoCache::IMAGE_SUFFIXES.contains(suffix) ? suffix : u".png"_s;
}

bool is_valid_picture(const QString &path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() <= 0) return false;
  QImageReader reader(path);
  // The suffix may be the ".png" fallback for another format, so the reader goes by the bytes. The
  // whole picture is decoded, which also turns down a file with a good header and broken data.
  reader.setDecideFormatFromContent(true);
  return !reader.read().isNull();
}

}  // namespace

void TenantLogoCache::set_client(ApiClient *client) {
  SharedClient &shared = shared_client();
  const std::lock_guard lock(shared.mutex);
  shared.client = client;
  // The weak pointer only observes the client and does not keep it alive. Passing nullptr empties
  // both fields.
  shared.alive = client ? client->lifetime() : std::weak_ptr<const void>();
}

ApiClient *TenantLogoCache::client() {
  SharedClient &shared = shared_client();
  const std::lock_guard lock(shared.mutex);
  if (shared.client && shared.alive.expired()) shared.client = nullptr;
  return shared.client;
}

void TenantLogoCache::clear_client(ApiClient *client) {
  SharedClient &shared = shared_client();
  const std::lock_guard lock(shared.mutex);
  // An owner that goes away late must not wipe out a client set after its own, hence the
  // comparison.
  if (shared.client == client) {
    shared.client = nullptr;
    shared.alive.reset();
  }
}

QString TenantLogoCache::cache_dir() {
  const QString dir =
      QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(u"branding"_s);
  // The result is not checked: if the folder cannot be made, the later save fails on opening its
  // file and reports that.
  QDir().mkpath(dir);
  return dir;
}

// With the reference text "acme/1", the version text "7" and the file "Logo.JPG" the name is
// "tenant-logo-acme-1-v7.jpg". `cache_version` wins over `branding_version`, and with neither the
// version is "0".
QString TenantLogoCache::file_name(const Json &branding) {
  const Json *ref = branding_member(branding, "reference");
  QString reference = ref ? value_text(*ref) : QString();
  if (reference.isEmpty()) reference = u"current"_s;
  const Json *version = branding_member(branding, "cache_version");
  if (!version) version = branding_member(branding, "branding_version");
  const QString version_text = version ? value_text(*version) : u"0"_s;
  return u"tenant-logo-"_s + safe_part(reference) + u"-v"_s + safe_part(version_text) + suffix_of(branding);
}

std::optional<QString> TenantLogoCache::valid_cached_logo(const Json &branding) {
  if (logo_url(branding).isEmpty()) return std::nullopt;
  const QString path = QDir(cache_dir()).filePath(file_name(branding));
  if (is_valid_picture(path)) return path;
  // Only the final name is touched: a download in progress writes elsewhere and renames at the end.
  if (QFileInfo::exists(path)) QFile::remove(path);
  return std::nullopt;
}

std::optional<QString> TenantLogoCache::active_logo_path() {
  ApiClient *c = client();
  if (!c) return std::nullopt;
  const Json branding = c->tenant_branding();
  if (!branding.is_object() || branding.empty()) return std::nullopt;
  return valid_cached_logo(branding);
}

std::optional<QString> TenantLogoCache::cache_active_logo(ApiClient &client, const Json &branding) {
  const QString url = logo_url(branding);
  if (url.isEmpty()) return std::nullopt;
  const QString path = QDir(cache_dir()).filePath(file_name(branding));
  const QFileInfo info(path);
  // An empty file counts as missing and is downloaded again.
  if (info.isFile() && info.size() > 0) return path;

  // The cap is enforced while the logo arrives: a longer answer is cut off, never held whole.
  QByteArray bytes;
  try {
    bytes = client.get_bytes(url, MAX_LOGO_BYTES);
  } catch (const AnswerTooLargeError &) {
    throw ApiRequestError(u"The tenant logo is larger than 5 MiB and was not saved."_s);
  }
  // Written beside the target and renamed over it, so a reader never sees half a logo.
  QSaveFile file(path);
  // The test stops at the first failure, and without a successful commit the target keeps its
  // former state.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw std::runtime_error((u"Could not save the tenant logo: "_s + file.errorString()).toStdString());
  }
  return path;
}
