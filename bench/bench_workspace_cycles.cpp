// Memory while a user works: the signed-in shell (the demo administrator, against the substitute server
// on loopback, under the theme the client applies at start) cycled through every sidebar entry it
// shows, each opened with a click and its requests left to finish. The first cycle builds every page;
// a later cycle only shows built pages and should give back what it takes. "heap_per_cycle_kib" is what
// the process grew per cycle in heap in use (every arena and the blocks the allocator maps on their
// own) from the end of the second cycle to the end of the last. Beside it, its floor in the same run:
// the same shell left on one page for as many idle cycles, each as many turns of settling as a cycle has
// entries ("idle_heap_kib"). The bench fails when a cycle grows more than kAllowanceKib over the idle
// floor, or when an entry does not open its page in every cycle.
// Reported and not judged: "growth_per_cycle_kib" (resident memory) and "system_per_cycle_kib" (what
// the allocator took from the system). Both move in steps: the first cycle leaves megabytes of freed
// heap the process has not touched yet, later cycles reusing it raise the resident figure a page at a
// time, and an arena grows by 128 KiB or more at once, while the heap in use stays put.
// `--cycles=N` sets the number of cycles (12; at least 3).
#include "api/api_client.h"
#include "support/bench_main.h"
#include "support/memory_figure.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"
#include "ui/layouts/main_shell.h"
#include "ui/themes/theme_manager.h"

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>

#include <malloc.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace bench_workspace_cycles {

namespace {

int cycles = 12;
bool failed = false;

// What a cycle may grow over the idle floor: allocator noise, far under a page's worth.
constexpr double kAllowanceKib = 8;

// Bytes of heap in use: every arena and the blocks mapped on their own.
double heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// Bytes the allocator holds from the system: every arena and the blocks mapped on their own.
double heap_from_system() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.arena + info.hblkhd);
}

// The two measures at one moment.
struct Held {
  double rss = static_cast<double>(bench_support::resident_kb()) * 1024;
  double heap = heap_in_use();
  double system = heap_from_system();
};

// Lets the pages' requests and the reports they queue finish.
void settle() {
  for (int round = 0; round < 3; ++round) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
}

// Clicks every entry the sidebar shows; gives how many opened their page.
int one_cycle(SandboxFixture &server, MainShell &shell, int &shown) {
  int opened = 0;
  shown = 0;
  for (const MainShell::MenuEntry &entry : MainShell::MENU) {
    QPushButton *button = shell.menu_button(entry.name);
    if (!button || button->isHidden()) continue;
    ++shown;
    button->click();
    settle();
    if (shell.current_page_name() == entry.name) ++opened;
    server.clear_requests();
  }
  return opened;
}

// Each figure's run: a fresh shell, signed in, under the theme; `cycle` is one cycle of it.
template <class Cycle>
void measure_cycles(benchmark::State &state, Cycle cycle) {
  SandboxFixture server;
  ApiClient client(server.base_url());
  client.login(QStringLiteral("DEMO"), QStringLiteral("admin"), QStringLiteral("Admin#2026"));
  ThemeManager theme(qApp);
  theme.apply(QStringLiteral("SYSTEM"), false);
  for (auto _ : state) {
    MainShell shell(&client);
    shell.resize(1366, 768);
    shell.show();
    settle();
    server.clear_requests();
    const Held start;
    Held after_first, after_second;
    for (int n = 1; n <= cycles; ++n) {
      if (!cycle(server, shell, n)) return;
      if (n == 1) after_first = Held();
      if (n == 2) after_second = Held();
    }
    const Held end;
    state.counters["first_cycle_kib"] = (after_first.rss - start.rss) / 1024.0;
    state.counters["growth_per_cycle_kib"] = (end.rss - after_second.rss) / 1024.0 / (cycles - 2);
    state.counters["heap_per_cycle_kib"] = (end.heap - after_second.heap) / 1024.0 / (cycles - 2);
    state.counters["system_per_cycle_kib"] = (end.system - after_second.system) / 1024.0 / (cycles - 2);
  }
}

// Per cycle: heap in use and heap from the system, of the cycles and of the idle floor.
struct Growth {
  double heap = 0;
  double system = 0;
};
Growth cycle_growth, idle_growth;
bool measured_cycles = false, measured_idle = false;

}  // namespace

static void BM_cycle_workspaces(benchmark::State &state) {
  measure_cycles(state, [&](SandboxFixture &server, MainShell &shell, int n) {
    int shown = 0;
    const int opened = one_cycle(server, shell, shown);
    state.counters["entries"] = shown;
    if (opened == shown && shown >= 2) return true;
    std::fprintf(stderr, "bench_workspace_cycles: cycle %d opened %d of %d entries\n", n, opened, shown);
    failed = true;
    state.SkipWithError("an entry did not open its page");
    return false;
  });
  if (state.counters.count("heap_per_cycle_kib")) {
    cycle_growth = {state.counters["heap_per_cycle_kib"], state.counters["system_per_cycle_kib"]};
    measured_cycles = true;
    // Building every page takes memory: a first cycle that took none built nothing.
    if (state.counters["first_cycle_kib"] <= 0) {
      failed = true;
      state.SkipWithError("the first cycle built no page");
    }
  }
}
BENCHMARK(BM_cycle_workspaces)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the same shell on its first page, as many turns of settling per cycle as entries shown.
static void BM_floor_idle_shell(benchmark::State &state) {
  const auto entries = MainShell::MENU.size();
  measure_cycles(state, [&](SandboxFixture &server, MainShell &, int) {
    for (qsizetype i = 0; i < entries; ++i) settle();
    server.clear_requests();
    return true;
  });
  if (!state.counters.count("heap_per_cycle_kib")) return;
  idle_growth = {state.counters["heap_per_cycle_kib"], state.counters["system_per_cycle_kib"]};
  state.counters["idle_heap_kib"] = idle_growth.heap;
  state.counters["idle_system_kib"] = idle_growth.system;
  measured_idle = true;
}
BENCHMARK(BM_floor_idle_shell)->Unit(benchmark::kMillisecond)->Iterations(1);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .own_home = true,
       .flags = {{"--cycles",
                  [](const std::string &value) { cycles = std::max(3, std::atoi(value.c_str())); }}},
       .finish = [](int status) {
         if (measured_cycles && measured_idle) {
           const auto judge = [](const char *what, double grown, double floor) {
             const bool over = grown > floor + kAllowanceKib;
             std::printf("%s per cycle %.1f KiB beside the idle floor's %.1f KiB: %s\n", what, grown, floor,
                         over ? "OVER the floor" : "within the floor");
             if (over) failed = true;
           };
           std::printf("\n");
           judge("heap in use", cycle_growth.heap, idle_growth.heap);
           std::printf("(heap from the system per cycle %.1f KiB beside the idle floor's %.1f KiB)\n",
                       cycle_growth.system, idle_growth.system);
         }
         return failed ? 1 : status;
       }});
}

POS_BENCH_MAIN(run)
}  // namespace bench_workspace_cycles
