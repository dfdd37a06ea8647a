#pragma once
// The window's once-per-run update flow: check the manifest on a worker after the first sign-in into
// the workspace, offer a newer build in a non-modal dialog, download and verify it on a worker with
// progress and cancel, record it, and on the user's word start the installer and quit.
#include "core/json.h"
#include "core/worker.h"
#include "ui/dialogs/update_dialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QWidget;

class UpdateFlow : public QObject {
  Q_OBJECT
 public:
  // `window` parents the dialog and the message boxes; `workers` holds the running workers;
  // `api_base_url` gives the current API address when a check or download starts.
  UpdateFlow(QWidget *window, WorkerSet *workers, std::function<QString()> api_base_url);

  // Only the first call of a run does anything (also when that check fails).
  void check_for_updates();
  // `manifest` is null when nothing is published.
  void _update_result(const Json &manifest);
  void _download_update();
  void _update_download_failed(const QString &message);
  void _update_downloaded(const QString &installer_path);

  // The window is going: a download under way stops, and its end is not reported to the user.
  void cancel_download();

  bool checked() const { return checked_; }
  UpdateDialog *dialog() const { return dialog_; }

 private:
  QWidget *window_;
  WorkerSet *workers_;
  std::function<QString()> api_base_url_;
  bool checked_ = false;
  bool closing_ = false;
  Json manifest_;
  QPointer<UpdateDialog> dialog_;
  // Replaced by each download; set from the UI thread, read by the download's thread.
  std::shared_ptr<std::atomic<bool>> cancel_flag_;
};
