/*
 * Turns failures into sentences for the user and carries matching records into a CSV file. The
 * export reads one batch first and stops with a message box if that fails or is empty. Only then
 * does it ask for a path, and it hands the writer that batch together with a flagged reader for
 * the following ones. A cancelled dialog ends it silently.
 */
#include "ui/widgets/record_export.h"

#include "api/api_request_error.h"
#include "core/validation_error.h"
#include "ui/widgets/plain_message.h"

#include <QFileDialog>
#include <QLabel>

using namespace Qt::StringLiterals;

QString failure_title(const std::exception &error, const QString &title) {
  const auto *api = dynamic_cast<const ApiRequestError *>(&error);
  return api && api->outcome_unknown() ? u"Not confirmed"_s : title;
}

QString failure_text(const std::exception &error) {
  if (const auto *api = dynamic_cast<const ApiRequestError *>(&error)) return api->message();
  if (const auto *validation = dynamic_cast<const ValidationError *>(&error)) return validation->message();
  return QString::fromUtf8(error.what());
}

RecordSource marked_reads(const RecordSource &records, bool &reading) {
  return [&records, &reading](Json &batch) {
    // If records throws, the reset below is skipped and reading stays true, which is how the
    // caller learns that a read failed.
    reading = true;
    const bool got = records(batch);
    reading = false;
    return got;
  };
}

void save_records_csv(QWidget *parent, const RecordSource &records, const ColumnPairs &columns,
                      const QString &proposed, const QString &filter, const SavePathChooser &choose,
                      QLabel *message) {
  const QString fetch_failure = u"Unable to retrieve all matching records.\n\n"_s;
  // The first page tells whether there is anything to write before the dialog opens.
  Json first;
  try {
    // A false return becomes an empty array, which then takes the nothing-to-export path.
    if (!records(first)) first = Json::array();
  } catch (const std::exception &error) {
    warning(parent, u"Export failed"_s, fetch_failure + failure_text(error));
    return;
  }
  if (first.empty()) {
    information(parent, u"Nothing to export"_s, u"No records match the current search and filters."_s);
    return;
  }
  const QString target = choose ? choose(parent, u"Export"_s, proposed, filter)
                                : QFileDialog::getSaveFileName(parent, u"Export"_s, proposed, filter);
  if (target.isEmpty()) return;
  int count = 0;
  bool fetching = false;
  const RecordSource more = marked_reads(records, fetching);
  try {
    count = export_record_pages_csv(first, more, columns, target);
  } catch (const std::exception &error) {
    // fetching is still true only when a read threw, so a write failure is told without the
    // retrieval sentence.
    warning(parent, u"Export failed"_s, (fetching ? fetch_failure : QString()) + failure_text(error));
    return;
  }
  message->setText(u"Exported all %1 matching record(s) to %2"_s.arg(count).arg(target));
}
