#include "ui/pages/sales/pos_cart_table.h"

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>
#include <utility>

PosCartHeader::PosCartHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {
  // As the table's own header is made.
  setSectionsClickable(true);
  setHighlightSections(true);
}

std::vector<std::pair<bool, bool>> PosCartHeader::highlights() const {
  std::vector<std::pair<bool, bool>> states;
  const QItemSelectionModel *selection = selectionModel();
  if (!selection || !highlightSections()) return states;
  states.reserve(size_t(count()));
  for (int section = 0; section < count(); ++section)
    states.emplace_back(selection->columnIntersectsSelection(section, rootIndex()),
                        selection->isColumnSelected(section, rootIndex()));
  return states;
}

void PosCartHeader::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) {
  if (!painted_ || *painted_ != highlights()) QHeaderView::selectionChanged(selected, deselected);
}

void PosCartHeader::paintEvent(QPaintEvent *event) {
  // A part painted in another state than the rest leaves the header mixed: the next selection change
  // paints it as it would have.
  std::vector<std::pair<bool, bool>> now = highlights();
  if (event->rect().contains(viewport()->rect()))
    painted_ = std::move(now);
  else if (painted_ && *painted_ != now)
    painted_.reset();
  QHeaderView::paintEvent(event);
}

PosCartTable::PosCartTable(int rows, int columns, QWidget *parent) : QTableWidget(rows, columns, parent) {
  setHorizontalHeader(new PosCartHeader(this));
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  QAbstractItemModel *rows_model = model();
  connect(rows_model, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex &, int first, int last) {
            // Only rows that end the table leave the rows above where they were.
            if (!whole_ && last == rowCount() - 1)
              appended_from_ = appended_from_ < 0 ? first : std::min(appended_from_, first);
            else
              whole_ = true;
          });
  const auto everything = [this] { whole_ = true; };
  connect(rows_model, &QAbstractItemModel::rowsRemoved, this, everything);
  connect(rows_model, &QAbstractItemModel::rowsMoved, this, everything);
  connect(rows_model, &QAbstractItemModel::columnsInserted, this, everything);
  connect(rows_model, &QAbstractItemModel::columnsRemoved, this, everything);
  connect(rows_model, &QAbstractItemModel::columnsMoved, this, everything);
  connect(rows_model, &QAbstractItemModel::layoutChanged, this, everything);
  connect(rows_model, &QAbstractItemModel::modelReset, this, everything);
}

// The model is a child: the base destructor deletes it after this object is gone, and its reset on the
// way out must not reach this object's handlers.
PosCartTable::~PosCartTable() { disconnect(model(), nullptr, this, nullptr); }

void PosCartTable::doItemsLayout() {
  const int first = std::exchange(appended_from_, -1);
  if (std::exchange(whole_, false) || first < 0 || first >= rowCount()) {
    QTableWidget::doItemsLayout();
    return;
  }
  // The rows above the first added one keep their pixels. Laying out may move the rows (the scroll
  // range grew under a scroll to the new line): the pixels move with them.
  const int horizontal = horizontalOffset(), vertical = verticalOffset();
  updateGeometries();
  if (horizontalOffset() != horizontal) {
    viewport()->update();
    return;
  }
  if (verticalOffset() != vertical) viewport()->scroll(0, vertical - verticalOffset());
  const int top = std::max(0, rowViewportPosition(first));
  if (top < viewport()->height())
    viewport()->update(QRect(0, top, viewport()->width(), viewport()->height() - top));
}

int PosCartTable::font_generation() {
  if (const QFont now = QApplication::font(); now != application_font_) {
    application_font_ = now;
    ++font_generation_;
  }
  return font_generation_;
}

bool PosCartTable::viewportEvent(QEvent *event) {
  const bool handled = QTableWidget::viewportEvent(event);
  // A style sheet's polish marks the viewport see-through again; it paints its own background.
  if ((event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) &&
      !viewport()->testAttribute(Qt::WA_OpaquePaintEvent))
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  return handled;
}

void PosCartTable::paintEvent(QPaintEvent *event) {
  {
    // What the frame behind the viewport shows there: its base, then its own background and border as
    // the style draws them (a rounded border reaches into the viewport's corners).
    QPainter painter(viewport());
    painter.fillRect(event->rect(), viewport()->palette().brush(viewport()->backgroundRole()));
    painter.translate(-viewport()->geometry().topLeft());
    QStyleOption option;
    option.initFrom(this);
    option.rect = rect();
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  }
  QTableWidget::paintEvent(event);
}

void PosCartTable::changeEvent(QEvent *event) {
  // A new font, style or direction moves every row.
  switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
      ++font_generation_;
      whole_ = true;
      break;
    case QEvent::PaletteChange:
    case QEvent::LayoutDirectionChange:
      whole_ = true;
      break;
    default:
      break;
  }
  QTableWidget::changeEvent(event);
}
