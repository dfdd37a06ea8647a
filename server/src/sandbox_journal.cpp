/*
 * Keeps each posting's effect as one row of an array in the store document, found again by caller,
 * reference and effect together. A posting writes its row, and its undoing takes the row out, so
 * the same effect cannot be given back twice. A plain lookup leaves the row in place.
 */
#include "sandbox_journal.h"

#include "sandbox_helpers.h"
#include "sandbox_records.h"

namespace journal {

namespace {
const char *const kJournal = "posting-journal";

bool journal_entry_is(const Json &entry, const AuthContext &who, const std::string &reference,
                      const std::string &effect) {
  return records::mine(entry, who) && helpers::text_of(entry, "reference") == reference &&
         helpers::text_of(entry, "effect") == effect;
}
}  // namespace

// Json here is an ordered_json, whose objects sit in a vector: adding a top-level member later
// could move the others and leave earlier pointers dangling.
void prepare(Json &doc) { records::list_of(doc, kJournal); }

void keep(Json &doc, const AuthContext &who, const std::string &reference, const std::string &effect,
          Json what) {
  Json &entries = records::list_of(doc, kJournal);
  // Replacing a matching row keeps one row per key, so take() leaves no older one behind.
  for (Json &entry : entries)
    if (journal_entry_is(entry, who, reference, effect)) {
      entry["what"] = std::move(what);
      return;
    }
  entries.push_back(Json{{"tenant_code", who.tenant_code},
                         {"reference", reference},
                         {"effect", effect},
                         {"what", std::move(what)}});
}

Json take(Json &doc, const AuthContext &who, const std::string &reference, const std::string &effect) {
  Json &entries = records::items_of(doc, kJournal);
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if (journal_entry_is(*it, who, reference, effect)) {
      // Copied out first, because erase destroys the element.
      Json what = (*it)["what"];
      entries.erase(it);
      return what;
    }
  return Json();
}

Json kept(const Json &doc, const AuthContext &who, const std::string &reference, const std::string &effect) {
  const auto list = doc.find(kJournal);
  if (list == doc.end() || !list->is_array()) return Json();
  for (const Json &entry : *list)
    if (journal_entry_is(entry, who, reference, effect)) return entry["what"];
  return Json();
}

}  // namespace journal
