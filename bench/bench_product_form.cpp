// The product editor: the advanced form to its first paint (38 fields on six tabs and the three
// extension tabs), and generating 1,000 variant combinations (3 attributes x 10 values), then the same
// run again with every combination known. Beside them, as the floor, an empty dialog to first paint and
// an odometer that only counts the 1,000 combinations.
#include "api/api_client.h"
#include "services/catalog_service.h"
#include "services/lov_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "ui/pages/catalog/product_form.h"
#include "ui/pages/catalog/product_rules.h"

#include <QApplication>
#include <QDialog>

namespace bench_product_form {

namespace {

QList<product_rules::TickedAttribute> three_by_ten() {
  QList<product_rules::TickedAttribute> out;
  for (int a = 0; a < 3; ++a) {
    product_rules::TickedAttribute values;
    for (int v = 0; v < 10; ++v)
      values.append({QStringLiteral("Value %1-%2").arg(a).arg(v), QStringLiteral("r-%1-%2").arg(a).arg(v)});
    out.append(values);
  }
  return out;
}

}  // namespace

static void BM_advanced_form_first_paint(benchmark::State &state) {
  ApiClient client(QStringLiteral("http://127.0.0.1:9/api/v1"));
  CatalogService service(client);
  LovService lov(client);
  for (auto _ : state) {
    ProductForm form(&lov, &service);
    form.show();
    benchmark::DoNotOptimize(form.grab());
  }
}
BENCHMARK(BM_advanced_form_first_paint)->Unit(benchmark::kMillisecond);

static void BM_floor_empty_dialog_first_paint(benchmark::State &state) {
  for (auto _ : state) {
    QDialog dialog;
    dialog.resize(860, 720);
    dialog.show();
    benchmark::DoNotOptimize(dialog.grab());
  }
}
BENCHMARK(BM_floor_empty_dialog_first_paint)->Unit(benchmark::kMillisecond);

static void BM_generate_1000_combinations(benchmark::State &state) {
  const auto attributes = three_by_ten();
  for (auto _ : state) {
    QSet<QString> known;
    benchmark::DoNotOptimize(product_rules::new_combinations(attributes, known));
  }
}
BENCHMARK(BM_generate_1000_combinations)->Unit(benchmark::kMillisecond);

static void BM_generate_1000_all_known(benchmark::State &state) {
  const auto attributes = three_by_ten();
  QSet<QString> known;
  product_rules::new_combinations(attributes, known);
  for (auto _ : state) benchmark::DoNotOptimize(product_rules::new_combinations(attributes, known));
}
BENCHMARK(BM_generate_1000_all_known)->Unit(benchmark::kMillisecond);

// The floor: walking the 1,000 index triples, nothing built.
static void BM_floor_count_1000(benchmark::State &state) {
  for (auto _ : state) {
    int n = 0;
    for (int a = 0; a < 10; ++a)
      for (int b = 0; b < 10; ++b)
        for (int c = 0; c < 10; ++c) benchmark::DoNotOptimize(n += a + b + c);
  }
}
BENCHMARK(BM_floor_count_1000)->Unit(benchmark::kMicrosecond);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .floors = {{"BM_advanced_form_first_paint", "BM_floor_empty_dialog_first_paint", "cpu"},
                  {"BM_generate_1000_combinations", "BM_floor_count_1000", "cpu"},
                  {"BM_generate_1000_all_known", "BM_floor_count_1000", "cpu"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_product_form
