#pragma once
// Where the theme preference is kept: the key "theme" of the workstation settings file, merged into
// whatever else the file holds. The one place the theme code touches settings.
#include <QString>

namespace theme_settings {

// The stored preference as written ("SYSTEM" when absent or unreadable); the isolated loopback mode
// answers TARVELLO_TEST_THEME instead of the file.
QString stored_preference();
// Reads the stored settings, sets "theme" and writes them back (nothing in the loopback mode).
// Throws SettingsWriteError when the file cannot be written.
void store_preference(const QString &preference);

}  // namespace theme_settings
