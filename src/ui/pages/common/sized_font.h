#pragma once
#include <QFont>
#include <QString>
#include <QWidget>

// The application style sheet sets one font size for every widget, which outranks setFont; a rule of
// the widget's own keeps its size and weight (colours still come from the application sheet). `more`
// ends that rule.
inline void sized_font(QWidget *widget, int points, int css_weight, const QString &more = QString()) {
  QFont font = widget->font();
  font.setPointSize(points);
  font.setWeight(static_cast<QFont::Weight>(css_weight));
  widget->setFont(font);
  widget->setStyleSheet(
      QStringLiteral("font-size:%1pt;font-weight:%2;%3").arg(points).arg(css_weight).arg(more));
}
