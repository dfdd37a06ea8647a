#include "app/application_window.h"

#include "config/branding.h"

#include <QStackedWidget>

ApplicationWindow::ApplicationWindow(QWidget *parent) : QMainWindow(parent) {
  setWindowTitle(PRODUCT_NAME);
  resize(1280, 760);
  setMinimumSize(1024, 680);
  settings = AppSettings::load();
  stack = new QStackedWidget(this);
  setCentralWidget(stack);
  stack->addWidget(new QWidget(stack));
}
