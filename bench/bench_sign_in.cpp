// A sign-in from the sign-in page to the dashboard's figures on screen (the sign-in request with its
// runtime status and branding, the workspace, the starting context's look-ups, its branding and the
// dashboard's analytics), against the substitute server on loopback. Beside it, timed by turns in the
// same benchmark (the window built untimed before each turn), its floor: the client's sign-in call alone, a
// part of the same work. The requests of a sign-in are counted beside the distinct ones among them
// ("requests", "distinct_requests") with the connections the server accepted; the bench fails when any
// request was sent twice alike.
#include "api/api_client.h"
#include "app/application_window.h"
#include "support/bench_main.h"
#include "support/connections.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/timing.h"
#include "ui/layouts/main_shell.h"
#include "ui/pages/dashboard/dashboard_page.h"
#include "ui/pages/login_page.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QThreadPool>

#include <cstdio>
#include <memory>

namespace bench_sign_in {

namespace {

// Lets the pool's work and the answers it posted finish.
void settle() {
  for (int round = 0; round < 3; ++round) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// One sign-in through the window, to the figures of the starting context on the dashboard; false
// when they were not shown.
bool sign_in(ApplicationWindow &window) {
  window.login_page->tenant->setText(QString::fromUtf8(demo::admin.tenant));
  window.login_page->username->setText(QString::fromUtf8(demo::admin.username));
  window.login_page->password->setText(QString::fromUtf8(demo::admin.password));
  window.login_page->submit();
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    auto *shell = qobject_cast<MainShell *>(window.shell.data());
    if (!shell || !shell->branch_picker()->selected_key()) continue;
    auto *dashboard = shell->findChild<DashboardPage *>();
    if (dashboard && !dashboard->has_running_request() && window.workers->empty())
      return dashboard->message_label()->text().startsWith(u"Live data refreshed at ");
  }
  return false;
}

}  // namespace

static void BM_sign_in_to_dashboard(benchmark::State &state) {
  SandboxFixture server;
  qputenv("API_BASE_URL", server.base_url().toUtf8());
  ApiClient bare(server.base_url());
  bench_support::RequestCount count;
  int connections = 0;
  bench_support::Side signed_in, logged_in;
  bool done = true;
  std::size_t turn = 0;
  for (auto _ : state) {
    // Untimed: the window is built and has made its first connection check.
    auto window = std::make_unique<ApplicationWindow>();
    window->show_information = [](const QString &, const QString &) {};
    QCoreApplication::processEvents();
    while (!window->first_check_started() || !window->workers->empty())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    bench_support::one_turn(
        turn++,
        [&] {
          if (!done) return;
          server.clear_requests();
          bench_support::ConnectionWatch watch(server);
          done = bench_support::timed(signed_in, [&] { return sign_in(*window); });
          count = bench_support::count_requests(server);
          connections = watch.accepted();
        },
        [&] {
          if (!done) return;
          bare.clear_tokens();
          done = bench_support::timed(logged_in, [&] {
            bare.login(QString::fromUtf8(demo::admin.tenant), QString::fromUtf8(demo::admin.username),
                       QString::fromUtf8(demo::admin.password));
            return bare.access_token().has_value();
          });
        });
    window.reset();
    settle();
    if (!done) {
      state.SkipWithError("the sign-in did not reach the dashboard's figures");
      return;
    }
  }
  state.counters["sign_in_ms"] = bench_support::median(signed_in.wall_ms);
  state.counters["login_call_ms"] = bench_support::median(logged_in.wall_ms);
  state.counters["requests"] = static_cast<double>(count.all);
  state.counters["distinct_requests"] = static_cast<double>(count.distinct);
  state.counters["connections"] = connections;
  if (!count.repeated.empty()) {
    std::string repeated;
    for (const auto &[name, times] : count.repeated)
      repeated += " " + name + " x" + std::to_string(times + 1);
    std::fprintf(stderr, "bench_sign_in: sent more than once:%s\n", repeated.c_str());
    state.SkipWithError("a sign-in sent a request twice alike");
  }
}
BENCHMARK(BM_sign_in_to_dashboard)->Unit(benchmark::kMillisecond)->Iterations(10);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .own_home = true,
       .floors = {{"BM_sign_in_to_dashboard", "BM_sign_in_to_dashboard", "sign_in_ms", 0, "login_call_ms"}},
       .prepare = [] { qputenv("TARVELLO_LOOPBACK_ONLY", "1"); }});
}

POS_BENCH_MAIN(run)
}  // namespace bench_sign_in
