#pragma once
// The start-up of the process, in its fixed order: the font configuration's set-up begun on a worker,
// log folder and files, the Qt application with the product's identity, the unhandled-error handler,
// the font database filled (and the icon font registered) on a worker while the window is built, the
// window (its icon once it has painted), the event loop.
#include <QString>
#include <functional>
#include <memory>

class QApplication;
class QWidget;

namespace startup {

// "{local app data}/Tarvello POS/logs".
QString log_folder();
// Creates the log folder and opens desktop.log and the category logs; throws std::runtime_error when
// either cannot be made.
void prepare_logging();
// Names and organisation.
void apply_identity(QApplication &app);
// The application's window icon, when its file exists. Reading the icon file loads the image format
// plugins, which the first frame of the window does not need: show_window sets it after that frame.
void apply_window_icon();
// Runs `work` once, just after `window` has handled its first paint, or after `wait_ms` when the
// window is not painted by then (started minimised, say).
void after_first_paint(QWidget &window, std::function<void()> work, int wait_ms = 1000);
// Shows the window; the window icon follows its first paint.
void show_window(QWidget &window);
// Builds and shows the window, then runs the event loop and returns its result. An error while the
// window is built gives exit status 1: an unusable setting shows its sentence, any other error goes
// to the unhandled-error handler. `shown`, when given, runs once the window is shown, before the
// event loop.
int run_window(const std::function<std::unique_ptr<QWidget>()> &make_window,
               const std::function<void(QWidget &)> &shown = {});
// The whole start-up; the result is the process's exit status. `shown` as for run_window (the
// start-up bench watches the sign-in window's first paint with it).
int run(int &argc, char **argv, const std::function<void(QWidget &)> &shown = {});

}  // namespace startup
