#pragma once
// Import files for every spreadsheet import: the XLSX template of an entity's column contract, the
// reader of a user's CSV or XLSX file into row records, the numeric-id check and the error workbook.
// Stateless; every operation opens, writes or reads its file and closes it before returning. Failures
// are ValidationError with a sentence for the user.
//
// Row records are Json objects (heading -> value, in the file's column order). Rows are numbered from
// 2: the n-th record is row n + 1, rows skipped as empty are not counted.
// `ImportContract` and `ImportDetailRow` are Json records as the server sends them.
#include "core/json.h"

#include <QString>

#include <vector>

using ImportContract = Json;
using ImportDetailRow = Json;

// One column of a template, after the contract's list or mapping form is resolved.
struct ImportColumn {
  QString name;
  bool required = false;
  Json example = "";
  QString notes;
};

class SpreadsheetImportService {
 public:
  SpreadsheetImportService() = delete;

  // Writes the "Data" and "Instructions" workbook; creates missing folders. Returns the column count.
  static int write_template(const QString &path, const QString &entity, const ImportContract &contract);
  // Row records of a CSV (by suffix, any case) or XLSX file.
  static Json read_preview(const QString &path);
  // One entry (`row`, `errors`) per record that carries an id column ("id" or "..._id", any case).
  static Json reject_numeric_ids(const Json &rows);
  // Every source row beside the error text the entries give it; replaces an existing file.
  static void write_error_workbook(const QString &path, const Json &rows, const Json &errors);

  // The template's columns: the list form as given, else the mapping form (columns mapping, or the
  // top-level required/optional/example when `columns` is absent or empty).
  static std::vector<ImportColumn> template_columns(const ImportContract &contract);
  // The Data sheet lines under the headings: the example rows (mapping form only), else one line of
  // the columns' examples.
  static std::vector<std::vector<Json>> template_lines(const ImportContract &contract,
                                                       const std::vector<ImportColumn> &columns);
  // A cell value as plain text: text unchanged, numbers in decimal, null as empty text.
  static QString cell_text(const Json &value);
};
