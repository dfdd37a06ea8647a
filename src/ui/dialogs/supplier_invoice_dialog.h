#pragma once
// Books the supplier's invoice for goods received and not yet invoiced, and returns received goods
// to the supplier; both start from a goods receipt.
#include "ui/dialogs/workflow_dialog.h"

#include <optional>

class PopupLov;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;

class SupplierInvoiceDialog : public _WorkflowDialog {
  Q_OBJECT
 public:
  SupplierInvoiceDialog(LovService &lov, AreaService &service, QWidget *parent = nullptr);

  // GET "purchasing/goods-receipts/{reference}": its lines with something left to invoice.
  void load_source(const Json &item);
  void save() override;
  // The document posted to "payables/invoices".
  Json payload() const;

  PopupLov *receipt = nullptr;
  QLineEdit *invoice_number = nullptr;
  QDateEdit *invoice_date = nullptr;
  QDateEdit *due_date = nullptr;

 private:
  void update_line_total(int row);
  std::optional<Json> receipt_;
  QString receipt_key_;
};

class PurchaseReturnDialog : public _WorkflowDialog {
  Q_OBJECT
 public:
  PurchaseReturnDialog(LovService &lov, AreaService &service, QWidget *parent = nullptr);

  // GET "purchasing/goods-receipts/{reference}": its lines with something left to return.
  void load_source(const Json &item);
  void save() override;
  // The document posted to "purchasing/purchase-returns".
  Json payload() const;

  PopupLov *receipt = nullptr;
  PopupLov *location = nullptr;
  QPlainTextEdit *reason = nullptr;

 private:
  std::optional<Json> receipt_;
  QString receipt_key_;
};
