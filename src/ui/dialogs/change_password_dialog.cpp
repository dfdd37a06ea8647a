/*
 * Collects the old password and a new one in three masked fields and hands them on through the
 * change_requested signal; it contacts no server itself. submit() stops at the first failed check
 * and writes it to the error label, otherwise it marks the button busy and then emits. The
 * receiver of the signal ends the busy state through show_error() or set_busy(false). The entries
 * are left in the fields, so a refused change can be corrected and sent again.
 */
#include "ui/dialogs/change_password_dialog.h"

#include "core/guarded.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
QLineEdit *masked_edit(QWidget *parent) {
  auto *edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}
}  // namespace

ChangePasswordDialog::ChangePasswordDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle(u"Change Temporary Password"_s);
  setModal(true);
  setMinimumWidth(480);

  auto *layout = new QVBoxLayout(this);
  auto *heading = new QLabel(u"Create your permanent password"_s, this);
  heading->setObjectName(u"dialogHeading"_s);
  // The application sheet gives every widget body size; the heading's own sheet sets it apart.
  heading->setStyleSheet(u"font-size: 14pt; font-weight: 700;"_s);
  layout->addWidget(heading);
  auto *intro = new QLabel(
      u"For your security, the temporary password must be changed before you can access Tarvello - POS."_s,
      this);
  intro->setWordWrap(true);
  layout->addWidget(intro);

  auto *form = new QFormLayout();
  current_password = masked_edit(this);
  new_password = masked_edit(this);
  confirm_password = masked_edit(this);
  form->addRow(u"Current temporary password"_s, current_password);
  form->addRow(u"New password"_s, new_password);
  form->addRow(u"Confirm new password"_s, confirm_password);
  layout->addLayout(form);

  auto *rules = new QLabel(
      u"Use at least 12 characters with uppercase, lowercase, a number, and a special character."_s, this);
  rules->setWordWrap(true);
  layout->addWidget(rules);

  error = new QLabel(this);
  error->setObjectName(u"validationError"_s);
  error->setWordWrap(true);
  // Messages also arrive from outside through show_error(), so any markup in them is shown as
  // typed and not rendered.
  error->setTextFormat(Qt::PlainText);
  layout->addWidget(error);

  auto *buttons = new QHBoxLayout();
  buttons->addStretch(1);
  submit_button = new QPushButton(u"Change Password"_s, this);
  submit_button->setDefault(true);
  buttons->addWidget(submit_button);
  layout->addLayout(buttons);

  connect(submit_button, &QPushButton::clicked, this, guarded([this] { submit(); }));
}

void ChangePasswordDialog::submit() {
  // Passwords are taken exactly as typed: blanks are characters too.
  const QString current = current_password->text();
  const QString next = new_password->text();
  if (current.isEmpty() || next.isEmpty()) {
    error->setText(u"Enter the temporary password and a new password."_s);
    return;
  }
  // An empty confirmation needs no check of its own: the new password is not empty here, so the
  // two differ.
  if (next != confirm_password->text()) {
    error->setText(u"New password and confirmation do not match."_s);
    return;
  }
  // Busy comes before the signal because a directly connected receiver runs inside the emit. If it
  // answered at once through show_error(), the reverse order would set busy again after the
  // answer.
  set_busy(true);
  Q_EMIT change_requested(current, next);
}

void ChangePasswordDialog::set_busy(bool busy) {
  if (busy)
    busy_.emplace(QList<QPushButton *>{submit_button}, u"Changing Password\u2026"_s, BusyButtons::Ready::Now,
                  BusyButtons::Runs::OnWorker);
  else
    busy_.reset();
}

void ChangePasswordDialog::show_error(const QString &message) {
  set_busy(false);
  error->setText(message);
}
