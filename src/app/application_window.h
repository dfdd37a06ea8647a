#pragma once
// The one main window: loads the workstation settings and holds the page stack. Sign-in, the
// connectivity page and the workspace shell come into the stack as they are built.
#include "config/app_settings.h"

#include <QMainWindow>

class QStackedWidget;

class ApplicationWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Throws what loading the settings throws (the loopback-mode refusal, for one).
  explicit ApplicationWindow(QWidget *parent = nullptr);

  // The settings loaded at start-up; never written back whole.
  DesktopSettings settings;
  QStackedWidget *stack = nullptr;
};
