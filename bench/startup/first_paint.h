#pragma once
// Shared by the two programs the start-up bench times (bare_window.cpp and client_start.cpp): once the
// watched window's first paint has been handled, prints the monotonic time, the peak resident memory
// (kB) and the processor time used (ns) on one line, then, unless POS_STARTUP_STAY_MS asks the process
// to stay that long (to read its memory later), ends the process with status 0 at once. With
// POS_STARTUP_SMAPS set it first copies its memory mappings (/proc/self/smaps) to that file.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

namespace startup_probe {

inline long long clock_ns(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

inline long peak_resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

class FirstPaint : public QObject {
 public:
  // A child of the window it watches.
  explicit FirstPaint(QWidget *window) : QObject(window), window_(window) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (!seen_ && watched == window_ && event->type() == QEvent::Paint) {
      seen_ = true;
      // After the paint, not inside it: the frame has gone out.
      QTimer::singleShot(0, this, [] {
        std::printf("%lld %ld %lld\n", clock_ns(CLOCK_MONOTONIC), peak_resident_kb(),
                    clock_ns(CLOCK_PROCESS_CPUTIME_ID));
        std::fflush(stdout);
        // The process's mappings as they are at that moment (bench/startup_costs.sh sums them by file).
        if (const char *copy = std::getenv("POS_STARTUP_SMAPS")) {
          std::ifstream from("/proc/self/smaps");
          std::ofstream(copy) << from.rdbuf();
        }
        // Ended at once, so that nothing the program does after its first paint is counted (an
        // instruction count, say).
        const char *stay = std::getenv("POS_STARTUP_STAY_MS");
        if (!stay) std::_Exit(0);
        QTimer::singleShot(std::atoi(stay), QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
      });
    }
    return false;
  }

 private:
  QWidget *window_;
  bool seen_ = false;
};

}  // namespace startup_probe
