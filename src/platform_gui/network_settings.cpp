/*
 * Picks a network settings program that suits the running desktop and starts it detached; on
 * Windows it opens a settings address instead. The choice is separate from the start, so it can be
 * examined without launching anything.
 */
#include "platform_gui/network_settings.h"

#include <QDesktopServices>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace platform_gui {

QStringList network_settings_command(const QString &current_desktop) {
  // The variable may hold several names: "ubuntu:GNOME" becomes "ubuntu" and "gnome", and only the
  // second adds a candidate.
  const QStringList desktops = current_desktop.toLower().split(u':', Qt::SkipEmptyParts);
  QList<QStringList> candidates;
  for (const QString &d : desktops) {
    if (d == u"gnome"_s || d == u"unity"_s || d == u"budgie"_s || d == u"pantheon"_s)
      candidates << QStringList{u"gnome-control-center"_s, u"network"_s};
    if (d == u"kde"_s) {
      candidates << QStringList{u"systemsettings"_s, u"kcm_networkmanagement"_s};
      candidates << QStringList{u"systemsettings5"_s, u"kcm_networkmanagement"_s};
    }
  }
  // Added last and for any desktop, so it is used only when no desktop-specific program is
  // installed.
  candidates << QStringList{u"nm-connection-editor"_s};
  for (const QStringList &c : candidates) {
    const QString program = QStandardPaths::findExecutable(c.first());
    // The bare name is replaced by the full path that was found; the remaining arguments are kept.
    if (!program.isEmpty()) return QStringList{program} + c.mid(1);
  }
  return {};
}

bool open_network_settings() {
#ifdef Q_OS_WIN
  return QDesktopServices::openUrl(QUrl(u"ms-settings:network-status"_s));
#else
  const QStringList command =
      network_settings_command(QProcessEnvironment::systemEnvironment().value(u"XDG_CURRENT_DESKTOP"_s));
  if (command.isEmpty()) return false;
  return QProcess::startDetached(command.first(), command.mid(1));
#endif
}

}  // namespace platform_gui
