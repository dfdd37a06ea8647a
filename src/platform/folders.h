#pragma once
// Where the workstation keeps things. The product addresses Windows folders; on this machine they are
// resolved from the same environment variables and home-folder rules, so tests can point them at temp dirs.
#include <QString>

namespace platform {

// The user's home folder (HOME, else Qt's idea of it).
QString home_dir();
// LOCALAPPDATA when set and not blank, else "{home}/AppData/Local".
QString local_app_data_dir();
// "{home}/AppData/Local", whatever LOCALAPPDATA says.
QString home_local_app_data_dir();
// "{home}/Documents".
QString documents_dir();
// The value of an environment variable, or an empty string.
QString env_value(const char *name);
// An environment switch is on when its trimmed, lower-case value is "1", "yes" or "true".
bool env_flag(const char *name);

}  // namespace platform
