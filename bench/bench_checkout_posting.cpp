// Completing sales over loopback: 100 sales in a row, each timed from "Complete Sale" to the posted
// answer applied and painted as the screen paints it (payload, worker, create, completion, report).
// By turns with each sale, its floor: the bare round trips the posting needs (POST "sales" and POST
// "sales/{reference}/checkout") with the same body over the same client, sale and floor alternating
// (sale-floor, floor-sale, ...). Between them, untimed: the sale's receipt step (the automatic
// receipt PDF) and the grid's stock refresh it starts end before the next sale is scanned, as they do
// while a cashier scans, and the server must hold one completed sale per press and per floor, else
// the bench fails. Both run over HTTP and over HTTPS, where a new connection costs a TLS handshake:
// `connections_per_sale` counts the connections the server accepted per sale after the first one and
// names the requests that opened them (worker threads' refreshes included); the keyed create and the
// completion, which the server recognises when they come again, go on kept-alive connections, so the
// bench fails unless "sale_connections_per_sale", the connections they opened (the floor's included),
// is 0. With "No Receipt" the sale is timed up to its answer and the cleared cart of the next sale
// painted (the cart reset is the press's own), and the bench fails unless every sale painted both.
#include "api/api_client.h"
#include "services/lov_service.h"
#include "services/pos_totals.h"
#include "services/sales_pos_service.h"
#include "support/bench_main.h"
#include "support/connections.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/screen_paint.h"
#include "support/test_main.h"
#include "support/timing.h"
#include "ui/pages/sales/pos_checkout.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QThreadPool>
#include <QUuid>
#include <cstdio>

namespace bench_checkout_posting {

namespace {

class QuietCheckout : public PosCheckout {
 public:
  using PosCheckout::PosCheckout;
  int messages = 0;

 protected:
  void inform(const QString &, const QString &) override { ++messages; }
  void warn(const QString &, const QString &) override { ++messages; }
  bool ask(const QString &, const QString &) override { return true; }
};

const Json kTerminal{
    {"key", "rd586122a836de73dec223eb0"}, {"code", "T-01"}, {"display_value", "T-01 — Front Counter 1"}};
const Json kSession{
    {"key", "r0d70eb94ba964b54f6102d95"}, {"code", "SES-0001"}, {"display_value", "SES-0001"}};

SandboxFixture::Options served(bool tls) {
  SandboxFixture::Options options;
  options.tls = tls;
  return options;
}

struct Counter {
  explicit Counter(bool tls)
      : server(served(tls)), client(server.base_url()), service(client), lov(client), connections(server) {
    if (tls) client.set_ca_file(server.cert_path());
    // Two hundred sales of the same three products: more than the demo shelves hold.
    server.store().write([](Json &doc) {
      for (Json &b : doc["inventory/stock/balances"])
        b["quantity"] = (Decimal::from_json(b["quantity"]) + Decimal(100000)).to_string().toStdString();
    });
    const SandboxTokens tokens = server.sign_in(demo::admin);
    client.set_tokens(tokens.access_token, tokens.refresh_token);
  }
  SandboxFixture server;
  ApiClient client;
  SalesPosService service;
  LovService lov;
  bench_support::ConnectionWatch connections;
};

void settle() {
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
}

std::size_t completed_sales(SandboxFixture &server) {
  return server.store().read([](const Json &doc) {
    std::size_t n = 0;
    if (const auto sales = doc.find("sales"); sales != doc.end())
      for (const Json &sale : *sales)
        if (sale.is_object() && sale.value("status", Json("")) == "POSTED") ++n;
    return n;
  });
}

// Every timed sale must be a completed sale on the server; the bench fails otherwise.
bool check_completed(benchmark::State &state, SandboxFixture &server, std::size_t before, std::size_t sales) {
  const std::size_t completed = completed_sales(server) - before;
  if (completed == sales) return true;
  std::fprintf(stderr, "bench_checkout_posting: %zu sales timed, %zu completed on the server\n", sales,
               completed);
  state.SkipWithError("a timed sale was not completed on the server");
  return false;
}

// New connections per sale after the first (the count starts again once the first sale is done), and
// the requests that opened them; false when the sale's own create or completion opened one.
bool count_connections(benchmark::State &state, const char *what,
                       const bench_support::ConnectionWatch &connections, std::size_t sales) {
  const auto openers = connections.openers();
  const auto opened = [&openers](const char *name) {
    const auto found = openers.find(name);
    return found == openers.end() ? 0 : found->second;
  };
  const int own = opened("POST sales") + opened("POST sales/{ref}/checkout");
  state.counters["connections_per_sale"] = double(connections.accepted()) / double(sales - 1);
  state.counters["sale_connections_per_sale"] = double(own) / double(sales - 1);
  if (connections.accepted() > 0)
    std::fprintf(stderr, "bench_checkout_posting, %s: connections opened after the first sale: %s\n", what,
                 connections.openers_text().c_str());
  if (own == 0) return true;
  state.SkipWithError("a sale's own create or completion opened a connection");
  return false;
}

}  // namespace

enum class Receipt { print, none };

void complete_100_sales(benchmark::State &state, bool tls, Receipt receipt = Receipt::print) {
  Counter counter(tls);
  QuietCheckout checkout(&counter.service, &counter.lov);
  checkout.terminal->set_selection(kTerminal);
  checkout.session->set_selection(kSession);
  if (receipt == Receipt::none) checkout.receipt_none->setChecked(true);
  checkout.resize(1366, 768);
  checkout.show();
  settle();
  bench_support::PaintCount status_paints(checkout.product_message);
  bench_support::PaintCount empty_cart_paints(checkout.cart_empty);
  std::vector<double> sale_ms, bare_ms;
  int unpainted = 0, sales = 0;
  const std::size_t completed_before = completed_sales(counter.server);
  for (auto _ : state) {
    for (const char *code : {"8964000100011", "8964000100028", "8964000100097"}) {
      checkout.product_search->setText(QString::fromLatin1(code));
      checkout.add_scanned_product();
    }
    const Decimal net = PosTotals::read_money(checkout.summary_labels[QStringLiteral("Net Payable")]->text());
    checkout.tendered->setValue(net.to_string().toDouble());
    Json body = checkout.payload();
    // The press starts from a painted screen, as a cashier's does: what the scans left queued (the
    // grids' column fit and the header resize it times) is done and painted first.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    bench_support::paint_what_changed();
    const auto sale = [&] {
      const int paints = status_paints.paints, empty_paints = empty_cart_paints.paints;
      sale_ms.push_back(bench_support::wall_ms([&] {
        checkout.checkout();
        // Waits as the event loop does: a loop spinning on the processor slows the pool thread's report.
        while (checkout._checkout_in_progress) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        bench_support::paint_what_changed();
      }));
      if (status_paints.paints == paints) ++unpainted;
      // Without a receipt the next sale starts inside the answer: its empty cart is painted with it.
      if (receipt == Receipt::none &&
          (empty_cart_paints.paints == empty_paints || !checkout._cart_lines.empty()))
        ++unpainted;
    };
    const auto floor = [&] {
      body["idempotency_key"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
      bare_ms.push_back(bench_support::wall_ms([&] {
        const Json created = counter.service.create(QStringLiteral("sales"), body);
        benchmark::DoNotOptimize(
            counter.service.checkout(QString::fromStdString(created["reference"].get<std::string>())));
      }));
    };
    bench_support::one_turn(static_cast<std::size_t>(sales++), sale, floor);
    // The receipt step ends the sale and starts the next one, whose grid reads the stock again.
    while (checkout._receipt_in_progress || checkout._receipt_after_sale)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    settle();
    if (sales == 1) counter.connections.restart();
  }
  bench_support::report_ms(state, sale_ms);  // p50, p95 and the quickest sale
  state.counters["sale_p50_ms"] = bench_support::median(sale_ms);
  state.counters["bare_p50_ms"] = bench_support::median(bare_ms);
  state.counters["refusals"] = checkout.messages;
  settle();
  // Every press and every floor is one completed sale on the server; the answer was painted.
  if (!check_completed(state, counter.server, completed_before, 2 * static_cast<std::size_t>(sales)) ||
      !count_connections(state, tls ? "over HTTPS" : "over HTTP", counter.connections,
                         static_cast<std::size_t>(sales)))
    return;
  if (unpainted > 0) state.SkipWithError("a completed sale was not painted");
}

static void BM_complete_100_sales(benchmark::State &state) { complete_100_sales(state, false); }
BENCHMARK(BM_complete_100_sales)->Unit(benchmark::kMillisecond)->Iterations(100);
static void BM_complete_100_sales_https(benchmark::State &state) { complete_100_sales(state, true); }
BENCHMARK(BM_complete_100_sales_https)->Unit(benchmark::kMillisecond)->Iterations(100);
static void BM_complete_100_sales_no_receipt(benchmark::State &state) {
  complete_100_sales(state, false, Receipt::none);
}
BENCHMARK(BM_complete_100_sales_no_receipt)->Unit(benchmark::kMillisecond)->Iterations(100);

int run(int argc, char **argv) {
  // The receipts and settings land in a home of the run's own.
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .own_home = true,
       .floors = {
           {"BM_complete_100_sales", "BM_complete_100_sales", "sale_p50_ms", 0, "bare_p50_ms"},
           {"BM_complete_100_sales_https", "BM_complete_100_sales_https", "sale_p50_ms", 0, "bare_p50_ms"},
           // The goal is printed beside the figure; the machine's load decides too much of it to fail on.
           {"BM_complete_100_sales_no_receipt", "BM_complete_100_sales_no_receipt", "sale_p50_ms", 2,
            "bare_p50_ms", true, false}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_checkout_posting
