#pragma once
// Which API addresses the desktop accepts: only a customer API base ending in "/api/v1", never a
// documentation, health or owner-portal address, plain http only for this machine, and loopback
// addresses only where the caller allows them (the isolated loopback mode).
#include <QString>
#include <stdexcept>

// The loopback-mode refusal; a runtime error, not a value error.
class LoopbackPolicyError : public std::runtime_error {
 public:
  explicit LoopbackPolicyError(const QString &message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString &message() const noexcept { return message_; }

 private:
  QString message_;
};

// First label of the maker's owner-portal host name.
inline const QString OWNER_PORTAL_HOST_PREFIX = QStringLiteral("owner");
inline const QString LOOPBACK_SAFETY_MESSAGE =
    QStringLiteral("Automated test safety blocked a non-loopback API address.");

// The normalised address ("scheme://host[:port]/api/v1"), or ValidationError with a fixed sentence.
QString normalize_api_url(const QString &value, bool allow_loopback = false);
// http(s) with host "localhost" or an address in 127.0.0.0/8 or ::1; false for anything unreadable.
bool is_loopback_url(const QString &value);
// TARVELLO_LOOPBACK_ONLY is switched on.
bool loopback_only_enabled();
// The value unchanged; in the isolated loopback mode a non-loopback value raises LoopbackPolicyError.
QString require_loopback_url(const QString &value);
// API_BASE_URL (trimmed, normalised with loopback allowed) when set, else DEFAULT_API.
QString runtime_default_api();
