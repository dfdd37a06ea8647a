#include "core/worker.h"

#include "core/guarded.h"

#include <QThreadPool>
#include <algorithm>
#include <exception>

namespace {
// Deleted on its own thread once nobody holds it; a report still queued there arrives first.
void release_later(WorkerSignals *sig) { sig->deleteLater(); }
}  // namespace

Worker::Worker(Task task, int) : task_(std::move(task)), signals_(new WorkerSignals, &release_later) {
  setAutoDelete(true);
}

Worker::~Worker() = default;

void Worker::run() {
  QVariant result;
  QString message;
  bool ok = false;
  try {
    result = task_(*signals_);
    ok = true;
  } catch (const std::exception &e) {
    // ApiRequestError and ValidationError carry their sentence as what() (UTF-8).
    message = QString::fromUtf8(e.what());
  } catch (...) {
    message.clear();
  }
  // The callable's captures go with the pool thread, not with the last report.
  task_ = nullptr;
  try {
    if (ok) {
      Q_EMIT signals_->finished(result);
    } else {
      Q_EMIT signals_->failed(message);
    }
  } catch (...) {
    // Only a directly connected slot can throw here; it must not end the pool thread.
    guard::report_unhandled(std::current_exception());
  }
}

WorkerSet::WorkerSet(QObject *parent) : QObject(parent) {}

WorkerSet::~WorkerSet() = default;

void WorkerSet::add(const Worker &worker) {
  const WorkerSignalsPtr &sig = worker.worker_signals();
  const WorkerSignals *raw = sig.get();
  held_.push_back(sig);
  connect(raw, &WorkerSignals::finished, this, [this, raw] { release(raw); });
  connect(raw, &WorkerSignals::failed, this, [this, raw] { release(raw); });
}

bool WorkerSet::contains(const WorkerSignals *sig) const {
  return std::any_of(held_.begin(), held_.end(), [sig](const WorkerSignalsPtr &p) { return p.get() == sig; });
}

void WorkerSet::release(const WorkerSignals *sig) {
  const auto it =
      std::find_if(held_.begin(), held_.end(), [sig](const WorkerSignalsPtr &p) { return p.get() == sig; });
  if (it == held_.end()) return;
  held_.erase(it);
  Q_EMIT released();
}

namespace worker_detail {

WorkerSignalsPtr start(QObject *receiver, WorkerSet &set, Worker *worker,
                       std::function<void(const QVariant &)> on_finished,
                       std::function<void(const QString &)> on_failed,
                       std::function<void(qint64, qint64)> on_progress) {
  QObject *context = receiver ? receiver : &set;
  WorkerSignalsPtr sig = worker->worker_signals();
  WorkerSignals *raw = sig.get();
  if (on_finished) {
    QObject::connect(raw, &WorkerSignals::finished, context,
                     [slot = guarded(std::move(on_finished))](const QVariant &v) mutable { slot(v); });
  }
  if (on_failed) {
    QObject::connect(raw, &WorkerSignals::failed, context,
                     [slot = guarded(std::move(on_failed))](const QString &m) mutable { slot(m); });
  }
  if (on_progress) {
    QObject::connect(raw, &WorkerSignals::progress, context,
                     [slot = guarded(std::move(on_progress))](qint64 d, qint64 t) mutable { slot(d, t); });
  }
  set.add(*worker);
  QThreadPool::globalInstance()->start(worker);
  return sig;
}

}  // namespace worker_detail
