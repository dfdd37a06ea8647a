#include "support/test_main.h"
#include "ui/themes/palette_sharing_style.h"
#include "ui/themes/theme_manager.h"
#include "ui/themes/theme_tokens.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

#include <functional>
#include <memory>

namespace test_palette_sharing_style {

using namespace Qt::StringLiterals;

namespace {

// Fusion, noting the identity of every palette it is handed to draw with: what its pixmap cache keys
// carry.
class RecordingStyle : public QProxyStyle {
 public:
  RecordingStyle() : QProxyStyle(QStyleFactory::create(u"fusion"_s)) {}
  void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
    if (option) keys.insert(option->palette.cacheKey());
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                          const QWidget *widget) const override {
    if (option) keys.insert(option->palette.cacheKey());
    QProxyStyle::drawComplexControl(control, option, painter, widget);
  }
  mutable QSet<qint64> keys;
};

// The palette identities one paint of `widget` hands the drawing style.
QSet<qint64> keys_of_one_paint(QWidget *widget, RecordingStyle *recorder) {
  recorder->keys.clear();
  QPixmap target(widget->size());
  widget->render(&target);
  return recorder->keys;
}

using WidgetMaker = std::function<QWidget *()>;

}  // namespace

class TestPaletteSharingStyle : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() {
    qApp->setStyleSheet(QString());
    QApplication::setStyle(QStyleFactory::create(u"fusion"_s));
  }

  // Under the application's style sheet a repaint hands the style a freshly changed palette; with the
  // sharing style in between, the second paint draws with the palettes of the first, so the cached
  // pixmaps are found again instead of piling up under new keys.
  void repaints_draw_with_the_palettes_of_the_first_paint_data() {
    QTest::addColumn<WidgetMaker>("make");
    QTest::addColumn<bool>("sharing");
    QTest::addColumn<bool>("fresh_on_repaint");
    const WidgetMaker tool = [] {
      auto *button = new QToolButton;
      button->setText(u"…"_s);
      return button;
    };
    const WidgetMaker combo = [] {
      auto *box = new QComboBox;
      box->addItems({u"One"_s, u"Two"_s});
      return box;
    };
    const WidgetMaker date = [] { return new QDateEdit; };
    QTest::newRow("tool button") << tool << true << false;
    QTest::newRow("combo box") << combo << true << false;
    QTest::newRow("date field") << date << true << false;
    // The fixture shows the fault: without sharing, each repaint hands the style new palettes.
    QTest::newRow("tool button without sharing") << tool << false << true;
  }
  void repaints_draw_with_the_palettes_of_the_first_paint() {
    QFETCH(WidgetMaker, make);
    QFETCH(bool, sharing);
    QFETCH(bool, fresh_on_repaint);
    auto *recorder = new RecordingStyle;
    if (sharing)
      QApplication::setStyle(new PaletteSharingStyle(recorder));
    else
      QApplication::setStyle(recorder);
    qApp->setStyleSheet(stylesheet(LIGHT_TOKENS));
    std::unique_ptr<QWidget> widget(make());
    widget->resize(widget->sizeHint().expandedTo(QSize(120, 32)));
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));

    const QSet<qint64> first = keys_of_one_paint(widget.get(), recorder);
    QVERIFY(!first.isEmpty());
    for (int repaint = 0; repaint < 3; ++repaint) {
      const QSet<qint64> again = keys_of_one_paint(widget.get(), recorder);
      QVERIFY(!again.isEmpty());
      QCOMPARE(!first.contains(again), fresh_on_repaint);
    }
  }

  // One palette per set of colours: equal colours share one identity and keep the asker's colour
  // group; other colours are never swapped for them.
  void shares_equal_colours_and_keeps_others_apart() {
    PaletteSharingStyle style(u"fusion"_s);
    // As a style sheet does at each paint: the widget's palette copied and given the sheet's colours.
    const QPalette widget_palette(QColor(u"#F8FAFC"_s));
    QPalette light = widget_palette;
    light.setColor(QPalette::Window, QColor(u"#F4F7FA"_s));
    QPalette same = widget_palette;
    same.setColor(QPalette::Window, QColor(u"#F4F7FA"_s));
    QVERIFY(same.cacheKey() != light.cacheKey());
    QCOMPARE(same, light);
    same.setCurrentColorGroup(QPalette::Disabled);

    const QPalette first = style.shared(light);
    const QPalette second = style.shared(same);
    QCOMPARE(second.cacheKey(), first.cacheKey());
    QCOMPARE(second.currentColorGroup(), QPalette::Disabled);

    QPalette red = light;
    red.setColor(QPalette::Active, QPalette::ButtonText, Qt::red);
    const QPalette other = style.shared(red);
    QVERIFY(other.cacheKey() != first.cacheKey());
    QCOMPARE(other.color(QPalette::Active, QPalette::ButtonText), QColor(Qt::red));
    QCOMPARE(style.shared(light).color(QPalette::Active, QPalette::ButtonText),
             light.color(QPalette::Active, QPalette::ButtonText));
    QCOMPARE(style.kept(), 2);
  }

  // However many colour sets pass, the style keeps at most MAX_KEPT of them.
  void keeps_a_bounded_number_of_palettes() {
    PaletteSharingStyle style(u"fusion"_s);
    for (int i = 0; i < PaletteSharingStyle::MAX_KEPT * 3; ++i) {
      style.shared(QPalette(QColor::fromRgb(static_cast<QRgb>(0xff000000u | static_cast<unsigned>(i)))));
      QVERIFY(style.kept() <= PaletteSharingStyle::MAX_KEPT);
    }
  }

  // The theme puts the sharing style in once, over the style that drew before, however often it is
  // applied.
  void theme_installs_the_sharing_style_once() {
    const QString drawing = QApplication::style()->name();
    QVERIFY(!drawing.isEmpty());
    ThemeManager manager(qApp);
    for (const QString &mode : {u"LIGHT"_s, u"DARK"_s, u"LIGHT"_s}) {
      manager.apply(mode, false);
      QStyle *style = QApplication::style();
      QList<PaletteSharingStyle *> sharing = style->findChildren<PaletteSharingStyle *>();
      if (auto *self = qobject_cast<PaletteSharingStyle *>(style)) sharing << self;
      QCOMPARE(sharing.size(), 1);
      QCOMPARE(sharing.front()->baseStyle()->name(), drawing);
    }
  }
};

POS_TEST_WIDGETS_MAIN(TestPaletteSharingStyle)
}  // namespace test_palette_sharing_style
#include "test_palette_sharing_style.moc"
