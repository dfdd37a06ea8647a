#pragma once
// Message boxes that show server and user texts exactly as written (Qt would guess rich text), with OK.
#include <QObject>
#include <QString>

class QMessageBox;
class QWidget;

void information(QWidget *parent, const QString &title, const QString &text);
void warning(QWidget *parent, const QString &title, const QString &text);

// A box whose text is too long for the screen (a refusal of 37 KB) shows its first lines and keeps the
// whole text in its details part, so the box and its buttons stay on the screen.
void keep_to_screen(QMessageBox &box);

// Applies keep_to_screen to every message box of the application as it is shown (installed on the
// application), so boxes opened by Qt's static helpers keep to the screen too.
class MessageBoxBounds : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override;
};
