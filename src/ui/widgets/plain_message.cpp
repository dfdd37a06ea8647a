#include "ui/widgets/plain_message.h"

#include <QMessageBox>

namespace {

void plain_box(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) {
  QMessageBox message(icon, title, text, QMessageBox::Ok, parent);
  message.setTextFormat(Qt::PlainText);
  message.setDefaultButton(QMessageBox::Ok);
  message.exec();
}

}  // namespace

void information(QWidget *parent, const QString &title, const QString &text) {
  plain_box(parent, QMessageBox::Information, title, text);
}

void warning(QWidget *parent, const QString &title, const QString &text) {
  plain_box(parent, QMessageBox::Warning, title, text);
}
