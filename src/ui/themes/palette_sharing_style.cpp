/*
 * Wraps another style and swaps the palette in a drawing option for an equal one seen before, so
 * that equal colours reach the base style as one shared QPalette with one cacheKey(). Each draw
 * method passes its option to draw_with_shared_palette(), which finds the option's exact type,
 * copies it, takes the palette from shared() and calls the base style with the copy. Options of
 * other types are drawn as they came.
 */
#include "ui/themes/palette_sharing_style.h"

#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Equal palettes give equal hashes, but the reverse does not hold: gradients and textures are left
// out and colours are cut to 8 bits a channel. That is why shared() still compares.
size_t colours_hash(const QPalette &palette) {
  size_t seed = 0;
  for (int group = 0; group < QPalette::NColorGroups; ++group) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const QBrush &brush =
          palette.brush(static_cast<QPalette::ColorGroup>(group), static_cast<QPalette::ColorRole>(role));
      seed = qHashMulti(seed, int(brush.style()), brush.color().rgba64().toArgb32());
    }
  }
  return seed;
}

// Draws a copy of `option` carrying the shared palette when the option is exactly an `Option` (its
// type and version: a copy of a longer option would lose its extra members); false otherwise.
template <class Option, class Base, class Draw>
bool draw_shared(const PaletteSharingStyle &style, const Base *option, Draw draw) {
  if (option->type != Option::Type || option->version != Option::Version) return false;
  Option copy(*static_cast<const Option *>(option));
  copy.palette = style.shared(copy.palette);
  draw(static_cast<const Base *>(&copy));
  return true;
}

template <class Draw>
void draw_with_shared_palette(const PaletteSharingStyle &style, const QStyleOptionComplex *option,
                              Draw draw) {
  // At most one type can match, and the match has already drawn by the time the chain stops.
  if (draw_shared<QStyleOptionToolButton>(style, option, draw) ||
      draw_shared<QStyleOptionComboBox>(style, option, draw) ||
      draw_shared<QStyleOptionSpinBox>(style, option, draw) ||
      draw_shared<QStyleOptionSlider>(style, option, draw) ||
      draw_shared<QStyleOptionTitleBar>(style, option, draw) ||
      draw_shared<QStyleOptionGroupBox>(style, option, draw) ||
      draw_shared<QStyleOptionSizeGrip>(style, option, draw))
    return;
  draw(option);
}

template <class Draw>
void draw_with_shared_palette(const PaletteSharingStyle &style, const QStyleOption *option, Draw draw) {
  if (!option) {
    draw(option);
    return;
  }
  // A complex option can arrive through the plain overload. The cast selects the other overload,
  // and the lambda adapts draw to its pointer type.
  if (option->type >= QStyleOption::SO_Complex && option->type < QStyleOption::SO_ComplexCustomBase) {
    draw_with_shared_palette(style, static_cast<const QStyleOptionComplex *>(option),
                             [&draw](const QStyleOptionComplex *complex) { draw(complex); });
    return;
  }
  // The options of what the style draws from its pixmap cache; item view cells and menu items are
  // drawn uncached and too often to copy.
  if (draw_shared<QStyleOption>(style, option, draw) ||
      draw_shared<QStyleOptionButton>(style, option, draw) ||
      draw_shared<QStyleOptionFrame>(style, option, draw) ||
      draw_shared<QStyleOptionFocusRect>(style, option, draw) ||
      draw_shared<QStyleOptionTab>(style, option, draw) ||
      draw_shared<QStyleOptionHeader>(style, option, draw) ||
      draw_shared<QStyleOptionProgressBar>(style, option, draw) ||
      draw_shared<QStyleOptionTabWidgetFrame>(style, option, draw))
    return;
  draw(option);
}

}  // namespace

PaletteSharingStyle::PaletteSharingStyle(const QString &key) : QProxyStyle(key) {}

// QProxyStyle takes ownership of the base style.
PaletteSharingStyle::PaletteSharingStyle(QStyle *base) : QProxyStyle(base) {}

// Returns a palette equal to the argument that shares its data with the kept one.
QPalette PaletteSharingStyle::shared(const QPalette &palette) const {
  const size_t hash = colours_hash(palette);
  QList<QPalette> &same_hash = palettes_[hash];
  for (const QPalette &kept : same_hash) {
    if (kept == palette) {
      QPalette copy = kept;
      // Comparing palettes ignores the current colour group, so the caller's group is put back.
      // Setting it on the copy leaves the shared colours, and so the cache key, untouched.
      copy.setCurrentColorGroup(palette.currentColorGroup());
      return copy;
    }
  }
  // At the limit everything is dropped at once, and the palettes still in use are gathered again
  // as they are drawn.
  if (kept_ >= MAX_KEPT) {
    palettes_.clear();
    kept_ = 0;
  }
  // Looked up again because clear() may just have destroyed the list that same_hash refers to.
  palettes_[hash].append(palette);
  ++kept_;
  return palette;
}

void PaletteSharingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                        QPainter *painter, const QWidget *widget) const {
  // The qualified call goes to the base class; an unqualified one would come back here without
  // end.
  draw_with_shared_palette(*this, option, [&](const QStyleOption *shared_option) {
    QProxyStyle::drawPrimitive(element, shared_option, painter, widget);
  });
}

void PaletteSharingStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                      const QWidget *widget) const {
  draw_with_shared_palette(*this, option, [&](const QStyleOption *shared_option) {
    QProxyStyle::drawControl(element, shared_option, painter, widget);
  });
}

void PaletteSharingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                             QPainter *painter, const QWidget *widget) const {
  // Handled here because the complex overload reads option->type without a null check.
  if (!option) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  draw_with_shared_palette(*this, option, [&](const QStyleOptionComplex *shared_option) {
    QProxyStyle::drawComplexControl(control, shared_option, painter, widget);
  });
}
