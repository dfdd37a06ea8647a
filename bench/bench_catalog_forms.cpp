// The opening-stock details view over 5,000 lines (built: sorted, first page drawn; one search
// keystroke: filtered, renumbered, first page drawn) and the attributes-and-values export of 500
// attributes with 10 values each to XLSX. Beside each, a floor measured in the same run: the lines
// sorted alone as the view sorts them, the same case-insensitive scan without a grid, and the same 5,500
// rows of cells written by the workbook library without header styles, frozen panes or filter. Each
// figure and its floor are timed by turns and compared on their medians (support/timing.h).
#include "services/attribute_export.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/timing.h"
#include "ui/pages/catalog/opening_stock_form.h"

#include <xlsxwriter.h>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

namespace bench_catalog_forms {

namespace {

using bench_support::by_turns;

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

// Floor: the lines put in order as the view must (a case-folded key per line, a stable sort, the sorted
// copy), without a dialog.
Json sorted_lines() {
  const Json &lines = detail()["lines"];
  std::vector<std::pair<std::pair<QString, QString>, std::size_t>> keys;
  keys.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    keys.push_back({{QString::fromStdString(lines[i]["product_code"].get<std::string>()).toCaseFolded(),
                     QString::fromStdString(lines[i]["variant_code"].get<std::string>()).toCaseFolded()},
                    i});
  std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  Json sorted = Json::array();
  for (const auto &key : keys) sorted.push_back(lines[key.second]);
  return sorted;
}

void BM_DetailsBuild5000BesideSort(benchmark::State &state) {
  by_turns(
      state, "build",
      [] {
        OpeningStockDetailsDialog dialog(detail());
        return dialog.table()->rowCount() == OpeningStockDetailsDialog::PAGE_SIZE &&
               dialog.summary()->text().startsWith(QStringLiteral("5000 line(s)"));
      },
      "sort", [] { return sorted_lines().size() == 5000; });
}
BENCHMARK(BM_DetailsBuild5000BesideSort)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_DetailsSearchKeystrokeBesideScan(benchmark::State &state) {
  OpeningStockDetailsDialog dialog(detail());
  bool longer = false;
  const auto needle = [&] { return longer ? QStringLiteral("b-29") : QStringLiteral("b-2"); };
  const auto hits = [&] {
    std::size_t found = 0;
    for (const Json &line : detail()["lines"])
      for (const char *key : {"product_code", "product_name", "batch_number", "variant_code"})
        if (QString::fromStdString(line[key].get<std::string>()).contains(needle(), Qt::CaseInsensitive)) {
          ++found;
          break;
        }
    return found;
  };
  const std::size_t expected[2] = {(longer = false, hits()), (longer = true, hits())};
  by_turns(
      state, "keystroke",
      [&] {
        // One keystroke: "b-2" becomes "b-29", then back, alternately.
        longer = !longer;
        dialog.search()->setText(needle());
        return dialog.summary()->text().startsWith(QString::number(expected[longer]) +
                                                   QStringLiteral(" line(s)"));
      },
      // Floor: the same case-insensitive scan for the same needle, without a grid.
      "scan", [&] { return hits() == expected[longer]; });
}
BENCHMARK(BM_DetailsSearchKeystrokeBesideScan)->Unit(benchmark::kMillisecond)->Iterations(50);

Json attribute_rows() {
  Json attributes = Json::array(), values = Json::array();
  for (int a = 0; a < 500; ++a) {
    const std::string code = "ATTR-" + std::to_string(a);
    attributes.push_back(Json{{"code", code},
                              {"name", "Attribute " + std::to_string(a)},
                              {"input_type", "DROPDOWN"},
                              {"status", "ACTIVE"}});
    for (int v = 0; v < 10; ++v)
      values.push_back(Json{{"attribute_code", code},
                            {"code", "V" + std::to_string(v)},
                            {"name", "Value " + std::to_string(v)},
                            {"display_order", v},
                            {"status", "ACTIVE"}});
  }
  return attribute_export::rows(attributes, values);
}

void BM_AttributeExportXlsx500x10BesideRawWorkbook(benchmark::State &state) {
  QTemporaryDir dir;
  const Json floor_rows = attribute_rows();
  const QString raw = dir.filePath(QStringLiteral("raw.xlsx"));
  const QString exported = dir.filePath(QStringLiteral("export.xlsx"));
  by_turns(
      state, "export",
      [&] {
        const Json rows = attribute_rows();  // grouping included
        return attribute_export::write(exported, rows) > 0 && QFileInfo(exported).size() > 0;
      },
      // Floor: the same 5,500 rows of cells written by the workbook library without header styles,
      // frozen panes or filter.
      "raw",
      [&] {
        const std::string path = raw.toStdString();
        lxw_workbook *book = workbook_new(path.c_str());
        lxw_worksheet *sheet = workbook_add_worksheet(book, "Attributes and Values");
        lxw_row_t r = 0;
        for (const Json &row : floor_rows) {
          lxw_col_t c = 0;
          for (auto it = row.begin(); it != row.end(); ++it, ++c)
            worksheet_write_string(sheet, r, c, it->get<std::string>().c_str(), nullptr);
          ++r;
        }
        return workbook_close(book) == LXW_NO_ERROR && r == floor_rows.size();
      });
}
BENCHMARK(BM_AttributeExportXlsx500x10BesideRawWorkbook)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::widgets,
       .floors = {
           {"BM_DetailsBuild5000BesideSort", "BM_DetailsBuild5000BesideSort", "build_ms", 0, "sort_ms"},
           {"BM_DetailsSearchKeystrokeBesideScan", "BM_DetailsSearchKeystrokeBesideScan", "keystroke_ms", 0,
            "scan_ms"},
           {"BM_AttributeExportXlsx500x10BesideRawWorkbook", "BM_AttributeExportXlsx500x10BesideRawWorkbook",
            "export_ms", 0, "raw_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_catalog_forms
