#pragma once
// Test entry points: every test program runs in a home of its own (HOME, LOCALAPPDATA and the XDG
// folders point into a fresh temporary folder), so ctest can run them in parallel.
#include <QtTest/QtTest>

namespace test_support {
// Creates the temporary home and points the environment at it; returns its path.
QString isolate_home();
}  // namespace test_support

#define POS_TEST_GUILESS_MAIN(TestObject)                 \
  int main(int argc, char **argv) {                       \
    test_support::isolate_home();                         \
    QCoreApplication app(argc, argv);                     \
    app.setAttribute(Qt::AA_Use96Dpi, true);              \
    TestObject tc;                                        \
    QTEST_SET_MAIN_SOURCE_PATH                            \
    return QTest::qExec(&tc, argc, argv);                 \
  }

#define POS_TEST_GUI_MAIN(TestObject)                     \
  int main(int argc, char **argv) {                       \
    test_support::isolate_home();                         \
    QGuiApplication app(argc, argv);                      \
    app.setAttribute(Qt::AA_Use96Dpi, true);              \
    TestObject tc;                                        \
    QTEST_SET_MAIN_SOURCE_PATH                            \
    return QTest::qExec(&tc, argc, argv);                 \
  }

// Widget tests include <QApplication> themselves.
#define POS_TEST_WIDGETS_MAIN(TestObject)                 \
  int main(int argc, char **argv) {                       \
    test_support::isolate_home();                         \
    QApplication app(argc, argv);                         \
    app.setAttribute(Qt::AA_Use96Dpi, true);              \
    TestObject tc;                                        \
    QTEST_SET_MAIN_SOURCE_PATH                            \
    return QTest::qExec(&tc, argc, argv);                 \
  }

// Widget tests under an application subclass of their own (include its header first).
#define POS_TEST_APPLICATION_MAIN(AppClass, TestObject)  \
  int main(int argc, char **argv) {                       \
    test_support::isolate_home();                         \
    AppClass app(argc, argv);                             \
    app.setAttribute(Qt::AA_Use96Dpi, true);              \
    TestObject tc;                                        \
    QTEST_SET_MAIN_SOURCE_PATH                            \
    return QTest::qExec(&tc, argc, argv);                 \
  }
