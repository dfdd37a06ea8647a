// The workspace shell on the UI thread: building it after sign-in, switching between built pages,
// and a company change (status texts, page reload, branding refresh started). Beside the first two,
// floors timed by turns with them in the same benchmark (support/timing.h) and compared on the medians of
// the UI thread's processor time: a bare Qt window with a stack of plain pages, a bare stack turned.
#include "api/api_client.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/timing.h"
#include "ui/layouts/main_shell.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStackedWidget>
#include <QThreadPool>

namespace bench_main_shell {

namespace {

std::unique_ptr<ApiClient> admin_client(SandboxFixture &server) {
  auto client = std::make_unique<ApiClient>(server.base_url());
  client->login(QStringLiteral("DEMO"), QStringLiteral("admin"), QStringLiteral("Admin#2026"));
  return client;
}

// Lets the pages' requests finish, and the requests their answers start. A page's pool task uses the
// client, so a shell is destroyed and settled before its client goes, as the application window does.
void settle() {
  for (int round = 0; round < 3; ++round) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  QThreadPool::globalInstance()->waitForDone();
}

// A switching step turns between the two pages this many times: one switch is some microseconds.
constexpr int kSwitches = 20;

}  // namespace

// A build, timed by turns with its floor: a bare Qt window holding a stack of as many plain pages as the
// shell's menu. Each shell is torn down and its requests settled untimed between the turns.
static void BM_build_shell(benchmark::State &state) {
  SandboxFixture server;
  auto client = admin_client(server);
  bench_support::by_turns_timed_by_figure(
      state, "build",
      [&](bench_support::Side &built) {
        auto shell = bench_support::timed(built, [&] { return std::make_unique<MainShell>(client.get()); });
        const bool opened = !shell->current_page_name().isEmpty();
        shell.reset();
        settle();
        return opened;
      },
      "window",
      [] {
        QMainWindow window;
        auto *stack = new QStackedWidget(&window);
        for (const MainShell::MenuEntry &entry : MainShell::MENU)
          stack->addWidget(new QLabel(entry.name, stack));
        window.setCentralWidget(stack);
        return stack->count() == static_cast<int>(MainShell::MENU.size());
      });
}
BENCHMARK(BM_build_shell)->Unit(benchmark::kMillisecond)->Iterations(20);

// Switches between two built pages, timed by turns with their floor: a bare stack of two shown pages
// turned between them.
static void BM_switch_built_pages(benchmark::State &state) {
  SandboxFixture server;
  auto client = admin_client(server);
  auto shell = std::make_unique<MainShell>(client.get());
  shell->open_page(5);
  shell->open_page(9);
  QStackedWidget stack;
  stack.addWidget(new QLabel(QStringLiteral("one"), &stack));
  stack.addWidget(new QLabel(QStringLiteral("two"), &stack));
  stack.resize(1366, 768);
  stack.show();
  int next = 5, bare_next = 0;
  bench_support::by_turns(
      state, "switch",
      [&] {
        for (int n = 0; n < kSwitches; ++n) {
          shell->open_page(next);
          next = next == 5 ? 9 : 5;
        }
        return shell->current_page_name() == MainShell::MENU[next == 5 ? 9 : 5].name;
      },
      "stack",
      [&] {
        for (int n = 0; n < kSwitches; ++n) {
          stack.setCurrentIndex(bare_next);
          bare_next = 1 - bare_next;
        }
        return stack.currentIndex() == 1 - bare_next;
      });
  settle();
  shell.reset();
  settle();
}
BENCHMARK(BM_switch_built_pages)->Unit(benchmark::kMillisecond)->Iterations(200);

static void BM_company_change(benchmark::State &state) {
  SandboxFixture server;
  auto client = admin_client(server);
  auto shell = std::make_unique<MainShell>(client.get());
  settle();
  const Json items[] = {
      Json{{"key", "r64c5d69e034d2c3315aad32b"}, {"code", "DEMO-CO"}, {"display_value", "DEMO-CO"}},
      Json{{"key", "r8f92c19e6b3d111f00025f37"}, {"code", "DEMO-TRD"}, {"display_value", "DEMO-TRD"}}};
  int i = 0;
  for (auto _ : state) {
    shell->company_picker()->set_selection(items[i++ % 2]);
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
  const auto &chosen = shell->company_picker()->selected_key();
  if (!chosen || chosen->toStdString() != items[(i - 1) % 2]["key"].get<std::string>())
    state.SkipWithError("the last company chosen was not kept");
  shell.reset();
  settle();
}
// Each change is left to settle untimed: a fixed count keeps the run to a minute or so.
BENCHMARK(BM_company_change)->Unit(benchmark::kMicrosecond)->Iterations(100);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .floors = {{"BM_build_shell", "BM_build_shell", "build_cpu_ms", 0, "window_cpu_ms"},
                  {"BM_switch_built_pages", "BM_switch_built_pages", "switch_cpu_ms", 0, "stack_cpu_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_main_shell
