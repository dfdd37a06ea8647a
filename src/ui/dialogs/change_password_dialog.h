#pragma once
// The forced change of a temporary password: the current password and a new one typed twice. Checks
// only that the fields are filled and the two new entries match; the password rules are the server's.
// The window posts the pair and answers through show_error or by accepting the dialog.
#include "ui/widgets/busy_buttons.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class ChangePasswordDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ChangePasswordDialog(QWidget *parent = nullptr);

  void submit();
  void set_busy(bool busy);
  void show_error(const QString &message);

  QLineEdit *current_password = nullptr;
  QLineEdit *new_password = nullptr;
  QLineEdit *confirm_password = nullptr;
  QLabel *error = nullptr;
  QPushButton *submit_button = nullptr;

 Q_SIGNALS:
  void change_requested(const QString &current_password, const QString &new_password);

 private:
  // Held from the submit until the answer (an error, or the dialog's end).
  std::optional<BusyButtons> busy_;
};
