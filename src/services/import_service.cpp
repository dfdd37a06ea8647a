/*
 * Runs imports as server jobs and turns their answers into display text. A plain ImportService
 * refuses to start or query jobs; ImportJobServiceProxy wraps one, leaves validation and direct
 * commits to it, and sends job requests through that service's own client with the area it was
 * given. The import_texts helpers then read jobs, validations and commit results leniently, so
 * missing counters become zero and missing texts get defaults. Nothing is kept here between calls:
 * a job is followed by passing its reference to each status request.
 */
#include "services/import_service.h"

#include "api/api_client.h"
#include "core/text_repair.h"
#include "core/whole_numbers.h"
#include "services/record_member.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString unsupported() { return u"This import has no server job support."_s; }

// The first member of `keys` that is present (not null); null when none is.
const Json &first_present(const Json &record, std::initializer_list<const char *> keys) {
  for (const char *key : keys)
    if (!record_member(record, key).is_null()) return record_member(record, key);
  return record_member(record, "");
}

// Unlike first_present, this also passes over members whose text is empty, so a blank "result"
// still lets "problem" through.
QString first_import_text(const Json &record, std::initializer_list<const char *> keys) {
  for (const char *key : keys) {
    const QString text = value_text(record_member(record, key));
    if (!text.isEmpty()) return text;
  }
  return {};
}

}  // namespace

// ---- contract defaults: a service without job support refuses the job operations ----

ImportJob ImportService::start_import_job(const QString &, const Json &, const QString &,
                                          const QString &) const {
  throw ApiRequestError(unsupported());
}
ImportJob ImportService::import_job_status(const QString &) const { throw ApiRequestError(unsupported()); }
// Asking for a running job is answered with null, not an error: job_is_running(null) is false, so
// a caller can ask this of a service without job support.
ImportJob ImportService::active_import_job(const QString &) const { return Json(); }

// ---- job requests ----

namespace import_jobs {

// Null rows are sent as an empty array and an empty mode as "STRICT", so both members hold a
// usable value. The idempotency key is passed on as given; none is made up here when it is empty.
ImportJob start(ApiClient &client, const QString &area, const QString &entity, const Json &rows,
                const QString &mode, const QString &idempotency_key) {
  Json body = Json::object();
  body["area"] = area.toStdString();
  body["entity"] = entity.toStdString();
  body["rows"] = rows.is_null() ? Json::array() : rows;
  body["mode"] = mode.isEmpty() ? std::string("STRICT") : mode.toStdString();
  body["idempotency_key"] = idempotency_key.toStdString();
  return client.post(u"import-jobs"_s, body);
}

ImportJob status(ApiClient &client, const QString &job_reference) {
  return client.get(u"import-jobs/"_s + api_path_segment(job_reference));
}

// The answer wraps the job in a "job" member, which is null when nothing is active. Returning by
// value copies the job out before `answer` is destroyed.
ImportJob active(ApiClient &client, const QString &entity) {
  const Json answer = client.get(u"import-jobs/active"_s, Json{{"entity", entity.toStdString()}});
  return record_member(answer, "job");
}

}  // namespace import_jobs

// ---- proxy ----

ImportJobServiceProxy::ImportJobServiceProxy(const ImportService &service, const QString &area)
    : service_(service), client_(service.import_client()), import_area_(area) {}

// A service that takes no import mode gets an empty string in its place, whatever the caller
// chose. commit_import follows the same rule, so both steps treat the mode alike.
ImportValidation ImportJobServiceProxy::validate_import(const QString &entity, const Json &rows,
                                                        const QString &mode) const {
  return service_.validate_import(entity, rows, service_.takes_import_mode() ? mode : QString());
}

ImportCommitResult ImportJobServiceProxy::commit_import(const QString &entity, const Json &rows,
                                                        const QString &mode) const {
  return service_.commit_import(entity, rows, service_.takes_import_mode() ? mode : QString());
}

// Goes straight to the job endpoint and not through service_, whose default implementation would
// throw. The area fixed at construction is added here, since callers name only the entity.
ImportJob ImportJobServiceProxy::start_import_job(const QString &entity, const Json &rows,
                                                  const QString &mode, const QString &idempotency_key) const {
  return import_jobs::start(client_, import_area_, entity, rows, mode, idempotency_key);
}

ImportJob ImportJobServiceProxy::import_job_status(const QString &job_reference) const {
  return import_jobs::status(client_, job_reference);
}

ImportJob ImportJobServiceProxy::active_import_job(const QString &entity) const {
  return import_jobs::active(client_, entity);
}

// ---- texts ----

namespace import_texts {

QString group_digits(long long value) {
  const bool negative = value < 0;
  // Negating after the cast to unsigned keeps the smallest long long defined, as its magnitude
  // does not fit the signed type.
  QString digits = QString::number(negative ? -static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value));
  // Commas go in from the right so that earlier positions stay valid: 1234567 gets one at 4, then
  // at 1, giving 1,234,567. Three digits start at 0 and get none.
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, u',');
  return negative ? u'-' + digits : digits;
}

// Anything unreadable, including null and booleans, counts as 0.
long long whole_number(const Json &record, const char *key) {
  const Json &value = record_member(record, key);
  if (value.is_number()) return json_whole<long long>(value).value_or(0);
  if (value.is_string()) {
    bool ok = false;
    // The integer parse comes first because a double cannot hold every long long exactly. Text
    // such as "1e3" fails here and reaches whole_of below as 1000.0.
    const long long number = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return number;
    const double real = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
    return ok ? whole_of<long long>(real).value_or(0) : 0;
  }
  return 0;
}

// Minutes are not carried into hours, and two digits is only the minimum width: 75 seconds gives
// 01:15, 6000 gives 100:00. Negative spans show as 00:00.
QString elapsed_text(long long seconds) {
  if (seconds < 0) seconds = 0;
  return u"Elapsed: %1:%2"_s.arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

// A job without a status is shown as RUNNING, but job_is_running reads the raw member and returns
// false for it.
QString job_status(const ImportJob &job) {
  const QString status = value_text(record_member(job, "status"));
  return status.isEmpty() ? u"RUNNING"_s : status;
}

// Without a stage the status stands in, in sentence case: "QUEUED" becomes "Queued".
QString stage_text(const ImportJob &job) {
  const QString stage = value_text(record_member(job, "current_stage"));
  if (!stage.isEmpty()) return stage;
  const QString status = job_status(job);
  return status.left(1).toUpper() + status.mid(1).toLower();
}

QString counters_text(const ImportJob &job) {
  // The two counters share one line, and the larger is shown, not their sum: 5 existing and 3
  // skipped give 5.
  const long long shown = std::max(whole_number(job, "existing_rows"), whole_number(job, "skipped_rows"));
  return u"Processed: %1 / %2\nCreated: %3\nExisting / Skipped: %4\nFailed: %5"_s.arg(
      group_digits(whole_number(job, "processed_rows")), group_digits(whole_number(job, "total_rows")),
      group_digits(whole_number(job, "created_rows")), group_digits(shown),
      group_digits(whole_number(job, "failed_rows")));
}

QString failure_message(const ImportJob &job) {
  const QString message = value_text(record_member(record_member(job, "error_summary"), "message"));
  return message.isEmpty() ? u"Import failed. The transaction was rolled back."_s : message;
}

// All values go into a single arg call, so a percent sign inside one is not taken for a
// placeholder. The lone % after %3 stays literal: 12.5 is shown as (12.5%).
QString running_job_text(const ImportJob &job) {
  const Json &percent = record_member(job, "percent_complete");
  const QString shown = percent.is_null() ? u"0"_s : value_text(percent);
  return u"An import is currently running. Processed: %1 / %2 (%3%)."_s.arg(
      group_digits(whole_number(job, "processed_rows")), group_digits(whole_number(job, "total_rows")),
      shown.isEmpty() ? u"0"_s : shown);
}

// The match is exact and in capitals; null and every other status count as not running.
bool job_is_running(const ImportJob &job) {
  if (!job.is_object()) return false;
  const QString status = value_text(record_member(job, "status"));
  return status == u"QUEUED" || status == u"RUNNING";
}

QString field_title(const QString &field) {
  // Skipping empty parts keeps doubled underscores from leaving gaps: "unit__price" becomes "Unit
  // Price".
  QStringList words = QString(field).replace(u'_', u' ').split(u' ', Qt::SkipEmptyParts);
  for (QString &word : words) word = word.left(1).toUpper() + word.mid(1).toLower();
  return words.join(u' ');
}

QString singular_title(const QString &title) { return title.endsWith(u's') ? title.chopped(1) : title; }

// Serves entries of differing shapes by trying keys in order of preference. One with "field":
// "unit_price" and "problem": "Missing" but no action or result gives the action "Unit Price" and
// the result "Missing".
DetailCells detail_cells(const Json &entry) {
  DetailCells cells;
  cells.row = value_text(record_member(entry, "row"));
  cells.label = first_import_text(entry, {"entity", "customer", "brand", "category"});
  cells.action = value_text(record_member(entry, "action"));
  if (cells.action.isEmpty()) cells.action = field_title(value_text(record_member(entry, "field")));
  cells.result = first_import_text(entry, {"result", "problem"});
  cells.message = first_import_text(entry, {"how_to_fix", "message"});
  return cells;
}

ValidationSummary validation_summary(const ImportValidation &validation, long long rows_read) {
  ValidationSummary summary;
  const Json &errors = record_member(validation, "errors");
  summary.errors = errors.is_array() ? static_cast<long long>(errors.size()) : 0;
  const Json &total = first_present(validation, {"total_rows", "row_count"});
  // whole_number takes a record and a key, hence the one-member wrapper around the value already
  // found. With neither total present, the count of rows read stands in.
  summary.total = total.is_null() ? rows_read : whole_number(Json{{"n", total}}, "n");
  // A "new" of 0 is present and is kept. Only when it is missing is the figure inferred: 50 rows
  // read give 50 without errors, but 0 with even one.
  if (!record_member(validation, "new").is_null())
    summary.fresh = whole_number(validation, "new");
  else
    summary.fresh = summary.errors == 0 ? rows_read : 0;
  summary.existing = whole_number(validation, "existing");
  summary.update = whole_number(validation, "will_update");
  summary.skip = whole_number(validation, "will_skip");
  return summary;
}

QString summary_text(const ValidationSummary &s) {
  return u"Total Rows: %1   New: %2   Existing: %3   Will Update: %4   Will Skip: %5   Errors: %6"_s.arg(
      QString::number(s.total), QString::number(s.fresh), QString::number(s.existing),
      QString::number(s.update), QString::number(s.skip), QString::number(s.errors));
}

// The result lies beside the source file, and only the last suffix is replaced: "stock.march.csv"
// gives "stock.march-errors.xlsx".
QString error_workbook_path(const QString &source_path) {
  const QFileInfo source(source_path);
  return source.dir().filePath(source.completeBaseName() + u"-errors.xlsx"_s);
}

QString commit_text(const ImportCommitResult &result) {
  // "failed" wins over "rejected" when both are present; with neither, the null goes through
  // whole_number and prints 0.
  const Json &failed = first_present(result, {"failed", "rejected"});
  return u"Import Complete\n\nCreated: %1\nUpdated: %2\nSkipped: %3\nFailed: %4"_s.arg(
      QString::number(whole_number(result, "created")), QString::number(whole_number(result, "updated")),
      QString::number(whole_number(result, "skipped")),
      QString::number(whole_number(Json{{"n", failed}}, "n")));
}

}  // namespace import_texts
