/*
 * Carries import data between spreadsheets and JSON in both directions. An import contract is
 * reduced to columns and example lines, from which a template workbook is written; a filled CSV or
 * workbook is read back as an array of objects keyed by heading. The ID check and the error
 * workbook work on such arrays and share one numbering: the heading is row 1, so the first record
 * is row 2. Both writers hand a fill callback to save_workbook(), which owns the temporary file
 * and reports write failures as ValidationError.
 */
#include "services/spreadsheet_import_service.h"

#include "core/validation_error.h"
#include "core/whole_numbers.h"
#include "services/csv_reader.h"
#include "services/xlsx_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include <xlsxwriter.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

QString text_of_utf8(const std::string &utf8) {
  return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string utf8(const QString &text) { return text.toStdString(); }

// Counts a character outside the BMP once, where QString::size() would count two; used for column
// widths.
qsizetype code_points(const QString &text) { return text.toUcs4().size(); }

QByteArray native_path(const QString &path) {
#ifdef _WIN32
  return path.toUtf8();  // libxlsxwriter takes UTF-8 names on Windows
#else
  return QFile::encodeName(path);
#endif
}

// ---- writing workbooks ----

class WriteFailure : public std::runtime_error {
 public:
  // Carries a libxlsxwriter error out of a fill callback as a type of its own, so save_workbook()
  // can tell it from other exceptions and add the file's path to the message.
  explicit WriteFailure(lxw_error error) : std::runtime_error(lxw_strerror(error)) {}
};

// Stops the fill at the first failed write; without it the error code would be lost and the
// workbook saved with a gap.
void check_sheet_write(lxw_error error) {
  if (error != LXW_NO_ERROR) throw WriteFailure(error);
}

// Spreadsheet readers turn "_xHHHH_" into the character HHHH; libxlsxwriter leaves such text as it
// is, so a literal one is written with its underscore escaped ("_x005F_") to read back unchanged.
std::string escape_literal_codes(const std::string &text) {
  // Cheap test that spares most texts the regular expression.
  if (text.find("_x") == std::string::npos) return text;
  // The first underscore lies outside the group and is the one replaced: "_x0041_" becomes
  // "_x005F_x0041_", which a reader turns back into "_x0041_".
  static const QRegularExpression code(u"_(x[0-9A-Fa-f]{4}_)"_s);
  return QString::fromStdString(text).replace(code, u"_x005F_\\1"_s).toStdString();
}

// Numbers whose digits a double keeps exactly are written as numbers; longer integers as their text.
void write_value(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const Json &value,
                 lxw_format *format = nullptr) {
  switch (value.type()) {
    case Json::value_t::null:
      return;
    case Json::value_t::boolean:
      check_sheet_write(worksheet_write_boolean(sheet, row, col, value.get<bool>(), format));
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      constexpr double exact_limit = 9007199254740992.0;  // 2^53
      const double number = value.get<double>();
      if (std::fabs(number) <= exact_limit)
        check_sheet_write(worksheet_write_number(sheet, row, col, number, format));
      else
        check_sheet_write(worksheet_write_string(sheet, row, col, value.dump().c_str(), format));
      return;
    }
    case Json::value_t::number_float: {
      const double number = value.get<double>();
      // NaN and the infinities have no number cell to go into, so they leave the cell empty, as
      // null does.
      if (std::isfinite(number)) check_sheet_write(worksheet_write_number(sheet, row, col, number, format));
      return;
    }
    case Json::value_t::string: {
      const std::string text = escape_literal_codes(value.get_ref<const std::string &>());
      // An empty text is skipped unless it has a format, so that an empty heading cell still gets
      // its colours.
      if (!text.empty() || format)
        check_sheet_write(worksheet_write_string(sheet, row, col, text.c_str(), format));
      return;
    }
    default:
      // Arrays and objects end up in the cell as their JSON text.
      check_sheet_write(worksheet_write_string(sheet, row, col, value.dump().c_str(), format));
      return;
  }
}

void write_text(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const QString &text,
                lxw_format *format = nullptr) {
  // Goes through write_value() so that plain texts get the same escaping as JSON strings.
  write_value(sheet, row, col, Json(utf8(text)), format);
}

// Writes the workbook under a temporary name in the target folder and renames it over the target,
// so a failed write leaves neither a partial file nor a damaged earlier one.
void save_workbook(const QString &path, const std::function<void(lxw_workbook *)> &fill) {
  const QFileInfo target(path);
  // Builds the exception and leaves the throwing to the caller, which lets discard() run first
  // where there is a temporary file.
  auto cannot_write = [&](const QString &reason) {
    return ValidationError(
        u"The file %1 could not be written: %2"_s.arg(QDir::toNativeSeparators(path), reason));
  };
  QString temp_path;
  {
    // The temporary file sits beside the target so that the final rename stays within one folder
    // and need not copy between file systems.
    QTemporaryFile temp(target.absolutePath() + u"/."_s + target.fileName() + u".XXXXXX"_s);
    // The file must outlive this block: the object reserves a unique name and closes it on
    // leaving, and libxlsxwriter then opens that name itself. From here on each failure path has
    // to call discard().
    temp.setAutoRemove(false);
    if (!temp.open()) throw cannot_write(temp.errorString());
    temp_path = temp.fileName();
  }
  auto discard = [&] { QFile::remove(temp_path); };

  lxw_workbook *book = workbook_new(native_path(temp_path).constData());
  if (!book) {
    discard();
    throw cannot_write(u"the workbook could not be created"_s);
  }
  try {
    fill(book);
  } catch (const WriteFailure &failure) {
    // workbook_close() is not reached on this path, so the workbook has to be freed by hand;
    // freeing it writes nothing.
    lxw_workbook_free(book);
    discard();
    throw cannot_write(QString::fromUtf8(failure.what()));
  } catch (...) {
    lxw_workbook_free(book);
    discard();
    throw;
  }
  // Writes the file and frees the workbook, also when it fails, so lxw_workbook_free() must not
  // follow.
  const lxw_error closed = workbook_close(book);
  if (closed != LXW_NO_ERROR) {
    discard();
    throw cannot_write(QString::fromUtf8(lxw_strerror(closed)));
  }
  std::error_code error;
  // std::filesystem::rename replaces an existing target, which QFile::rename refuses to do. The
  // paths go over as UTF-16 to keep names outside ASCII intact.
  std::filesystem::rename(std::filesystem::path(temp_path.toStdU16String()),
                          std::filesystem::path(target.absoluteFilePath().toStdU16String()), error);
  if (error) {
    discard();
    throw cannot_write(QString::fromStdString(error.message()));
  }
}

// ---- row records ----

// Where each key of a record takes its value from: every distinct heading once, in the order of its
// first appearance, with the position of its rightmost column (a repeated heading: the rightmost wins).
// What one preview may produce: headings up to the sheet's last column (XFD), and every record
// padded to every heading, so cells counted as headings times records; 2,000,000 cells is about what
// the unpack caps let a real workbook hold, and a few hundred MiB of records at most.
constexpr size_t MAX_HEADINGS = 16384;
// With 20 distinct headings this allows 100,000 records.
constexpr size_t MAX_PREVIEW_CELLS = 2000000;

// Made once from the heading row and then asked for one record per data row. The count in
// `produced` runs on over the layout's whole life, so the limit holds for the file and not for a
// single row.
struct RecordLayout {
  std::vector<std::pair<std::string, size_t>> keys;
  size_t produced = 0;  // cells in the records made so far

  explicit RecordLayout(const std::vector<std::string> &headings) {
    if (headings.size() > MAX_HEADINGS) throw xlsx_reader::too_large();
    // Maps a heading to its place in `keys`, not to its column.
    QHash<QByteArray, size_t> slot;
    for (size_t i = 0; i < headings.size(); ++i) {
      const QByteArray name = QByteArray::fromStdString(headings[i]);
      const auto it = slot.constFind(name);
      if (it == slot.cend()) {
        slot.insert(name, keys.size());
        keys.emplace_back(headings[i], i);
      } else {
        // The headings Code, Name, Code give the keys Code (column 2) and Name (column 1), counted
        // from 0: the key keeps its first place and takes its last column.
        keys[*it].second = i;
      }
    }
  }

  // `cell(i)` gives the value of column i.
  template <typename Cell>
  Json record(Cell &&cell) {
    // Counted before the record is built, so the one that would pass the limit is never made.
    produced += keys.size();
    if (produced > MAX_PREVIEW_CELLS) throw xlsx_reader::too_large();
    Json row = Json::object();
    // Appending straight to the object's storage skips the search for an existing key that a
    // normal insert makes. That is correct only while the constructor keeps the keys distinct.
    auto &fields = row.get_ref<Json::object_t &>();
    fields.reserve(keys.size());
    for (const auto &[name, index] : keys) fields.emplace_back(name, cell(index));  // keys are distinct
    return row;
  }
};

// ---- contracts ----

bool has_member(const Json &object, const char *key) { return object.is_object() && object.contains(key); }

// Builds columns from separate lists of required and optional names, with examples looked up by
// name. A name given twice yields one column at its first place, and required wins: "code" in both
// lists becomes one required column. A list that is not an array adds nothing.
std::vector<ImportColumn> columns_from_mapping(const Json &required, const Json &optional,
                                               const Json &example) {
  std::vector<ImportColumn> columns;
  QSet<QString> seen;
  QSet<QString> required_names;
  auto add = [&](const Json &names, bool is_required) {
    if (!names.is_array()) return;
    for (const Json &entry : names) {
      const QString name = SpreadsheetImportService::cell_text(entry);
      if (is_required) required_names.insert(name);
      if (seen.contains(name)) continue;
      seen.insert(name);
      ImportColumn column;
      column.name = name;
      const std::string key = utf8(name);
      if (example.is_object() && example.contains(key)) column.example = example[key];
      columns.push_back(std::move(column));
    }
  };
  add(required, true);
  add(optional, false);
  for (ImportColumn &column : columns) column.required = required_names.contains(column.name);
  return columns;
}

// A null that lives as long as the program, so that contract_member() can return a reference even
// when there is no member.
const Json &empty_json() {
  static const Json empty;
  return empty;
}

// The reference points into `object`, which must therefore outlive it; do not pass a temporary.
// Chained calls work because the shared null has no members either.
const Json &contract_member(const Json &object, const char *key) {
  return has_member(object, key) ? object[key] : empty_json();
}

}  // namespace

// Strings come back without quotes and null as empty text; other values as JSON writes them, such
// as 12 or true.
QString SpreadsheetImportService::cell_text(const Json &value) {
  switch (value.type()) {
    case Json::value_t::null:
      return {};
    case Json::value_t::string:
      return text_of_utf8(value.get_ref<const std::string &>());
    default:
      return text_of_utf8(value.dump());
  }
}

std::vector<ImportColumn> SpreadsheetImportService::template_columns(const ImportContract &contract) {
  const Json &columns = contract_member(contract, "columns");
  // Three contract forms are tried in turn: an array of column objects, an object with "required"
  // and "optional" lists, and those lists at the top level of the contract. An empty "columns"
  // falls through to the last form, and a contract that fits none gives no columns.
  if (columns.is_array() && !columns.empty()) {
    std::vector<ImportColumn> list;
    for (const Json &entry : columns) {
      if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string())
        throw ValidationError(u"The import template has a column without a name."_s);
      ImportColumn column;
      column.name = cell_text(entry["name"]);
      // A "required" that is missing or not a boolean leaves the column optional.
      column.required =
          entry.contains("required") && entry["required"].is_boolean() && entry["required"].get<bool>();
      if (entry.contains("example") && !entry["example"].is_null()) column.example = entry["example"];
      column.notes = cell_text(contract_member(entry, "notes"));
      list.push_back(std::move(column));
    }
    return list;
  }
  if (columns.is_object() && !columns.empty())
    return columns_from_mapping(contract_member(columns, "required"), contract_member(columns, "optional"),
                                contract_member(columns, "example"));
  if (has_member(contract, "required"))
    return columns_from_mapping(contract_member(contract, "required"), contract_member(contract, "optional"),
                                contract_member(contract, "example"));
  return {};
}

std::vector<std::vector<Json>> SpreadsheetImportService::template_lines(
    const ImportContract &contract, const std::vector<ImportColumn> &columns) {
  std::vector<std::vector<Json>> lines;
  const Json &mapping = contract_member(contract, "columns");
  // Example rows are read only for contracts whose "columns" is an object; the other forms get the
  // single line built further down.
  if (mapping.is_object() && !mapping.empty()) {
    const Json &top = contract_member(contract, "example_rows");
    // Rows at the top of the contract win over those inside "columns"; an empty or missing list
    // there falls back to the inner one.
    const Json &examples = top.is_array() && !top.empty() ? top : contract_member(mapping, "example_rows");
    if (examples.is_array()) {
      for (const Json &example : examples) {
        std::vector<Json> line;
        for (const ImportColumn &column : columns) {
          const std::string key = utf8(column.name);
          // Columns without an example value get an empty text, so each line has exactly one value
          // per column. write_template() indexes the lines by column and relies on that.
          line.push_back(example.is_object() && example.contains(key) ? example[key] : Json(""));
        }
        lines.push_back(std::move(line));
      }
    }
  }
  // Guarantees at least one line, made from the columns' own examples.
  if (lines.empty()) {
    std::vector<Json> line;
    for (const ImportColumn &column : columns) line.push_back(column.example);
    lines.push_back(std::move(line));
  }
  return lines;
}

int SpreadsheetImportService::write_template(const QString &path, const QString &entity,
                                             const ImportContract &contract) {
  // Columns and lines are worked out before the disk is touched, so a contract with a nameless
  // column throws without leaving a folder or file.
  const std::vector<ImportColumn> columns = template_columns(contract);
  const std::vector<std::vector<Json>> lines = template_lines(contract, columns);
  const Json &mode = contract_member(contract, "transaction_mode");
  const QString commit_mode =
      has_member(contract, "transaction_mode") && !mode.is_null() ? cell_text(mode) : u"ALL_OR_NOTHING"_s;

  // The folder must exist before save_workbook(), which creates its temporary file there. mkpath()
  // also succeeds when the folder is already present.
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder))
    throw ValidationError(u"The folder %1 could not be created."_s.arg(QDir::toNativeSeparators(folder)));

  save_workbook(path, [&](lxw_workbook *book) {
    lxw_worksheet *data = workbook_add_worksheet(book, "Data");
    lxw_worksheet *instructions = workbook_add_worksheet(book, "Instructions");
    lxw_format *heading = workbook_add_format(book);
    format_set_bold(heading);
    format_set_font_color(heading, 0xFFFFFF);
    format_set_pattern(heading, LXW_PATTERN_SOLID);
    format_set_bg_color(heading, 0x1769E0);

    const int count = int(columns.size());
    for (int c = 0; c < count; ++c) {
      write_text(data, 0, lxw_col_t(c), columns[size_t(c)].name, heading);
      const qsizetype name_width = code_points(columns[size_t(c)].name) + 3;
      const qsizetype example_width = code_points(cell_text(columns[size_t(c)].example)) + 3;
      // Three more than the longer of heading and first example, held between 14 and 42: a
      // 4-character heading with a 20-character example gives 23.
      const double width = double(qMin<qsizetype>(42, qMax<qsizetype>(14, qMax(name_width, example_width))));
      check_sheet_write(worksheet_set_column(data, lxw_col_t(c), lxw_col_t(c), width, nullptr));
    }
    for (size_t r = 0; r < lines.size(); ++r)
      for (int c = 0; c < count; ++c) write_value(data, lxw_row_t(r + 1), lxw_col_t(c), lines[r][size_t(c)]);
    worksheet_freeze_panes(data, 1, 0);
    // With no columns there is nothing to filter, and count - 1 would wrap round in the unsigned
    // column type. The last row is inclusive: heading row 0 plus lines.size() data rows.
    if (count > 0)
      check_sheet_write(worksheet_autofilter(data, 0, 0, lxw_row_t(lines.size()), lxw_col_t(count - 1)));
    worksheet_activate(data);

    write_text(instructions, 0, 0, u"%1 Import Template"_s.arg(entity));
    write_text(instructions, 1, 0, u"Use business codes only. Numeric database IDs are forbidden."_s);
    write_text(instructions, 2, 0, u"Dates"_s);
    write_text(instructions, 2, 1, u"YYYY-MM-DD"_s);
    write_text(instructions, 3, 0, u"Commit mode"_s);
    write_text(instructions, 3, 1, commit_mode);
    const QStringList titles{u"Column"_s, u"Required"_s, u"Example"_s, u"Validation notes"_s};
    for (int c = 0; c < titles.size(); ++c) write_text(instructions, 5, lxw_col_t(c), titles[c]);
    for (int c = 0; c < count; ++c) {
      const ImportColumn &column = columns[size_t(c)];
      // Rows count from 0: the titles stand in row 5, so the column descriptions start in row 6.
      const lxw_row_t row = lxw_row_t(6 + c);
      write_text(instructions, row, 0, column.name);
      write_text(instructions, row, 1, column.required ? u"Required"_s : u"Optional"_s);
      write_value(instructions, row, 2, column.example);
      write_text(instructions, row, 3, column.notes);
    }
    const double widths[] = {34, 16, 28, 70};
    for (int c = 0; c < 4; ++c)
      check_sheet_write(worksheet_set_column(instructions, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr));
  });
  return int(columns.size());
}

Json SpreadsheetImportService::read_preview(const QString &path) {
  Json rows = Json::array();
  // The file's ending alone decides, in either case of letters; whatever does not end in ".csv"
  // goes to the workbook reader.
  if (path.endsWith(u".csv", Qt::CaseInsensitive)) {
    QFile file(path);
    if (!file.exists()) throw ValidationError(u"The file %1 does not exist."_s.arg(path));
    if (!file.open(QIODevice::ReadOnly))
      throw ValidationError(u"The file %1 cannot be opened: %2"_s.arg(path, file.errorString()));
    const std::vector<QStringList> records = csv_reader::parse(file.readAll(), QFileInfo(path).fileName());
    std::optional<RecordLayout> layout;
    for (const QStringList &record : records) {
      if (record.isEmpty()) continue;  // blank line
      // The first line that is not blank becomes the heading; each later one becomes a record.
      if (!layout) {
        std::vector<std::string> headings;
        for (const QString &heading : record) headings.push_back(utf8(heading));
        layout.emplace(headings);
        // The whole file is in hand: refuse before making any record.
        const auto data_lines =
            size_t(std::count_if(&record + 1, records.data() + records.size(),
                                 [](const QStringList &line) { return !line.isEmpty(); }));
        // Dividing the limit instead of multiplying lines by keys avoids overflow, and qMax keeps
        // the divisor from being 0.
        if (data_lines > MAX_PREVIEW_CELLS / qMax<size_t>(1, layout->keys.size()))
          throw xlsx_reader::too_large();
        continue;
      }
      // CSV values stay texts. A line shorter than the heading is filled up with nulls, and fields
      // beyond the last heading are dropped.
      rows.push_back(layout->record(
          [&](size_t i) { return i < size_t(record.size()) ? Json(utf8(record[qsizetype(i)])) : Json(); }));
    }
    return rows;
  }

  std::optional<RecordLayout> layout;
  bool have_heading_row = false;
  xlsx_reader::read_sheet(path, [&](qint64 row_number, std::vector<Json> &cells) {
    if (!have_heading_row) {
      // Set before the checks below, so the first row delivered is judged as the heading and no
      // later row can take its place.
      have_heading_row = true;
      if (row_number != 1) cells.clear();  // the sheet starts below row 1: row 1 is empty
      bool any = false;
      std::vector<std::string> headings;
      for (const Json &cell : cells) {
        // Leading byte order marks go first, since trimmed() does not treat U+FEFF as a blank and
        // would stop in front of it.
        QString heading = cell_text(cell);
        while (heading.startsWith(QChar(0xFEFF))) heading.remove(0, 1);
        heading = heading.trimmed();
        any = any || !heading.isEmpty();
        // Blank headings are kept as well, because the position in this list is the column number.
        // Several of them share the one key "".
        headings.push_back(utf8(heading));
      }
      if (!any) throw ValidationError(u"The spreadsheet does not contain column headings."_s);
      layout.emplace(headings);
      return;
    }
    // Any cell counts, also one beyond the last heading, so row numbers follow the sheet's own rows.
    const bool has_content = std::any_of(cells.begin(), cells.end(), [](const Json &cell) {
      return !cell.is_null() && !(cell.is_string() && cell.get_ref<const std::string &>().empty());
    });
    if (!has_content) return;
    // Moving out of `cells` works because each key has a column of its own, so no cell is read
    // twice.
    rows.push_back(layout->record([&](size_t i) { return i < cells.size() ? std::move(cells[i]) : Json(); }));
  });
  if (!have_heading_row) throw ValidationError(u"The spreadsheet does not contain a header row."_s);
  return rows;
}

Json SpreadsheetImportService::reject_numeric_ids(const Json &rows) {
  Json entries = Json::array();
  if (!rows.is_array()) return entries;
  // Raised before use, so the first record reports row 2. It also counts entries that are not
  // objects, which keeps later numbers in step with write_error_workbook().
  qint64 number = 1;
  for (const Json &row : rows) {
    ++number;
    if (!row.is_object()) continue;
    Json errors = Json::array();
    for (const auto &[key, value] : row.items()) {
      const QString name = text_of_utf8(key);
      const QString lower = name.toLower();
      // Judges the key and ignores the value: "ID" and "Product_Id" are refused, "paid" and "grid"
      // are not.
      if (lower == u"id" || lower.endsWith(u"_id"))
        errors.push_back(utf8(u"Numeric ID column is forbidden: %1"_s.arg(name)));
    }
    // Uses the "row" and "errors" members that write_error_workbook() reads back.
    if (!errors.empty()) entries.push_back(Json{{"row", number}, {"errors", std::move(errors)}});
  }
  return entries;
}

namespace {

// The row number an entry names, or 0 when it names none.
qint64 entry_row(const Json &entry) {
  if (!has_member(entry, "row")) return 0;
  const Json &row = entry["row"];
  if (row.is_number_integer()) return json_whole<qint64>(row).value_or(0);
  if (row.is_number_float()) {
    const double value = row.get<double>();
    // 3.0 names row 3, while 3.5 names none.
    return value == std::floor(value) ? whole_of<qint64>(value).value_or(0) : 0;
  }
  // toLongLong() gives 0 for text that is not a number, which here means no row.
  if (row.is_string()) return text_of_utf8(row.get<std::string>()).trimmed().toLongLong();
  return 0;
}

QString entry_text(const Json &entry) {
  const Json &errors = contract_member(entry, "errors");
  // A non-empty "errors" list is used alone. Otherwise the text comes from "problem" and
  // "how_to_fix": "Code missing." and "Enter one." give "Code missing. How to fix: Enter one."
  if (errors.is_array() && !errors.empty()) {
    QStringList texts;
    for (const Json &error : errors) texts.append(SpreadsheetImportService::cell_text(error));
    return texts.join(u"; "_s);
  }
  QStringList parts;
  const QString problem = SpreadsheetImportService::cell_text(contract_member(entry, "problem"));
  const QString how_to_fix = SpreadsheetImportService::cell_text(contract_member(entry, "how_to_fix"));
  if (!problem.isEmpty()) parts.append(problem);
  if (!how_to_fix.isEmpty()) parts.append(u"How to fix: %1"_s.arg(how_to_fix));
  return parts.join(u' ');
}

}  // namespace

void SpreadsheetImportService::write_error_workbook(const QString &path, const Json &rows,
                                                    const Json &errors) {
  // The first row alone decides the columns. Records from read_preview() share the same keys; a
  // key that appears only in a later row would not be written.
  std::vector<std::string> names;
  if (rows.is_array() && !rows.empty() && rows.front().is_object())
    for (const auto &[key, value] : rows.front().items()) names.push_back(key);

  // Texts by row number, gathered once so a large file is not scanned per row.
  QHash<qint64, QStringList> texts;
  if (errors.is_array()) {
    for (const Json &entry : errors) {
      const qint64 row = entry_row(entry);
      const QString text = entry_text(entry);
      // Entries without a usable row number or text are left out. Several entries for one row add
      // up and are joined in its last column.
      if (row > 0 && !text.isEmpty()) texts[row].append(text);
    }
  }

  save_workbook(path, [&](lxw_workbook *book) {
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Import Errors");
    // Column 0 holds the row number and the names follow from 1, so three names put the errors in
    // column 4.
    const lxw_col_t last = lxw_col_t(names.size() + 1);
    write_text(sheet, 0, 0, u"Source Row"_s);
    for (size_t c = 0; c < names.size(); ++c) write_value(sheet, 0, lxw_col_t(c + 1), Json(names[c]));
    write_text(sheet, 0, last, u"Validation Errors"_s);
    // Leaves the callback only: the workbook is still saved, with its heading row.
    if (!rows.is_array()) return;
    qint64 number = 1;
    for (const Json &row : rows) {
      ++number;
      // Sheet rows count from 0, so record number 2 lands at index 1, straight below the heading,
      // and the printed number matches the row it stands in.
      const lxw_row_t at = lxw_row_t(number - 1);
      write_value(sheet, at, 0, Json(number));
      for (size_t c = 0; c < names.size(); ++c)
        if (row.is_object() && row.contains(names[c]))
          write_value(sheet, at, lxw_col_t(c + 1), row[names[c]]);
      // Rows without errors are written too. value() gives them an empty list without adding to
      // the hash, and the resulting empty text leaves the cell blank.
      write_text(sheet, at, last, texts.value(number).join(u"; "_s));
    }
  });
}
