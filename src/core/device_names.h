#pragma once
// Windows reserves some file names, with any extension, for devices: a file "CON.pdf" or "COM¹.exe"
// opens the console or a port instead.
#include <QString>

// True for CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (also with the superscript digits
// ¹ ² ³), in any case, alone or followed by an extension.
bool is_windows_device_name(const QString &file_name);
