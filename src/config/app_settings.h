#pragma once
// The workstation settings file ("settings.json" under the local application-data folder) and the
// values the process takes from its environment once at start. No state beyond the file: a reader
// that needs the current values calls load() again.
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

// The settings object as stored: at least "api_base_url" and "theme" after load().
using DesktopSettings = Json;
// The 25 receipt and printer keys, each as stored (whatever its type) or its default.
using ReceiptSettings = Json;

// A settings file that could not be written (or a damaged one that could not be moved aside).
class SettingsWriteError : public std::runtime_error {
 public:
  explicit SettingsWriteError(const QString &message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString &message() const noexcept { return message_; }

 private:
  QString message_;
};

// "10" -> 10.0; text that is not a positive finite number gives `fallback`.
double seconds_from_text(const QString &text, double fallback);
// Whole seconds of at least 1, else `fallback`.
int whole_seconds_from_text(const QString &text, int fallback);
// The same, read from an environment variable.
double seconds_from_env(const char *name, double fallback);
int whole_seconds_from_env(const char *name, int fallback);
// The 25 receipt and printer keys with their defaults, in the settings page's order.
Json receipt_defaults();
// A receipt switch as every screen reads it: missing or null takes its default; a boolean as it is, a
// number as on unless 0, and the texts "1", "true" and "yes" (in any case) as on.
bool receipt_setting_on(const ReceiptSettings &settings, const char *key);
// Copies per print: a whole number or its text; 1 when missing, unreadable or below 1.
int receipt_copies(const ReceiptSettings &settings);

class AppSettings {
 public:
  // Inline so that constants of other files built from these are initialised after them.
  static inline const QString VERSION = QStringLiteral("1.0.7.13");
  static inline const QString DEFAULT_API = QStringLiteral("https://cloud.tarvello.example/api/v1");
  static inline const QString API_URL_MIGRATION_MARKER = QStringLiteral("1.0.4.1-production-url");
  // Read once at process start.
  static inline const double CONNECT_TIMEOUT = seconds_from_env("CONNECT_TIMEOUT_SECONDS", 10.0);
  static inline const double READ_TIMEOUT = seconds_from_env("READ_TIMEOUT_SECONDS", 30.0);
  static inline const int RECHECK_SECONDS = whole_seconds_from_env("CONNECTION_RECHECK_SECONDS", 30);
  static inline const Json RECEIPT_DEFAULTS = receipt_defaults();

  // "{local app data}/Tarvello POS/settings.json" (LOCALAPPDATA is looked up on each call).
  static QString path();
  static QString settings_path() { return path(); }
  static QString settings_dir();
  static QStringList legacy_paths();

  // The folder named by TARVELLO_SETTINGS_PROFILE, where the isolated loopback mode (the demo) keeps
  // settings of its own; empty when none is named.
  static QString loopback_profile_dir();
  // False in the isolated loopback mode without a profile of its own: nothing is written there.
  static bool writes_settings();

  // Migrates, reads and repairs the file; in the isolated loopback mode the environment only, or the
  // file of its own profile with the loopback address over it.
  // Throws in the loopback mode when API_BASE_URL is not a usable loopback address.
  static DesktopSettings load();
  // Writes the whole object atomically; SettingsWriteError when the file cannot be written.
  static void save(const DesktopSettings &values);
  // What every writer does: load, change only its own keys, save. Returns the object written.
  static DesktopSettings merge_save(const Json &keys);
  static ReceiptSettings receipt_settings();
  // The 25 keys overlaid from an object already loaded.
  static ReceiptSettings receipt_settings(const DesktopSettings &settings);
  // True when a legacy file was copied into place.
  static bool migrate_legacy_settings();
};
