#pragma once
// What the import dialog and its progress window need of a business area's service: the column
// contract of an entity, server-side validation (nothing saved), a direct commit, and, where the area
// has it, the import as a server-side job that the client follows. Every operation raises
// ApiRequestError when its request fails.
//
// `ImportValidation`, `ImportCommitResult` and `ImportJob` are the server's answers, kept as Json.
#include "core/json.h"

#include <QString>

#include <memory>

class ApiClient;

using ImportValidation = Json;
using ImportCommitResult = Json;
using ImportJob = Json;

class ImportService {
 public:
  virtual ~ImportService() = default;

  // The client the service talks through (the proxy sends its job requests over it).
  virtual ApiClient &import_client() const = 0;

  virtual Json template_(const QString &entity) const = 0;
  virtual ImportValidation validate_import(const QString &entity, const Json &rows,
                                           const QString &mode) const = 0;
  virtual ImportCommitResult commit_import(const QString &entity, const Json &rows,
                                           const QString &mode) const = 0;
  // False for a service whose validate and commit take no mode; the proxy then passes none.
  virtual bool takes_import_mode() const { return true; }

  // Import-job support: a service that has it overrides all four.
  virtual bool has_job_support() const { return false; }
  virtual ImportJob start_import_job(const QString &entity, const Json &rows, const QString &mode,
                                     const QString &idempotency_key) const;
  virtual ImportJob import_job_status(const QString &job_reference) const;
  // The running job of the entity, or null when the server knows none.
  virtual ImportJob active_import_job(const QString &entity) const;
};

// The three job requests every area sends the same way.
namespace import_jobs {
// POST "import-jobs" {area, entity, rows, mode ("STRICT" when empty), idempotency_key}.
ImportJob start(ApiClient &client, const QString &area, const QString &entity, const Json &rows,
                const QString &mode, const QString &idempotency_key);
// GET "import-jobs/{job_reference}" (the reference travels as one encoded segment).
ImportJob status(ApiClient &client, const QString &job_reference);
// GET "import-jobs/active?entity=..."; the answer's `job`, null when it has none.
ImportJob active(ApiClient &client, const QString &entity);
}  // namespace import_jobs

// Gives import-job support (through the shared job requests, under its own area) to a service that
// has none; everything else is the wrapped service's.
class ImportJobServiceProxy : public ImportService {
 public:
  // `service` must outlive the proxy.
  ImportJobServiceProxy(const ImportService &service, const QString &area);

  const ImportService &service() const { return service_; }
  const QString &import_area() const { return import_area_; }

  ApiClient &import_client() const override { return client_; }
  Json template_(const QString &entity) const override { return service_.template_(entity); }
  ImportValidation validate_import(const QString &entity, const Json &rows,
                                   const QString &mode) const override;
  ImportCommitResult commit_import(const QString &entity, const Json &rows,
                                   const QString &mode) const override;
  bool takes_import_mode() const override { return service_.takes_import_mode(); }

  bool has_job_support() const override { return true; }
  ImportJob start_import_job(const QString &entity, const Json &rows, const QString &mode,
                             const QString &idempotency_key) const override;
  ImportJob import_job_status(const QString &job_reference) const override;
  ImportJob active_import_job(const QString &entity) const override;

 private:
  const ImportService &service_;
  ApiClient &client_;
  QString import_area_;
};

// The texts of the import windows, kept apart from the widgets.
namespace import_texts {
// A whole number with a comma between groups of three digits: 1234567 -> "1,234,567".
QString group_digits(long long value);
// A member read as a whole number: 0 when absent, null or not a number (text digits are read).
long long whole_number(const Json &record, const char *key);
// "Elapsed: mm:ss", minutes not capped.
QString elapsed_text(long long seconds);
// The job's status, "RUNNING" when absent or empty.
QString job_status(const ImportJob &job);
// `current_stage`, else the status with only its first letter in capitals.
QString stage_text(const ImportJob &job);
// "Processed: p / t", "Created: c", "Existing / Skipped: n", "Failed: f" on four lines.
QString counters_text(const ImportJob &job);
// The failed job's message, else "Import failed. The transaction was rolled back."
QString failure_message(const ImportJob &job);
// "Processed ... ({percent}%)" line for a job found running when the dialog opens.
QString running_job_text(const ImportJob &job);
// True for "QUEUED" and "RUNNING".
bool job_is_running(const ImportJob &job);

// The five cells of a details-table line of an ImportDetailRow or ApiErrorDetail.
struct DetailCells {
  QString row, label, action, result, message;
};
DetailCells detail_cells(const Json &entry);
// "customer_code" -> "Customer Code".
QString field_title(const QString &field);
// The entity title without a final "s": "Products" -> "Product".
QString singular_title(const QString &title);

// The summary numbers of a validation answer for `rows_read` rows.
struct ValidationSummary {
  long long total = 0, fresh = 0, existing = 0, update = 0, skip = 0, errors = 0;
};
ValidationSummary validation_summary(const ImportValidation &validation, long long rows_read);
QString summary_text(const ValidationSummary &summary);
// The error workbook beside the source: "stock.csv" -> "stock-errors.xlsx" in the same folder.
QString error_workbook_path(const QString &source_path);
// The counts of a direct commit, as lines ("Import Complete", "", "Created: n", ...).
QString commit_text(const ImportCommitResult &result);
}  // namespace import_texts
