// The restaurant boards on the UI thread against the substitute server on loopback, under the
// application style sheet: a kitchen refresh (request and redraw of 200 tickets) and a table hall load
// of 120 tables. Beside them the floors, timed by turns with each in the same benchmark (support/timing.h)
// and compared on the wall-clock medians: the same kitchen and hall requests alone, without drawing.
// Each also reports p50 and p95 in milliseconds; the kitchen refresh should stay under 100 ms. A refresh
// keeps the cards of unchanged tickets and tables, so between two refreshes some move on, and the
// first drawing of a full kitchen board is measured on its own.
#include "api/api_client.h"
#include "services/restaurant_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/timing.h"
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

// The kitchen request of the same client alone: the floor of both kitchen figures, a part of their work.
bool kitchen_request(RestaurantService &service) { return rows_of(service.kitchen_queue()) == 200; }

// A refresh, timed by turns with the kitchen request alone.
static void BM_kitchen_refresh_200_tickets(benchmark::State &state) {
  Boards boards;
  RestaurantService service(*boards.client);
  KitchenScreenPage page(boards.client.get());
  settle(page);
  std::vector<double> refresh_ms;
  int turn = 0;
  bench_support::by_turns_timed_by_figure(
      state, "refresh",
      [&](bench_support::Side &refreshed) {
        // Between two refreshes the kitchen moves ten tickets on (SENT <-> PREPARING).
        boards.server.store().write([&](Json &doc) {
          Json &tickets = doc["restaurant/kitchen-tickets"];
          for (int k = 0; k < 10; ++k) {
            Json &t = tickets[static_cast<std::size_t>((turn * 10 + k) % 200)];
            t["status"] = t["status"] == "SENT" ? "PREPARING" : "SENT";
          }
        });
        ++turn;
        bench_support::timed(refreshed, [&] {
          page.load();
          QCoreApplication::processEvents();  // the new cards laid out and polished, the old ones deleted
        });
        refresh_ms = refreshed.wall_ms;
        return page.items.size() == 200;
      },
      "request", [&] { return kitchen_request(service); });
  bench_support::report_ms(state, refresh_ms);
}
BENCHMARK(BM_kitchen_refresh_200_tickets)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

// The first drawing of a full board: the page opened on 200 tickets, from its construction until the
// board is painted with the cards in view (stations and tickets asked, those cards built, laid out and
// painted), timed by turns with the kitchen request alone. The cards out of view are built on the
// following turns; the time until the last of them is there is the counter all_cards_ms.
static void BM_kitchen_first_fill_200_tickets(benchmark::State &state) {
  Boards boards;
  RestaurantService service(*boards.client);
  std::vector<double> first_ms, all_ms;
  bench_support::by_turns_timed_by_figure(
      state, "fill",
      [&](bench_support::Side &filled) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<KitchenScreenPage> page;
        std::unique_ptr<BoardPainted> painted;
        bench_support::timed(filled, [&] {
          page = std::make_unique<KitchenScreenPage>(boards.client.get());
          painted = std::make_unique<BoardPainted>(page.get());
          page->resize(1500, 1000);
          page->show();
          while (!painted->seen) QCoreApplication::processEvents();
        });
        first_ms = filled.wall_ms;
        while (page->cards_to_build() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        all_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        const bool done = page->items.size() == 200 && painted->cards_in_view > 0;
        painted.reset();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done;
      },
      "request", [&] { return kitchen_request(service); });
  bench_support::report_ms(state, first_ms);
  state.counters["all_cards_ms"] = bench_support::median(all_ms);
}
BENCHMARK(BM_kitchen_first_fill_200_tickets)->Iterations(10)->Unit(benchmark::kMillisecond);

// A hall load, timed by turns with its floor: the hall request alone.
static void BM_hall_load_120_tables(benchmark::State &state) {
  Boards boards;
  RestaurantService service(*boards.client);
  TableHallPage page(boards.client.get());
  settle(page);
  std::vector<double> load_ms;
  int turn = 0;
  bench_support::by_turns_timed_by_figure(
      state, "load",
      [&](bench_support::Side &loaded) {
        // Between two loads five tables change state (AVAILABLE <-> RESERVED).
        boards.server.store().write([&](Json &doc) {
          Json &tables = doc["restaurant/tables"];
          for (int k = 0; k < 5; ++k) {
            Json &t = tables[static_cast<std::size_t>((turn * 5 + k) % 120)];
            t["status"] = t["status"] == "AVAILABLE" ? "RESERVED" : "AVAILABLE";
          }
        });
        ++turn;
        bench_support::timed(loaded, [&] {
          page.load();
          QCoreApplication::processEvents();
        });
        load_ms = loaded.wall_ms;
        return page.items.size() == 120;
      },
      "request", [&] { return rows_of(service.table_hall(QString::fromLatin1(kBranch))) == 120; });
  bench_support::report_ms(state, load_ms);
}
BENCHMARK(BM_hall_load_120_tables)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .own_home = true,
       .floors = {{"BM_kitchen_refresh_200_tickets", "BM_kitchen_refresh_200_tickets", "refresh_ms", 0,
                   "request_ms"},
                  {"BM_kitchen_first_fill_200_tickets", "BM_kitchen_first_fill_200_tickets", "fill_ms", 10,
                   "request_ms"},
                  {"BM_hall_load_120_tables", "BM_hall_load_120_tables", "load_ms", 0, "request_ms"}},
       .start = [](int, char **) -> std::optional<int> {
         if (!qEnvironmentVariableIsSet("BENCH_NO_STYLE")) qApp->setStyleSheet(stylesheet(LIGHT_TOKENS));
         return std::nullopt;
       }});
}

POS_BENCH_MAIN(run)
}  // namespace bench_restaurant_boards
