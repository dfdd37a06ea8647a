#pragma once
// Confirms one status transition of the selected record and collects its reason; the workflow runner
// asks it before every transition.
#include "core/json.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;

class WorkflowReasonDialog : public QDialog {
  Q_OBJECT
 public:
  explicit WorkflowReasonDialog(const QString &action, bool reason_required = false,
                                QWidget *parent = nullptr);

  // {"reason": the trimmed text, or null when that is empty}.
  Json values() const;

  // "Approve" for "approve", "Stock_Adjust" for "stock_adjust".
  static QString action_title(const QString &action);
  // "stock adjust" for "stock_adjust".
  static QString action_words(const QString &action);

  QPlainTextEdit *reason_edit() const { return reason_; }

 public Q_SLOTS:
  void accept() override;

 private:
  bool reason_required_;
  QLabel *prompt_ = nullptr;
  QPlainTextEdit *reason_ = nullptr;
};
