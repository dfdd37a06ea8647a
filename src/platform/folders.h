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
// A folder of this user alone under the system's temporary folder: "{temp}/{name}" where the
// temporary folder is the user's own (Windows), "{temp}/{name}-{uid}" with mode 0700 on shared
// ones. A folder already there must be a real folder of this user; its mode is set to 0700.
// Throws std::runtime_error when it cannot be made private.
QString private_temp_dir(const QString &name);
// The value of an environment variable, or an empty string.
QString env_value(const char *name);
// An environment switch is on when its trimmed, lower-case value is "1", "yes" or "true".
bool env_flag(const char *name);

}  // namespace platform
