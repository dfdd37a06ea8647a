/*
 * Filters and cuts text in one pass over its UTF-16 units, then converts the result to UTF-8.
 */
#include "services/sheet_text.h"

std::string sheet_cell_text(const QString &text) {
  constexpr qsizetype kMaxChars = 32767;
  QString clean;
  clean.reserve(std::min<qsizetype>(text.size(), 2 * kMaxChars));
  qsizetype chars = 0;
  for (qsizetype i = 0; i < text.size() && chars < kMaxChars; ++i) {
    const QChar ch = text.at(i);
    const char16_t u = ch.unicode();
    // A dropped character does not count towards the limit.
    if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF) continue;
    if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      clean.append(ch);
      clean.append(text.at(++i));
    } else {
      clean.append(ch);
    }
    ++chars;
  }
  return clean.toStdString();
}
