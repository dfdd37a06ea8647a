#pragma once
// The rules every input field of the program keeps, put on the application once:
// - the mouse wheel over a value field (number box, choice, slider, date) changes the value only when
//   the field has the focus; over a field without the focus it scrolls what holds the field, as it
//   does over a label, and it never gives the field the focus;
// - Tab in a multi-line field moves to the next field, as in a one-line field, instead of typing a tab;
// - Return on a button that has the focus presses it (in a one-line field it presses the dialog's
//   default button, its filled one: make_filled_button).
class QApplication;

// Puts the rules on the application; a second call on the same application does nothing.
void install_field_rules(QApplication &app);
