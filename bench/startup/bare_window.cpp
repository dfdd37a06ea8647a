// The floor of the start-up bench: a bare Qt Widgets program, one window holding one label, built with
// the client's compiler, flags and Qt and linking Qt Widgets alone.
#include "startup/first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setCentralWidget(new QLabel(QStringLiteral("Hello"), &window));
  window.resize(1280, 760);
  new startup_probe::FirstPaint(&window);
  window.show();
  return QApplication::exec();
}
