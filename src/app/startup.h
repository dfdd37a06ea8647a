#pragma once
// The start-up of the process, in its fixed order: log folder and files, the Qt application with the
// product's identity, the unhandled-error handler, the window, the event loop.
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
// Names, organisation and (when its file exists) the window icon.
void apply_identity(QApplication &app);
// Builds and shows the window, then runs the event loop and returns its result. An error while the
// window is built gives exit status 1: an unusable setting shows its sentence, any other error goes
// to the unhandled-error handler.
int run_window(const std::function<std::unique_ptr<QWidget>()> &make_window);
// The whole start-up; the result is the process's exit status.
int run(int &argc, char **argv);

}  // namespace startup
