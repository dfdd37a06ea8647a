/*
 * Builds the readable text of a sold line in layers: sold_member_text() reads one member, name()
 * and details() combine members, and caption() joins their results. A missing, null or blank
 * member turns into empty text, which the callers leave out.
 */
#include "services/sold_line.h"

#include "core/text_repair.h"

using namespace Qt::StringLiterals;

namespace sold_line {

namespace {

QString sold_member_text(const Json &line, const char *key) {
  if (!line.is_object() || !line.contains(key) || line[key].is_null()) return {};
  return value_text(line[key]).trimmed();
}

}  // namespace

QString name(const Json &line) {
  QString product = sold_member_text(line, "product");
  if (product.isEmpty()) product = sold_member_text(line, "description");
  const QString variant = sold_member_text(line, "variant");
  // A product text that already names its variant is not given it twice: "Shirt Red" with variant
  // "Red" stays "Shirt Red".
  if (variant.isEmpty() || product.contains(variant)) return product;
  return product.isEmpty() ? variant : product + u" / "_s + variant;
}

QStringList details(const Json &line) {
  QStringList out;
  if (const QString batch = sold_member_text(line, "batch_number"); !batch.isEmpty())
    out << u"Batch "_s + batch;
  QStringList serials;
  if (line.is_object() && line.contains("serial_numbers") && line["serial_numbers"].is_array())
    for (const Json &serial : line["serial_numbers"])
      if (const QString text = value_text(serial).trimmed(); !text.isEmpty()) serials << text;
  if (!serials.isEmpty()) out << u"S/N "_s + serials.join(u", "_s);
  return out;
}

QString caption(const Json &line) {
  QStringList parts{name(line)};
  parts << details(line);
  // The name may be empty; dropping it prevents a leading separator.
  parts.removeAll(QString());
  return parts.join(u" · "_s);
}

}  // namespace sold_line
