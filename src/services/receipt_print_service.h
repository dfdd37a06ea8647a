#pragma once
// Receipts of posted sales: rendering in the workstation's receipt format, the automatic receipt
// folder tree, and printing a rendered PDF on a named printer. Stateless; any thread.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <utility>

#include "core/json.h"
#include "services/document_render_service.h"

// A receipt could not be printed; message() is the sentence shown to the user.
class PrintError : public DocumentError {
 public:
  using DocumentError::DocumentError;
};

class QPainter;
class QPdfDocument;
class QPrinter;

// Paints every page of `document` on the full-page printer behind `painter` with its proportions
// kept: at its own size, centred across the paper from the top, or made smaller to fit whole when
// the paper is smaller; rasterised at no more than 300 dpi. False when the printer refused a new
// page; throws DocumentError when a page could not be rendered.
bool paint_pdf_pages(QPdfDocument &document, QPrinter &printer, QPainter &painter);

class ReceiptPrintService {
 public:
  static QStringList printer_names();

  // `value` made safe as one folder or file name; `fallback` when nothing is left.
  static QString safe_component(const Json &value, const QString &fallback);

  // The root of automatic receipt PDFs (not created here). Test prints always go to "Test Prints".
  static QString output_root(const Json &settings, bool test = false);

  // A free path for this sale's receipt; creates the folders and reserves the file (created empty,
  // exclusively), so two receipts chosen in the same second never share a name.
  static QString automatic_pdf_path(const ReceiptSale &sale, const Json &settings, bool test = false);
  static QString automatic_pdf_path(const ReceiptSale &sale, const Json &settings, bool test,
                                    const QDateTime &now);

  static QString render_automatic_pdf(const ReceiptSale &sale, const Json &settings, bool test = false,
                                      const QString &logo_path = {});

  // Renders the sale in the settings' receipt format ("58MM", "80MM" or "A4") to `path`.
  static QString render(const QString &path, const ReceiptSale &sale, const Json &settings,
                        const QString &logo_path = {});

  // Prints the PDF on `printer_name` (empty: the system default) and returns the printer used.
  // Throws PrintError when the printer is unavailable, the PDF unreadable or the job refused.
  static QString print_pdf(const QString &path, const QString &printer_name, int copies = 1);

  // render, then print_pdf with the settings' receipt printer and copy count.
  static std::pair<QString, QString> render_and_print(const QString &path, const ReceiptSale &sale,
                                                      const Json &settings, const QString &logo_path = {});
};
