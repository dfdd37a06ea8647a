/*
 * Takes the process from launch to the event loop. run() does the steps that need no window, then
 * hands a factory to run_window(), which builds and shows the window and turns an error on the way
 * into exit status 1. A logging failure goes to stderr, as no QApplication exists yet to show a
 * box. AfterFirstPaint holds back work such as loading the window icon until the first frame is
 * out.
 */
#include "app/startup.h"

#include "app/application.h"
#include "app/application_window.h"
#include "app/unhandled_error_handler.h"
#include "config/api_url_policy.h"
#include "config/branding.h"
#include "core/guarded.h"
#include "core/logging.h"
#include "core/validation_error.h"
#include "platform/folders.h"
#include "platform_gui/font_set_up.h"
#include "ui/icons/icon_manager.h"

#include <QDir>
#include <QEvent>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace startup {

QString log_folder() {
  return QDir(QDir(platform::local_app_data_dir()).filePath(SHORT_PRODUCT_NAME)).filePath(u"logs"_s);
}

void prepare_logging() {
  const QString folder = log_folder();
  // mkpath() also creates missing parent folders and returns true when the folder already exists.
  if (!QDir().mkpath(folder))
    throw std::runtime_error("cannot create the log folder " + folder.toStdString());
  logging::configure_files(folder);
  logging::install_qt_message_handler();
}

void apply_identity(QApplication &) {
  QApplication::setApplicationName(PRODUCT_NAME);
  QApplication::setApplicationDisplayName(PRODUCT_NAME);
  QApplication::setOrganizationName(ORGANIZATION_NAME);
}

void apply_window_icon() {
  const QString icon = official_asset_path(u"icon"_s);
  if (!icon.isEmpty()) QApplication::setWindowIcon(QIcon(icon));
}

namespace {

// Owned by the window it watches: gone with it, work undone.
class AfterFirstPaint : public QObject {
 public:
  AfterFirstPaint(QWidget &window, std::function<void()> work, int wait_ms)
      : QObject(&window), window_(&window), work_(std::move(work)) {
    window.installEventFilter(this);
    QTimer::singleShot(wait_ms, this, guarded([this] { run(); }));
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // After the paint, not inside it: the frame goes out first.
    if (watched == window_ && event->type() == QEvent::Paint && work_)
      QTimer::singleShot(0, this, guarded([this] { run(); }));
    // False lets the window go on to handle the event, the paint included.
    return false;
  }

 private:
  // Several paints can each queue a call before the first one runs, and the wait_ms timer adds one
  // more. The first call empties work_, so the others return at once.
  void run() {
    if (!work_) return;
    const std::function<void()> work = std::move(work_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. This comes
    // before work() because the work may run an event loop that delivers another queued call.
    work_ = nullptr;
    if (window_) window_->removeEventFilter(this);
    deleteLater();
    work();
  }

  QPointer<QWidget> window_;
  std::function<void()> work_;
};

}  // namespace

void after_first_paint(QWidget &window, std::function<void()> work, int wait_ms) {
  new AfterFirstPaint(window, std::move(work), wait_ms);
}

void show_window(QWidget &window) {
  window.show();
  after_first_paint(window, [] { apply_window_icon(); });
}

int run_window(const std::function<std::unique_ptr<QWidget>()> &make_window,
               const std::function<void(QWidget &)> &shown) {
  // Declared outside the try block, so the window lives until exec() has returned.
  std::unique_ptr<QWidget> window;
  try {
    window = make_window();
    show_window(*window);
    if (shown) shown(*window);
  } catch (const ValidationError &error) {
    show_start_up_error(error.message());
    return 1;
  } catch (const LoopbackPolicyError &error) {
    show_start_up_error(error.message());
    return 1;
  } catch (...) {
    guard::report_unhandled(std::current_exception());
    return 1;
  }
  return QApplication::exec();
}

int run(int &argc, char **argv, const std::function<void(QWidget &)> &shown) {
  // Runs beside the logging set-up and the application's connection to the display.
  platform_gui::begin_font_set_up();
  try {
    prepare_logging();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s cannot start: %s\n", PRODUCT_NAME.toLocal8Bit().constData(), e.what());
    return 1;
  }
  Application app(argc, argv);
  apply_identity(app);
  // Follows the construction of the Application, without which the default error box cannot be
  // shown.
  install_exception_handler();
  // The icon font is registered there too, before this thread has loaded a font its registering
  // would drop.
  const platform_gui::FontDatabaseFill fonts(&IconManager::register_font);
  return run_window([] { return std::make_unique<ApplicationWindow>(); }, shown);
}

}  // namespace startup
