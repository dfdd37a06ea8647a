/*
 * Writes report rows as CSV, XLSX or PDF, headed by the title, the time and the filters. CSV and
 * XLSX pull their rows in batches from a source until it returns false, and an array given whole
 * is wrapped as a source of one batch; the PDF needs all rows at once because it lays out its
 * pages before painting. A file export is built under another name and replaces the target only at
 * the end, so a failed one leaves an existing file as it was. The branding, the user's name and
 * the clock are process-wide and guarded by one mutex.
 */
#include "services/report_export_service.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <xlsxwriter.h>

#include <sys/stat.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/datetime_display.h"
#include "core/text_repair.h"
#include "services/pdf_flow.h"
#include "services/pdf_font.h"
#include "services/sheet_text.h"

using namespace Qt::StringLiterals;

const QStringList ReportExportService::HIDDEN_FIELDS = {u"reference"_s};

namespace {

// Shared by all exports of the process. Callers get copies made while the mutex is held, never
// references into this state.
struct BrandingState {
  std::mutex mutex;
  Json branding = Json::object();
  std::optional<QString> logo_path;
  QString generated_by = u"Signed-in user"_s;
  ReportExportService::Clock clock;
};

// A function-local static is built on first use, and only once even when several threads arrive
// together.
BrandingState &state() {
  static BrandingState s;
  return s;
}

QString key_of(const std::string &key) { return QString::fromStdString(key); }

// The result refers into `row` or to a shared null, so it must not be used after the row's batch
// is replaced.
const Json &cell_of(const Json &row, const QString &column) {
  static const Json none;
  if (!row.is_object()) return none;
  const auto it = row.find(column.toStdString());
  return it == row.end() ? none : *it;
}

QStringList columns_for(const QStringList &columns, const Json &items) {
  return columns.isEmpty() ? ReportExportService::visible_columns(items) : columns;
}

// Anything that is not an array counts as having no rows, so callers can loop without a check.
const Json &rows_of(const Json &items) {
  static const Json none = Json::array();
  return items.is_array() ? items : none;
}

// What a cell shows: dates and times in the compact display layouts, other values as sent.
QString report_cell_text(const QString &column, const Json &value) {
  // Formatting comes first, because the guard has to judge the first character of the text that is
  // really written.
  return ReportExportService::safe_text(format_temporal_value(column, value, true));
}

// Number of characters as a reader counts them (a character outside the BMP is one).
qsizetype char_count(const QString &text) {
  qsizetype n = 0;
  // A surrogate pair is counted once, at its high half: a letter followed by an emoji is three
  // code units but two characters.
  for (qsizetype i = 0; i < text.size(); ++i)
    if (!text.at(i).isLowSurrogate()) ++n;
  return n;
}

// The first `count` characters, never splitting a surrogate pair.
QString first_chars(const QString &text, qsizetype count) {
  qsizetype taken = 0, i = 0;
  // A pair is counted only at its low half, so the loop cannot stop inside it: with a count of 1,
  // a leading emoji gives i = 2.
  for (; i < text.size() && taken < count; ++i)
    if (!text.at(i).isHighSurrogate()) ++taken;
  return text.left(i);
}

// A temporary file beside `path` that replaces it only on commit.
class ReplacingFile {
 public:
  explicit ReplacingFile(const QString &path) : target_(path) {
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
      throw DocumentError(u"Unable to write %1: the folder does not exist."_s.arg(path));
    // The file lies in the target's own folder so that the rename in commit() stays within one
    // file system; across two it would fail. QTemporaryFile fills in the XXXXXX.
    temp_.setFileTemplate(info.absoluteDir().filePath(u".%1.XXXXXX.part"_s.arg(info.fileName())));
    if (!temp_.open()) throw DocumentError(u"Unable to write %1: %2"_s.arg(path, temp_.errorString()));
    // Closed because the workbook writer opens the file by its name. It stays on disk, and the
    // destructor removes it unless commit() succeeds.
    temp_.close();
  }
  QString temp_path() const { return temp_.fileName(); }
  void commit() {
    namespace fs = std::filesystem;
    std::error_code error;
    // The temporary file is private to its owner; the export gets the permissions of the file it
    // replaces, or those of a newly created file, as the CSV and PDF writers give theirs.
    const fs::path target(target_.toStdString());
    fs::perms wanted;
    if (fs::exists(target, error)) {
      wanted = fs::status(target, error).permissions();
    } else {
      // The mask can only be read by setting it, so it is set to 0 and put back at once. A mask of
      // 022 gives a new file the permissions 0644.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      wanted = static_cast<fs::perms>(0666 & ~mask);
    }
    if (!error) fs::permissions(fs::path(temp_.fileName().toStdString()), wanted, error);
    // Trouble with the permissions does not fail the export; only the rename below decides.
    error.clear();
    std::filesystem::rename(std::filesystem::path(temp_.fileName().toStdString()),
                            std::filesystem::path(target_.toStdString()), error);
    if (error)
      throw DocumentError(u"Unable to write %1: %2"_s.arg(target_, QString::fromStdString(error.message())));
    // The temporary name is gone after the rename, so the destructor must have nothing left to
    // remove.
    temp_.setAutoRemove(false);
  }

 private:
  QString target_;
  QTemporaryFile temp_;
};

// ---- CSV ------------------------------------------------------------------------------------------

QByteArray report_csv_field(const QString &text) {
  QByteArray bytes = text.toUtf8();
  // A semicolon or a tab separates fields in some spreadsheets' imports: such a field is quoted too.
  if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n') ||
      bytes.contains(';') || bytes.contains('\t')) {
    // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
    // too: 5" pipe becomes "5"" pipe".
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
  }
  return bytes;
}

void csv_row(QIODevice &out, const QStringList &fields) {
  QByteArray line;
  // A lone empty field is quoted so that the row is not read as an empty line.
  if (fields.size() == 1 && fields.front().isEmpty()) {
    line = "\"\"";
  } else {
    for (qsizetype i = 0; i < fields.size(); ++i) {
      if (i) line += ',';
      line += report_csv_field(fields[i]);
    }
  }
  line += "\r\n";
  out.write(line);
}

// A source that gives `items` once.
ReportExportService::RowSource once(const Json &items) {
  // The source keeps a reference to `items`, which must outlive it. The first call hands over all
  // rows and the second returns false; `given` changes inside the lambda, hence mutable.
  return [&items, given = false](Json &batch) mutable {
    if (given) return false;
    given = true;
    batch = rows_of(items);
    return true;
  };
}

int write_csv(QIODevice &out, const QString &title, const Json &filters, const QStringList &columns,
              const ReportExportService::RowSource &next) {
  // The UTF-8 byte order mark: spreadsheet programs such as Excel recognise the encoding by it and
  // could otherwise misread accented letters.
  out.write("\xEF\xBB\xBF");
  // The title, the filter line and the headings come from the server like the cells, and pass the
  // same guard.
  csv_row(out, {ReportExportService::safe_text(title.toStdString())});
  csv_row(out, {u"Generated"_s, format_display_datetime(ReportExportService::now(), false)});
  csv_row(out, {u"Filters"_s,
                ReportExportService::safe_text(ReportExportService::display_filters(filters).toStdString())});
  // An empty line separates the details above from the table, which begins with its headings.
  out.write("\r\n");
  QStringList headings;
  for (const QString &c : columns)
    headings << ReportExportService::safe_text(ReportExportService::heading_text(c).toStdString());
  csv_row(out, headings);
  QStringList fields;
  int written = 0;
  Json batch;
  // A batch is written in full before the next is asked for, so memory use follows the size of a
  // batch and not that of the report.
  while (next(batch)) {
    for (const Json &row : rows_of(batch)) {
      fields.clear();
      for (const QString &c : columns) fields << report_cell_text(c, cell_of(row, c));
      csv_row(out, fields);
      ++written;
    }
    batch = Json();  // a page's rows go as soon as they are written
  }
  return written;
}

// ---- XLSX -----------------------------------------------------------------------------------------

std::string xml_safe(const QString &text) { return sheet_cell_text(text); }

// libxlsxwriter reports errors as return codes; this turns them into the exception the callers
// expect, naming the path the user chose.
void check_report_write(lxw_error error, const QString &path) {
  if (error != LXW_NO_ERROR)
    throw DocumentError(u"Unable to write %1: %2"_s.arg(path, QString::fromUtf8(lxw_strerror(error))));
}

// Owns the libxlsxwriter workbook. The normal end is close(), which reports a failed write; the
// destructor only frees a workbook left over when an exception passes, and drops the result.
class Workbook {
 public:
  Workbook(const QString &path, const QString &shown) : shown_(shown) {
    lxw_workbook_options options{};
    // Each row goes to the file as soon as the next one starts: memory stays flat however many rows
    // an export has (strings are then written in their cells rather than in a shared table).
    options.constant_memory = LXW_TRUE;
    options.tmpdir = nullptr;
    book_ = workbook_new_opt(path.toStdString().c_str(), &options);
    if (!book_) throw DocumentError(u"Unable to write %1."_s.arg(shown));
  }
  ~Workbook() {
    if (book_) {
      // Closing writes the file; here the workbook is dropped after a failure, so its file goes too.
      workbook_close(book_);
    }
  }
  lxw_workbook *get() { return book_; }
  void close() {
    lxw_workbook *book = book_;
    // Cleared before the call, because workbook_close frees the workbook even when it returns an
    // error and the destructor must not close it a second time.
    book_ = nullptr;
    check_report_write(workbook_close(book), shown_);
  }

 private:
  lxw_workbook *book_ = nullptr;
  QString shown_;
};

// The workbook writer prints numbers with 16 significant digits, and some doubles need 17 to read
// back as themselves. Such a number goes in as a text cell marked with U+FFFE (a character no
// written text keeps) holding its shortest exact form; once the file is closed, the sheet is copied
// with each marked cell turned back into a number cell.
const std::string kExactMark = "\xEF\xBF\xBE";

// 0.1 passes. The sum 0.1 + 0.2 is 0.30000000000000004, which 16 digits shorten to 0.3; that reads
// back as a different double, so it fails.
bool sixteen_digits_suffice(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.16G", value);
  return std::strtod(text, nullptr) == value;
}

std::string exact_number(double value) {
  char text[40];
  // The shortest form of a double takes at most 24 characters, so the buffer cannot be too small.
  const auto done = std::to_chars(text, text + sizeof text, value);
  return kExactMark + std::string(text, done.ptr);
}

// Turns the marked text cells of `sheet` back into number cells, streaming.
class ExactNumbers {
 public:
  // Takes the sheet in chunks of any size and appends to `out` whatever is already certain.
  // finish() must follow the last chunk, or the text held back would be lost.
  void feed(const char *data, std::size_t size, std::string &out) {
    pending_.append(data, size);
    drain(out, false);
  }
  void finish(std::string &out) { drain(out, true); }

 private:
  // Alternates between two searches: outside a marked cell for its opening, inside one for its
  // closing. `at` is the start of what is not yet handled in pending_, and in_number_ carries the
  // state over to the next chunk. The cell keeps its position and style; only the way its value is
  // written changes.
  void drain(std::string &out, bool last) {
    static const std::string opening = "\" t=\"inlineStr\"><is><t>" + kExactMark, closing = "</t></is></c>";
    std::size_t at = 0;
    while (true) {
      if (!in_number_) {
        const std::size_t found = pending_.find(opening, at);
        if (found == std::string::npos) {
          // Keep what could be the start of a mark cut by the chunk's end.
          const std::size_t keep = last ? 0 : std::min(pending_.size() - at, opening.size() - 1);
          // The opening is 26 bytes long, so at most 25 are held back: all 26 together would have
          // been found by the search.
          out.append(pending_, at, pending_.size() - at - keep);
          pending_.erase(0, pending_.size() - keep);
          return;
        }
        out.append(pending_, at, found - at);
        // The opening starts with the quote that ends the attribute before it, so that quote is
        // written back here.
        out += "\"><v>";
        at = found + opening.size();
        in_number_ = true;
      }
      const std::size_t end = pending_.find(closing, at);
      if (end == std::string::npos) {
        // The closing has not arrived yet. What is there of the number waits in pending_ and is
        // searched again with the next chunk.
        pending_.erase(0, at);
        // A cell that is still open at the end of the sheet is passed on as it stands instead of
        // being dropped.
        if (last) out += pending_;
        return;
      }
      out.append(pending_, at, end - at);
      out += "</v></c>";
      at = end + closing.size();
      in_number_ = false;
    }
  }
  std::string pending_;
  bool in_number_ = false;
};

// Copies the workbook at `path` with its sheet's marked cells made numbers again.
void restore_exact_numbers(const QString &path, const QString &shown) {
  // An XLSX file is a zip archive and its entries cannot be changed in place, so each one is
  // unpacked and packed again into a second file, with the sheet passing through ExactNumbers on
  // the way. The copy replaces the source only when `ok` has stayed true; otherwise it is deleted
  // and the export fails.
  const std::string source = QFile::encodeName(path).toStdString();
  const std::string copy = source + ".exact";
  unzFile in = unzOpen64(source.c_str());
  zipFile out = in ? zipOpen64(copy.c_str(), APPEND_STATUS_CREATE) : nullptr;
  bool ok = in && out;
  std::vector<char> buffer(1 << 16);
  for (int more = ok ? unzGoToFirstFile(in) : UNZ_END_OF_LIST_OF_FILE; ok && more == UNZ_OK;
       more = unzGoToNextFile(in)) {
    unz_file_info64 info{};
    char name[512];
    ok = unzGetCurrentFileInfo64(in, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
         unzOpenCurrentFile(in) == UNZ_OK;
    if (!ok) break;
    // Zeroed first, then given the entry's own time, so the copied archive keeps the times of the
    // original.
    zip_fileinfo zi{};
    zi.tmz_date.tm_sec = info.tmu_date.tm_sec;
    zi.tmz_date.tm_min = info.tmu_date.tm_min;
    zi.tmz_date.tm_hour = info.tmu_date.tm_hour;
    zi.tmz_date.tm_mday = info.tmu_date.tm_mday;
    zi.tmz_date.tm_mon = info.tmu_date.tm_mon;
    zi.tmz_date.tm_year = info.tmu_date.tm_year;
    ok = zipOpenNewFileInZip64(out, name, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                               Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
    // xlsx_pages adds a single worksheet, so the marked cells can only be in this entry.
    const bool sheet = std::strcmp(name, "xl/worksheets/sheet1.xml") == 0;
    ExactNumbers numbers;
    std::string converted;
    int n = 0;
    while (ok && (n = unzReadCurrentFile(in, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
      if (sheet) {
        converted.clear();
        numbers.feed(buffer.data(), static_cast<std::size_t>(n), converted);
        ok = zipWriteInFileInZip(out, converted.data(), static_cast<unsigned>(converted.size())) == ZIP_OK;
      } else {
        ok = zipWriteInFileInZip(out, buffer.data(), static_cast<unsigned>(n)) == ZIP_OK;
      }
    }
    // Writes what the converter still holds back after the last chunk; without this the end of the
    // sheet would be missing.
    if (ok && sheet) {
      converted.clear();
      numbers.finish(converted);
      ok = zipWriteInFileInZip(out, converted.data(), static_cast<unsigned>(converted.size())) == ZIP_OK;
    }
    // Reading gives 0 at the end of an entry and a negative number on an error. The loop stops for
    // both, and this tells them apart.
    ok = ok && n == 0;
    unzCloseCurrentFile(in);
    // The call stands before `ok` so that the entry is closed even after a failure; the archive
    // below is closed in the same way.
    ok = zipCloseFileInZip(out) == ZIP_OK && ok;
  }
  if (out) ok = zipClose(out, nullptr) == ZIP_OK && ok;
  if (in) unzClose(in);
  std::error_code error;
  // Renamed only after both archives are closed, when the copy is complete.
  if (ok) std::filesystem::rename(copy, source, error);
  if (!ok || error) {
    std::filesystem::remove(copy, error);
    throw DocumentError(u"Unable to write %1."_s.arg(shown));
  }
}

// Accepts a JSON number or a string that is a number from end to end: " 12.50 " gives 12.5, while
// "1,234.50" throws because of its separator.
double total_number(const QString &key, const Json &value) {
  if (value.is_number() && !value.is_boolean()) return value.get<double>();
  if (value.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
    if (ok) return d;
  }
  throw DocumentError(
      u"The total %1 is not a number: %2"_s.arg(ReportExportService::heading_text(key), value_text(value)));
}

// ---- PDF ------------------------------------------------------------------------------------------

constexpr int kReportDpi = 720;
// At 720 dpi a point is 10 device units, so a margin of 24 points is 240.
double device_pt(double points) { return points * kReportDpi / 72.0; }

}  // namespace

// Looks at all rows and not just the first, so a key that first appears in a later row still gets
// its column, after those already found.
QStringList ReportExportService::visible_columns(const Json &rows) {
  QStringList columns;
  for (const Json &row : rows_of(rows)) {
    if (!row.is_object()) continue;
    for (const auto &[key, value] : row.items()) {
      const QString k = key_of(key);
      if (HIDDEN_FIELDS.contains(k) || k.endsWith(u"_reference"_s) || k.endsWith(u"_ref"_s) ||
          k == u"version"_s)
        continue;
      if (!columns.contains(k)) columns << k;
    }
  }
  return columns;
}

QString ReportExportService::safe_text(const Json &value) {
  QString text = value_text(value);
  // Removed before the first character is examined, since a leading NUL would hide a formula sign
  // behind it.
  text.remove(QChar(0));
  if (!text.isEmpty()) {
    const QChar first = text.front();
    // Spreadsheets can take a text that starts with such a sign for a formula, and the apostrophe
    // keeps it text: "=1+1" becomes "'=1+1". Since only the first character counts, "a=b" is
    // unchanged.
    if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
      text.prepend(u'\'');
  }
  return text;
}

// A letter after anything that is not a letter becomes a capital and the letters that follow
// become small: "unit_price" gives "Unit Price", "SKU_id" gives "Sku Id" and "qty2go" gives
// "Qty2Go".
QString ReportExportService::heading_text(const QString &key) {
  QString text = QString(key).replace(u'_', u' ');
  bool in_letters = false;
  for (QChar &ch : text) {
    if (ch.isLetter()) {
      ch = in_letters ? ch.toLower() : ch.toUpper();
      in_letters = true;
    } else {
      in_letters = false;
    }
  }
  return text;
}

QString ReportExportService::display_filters(const Json &filters) {
  static const QStringList skipped = {u"page"_s, u"sort_by"_s, u"page_size"_s, u"sort_direction"_s};
  QStringList parts;
  if (filters.is_object()) {
    for (const auto &[key, value] : filters.items()) {
      const QString k = key_of(key);
      // Null and the empty string mean that the filter is not set; 0 and false are real choices
      // and are shown.
      if (value.is_null() || (value.is_string() && value.get_ref<const std::string &>().empty())) continue;
      // Reference fields are left out as they are from the columns. With branch "Main" and page 2
      // the line reads "Branch: Main".
      if (k.endsWith(u"_ref"_s) || k.endsWith(u"_reference"_s) || skipped.contains(k)) continue;
      parts << heading_text(k) + u": "_s + safe_text(value);
    }
  }
  return parts.isEmpty() ? u"No additional filters"_s : parts.join(u"; "_s);
}

// Replaces all three values under one lock. Unusable input turns into a default: branding that is
// no object becomes an empty one, an empty logo path becomes none, and a blank name becomes
// "Signed-in user".
void ReportExportService::configure_branding(const Json &branding, const std::optional<QString> &logo_path,
                                             const QString &generated_by) {
  BrandingState &s = state();
  std::lock_guard lock(s.mutex);
  s.branding = branding.is_object() ? branding : Json::object();
  s.logo_path = logo_path && !logo_path->isEmpty() ? logo_path : std::nullopt;
  s.generated_by = generated_by.trimmed().isEmpty() ? u"Signed-in user"_s : generated_by;
}

Json ReportExportService::branding() {
  std::lock_guard lock(state().mutex);
  return state().branding;
}

std::optional<QString> ReportExportService::logo_path() {
  std::lock_guard lock(state().mutex);
  return state().logo_path;
}

QString ReportExportService::generated_by() {
  std::lock_guard lock(state().mutex);
  return state().generated_by;
}

void ReportExportService::set_clock(Clock clock) {
  std::lock_guard lock(state().mutex);
  state().clock = std::move(clock);
}

QDateTime ReportExportService::now() {
  Clock clock;
  {
    // The clock is copied under the lock but called after it is released, because a clock that
    // used this class itself would otherwise wait for the mutex forever.
    std::lock_guard lock(state().mutex);
    clock = state().clock;
  }
  return clock ? clock() : QDateTime::currentDateTimeUtc();
}

QByteArray ReportExportService::csv_bytes(const QString &title, const Json &filters, const Json &items,
                                          const QStringList &columns) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  // The same writer as for files, so both forms give the same layout.
  write_csv(buffer, title, filters, columns_for(columns, items), once(items));
  return buffer.data();
}

int ReportExportService::csv(const QString &path, const QString &title, const Json &filters,
                             const Json &items, const QStringList &columns) {
  // The columns are settled here, where all items are at hand; csv_pages writes the headings
  // before it has seen any row.
  return csv_pages(path, title, filters, columns_for(columns, items), once(items));
}

int ReportExportService::csv_pages(const QString &path, const QString &title, const Json &filters,
                                   const QStringList &columns, const RowSource &rows) {
  // QSaveFile collects the data in a temporary file. If the row source throws, the file is
  // destroyed without a commit and the old one at `path` remains.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw DocumentError(u"Unable to write %1: %2"_s.arg(path, file.errorString()));
  const int written = write_csv(file, title, filters, columns, rows);
  // commit() also fails when an earlier write did, which is why the single rows are written
  // without a check.
  if (!file.commit()) throw DocumentError(u"Unable to write %1: %2"_s.arg(path, file.errorString()));
  return written;
}

int ReportExportService::xlsx(const QString &path, const QString &title, const Json &filters,
                              const Json &items, const Json &totals, const QStringList &given_columns) {
  return xlsx_pages(path, title, filters, totals, columns_for(given_columns, items), once(items));
}

// Writes from top to bottom, because in constant-memory mode a finished row cannot be changed: the
// title in row 0, details in rows 1 to 3, headings in row 4 and data from row 5. The workbook must
// be closed before its file is opened again for the exact numbers, and the target is replaced
// last.
int ReportExportService::xlsx_pages(const QString &path, const QString &title, const Json &filters,
                                    const Json &totals, const QStringList &columns, const RowSource &next) {
  // At least 1, so the title and the filter range stay valid when there are no columns.
  const int c = std::max<int>(1, static_cast<int>(columns.size()));

  // Totals are checked before anything is written: a bad one fails the export, not half of it.
  std::vector<std::pair<int, double>> total_cells;
  if (totals.is_object()) {
    for (const auto &[key, value] : totals.items()) {
      const int col = static_cast<int>(columns.indexOf(key_of(key)));
      // A total without a column of its own has no place in the sheet and is skipped without being
      // checked.
      if (col < 0) continue;
      // The first column's cell carries the "Server Totals" label.
      if (col == 0) continue;
      if (value.is_null()) continue;
      total_cells.emplace_back(col, total_number(key_of(key), value));
    }
  }

  ReplacingFile target(path);
  int n = 0;
  // Set once a marked cell has been written; without one the second pass over the file is not
  // needed.
  bool exact = false;
  {
    Workbook book(target.temp_path(), path);
    lxw_worksheet *sheet = workbook_add_worksheet(book.get(), "Report");
    if (!sheet) throw DocumentError(u"Unable to write %1."_s.arg(path));
    worksheet_gridlines(sheet, LXW_HIDE_ALL_GRIDLINES);

    lxw_format *title_format = workbook_add_format(book.get());
    format_set_bold(title_format);
    format_set_font_size(title_format, 16);
    format_set_font_color(title_format, LXW_COLOR_WHITE);
    format_set_pattern(title_format, LXW_PATTERN_SOLID);
    format_set_bg_color(title_format, 0x176B87);
    lxw_format *heading_format = workbook_add_format(book.get());
    format_set_bold(heading_format);
    format_set_font_color(heading_format, LXW_COLOR_WHITE);
    format_set_pattern(heading_format, LXW_PATTERN_SOLID);
    format_set_bg_color(heading_format, 0x176B87);
    format_set_align(heading_format, LXW_ALIGN_CENTER);
    lxw_format *money = workbook_add_format(book.get());
    format_set_num_format(money, "#,##0.00");
    lxw_format *bold = workbook_add_format(book.get());
    format_set_bold(bold);
    lxw_format *bold_money = workbook_add_format(book.get());
    format_set_bold(bold_money);
    format_set_num_format(bold_money, "#,##0.00");
    lxw_format *stamp = workbook_add_format(book.get());
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm:ss");

    const std::string title_text = xml_safe(title);
    // libxlsxwriter refuses to merge a single cell, so a report of one column gets a plain title
    // cell.
    if (c > 1)
      check_report_write(worksheet_merge_range(sheet, 0, 0, 0, static_cast<lxw_col_t>(c - 1),
                                               title_text.c_str(), title_format),
                         path);
    else
      check_report_write(worksheet_write_string(sheet, 0, 0, title_text.c_str(), title_format), path);

    // A spreadsheet time carries no time zone, so it is converted to UTC and the label says so.
    const QDateTime utc = now().toUTC();
    lxw_datetime when{utc.date().year(), utc.date().month(),  utc.date().day(),
                      utc.time().hour(), utc.time().minute(), static_cast<double>(utc.time().second())};
    check_report_write(worksheet_write_string(sheet, 1, 0, "Generated (UTC)", nullptr), path);
    check_report_write(worksheet_write_datetime(sheet, 1, 1, &when, stamp), path);
    check_report_write(worksheet_write_string(sheet, 2, 0, "Filters", nullptr), path);
    check_report_write(
        worksheet_write_string(sheet, 2, 1, xml_safe(display_filters(filters)).c_str(), nullptr), path);
    check_report_write(worksheet_write_string(sheet, 3, 0, "Generated By", nullptr), path);
    check_report_write(worksheet_write_string(sheet, 3, 1, xml_safe(generated_by()).c_str(), nullptr), path);

    for (int i = 0; i < columns.size(); ++i)
      check_report_write(worksheet_write_string(sheet, 4, static_cast<lxw_col_t>(i),
                                                xml_safe(heading_text(columns[i])).c_str(), heading_format),
                         path);

    std::vector<qsizetype> widths(static_cast<std::size_t>(columns.size()));
    // Starts from the key's length plus 3, so "unit_price" asks for 13; longer cells widen it
    // below.
    for (int i = 0; i < columns.size(); ++i) widths[static_cast<std::size_t>(i)] = columns[i].size() + 3;

    const auto write_number = [&](lxw_row_t row, lxw_col_t col, double number, lxw_format *format) {
      if (sixteen_digits_suffice(number)) return worksheet_write_number(sheet, row, col, number, format);
      exact = true;
      // The text cell gets the same format as a number would, so the number format is still there
      // when the cell is turned back.
      return worksheet_write_string(sheet, row, col, exact_number(number).c_str(), format);
    };
    lxw_row_t r = 5;
    int index = 0;
    Json batch;
    while (next(batch)) {
      for (const Json &row : rows_of(batch)) {
        for (int i = 0; i < columns.size(); ++i) {
          const Json &raw = cell_of(row, columns[i]);
          // Only the first 100 rows are measured, as a sample. The width comes from the value as
          // sent, before dates are formatted.
          if (index < 100) {
            auto &w = widths[static_cast<std::size_t>(i)];
            w = std::max(w, char_count(safe_text(raw)) + 2);
          }
          const Json value = format_temporal_value(columns[i], raw, true);
          const auto col = static_cast<lxw_col_t>(i);
          // Booleans and numbers keep their type, so the sheet can calculate with them. Null and
          // empty text leave the cell unwritten.
          if (value.is_boolean()) {
            check_report_write(worksheet_write_boolean(sheet, r, col, value.get<bool>() ? 1 : 0, nullptr),
                               path);
          } else if (value.is_number()) {
            check_report_write(write_number(r, col, value.get<double>(), money), path);
          } else if (value.is_string()) {
            QString text = QString::fromStdString(value.get_ref<const std::string &>());
            // Only strings are guarded here: the number -5 was written as a number above, while
            // the string "-5" becomes "'-5".
            if (!text.isEmpty() && (text.front() == u'=' || text.front() == u'+' || text.front() == u'-' ||
                                    text.front() == u'@'))
              text.prepend(u'\'');
            const std::string cell = xml_safe(text);
            if (!cell.empty())
              check_report_write(worksheet_write_string(sheet, r, col, cell.c_str(), nullptr), path);
          } else if (!value.is_null()) {
            check_report_write(
                worksheet_write_string(sheet, r, col, xml_safe(value_text(value)).c_str(), nullptr), path);
          }
        }
        ++r;
        ++index;
      }
      batch = Json();  // a page's rows go as soon as they are written
    }
    n = index;

    // Rows stream out in order: the filter range is set while its last row is still the current one.
    check_report_write(
        worksheet_autofilter(sheet, 4, 0, static_cast<lxw_row_t>(4 + n), static_cast<lxw_col_t>(c - 1)),
        path);
    // Leaves one row empty: three data rows fill rows 5 to 7 and the totals go to row 9. The
    // totals are thus outside the filter range, which ends at row 7.
    const auto totals_row = static_cast<lxw_row_t>(4 + n + 2);
    check_report_write(worksheet_write_string(sheet, totals_row, 0, "Server Totals", bold), path);
    for (const auto &[col, number] : total_cells)
      check_report_write(write_number(totals_row, static_cast<lxw_col_t>(col), number, bold_money), path);

    // The first five rows, headings included, stay in view while the data scrolls.
    worksheet_freeze_panes(sheet, 5, 0);
    for (int i = 0; i < columns.size(); ++i) {
      // Kept between 12 and 36, so a measured 5 becomes 12 and an 80 becomes 36. Widths may follow
      // the rows, because the library puts the sheet together only when the workbook is closed.
      const double width =
          static_cast<double>(std::clamp<qsizetype>(widths[static_cast<std::size_t>(i)], 12, 36));
      check_report_write(
          worksheet_set_column(sheet, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i), width, nullptr),
          path);
    }
    // Closed by hand so that a failed write throws here, before the temporary file is read again
    // or takes the target's place.
    book.close();
  }
  if (exact) restore_exact_numbers(target.temp_path(), path);
  target.commit();
  return n;
}

// Collects the page content as a list of blocks, has pdf_flow place them on pages and then paints
// them. Texts are measured against the writer they are later painted on, so the line breaks fit
// the printed widths.
int ReportExportService::pdf(const QString &path, const QString &title, const Json &filters,
                             const Json &items, const Json &totals, const QStringList &given_columns) {
  const QStringList columns = columns_for(given_columns, items);
  const Json &rows = rows_of(items);
  const int c = std::max<int>(1, static_cast<int>(columns.size()));
  // Eight columns or more turn the page to landscape and make the cell text one point smaller.
  const bool wide = columns.size() > 7;
  const double cell_points = wide ? 7 : 8;
  const Json brand = branding();
  QString business = value_text(brand.is_object() && brand.contains("business_display_name")
                                    ? brand.at("business_display_name")
                                    : Json());
  if (business.trimmed().isEmpty()) business = u"Business"_s;

  QImage logo;
  if (const auto logo_file = logo_path(); logo_file && QFileInfo(*logo_file).isFile()) {
    QImageReader reader(*logo_file);
    // Photos can carry their rotation as a note in the file; this applies it while reading.
    reader.setAutoTransform(true);
    logo = reader.read();  // an unreadable logo is left out like a missing one
  }

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw DocumentError(u"Unable to write %1: %2"_s.arg(path, file.errorString()));
  auto writer = std::make_unique<QPdfWriter>(&file);
  writer->setResolution(kReportDpi);
  writer->setCreator(u"Tarvello - POS"_s);
  writer->setTitle(title);
  // The writer gets no margins of its own; they are added below by moving the painter, so the
  // footer can be placed within the lower margin.
  writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                    wide ? QPageLayout::Landscape : QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0), QPageLayout::Point));
  QPaintDevice *device = writer.get();

  const QSizeF page_points = wide ? QSizeF(841.89, 595.28) : QSizeF(595.28, 841.89);
  const double side = 24, top = 28, bottom = 28;
  // In portrait this is 595.28 - 48 = 547.28 points, or 5472.8 device units.
  const double body_w = device_pt(page_points.width() - 2 * side);

  using pdf_flow::Block;
  std::vector<Block> blocks;
  // Texts are painted as they are: nothing of a title, a filter or a cell is read as markup.
  const auto paragraph = [&](const QString &text, const QFont &font) {
    Block b = pdf_flow::paragraph(text, font, device, body_w);
    b.margin_bottom = device_pt(3);
    blocks.push_back(std::move(b));
  };
  if (!logo.isNull()) {
    const QSizeF box(device_pt(150), device_pt(48));
    // A logo of 300 x 100 pixels is limited by the height of the box and becomes 1440 x 480 units,
    // or 144 x 48 points.
    const QSizeF fitted = QSizeF(logo.size()).scaled(box, Qt::KeepAspectRatio);
    QImage stored = logo;
    // The pixels needed at 300 dpi: 1440 x 480 units need 600 x 200. Only a logo more than twice
    // as wide, here over 1200 pixels, is reduced before it is stored, which keeps the PDF small.
    const QSize enough = (fitted * (300.0 / kReportDpi)).toSize().expandedTo(QSize(1, 1));
    if (logo.width() > enough.width() * 2)
      stored = logo.scaled(enough, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Block b = pdf_flow::image(stored, box, fitted.width());
    b.margin_bottom = device_pt(4);
    blocks.push_back(std::move(b));
  }
  paragraph(business, helvetica(14, true));
  paragraph(title, helvetica(18, true));
  paragraph(u"Generated: "_s + format_display_datetime(now(), false), helvetica(10));
  paragraph(u"Generated by: "_s + generated_by(), helvetica(10));
  paragraph(u"Filters: "_s + display_filters(filters), helvetica(9));

  // The table: equal columns, the heading row repeated on every page, rows striped, a hairline
  // grid; rows are painted line by line, which keeps the time with the text.
  const double pad = device_pt(2.5), hair = device_pt(0.25);
  const double column_w = body_w / c;
  // With four portrait columns a column is 1368.2 units wide, and 1315.7 remain for text after two
  // pads of 25 and a hairline of 2.5.
  const double text_w = column_w - 2 * pad - hair;
  const QFont head_font = helvetica(cell_points, true), cell_font = helvetica(cell_points);
  const QFontMetricsF head_fm(head_font, device), cell_fm(cell_font, device);
  const QColor border(0xD6, 0xDE, 0xE3), heading_fill(0x17, 0x6B, 0x87), stripe(0xF4, 0xF7, 0xF9);
  // Cell rectangles gathered by the row painters and handed to end_a4_page for the grid. Shared,
  // because the paint functions capture by copy and would otherwise each fill a vector of their
  // own.
  auto page_grid = std::make_shared<std::vector<QRectF>>();
  using Cells = std::vector<QStringList>;
  QHash<QString, QStringList> broken;
  // Short texts that repeat from row to row are wrapped once and then looked up. The key is the
  // text without its font, so this must be called with one font only; the rows use cell_font, and
  // the headings call wrap_lines directly. Texts of more than 64 code units are not stored.
  const auto lines_of = [&](const QString &t, const QFont &font) {
    if (t.size() > 64) return pdf_flow::wrap_lines(t, font, device, text_w);
    auto it = broken.constFind(t);
    if (it == broken.constEnd()) it = broken.insert(t, pdf_flow::wrap_lines(t, font, device, text_w));
    return it.value();
  };
  const auto row_block = [&](Cells cells, const QFont &font, const QFontMetricsF &fm, const QColor &fill,
                             const QColor &ink) {
    Block b;
    // The cell with the most lines sets the height of the row; a row whose cells are all empty
    // still takes one line.
    qsizetype most = 1;
    for (const QStringList &cell : cells) most = std::max(most, cell.size());
    b.lines = static_cast<int>(most);
    b.line_height = fm.lineSpacing();
    b.pad = pad + hair / 2;
    b.keep = true;
    const double step = fm.lineSpacing(), ascent = fm.ascent();
    // Copies of the paint function share one set of cells instead of duplicating the texts.
    auto shared = std::make_shared<const Cells>(std::move(cells));
    // Runs long after row_block has returned, hence the capture by copy. It paints `count` lines
    // beginning with line `from`, and k - from places the first of them at the top of the painted
    // part.
    b.paint = [=](QPainter &painter, double y, int from, int count, double h) {
      if (fill != Qt::white) painter.fillRect(QRectF(0, y, column_w * c, h), fill);
      painter.setFont(font);
      painter.setPen(ink);
      for (int i = 0; i < c; ++i) {
        // Added before the check for missing text, so a cell without text still gets its borders.
        page_grid->push_back(QRectF(i * column_w, y, column_w, h));
        if (i >= static_cast<int>(shared->size())) continue;
        const QStringList &cell = (*shared)[static_cast<std::size_t>(i)];
        const double x = i * column_w + pad + hair / 2;
        for (int k = from; k < from + count && k < cell.size(); ++k)
          painter.drawText(QPointF(x, y + pad + hair / 2 + (k - from) * step + ascent), cell[k]);
      }
    };
    return b;
  };
  {
    Cells head;
    for (const QString &column : columns)
      head.push_back(pdf_flow::wrap_lines(heading_text(column), head_font, device, text_w));
    Block b = row_block(std::move(head), head_font, head_fm, heading_fill, Qt::white);
    b.margin_top = device_pt(10);
    blocks.push_back(std::move(b));
  }
  // Taken right after the heading was added. Nothing may be inserted before that block later, or
  // the rows would refer to the wrong one.
  const int head_index = static_cast<int>(blocks.size()) - 1;
  int r = 1;
  for (const Json &row : rows) {
    Cells cells;
    cells.reserve(static_cast<std::size_t>(columns.size()));
    // Cells are cut to 120 characters before wrapping, which limits how tall a row can grow.
    for (const QString &column : columns)
      cells.push_back(lines_of(first_chars(report_cell_text(column, cell_of(row, column)), 120), cell_font));
    // r starts at 1, so the first, third and further odd rows are white and the even ones striped.
    Block b =
        row_block(std::move(cells), cell_font, cell_fm, r % 2 == 1 ? QColor(Qt::white) : stripe, Qt::black);
    b.head = head_index;
    blocks.push_back(std::move(b));
    ++r;
  }

  // Unlike the sheet, the PDF lists all totals as text, including those without a column, and does
  // not check that they are numbers.
  QStringList total_parts;
  if (totals.is_object())
    for (const auto &[key, value] : totals.items())
      total_parts << heading_text(key_of(key)) + u' ' + value_text(value);
  paragraph(u"Server totals: "_s + total_parts.join(u", "_s), helvetica(9));
  blocks.back().margin_top = device_pt(10);

  // Page and margins are in device units; in portrait 841.89 - 56 = 785.89 points of height remain
  // for the blocks.
  const QRectF page(0, 0, writer->width(), writer->height());
  const QMarginsF margins(device_pt(side), device_pt(top), device_pt(side), device_pt(bottom));
  const std::vector<pdf_flow::Placement> placed =
      pdf_flow::layout(blocks, page.height() - margins.top() - margins.bottom());
  const QFont footer_font = helvetica(7);
  QPainter painter;
  if (!painter.begin(writer.get())) {
    // Marks the save file as abandoned, so the target keeps its old content.
    file.cancelWriting();
    throw DocumentError(u"Unable to write the PDF %1."_s.arg(path));
  }
  const QPen grid(border, hair);
  painter.translate(margins.left(), margins.top());
  pdf_flow::paint(
      painter, blocks, placed,
      [&] {
        writer->newPage();
        // translate() adds to the current transform, so it is reset first; each page then starts
        // from the same origin.
        painter.resetTransform();
        painter.translate(margins.left(), margins.top());
      },
      [&](int number) {
        // The footer is placed in page coordinates, 12 points above the lower edge and so inside
        // the bottom margin of 28.
        pdf_flow::end_a4_page(painter, *page_grid, grid, footer_font,
                              u"Tarvello - POS | Live filtered report"_s, margins.left(),
                              page.width() - margins.right(), page.height() - device_pt(12), number);
      });
  painter.end();
  // The painter has finished the document, and now the writer lets go of `file` before the commit
  // puts it in the target's place.
  writer.reset();
  if (!file.commit()) throw DocumentError(u"Unable to write %1: %2"_s.arg(path, file.errorString()));
  return static_cast<int>(rows.size());
}
