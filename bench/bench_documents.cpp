// Document rendering at the counter: an 80 mm receipt of 30 lines must be ready well inside the time a
// cashier waits for the printer (target: under 100 ms), and an A4 document of 500 lines inside a
// couple of seconds. The file size of each is reported as a counter.
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "services/document_render_service.h"

namespace {

Json receipt_sale(int lines) {
  Json sale = {{"business_name", "Corner Store"}, {"business_address", "12 Mall Road, Lahore"},
               {"business_phone", "042-111"}, {"invoice_no", "INV-0042"}, {"sale_at", "2026-03-05T22:30:00"},
               {"cashier", "Ayesha"}, {"terminal", "T-01"}, {"customer", "Walk-in"},
               {"net_amount", "1000.00"}, {"paid_amount", "1000.00"}, {"change_amount", "0.00"}};
  Json rows = Json::array();
  for (int i = 0; i < lines; ++i)
    rows.push_back({{"product", "Product " + std::to_string(i)}, {"quantity", "2"}, {"unit_price", "150.00"},
                    {"discount_amount", "0.00"}, {"tax_amount", "25.50"}, {"line_total", "325.50"}});
  sale["lines"] = rows;
  sale["payments"] = Json::array({{{"method", "CASH"}, {"amount", "1000.00"}}});
  return sale;
}

Json a4_lines(int lines) {
  Json rows = Json::array();
  for (int i = 0; i < lines; ++i)
    rows.push_back({{"product_code", "P-" + std::to_string(i)}, {"description", "Product " + std::to_string(i)},
                    {"quantity", "12"}, {"unit_cost", "99.50"}, {"line_total", "1194.00"}});
  return rows;
}

void BM_Receipt80mm30Lines(benchmark::State &state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
  const Json sale = receipt_sale(30);
  for (auto _ : state) DocumentRenderService::receipt(path, sale, 80);
  state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(path).size());
}
BENCHMARK(BM_Receipt80mm30Lines)->Unit(benchmark::kMillisecond);

void BM_A4Document500Lines(benchmark::State &state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("document.pdf"));
  const Json lines = a4_lines(500);
  const Json header = {{"business_name", "Corner Store"}, {"supplier", "Acme"}, {"document_date", "2026-03-05"}};
  const Json totals = {{"net_amount", "597000.00"}};
  for (auto _ : state) DocumentRenderService::a4(path, QStringLiteral("Goods Receipt"), header, lines, totals);
  state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(path).size());
}
BENCHMARK(BM_A4Document500Lines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
