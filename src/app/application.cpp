#include "app/application.h"

#include "core/guarded.h"

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    guard::report_unhandled(std::current_exception());
    return false;
  }
}
