/*
 * Checks that filled buttons get a light glyph while outlined buttons and foreign icons stay as
 * they were. Each test builds a button, directly or through a shared builder, then measures its
 * drawn icon with glyph_ink, which counts inked and dark pixels. The icon's key and the button's
 * object name show which glyph and style were applied.
 */
#include "support/test_main.h"
#include "ui/dialogs/purchasing_print_preview.h"
#include "ui/glyph_ink.h"
#include "ui/icons/icon_manager.h"
#include "ui/pages/sales/sales_screens.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/form_fields.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <memory>

namespace test_filled_buttons {

using namespace Qt::StringLiterals;

namespace {}  // namespace

class TestFilledButtons : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void filled_buttons_draw_a_light_glyph_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("object_name");
    QTest::newRow("save on primary") << u"save"_s << u"primary"_s;
    QTest::newRow("checkout on primary") << u"checkout"_s << u"primary"_s;
    QTest::newRow("counter on primary") << u"session_open"_s << u"primary"_s;
    QTest::newRow("add on the product form's primary") << u"add"_s << u"primaryButton"_s;
    QTest::newRow("exit on danger") << u"exit"_s << u"danger"_s;
    // The key must survive the recolouring even here: glyph_key_of still has to return "sales",
    // not the name of a fallback.
    QTest::newRow("key without a glyph of its own") << u"sales"_s << u"primary"_s;
  }

  void filled_buttons_draw_a_light_glyph() {
    QFETCH(QString, key);
    QFETCH(QString, object_name);
    QPushButton button(IconManager::get(key), u"Caption"_s);
    QVERIFY(glyph_ink(button).dark > 0);  // the default glyph is dark: the fault this mends
    make_filled_button(&button, object_name);
    QCOMPARE(button.objectName(), object_name);
    QCOMPARE(glyph_key_of(button.icon()), key);
    const GlyphInk ink = glyph_ink(button);
    // Without this check a blank icon would pass, since it has no dark pixels either.
    QVERIFY(ink.inked > 0);
    QCOMPARE(ink.dark, 0);
  }

  // Icons that are not glyphs of the icon manager, and buttons without any, are left as they are.
  void other_icons_are_kept() {
    QPixmap square(16, 16);
    square.fill(Qt::black);
    QPushButton with_picture(QIcon(square), u"Picture"_s);
    // The cache key changes when an icon is replaced, so an equal key afterwards proves that the
    // picture was not redrawn.
    const qint64 picture = with_picture.icon().cacheKey();
    make_filled_button(&with_picture);
    QCOMPARE(with_picture.objectName(), u"primary"_s);
    QCOMPARE(with_picture.icon().cacheKey(), picture);
    QVERIFY(glyph_key_of(QIcon(square)).isEmpty());

    QPushButton plain(u"Keep FBR Disabled"_s);
    make_filled_button(&plain);
    QVERIFY(plain.icon().isNull());
  }

  // The shared button builders of the list screens, checkout and purchasing use the same road.
  void shared_builders_draw_light_glyphs_on_primary_only() {
    const std::unique_ptr<QPushButton> buttons[] = {
        std::unique_ptr<QPushButton>(sales::button(u"Complete Sale (F10)"_s, u"checkout"_s, {}, true)),
        std::unique_ptr<QPushButton>(::action_button(u"Print"_s, u"print"_s, {}, true, nullptr)),
    };
    // The caption is the failure message because both buttons run through the same lines and could
    // not be told apart otherwise.
    for (const auto &button : buttons) {
      QCOMPARE(button->objectName(), u"primary"_s);
      QVERIFY2(glyph_ink(*button).inked > 0, qPrintable(button->text()));
      QVERIFY2(glyph_ink(*button).dark == 0, qPrintable(button->text()));
    }
    // With the last argument left out the builder makes an outlined button: no object name, and
    // the glyph stays dark.
    const std::unique_ptr<QPushButton> outline(sales::button(u"Refresh"_s, u"refresh"_s));
    QVERIFY(outline->objectName().isEmpty());
    QVERIFY(glyph_ink(*outline).dark > 0);
  }
};

POS_TEST_WIDGETS_MAIN(TestFilledButtons)
}  // namespace test_filled_buttons
#include "test_filled_buttons.moc"
