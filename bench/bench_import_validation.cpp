// Validating a 10,000-row product file end to end (read, id check, server validation over loopback
// against the substitute server), beside reading the same file alone.
#include "api/api_client.h"
#include "services/catalog_service.h"
#include "services/spreadsheet_import_service.h"
#include "support/bench_main.h"
#include "support/import_files.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace bench_import_validation {

namespace {

constexpr int ROWS = 10000;

struct Setup {
  QTemporaryDir dir;
  QString clean = dir.filePath(QStringLiteral("products.csv"));
  QString with_errors = dir.filePath(QStringLiteral("products-37-bad.csv"));
  SandboxFixture server;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<CatalogService> catalog;

  Setup() {
    test_support::write_product_csv(clean, ROWS, {});
    test_support::write_product_csv(with_errors, ROWS, test_support::bad_product_lines(ROWS, 37));
    const SandboxTokens tokens = server.sign_in(demo::admin);
    client = std::make_unique<ApiClient>(server.base_url());
    client->set_tokens(tokens.access_token, tokens.refresh_token);
    catalog = std::make_unique<CatalogService>(*client);
  }
};

Setup &setup() {
  static Setup made;
  return made;
}

void BM_read_csv_10000(benchmark::State &state) {
  const QString clean = setup().clean;  // the files and the server are made before the clock starts
  for (auto _ : state) {
    const Json rows = SpreadsheetImportService::read_preview(clean);
    if (rows.size() != ROWS) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * ROWS);
}

void validate(benchmark::State &state, const QString &path, std::size_t expected_errors) {
  for (auto _ : state) {
    const Json rows = SpreadsheetImportService::read_preview(path);
    if (!SpreadsheetImportService::reject_numeric_ids(rows).empty()) state.SkipWithError("id column");
    const Json answer =
        setup().catalog->validate_import(QStringLiteral("products"), rows, QStringLiteral("STRICT"));
    if (answer.value("errors", Json::array()).size() != expected_errors)
      state.SkipWithError("wrong error count");
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations() * ROWS);
}

void BM_validate_csv_10000_end_to_end(benchmark::State &state) { validate(state, setup().clean, 0); }
void BM_validate_csv_10000_with_37_bad_rows(benchmark::State &state) {
  validate(state, setup().with_errors, 37);
}

}  // namespace

BENCHMARK(BM_read_csv_10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_validate_csv_10000_end_to_end)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_validate_csv_10000_with_37_bad_rows)->Unit(benchmark::kMillisecond);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::core,
       .floors = {{"BM_validate_csv_10000_end_to_end", "BM_read_csv_10000", "cpu"},
                  {"BM_validate_csv_10000_with_37_bad_rows", "BM_read_csv_10000", "cpu"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_import_validation
