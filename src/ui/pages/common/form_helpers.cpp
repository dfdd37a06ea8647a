#include "ui/pages/common/form_helpers.h"

#include "ui/widgets/plain_message.h"
#include "ui/widgets/record_export.h"

#include <QMessageBox>
#include <QPushButton>
#include <exception>

bool question(QWidget *parent, const QString &title, const QString &text) {
  QMessageBox message(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  message.setTextFormat(Qt::PlainText);
  message.setDefaultButton(QMessageBox::No);
  return message.exec() == QMessageBox::Yes;
}

bool post_with(QWidget *parent, const QList<QPushButton *> &buttons, const QString &failure_title,
               const std::function<void()> &send) {
  const auto enable = [&buttons](bool on) {
    for (QPushButton *button : buttons)
      if (button) button->setEnabled(on);
  };
  enable(false);
  try {
    send();
  } catch (const std::exception &error) {
    enable(true);
    warning(parent, failure_title, failure_text(error));
    return false;
  }
  enable(true);
  return true;
}
