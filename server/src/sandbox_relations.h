#pragma once
// References a record holds to other records: kept as "<relation>_reference" and "<relation>_display"
// beside the code its list shows, so an edit form can show what was chosen.
#include "sandbox.h"

#include <string>
#include <vector>

namespace relations {

// One reference a master may hold: the body's key, the list it points into and how it is kept.
struct Relation {
  std::string ref_key;           // "parent_ref"
  std::string store_key;         // "catalog/categories"
  std::string prefix;            // "parent": parent_reference, parent_display
  std::string code_key;          // the list's own column for it ("parent_code", "from_unit"); empty for none
  bool display_as_code = false;  // the list column shows "CODE — Name" rather than the code
};

inline std::string code_and_name(const Json &record) {
  const std::string code = json_text(record.value("code", Json("")));
  const std::string name = json_text(record.value("name", Json("")));
  return name.empty() ? code : code + " \u2014 " + name;
}

// Resolves each relation of the record; answers 422 (and the record is not stored) for a reference
// that names nothing the caller can see.
inline bool resolve_relations(Call &call, const AuthContext &who, Json &record,
                              const std::vector<Relation> &relations) {
  std::string unknown;
  call.sandbox.store().read([&](const Json &doc) {
    for (const Relation &r : relations) {
      if (!record.contains(r.ref_key)) continue;
      const std::string ref = record[r.ref_key].is_null() ? std::string() : json_text(record[r.ref_key]);
      if (ref.empty()) {
        record[r.prefix + "_reference"] = nullptr;
        record[r.prefix + "_display"] = nullptr;
        if (!r.code_key.empty()) record[r.code_key] = "";
        continue;
      }
      const Json *found = nullptr;
      if (doc.contains(r.store_key) && doc[r.store_key].is_array())
        for (const Json &other : doc[r.store_key])
          if ((!other.contains("tenant_code") || json_text(other["tenant_code"]) == who.tenant_code) &&
              json_text(other.value("reference", Json(""))) == ref)
            found = &other;
      if (!found) {
        unknown = r.ref_key;
        return;
      }
      record[r.prefix + "_reference"] = ref;
      record[r.prefix + "_display"] = code_and_name(*found);
      if (!r.code_key.empty())
        record[r.code_key] =
            r.display_as_code ? code_and_name(*found) : json_text(found->value("code", Json("")));
    }
  });
  if (!unknown.empty()) {
    call.validation_error(unknown, "The chosen record does not exist.");
    return false;
  }
  return true;
}

}  // namespace relations
