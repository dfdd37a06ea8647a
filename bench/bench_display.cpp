// Display helpers on the paths every grid, receipt and export takes: date-time formatting, table cells
// and the CSV export of a large list. Beside them, floors measured in the same run: the same text parsed
// and written by Qt alone, and the same records' values written raw.
#include "core/datetime_display.h"
#include "services/list_helpers.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "ui/widgets/table_helpers.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QTableWidgetItem>

namespace bench_display {

static void BM_format_display_datetime(benchmark::State &state) {
  set_business_time_zone(QStringLiteral("Asia/Karachi"));
  const Json value("2026-03-05T22:30:00.123+02:00");
  for (auto _ : state) benchmark::DoNotOptimize(format_display_datetime(value, true));
}
BENCHMARK(BM_format_display_datetime);

// The floor: the same text parsed and written by Qt alone, in the zone it carries.
static void BM_floor_qt_datetime(benchmark::State &state) {
  const QString value = QStringLiteral("2026-03-05T22:30:00.123+02:00");
  for (auto _ : state)
    benchmark::DoNotOptimize(
        QDateTime::fromString(value, Qt::ISODateWithMs).toString(QStringLiteral("dd-MM-yyyy hh:mm:ss")));
}
BENCHMARK(BM_floor_qt_datetime);

static void BM_format_table_item_money(benchmark::State &state) {
  QTableWidgetItem item;
  const Json value("1234567.895");
  const std::optional<QString> currency(QStringLiteral("PKR"));
  for (auto _ : state) format_table_item(&item, QStringLiteral("net_total"), value, currency);
}
BENCHMARK(BM_format_table_item_money);

// 10,000 records of eight columns, two of them temporal.
static void BM_export_csv_10k(benchmark::State &state) {
  set_business_time_zone(QStringLiteral("Asia/Karachi"));
  Json records = Json::array();
  for (int i = 0; i < 10000; ++i)
    records.push_back({{"id", i},
                       {"code", "INV-" + std::to_string(i)},
                       {"customer_name", "Customer, " + std::to_string(i)},
                       {"created_at", "2026-03-05T22:30:00Z"},
                       {"due_date", "2026-03-31"},
                       {"net_total", 1250.5 + i},
                       {"status", "POSTED"},
                       {"notes", "=check"}});
  const ColumnPairs columns{{QStringLiteral("id"), QStringLiteral("Id")},
                            {QStringLiteral("code"), QStringLiteral("Code")},
                            {QStringLiteral("customer_name"), QStringLiteral("Customer")},
                            {QStringLiteral("created_at"), QStringLiteral("Created")},
                            {QStringLiteral("due_date"), QStringLiteral("Due")},
                            {QStringLiteral("net_total"), QStringLiteral("Total")},
                            {QStringLiteral("status"), QStringLiteral("Status")},
                            {QStringLiteral("notes"), QStringLiteral("Notes")}};
  for (auto _ : state) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    benchmark::DoNotOptimize(write_records_csv(buffer, records, columns));
    if (buffer.data().count('\n') < 10001) {
      state.SkipWithError("not every record was written");
      break;
    }
  }
}
BENCHMARK(BM_export_csv_10k)->Unit(benchmark::kMillisecond);

// The floor: the same records' values written as they are, comma-separated, with no display rules.
static void BM_floor_raw_values_10k(benchmark::State &state) {
  Json records = Json::array();
  for (int i = 0; i < 10000; ++i)
    records.push_back({{"id", i},
                       {"code", "INV-" + std::to_string(i)},
                       {"customer_name", "Customer, " + std::to_string(i)},
                       {"created_at", "2026-03-05T22:30:00Z"},
                       {"due_date", "2026-03-31"},
                       {"net_total", 1250.5 + i},
                       {"status", "POSTED"},
                       {"notes", "=check"}});
  for (auto _ : state) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    for (const Json &record : records) {
      std::string line;
      for (const auto &[key, value] : record.items()) line += (line.empty() ? "" : ",") + value.dump();
      line += "\r\n";
      buffer.write(line.data(), static_cast<qint64>(line.size()));
    }
    benchmark::DoNotOptimize(buffer.size());
  }
}
BENCHMARK(BM_floor_raw_values_10k)->Unit(benchmark::kMillisecond);

int run(int argc, char **argv) {
  return bench_support::run_bench(argc, argv,
                                  {.app = bench_support::App::widgets,
                                   .floors = {{"BM_format_display_datetime", "BM_floor_qt_datetime", "cpu"},
                                              {"BM_export_csv_10k", "BM_floor_raw_values_10k", "cpu"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_display
