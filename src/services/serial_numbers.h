#pragma once
// Serial-number lists for serial-tracked products: a padded sequence, the expansion of a range between
// two serials, and the splitting of scanned or pasted text. Every function throws ValidationError with a
// sentence for the user. The numeric part of a serial may be longer than any machine integer.
#include <QString>
#include <QStringList>

namespace serial_service {

// Most serials one generation or one range may make.
inline constexpr int MAX_SERIALS = 10000;

QStringList generate_serials(const QString &prefix, qint64 start, int padding, int quantity,
                             const QString &suffix = {}, const QString &separator = {});
QStringList generate_range(const QString &first_serial, const QString &last_serial);
QStringList parse_serials(const QString &text);

}  // namespace serial_service
