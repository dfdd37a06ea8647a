#include "platform_gui/printers.h"

#include <QPrinterInfo>

namespace platform {

QStringList printer_names() { return QPrinterInfo::availablePrinterNames(); }

QString default_printer_name() { return QPrinterInfo::defaultPrinterName(); }

}  // namespace platform
