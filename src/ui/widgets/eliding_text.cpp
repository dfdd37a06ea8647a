#include "ui/widgets/eliding_text.h"

#include "ui/widgets/table_helpers.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// Room between the icon and the text of a push button as the styles draw it.
constexpr int kElidingIconGap = 6;

int text_room(const QPushButton &button, const QStyleOptionButton &option) {
  int room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
  if (!option.icon.isNull()) room -= option.iconSize.width() + kElidingIconGap;
  return qMax(0, room);
}

// `text` on two lines, broken at the blank that makes the longer line shortest, the second line
// indented like the first and elided to the room; empty when no break lets the first line fit.
// `cut` tells whether the second line had to be elided.
QString two_lines(const QString &text, const QFontMetrics &metrics, int room, bool *cut = nullptr) {
  qsizetype indent = 0;
  while (indent < text.size() && text.at(indent) == u' ') ++indent;
  const QString lead = text.left(indent);
  QString best;
  int best_width = 0;
  for (qsizetype at = text.indexOf(u' ', indent); at > 0; at = text.indexOf(u' ', at + 1)) {
    const QString rest = text.mid(at + 1).trimmed();
    // A "/" or "&" stays at the end of the first line rather than opening the second.
    if (rest.isEmpty() || !rest.front().isLetterOrNumber()) continue;
    const QString first = text.left(at);
    const QString second = lead + rest;
    const int first_width = metrics.horizontalAdvance(first);
    if (first_width > room) continue;
    const int longer = qMax(first_width, metrics.horizontalAdvance(second));
    if (best.isEmpty() || longer < best_width) {
      const QString shown_second = metrics.elidedText(second, Qt::ElideRight, room);
      best = first + u'\n' + shown_second;
      best_width = longer;
      if (cut) *cut = shown_second != second;
    }
  }
  return best;
}

// The width `text` needs at the least: that of the longer of its two most even lines, or of its one.
// (Widget sizes bound the room: the font's own arithmetic overflows near INT_MAX.)
int narrowest_width(const QString &text, const QFontMetrics &metrics) {
  const QString lines = two_lines(text, metrics, QWIDGETSIZE_MAX);
  if (lines.isEmpty()) return metrics.horizontalAdvance(text);
  int widest = 0;
  for (const QString &line : lines.split(u'\n')) widest = qMax(widest, metrics.horizontalAdvance(line));
  return widest;
}

}  // namespace

void ElidingLabel::set_wrapping(bool on) {
  if (wrapping_ == on) return;
  wrapping_ = on;
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(on);
  setSizePolicy(policy);
  updateGeometry();
}

std::pair<QString, bool> ElidingLabel::shown_at(int width) const {
  // Measuring a text of many kilobytes holds the window; no line shows more than the cap.
  const QString whole = cell_display_text(text());
  const int chrome = this->width() - contentsRect().width() + 2 * margin();
  const int room = qMax(0, width - chrome);
  const QFontMetrics metrics = fontMetrics();
  // The label's own hint holds its text as QLabel draws it, though the advance measured below may
  // come out a pixel wider.
  if (whole == text() && width >= QLabel::sizeHint().width()) return {whole, false};
  if (metrics.horizontalAdvance(whole) <= room) return {whole, whole != text()};
  if (wrapping_) {
    bool cut = false;
    const QString wrapped = two_lines(whole, metrics, room, &cut);
    if (!wrapped.isEmpty()) return {wrapped, cut || whole != text()};
  }
  return {metrics.elidedText(whole, Qt::ElideRight, room), true};
}

QString ElidingLabel::shown_text() const { return shown_at(width()).first; }

bool ElidingLabel::elided() const { return shown_at(width()).second; }

QSize ElidingLabel::minimumSizeHint() const {
  if (!wrapping_) return QLabel::minimumSizeHint();
  const int needed = narrowest_width(cell_display_text(text()), fontMetrics());
  const int chrome = width() - contentsRect().width() + 2 * margin();
  return {chrome + needed, QLabel::minimumSizeHint().height()};
}

bool ElidingLabel::hasHeightForWidth() const { return wrapping_ || QLabel::hasHeightForWidth(); }

int ElidingLabel::heightForWidth(int width) const {
  if (!wrapping_) return QLabel::heightForWidth(width);
  const int one_line = QLabel::sizeHint().height();
  const QString shown = shown_at(width).first;
  if (!shown.contains(u'\n')) return one_line;
  const QFontMetrics metrics = fontMetrics();
  return one_line + metrics.size(0, shown).height() - metrics.size(0, shown.section(u'\n', 0, 0)).height();
}

ElidingLabel *record_line_label(const QString &text, QWidget *parent) {
  auto *label = new ElidingLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  // The layout gives it the width there is: a long text's own width asks for none.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

void ElidingLabel::paintEvent(QPaintEvent *event) {
  const QString shown = shown_text();
  if (shown == text()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                        isEnabled(), shown, foregroundRole());
}

void ElidingPushButton::set_wrapping(bool on) {
  if (wrapping_ == on) return;
  wrapping_ = on;
  QSizePolicy policy = sizePolicy();
  // A button's usual fixed height would hold the layout to one line, and its usual width policy would
  // never let the layout narrow it to two.
  policy.setVerticalPolicy(on ? QSizePolicy::Preferred : QSizePolicy::Fixed);
  policy.setHorizontalPolicy(on ? QSizePolicy::Preferred : QSizePolicy::Minimum);
  policy.setHeightForWidth(on);
  setSizePolicy(policy);
  updateGeometry();
}

QString ElidingPushButton::shown_at(int width) const {
  QStyleOptionButton option;
  initStyleOption(&option);
  // The button's own hint holds its text on one line as Qt draws it; the room reckoned below may
  // come out a few pixels short of that.
  if (width >= QPushButton::sizeHint().width()) return option.text;
  option.rect.setWidth(width);
  int room = text_room(*this, option);
  if (wrapping_ && isCheckable()) {
    // Judged in the look that leaves less room, so checking the entry never changes its lines.
    option.state.setFlag(QStyle::State_On, !isChecked());
    room = qMin(room, text_room(*this, option));
  }
  const QFontMetrics metrics = fontMetrics();
  if (!wrapping_ || metrics.horizontalAdvance(option.text) <= room)
    return metrics.elidedText(option.text, Qt::ElideRight, room);
  const QString wrapped = two_lines(option.text, metrics, room);
  return wrapped.isEmpty() ? metrics.elidedText(option.text, Qt::ElideRight, room) : wrapped;
}

QString ElidingPushButton::shown_text() const { return shown_at(width()); }

QSize ElidingPushButton::minimumSizeHint() const {
  const QSize whole = QPushButton::minimumSizeHint();
  if (!wrapping_) return whole;
  const QFontMetrics metrics = fontMetrics();
  QStyleOptionButton option;
  initStyleOption(&option);
  // The button's own hint holds the whole text on one line, measured as it is drawn.
  const int one_line = metrics.size(Qt::TextShowMnemonic, option.text).width();
  return {whole.width() - one_line + narrowest_width(option.text, metrics), whole.height()};
}

bool ElidingPushButton::hasHeightForWidth() const { return wrapping_; }

int ElidingPushButton::heightForWidth(int width) const {
  const int one_line = sizeHint().height();
  if (!wrapping_) return one_line;
  const QString shown = shown_at(width);
  if (!shown.contains(u'\n')) return one_line;
  const QFontMetrics metrics = fontMetrics();
  return one_line + metrics.size(Qt::TextShowMnemonic, shown).height() -
         metrics.size(Qt::TextShowMnemonic, text()).height();
}

void ElidingPushButton::paintEvent(QPaintEvent *event) {
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString shown = shown_text();
  if (shown == option.text) {
    QPushButton::paintEvent(event);
    return;
  }
  option.text = shown;
  QStylePainter painter(this);
  painter.drawControl(QStyle::CE_PushButton, option);
}
