#include "ui/widgets/eliding_text.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// Room between the icon and the text of a push button as the styles draw it.
constexpr int kElidingIconGap = 6;

QString elided_button_text(const QPushButton &button, const QStyleOptionButton &option) {
  int room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
  if (!option.icon.isNull()) room -= option.iconSize.width() + kElidingIconGap;
  return button.fontMetrics().elidedText(option.text, Qt::ElideRight, qMax(0, room));
}

}  // namespace

QString ElidingLabel::shown_text() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, contentsRect().width() - 2 * margin()));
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

QString ElidingPushButton::shown_text() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  return elided_button_text(*this, option);
}

void ElidingPushButton::paintEvent(QPaintEvent *event) {
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString shown = elided_button_text(*this, option);
  if (shown == option.text) {
    QPushButton::paintEvent(event);
    return;
  }
  option.text = shown;
  QStylePainter painter(this);
  painter.drawControl(QStyle::CE_PushButton, option);
}
