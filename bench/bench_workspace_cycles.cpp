// Memory while a user works: the signed-in shell (the demo administrator, against the substitute server
// on loopback) cycled through every sidebar entry it shows, each opened with a click and its requests
// left to finish. The first cycle builds every page; a later cycle only shows built pages and should
// give back what it takes. "growth_per_cycle_kib" is the heap in use gained per cycle from the end of
// the second cycle to the end of the last, beside its floor "first_cycle_kib", the first cycle's own
// growth. Every entry must open its page in every cycle, else the bench fails.
// `--cycles=N` sets the number of cycles (12; at least 3).
#include "api/api_client.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"
#include "ui/layouts/main_shell.h"

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>

namespace bench_workspace_cycles {

namespace {

int cycles = 12;
bool failed = false;

// Bytes of heap in use (every arena).
double heap_in_use() { return static_cast<double>(mallinfo2().uordblks); }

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

}  // namespace

static void BM_cycle_workspaces(benchmark::State &state) {
  SandboxFixture server;
  ApiClient client(server.base_url());
  client.login(QStringLiteral("DEMO"), QStringLiteral("admin"), QStringLiteral("Admin#2026"));
  for (auto _ : state) {
    MainShell shell(&client);
    shell.resize(1366, 768);
    shell.show();
    settle();
    server.clear_requests();
    const double start = heap_in_use();
    double after_second = start;
    double after_first = start;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
      int shown = 0;
      const int opened = one_cycle(server, shell, shown);
      if (opened != shown || shown < 2) {
        std::fprintf(stderr, "bench_workspace_cycles: cycle %d opened %d of %d entries\n", cycle, opened, shown);
        failed = true;
        state.SkipWithError("an entry did not open its page");
        return;
      }
      if (cycle == 1) after_first = heap_in_use();
      if (cycle == 2) after_second = heap_in_use();
      state.counters["entries"] = shown;
    }
    const double end = heap_in_use();
    const double first = (after_first - start) / 1024.0;
    const double growth = (end - after_second) / 1024.0 / (cycles - 2);
    state.counters["first_cycle_kib"] = first;
    state.counters["growth_per_cycle_kib"] = growth;
    std::printf("growth per cycle %.1f KiB beside the first cycle's %.1f KiB: ratio %.3f\n", growth, first,
                first > 0 ? growth / first : 0.0);
    // Building every page takes heap: a first cycle that took none built nothing.
    if (first <= 0) {
      failed = true;
      state.SkipWithError("the first cycle built no page");
    }
  }
}
BENCHMARK(BM_cycle_workspaces)->Unit(benchmark::kMillisecond)->Iterations(1);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .own_home = true,
       .flags = {{"--cycles", [](const std::string &value) { cycles = std::max(3, std::atoi(value.c_str())); }}},
       .finish = [](int status) { return failed ? 1 : status; }});
}

POS_BENCH_MAIN(run)
}  // namespace bench_workspace_cycles
