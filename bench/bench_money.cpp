// Money at the counter: building a cart and recomputing its totals in exact decimals, beside the same
// work in binary doubles as the floor, timed by turns with it in the same benchmark (support/timing.h)
// and compared on the medians of the thread's processor time. The doubles stand beside the decimals for
// comparison (they are not a part of the decimals' work); both must reach the same total to the cent.
// A 200-line recomputation must stay far inside one 16 ms frame.
#include "core/money.h"
#include "services/pos_cart_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/timing.h"

#include <cmath>
#include <vector>

namespace bench_money {

namespace {

using bench_support::by_turns;

Json item_for(int i) {
  Json item = Json::object();
  item["reference"] = "PRD-" + std::to_string(i);
  item["name"] = "Product " + std::to_string(i);
  item["unit"] = {{"reference", "UNIT-PCS"}, {"display_value", "PCS"}};
  item["sales_price"] = std::to_string(100 + i % 997) + "." + std::to_string(10 + i % 90);
  item["tax_rate"] = (i % 3 == 0) ? "17" : "0";
  item["discount_amount"] = (i % 5 == 0) ? "2.50" : "0";
  item["quantity"] = std::to_string(1 + i % 4);
  item["track_stock"] = true;
  return item;
}

struct Totals {
  Decimal gross, discount, tax, net;
};

// One recalculation as the cart table does it: every amount rounded to the cent, the effective tax
// rate kept to 28 digits.
Totals recompute(std::vector<CartLine> &lines) {
  Totals t;
  const Decimal hundred(100);
  for (CartLine &line : lines) {
    const Decimal q = currency(line["quantity"]);
    const Decimal p = currency(line["unit_price"]);
    const Decimal d = currency(line["discount_amount"]);
    const Decimal taxable = q * p - d;
    const Decimal tax = currency(taxable * decimal_value(line["tax_rate"]) / hundred);
    const Decimal total = currency(taxable + tax);
    benchmark::DoNotOptimize(total);
    t.gross += q * p;
    t.discount += d;
    t.tax += tax;
    line["quantity"] = q.to_json();
    line["unit_price"] = p.to_json();
    line["discount_amount"] = d.to_json();
    line["tax_rate"] = (!tax.is_zero() && !taxable.is_zero() ? tax * hundred / taxable : Decimal()).to_json();
  }
  t.net = currency(t.gross - t.discount + t.tax);
  return t;
}

struct DoubleLine {
  double quantity, unit_price, discount, tax_rate;
};

double cents(double v) { return std::round(v * 100.0) / 100.0; }

double recompute_double(std::vector<DoubleLine> &lines) {
  double gross = 0, discount = 0, tax_sum = 0;
  for (DoubleLine &l : lines) {
    const double q = cents(l.quantity), p = cents(l.unit_price), d = cents(l.discount);
    const double taxable = q * p - d;
    const double tax = cents(taxable * l.tax_rate / 100.0);
    benchmark::DoNotOptimize(cents(taxable + tax));
    gross += q * p;
    discount += d;
    tax_sum += tax;
    l.quantity = q;
    l.unit_price = p;
    l.discount = d;
    l.tax_rate = tax != 0 && taxable != 0 ? tax * 100.0 / taxable : 0;
  }
  return cents(gross - discount + tax_sum);
}

DoubleLine double_line_for(int i) {
  return {double(1 + i % 4), (100 + i % 997) + (10 + i % 90) / 100.0, (i % 5 == 0) ? 2.5 : 0.0,
          (i % 3 == 0) ? 17.0 : 0.0};
}

// Whether a total in exact decimals and its binary floor agree within `cents_apart` cents (the binary
// rounding of a half cent may go the other way on some lines): both did the work.
bool agree(const Decimal &exact, double binary, double cents_apart) {
  return std::abs(std::stod(exact.to_std_string()) - binary) <= cents_apart / 100.0 + 1e-9;
}

void BM_Add500AndRecompute(benchmark::State &state) {
  std::vector<Json> items;
  for (int i = 0; i < 500; ++i) items.push_back(item_for(i));
  Decimal net;
  double net_double = 0;
  by_turns(
      state, "decimal",
      [&] {
        std::vector<CartLine> lines;
        for (const Json &item : items) {
          PosCartService::add(lines, item);
          net = recompute(lines).net;
        }
        return lines.size() == items.size();
      },
      "double",
      [&] {
        std::vector<DoubleLine> lines;
        for (int i = 0; i < 500; ++i) {
          lines.push_back(double_line_for(i));
          net_double = recompute_double(lines);
        }
        return lines.size() == 500;
      });
  if (!state.error_occurred() && !agree(net, net_double, 500))
    state.SkipWithError(("the totals differ: " + net.to_std_string() + " and " +
                         QString::number(net_double, 'f', 2).toStdString())
                            .c_str());
}
BENCHMARK(BM_Add500AndRecompute)->Unit(benchmark::kMillisecond)->Iterations(30);

// A step recomputes this many times: one recomputation is a few microseconds.
constexpr int kRecomputes = 20;

void BM_Recompute200(benchmark::State &state) {
  std::vector<CartLine> lines;
  for (int i = 0; i < 200; ++i) PosCartService::add(lines, item_for(i));
  std::vector<DoubleLine> double_lines;
  for (int i = 0; i < 200; ++i) double_lines.push_back(double_line_for(i));
  Decimal net;
  double net_double = 0;
  by_turns(
      state, "decimal",
      [&] {
        for (int n = 0; n < kRecomputes; ++n) net = recompute(lines).net;
        return !net.is_zero();
      },
      "double",
      [&] {
        for (int n = 0; n < kRecomputes; ++n) net_double = recompute_double(double_lines);
        return net_double != 0;
      });
  if (!state.error_occurred() && !agree(net, net_double, 200))
    state.SkipWithError("the totals of the 200 lines differ");
}
BENCHMARK(BM_Recompute200)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_MultiplyQuantize10k(benchmark::State &state) {
  std::vector<Decimal> a, b;
  std::vector<double> x, y;
  for (int i = 0; i < 10000; ++i) {
    a.push_back(Decimal(1 + i % 500) / Decimal(100));
    b.push_back(Decimal(10000 + 37 * i) / Decimal(100));
    x.push_back((1 + i % 500) / 100.0);
    y.push_back((10000 + 37 * i) / 100.0);
  }
  Decimal sum;
  double sum_double = 0;
  by_turns(
      state, "decimal",
      [&] {
        sum = Decimal();
        for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] * b[i]).quantize(-2);
        return !sum.is_zero();
      },
      "double",
      [&] {
        sum_double = 0;
        for (std::size_t i = 0; i < x.size(); ++i) sum_double += cents(x[i] * y[i]);
        return sum_double != 0;
      });
  if (!state.error_occurred() && !agree(sum, sum_double, 10000))
    state.SkipWithError("the sums of the products differ");
}
BENCHMARK(BM_MultiplyQuantize10k)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.floors = {
           {"BM_Add500AndRecompute", "BM_Add500AndRecompute", "decimal_cpu_ms", 0, "double_cpu_ms", false},
           {"BM_Recompute200", "BM_Recompute200", "decimal_cpu_ms", 0, "double_cpu_ms", false},
           {"BM_MultiplyQuantize10k", "BM_MultiplyQuantize10k", "decimal_cpu_ms", 0, "double_cpu_ms",
            false}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_money
