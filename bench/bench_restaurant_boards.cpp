// The restaurant boards on the UI thread against the substitute server on loopback, under the
// application style sheet: a kitchen refresh (request and redraw of 200 tickets) and a table hall load
// of 120 tables. Beside them the floors: the same kitchen and hall requests alone, without drawing.
// Each reports p50 and p95 in milliseconds; the kitchen refresh should stay under 100 ms. A refresh
// keeps the cards of unchanged tickets and tables, so between two refreshes some move on, and the
// first drawing of a full kitchen board is measured on its own.
#include "api/api_client.h"
#include "services/restaurant_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "ui/pages/restaurant/kitchen_screen_page.h"
#include "ui/pages/restaurant/table_hall_page.h"
#include "ui/themes/theme_tokens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace bench_restaurant_boards {

namespace {

constexpr int kRuns = 60;
const char *const kBranch = "r46a528fb377271b0f4b7bfbc";

void report(benchmark::State &state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * (ms.size() - 1) + 0.5))];
  };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
}

// 200 open tickets of three items each over the seeded stations, and 120 tables in the branch.
Json busy_seed() {
  Json seed = SandboxFixture::demo_seed();
  Json tickets = Json::array();
  const Json stations = seed["restaurant/kitchen-stations"];
  const char *statuses[] = {"SENT", "PREPARING", "READY"};
  for (int i = 0; i < 200; ++i) {
    const Json &station = stations[static_cast<std::size_t>(i % 3)];
    Json items = Json::array();
    for (int k = 0; k < 3; ++k)
      items.push_back(Json{{"quantity", std::to_string(k + 1)},
                           {"name", "Menu item " + std::to_string(k)},
                           {"notes", k == 0 ? "No onions" : ""}});
    tickets.push_back(Json{{"tenant_code", "DEMO"},
                           {"kot_number", "KOT-" + std::to_string(1000 + i)},
                           {"status", statuses[i % 3]},
                           {"order_number", "RO-" + std::to_string(500 + i)},
                           {"order_type", i % 4 == 0 ? "TAKEAWAY" : "DINE_IN"},
                           {"table", i % 4 == 0 ? "" : "Table " + std::to_string(i % 40)},
                           {"station_ref", station["reference"]},
                           {"station", station["name"]},
                           {"branch_ref", kBranch},
                           {"created_at", "2026-01-10T13:05:00Z"},
                           {"order_notes", i % 5 == 0 ? "Serve together" : ""},
                           {"items", items}});
  }
  seed["restaurant/kitchen-tickets"] = tickets;
  Json tables = Json::array();
  for (int i = 0; i < 120; ++i)
    tables.push_back(Json{{"tenant_code", "DEMO"},
                          {"branch_ref", kBranch},
                          {"code", "T-" + std::to_string(i)},
                          {"name", "Table " + std::to_string(i)},
                          {"area", i % 2 ? "Main Hall" : "Rooftop"},
                          {"capacity", 4},
                          {"status", i % 7 == 0 ? "RESERVED" : "AVAILABLE"},
                          {"active", true},
                          {"version", 1}});
  seed["restaurant/tables"] = tables;
  return seed;
}

struct Boards {
  SandboxFixture server{busy_seed()};
  std::unique_ptr<ApiClient> client;

  Boards() {
    const SandboxTokens tokens = server.sign_in(demo::admin);
    client = std::make_unique<ApiClient>(server.base_url());
    client->set_tokens(tokens.access_token, tokens.refresh_token);
    client->set_current_branch(QString::fromLatin1(kBranch), QStringLiteral("DEMO-MAIN"));
  }
};

// The records of an answer, whether a bare list or a paged envelope.
std::size_t rows_of(const Json &answer) {
  if (answer.is_array()) return answer.size();
  for (const char *key : {"items"})
    if (answer.contains(key) && answer[key].is_array()) return answer[key].size();
  return 0;
}

template <class Page>
void settle(Page &page) {
  page.resize(1500, 1000);
  page.show();
  while (page.renders == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::processEvents();
}

// Watches the board for its first paint after a drawing: seen once a paint reaches a built card, and
// how many built cards were then in the scrolled view.
struct BoardPainted : QObject {
  KitchenScreenPage *page;
  bool seen = false;
  int cards_in_view = 0;
  explicit BoardPainted(KitchenScreenPage *p) : page(p) { qApp->installEventFilter(this); }
  ~BoardPainted() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (seen || event->type() != QEvent::Paint || page->renders == 0) return false;
    auto *frame = qobject_cast<QFrame *>(watched);
    if (!frame || frame->parentWidget() != page->board || frame->objectName() != u"kitchenTicket"_s)
      return false;
    seen = true;
    const QRect view = page->board->visibleRegion().boundingRect();
    for (auto *card : page->board->findChildren<QFrame *>(u"kitchenTicket"_s, Qt::FindDirectChildrenOnly))
      if (card->isVisible() && view.intersects(card->geometry())) ++cards_in_view;
    return false;
  }
};

}  // namespace

static void BM_kitchen_refresh_200_tickets(benchmark::State &state) {
  Boards boards;
  KitchenScreenPage page(boards.client.get());
  settle(page);
  std::vector<double> ms;
  int turn = 0;
  for (auto _ : state) {
    // Between two refreshes the kitchen moves ten tickets on (SENT <-> PREPARING).
    boards.server.store().write([&](Json &doc) {
      Json &tickets = doc["restaurant/kitchen-tickets"];
      for (int k = 0; k < 10; ++k) {
        Json &t = tickets[static_cast<std::size_t>((turn * 10 + k) % 200)];
        t["status"] = t["status"] == "SENT" ? "PREPARING" : "SENT";
      }
    });
    ++turn;
    QElapsedTimer timer;
    timer.start();
    page.load();
    QCoreApplication::processEvents();  // the new cards laid out and polished, the old ones deleted
    const double elapsed = timer.nsecsElapsed() / 1e6;
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  if (page.items.size() != 200) state.SkipWithError("the board did not hold 200 tickets");
  report(state, ms);
}
BENCHMARK(BM_kitchen_refresh_200_tickets)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first drawing of a full board: the page opened on 200 tickets, from its construction until the
// board is painted with the cards in view (stations and tickets asked, those cards built, laid out and
// painted). The cards out of view are built on the following turns; the time until the last of them is
// there is the counter all_cards_ms.
static void BM_kitchen_first_fill_200_tickets(benchmark::State &state) {
  Boards boards;
  std::vector<double> ms, all_ms;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    auto page = std::make_unique<KitchenScreenPage>(boards.client.get());
    BoardPainted painted(page.get());
    page->resize(1500, 1000);
    page->show();
    while (!painted.seen) QCoreApplication::processEvents();
    const double elapsed = timer.nsecsElapsed() / 1e6;
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
    while (page->cards_to_build() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    all_ms.push_back(timer.nsecsElapsed() / 1e6);
    if (page->items.size() != 200 || painted.cards_in_view == 0)
      state.SkipWithError("the board did not hold 200 tickets with cards in view");
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  report(state, ms);
  std::sort(all_ms.begin(), all_ms.end());
  if (!all_ms.empty()) state.counters["all_cards_ms"] = all_ms[all_ms.size() / 2];
}
BENCHMARK(BM_kitchen_first_fill_200_tickets)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_hall_load_120_tables(benchmark::State &state) {
  Boards boards;
  TableHallPage page(boards.client.get());
  settle(page);
  std::vector<double> ms;
  int turn = 0;
  for (auto _ : state) {
    // Between two loads five tables change state (AVAILABLE <-> RESERVED).
    boards.server.store().write([&](Json &doc) {
      Json &tables = doc["restaurant/tables"];
      for (int k = 0; k < 5; ++k) {
        Json &t = tables[static_cast<std::size_t>((turn * 5 + k) % 120)];
        t["status"] = t["status"] == "AVAILABLE" ? "RESERVED" : "AVAILABLE";
      }
    });
    ++turn;
    QElapsedTimer timer;
    timer.start();
    page.load();
    QCoreApplication::processEvents();
    const double elapsed = timer.nsecsElapsed() / 1e6;
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  if (page.items.size() != 120) state.SkipWithError("the hall did not hold 120 tables");
  report(state, ms);
}
BENCHMARK(BM_hall_load_120_tables)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: the kitchen request of the same client alone.
static void BM_floor_kitchen_request(benchmark::State &state) {
  Boards boards;
  RestaurantService service(*boards.client);
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const Json queue = service.kitchen_queue();
    const double elapsed = timer.nsecsElapsed() / 1e6;
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
    if (rows_of(queue) != 200) {
      state.SkipWithError("the kitchen request did not hold 200 tickets");
      break;
    }
  }
  report(state, ms);
}
BENCHMARK(BM_floor_kitchen_request)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor of the hall: its request alone.
static void BM_floor_hall_request(benchmark::State &state) {
  Boards boards;
  RestaurantService service(*boards.client);
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const Json hall = service.table_hall(QString::fromLatin1(kBranch));
    const double elapsed = timer.nsecsElapsed() / 1e6;
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
    if (rows_of(hall) != 120) {
      state.SkipWithError("the hall request did not hold 120 tables");
      break;
    }
  }
  report(state, ms);
}
BENCHMARK(BM_floor_hall_request)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .own_home = true,
       .floors = {{"BM_kitchen_refresh_200_tickets", "BM_floor_kitchen_request", "p50_ms"},
                  {"BM_kitchen_first_fill_200_tickets", "BM_floor_kitchen_request", "p50_ms", 10},
                  {"BM_hall_load_120_tables", "BM_floor_hall_request", "p50_ms"}},
       .start = [](int, char **) -> std::optional<int> {
         if (!qEnvironmentVariableIsSet("BENCH_NO_STYLE")) qApp->setStyleSheet(stylesheet(LIGHT_TOKENS));
         return std::nullopt;
       }});
}

POS_BENCH_MAIN(run)
}  // namespace bench_restaurant_boards
