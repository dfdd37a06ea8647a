// Start-up cost: from process start to the first paint of the sign-in window, beside a bare Qt window
// (a QMainWindow with one label) started the same way. Each run is a fresh child process of this
// program; the time runs from just before the spawn to the moment the child's first window paint is
// done, read on the same monotonic clock. At that moment the child also reads its peak resident memory
// and the processor time it has used. Each sign-in start is also set over a bare start made just
// before it, untimed, and the medians of those ratios are the figures beside their floors and goals:
// the sign-in window within 1.3 times the bare window's time and 1.6 times its memory. Run under a
// display (bench/startup.sh uses Xvfb).
#include "app/startup.h"
#include "support/bench_main.h"
#include "support/memory_figure.h"
#include "support/runner.h"
#include "support/test_main.h"
#include "support/timing.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace bench_startup {

namespace {

long long clock_ns(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
long long now_ns() { return clock_ns(CLOCK_MONOTONIC); }

// The time goal and the memory goal, each over the bare window.
constexpr double kTimeGoal = 1.3;
constexpr double kMemoryGoal = 1.6;

// Prints the time, the peak resident memory (kB) and the processor time used (ns) once the window's
// first paint has been handled, then ends the child.
class FirstPaint : public QObject {
 public:
  // A child of the window it watches.
  explicit FirstPaint(QWidget *window) : QObject(window), window_(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (!seen_ && watched == window_ && event->type() == QEvent::Paint) {
      seen_ = true;
      QTimer::singleShot(0, this, [] {
        const long long painted = now_ns();
        std::printf("%lld %ld %lld\n", painted, bench_support::peak_resident_kb(),
                    clock_ns(CLOCK_PROCESS_CPUTIME_ID));
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    }
    return false;
  }

 private:
  QWidget *window_;
  bool seen_ = false;
};

int run_child(const std::string &kind) {
  int argc = 1;
  char name[] = "bench_startup";
  char *argv[] = {name, nullptr};
  if (kind == "bare") {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Hello"), &window));
    window.resize(1280, 760);
    FirstPaint probe(&window);
    window.show();
    return QApplication::exec();
  }
  // The application's own start-up. The probe watches after the start-up's own watcher, so that one
  // sees the paint first: the probe's report is the first work after the paint.
  return startup::run(argc, argv, [](QWidget &window) { new FirstPaint(&window); });
}

struct Start {
  double seconds = -1;  // from before the spawn to the first paint; negative on failure
  double peak_mib = 0;
  double cpu_seconds = 0;
};

// Spawns one child and reads its first paint.
Start one_start(const char *kind) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string arg = std::string("--child=") + kind;
  std::string bench = bench_support::current_bench_name();
  char self[] = "/proc/self/exe";
  char *argv[] = {self, bench.data(), arg.data(), nullptr};
  const long long started = now_ns();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return {};
  }
  std::string text;
  char buffer[64];
  ssize_t n = 0;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  long long painted = 0;
  long peak_kb = 0;
  long long cpu_ns = 0;
  if (std::sscanf(text.c_str(), "%lld %ld %lld", &painted, &peak_kb, &cpu_ns) != 3 || peak_kb <= 0) return {};
  return {static_cast<double>(painted - started) / 1e9, peak_kb / 1024.0, static_cast<double>(cpu_ns) / 1e9};
}

struct Runs {
  std::vector<double> seconds;
  std::vector<double> peak_mib;
  std::vector<double> cpu_seconds;
  void add(const Start &start) {
    seconds.push_back(start.seconds);
    peak_mib.push_back(start.peak_mib);
    cpu_seconds.push_back(start.cpu_seconds);
  }
};

Runs bare_runs;
Runs signin_runs;
// Each sign-in start over a bare start made just before it: the load of the moment is in both.
Runs paired_ratios;

void measure(benchmark::State &state, const char *kind, Runs &runs) {
  for (auto _ : state) {
    const Start start = one_start(kind);
    if (start.seconds < 0) {
      state.SkipWithError("the child did not paint");
      break;
    }
    runs.add(start);
    state.SetIterationTime(start.seconds);
    state.counters["peak_mib"] = start.peak_mib;
  }
}

void BM_BareWindowStart(benchmark::State &state) { measure(state, "bare", bare_runs); }
void BM_SignInWindowStart(benchmark::State &state) {
  for (auto _ : state) {
    // Manual time: only the sign-in start counts, the bare start beside it is not timed.
    const Start bare = one_start("bare");
    const Start start = one_start("signin");
    if (start.seconds < 0 || bare.seconds < 0) {
      state.SkipWithError("the child did not paint");
      break;
    }
    signin_runs.add(start);
    paired_ratios.add({start.seconds / bare.seconds, start.peak_mib / bare.peak_mib, start.cpu_seconds / bare.cpu_seconds});
    state.SetIterationTime(start.seconds);
    state.counters["peak_mib"] = start.peak_mib;
  }
}

double least(const std::vector<double> &values) { return *std::min_element(values.begin(), values.end()); }

// On a loaded machine a start only ever takes longer: the least of the ten is the steadiest figure.
BENCHMARK(BM_BareWindowStart)->UseManualTime()->Iterations(1)->Repetitions(10)->ComputeStatistics("min", least)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignInWindowStart)->UseManualTime()->Iterations(1)->Repetitions(10)->ComputeStatistics("min", least)->Unit(benchmark::kMillisecond);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.start = [](int argc, char **argv) -> std::optional<int> {
         for (int i = 1; i < argc; ++i)
           if (std::strncmp(argv[i], "--child=", 8) == 0) return run_child(argv[i] + 8);
         // Children inherit a home of their own and the isolated loopback mode, pointed at a port where
         // nothing listens: the first connection check fails on its worker, as on a workstation offline.
         test_support::isolate_home();
         setenv("TARVELLO_LOOPBACK_ONLY", "1", 1);
         setenv("API_BASE_URL", "http://127.0.0.1:9/api/v1", 1);
         return std::nullopt;
       },
       // The floor is compared pair by pair: on a loaded machine two starts a minute apart differ more than
       // the two windows do.
       .finish = [](int checked) {
         if (!bare_runs.seconds.empty() && !signin_runs.seconds.empty()) {
           const double bare = bench_support::median(bare_runs.seconds) * 1000;
           const double signin = bench_support::median(signin_runs.seconds) * 1000;
           std::printf("median start to first paint: sign-in window %.1f ms, bare window %.1f ms, ratio %.2f\n", signin,
                       bare, signin / bare);
           std::printf("least start to first paint: sign-in window %.1f ms, bare window %.1f ms, ratio %.2f\n",
                       least(signin_runs.seconds) * 1000, least(bare_runs.seconds) * 1000,
                       least(signin_runs.seconds) / least(bare_runs.seconds));
           std::printf("median processor time to first paint: sign-in window %.1f ms, bare window %.1f ms, ratio %.2f\n",
                       bench_support::median(signin_runs.cpu_seconds) * 1000, bench_support::median(bare_runs.cpu_seconds) * 1000,
                       bench_support::median(signin_runs.cpu_seconds) / bench_support::median(bare_runs.cpu_seconds));
           std::printf("median peak resident memory at first paint: sign-in window %.1f MiB, bare window %.1f MiB, "
                       "ratio %.2f\n",
                       bench_support::median(signin_runs.peak_mib), bench_support::median(bare_runs.peak_mib),
                       bench_support::median(signin_runs.peak_mib) / bench_support::median(bare_runs.peak_mib));
         }
         if (!paired_ratios.seconds.empty()) {
           const double time = bench_support::median(paired_ratios.seconds);
           const double cpu = bench_support::median(paired_ratios.cpu_seconds);
           const double memory = bench_support::median(paired_ratios.peak_mib);
           const size_t pairs = paired_ratios.seconds.size();
           // A sign-in start cheaper than a bare one did not do its work.
           std::printf("sign-in start over the bare start just before it, median of %zu pairs: time %.2f%s (goal %.1f)%s\n",
                       pairs, time, time < 1 ? "  BELOW FLOOR" : "", kTimeGoal, time > kTimeGoal ? "  ABOVE GOAL" : "");
           std::printf("  processor time %.2f%s (goal %.1f)%s\n", cpu, cpu < 1 ? "  BELOW FLOOR" : "", kTimeGoal,
                       cpu > kTimeGoal ? "  ABOVE GOAL" : "");
           std::printf("  peak resident memory %.2f%s (goal %.1f)%s\n", memory, memory < 1 ? "  BELOW FLOOR" : "",
                       kMemoryGoal, memory > kMemoryGoal ? "  ABOVE GOAL" : "");
           if (time < 1 || cpu < 1 || memory < 1) checked = 1;
           // Memory does not move with the machine's load, and each time ratio sets a start over one made
           // under the same load just before it: both goals are held. The processor time also counts the
           // start-up's worker threads; it is reported.
           if (memory > kMemoryGoal || time > kTimeGoal) checked = 1;
         }
         return checked;
       }});
}

POS_BENCH_MAIN(run)
}  // namespace bench_startup
