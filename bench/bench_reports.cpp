// Report exports at size: a 100,000-row report read as 500 pages of 200 from the substitute server and
// written as XLSX and CSV page by page as the Reports page exports it (csv_pages / xlsx_pages), and the
// PDF of one 200-row page. Each figure is timed by turns with a floor in the same run (support/timing.h):
// the page-by-page download alone (each page asked for, decoded and let go, as the export road asks for
// them but writes nothing), the same bytes written without the CSV rules, the same cells written by the XLSX
// library without styles or widths, and the A4 document renderer over 200 lines (the page's PDF within twice
// that). Each pair is compared on the medians of the processor time of the thread that does the work
// (the in-process server's is not in it).
// "<step>_peak_rss_mb" is how far the step raised the peak resident memory of a fresh process of this
// program, over what that process held once the step's inputs were ready (support/memory_figure.h).
#include <xlsxwriter.h>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "api/api_client.h"
#include "core/datetime_display.h"
#include "services/document_render_service.h"
#include "services/report_export_service.h"
#include "support/bench_main.h"
#include "support/memory_figure.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/timing.h"

namespace bench_reports {

namespace {

constexpr int kRows = 100000;
constexpr int kPageSize = 200;

struct Server {
  SandboxFixture sandbox;
  ApiClient client{sandbox.base_url()};
  Server() {
    const SandboxTokens tokens = sandbox.sign_in(demo::admin);
    client.set_tokens(tokens.access_token, tokens.refresh_token);
  }
};
Server &server() {
  static Server s;
  return s;
}

// The page's all-pages download: page 1, then 2..N, appended.
Json download() {
  Json query = {{"rows", kRows}, {"page", 1}, {"page_size", kPageSize}};
  const QString path = QStringLiteral("report-center/diagnostics/generated-rows");
  Json first = server().client.get(path, query);
  Json rows = first["items"];
  const int pages = first["total_pages"].get<int>();
  for (int p = 2; p <= pages; ++p) {
    query["page"] = p;
    Json answer = server().client.get(path, query);
    for (Json &row : answer["items"]) rows.push_back(std::move(row));
  }
  return rows;
}
// The page's export road: each page asked for as the writer wants its next batch, written before the
// next is asked for.
ReportExportService::RowSource paged_rows() {
  auto page = std::make_shared<int>(0);
  auto pages = std::make_shared<int>(1);
  return [page, pages](Json &batch) {
    if (*page >= *pages) return false;
    Json answer = server().client.get(QStringLiteral("report-center/diagnostics/generated-rows"),
                                      Json{{"rows", kRows}, {"page", ++*page}, {"page_size", kPageSize}});
    *pages = answer["total_pages"].get<int>();
    batch = std::move(answer["items"]);
    return true;
  };
}
const Json &rows() {
  static const Json all = download();
  return all;
}
const QStringList kColumns = {QStringLiteral("code"),       QStringLiteral("description"),
                              QStringLiteral("branch"),     QStringLiteral("quantity"),
                              QStringLiteral("net_amount"), QStringLiteral("posted_at")};
const Json kFilters = {{"period", "2026-02-05 to 2026-03-05"}, {"company", "All authorized companies"}};
const Json kTotals = {{"quantity", 499995}, {"net_amount", "62562500.00"}};

// A step with a memory figure, its inputs prepared: the benchmark times the step in this process, and
// a fresh process measures the memory it takes.
struct Figure {
  bench_support::MemoryStep step;
  QString output;  // the file the step writes, when it writes one
};

Figure prepare(const std::string &name) {
  auto dir = std::make_shared<QTemporaryDir>();
  const QString csv = dir->filePath(QStringLiteral("r.csv"));
  const QString xlsx = dir->filePath(QStringLiteral("r.xlsx"));
  // What the page-by-page exports do besides writing: every page asked for and decoded, then let go.
  if (name == "download_pages")
    return {[] {
              const ReportExportService::RowSource source = paged_rows();
              Json batch;
              std::size_t rows = 0;
              while (source(batch)) rows += batch.size();
              benchmark::DoNotOptimize(rows);
            },
            {}};
  if (name == "download_csv")
    return {[dir, csv] {
              ReportExportService::csv_pages(csv, QStringLiteral("Generated Rows"), kFilters, kColumns,
                                             paged_rows());
            },
            csv};
  if (name == "download_xlsx")
    return {[dir, xlsx] {
              ReportExportService::xlsx_pages(xlsx, QStringLiteral("Generated Rows"), kFilters, kTotals,
                                              kColumns, paged_rows());
            },
            xlsx};
  if (name == "csv") {
    const Json &all = rows();
    return {[dir, csv, &all] {
              ReportExportService::csv(csv, QStringLiteral("Generated Rows"), kFilters, all, kColumns);
            },
            csv};
  }
  // The same bytes, written in one go.
  if (name == "csv_bytes") {
    auto bytes = std::make_shared<const QByteArray>(
        ReportExportService::csv_bytes(QStringLiteral("Generated Rows"), kFilters, rows(), kColumns));
    const QString raw = dir->filePath(QStringLiteral("raw.csv"));
    return {[dir, raw, bytes] {
              QFile f(raw);
              f.open(QIODevice::WriteOnly);
              f.write(*bytes);
            },
            raw};
  }
  if (name == "xlsx") {
    const Json &all = rows();
    return {[dir, xlsx, &all] {
              ReportExportService::xlsx(xlsx, QStringLiteral("Generated Rows"), kFilters, all, kTotals,
                                        kColumns);
            },
            xlsx};
  }
  // The same cells through the XLSX library with no formats, widths, panes or date formatting.
  if (name == "plain_xlsx") {
    const Json &all = rows();
    const QString plain = dir->filePath(QStringLiteral("plain.xlsx"));
    return {[dir, plain, &all] {
              const std::string path = plain.toStdString();
              // Written as the export writes: row by row, strings in their cells.
              lxw_workbook_options options{};
              options.constant_memory = LXW_TRUE;
              lxw_workbook *book = workbook_new_opt(path.c_str(), &options);
              lxw_worksheet *sheet = workbook_add_worksheet(book, "Report");
              lxw_row_t r = 5;
              for (const Json &row : all) {
                lxw_col_t c = 0;
                for (const QString &key : kColumns) {
                  const Json &v = row[key.toStdString()];
                  if (v.is_number())
                    worksheet_write_number(sheet, r, c, v.get<double>(), nullptr);
                  else
                    worksheet_write_string(sheet, r, c, v.get_ref<const std::string &>().c_str(), nullptr);
                  ++c;
                }
                ++r;
              }
              workbook_close(book);
            },
            plain};
  }
  return {};
}

// How far a step raises the peak memory of a fresh process; each step is measured once per run.
std::optional<double> peak_mib(const std::string &name) {
  static std::map<std::string, std::optional<double>> measured;
  const auto found = measured.find(name);
  if (found != measured.end()) return found->second;
  return measured[name] = bench_support::fresh_process_peak_mib(name);
}

// A figure's step and its floor's timed by turns in this process ("<name>_cpu_ms"), then the memory
// of each measured in a fresh process ("<name>_peak_rss_mb").
void by_turns_with_memory(benchmark::State &state, const std::string &figure_name,
                          const std::string &floor_name) {
  const Figure figure = prepare(figure_name);
  const Figure floor = prepare(floor_name);
  const auto done = [](const Figure &step) {
    return [&step] {
      step.step();
      return step.output.isEmpty() || QFileInfo(step.output).size() > 0;
    };
  };
  bench_support::by_turns(state, figure_name, done(figure), floor_name, done(floor));
  if (state.error_occurred()) return;
  for (const auto &[name, step] : {std::pair{figure_name, &figure}, std::pair{floor_name, &floor}}) {
    if (!step->output.isEmpty())
      state.counters[name + "_bytes"] = static_cast<double>(QFileInfo(step->output).size());
    if (const auto mib = peak_mib(name)) {
      state.counters[name + "_peak_rss_mb"] = *mib;
    } else {
      state.SkipWithError("the process measuring the memory failed");
      return;
    }
  }
}

void BM_DownloadAndExportCsvBesidePages(benchmark::State &state) {
  by_turns_with_memory(state, "download_csv", "download_pages");
}
BENCHMARK(BM_DownloadAndExportCsvBesidePages)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DownloadAndExportXlsxBesidePages(benchmark::State &state) {
  by_turns_with_memory(state, "download_xlsx", "download_pages");
}
BENCHMARK(BM_DownloadAndExportXlsxBesidePages)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ExportCsv100kBesideBytes(benchmark::State &state) { by_turns_with_memory(state, "csv", "csv_bytes"); }
BENCHMARK(BM_ExportCsv100kBesideBytes)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_ExportXlsx100kBesidePlain(benchmark::State &state) {
  by_turns_with_memory(state, "xlsx", "plain_xlsx");
}
BENCHMARK(BM_ExportXlsx100kBesidePlain)->Unit(benchmark::kMillisecond)->Iterations(2);

Json page_rows() {
  Json page = Json::array();
  for (int i = 0; i < kPageSize; ++i) page.push_back(rows()[static_cast<std::size_t>(i)]);
  return page;
}

// The report's PDF of one page beside the A4 document renderer over the same 200 lines.
void BM_Pdf200RowPageBesideA4Document(benchmark::State &state) {
  QTemporaryDir dir;
  const Json page = page_rows();
  const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
  const QString a4 = dir.filePath(QStringLiteral("a4.pdf"));
  bench_support::by_turns(
      state, "pdf",
      [&] {
        ReportExportService::pdf(pdf, QStringLiteral("Generated Rows"), kFilters, page, kTotals, kColumns);
        return QFileInfo(pdf).size() > 0;
      },
      "a4",
      [&] {
        DocumentRenderService::a4(a4, QStringLiteral("Generated Rows"), Json::object(), page, kTotals);
        return QFileInfo(a4).size() > 0;
      });
  state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(pdf).size());
  state.counters["a4_bytes"] = static_cast<double>(QFileInfo(a4).size());
}
BENCHMARK(BM_Pdf200RowPageBesideA4Document)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::gui,
       .floors = {{"BM_DownloadAndExportCsvBesidePages", "BM_DownloadAndExportCsvBesidePages",
                   "download_csv_cpu_ms", 0, "download_pages_cpu_ms"},
                  {"BM_DownloadAndExportXlsxBesidePages", "BM_DownloadAndExportXlsxBesidePages",
                   "download_xlsx_cpu_ms", 0, "download_pages_cpu_ms"},
                  {"BM_ExportCsv100kBesideBytes", "BM_ExportCsv100kBesideBytes", "csv_cpu_ms", 0,
                   "csv_bytes_cpu_ms"},
                  {"BM_ExportXlsx100kBesidePlain", "BM_ExportXlsx100kBesidePlain", "xlsx_cpu_ms", 0,
                   "plain_xlsx_cpu_ms"},
                  // The A4 document is another renderer of the same lines, not a part of the report's
                  // own work: the report may be the quicker, and must stay within twice it.
                  {"BM_Pdf200RowPageBesideA4Document", "BM_Pdf200RowPageBesideA4Document", "pdf_cpu_ms", 2,
                   "a4_cpu_ms", false}},
       .start = [](int argc, char **argv) -> std::optional<int> {
         set_business_time_zone(QStringLiteral("Asia/Karachi"));
         if (const auto exit = bench_support::run_memory_figure(
                 argc, argv, [](const std::string &name) { return prepare(name).step; }))
           return *exit;
         rows();  // downloaded once before the timings that start from rows in memory
         return std::nullopt;
       }});
}

POS_BENCH_MAIN(run)
}  // namespace bench_reports
