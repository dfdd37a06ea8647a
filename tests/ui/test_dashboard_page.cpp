/*
 * Runs the dashboard page against the substitute server and checks what it requests, what it shows
 * and what it logs. Most tests turn auto_load off, so that they can first plan a fault, sign in
 * another user or choose a company, and only then start load() and wait for it to finish. Answers
 * queued through faults() replace the server's own; otherwise the figures are computed from the
 * seeded records. Chart building, card clicks and the simple layout are tested without any
 * request.
 */
#include "api/api_client.h"
#include "core/logging.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/pages/dashboard/dashboard_charts.h"
#include "ui/pages/dashboard/dashboard_page.h"

#include "core/validation_error.h"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <functional>

#include <QAbstractAxis>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLegend>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QValueAxis>

#include <memory>

namespace test_dashboard_page {

using namespace Qt::StringLiterals;

namespace {

// Used both to plan faults and as the pattern when searching the recorded requests. It has no
// characters that are special in a regular expression, so the same text serves for both.
const std::string kRoute = "report-center/analytics/main-dashboard";
// Checks the form of the time and not its value, which differs on every run.
const QString kRefreshed = u"^Live data refreshed at \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\S+$"_s;

// Every record logged while it lives, in the log file layout.
class LogCapture {
 public:
  // The ring buffer keeps the last 256 records and drops older ones. Create the capture before the
  // page does its work, as records logged earlier went elsewhere.
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
    sink_->set_formatter(logging::make_formatter());
    logging::set_sinks({sink_}, {});
  }
  // Resetting in the destructor ends the capture even when a failed check returns early from the
  // test.
  ~LogCapture() { logging::reset(); }
  QString text() const {
    QStringList lines;
    for (const auto &line : sink_->last_formatted()) lines << QString::fromStdString(line);
    return lines.join(QString());
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// The title is where a chart tells its state: the plain name when it has data, otherwise a suffix
// saying that there is none or that the chart failed.
QString chart_title(const DashboardPage &page, const QString &chart_key) {
  return page.chart_view(chart_key)->chart()->title();
}

// The company and branch references of the demo tenant's lists.
QString lov_key(const Json &seed, const char *list, const char *code) {
  for (const Json &item : seed["lov"][list])
    if (item["code"] == code) return QString::fromStdString(item["key"].get<std::string>());
  // An unknown code gives an empty string, the same as choosing nothing, so a mistyped code shows
  // up only later, in the compared figures.
  return QString();
}

}  // namespace

class TestDashboardPage : public QObject, test_support::SignedInClient {
  Q_OBJECT

  // The server's answer for today, edited, answered once in its place: the figures themselves are
  // computed from the records.
  void answer_once(const std::function<void(Json &)> &edit) {
    // Call this before load(). It fetches a genuine answer as the administrator, so the parts that
    // the edit leaves alone keep the server's real structure.
    const std::string today = QDate::currentDate().toString(u"yyyy-MM-dd"_s).toStdString();
    Json answer = server_
                      ->send("GET", kRoute, Json(), server_->sign_in(demo::admin).access_token,
                             "date_from=" + today + "&date_to=" + today + "&company_ref=&branch_ref=")
                      .json();
    edit(answer);
    // With status 200 the planned fault is an ordinary success whose body is the edited answer.
    server_->faults().fail("GET", kRoute, 200, answer);
  }

  // load() returns before the answer is in, so this waits up to 10 seconds for the page to have no
  // request running. It returns false on a timeout, so wrap the call in QVERIFY. Without a client
  // there is nothing to wait for and it returns at once.
  static bool load_and_wait(DashboardPage &page) {
    page.load();
    return test_support::wait_for([&] { return !page.has_running_request(); }, 10000);
  }

  // The page works with a raw pointer to the client. The tests hold the page in a local, which is
  // destroyed before cleanup() stops the client.
  std::unique_ptr<DashboardPage> make_page(bool simple = false) {
    return std::make_unique<DashboardPage>(client_.get(),
                                           DashboardPage::Options{.auto_load = false, .simple_mode = simple});
  }

 private Q_SLOTS:
  void init() { start(); }
  void cleanup() { stop(); }

  void cards_show_formatted_figures() {
    answer_once([](Json &answer) {
      // This replaces all the figures and not just the five named. today_returns is therefore
      // absent and outstanding_receivables is null, and both must read "Not authorized".
      answer["kpis"] = Json{{"today_sales", 1234567},
                            {"cash_sales", 1234.5},
                            {"credit_sales", "1234.5"},
                            {"card_sales", "N/A"},
                            {"outstanding_receivables", nullptr}};
    });
    auto page = make_page();
    QVERIFY(load_and_wait(*page));
    QCOMPARE(page->value_label(u"today_sales"_s)->text(), u"1,234,567"_s);
    QCOMPARE(page->value_label(u"cash_sales"_s)->text(), u"1,234.50"_s);
    QCOMPARE(page->value_label(u"credit_sales"_s)->text(), u"1,234.50"_s);
    QCOMPARE(page->value_label(u"card_sales"_s)->text(), u"N/A"_s);
    QCOMPARE(page->value_label(u"today_returns"_s)->text(), u"Not authorized"_s);
    QCOMPARE(page->value_label(u"outstanding_receivables"_s)->text(), u"Not authorized"_s);
    QVERIFY2(QRegularExpression(kRefreshed).match(page->message_label()->text()).hasMatch(),
             qPrintable(page->message_label()->text()));
  }

  // The figures follow the client's context; the query always names it, empty when nothing is chosen.
  void context_scopes_the_request_data() {
    // The sums fit together: 80,023.58 for DEMO-CO and 15,478.00 for DEMO-TRD make the 95,501.58
    // seen without a context. DEMO-MAIN has 55,636.58 of its company's sales, which leaves
    // 24,387.00 to other branches. A branch without sales gives 0.00, a figure and not a refusal.
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("today_sales");
    // The seeded sales of the five days are made at the branches of two companies.
    QTest::newRow("no context") << QString() << QString() << u"95,501.58"_s;
    QTest::newRow("company") << u"DEMO-CO"_s << QString() << u"80,023.58"_s;
    QTest::newRow("company and branch") << u"DEMO-CO"_s << u"DEMO-MAIN"_s << u"55,636.58"_s;
    QTest::newRow("another company") << u"DEMO-TRD"_s << QString() << u"15,478.00"_s;
    QTest::newRow("branch with nothing recorded") << u"DEMO-CO"_s << u"DEMO-WH"_s << u"0.00"_s;
  }
  void context_scopes_the_request() {
    QFETCH(QString, company);
    QFETCH(QString, branch);
    QFETCH(QString, today_sales);
    const Json seed = SandboxFixture::demo_seed();
    const QString company_ref =
        company.isEmpty() ? QString() : lov_key(seed, "companies", company.toUtf8().constData());
    const QString branch_ref =
        branch.isEmpty() ? QString() : lov_key(seed, "branches", branch.toUtf8().constData());
    // The context is set only when the row names one, so the first row tests a client on which
    // nothing was chosen.
    if (!company.isEmpty()) client_->set_current_company(company_ref, company);
    if (!branch.isEmpty()) client_->set_current_branch(branch_ref, branch);

    auto page = make_page();
    // The seeded sales are of today.
    page->date_from_edit()->setDate(QDate::currentDate().addDays(-4));
    // Both ends count, so the range from four days ago to today covers five days.
    page->date_to_edit()->setDate(QDate::currentDate());
    QVERIFY(load_and_wait(*page));

    const auto sent = server_->requests().matching("GET", kRoute);
    QCOMPARE(sent.size(), std::size_t(1));
    // The query is compared as one string, which fixes the order of the parameters as well as
    // their values.
    QCOMPARE(QString::fromStdString(sent[0].query),
             u"date_from=%1&date_to=%2&company_ref=%3&branch_ref=%4"_s.arg(
                 QDate::currentDate().addDays(-4).toString(u"yyyy-MM-dd"_s),
                 QDate::currentDate().toString(u"yyyy-MM-dd"_s), company_ref, branch_ref));
    QCOMPARE(page->value_label(u"today_sales"_s)->text(), today_sales);
  }

  // The server hides what the signed-in user may not see; the page says so instead of a figure.
  void figures_follow_permissions() {
    sign_in(demo::cashier);
    auto page = make_page();
    QVERIFY(load_and_wait(*page));
    QCOMPARE(page->value_label(u"today_sales"_s)->text(), u"5,079.65"_s);
    // Permission is decided figure by figure: the same answer gives the cashier a sales total and
    // withholds the payables. A chart without points for this user reads like one that has no
    // data.
    QCOMPARE(page->value_label(u"outstanding_payables"_s)->text(), u"Not authorized"_s);
    QCOMPARE(chart_title(*page, u"sales_trend"_s), u"Sales Trend - no matching data"_s);
  }

  void charts_data() {
    QTest::addColumn<bool>("line");
    QTest::addColumn<QByteArray>("points");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("legend");
    QTest::addColumn<QStringList>("axis");  // bottom axis categories, without invisible suffixes
    // The legend appears only on a bar chart with more than one point; a line chart has none even
    // with two.
    QTest::newRow("bar, one point") << false << R"([{"label": "Cash", "value": "10"}])"_ba << u"Mix"_s
                                    << false << QStringList{u"Cash"_s};
    QTest::newRow("bar, two points") << false
                                     << R"([{"label": "Cash", "value": 10}, {"code": "CARD", "value": 4}])"_ba
                                     << u"Mix"_s << true << QStringList{u"Cash"_s, u"CARD"_s};
    // Points that share a label, or have none, must each keep their own place on the axis and not
    // be merged.
    QTest::newRow("bar, repeated and empty labels")
        << false
        << R"([{"label": "Tea", "value": 1}, {"label": "Tea", "value": 2}, {"value": 3}, {"value": 4}])"_ba
        << u"Mix"_s << true << QStringList{u"Tea"_s, u"Tea"_s, QString(), QString()};
    QTest::newRow("line, two points")
        << true << R"([{"label": "Mon", "value": 1.5}, {"label": "Tue", "value": 2}])"_ba << u"Mix"_s << false
        << QStringList{u"Mon"_s, u"Tue"_s};
    QTest::newRow("no points") << false << "[]"_ba << u"Mix - no matching data"_s << false << QStringList{};
  }
  void charts() {
    QFETCH(bool, line);
    QFETCH(QByteArray, points);
    QFETCH(QString, title);
    QFETCH(bool, legend);
    QFETCH(QStringList, axis);
    const auto chart = build_dashboard_chart(u"Mix"_s, Json::parse(points.toStdString()),
                                             line ? DashboardChartKind::Line : DashboardChartKind::Bar);
    QCOMPARE(chart->title(), title);
    QCOMPARE(chart->legend()->isVisible(), legend);
    const auto bottom = chart->axes(Qt::Horizontal);
    // Without points the builder adds neither axes nor series. The test returns here because the
    // checks below index into both.
    if (axis.isEmpty()) {
      QVERIFY(bottom.isEmpty() && chart->series().isEmpty());
      return;
    }
    QCOMPARE(bottom.size(), 1);
    QStringList shown = static_cast<QBarCategoryAxis *>(bottom[0])->categories();
    // A category axis does not take the same category twice, so repeated labels are told apart by
    // zero-width spaces. Removing them gives back the text a user sees: two categories made from
    // Tea both read Tea again.
    for (QString &text : shown) text.remove(QChar(0x200B));
    QCOMPARE(shown, axis);
    QCOMPARE(chart->series().size(), 1);
    // The series must be attached to both the category axis and the value axis, or its points are
    // not placed on the scales that are drawn.
    QCOMPARE(chart->series()[0]->attachedAxes().size(), 2);
    if (line) {
      QCOMPARE(static_cast<QValueAxis *>(chart->axes(Qt::Vertical)[0])->labelFormat(), u"%.2f"_s);
    } else {
      // The first bar set holds one value for each category, so the row with repeated labels needs
      // four.
      QCOMPARE(static_cast<QBarSeries *>(chart->series()[0])->barSets()[0]->count(), axis.size());
    }
  }

  void malformed_chart_fails_alone() {
    answer_once([](Json &answer) {
      // Two kinds of damage with different results. A value that is no number makes the chart
      // fail, with a reference in its title and a log record. A text in place of the list just
      // counts as no points.
      answer["charts"]["top_products"] = Json::parse(R"([{"label": "Tea", "value": "lots"}])");
      answer["charts"]["payment_method_mix"] = "not a list";
      answer["kpis"]["today_sales"] = "240078.94";
    });
    // The capture has to be in place before the page loads, since the failure is logged while the
    // answer is being shown.
    LogCapture log;
    auto page = make_page();
    QVERIFY(load_and_wait(*page));

    // The reference is taken from the title and then looked for in the log, because its purpose is
    // to lead from what the user sees to the matching record.
    const auto failed =
        QRegularExpression(u"^Top Products unavailable \\((DASH-[0-9A-F]{8})\\) - no matching data$"_s)
            .match(chart_title(*page, u"top_products"_s));
    QVERIFY2(failed.hasMatch(), qPrintable(chart_title(*page, u"top_products"_s)));
    QVERIFY2(log.text().contains(
                 u" ERROR brisklane.dashboard dashboard_widget_failed widget=top_products reference=%1"_s.arg(
                     failed.captured(1))),
             qPrintable(log.text()));
    QCOMPARE(chart_title(*page, u"payment_method_mix"_s), u"Payment Method Mix - no matching data"_s);
    // The rest of the same answer is still shown: another chart is drawn, the card has its figure
    // and the message reports a normal refresh.
    QCOMPARE(chart_title(*page, u"sales_trend"_s), u"Sales Trend"_s);
    QCOMPARE(page->chart_view(u"sales_trend"_s)->chart()->series().size(), 1);
    QCOMPARE(page->value_label(u"today_sales"_s)->text(), u"240,078.94"_s);
    QVERIFY(QRegularExpression(kRefreshed).match(page->message_label()->text()).hasMatch());
  }

  void failure_path_data() {
    QTest::addColumn<bool>("with_client");
    QTest::addColumn<QString>("message");
    QTest::newRow("request refused") << true << u"Analytics are being recalculated."_s;
    QTest::newRow("no client") << false << u"API client is not available."_s;
  }
  void failure_path() {
    QFETCH(bool, with_client);
    QFETCH(QString, message);
    // The fault is planned for both rows, but without a client no request is sent and the page
    // uses its own message.
    server_->faults().fail("GET", kRoute, 422, Json{{"detail", message.toStdString()}});
    LogCapture log;
    DashboardPage page(with_client ? client_.get() : nullptr, DashboardPage::Options{.auto_load = false});
    QVERIFY(load_and_wait(page));

    const auto shown = QRegularExpression(u"^Dashboard unavailable \\((DASH-[0-9A-F]{8})\\): (.*)$"_s)
                           .match(page.message_label()->text());
    QVERIFY2(shown.hasMatch(), qPrintable(page.message_label()->text()));
    // For a refused request this is the server's detail text, passed on unchanged.
    QCOMPARE(shown.captured(2), message);
    QVERIFY2(log.text().contains(
                 u" ERROR brisklane.dashboard dashboard_request_failed reference=%1 message=%2"_s.arg(
                     shown.captured(1), message)),
             qPrintable(log.text()));
    // After a failure the cards read "Unavailable", which keeps a failed request distinct from
    // "Not authorized" and from a figure still loading.
    QCOMPARE(page.value_label(u"today_sales"_s)->text(), u"Unavailable"_s);
    QCOMPARE(page.value_label(u"cash_variances_requiring_review"_s)->text(), u"Unavailable"_s);
    QCOMPARE(chart_title(page, u"stock_value_trend"_s), u"Stock Value - no matching data"_s);
  }

  void answer_not_an_object_is_ignored() {
    // The answer is a success by its status but a list by its content, so the page has nothing to
    // read from it. The cards and the message stay as they were while loading, and no failure is
    // shown.
    server_->faults().fail("GET", kRoute, 200, Json::array({1, 2}));
    auto page = make_page();
    QVERIFY(load_and_wait(*page));
    QCOMPARE(page->value_label(u"today_sales"_s)->text(), u"Loading..."_s);
    QCOMPARE(page->message_label()->text(), u"Loading live server-calculated dashboard data..."_s);
  }

  // The first request answers last (late, or failing late); the page ends with the second one's figures.
  void older_report_is_dropped_data() {
    QTest::addColumn<bool>("older_fails");
    QTest::newRow("older answer") << false;
    QTest::newRow("older failure") << true;
  }
  void older_report_is_dropped() {
    QFETCH(bool, older_fails);
    // The last argument limits the delay to one request, so the first is held back for 700 ms and
    // the second is answered straight away. The planned failure is limited in the same way.
    server_->faults().delay("GET", kRoute, 700, 1);
    if (older_fails) server_->faults().fail("GET", kRoute, 500, Json(), 1);
    auto page = make_page();
    page->load();
    // The first request must have reached the server before the context changes and the second
    // load starts. Otherwise the second request could be the one that is delayed.
    QTRY_COMPARE(server_->requests().matching("GET", kRoute).size(), std::size_t(1));

    const Json seed = SandboxFixture::demo_seed();
    // The second request asks for a branch with no sales, so its 0.00 cannot be confused with the
    // figure of the first.
    client_->set_current_company(lov_key(seed, "companies", "DEMO-CO"), u"DEMO-CO"_s);
    client_->set_current_branch(lov_key(seed, "branches", "DEMO-WH"), u"DEMO-WH"_s);
    QVERIFY(load_and_wait(*page));

    // Two requests show that the second load was really sent while the first was still running.
    QCOMPARE(server_->requests().matching("GET", kRoute).size(), std::size_t(2));
    QCOMPARE(page->value_label(u"today_sales"_s)->text(), u"0.00"_s);  // not the first answer's 2,158.65
    QVERIFY2(QRegularExpression(kRefreshed).match(page->message_label()->text()).hasMatch(),
             qPrintable(page->message_label()->text()));
  }

  void loads_itself_unless_told_not_to() {
    DashboardPage quiet(client_.get(), DashboardPage::Options{.auto_load = false});
    DashboardPage eager(client_.get());
    // Right after construction the starting text is still there; the refreshed message comes only
    // once the event loop has run.
    QCOMPARE(eager.message_label()->text(), u"Loading authorized live metrics..."_s);
    QTRY_VERIFY(QRegularExpression(kRefreshed).match(eager.message_label()->text()).hasMatch());
    QCOMPARE(quiet.message_label()->text(), u"Loading authorized live metrics..."_s);
    QCOMPARE(quiet.value_label(u"today_sales"_s)->text(), u"Loading..."_s);
    // Both pages share one client and one server, so a single request in total means that the
    // quiet page sent none while the other was loading.
    QCOMPARE(server_->requests().matching("GET", kRoute).size(), std::size_t(1));
  }

  void card_click_asks_for_its_report_data() {
    QTest::addColumn<bool>("simple");
    QTest::addColumn<QString>("kpi_key");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("module_code");
    QTest::addColumn<QString>("report_code");
    QTest::newRow("first card") << false << u"today_sales"_s << u"Today Sales"_s << u"sales"_s
                                << u"daily-sales-summary"_s;
    // Several cards may lead to the same report, so the report code cannot serve as a key for a
    // card.
    QTest::newRow("shares a report") << false << u"average_basket_value"_s << u"Average Basket Value"_s
                                     << u"sales"_s << u"daily-sales-summary"_s;
    QTest::newRow("another module") << false << u"outstanding_payables"_s << u"Outstanding Payables"_s
                                    << u"purchasing"_s << u"supplier-outstanding"_s;
    QTest::newRow("last card") << false << u"cash_variances_requiring_review"_s
                               << u"Cash Variances for Review"_s << u"cash"_s << u"cash-variance-review"_s;
    QTest::newRow("simple, shared card")
        << true << u"low_stock_products"_s << u"Low Stock Products"_s << u"inventory"_s << u"low-stock"_s;
    QTest::newRow("simple only: purchases")
        << true << u"today_purchases"_s << u"Today Purchases"_s << u"purchasing"_s << u"purchases"_s;
    QTest::newRow("simple only: counter")
        << true << u"cash_in_counter"_s << u"Cash in Counter"_s << u"cash"_s << u"cashier-session-register"_s;
  }
  void card_click_asks_for_its_report() {
    QFETCH(bool, simple);
    QFETCH(QString, kpi_key);
    QFETCH(QString, label);
    QFETCH(QString, module_code);
    QFETCH(QString, report_code);
    // The page has no client here: a click only emits report_requested, and opening the report is
    // left to whoever is connected to the signal.
    DashboardPage page(nullptr, DashboardPage::Options{.auto_load = false, .simple_mode = simple});
    QSignalSpy asked(&page, &DashboardPage::report_requested);
    QPushButton *button = page.card_button(kpi_key);
    QVERIFY(button);
    QCOMPARE(button->text(), label);
    QCOMPARE(button->toolTip(), u"Open %1 report"_s.arg(label));
    QCOMPARE(page.value_label(kpi_key)->text(), u"Loading..."_s);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0], (QVariantList{module_code, report_code}));
  }

  void simple_layout() {
    DashboardPage page(nullptr, DashboardPage::Options{.auto_load = false, .simple_mode = true});
    const QStringList first_row = {u"Today Sales"_s, u"Cash Sales"_s, u"Credit Sales"_s,
                                   u"Outstanding Receivables"_s};
    const QStringList second_row = {u"Low Stock Products"_s, u"Today Purchases"_s, u"Cash in Counter"_s};
    // findChild returns the first grid it meets under the page, so a second grid layout added to
    // the page could make this test examine the wrong one.
    auto *grid = page.findChild<QGridLayout *>();
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
      const QStringList &expected = row == 0 ? first_row : second_row;
      for (int column = 0; column < 4; ++column) {
        QLayoutItem *item = grid->itemAtPosition(row, column);
        // Two rows of four columns give eight cells for seven cards, so the last cell of the
        // second row must be empty.
        if (column >= expected.size()) {
          QVERIFY(!item);
          continue;
        }
        QVERIFY(item && item->widget());
        QCOMPARE(item->widget()->objectName(), u"card"_s);
        QCOMPARE(item->widget()->findChild<QPushButton *>()->text(), expected[column]);
      }
    }
    // The tab widget exists in the simple layout too, hidden and without tabs, so chart_tabs() can
    // be used there.
    QVERIFY(page.chart_tabs()->isHidden());
    QCOMPARE(page.chart_tabs()->count(), 0);
    // A card that belongs only to the full layout gives null, so callers must check card_button()
    // before using it.
    QVERIFY(!page.card_button(u"today_transactions"_s));
  }
};

POS_TEST_WIDGETS_MAIN(TestDashboardPage)
}  // namespace test_dashboard_page
#include "test_dashboard_page.moc"
