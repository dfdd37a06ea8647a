// Exporting 10,000 suppliers from the Suppliers screen over loopback: 100 page requests of 100 and
// the CSV written page by page, all on the UI thread (the window is blocked for the whole wall time). The
// floor, timed by turns with it in the same benchmark (support/timing.h), is the 100 requests alone without
// the file; the two are compared on the medians of the UI thread's processor time (the server's is not in
// it).
#include "api/api_client.h"
#include "services/list_helpers.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/supplier_seed.h"
#include "support/timing.h"
#include "ui/pages/purchasing/purchasing_entity_page.h"
#include "ui/pages/purchasing/purchasing_page.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <memory>

namespace bench_purchasing_export {

namespace {

struct Bench {
  SandboxFixture server{bench_support::seed_with_suppliers(10000)};
  ApiClient client{server.base_url()};
  std::unique_ptr<PurchasingService> service;
  std::unique_ptr<LovService> lov;
  QTemporaryDir dir;
  Bench() {
    const SandboxTokens tokens = server.sign_in(demo::admin);
    client.set_tokens(tokens.access_token, tokens.refresh_token);
    service = std::make_unique<PurchasingService>(client);
    lov = std::make_unique<LovService>(client);
  }
};

Bench &bench() {
  static Bench b;
  return b;
}

const purchasing::ScreenSpec &suppliers_spec() {
  for (const auto &spec : purchasing::SCREEN_SPECS)
    if (spec.title == QStringLiteral("Suppliers")) return spec;
  std::abort();
}

}  // namespace

// Export: the screen's own action, from the first request to the written file, timed by turns with its
// floor: the 100 page requests and their decoding, each page dropped before the next as the export
// writes it before the next, no file (a part of the export's own work).
static void BM_export_10000_suppliers(benchmark::State &state) {
  const auto &spec = suppliers_spec();
  PurchasingEntityPage page(spec.title, spec.path, spec.icon, spec.columns, bench().service.get(),
                            bench().lov.get());
  const QString target = bench().dir.filePath(QStringLiteral("suppliers.csv"));
  page.choose_save_path = [&](QWidget *, const QString &, const QString &, const QString &) {
    return target;
  };
  bench_support::by_turns(
      state, "export",
      [&] {
        page.message()->clear();
        QFile::remove(target);
        page.export_rows();
        return page.message()->text().startsWith(QStringLiteral("Exported all 10000 matching record(s)")) &&
               QFileInfo(target).size() > 0;
      },
      "pages",
      [] {
        return bench_support::read_pages_dropped(
                   [](int page, int size) {
                     return bench().service->list(QStringLiteral("suppliers"), QString(), page, size);
                   },
                   100) == 10000;
      });
}
BENCHMARK(BM_export_10000_suppliers)->Unit(benchmark::kMillisecond)->Iterations(10);

int run(int argc, char **argv) {
  return bench_support::run_bench(argc, argv,
                                  {.app = bench_support::App::widgets,
                                   .floors = {{"BM_export_10000_suppliers", "BM_export_10000_suppliers",
                                               "export_cpu_ms", 0, "pages_cpu_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_purchasing_export
