// Start-up cost: from process start to the first paint of the sign-in window, beside a bare Qt window
// (a QMainWindow with one label) started the same way. Each run is a fresh child process of this
// program; the time runs from just before the spawn to the moment the child's first window paint is
// done, read on the same monotonic clock. Each sign-in start is also set over a bare start made just
// before it, untimed, and the median of those ratios is the figure beside its floor. Run under a display
// (bench/startup.sh uses Xvfb).
#include "app/application.h"
#include "app/application_window.h"
#include "app/startup.h"
#include "app/unhandled_error_handler.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/test_main.h"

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

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Prints the time once the window's first paint has been handled, then ends the child.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget *window) : window_(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (!seen_ && watched == window_ && event->type() == QEvent::Paint) {
      seen_ = true;
      QTimer::singleShot(0, this, [] {
        std::printf("%lld\n", now_ns());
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
  // The application's own start-up order, up to the event loop.
  startup::prepare_logging();
  Application app(argc, argv);
  startup::apply_identity(app);
  install_exception_handler();
  ApplicationWindow window;
  FirstPaint probe(&window);
  window.show();
  return QApplication::exec();
}

// Spawns one child and returns the seconds from before the spawn to its first paint (negative on failure).
double one_start(const char *kind) {
  int out[2];
  if (pipe(out) != 0) return -1;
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
    return -1;
  }
  std::string text;
  char buffer[64];
  ssize_t n = 0;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (text.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(std::stoll(text) - started) / 1e9;
}

std::vector<double> bare_runs;
std::vector<double> signin_runs;
// Each sign-in start over a bare start made just before it: the load of the moment is in both.
std::vector<double> paired_ratios;

void measure(benchmark::State &state, const char *kind, std::vector<double> &runs) {
  for (auto _ : state) {
    const double seconds = one_start(kind);
    if (seconds < 0) {
      state.SkipWithError("the child did not paint");
      break;
    }
    runs.push_back(seconds);
    state.SetIterationTime(seconds);
  }
}

void BM_BareWindowStart(benchmark::State &state) { measure(state, "bare", bare_runs); }
void BM_SignInWindowStart(benchmark::State &state) {
  for (auto _ : state) {
    // Manual time: only the sign-in start counts, the bare start beside it is not timed.
    const double bare = one_start("bare");
    const double seconds = one_start("signin");
    if (seconds < 0 || bare < 0) {
      state.SkipWithError("the child did not paint");
      break;
    }
    signin_runs.push_back(seconds);
    paired_ratios.push_back(seconds / bare);
    state.SetIterationTime(seconds);
  }
}

double least(const std::vector<double> &values) { return *std::min_element(values.begin(), values.end()); }

// On a loaded machine a start only ever takes longer: the least of the ten is the steadiest figure.
BENCHMARK(BM_BareWindowStart)->UseManualTime()->Iterations(1)->Repetitions(10)->ComputeStatistics("min", least)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignInWindowStart)->UseManualTime()->Iterations(1)->Repetitions(10)->ComputeStatistics("min", least)->Unit(benchmark::kMillisecond);

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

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
         const double bare = median(bare_runs) * 1000;
         const double signin = median(signin_runs) * 1000;
         if (bare > 0 && signin > 0)
           std::printf("median start to first paint: sign-in window %.1f ms, bare window %.1f ms, ratio %.2f\n", signin,
                       bare, signin / bare);
         if (!bare_runs.empty() && !signin_runs.empty())
           std::printf("least start to first paint: sign-in window %.1f ms, bare window %.1f ms, ratio %.2f\n",
                       least(signin_runs) * 1000, least(bare_runs) * 1000, least(signin_runs) / least(bare_runs));
         if (!paired_ratios.empty()) {
           const double ratio = median(paired_ratios);
           std::printf("sign-in start over the bare start just before it, median of %zu pairs: %.2f%s\n",
                       paired_ratios.size(), ratio, ratio < 1 ? "  BELOW FLOOR" : "");
           if (ratio < 1) checked = 1;
         }
         return checked;
       }});
}

POS_BENCH_MAIN(run)
}  // namespace bench_startup
