/*
 * Copies the profile object out of a runtime status and answers questions about it. Both
 * constructors leave data_ a JSON object, empty if need be, so the look-ups can call find on it
 * without checking. selection builds on default_, which filters out entries that hold nothing.
 */
#include "core/operating_profile.h"

#include "core/text_repair.h"

namespace {

std::string key_of(const QString &name) { return name.toStdString(); }

// A JSON value read as a truth value the way the server's documents mean it.
bool truthy(const Json &v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<long long>() != 0;
  if (v.is_number_float()) return v.get<double>() != 0.0;
  // Any text with characters is true, "0" and "false" included.
  if (v.is_string()) return !v.get_ref<const std::string &>().empty();
  return !v.empty();
}

QString text_of(const Json &record, const char *key) {
  const auto it = record.find(key);
  // A missing key and an explicit null both give an empty text.
  return it == record.end() ? QString() : value_text(*it);
}

}  // namespace

OperatingProfile::OperatingProfile() : data_(Json::object()) {}

OperatingProfile::OperatingProfile(const Json &runtime_status) : data_(Json::object()) {
  if (!runtime_status.is_object()) return;
  const auto it = runtime_status.find("operating_profile");
  if (it != runtime_status.end() && it->is_object()) data_ = *it;
}

bool OperatingProfile::is_simple() const {
  const auto it = data_.find("operating_mode");
  return it != data_.end() && it->is_string() && it->get_ref<const std::string &>() == "SIMPLE";
}

bool OperatingProfile::kot_enabled() const {
  const auto it = data_.find("kot_enabled");
  return it != data_.end() && it->is_boolean() && it->get<bool>();
}

std::optional<Json> OperatingProfile::default_(const QString &name) const {
  const auto defaults = data_.find("simple_defaults");
  if (defaults == data_.end() || !defaults->is_object()) return std::nullopt;
  const auto entry = defaults->find(key_of(name));
  // The truth test also drops false, 0 and empty containers.
  if (entry == defaults->end() || entry->is_null() || !truthy(*entry)) return std::nullopt;
  return *entry;
}

// An entry with reference 7, code "HQ" and name "Head office" gives key "7" and display value "HQ
// — Head office". An entry that is not an object gives nothing.
std::optional<Json> OperatingProfile::selection(const QString &name) const {
  const std::optional<Json> entry = default_(name);
  if (!entry || !entry->is_object()) return std::nullopt;
  const QString code = text_of(*entry, "code");
  const QString label = code + QStringLiteral(" \u2014 ") + text_of(*entry, "name");
  Json item = Json::object();
  item["key"] = text_of(*entry, "reference").toStdString();
  item["code"] = code.toStdString();
  item["display_value"] = label.toStdString();
  item["columns"] = Json::object();
  return item;
}

bool OperatingProfile::has_capability(const QString &name) const {
  const auto caps = data_.find("effective_capabilities");
  // Missing information allows: without a capabilities object, or without the name in it, the
  // answer is true.
  if (caps == data_.end() || !caps->is_object()) return true;
  const auto it = caps->find(key_of(name));
  if (it == caps->end()) return true;
  return truthy(*it);
}
