/*
 * Asks the user to confirm one action and to type a reason for it. OK runs accept, which keeps the
 * dialog open while a required reason is blank; after that the caller reads the result through
 * values. The texts are derived from the raw action word by the two static helpers.
 */
#include "ui/widgets/workflow_reason_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

WorkflowReasonDialog::WorkflowReasonDialog(const QString &action, bool reason_required, QWidget *parent)
    : QDialog(parent), reason_required_(reason_required) {
  setWindowTitle(QStringLiteral("Confirm %1").arg(action_title(action)));
  resize(470, 240);
  auto *layout = new QVBoxLayout(this);
  prompt_ = new QLabel(QStringLiteral("Confirm %1 for the selected record.").arg(action_words(action)), this);
  prompt_->setWordWrap(true);
  prompt_->setTextFormat(Qt::PlainText);
  layout->addWidget(prompt_);
  reason_ = new QPlainTextEdit(this);
  reason_->setPlaceholderText(reason_required ? QStringLiteral("Reason (required)")
                                              : QStringLiteral("Reason (optional)"));
  layout->addWidget(reason_, 1);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &WorkflowReasonDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &WorkflowReasonDialog::reject);
  layout->addWidget(buttons);
  reason_->setFocus();
}

// Raises each letter that starts the text or follows a non-letter and lowers the rest, so digits
// and underscores both begin a new word: "mark_paid2b" becomes "Mark_Paid2B".
QString WorkflowReasonDialog::action_title(const QString &action) {
  QString out = action.toLower();
  bool start = true;
  for (QChar &c : out) {
    if (c.isLetter()) {
      if (start) c = c.toUpper();
      start = false;
    } else {
      start = true;
    }
  }
  return out;
}

QString WorkflowReasonDialog::action_words(const QString &action) {
  return QString(action).replace(u'_', u' ').toLower();
}

Json WorkflowReasonDialog::values() const {
  const QString reason = reason_->toPlainText().trimmed();
  return Json{{"reason", reason.isEmpty() ? Json() : Json(reason.toStdString())}};
}

void WorkflowReasonDialog::accept() {
  // Trims just as values does, so a reason of blanks is refused here instead of coming out as null
  // after OK.
  if (reason_required_ && reason_->toPlainText().trimmed().isEmpty()) {
    QMessageBox::warning(this, QStringLiteral("Reason required"),
                         QStringLiteral("Enter a reason to continue."));
    reason_->setFocus();
    return;
  }
  QDialog::accept();
}
