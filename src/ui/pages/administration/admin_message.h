/*
 * Builds a modal message box, shows it and returns the button that closed it, so the caller waits
 * for the answer.
 */
#pragma once
// Message boxes of the administration pages: server and user texts shown as plain text, never markup.
#include "ui/widgets/plain_message.h"

#include <QMessageBox>
#include <QString>

inline QMessageBox::StandardButton admin_message(QWidget *parent, QMessageBox::Icon icon,
                                                 const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                 bool selectable = false) {
  QMessageBox box(icon, title, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  if (selectable) box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // When No is offered it becomes the default, so pressing Enter at once declines instead of
  // confirming.
  if (buttons.testFlag(QMessageBox::No)) box.setDefaultButton(QMessageBox::No);
  keep_to_screen(box);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}
