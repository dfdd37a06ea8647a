#pragma once
// The workstation's printers as the system's print service lists them (Windows spooler, CUPS here).
#include <QString>
#include <QStringList>

namespace platform {

// Names of the installed printers.
QStringList printer_names();
// The system default printer's name, or empty when there is none.
QString default_printer_name();

}  // namespace platform
