// Reading a user's import file: 10,000 rows of 12 columns, as XLSX and as CSV, into records. Beside each,
// a floor timed by turns with it in the same benchmark (support/timing.h), compared on the medians of
// the reading thread's processor time: for the workbook, the zip library inflating the sheet and its
// shared strings; for the CSV, the file's bytes read and split into lines.
#include "services/spreadsheet_import_service.h"
#include "support/bench_main.h"
#include "support/runner.h"
#include "support/timing.h"

#include <minizip/unzip.h>
#include <xlsxwriter.h>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace bench_spreadsheet_read {

namespace {

using bench_support::by_turns;

constexpr int ROWS = 10000;
constexpr int COLUMNS = 12;

struct Files {
  QTemporaryDir dir;
  QString xlsx = dir.filePath(QStringLiteral("products.xlsx"));
  QString csv = dir.filePath(QStringLiteral("products.csv"));

  Files() {
    lxw_workbook *book = workbook_new(QFile::encodeName(xlsx).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Data");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    QByteArray text;
    for (int c = 0; c < COLUMNS; ++c) {
      const QByteArray heading = "column_" + QByteArray::number(c);
      worksheet_write_string(sheet, 0, lxw_col_t(c), heading.constData(), nullptr);
      text += (c ? "," : "") + heading;
    }
    text += "\r\n";
    for (int r = 1; r <= ROWS; ++r) {
      for (int c = 0; c < COLUMNS; ++c) {
        QByteArray cell;
        switch (c % 4) {
          case 0: {
            cell = "SKU-" + QByteArray::number(r * 100 + c);
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cell.constData(), nullptr);
            break;
          }
          case 1: {
            const double price = (r % 997) + 0.25 * c;
            cell = QByteArray::number(price);
            worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), price, nullptr);
            break;
          }
          case 2: {
            lxw_datetime day{2024, 1 + r % 12, 1 + r % 28, 0, 0, 0};
            cell = QByteArray::number(day.year) + "-" + QByteArray::number(day.month) + "-" +
                   QByteArray::number(day.day);
            worksheet_write_datetime(sheet, lxw_row_t(r), lxw_col_t(c), &day, date);
            break;
          }
          default: {
            cell = "\"Product " + QByteArray::number(r) + ", size " + QByteArray::number(c) + "\"";
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                   cell.mid(1, cell.size() - 2).constData(), nullptr);
          }
        }
        text += (c ? "," : "") + cell;
      }
      text += "\r\n";
    }
    workbook_close(book);
    QFile out(csv);
    if (out.open(QIODevice::WriteOnly)) out.write(text);
  }
};

Files &files() {
  static Files made;
  return made;
}

bool read_whole(const QString &path) { return SpreadsheetImportService::read_preview(path).size() == ROWS; }

// Bytes of one member of the workbook once inflated; -1 when it cannot be read.
long inflated_size(unzFile zip, const char *member) {
  if (unzLocateFile(zip, member, 0) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) return -1;
  char buffer[64 * 1024];
  long size = 0;
  int n = 0;
  while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) size += n;
  unzCloseCurrentFile(zip);
  return n < 0 ? -1 : size;
}

// The workbook read into records, timed by turns with its floor: the zip library inflating the sheet and
// its shared strings, a part of the reader's own work.
void BM_read_xlsx_10000x12(benchmark::State &state) {
  const QString xlsx = files().xlsx;
  const QByteArray path = QFile::encodeName(xlsx);
  by_turns(
      state, "read", [&] { return read_whole(xlsx); }, "inflate",
      [&] {
        unzFile zip = unzOpen64(path.constData());
        if (!zip) return false;
        const long sheet = inflated_size(zip, "xl/worksheets/sheet1.xml");
        const long strings = inflated_size(zip, "xl/sharedStrings.xml");
        unzClose(zip);
        return sheet > 0 && strings > 0;
      });
  state.SetItemsProcessed(state.iterations() * ROWS);
}

// The CSV read into records, timed by turns with its floor: the file's bytes read and split into lines.
void BM_read_csv_10000x12(benchmark::State &state) {
  const QString csv = files().csv;
  by_turns(
      state, "read", [&] { return read_whole(csv); }, "split",
      [&] {
        QFile file(csv);
        // The heading, the rows and what follows the last line end.
        return file.open(QIODevice::ReadOnly) && file.readAll().split('\n').size() == ROWS + 2;
      });
  state.SetItemsProcessed(state.iterations() * ROWS);
}

}  // namespace

BENCHMARK(BM_read_xlsx_10000x12)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_read_csv_10000x12)->Unit(benchmark::kMillisecond)->Iterations(20);

int run(int argc, char **argv) {
  return bench_support::run_bench(
      argc, argv,
      {.app = bench_support::App::core,
       .floors = {{"BM_read_xlsx_10000x12", "BM_read_xlsx_10000x12", "read_cpu_ms", 0, "inflate_cpu_ms"},
                  {"BM_read_csv_10000x12", "BM_read_csv_10000x12", "read_cpu_ms", 0, "split_cpu_ms"}}});
}

POS_BENCH_MAIN(run)
}  // namespace bench_spreadsheet_read
