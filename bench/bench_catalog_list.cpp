// The catalog's Products screen over 10,000 products on the substitute server (loopback, in-process):
// a page load with its grid drawn, a search typed and sent, and the CSV export of every record. Each
// figure is timed by turns with a floor that does part of its work, and the two are compared on their
// medians (support/timing.h): the same list request by the same client without a grid, and for the
// export the 100 pages read alone and the CSV written from records already in memory. The export and its
// pages floor run on the UI thread alone, so that pair is compared on the thread's processor time (the
// server's is not in it). So is the search: the server's scan of 10,000 products is most of its wall
// time, and load on the machine moved that by more than the client's own work, putting the figure under
// its floor.
#include "api/api_client.h"
#include "services/catalog_service.h"
#include "services/list_helpers.h"
#include "services/lov_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/timing.h"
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

using bench_support::by_turns;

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
    page = std::make_unique<CatalogEntityPage>(spec.title, spec.path, spec.icon, spec.columns, service.get(),
                                               lov.get());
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

std::size_t item_count(const Json &answer) {
  const auto items = answer.find("items");
  return items != answer.end() && items->is_array() ? items->size() : 0;
}

// Floor: the list request for one page of 20 by the same client, without a grid.
bool list_request_page(Catalog &c) {
  return item_count(c.service->list(QStringLiteral("catalog/products"), QString(), 250, 20)) == 20;
}

void BM_PageLoadAndRenderBesideRequest(benchmark::State &state) {
  Catalog &c = fixture();
  c.page->search()->clear();
  const int first = c.page->page();
  int steps = 0;
  // "Next" each time: a fresh page of 20 is read and drawn (100 steps stay well inside 500 pages).
  by_turns(
      state, "page",
      [&] {
        c.page->next_page();
        c.page->table()->viewport()->repaint();
        return c.page->table()->rowCount() == 20 && c.page->page() == first + ++steps;
      },
      "request", [&] { return list_request_page(c); });
  state.counters["rows"] = c.page->table()->rowCount();
}
BENCHMARK(BM_PageLoadAndRenderBesideRequest)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_SearchAndRenderBesideRequest(benchmark::State &state) {
  Catalog &c = fixture();
  while (c.page->page() > 1) c.page->previous_page();
  by_turns(
      state, "search",
      [&] {
        c.page->search()->setText(QStringLiteral("BEN-0999"));
        c.page->load();
        c.page->table()->viewport()->repaint();
        return c.page->table()->rowCount() == 10;  // BEN-09990 to BEN-09999
      },
      // Floor: the same search request by the same client, without a grid.
      "request",
      [&] {
        return item_count(c.service->list(QStringLiteral("catalog/products"), QStringLiteral("BEN-0999"), 1,
                                          20)) == 10;
      });
  state.counters["rows"] = c.page->table()->rowCount();
  c.page->search()->clear();
}
BENCHMARK(BM_SearchAndRenderBesideRequest)->Unit(benchmark::kMillisecond)->Iterations(100);

// Export: every product read page by page and written to CSV, as the screen's Export does it
// ("Exported all N matching record(s) to ...").
bool export_all_csv(Catalog &c) {
  c.page->message()->clear();
  c.page->export_rows();
  const QStringList words = c.page->message()->text().split(u' ');
  return words.size() > 2 && words[0] == u"Exported" && words[2].toInt() >= kProducts;
}

void BM_ExportAllCsvBesidePages(benchmark::State &state) {
  Catalog &c = fixture();
  c.page->search()->clear();
  // Floor: the same 100 pages read alone, each dropped before the next as the export writes it.
  by_turns(
      state, "export", [&] { return export_all_csv(c); }, "pages",
      [&] {
        return bench_support::read_pages_dropped(
                   [&](int page, int size) {
                     return c.service->list(QStringLiteral("catalog/products"), QString(), page, size);
                   },
                   100) >= static_cast<std::size_t>(kProducts);
      });
  state.SetLabel(c.page->message()->text().left(40).toStdString());
}
BENCHMARK(BM_ExportAllCsvBesidePages)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ExportAllCsvBesideWrite(benchmark::State &state) {
  Catalog &c = fixture();
  c.page->search()->clear();
  const Json records = fetch_all_pages(
      [&](int page, int size) {
        return c.service->list(QStringLiteral("catalog/products"), QString(), page, size);
      },
      100);
  const QString target = c.dir.filePath(QStringLiteral("floor.csv"));
  const auto columns = catalog::column_pairs(products_spec().columns);
  state.counters["records"] = static_cast<double>(records.size());
  // Floor: the CSV written from records already in memory.
  by_turns(
      state, "export", [&] { return export_all_csv(c); }, "write",
      [&] {
        return records.size() >= static_cast<std::size_t>(kProducts) &&
               export_records_csv(records, columns, target) == static_cast<int>(records.size());
      });
}
BENCHMARK(BM_ExportAllCsvBesideWrite)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .floors = {{"BM_PageLoadAndRenderBesideRequest", "BM_PageLoadAndRenderBesideRequest", "page_ms", 0,
                   "request_ms"},
                  {"BM_SearchAndRenderBesideRequest", "BM_SearchAndRenderBesideRequest", "search_cpu_ms", 0,
                   "request_cpu_ms"},
                  {"BM_ExportAllCsvBesidePages", "BM_ExportAllCsvBesidePages", "export_cpu_ms", 0,
                   "pages_cpu_ms"},
                  {"BM_ExportAllCsvBesideWrite", "BM_ExportAllCsvBesideWrite", "export_ms", 0, "write_ms"}},
       .finish = [](int status) {
         catalog.reset();
         return status;
       }});
}

POS_BENCH_MAIN(run)
}  // namespace bench_catalog_list
