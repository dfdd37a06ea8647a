#pragma once
// Named loggers ("brisklane.performance", "brisklane.desktop", ...). Every logger writes through the
// sinks that start-up installs: the root sinks receive every record, a category sink only the records
// of its own logger. Before start-up (tests, tools) records go nowhere.
#include <spdlog/spdlog.h>

#include <QString>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace logging {

// The category loggers "brisklane.{name}" that get a file of their own, in start-up order.
inline const std::vector<std::string> CATEGORY_NAMES = {"connectivity", "authentication", "security"};

// The logger of that name, created on first use over the installed sinks.
std::shared_ptr<spdlog::logger> logger(const std::string &name);

// The one record layout: "2024-05-01 09:30:12,345 WARNING brisklane.desktop message", level names
// INFO, WARNING, ERROR, CRITICAL.
std::unique_ptr<spdlog::formatter> make_formatter();

// Opens (appending, creating when missing) "desktop.log" in the workstation's text encoding as the
// root log and "{name}.log" in UTF-8 for each category logger, all in `folder`, and installs them.
// Throws std::runtime_error when a file cannot be opened; nothing is installed then.
void configure_files(const QString &folder);
// Lower-level installation, e.g. for tests; replaces what was installed before.
void set_sinks(std::vector<spdlog::sink_ptr> root,
               std::vector<std::pair<std::string, spdlog::sink_ptr>> by_logger);
// Closes everything installed: records go nowhere again.
void reset();

// Forwards Qt's own messages (qWarning, qCritical, ...) to the logger named after their category.
void install_qt_message_handler();

// `text` (UTF-8) with every control written out, so a record stays one line that a terminal or viewer
// shows as it is (log_error adds its own lines): CR, LF and TAB as "\r", "\n", "\t", the other C0
// controls, ESC and DEL as "\x1b" and the like, the C1 controls and the line and paragraph separators
// as "\u0085", "\u2028", "\u2029"; a byte that is not part of UTF-8 becomes U+FFFD.
std::string escape_controls(std::string_view text);

// The lines that follow a record carrying an error: the error's type and text (C++ errors carry no
// stack trace of their throw site), and those of the errors nested in it.
std::string describe_error(std::exception_ptr error);
// Logs `message` at `level` with the description of `error` on the next lines.
void log_error(spdlog::logger &target, spdlog::level::level_enum level, const std::string &message,
               std::exception_ptr error);

}  // namespace logging
