// Display helpers on the paths every grid, receipt and export takes: date-time formatting, table cells
// and the CSV export of a large list. Beside them, floors timed by turns with them in the same benchmark
// (support/timing.h) and compared on the medians of the thread's processor time: the same text parsed
// and written by Qt alone, and the same records' values written raw. Both stand beside their figures
// for comparison: neither is a part of the figure's own work.
#include "core/datetime_display.h"
#include "services/list_helpers.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/timing.h"
#include "ui/widgets/table_helpers.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QTableWidgetItem>

namespace bench_display {

using bench_support::by_turns;

// A step formats or parses this many times: single calls are too short to time one by one.
constexpr int kCalls = 200;

// Timed by turns with its floor, the same text parsed and written by Qt alone in the zone it carries
// (for comparison: the display's own parser is not Qt's).
static void BM_format_display_datetime(benchmark::State &state) {
  set_business_time_zone(QStringLiteral("Asia/Karachi"));
  const Json value("2026-03-05T22:30:00.123+02:00");
  const QString text = QStringLiteral("2026-03-05T22:30:00.123+02:00");
  const QString shown = format_display_datetime(value, true);
  by_turns(
      state, "format",
      [&] {
        bool same = true;
        for (int n = 0; n < kCalls; ++n) same = format_display_datetime(value, true) == shown && same;
        return same && !shown.isEmpty();
      },
      "qt",
      [&] {
        bool valid = true;
        for (int n = 0; n < kCalls; ++n)
          valid = !QDateTime::fromString(text, Qt::ISODateWithMs)
                       .toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"))
                       .isEmpty() &&
                  valid;
        return valid;
      });
}
BENCHMARK(BM_format_display_datetime)->Unit(benchmark::kMillisecond)->Iterations(400);

static void BM_format_table_item_money(benchmark::State &state) {
  QTableWidgetItem item;
  const Json value("1234567.895");
  const std::optional<QString> currency(QStringLiteral("PKR"));
  for (auto _ : state) format_table_item(&item, QStringLiteral("net_total"), value, currency);
  if (!item.text().contains(QStringLiteral("1,234,567.9"))) state.SkipWithError("the amount was not written");
}
BENCHMARK(BM_format_table_item_money);

// 10,000 records of eight columns, two of them temporal.
Json records_10k() {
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
  return records;
}

// The CSV export timed by turns with its floor: the same records' values written as they are,
// comma-separated, with no display rules (for comparison: the export does not write JSON text).
static void BM_export_csv_10k(benchmark::State &state) {
  set_business_time_zone(QStringLiteral("Asia/Karachi"));
  const Json records = records_10k();
  const ColumnPairs columns{{QStringLiteral("id"), QStringLiteral("Id")},
                            {QStringLiteral("code"), QStringLiteral("Code")},
                            {QStringLiteral("customer_name"), QStringLiteral("Customer")},
                            {QStringLiteral("created_at"), QStringLiteral("Created")},
                            {QStringLiteral("due_date"), QStringLiteral("Due")},
                            {QStringLiteral("net_total"), QStringLiteral("Total")},
                            {QStringLiteral("status"), QStringLiteral("Status")},
                            {QStringLiteral("notes"), QStringLiteral("Notes")}};
  by_turns(
      state, "export",
      [&] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        write_records_csv(buffer, records, columns);
        return buffer.data().count('\n') >= 10001;  // the heading and every record
      },
      "raw",
      [&] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        for (const Json &record : records) {
          std::string line;
          for (const auto &[key, value] : record.items()) line += (line.empty() ? "" : ",") + value.dump();
          line += "\r\n";
          buffer.write(line.data(), static_cast<qint64>(line.size()));
        }
        return buffer.data().count('\n') == 10000;
      });
}
BENCHMARK(BM_export_csv_10k)->Unit(benchmark::kMillisecond)->Iterations(40);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .floors = {{"BM_format_display_datetime", "BM_format_display_datetime", "format_cpu_ms", 0,
                   "qt_cpu_ms", false},
                  {"BM_export_csv_10k", "BM_export_csv_10k", "export_cpu_ms", 0, "raw_cpu_ms", false}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_display
