#include "ui/dialogs/pdf_preview_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/guarded.h"
#include "platform_gui/printers.h"
#include "services/receipt_print_service.h"
#include "ui/icons/icon_manager.h"

using namespace Qt::StringLiterals;

PdfPreviewDialog::PdfPreviewDialog(const QString &path, const QString &title, QWidget *parent)
    : QDialog(parent), _path(path) {
  _document = new QPdfDocument(this);
  const QPdfDocument::Error error = _document->load(path);
  if (error != QPdfDocument::Error::None) {
    const char *name = QMetaEnum::fromType<QPdfDocument::Error>().valueToKey(static_cast<int>(error));
    throw DocumentError(
        u"Unable to open generated PDF: %1"_s.arg(QString::fromLatin1(name ? name : "Unknown")));
  }
  setWindowTitle(title);

  _view = new QPdfView(this);
  _view->setDocument(_document);
  _view->setPageMode(QPdfView::PageMode::MultiPage);
  _view->setZoomMode(QPdfView::ZoomMode::FitToWidth);

  _print = new QPushButton(IconManager::get(u"print"_s), u"Print"_s, this);
  // A click leaves the focus where it was, and Enter never means Print unless Print has the focus.
  _print->setFocusPolicy(Qt::TabFocus);
  _print->setAutoDefault(false);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(_print, &QPushButton::clicked, this, guarded([this] { print_document(); }));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto *row = new QHBoxLayout;
  row->addWidget(_print);
  row->addStretch(1);
  row->addWidget(buttons);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(_view, 1);
  layout->addLayout(row);
  resize(1000, 720);
}

QStringList PdfPreviewDialog::_printer_names() const { return platform::printer_names(); }

bool PdfPreviewDialog::_choose_printer(QPrinter &printer) {
  QPrintDialog dialog(&printer, this);
  return dialog.exec() == QDialog::Accepted;
}

bool PdfPreviewDialog::print_document() {
  if (_printer_names().isEmpty()) {
    QMessageBox::information(
        this, u"No printer available"_s,
        u"Windows has no configured printer. The PDF remains available for saving or printing later."_s);
    return false;
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QFileInfo(_path).completeBaseName());
  // A landscape document is offered on landscape paper; the user may still choose otherwise.
  if (_document->pageCount() > 0) {
    const QSizeF first = _document->pagePointSize(0);
    printer.setPageOrientation(first.width() > first.height() ? QPageLayout::Landscape
                                                              : QPageLayout::Portrait);
  }
  if (!_choose_printer(printer)) return false;
  printer.setFullPage(true);

  const auto refused = [this] {
    QMessageBox::warning(this, u"Printer unavailable"_s,
                         u"The selected printer could not accept the document."_s);
    return false;
  };
  // A printer that has gone away takes the job silently and drops it; ask before painting.
  const bool native = printer.outputFormat() == QPrinter::NativeFormat;
  if (native && (!printer.isValid() || !platform::printer_accepts_jobs(printer.printerName())))
    return refused();
  QPainter painter;
  if (!painter.begin(&printer)) return refused();
  // Each page keeps its proportions on the paper the user chose; the PDF's own size is not imposed.
  bool painted = false;
  try {
    painted = paint_pdf_pages(*_document, printer, painter);
  } catch (...) {
    painter.end();
    throw;
  }
  const bool ended = painter.end();
  // A job the printer did not take is no "Print complete".
  if (!painted || !ended || printer.printerState() == QPrinter::Error ||
      printer.printerState() == QPrinter::Aborted || (native && !platform::last_job_accepted()))
    return refused();
  QMessageBox::information(this, u"Print complete"_s, u"The document was sent to the selected printer."_s);
  // Enter after the box must not print a second copy: the focus goes back to the document.
  if (!focusWidget() || focusWidget() == _print) _view->setFocus(Qt::OtherFocusReason);
  return true;
}
