/*
 * Matches the whole file name against one anchored pattern, so "con.pdf" matches but "CONSOLE.txt"
 * does not: only a dot may follow the device word.
 */
#include "core/device_names.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

bool is_windows_device_name(const QString &file_name) {
  static const QRegularExpression device(
      u"^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|COM[0-9\\x{00B9}\\x{00B2}\\x{00B3}]|LPT[0-9\\x{00B9}\\x{00B2}\\x{00B3}])(\\..*)?$"_s,
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  return device.match(file_name).hasMatch();
}
