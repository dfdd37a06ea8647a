#pragma once
// Books the supplier's invoice for goods received and not yet invoiced, and returns received goods
// to the supplier; both start from a goods receipt.
#include "ui/dialogs/workflow_dialog.h"

class PopupLov;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;

// What both start from: a picked goods receipt, first in the form, and its lines with something left.
class ReceiptSourceDialog : public WorkflowDialog {
  Q_OBJECT
 public:
  PopupLov *receipt = nullptr;

  // GET "purchasing/goods-receipts/{reference}": its lines with something left.
  virtual void load_source(const Json &item) = 0;

 protected:
  // `placeholder` shows in the receipt picker while it is empty.
  ReceiptSourceDialog(const QString &title, const QString &placeholder, LovService &lov, AreaService &service,
                      QWidget *parent);
  // The grid: the receipt line's product and received quantity, what is `done` and what `remaining`
  // (a column each: key and heading), then the dialog's `entries`. After a post whose answer was lost
  // the receipt is read again; `found_text` tells the user when the post was stored.
  void set_receipt_columns(const ColumnPairs::value_type &done, const ColumnPairs::value_type &remaining,
                           const ColumnPairs &entries, const QString &found_text);
  // Loads the goods receipt picked in `item`. The lines of the receipt chosen before leave the screen
  // first, whatever the answer. The receipt's lines whose remaining quantity is above 0 are added to
  // the grid, and `add` is called with each line and its row. False when nothing was picked or the
  // receipt could not be loaded (the failure shown).
  bool load_receipt(const Json &item, const std::function<void(const Json &, int)> &add);

 private:
  std::string done_key_, remaining_key_;
};

class SupplierInvoiceDialog : public ReceiptSourceDialog {
  Q_OBJECT
 public:
  SupplierInvoiceDialog(LovService &lov, AreaService &service, QWidget *parent = nullptr);

  // Its lines with something left to invoice.
  void load_source(const Json &item) override;
  void save() override;
  // The document posted to "payables/invoices".
  Json payload() const;

  QLineEdit *invoice_number = nullptr;
  QDateEdit *invoice_date = nullptr;
  QDateEdit *due_date = nullptr;

 private:
  void update_line_total(int row);
};

class PurchaseReturnDialog : public ReceiptSourceDialog {
  Q_OBJECT
 public:
  PurchaseReturnDialog(LovService &lov, AreaService &service, QWidget *parent = nullptr);

  // Its lines with something left to return.
  void load_source(const Json &item) override;
  void save() override;
  // The document posted to "purchasing/purchase-returns".
  Json payload() const;

  PopupLov *location = nullptr;
  QPlainTextEdit *reason = nullptr;
};
