// The counter's screens at the window sizes a shop has: the checkout and the restaurant bill show every
// figure and field whole, none drawn over another, in focus mode and beside the shell's menu.
#include "layout_checks.h"
#include "pos_checkout_support.h"
#include "support/test_main.h"
#include "ui/pages/restaurant/restaurant_pos_page.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace test_counter_layouts {

using namespace Qt::StringLiterals;

namespace {

// The room the shell leaves a workspace page at each window size: in focus mode the whole width under
// its 50-pixel bar; otherwise beside the 226-pixel menu, under the header and above the status line.
void sizes() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("1024x768 focus") << QSize(1024, 710);
  QTest::newRow("1280x760 focus") << QSize(1280, 702);
  QTest::newRow("1920x1080 focus") << QSize(1920, 1022);
  QTest::newRow("1024x768 beside the menu") << QSize(798, 620);
  QTest::newRow("1280x760 beside the menu") << QSize(1054, 612);
}

QString findings(const QStringList &list) { return list.join(u"; "_s); }

// A window of the given size that cannot grow, as the shell's on a screen of that size: the page
// inside gets that room whatever it would like, so what does not fit is cut, as a user sees it.
struct Window {
  explicit Window(const QSize &size) { host.setFixedSize(size); }
  template <class Page>
  Page *hold(Page *page) {
    page->setGeometry(QRect(QPoint(0, 0), host.size()));
    host.show();
    return page;
  }
  QWidget host;
};

}  // namespace

class TestCounterLayouts : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { bench_ = std::make_unique<CheckoutBench>(); }
  void cleanupTestCase() { bench_.reset(); }
  void cleanup() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }

  void checkout_shows_every_figure_whole_data() { sizes(); }
  void checkout_shows_every_figure_whole() {
    QFETCH(QSize, size);
    Window window(size);
    ScriptedCheckout &pos =
        *window.hold(new ScriptedCheckout(bench_->service.get(), bench_->lov.get(), &window.host));
    pos.set_focus_mode(QString::fromLatin1(QTest::currentDataTag()).endsWith(u"focus"_s));
    QVERIFY(QTest::qWaitForWindowExposed(&window.host));
    // A sale whose figures are as long as a shop's get: millions with their cents.
    QVERIFY(pos.add_cart_item(
        cart_item(u"P-1"_s, u"Catering platter for a wedding of three hundred"_s, u"999999.99"_s)));
    QVERIFY(pos.add_cart_item(cart_item(u"P-2"_s, u"Sweet Lassi"_s, u"1450.50"_s)));
    pos.tendered->setValue(2100000);
    QCoreApplication::processEvents();
    QTRY_VERIFY2(layout_checks::clipped_texts(&window.host).isEmpty(),
                 qPrintable(findings(layout_checks::clipped_texts(&window.host))));
    QVERIFY2(layout_checks::overlaps(&window.host).isEmpty(),
             qPrintable(findings(layout_checks::overlaps(&window.host))));
    QCOMPARE(pos.summary_labels[u"Net Payable"_s]->text(), u"1,001,450.49"_s);
    // In focus mode the three panels fit side by side: nothing to scroll to reach the total.
    if (QString::fromLatin1(QTest::currentDataTag()).endsWith(u"focus"_s))
      QVERIFY(!pos.workspace_scroll->horizontalScrollBar()->isVisible());
  }

  void restaurant_bill_shows_every_field_whole_data() { sizes(); }
  void restaurant_bill_shows_every_field_whole() {
    QFETCH(QSize, size);
    for (const auto &[type, fixed] : {std::pair{"DINE_IN", false}, {"DELIVERY", false}, {"DELIVERY", true}}) {
      Window window(size);
      RestaurantPosPage &page = *window.hold(new RestaurantPosPage(bench_->client.get(), &window.host));
      page.set_focus_mode(QString::fromLatin1(QTest::currentDataTag()).endsWith(u"focus"_s));
      for (QAbstractButton *button : page.order_types->buttons())
        if (button->property("orderType").toString() == QString::fromLatin1(type)) button->click();
      // The note under a delivery charge taken from a stored order.
      page.charge_note->setVisible(fixed);
      QVERIFY(QTest::qWaitForWindowExposed(&window.host));
      QCoreApplication::processEvents();
      const QString where =
          u"%1 %2: "_s.arg(QString::fromLatin1(type), fixed ? u"charge fixed"_s : QString());
      QTRY_VERIFY2(layout_checks::clipped_texts(&window.host).isEmpty(),
                   qPrintable(where + findings(layout_checks::clipped_texts(&window.host))));
      QVERIFY2(layout_checks::overlaps(&window.host).isEmpty(),
               qPrintable(where + findings(layout_checks::overlaps(&window.host))));
    }
  }

 private:
  std::unique_ptr<CheckoutBench> bench_;
};

POS_TEST_WIDGETS_MAIN(TestCounterLayouts)
}  // namespace test_counter_layouts
#include "test_counter_layouts.moc"
