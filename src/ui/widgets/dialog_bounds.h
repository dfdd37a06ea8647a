#pragma once
// Dialogs keep to the screen they open on: one built for a larger screen (a 1040-pixel-wide form on a
// 1024 x 768 counter) opens as large as the screen leaves room for, title bar included, never below
// its own minimum.
#include <QObject>

class QWidget;

// The size `dialog` opens at on its screen.
void keep_dialog_to_screen(QWidget *dialog);

// Applies keep_dialog_to_screen to every dialog of the application as it is first shown (installed on
// the application), before the dialog centres itself on its parent.
class DialogBounds : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override;
};
