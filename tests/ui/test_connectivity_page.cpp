/*
 * Checks the connectivity page as a user meets it: the texts it starts with, the title and status
 * lines after a failure, the signal behind each button and the colour of the icons on the filled
 * buttons. Each test builds its own page and reads its widgets directly, so no state passes from
 * one test to the next. Failures are handed to the page through update_failure, not caused by a
 * real lost connection.
 */
#include "support/test_main.h"
#include "ui/glyph_ink.h"
#include "ui/pages/connectivity_page.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace test_connectivity_page {

using namespace Qt::StringLiterals;

class TestConnectivityPage : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void starts_disconnected_with_the_server_line() {
    ConnectivityPage page(u"https://cloud.example.com/api/v1"_s);
    QCOMPARE(page.title->text(), u"No Internet Connection"_s);
    QCOMPARE(page.status->text(), u"Connection status: disconnected"_s);
    QCOMPARE(page.last_success->text(), u"Last successful connection: not available"_s);
    QCOMPARE(page.server->text(), u"Server: https://cloud.example.com/api/v1"_s);
  }

  void failure_names_its_kind_data() {
    // The kind travels through the table as an int and is cast back to ConnectionKind where it is
    // used.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    const QString none = u"No Internet Connection"_s;
    const QString down = u"Tarvello - POS Server Unavailable"_s;
    // The six kinds share two titles: NO_NETWORK and DNS blame the internet connection, the other
    // four blame the server.
    QTest::newRow("no network") << int(ConnectionKind::NO_NETWORK) << none;
    QTest::newRow("dns") << int(ConnectionKind::DNS) << none;
    QTest::newRow("timeout") << int(ConnectionKind::TIMEOUT) << down;
    QTest::newRow("ssl") << int(ConnectionKind::SSL) << down;
    QTest::newRow("maintenance") << int(ConnectionKind::MAINTENANCE) << down;
    QTest::newRow("server") << int(ConnectionKind::SERVER) << down;
  }
  void failure_names_its_kind() {
    QFETCH(int, kind);
    QFETCH(QString, title);
    ConnectivityPage page(u"https://cloud.example.com/api/v1"_s);
    page.update_failure(ConnectionResult{ConnectionKind(kind), u"Why it failed"_s, std::nullopt},
                        u"2026-01-02 03:04:05 UTC"_s);
    QCOMPARE(page.title->text(), title);
    QCOMPARE(page.status->text(), u"Connection status: Why it failed"_s);
    QCOMPARE(page.last_success->text(), u"Last successful connection: 2026-01-02 03:04:05 UTC"_s);
    // A later failure without a success time says so again.
    page.update_failure(ConnectionResult{ConnectionKind(kind), u"Again"_s, std::nullopt});
    QCOMPARE(page.last_success->text(), u"Last successful connection: not available"_s);
  }

  void each_button_emits_its_action() {
    ConnectivityPage page{QString()};
    const std::pair<QPushButton *, void (ConnectivityPage::*)()> actions[] = {
        {page.retry_button, &ConnectivityPage::retry_requested},
        {page.network_button, &ConnectivityPage::network_settings_requested},
        {page.server_button, &ConnectivityPage::server_settings_requested},
        {page.support_button, &ConnectivityPage::support_requested},
        {page.exit_button, &ConnectivityPage::exit_requested},
    };
    for (const auto &[button, signal] : actions) {
      // The spy must exist before the click, or the signal is missed. A new one for each button
      // means a count of 1 belongs to this button alone; a button wired to another action's signal
      // gives 0.
      QSignalSpy spy(&page, signal);
      button->click();
      QVERIFY2(spy.count() == 1, qPrintable(button->text()));
    }
  }

  // The filled Retry and Exit buttons need a light glyph, or the icon vanishes into the button.
  void filled_buttons_draw_a_light_glyph() {
    ConnectivityPage page{QString()};
    for (QPushButton *button : {page.retry_button, page.exit_button}) {
      const GlyphInk ink = glyph_ink(*button);
      // Some ink must be found first: a button with no icon drawn would also have no dark ink and
      // pass the next check.
      QVERIFY2(ink.inked > 0, qPrintable(button->text()));
      QVERIFY2(ink.dark == 0, qPrintable(button->text()));
    }
  }
};

POS_TEST_WIDGETS_MAIN(TestConnectivityPage)
}  // namespace test_connectivity_page
#include "test_connectivity_page.moc"
