#pragma once
// After a save whose answer was lost, a form looks for what it sent before it sends it again: the
// server may hold it already, and a second press would store it twice.
#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class AreaService;

// Whether `record` holds what `sent` says wherever it has a member for it: texts alike but for case and
// surrounding blanks, numbers and numeric texts by value, a sent "x_ref" against the record's
// "x_reference", lists of objects element by element. Nulls and values the record has no member for
// are passed over, and so are "status" and "version", which the server sets; at least one value must
// match.
// An edit (`edit` true) compares "status" too: the user may have changed it.
bool holds_sent_values(const Json &record, const Json &sent, bool edit = false);

// While one lives (on the thread that looks), the looks below leave out every record the server
// created before `sent_at` (less a margin for the clocks): a record that existed before the first send
// is never the earlier save. A matching record without a creation time, or created too near the send to
// tell, is still returned, and `uncertain` then says the look could not tell.
class SavedRecordLook {
 public:
  explicit SavedRecordLook(const QDateTime &sent_at);
  ~SavedRecordLook();
  SavedRecordLook(const SavedRecordLook &) = delete;
  SavedRecordLook &operator=(const SavedRecordLook &) = delete;
  bool uncertain() const { return uncertain_; }

  // How `record` stands to the send of the look under way: older (left out), ours, or unknown.
  enum class Age { Older, Ours, Unknown };
  static Age age_of(const Json &record, const QDateTime &sent_at);

 private:
  friend std::optional<Json> find_saved_record(const std::function<Json(int, int)> &,
                                               const std::function<Json(const QString &)> &, const Json &);
  QDateTime sent_at_;
  bool uncertain_ = false;
  SavedRecordLook *outer_ = nullptr;
};

// One page (from 1) of a list as its route answers it: an array or an object with "items".
using SavedRecordPage = std::function<Json(int page, int page_size)>;
// The whole record of a reference, for a list row that lacks the lines it was sent with.
using SavedRecordDetail = std::function<Json(const QString &reference)>;

// The first record of the list read by `page_of` that holds the values of `sent`; none when the list
// has none. Reads at most a few pages; a failed read raises what `page_of` or `detail` raise.
std::optional<Json> find_saved_record(const SavedRecordPage &page_of, const SavedRecordDetail &detail,
                                      const Json &sent);

// The same over the list at `path`, searched by `search` (what the user typed that names it) and
// narrowed by `filters`. A failed read raises ApiRequestError.
std::optional<Json> find_saved_record(const AreaService &service, const QString &path, const QString &search,
                                      const Json &sent, const Json &filters = Json::object());

// The text a list is best searched by for a record like `sent`: its code, username, SKU, name or
// description.
QString saved_record_search_text(const Json &sent);

// How a found record is named to the user: its number or code and its name, as the record has them.
QString saved_record_label(const Json &record);
