#pragma once
// The one import window: choose a CSV or XLSX file, validate it on the server (nothing is saved),
// review the planned actions or the row problems, then import: as a server job followed by a
// progress window when the service has job support, else as a direct commit. The chosen file is
// never lost: a failed validation or import leaves it selected, and the error workbook lands beside it.
//
// Validation, job start and commit run on the UI thread; the look-up of a running job runs on the pool.
#include "core/worker.h"
#include "services/import_service.h"

#include <QDialog>
#include <QUuid>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class ImportProgressDialog;

class SpreadsheetImportDialog : public QDialog {
  Q_OBJECT

 public:
  // The modes offered for "brands", in order: label, value.
  static const QList<QPair<QString, QString>> BRAND_MODES;

  // `service` must outlive the dialog (the owning page keeps it); the progress window it opens and its
  // pool work hold only the service's client.
  // A non-empty `initial_path` is validated as soon as the dialog runs.
  SpreadsheetImportDialog(const ImportService &service, const QString &entity, const QString &title,
                          const QString &initial_path = QString(), QWidget *parent = nullptr);
  ~SpreadsheetImportDialog() override;

  // Read by the opener after the dialog closed: true when a job runs on the server.
  bool job_started() const { return job_started_; }
  QString file_path() const;

  void choose_file();
  void validate();
  void import_rows();
  void download_template();
  void lookup_running_job();
  void view_progress();

  // For tests and screenshots.
  QLineEdit *file_field() const { return file_; }
  QComboBox *mode_box() const { return mode_; }
  QPushButton *validate_button() const { return validate_button_; }
  QPushButton *import_button() const { return import_button_; }
  QPushButton *view_progress_button() const { return view_progress_button_; }
  QLabel *status_label() const { return status_; }
  QLabel *summary_label() const { return summary_; }
  QTableWidget *details_table() const { return table_; }
  const QString &validation_key() const { return validation_key_; }
  bool has_validation() const { return validation_.has_value(); }

 protected:
  // Seams for the file windows and message boxes (tests replace them).
  virtual QString choose_open_file(const QString &start_folder);
  virtual QString choose_save_file(const QString &proposed_name);
  virtual void show_warning(const QString &title, const QString &message);
  virtual void show_information(const QString &title, const QString &message);

 private:
  QString mode_value() const;
  void clear_validation();
  void show_details(const Json &entries);
  // True when the start is still in doubt after asking again: Import may be pressed to check once more.
  bool start_job();
  // A start whose answer never came: the job may exist. Look it up first, then ask again with the
  // same key, which the server answers with the job it made, if it made one. True as start_job().
  bool recover_lost_start();
  void follow_job(const ImportJob &job);
  void open_progress(const QString &job_reference);

  const ImportService &service_;
  QString entity_;
  QString title_;
  Json rows_ = Json::array();
  std::optional<ImportValidation> validation_;
  QString validation_key_;
  bool job_started_ = false;
  ImportJob running_job_;
  WorkerSet workers_;

  QLineEdit *file_ = nullptr;
  QComboBox *mode_ = nullptr;
  QPushButton *validate_button_ = nullptr;
  QPushButton *import_button_ = nullptr;
  QPushButton *view_progress_button_ = nullptr;
  QLabel *status_ = nullptr;
  QLabel *summary_ = nullptr;
  QTableWidget *table_ = nullptr;
};
