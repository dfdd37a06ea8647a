#pragma once
// The workstation's printers as the system's print service lists them (Windows spooler, CUPS here).
#include <QString>
#include <QStringList>

namespace platform {

// Names of the installed printers.
QStringList printer_names();
// The system default printer's name, or empty when there is none.
QString default_printer_name();

// Whether the print service takes jobs for the printer now: a queue set to reject them does not. True
// where the service cannot be asked.
bool printer_accepts_jobs(const QString &name);

// Whether the print service accepted the last job this thread handed it (a painter ended on a
// printer): false when the scheduler refused it. Asked right after the job, on the same thread. True
// where the service cannot be asked.
bool last_job_accepted();

}  // namespace platform
