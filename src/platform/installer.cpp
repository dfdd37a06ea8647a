/*
 * Starts the installer as a detached process on Windows and reports the outcome as a flag with a
 * sentence; elsewhere it refuses without looking at the path.
 */
#include "platform/installer.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <QDir>
#endif

namespace platform {

QStringList installer_arguments() {
  return {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART")};
}

InstallerStart start_installer(const QString &path) {
#ifdef Q_OS_WIN
  QProcess process;
  process.setProgram(QDir::toNativeSeparators(path));
  process.setArguments(installer_arguments());
  // The installer replaces this program's files: it must not hold on to our handles.
  process.setCreateProcessArgumentsModifier(
      [](QProcess::CreateProcessArguments *args) { args->inheritHandles = FALSE; });
  qint64 pid = 0;
  // Success means only that the process was created; how the installation ends is not known here.
  if (!process.startDetached(&pid)) {
    const QString reason = process.errorString();
    // The fallback sentence keeps a failure from arriving with an empty message.
    return {false, reason.isEmpty() ? QStringLiteral("The installer could not be started.") : reason};
  }
  return {true, {}};
#else
  Q_UNUSED(path);
  return {false, QStringLiteral("The installer is a Windows program and cannot be started on this system.")};
#endif
}

}  // namespace platform
