#include "app/startup.h"

#include "app/application.h"
#include "app/application_window.h"
#include "app/unhandled_error_handler.h"
#include "config/api_url_policy.h"
#include "config/branding.h"
#include "core/errors.h"
#include "core/guarded.h"
#include "core/logging.h"
#include "platform/folders.h"

#include <QDir>
#include <QIcon>
#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace startup {

QString log_folder() {
  return QDir(QDir(platform::local_app_data_dir()).filePath(SHORT_PRODUCT_NAME)).filePath(u"logs"_s);
}

void prepare_logging() {
  const QString folder = log_folder();
  if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create the log folder " + folder.toStdString());
  logging::configure_files(folder);
  logging::install_qt_message_handler();
}

void apply_identity(QApplication &app) {
  QApplication::setApplicationName(PRODUCT_NAME);
  QApplication::setApplicationDisplayName(PRODUCT_NAME);
  QApplication::setOrganizationName(ORGANIZATION_NAME);
  const QString icon = official_asset_path(u"icon"_s);
  if (!icon.isEmpty()) app.setWindowIcon(QIcon(icon));
}

int run_window(const std::function<std::unique_ptr<QWidget>()> &make_window) {
  std::unique_ptr<QWidget> window;
  try {
    window = make_window();
    window->show();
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

int run(int &argc, char **argv) {
  try {
    prepare_logging();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s cannot start: %s\n", PRODUCT_NAME.toLocal8Bit().constData(), e.what());
    return 1;
  }
  Application app(argc, argv);
  apply_identity(app);
  install_exception_handler();
  return run_window([] { return std::make_unique<ApplicationWindow>(); });
}

}  // namespace startup
