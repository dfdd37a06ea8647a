/*
 * Shows the progress of a server import by polling its status until the job is COMPLETED or
 * FAILED. One timer calls poll(), which runs the request on a worker and passes the answer to
 * _apply_status() or _poll_failed(); a second timer redraws the elapsed time. in_flight_ keeps
 * requests from overlapping, and final_ ends the polling for good. The final state stops both
 * timers and swaps the Hide button for an enabled Close button, and only a completed job emits the
 * signal.
 */
#include "ui/dialogs/import_progress_dialog.h"

#include "core/guarded.h"
#include "ui/widgets/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ImportProgressDialog::ImportProgressDialog(const ImportService &service, const QString &entity_title,
                                           const QString &job_reference, QWidget *parent)
    : QDialog(parent), client_(service.import_client()), job_reference_(job_reference) {
  const QString title = u"Importing %1"_s.arg(entity_title);
  setWindowTitle(title);
  setMinimumWidth(560);

  auto *layout = new QVBoxLayout(this);
  auto *heading = plain_label(title, this);
  heading->setObjectName(u"sectionTitle"_s);
  // The application sheet gives every widget one font size; a heading states its own.
  heading->setStyleSheet(u"font-size: 15pt; font-weight: 700;"_s);
  layout->addWidget(heading);

  stage_ = plain_label(u"Preparing import…"_s, this);
  stage_->setWordWrap(true);
  layout->addWidget(stage_);

  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setFormat(u"%p%"_s);
  layout->addWidget(bar_);

  counters_ = plain_label(import_texts::counters_text(Json::object()), this);
  counters_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(counters_);

  elapsed_ = plain_label(import_texts::elapsed_text(0), this);
  layout->addWidget(elapsed_);

  auto *note =
      plain_label(u"Please keep Tarvello POS open. The import continues safely on the server."_s, this);
  note->setWordWrap(true);
  layout->addWidget(note);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  hide_button_ = new QPushButton(u"Hide / Continue in Background"_s, this);
  hide_button_->setAutoDefault(false);
  close_button_ = new QPushButton(u"Close"_s, this);
  close_button_->setAutoDefault(false);
  close_button_->setEnabled(false);
  buttons->addWidget(hide_button_);
  buttons->addWidget(close_button_);
  layout->addLayout(buttons);

  connect(hide_button_, &QPushButton::clicked, this, guarded([this] { hide(); }));
  connect(close_button_, &QPushButton::clicked, this, guarded([this] { close(); }));

  // The clock measures from the opening of this window, not from the start of the job on the
  // server.
  started_.start();
  poll_timer_.setInterval(1500);
  clock_timer_.setInterval(1000);
  connect(&poll_timer_, &QTimer::timeout, this, guarded([this] { poll(); }));
  connect(&clock_timer_, &QTimer::timeout, this, guarded([this] { _update_elapsed(); }));
  poll_timer_.start();
  clock_timer_.start();
  // The first request waits for the event loop, so the constructor has returned and the caller can
  // connect to completed before any answer arrives. Without it the first status would come only
  // after 1.5 seconds.
  QTimer::singleShot(0, this, guarded([this] { poll(); }));
}

void ImportProgressDialog::poll() {
  // A tick during a running request is dropped, not queued. If a request takes 4 seconds, the
  // ticks at 1.5 and 3 seconds do nothing and the one at 4.5 asks again.
  if (in_flight_ || final_) return;
  in_flight_ = true;
  // The worker function gets its own pointer and a copy of the reference, so it never reads the
  // dialog from another thread.
  ApiClient *client = &client_;
  const QString reference = job_reference_;
  run_worker(
      this, workers_,
      [client, reference] { return QVariant::fromValue(import_jobs::status(*client, reference)); },
      [this](const QVariant &result) { _apply_status(result.value<Json>()); },
      [this](const QString &message) { _poll_failed(message); });
}

void ImportProgressDialog::_poll_failed(const QString &) {
  // Both result handlers must clear this flag; if one did not, poll() would return early on each
  // later tick.
  in_flight_ = false;
  // The timer keeps running: the next tick tries again, without limit.
  stage_->setText(u"Connection interrupted — reconnecting to the running import…"_s);
}

void ImportProgressDialog::_apply_status(const ImportJob &job) {
  in_flight_ = false;
  // A status applied after the end is ignored, so completed is emitted at most once.
  if (final_) return;
  const QString status = import_texts::job_status(job);
  // The value is limited before it is narrowed to int, so an oversized number cannot overflow: 130
  // shows as 100 and -5 as 0.
  bar_->setValue(
      static_cast<int>(std::clamp<long long>(import_texts::whole_number(job, "percent_complete"), 0, 100)));
  stage_->setText(import_texts::stage_text(job));
  counters_->setText(import_texts::counters_text(job));
  // Any other status, including an unknown one, counts as still running.
  if (status != u"COMPLETED" && status != u"FAILED") return;

  final_ = true;
  poll_timer_.stop();
  clock_timer_.stop();
  // The clock timer has stopped, so the final time is written once more here.
  _update_elapsed();
  close_button_->setEnabled(true);
  hide_button_->hide();
  if (status == u"COMPLETED") {
    bar_->setValue(100);
    stage_->setText(u"Import completed successfully."_s);
    // The signal comes last, when the window already shows its final state and final_state() is
    // true for the receivers.
    Q_EMIT completed(job);
    return;
  }
  stage_->setText(u"Import failed.\n%1\nCommitted: 0"_s.arg(import_texts::failure_message(job)));
}

void ImportProgressDialog::_update_elapsed() {
  // Whole seconds, rounded down: 2999 ms gives 2.
  elapsed_->setText(import_texts::elapsed_text(started_.elapsed() / 1000));
}
