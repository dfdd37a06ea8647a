/*
 * Lays items out from left to right and starts a new line when the next one does not fit.
 * arrange() does this for two callers: heightForWidth() only measures with it, and setGeometry()
 * also places the items, so both break lines by the same rules. Changes to the item list end in
 * invalidate(), which has the owning widget ask for its height again.
 */
#include "ui/widgets/flow_layout.h"

#include <QStyle>
#include <QWidget>
#include <QWidgetItem>
#include <algorithm>

namespace {

// A hidden widget takes no place at all.
bool absent(QLayoutItem *item) { return item->isEmpty() && !item->spacerItem(); }

}  // namespace

FlowLayout::FlowLayout(QWidget *parent) : QLayout(parent) {}

// The layout owns its items but not their widgets; takeAt(0) returns null once the list is empty,
// which ends the loop.
FlowLayout::~FlowLayout() {
  while (QLayoutItem *item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem *item) {
  items_.append(item);
  invalidate();
}

void FlowLayout::insertItem(int index, QLayoutItem *item) {
  // An index out of range is clamped: with three items, -1 inserts at the front and 9 appends.
  items_.insert(std::clamp(index, 0, count()), item);
  invalidate();
}

void FlowLayout::insertWidget(int index, QWidget *widget) {
  // Must come before the insertion: it takes the widget out of a layout that already manages it,
  // which may change this list too.
  addChildWidget(widget);
  insertItem(index, new QWidgetItem(widget));
}

QLayoutItem *FlowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem *item = items_.takeAt(index);
  invalidate();
  return item;
}

int FlowLayout::gap(const QLayoutItem *before, const QLayoutItem *item, Qt::Orientation orientation) const {
  if (const int own = spacing(); own >= 0) return own;
  // As a box layout spaces its widgets when no spacing is set: by the style, for the two kinds of control.
  QWidget *owner = parentWidget();
  const QStyle *style = owner ? owner->style() : nullptr;
  return style ? style->combinedLayoutSpacing(before->controlTypes(), item->controlTypes(), orientation,
                                              nullptr, owner)
               : 6;
}

// The widest and the highest single minimum, since the items can wrap down to one on a line.
QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem *item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  const QLayoutItem *before = nullptr;
  for (QLayoutItem *item : items_) {
    // isEmpty() is true for spacers as well, so absent() lets them through and their reserved
    // width counts here.
    if (absent(item)) continue;
    const QSize hint = item->sizeHint();
    if (item->spacerItem()) {
      width += hint.width();
      continue;
    }
    if (before) width += gap(before, item, Qt::Horizontal);
    width += hint.width();
    height = std::max(height, hint.height());
    before = item;
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

void FlowLayout::invalidate() {
  QLayout::invalidate();
  // The layout round this widget keeps the height it was told for a width; shown or hidden items
  // change it.
  if (QWidget *owner = parentWidget(); owner && owner->layout() == this) owner->updateGeometry();
}

void FlowLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

// Returns the height used, margins included. With no margins, a width of 100, gaps of 6 and three
// controls of 40 by 20, the first two start at 0 and 46; the third would end at 92 + 40 = 132, so
// it moves to y = 20 + 6 = 26 and the result is 46.
int FlowLayout::arrange(const QRect &rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  struct Placed {
    QLayoutItem *item;
    QRect place;
  };
  QList<Placed> line;
  int x = area.left();
  int y = area.top();
  int line_height = 0;
  const QLayoutItem *before = nullptr;
  // Found before any placing, because a spacer's line needs the height of controls that may come
  // after it.
  int tallest = 0;
  int line_gap = 0;
  for (QLayoutItem *item : items_)
    if (!item->isEmpty()) {
      if (tallest == 0) line_gap = gap(item, item, Qt::Vertical);
      tallest = std::max(tallest, item->sizeHint().height());
    }
  // Centres the finished line's items on its height.
  const auto close_line = [&] {
    if (apply)
      for (const Placed &placed : line) {
        QRect place = placed.place;
        // Possible only once the line's full height is known, and y must still be its top, so
        // close_line() runs before y moves on. An item 20 high in a line of 30 sits 5 lower.
        place.moveTop(y + (line_height - place.height()) / 2);
        placed.item->setGeometry(place);
      }
    line.clear();
  };
  for (QLayoutItem *item : items_) {
    if (absent(item)) continue;
    const QSize hint = item->sizeHint();
    if (item->spacerItem()) {
      // Room kept for buttons yet to show wraps as they would, and is as high as they are, so that
      // showing them moves nothing under the pointer.
      if (hint.width() <= 0) continue;
      const int width = std::min(hint.width(), area.width());
      if (!line.isEmpty() && x + width > area.right() + 1) {
        close_line();
        y += line_height + line_gap;
        line_height = 0;
        x = area.left();
      }
      line << Placed{item, QRect(x, y, width, 0)};
      x += width;
      line_height = std::max(line_height, tallest);
      continue;
    }
    // An item wider than the area is narrowed to it, but not below its own minimum: a hint of 300
    // in an area of 200 gives 200, or 240 if that is the minimum.
    const QSize size(std::min(hint.width(), std::max(area.width(), item->minimumSize().width())),
                     hint.height());
    // Spacers leave `before` alone, so a control after one still gets a single gap from the
    // control ahead of it.
    int left = before && !line.isEmpty() ? x + gap(before, item, Qt::Horizontal) : x;
    // QRect::right() is left + width - 1, so the added 1 lets an item end exactly at the edge.
    if (!line.isEmpty() && left + size.width() > area.right() + 1) {
      close_line();
      y += line_height + line_gap;
      line_height = 0;
      left = area.left();
    }
    line << Placed{item, QRect(QPoint(left, y), size)};
    x = left + size.width();
    line_height = std::max(line_height, size.height());
    before = item;
  }
  close_line();
  const QMargins m = contentsMargins();
  return y + line_height - rect.top() + m.bottom();
}
