/*
 * Turns an escaped exception into a log entry and a message box that share one reference, so a
 * user's report can be matched to the log. install_exception_handler() sends errors reported
 * through guard to handle_unhandled_error(), and std::terminate to a path that logs and aborts
 * without a box. The box goes through a replaceable presenter held in a static behind a mutex.
 */
#include "app/unhandled_error_handler.h"

#include "config/branding.h"
#include "core/guarded.h"
#include "core/logging.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QUuid>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

void show_critical_box(const QString &title, const QString &text) {
  // Without a widget application, or off the UI thread, there is nothing to show a box on.
  auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
  if (!app || QThread::currentThread() != app->thread()) return;
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

std::mutex presenter_mutex;
ErrorBoxPresenter &presenter() {
  static ErrorBoxPresenter current = &show_critical_box;
  return current;
}

void log_before_terminate() {
  const QString reference = make_crash_reference();
  logging::log_error(*logging::logger("brisklane.desktop"), spdlog::level::critical,
                     "Unhandled desktop error reference=" + reference.toStdString() + " (the process ends)",
                     std::current_exception());
  // A terminate handler must not return to its caller.
  std::abort();
}

}  // namespace

QString make_crash_reference() {
  // Id128 gives 32 hex digits without braces or dashes; the first ten are kept, as in
  // "DESK-3F2A9C01B7".
  return u"DESK-"_s + QUuid::createUuid().toString(QUuid::Id128).left(10).toUpper();
}

QString unhandled_error_text(const QString &reference) {
  return u"The operation could not be completed. Reference: %1\nPlease contact %2 if the problem continues."_s
      .arg(reference, SUPPORT_EMAIL);
}

// Returns the previous presenter so that a caller can put it back. An empty one turns the box off,
// while errors are still logged.
ErrorBoxPresenter set_error_box_presenter(ErrorBoxPresenter next) {
  std::lock_guard lock(presenter_mutex);
  return std::exchange(presenter(), std::move(next));
}

QString handle_unhandled_error(std::exception_ptr error) {
  const QString reference = make_crash_reference();
  logging::log_error(*logging::logger("brisklane.desktop"), spdlog::level::critical,
                     "Unhandled desktop error reference=" + reference.toStdString(), error);
  ErrorBoxPresenter show;
  {
    std::lock_guard lock(presenter_mutex);
    // Copied here and called after the lock is released: a modal box runs an event loop, and
    // another error raised in it would need this same non-recursive mutex.
    show = presenter();
  }
  // The error's own text stays in the log.
  if (show) show(PRODUCT_NAME, unhandled_error_text(reference));
  return reference;
}

// Shows the given sentence itself and makes no reference, unlike handle_unhandled_error().
void show_start_up_error(const QString &sentence) {
  logging::logger("brisklane.desktop")->error("The desktop cannot start: {}", sentence.toStdString());
  ErrorBoxPresenter show;
  {
    std::lock_guard lock(presenter_mutex);
    show = presenter();
  }
  if (show) show(PRODUCT_NAME, sentence);
}

void install_exception_handler() {
  guard::set_unhandled_error_handler([](std::exception_ptr error) { handle_unhandled_error(error); });
  std::set_terminate(&log_before_terminate);
}
