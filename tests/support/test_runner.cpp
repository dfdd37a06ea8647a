// The main of every layer's test program: runs the one test class named first on the command line.
#include "support/named_program.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QProcess>

#include <string>
#include <vector>

namespace {
named_program::Registry &registry() {
  static named_program::Registry tests("test");
  return tests;
}

std::string running;
}  // namespace

namespace test_support {
bool register_test(const char *file, TestRun run) {
  registry().add(file, run);
  return true;
}

QString current_test_name() { return QString::fromStdString(running); }

bool passes_with_short_time_outs(const char *function, QByteArray &output, int read_seconds) {
  QProcess run;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("READ_TIMEOUT_SECONDS"), QString::number(read_seconds));
  environment.insert(QStringLiteral("CONNECT_TIMEOUT_SECONDS"), QStringLiteral("1"));
  run.setProcessEnvironment(environment);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(QCoreApplication::applicationFilePath(), {current_test_name(), QString::fromLatin1(function)});
  const bool finished = run.waitForFinished(120000);
  output = run.readAll();
  return finished && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

bool short_time_outs() { return qEnvironmentVariable("READ_TIMEOUT_SECONDS") == QStringLiteral("1"); }
}  // namespace test_support

int main(int argc, char **argv) {
  // The test class reads the rest of the command line as Qt Test options.
  std::vector<char *> args;
  if (const auto exit = registry().pick(argc, argv, running, args)) return *exit;
  return registry().run(running, args);
}
