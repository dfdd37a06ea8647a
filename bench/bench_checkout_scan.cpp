// Scanning at the counter over loopback: 200 scans into one cart, each timed from Enter to the cart
// painted as the screen paints it (code look-up, preparation with the product detail and the stock at
// the terminal, cart add, the changed line, totals and payment laid out and painted), the event loop
// delivering what it delivers before that paint. The floor, by turns with each scan, is the bare round
// trip of the same look-up over the same client: scan and look-up alternate (scan-look-up,
// look-up-scan, ...), so load that comes and goes falls on both.
#include "api/api_client.h"
#include "services/lov_service.h"
#include "services/sales_pos_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/screen_paint.h"
#include "support/timing.h"
#include "ui/pages/sales/pos_checkout.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QThreadPool>

namespace bench_checkout_scan {

namespace {

// A checkout whose message boxes only count, so a refusal cannot stop the run.
class QuietCheckout : public PosCheckout {
 public:
  using PosCheckout::PosCheckout;
  int messages = 0;

 protected:
  void inform(const QString &, const QString &) override { ++messages; }
  void warn(const QString &, const QString &) override { ++messages; }
  bool ask(const QString &, const QString &) override { return true; }
};

// 100 sellable codes that need no choice at the counter (no variant, batch or serial), each scanned twice.
QStringList scan_codes() {
  QStringList codes;
  const Json seed = SandboxFixture::demo_seed();
  for (const Json &p : seed["catalog/products"]) {
    if (p.value("tenant_code", "") != "DEMO" || p.value("status", "") != "ACTIVE") continue;
    if (p.value("track_batch", false) || p.value("track_serial", false) || p.value("variant_required", false))
      continue;
    if (!p.contains("primary_barcode") || !p["primary_barcode"].is_string()) continue;
    const Json &stock = p.value("available_stock", Json());
    if (p.value("track_stock", false) && !(stock.is_string() && stock != "0")) continue;
    codes << QString::fromStdString(p["primary_barcode"].get<std::string>());
    if (codes.size() == 100) break;
  }
  return codes + codes;
}

// Runs the event loop as the screen would until nothing is left to do: each scan starts from a painted
// screen with nothing pending, as a cashier's next scan does.
void settle() {
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
}

// Runs the event loop after a key until `paints` has counted a paint since `before`: what the loop
// delivers first (queued calls, layouts, zero timers) is part of the wait, in the order it comes.
void run_until_painted(const bench_support::PaintCount &paints, int before) {
  for (int pass = 0; pass < 1000 && paints.paints == before; ++pass) QCoreApplication::processEvents();
}

struct Counter {
  Counter() : client(server.base_url()), service(client), lov(client) {
    const SandboxTokens tokens = server.sign_in(demo::admin);
    client.set_tokens(tokens.access_token, tokens.refresh_token);
  }
  SandboxFixture server;
  ApiClient client;
  SalesPosService service;
  LovService lov;
};

}  // namespace

static void BM_scan_to_cart_200_scans(benchmark::State &state) {
  Counter counter;
  const QStringList codes = scan_codes();
  QuietCheckout checkout(&counter.service, &counter.lov);
  checkout.terminal->set_selection(Json{
      {"key", "rd586122a836de73dec223eb0"}, {"code", "T-01"}, {"display_value", "T-01 — Front Counter 1"}});
  checkout.resize(1366, 768);
  checkout.show();
  QCoreApplication::processEvents();
  QThreadPool::globalInstance()->waitForDone();
  settle();
  bench_support::PaintCount cart_paints(checkout.cart->viewport());
  std::vector<double> scan_ms, lookup_ms, scan_cpu_ms, lookup_cpu_ms;
  int unpainted = 0;
  std::size_t turn = 0;
  for (auto _ : state) {
    const QString code = codes[qsizetype(turn % size_t(codes.size()))];
    const auto scan = [&] {
      checkout.product_search->setText(code);
      settle();  // the scanned code on screen before its Enter
      const int paints = cart_paints.paints;
      const double cpu = bench_support::thread_cpu_ms();
      scan_ms.push_back(bench_support::wall_ms([&] {
        checkout.add_scanned_product();
        run_until_painted(cart_paints, paints);
      }));
      scan_cpu_ms.push_back(bench_support::thread_cpu_ms() - cpu);
      if (cart_paints.paints == paints) ++unpainted;
    };
    const auto lookup = [&] {
      const double cpu = bench_support::thread_cpu_ms();
      lookup_ms.push_back(bench_support::wall_ms([&] {
        benchmark::DoNotOptimize(counter.service.detail(QStringLiteral("catalog/barcodes/lookup"), code));
      }));
      lookup_cpu_ms.push_back(bench_support::thread_cpu_ms() - cpu);
    };
    bench_support::one_turn(turn++, scan, lookup);
  }
  bench_support::report_ms(state, scan_ms);  // p50, p95 and the quickest scan
  state.counters["scan_p50_ms"] = bench_support::median(scan_ms);
  state.counters["lookup_p50_ms"] = bench_support::median(lookup_ms);
  // The window thread's own processor time: the client's part of the wait, without the server's.
  state.counters["scan_cpu_p50_ms"] = bench_support::median(scan_cpu_ms);
  state.counters["lookup_cpu_p50_ms"] = bench_support::median(lookup_cpu_ms);
  state.counters["cart_lines"] = double(checkout._cart_lines.size());
  state.counters["refusals"] = checkout.messages;
  // 100 codes scanned twice: one line each, nothing refused, the cart painted after every scan.
  if (checkout._cart_lines.size() != size_t(codes.size() / 2) || checkout.messages != 0)
    state.SkipWithError("a scan did not reach the cart");
  else if (unpainted > 0)
    state.SkipWithError("a scan did not paint the cart");
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
}
BENCHMARK(BM_scan_to_cart_200_scans)->Unit(benchmark::kMillisecond)->Iterations(200);

int run(int argc, char **argv) {
  return bench_support::run_bench(argc, argv,
                                  {.app = bench_support::App::widgets,
                                   .floors = {{"BM_scan_to_cart_200_scans", "BM_scan_to_cart_200_scans",
                                               "scan_p50_ms", 0, "lookup_p50_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_checkout_scan
