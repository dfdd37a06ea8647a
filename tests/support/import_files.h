#pragma once
// Product import files for the import tests and the bench: `rows` lines under the headings
// code,name,category_code,sales_price, with chosen lines made bad in four ways (a missing name, an
// unknown category, a price that is no number, a code repeated from the line before).
#include <QByteArray>
#include <QFile>
#include <QString>

#include <set>

namespace test_support {

// The data lines (1-based) that `product_csv` makes bad: `count` of them, spread over the file.
inline std::set<int> bad_product_lines(int rows, int count) {
  std::set<int> lines;
  for (int i = 0; i < count; ++i)
    lines.insert(2 + static_cast<int>(static_cast<long long>(i) * (rows - 2) / count));
  return lines;
}

// Writes the file; `prefix` keeps the codes of one test apart from another's. Returns false when it
// cannot be written.
inline bool write_product_csv(const QString &path, int rows, const std::set<int> &bad,
                              const QByteArray &prefix = "IMP") {
  QByteArray text = "code,name,category_code,sales_price\r\n";
  text.reserve(rows * 48);
  int kind = 0;
  for (int line = 1; line <= rows; ++line) {
    QByteArray code = prefix + '-' + QByteArray::number(line).rightJustified(5, '0');
    QByteArray name = "Product " + QByteArray::number(line);
    QByteArray category = "GROC";
    QByteArray price = QByteArray::number(100 + line % 900) + ".50";
    if (bad.count(line)) {
      switch (kind++ % 4) {
        case 0:
          name.clear();
          break;
        case 1:
          category = "NO-SUCH";
          break;
        case 2:
          price = "twelve";
          break;
        default:
          code = prefix + '-' + QByteArray::number(line - 1).rightJustified(5, '0');
      }
    }
    text += code + ',' + name + ',' + category + ',' + price + "\r\n";
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  return file.write(text) == text.size();
}

}  // namespace test_support
