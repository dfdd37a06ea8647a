#include "platform_gui/printers.h"

#include <QLibrary>
#include <QPrinterInfo>

namespace platform {

QStringList printer_names() { return QPrinterInfo::availablePrinterNames(); }

QString default_printer_name() { return QPrinterInfo::defaultPrinterName(); }

namespace {

// The few calls of the CUPS library that Qt's own print support has loaded already; asked at run time
// so that the program builds and runs where the library is missing.
struct Cups {
  struct Option {
    char *name;
    char *value;
  };
  struct Dest {
    char *name;
    char *instance;
    int is_default;
    int num_options;
    Option *options;
  };
  using GetNamedDest = Dest *(*)(void *http, const char *name, const char *instance);
  using GetOption = const char *(*)(const char *name, int num_options, Option *options);
  using FreeDests = void (*)(int num_dests, Dest *dests);
  using LastError = int (*)();

  GetNamedDest get_named_dest = nullptr;
  GetOption get_option = nullptr;
  FreeDests free_dests = nullptr;
  LastError last_error = nullptr;

  static const Cups &instance() {
    static const Cups cups = [] {
      Cups c;
      QLibrary library(QStringLiteral("cups"), 2);
      if (!library.load()) return c;
      c.get_named_dest = reinterpret_cast<GetNamedDest>(library.resolve("cupsGetNamedDest"));
      c.get_option = reinterpret_cast<GetOption>(library.resolve("cupsGetOption"));
      c.free_dests = reinterpret_cast<FreeDests>(library.resolve("cupsFreeDests"));
      c.last_error = reinterpret_cast<LastError>(library.resolve("cupsLastError"));
      return c;
    }();
    return cups;
  }
};

// IPP status codes from here on are refusals: client errors (0x0400...) and server errors (0x0500...,
// "not accepting jobs" among them), and the library's own failures above them.
constexpr int kFirstIppError = 0x0400;

}  // namespace

bool printer_accepts_jobs(const QString &name) {
  const Cups &cups = Cups::instance();
  if (!cups.get_named_dest || !cups.get_option || !cups.free_dests || name.isEmpty()) return true;
  const QByteArray queue = name.toLocal8Bit();
  Cups::Dest *dest = cups.get_named_dest(nullptr, queue.constData(), nullptr);
  if (!dest) return false;
  const char *accepting = cups.get_option("printer-is-accepting-jobs", dest->num_options, dest->options);
  const bool accepts = !accepting || QByteArray(accepting).compare("false", Qt::CaseInsensitive) != 0;
  cups.free_dests(1, dest);
  return accepts;
}

bool last_job_accepted() {
  const Cups &cups = Cups::instance();
  if (!cups.last_error) return true;
  return cups.last_error() < kFirstIppError;
}

}  // namespace platform
