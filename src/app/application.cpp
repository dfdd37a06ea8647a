/*
 * Wraps Qt's event delivery in a catch-all, because an exception must not unwind through Qt's
 * event loop.
 */
#include "app/application.h"

#include "core/guarded.h"
#include "ui/widgets/field_rules.h"
#include "ui/widgets/plain_tool_tips.h"

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {
  install_plain_tool_tips(*this);
  install_field_rules(*this);
}

bool Application::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    guard::report_unhandled(std::current_exception());
    // The receiver's own result is lost, so the event counts as not handled.
    return false;
  }
}
