/*
 * Carries an update from the manifest check to the start of the installer as a chain of callbacks.
 * The check's result goes to _update_result, whose dialog asks for _download_update, and that ends
 * in _update_downloaded or _update_download_failed. Network calls run in worker lambdas that
 * capture copies and touch no member. manifest_ links the offer, the download and the pending
 * record, while cancel_flag_ carries a cancel to the running download.
 */
#include "app/update_flow.h"

#include "config/app_settings.h"
#include "config/branding.h"
#include "core/guarded.h"
#include "core/validation_error.h"
#include "services/update_service.h"
#include "ui/dialogs/update_dialog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

using namespace Qt::StringLiterals;

UpdateFlow::UpdateFlow(QWidget *window, WorkerSet *workers, std::function<QString()> api_base_url)
    : QObject(window), window_(window), workers_(workers), api_base_url_(std::move(api_base_url)) {}

void UpdateFlow::check_for_updates() {
  if (checked_) return;
  // Set before the worker starts, so a second call while the check is still running also returns
  // at once.
  checked_ = true;
  const QString base = api_base_url_();
  run_worker(
      this, *workers_,
      [base] {
        const auto manifest = UpdateService(base).check();
        // Without a manifest the result is a null Json, which _update_result drops at its
        // is_object test.
        return QVariant::fromValue(manifest ? *manifest : Json());
      },
      [this](const QVariant &result) { _update_result(result.value<Json>()); },
      // A failed check stays silent; the run has had its check.
      [](const QString &) {});
}

void UpdateFlow::_update_result(const Json &manifest) {
  if (!manifest.is_object()) return;
  bool offer = false;
  try {
    const auto text = [&manifest](const char *key) {
      const Json v = manifest.value(key, Json());
      return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
    };
    // Both comparisons run before either result is used, so a ValidationError from one version
    // drops the offer even if the other is newer.
    const bool latest_newer = UpdateService::newer(text("latest_version"));
    const bool minimum_newer = UpdateService::newer(text("minimum_supported_version"));
    offer = latest_newer || minimum_newer;
  } catch (const ValidationError &) {
    return;
  }
  if (!offer) return;

  manifest_ = manifest;
  dialog_ = new UpdateDialog(manifest, window_);
  connect(dialog_, &UpdateDialog::update_requested, this, guarded([this] { _download_update(); }));
  // The flag is looked up at the click, so it is the latest download's; before any download it is
  // null and nothing happens here.
  connect(dialog_->cancel, &QPushButton::clicked, this, [this] {
    if (cancel_flag_) cancel_flag_->store(true);
  });
  dialog_->show();
}

void UpdateFlow::_download_update() {
  if (!dialog_) return;
  dialog_->set_state(u"Downloading update\u2026"_s, true);
  cancel_flag_ = std::make_shared<std::atomic<bool>>(false);
  // The worker shares ownership of this flag, so it stays valid and tied to this download after
  // the member is replaced.
  const auto flag = cancel_flag_;
  const QString base = api_base_url_();
  const Json manifest = manifest_;
  run_worker(
      this, *workers_,
      [base, manifest, flag](WorkerSignals &sig) {
        const auto report = [&sig](qint64 received, qint64 total) { Q_EMIT sig.progress(received, total); };
        return UpdateService(base).download(manifest, report, flag.get());
      },
      [this](const QVariant &path) { _update_downloaded(path.toString()); },
      [this](const QString &message) { _update_download_failed(message); },
      [this](qint64 received, qint64 total) {
        if (dialog_) dialog_->set_progress(received, total);
      });
}

void UpdateFlow::cancel_download() {
  closing_ = true;
  if (cancel_flag_) cancel_flag_->store(true);
}

void UpdateFlow::_update_download_failed(const QString &message) {
  if (closing_) return;
  if (dialog_) {
    // Only the wording of the message separates a cancel from a failure, so the download's text
    // must keep the word "cancelled".
    dialog_->set_state(message.contains(u"cancelled"_s, Qt::CaseInsensitive)
                           ? u"Cancelled"_s
                           : u"Download or verification failed."_s);
  }
  QMessageBox::warning(window_, u"Update download"_s, message);
}

void UpdateFlow::_update_downloaded(const QString &installer_path) {
  if (dialog_) dialog_->set_state(u"Update is ready to install."_s);
  // Not caught here: a marker that cannot be written ends the flow at the process-wide handler.
  UpdateService::save_pending(installer_path, manifest_);
  const auto answer =
      QMessageBox::question(window_, u"Update ready"_s,
                            u"Update is ready to install. %1 will close and upgrade."_s.arg(PRODUCT_NAME),
                            QMessageBox::Yes | QMessageBox::No);
  // The pending record is already written, so answering No leaves it in place.
  if (answer != QMessageBox::Yes) return;
  try {
    UpdateService::launch_installer(installer_path);
  } catch (const std::exception &e) {
    QMessageBox::warning(window_, u"Update installation"_s, QString::fromUtf8(e.what()));
    return;
  }
  QCoreApplication::quit();
}
