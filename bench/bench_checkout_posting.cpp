// Completing sales over loopback: 100 sales in a row, each timed from "Complete Sale" to the posted
// answer applied on the screen (payload, worker, create, completion, report). Each sale's receipt step
// (the automatic receipt PDF) ends before the next sale is built, untimed, and the server must hold one
// completed sale per press, else the bench fails. Beside it, the bare round trips the posting needs
// (POST "sales" and POST "sales/{reference}/checkout") measured in the same run. Both run over HTTP and
// over HTTPS, where a new connection costs a TLS handshake: `connections_per_sale` counts the connections
// the server accepted per sale after the first one and names the requests that opened them (worker
// threads' refreshes included); the keyed create and the completion, which the server recognises when
// they come again, go on kept-alive connections, so the bench fails unless "sale_connections_per_sale",
// the connections they opened, is 0.
#include "api/api_client.h"
#include "services/lov_service.h"
#include "services/pos_totals.h"
#include "services/sales_pos_service.h"
#include "support/bench_main.h"
#include "support/connections.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"
#include "ui/pages/sales/pos_checkout.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>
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

const Json kTerminal{{"key", "rd586122a836de73dec223eb0"}, {"code", "T-01"}, {"display_value", "T-01 — Front Counter 1"}};
const Json kSession{{"key", "r0d70eb94ba964b54f6102d95"}, {"code", "SES-0001"}, {"display_value", "SES-0001"}};

struct Percentiles {
  double p50 = 0, p95 = 0;
};

Percentiles percentiles(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const auto at = [&ms](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * double(ms.size())))]; };
  return {at(0.50), at(0.95)};
}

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
  std::fprintf(stderr, "bench_checkout_posting: %zu sales timed, %zu completed on the server\n", sales, completed);
  state.SkipWithError("a timed sale was not completed on the server");
  return false;
}

// New connections per sale after the first (the count starts again once the first sale is done), and
// the requests that opened them; false when the sale's own create or completion opened one.
bool count_connections(benchmark::State &state, const char *what, const bench_support::ConnectionWatch &connections,
                       std::size_t sales) {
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

void complete_100_sales(benchmark::State &state, bool tls) {
  Counter counter(tls);
  Percentiles last;
  int failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QuietCheckout checkout(&counter.service, &counter.lov);
    checkout.terminal->set_selection(kTerminal);
    checkout.session->set_selection(kSession);
    checkout.resize(1366, 768);
    checkout.show();
    settle();
    state.ResumeTiming();
    std::vector<double> ms;
    const std::size_t completed_before = completed_sales(counter.server);
    for (int sale = 0; sale < 100; ++sale) {
      for (const char *code : {"8964000100011", "8964000100028", "8964000100097"}) {
        checkout.product_search->setText(QString::fromLatin1(code));
        checkout.add_scanned_product();
      }
      const Decimal net = PosTotals::read_money(checkout.summary_labels[QStringLiteral("Net Payable")]->text());
      checkout.tendered->setValue(net.to_string().toDouble());
      QElapsedTimer timer;
      timer.start();
      checkout.checkout();
      while (checkout._checkout_in_progress) QCoreApplication::processEvents();
      // Up to what the screen shows: the answer applied and painted.
      checkout.repaint();
      ms.push_back(double(timer.nsecsElapsed()) / 1e6);
      // The receipt step ends the sale and starts the next one.
      state.PauseTiming();
      while (checkout._receipt_in_progress || checkout._receipt_after_sale)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      if (sale == 0) counter.connections.restart();
      state.ResumeTiming();
    }
    last = percentiles(ms);
    failures = checkout.messages;
    state.PauseTiming();
    settle();
    state.ResumeTiming();
    // A skipped state may not be paused or resumed again: the loop ends with the first failed check.
    if (!check_completed(state, counter.server, completed_before, ms.size()) ||
        !count_connections(state, tls ? "sales on screen over HTTPS" : "sales on screen", counter.connections, ms.size()))
      break;
  }
  state.counters["p50_ms"] = last.p50;
  state.counters["p95_ms"] = last.p95;
  state.counters["refusals"] = failures;
}

static void BM_complete_100_sales(benchmark::State &state) { complete_100_sales(state, false); }
BENCHMARK(BM_complete_100_sales)->Unit(benchmark::kMillisecond)->Iterations(2);
static void BM_complete_100_sales_https(benchmark::State &state) { complete_100_sales(state, true); }
BENCHMARK(BM_complete_100_sales_https)->Unit(benchmark::kMillisecond)->Iterations(2);

// The floor: the create and the completion of the same kind of sale as bare requests.
void bare_create_and_checkout_100(benchmark::State &state, bool tls) {
  Counter counter(tls);
  Json body;
  {
    QuietCheckout checkout(&counter.service, &counter.lov);
    checkout.terminal->set_selection(kTerminal);
    checkout.session->set_selection(kSession);
    settle();
    for (const char *code : {"8964000100011", "8964000100028", "8964000100097"}) {
      checkout.product_search->setText(QString::fromLatin1(code));
      checkout.add_scanned_product();
    }
    const Decimal net = PosTotals::read_money(checkout.summary_labels[QStringLiteral("Net Payable")]->text());
    checkout.tendered->setValue(net.to_string().toDouble());
    body = checkout.payload();
    settle();
  }
  Percentiles last;
  for (auto _ : state) {
    std::vector<double> ms;
    const std::size_t completed_before = completed_sales(counter.server);
    for (int sale = 0; sale < 100; ++sale) {
      body["idempotency_key"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
      QElapsedTimer timer;
      timer.start();
      const Json created = counter.service.create(QStringLiteral("sales"), body);
      benchmark::DoNotOptimize(
          counter.service.checkout(QString::fromStdString(created["reference"].get<std::string>())));
      ms.push_back(double(timer.nsecsElapsed()) / 1e6);
      if (sale == 0) counter.connections.restart();
    }
    last = percentiles(ms);
    // A skipped state may not be paused or resumed again: the loop ends with the first failed check.
    if (!check_completed(state, counter.server, completed_before, ms.size()) ||
        !count_connections(state, tls ? "bare requests over HTTPS" : "bare requests", counter.connections, ms.size()))
      break;
  }
  state.counters["p50_ms"] = last.p50;
  state.counters["p95_ms"] = last.p95;
}

static void BM_bare_create_and_checkout_100(benchmark::State &state) { bare_create_and_checkout_100(state, false); }
BENCHMARK(BM_bare_create_and_checkout_100)->Unit(benchmark::kMillisecond)->Iterations(2);
static void BM_bare_create_and_checkout_100_https(benchmark::State &state) { bare_create_and_checkout_100(state, true); }
BENCHMARK(BM_bare_create_and_checkout_100_https)->Unit(benchmark::kMillisecond)->Iterations(2);

int run(int argc, char **argv) {
  // The receipts and settings land in a home of the run's own.
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .own_home = true,
       .floors = {{"BM_complete_100_sales", "BM_bare_create_and_checkout_100", "p50_ms"},
                  {"BM_complete_100_sales_https", "BM_bare_create_and_checkout_100_https", "p50_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_checkout_posting
