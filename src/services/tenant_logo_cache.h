#pragma once
// The per-user cache of tenant logos: each logo is downloaded once per branding version into the
// folder "branding" of the application's cache location, so screens and documents (receipts, A4
// pages, report PDFs) can use the tenant's logo as a file. No widgets here; BrandLogo shows it.
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <optional>

class ApiClient;

class TenantLogoCache {
 public:
  // A larger logo is refused before anything is written.
  static constexpr qint64 MAX_LOGO_BYTES = 5 * 1024 * 1024;
  // The only suffixes a cached logo may take; any other becomes ".png".
  static inline const QStringList IMAGE_SUFFIXES = {QStringLiteral(".png"), QStringLiteral(".jpg"),
                                                    QStringLiteral(".jpeg"), QStringLiteral(".webp"),
                                                    QStringLiteral(".svg")};

  // The one client whose `tenant_branding` names the current logo (shared by every logo on screen).
  // Held no longer than the client lives: once it is destroyed, client() is nullptr.
  static void set_client(ApiClient *client);
  static ApiClient *client();
  // Clears the shared client when it is still `client` (its owner is going).
  static void clear_client(ApiClient *client);

  // "{cache location}/branding", created with its parents.
  static QString cache_dir();
  // "tenant-logo-{reference}-v{version}{suffix}": every server-given part keeps only
  // [A-Za-z0-9._-] (anything else becomes "-"), so the name never leaves the cache folder.
  static QString file_name(const Json &branding);

  // The valid cached logo of the client's current branding, or nothing (no client, no branding, no
  // logo_url, or the cached file is missing, empty or no picture; a bad file is deleted).
  static std::optional<QString> active_logo_path();
  // The same check for one branding document.
  static std::optional<QString> valid_cached_logo(const Json &branding);

  // Downloads the branding's logo through `client.get_bytes` when the cached file is missing or
  // empty, writes it atomically and returns its path; nothing when the branding has no logo_url.
  // Throws ApiRequestError for a failed or oversized download and std::runtime_error when the file
  // cannot be written. Safe to run on a worker thread.
  static std::optional<QString> cache_active_logo(ApiClient &client, const Json &branding);
};
