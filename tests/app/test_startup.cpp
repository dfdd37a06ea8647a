#include <QApplication>

#include "api/api_client.h"
#include "app/application_window.h"
#include "app/startup.h"
#include "config/app_settings.h"
#include "platform_gui/font_set_up.h"
#include "pos_build_paths.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"
#include "ui/icons/icon_manager.h"

#include <xlsxwriter.h>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <future>
#include <memory>

namespace test_startup {

using namespace Qt::StringLiterals;

namespace {

QByteArray read_bytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The built program with its own home and local application-data folder.
QProcessEnvironment program_env(const QString &home, const QString &local_app_data) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(u"HOME"_s, home);
  env.insert(u"LOCALAPPDATA"_s, local_app_data);
  env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  env.insert(u"TARVELLO_SKIP_LEGACY_SETTINGS_MIGRATION"_s, u"1"_s);
  env.remove(u"TARVELLO_LOOPBACK_ONLY"_s);
  // The window checks the production address at once: send that through a dead local proxy so
  // the test never looks the address up or leaves the machine.
  env.insert(u"https_proxy"_s, u"http://127.0.0.1:9"_s);
  env.insert(u"HTTPS_PROXY"_s, u"http://127.0.0.1:9"_s);
  return env;
}

const QString kProgram = QStringLiteral(POS_BIN_DIR "/tarvello-pos");

// Whether this process has mapped a library whose file name starts with `name`.
bool mapped(const QString &name) {
  QFile maps(u"/proc/self/maps"_s);
  if (!maps.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray &line : maps.readAll().split('\n')) {
    const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
    if (line.contains('/') && QFileInfo(path).fileName().startsWith(name)) return true;
  }
  return false;
}

// Counts the paints a widget has handled.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

class TestStartup : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void log_folder_data() {
    QTest::addColumn<QByteArray>("local_app_data");
    QTest::addColumn<QString>("expected");
    QTest::newRow("from LOCALAPPDATA")
        << QByteArray("/srv/profile/Local") << u"/srv/profile/Local/Tarvello POS/logs"_s;
    QTest::newRow("unset: under home")
        << QByteArray() << QDir::homePath() + u"/AppData/Local/Tarvello POS/logs"_s;
    QTest::newRow("blank: under home")
        << QByteArray("  ") << QDir::homePath() + u"/AppData/Local/Tarvello POS/logs"_s;
  }
  void log_folder() {
    QFETCH(QByteArray, local_app_data);
    QFETCH(QString, expected);
    const QByteArray old = qgetenv("LOCALAPPDATA");
    if (local_app_data.isNull())
      qunsetenv("LOCALAPPDATA");
    else
      qputenv("LOCALAPPDATA", local_app_data);
    const QString got = startup::log_folder();
    qputenv("LOCALAPPDATA", old);
    QCOMPARE(got, expected);
  }

  void identity() {
    startup::apply_identity(*qApp);
    QCOMPARE(QCoreApplication::applicationName(), u"Tarvello - POS"_s);
    QCOMPARE(QGuiApplication::applicationDisplayName(), u"Tarvello - POS"_s);
    QCOMPARE(QCoreApplication::organizationName(), u"Tarvello"_s);
  }

  void window_icon() {
    startup::apply_window_icon();
    const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    QVERIFY2(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(256, 256)),
             qPrintable(QString::number(sizes.size())));
  }

  // The work after the first paint: after it, once, and never for a window already gone.
  // Fonts asked for while the font database fills on its worker, on this thread and on another,
  // match as they do once it is full; the icon font registered on the worker is the one icons use.
  void fonts_match_while_the_database_fills() {
    platform_gui::begin_font_set_up();
    QString during;
    QString elsewhere;
    {
      const platform_gui::FontDatabaseFill fill(&IconManager::register_font);
      during = QFontInfo(QFont(u"Arial"_s, 10)).family();
      elsewhere =
          std::async(std::launch::async, [] { return QFontInfo(QFont(u"Arial"_s, 10)).family(); }).get();
    }
    QVERIFY(!during.isEmpty());
    QCOMPARE(during, QFontInfo(QFont(u"Arial"_s, 10)).family());
    QCOMPARE(elsewhere, during);
    QVERIFY(!QFontDatabase::families().isEmpty());
    QCOMPARE(QFontInfo(IconManager::font(16)).family(), u"Font Awesome 5 Free"_s);
  }

  void after_first_paint_data() {
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<int>("wait_ms");
    QTest::addColumn<int>("expected_runs");
    QTest::newRow("shown: after its first paint") << true << false << 60000 << 1;
    QTest::newRow("never painted: after the wait") << false << false << 50 << 1;
    QTest::newRow("window gone first: never") << false << true << 50 << 0;
  }
  void after_first_paint() {
    QFETCH(bool, shown);
    QFETCH(bool, deleted);
    QFETCH(int, wait_ms);
    QFETCH(int, expected_runs);
    auto window = std::make_unique<QWidget>();
    window->resize(200, 100);
    PaintCounter counter;
    window->installEventFilter(&counter);
    int runs = 0;
    int paints_before = -1;
    startup::after_first_paint(
        *window,
        [&] {
          ++runs;
          paints_before = counter.paints;
        },
        wait_ms);
    if (shown) window->show();
    if (deleted) window.reset();
    if (expected_runs > 0) QTRY_COMPARE(runs, expected_runs);
    // Later paints and a wait past the timer start nothing more.
    if (window) window->update();
    QTest::qWait(wait_ms < 1000 ? 2 * wait_ms : 100);
    QCOMPARE(runs, expected_runs);
    if (shown) QCOMPARE(paints_before, 1);
  }

  // The HTTP library and the workbook writer, with the TLS and crypto libraries they bring, are opened
  // at their first use: the client links neither, and its window is built and shown without them.
  // (This class makes no request before this test; ctest runs it in a process of its own.)
  void libraries_open_at_their_first_use() {
    QVERIFY(!mapped(u"libcurl.so"_s));
    QVERIFY(!mapped(u"libxlsxwriter.so"_s));
    qputenv("TARVELLO_LOOPBACK_ONLY", "1");
    qputenv("API_BASE_URL", "http://127.0.0.1:9/api/v1");
    {
      // No event handled: the window's first connection check waits for its first paint.
      ApplicationWindow window;
      window.show();
      QVERIFY(!mapped(u"libcurl.so"_s));
    }
    qunsetenv("TARVELLO_LOOPBACK_ONLY");
    qunsetenv("API_BASE_URL");

    SandboxFixture server;
    ApiClient client(server.base_url());
    QCOMPARE(connection_kind_value(client.check_connection().kind),
             connection_kind_value(ConnectionKind::CONNECTED));
    QVERIFY(mapped(u"libcurl.so"_s));

    QTemporaryDir folder;
    lxw_workbook *book = workbook_new(QFile::encodeName(folder.filePath(u"book.xlsx"_s)).constData());
    QVERIFY(book);
    QVERIFY(workbook_add_worksheet(book, "Sheet"));
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
    QVERIFY(mapped(u"libxlsxwriter.so"_s));
    QVERIFY(QFileInfo(folder.filePath(u"book.xlsx"_s)).size() > 0);
  }

  // The real program: logs first, then the window loads (and on a first start repairs) the settings.
  void program_starts_and_logs() {
    QTemporaryDir home;
    const QString local = home.filePath(u"Local"_s);
    QProcess program;
    program.setProcessEnvironment(program_env(home.path(), local));
    program.start(kProgram, {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    const QString logs = local + u"/Tarvello POS/logs/"_s;
    QTRY_VERIFY_WITH_TIMEOUT(
        read_bytes(logs + u"desktop.log"_s)
            .contains(" INFO brisklane.desktop Replaced an invalid or local desktop API address "
                      "with the production API."),
        20000);
    QVERIFY(QFileInfo::exists(local + u"/Tarvello POS/settings.json"_s));
    for (const QString &name : {u"connectivity.log"_s, u"authentication.log"_s, u"security.log"_s})
      QVERIFY2(QFileInfo::exists(logs + name), qPrintable(name));
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
  }

  void program_without_log_folder_ends_non_zero() {
    QTemporaryDir home;
    const QString blocker = home.filePath(u"Local"_s);
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QProcess program;
    program.setProcessEnvironment(program_env(home.path(), blocker));
    program.start(kProgram, {});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY(program.exitCode() != 0);
    QVERIFY(program.readAllStandardError().contains("cannot start"));
  }
};

POS_TEST_WIDGETS_MAIN(TestStartup)
}  // namespace test_startup
#include "test_startup.moc"
