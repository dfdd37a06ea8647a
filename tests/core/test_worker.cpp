/*
 * Runs small jobs through run_worker and checks what comes back to the caller: one finished or
 * failed report per job, progress ahead of the result, and nothing once the receiver is gone. In
 * each test the spy on released is set up before the job starts and waited on afterwards, which
 * runs the event loop so that the callbacks can be delivered. Where a job must still be running at
 * a certain point, it blocks on a semaphore that the test opens.
 */
#include "core/json.h"
#include "core/validation_error.h"
#include "core/worker.h"
#include "support/test_main.h"

#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <memory>
#include <stdexcept>

namespace test_worker {

namespace {

enum class Outcome { Nothing, Value, JsonValue, Validation, RuntimeError, EmptyMessage, NotAnException };

// Counts and not flags, so a second report shows as 2 and fails the comparison with 1.
struct Report {
  int finished = 0;
  int failed = 0;
  QVariant value;
  QString message;
  bool on_ui_thread = true;
};

// Once a report comes on another thread the flag stays false, whatever follows. It starts true, so
// a report that did not come is caught by the counts, not here.
void note_thread(Report &r) { r.on_ui_thread = r.on_ui_thread && QThread::currentThread() == qApp->thread(); }

// Lets every queued report reach its slots: the pool is idle and nothing is left to deliver.
void drain() {
  // The pool has to be idle first, since a running job could still post after the events were
  // handled. processEvents leaves deferred deletes alone when no event loop encloses it, hence the
  // separate call for them.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class TestWorker : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void reports_exactly_once_data() {
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("message");
    QTest::newRow("returns nothing: finished without a value") << int(Outcome::Nothing) << true << QString();
    QTest::newRow("returns a value") << int(Outcome::Value) << true << QString();
    QTest::newRow("returns a record") << int(Outcome::JsonValue) << true << QString();
    QTest::newRow("validation error: its sentence")
        << int(Outcome::Validation) << false << QStringLiteral("Enter a quantity.");
    QTest::newRow("runtime error: its UTF-8 message")
        << int(Outcome::RuntimeError) << false << QStringLiteral("Server said \u201cno\u201d \u2014 retry");
    QTest::newRow("empty message stays empty") << int(Outcome::EmptyMessage) << false << QString();
    QTest::newRow("not a std::exception") << int(Outcome::NotAnException) << false << QString();
  }

  void reports_exactly_once() {
    QFETCH(int, outcome);
    QFETCH(bool, succeeds);
    QFETCH(QString, message);

    QObject receiver;
    WorkerSet set;
    QSignalSpy released(&set, &WorkerSet::released);
    auto report = std::make_shared<Report>();
    auto on_finished = [report](const QVariant &v) {
      ++report->finished;
      report->value = v;
      note_thread(*report);
    };
    auto on_failed = [report](const QString &m) {
      ++report->failed;
      report->message = m;
      note_thread(*report);
    };

    switch (Outcome(outcome)) {
      case Outcome::Nothing:
        run_worker(
            &receiver, set, [] {}, on_finished, on_failed);
        break;
      case Outcome::Value:
        run_worker(
            &receiver, set, [] { return 42; }, on_finished, on_failed);
        break;
      case Outcome::JsonValue:
        run_worker(
            &receiver, set,
            [] {
              return Json{{"reference", "S-1"}, {"total", "10.50"}};
            },
            on_finished, on_failed);
        break;
      case Outcome::Validation:
        // A lambda that only throws would deduce void; naming QVariant makes it a job with a
        // result type.
        run_worker(
            &receiver, set, []() -> QVariant { throw ValidationError(QStringLiteral("Enter a quantity.")); },
            on_finished, on_failed);
        break;
      case Outcome::RuntimeError:
        run_worker(
            &receiver, set,
            []() -> QVariant {
              throw std::runtime_error(
                  QStringLiteral("Server said \u201cno\u201d \u2014 retry").toStdString());
            },
            on_finished, on_failed);
        break;
      case Outcome::EmptyMessage:
        run_worker(
            &receiver, set, []() -> QVariant { throw std::runtime_error(""); }, on_finished, on_failed);
        break;
      case Outcome::NotAnException:
        // An int is outside std::exception, so there is no text to take and the expected message
        // is empty.
        run_worker(
            &receiver, set, []() -> QVariant { throw 7; }, on_finished, on_failed);
        break;
    }

    // wait() returns true only for a signal emitted while it runs. The drain that follows gives a
    // second, unwanted report time to arrive before the counts are compared.
    QVERIFY(released.wait());
    drain();
    QCOMPARE(report->finished, succeeds ? 1 : 0);
    QCOMPARE(report->failed, succeeds ? 0 : 1);
    QVERIFY(report->on_ui_thread);
    QVERIFY(set.empty());
    if (!succeeds) QCOMPARE(report->message, message);
    switch (Outcome(outcome)) {
      case Outcome::Nothing:
        QVERIFY(!report->value.isValid());
        break;
      case Outcome::Value:
        QCOMPARE(report->value.toInt(), 42);
        break;
      case Outcome::JsonValue:
        QVERIFY(report->value.canConvert<Json>());
        // The total must come back as the string 10.50; as a number it would lose its last zero.
        QCOMPARE(report->value.value<Json>().at("total").get<std::string>(), std::string("10.50"));
        break;
      default:
        break;
    }
  }

  void set_keeps_an_unreferenced_worker_until_it_reports() {
    QObject receiver;
    WorkerSet set;
    QSignalSpy released(&set, &WorkerSet::released);
    QSemaphore gate;
    QVariant got;
    QPointer<WorkerSignals> signals_object;
    {
      // The job waits at the gate, so it is surely unfinished when the set is asked below.
      WorkerSignalsPtr sig = run_worker(
          &receiver, set,
          [&gate] {
            gate.acquire();
            return QStringLiteral("done");
          },
          [&got](const QVariant &v) { got = v; }, {});
      signals_object = sig.get();
    }
    // The caller holds nothing now; the set alone keeps the worker's signals.
    QVERIFY(set.contains(signals_object.data()));
    gate.release();
    QVERIFY(released.wait());
    QCOMPARE(got.toString(), QStringLiteral("done"));
    QVERIFY(!set.contains(signals_object.data()));
    // The last reference may go after released is emitted, so the event loop is run until the
    // QPointer turns null.
    QTRY_VERIFY(signals_object.isNull());
  }

  void closed_receiver_drops_a_late_report() {
    WorkerSet set;
    QSignalSpy released(&set, &WorkerSet::released);
    QSemaphore gate;
    auto delivered = std::make_shared<bool>(false);
    auto receiver = std::make_unique<QObject>();
    run_worker(
        receiver.get(), set,
        [&gate] {
          gate.acquire();
          return 1;
        },
        [delivered](const QVariant &) { *delivered = true; },
        [delivered](const QString &) { *delivered = true; });
    receiver.reset();  // the page closes while its request still runs
    // Opened after the reset, so the report is certain to find the receiver gone.
    gate.release();
    QVERIFY(released.wait());
    drain();
    QVERIFY(!*delivered);
    QVERIFY(set.empty());
  }

  void progress_arrives_in_order_before_the_result() {
    QObject receiver;
    WorkerSet set;
    QSignalSpy released(&set, &WorkerSet::released);
    // Progress and result append to one list, so a single comparison proves their order: done 1,
    // 2, 3 gives 100/300, 200/300, 300/300, then the file name.
    QStringList seen;
    run_worker(
        &receiver, set,
        [](WorkerSignals &sig) {
          for (qint64 done = 1; done <= 3; ++done) Q_EMIT sig.progress(done * 100, 300);
          return QStringLiteral("file.bin");
        },
        [&seen](const QVariant &v) { seen << v.toString(); }, {},
        [&seen](qint64 done, qint64 total) { seen << QStringLiteral("%1/%2").arg(done).arg(total); });
    QVERIFY(released.wait());
    QCOMPARE(seen, (QStringList{QStringLiteral("100/300"), QStringLiteral("200/300"),
                                QStringLiteral("300/300"), QStringLiteral("file.bin")}));
  }
};

POS_TEST_GUILESS_MAIN(TestWorker)
}  // namespace test_worker
#include "test_worker.moc"
