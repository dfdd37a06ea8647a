#pragma once
// One business document (requisition, order, receipt, invoice, payment, return, cash or sales
// document) as a printable page, and its A4 PDF printed through the PDF preview's print path.
// The caller fetched the document; this dialog makes no request of its own.
#include "core/json.h"
#include "services/list_helpers.h"

#include <QDialog>
#include <QString>
#include <functional>

class ApiClient;
class QLabel;
class QPushButton;
class QTableWidget;

// The server's answer to the document's detail request.
using PrintDocument = Json;

class PurchasingPrintPreview : public QDialog {
  Q_OBJECT
 public:
  explicit PurchasingPrintPreview(const QString &title = QStringLiteral("Purchasing Document"),
                                  PrintDocument document = Json::object(), ApiClient *client = nullptr,
                                  QWidget *parent = nullptr);

  // The document date in the display form; empty when none of the date keys is set.
  QString _document_date() const;
  // The on-screen line columns (key, heading): the preferred ones at least one line has.
  ColumnPairs _line_columns() const;
  // The totals that are not null, in their fixed order.
  Json _totals() const;
  // Renders "purchasing-preview.pdf" in this user's private temporary folder and prints it.
  void print_pdf();

  // The file print_pdf writes.
  static QString preview_pdf_path();

  const PrintDocument &document() const { return document_; }
  const Json &lines() const { return lines_; }
  QTableWidget *table() const { return table_; }
  QLabel *header_label() const { return header_; }
  QLabel *details_label() const { return details_; }
  QLabel *totals_label() const { return totals_; }

 protected:
  // Hands the written PDF to the printer path (a PDF preview, not shown, and its print dialog).
  virtual void _print_file(const QString &path);

 private:
  // The first non-empty document date value, as the record gives it.
  Json raw_document_date() const;

  QString title_;
  PrintDocument document_;
  ApiClient *client_ = nullptr;
  Json lines_ = Json::array();
  ColumnPairs columns_;
  QTableWidget *table_ = nullptr;
  QLabel *header_ = nullptr;
  QLabel *details_ = nullptr;
  QLabel *totals_ = nullptr;
};
