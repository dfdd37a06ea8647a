/*
 * Reads a query page by page and turns records into CSV rows. PagedRecords asks its callback for
 * each page, keeps the items that are objects and judges from the answer's totals and flags
 * whether another page follows; fetch_all_pages gathers those batches into one array. The CSV
 * writers all end in write_record_pages_csv, which writes a first batch and then pulls the rest
 * from its source. The versions that take a path run it on a QSaveFile and commit only after the
 * last batch is written.
 */
#include "services/list_helpers.h"

#include "core/datetime_display.h"
#include "core/validation_error.h"
#include "core/whole_numbers.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

constexpr int kMaxPages = 10000;

// A total may arrive as a number or as digit text: 250 and " 250 " both give 250. Text that is not
// a whole number gives 0, which the paging takes as no total stated.
qint64 as_count(const Json &value) {
  if (value.is_number()) return json_whole<qint64>(value).value_or(0);
  if (value.is_string()) return QString::fromStdString(value.get<std::string>()).trimmed().toLongLong();
  return 0;
}

// Spares signed numbers held as text from the formula mark: "-12.5" and "+1e3" match, "-1+2" does
// not.
bool reads_as_number(const QString &text) {
  static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
  return number.match(text).hasMatch();
}

// Case and outer spaces are ignored: " Customer_ID" matches, while "paid" does not because the
// underscore is required.
bool is_identifier_column(const QString &key) {
  const QString k = key.trimmed().toCaseFolded();
  return k == QStringLiteral("id") || k.endsWith(QStringLiteral("_id"));
}

}  // namespace

PagedRecords::PagedRecords(FetchPage fetch_page, int page_size)
    : fetch_page_(std::move(fetch_page)), page_size_(page_size) {}

bool PagedRecords::next(Json &batch) {
  batch = Json::array();
  if (done_) return false;
  ++page_;
  const Json answer = fetch_page_(page_, page_size_);
  if (answer.is_array()) {
    for (const auto &item : answer)
      if (item.is_object()) batch.push_back(item);
    // A bare list is the whole result, so no second page is asked for.
    done_ = true;
    return !batch.empty();
  }
  if (!answer.is_object())
    throw ValidationError(QStringLiteral("The server returned an invalid export response."));
  const auto items_it = answer.find("items");
  // Missing or null items count as an empty page, which ends the paging. In that case items refers
  // to batch itself, so the rows are gathered in a separate array and batch is replaced only after
  // the loop.
  const Json &items = items_it == answer.end() || items_it->is_null() ? batch : *items_it;
  if (!items.is_array())
    throw ValidationError(QStringLiteral("The server returned an invalid export row list."));
  const qint64 total_records = answer.contains("total_records") ? as_count(answer["total_records"]) : 0;
  const auto count = static_cast<qint64>(items.size());
  Json kept = Json::array();
  for (const auto &item : items) {
    // Cuts off rows beyond the stated total: with 250 records and 200 already given, a page of 100
    // yields 50.
    if (total_records > 0 && given_ >= total_records) break;
    if (!item.is_object()) continue;
    kept.push_back(item);
    ++given_;
  }
  batch = std::move(kept);

  const qint64 total_pages = answer.contains("total_pages") ? as_count(answer["total_pages"]) : 0;
  const auto has_next_it = answer.find("has_next");
  const bool has_next_given = has_next_it != answer.end() && has_next_it->is_boolean();
  const bool has_next = has_next_given && has_next_it->get<bool>();
  // Any one stop signal is enough. Without page totals or has_next, a short page ends it: at size
  // 100, 40 items are the last page, while 100 items lead to one more request. The count includes
  // items that are not objects, so dropping those doesn't make a full page look short.
  if ((total_records > 0 && given_ >= total_records) || (total_pages > 0 && page_ >= total_pages) ||
      (has_next_given && !has_next) || (total_pages <= 0 && !has_next_given && count < page_size_) ||
      count == 0)
    done_ = true;
  else if (page_ + 1 > kMaxPages)
    throw ValidationError(QStringLiteral("Export pagination did not terminate safely."));
  // A page can hold no objects while more pages follow; true with an empty batch keeps the
  // caller's loop going.
  return !batch.empty() || !done_;
}

Json fetch_all_pages(const FetchPage &fetch_page, int page_size) {
  Json result = Json::array();
  PagedRecords pages(fetch_page, page_size);
  Json batch;
  while (pages.next(batch))
    for (auto &item : batch) result.push_back(std::move(item));
  return result;
}

QString csv_field(const QString &text, bool is_number) {
  QString out = text;
  static const QString formula_starts = QStringLiteral("=+-@\t\r");
  // The mark is added before quoting so that it ends up inside the quotes: =A1,B1 becomes
  // "'=A1,B1".
  if (!is_number && !out.isEmpty() && formula_starts.contains(out.front()) && !reads_as_number(out))
    out.prepend(u'\'');
  // A semicolon or a tab separates fields in some spreadsheets' imports: such a field is quoted too.
  if (out.contains(u',') || out.contains(u'"') || out.contains(u'\n') || out.contains(u'\r') ||
      out.contains(u';') || out.contains(u'\t')) {
    out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    out = u'"' + out + u'"';
  }
  return out;
}

int write_records_csv(QIODevice &device, const Json &records, const ColumnPairs &columns) {
  return write_record_pages_csv(device, records, nullptr, columns);
}

int write_record_pages_csv(QIODevice &device, const Json &first, const RecordSource &more,
                           const ColumnPairs &columns) {
  ColumnPairs kept;
  for (const auto &column : columns)
    if (!is_identifier_column(column.first)) kept.push_back(column);

  QByteArray out("\xEF\xBB\xBF");
  auto write_row = [&out](const QStringList &fields) {
    out += fields.join(u',').toUtf8();
    out += "\r\n";
  };
  // Each page goes to the device before the next is read, so only one page is held.
  auto flush = [&device, &out] {
    // A short write counts as a failure too, so a partly written page is not taken as done.
    if (device.write(out) != out.size()) throw ValidationError(device.errorString());
    out.clear();
  };
  QStringList headings;
  for (const auto &column : kept) headings << csv_field(column.second);
  write_row(headings);

  int written = 0;
  const Json empty = Json::object();
  auto write_batch = [&](const Json &records) {
    for (const auto &record : records.is_array() ? records : Json::array()) {
      // A record that is not an object still gives a row and is counted, with each column treated
      // as missing.
      const Json &row = record.is_object() ? record : empty;
      QStringList fields;
      for (const auto &[key, heading] : kept) {
        const auto it = row.find(key.toStdString());
        const Json value = format_temporal_value(key, it == row.end() ? Json() : *it);
        fields << csv_field(value_text(value), value.is_number());
      }
      write_row(fields);
      ++written;
    }
    // The first flush also carries the byte-order mark and headings, so an export without records
    // still has both.
    flush();
  };
  write_batch(first);
  if (more) {
    Json batch;
    while (more(batch)) write_batch(batch);
  }
  return written;
}

int export_records_csv(const Json &records, const ColumnPairs &columns, const QString &path) {
  return export_record_pages_csv(records, nullptr, columns, path);
}

int export_record_pages_csv(const Json &first, const RecordSource &more, const ColumnPairs &columns,
                            const QString &path) {
  // If anything throws before the commit, the QSaveFile is destroyed uncommitted and the existing
  // file at the path stays.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw ValidationError(QStringLiteral("Unable to write %1: %2").arg(path, file.errorString()));
  const int written = write_record_pages_csv(file, first, more, columns);
  if (!file.commit())
    throw ValidationError(QStringLiteral("Unable to write %1: %2").arg(path, file.errorString()));
  return written;
}
