#pragma once
// Pays out the refundable balance of a posted sales return: method, optional account, amount (never
// above the balance loaded from the server), transaction reference and reason.
#include "ui/dialogs/workflow_dialog.h"

#include <optional>

class PopupLov;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;

class RefundDialog : public WorkflowDialog {
  Q_OBJECT
 public:
  RefundDialog(LovService &lov, AreaService &service, QWidget *parent = nullptr);

  // GET "sales-returns/{reference}" of the chosen return: its balance becomes the amount and its cap.
  void load_source(const Json &item);
  void save() override;

  // The document posted to "sales-returns/{reference}/refund".
  Json payload() const;

  PopupLov *sales_return = nullptr;
  PopupLov *payment_method = nullptr;
  PopupLov *payment_account = nullptr;
  QDoubleSpinBox *amount = nullptr;
  QLineEdit *transaction_reference = nullptr;
  QPlainTextEdit *reason = nullptr;
  const std::optional<Json> &loaded_return() const { return source_; }

 protected:
  // The amount and its cap go back with the return.
  void clear_source() override;
};
