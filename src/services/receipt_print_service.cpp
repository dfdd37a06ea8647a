#include "services/receipt_print_service.h"

#include "core/device_names.h"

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

QString setting_text(const Json &settings, const char *key, const QString &fallback = {}) {
  if (settings.is_object() && settings.contains(key)) return DocumentRenderService::text(settings.at(key));
  return fallback;
}

QString receipt_format(const Json &settings) { return setting_text(settings, "receipt_format", u"80MM"_s); }

int receipt_whole_number(const Json &value, int fallback) {
  if (value.is_number_integer()) return static_cast<int>(std::clamp<long long>(value.get<long long>(), -1000, 1000));
  if (value.is_number()) {
    const double d = value.get<double>();
    return std::isfinite(d) ? static_cast<int>(std::clamp(d, -1000.0, 1000.0)) : fallback;
  }
  if (value.is_string()) {
    bool ok = false;
    const int n = QString::fromStdString(value.get<std::string>()).trimmed().toInt(&ok);
    return ok ? n : fallback;
  }
  return fallback;
}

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
  bool ended = false;
  bool end() {
    ended = true;
    return painter.isActive() ? painter.end() : true;
  }
  ~PrintSession() {
    if (!ended && painter.isActive()) painter.end();
    document.close();
  }
};

}  // namespace

bool paint_pdf_pages(QPdfDocument &document, QPrinter &printer, QPainter &painter) {
  const double scale = std::min(1.0, kMaxRasterDpi / std::max(1, printer.resolution()));
  for (int i = 0; i < document.pageCount(); ++i) {
    if (i > 0 && !printer.newPage()) return false;
    // The painter's origin is the top-left of the printable area, so the page goes at (0, 0).
    const QSize area = printer.pageLayout().paintRectPixels(printer.resolution()).size().expandedTo(QSize(1, 1));
    const QImage image = document.render(i, (QSizeF(area) * scale).toSize().expandedTo(QSize(1, 1)));
    if (image.isNull()) throw DocumentError(u"Page %1 of the PDF could not be rendered for printing."_s.arg(i + 1));
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(area)), image);
  }
  return true;
}

QStringList ReceiptPrintService::printer_names() { return platform::printer_names(); }

QString ReceiptPrintService::safe_component(const Json &value, const QString &fallback) {
  QString s;
  if (value.is_string())
    s = QString::fromStdString(value.get<std::string>());
  else if (!value.is_null())
    s = QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  static const QRegularExpression unsafe(u"[<>:\"/\\\\|?*\\x{0000}-\\x{001F}]+"_s);
  s.replace(unsafe, u"-"_s);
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
  if (is_windows_device_name(s)) s.prepend(u'_');
  return s;
}

QString ReceiptPrintService::output_root(const Json &settings, bool test) {
  const QString base = QDir(platform::documents_dir()).filePath(u"Tarvello POS"_s);
  if (test) return QDir(base).filePath(u"Test Prints"_s);
  QString folder = setting_text(settings, "receipt_output_folder").trimmed();
  if (!folder.isEmpty()) {
    if (folder == u"~"_s || folder.startsWith(u"~/"_s) || folder.startsWith(u"~\\"_s))
      folder = platform::home_dir() + folder.mid(1);
    return folder;
  }
  return QDir(base).filePath(u"Receipts"_s);
}

QString ReceiptPrintService::automatic_pdf_path(const ReceiptSale &sale, const Json &settings, bool test) {
  return automatic_pdf_path(sale, settings, test, QDateTime::currentDateTime());
}

QString ReceiptPrintService::automatic_pdf_path(const ReceiptSale &sale, const Json &settings, bool test,
                                                const QDateTime &now) {
  QString folder = output_root(settings, test);
  if (!test) {
    const QString business = safe_component(first_receipt_text(sale, "tenant_code", "business_code").toStdString(), u"BUSINESS"_s);
    const QString branch = safe_component(first_receipt_text(sale, "branch_code", "branch").toStdString(), u"BRANCH"_s);
    folder = QDir(folder).filePath(u"%1/%2/%3/%4"_s.arg(business, branch, now.toString(u"yyyy"_s),
                                                       now.toString(u"MM"_s)));
  }
  if (!QDir().mkpath(folder)) throw DocumentError(u"Unable to create the receipt folder %1."_s.arg(folder));

  const QString invoice = safe_component(first_receipt_text(sale, "invoice_no", "sale_no").toStdString(), u"RECEIPT"_s);
  const QString width = receipt_format(settings).toUpper().replace(u"MM"_s, u"mm"_s);
  const QString base = u"%1_%2_%3_%4"_s.arg(invoice, now.toString(u"yyyyMMdd"_s), now.toString(u"HHmmss"_s), width);
  // Creating the file exclusively reserves the name: a second receipt of the same second moves on.
  for (int n = 1;; ++n) {
    const QString name = n == 1 ? base + u".pdf"_s : u"%1_%2.pdf"_s.arg(base).arg(n);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      file.close();
      return path;
    }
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
    Json lines = sale.is_object() && sale.contains("lines") && sale.at("lines").is_array() ? sale.at("lines")
                                                                                           : Json::array();
    const auto amount = [&](const char *key) {
      return sale.is_object() && sale.contains(key) ? sale.at(key) : Json(0);
    };
    Json totals = Json::object();
    totals["Net Amount"] = amount("net_amount");
    totals["Paid"] = amount("paid_amount");
    totals["Change"] = amount("change_amount");
    return DocumentRenderService::a4(path, u"Sales Invoice"_s, sale, lines, totals, u"OPERATIONAL COPY"_s,
                                     u"auto"_s, logo_path);
  }
  const int width = format == u"58MM"_s ? 58 : 80;
  return DocumentRenderService::receipt(path, sale, width, u"CUSTOMER COPY"_s, logo_path);
}

QString ReceiptPrintService::print_pdf(const QString &path, const QString &printer_name, int copies) {
  const QString name = printer_name.isEmpty() ? platform::default_printer_name() : printer_name;
  if (name.isEmpty() || !platform::printer_names().contains(name)) throw PrintError(kUnavailable);

  QPdfDocument document;
  if (document.load(path) != QPdfDocument::Error::None) throw PrintError(kUnreadable);

  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName(name);
  printer.setCopyCount(std::max(1, copies));
  printer.setDocName(QFileInfo(path).completeBaseName());
  const int pages = document.pageCount();
  if (pages > 0)
    printer.setPageSize(QPageSize(document.pagePointSize(0), QPageSize::Point, u"Tarvello Receipt"_s,
                                  QPageSize::ExactMatch));

  QPainter painter;
  PrintSession session{painter, document};
  if (!painter.begin(&printer)) throw PrintError(kRefused);
  bool ok = false;
  try {
    ok = paint_pdf_pages(document, printer, painter);
  } catch (const DocumentError &) {
    ok = false;
  }
  const bool ended = session.end();
  if (!ok || !ended || printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
    throw PrintError(kRefused);
  return name;
}

std::pair<QString, QString> ReceiptPrintService::render_and_print(const QString &path, const ReceiptSale &sale,
                                                                  const Json &settings, const QString &logo_path) {
  const QString written = render(path, sale, settings, logo_path);
  const QString printer = setting_text(settings, "default_receipt_printer");
  const int copies = settings.is_object() && settings.contains("receipt_copies")
                         ? receipt_whole_number(settings.at("receipt_copies"), 1)
                         : 1;
  return {written, print_pdf(written, printer, copies)};
}
