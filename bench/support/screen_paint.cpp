#include "support/screen_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace bench_support {

void paint_what_changed() {
  // Layouts first: a changed text can move its neighbours, which adds to what is painted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

PaintCount::PaintCount(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }

bool PaintCount::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Paint) ++paints;
  return QObject::eventFilter(watched, event);
}

}  // namespace bench_support
