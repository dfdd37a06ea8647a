#pragma once
// The ink of a button's glyph: a filled button needs a light glyph, or its icon vanishes into it.
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QSize>

struct GlyphInk {
  int inked = 0;  // opaque pixels
  int dark = 0;   // of those, the dark ones
};

// Counts the opaque pixels of the button's glyph at 32 x 32 and how many of them are dark.
inline GlyphInk glyph_ink(const QAbstractButton &button) {
  const QImage glyph = button.icon().pixmap(QSize(32, 32)).toImage();
  GlyphInk ink;
  for (int y = 0; y < glyph.height(); ++y)
    for (int x = 0; x < glyph.width(); ++x) {
      const QColor c = glyph.pixelColor(x, y);
      if (c.alpha() < 200) continue;
      ++ink.inked;
      if (c.lightness() < 200) ++ink.dark;
    }
  return ink;
}
