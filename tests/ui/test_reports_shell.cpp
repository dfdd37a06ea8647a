// The report centre inside the workspace shell over the demo seed: a dashboard card opens its report,
// and pictures of the page for a person to look at (POS_GRAB_DIR names the folder).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QThreadPool>

#include "api/api_client.h"
#include "services/report_export_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/layouts/main_shell.h"
#include "ui/pages/dashboard/dashboard_page.h"
#include "ui/pages/reports/reports_page.h"

namespace test_reports_shell {

using namespace Qt::StringLiterals;

// Clicks dashboard cards inside the workspace shell and checks that the report centre opens on the
// matching report, then optionally saves page pictures and export files. Each test gets its own
// sandbox server from init() and signs in as the demo admin before it touches client_. The shell
// or page is a local holding a plain pointer to that client, so it is destroyed before cleanup()
// stops the server.
class TestReportsShell : public QObject, test_support::SignedInClient {
  Q_OBJECT

  void sign_in(const DemoUser &user) { SignedInClient::sign_in(user, test_support::SignIn::full_login); }

 private Q_SLOTS:
  void init() { server_ = std::make_unique<SandboxFixture>(); }
  void cleanup() { stop(); }

  // Each row pairs a card's key with the report key expected in the list and the heading expected
  // on the page.
  void dashboard_card_opens_its_report_data() {
    QTest::addColumn<QString>("kpi");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("title");
    QTest::newRow("today sales") << u"today_sales"_s << u"daily-sales-summary"_s << u"Daily Sales Summary"_s;
    QTest::newRow("open purchase orders")
        << u"open_purchase_orders"_s << u"po-status"_s << u"Purchase Order Status"_s;
    QTest::newRow("low stock") << u"low_stock_products"_s << u"low-stock"_s << u"Low Stock Products"_s;
  }
  void dashboard_card_opens_its_report() {
    QFETCH(QString, kpi);
    QFETCH(QString, report);
    QFETCH(QString, title);
    sign_in(demo::admin);
    MainShell shell(client_.get());
    auto *dashboard = qobject_cast<DashboardPage *>(shell.page(u"Dashboard"_s));
    QVERIFY(dashboard);
    QVERIFY(dashboard->card_button(kpi));
    dashboard->card_button(kpi)->click();
    auto *reports = qobject_cast<ReportsPage *>(shell.page(u"Reports"_s));
    QVERIFY(reports);
    QCOMPARE(shell.current_navigation_name(), u"Reports"_s);
    // The heading is waited for because it may change after the click; once it matches, the list
    // is compared without a wait.
    QTRY_COMPARE(reports->title_label()->text(), title);
    QCOMPARE(reports->report_list()->currentData().toString(), report);
    // Heading and list can both be right while the load failed, so the status text is checked as
    // well.
    QVERIFY(!reports->status_label()->text().startsWith(u"The report could not"_s));
  }

  void grab_pictures() {
    const QString dir = qEnvironmentVariable("POS_GRAB_DIR");
    // QSKIP leaves the function here, so a run without the folder spends no time on signing in.
    if (dir.isEmpty()) QSKIP("POS_GRAB_DIR is not set");
    sign_in(demo::admin);
    ReportsPage page(client_.get(), false);
    page.resize(1500, 900);
    page.show();
    // The module list has to be filled before a report is selected from it.
    QTRY_VERIFY(page.module_list()->count() > 0);
    page.select_report(u"sales"_s, u"sales-invoice-register"_s);
    QTRY_VERIFY(page.table()->rowCount() > 0);
    // qWait keeps the event loop running, so layout and painting catch up before the picture is
    // taken.
    QTest::qWait(200);
    QVERIFY(page.grab().save(QDir(dir).filePath(u"reports-wide.png"_s)));
    page.resize(1000, 800);
    QTest::qWait(200);
    QVERIFY(page.grab().save(QDir(dir).filePath(u"reports-1000.png"_s)));
    page.select_report(u"sales"_s, u"daily-sales-summary"_s);
    QTest::qWait(200);
    QVERIFY(page.grab().save(QDir(dir).filePath(u"reports-summary-1000.png"_s)));
    // The export takes its filters, rows, totals and columns from whatever the page shows now; a
    // missing title falls back to "Report".
    ReportExportService::pdf(QDir(dir).filePath(u"daily-sales-summary.pdf"_s),
                             QString::fromStdString(page.data().value("title", std::string("Report"))),
                             page._display_filter_context(), page.data().at("items"),
                             page.data().at("totals"), page.columns());
    // The register is selected again first, or the summary's rows would be written under the
    // register's title.
    page.select_report(u"sales"_s, u"sales-invoice-register"_s);
    ReportExportService::pdf(QDir(dir).filePath(u"sales-invoice-register.pdf"_s), u"Sales Invoice Register"_s,
                             page._display_filter_context(), page.data().at("items"),
                             page.data().at("totals"), page.columns());
    ReportExportService::xlsx(QDir(dir).filePath(u"sales-invoice-register.xlsx"_s),
                              u"Sales Invoice Register"_s, page._display_filter_context(),
                              page.data().at("items"), page.data().at("totals"), page.columns());
  }
};

POS_TEST_WIDGETS_MAIN(TestReportsShell)
}  // namespace test_reports_shell
#include "test_reports_shell.moc"
