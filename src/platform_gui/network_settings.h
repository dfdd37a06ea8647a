#pragma once
// Opens the operating system's network settings for the connectivity page.
#include <QString>

namespace platform_gui {

// Windows: the settings page "ms-settings:network-status". Linux: the network settings of the running
// desktop (GNOME, KDE Plasma) or NetworkManager's connection editor, when installed. Returns false when
// no settings page is known here; the caller logs it.
bool open_network_settings();

// The program and arguments open_network_settings() would start for a desktop name as in
// XDG_CURRENT_DESKTOP; empty when none of them is installed.
QStringList network_settings_command(const QString &current_desktop);

}  // namespace platform_gui
