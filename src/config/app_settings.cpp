/*
 * Loads, repairs and saves the settings file and reads typed values out of the settings object.
 * load() migrates a legacy file, reads the current one and corrects its API address, and save()
 * checks the address again before writing. Both move a damaged file aside before writing in its
 * place, and write_file replaces the file as a whole. merge_save joins the two for writers that
 * own only some keys. The isolated loopback mode takes its own branch in load() and save(), with
 * the address coming from the environment.
 */
#include "config/app_settings.h"

#include "config/api_url_policy.h"
#include "config/branding.h"
#include "core/logging.h"
#include "core/validation_error.h"
#include "core/whole_numbers.h"
#include "platform/folders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

using namespace Qt::StringLiterals;

double seconds_from_text(const QString &text, double fallback) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) && v > 0 ? v : fallback;
}

int whole_seconds_from_text(const QString &text, int fallback) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  // "45" gives 45, while "0" and "2.5" give the fallback, since toInt takes no fraction.
  return ok && v >= 1 ? v : fallback;
}

namespace {

QString env_or(const char *name, const QString &fallback) {
  const QString v = platform::env_value(name);
  return v.isEmpty() ? fallback : v;
}

auto desktop_log() { return logging::logger("brisklane.desktop"); }

std::string utf8(const QString &s) { return s.toStdString(); }

// Only Damaged bars writing over the file; Missing and Ok both leave the path free for a write.
enum class ReadState { Missing, Ok, Damaged };

struct ReadResult {
  ReadState state = ReadState::Missing;
  // Stays an empty object unless a JSON object was read, so callers can use it in any state.
  Json object = Json::object();
};

ReadResult read_file(const QString &file_path) {
  ReadResult result;
  QFile file(file_path);
  if (!file.exists()) return result;
  // A file that exists but cannot be opened counts as damaged, not missing, so its content is not
  // overwritten with defaults.
  if (!file.open(QIODevice::ReadOnly)) {
    result.state = ReadState::Damaged;
    return result;
  }
  const QByteArray bytes = file.readAll();
  if (bytes.trimmed().isEmpty()) {
    // An empty file holds nothing that could be lost.
    result.state = ReadState::Ok;
    return result;
  }
  // A file nested too deep counts as damaged: it would be refused again at every start.
  Json parsed = parse_json_limited(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  // Valid JSON of another kind, such as an array, is damaged as well.
  if (parsed.is_object()) {
    result.state = ReadState::Ok;
    result.object = std::move(parsed);
    return result;
  }
  result.state = ReadState::Damaged;
  return result;
}

// A file we cannot read is kept for the user under a new name instead of being overwritten.
// False (with a WARNING) when it could not be moved: then nothing may be written over it.
bool move_damaged_aside(const QString &file_path) {
  const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
  QString target = file_path + u".corrupt-"_s + stamp;
  // Two files set aside within the same second would share a name, so the later ones get "-2",
  // "-3" and so on.
  for (int n = 2; QFileInfo::exists(target); ++n)
    target = file_path + u".corrupt-"_s + stamp + u'-' + QString::number(n);
  if (!QFile::rename(file_path, target)) {
    desktop_log()->warn(
        "The settings file {} could not be read or moved aside; defaults are used and it is left untouched.",
        utf8(file_path));
    return false;
  }
  desktop_log()->warn("The settings file could not be read; it was kept as {} and defaults are used.",
                      utf8(target));
  return true;
}

bool copy_keeping_times(const QString &from, const QString &to) {
  // QFile::copy does not overwrite, so an existing target gives false.
  if (!QFile::copy(from, to)) return false;
  const QFileInfo info(from);
  QFile copied(to);
  // Setting times needs an open file, and ReadWrite opens it without truncating the fresh copy. If
  // this fails, the copy still counts as made and merely has new times.
  if (copied.open(QIODevice::ReadWrite)) {
    copied.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
    copied.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
  }
  return true;
}

void write_file(const QString &file_path, const Json &values) {
  const QFileInfo info(file_path);
  if (!QDir().mkpath(info.absolutePath()))
    throw SettingsWriteError(u"Cannot create the settings folder %1."_s.arg(info.absolutePath()));
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure on
  // the way leaves the previous settings intact.
  QSaveFile out(file_path);
  // The last argument escapes non-ASCII characters, so the file is plain ASCII.
  const std::string text = values.dump(2, ' ', true);
  if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
      !out.commit()) {
    throw SettingsWriteError(u"Cannot write the settings file %1: %2"_s.arg(file_path, out.errorString()));
  }
}

// A missing key, a value of another type and a stored empty text all give an empty string; load()
// therefore tests the type separately.
QString stored_text(const Json &object, const char *key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

double seconds_from_env(const char *name, double fallback) {
  return seconds_from_text(platform::env_value(name), fallback);
}

int whole_seconds_from_env(const char *name, int fallback) {
  return whole_seconds_from_text(platform::env_value(name), fallback);
}

// receipt_settings copies exactly these keys, so a key that is not listed here does not reach its
// callers.
Json receipt_defaults() {
  return {
      {"receipt_format", "80MM"},
      {"default_receipt_printer", ""},
      {"default_a4_printer", ""},
      {"print_immediately_after_checkout", true},
      {"show_print_preview", false},
      {"receipt_copies", 1},
      {"paper_feed_spacing", 3},
      {"receipt_header_logo", true},
      {"receipt_business_name", true},
      {"receipt_branch_name", true},
      {"receipt_address", true},
      {"receipt_phone", true},
      {"receipt_tax_registration", true},
      {"receipt_header_text", ""},
      {"receipt_footer_text", "Thank you for your business."},
      {"receipt_cashier_name", true},
      {"receipt_customer_details", true},
      {"receipt_barcode_qr", false},
      {"receipt_tax_detail", true},
      {"receipt_item_code", true},
      {"receipt_discount", true},
      {"receipt_payment_breakdown", true},
      {"receipt_change_amount", true},
      {"auto_save_pdf_on_print_failure", true},
      {"receipt_output_folder", ""},
  };
}

bool receipt_setting_on(const ReceiptSettings &settings, const char *key) {
  // A key without a default counts as off.
  const Json fallback = AppSettings::RECEIPT_DEFAULTS.value(key, Json(false));
  const Json value = settings.is_object() ? settings.value(key, Json()) : Json();
  const Json &v = value.is_null() ? fallback : value;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (!v.is_string()) return false;
  // Case and outer spaces do not matter: " Yes " is on, but "on" is off. A list or object was
  // already answered with off above, even where the default is on.
  const QString text = QString::fromStdString(v.get<std::string>()).trimmed().toLower();
  return text == u"1"_s || text == u"true"_s || text == u"yes"_s;
}

int receipt_copies(const ReceiptSettings &settings) {
  const Json value = settings.is_object() ? settings.value("receipt_copies", Json()) : Json();
  std::optional<int> copies = json_whole<int>(value);
  if (value.is_string()) {
    // Text is parsed apart from numbers: "3" gives 3, while "0" and "two" end as 1. There is no
    // upper limit here.
    bool ok = false;
    const int n = QString::fromStdString(value.get<std::string>()).trimmed().toInt(&ok);
    if (ok) copies = n;
  }
  return copies && *copies >= 1 ? *copies : 1;
}

// Outside the loopback mode the variable is ignored, so a profile left in the environment cannot
// redirect the normal settings.
QString AppSettings::loopback_profile_dir() {
  if (!loopback_only_enabled()) return {};
  return qEnvironmentVariable("TARVELLO_SETTINGS_PROFILE").trimmed();
}

bool AppSettings::writes_settings() { return !loopback_only_enabled() || !loopback_profile_dir().isEmpty(); }

// path() builds on this folder, so a named profile redirects reading and writing together.
QString AppSettings::settings_dir() {
  if (const QString profile = loopback_profile_dir(); !profile.isEmpty()) return profile;
  return QDir(platform::local_app_data_dir()).filePath(SHORT_PRODUCT_NAME);
}

QString AppSettings::path() { return QDir(settings_dir()).filePath(u"settings.json"_s); }

// The order is the preference: migration takes the first of these that is a file.
QStringList AppSettings::legacy_paths() {
  const QDir local(platform::local_app_data_dir());
  return {local.filePath(u"Brisklane Cloud/settings.json"_s),
          local.filePath(u"Brisklane/Brisklane Cloud/settings.json"_s)};
}

// Runs only while there is no current file, so old settings cannot replace newer ones. The legacy
// file is copied, not moved, and a failed copy ends the search without trying the next path.
bool AppSettings::migrate_legacy_settings() {
  if (platform::env_flag("TARVELLO_SKIP_LEGACY_SETTINGS_MIGRATION")) return false;
  const QString target = path();
  if (QFileInfo::exists(target)) return false;
  for (const QString &legacy : legacy_paths()) {
    if (!QFileInfo(legacy).isFile()) continue;
    if (!QDir().mkpath(settings_dir()) || !copy_keeping_times(legacy, target)) {
      desktop_log()->warn("Could not copy the legacy settings file {}.", utf8(legacy));
      return false;
    }
    desktop_log()->info("Migrated legacy desktop settings to the Tarvello POS settings directory.");
    return true;
  }
  return false;
}

DesktopSettings AppSettings::load() {
  // This branch returns before migration and repair and writes nothing to disk.
  if (loopback_only_enabled()) {
    // The profile's own file, if there is one; the server is always the loopback one.
    Json only = writes_settings() ? read_file(path()).object : Json::object();
    if (!only.is_object()) only = Json::object();
    // Overrides an address in the profile's file. With API_BASE_URL unset the default API is
    // remote, so require_loopback_url throws.
    only["api_base_url"] = utf8(require_loopback_url(runtime_default_api()));
    if (!only.contains("theme")) only["theme"] = utf8(env_or("TARVELLO_TEST_THEME", u"SYSTEM"_s));
    return only;
  }
  // Must come before the read, so that a file copied just now is used in this same call.
  migrate_legacy_settings();
  ReadResult read = read_file(path());
  // Only a damaged file is moved. Its object is empty, so the code below fills in the defaults and
  // writes a new file if the move succeeded.
  const bool writable = read.state != ReadState::Damaged || move_damaged_aside(path());
  Json values = std::move(read.object);

  const auto stored_it = values.find("api_base_url");
  const bool stored_is_text = stored_it != values.end() && stored_it->is_string();
  const QString stored = stored_text(values, "api_base_url");
  QString address;
  try {
    // Loopback is not allowed here, so a stored localhost address throws and becomes the default.
    // API_BASE_URL plays no part in this mode.
    address = stored_is_text ? normalize_api_url(stored) : DEFAULT_API;
  } catch (const ValidationError &) {
    address = DEFAULT_API;
  }
  values["api_base_url"] = utf8(address);
  if (!values.contains("theme")) values["theme"] = "SYSTEM";

  // True for a missing address, as on a first start, and for one that only changed form: a stored
  // address with a trailing slash comes back without it, so it is rewritten and marked.
  if (!stored_is_text || address != stored) {
    values["api_url_migration"] = utf8(API_URL_MIGRATION_MARKER);
    try {
      // Thrown to reach the warning below without writing over the damaged file; load() still
      // returns usable values.
      if (!writable) throw SettingsWriteError(u"the damaged file is still in place"_s);
      write_file(path(), values);
    } catch (const SettingsWriteError &e) {
      // The address is repaired in memory; the next successful save stores it.
      desktop_log()->warn("Could not store the repaired settings: {}", e.what());
    }
    desktop_log()->info("Replaced an invalid or local desktop API address with the production API.");
  }
  return values;
}

void AppSettings::save(const DesktopSettings &values) {
  if (!writes_settings()) {
    desktop_log()->info("Skipped persistent settings write in isolated loopback mode.");
    return;
  }
  // Corrections go into a copy, so the caller's object stays as it was. Anything but an object is
  // saved as an empty one plus the address handling below.
  Json copy = values.is_object() ? values : Json::object();
  if (loopback_only_enabled()) {
    // A profile of the loopback mode keeps no server address: the environment names it each run.
    copy.erase("api_base_url");
    // The file is read again at each save, so damage that arose after load() is noticed before the
    // write.
    if (read_file(path()).state == ReadState::Damaged && !move_damaged_aside(path()))
      throw SettingsWriteError(
          u"The settings file %1 cannot be read and could not be moved aside."_s.arg(path()));
    write_file(path(), copy);
    return;
  }
  try {
    // An empty or missing address becomes the default without a marker; only a refused one also
    // gets the marker.
    copy["api_base_url"] = utf8(normalize_api_url(
        stored_text(copy, "api_base_url").isEmpty() ? DEFAULT_API : stored_text(copy, "api_base_url")));
  } catch (const ValidationError &) {
    copy["api_base_url"] = utf8(DEFAULT_API);
    copy["api_url_migration"] = utf8(API_URL_MIGRATION_MARKER);
  }
  // Never overwrite a file we could not read: keep it aside first.
  if (read_file(path()).state == ReadState::Damaged && !move_damaged_aside(path()))
    throw SettingsWriteError(
        u"The settings file %1 cannot be read and could not be moved aside."_s.arg(path()));
  write_file(path(), copy);
}

DesktopSettings AppSettings::merge_save(const Json &keys) {
  // Starting from the whole stored object keeps the keys that this writer does not know.
  Json values = load();
  if (keys.is_object()) {
    // A null value is stored as null; it does not remove the key.
    for (auto it = keys.begin(); it != keys.end(); ++it) values[it.key()] = it.value();
  }
  save(values);
  return values;
}

// Goes through load(), so this call can also migrate or repair the file.
ReceiptSettings AppSettings::receipt_settings() { return receipt_settings(load()); }

ReceiptSettings AppSettings::receipt_settings(const DesktopSettings &settings) {
  Json out = Json::object();
  const bool stored = settings.is_object();
  // Walks the defaults, not the settings, so other keys are left out. A stored null is kept as it
  // is, and receipt_setting_on later turns it into the default.
  for (auto it = RECEIPT_DEFAULTS.begin(); it != RECEIPT_DEFAULTS.end(); ++it)
    out[it.key()] = stored && settings.contains(it.key()) ? settings.at(it.key()) : it.value();
  return out;
}
