#include "ui/widgets/workflow_runner.h"

#include "api/api_client.h"
#include "api/api_request_error.h"
#include "core/guarded.h"
#include "services/loaded_record.h"
#include "ui/widgets/record_export.h"
#include "ui/widgets/workflow_reason_dialog.h"

#include <QHash>
#include <QMessageBox>
#include <QStringList>

QString past_participle(const QString &action) {
  static const QHash<QString, QString> irregular = {{QStringLiteral("pay"), QStringLiteral("paid")},
                                                    {QStringLiteral("hold"), QStringLiteral("held")},
                                                    {QStringLiteral("send"), QStringLiteral("sent")},
                                                    {QStringLiteral("submit"), QStringLiteral("submitted")},
                                                    {QStringLiteral("cancel"), QStringLiteral("cancelled")}};
  QStringList words = action.trimmed().toLower().split(u'_', Qt::SkipEmptyParts);
  if (words.isEmpty()) return QString();
  QString &verb = words.first();
  static const QString vowels = QStringLiteral("aeiou");
  if (irregular.contains(verb))
    verb = irregular.value(verb);
  else if (verb.endsWith(u'e'))
    verb += u'd';
  else if (verb.size() > 1 && verb.endsWith(u'y') && !vowels.contains(verb.at(verb.size() - 2)))
    verb = verb.chopped(1) + QStringLiteral("ied");
  else
    verb += QStringLiteral("ed");
  return words.join(u' ');
}

bool run_workflow(QWidget *parent, WorkflowActions &service, const QString &path,
                  const std::optional<QString> &reference, const QString &action,
                  const std::function<void()> &refresh, bool reason_required) {
  if (!reference || reference->isEmpty()) {
    QMessageBox::information(parent, QStringLiteral("Select a record"),
                             QStringLiteral("Select a record first."));
    return false;
  }
  Json values;
  {
    WorkflowReasonDialog dialog(action, reason_required, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    values = dialog.values();
  }
  // From here the step and the reload after it hold the window one bound in all.
  const PressBound press;
  try {
    // Done only when the answer is the record: any other 2xx body (a gateway's "accepted") says
    // nothing of what the server holds.
    if (!is_record_of(service.action(path, *reference, action, values), *reference))
      throw ApiRequestError(
          QStringLiteral("The server did not confirm this step. The list shows what it now holds: "
                         "check the record before trying again."),
          std::nullopt, Json::array(), true);
  } catch (const std::exception &error) {
    const auto *api = dynamic_cast<const ApiRequestError *>(&error);
    if (api && api->outcome_unknown()) {
      // The server may have done it: show what it now holds, and do not say it did not.
      QMessageBox::warning(parent, QStringLiteral("Not confirmed"), api->message());
      if (refresh) {
        try {
          refresh();
        } catch (...) {
          guard::report_unhandled(std::current_exception());
        }
      }
      return false;
    }
    QMessageBox::warning(
        parent, QStringLiteral("%1 failed").arg(WorkflowReasonDialog::action_title(action)),
        QStringLiteral("The server did not complete the action.\n\n%1").arg(failure_text(error)));
    return false;
  }
  if (refresh) {
    // The transition is done whatever the reload does; a reload fault goes to the error handler.
    try {
      refresh();
    } catch (...) {
      guard::report_unhandled(std::current_exception());
    }
  }
  QMessageBox::information(parent, QStringLiteral("Completed"),
                           QStringLiteral("The record was %1 successfully.").arg(past_participle(action)));
  return true;
}
