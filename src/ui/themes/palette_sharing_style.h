#pragma once
// The application's style: the platform's own, handed one palette object per set of colours.
//
// Under a style sheet every paint gives the style a freshly changed copy of the widget's palette (the
// sheet's colours set on it). The style's pixmap cache keys carry the palette's identity
// (QPalette::cacheKey), not its colours, so each repaint of a tool button, a combo box or a date
// field added cache entries under new keys; Qt 6.4 keeps the key text of every entry the cache later
// evicts, so memory grew with every repaint. Given an equal palette it has seen before, the style
// gets that same palette object again, the keys repeat and the cached pixmaps are found.
#include <QHash>
#include <QList>
#include <QPalette>
#include <QProxyStyle>

class PaletteSharingStyle : public QProxyStyle {
  Q_OBJECT
 public:
  // Distinct palettes kept; past this the kept ones are dropped and gathered again.
  static constexpr qsizetype MAX_KEPT = 256;

  // Wraps the style of `key` (the platform's default when empty or unknown).
  explicit PaletteSharingStyle(const QString &key = QString());
  // Wraps `base` and owns it.
  explicit PaletteSharingStyle(QStyle *base);

  void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                          const QWidget *widget = nullptr) const override;

  // The kept palette with the colours of `palette`, in its colour group; `palette` itself is kept
  // when none equals it yet.
  QPalette shared(const QPalette &palette) const;
  qsizetype kept() const { return kept_; }

 private:
  mutable QHash<size_t, QList<QPalette>> palettes_;
  mutable qsizetype kept_ = 0;
};
