// The product editor: the advanced form to its first paint (38 fields on six tabs and the three
// extension tabs), and generating 1,000 variant combinations (3 attributes x 10 values), then the same
// run again with every combination known. Beside them, as the floor, timed by turns with each in the same
// benchmark (support/timing.h) and compared on the medians of the thread's processor time: an empty
// dialog to first paint and an odometer that only counts the 1,000 combinations.
#include "api/api_client.h"
#include "services/catalog_service.h"
#include "services/lov_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/timing.h"
#include "ui/pages/catalog/product_form.h"
#include "ui/pages/catalog/product_rules.h"

#include <QApplication>
#include <QDialog>

namespace bench_product_form {

namespace {

using bench_support::by_turns;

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

// The form to its first paint, timed by turns with its floor, an empty dialog of the form's size to
// its first paint (a part of the form's own work).
static void BM_advanced_form_first_paint(benchmark::State &state) {
  ApiClient client(QStringLiteral("http://127.0.0.1:9/api/v1"));
  CatalogService service(client);
  LovService lov(client);
  by_turns(
      state, "form",
      [&] {
        ProductForm form(&lov, &service);
        form.show();
        return !form.grab().isNull();
      },
      "dialog",
      [&] {
        QDialog dialog;
        dialog.resize(860, 720);
        dialog.show();
        return !dialog.grab().isNull();
      });
}
BENCHMARK(BM_advanced_form_first_paint)->Unit(benchmark::kMillisecond)->Iterations(40);

// The floor of a generation: walking the 1,000 index triples, nothing built.
bool count_1000() {
  int n = 0;
  for (int a = 0; a < 10; ++a)
    for (int b = 0; b < 10; ++b)
      for (int c = 0; c < 10; ++c) benchmark::DoNotOptimize(n += a + b + c);
  return n == 13500;
}

static void BM_generate_1000_combinations(benchmark::State &state) {
  const auto attributes = three_by_ten();
  by_turns(
      state, "generate",
      [&] {
        QSet<QString> known;
        return product_rules::new_combinations(attributes, known).size() == 1000;
      },
      "count", count_1000);
}
BENCHMARK(BM_generate_1000_combinations)->Unit(benchmark::kMillisecond)->Iterations(100);

static void BM_generate_1000_all_known(benchmark::State &state) {
  const auto attributes = three_by_ten();
  QSet<QString> known;
  product_rules::new_combinations(attributes, known);
  by_turns(
      state, "generate", [&] { return product_rules::new_combinations(attributes, known).isEmpty(); },
      "count", count_1000);
}
BENCHMARK(BM_generate_1000_all_known)->Unit(benchmark::kMillisecond)->Iterations(100);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .floors = {{"BM_advanced_form_first_paint", "BM_advanced_form_first_paint", "form_cpu_ms", 0,
                   "dialog_cpu_ms"},
                  {"BM_generate_1000_combinations", "BM_generate_1000_combinations", "generate_cpu_ms", 0,
                   "count_cpu_ms"},
                  {"BM_generate_1000_all_known", "BM_generate_1000_all_known", "generate_cpu_ms", 0,
                   "count_cpu_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_product_form
