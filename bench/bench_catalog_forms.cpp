// The opening-stock details view over 5,000 lines (built: sorted, first page drawn; one search
// keystroke: filtered, renumbered, first page drawn) and the attributes-and-values export of 500
// attributes with 10 values each to XLSX. Beside each, a floor measured in the same run: the lines
// sorted alone, the same case-insensitive scan without a grid, and the same 5,500 rows of cells
// written by the workbook library without header styles, frozen panes or filter.
// The build does little beyond the sort, so that pair is compared on the quickest of its steps.
#include "services/attribute_export.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/timing.h"
#include "ui/pages/catalog/opening_stock_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>
#include <xlsxwriter.h>

namespace bench_catalog_forms {

namespace {

using bench_support::timed;

const Json &detail() {
  static const Json d = [] {
    Json lines = Json::array();
    for (int i = 0; i < 5000; ++i) {
      const int n = (i * 7919) % 5000;
      lines.push_back(Json{{"product_code", "PRD-" + std::to_string(10000 + n)},
                           {"product_name", "Product " + std::to_string(n)},
                           {"variant_code", n % 5 ? "" : "V-" + std::to_string(n)},
                           {"unit_code", "PCS"},
                           {"quantity", std::to_string(1 + n % 40) + ".25"},
                           {"unit_cost", std::to_string(100 + n % 900) + ".50"},
                           {"batch_number", "B-" + std::to_string(n % 300)},
                           {"manufacturing_date", "2026-01-05"},
                           {"expiry_date", "2026-06-30"},
                           {"serial_numbers", Json::array()}});
    }
    return Json{{"document_number", "OS-2026-5000"}, {"status", "DRAFT"}, {"version", 1}, {"lines", lines}};
  }();
  return d;
}

void BM_Floor_SortLines(benchmark::State &state) {
  timed(state, [] {
    std::vector<Json> lines(detail()["lines"].begin(), detail()["lines"].end());
    std::stable_sort(lines.begin(), lines.end(), [](const Json &a, const Json &b) {
      return QString::fromStdString(a["product_code"].get<std::string>())
                 .compare(QString::fromStdString(b["product_code"].get<std::string>()), Qt::CaseInsensitive) < 0;
    });
    benchmark::DoNotOptimize(lines.data());
  });
}
BENCHMARK(BM_Floor_SortLines)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DetailsBuild5000(benchmark::State &state) {
  timed(state, [] {
    OpeningStockDetailsDialog dialog(detail());
    benchmark::DoNotOptimize(&dialog);
  });
}
BENCHMARK(BM_DetailsBuild5000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Floor_ScanLines(benchmark::State &state) {
  const QString needle = QStringLiteral("b-29");
  timed(state, [&] {
    int hits = 0;
    for (const Json &line : detail()["lines"])
      for (const char *key : {"product_code", "product_name", "batch_number", "variant_code"})
        if (QString::fromStdString(line[key].get<std::string>()).contains(needle, Qt::CaseInsensitive)) {
          ++hits;
          break;
        }
    benchmark::DoNotOptimize(hits);
  });
}
BENCHMARK(BM_Floor_ScanLines)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_DetailsSearchKeystroke(benchmark::State &state) {
  OpeningStockDetailsDialog dialog(detail());
  bool longer = false;
  timed(state, [&] {
    // One keystroke: "b-2" becomes "b-29", then back, alternately.
    dialog.search()->setText(longer ? QStringLiteral("b-29") : QStringLiteral("b-2"));
    longer = !longer;
  });
}
BENCHMARK(BM_DetailsSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(50);

Json attribute_rows() {
  Json attributes = Json::array(), values = Json::array();
  for (int a = 0; a < 500; ++a) {
    const std::string code = "ATTR-" + std::to_string(a);
    attributes.push_back(Json{{"code", code}, {"name", "Attribute " + std::to_string(a)}, {"input_type", "DROPDOWN"}, {"status", "ACTIVE"}});
    for (int v = 0; v < 10; ++v)
      values.push_back(Json{{"attribute_code", code}, {"code", "V" + std::to_string(v)}, {"name", "Value " + std::to_string(v)},
                            {"display_order", v}, {"status", "ACTIVE"}});
  }
  return attribute_export::rows(attributes, values);
}

void BM_Floor_RawWorkbook5000Rows(benchmark::State &state) {
  QTemporaryDir dir;
  const Json rows = attribute_rows();
  const std::string path = dir.filePath(QStringLiteral("raw.xlsx")).toStdString();
  timed(state, [&] {
    lxw_workbook *book = workbook_new(path.c_str());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Attributes and Values");
    lxw_row_t r = 0;
    for (const Json &row : rows) {
      lxw_col_t c = 0;
      for (auto it = row.begin(); it != row.end(); ++it, ++c)
        worksheet_write_string(sheet, r, c, it->get<std::string>().c_str(), nullptr);
      ++r;
    }
    workbook_close(book);
  });
}
BENCHMARK(BM_Floor_RawWorkbook5000Rows)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AttributeExportXlsx500x10(benchmark::State &state) {
  QTemporaryDir dir;
  timed(state, [&] {
    const Json rows = attribute_rows();  // grouping included
    attribute_export::write(dir.filePath(QStringLiteral("export.xlsx")), rows);
  });
}
BENCHMARK(BM_AttributeExportXlsx500x10)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(argc, argv,
                                  {.app = bench_support::App::widgets,
                                   .floors = {{"BM_DetailsBuild5000", "BM_Floor_SortLines", "min_ms"},
                                              {"BM_DetailsSearchKeystroke", "BM_Floor_ScanLines", "p50_ms"},
                                              {"BM_AttributeExportXlsx500x10", "BM_Floor_RawWorkbook5000Rows", "p50_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_catalog_forms
