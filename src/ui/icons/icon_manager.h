#pragma once
// One vocabulary of icon meanings: pages ask for a semantic key ("add", "print") and get the Font
// Awesome 5 Solid glyph for it, drawn at any size in the colour chosen for the surface it sits on.
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QSize>
#include <QString>
#include <optional>

class IconManager {
 public:
  // Semantic key -> glyph name. Keys that are absent fall back to FALLBACK_GLYPH.
  static const QHash<QString, QString> MAP;
  // Named icon sizes in pixels: "sidebar", "toolbar", "status", "hero".
  static const QHash<QString, QSize> SIZES;
  // Glyph name -> code point in the solid font, for every glyph MAP uses (and the fallback).
  static const QHash<QString, char32_t> CODE_POINTS;

  static inline const QString FALLBACK_GLYPH = QStringLiteral("circle");
  static inline const QString LIGHT_SURFACE_COLOR = QStringLiteral("#274060");
  static inline const QString DARK_SURFACE_COLOR = QStringLiteral("#e8eef8");

  // `theme` names the surface ("dark" for the sidebar's dark buttons), not the application theme.
  // `color` is a colour name or "#rrggbb"; the fixed colours of delete and the cloud states win over it.
  // Without either, the glyph takes the application theme's colour for ordinary surfaces
  // (themed_surface_color) each time it is drawn, so it follows a theme change.
  static QIcon get(const QString &key, const QString &theme = QStringLiteral("light"),
                   const std::optional<QString> &color = std::nullopt);
  // The glyph of `key` in exactly `color`, a fixed colour too: for a glyph on a fill of its own
  // fixed colour (delete on a red button), where that colour would vanish.
  static QIcon get_in(const QString &key, const QColor &color);

  // LIGHT_SURFACE_COLOR, or the dark theme's text colour while the application shows that theme.
  static QString themed_surface_color();
  static QString glyph_name(const QString &key);
  static QColor color_for(const QString &key, const QString &theme = QStringLiteral("light"),
                          const std::optional<QString> &color = std::nullopt);
  // The solid font, registered on first use (needs a QGuiApplication). Family "Font Awesome 5 Free",
  // weight Black, no font merging: a glyph the font lacks must not be drawn from another font.
  static QFont font(int pixel_size);
  // Registers the solid font now, on any thread, instead of when the first icon is drawn: registering
  // empties the calling thread's cache of loaded fonts.
  static void register_font();
  // The resource path of the font file.
  static QString font_path();
};
