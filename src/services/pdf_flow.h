#pragma once
// Text painted straight onto PDF pages: lines broken to a width, and a run of blocks (paragraphs,
// table rows, images) placed on pages of one body height, a block of lines going on over the next
// page when it does not fit. Qt's text layout costs grow faster than the text on long runs, so
// nothing here hands it more than a short stretch at a time.
#include <QColor>
#include <QFont>
#include <QPen>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QImage;
class QPaintDevice;
class QPainter;

namespace pdf_flow {

// `text` broken into lines no wider than `width` device pixels in `font`: at line breaks, between
// words, and inside a word too long for a line. The first line may be given a width of its own.
// An empty text is one empty line.
QStringList wrap_lines(const QString &text, const QFont &font, QPaintDevice *device, double width,
                       double first_width = -1);

struct Block {
  int lines = 1;
  double line_height = 0;
  double margin_top = 0;     // above the block, dropped at the top of a page
  double margin_bottom = 0;  // below the block
  double pad = 0;            // above and below each part of the block on a page (table cells)
  bool keep = false;         // rather a new page than a split, when the block fits on one
  bool break_before = false;
  int head = -1;  // the block repeated at the top of each page this block goes on to
  // Paints lines [from, from + count) at `y` (body coordinates) in a part `height` tall.
  std::function<void(QPainter &, double y, int from, int count, double height)> paint;

  double height(int count) const { return 2 * pad + count * line_height; }
};

struct Placement {
  int page = 0;
  std::size_t block = 0;
  int from = 0, count = 0;
  double y = 0, height = 0;
};

// Places the blocks on pages `body` tall. A block that does not fit in what is left of a page goes
// on with as many lines as fit, the rest on the next page (after its head), unless it is kept
// together and fits on a fresh page. At least one line goes on every page.
std::vector<Placement> layout(const std::vector<Block> &blocks, double body);

// A paragraph of `text` in `font` broken to `width`, left aligned or centred (Qt::AlignHCenter).
Block paragraph(const QString &text, const QFont &font, QPaintDevice *device, double width,
                Qt::Alignment align = Qt::AlignLeft, const QColor &color = Qt::black);
// `label` in the bold of `font`, then `value` (which starts with its own blank).
Block labelled(const QString &label, const QString &value, const QFont &font, QPaintDevice *device,
               double width);
// `picture` fitted into `box` (device pixels) with its proportions kept, centred in `width`.
Block image(const QImage &picture, const QSizeF &box, double width);

// Paints the placements, calling `new_page` between pages and `end_page` (when given) after each.
void paint(QPainter &painter, const std::vector<Block> &blocks, const std::vector<Placement> &placements,
           const std::function<void()> &new_page, const std::function<void(int page)> &end_page = {});

// The end of an A4 page: the grid cells gathered for it (drawn in one call, then cleared) and the
// footer line, `left_text` at `left` and "Page N" ending at `right`, on `baseline`.
void end_a4_page(QPainter &painter, std::vector<QRectF> &grid_cells, const QPen &grid,
                 const QFont &footer_font, const QString &left_text, double left, double right,
                 double baseline, int page);

// The bottom of the last placement (the content's height when everything stands on one page).
double extent(const std::vector<Placement> &placements);

}  // namespace pdf_flow
