#pragma once
// Filled buttons (the style sheet's "primary", "danger" and the other filled names) draw white text on
// a dark fill. The default glyph colour is dark too and vanishes there, so their glyph is drawn white.
#include <QIcon>
#include <QString>

class QPushButton;

// The semantic key an icon of IconManager::get was drawn for; empty for any other icon.
QString glyph_key_of(const QIcon &icon);

// The glyph of `key` as a filled button draws it (delete and the cloud states keep their fixed colours).
QIcon filled_button_icon(const QString &key);

// Gives `button` the object name of a filled look ("primary" unless told otherwise) and redraws its
// glyph light (white on "danger", fixed colours included); a button without a glyph of IconManager
// keeps whatever icon it has. A "primary" button in a dialog becomes the dialog's default button.
void make_filled_button(QPushButton *button, const QString &object_name = QStringLiteral("primary"));
