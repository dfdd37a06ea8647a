// The client as the start-up bench times it: the application's main (the same start-up, linking the
// same libraries as tarvello-pos), with the first-paint probe on the sign-in window.
#include "app/startup.h"
#include "startup/first_paint.h"

int main(int argc, char **argv) {
  // The probe watches after the start-up's own watcher, so that one sees the paint first: the probe's
  // report is the first work after the paint.
  return startup::run(argc, argv, [](QWidget &window) { new startup_probe::FirstPaint(&window); });
}
