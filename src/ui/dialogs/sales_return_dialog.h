#pragma once
// Takes goods back against a posted sale and restocks them: the sale's lines that may still go back,
// a return quantity for each, one return location and reason for the whole return.
#include "ui/dialogs/workflow_dialog.h"

#include <optional>

class PopupLov;
class QPlainTextEdit;

class SalesReturnDialog : public WorkflowDialog {
  Q_OBJECT
 public:
  SalesReturnDialog(LovService &lov, AreaService &service, QWidget *parent = nullptr);

  // GET "sales/{reference}" of the chosen sale; the grid lists its lines with something returnable.
  void load_source(const Json &item);
  void save() override;

  // The document posted to "sales-returns" from the loaded sale and the entries.
  Json payload() const;

  PopupLov *invoice = nullptr;
  PopupLov *location = nullptr;
  QPlainTextEdit *reason = nullptr;
  const std::optional<Json> &sale() const { return source_; }
};
