#include <QApplication>

#include "app/startup.h"
#include "config/app_settings.h"
#include "support/test_main.h"
#include "pos_build_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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

}  // namespace

class TestStartup : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void log_folder_data() {
    QTest::addColumn<QByteArray>("local_app_data");
    QTest::addColumn<QString>("expected");
    QTest::newRow("from LOCALAPPDATA") << QByteArray("/srv/profile/Local") << u"/srv/profile/Local/Tarvello POS/logs"_s;
    QTest::newRow("unset: under home") << QByteArray() << QDir::homePath() + u"/AppData/Local/Tarvello POS/logs"_s;
    QTest::newRow("blank: under home") << QByteArray("  ") << QDir::homePath() + u"/AppData/Local/Tarvello POS/logs"_s;
  }
  void log_folder() {
    QFETCH(QByteArray, local_app_data);
    QFETCH(QString, expected);
    const QByteArray old = qgetenv("LOCALAPPDATA");
    if (local_app_data.isNull()) qunsetenv("LOCALAPPDATA");
    else qputenv("LOCALAPPDATA", local_app_data);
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

  // The real program: logs first, then the window loads (and on a first start repairs) the settings.
  void program_starts_and_logs() {
    QTemporaryDir home;
    const QString local = home.filePath(u"Local"_s);
    QProcess program;
    program.setProcessEnvironment(program_env(home.path(), local));
    program.start(kProgram, {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    const QString logs = local + u"/Tarvello POS/logs/"_s;
    QTRY_VERIFY_WITH_TIMEOUT(read_bytes(logs + u"desktop.log"_s)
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
