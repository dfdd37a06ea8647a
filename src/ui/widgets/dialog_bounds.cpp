#include "ui/widgets/dialog_bounds.h"

#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QScreen>

namespace {

// Room the window system's frame and title bar take around a dialog.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 40;

}  // namespace

void keep_dialog_to_screen(QWidget *dialog) {
  const QScreen *screen = dialog->screen();
  if (!screen) return;
  const QSize room = screen->availableGeometry().size() - QSize(kFrameWidth, kFrameHeight);
  const QSize fitted = dialog->size().boundedTo(room).expandedTo(dialog->minimumSize());
  if (fitted != dialog->size()) dialog->resize(fitted);
}

bool DialogBounds::eventFilter(QObject *watched, QEvent *event) {
  // Message boxes size themselves to their text (see keep_to_screen).
  if (event->type() == QEvent::Show)
    if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && !qobject_cast<QMessageBox *>(dialog))
      keep_dialog_to_screen(dialog);
  return QObject::eventFilter(watched, event);
}
