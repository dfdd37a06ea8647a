#pragma once
// Shows a PDF the client has just written, page under page, and prints it on a printer chosen in
// the system print dialog. print_document() also serves callers that never show the window.
#include <QDialog>
#include <QString>
#include <QStringList>

class QPdfDocument;
class QPdfView;
class QPrinter;
class QPushButton;

class PdfPreviewDialog : public QDialog {
  Q_OBJECT

 public:
  // Throws DocumentError "Unable to open generated PDF: {error}" when the PDF cannot be loaded.
  explicit PdfPreviewDialog(const QString &path, const QString &title = QStringLiteral("Print Preview"),
                            QWidget *parent = nullptr);

  // True when the document was sent to a printer.
  bool print_document();

  const QString &path() const { return _path; }
  QPdfDocument *document() const { return _document; }
  QPdfView *view() const { return _view; }

 protected:
  // The system's printers and its print dialog; tests replace them.
  virtual QStringList _printer_names() const;
  virtual bool _choose_printer(QPrinter &printer);

 private:
  QString _path;
  QPdfDocument *_document = nullptr;
  QPdfView *_view = nullptr;
  QPushButton *_print = nullptr;
};
