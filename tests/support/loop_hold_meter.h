#pragma once
// How long the event loop was kept from running: from construction on, a timer ticks every 10 ms through
// the loop, and the longest gap between two ticks is the longest hold.
//
//   test_support::LoopHoldMeter meter;
//   QTimer::singleShot(0, &page, [&page] { page.press(); });
//   QTRY_VERIFY(pressed);
//   QVERIFY(meter.settled_longest() < bound_ms);
//
// Header-only.
#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace test_support {

class LoopHoldMeter {
 public:
  LoopHoldMeter() {
    tick_.setInterval(10);
    QObject::connect(&tick_, &QTimer::timeout, &tick_, [this] {
      longest_ = std::max(longest_, clock_.elapsed() - last_);
      last_ = clock_.elapsed();
    });
    clock_.start();
    tick_.start();
  }
  LoopHoldMeter(const LoopHoldMeter &) = delete;
  LoopHoldMeter &operator=(const LoopHoldMeter &) = delete;

  // The longest gap so far, in ms.
  qint64 longest() const { return longest_; }
  // Lets the loop tick a little longer, so that a hold which has just ended is counted; then the longest.
  qint64 settled_longest() {
    QTest::qWait(50);
    return longest_;
  }

 private:
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  QTimer tick_;
};

}  // namespace test_support
