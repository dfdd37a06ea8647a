// The libxlsxwriter functions the client calls, defined here and forwarded to libxlsxwriter, which is
// opened (by its library name, from the system's library path) at the first workbook made. The
// program does not link it: it brings OpenSSL's libcrypto, the largest library the client would load
// and relocate at start, for a workbook export the sign-in window never makes. A call to another
// libxlsxwriter function fails the link: add it below.
//
// When the library cannot be opened no workbook is made (workbook_new gives null, as for a file it
// cannot create) and lxw_strerror gives the loader's reason. The other functions take a workbook or
// one of its parts, so they run only once it opened.
#include "platform/shared_library.h"

#include <xlsxwriter.h>

#include <string>

namespace {

// clang-format off
#define POS_XLSX_ENTRIES(X) \
  X(workbook_new) \
  X(workbook_new_opt) \
  X(workbook_add_worksheet) \
  X(workbook_add_format) \
  X(workbook_close) \
  X(lxw_workbook_free) \
  X(lxw_strerror) \
  X(format_set_align) \
  X(format_set_bg_color) \
  X(format_set_bold) \
  X(format_set_font_color) \
  X(format_set_font_size) \
  X(format_set_num_format) \
  X(format_set_pattern) \
  X(worksheet_activate) \
  X(worksheet_autofilter) \
  X(worksheet_freeze_panes) \
  X(worksheet_gridlines) \
  X(worksheet_merge_range) \
  X(worksheet_set_column) \
  X(worksheet_write_boolean) \
  X(worksheet_write_datetime) \
  X(worksheet_write_number) \
  X(worksheet_write_string) \
  X(worksheet_write_formula_num)
// clang-format on

struct Xlsxwriter {
  bool loaded = false;
  std::string failure;
#define POS_XLSX_MEMBER(name) decltype(&::name) name = nullptr;
  POS_XLSX_ENTRIES(POS_XLSX_MEMBER)
#undef POS_XLSX_MEMBER
};

Xlsxwriter open_xlsxwriter() {
  Xlsxwriter x;
  platform::SharedLibrary library("libxlsxwriter.so.4");
#define POS_XLSX_RESOLVE(name) library.resolve(#name, x.name);
  POS_XLSX_ENTRIES(POS_XLSX_RESOLVE)
#undef POS_XLSX_RESOLVE
  x.loaded = library.ok();
  x.failure = library.failure();
  return x;
}

// Opened once, by whichever thread asks first.
const Xlsxwriter &xlsx() {
  static const Xlsxwriter x = open_xlsxwriter();
  return x;
}

}  // namespace

extern "C" {

lxw_workbook *workbook_new(const char *filename) {
  return xlsx().loaded ? xlsx().workbook_new(filename) : nullptr;
}

lxw_workbook *workbook_new_opt(const char *filename, lxw_workbook_options *options) {
  return xlsx().loaded ? xlsx().workbook_new_opt(filename, options) : nullptr;
}

char *lxw_strerror(lxw_error error) {
  return xlsx().loaded ? xlsx().lxw_strerror(error) : const_cast<char *>(xlsx().failure.c_str());
}

lxw_worksheet *workbook_add_worksheet(lxw_workbook *book, const char *name) {
  return xlsx().workbook_add_worksheet(book, name);
}
lxw_format *workbook_add_format(lxw_workbook *book) { return xlsx().workbook_add_format(book); }
lxw_error workbook_close(lxw_workbook *book) { return xlsx().workbook_close(book); }
void lxw_workbook_free(lxw_workbook *book) { xlsx().lxw_workbook_free(book); }

void format_set_align(lxw_format *format, uint8_t alignment) { xlsx().format_set_align(format, alignment); }
void format_set_bg_color(lxw_format *format, lxw_color_t color) { xlsx().format_set_bg_color(format, color); }
void format_set_bold(lxw_format *format) { xlsx().format_set_bold(format); }
void format_set_font_color(lxw_format *format, lxw_color_t color) {
  xlsx().format_set_font_color(format, color);
}
void format_set_font_size(lxw_format *format, double size) { xlsx().format_set_font_size(format, size); }
void format_set_num_format(lxw_format *format, const char *text) {
  xlsx().format_set_num_format(format, text);
}
void format_set_pattern(lxw_format *format, uint8_t index) { xlsx().format_set_pattern(format, index); }

void worksheet_activate(lxw_worksheet *sheet) { xlsx().worksheet_activate(sheet); }
lxw_error worksheet_autofilter(lxw_worksheet *sheet, lxw_row_t first_row, lxw_col_t first_col,
                               lxw_row_t last_row, lxw_col_t last_col) {
  return xlsx().worksheet_autofilter(sheet, first_row, first_col, last_row, last_col);
}
void worksheet_freeze_panes(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col) {
  xlsx().worksheet_freeze_panes(sheet, row, col);
}
void worksheet_gridlines(lxw_worksheet *sheet, uint8_t option) { xlsx().worksheet_gridlines(sheet, option); }
lxw_error worksheet_merge_range(lxw_worksheet *sheet, lxw_row_t first_row, lxw_col_t first_col,
                                lxw_row_t last_row, lxw_col_t last_col, const char *text,
                                lxw_format *format) {
  return xlsx().worksheet_merge_range(sheet, first_row, first_col, last_row, last_col, text, format);
}
lxw_error worksheet_set_column(lxw_worksheet *sheet, lxw_col_t first_col, lxw_col_t last_col, double width,
                               lxw_format *format) {
  return xlsx().worksheet_set_column(sheet, first_col, last_col, width, format);
}
lxw_error worksheet_write_boolean(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, int value,
                                  lxw_format *format) {
  return xlsx().worksheet_write_boolean(sheet, row, col, value, format);
}
lxw_error worksheet_write_datetime(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, lxw_datetime *datetime,
                                   lxw_format *format) {
  return xlsx().worksheet_write_datetime(sheet, row, col, datetime, format);
}
lxw_error worksheet_write_number(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, double number,
                                 lxw_format *format) {
  return xlsx().worksheet_write_number(sheet, row, col, number, format);
}
lxw_error worksheet_write_string(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const char *text,
                                 lxw_format *format) {
  return xlsx().worksheet_write_string(sheet, row, col, text, format);
}
lxw_error worksheet_write_formula_num(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const char *formula,
                                      lxw_format *format, double result) {
  return xlsx().worksheet_write_formula_num(sheet, row, col, formula, format, result);
}

}  // extern "C"
