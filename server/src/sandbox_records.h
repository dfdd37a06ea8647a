#pragma once
// Store look-ups the document routes share: records of the caller's tenant, arrays made or read
// without moving the store, and the next free document number.
#include "sandbox.h"

#include <cstdio>
#include <set>
#include <string>

namespace records {

inline bool mine(const Json &record, const AuthContext &who) {
  return record.is_object() &&
         (!record.contains("tenant_code") || json_text(record["tenant_code"]) == who.tenant_code);
}

// The array `key` of the store, made when missing. A new top-level member moves every other one,
// so a handler makes the arrays it appends to before it takes pointers into the store.
inline Json &list_of(Json &doc, const std::string &key) {
  if (!doc.contains(key) || !doc[key].is_array()) doc[key] = Json::array();
  return doc[key];
}

// The array `key` for reading; never adds a member.
inline Json &items_of(Json &doc, const std::string &key) {
  thread_local Json empty = Json::array();
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_array()) {
    empty = Json::array();
    return empty;
  }
  return *it;
}

inline Json *find_in(Json &doc, const std::string &key, const std::string &field, const std::string &value,
                     const AuthContext &who) {
  if (value.empty()) return nullptr;
  for (Json &r : items_of(doc, key))
    if (mine(r, who) && r.contains(field) && json_text(r[field]) == value) return &r;
  return nullptr;
}

// "{prefix}-0001" (digits wide), the first number the caller's tenant has not used.
inline std::string next_number(const Json &list, const AuthContext &who, const std::string &field,
                               const std::string &prefix, int digits) {
  std::set<std::string> taken;
  for (const Json &r : list)
    if (mine(r, who) && r.contains(field)) taken.insert(json_text(r[field]));
  for (size_t n = 1;; ++n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s-%0*zu", prefix.c_str(), digits, n);
    if (!taken.count(buf)) return buf;
  }
}

// A supplier's group, named by "group_ref" in a body, kept as the seeded suppliers hold it: its
// reference as "supplier_group_reference" and its display as "supplier_group" (both null for none).
// False, and the record untouched, when the reference names no group of the caller's tenant.
inline bool apply_supplier_group(const Json &doc, Json &record, const AuthContext &who) {
  if (!record.contains("group_ref")) return true;
  const std::string ref = record["group_ref"].is_null() ? std::string() : json_text(record["group_ref"]);
  Json display;
  if (!ref.empty()) {
    const Json *found = nullptr;
    const auto lov = doc.find("lov");
    if (lov != doc.end() && lov->is_object() && lov->contains("supplier_groups") &&
        (*lov)["supplier_groups"].is_array())
      for (const Json &item : (*lov)["supplier_groups"])
        if (mine(item, who) && json_text(item.value("key", Json(""))) == ref) found = &item;
    if (!found) return false;
    display = found->value("display_value", Json(""));
  }
  record.erase("group_ref");
  record["supplier_group_reference"] = ref.empty() ? Json() : Json(ref);
  record["supplier_group"] = display;
  return true;
}

}  // namespace records
