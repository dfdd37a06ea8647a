#pragma once
// Slow work runs as a Worker on the global thread pool and reports back through the signals of its
// WorkerSignals, which live on the thread that created the worker (the UI thread). Every run reports
// exactly once: `finished` with the callable's result (an invalid QVariant when it returns nothing) or
// `failed` with the error's message.
//
// Typical use from a page:
//   run_worker(this, _workers, [client] { return QVariant::fromValue(client->get(path)); },
//              [this](const QVariant &v) { show(v); }, [this](const QString &m) { show_error(m); });
#include <QObject>
#include <QRunnable>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class WorkerSignals : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 Q_SIGNALS:
  void finished(const QVariant &result);
  void failed(const QString &message);
  // Emitted by the work itself while it runs: amount done, total amount.
  void progress(qint64 done, qint64 total);
};

// The signal object is shared by the worker and the caller's set; whichever lets go last hands it to
// its own thread for deletion, so it is never destroyed on a pool thread or with a report still queued.
using WorkerSignalsPtr = std::shared_ptr<WorkerSignals>;

class Worker : public QRunnable {
 public:
  // The work receives the worker's signals so it can emit `progress`.
  using Task = std::function<QVariant(WorkerSignals &sig)>;

  // Accepts a callable taking nothing or `WorkerSignals &`, returning a QVariant, something that
  // converts to one, or nothing. Arguments are bound by the callable itself.
  template <typename F>
  explicit Worker(F callable) : Worker(make_task(std::move(callable)), 0) {}
  ~Worker() override;

  // Runs on a pool thread; never throws.
  void run() override;

  // `signals` is a Qt keyword, hence the longer name.
  const WorkerSignalsPtr &worker_signals() const noexcept { return signals_; }

 private:
  Worker(Task task, int);

  template <typename F>
  static Task make_task(F f) {
    if constexpr (std::is_invocable_v<F &, WorkerSignals &>) {
      using R = std::invoke_result_t<F &, WorkerSignals &>;
      return [f = std::move(f)](WorkerSignals &s) mutable -> QVariant {
        if constexpr (std::is_void_v<R>) {
          f(s);
          return {};
        } else {
          return to_variant(f(s));
        }
      };
    } else {
      static_assert(std::is_invocable_v<F &>, "a worker callable takes nothing or WorkerSignals &");
      using R = std::invoke_result_t<F &>;
      return [f = std::move(f)](WorkerSignals &) mutable -> QVariant {
        if constexpr (std::is_void_v<R>) {
          f();
          return {};
        } else {
          return to_variant(f());
        }
      };
    }
  }

  template <typename R>
  static QVariant to_variant(R &&value) {
    if constexpr (std::is_same_v<std::decay_t<R>, QVariant>) {
      return std::forward<R>(value);
    } else {
      return QVariant::fromValue(std::forward<R>(value));
    }
  }

  Task task_;
  WorkerSignalsPtr signals_;
};

// The set a caller (window, page, dialog) keeps its running workers in. It holds each worker's signal
// object from the start until its report has been delivered, then lets it go. Destroying the set (the
// page closing) drops every pending removal; reports connected with the page as context are dropped too.
class WorkerSet : public QObject {
  Q_OBJECT
 public:
  explicit WorkerSet(QObject *parent = nullptr);
  ~WorkerSet() override;

  // Connect the caller's own slots first, then add: the release runs after them.
  void add(const Worker &worker);
  bool contains(const WorkerSignals *sig) const;
  int size() const { return static_cast<int>(held_.size()); }
  bool empty() const { return held_.empty(); }

 Q_SIGNALS:
  // A worker's report was delivered and the worker left the set.
  void released();

 private:
  void release(const WorkerSignals *sig);
  std::vector<WorkerSignalsPtr> held_;
};

// Creates the worker, connects `on_finished`/`on_failed` (and `on_progress` when given) with `receiver`
// as context, adds it to `set` and starts it on the global pool. The slots run on the receiver's thread,
// each through guarded() so an exception reaches the unhandled-error handler and never crosses Qt.
// Returns the worker's signals (already started: connect nothing else that must see the report).
template <typename F>
WorkerSignalsPtr run_worker(QObject *receiver, WorkerSet &set, F callable,
                            std::function<void(const QVariant &)> on_finished,
                            std::function<void(const QString &)> on_failed,
                            std::function<void(qint64, qint64)> on_progress = {});

namespace worker_detail {
WorkerSignalsPtr start(QObject *receiver, WorkerSet &set, Worker *worker,
                       std::function<void(const QVariant &)> on_finished,
                       std::function<void(const QString &)> on_failed,
                       std::function<void(qint64, qint64)> on_progress);
}  // namespace worker_detail

template <typename F>
WorkerSignalsPtr run_worker(QObject *receiver, WorkerSet &set, F callable,
                            std::function<void(const QVariant &)> on_finished,
                            std::function<void(const QString &)> on_failed,
                            std::function<void(qint64, qint64)> on_progress) {
  return worker_detail::start(receiver, set, new Worker(std::move(callable)), std::move(on_finished),
                              std::move(on_failed), std::move(on_progress));
}
