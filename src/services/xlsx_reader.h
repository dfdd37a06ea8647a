#pragma once
// A small streamed XLSX reader: values only (shared and inline strings, numbers, booleans, cached
// formula results, dates and times from the cell's number format). The archive is untrusted: entries
// that would unpack past the size caps are refused before and while inflating.
#include "core/json.h"

#include <QString>

#include <functional>
#include <vector>

class ValidationError;

namespace xlsx_reader {

// Caps on what one workbook may unpack to.
inline constexpr qint64 MAX_ENTRY_BYTES = qint64(100) * 1024 * 1024;
inline constexpr qint64 MAX_TOTAL_BYTES = qint64(200) * 1024 * 1024;

// One row of the sheet: its 1-based row number and its cells by column (null where a cell is missing).
using RowHandler = std::function<void(qint64 row_number, std::vector<Json> &cells)>;

// Reads the sheet named "data" (trimmed, any letter case), else the first sheet, row by row in file
// order. Dates travel as ISO text: "yyyy-MM-dd", "HH:mm:ss" or "yyyy-MM-ddTHH:mm:ss".
// Throws ValidationError with a sentence for the user.
void read_sheet(const QString &path, const RowHandler &on_row);

// The refusal of a workbook past the caps.
ValidationError too_large();

}  // namespace xlsx_reader
