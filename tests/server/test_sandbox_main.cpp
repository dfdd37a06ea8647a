// The tarvello-sandbox program: its first line names the address, it serves the given seed, and a
// stop signal ends it cleanly.
#include "pos_build_paths.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"

#include <httplib.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>

namespace test_sandbox_main {

// Not in a raw string literal: moc does not read those and takes the "#" for a directive.
static const char *const kPassword = "Pass#2026";

// Runs the built sandbox program as a child process and judges it from outside, by its output, its
// exit code and one HTTP login. One test follows a whole life: seed written, address line read,
// sign-in, signal, exit and log checked. The other passes arguments that must end the program at
// once. QtTest runs the slot ending in _data first and then the test once for each of its rows.
class TestSandboxMain : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void first_line_serving_and_stop_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
  }
  void first_line_serving_and_stop() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString seed = dir.filePath(QStringLiteral("seed.json"));
    {
      // The file closes at the end of this block, which flushes the seed to disk before the child
      // process is started to read it.
      QFile file(seed);
      QVERIFY(file.open(QIODevice::WriteOnly));
      const Json doc{
          {"tenants", Json::array({Json{{"code", "T1"}}})},
          {"users", Json::array({Json{{"tenant_code", "T1"}, {"username", "u"}, {"password", kPassword}}})}};
      file.write(QByteArray::fromStdString(doc.dump()));
    }
    QProcess process;
    process.setProgram(QStringLiteral(POS_BIN_DIR "/tarvello-sandbox"));
    // Port 0 lets the system pick a free port, so the real number is known only from the line the
    // program prints.
    process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"), seed});
    process.start();
    QVERIFY(process.waitForStarted());
    // Waits for a whole line, so the read below cannot return half of the address.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 10000);
    const QString line = QString::fromUtf8(process.readLine());
    const QRegularExpression shape(QStringLiteral(R"(^listening on http://127\.0\.0\.1:(\d+)/api/v1\n$)"));
    const auto match = shape.match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));
    const int port = match.captured(1).toInt();
    QVERIFY(port > 0);

    httplib::Client client("127.0.0.1", port);
    const Json credentials{{"tenant_code", "T1"}, {"username", "u"}, {"password", kPassword}};
    auto login = client.Post("/api/v1/auth/login", credentials.dump(), "application/json");
    QVERIFY(login);
    QCOMPARE(login->status, 200);
    // Drops the client's connection before the signal, so none of this test's is open during
    // shutdown.
    client.stop();

    ::kill(static_cast<pid_t>(process.processId()), signal);
    QVERIFY(process.waitForFinished(10000));
    // A process killed by the signal's default action would report CrashExit, so this proves the
    // signal was handled.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The request log names the request but never carries the password or the tokens.
    const QByteArray log = process.readAllStandardError();
    QVERIFY2(log.contains("POST /api/v1/auth/login 200"), log.constData());
    QVERIFY(!log.contains(kPassword));
    const Json answer = Json::parse(login->body);
    QVERIFY(!log.contains(QByteArray::fromStdString(answer.value("access_token", "x"))));
  }

  void bad_arguments_are_refused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown flag") << QStringList{QStringLiteral("--nope")};
    QTest::newRow("port not a number") << QStringList{QStringLiteral("--port"), QStringLiteral("abc")};
    QTest::newRow("missing seed") << QStringList{QStringLiteral("--seed"),
                                                 QStringLiteral("/nonexistent/seed.json")};
    QTest::newRow("cert without key") << QStringList{QStringLiteral("--cert"), QStringLiteral("/tmp/x.pem")};
  }
  void bad_arguments_are_refused() {
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(QStringLiteral(POS_BIN_DIR "/tarvello-sandbox"), arguments);
    // A program that ignored the bad argument and began to serve would run into this timeout.
    QVERIFY(process.waitForFinished(10000));
    QVERIFY(process.exitCode() != 0);
    QVERIFY(process.readAllStandardOutput().isEmpty());
  }
};

POS_TEST_GUILESS_MAIN(TestSandboxMain)
}  // namespace test_sandbox_main
#include "test_sandbox_main.moc"
