// The workspaces' count tiles and the home dashboard's cards in the room the shell leaves a page at the
// window sizes a shop has: every caption reads whole, on two lines where one is short of room, and no
// figure is cut, drawn over another or pushed out of sight, with the server's figures and with
// "Unavailable".
#include "layout_checks.h"
#include "services/cash_management_service.h"
#include "services/catalog_service.h"
#include "services/purchasing_service.h"
#include "services/sales_pos_service.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/pages/cash/cash_management_page.h"
#include "ui/pages/catalog/catalog_inventory_page.h"
#include "ui/pages/dashboard/dashboard_page.h"
#include "ui/pages/purchasing/purchasing_page.h"
#include "ui/pages/sales/sales_dashboard.h"
#include "ui/themes/theme_manager.h"
#include "ui/widgets/eliding_text.h"

#include <QApplication>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <memory>

namespace test_dashboard_tiles {

using namespace Qt::StringLiterals;

namespace {

QString findings(const QStringList &list) { return list.join(u"; "_s); }

// Beside the shell's 226-pixel menu, under its header and above its status line.
const QList<std::pair<const char *, QSize>> kRooms = {
    {"1024x768", QSize(798, 620)}, {"1280x760", QSize(1054, 612)}, {"1920x1080", QSize(1694, 932)}};

// The captions of the tiles that do not read whole, with what they show.
QStringList cut_captions(const QWidget *page) {
  QStringList found;
  for (const QFrame *card : page->findChildren<QFrame *>(u"card"_s))
    for (const ElidingLabel *caption : card->findChildren<ElidingLabel *>())
      if (caption->elided())
        found << u"\"%1\" reads \"%2\" in %3 px"_s.arg(caption->text(), caption->shown_text())
                     .arg(caption->width());
  return found;
}

}  // namespace

class TestDashboardTiles : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<PurchasingService> purchasing_;
  std::unique_ptr<CashManagementService> cash_;
  std::unique_ptr<SalesPosService> sales_;
  std::unique_ptr<CatalogService> catalog_;
  std::unique_ptr<ThemeManager> themes_;

  struct Dashboard {
    std::unique_ptr<QWidget> page;
    std::function<void()> load;
  };

  template <class Page, class Service>
  static Dashboard dashboard_of(Service *service) {
    auto *page = new Page(service);
    return {std::unique_ptr<QWidget>(page), [page] { page->load(); }};
  }

  Dashboard make(const QString &name) {
    if (name == u"purchasing"_s) return dashboard_of<PurchasingDashboard>(purchasing_.get());
    if (name == u"cash"_s) return dashboard_of<CashDashboard>(cash_.get());
    if (name == u"sales"_s) return dashboard_of<SalesDashboard>(sales_.get());
    return dashboard_of<CatalogDashboard>(catalog_.get());
  }

 private Q_SLOTS:
  void initTestCase() {
    start();
    make_services(purchasing_, cash_, sales_, catalog_);
    // The application's own look: its fonts and paddings are what the captions must fit in.
    themes_ = std::make_unique<ThemeManager>(qApp);
    themes_->apply(u"LIGHT"_s, false);
  }
  void cleanupTestCase() {
    themes_.reset();
    qApp->setStyleSheet(QString());
    stop();
  }

  void captions_read_whole_data() {
    QTest::addColumn<QString>("dashboard");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("room");
    const QList<std::pair<QString, QString>> dashboards = {{u"purchasing"_s, u"purchasing/dashboard"_s},
                                                           {u"cash"_s, u"cash-management/dashboard"_s},
                                                           {u"sales"_s, u"sales-dashboard"_s},
                                                           {u"catalog"_s, u"catalog/dashboard"_s}};
    for (const auto &[name, path] : dashboards)
      for (const auto &[tag, room] : kRooms)
        QTest::addRow("%s %s", qPrintable(name), tag) << name << path << room;
  }
  void captions_read_whole() {
    QFETCH(QString, dashboard);
    QFETCH(QString, path);
    QFETCH(QSize, room);
    // A window that cannot grow, as the shell's on a screen of that size.
    QWidget host;
    host.setFixedSize(room);
    Dashboard shown = make(dashboard);
    shown.page->setParent(&host);
    shown.page->setGeometry(QRect(QPoint(0, 0), room));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    for (const bool failing : {false, true}) {
      if (failing) server_->faults().fail("GET", path.toStdString(), 503);
      shown.load();
      const QString where = failing ? u"unavailable: "_s : u"figures: "_s;
      QTRY_VERIFY2(layout_checks::clipped_texts(&host).isEmpty(),
                   qPrintable(where + findings(layout_checks::clipped_texts(&host))));
      QVERIFY2(cut_captions(&host).isEmpty(), qPrintable(where + findings(cut_captions(&host))));
      QVERIFY2(layout_checks::overlaps(&host).isEmpty(),
               qPrintable(where + findings(layout_checks::overlaps(&host))));
    }
    server_->faults().clear();
  }

  // The home dashboard's four columns of cards fit the page's width: none is cut or left to a
  // sideways scroll, and every caption reads whole.
  void home_cards_fit_the_width_data() {
    QTest::addColumn<QSize>("room");
    for (const auto &[tag, room] : kRooms) QTest::newRow(tag) << room;
  }
  void home_cards_fit_the_width() {
    QFETCH(QSize, room);
    QWidget host;
    host.setFixedSize(room);
    auto *page = new DashboardPage(client_.get(), &host);
    page->setGeometry(QRect(QPoint(0, 0), room));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTRY_VERIFY(page->value_label(u"today_sales"_s)->text() != u"Loading..."_s);
    QTRY_VERIFY2(layout_checks::clipped_texts(&host).isEmpty(),
                 qPrintable(findings(layout_checks::clipped_texts(&host))));
    auto *scroll = page->findChild<QScrollArea *>();
    QVERIFY(scroll);
    QVERIFY2(!scroll->horizontalScrollBar()->isVisible(),
             qPrintable(u"the cards need %1 px of %2"_s.arg(scroll->widget()->minimumSizeHint().width())
                            .arg(scroll->viewport()->width())));
    QStringList cut;
    for (const ElidingPushButton *caption : page->findChildren<ElidingPushButton *>())
      if (caption->shown_text().contains(QChar(0x2026))) cut << caption->shown_text();
    QVERIFY2(cut.isEmpty(), qPrintable(findings(cut)));
    QVERIFY2(layout_checks::overlaps(&host).isEmpty(), qPrintable(findings(layout_checks::overlaps(&host))));
  }
};

POS_TEST_WIDGETS_MAIN(TestDashboardTiles)
}  // namespace test_dashboard_tiles
#include "test_dashboard_tiles.moc"
