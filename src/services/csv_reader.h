#pragma once
// A strict CSV reader: UTF-8 only (a leading byte-order mark is skipped), comma-separated, fields
// optionally in double quotes with "" for a quote and line breaks allowed inside quotes.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace csv_reader {

// Every record of the data, blank lines included (as empty lists). `source` names the file in messages.
// Throws ValidationError when the data is not UTF-8 or a quoted field never closes.
std::vector<QStringList> parse(const QByteArray &data, const QString &source);

// Offset of the first byte that breaks UTF-8 (overlong forms, surrogates and values past U+10FFFF
// included), or -1 when the data is valid.
qsizetype first_invalid_utf8(const QByteArray &data);

}  // namespace csv_reader
