#pragma once
// The two server documents the frame needs beside the profile: the runtime status (operating
// profile, update notice) and the tenant branding. Stores nothing; callers keep the results.
#include "core/json.h"

class ApiClient;

class RuntimeStatusService {
 public:
  explicit RuntimeStatusService(ApiClient &api_client) : api(api_client) {}

  // GET "runtime-status".
  Json status();
  // GET "branding/current", scoped by the client's current company and branch when set.
  Json branding();

  ApiClient &api;
};
