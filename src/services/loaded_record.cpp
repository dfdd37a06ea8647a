/*
 * Checks that a server answer really is the expected record, and decides which form values an edit
 * sends back. The checks compare the "reference" member as text, read through member_text.
 * edit_update compares the form's values now with those right after the load, and asks
 * holds_member whether the loaded record brought the field at all.
 */
#include "services/loaded_record.h"

#include "api/api_errors.h"
#include "api/api_request_error.h"

namespace {
// Integers are read as text, so a reference of 42 equals "42". Null, fractions, booleans and lists
// give an empty text, the same as a missing member.
QString member_text(const Json &record, const char *key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  if (it == record.end()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  if (it->is_number_integer()) return QString::fromStdString(it->dump());
  return {};
}
QString reference_text(const Json &record) { return member_text(record, "reference"); }
}  // namespace

bool is_record(const Json &record) { return !reference_text(record).isEmpty(); }

bool is_record_of(const Json &answer, const QString &reference) {
  return !reference.isEmpty() && reference_text(answer) == reference;
}

Json loaded_record(Json answer, const QString &reference) {
  const QString held = reference_text(answer);
  // The empty check comes first so that an empty wanted reference cannot match an answer without
  // one.
  if (held.isEmpty() || held != reference) throw ApiRequestError(api_errors::not_completed_message());
  return answer;
}

bool is_posted_sale(const Json &sale, const QString &reference) {
  if (member_text(sale, "status") != QStringLiteral("POSTED") || member_text(sale, "invoice_no").isEmpty())
    return false;
  return reference.isEmpty() || reference_text(sale) == reference;
}

Json loaded_record(Json answer, const QString &reference, std::initializer_list<const char *> members) {
  Json record = loaded_record(std::move(answer), reference);
  // Null counts as missing, but an empty list passes. Testing contains first also keeps the lookup
  // from inserting a null member.
  for (const char *key : members)
    if (!record.contains(key) || record[key].is_null())
      throw ApiRequestError(api_errors::not_completed_message());
  return record;
}

bool holds_member(const Json &record, const std::string &key) {
  if (!record.is_object()) return false;
  if (record.contains(key)) return true;
  for (const std::string suffix : {"_refs", "_ref", "_code"}) {
    // A key that is only the suffix has no stem and is passed over. For "customer_ref" the stem is
    // "customer", and "customer_reference" or "customers" in the record counts, even when its
    // value is null.
    if (key.size() <= suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string stem = key.substr(0, key.size() - suffix.size());
    for (const std::string &name : {stem + "_reference", stem + "_references", stem, stem + "s"})
      if (record.contains(name)) return true;
  }
  return false;
}

Json edit_update(const Json &loaded, const Json &at_load, const Json &now) {
  if (!now.is_object()) return now;
  Json out = Json::object();
  for (auto it = now.begin(); it != now.end(); ++it) {
    // A key absent from at_load counts as touched and is sent. Example: the load brought no
    // "phone" and the form shows "": left at "" it is dropped, changed to "555" it is sent.
    const bool untouched =
        at_load.is_object() && at_load.contains(it.key()) && at_load[it.key()] == it.value();
    // The version goes as the form chose it: it is what makes a stale edit fail.
    if (untouched && it.key() != "version" && !holds_member(loaded, it.key())) continue;
    out[it.key()] = it.value();
  }
  return out;
}
