// The catalog's Products screen over 10,000 products on the substitute server (loopback, in-process):
// a page load with its grid drawn, a search typed and sent, and the CSV export of every record. Each
// reports p50 and p95 in milliseconds beside a floor measured in the same run: the same list request
// by the same client without a grid, and for the export the 100 pages read alone and the CSV written
// from records already in memory. The export and its pages floor run on the UI thread alone, so that pair
// is compared on the thread's processor time (the server's is not in it). The page load and the search are compared
// with their requests on the quickest of their steps: the server's time, which load on the machine
// moves, is most of both.
#include "api/api_client.h"
#include "services/catalog_service.h"
#include "services/list_helpers.h"
#include "services/lov_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/timing.h"
#include "support/sandbox_fixture.h"
#include "ui/pages/catalog/catalog_entity_page.h"
#include "ui/pages/catalog/catalog_screens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

namespace bench_catalog_list {

namespace {

using bench_support::timed;

constexpr int kProducts = 10000;

const catalog::ScreenSpec &products_spec() {
  for (const auto &spec : catalog::SCREEN_SPECS)
    if (spec.title == catalog::PRODUCTS_TITLE) return spec;
  std::abort();
}

struct Catalog {
  SandboxFixture server;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<CatalogService> service;
  std::unique_ptr<LovService> lov;
  std::unique_ptr<CatalogEntityPage> page;
  QTemporaryDir dir;

  Catalog() {
    server.store().write([](Json &doc) {
      Json &products = doc["catalog/products"];
      for (int n = 1; n <= kProducts; ++n) {
        char code[32];
        std::snprintf(code, sizeof code, "BEN-%05d", n);
        products.push_back(Json{{"reference", std::string("rbench") + code},
                                {"tenant_code", "DEMO"},
                                {"code", code},
                                {"name", std::string("Bench product ") + code},
                                {"category", n % 3 ? "Grocery" : "Beverages"},
                                {"brand", n % 2 ? "National Foods" : "Nestle"},
                                {"sku", code},
                                {"primary_barcode", std::to_string(8964100000000LL + n)},
                                {"default_sales_price", std::to_string(100 + n % 900) + ".50"},
                                {"status", n % 10 ? "ACTIVE" : "INACTIVE"}});
      }
    });
    const SandboxTokens tokens = server.sign_in(demo::admin);
    client = std::make_unique<ApiClient>(server.base_url());
    client->set_tokens(tokens.access_token, tokens.refresh_token);
    service = std::make_unique<CatalogService>(*client);
    lov = std::make_unique<LovService>(*client);
    const auto &spec = products_spec();
    page = std::make_unique<CatalogEntityPage>(spec.title, spec.path, spec.icon, spec.columns, service.get(), lov.get());
    page->resize(1360, 760);
    page->show();
    QCoreApplication::processEvents();  // the first load
    page->choose_save_path = [this](QWidget *, const QString &, const QString &proposed, const QString &) {
      return dir.filePath(proposed);
    };
  }
};
// Made on first use and ended by run(): its page must go before the application object.
std::unique_ptr<Catalog> catalog;
Catalog &fixture() {
  if (!catalog) catalog = std::make_unique<Catalog>();
  return *catalog;
}

// Every benchmark checks that what it timed was done; a failed check fails the bench.
bool check(benchmark::State &state, bool done, const char *what) {
  if (!done) state.SkipWithError(what);
  return done;
}

std::size_t item_count(const Json &answer) {
  const auto items = answer.find("items");
  return items != answer.end() && items->is_array() ? items->size() : 0;
}

void BM_Floor_ListRequestPage(benchmark::State &state) {
  Catalog &c = fixture();
  Json answer;
  timed(state, [&] { answer = c.service->list(QStringLiteral("catalog/products"), QString(), 250, 20); });
  check(state, item_count(answer) == 20, "the list request did not answer a page of 20");
}
BENCHMARK(BM_Floor_ListRequestPage)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_PageLoadAndRender(benchmark::State &state) {
  Catalog &c = fixture();
  c.page->search()->clear();
  const int first = c.page->page();
  int short_pages = 0;
  // "Next" each time: a fresh page of 20 is read and drawn (100 steps stay well inside 500 pages).
  timed(state, [&] {
    c.page->next_page();
    c.page->table()->viewport()->repaint();
    if (c.page->table()->rowCount() != 20) ++short_pages;
  });
  state.counters["rows"] = c.page->table()->rowCount();
  check(state, short_pages == 0 && c.page->page() == first + static_cast<int>(state.iterations()),
        "a step did not show the next page of 20");
}
BENCHMARK(BM_PageLoadAndRender)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_Floor_SearchRequest(benchmark::State &state) {
  Catalog &c = fixture();
  Json answer;
  timed(state, [&] { answer = c.service->list(QStringLiteral("catalog/products"), QStringLiteral("BEN-0999"), 1, 20); });
  // BEN-09990 to BEN-09999.
  check(state, item_count(answer) == 10, "the search did not answer its 10 products");
}
BENCHMARK(BM_Floor_SearchRequest)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_SearchAndRender(benchmark::State &state) {
  Catalog &c = fixture();
  while (c.page->page() > 1) c.page->previous_page();
  timed(state, [&] {
    c.page->search()->setText(QStringLiteral("BEN-0999"));
    c.page->load();
    c.page->table()->viewport()->repaint();
  });
  state.counters["rows"] = c.page->table()->rowCount();
  check(state, c.page->table()->rowCount() == 10, "the search did not show its 10 products");
  c.page->search()->clear();
}
BENCHMARK(BM_SearchAndRender)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_Floor_ReadAllPages(benchmark::State &state) {
  Catalog &c = fixture();
  Json records;
  timed(state, [&] {
    records = fetch_all_pages(
        [&](int page, int size) { return c.service->list(QStringLiteral("catalog/products"), QString(), page, size); },
        100);
  });
  check(state, records.size() >= static_cast<std::size_t>(kProducts), "the pages did not hold every product");
}
BENCHMARK(BM_Floor_ReadAllPages)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Floor_WriteCsvFromMemory(benchmark::State &state) {
  Catalog &c = fixture();
  const Json records = fetch_all_pages(
      [&](int page, int size) { return c.service->list(QStringLiteral("catalog/products"), QString(), page, size); }, 100);
  const QString target = c.dir.filePath(QStringLiteral("floor.csv"));
  int written = 0;
  timed(state, [&] { written = export_records_csv(records, catalog::column_pairs(products_spec().columns), target); });
  state.counters["records"] = static_cast<double>(records.size());
  check(state, records.size() >= static_cast<std::size_t>(kProducts) && written == static_cast<int>(records.size()),
        "the CSV did not hold every product");
}
BENCHMARK(BM_Floor_WriteCsvFromMemory)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ExportAllCsv(benchmark::State &state) {
  Catalog &c = fixture();
  c.page->search()->clear();
  int exported = 0;
  timed(state, [&] {
    c.page->message()->clear();
    c.page->export_rows();
    // "Exported all N matching record(s) to ..."
    const QStringList words = c.page->message()->text().split(u' ');
    exported = words.size() > 2 && words[0] == u"Exported" ? words[2].toInt() : 0;
  });
  state.SetLabel(c.page->message()->text().left(40).toStdString());
  check(state, exported >= kProducts, "the export did not write every product");
}
BENCHMARK(BM_ExportAllCsv)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(argc, argv,
                                  {.app = bench_support::App::widgets,
                                   .floors = {{"BM_PageLoadAndRender", "BM_Floor_ListRequestPage", "min_ms"},
                                              {"BM_SearchAndRender", "BM_Floor_SearchRequest", "min_ms"},
                                              {"BM_ExportAllCsv", "BM_Floor_ReadAllPages", "cpu"},
                                              {"BM_ExportAllCsv", "BM_Floor_WriteCsvFromMemory", "p50_ms"}},
                                   .finish = [](int status) {
                                     catalog.reset();
                                     return status;
                                   }});
}

POS_BENCH_MAIN(run)
}  // namespace bench_catalog_list
