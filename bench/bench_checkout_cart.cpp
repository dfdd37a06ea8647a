// The cart table at the counter: drawing and recalculating a 200-line cart in the checkout's table
// (widget work included) must stay inside one 16 ms frame. By turns with it, the money core's recompute
// of the same lines alone, as the floor.
#include "api/api_client.h"
#include "services/lov_service.h"
#include "services/pos_totals.h"
#include "services/sales_pos_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/timing.h"
#include "ui/pages/sales/pos_checkout.h"

#include <QApplication>
#include <QLabel>
#include <QThreadPool>

namespace bench_checkout_cart {

namespace {

Json item_for(int i) {
  Json item = Json::object();
  item["reference"] = "PRD-" + std::to_string(i);
  item["display_value"] = "PRD-" + std::to_string(i) + " — Product " + std::to_string(i);
  item["unit"] = {{"reference", "UNIT-PCS"}, {"display_value", "PCS"}};
  item["sales_price"] = std::to_string(100 + i % 997) + "." + std::to_string(10 + i % 90) + "5";
  item["tax_rate"] = (i % 3 == 0) ? "17" : "0";
  item["tax_mode"] = (i % 7 == 0) ? "EXEMPT" : "EXCLUSIVE";
  item["discount_amount"] = (i % 5 == 0) ? "2.50" : "0";
  item["quantity"] = std::to_string(1 + i % 4);
  item["product_type"] = "SERVICE";
  return item;
}

std::vector<CartLine> lines_200() {
  std::vector<CartLine> lines;
  for (int i = 0; i < 200; ++i) PosCartService::add(lines, item_for(i), false);
  return lines;
}

// A checkout with nothing to talk to: its first loads fail at once against a closed port.
struct Screen {
  Screen() : client(QStringLiteral("http://127.0.0.1:9/api/v1")), service(client), lov(client) {
    checkout = std::make_unique<PosCheckout>(&service, &lov);
    checkout->resize(1366, 768);
    checkout->show();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
  ~Screen() {
    QThreadPool::globalInstance()->waitForDone();
    checkout.reset();
  }
  ApiClient client;
  SalesPosService service;
  LovService lov;
  std::unique_ptr<PosCheckout> checkout;
};

}  // namespace

// The floor: the money core on the same 200 lines, no widgets.
bool money_core(const std::vector<CartLine> &lines) {
  const CartSummary summary = PosTotals::recompute(lines);
  benchmark::DoNotOptimize(summary.net_payable);
  return !summary.net_payable.is_zero();
}

// The summary shows the money core's figure for the lines.
bool shows_core(const Screen &screen, const std::vector<CartLine> &lines) {
  return screen.checkout->summary_labels.value(QStringLiteral("Net Payable"))->text() ==
         PosTotals::money_text(PosTotals::recompute(lines).net_payable);
}

// Every cell drawn anew from the lines (each line's amounts differ from what the cells read back to
// the cent, so no row is taken as drawn already), the summary and tender recalculated, the table painted.
static void BM_render_and_recalculate_200_lines(benchmark::State &state) {
  Screen screen;
  const std::vector<CartLine> lines = lines_200();
  bench_support::by_turns(
      state, "drawn",
      [&] {
        screen.checkout->_cart_lines = lines;
        screen.checkout->_render_cart(199);
        screen.checkout->repaint();
        return screen.checkout->cart->rowCount() == 200 && shows_core(screen, lines);
      },
      "core", [&] { return money_core(lines); });
}
BENCHMARK(BM_render_and_recalculate_200_lines)->Unit(benchmark::kMillisecond);

// A recalculation alone on a drawn table (what every tender keystroke and edit costs).
static void BM_recalculate_200_lines(benchmark::State &state) {
  Screen screen;
  const std::vector<CartLine> lines = lines_200();
  screen.checkout->_cart_lines = lines;
  screen.checkout->_render_cart();
  bench_support::by_turns(
      state, "recalculated",
      [&] {
        screen.checkout->recalculate();
        return shows_core(screen, lines);
      },
      "core", [&] { return money_core(lines); });
}
BENCHMARK(BM_recalculate_200_lines)->Unit(benchmark::kMillisecond);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .floors = {{"BM_render_and_recalculate_200_lines", "BM_render_and_recalculate_200_lines",
                   "drawn_cpu_ms", 0, "core_cpu_ms"},
                  {"BM_recalculate_200_lines", "BM_recalculate_200_lines", "recalculated_cpu_ms", 0,
                   "core_cpu_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_checkout_cart
