// The workspace shell on the UI thread: building it after sign-in, switching between built pages,
// and a company change (status texts, page reload, branding refresh started).
#include "api/api_client.h"
#include "support/bench_main.h"
#include "support/sandbox_fixture.h"
#include "ui/layouts/main_shell.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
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

}  // namespace

static void BM_build_shell(benchmark::State &state) {
  SandboxFixture server;
  auto client = admin_client(server);
  for (auto _ : state) {
    auto shell = std::make_unique<MainShell>(client.get());
    state.PauseTiming();
    shell.reset();
    settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_build_shell)->Unit(benchmark::kMillisecond);

static void BM_switch_built_pages(benchmark::State &state) {
  SandboxFixture server;
  auto client = admin_client(server);
  auto shell = std::make_unique<MainShell>(client.get());
  shell->open_page(5);
  shell->open_page(9);
  int next = 5;
  for (auto _ : state) {
    shell->open_page(next);
    next = next == 5 ? 9 : 5;
  }
  settle();
  shell.reset();
  settle();
}
BENCHMARK(BM_switch_built_pages)->Unit(benchmark::kMicrosecond);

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
  shell.reset();
  settle();
}
BENCHMARK(BM_company_change)->Unit(benchmark::kMicrosecond);

int run(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("NO_PROXY", "127.0.0.1,localhost");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}

POS_BENCH_MAIN(run)
}  // namespace bench_main_shell
