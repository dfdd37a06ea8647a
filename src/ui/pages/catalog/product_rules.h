#pragma once
// The product editor's rules that need no window: the variant combinations to prepare from the
// ticked attribute values, and the check of an image file before it is uploaded.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace product_rules {

struct AttributeValue {
  QString name;
  QString reference;
};
// One attribute's ticked values, in tree order.
using TickedAttribute = QList<AttributeValue>;

struct Combination {
  QString label;           // the value names joined by " / "
  QStringList references;  // one value reference per attribute, in attribute order
};

// The key of a set of value references: the same for the same references in any order.
QString set_key(QStringList references);
// Every combination of one value per attribute, the first attribute outermost and the last changing
// fastest, leaving out those whose set key is in `known`. Attributes without a ticked value are left
// out. Each prepared combination's key is added to `known`.
QList<Combination> new_combinations(const QList<TickedAttribute> &attributes, QSet<QString> &known);

inline constexpr qint64 MAX_IMAGE_BYTES = 5LL * 1024 * 1024;

// The MIME type a file name's extension gives, any case: "image/png" or "image/jpeg"; none otherwise.
std::optional<QString> image_type_of(const QString &file_name);
// True when the bytes are a PNG or JPEG image of the named type: the type's signature, decodable,
// not empty, at most MAX_IMAGE_BYTES.
bool image_bytes_acceptable(const QByteArray &bytes, const QString &mime_type);
// The bytes read as an image of the format ("png", "jpeg"), or of whatever format they are when none
// is given; a null image when they do not read.
QImage read_image(const QByteArray &bytes, const QByteArray &format = {});

}  // namespace product_rules
