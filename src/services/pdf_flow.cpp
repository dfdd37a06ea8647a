/*
 * Breaks text into lines, stacks blocks of lines on pages and paints them, as separate steps. Text
 * blocks wrap their text once and keep a closure that paints a range of the lines. layout needs
 * nothing but line counts, heights and margins and returns placements in page order; paint walks
 * these and hands each closure its range. A placement names its block by index, so the block list
 * must stay the same between the two calls.
 */
#include "services/pdf_flow.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace pdf_flow {

namespace {

bool breaks_line(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

QString without_trailing_blanks(const QString &text) {
  // A trailing blank would count in the width that centring measures, so wrapped lines lose it
  // here; blanks at the start stay.
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

// One paragraph (no line breaks in it). Qt lays out a stretch of a few lines at a time; the last
// line of a stretch may end where the stretch was cut, so it is laid out again with the next one.
void wrap_paragraph(const QString &text, const QFont &font, QPaintDevice *device, const QFontMetricsF &fm,
                    double width, double first_width, QStringList &out) {
  // A short paragraph that fits skips QTextLayout. The length is tested first, so a long run is
  // never measured whole. An empty text also leaves here, as one empty line.
  if (text.size() <= 256 && fm.horizontalAdvance(text) <= first_width) {
    out << text;
    return;
  }
  const double average = std::max(1.0, fm.averageCharWidth());
  // About eight lines of characters plus some slack, held between 256 and 8192. A width of 500
  // with characters 5 wide on average gives 8 * 500 / 5 + 64 = 864.
  qsizetype span = std::clamp<qsizetype>(static_cast<qsizetype>(8 * width / average) + 64, 256, 8192);
  const qsizetype n = text.size();
  qsizetype pos = 0;
  bool first = true;
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  while (pos < n) {
    qsizetype length = std::min(span, n - pos);
    // A cut inside a surrogate pair would lay out half a character, so the stretch ends one unit
    // earlier.
    if (pos + length < n && text.at(pos + length - 1).isHighSurrogate()) --length;
    const bool last = pos + length >= n;
    const QString stretch = text.mid(pos, length);
    QTextLayout layout(stretch, font, device);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    std::vector<std::pair<int, int>> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(first && lines.empty() ? first_width : width);
      lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    // A single line cannot be taken, since the cut may be what ended it. pos stays where it is and
    // the next try covers twice the text.
    if (!last && lines.size() <= 1) {
      span *= 2;  // the whole stretch fitted on one line
      continue;
    }
    // Of nine lines in a stretch that was cut, eight are taken and pos moves to the start of the
    // ninth.
    const std::size_t take = last ? lines.size() : lines.size() - 1;
    // Counted with the trailing blanks of the last taken line, so blanks cut from the output are
    // still passed over.
    const qsizetype advance = take ? lines[take - 1].first + lines[take - 1].second : 0;
    if (advance <= 0) {
      // Nothing was laid out: the stretch goes as one line rather than be lost or loop.
      out << without_trailing_blanks(stretch);
      pos += length;
      first = false;
      continue;
    }
    for (std::size_t i = 0; i < take; ++i)
      out << without_trailing_blanks(stretch.mid(lines[i].first, lines[i].second));
    pos += advance;
    first = false;
  }
}

}  // namespace

QStringList wrap_lines(const QString &text, const QFont &font, QPaintDevice *device, double width,
                       double first_width) {
  const QFontMetricsF fm(font, device);
  QStringList out;
  qsizetype start = 0;
  const qsizetype n = text.size();
  // The loop ends once a paragraph reaches the end of the text, so "a" followed by a line break
  // gives two lines, the second empty.
  while (true) {
    qsizetype end = start;
    while (end < n && !breaks_line(text.at(end))) ++end;
    // A negative first_width means none was given. Later paragraphs find lines in `out` and start
    // at the full width.
    const double first = out.isEmpty() && first_width >= 0 ? first_width : width;
    wrap_paragraph(text.mid(start, end - start), font, device, fm, width, first, out);
    if (end >= n) break;
    // CR LF is one break.
    start = end + (text.at(end) == u'\r' && end + 1 < n && text.at(end + 1) == u'\n' ? 2 : 1);
  }
  return out;
}

// y is the next free height on the page and page_start the height where content begins below a
// repeated head. y > page_start therefore means the page already holds something. Testing this
// before turning the page keeps a block that fits nowhere from asking for new pages forever. A
// head must be -1 or a valid index into `blocks`.
std::vector<Placement> layout(const std::vector<Block> &blocks, double body) {
  std::vector<Placement> out;
  out.reserve(blocks.size());
  int page = 0;
  double y = 0, page_start = 0;
  const auto new_page = [&](const Block &b) {
    ++page;
    y = 0;
    if (b.head >= 0) {
      const Block &head = blocks[static_cast<std::size_t>(b.head)];
      const double h = head.height(head.lines);
      out.push_back({page, static_cast<std::size_t>(b.head), 0, head.lines, 0, h});
      y = h;
    }
    page_start = y;
  };
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block &b = blocks[i];
    if (b.lines <= 0) continue;
    // With nothing placed yet the first page is still empty, and a break would leave it blank.
    if (b.break_before && !out.empty()) new_page(b);
    if (y > page_start) y += b.margin_top;
    int from = 0;
    while (from < b.lines) {
      const int left = b.lines - from;
      const double need = b.height(left);
      if (y + need <= body) {
        out.push_back({page, i, from, left, y, need});
        y += need + b.margin_bottom;
        break;
      }
      const double head_h = b.head >= 0 ? blocks[static_cast<std::size_t>(b.head)].height(
                                              blocks[static_cast<std::size_t>(b.head)].lines)
                                        : 0;
      // A kept block moves only while it is whole and would fit below its head on a fresh page.
      // With a body of 700 and a head of 20, a block of 690 is split like the others.
      if (b.keep && from == 0 && y > page_start && need <= body - head_h) {
        new_page(b);
        continue;
      }
      int fit =
          b.line_height > 0 ? static_cast<int>(std::floor((body - y - 2 * b.pad) / b.line_height)) : left;
      if (fit < 1) {
        if (y > page_start) {
          new_page(b);
          continue;
        }
        fit = 1;  // a line taller than the page still goes somewhere
      }
      fit = std::min(fit, left);
      out.push_back({page, i, from, fit, y, b.height(fit)});
      from += fit;
      y += b.height(fit);
      if (from < b.lines) new_page(b);
    }
  }
  return out;
}

Block paragraph(const QString &text, const QFont &font, QPaintDevice *device, double width,
                Qt::Alignment align, const QColor &color) {
  const QFontMetricsF fm(font, device);
  Block b;
  auto lines = std::make_shared<QStringList>(wrap_lines(text, font, device, width));
  b.lines = static_cast<int>(lines->size());
  b.line_height = fm.lineSpacing();
  const double ascent = fm.ascent(), step = fm.lineSpacing();
  // Captured by value, so the block can be painted after the arguments are gone; copies of the
  // block share one list of lines.
  b.paint = [lines, font, align, color, ascent, step, width](QPainter &painter, double y, int from, int count,
                                                             double) {
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font, painter.device());
    for (int k = 0; k < count; ++k) {
      const QString &t = lines->at(from + k);
      double x = 0;
      if (align & Qt::AlignHCenter) x = (width - metrics.horizontalAdvance(t)) / 2;
      painter.drawText(QPointF(x, y + k * step + ascent), t);
    }
  };
  return b;
}

Block labelled(const QString &label, const QString &value, const QFont &font, QPaintDevice *device,
               double width) {
  QFont bold = font;
  bold.setBold(true);
  const QFontMetricsF fm(font, device), bold_fm(bold, device);
  const double indent = bold_fm.horizontalAdvance(label);
  // A label taking most of the line puts the value under it.
  const bool beside = indent < width / 2;
  // A label 120 wide in a width of 400 leaves 280 for the first line of the value; the following
  // lines start at the left edge and get all 400.
  auto lines =
      std::make_shared<QStringList>(wrap_lines(value, font, device, width, beside ? width - indent : width));
  if (!beside) lines->prepend(QString());
  Block b;
  b.lines = static_cast<int>(lines->size());
  b.line_height = fm.lineSpacing();
  const double ascent = fm.ascent(), step = fm.lineSpacing();
  b.paint = [lines, font, bold, label, indent, beside, ascent, step](QPainter &painter, double y, int from,
                                                                     int count, double) {
    painter.setPen(Qt::black);
    for (int k = 0; k < count; ++k) {
      const int at = from + k;
      const double baseline = y + k * step + ascent;
      double x = 0;
      if (at == 0) {
        painter.setFont(bold);
        painter.drawText(QPointF(0, baseline), label);
        x = beside ? indent : 0;
      }
      painter.setFont(font);
      painter.drawText(QPointF(at == 0 ? x : 0, baseline), lines->at(at));
    }
  };
  return b;
}

Block image(const QImage &picture, const QSizeF &box, double width) {
  const QSizeF fitted = QSizeF(picture.size()).scaled(box, Qt::KeepAspectRatio);
  Block b;
  // As a single line the image is never split. A picture of 400 by 200 in a box of 100 by 100
  // becomes 100 by 50.
  b.lines = 1;
  b.line_height = fitted.height();
  b.paint = [picture, fitted, width](QPainter &painter, double y, int, int, double) {
    painter.drawImage(QRectF(QPointF((width - fitted.width()) / 2, y), fitted), picture);
  };
  return b;
}

void paint(QPainter &painter, const std::vector<Block> &blocks, const std::vector<Placement> &placements,
           const std::function<void()> &new_page, const std::function<void(int page)> &end_page) {
  int page = 0;
  for (const Placement &p : placements) {
    // Relies on placements in page order. end_page runs before new_page so that what it draws
    // lands on the page being closed.
    while (p.page > page) {
      if (end_page) end_page(page);
      new_page();
      ++page;
    }
    const Block &b = blocks[p.block];
    if (b.paint) b.paint(painter, p.y, p.from, p.count, p.height);
  }
  // Closes the last page, or page 0 when there are no placements.
  if (end_page) end_page(page);
}

double extent(const std::vector<Placement> &placements) {
  double bottom = 0;
  for (const Placement &p : placements) bottom = std::max(bottom, p.y + p.height);
  return bottom;
}

void end_a4_page(QPainter &painter, std::vector<QRectF> &grid_cells, const QPen &grid,
                 const QFont &footer_font, const QString &left_text, double left, double right,
                 double baseline, int page) {
  if (!grid_cells.empty()) {
    painter.setPen(grid);
    painter.setBrush(Qt::NoBrush);
    painter.drawRects(grid_cells.data(), static_cast<int>(grid_cells.size()));
    grid_cells.clear();
  }
  painter.save();
  // The grid above follows the painter's current transform; the footer is placed without one, and
  // restore brings the caller's state back.
  painter.resetTransform();
  painter.setFont(footer_font);
  painter.setPen(Qt::black);
  painter.drawText(QPointF(left, baseline), left_text);
  const QString label = QStringLiteral("Page %1").arg(page + 1);
  const double w = QFontMetricsF(footer_font, painter.device()).horizontalAdvance(label);
  painter.drawText(QPointF(right - w, baseline), label);
  painter.restore();
}

}  // namespace pdf_flow
