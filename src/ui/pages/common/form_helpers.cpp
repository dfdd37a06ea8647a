/*
 * Asks Yes / No questions and runs a form's request while its buttons are held. post_with and
 * save_with differ just in the busy caption they pass to post_holding, which turns a
 * std::exception from the request into a warning and a false result.
 */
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

namespace {

bool post_holding(QWidget *parent, const QList<QPushButton *> &buttons, const QString &busy_text,
                  const QString &failure_title, const std::function<void()> &send) {
  BusyButtons busy(buttons, busy_text);
  const PressBound press;
  try {
    send();
  } catch (const std::exception &error) {
    // Released here and not at the end of the scope, so that the buttons are usable again before
    // the warning is shown.
    busy.release();
    warning(parent, ::failure_title(error, failure_title), failure_text(error));
    return false;
  }
  return true;
}

}  // namespace

bool post_with(QWidget *parent, const QList<QPushButton *> &buttons, const QString &failure_title,
               const std::function<void()> &send) {
  return post_holding(parent, buttons, QString(), failure_title, send);
}

bool save_with(QWidget *parent, const QList<QPushButton *> &buttons, const QString &failure_title,
               const std::function<void()> &send) {
  return post_holding(parent, buttons, u"Saving\u2026"_s, failure_title, send);
}
