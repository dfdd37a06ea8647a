// Money at the counter: building a cart and recomputing its totals in exact decimals, against the same
// work in binary doubles as the floor. A 200-line recomputation must stay far inside one 16 ms frame.
#include "core/money.h"
#include "services/pos_cart_service.h"
#include "support/bench_main.h"
#include "support/runner.h"

#include <cmath>
#include <vector>

namespace bench_money {

namespace {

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

void BM_Add500AndRecompute_Decimal(benchmark::State &state) {
  std::vector<Json> items;
  for (int i = 0; i < 500; ++i) items.push_back(item_for(i));
  for (auto _ : state) {
    std::vector<CartLine> lines;
    for (const Json &item : items) {
      PosCartService::add(lines, item);
      benchmark::DoNotOptimize(recompute(lines).net);
    }
  }
}
BENCHMARK(BM_Add500AndRecompute_Decimal)->Unit(benchmark::kMillisecond);

void BM_Add500AndRecompute_Double(benchmark::State &state) {
  for (auto _ : state) {
    std::vector<DoubleLine> lines;
    for (int i = 0; i < 500; ++i) {
      lines.push_back(double_line_for(i));
      benchmark::DoNotOptimize(recompute_double(lines));
    }
  }
}
BENCHMARK(BM_Add500AndRecompute_Double)->Unit(benchmark::kMillisecond);

void BM_Recompute200_Decimal(benchmark::State &state) {
  std::vector<CartLine> lines;
  for (int i = 0; i < 200; ++i) PosCartService::add(lines, item_for(i));
  for (auto _ : state) benchmark::DoNotOptimize(recompute(lines).net);
}
BENCHMARK(BM_Recompute200_Decimal)->Unit(benchmark::kMicrosecond);

void BM_Recompute200_Double(benchmark::State &state) {
  std::vector<DoubleLine> lines;
  for (int i = 0; i < 200; ++i) lines.push_back(double_line_for(i));
  for (auto _ : state) benchmark::DoNotOptimize(recompute_double(lines));
}
BENCHMARK(BM_Recompute200_Double)->Unit(benchmark::kMicrosecond);

void BM_MultiplyQuantize10k_Decimal(benchmark::State &state) {
  std::vector<Decimal> a, b;
  for (int i = 0; i < 10000; ++i) {
    a.push_back(Decimal(1 + i % 500) / Decimal(100));
    b.push_back(Decimal(10000 + 37 * i) / Decimal(100));
  }
  for (auto _ : state)
    for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize((a[size_t(i)] * b[size_t(i)]).quantize(-2));
}
BENCHMARK(BM_MultiplyQuantize10k_Decimal)->Unit(benchmark::kMicrosecond);

void BM_MultiplyQuantize10k_Double(benchmark::State &state) {
  std::vector<double> a, b;
  for (int i = 0; i < 10000; ++i) {
    a.push_back((1 + i % 500) / 100.0);
    b.push_back((10000 + 37 * i) / 100.0);
  }
  for (auto _ : state)
    for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(cents(a[size_t(i)] * b[size_t(i)]));
}
BENCHMARK(BM_MultiplyQuantize10k_Double)->Unit(benchmark::kMicrosecond);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.floors = {{"BM_Add500AndRecompute_Decimal", "BM_Add500AndRecompute_Double", "cpu"},
                  {"BM_Recompute200_Decimal", "BM_Recompute200_Double", "cpu"},
                  {"BM_MultiplyQuantize10k_Decimal", "BM_MultiplyQuantize10k_Double", "cpu"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_money
