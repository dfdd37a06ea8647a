/*
 * Turns a posted sale into a PDF and sends a PDF to a printer. The path functions choose and
 * reserve a file name, render picks the A4 invoice or the narrow receipt from the settings, and
 * print_pdf loads a finished file, sizes the printer's page to it and paints it page by page. Only
 * the file on disk passes from rendering to printing, so a PDF written earlier can be printed the
 * same way.
 */
#include "services/receipt_print_service.h"

#include "services/sold_line.h"

#include "core/device_names.h"
#include "core/text_repair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "platform/folders.h"
#include "platform_gui/printers.h"

using namespace Qt::StringLiterals;

namespace {

const QString kUnavailable = u"The configured receipt printer is unavailable."_s;
const QString kUnreadable = u"The generated receipt could not be opened for printing."_s;
const QString kRefused = u"The configured receipt printer did not accept the print job."_s;

// Print rasters need no more than this; a printer's own resolution can be 1200 dpi and more.
constexpr double kMaxRasterDpi = 300.0;

// The fallback stands in only for a missing key; a key that is present gives its own text, even
// when that text is empty.
QString setting_text(const Json &settings, const char *key, const QString &fallback = {}) {
  if (settings.is_object() && settings.contains(key)) return DocumentRenderService::text(settings.at(key));
  return fallback;
}

QString receipt_format(const Json &settings) { return setting_text(settings, "receipt_format", u"80MM"_s); }

// A JSON number is clamped to -1000..1000 before the cast to int: 5000 gives 1000 and 2.9 gives 2.
// A string must be a whole number from end to end: " 3 " gives 3, while "3 copies" gives the
// fallback.
int receipt_whole_number(const Json &value, int fallback) {
  if (value.is_number_integer())
    return static_cast<int>(std::clamp<long long>(value.get<long long>(), -1000, 1000));
  if (value.is_number()) {
    const double d = value.get<double>();
    // Converting a NaN or an infinity to int is undefined in C++, so these take the fallback.
    return std::isfinite(d) ? static_cast<int>(std::clamp(d, -1000.0, 1000.0)) : fallback;
  }
  if (value.is_string()) {
    bool ok = false;
    const int n = QString::fromStdString(value.get<std::string>()).trimmed().toInt(&ok);
    return ok ? n : fallback;
  }
  return fallback;
}

// Empty text under the first key does not end the search; the second key is tried before the
// result is left empty.
QString first_receipt_text(const Json &record, const char *first, const char *second) {
  for (const char *k : {first, second}) {
    if (record.is_object() && record.contains(k)) {
      const QString t = DocumentRenderService::text(record.at(k));
      if (!t.isEmpty()) return t;
    }
  }
  return {};
}

// Ends painting and closes the document whatever happens in between.
struct PrintSession {
  QPainter &painter;
  QPdfDocument &document;
  // Set by end() before it touches the painter, so the destructor does not end the same job again.
  bool ended = false;
  // Ending by hand gives print_pdf the result of painter.end(), which a destructor could not
  // return. A painter that is not active counts as ended well.
  bool end() {
    ended = true;
    return painter.isActive() ? painter.end() : true;
  }
  ~PrintSession() {
    if (!ended && painter.isActive()) painter.end();
    document.close();
  }
};

// Declared here because invoice_header calls it before its definition below.
Json member_or(const Json &record, const char *key, const Json &fallback);

// The invoice header as a customer reads it: the business, the invoice's number and date, and the
// customer. The figures are the totals' and the footer closes the page.
Json invoice_header(const ReceiptSale &sale) {
  Json header = Json::object();
  if (!sale.is_object()) return header;
  // This member is set even when the sale has none, then as null; the others are left out when
  // their text is empty.
  header["business_name"] = member_or(sale, "business_name", Json());
  const QString number = first_receipt_text(sale, "invoice_no", "sale_no");
  if (!number.isEmpty()) header["invoice_no"] = number.toStdString();
  // The first key with text wins: posted_at, then sale_at, then sale_date. The value is copied as
  // it came, without formatting.
  for (const char *key : {"posted_at", "sale_at", "sale_date"})
    if (!DocumentRenderService::text(member_or(sale, key, Json())).isEmpty()) {
      header["invoice_date"] = sale.at(key);
      break;
    }
  if (const QString customer = DocumentRenderService::text(member_or(sale, "customer", Json()));
      !customer.isEmpty())
    header["customer"] = customer.toStdString();
  // A restaurant bill names its order.
  if (const Json order = member_or(sale, "restaurant", Json()); order.is_object())
    if (const QString number = DocumentRenderService::text(member_or(order, "order_number", Json()));
        !number.isEmpty())
      header["order_number"] = number.toStdString();
  return header;
}

Json member_or(const Json &record, const char *key, const Json &fallback) {
  return record.is_object() && record.contains(key) ? record.at(key) : fallback;
}

// One row per line: what it is, how many at what price, its discount and tax, and its total.
Json invoice_lines(const Json &lines) {
  Json rows = Json::array();
  if (!lines.is_array()) return rows;
  for (const Json &line : lines) {
    // A missing discount or tax counts as 0, but a missing quantity, price or total stays null and
    // so does not pass for a real zero.
    rows.push_back(Json{{"product", sold_line::caption(line).toStdString()},
                        {"quantity", member_or(line, "quantity", Json())},
                        {"unit_price", member_or(line, "unit_price", Json())},
                        {"discount_amount", member_or(line, "discount_amount", 0)},
                        {"tax_amount", member_or(line, "tax_amount", 0)},
                        {"line_total", member_or(line, "line_total", Json())}});
  }
  return rows;
}

Json invoice_payments(const Json &payments) {
  Json rows = Json::array();
  if (!payments.is_array()) return rows;
  for (const Json &payment : payments) {
    // The name is looked for under three keys in turn: method, payment_method and at last
    // payment_method_code.
    QString method = first_receipt_text(payment, "method", "payment_method");
    if (method.isEmpty())
      method = DocumentRenderService::text(member_or(payment, "payment_method_code", Json()));
    rows.push_back(Json{{"method", method.toStdString()}, {"amount", member_or(payment, "amount", 0)}});
  }
  return rows;
}

}  // namespace

bool paint_pdf_pages(QPdfDocument &document, QPrinter &printer, QPainter &painter) {
  const int dpi = std::max(1, printer.resolution());
  // Scale from printer pixels to raster pixels, at most 1: 0.25 at 1200 dpi, 1 at 203 dpi.
  // drawImage stretches the smaller image over the full target, so the printed size stays the
  // same.
  const double raster = std::min(1.0, kMaxRasterDpi / dpi);
  for (int i = 0; i < document.pageCount(); ++i) {
    // Starting the painter already opens the first page; asking for a new one at page 0 would put
    // out an empty sheet.
    if (i > 0 && !printer.newPage()) return false;
    // The printer is in full-page mode: the painter's origin is the paper's top-left corner.
    const QSizeF paper = printer.pageLayout().fullRectPixels(dpi).size();
    // PDF sizes are in points, 72 to the inch: a page 226.8 points wide is 945 pixels wide at 300
    // dpi.
    const QSizeF page = document.pagePointSize(i) * (dpi / 72.0);
    // A page that fits (a pixel of rounding allowed) keeps its size; a larger one is made smaller,
    // never wider than tall or the reverse.
    const bool fits = page.width() <= paper.width() + 1 && page.height() <= paper.height() + 1;
    const QSizeF size = fits ? page : page.scaled(paper, Qt::KeepAspectRatio);
    // A page 900 pixels wide on paper 1000 wide starts at x = 50. The max keeps a page that is one
    // pixel too wide from starting left of the paper.
    const QRectF target(QPointF(std::max(0.0, (paper.width() - size.width()) / 2), 0), size);
    // At least one pixel each way, because a tiny page could round to an empty size and then look
    // like a failed render.
    const QImage image = document.render(i, (size * raster).toSize().expandedTo(QSize(1, 1)));
    if (image.isNull())
      throw DocumentError(u"Page %1 of the PDF could not be rendered for printing."_s.arg(i + 1));
    painter.drawImage(target, image);
  }
  return true;
}

QStringList ReceiptPrintService::printer_names() { return platform::printer_names(); }

// The order matters: forbidden characters become hyphens, the ends are trimmed, the text is cut to
// 80 characters and trimmed again, and only the final text is compared with the device names.
// "INV/2024:7" gives "INV-2024-7"; " ../" leaves nothing and gives the fallback.
QString ReceiptPrintService::safe_component(const Json &value, const QString &fallback) {
  QString s = value_text(value);
  static const QRegularExpression unsafe(u"[<>:\"/\\\\|?*\\x{0000}-\\x{001F}]+"_s);
  s.replace(unsafe, u"-"_s);
  // Hyphens are trimmed too, so a forbidden character at either end leaves no trace.
  const auto trimmed = [](QChar c) { return c == u' ' || c == u'.' || c == u'-'; };
  const auto trim = [&trimmed](const QString &text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && trimmed(text[begin])) ++begin;
    while (end > begin && trimmed(text[end - 1])) --end;
    return text.mid(begin, end - begin);
  };
  // Trimmed again after the cut: Windows drops a trailing dot or space, so the name would change.
  s = trim(trim(s).left(80));
  if (s.isEmpty()) return fallback;
  // Windows keeps names such as CON for devices; the underscore makes an ordinary name of one. The
  // result can then be 81 characters long.
  if (is_windows_device_name(s)) s.prepend(u'_');
  return s;
}

QString ReceiptPrintService::output_root(const Json &settings, bool test) {
  const QString base = QDir(platform::documents_dir()).filePath(u"Tarvello POS"_s);
  if (test) return QDir(base).filePath(u"Test Prints"_s);
  QString folder = setting_text(settings, "receipt_output_folder").trimmed();
  if (!folder.isEmpty()) {
    // Only "~" alone or before a separator means the home folder; "~old" stays a plain name.
    // mid(1) keeps the separator, so "~/pos" becomes the home folder followed by "/pos".
    if (folder == u"~"_s || folder.startsWith(u"~/"_s) || folder.startsWith(u"~\\"_s))
      folder = platform::home_dir() + folder.mid(1);
    return folder;
  }
  return QDir(base).filePath(u"Receipts"_s);
}

QString ReceiptPrintService::automatic_pdf_path(const ReceiptSale &sale, const Json &settings, bool test) {
  // The clock is read once here, so the folder and the file name come from the same moment even at
  // the turn of a month.
  return automatic_pdf_path(sale, settings, test, QDateTime::currentDateTime());
}

QString ReceiptPrintService::automatic_pdf_path(const ReceiptSale &sale, const Json &settings, bool test,
                                                const QDateTime &now) {
  QString folder = output_root(settings, test);
  if (!test) {
    // Sale INV-7 of business ACME, branch MAIN, on 9 March 2025 at 14:05:06 in 80MM goes to
    // ACME/MAIN/2025/03/INV-7_20250309_140506_80mm.pdf under the root. Test prints get no such
    // subfolders.
    const QString business =
        safe_component(first_receipt_text(sale, "tenant_code", "business_code").toStdString(), u"BUSINESS"_s);
    const QString branch =
        safe_component(first_receipt_text(sale, "branch_code", "branch").toStdString(), u"BRANCH"_s);
    folder = QDir(folder).filePath(
        u"%1/%2/%3/%4"_s.arg(business, branch, now.toString(u"yyyy"_s), now.toString(u"MM"_s)));
  }
  // mkpath also succeeds when the folder is already there, so false is a real failure.
  if (!QDir().mkpath(folder)) throw DocumentError(u"Unable to create the receipt folder %1."_s.arg(folder));

  const QString invoice =
      safe_component(first_receipt_text(sale, "invoice_no", "sale_no").toStdString(), u"RECEIPT"_s);
  const QString width = receipt_format(settings).toUpper().replace(u"MM"_s, u"mm"_s);
  const QString base =
      u"%1_%2_%3_%4"_s.arg(invoice, now.toString(u"yyyyMMdd"_s), now.toString(u"HHmmss"_s), width);
  // Creating the file exclusively reserves the name: a second receipt of the same second moves on.
  for (int n = 1;; ++n) {
    const QString name = n == 1 ? base + u".pdf"_s : u"%1_%2.pdf"_s.arg(base).arg(n);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // NewOnly makes the open fail when the file exists, so testing the name and taking it are one
    // step. The empty file stays behind as the reservation.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      file.close();
      return path;
    }
    // A file that exists means the name is taken and the next number is tried. Any other failure
    // would repeat for every number, so it has to leave the loop here.
    if (!QFileInfo::exists(path))
      throw DocumentError(u"Unable to create the receipt file %1: %2"_s.arg(path, file.errorString()));
  }
}

QString ReceiptPrintService::render_automatic_pdf(const ReceiptSale &sale, const Json &settings, bool test,
                                                  const QString &logo_path) {
  return render(automatic_pdf_path(sale, settings, test), sale, settings, logo_path);
}

QString ReceiptPrintService::render(const QString &path, const ReceiptSale &sale, const Json &settings,
                                    const QString &logo_path) {
  const QString format = receipt_format(settings);
  if (format == u"A4"_s) {
    // The customer's invoice: who sold what to whom, the figures once, in the order they add up.
    return DocumentRenderService::a4(
        path, u"Sales Invoice"_s, invoice_header(sale), invoice_lines(member_or(sale, "lines", Json())),
        DocumentRenderService::sale_totals(sale), u"OPERATIONAL COPY"_s, u"auto"_s, logo_path,
        {A4Table{u"Payments"_s, invoice_payments(member_or(sale, "payments", Json()))}},
        DocumentRenderService::text(member_or(sale, "footer_message", Json())));
  }
  // Any format other than exactly "A4" or "58MM" is rendered 80 mm wide.
  const int width = format == u"58MM"_s ? 58 : 80;
  return DocumentRenderService::receipt(path, sale, width, u"CUSTOMER COPY"_s, logo_path);
}

QString ReceiptPrintService::print_pdf(const QString &path, const QString &printer_name, int copies) {
  const QString name = printer_name.isEmpty() ? platform::default_printer_name() : printer_name;
  // A name that is still empty after the fallback, or is not in the current printer list, ends
  // here before the PDF is opened.
  if (name.isEmpty() || !platform::printer_names().contains(name)) throw PrintError(kUnavailable);
  // A queue set to reject jobs still takes the painting and drops the job: ask first.
  if (!platform::printer_accepts_jobs(name)) throw PrintError(kRefused);

  QPdfDocument document;
  if (document.load(path) != QPdfDocument::Error::None) throw PrintError(kUnreadable);

  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName(name);
  printer.setCopyCount(std::max(1, copies));
  printer.setDocName(QFileInfo(path).completeBaseName());
  // The first page alone sets the paper size; paint_pdf_pages fits later pages of another size
  // onto it.
  const int pages = document.pageCount();
  if (pages > 0)
    printer.setPageSize(
        QPageSize(document.pagePointSize(0), QPageSize::Point, u"Tarvello Receipt"_s, QPageSize::ExactMatch));
  // The receipt is its own paper: painted from the paper's corner, no printer margin moves it.
  printer.setFullPage(true);
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);

  QPainter painter;
  // Declared after the document, the printer and the painter, so it is destroyed first and can
  // still use them when an exception leaves this function.
  PrintSession session{painter, document};
  if (!painter.begin(&printer)) throw PrintError(kRefused);
  bool ok = false;
  try {
    ok = paint_pdf_pages(document, printer, painter);
  } catch (const DocumentError &) {
    // A page that cannot be rendered is treated like a refused one, so the job is still ended
    // below and the caller gets a PrintError.
    ok = false;
  }
  // The job is ended before its outcome is examined, because ending it can itself fail.
  const bool ended = session.end();
  // Qt's print support does not say when the scheduler refused the job; the print service does.
  if (!ok || !ended || printer.printerState() == QPrinter::Error ||
      printer.printerState() == QPrinter::Aborted || !platform::last_job_accepted())
    throw PrintError(kRefused);
  return name;
}

std::pair<QString, QString> ReceiptPrintService::render_and_print(const QString &path,
                                                                  const ReceiptSale &sale,
                                                                  const Json &settings,
                                                                  const QString &logo_path) {
  // When printing then throws, the rendered PDF stays on disk and can be printed again.
  const QString written = render(path, sale, settings, logo_path);
  // A missing setting gives an empty name, which print_pdf takes as the system default printer.
  const QString printer = setting_text(settings, "default_receipt_printer");
  const int copies = settings.is_object() && settings.contains("receipt_copies")
                         ? receipt_whole_number(settings.at("receipt_copies"), 1)
                         : 1;
  return {written, print_pdf(written, printer, copies)};
}
