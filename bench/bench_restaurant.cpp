// The restaurant counter's two presses against the substitute server on loopback, 100 orders each:
// "Send to Kitchen" (order creation, ticket, order read) and "Complete Payment" (order read, checkout,
// receipt PDF rendered, screen cleared). Beside them the floor, timed by turns with each press in the
// same benchmark (support/timing.h) and compared on the wall-clock medians: one order read by the same
// client. Each press also reports p50 and p95 in milliseconds.
#include "api/api_client.h"
#include "config/app_settings.h"
#include "services/restaurant_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/timing.h"
#include "ui/pages/restaurant/restaurant_pos_page.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace bench_restaurant {

namespace {

constexpr int kOrders = 100;

QString ref_by(const Json &records, const char *field, const char *value) {
  for (const Json &r : records)
    if (r.value(field, Json("")) == value) return QString::fromStdString(r.value("reference", std::string()));
  return {};
}

struct Counter {
  SandboxFixture server;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<RestaurantPosPage> page;

  Counter() {
    const SandboxTokens tokens = server.sign_in(demo::admin);
    client = std::make_unique<ApiClient>(server.base_url());
    client->set_tokens(tokens.access_token, tokens.refresh_token);
    client->set_current_branch(QStringLiteral("r46a528fb377271b0f4b7bfbc"), QStringLiteral("DEMO-MAIN"));
    page = std::make_unique<RestaurantPosPage>(client.get());
    QCoreApplication::processEvents();  // the first loads
    page->search->setText(QStringLiteral("RST-"));
    page->load_products();
    page->terminal_picker->set_selection(
        Json{{"key", ref_by(server.store().get("pos-terminals"), "code", "T-01").toStdString()},
             {"code", "T-01"},
             {"display_value", "T-01"}});
    page->session_picker->set_selection(
        Json{{"key", ref_by(server.store().get("pos-sessions"), "status", "OPEN").toStdString()},
             {"code", "SES-0001"},
             {"display_value", "SES-0001"}});
    page->receipt_print->setChecked(true);  // printing after checkout is off: the PDF is made, not printed
  }
  // Three picks, the first menu rows.
  void pick_three() {
    for (int row = 0; row < 3; ++row) {
      page->menu_table->selectRow(row);
      page->add_selected();
    }
  }
};

// A press timed by turns with its floor, one order read by the same client (a part of the press's own
// work): `prepare` readies the press untimed, `press` is timed and says whether it did its work, `after`
// follows it untimed. Each side is reported as its medians (support/timing.h), the press also as p50, p95
// and its quickest.
template <class Prepare, class Press, class After>
void press_beside_order_read(benchmark::State &state, Counter &counter, const char *name, Prepare &&prepare,
                             Press &&press, After &&after) {
  RestaurantService service(*counter.client);
  const QString order = ref_by(counter.server.store().get("restaurant/orders"), "order_number", "RO-0001");
  std::vector<double> pressed_ms;
  bench_support::by_turns_timed_by_figure(
      state, name,
      [&](bench_support::Side &pressed) {
        prepare();
        const bool done = bench_support::timed(pressed, press);
        after();
        pressed_ms = pressed.wall_ms;
        return done;
      },
      "read", [&] { return service.order(order).value("order_number", Json("")) == "RO-0001"; });
  bench_support::report_ms(state, pressed_ms);
}

}  // namespace

static void BM_send_to_kitchen(benchmark::State &state) {
  Counter counter;
  press_beside_order_read(
      state, counter, "send", [&] { counter.pick_three(); },
      [&] {
        counter.page->send_to_kitchen();
        return counter.page->status_label->text().startsWith(QStringLiteral("Sent • KOT-"));
      },
      // Leaves the order open on the server, as the hall does.
      [&] { counter.page->start_for_table(Json::object()); });
}
BENCHMARK(BM_send_to_kitchen)->Iterations(kOrders)->Unit(benchmark::kMillisecond);

static void BM_complete_payment(benchmark::State &state) {
  Counter counter;
  press_beside_order_read(
      state, counter, "payment",
      [&] {
        counter.pick_three();
        counter.page->send_to_kitchen();
        counter.page->amount_received->setValue(10000);
      },
      [&] {
        counter.page->complete_payment();
        return counter.page->order_reference.isEmpty() && !counter.page->last_receipt_path.isEmpty();
      },
      [] {});
}
BENCHMARK(BM_complete_payment)->Iterations(kOrders)->Unit(benchmark::kMillisecond);

int run(int argc, char **argv) {
  // Receipts and settings go to a home of their own.
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .own_home = true,
       .floors = {{"BM_send_to_kitchen", "BM_send_to_kitchen", "send_ms", 0, "read_ms"},
                  {"BM_complete_payment", "BM_complete_payment", "payment_ms", 0, "read_ms"}},
       .start = [](int, char **) -> std::optional<int> {
         AppSettings::merge_save(Json{{"print_immediately_after_checkout", false}});
         return std::nullopt;
       }});
}

POS_BENCH_MAIN(run)
}  // namespace bench_restaurant
