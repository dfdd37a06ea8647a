#pragma once
// What the event loop does for the screen after a change, without the rest of the loop: the posted
// layout and update requests are delivered, so what changed is laid out and painted as on the
// cashier's screen. (repaint() of a whole window paints every widget in it, changed or not.)
#include <QObject>

class QWidget;

namespace bench_support {
void paint_what_changed();

// Counts the paint events a widget receives, so a bench can check that what it timed was painted.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget *widget);
  int paints = 0;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};
}  // namespace bench_support
