#pragma once
// Follows a server import job: one status request at once and then every 1.5 s on the pool (never
// two at a time), the stage, a bar, the counters and an elapsed clock. Hiding the window stops
// nothing; a hidden window still reaches the final state and still reports `completed`.
#include "core/worker.h"
#include "services/import_service.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

class ImportProgressDialog : public QDialog {
  Q_OBJECT

 public:
  // The window keeps only the service's client (the window's own, which outlives the pool work): the
  // page that owns `service` can be gone while the window still polls.
  ImportProgressDialog(const ImportService &service, const QString &entity_title,
                       const QString &job_reference, QWidget *parent = nullptr);

  const QString &job_reference() const { return job_reference_; }
  bool final_state() const { return final_; }

  void poll();
  void _poll_failed(const QString &message);
  void _apply_status(const ImportJob &job);
  void _update_elapsed();

  // For tests and screenshots.
  QLabel *stage_label() const { return stage_; }
  QLabel *counters_label() const { return counters_; }
  QLabel *elapsed_label() const { return elapsed_; }
  QProgressBar *progress_bar() const { return bar_; }
  QPushButton *hide_button() const { return hide_button_; }
  QPushButton *close_button() const { return close_button_; }
  QTimer &poll_timer() { return poll_timer_; }

 Q_SIGNALS:
  void completed(const ImportJob &job);

 private:
  ApiClient &client_;
  QString job_reference_;
  bool in_flight_ = false;
  bool final_ = false;
  QElapsedTimer started_;
  QTimer poll_timer_;
  QTimer clock_timer_;
  WorkerSet workers_;

  QLabel *stage_ = nullptr;
  QProgressBar *bar_ = nullptr;
  QLabel *counters_ = nullptr;
  QLabel *elapsed_ = nullptr;
  QPushButton *hide_button_ = nullptr;
  QPushButton *close_button_ = nullptr;
};

// A page that opens imports keeps the last progress window here (it is the window's parent, so the
// window lives as long as the page); a page that also offers ReloadablePage::load reloads its list
// when the job completes.
class ImportProgressHost {
 public:
  virtual ~ImportProgressHost() = default;
  QPointer<ImportProgressDialog> _import_progress_dialog;
};
