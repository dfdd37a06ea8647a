// Document rendering at the counter: an 80 mm receipt of 30 lines and an A4 document of 500 lines,
// each within twice its floor (the A4 document also under 0.5 s). The file size of each is reported
// as a counter. Beside each, a floor timed by turns with it in the same benchmark (support/timing.h): the
// same texts in the renderer's faces and resolution painted straight onto a QPdfWriter page with
// QPainter, no layout engine, a part of the renderer's own work. Each pair is compared on the medians of
// the rendering thread's processor time, which a loaded machine disturbs far less than the wall clock.
// Time against the text's length, whatever its shape: a receipt whose one item name is an unbroken
// 256 KiB or 1 MiB run, and a report PDF of about 186 KB of text, each beside its floor (the same
// characters painted in lines of a fixed count); "us_per_kib" should stay about level from 256 KiB
// to 1 MiB.
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "services/document_render_service.h"
#include "services/pdf_font.h"
#include "services/report_export_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/timing.h"

namespace bench_documents {

namespace {

Json receipt_sale(int lines) {
  Json sale = {{"business_name", "Corner Store"},
               {"business_address", "12 Mall Road, Lahore"},
               {"business_phone", "042-111"},
               {"invoice_no", "INV-0042"},
               {"sale_at", "2026-03-05T22:30:00"},
               {"cashier", "Ayesha"},
               {"terminal", "T-01"},
               {"customer", "Walk-in"},
               {"net_amount", "1000.00"},
               {"paid_amount", "1000.00"},
               {"change_amount", "0.00"}};
  Json rows = Json::array();
  for (int i = 0; i < lines; ++i)
    rows.push_back({{"product", "Product " + std::to_string(i)},
                    {"quantity", "2"},
                    {"unit_price", "150.00"},
                    {"discount_amount", "0.00"},
                    {"tax_amount", "25.50"},
                    {"line_total", "325.50"}});
  sale["lines"] = rows;
  sale["payments"] = Json::array({{{"method", "CASH"}, {"amount", "1000.00"}}});
  return sale;
}

Json a4_lines(int lines) {
  Json rows = Json::array();
  for (int i = 0; i < lines; ++i)
    rows.push_back({{"product_code", "P-" + std::to_string(i)},
                    {"description", "Product " + std::to_string(i)},
                    {"quantity", "12"},
                    {"unit_cost", "99.50"},
                    {"line_total", "1194.00"}});
  return rows;
}

// Renders into `path` by turns with `floor` into `floor_path`; each must leave a file.
template <class Figure, class Floor>
void render_by_turns(benchmark::State &state, const char *figure_name, const QString &path, Figure &&figure,
                     const char *floor_name, const QString &floor_path, Floor &&floor) {
  bench_support::by_turns(
      state, figure_name,
      [&] {
        figure();
        return QFileInfo(path).size() > 0;
      },
      floor_name,
      [&] {
        floor();
        return QFileInfo(floor_path).size() > 0;
      });
  state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(path).size());
  state.counters["floor_pdf_bytes"] = static_cast<double>(QFileInfo(floor_path).size());
}

// The renderer's resolution and font (Helvetica, 9 pt for the body).
constexpr int kDpi = 720;

QString q(const Json &v) { return QString::fromStdString(v.is_string() ? v.get<std::string>() : v.dump()); }

// The receipt's texts, one after another on one 80 mm page as tall as they need, in the two faces the
// receipt shows (item names bold): the PDF embeds a subset of each face, which costs about as much as
// painting all the texts.
void paint_receipt_floor(const QString &path, const Json &sale) {
  QList<std::pair<QString, bool>> texts;
  for (const char *key : {"business_name", "business_address", "business_phone", "invoice_no", "sale_at",
                          "cashier", "terminal", "customer"})
    texts.append({q(sale[key]), false});
  for (const Json &line : sale["lines"]) {
    texts.append({q(line["product"]), true});
    texts.append({u"Qty %1 x %2 | Disc %3 | Tax %4"_qs.arg(q(line["quantity"]), q(line["unit_price"]),
                                                           q(line["discount_amount"]), q(line["tax_amount"])),
                  false});
    texts.append({q(line["line_total"]), false});
  }
  for (const char *key : {"net_amount", "paid_amount", "change_amount"}) texts.append({q(sale[key]), false});
  QPdfWriter writer(path);
  writer.setResolution(kDpi);
  const double line_mm = 4.5;
  writer.setPageSize(QPageSize(QSizeF(80, 10 + line_mm * double(texts.size())), QPageSize::Millimeter));
  writer.setPageMargins(QMarginsF(3, 3, 3, 3), QPageLayout::Millimeter);
  QPainter painter(&writer);
  const QFont regular = helvetica(9), bold = helvetica(9, true);
  const int step = int(line_mm / 25.4 * kDpi);
  int y = step;
  for (const auto &[t, is_bold] : texts) {
    painter.setFont(is_bold ? bold : regular);
    painter.drawText(0, y, t);
    y += step;
  }
}

// The A4 document's texts: a title, the header, then the table rows, page after page.
void paint_a4_floor(const QString &path, const QString &title, const Json &header, const Json &lines,
                    const Json &totals) {
  QPdfWriter writer(path);
  writer.setResolution(kDpi);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  QPainter painter(&writer);
  painter.setFont(QFont(u"Helvetica"_qs, 9));
  const QRect area = painter.viewport();
  const int step = QFontMetrics(painter.font(), &writer).height() + 12;
  const int column = area.width() / 5;
  int y = step;
  painter.drawText(0, y, title);
  y += step;
  for (auto it = header.begin(); it != header.end(); ++it, y += step) painter.drawText(0, y, q(it.value()));
  for (const Json &line : lines) {
    if (y + step > area.height()) {
      writer.newPage();
      y = step;
    }
    int x = 0;
    for (const char *key : {"product_code", "description", "quantity", "unit_cost", "line_total"}) {
      painter.drawText(x, y, q(line[key]));
      x += column;
    }
    y += step;
  }
  for (auto it = totals.begin(); it != totals.end(); ++it, y += step) painter.drawText(0, y, q(it.value()));
}

void BM_Receipt80mm30Lines(benchmark::State &state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
  const QString floor = dir.filePath(QStringLiteral("receipt-floor.pdf"));
  const Json sale = receipt_sale(30);
  render_by_turns(
      state, "receipt", path, [&] { DocumentRenderService::receipt(path, sale, 80); }, "painted", floor,
      [&] { paint_receipt_floor(floor, sale); });
}
BENCHMARK(BM_Receipt80mm30Lines)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_A4Document500Lines(benchmark::State &state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("document.pdf"));
  const QString floor = dir.filePath(QStringLiteral("document-floor.pdf"));
  const Json lines = a4_lines(500);
  const Json header = {
      {"business_name", "Corner Store"}, {"supplier", "Acme"}, {"document_date", "2026-03-05"}};
  const Json totals = {{"net_amount", "597000.00"}};
  const QString title = QStringLiteral("Goods Receipt");
  render_by_turns(
      state, "document", path, [&] { DocumentRenderService::a4(path, title, header, lines, totals); },
      "painted", floor, [&] { paint_a4_floor(floor, title, header, lines, totals); });
}
BENCHMARK(BM_A4Document500Lines)->Unit(benchmark::kMillisecond)->Iterations(10);

// One item whose name is `chars` letters without a break.
Json long_name_sale(int chars) {
  Json sale = receipt_sale(1);
  std::string name(static_cast<std::size_t>(chars), 'a');
  for (int i = 0; i < chars; ++i) name[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
  sale["lines"][0]["product"] = name;
  return sale;
}

// The characters of `text` in lines of `per_line`, on 80 mm pages of 1,600 lines.
void paint_run_floor(const QString &path, const QString &text, int per_line) {
  QPdfWriter writer(path);
  writer.setResolution(720);
  writer.setPageSize(QPageSize(QSizeF(80, 5080), QPageSize::Millimeter));
  writer.setPageMargins(QMarginsF(4, 5, 4, 5), QPageLayout::Millimeter);
  QPainter painter(&writer);
  painter.setFont(QFont(u"Helvetica"_qs, 7));
  const int step = QFontMetrics(painter.font(), &writer).height();
  int y = step, lines = 0;
  for (qsizetype at = 0; at < text.size(); at += per_line) {
    if (++lines > 1600) {
      writer.newPage();
      lines = 1;
      y = step;
    }
    painter.drawText(0, y, text.mid(at, per_line));
    y += step;
  }
}

void BM_ReceiptUnbrokenName(benchmark::State &state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
  const QString floor = dir.filePath(QStringLiteral("receipt-floor.pdf"));
  const Json sale = long_name_sale(static_cast<int>(state.range(0)));
  const QString text = QString::fromStdString(sale["lines"][0]["product"].get<std::string>());
  render_by_turns(
      state, "receipt", path, [&] { DocumentRenderService::receipt(path, sale, 80); }, "painted", floor,
      [&] { paint_run_floor(floor, text, 40); });
  // Microseconds per KiB of text, on the rendering thread's processor time.
  state.counters["us_per_kib"] =
      state.counters["receipt_cpu_ms"] * 1000.0 / (static_cast<double>(state.range(0)) / 1024.0);
}
BENCHMARK(BM_ReceiptUnbrokenName)
    ->Arg(256 * 1024)
    ->Arg(1024 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

// About 186 KB of rows: 900 rows of six cells, one of them a sentence.
Json report_rows() {
  Json rows = Json::array();
  for (int i = 0; i < 900; ++i)
    rows.push_back({{"code", "INV-" + std::to_string(100000 + i)},
                    {"customer", "Customer " + std::to_string(i % 97)},
                    {"description", "Mixed goods with a longer description for row " + std::to_string(i) +
                                        " that wraps inside its cell on the page"},
                    {"quantity", std::to_string(i % 13 + 1)},
                    {"net_amount", std::to_string(i % 500) + ".50"},
                    {"status", "POSTED"}});
  return rows;
}

// The same cell texts painted straight in six columns, page after page.
void paint_report_floor(const QString &path, const Json &rows) {
  QPdfWriter writer(path);
  writer.setResolution(720);
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter painter(&writer);
  painter.setFont(QFont(u"Helvetica"_qs, 8));
  const int step = QFontMetrics(painter.font(), &writer).height() * 2;
  const int column = painter.viewport().width() / 6;
  int y = step;
  for (const Json &row : rows) {
    if (y + step > painter.viewport().height()) {
      writer.newPage();
      y = step;
    }
    int x = 0;
    for (const auto &[key, value] : row.items()) {
      painter.drawText(x, y, q(value).left(40));
      x += column;
    }
    y += step;
  }
}

void BM_ReportPdf186KB(benchmark::State &state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("report.pdf"));
  const QString floor = dir.filePath(QStringLiteral("report-floor.pdf"));
  const Json rows = report_rows();
  int written = 0;
  render_by_turns(
      state, "report", path,
      [&] {
        written = ReportExportService::pdf(path, QStringLiteral("Sales Register"), Json::object(), rows,
                                           Json::object());
      },
      "painted", floor, [&] { paint_report_floor(floor, rows); });
  state.counters["text_kb"] = static_cast<double>(rows.dump().size()) / 1000.0;
  state.counters["rows"] = written;
}
BENCHMARK(BM_ReportPdf186KB)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::gui,
       .floors = {{"BM_Receipt80mm30Lines", "BM_Receipt80mm30Lines", "receipt_cpu_ms", 2, "painted_cpu_ms"},
                  {"BM_A4Document500Lines", "BM_A4Document500Lines", "document_cpu_ms", 2, "painted_cpu_ms"},
                  {"BM_ReceiptUnbrokenName/262144", "BM_ReceiptUnbrokenName/262144", "receipt_cpu_ms", 0,
                   "painted_cpu_ms"},
                  {"BM_ReceiptUnbrokenName/1048576", "BM_ReceiptUnbrokenName/1048576", "receipt_cpu_ms", 0,
                   "painted_cpu_ms"},
                  {"BM_ReportPdf186KB", "BM_ReportPdf186KB", "report_cpu_ms", 0, "painted_cpu_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_documents
