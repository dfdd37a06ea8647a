#pragma once
// What the cups-pdf test queue printed: its output files, and where the ink lies on a page, so a
// test can compare a printed page with the PDF it was printed from.
#include <pwd.h>
#include <unistd.h>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace printed_pages {

// cups-pdf writes to "PDF" in the home folder of the job's owner (its passwd entry, not $HOME).
inline QString cups_pdf_output_dir() {
  const passwd *pw = ::getpwuid(::geteuid());
  return pw ? QDir(QString::fromLocal8Bit(pw->pw_dir)).filePath(QStringLiteral("PDF")) : QString();
}

// The queue's output of the job whose document name holds `stem`; empty until it is written.
inline QString find_cups_output(const QString &stem) {
  const QFileInfoList files =
      QDir(cups_pdf_output_dir()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
  for (const QFileInfo &f : files)
    if (f.fileName().contains(stem) && f.size() > 0) return f.filePath();
  return {};
}

inline int page_count(const QString &path) {
  QPdfDocument doc;
  return doc.load(path) == QPdfDocument::Error::None ? doc.pageCount() : -1;
}

inline QSizeF page_points(const QString &path, int page = 0) {
  QPdfDocument doc;
  if (doc.load(path) != QPdfDocument::Error::None || doc.pageCount() <= page) return {};
  return doc.pagePointSize(page);
}

// The box round everything that is not white on `page`, in points from the page's top-left corner.
inline QRectF ink_box(const QString &path, int page = 0) {
  QPdfDocument doc;
  if (doc.load(path) != QPdfDocument::Error::None || doc.pageCount() <= page) return {};
  const QSizeF points = doc.pagePointSize(page);
  constexpr double kPixelsPerPoint = 2.0;
  // Pages render on a transparent ground: laid on white paper first.
  const QImage rendered = doc.render(page, (points * kPixelsPerPoint).toSize());
  QImage image(rendered.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.drawImage(0, 0, rendered);
  }
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(row[x]) > 200) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return QRectF(left / kPixelsPerPoint, top / kPixelsPerPoint, (right - left + 1) / kPixelsPerPoint,
                (bottom - top + 1) / kPixelsPerPoint);
}

// Two ink boxes within `slack` points of each other on every side (a printed raster against its
// vector original).
inline bool same_box(const QRectF &a, const QRectF &b, double slack = 2.0) {
  return qAbs(a.left() - b.left()) < slack && qAbs(a.top() - b.top()) < slack &&
         qAbs(a.width() - b.width()) < slack && qAbs(a.height() - b.height()) < slack;
}

// "x, y, w x h" of a box, for failure messages.
inline QString box_text(const QRectF &r) {
  return QStringLiteral("%1, %2, %3 x %4 pt")
      .arg(r.x(), 0, 'f', 1)
      .arg(r.y(), 0, 'f', 1)
      .arg(r.width(), 0, 'f', 1)
      .arg(r.height(), 0, 'f', 1);
}

}  // namespace printed_pages
