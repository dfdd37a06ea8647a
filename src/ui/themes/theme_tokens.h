#pragma once
// The 28 semantic colours of a theme and the one application style sheet built from them.
#include <QString>
#include <array>

class QApplication;

struct ThemeTokens {
  QString primary;
  QString primary_hover;
  QString primary_pressed;
  QString accent;
  QString background;
  QString surface;
  QString surface_alt;
  QString text_primary;
  QString text_secondary;
  QString border;
  QString success;
  QString warning;
  QString danger;
  QString info;
  QString disabled;
  QString focus_ring;
  QString table_header;
  QString selected_row;
  QString alternate_row;
  QString sidebar;
  QString topbar;
  QString card_border;
  QString input_background;
  QString input_text;
  QString placeholder;
  QString selected_text;
  QString readonly_background;
  QString hover_surface;

  // Field name and value, in field order.
  std::array<std::pair<const char *, const QString *>, 28> fields() const;
  bool operator==(const ThemeTokens &) const = default;
};

extern const ThemeTokens LIGHT_TOKENS;
extern const ThemeTokens DARK_TOKENS;

// The set named by the application's "tarvello_theme" property ("LIGHT"/"DARK", any case); without it,
// by the palette's window lightness (below 128 is dark). The light set when there is no application.
ThemeTokens active_tokens(const QApplication *app = nullptr);

// The application style sheet with the tokens filled in. Qt 6.4 style sheets have no property for
// placeholder text: Qt draws it in the input's text colour at half opacity, so `placeholder` is unused.
// Frames, labels and buttons that want one of the named looks carry the object name ("card", "primary",
// "sidebar", "posCartPanel", ...) and are QFrame / QLabel / QPushButton (or subclasses) as the rule names
// them.
QString stylesheet(const ThemeTokens &tokens);

// True when a window colour of that lightness reads as a dark theme.
bool is_dark_window_lightness(int lightness);
