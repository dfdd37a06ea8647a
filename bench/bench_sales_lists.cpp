// A sales list screen over 2,500 customers on the substitute server: the first page loaded and drawn
// on screen, and the export of every page to CSV. Beside each, its floor timed by turns with it in the
// same benchmark (support/timing.h): the first page's request alone, and the 25 page requests alone (no
// table, no file). Both are made on the UI thread, so each pair is compared on the medians of that
// thread's processor time (the server's is not in it).
#include "api/api_client.h"
#include "services/list_helpers.h"
#include "services/lov_service.h"
#include "services/sales_pos_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/timing.h"
#include "ui/pages/sales/sales_entity_page.h"

#include <QApplication>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

namespace bench_sales_lists {

namespace {

using bench_support::by_turns;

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
        list.push_back(Json{{"reference", "rb" + std::to_string(n)},
                            {"tenant_code", "DEMO"},
                            {"customer_code", "CUS-" + std::to_string(10000 + n)},
                            {"customer_name", "Buyer " + std::to_string(n)},
                            {"mobile", "0300-" + std::to_string(1000000 + n)},
                            {"city", "Lahore"},
                            {"current_outstanding", "1250.50"},
                            {"available_credit", "8749.50"},
                            {"blocked", n % 10 == 0},
                            {"status", "ACTIVE"}});
      doc["customers"] = list;
    });
    const SandboxTokens tokens = server.sign_in(demo::admin);
    client.set_tokens(tokens.access_token, tokens.refresh_token);
  }
  std::unique_ptr<SalesEntityPage> page() {
    const ScreenSpec &spec = customers_spec();
    auto p =
        std::make_unique<SalesEntityPage>(spec.title, spec.path, spec.icon, spec.columns, &service, &lov);
    p->choose_save_path = [this](QWidget *, const QString &, const QString &proposed, const QString &) {
      saved = dir.filePath(proposed);
      return saved;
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
  QString saved;
};

Bench &bench() {
  static Bench b;
  return b;
}

// Lines in the last exported file (the header among them), or -1 when there is none.
int exported_lines() {
  QFile file(bench().saved);
  if (bench().saved.isEmpty() || !file.open(QIODevice::ReadOnly)) return -1;
  return static_cast<int>(file.readAll().count('\n'));
}

}  // namespace

// The first page loaded and drawn, timed by turns with its floor: the first page's request alone.
static void BM_first_page_loaded_and_drawn(benchmark::State &state) {
  auto page = bench().page();
  by_turns(
      state, "page",
      [&] {
        page->load();
        page->repaint();
        return page->table()->rowCount() == 20;
      },
      "request",
      [&] {
        const Json answer = bench().service.list(page->path(), QString(), 1, 20, page->current_filters());
        return answer.value("items", Json::array()).size() == 20;
      });
}
BENCHMARK(BM_first_page_loaded_and_drawn)->Unit(benchmark::kMillisecond)->Iterations(100);

// The export of every customer, timed by turns with its floor: the 25 page requests alone, each page
// dropped before the next as the export writes it before the next (no table, no file).
static void BM_export_2500_records(benchmark::State &state) {
  auto page = bench().page();
  const Json filters = page->current_filters();
  by_turns(
      state, "export",
      [&] {
        bench().saved.clear();
        page->export_rows();
        return exported_lines() == 2501;
      },
      "pages",
      [&] {
        return bench_support::read_pages_dropped(
                   [&](int n, int size) {
                     return bench().service.list(page->path(), QString(), n, size, filters);
                   },
                   100) == 2500;
      });
}
BENCHMARK(BM_export_2500_records)->Unit(benchmark::kMillisecond)->Iterations(20);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .floors = {{"BM_first_page_loaded_and_drawn", "BM_first_page_loaded_and_drawn", "page_cpu_ms", 0,
                   "request_cpu_ms"},
                  {"BM_export_2500_records", "BM_export_2500_records", "export_cpu_ms", 0, "pages_cpu_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_sales_lists
