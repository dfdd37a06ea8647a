/*
 * Checks icons from the key down to the drawn pixels: the name tables against the compiled-in
 * font, the choice of glyph and colour, and the rendered result. The drawing tests render a QIcon
 * into an image and read its alpha and colour, so a correct table with a wrong painter still
 * fails. The application's tarvello_theme property is shared state that changes what is drawn.
 * Only the theme test sets it, and it removes it at the end because the other colour checks expect
 * it unset.
 */
#include "support/test_main.h"
#include "ui/icons/icon_manager.h"
#include "ui/themes/theme_tokens.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

namespace test_icon_manager {

using namespace Qt::StringLiterals;

namespace {

// The colour of the most opaque pixel of the icon drawn at `size` (the glyph's ink).
QColor ink_of(const QIcon &icon, int size) {
  // ARGB32 is not premultiplied, so the colour of a partly transparent pixel can be read as it is.
  const QImage img = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
  // Starts at alpha 0, so an icon that draws nothing returns a transparent colour and fails the
  // callers' comparisons. Smoothed edge pixels lose to the solid inside of the glyph.
  QColor best(Qt::transparent);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.alpha() > best.alpha()) best = c;
    }
  return best;
}

// Counts pixels with the least trace of ink, smoothed edges included; the comparison adds 0 or 1
// for each.
int ink_pixels(const QImage &img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 0;
  return n;
}

}  // namespace

class TestIconManager : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void every_key_has_its_glyph_in_the_font() {
    // Constructing the QFile only stores the path. Opening it has to wait until the font call
    // below has registered the resource.
    QFile file(IconManager::font_path());
    IconManager::font(10);  // registers the resource
    QVERIFY2(file.open(QIODevice::ReadOnly), "icon font not compiled into the resources");
    // The raw font examines the file itself, while the metrics below examine the family as
    // registered with Qt. A glyph must be found through both.
    const QRawFont raw(file.readAll(), 20);
    QVERIFY(raw.isValid());
    QCOMPARE(raw.familyName(), u"Font Awesome 5 Free"_s);
    const QFontMetrics metrics(IconManager::font(20));
    for (auto it = IconManager::MAP.constBegin(); it != IconManager::MAP.constEnd(); ++it) {
      const QString &key = it.key();
      QVERIFY2(IconManager::glyph_name(key) == it.value(), qPrintable(key));
      // A key mapped to the fallback would look the same as an unknown key, so a mapping mistake
      // would go unnoticed.
      QVERIFY2(it.value() != IconManager::FALLBACK_GLYPH,
               qPrintable(key + u" maps to the fallback circle"_s));
      // Checked before value(), which returns 0 for a missing name instead of failing.
      QVERIFY2(IconManager::CODE_POINTS.contains(it.value()),
               qPrintable(key + u": no code point for "_s + it.value()));
      const char32_t code = IconManager::CODE_POINTS.value(it.value());
      QVERIFY2(raw.supportsCharacter(code), qPrintable(key));
      QVERIFY2(metrics.inFontUcs4(code), qPrintable(key + u": not in the registered font family"_s));
    }
    // The loop rejects the fallback glyph as a mapping, so its presence in the font needs a check
    // of its own.
    QVERIFY(raw.supportsCharacter(IconManager::CODE_POINTS.value(IconManager::FALLBACK_GLYPH)));
  }

  void glyph_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("glyph");
    QTest::newRow("menu entry") << u"dashboard"_s << u"tachometer-alt"_s;
    QTest::newRow("shared glyph") << u"reset_password"_s << u"key"_s;
    QTest::newRow("last entry") << u"next"_s << u"chevron-right"_s;
    QTest::newRow("unknown key sales") << u"sales"_s << u"circle"_s;
    QTest::newRow("unknown key chart") << u"chart"_s << u"circle"_s;
    QTest::newRow("unknown key stock") << u"stock"_s << u"circle"_s;
    QTest::newRow("empty key") << QString() << u"circle"_s;
  }
  void glyph() {
    QFETCH(QString, key);
    QFETCH(QString, glyph);
    QCOMPARE(IconManager::glyph_name(key), glyph);
  }

  // The rows fix an order of precedence. Keys with a fixed colour, such as delete, ignore both the
  // theme and the given colour. Otherwise a readable given colour wins, and an unreadable one
  // counts as none. Last comes the theme, where only the exact text "dark" gives the pale colour:
  // "DARK" yields #274060.
  void colour_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("color");  // empty: none given
    QTest::addColumn<QString>("expected");
    QTest::newRow("refresh on dark") << u"refresh"_s << u"dark"_s << QString() << u"#e8eef8"_s;
    QTest::newRow("refresh on light") << u"refresh"_s << u"light"_s << QString() << u"#274060"_s;
    QTest::newRow("refresh on any other text") << u"refresh"_s << u"DARK"_s << QString() << u"#274060"_s;
    QTest::newRow("unknown key, default colour") << u"sales"_s << u"light"_s << QString() << u"#274060"_s;
    QTest::newRow("given colour name") << u"print"_s << u"light"_s << u"white"_s << u"#ffffff"_s;
    QTest::newRow("given hex beats dark") << u"print"_s << u"dark"_s << u"#123456"_s << u"#123456"_s;
    QTest::newRow("unreadable colour falls back")
        << u"print"_s << u"dark"_s << u"not-a-colour"_s << u"#e8eef8"_s;
    QTest::newRow("delete in white stays red") << u"delete"_s << u"light"_s << u"white"_s << u"#dc3545"_s;
    QTest::newRow("delete on dark stays red") << u"delete"_s << u"dark"_s << QString() << u"#dc3545"_s;
    QTest::newRow("cloud_connected in white is green")
        << u"cloud_connected"_s << u"light"_s << u"white"_s << u"#24a148"_s;
    QTest::newRow("cloud_disconnected red")
        << u"cloud_disconnected"_s << u"dark"_s << QString() << u"#dc3545"_s;
  }
  void colour() {
    QFETCH(QString, key);
    QFETCH(QString, theme);
    QFETCH(QString, color);
    QFETCH(QString, expected);
    // A null string stands for no colour given; an empty but non-null one would be passed on as a
    // colour.
    const std::optional<QString> given = color.isNull() ? std::nullopt : std::optional<QString>(color);
    QCOMPARE(IconManager::color_for(key, theme, given).name(), expected);
    // The drawn glyph carries that colour too.
    const QColor ink = ink_of(IconManager::get(key, theme, given), 48);
    // name() leaves out alpha, so a translucent pixel could pass the colour comparison alone.
    QCOMPARE(ink.alpha(), 255);
    QCOMPARE(ink.name(), expected);
  }

  // In the dark theme an icon of an ordinary surface is drawn in the theme's text colour, not navy on
  // navy, also one made before the theme changed; fixed, given and sidebar colours stay as they are.
  void follows_the_application_theme() {
    // Not drawn until the property is set, so the colour must be chosen when drawing and not when
    // the icon is made.
    const QIcon made_before = IconManager::get(u"refresh"_s);
    QCoreApplication::instance()->setProperty("tarvello_theme", u"DARK"_s);
    const QString text = QColor(DARK_TOKENS.text_primary).name();
    QCOMPARE(ink_of(IconManager::get(u"refresh"_s), 48).name(), text);
    QCOMPARE(ink_of(made_before, 48).name(), text);
    // Asking for "light" still follows the application theme, while "dark" two lines below keeps
    // its own pale colour. The property is written in upper case, unlike this argument.
    QCOMPARE(ink_of(IconManager::get(u"settings"_s, u"light"_s), 48).name(), text);
    QCOMPARE(ink_of(IconManager::get(u"delete"_s), 48).name(), u"#dc3545"_s);
    QCOMPARE(ink_of(IconManager::get(u"refresh"_s, u"dark"_s), 48).name(), u"#e8eef8"_s);
    QCOMPARE(ink_of(IconManager::get(u"print"_s, u"light"_s, u"#ffffff"_s), 48).name(), u"#ffffff"_s);
    QCoreApplication::instance()->setProperty("tarvello_theme", u"LIGHT"_s);
    // This icon was already drawn at 48 pixels in the dark theme, so a pixmap kept by size alone
    // would show the wrong colour here.
    QCOMPARE(ink_of(made_before, 48).name(), u"#274060"_s);
    // An invalid QVariant removes a dynamic property altogether.
    QCoreApplication::instance()->setProperty("tarvello_theme", QVariant());
  }

  // A disabled icon is drawn paler than the same icon enabled, whichever of the two was drawn first.
  void disabled_is_paler_in_either_order_data() {
    QTest::addColumn<bool>("disabled_first");
    QTest::newRow("enabled first") << false;
    QTest::newRow("disabled first") << true;
  }
  void disabled_is_paler_in_either_order() {
    QFETCH(bool, disabled_first);
    const QIcon icon = IconManager::get(u"checkout"_s);
    // Returns the strongest alpha in the icon at one fixed size. Both modes use that size, so a
    // pixmap cached without regard to the mode would give two equal values.
    const auto alpha = [&](QIcon::Mode mode) {
      const QImage img = icon.pixmap(QSize(40, 40), mode).toImage().convertToFormat(QImage::Format_ARGB32);
      int most = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) most = qMax(most, qAlpha(img.pixel(x, y)));
      return most;
    };
    const int first = alpha(disabled_first ? QIcon::Disabled : QIcon::Normal);
    const int second = alpha(disabled_first ? QIcon::Normal : QIcon::Disabled);
    // Puts the two results back under their modes, whichever was drawn first.
    const int disabled = disabled_first ? first : second, enabled = disabled_first ? second : first;
    QCOMPARE(enabled, 255);
    QVERIFY2(disabled < 128, qPrintable(QString::number(disabled)));
  }

  void draws_at_any_size_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("status") << IconManager::SIZES.value(u"status"_s).width();
    QTest::newRow("toolbar") << IconManager::SIZES.value(u"toolbar"_s).width();
    QTest::newRow("sidebar") << IconManager::SIZES.value(u"sidebar"_s).width();
    QTest::newRow("hero") << IconManager::SIZES.value(u"hero"_s).width();
    QTest::newRow("large") << 256;
  }
  void draws_at_any_size() {
    QFETCH(int, size);
    const QImage img = IconManager::get(u"print"_s).pixmap(QSize(size, size)).toImage();
    // An image is measured in device pixels, so this equality holds at a scale factor of 1.
    QCOMPARE(img.size(), QSize(size, size));
    // Ink covers a real part of the box: the glyph was drawn, and from the icon font.
    const int ink = ink_pixels(img);
    // At size 256 the ink must exceed 65536 / 8 = 8192 pixels. The upper bound below rejects a box
    // that is filled completely.
    QVERIFY2(ink > size * size / 8, qPrintable(QString::number(ink)));
    QVERIFY(ink < size * size);
  }
};

POS_TEST_GUI_MAIN(TestIconManager)
}  // namespace test_icon_manager
#include "test_icon_manager.moc"
