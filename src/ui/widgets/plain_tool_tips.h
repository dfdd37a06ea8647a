#pragma once
// One rule for every tool tip the program shows on hover: the text a widget, a table cell, a header
// section, a tab or a scene item holds is shown as written, never as markup (a server name such as
// `<img src=...>` would otherwise load that file when hovered), and cut to kToolTipCharacters.
// Code that calls QToolTip::showText itself passes its text through tool_tip_markup.
#include <QString>

class QApplication;

inline constexpr int kToolTipCharacters = 2000;

// What the tool tip label is given so that it shows `text` (cut to kToolTipCharacters) as written.
QString tool_tip_markup(const QString &text);

// Puts the rule on the application; a second call on the same application does nothing.
void install_plain_tool_tips(QApplication &app);
