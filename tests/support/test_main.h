#pragma once
// Test entry points. The test classes of a layer share one program (<layer>_tests); ctest starts it once
// per class, named on the command line (`ui_tests test_login_page [Qt Test options]`), so every class
// still runs in a process and a home of its own (HOME, LOCALAPPDATA and the XDG folders point into a
// fresh temporary folder) and ctest can run them in parallel.
//
// A test file puts everything it defines, the test class and its registration included, in a namespace
// named after the file: the program compiles its files a batch per unit, and file-local names of two
// files must not meet.
// QTest compares qfloat16 too; with the type only declared, a QCOMPARE of JSON values trips over it.
#include <QtCore/qfloat16.h>
#include <QSignalSpy>
#include <QTest>
#include <utility>

namespace test_support {
// How much longer waits run in a build that runs several times slower (the thread sanitizer's).
#if defined(__SANITIZE_THREAD__)
inline constexpr int WAIT_SCALE = 4;
#else
inline constexpr int WAIT_SCALE = 1;
#endif
// Waits until `done` holds, for at most `timeout_ms` (stretched by WAIT_SCALE), processing events, so a
// busy machine does not fail a check whose answer is only late.
template <class Predicate>
bool wait_for(Predicate done, int timeout_ms = 5000) {
  return QTest::qWaitFor(std::move(done), timeout_ms * WAIT_SCALE);
}

// Creates the temporary home and points the environment at it; returns its path.
QString isolate_home();
// Deletes the temporary home once the test class has run, so runs do not pile homes up in /tmp.
void remove_home();

using TestRun = int (*)(int argc, char **argv);
// Registers a test class under the stem of the file that defines it (`file` is its __FILE__).
bool register_test(const char *file, TestRun run);
// The name the running program was asked to run (its first argument): a test that starts its own
// program again passes it first.
QString current_test_name();
// Runs one test function of the running class again in a program of its own with READ_TIMEOUT_SECONDS=1
// and CONNECT_TIMEOUT_SECONDS=1 (read once at start). Returns false, with the child's output in
// `output`, when it fails.
// `read_seconds` sets the read time instead (the connect time stays 1).
bool passes_with_short_time_outs(const char *function, QByteArray &output, int read_seconds = 1);
// Whether this program runs with those time-outs.
bool short_time_outs();

template <class App, class TestObject>
int run_test(int argc, char **argv) {
  isolate_home();
  int status = 0;
  {
    App app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestObject tc;
    status = QTest::qExec(&tc, argc, argv);
  }
  remove_home();
  return status;
}
}  // namespace test_support

#define POS_TEST_REGISTER(AppClass, TestObject)                  \
  [[maybe_unused]] const bool pos_test_registered_##TestObject = \
      ::test_support::register_test(__FILE__, &::test_support::run_test<AppClass, TestObject>);

#define POS_TEST_GUILESS_MAIN(TestObject) POS_TEST_REGISTER(QCoreApplication, TestObject)
#define POS_TEST_GUI_MAIN(TestObject) POS_TEST_REGISTER(QGuiApplication, TestObject)
// Widget tests include <QApplication> themselves.
#define POS_TEST_WIDGETS_MAIN(TestObject) POS_TEST_REGISTER(QApplication, TestObject)
// Widget tests under an application subclass of their own (include its header first).
#define POS_TEST_APPLICATION_MAIN(AppClass, TestObject) POS_TEST_REGISTER(AppClass, TestObject)
