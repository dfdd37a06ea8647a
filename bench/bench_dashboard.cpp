// The dashboard's UI-thread work on a load: the card texts, the eleven charts, and a whole load from
// Refresh to shown figures against the substitute server on loopback, beside its floor timed by turns
// with it in the same benchmark (support/timing.h): the same request alone.
// The server's analytics over a long history: the request for the dates of the demo's sales on a
// server that also holds 100,000 older sales (--history-sales=N for another count), timed by turns with
// the same request on a server holding the demo's sales alone. The ratio shows whether the figures cost
// time that grows with the whole history; figures of the same dates must match on both servers.
#include "api/api_client.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/timing.h"
#include "ui/pages/dashboard/dashboard_charts.h"
#include "ui/pages/dashboard/dashboard_page.h"
#include "ui/pages/dashboard/dashboard_tables.h"

#include <httplib.h>
#include <QApplication>
#include <QChart>
#include <QDate>
#include <QDateEdit>
#include <QLabel>

#include <cstdio>
#include <memory>

namespace bench_dashboard {

namespace {

// The demo tenant's tenant-wide figures of today, as the server computes them.
const Json &tenant_scope() {
  static const Json scope = [] {
    SandboxFixture server;
    const std::string today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    return server
        .send("GET", "report-center/analytics/main-dashboard", Json(),
              server.sign_in(demo::admin).access_token,
              "date_from=" + today + "&date_to=" + today + "&company_ref=&branch_ref=")
        .json();
  }();
  return scope;
}

}  // namespace

static void BM_card_texts(benchmark::State &state) {
  const Json kpis = tenant_scope()["kpis"];
  QString text;
  for (auto _ : state)
    for (const DashboardCard &card : CARDS) benchmark::DoNotOptimize(text = kpi_text(kpis, card.kpi_key));
  if (text.isEmpty() || text == kUnavailable) state.SkipWithError("a card's figure was not written");
}
BENCHMARK(BM_card_texts);

static void BM_build_all_charts(benchmark::State &state) {
  const Json charts = tenant_scope()["charts"];
  for (auto _ : state)
    for (const DashboardChart &chart : CHARTS)
      if (!build_dashboard_chart(chart.title, chart_entry(charts, chart.chart_key), chart.kind)) {
        state.SkipWithError("a chart was not built");
        return;
      }
}
BENCHMARK(BM_build_all_charts)->Unit(benchmark::kMicrosecond);

// From load() to the figures on the cards, the request included, timed by turns with its floor: the same
// request by the same client, on this thread, nothing shown (a part of the load's own work).
static void BM_load_round_trip(benchmark::State &state) {
  SandboxFixture server;
  ApiClient client(server.base_url());
  const SandboxTokens tokens = server.sign_in(demo::admin);
  client.set_tokens(tokens.access_token, tokens.refresh_token);
  DashboardPage page(&client, DashboardPage::Options{.auto_load = false});
  const Json query = dashboard_query(page.date_from_edit()->date(), page.date_to_edit()->date(),
                                     client.current_company_ref(), client.current_branch_ref());
  QLabel *today = page.value_label(QStringLiteral("today_sales"));
  bench_support::by_turns(
      state, "load",
      [&] {
        today->clear();
        page.load();
        while (page.has_running_request()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const QString shown = today->text();
        return !shown.isEmpty() && shown != QStringLiteral("Loading...") &&
               shown != QStringLiteral("Unavailable");
      },
      "request", [&] { return client.get(kDashboardPath, query).contains("kpis"); });
}
BENCHMARK(BM_load_round_trip)->Unit(benchmark::kMillisecond)->Iterations(30);

namespace {

int history_sales = 100000;

// The demo seed with `count` posted cash sales of one line each, dated day by day over the two years
// before 2025-12-01, long before the demo's own.
Json seed_with_history(int count) {
  Json seed = SandboxFixture::demo_seed();
  Json &sales = seed["sales"];
  Json model = sales.at(0);
  model["customer"] = "Walk-in";
  model["customer_ref"] = nullptr;
  Json line = model["lines"].at(0);
  const QDate first(2023, 12, 2);
  for (int n = 0; n < count; ++n) {
    Json sale = model;
    char text[32];
    std::snprintf(text, sizeof text, "rh%010d", n);
    sale["reference"] = text;
    std::snprintf(text, sizeof text, "SAL-H%07d", n);
    sale["sale_no"] = text;
    std::snprintf(text, sizeof text, "INV-H%07d", n);
    sale["invoice_no"] = text;
    const std::string at =
        first.addDays(n % 730).toString(u"yyyy-MM-dd"_qs).toStdString() + "T10:42:00+05:00";
    sale["sale_date"] = at;
    sale["posted_at"] = at;
    Json one = line;
    std::snprintf(text, sizeof text, "rhl%010d", n);
    one["reference"] = text;
    one["quantity"] = "1";
    sale["lines"] = Json::array({std::move(one)});
    sale["gross_amount"] = "450.00";
    sale["discount_amount"] = "0.00";
    sale["tax_amount"] = "76.50";
    sale["net_amount"] = "526.50";
    sale["payments"] = Json::array({{{"payment_method_code", "CASH"}, {"amount", "526.50"}}});
    sale["paid_amount"] = "526.50";
    sales.push_back(std::move(sale));
  }
  return seed;
}

// The query of the dates the demo's sales fall on (the earliest to the latest), for the whole tenant.
std::string demo_sales_dates() {
  std::string from = "9999", to = "0000";
  const Json seed = SandboxFixture::demo_seed();
  for (const Json &sale : seed["sales"]) {
    const std::string day = sale.value("sale_date", std::string()).substr(0, 10);
    if (day.size() != 10) continue;
    from = std::min(from, day);
    to = std::max(to, day);
  }
  return "date_from=" + from + "&date_to=" + to + "&company_ref=&branch_ref=";
}

struct Analytics {
  explicit Analytics(int sales) {
    SandboxFixture::Options options;
    if (sales > 0) options.seed = seed_with_history(sales);
    server = std::make_unique<SandboxFixture>(options);
    token = server->sign_in(demo::admin).access_token;
  }
  // Over a plain connection with room for a server that scans the whole history for long.
  Json ask(const std::string &query) const {
    httplib::Client client("127.0.0.1", server->port());
    client.set_read_timeout(600);
    const httplib::Headers headers{{"Authorization", "Bearer " + token.toStdString()}};
    const auto reply = client.Get("/api/v1/report-center/analytics/main-dashboard?" + query, headers);
    if (reply && reply->status == 200) return Json::parse(reply->body, nullptr, false);
    std::fprintf(stderr, "the analytics answered %d: %s\n", reply ? reply->status : 0,
                 reply ? reply->body.substr(0, 300).c_str() : "no answer");
    return Json();
  }
  std::unique_ptr<SandboxFixture> server;
  QString token;
};

}  // namespace

static void BM_analytics_over_history(benchmark::State &state) {
  const Analytics history(history_sales);
  const Analytics demo(0);
  const std::string query = demo_sales_dates();
  Json with_history, without;
  bench_support::by_turns(
      state, "history",
      [&] {
        with_history = history.ask(query);
        return with_history.contains("kpis");
      },
      "demo",
      [&] {
        without = demo.ask(query);
        return without.contains("kpis");
      });
  if (state.error_occurred()) return;
  // The older sales lie outside the dates asked for: the figures of those dates are the demo's.
  if (with_history["kpis"] != without["kpis"]) {
    std::fprintf(stderr, "the figures of the same dates differ:\n%s\n%s\n",
                 with_history["kpis"].dump().c_str(), without["kpis"].dump().c_str());
    state.SkipWithError("the history changed the figures of the dates asked for");
    return;
  }
  state.counters["stored_sales"] =
      history_sales + static_cast<double>(SandboxFixture::demo_seed()["sales"].size());
}
// Each request over the history may take long on a server that scans it all: a few turns.
BENCHMARK(BM_analytics_over_history)->Unit(benchmark::kMillisecond)->Iterations(3);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       // The history's figure stands beside the demo's for comparison: a server whose figures do not grow
       // with the history may answer it as fast.
       .floors = {{"BM_load_round_trip", "BM_load_round_trip", "load_ms", 0, "request_ms"},
                  {"BM_analytics_over_history", "BM_analytics_over_history", "history_ms", 0, "demo_ms",
                   false}},
       .flags = {{"--history-sales", [](const std::string &value) { history_sales = std::stoi(value); }}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_dashboard
