#pragma once
// The client's own updates: the manifest the API server publishes, a streamed download verified
// against its size and SHA-256 digest, the pending-update marker and the installer start. An installer
// is only ever fetched over HTTPS from an approved host. The updater makes connections of its own;
// the shared ApiClient (and its session) is never involved.
#include "config/app_settings.h"
#include "core/json.h"

#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>

// The published update record, validated (see UpdateService::validate_manifest).
using UpdateManifest = Json;

// A failed check or download, with a sentence for the user.
class UpdateError : public std::runtime_error {
 public:
  explicit UpdateError(const QString &message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString &message() const noexcept { return message_; }

 private:
  QString message_;
};

// The host (small letters) of AppSettings::DEFAULT_API.
QString production_update_host();

class UpdateService {
 public:
  static inline const QString MANIFEST_PATH = QStringLiteral("client-updates/windows/latest");
  // The host of the production API; the one place installers come from.
  static inline const QSet<QString> ALLOWED_HOSTS = {production_update_host()};
  static constexpr double MANIFEST_TIMEOUT = 15.0;
  static constexpr double MANIFEST_CONNECT_TIMEOUT = 8.0;
  static constexpr double DOWNLOAD_TIMEOUT = 60.0;
  static constexpr double DOWNLOAD_CONNECT_TIMEOUT = 10.0;
  // A longer manifest is refused; an installer may not pass its published `file_size` (this without one).
  static constexpr qint64 MAX_MANIFEST_BYTES = 256 * 1024;
  static constexpr qint64 MAX_INSTALLER_BYTES = 2LL * 1024 * 1024 * 1024;

  // Test seam, honoured only in the isolated loopback mode: a PEM file of the certificate authority
  // that signs the substitute server's certificate.
  static constexpr const char *TEST_CA_FILE_VARIABLE = "TARVELLO_UPDATE_CA_FILE";

  // In the isolated loopback mode the base must be a loopback address (LoopbackPolicyError otherwise).
  explicit UpdateService(const QString &api_base_url);

  QString api_base_url() const { return base_url_; }

  // True when `version` is strictly greater than `current`; ValidationError "The update version is
  // invalid." when either is not dotted decimal numbers.
  static bool newer(const QString &version, const QString &current = AppSettings::VERSION);
  // The manifest unchanged, or ValidationError with the first rule it breaks.
  static UpdateManifest validate_manifest(const UpdateManifest &manifest);
  // ALLOWED_HOSTS, and in the isolated loopback mode also the loopback host of API_BASE_URL.
  static QSet<QString> allowed_hosts();

  // The published manifest, or nothing when the server has none (404). UpdateError on anything else.
  std::optional<UpdateManifest> check() const;

  using Progress = std::function<void(qint64 received, qint64 total)>;
  // Streams the installer to its ".part" file, verifies it and renames it; returns the installer's
  // path. On any failure (a cancellation included) no file of this download is left behind.
  QString download(const UpdateManifest &manifest, const Progress &progress = {},
                   const std::atomic<bool> *cancel = nullptr) const;

  // "{home}/AppData/Local/Tarvello POS/Updates/{version}" (LOCALAPPDATA is not consulted).
  static QString download_dir(const QString &version);
  // The last segment of the download address's path; ValidationError when it is not a plain file name.
  static QString installer_file_name(const UpdateManifest &manifest);
  // "{local app data}/Tarvello POS/Updates/pending-update.json".
  static QString pending_marker();
  // Writes the marker (one line of ASCII JSON); UpdateError when it cannot be written.
  static void save_pending(const QString &installer_path, const UpdateManifest &manifest);
  // Starts the installer detached and unattended. ValidationError "Verified installer is unavailable."
  // for a path that is not an existing ".exe" file; UpdateError with the system's reason when refused.
  static void launch_installer(const QString &installer_path);

 private:
  QString base_url_;
};
