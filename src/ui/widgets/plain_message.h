#pragma once
// Message boxes that show server and user texts exactly as written (Qt would guess rich text), with OK.
#include <QString>

class QWidget;

void information(QWidget *parent, const QString &title, const QString &text);
void warning(QWidget *parent, const QString &title, const QString &text);
