#pragma once
// The business's digital-invoicing integration with the tax authority, all behind the cloud API:
// settings and the credential (sent, never read back), connection test, submissions, readiness and the
// sandbox actions. One request per method over the window's ApiClient; answers returned unchanged and
// failures left as the client's ApiRequestError. Called from pool workers; holds nothing but the client.
#include "core/json.h"

#include <QString>

class ApiClient;

class FbrSettingsService {
 public:
  static constexpr int SUBMISSIONS_LIMIT = 100;

  explicit FbrSettingsService(ApiClient &api_client) : client(api_client) {}
  FbrSettingsService(const FbrSettingsService &) = delete;
  FbrSettingsService &operator=(const FbrSettingsService &) = delete;

  Json load() const;
  // PUT with the settings body; a null "security_token" keeps the saved credential.
  Json save(const Json &settings) const;
  // POST without a body.
  Json test() const;
  // The first 100 submissions ("limit" 100, "offset" 0); the list is not paged further.
  Json submissions() const;
  Json submission_detail(const QString &reference) const;
  Json readiness(const QString &sale_reference, const QString &scenario_id) const;
  // POST "fbr/submissions/validate" with exactly sale_reference and scenario_id.
  Json validate_sandbox(const QString &sale_reference, const QString &scenario_id) const;
  Json post_sandbox(const QString &submission_reference) const;
  Json retry(const QString &submission_reference) const;

  ApiClient &client;
};
