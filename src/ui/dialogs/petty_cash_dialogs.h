#pragma once
// Petty cash: one movement of an account (issue, replenishment, expense, return of cash), and a cash
// count of an account against the balance the server expects. Neither has source lines.
#include "ui/dialogs/workflow_dialog.h"

#include <optional>

class PopupLov;
class QComboBox;
class QDateEdit;
class QLabel;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;

class PettyCashTransactionDialog : public WorkflowDialog {
  Q_OBJECT
 public:
  PettyCashTransactionDialog(LovService &lov, AreaService &service, QWidget *parent = nullptr);

  void save() override;
  // The document posted to "petty-cash/transactions".
  Json payload() const;

  PopupLov *account = nullptr;
  QComboBox *transaction_type = nullptr;
  QDateEdit *date = nullptr;
  QDoubleSpinBox *amount = nullptr;
  QLineEdit *reference = nullptr;
  QPlainTextEdit *description = nullptr;
};

class PettyCashReconciliationDialog : public WorkflowDialog {
  Q_OBJECT
 public:
  PettyCashReconciliationDialog(LovService &lov, AreaService &service, QWidget *parent = nullptr);

  // GET "petty-cash/{reference}/statement": the expected balance, also the first counted value.
  void load_source(const Json &item);
  void save() override;
  // The count posted to "petty-cash/{reference}/reconcile".
  Json payload() const;

  PopupLov *account = nullptr;
  QLabel *expected = nullptr;
  QDoubleSpinBox *counted = nullptr;
  QPlainTextEdit *notes = nullptr;

 protected:
  // The figures shown go back with the account.
  void clear_source() override;
};
