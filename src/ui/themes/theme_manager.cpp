/*
 * Turns a preference text into LIGHT, DARK or SYSTEM, resolves SYSTEM to one of the two token
 * sets, and puts the matching style sheet on the application. Everything meets in apply(): it
 * replaces preference_, installs the palette-sharing style, resolves the mode, restyles, stores
 * and signals, in that order. The const lookups leave preference_ alone and can answer for another
 * preference.
 */
#include "ui/themes/theme_manager.h"

#include "ui/themes/palette_sharing_style.h"
#include "ui/themes/theme_settings.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// The name of the style that draws: a style sheet's style has none, the style under it has.
QString drawing_style_key(const QStyle *style) {
  if (!style->name().isEmpty()) return style->name();
  for (const QStyle *inner : style->findChildren<QStyle *>())
    if (!inner->name().isEmpty()) return inner->name();
  return QString();
}

// Puts the palette-sharing style under the style sheet, once per application.
void install_palette_sharing(QApplication *app) {
  QStyle *style = QApplication::style();
  // A hit in either place ends the call, so repeated applies, also from a second manager, do not
  // wrap the style again.
  if (qobject_cast<PaletteSharingStyle *>(style) || style->findChild<PaletteSharingStyle *>()) return;
  app->setStyle(new PaletteSharingStyle(drawing_style_key(style)));
}

}  // namespace

ThemeManager::ThemeManager(QApplication *app, QObject *parent)
    : QObject(parent),
      app_(app ? app : qobject_cast<QApplication *>(QCoreApplication::instance())),
      preference_(normalized(theme_settings::stored_preference())) {}

QString ThemeManager::normalized(const QString &preference) {
  const QString upper = preference.trimmed().toUpper();
  return MODES.contains(upper) ? upper : u"SYSTEM"_s;
}

QString ThemeManager::resolved_mode(const std::optional<QString> &preference) const {
  const QString pref = normalized(preference.value_or(preference_));
  if (pref != u"SYSTEM"_s) return pref;
  // Qt 6.4 offers no colour-scheme hint; the palette's window colour stands for the system's choice.
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  return is_dark_window_lightness(window.lightness()) ? u"DARK"_s : u"LIGHT"_s;
}

ThemeTokens ThemeManager::tokens(const std::optional<QString> &preference) const {
  return resolved_mode(preference) == u"DARK"_s ? DARK_TOKENS : LIGHT_TOKENS;
}

QString ThemeManager::apply(const std::optional<QString> &preference, bool persist) {
  preference_ = normalized(preference.value_or(preference_));
  if (app_) install_palette_sharing(app_);
  const QString mode = resolved_mode();
  if (app_) {
    // Marked before the restyle, so code that reacts to the new sheet already reads the new mode.
    app_->setProperty("tarvello_theme", mode);
    const ThemeTokens &set = mode == u"DARK"_s ? DARK_TOKENS : LIGHT_TOKENS;
    app_->setStyleSheet(stylesheet(set));
  }
  // If this throws, changed() is not emitted, though preference_ and the sheet are already new.
  if (persist) theme_settings::store_preference(preference_);
  Q_EMIT changed(preference_);
  return preference_;
}

QString ThemeManager::cycle() {
  // preference_ is kept normalized, so it is found: SYSTEM at 2 gives (2 + 1) % 3 = 0, LIGHT.
  const auto at = MODES.indexOf(preference_);
  return apply(MODES.at((at + 1) % MODES.size()), true);
}
