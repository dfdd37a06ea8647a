#pragma once
// Text a worksheet cell can hold.
#include <QString>
#include <string>

// Without the characters XML 1.0 cannot carry (NUL and the other C0 controls but tab, line feed and
// carriage return, U+FFFE, U+FFFF), cut to the 32,767 characters a cell holds, never inside a
// surrogate pair (a character outside the BMP counts as one, as the workbook writer counts).
std::string sheet_cell_text(const QString &text);
