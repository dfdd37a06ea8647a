/*
 * Checks bytes for valid UTF-8, then splits the decoded text into records in one pass. parse()
 * moves between a quoted and an unquoted state; end_field and end_record are the places that hand
 * over finished text, and they reset the flags that tell an empty field from a blank line.
 */
#include "services/csv_reader.h"

#include "core/validation_error.h"

using namespace Qt::StringLiterals;

namespace csv_reader {

qsizetype first_invalid_utf8(const QByteArray &data) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
  const qsizetype size = data.size();
  qsizetype i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    int length = 0;
    // Allowed range of the second byte; some lead bytes narrow it, while later bytes keep to 80 to
    // BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return i;
    }
    // A sequence cut off by the end of the data is reported at its lead byte.
    if (i + length > size) return i;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return i;
    for (int k = 2; k < length; ++k)
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return i;
    i += length;
  }
  return -1;
}

std::vector<QStringList> parse(const QByteArray &data, const QString &source) {
  // Checked before decoding, since fromUtf8 would quietly put replacement characters in place of
  // bad bytes.
  const qsizetype bad = first_invalid_utf8(data);
  if (bad >= 0)
    throw ValidationError(
        u"The file %1 is not UTF-8 text (invalid byte at position %2)."_s.arg(source).arg(bad));
  QString text = QString::fromUtf8(data);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

  std::vector<QStringList> records;
  QStringList record;
  QString field;
  bool touched = false;      // the current field has seen a character or a quote
  bool open_record = false;  // the current line has a field (a blank line has none)
  bool quoted = false;
  int line = 1;
  int quote_line = 0;
  const qsizetype n = text.size();
  auto end_field = [&] {
    record.append(field);
    field.clear();
    touched = false;
  };
  auto end_record = [&] {
    // A line "a," still has an empty field pending and gives two fields; a blank line gives an
    // empty list.
    if (open_record) end_field();
    records.push_back(std::move(record));
    record = QStringList();
    open_record = false;
  };
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < n && text[i + 1] == u'"') {
          field.append(u'"');
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == u'\n') ++line;
        field.append(c);
      }
      continue;
    }
    if (c == u',') {
      end_field();
      open_record = true;
    } else if (c == u'\r' || c == u'\n') {
      // CR LF is one line end; a lone CR or a lone LF is one too.
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      end_record();
      ++line;
    } else {
      if (c == u'"' && !touched) {
        quoted = true;
        quote_line = line;
      } else {
        field.append(c);  // a quote inside an unquoted field is kept as written
      }
      touched = true;
      open_record = true;
    }
  }
  if (quoted)
    throw ValidationError(
        u"The file %1 has a quoted field that is never closed (line %2)."_s.arg(source).arg(quote_line));
  // Closes a last line that has no line break; after a final line break there is nothing left to
  // add.
  if (open_record) end_record();
  return records;
}

}  // namespace csv_reader
