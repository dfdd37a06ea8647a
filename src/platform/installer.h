#pragma once
// Starting a downloaded installer. The product's installer is a Windows program; this layer starts it
// detached and unattended there, and refuses with a sentence for the user everywhere else.
#include <QString>
#include <QStringList>

namespace platform {

// An unattended install: no questions, no message boxes, no restart of Windows.
QStringList installer_arguments();

struct InstallerStart {
  bool started = false;
  QString message;  // why it did not start (a sentence for the user); empty when started
};

// Starts `path` as a new process that does not wait for the caller and inherits none of its handles.
InstallerStart start_installer(const QString &path);

}  // namespace platform
