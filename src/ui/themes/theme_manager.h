#pragma once
// Holds the user's theme preference (LIGHT, DARK or SYSTEM), applies the matching style sheet to the
// application, marks the application with the resolved mode in its "tarvello_theme" property and
// stores the preference in the workstation settings. Each owner (window, shell) has its own manager;
// all of them act on the one application and the one settings file. UI thread only.
#include "ui/themes/theme_tokens.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QApplication;

class ThemeManager : public QObject {
  Q_OBJECT
 public:
  static inline const QStringList MODES = {QStringLiteral("LIGHT"), QStringLiteral("DARK"),
                                           QStringLiteral("SYSTEM")};

  // Reads the stored preference (case ignored; anything else counts as SYSTEM). Applies nothing.
  explicit ThemeManager(QApplication *app = nullptr, QObject *parent = nullptr);

  QString preference() const { return preference_; }
  // The preference itself unless it is SYSTEM; SYSTEM follows the palette's window lightness.
  QString resolved_mode(const std::optional<QString> &preference = std::nullopt) const;
  ThemeTokens tokens(const std::optional<QString> &preference = std::nullopt) const;

  // Applies the preference (the current one when none is given) and, when persisting, stores it with
  // every other stored setting unchanged. Returns the preference applied. Saving can throw
  // (std::runtime_error with the platform's message) after the theme itself has been applied.
  QString apply(const std::optional<QString> &preference = std::nullopt, bool persist = true);
  // The mode after the current one (LIGHT -> DARK -> SYSTEM -> LIGHT), applied and stored.
  QString cycle();

  // A text that is not one of MODES (case ignored) reads as SYSTEM.
  static QString normalized(const QString &preference);

 Q_SIGNALS:
  void changed(const QString &preference);

 private:
  QApplication *app_;
  QString preference_;
};
