#pragma once
// Records a payment to a supplier and allocates it to the supplier's outstanding invoices; the
// allocations never add up to more than the payment.
#include "core/decimal.h"
#include "ui/dialogs/workflow_dialog.h"

class PopupLov;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;

class SupplierPaymentDialog : public WorkflowDialog {
  Q_OBJECT
 public:
  SupplierPaymentDialog(LovService &lov, AreaService &service, QWidget *parent = nullptr);

  // GET "payables/outstanding" for the chosen supplier: one grid line per outstanding invoice.
  void load_source(const Json &item);
  void save() override;
  // The document posted to "payables/payments".
  Json payload() const;
  // The sum of the Allocate fields, exact.
  Decimal allocated() const;

  PopupLov *supplier = nullptr;
  PopupLov *payment_method = nullptr;
  PopupLov *payment_account = nullptr;
  QDoubleSpinBox *amount = nullptr;
  QLineEdit *reference = nullptr;
  QPlainTextEdit *remarks = nullptr;
};
