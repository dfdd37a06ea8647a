#pragma once
// Helpers of the list screens: read every page of a query for an export, and write records as CSV.
#include "core/json.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QIODevice;

// Field key and heading of one column, in screen order.
using ColumnPairs = std::vector<std::pair<QString, QString>>;

// Asked for page n (from 1) with a page size; returns a page envelope or a bare list.
using FetchPage = std::function<Json(int page, int page_size)>;

// Every record (objects only) of the query, in server order, as a JSON array. Raises ValidationError
// for an answer of the wrong shape or a paging that never ends (at most 10,000 requests); failures of
// `fetch_page` itself pass unchanged.
Json fetch_all_pages(const FetchPage &fetch_page, int page_size = 100);

// Puts the next batch of records into `batch`; false when none is left.
using RecordSource = std::function<bool(Json &batch)>;

// The same query one page at a time, so an export holds one page: each `next` asks for the next page
// and puts its records into `batch`; false once the paging has ended. Same checks as fetch_all_pages.
class PagedRecords {
 public:
  explicit PagedRecords(FetchPage fetch_page, int page_size = 100);
  bool next(Json &batch);

 private:
  FetchPage fetch_page_;
  int page_size_;
  int page_ = 0;
  long long given_ = 0;
  bool done_ = false;
};

// Writes the records as CSV: UTF-8 with a byte-order mark, CR LF line ends, a heading row, columns
// keyed "id" or "..._id" left out, dates and times in the display layouts. Returns the number of
// records. The file is replaced atomically; a failure raises ValidationError and leaves it as it was.
int export_records_csv(const Json &records, const ColumnPairs &columns, const QString &path);
// The same rows to any device.
int write_records_csv(QIODevice &device, const Json &records, const ColumnPairs &columns);
// The same file from `first` and then each batch of `more` (may be empty), each written before the
// next is asked for. A failure of `more` passes unchanged and leaves the file as it was.
int export_record_pages_csv(const Json &first, const RecordSource &more, const ColumnPairs &columns,
                            const QString &path);
int write_record_pages_csv(QIODevice &device, const Json &first, const RecordSource &more,
                           const ColumnPairs &columns);

// One CSV field: quoted when it holds a comma, a double quote or a line break; a text that a
// spreadsheet would run as a formula gets a leading "'" unless it reads as a number.
QString csv_field(const QString &text, bool is_number = false);
