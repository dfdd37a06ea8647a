/*
 * Keeps a wrapped label's height for a few widths, so repeated layout requests skip measuring the
 * text. Stale heights go in two ways: heightForWidth compares the present text and layout settings
 * with those last measured, and event clears the list on font, style and geometry changes that
 * this comparison does not see.
 */
#include "ui/widgets/wrapped_notice.h"

#include <QEvent>

WrappedNoticeLabel::WrappedNoticeLabel(const QString &text, QWidget *parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setText(text);
}

WrappedNoticeLabel::Source WrappedNoticeLabel::source() const {
  return {text(), margin(), indent(), alignment(), wordWrap()};
}

int WrappedNoticeLabel::heightForWidth(int width) const {
  if (Source now = source(); !(now == kept_for_)) {
    kept_for_ = std::move(now);
    heights_.clear();
  }
  for (const auto &[w, h] : heights_)
    if (w == width) return h;
  const int height = QLabel::heightForWidth(width);
  // A handful of widths is all a layout asks for; a resize by dragging starts the list again.
  if (heights_.size() == heights_.capacity()) heights_.clear();
  // A fifth width finds the 4 inline places full, clears them and is stored alone.
  heights_.append({width, height});
  return height;
}

bool WrappedNoticeLabel::event(QEvent *event) {
  switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::Polish:
    case QEvent::ContentsRectChange:
    case QEvent::LayoutDirectionChange:
      heights_.clear();
      break;
    default:
      break;
  }
  return QLabel::event(event);
}
