// Memory of a list screen's export: the Suppliers screen exporting 1,000 and 20,000 suppliers from the
// substitute server to CSV. Each figure is measured in a fresh process of this program that talks to a
// server this process runs (support/memory_figure.h), so the server's own memory is not counted. The
// export writes each page before it asks for the next, so its extra memory should not grow with the
// number of records: BM_Export_1000 and BM_Export_20000 each stand beside the same floor, the screen
// loaded alone ("load_..."), measured by turns with them in the same benchmark, and their "held_mib"
// shows what is kept once the export is over.
#include "api/api_client.h"
#include "platform/memory.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "support/bench_main.h"
#include "support/memory_figure.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/supplier_seed.h"
#include "support/test_main.h"
#include "ui/pages/purchasing/purchasing_entity_page.h"
#include "ui/pages/purchasing/purchasing_page.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace bench_list_export_memory {

namespace {

constexpr const char *kSmallServer = "TARVELLO_BENCH_API_URL_1000";
constexpr const char *kLargeServer = "TARVELLO_BENCH_API_URL_20000";

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "bench_list_export_memory: %s\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

const purchasing::ScreenSpec &suppliers_spec() {
  for (const auto &spec : purchasing::SCREEN_SPECS)
    if (spec.title == QStringLiteral("Suppliers")) return spec;
  std::abort();
}

struct Child {
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<PurchasingService> service;
  std::unique_ptr<LovService> lov;
  QTemporaryDir dir;
};

// In the child: the figure's step, signed in before it. "load" shows the screen's first page; "export_N"
// does the same, then exports every matching supplier.
bench_support::MemoryStep figure(const std::string &name) {
  const bool load_only = name == "load";
  int expected = 0;
  const char *server = kSmallServer;
  if (name == "export_1000")
    expected = 1000;
  else if (name == "export_20000")
    expected = 20000, server = kLargeServer;
  else if (!load_only)
    return {};
  auto child = std::make_shared<Child>();
  child->client = std::make_unique<ApiClient>(qEnvironmentVariable(server));
  child->client->login(QStringLiteral("DEMO"), QStringLiteral("admin"), QStringLiteral("Admin#2026"));
  child->service = std::make_unique<PurchasingService>(*child->client);
  child->lov = std::make_unique<LovService>(*child->client);
  return [child, load_only, expected] {
    {
      const auto &spec = suppliers_spec();
      PurchasingEntityPage page(spec.title, spec.path, spec.icon, spec.columns, child->service.get(),
                                child->lov.get());
      page.load();
      if (!load_only) {
        const QString target = child->dir.filePath(QStringLiteral("suppliers.csv"));
        page.choose_save_path = [&](QWidget *, const QString &, const QString &, const QString &) {
          return target;
        };
        page.export_rows();
        if (!page.message()->text().startsWith(
                QStringLiteral("Exported all %1 matching record(s)").arg(expected)))
          fail("the export did not write every supplier");
      }
    }
    platform::release_free_memory();
  };
}

struct Setup {
  SandboxFixture small{bench_support::seed_with_suppliers(1000)};
  SandboxFixture large{bench_support::seed_with_suppliers(20000)};
  Setup() {
    qputenv(kSmallServer, small.base_url().toUtf8());
    qputenv(kLargeServer, large.base_url().toUtf8());
  }
};

// Each export by turns with its floor, the screen loaded alone.
void BM_Export_1000(benchmark::State &state) {
  bench_support::measure_fresh_processes_by_turns_with<Setup>(state, "export_1000", "load");
}
void BM_Export_20000(benchmark::State &state) {
  bench_support::measure_fresh_processes_by_turns_with<Setup>(state, "export_20000", "load");
}

}  // namespace

BENCHMARK(BM_Export_1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Export_20000)->Unit(benchmark::kMillisecond)->Iterations(3);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .floors = {{"BM_Export_1000", "BM_Export_1000", "export_1000_peak_mib", 0, "load_peak_mib"},
                  {"BM_Export_20000", "BM_Export_20000", "export_20000_peak_mib", 0, "load_peak_mib"}},
       .prepare =
           [] {
             if (qEnvironmentVariableIsEmpty(kSmallServer)) test_support::isolate_home();
           },
       .start = [](int argc, char **argv) { return bench_support::run_memory_figure(argc, argv, figure); }});
}

POS_BENCH_MAIN(run)
}  // namespace bench_list_export_memory
