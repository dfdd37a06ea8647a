/*
 * Joins attributes with their values into flat text rows and saves them as a workbook or as CSV.
 * rows() groups the values by the attribute code that _attribute_identity finds and then walks the
 * attributes; write() picks the format by the file suffix. Both formats take their columns from
 * ATTRIBUTE_VALUE_EXPORT_COLUMNS, so a key set in rows() must also stand in that list to be
 * exported.
 */
#include "services/attribute_export.h"

#include "core/text_repair.h"
#include "core/validation_error.h"
#include "services/list_helpers.h"
#include "services/sheet_text.h"

#include <xlsxwriter.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace attribute_export {

namespace {

// A missing key, a null or a record that is not an object gives empty text, so callers need no
// checks of their own.
QString attribute_text_of(const Json &record, const char *key) {
  if (!record.is_object()) return QString();
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return QString();
  return display_text(*it);
}

void check_attribute_write(lxw_error error, const QString &path) {
  if (error != LXW_NO_ERROR)
    throw ValidationError(u"Unable to write %1: %2"_s.arg(path, QString::fromUtf8(lxw_strerror(error))));
}

void write_xlsx(const QString &path, const Json &rows) {
  // The library writes to a path of its own; the finished workbook then replaces the target whole.
  QTemporaryDir work;
  if (!work.isValid()) throw ValidationError(u"Unable to write %1: no temporary folder."_s.arg(path));
  const QString scratch = work.filePath(u"export.xlsx"_s);
  lxw_workbook *book = workbook_new(QFile::encodeName(scratch).constData());
  if (!book) throw ValidationError(u"Unable to write %1."_s.arg(path));
  // The first failure sticks here: the loops below stop writing cells, but the workbook is still
  // closed before anything is thrown.
  lxw_error error = LXW_NO_ERROR;
  {
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Attributes and Values");
    lxw_format *header = workbook_add_format(book);
    format_set_bold(header);
    format_set_font_color(header, LXW_COLOR_WHITE);
    format_set_pattern(header, LXW_PATTERN_SOLID);
    format_set_bg_color(header, 0x1F4E78);
    const QStringList &keys = ATTRIBUTE_VALUE_EXPORT_COLUMNS();
    for (int c = 0; c < keys.size() && !error; ++c)
      error =
          worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), keys[c].toStdString().c_str(), header);
    lxw_row_t r = 1;
    for (const Json &row : rows) {
      for (int c = 0; c < keys.size() && !error; ++c) {
        const QString value = attribute_text_of(row, keys[c].toStdString().c_str());
        // An empty value writes no cell at all.
        if (!value.isEmpty())
          error = worksheet_write_string(sheet, r, static_cast<lxw_col_t>(c), sheet_cell_text(value).c_str(),
                                         nullptr);
      }
      ++r;
    }
    worksheet_freeze_panes(sheet, 1, 0);
    // `r` is one past the last row written: with three rows it is 4 and the filter covers rows 0
    // to 3; with none it covers the header alone.
    if (!error) error = worksheet_autofilter(sheet, 0, 0, r - 1, static_cast<lxw_col_t>(keys.size() - 1));
    for (int c = 0; c < keys.size(); ++c)
      worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), 20, nullptr);
  }
  // workbook_close also frees the workbook, so it runs even after a failed cell; the cell error is
  // then reported ahead of the closing one.
  const lxw_error closed = workbook_close(book);
  check_attribute_write(error, path);
  check_attribute_write(closed, path);
  QFile built(scratch);
  if (!built.open(QIODevice::ReadOnly)) throw ValidationError(u"Unable to write %1."_s.arg(path));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(built.readAll()) < 0 || !file.commit())
    throw ValidationError(u"Unable to write %1: %2"_s.arg(path, file.errorString()));
}

}  // namespace

const QStringList &ATTRIBUTE_VALUE_EXPORT_COLUMNS() {
  static const QStringList keys = {u"attribute_code"_s,   u"attribute_name"_s, u"attribute_value_code"_s,
                                   u"attribute_value"_s,  u"display_type"_s,   u"display_order"_s,
                                   u"attribute_status"_s, u"value_status"_s};
  return keys;
}

std::pair<QString, QString> _attribute_identity(const Json &value) {
  QString code = attribute_text_of(value, "attribute_code").trimmed();
  QString name = attribute_text_of(value, "attribute_name").trimmed();
  const QString shown = attribute_text_of(value, "attribute").trimmed();
  // "C01 — Colour" gives the code "C01" and the name "Colour". Each part fills only its own gap,
  // and text without a dash is taken as the code, which leaves a missing name empty.
  if (!shown.isEmpty() && (code.isEmpty() || name.isEmpty())) {
    const qsizetype dash = shown.indexOf(QChar(0x2014));
    const QString first = (dash < 0 ? shown : shown.left(dash)).trimmed();
    const QString second = dash < 0 ? QString() : shown.mid(dash + 1).trimmed();
    if (code.isEmpty()) code = first;
    if (name.isEmpty()) name = second;
  }
  return {code, name};
}

Json rows(const Json &attributes, const Json &values) {
  QHash<QString, QList<const Json *>> groups;
  // The groups hold pointers into `values`, which must stay unchanged until the rows are built.
  // Folding the case puts "Red" and "RED" in one group; a value whose code matches no attribute
  // appears in no row.
  for (const Json &value : values) groups[_attribute_identity(value).first.toCaseFolded()].append(&value);
  Json out = Json::array();
  auto text = [](const Json &record, const char *key) {
    return attribute_text_of(record, key).toStdString();
  };
  for (const Json &attribute : attributes) {
    const auto found = groups.constFind(attribute_text_of(attribute, "code").toCaseFolded());
    // A null `value` stands for an attribute without values: its value columns become empty
    // strings, so each row still has all eight keys.
    const auto row = [&](const Json *value) {
      Json r = Json::object();
      r["attribute_code"] = text(attribute, "code");
      r["attribute_name"] = text(attribute, "name");
      r["attribute_value_code"] = value ? text(*value, "code") : std::string();
      r["attribute_value"] = value ? text(*value, "name") : std::string();
      r["display_type"] = text(attribute, "input_type");
      r["display_order"] = value ? text(*value, "display_order") : std::string();
      r["attribute_status"] = text(attribute, "status");
      r["value_status"] = value ? text(*value, "status") : std::string();
      return r;
    };
    if (found == groups.constEnd() || found->isEmpty()) {
      out.push_back(row(nullptr));
      continue;
    }
    for (const Json *value : *found) out.push_back(row(value));
  }
  return out;
}

int write(const QString &path, const Json &rows) {
  if (QFileInfo(path).suffix().compare(u"xlsx"_s, Qt::CaseInsensitive) == 0) {
    write_xlsx(path, rows);
    return static_cast<int>(rows.size());
  }
  // Each key serves as its own column heading, as in the workbook.
  ColumnPairs columns;
  for (const QString &key : ATTRIBUTE_VALUE_EXPORT_COLUMNS()) columns.emplace_back(key, key);
  return export_records_csv(rows, columns, path);
}

}  // namespace attribute_export
