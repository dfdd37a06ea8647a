#include "ui/pages/common/form_helpers.h"

#include "api/api_client.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/record_export.h"

#include <QMessageBox>
#include <QPushButton>
#include <exception>

using namespace Qt::StringLiterals;

bool question(QWidget *parent, const QString &title, const QString &text) {
  QMessageBox message(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  message.setTextFormat(Qt::PlainText);
  message.setDefaultButton(QMessageBox::No);
  return message.exec() == QMessageBox::Yes;
}

bool post_with(QWidget *parent, const QList<QPushButton *> &buttons, const QString &failure_title,
               const std::function<void()> &send) {
  const bool saving = !buttons.isEmpty() && buttons.front() && buttons.front()->text() == u"Save"_s;
  BusyButtons busy(buttons, saving ? u"Saving\u2026"_s : QString());
  const PressBound press;
  try {
    send();
  } catch (const std::exception &error) {
    busy.release();
    warning(parent, ::failure_title(error, failure_title), failure_text(error));
    return false;
  }
  return true;
}
