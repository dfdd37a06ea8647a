/*
 * Compares variant combinations, generates the missing ones, and checks and decodes product
 * images. Combinations are matched through set_key(), while an image must pass its size, signature
 * and decoding tests in that order.
 */
#include "ui/pages/catalog/product_rules.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace product_rules {

QString set_key(QStringList references) {
  // Sorting and removing duplicates make the key independent of order: B, A, B and A, B give the
  // same one.
  references.sort();
  references.removeDuplicates();
  return references.join(QChar(0x1f));
}

QList<Combination> new_combinations(const QList<TickedAttribute> &attributes_in, QSet<QString> &known) {
  QList<TickedAttribute> attributes;
  for (const TickedAttribute &a : attributes_in)
    if (!a.isEmpty()) attributes.append(a);
  QList<Combination> out;
  if (attributes.isEmpty()) return out;
  // An odometer over the attributes: the last one turns fastest.
  QList<int> at(attributes.size(), 0);
  while (true) {
    Combination c;
    QStringList names;
    for (int i = 0; i < attributes.size(); ++i) {
      const AttributeValue &v = attributes[i][at[i]];
      names << v.name;
      c.references << v.reference;
    }
    const QString key = set_key(c.references);
    if (!known.contains(key)) {
      c.label = names.join(u" / "_s);
      // The caller's set grows too, so one run cannot yield the same combination twice.
      known.insert(key);
      out.append(c);
    }
    // With two attributes of two values, the positions run 00, 01, 10, 11; then both wrap, i
    // becomes -1 and the loop ends.
    int i = static_cast<int>(attributes.size()) - 1;
    while (i >= 0 && ++at[i] == attributes[i].size()) at[i--] = 0;
    if (i < 0) break;
  }
  return out;
}

std::optional<QString> image_type_of(const QString &file_name) {
  const QString suffix = QFileInfo(file_name).suffix().toLower();
  if (suffix == u"png"_s) return u"image/png"_s;
  if (suffix == u"jpg"_s || suffix == u"jpeg"_s) return u"image/jpeg"_s;
  return std::nullopt;
}

bool image_bytes_acceptable(const QByteArray &bytes, const QString &mime_type) {
  if (bytes.isEmpty() || bytes.size() > MAX_IMAGE_BYTES) return false;
  static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
  static const QByteArray jpeg("\xff\xd8\xff", 3);
  const bool is_png = mime_type == u"image/png"_s;
  if (!is_png && mime_type != u"image/jpeg"_s) return false;
  if (!bytes.startsWith(is_png ? png : jpeg)) return false;
  // A correct signature can precede damaged data, so the whole picture must decode.
  return !read_image(bytes, is_png ? "png" : "jpeg").isNull();
}

QImage read_image(const QByteArray &bytes, const QByteArray &format) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  return reader.read();
}

}  // namespace product_rules
