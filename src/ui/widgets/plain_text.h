#pragma once
// Server and user texts in places where Qt guesses the format (labels, tool tips): shown as written.
#include <QString>

class QLabel;
class QWidget;

// `text` as a tool tip that shows exactly these characters: a text Qt would take for markup
// ("<b>Acme</b>", "<a href=...>") is escaped; any other text is returned unchanged.
QString plain_tool_tip(const QString &text);

// `text` for a button, tab or action caption, where Qt takes "&" for a shortcut marker: every "&"
// doubled, so "Patio & Garden" shows as written and makes no Alt shortcut.
QString literal_ampersands(const QString &text);

// A label that shows `text` as plain text, whatever it looks like.
QLabel *plain_label(const QString &text, QWidget *parent);
