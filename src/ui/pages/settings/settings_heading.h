#pragma once
// The heading of the settings and help pages: a 22 pt bold title over a word-wrapped subtitle.
#include <QString>

class QVBoxLayout;
class QWidget;

void add_settings_heading(QVBoxLayout *layout, const QString &title, const QString &subtitle, QWidget *parent);
