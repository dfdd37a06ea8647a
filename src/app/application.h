#pragma once
// The Qt application of the desktop. notify() is the backstop for an exception that escaped an event
// handler or a slot not wrapped in guarded(...): it goes to the unhandled-error handler and the event
// loop carries on. Every tool tip it shows is plain text (install_plain_tool_tips), and every field
// keeps the same keyboard and wheel rules (install_field_rules).
#include <QApplication>

class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int &argc, char **argv);
  bool notify(QObject *receiver, QEvent *event) override;
};
