// Validating a 10,000-row product file end to end (read, id check, server validation over loopback
// against the substitute server), beside reading the same file alone, timed by turns with it in the
// same benchmark (support/timing.h) and compared on the medians of the reading thread's processor time
// (the server's is not in it).
#include "api/api_client.h"
#include "services/catalog_service.h"
#include "services/spreadsheet_import_service.h"
#include "support/bench_main.h"
#include "support/import_files.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/timing.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace bench_import_validation {

namespace {

using bench_support::by_turns;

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

// A file read, id-checked and validated by the server, timed by turns with its floor: the same file read
// alone, a part of the validation's own work.
void validate(benchmark::State &state, const QString &path, std::size_t expected_errors) {
  by_turns(
      state, "validate",
      [&] {
        const Json rows = SpreadsheetImportService::read_preview(path);
        if (!SpreadsheetImportService::reject_numeric_ids(rows).empty()) return false;
        const Json answer =
            setup().catalog->validate_import(QStringLiteral("products"), rows, QStringLiteral("STRICT"));
        return answer.value("errors", Json::array()).size() == expected_errors;
      },
      "read", [&] { return SpreadsheetImportService::read_preview(path).size() == ROWS; });
  state.SetItemsProcessed(state.iterations() * ROWS);
}

void BM_validate_csv_10000_end_to_end(benchmark::State &state) { validate(state, setup().clean, 0); }
void BM_validate_csv_10000_with_37_bad_rows(benchmark::State &state) {
  validate(state, setup().with_errors, 37);
}

}  // namespace

BENCHMARK(BM_validate_csv_10000_end_to_end)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_validate_csv_10000_with_37_bad_rows)->Unit(benchmark::kMillisecond)->Iterations(10);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::core,
       .floors = {{"BM_validate_csv_10000_end_to_end", "BM_validate_csv_10000_end_to_end", "validate_cpu_ms",
                   0, "read_cpu_ms"},
                  {"BM_validate_csv_10000_with_37_bad_rows", "BM_validate_csv_10000_with_37_bad_rows",
                   "validate_cpu_ms", 0, "read_cpu_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_import_validation
