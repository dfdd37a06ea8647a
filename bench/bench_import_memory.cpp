// Memory of a large import: a 100,000-row products workbook (every column of the products template)
// validated in the import window against the substitute server, and the window closed. Each figure is
// measured in a fresh process of this program that talks to the server this process runs, so the
// server's own memory is not counted (support/memory_figure.h): "peak_mib" is how far the step raised
// the peak resident memory, "held_mib" what the process still holds once the step is over.
// BM_ValidateInWindowAndClose ("window_...") stands beside its floor ("read_..."), measured by turns with
// it in the same benchmark: the same workbook read into records and dropped without a window or a
// request, its freed heap handed back.
#include "api/api_client.h"
#include "platform/memory.h"
#include "services/catalog_service.h"
#include "services/spreadsheet_import_service.h"
#include "support/bench_main.h"
#include "support/memory_figure.h"
#include "support/runner.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"
#include "ui/dialogs/spreadsheet_import_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>

#include <xlsxwriter.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace bench_import_memory {

namespace {

constexpr int kRows = 100000;
constexpr const char *kServerVariable = "TARVELLO_BENCH_API_URL";
constexpr const char *kWorkbookVariable = "TARVELLO_BENCH_WORKBOOK";

// A valid products workbook: unique codes and barcodes, the demo's category, unit and tax code.
bool write_workbook(const QString &path) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook *book = workbook_new_opt(path.toUtf8().constData(), &options);
  if (!book) return false;
  lxw_worksheet *sheet = workbook_add_worksheet(book, "Data");
  const char *headings[] = {"code",        "name",       "category_code",   "brand_code", "unit_code",
                            "sales_price", "cost_price", "primary_barcode", "tax_code",   "status"};
  for (lxw_col_t c = 0; c < 10; ++c) worksheet_write_string(sheet, 0, c, headings[c], nullptr);
  for (lxw_row_t r = 1; r <= kRows; ++r) {
    const std::string n = std::to_string(r);
    const std::string cells[] = {"BIG-" + std::string(6 - n.size(), '0') + n,
                                 "Imported product " + n,
                                 "GROC",
                                 "",
                                 "PCS",
                                 std::to_string(100 + r % 900) + ".50",
                                 std::to_string(80 + r % 700) + ".25",
                                 "8970" + std::string(9 - n.size(), '0') + n,
                                 "GST",
                                 "ACTIVE"};
    for (lxw_col_t c = 0; c < 10; ++c)
      if (!cells[c].empty()) worksheet_write_string(sheet, r, c, cells[c].c_str(), nullptr);
  }
  return workbook_close(book) == LXW_NO_ERROR;
}

// The window with its message boxes answered silently.
class QuietImportDialog : public SpreadsheetImportDialog {
 public:
  using SpreadsheetImportDialog::SpreadsheetImportDialog;

 protected:
  void show_warning(const QString &title, const QString &message) override {
    std::fprintf(stderr, "bench_import_memory: %s: %s\n", qPrintable(title), qPrintable(message));
  }
  void show_information(const QString &, const QString &) override {}
};

void settle() {
  for (int round = 0; round < 3; ++round) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "bench_import_memory: %s\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

// In the child: the figure's step, with the client signed in before it.
bench_support::MemoryStep figure(const std::string &name) {
  const QString workbook = qEnvironmentVariable(kWorkbookVariable);
  if (name == "read")
    return [workbook] {
      {
        const Json rows = SpreadsheetImportService::read_preview(workbook);
        if (rows.size() != kRows) fail("the workbook did not read whole");
      }
      platform::release_free_memory();
    };
  if (name == "window") {
    auto client = std::make_shared<ApiClient>(qEnvironmentVariable(kServerVariable));
    client->login(QStringLiteral("DEMO"), QStringLiteral("admin"), QStringLiteral("Admin#2026"));
    auto catalog = std::make_shared<CatalogService>(*client);
    return [client, catalog, workbook] {
      {
        QuietImportDialog dialog(*catalog, QStringLiteral("products"), QStringLiteral("Products"));
        dialog.file_field()->setText(workbook);
        settle();  // the running-job look-up the window starts with
        dialog.validate();
        if (!dialog.has_validation() || dialog.details_table()->rowCount() != kRows)
          fail("the window did not validate every row");
        settle();
      }
      settle();
    };
  }
  return {};
}

struct Setup {
  QTemporaryDir dir;
  QString workbook = dir.filePath(QStringLiteral("products-100000.xlsx"));
  SandboxFixture server;
  Setup() {
    if (!write_workbook(workbook)) fail("the workbook could not be written");
    qputenv(kServerVariable, server.base_url().toUtf8());
    qputenv(kWorkbookVariable, workbook.toUtf8());
  }
};

// By turns with its floor, one child of each (a child validates 100,000 rows).
void BM_ValidateInWindowAndClose(benchmark::State &state) {
  bench_support::measure_fresh_processes_by_turns_with<Setup>(state, "window", "read");
}

}  // namespace

BENCHMARK(BM_ValidateInWindowAndClose)->Unit(benchmark::kMillisecond)->Iterations(1);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .floors = {{"BM_ValidateInWindowAndClose", "BM_ValidateInWindowAndClose", "window_peak_mib", 0,
                   "read_peak_mib"}},
       .prepare =
           [] {
             if (qEnvironmentVariableIsEmpty(kServerVariable)) test_support::isolate_home();
             // The figures are memory, not time: on a loaded machine the server's check of 100,000 rows can
             // pass the usual read time-out, so the children that ask for it wait longer.
             if (qEnvironmentVariableIsEmpty("READ_TIMEOUT_SECONDS")) qputenv("READ_TIMEOUT_SECONDS", "600");
           },
       .start = [](int argc, char **argv) { return bench_support::run_memory_figure(argc, argv, figure); }});
}

POS_BENCH_MAIN(run)
}  // namespace bench_import_memory
