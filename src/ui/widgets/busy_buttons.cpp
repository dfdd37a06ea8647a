/*
 * Disables the given buttons on construction and restores them once in release(), skipping through
 * their QPointers those deleted while the request ran.
 */
#include "ui/widgets/busy_buttons.h"

#include <QPushButton>
#include <QTimer>
#include <utility>

BusyButtons::BusyButtons(const QList<QPushButton *> &buttons, const QString &busy_text, Ready ready,
                         Runs runs)
    : ready_(ready) {
  for (QPushButton *button : buttons)
    if (button) buttons_.append(button);
  if (!buttons_.isEmpty() && !busy_text.isEmpty()) {
    idle_text_ = buttons_.front()->text();
    buttons_.front()->setText(busy_text);
    busy_text_shown_ = true;
  }
  for (const QPointer<QPushButton> &button : buttons_) button->setEnabled(false);
  if (runs == Runs::Here)
    for (const QPointer<QPushButton> &button : buttons_) button->repaint();
}

BusyButtons::~BusyButtons() { release(); }

void BusyButtons::release() {
  // Sets the flag as it tests it, so the destructor after an explicit release() changes nothing.
  if (std::exchange(released_, true)) return;
  // Comes before the stay_disabled_ test, since the first button gets its text back even when the
  // buttons stay disabled.
  if (busy_text_shown_ && buttons_.front()) buttons_.front()->setText(idle_text_);
  if (stay_disabled_) return;
  for (const QPointer<QPushButton> &button : buttons_) {
    if (!button) continue;
    if (ready_ == Ready::Now)
      button->setEnabled(true);
    else
      QTimer::singleShot(0, button, [button] {
        if (button) button->setEnabled(true);
      });
  }
}
