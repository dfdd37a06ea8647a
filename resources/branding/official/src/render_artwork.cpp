// Renders the SVG sources of this folder into the artwork files beside it.
//   g++ -std=c++20 -fPIC render_artwork.cpp $(pkg-config --cflags --libs Qt6Svg Qt6Gui) -o
//   /tmp/render_artwork QT_QPA_PLATFORM=offscreen /tmp/render_artwork <this folder>
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// The width sets the size and the height follows from the drawing's own proportions: a 200 by 100
// drawing at width 1040 becomes 1040 by 520. The 100000 is only a bound, high enough to leave the
// width as the limit.
QImage render(const QString &svg, int width) {
  QSvgRenderer renderer(svg);
  const QSize size = renderer.defaultSize().scaled(width, 100000, Qt::KeepAspectRatio);
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels; without the fill, tight could take the empty parts for
  // visible ones.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  renderer.render(&p);
  return img;
}

// Trims fully transparent rows and columns, keeping `margin` pixels.
QImage tight(const QImage &img, int margin) {
  // The bounds start inside out, so the first visible pixel sets all four, and right stays -1 when
  // there is none.
  int left = img.width(), right = -1, top = img.height(), bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) > 0) {
        left = qMin(left, x), right = qMax(right, x), top = qMin(top, y), bottom = qMax(bottom, y);
      }
  if (right < 0) return img;
  // Visible columns 10 to 19 with a margin of 4 give 6 to 23, cut at the image's edges below.
  const QRect box =
      QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-margin, -margin, margin, margin);
  return img.copy(box.intersected(img.rect()));
}

// An ICO whose entries are PNG images (read by Windows and by Qt's ico plugin).
bool write_ico(const QString &path, const QList<QImage> &images) {
  // Encoded before the file is written, since a directory entry needs the byte count of its image.
  QList<QByteArray> pngs;
  for (const QImage &img : images) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    pngs << bytes;
  }
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QDataStream out(&f);
  out.setByteOrder(QDataStream::LittleEndian);
  out << quint16(0) << quint16(1) << quint16(images.size());
  // Image data starts after the 6-byte header and a 16-byte entry per image: for six images at 6 +
  // 96 = 102.
  quint32 offset = 6 + 16 * images.size();
  for (int i = 0; i < images.size(); ++i) {
    const int w = images[i].width(), h = images[i].height();
    // A side has one byte here, so 256 is written as 0, which the ICO format reads as 256.
    out << quint8(w >= 256 ? 0 : w) << quint8(h >= 256 ? 0 : h) << quint8(0) << quint8(0) << quint16(1)
        << quint16(32) << quint32(pngs[i].size()) << offset;
    offset += pngs[i].size();
  }
  // Raw, since << on a byte array would write its length first and shift the offsets.
  for (const QByteArray &png : pngs) out.writeRawData(png.constData(), png.size());
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  const QDir src(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
  const QDir out(src.filePath(QStringLiteral("..")));
  tight(render(src.filePath(QStringLiteral("screen_light.svg")), 1040), 4)
      .save(out.filePath(QStringLiteral("Tarvello_transparent_cropped_master.png")));
  tight(render(src.filePath(QStringLiteral("screen_dark.svg")), 1040), 4)
      .save(out.filePath(QStringLiteral("Tarvello_dark_safe_no_white_edges.png")));
  tight(render(src.filePath(QStringLiteral("header.svg")), 480), 0)
      .save(out.filePath(QStringLiteral("Tarvello_transparent_tight.png")));
  QList<QImage> icons;
  for (int size : {16, 24, 32, 48, 64, 256}) icons << render(src.filePath(QStringLiteral("mark.svg")), size);
  return write_ico(out.filePath(QStringLiteral("favicon.ico")), icons) ? 0 : 1;
}
