// The dashboard's UI-thread work on a load: the card texts, the eleven charts, and a whole load from
// Refresh to shown figures against the substitute server on loopback, beside its floor measured in the
// same run: the same request alone.
#include "api/api_client.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "ui/pages/dashboard/dashboard_charts.h"
#include "ui/pages/dashboard/dashboard_page.h"
#include "ui/pages/dashboard/dashboard_tables.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QChart>
#include <QLabel>

namespace bench_dashboard {

namespace {

// The demo tenant's tenant-wide figures of today, as the server computes them.
const Json &tenant_scope() {
  static const Json scope = [] {
    SandboxFixture server;
    const std::string today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    return server.send("GET", "report-center/analytics/main-dashboard", Json(), server.sign_in(demo::admin).access_token,
                       "date_from=" + today + "&date_to=" + today + "&company_ref=&branch_ref=")
        .json();
  }();
  return scope;
}

}  // namespace

static void BM_card_texts(benchmark::State &state) {
  const Json kpis = tenant_scope()["kpis"];
  for (auto _ : state)
    for (const DashboardCard &card : CARDS) benchmark::DoNotOptimize(kpi_text(kpis, card.kpi_key));
}
BENCHMARK(BM_card_texts);

static void BM_build_all_charts(benchmark::State &state) {
  const Json charts = tenant_scope()["charts"];
  for (auto _ : state)
    for (const DashboardChart &chart : CHARTS)
      benchmark::DoNotOptimize(build_dashboard_chart(chart.title, chart_entry(charts, chart.chart_key), chart.kind));
}
BENCHMARK(BM_build_all_charts)->Unit(benchmark::kMicrosecond);

// From load() to the figures on the cards, the request included.
static void BM_load_round_trip(benchmark::State &state) {
  SandboxFixture server;
  ApiClient client(server.base_url());
  const SandboxTokens tokens = server.sign_in(demo::admin);
  client.set_tokens(tokens.access_token, tokens.refresh_token);
  DashboardPage page(&client, DashboardPage::Options{.auto_load = false});
  for (auto _ : state) {
    page.load();
    while (page.has_running_request()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  const QString shown = page.value_label(QStringLiteral("today_sales"))->text();
  if (shown == QStringLiteral("Loading...") || shown == QStringLiteral("Unavailable"))
    state.SkipWithError("the figures were not shown");
}
BENCHMARK(BM_load_round_trip)->Unit(benchmark::kMillisecond);

// The floor of a load: the same request by the same client, on this thread, nothing shown.
static void BM_floor_dashboard_request(benchmark::State &state) {
  SandboxFixture server;
  ApiClient client(server.base_url());
  const SandboxTokens tokens = server.sign_in(demo::admin);
  client.set_tokens(tokens.access_token, tokens.refresh_token);
  DashboardPage page(&client, DashboardPage::Options{.auto_load = false});
  const Json query = dashboard_query(page.date_from_edit()->date(), page.date_to_edit()->date(),
                                     client.current_company_ref(), client.current_branch_ref());
  for (auto _ : state)
    if (!client.get(kDashboardPath, query).contains("kpis")) {
      state.SkipWithError("the figures were not answered");
      break;
    }
}
BENCHMARK(BM_floor_dashboard_request)->Unit(benchmark::kMillisecond);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets, .floors = {{"BM_load_round_trip", "BM_floor_dashboard_request", ""}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_dashboard
