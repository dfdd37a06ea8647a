#include "platform_gui/caps_lock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>

#ifdef POS_HAVE_X11
namespace platform_gui::x11 {
// In caps_lock_x11.cpp, away from Qt: X11's macros (KeyPress, None, Bool) clash with Qt's names.
int caps_lock_state(void *display);
}  // namespace platform_gui::x11
#endif

namespace platform_gui {
namespace {

// Follows Caps Lock presses seen anywhere in the application (an application-wide event filter sees
// them before any widget does), so a press made while another widget had the focus still counts.
class CapsLockFollower : public QObject {
 public:
  using QObject::QObject;
  bool on = false;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::KeyPress) {
      auto *key = static_cast<QKeyEvent *>(event);
      // One event reaches the filter once per receiver as it propagates; count the press only once.
      if (key->key() == Qt::Key_CapsLock && !key->isAutoRepeat() && last_ != key) {
        last_ = key;
        on = !on;
      }
    } else if (event->type() == QEvent::KeyRelease) {
      last_ = nullptr;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const QEvent *last_ = nullptr;
};

CapsLockFollower *follower() {
  static QPointer<CapsLockFollower> instance;
  QCoreApplication *app = QCoreApplication::instance();
  if (!instance && app) {
    instance = new CapsLockFollower(app);
    app->installEventFilter(instance);
  }
  return instance;
}

#ifdef POS_HAVE_X11
Display *x11_display() {
  auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
  if (!gui) return nullptr;
  auto *x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}
#endif

}  // namespace

bool caps_lock_readable() {
#ifdef POS_HAVE_X11
  return x11_display() != nullptr;
#else
  return false;
#endif
}

bool caps_lock_on() {
#ifdef POS_HAVE_X11
  if (Display *display = x11_display()) return x11::caps_lock_state(display) == 1;
#endif
  CapsLockFollower *f = follower();
  return f && f->on;
}

}  // namespace platform_gui
