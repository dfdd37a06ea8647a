/*
 * Paints a stack of text lines in one widget, each in the font of its part and wrapped to the
 * width. layout_at() works out the rectangles for sizing and painting alike, so the height
 * reported to the layout matches what is drawn. Its results are cached by width, and every change
 * of lines or font has to go through changed(), which drops them.
 */
#include "ui/pages/restaurant/ticket_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

constexpr int kFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
// Wide enough for a heading and an order line; a card is never narrower than this.
constexpr int kHintWidth = 230;

}  // namespace

TicketText::TicketText(QWidget *parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag a layout would not ask heightForWidth(), and wrapped lines would not get
  // extra height.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void TicketText::set_lines(QList<Line> lines) {
  lines_ = std::move(lines);
  changed();
}

// Changes only the first line of the part. Equal text returns early and so costs no new layout or
// repaint; a part with no line is ignored.
void TicketText::set_text(Part part, const QString &text) {
  for (Line &line : lines_)
    if (line.part == part) {
      if (line.text == text) return;
      line.text = text;
      changed();
      return;
    }
}

QStringList TicketText::texts(Part part) const {
  QStringList out;
  for (const Line &line : lines_)
    if (line.part == part) out << line.text;
  return out;
}

QString TicketText::text(Part part) const {
  const QStringList all = texts(part);
  return all.isEmpty() ? QString() : all.front();
}

QFont TicketText::font_of(Part part) const {
  QFont out = font();
  if (part == Part::Title) {
    out.setPointSize(13);
    out.setBold(true);
  } else if (part == Part::Item) {
    out.setPointSize(12);
    // Between Qt's DemiBold (600) and Bold (700); the enum has no name for it, hence the cast.
    out.setWeight(static_cast<QFont::Weight>(650));
  }
  return out;
}

QList<QRect> TicketText::layout_at(int width) const {
  for (const Laid &laid : laid_)
    if (laid.width == width) return laid.rects;
  // Practically unbounded, yet far enough below the int limit to leave room for coordinate sums.
  constexpr int kTall = std::numeric_limits<int>::max() / 4;
  // Indexed by the numeric value of Part, so the order here must follow the enum's.
  const QFontMetrics fonts[] = {QFontMetrics(font_of(Part::Title)), QFontMetrics(font_of(Part::Meta)),
                                QFontMetrics(font_of(Part::Item)), QFontMetrics(font_of(Part::OrderNote))};
  // A line as wide as it runs unbroken: a layout pass asks for several widths, and at any of them that
  // holds the line it is not wrapped, so its height is that one.
  if (natural_.size() != lines_.size()) {
    natural_.clear();
    natural_.reserve(lines_.size());
    for (const Line &line : lines_)
      natural_ << fonts[static_cast<int>(line.part)]
                      .boundingRect(QRect(0, 0, kTall, kTall), kFlags, line.text)
                      .size();
  }
  QList<QRect> rects;
  rects.reserve(lines_.size());
  int top = 0;
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    if (!rects.isEmpty()) top += SPACING;
    const QFontMetrics &metrics = fonts[static_cast<int>(lines_[i].part)];
    const int height =
        natural_[i].width() <= width
            ? natural_[i].height()
            : metrics.boundingRect(QRect(0, 0, std::max(1, width), kTall), kFlags, lines_[i].text).height();
    rects << QRect(0, top, width, std::max(height, metrics.height()));
    top = rects.back().bottom() + 1;
  }
  // The slots are used in turn, so a new width replaces the one stored longest ago.
  laid_[next_laid_] = {width, rects};
  next_laid_ = (next_laid_ + 1) % static_cast<int>(std::size(laid_));
  return rects;
}

int TicketText::heightForWidth(int width) const {
  const QList<QRect> rects = layout_at(width);
  return rects.isEmpty() ? 0 : rects.back().bottom() + 1;
}

QSize TicketText::sizeHint() const { return {kHintWidth, heightForWidth(kHintWidth)}; }

// The zero width leaves narrowing to the parent layout, while the height is still the one needed
// at kHintWidth.
QSize TicketText::minimumSizeHint() const { return {0, heightForWidth(kHintWidth)}; }

void TicketText::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  const QList<QRect> rects = layout_at(width());
  for (qsizetype i = 0; i < lines_.size() && i < rects.size(); ++i) {
    painter.setFont(font_of(lines_[i].part));
    // Uses the same flags as the measuring, since other flags could wrap the text differently from
    // its rectangle.
    painter.drawText(rects[i], kFlags, lines_[i].text);
  }
}

void TicketText::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // The part fonts derive from the widget's font, so a new one makes all stored sizes stale.
  if (event->type() == QEvent::FontChange) changed();
}

void TicketText::changed() {
  // No real widget width is -1, so each slot misses until it is refilled.
  for (Laid &laid : laid_) laid.width = -1;
  natural_.clear();
  QStringList all;
  all.reserve(lines_.size());
  for (const Line &line : lines_) all << line.text;
  // The text is painted rather than held in labels, so assistive tools can read it only from here.
  setAccessibleName(all.join(u'\n'));
  updateGeometry();
  update();
}
