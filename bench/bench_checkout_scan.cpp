// Scanning at the counter over loopback: 200 scans into one cart, each timed from Enter to the redrawn
// checkout (code look-up, preparation with the product detail, cart add, the cart, totals and payment
// painted). Beside it, the bare
// round trip of the same look-up alone, measured in the same run as the floor. Target: p95 under 20 ms.
#include "api/api_client.h"
#include "services/lov_service.h"
#include "services/sales_pos_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "ui/pages/sales/pos_checkout.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableWidget>
#include <QThreadPool>
#include <algorithm>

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
    if (p.value("track_batch", false) || p.value("track_serial", false) || p.value("variant_required", false)) continue;
    if (!p.contains("primary_barcode") || !p["primary_barcode"].is_string()) continue;
    const Json &stock = p.value("available_stock", Json());
    if (p.value("track_stock", false) && !(stock.is_string() && stock != "0")) continue;
    codes << QString::fromStdString(p["primary_barcode"].get<std::string>());
    if (codes.size() == 100) break;
  }
  return codes + codes;
}

struct Percentiles {
  double p50 = 0, p95 = 0;
};

Percentiles percentiles(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const auto at = [&ms](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * double(ms.size())))]; };
  return {at(0.50), at(0.95)};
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
  Percentiles last;
  int lines = 0, messages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QuietCheckout checkout(&counter.service, &counter.lov);
    checkout.terminal->set_selection(
        Json{{"key", "rd586122a836de73dec223eb0"}, {"code", "T-01"}, {"display_value", "T-01 — Front Counter 1"}});
    checkout.resize(1366, 768);
    checkout.show();
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(codes.size()));
    for (const QString &code : codes) {
      checkout.product_search->setText(code);
      QElapsedTimer timer;
      timer.start();
      checkout.add_scanned_product();
      // Up to what the screen shows: the cart line, the totals and the payment beside them.
      checkout.repaint();
      ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    last = percentiles(ms);
    lines = static_cast<int>(checkout._cart_lines.size());
    messages = checkout.messages;
    state.PauseTiming();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["p50_ms"] = last.p50;
  state.counters["p95_ms"] = last.p95;
  state.counters["cart_lines"] = lines;
  state.counters["refusals"] = messages;
  // 100 codes scanned twice: one line each, nothing refused.
  if (lines != codes.size() / 2 || messages != 0) state.SkipWithError("a scan did not reach the cart");
}
BENCHMARK(BM_scan_to_cart_200_scans)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same 200 look-ups as bare requests over the same loopback client.
static void BM_bare_lookup_round_trip_200(benchmark::State &state) {
  Counter counter;
  const QStringList codes = scan_codes();
  Percentiles last;
  for (auto _ : state) {
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(codes.size()));
    for (const QString &code : codes) {
      QElapsedTimer timer;
      timer.start();
      benchmark::DoNotOptimize(counter.service.detail(QStringLiteral("catalog/barcodes/lookup"), code));
      ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    last = percentiles(ms);
  }
  state.counters["p50_ms"] = last.p50;
  state.counters["p95_ms"] = last.p95;
}
BENCHMARK(BM_bare_lookup_round_trip_200)->Unit(benchmark::kMillisecond)->Iterations(3);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .floors = {{"BM_scan_to_cart_200_scans", "BM_bare_lookup_round_trip_200", "p50_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_checkout_scan
