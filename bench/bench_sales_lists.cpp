// A sales list screen over 2,500 customers on the substitute server: the first page loaded and drawn
// on screen, and the export of every page to CSV. Beside each, its floor measured in the same run: the
// first page's request alone, and the 25 page requests alone (no table, no file).
#include "api/api_client.h"
#include "services/list_helpers.h"
#include "services/lov_service.h"
#include "services/sales_pos_service.h"
#include "support/bench_main.h"
#include "support/sandbox_fixture.h"
#include "ui/pages/sales/entity_page.h"

#include <QApplication>
#include <QTemporaryDir>

namespace bench_sales_lists {

namespace {

const ScreenSpec &customers_spec() {
  for (const ScreenSpec &spec : SCREEN_SPECS)
    if (spec.title == CUSTOMERS_TITLE) return spec;
  std::abort();
}

struct Bench {
  Bench() : client(server.base_url()), service(client), lov(client) {
    server.store().write([](Json &doc) {
      Json list = Json::array();
      for (int n = 1; n <= 2500; ++n)
        list.push_back(Json{{"reference", "rb" + std::to_string(n)}, {"tenant_code", "DEMO"},
                            {"customer_code", "CUS-" + std::to_string(10000 + n)},
                            {"customer_name", "Buyer " + std::to_string(n)}, {"mobile", "0300-" + std::to_string(1000000 + n)},
                            {"city", "Lahore"}, {"current_outstanding", "1250.50"}, {"available_credit", "8749.50"},
                            {"blocked", n % 10 == 0}, {"status", "ACTIVE"}});
      doc["customers"] = list;
    });
    const SandboxTokens tokens = server.sign_in(demo::admin);
    client.set_tokens(tokens.access_token, tokens.refresh_token);
  }
  std::unique_ptr<EntityPage> page() {
    const ScreenSpec &spec = customers_spec();
    auto p = std::make_unique<EntityPage>(spec.title, spec.path, spec.icon, spec.columns, &service, &lov);
    p->choose_save_path = [this](QWidget *, const QString &, const QString &proposed, const QString &) {
      return dir.filePath(proposed);
    };
    p->resize(1366, 768);
    p->show();
    QCoreApplication::processEvents();
    return p;
  }
  SandboxFixture server;
  ApiClient client;
  SalesPosService service;
  LovService lov;
  QTemporaryDir dir;
};

Bench &bench() {
  static Bench b;
  return b;
}

}  // namespace

static void BM_first_page_loaded_and_drawn(benchmark::State &state) {
  auto page = bench().page();
  for (auto _ : state) {
    page->load();
    page->repaint();
  }
}
BENCHMARK(BM_first_page_loaded_and_drawn)->Unit(benchmark::kMillisecond);

static void BM_floor_first_page_request(benchmark::State &state) {
  auto page = bench().page();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench().service.list(page->path(), QString(), 1, 20, page->current_filters()));
}
BENCHMARK(BM_floor_first_page_request)->Unit(benchmark::kMillisecond);

static void BM_export_2500_records(benchmark::State &state) {
  auto page = bench().page();
  for (auto _ : state) page->export_rows();
}
BENCHMARK(BM_export_2500_records)->Unit(benchmark::kMillisecond);

static void BM_floor_fetch_all_pages(benchmark::State &state) {
  auto page = bench().page();
  const Json filters = page->current_filters();
  for (auto _ : state)
    benchmark::DoNotOptimize(fetch_all_pages(
        [&](int n, int size) { return bench().service.list(page->path(), QString(), n, size, filters); }, 100));
}
BENCHMARK(BM_floor_fetch_all_pages)->Unit(benchmark::kMillisecond);

int run(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

POS_BENCH_MAIN(run)
}  // namespace bench_sales_lists
