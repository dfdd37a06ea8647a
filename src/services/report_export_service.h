#pragma once
// One report result written as a file: CSV, XLSX (one sheet) or PDF (A4 with the tenant's branding
// and a footer on every page). Each file opens with a title block (title, time of generation, the
// filter summary line and, in XLSX and PDF, the author), then a heading row and one row per report
// row; XLSX and PDF add the server's totals.
//
// The writers are static. The branding, logo and author are process-wide state that the reports page
// sets once when it is built. Every writer writes a temporary file beside the target and renames it
// over the target only when the whole file is written, so a failure leaves any earlier file as it was.
// Failures throw DocumentError with a sentence for the user.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/json.h"
#include "services/document_render_service.h"

class ReportExportService {
 public:
  // Row keys never turned into columns.
  static const QStringList HIDDEN_FIELDS;

  // The keys of all rows in order of first appearance, without "reference", keys ending in
  // "_reference" or "_ref", and "version".
  static QStringList visible_columns(const Json &rows);
  // The value's text with NULs removed, behind an apostrophe when it starts with =, +, -, @, a tab or a
  // carriage return, so that a spreadsheet never runs it as a formula. Numbers are guarded too.
  static QString safe_text(const Json &value);
  // One line of the filter summary: "Label: value" entries joined by "; ", leaving out empty values,
  // references and the paging and sorting keys; "No additional filters" when nothing is left.
  static QString display_filters(const Json &filters);

  // "net_sales" -> "Net Sales": underscores become blanks, each run of letters starts with a capital.
  static QString heading_text(const QString &key);

  // Sets the branding shown in PDFs (of it only business_display_name is read), the cached logo file
  // and the author name ("Signed-in user" when empty).
  static void configure_branding(const Json &branding, const std::optional<QString> &logo_path,
                                 const QString &generated_by);
  static Json branding();
  static std::optional<QString> logo_path();
  static QString generated_by();

  // Time of generation. Tests replace the clock; an empty function restores the system clock (UTC).
  using Clock = std::function<QDateTime()>;
  static void set_clock(Clock clock);
  static QDateTime now();

  // Each returns the number of report rows written. `columns` empty: visible_columns of the rows.
  static int csv(const QString &path, const QString &title, const Json &filters, const Json &items,
                 const QStringList &columns = {});
  static int xlsx(const QString &path, const QString &title, const Json &filters, const Json &items,
                  const Json &totals, const QStringList &columns = {});
  static int pdf(const QString &path, const QString &title, const Json &filters, const Json &items,
                 const Json &totals, const QStringList &columns = {});

  // Puts the next batch of report rows into `batch`; false when none is left. The page-by-page
  // writers take one batch at a time and write it before asking for the next, so an export of any
  // size holds one page of rows. A failure thrown by the source fails the export; the file is then
  // left as it was.
  using RowSource = std::function<bool(Json &batch)>;
  static int csv_pages(const QString &path, const QString &title, const Json &filters,
                       const QStringList &columns, const RowSource &rows);
  static int xlsx_pages(const QString &path, const QString &title, const Json &filters, const Json &totals,
                        const QStringList &columns, const RowSource &rows);

  // The CSV file's bytes, for writers that hold their own device.
  static QByteArray csv_bytes(const QString &title, const Json &filters, const Json &items,
                              const QStringList &columns = {});
};
