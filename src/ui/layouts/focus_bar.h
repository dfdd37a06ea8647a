#pragma once
// The slim bar that replaces sidebar, header and status bar while a selling page has the window:
// logo, title, one line of working context, the connection state, a theme button and the way back.
#include <QFrame>

class BrandLogo;
class QLabel;
class QPushButton;

class FocusBar : public QFrame {
  Q_OBJECT
 public:
  explicit FocusBar(QWidget *parent = nullptr);

  BrandLogo *logo = nullptr;
  QLabel *title = nullptr;
  QLabel *context = nullptr;
  QLabel *cloud = nullptr;
  QPushButton *theme_button = nullptr;
  QPushButton *back_button = nullptr;
};
