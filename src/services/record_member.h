#pragma once
// Reading a member of a server record without the checks at every call.
#include "core/json.h"

// The member `key` of `record`; a null value when `record` is no object or has no such member.
inline const Json &record_member(const Json &record, const char *key) {
  static const Json none;
  if (!record.is_object()) return none;
  auto it = record.find(key);
  return it == record.end() ? none : *it;
}
