// Placeholder start-up until the application window stands.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.show();
  return app.exec();
}
