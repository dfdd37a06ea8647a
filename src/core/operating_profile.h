#pragma once
// Read-only view of the tenant's operating profile (the "operating_profile" member of the runtime
// status) with the defaults every reader shares: ADVANCED mode, kitchen tickets off, no simple-mode
// defaults and every capability allowed unless the document says otherwise. A snapshot: a later
// runtime status needs a new profile.
#include "core/json.h"

#include <QString>
#include <optional>

class OperatingProfile {
 public:
  // The empty profile.
  OperatingProfile();
  // Takes the snapshot from a whole runtime status document (the client's `runtime_status`).
  explicit OperatingProfile(const Json &runtime_status);

  // The "operating_profile" object, or an empty object when the status has none or it is no object.
  const Json &data() const noexcept { return data_; }

  // "operating_mode" is exactly the text "SIMPLE".
  bool is_simple() const;
  // "kot_enabled" is the JSON value true (not a text, not a number).
  bool kot_enabled() const;
  // The entry of that name ("company", "branch", "terminal") in "simple_defaults", unless it is
  // absent, null or empty. (`default` is a C++ keyword.)
  std::optional<Json> default_(const QString &name) const;
  // The default as a list-of-values item: {"key": reference, "code": code,
  // "display_value": "code — name", "columns": {}}.
  std::optional<Json> selection(const QString &name) const;
  // False exactly when "effective_capabilities" holds the name with a false-like value
  // (false, null, 0, ""); true otherwise.
  bool has_capability(const QString &name) const;

 private:
  Json data_;
};
