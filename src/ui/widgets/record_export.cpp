#include "ui/widgets/record_export.h"

#include "api/api_request_error.h"
#include "core/errors.h"
#include "ui/widgets/plain_message.h"

#include <QFileDialog>
#include <QLabel>

using namespace Qt::StringLiterals;

QString failure_text(const std::exception &error) {
  if (const auto *api = dynamic_cast<const ApiRequestError *>(&error)) return api->message();
  if (const auto *validation = dynamic_cast<const ValidationError *>(&error)) return validation->message();
  return QString::fromUtf8(error.what());
}

void save_records_csv(QWidget *parent, const Json &records, const ColumnPairs &columns, const QString &proposed,
                      const QString &filter, const SavePathChooser &choose, QLabel *message) {
  if (records.empty()) {
    information(parent, u"Nothing to export"_s, u"No records match the current search and filters."_s);
    return;
  }
  const QString target = choose ? choose(parent, u"Export"_s, proposed, filter)
                                : QFileDialog::getSaveFileName(parent, u"Export"_s, proposed, filter);
  if (target.isEmpty()) return;
  int count = 0;
  try {
    count = export_records_csv(records, columns, target);
  } catch (const std::exception &error) {
    warning(parent, u"Export failed"_s, failure_text(error));
    return;
  }
  message->setText(u"Exported all %1 matching record(s) to %2"_s.arg(count).arg(target));
}
