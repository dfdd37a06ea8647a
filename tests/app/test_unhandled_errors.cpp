/*
 * Checks what the user and the log get when an error reaches the process-wide handler. Each test
 * logs into a fresh temporary folder and swaps the error box for a presenter that collects titles
 * and texts, so nothing blocks and both sides can be compared. Errors from a wrapped slot and from
 * an event handler must end in a box with a reference and a CRITICAL record with the same
 * reference. A window that cannot be constructed must instead end the start-up with its own
 * message and no such record.
 */
#include "app/application.h"
#include "app/application_window.h"
#include "app/startup.h"
#include "app/unhandled_error_handler.h"
#include "config/branding.h"
#include "core/guarded.h"
#include "core/logging.h"
#include "support/test_helpers.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <stdexcept>

namespace test_unhandled_errors {

using namespace Qt::StringLiterals;
using test_support::EnvScope;

namespace {

// The message of both thrown errors. It must reach the log and must not appear in a box.
const char *const kSecret = "connection string with password=hunter2";

struct Box {
  QString title;
  QString text;
};

// Throws out of its own event handler, where no guarded() wrapper stands between the error and
// Qt's event dispatch.
class ThrowingReceiver : public QObject {
 protected:
  bool event(QEvent *e) override {
    if (e->type() == QEvent::User) throw std::logic_error(kSecret);
    return QObject::event(e);
  }
};

}  // namespace

class TestUnhandledErrors : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> logs_;
  QList<Box> boxes_;

  // Reads the log again on each call and keeps only the first line of each CRITICAL record, since
  // the error details stand on other lines. A log that cannot be opened gives an empty list.
  QStringList critical_records() const {
    QFile f(QDir(logs_->path()).filePath(u"desktop.log"_s));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
      if (line.contains(u" CRITICAL brisklane.desktop "_s)) out << line;
    }
    return out;
  }

 private Q_SLOTS:
  // The log files are set up before the handler, so an error reported from then on has a place to
  // be recorded.
  void init() {
    logs_ = std::make_unique<QTemporaryDir>();
    logging::configure_files(logs_->path());
    boxes_.clear();
    install_exception_handler();
    set_error_box_presenter([this](const QString &title, const QString &text) {
      boxes_.append({title, text});
    });
  }
  // The handler and the log files are let go before the temporary folder they write to is deleted.
  void cleanup() {
    guard::set_unhandled_error_handler({});
    logging::reset();
    logs_.reset();
  }

  void reference_shape() {
    // The anchors make the whole reference match: "DESK-" and exactly ten upper-case hex digits,
    // with nothing around them.
    const QRegularExpression shape(u"^DESK-[0-9A-F]{10}$"_s);
    const QString a = make_crash_reference();
    QVERIFY2(shape.match(a).hasMatch(), qPrintable(a));
    QVERIFY(a != make_crash_reference());
  }

  // An error thrown in a wrapped slot and one that escaped an event handler each get a reference,
  // a CRITICAL record carrying the error, and a box that shows only the reference and the address.
  void two_errors_two_references() {
    QObject context;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &context, guarded([] { throw std::runtime_error(kSecret); }));
    timer.start(0);
    // Waiting for the first box before causing the second error fixes the order, so boxes_[i] and
    // records[i] below belong to the same error.
    QTRY_COMPARE(boxes_.size(), 1);

    ThrowingReceiver receiver;
    // The event queue owns the posted event. It is delivered, and the error thrown, inside the
    // wait on the next line.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QTRY_COMPARE(boxes_.size(), 2);

    const QStringList records = critical_records();
    QCOMPARE(records.size(), 2);
    QStringList references;
    for (int i = 0; i < 2; ++i) {
      // The record line must end with the reference, so the error's own text cannot stand on that
      // line.
      const auto m =
          QRegularExpression(u"Unhandled desktop error reference=(DESK-[0-9A-F]{10})$"_s).match(records[i]);
      QVERIFY2(m.hasMatch(), qPrintable(records[i]));
      references << m.captured(1);
      QCOMPARE(boxes_[i].title, u"Tarvello - POS"_s);
      QCOMPARE(boxes_[i].text, u"The operation could not be completed. Reference: "_s + references[i] +
                                   u"\nPlease contact "_s + SUPPORT_EMAIL + u" if the problem continues."_s);
      QVERIFY(!boxes_[i].text.contains(QString::fromLatin1(kSecret)));
    }
    QVERIFY(references[0] != references[1]);
    // The log keeps what the box leaves out.
    QFile f(QDir(logs_->path()).filePath(u"desktop.log"_s));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    // The error's type name stands in front of its message, which tells the two errors apart in
    // the log.
    QVERIFY(log.contains(QByteArray("std::runtime_error: ") + kSecret));
    QVERIFY(log.contains(QByteArray("std::logic_error: ") + kSecret));
  }

  // An address the window cannot work with ends the start-up with the sentence that says what to
  // mend, not a crash reference.
  void window_construction_error_ends_start_up_data() {
    QTest::addColumn<QByteArray>("api_base_url");
    QTest::addColumn<int>("exit_status");
    QTest::addColumn<QString>("told");
    QTest::newRow("address without a host")
        << QByteArray("http://") << 1 << u"Enter a complete HTTP or HTTPS API URL."_s;
    QTest::newRow("scheme only, with a path")
        << QByteArray("https:///api/v1") << 1 << u"Enter a complete HTTP or HTTPS API URL."_s;
    // A complete address with the right path, refused only because loopback mode is on.
    QTest::newRow("remote address in loopback mode")
        << QByteArray("https://cloud.example.com/api/v1") << 1
        << u"Automated test safety blocked a non-loopback API address."_s;
    QTest::newRow("unusable loopback address")
        << QByteArray("http://127.0.0.1:8000/v9") << 1 << u"The API address must end with /api/v1."_s;
    // The control row: the window is built, the start ends with status 0 and no box appears.
    QTest::newRow("loopback address") << QByteArray("http://127.0.0.1:8000/api/v1") << 0 << QString();
  }
  void window_construction_error_ends_start_up() {
    QFETCH(QByteArray, api_base_url);
    QFETCH(int, exit_status);
    QFETCH(QString, told);
    EnvScope mode("TARVELLO_LOOPBACK_ONLY", "1");
    EnvScope api("API_BASE_URL", api_base_url);
    // Queued before the start, so a window that does open ends its event loop at once. A failed
    // start never reaches that loop.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // The window is constructed inside the callback, so an error from its constructor passes
    // through run_window and not through this test.
    const int status = startup::run_window([] {
      auto window = std::make_unique<ApplicationWindow>();
      window->setAttribute(Qt::WA_DontShowOnScreen);
      return window;
    });
    QCOMPARE(status, exit_status);
    QCOMPARE(boxes_.size(), exit_status ? 1 : 0);
    // An unusable address is a matter of configuration, so it leaves no CRITICAL record.
    QCOMPARE(critical_records().size(), 0);
    if (exit_status) {
      QCOMPARE(boxes_.first().title, u"Tarvello - POS"_s);
      QCOMPARE(boxes_.first().text, told);
    }
    QCoreApplication::processEvents();  // drop the pending quit of a failed start
  }
};

POS_TEST_APPLICATION_MAIN(Application, TestUnhandledErrors)
}  // namespace test_unhandled_errors
#include "test_unhandled_errors.moc"
