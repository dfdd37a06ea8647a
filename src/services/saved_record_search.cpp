#include "services/saved_record_search.h"

#include "core/decimal.h"
#include "core/text_repair.h"
#include "services/area_service.h"
#include "services/record_member.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kPageSize = 100;
constexpr int kSearchPages = 10;
// A record created this long before the send is older than it; one created after the send, less a
// little for the clocks of client and server, is the send's own. Between the two the look cannot tell.
constexpr qint64 kOlderSeconds = 120;
constexpr qint64 kOursSeconds = 5;

thread_local SavedRecordLook *current_look = nullptr;

// 1 when alike, 0 when the record's value says otherwise, -1 when there is nothing to compare.
int compare_value(const Json &held, const Json &sent) {
  if (sent.is_null() || held.is_null()) return -1;
  if (sent.is_boolean()) return held.is_boolean() ? int(held == sent) : -1;
  if (sent.is_array()) {
    if (!held.is_array()) return -1;
    if (held.size() != sent.size()) return 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      if (sent[i].is_object()) {
        if (!holds_sent_values(held[i], sent[i])) return 0;
      } else if (compare_value(held[i], sent[i]) == 0) {
        return 0;
      }
    }
    return 1;
  }
  if (sent.is_object()) return holds_sent_values(held, sent) ? 1 : 0;
  const std::optional<Decimal> a = Decimal::try_from_json(held), b = Decimal::try_from_json(sent);
  if (a && b) return int(*a == *b);
  return int(value_text(held).trimmed().compare(value_text(sent).trimmed(), Qt::CaseInsensitive) == 0);
}

// Whether `sent` has a non-empty list that `record` does not hold at all.
bool lacks_a_list(const Json &record, const Json &sent) {
  for (auto it = sent.begin(); it != sent.end(); ++it)
    if (it.value().is_array() && !it.value().empty() && !record_member(record, it.key().c_str()).is_array())
      return true;
  return false;
}

}  // namespace

bool holds_sent_values(const Json &record, const Json &sent, bool edit) {
  if (!record.is_object() || !sent.is_object()) return false;
  int matched = 0;
  for (auto it = sent.begin(); it != sent.end(); ++it) {
    std::string key = it.key();
    // The server sets these itself (a new entry may be stored as a draft whatever it was sent as).
    if ((key == "status" && !edit) || key == "version") continue;
    if (!record.contains(key) && key.ends_with("_ref")) key += "erence";
    if (!record.contains(key)) continue;
    const int alike = compare_value(record[key], it.value());
    if (alike == 0) return false;
    if (alike > 0) ++matched;
  }
  return matched > 0;
}

SavedRecordLook::SavedRecordLook(const QDateTime &sent_at) : sent_at_(sent_at), outer_(current_look) {
  current_look = this;
}

SavedRecordLook::~SavedRecordLook() { current_look = outer_; }

SavedRecordLook::Age SavedRecordLook::age_of(const Json &record, const QDateTime &sent_at) {
  if (!sent_at.isValid()) return Age::Unknown;
  const QDateTime created =
      QDateTime::fromString(value_text(record_member(record, "created_at")), Qt::ISODateWithMs).toUTC();
  if (!created.isValid()) return Age::Unknown;
  const qint64 before = created.secsTo(sent_at);
  if (before > kOlderSeconds) return Age::Older;
  if (before <= kOursSeconds) return Age::Ours;
  return Age::Unknown;
}

std::optional<Json> find_saved_record(const SavedRecordPage &page_of, const SavedRecordDetail &detail,
                                      const Json &sent) {
  SavedRecordLook *look = current_look;
  // With a send to measure against: the first record that is the send's own, else the first the look
  // cannot place (marked uncertain); an older one never.
  std::optional<Json> unplaced;
  const auto placed = [&](Json record) -> std::optional<Json> {
    if (!look) return record;
    switch (SavedRecordLook::age_of(record, look->sent_at_)) {
      case SavedRecordLook::Age::Older:
        return std::nullopt;
      case SavedRecordLook::Age::Ours:
        return record;
      case SavedRecordLook::Age::Unknown:
        if (!unplaced) unplaced = std::move(record);
        return std::nullopt;
    }
    return std::nullopt;
  };
  const auto finish = [&]() -> std::optional<Json> {
    if (unplaced && look) look->uncertain_ = true;
    return unplaced;
  };
  for (int page = 1; page <= kSearchPages; ++page) {
    const Json answer = page_of(page, kPageSize);
    const Json &items = answer.is_array() ? answer : record_member(answer, "items");
    if (!items.is_array()) return finish();
    for (const Json &record : items) {
      if (!holds_sent_values(record, sent)) continue;
      // A list row without the lines it was sent with (a document) is compared in full.
      if (!lacks_a_list(record, sent)) {
        if (std::optional<Json> ours = placed(record)) return ours;
        continue;
      }
      const QString reference = value_text(record_member(record, "reference"));
      if (reference.isEmpty() || !detail) continue;
      Json whole = detail(reference);
      if (holds_sent_values(whole, sent) && !lacks_a_list(whole, sent))
        if (std::optional<Json> ours = placed(std::move(whole))) return ours;
    }
    if (items.size() < std::size_t(kPageSize)) return finish();
  }
  return finish();
}

std::optional<Json> find_saved_record(const AreaService &service, const QString &path, const QString &search,
                                      const Json &sent, const Json &filters) {
  const QString needle = search.trimmed();
  return find_saved_record(
      [&](int page, int page_size) { return service.list(path, needle, page, page_size, filters); },
      [&](const QString &reference) { return service.detail(path, reference); }, sent);
}

QString saved_record_search_text(const Json &sent) {
  for (const char *key :
       {"code", "account_code", "username", "sku", "customer_name", "name", "account_name", "contact_name",
        "account_number", "address_line_1", "reference_number", "description"}) {
    const QString text = value_text(record_member(sent, key)).trimmed();
    if (!text.isEmpty()) return text;
  }
  return {};
}

QString saved_record_label(const Json &record) {
  QString number, name;
  for (const char *key : {"document_number", "transaction_number", "receipt_number", "customer_code",
                          "supplier_code", "code", "number"})
    if (number.isEmpty()) number = value_text(record_member(record, key));
  for (const char *key : {"customer_name", "supplier_name", "name", "account_name", "description"})
    if (name.isEmpty()) name = value_text(record_member(record, key));
  if (number.isEmpty()) return name;
  return name.isEmpty() ? number : number + u" \u2014 "_s + name;
}
