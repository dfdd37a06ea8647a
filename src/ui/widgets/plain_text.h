#pragma once
// Server and user texts in places where Qt guesses the format (labels, captions): shown as written.
// Tool tips are shown as written by one application-wide rule (plain_tool_tips.h).
#include <QString>

class QLabel;
class QWidget;

// `text` for a button, tab or action caption, where Qt takes "&" for a shortcut marker: every "&"
// doubled, so "Patio & Garden" shows as written and makes no Alt shortcut.
QString literal_ampersands(const QString &text);

// A label that shows `text` as plain text, whatever it looks like.
QLabel *plain_label(const QString &text, QWidget *parent);
