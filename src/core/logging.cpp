/*
 * Routes records from named loggers to whichever sinks are installed at that moment. Each logger
 * made here holds the same dispatch_sink, which takes a snapshot of the current Routing under
 * routing_mutex and then writes without that lock, first to the sinks filed under the logger's
 * name, then to the root sinks. set_sinks replaces the whole table in one step, so loggers may be
 * made before or after it. Text is laid out in each file sink, where payload_flag escapes control
 * characters unless log_error has already escaped the parts and marked the record.
 */
#include "core/logging.h"

#include <spdlog/details/file_helper.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <cxxabi.h>
#include <QDir>
#include <QStringEncoder>
#include <QtGlobal>
#include <algorithm>
#include <map>
#include <mutex>
#include <typeinfo>

namespace logging {
namespace {

// Supplies the level names of the record layout in place of spdlog's own; trace has no name there
// and is written as DEBUG.
class level_name_flag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg &msg, const std::tm &, spdlog::memory_buf_t &dest) override {
    const char *name = "INFO";
    switch (msg.level) {
      case spdlog::level::trace:
      case spdlog::level::debug:
        name = "DEBUG";
        break;
      case spdlog::level::info:
        name = "INFO";
        break;
      case spdlog::level::warn:
        name = "WARNING";
        break;
      case spdlog::level::err:
        name = "ERROR";
        break;
      case spdlog::level::critical:
        name = "CRITICAL";
        break;
      default:
        break;
    }
    dest.append(name, name + std::char_traits<char>::length(name));
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<level_name_flag>();
  }
};

// Marks the records of log_error: their line breaks are its own, every part already escaped.
const char kOwnLineBreaks[] = "logging::log_error";

// The message of a record with its control characters escaped (escape_controls), so no text that
// reaches a log, a server's included, can start a record of its own or steer a terminal.
class payload_flag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg &msg, const std::tm &, spdlog::memory_buf_t &dest) override {
    const spdlog::string_view_t payload = msg.payload;
    // This compares addresses, not text: only a record whose source location points at this very
    // array skips the escaping.
    if (msg.source.filename == kOwnLineBreaks) {
      dest.append(payload.data(), payload.data() + payload.size());
      return;
    }
    const std::string escaped = escape_controls(std::string_view(payload.data(), payload.size()));
    dest.append(escaped.data(), escaped.data() + escaped.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<payload_flag>(); }
};

// Appends formatted records to one file and flushes each, so a crash loses nothing already logged.
// Records arrive as UTF-8; the root log is re-encoded into the workstation's own text encoding.
class log_file_sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // The false passed to open means "do not truncate", so earlier records stay. A failed open
  // throws spdlog_ex, which configure_files converts.
  log_file_sink(const std::string &path, bool system_encoding) : system_encoding_(system_encoding) {
    file_.open(path, false);
    set_formatter_(make_formatter());
  }

 protected:
  // base_sink calls this with its mutex held, so records from several threads do not mix within
  // the file.
  void sink_it_(const spdlog::details::log_msg &msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    if (system_encoding_) {
      // A new encoder for each record, so no conversion state carries over from one record to the
      // next.
      QStringEncoder encode(QStringConverter::System);
      const QByteArray bytes = encode(QString::fromUtf8(formatted.data(), qsizetype(formatted.size())));
      spdlog::memory_buf_t converted;
      converted.append(bytes.constData(), bytes.constData() + bytes.size());
      file_.write(converted);
    } else {
      file_.write(formatted);
    }
    file_.flush();
  }
  void flush_() override { file_.flush(); }

 private:
  spdlog::details::file_helper file_;
  bool system_encoding_;
};

// Not changed once published: set_sinks builds a new table instead, which lets readers walk a
// snapshot without a lock. A multimap, because one logger name may have several sinks.
struct Routing {
  std::vector<spdlog::sink_ptr> root;
  std::multimap<std::string, spdlog::sink_ptr> by_logger;
};

std::mutex routing_mutex;
std::shared_ptr<const Routing> &routing() {
  static std::shared_ptr<const Routing> current = std::make_shared<Routing>();
  return current;
}
// The returned pointer keeps the table and its sinks alive for the caller, even if set_sinks
// replaces them meanwhile.
std::shared_ptr<const Routing> snapshot() {
  std::lock_guard lock(routing_mutex);
  return routing();
}

// The one sink every logger holds: it hands each record to the sinks installed at that moment, so
// loggers made before start-up write to the files as soon as they exist.
class dispatch_sink final : public spdlog::sinks::sink {
 public:
  // A record of "brisklane.security" goes to the sinks under that name and then to the root sinks
  // as well. Each sink's own level is checked here because calling log on a sink directly does not
  // check it.
  void log(const spdlog::details::log_msg &msg) override {
    const auto r = snapshot();
    const std::string name(msg.logger_name.data(), msg.logger_name.size());
    const auto [first, last] = r->by_logger.equal_range(name);
    for (auto it = first; it != last; ++it) {
      if (it->second->should_log(msg.level)) it->second->log(msg);
    }
    for (const auto &s : r->root) {
      if (s->should_log(msg.level)) s->log(msg);
    }
  }
  void flush() override {
    const auto r = snapshot();
    for (const auto &[name, s] : r->by_logger) s->flush();
    for (const auto &s : r->root) s->flush();
  }
  // spdlog can push a pattern or formatter through a logger to its sinks. Both are ignored here,
  // so the installed sinks keep the formatters they were given.
  void set_pattern(const std::string &) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}
};

std::shared_ptr<dispatch_sink> dispatcher() {
  static auto one = std::make_shared<dispatch_sink>();
  return one;
}

std::string type_name(const std::type_info &info) {
  int status = 0;
  // The demangled name is allocated with malloc, so it is copied into a string and then freed. If
  // demangling fails, the raw type name is used.
  char *demangled = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && demangled ? demangled : info.name();
  std::free(demangled);
  return out;
}

// Appends one error, then calls itself for the error nested in it. Rethrowing is the way to reach
// the object behind an exception_ptr. Depths 0 to 8 are described, so a longer chain is cut after
// nine errors; a null pointer adds nothing.
void describe_into(std::exception_ptr error, std::string &out, int depth, bool escape) {
  if (!error || depth > 8) return;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    out += depth == 0 ? "" : "\nCaused by ";
    // typeid on the reference gives the type that was actually thrown, not std::exception.
    const std::string line = type_name(typeid(e)) + ": " + e.what();
    // Only the error's own line is escaped. The "\nCaused by " before it stays a real line break,
    // while a line break inside what() becomes the two characters "\n".
    out += escape ? escape_controls(line) : line;
    try {
      std::rethrow_if_nested(e);
    } catch (...) {
      describe_into(std::current_exception(), out, depth + 1, escape);
    }
  } catch (...) {
    out += depth == 0 ? "" : "\nCaused by ";
    out += "unknown error (not derived from std::exception)";
  }
}

// Messages without a category, or in Qt's "default" one, go to the logger "qt". Debug messages are
// dropped later, because logger() sets the level to INFO.
void qt_message(QtMsgType type, const QMessageLogContext &context, const QString &text) {
  const std::string category = context.category && std::string_view(context.category) != "default"
                                   ? std::string(context.category)
                                   : std::string("qt");
  auto target = logger(category);
  const std::string message = text.toStdString();
  switch (type) {
    case QtDebugMsg:
      // The text is passed as a plain string, not as a format, so braces in a Qt message are kept
      // as they are.
      target->debug(message);
      break;
    case QtInfoMsg:
      target->info(message);
      break;
    case QtWarningMsg:
      target->warn(message);
      break;
    case QtCriticalMsg:
      target->error(message);
      break;
    case QtFatalMsg:
      // Qt ends the program after the handler returns from a fatal message; log_file_sink has
      // flushed the record by then.
      target->critical(message);
      break;
  }
}

}  // namespace

std::shared_ptr<spdlog::logger> logger(const std::string &name) {
  static std::mutex mutex;
  // Look-up and registration must be one step: register_logger throws when the name is already
  // taken, which two threads asking for a new name could otherwise cause.
  std::lock_guard lock(mutex);
  if (auto existing = spdlog::get(name)) return existing;
  auto made = std::make_shared<spdlog::logger>(name, dispatcher());
  // INFO and above everywhere; no logger gets a level of its own.
  made->set_level(spdlog::level::info);
  spdlog::register_logger(made);
  return made;
}

std::unique_ptr<spdlog::formatter> make_formatter() {
  auto f = std::make_unique<spdlog::pattern_formatter>();
  // The flags must be added before set_pattern, which compiles the pattern with the flags known at
  // that moment.
  f->add_flag<level_name_flag>('*').add_flag<payload_flag>('Q').set_pattern("%Y-%m-%d %H:%M:%S,%e %* %n %Q");
  return f;
}

void configure_files(const QString &folder) {
  const QDir dir(folder);
  auto file_path = [&](const std::string &file) {
    return QDir::toNativeSeparators(dir.filePath(QString::fromStdString(file))).toStdString();
  };
  std::vector<spdlog::sink_ptr> root;
  std::vector<std::pair<std::string, spdlog::sink_ptr>> by_logger;
  // The sinks stay in local lists until every file is open, so a failure leaves the earlier
  // routing in place. spdlog_ex is not a std::runtime_error, hence the conversion.
  try {
    root.push_back(std::make_shared<log_file_sink>(file_path("desktop.log"), true));
    root.back()->set_level(spdlog::level::info);
    for (const auto &name : CATEGORY_NAMES)
      by_logger.emplace_back("brisklane." + name,
                             std::make_shared<log_file_sink>(file_path(name + ".log"), false));
  } catch (const spdlog::spdlog_ex &e) {
    throw std::runtime_error(e.what());
  }
  set_sinks(std::move(root), std::move(by_logger));
}

void set_sinks(std::vector<spdlog::sink_ptr> root,
               std::vector<std::pair<std::string, spdlog::sink_ptr>> by_logger) {
  auto next = std::make_shared<Routing>();
  next->root = std::move(root);
  for (auto &[name, sink] : by_logger) next->by_logger.emplace(name, std::move(sink));
  // The lock covers only the pointer swap. A thread in the middle of a log call finishes on the
  // old table, whose sinks are destroyed when their last holder lets go.
  std::lock_guard lock(routing_mutex);
  routing() = std::move(next);
}

void reset() { set_sinks({}, {}); }

void install_qt_message_handler() { qInstallMessageHandler(&qt_message); }

std::string describe_error(std::exception_ptr error) {
  std::string out;
  describe_into(error, out, 0, false);
  return out;
}

std::string escape_controls(std::string_view text) {
  // Bytes from 0x80 up fail this test whether char is signed (negative) or unsigned (above 0x7F),
  // so non-ASCII text takes the slow path below.
  const auto printable = [](char c) { return c >= 0x20 && c < 0x7F; };
  if (std::all_of(text.begin(), text.end(), printable)) return std::string(text);
  // Bytes that are not UTF-8 come back as U+FFFD: none of them passes as a C1 control.
  const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QString out;
  out.reserve(decoded.size());
  // Goes through UTF-16 units; the two halves of a surrogate pair are appended unchanged in order
  // and so stay together. Hex codes are padded: the bell character, 7, becomes "\x07".
  for (const QChar c : decoded) {
    const char16_t code = c.unicode();
    if (code == u'\r')
      out += QLatin1String("\\r");
    else if (code == u'\n')
      out += QLatin1String("\\n");
    else if (code == u'\t')
      out += QLatin1String("\\t");
    else if (code < 0x20 || code == 0x7F)
      out += QLatin1String("\\x") + QString::number(code, 16).rightJustified(2, u'0');
    else if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029)
      out += QLatin1String("\\u") + QString::number(code, 16).rightJustified(4, u'0');
    else
      out += c;
  }
  return out.toStdString();
}

void log_error(spdlog::logger &target, spdlog::level::level_enum level, const std::string &message,
               std::exception_ptr error) {
  std::string description;
  // Message and description are escaped separately and then joined by a real line break, which the
  // kOwnLineBreaks marker protects from payload_flag. "Save failed" with a runtime_error "disk
  // full" gives "Save failed" and, on the next line, "std::runtime_error: disk full". A null error
  // leaves the message alone.
  describe_into(error, description, 0, true);
  const std::string first = escape_controls(message);
  target.log(spdlog::source_loc{kOwnLineBreaks, 1, ""}, level,
             description.empty() ? first : first + "\n" + description);
}

}  // namespace logging
