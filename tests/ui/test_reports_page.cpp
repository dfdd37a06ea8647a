// The reports page against the substitute server: catalogue, filters and their layout, the queries it
// sends, sorting, totals, the pending report jump, and the outputs with their audit events (a real print
// goes to the cups-pdf queue "PDF" when the machine has it).
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QUuid>
#include <deque>

#include "api/api_client.h"
#include "services/lov_service.h"
#include "services/report_export_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/pdf_preview_dialog.h"
#include "ui/pages/reports/reports_page.h"
#include "ui/themes/theme_manager.h"
#include "ui/widgets/popup_lov.h"

namespace test_reports_page {

using namespace Qt::StringLiterals;

namespace {

// Runs the reports page against a server started afresh for each test, and judges it by its
// widgets, the requests the server recorded and the files written. page_seed supplies reports and
// rows whose counts the tests rely on, TestPage replaces the save, preview and print dialogs, and
// BoxAnswers presses the buttons of message boxes. Order matters: a fault has to be set before the
// request it answers, and a BoxAnswers has to exist before the call that opens a box, since that
// call waits for an answer. Most tests begin with ready_page, which waits for the catalogue.
const char *kCompany = "r64c5d69e034d2c3315aad32b";  // DEMO-CO

// The tests count on this data by position and number: the order of the reports gives their index
// in the list, and the row counts give the page counts. A new report or row here changes
// expectations further down.
Json page_seed() {
  const Json demo = SandboxFixture::demo_seed();
  Json seed = Json::object();
  for (const char *key : {"tenants", "users", "lov"}) seed[key] = demo[key];
  // Daily Sales Summary is index 0 and Cash Sales index 1 of the sales module. Cash Sales takes
  // all fifteen filters, has no purpose text and grants neither export nor print. The purchasing
  // report is there to give a second module and a fourth definition.
  seed["report_definitions"] = Json::parse(R"([
    {"module": "sales", "code": "daily-sales-summary", "name": "Daily Sales Summary", "purpose": "Sales per day.",
     "filters": ["date_from", "date_to", "company_ref"], "can_export": true, "can_print": true,
     "sources": ["page_sales"], "date_field": "sale_date", "match": {"company_ref": "company_ref"},
     "group_by": ["sale_date"],
     "columns": [{"key": "sale_date", "date": true, "agg": "first"}, {"key": "transactions", "agg": "count"},
                 {"key": "net_sales", "from": "net_amount", "agg": "sum"}],
     "totals": ["transactions", "net_sales"], "default_sort": {"column": "sale_date", "direction": "desc"}},
    {"module": "sales", "code": "cash-sales", "name": "Cash Sales", "can_export": false, "can_print": false,
     "filters": ["date_from", "date_to", "as_of", "company_ref", "branch_ref", "status", "search", "product_ref",
                 "category_ref", "brand_ref", "customer_ref", "supplier_ref", "user_ref", "terminal_ref",
                 "payment_method_ref"],
     "sources": ["page_sales"], "columns": [{"key": "invoice_no"}, {"key": "net_amount"}]},
    {"module": "sales", "code": "register", "name": "Sales Register", "purpose": "Every invoice.",
     "filters": ["status", "search", "customer_ref"], "can_export": true, "can_print": true,
     "sources": ["page_bulk"], "match": {"status": "status"}, "search_fields": ["invoice_no"],
     "columns": [{"key": "invoice_no"}, {"key": "customer"}, {"key": "net_amount"}, {"key": "status"}],
     "totals": ["net_amount"], "default_sort": {"column": "invoice_no", "direction": "asc"}},
    {"module": "purchasing", "code": "po-status", "name": "Purchase Order Status", "filters": ["status"],
     "sources": ["page_sales"], "columns": [{"key": "invoice_no"}]}
  ])");
  seed["page_sales"] = Json::array();
  // The first four sales belong to kCompany and fall 0, 1, 2 and 0 days ago, so grouping them by
  // date gives three rows.
  for (int i = 0; i < 6; ++i)
    seed["page_sales"].push_back(Json{{"tenant_code", "DEMO"},
                                      {"invoice_no", "INV-" + std::to_string(i + 1)},
                                      {"sale_date_days_ago", i % 3},
                                      {"sale_date_time", "10:00:00+05:00"},
                                      {"company_ref", i < 4 ? kCompany : "other"},
                                      {"net_amount", i == 0 ? "1000.00" : "200.50"}});
  seed["page_bulk"] = Json::array();
  // 450 rows make nine pages at 50 a page and three at 200, the last of those holding 50. Odd
  // values of i get Ali Raza, so B-0002 is his.
  for (int i = 0; i < 450; ++i) {
    char code[16];
    // Padding to four digits makes text order the same as number order, so B-0450 comes first when
    // sorted descending.
    std::snprintf(code, sizeof code, "B-%04d", i + 1);
    seed["page_bulk"].push_back(Json{{"tenant_code", "DEMO"},
                                     {"invoice_no", code},
                                     {"customer", i % 2 ? "Ali Raza" : "Fatima Khan"},
                                     {"net_amount", "10.00"},
                                     {"status", "POSTED"}});
  }
  return seed;
}

// The page with the seams a person would answer replaced.
class TestPage : public ReportsPage {
 public:
  using ReportsPage::ReportsPage;
  QString export_path;        // empty: the save dialog is cancelled
  QStringList suggested;      // names offered
  int cancel_after_page = 0;  // presses Cancel after this page of the all-pages download
  // Becomes true when the page shows a preview whose document has at least one page, so a PDF that
  // failed to load leaves it false.
  bool preview_shown = false;
  std::optional<QString> printer;  // the printer chosen in the print dialog; none: the dialog is cancelled
  QString print_tag;               // when set, the printed file is a copy named after it
  // Set when the dialog is built and again when it is shown, so it is known even on a path that
  // never shows the preview.
  QString preview_title;

 protected:
  // The name is recorded before the answer is given, so a test can check what was offered even
  // when the dialog counts as cancelled.
  QString _choose_export_path(const QString &name) override {
    suggested << name;
    return export_path;
  }
  // Cancels the progress dialog once the chosen page is in: with 2, pages 1 and 2 arrive and the
  // cancel comes before page 3. At 0 the download runs through.
  void _page_downloaded(int page, QProgressDialog &progress) override {
    if (cancel_after_page && page == cancel_after_page) progress.cancel();
  }
  // The dialog is inspected but not run, so no modal window holds up the test.
  void _show_preview(PdfPreviewDialog &dialog) override {
    preview_shown = dialog.document()->pageCount() > 0;
    preview_title = dialog.windowTitle();
  }
  // Defined further down because it creates a ChosenPrinter, which has to be declared first.
  std::unique_ptr<PdfPreviewDialog> _make_preview(const QString &path, const QString &title) override;
};

// Answers the print dialog with a printer fixed in advance. An empty optional acts as the user
// pressing Cancel.
class ChosenPrinter : public PdfPreviewDialog {
 public:
  ChosenPrinter(const QString &path, const QString &title, std::optional<QString> chosen, QWidget *parent)
      : PdfPreviewDialog(path, title, parent), chosen_(std::move(chosen)) {}

 protected:
  // One fixed name, so what the dialog sees does not depend on the printers of the machine running
  // the test.
  QStringList _printer_names() const override { return {u"PDF"_s}; }
  bool _choose_printer(QPrinter &printer) override {
    if (!chosen_) return false;
    printer.setPrinterName(*chosen_);
    return true;
  }

 private:
  std::optional<QString> chosen_;
};

// Without a tag the dialog gets the page's own PDF. With one it gets a copy in the same folder
// whose name carries the tag, which cups_output later looks for.
std::unique_ptr<PdfPreviewDialog> TestPage::_make_preview(const QString &path, const QString &title) {
  preview_title = title;
  if (print_tag.isEmpty()) return std::make_unique<ChosenPrinter>(path, title, printer, this);
  // The queue names its output after the document and is shared by every test run on the machine: a
  // name of this run's own finds this run's output and no other.
  const QString tagged = QFileInfo(path).dir().filePath(u"report-print-"_s + print_tag + u".pdf"_s);
  // QFile::copy does not overwrite, so a file already under that name would make the copy fail.
  QFile::remove(tagged);
  const bool copied = QFile::copy(path, tagged);  // when it fails, no output carries the tag
  return std::make_unique<ChosenPrinter>(copied ? tagged : path, title, printer, this);
}

// Finds a printed file in the PDF folder of the user's home and returns its path, or an empty
// string when there is none yet, so a caller can ask repeatedly. The stem is used as a regular
// expression, so characters special to one would need escaping.
QString cups_output(const QString &stem) {
  // The home folder comes from the user database rather than from HOME, so a changed HOME does not
  // move the search.
  const passwd *pw = ::getpwuid(::geteuid());
  const QDir dir(QDir(QString::fromLocal8Bit(pw ? pw->pw_dir : "")).filePath(u"PDF"_s));
  // An empty file is passed over, because the queue may have created it without having written
  // anything yet.
  for (const QFileInfo &f : dir.entryInfoList({u"*.pdf"_s}, QDir::Files))
    if (f.fileName().contains(QRegularExpression(stem)) && f.size() > 0) return f.filePath();
  return {};
}

// Tells a parameter that was not sent, "<absent>", from one sent empty, "". queries_sent depends
// on that difference.
std::string param(const RecordedRequest &r, const std::string &key) {
  const auto it = r.params.find(key);
  return it == r.params.end() ? std::string("<absent>") : it->second;
}

// Gives the place as x = column, y = row, the reverse of getItemPosition's order. A widget that is
// not in the grid gives (-1, -1).
QPoint grid_position(QGridLayout *grid, QWidget *w) {
  const int index = grid->indexOf(w);
  if (index < 0) return {-1, -1};
  int row = 0, col = 0, rs = 0, cs = 0;
  grid->getItemPosition(index, &row, &col, &rs, &cs);
  return {col, row};
}

// Answers the message boxes the page opens, in order, recording each as "title: text". Other modal
// windows (the download's progress dialog) are left alone.
class BoxAnswers : public QObject {
 public:
  using Handler = std::function<void(QMessageBox *)>;
  // A message box runs its own event loop inside the page's call, so the test's next line is not
  // reached while it is open. A timer still fires in that loop, which is how the box gets its
  // answer.
  BoxAnswers() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &BoxAnswers::poll);
    timer_.start();
  }
  // Answers are used in the order they were added, one for each box.
  BoxAnswers &then(Handler handler) {
    handlers_.push_back(std::move(handler));
    return *this;
  }
  BoxAnswers &then_accept_box() {
    return then([](QMessageBox *box) { box->accept(); });
  }
  // Filled as each box is found, before its button is pressed. A box that opens when no answers
  // are left is not recorded.
  QStringList seen;

 private:
  // Takes the next answer when a visible message box is the active modal window. With no answers
  // left the box is not touched and stays open, so a test has to queue one for each box it
  // expects.
  void poll() {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // The check against last_ stops a box that is still closing from using up a second answer at
    // the next tick.
    if (!box || !box->isVisible() || (last_ && last_ == box) || handlers_.empty()) return;
    last_ = box;
    seen << box->windowTitle() + u": "_s + box->text();
    // The handler runs once poll has returned, and not at all if the box is destroyed first,
    // because the box is the context of the call. The handler is moved into the lambda before
    // pop_front removes its emptied place in the queue.
    QTimer::singleShot(0, box, [handler = std::move(handlers_.front()), box] { handler(box); });
    handlers_.pop_front();
  }
  QTimer timer_;
  std::deque<Handler> handlers_;
  // A QPointer turns null when its box is deleted, so a later box that happens to get the same
  // address is still answered.
  QPointer<QMessageBox> last_;
};

}  // namespace

// The base class supplies the signed-in client_ and the server_ the page talks to. The temporary
// folder is shared by the tests of a run, so each one that saves uses its own file name.
class TestReportsPage : public QObject, test_support::SignedInClient {
  Q_OBJECT
  QTemporaryDir dir_;

  // Returns without waiting, so a test can look at the loading state or call select_report before
  // the catalogue is in.
  std::unique_ptr<TestPage> make_page(bool simple = false) {
    auto page = std::make_unique<TestPage>(client_.get(), simple);
    page->resize(1300, 900);
    return page;
  }
  // Builds the page and waits for its catalogue.
  std::unique_ptr<TestPage> ready_page(bool simple = false) {
    auto page = make_page(simple);
    // On failure QTRY_VERIFY executes a bare return, which would not compile in a function
    // returning a pointer. The lambda takes that return, the failure is still recorded, and the
    // page is handed back anyway.
    [&] { QTRY_VERIFY(page->module_list()->count() > 0); }();
    return page;
  }
  // Requests for a report of the sales module since the server started or since the last
  // clear_requests, oldest first, so back() is the latest.
  std::vector<RecordedRequest> runs(const std::string &report) {
    return server_->requests().matching("GET", "report-center/sales/" + report);
  }
  std::vector<RecordedRequest> audits() {
    return server_->requests().matching("POST", "report-center/audit");
  }

 private Q_SLOTS:
  // A new server for each test means that recorded requests and faults do not carry over. The
  // user's name set here is what the context line and generated_by are expected to show.
  void init() {
    start(std::make_unique<SandboxFixture>(page_seed()));
    client_->set_current_user(Json{{"full_name", "Ayesha Malik"}});
  }
  void cleanup() { stop(); }

  void builds_and_loads_the_catalogue() {
    auto page = make_page();
    QCOMPARE(page->status_label()->text(), u"Loading report catalogue..."_s);
    QCOMPARE(page->context_label()->text(),
             u"Live server-backed reporting | User: Ayesha Malik | Application v1.0.7.13"_s);
    // No report is chosen yet, so nothing limits the page: export is enabled and even the last
    // filter shows.
    QVERIFY(page->action_button(u"CSV"_s)->isEnabled());
    QVERIFY(page->filter_caption(u"payment_method_ref"_s)->isVisibleTo(page.get()));
    QTRY_COMPARE(page->module_list()->count(), 2);
    QCOMPARE(page->module_list()->itemText(0), u"sales"_s);
    QCOMPARE(page->report_list()->count(), 3);
    QCOMPARE(page->report_list()->currentData().toString(), u"daily-sales-summary"_s);
    // The count covers both modules, three sales reports and one purchasing report, while the list
    // above holds the three of the chosen module.
    QCOMPARE(page->status_label()->text(), u"4 authorized report definitions"_s);
    QCOMPARE(page->purpose_label()->text(), u"Sales per day."_s);
    QCOMPARE(page->table()->rowCount(), 0);  // selected, not run
    QVERIFY(runs("daily-sales-summary").empty());
    // Building the page also sets the name the export service puts on its output.
    QCOMPARE(ReportExportService::generated_by(), u"Ayesha Malik"_s);
  }

  // Simple mode narrows the lists to one report, but the status still gives the 4 definitions the
  // server authorized.
  void simple_mode_keeps_simple_reports() {
    auto page = ready_page(true);
    QCOMPARE(page->module_list()->count(), 1);
    QCOMPARE(page->report_list()->count(), 1);
    QCOMPARE(page->report_list()->itemText(0), u"Daily Sales Summary"_s);
    QCOMPARE(page->status_label()->text(), u"4 authorized report definitions"_s);
  }

  void catalogue_failures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    // The server's own detail text is not shown: a 500 is put to the user in general words.
    QTest::newRow("failed")
        << 500 << u"{\"detail\": \"Catalogue store offline\"}"_s
        << u"Unable to load reports: The server could not save this record. Please try again."_s;
    QTest::newRow("empty") << 200 << u"{\"modules\": [], \"total_reports\": 0}"_s
                           << u"No report definitions are authorized for this session."_s;
    // JSON of the wrong shape is treated as an empty catalogue, with the same message.
    QTest::newRow("not an object") << 200 << u"[1, 2]"_s
                                   << u"No report definitions are authorized for this session."_s;
  }
  void catalogue_failures() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    // Set before the page is built, because the page asks for its catalogue by itself.
    server_->faults().fail("GET", "report-center/catalogue", status, Json::parse(body.toStdString()));
    auto page = make_page();
    page->select_report(u"sales"_s, u"register"_s);
    // Compares just the start of the status, as long as the expected text, so anything following
    // it does not matter.
    QTRY_COMPARE(page->status_label()->text().left(expected.size()), expected);
    QCOMPARE(page->module_list()->count(), 0);
    QVERIFY(runs("register").empty());  // the kept jump is dropped
  }

  // The shell selects right after building, before the catalogue: the pair waits for it.
  void pending_select_report() {
    auto page = make_page();
    page->select_report(u"sales"_s, u"daily-sales-summary"_s);
    page->select_report(u"sales"_s, u"register"_s);  // a later call replaces the kept pair
    // 50 rows is one page at the default size. The jump ran the report without any click.
    QTRY_COMPARE(page->table()->rowCount(), 50);
    QCOMPARE(page->report_list()->currentData().toString(), u"register"_s);
    QCOMPARE(page->title_label()->text(), u"Sales Register"_s);
    QVERIFY(runs("daily-sales-summary").empty());

    page->select_report(u"inventory"_s, u"stock-balance"_s);  // not in the catalogue: nothing changes
    QCOMPARE(page->module_list()->currentText(), u"sales"_s);
    QCOMPARE(page->report_list()->currentData().toString(), u"register"_s);
    // The module exists but the report does not: the module changes and nothing is run, so the
    // count below stays at the one request of the jump.
    page->select_report(u"purchasing"_s, u"nothing"_s);  // module only, not run
    QCOMPARE(page->module_list()->currentText(), u"purchasing"_s);
    QCOMPARE(runs("register").size(), std::size_t(1));
  }

  void filters_follow_the_report() {
    auto page = ready_page();
    // In the order Cash Sales lists them, so the full list can later be compared directly with
    // what is shown.
    const QStringList keyed = {
        u"date_from"_s,    u"date_to"_s,      u"as_of"_s,       u"company_ref"_s,  u"branch_ref"_s,
        u"status"_s,       u"search"_s,       u"product_ref"_s, u"category_ref"_s, u"brand_ref"_s,
        u"customer_ref"_s, u"supplier_ref"_s, u"user_ref"_s,    u"terminal_ref"_s, u"payment_method_ref"_s};
    QStringList shown;
    // The page is never shown in this test, so isVisible would be false throughout. isVisibleTo
    // tells whether the caption would appear if the page were.
    for (const QString &k : keyed)
      if (page->filter_caption(k)->isVisibleTo(page.get())) shown << k;
    QCOMPARE(shown, (QStringList{u"date_from"_s, u"date_to"_s, u"company_ref"_s}));
    // Page size is not among the report's filters but stays on view, since it belongs to paging.
    QVERIFY(page->filter_caption(u"page_size"_s)->isVisibleTo(page.get()));
    page->report_list()->setCurrentIndex(1);  // Cash Sales: every filter, no export, no print
    shown.clear();
    for (const QString &k : keyed)
      if (page->filter_caption(k)->isVisibleTo(page.get())) shown << k;
    QCOMPARE(shown, keyed);
    QVERIFY(!page->action_button(u"Excel"_s)->isEnabled());
    QCOMPARE(page->action_button(u"PDF"_s)->toolTip(), u"You do not have export permission."_s);
    QVERIFY(!page->action_button(u"Print"_s)->isEnabled());
    // Drill Down stays enabled although the report grants neither export nor print.
    QVERIFY(page->action_button(u"Drill Down"_s)->isEnabled());
    // Cash Sales has no purpose in the seed, so the general text takes its place.
    QCOMPARE(page->purpose_label()->text(), u"Select filters and apply the report."_s);

    // Checked means hidden, and the button then names what the next press will do.
    page->filter_toggle()->setChecked(true);
    QVERIFY(!page->filter_panel()->isVisibleTo(page.get()));
    QCOMPARE(page->filter_toggle()->text(), u"Show Filters"_s);
    QCOMPARE(page->filter_toggle()->toolTip(), u"Show report filters."_s);
    page->filter_toggle()->setChecked(false);
    QCOMPARE(page->filter_toggle()->text(), u"Hide Filters"_s);
  }

  void reflow_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QPoint>("page_size");  // column, row of the "Page Size" caption
    QTest::addColumn<QPoint>("ninth_button");
    // With two pairs a row, Page Size as the fourth pair (index 3) lands on row 3 / 2 = 1, column
    // 2 * (3 % 2) = 2. The ninth button (index 8) at column 3 of row 1 means five buttons a row.
    QTest::newRow("799 counts as 800") << 799 << QPoint(2, 1) << QPoint(3, 1);
    QTest::newRow("980") << 980 << QPoint(0, 1) << QPoint(3, 1);
    QTest::newRow("1199") << 1199 << QPoint(0, 1) << QPoint(3, 1);
    // From 1200 the nine buttons fit one row, so the ninth is at column 8. The filters keep three
    // pairs until 1500.
    QTest::newRow("1200") << 1200 << QPoint(0, 1) << QPoint(8, 0);
    QTest::newRow("1500") << 1500 << QPoint(6, 0) << QPoint(8, 0);
  }
  void reflow() {
    QFETCH(int, width);
    QFETCH(QPoint, page_size);
    QFETCH(QPoint, ninth_button);
    auto page = ready_page();
    // A hidden widget gets its resize event only when it is shown, so without this the new width
    // would not rearrange the grids.
    page->show();
    page->resize(width, 900);
    QTRY_COMPARE(page->width(), width);
    QTRY_COMPARE(grid_position(page->action_grid(), page->action_button(u"Drill Down"_s)), ninth_button);
    // Date From, Date To, Company, then Page Size: 2 pairs a row below 980, 3 from 980, 4 from 1500.
    QCOMPARE(grid_position(page->filter_grid(), page->filter_caption(u"page_size"_s)), page_size);
    const int pairs = width >= 1500 ? 4 : width >= 980 ? 3 : 2;
    // Company is the third pair, index 2, and its control sits one column right of its caption:
    // (1, 1) with two pairs a row, (5, 0) with three or four.
    QCOMPARE(grid_position(page->filter_grid(), page->filter_control(u"company_ref"_s)),
             QPoint(2 * (2 % pairs) + 1, 2 / pairs));
    // Product is not a filter of this report, and it is taken out of the grid rather than just
    // hidden, so it leaves no gap.
    QCOMPARE(grid_position(page->filter_grid(), page->filter_caption(u"product_ref"_s)), QPoint(-1, -1));
  }

  // Every key goes out; keys the report does not take go as empty (null) values, dates and paging always.
  void queries_sent() {
    auto page = ready_page();
    page->picker(u"company_ref"_s)
        ->set_selection(
            Json{{"key", kCompany}, {"code", "DEMO-CO"}, {"display_value", "DEMO-CO — Demo Retail"}});
    page->picker(u"product_ref"_s)
        ->set_selection(Json{{"key", "rp1"}, {"code", "P1"}, {"display_value", "P1 — Tea"}});
    page->search_edit()->setText(u"  tea  "_s);
    page->page_size_box()->setValue(20);
    // Leaves just what Apply Filters sends to be counted.
    server_->clear_requests();
    page->action_button(u"Apply Filters"_s)->click();
    QCOMPARE(runs("daily-sales-summary").size(), std::size_t(1));
    const RecordedRequest r = runs("daily-sales-summary").front();
    // Fifteen filters plus page, page_size, sort_by and sort_direction.
    QCOMPARE(r.params.size(), std::size_t(19));
    QCOMPARE(param(r, "company_ref"), std::string(kCompany));
    // A product was picked above, but Daily Sales Summary does not take that filter. It goes out
    // empty rather than absent, and the search text likewise.
    QCOMPARE(param(r, "product_ref"), std::string());
    QCOMPARE(param(r, "search"), std::string());
    QCOMPARE(param(r, "date_to"), QDate::currentDate().toString(u"yyyy-MM-dd"_s).toStdString());
    QCOMPARE(param(r, "date_from"),
             QDate::currentDate().addMonths(-1).toString(u"yyyy-MM-dd"_s).toStdString());
    QCOMPARE(param(r, "page"), std::string("1"));
    QCOMPARE(param(r, "page_size"), std::string("20"));
    QCOMPARE(param(r, "sort_direction"), std::string("desc"));
    QCOMPARE(param(r, "sort_by"), std::string());
    // The company's four sales over three days; totals over the whole result.
    QCOMPARE(page->table()->rowCount(), 3);
    // 1000.00 + 3 * 200.50 = 1,601.50 over four sales. The two sales of the other company are left
    // out, which shows that the filter reached the server.
    QCOMPARE(page->totals_label()->text(), u"Totals: Transactions: 4, Net Sales: PKR 1,601.50"_s);
    QVERIFY(
        QRegularExpression(u"^Page 1 of 1 \u2014 3 matching records \u2014 refreshed \\d\\d:\\d\\d:\\d\\d$"_s)
            .match(page->status_label()->text())
            .hasMatch());
    // The summary names the same set the query sent.
    QCOMPARE(page->_display_filter_context(),
             Json::parse(u"{\"period\": \"%1 to %2\", \"company\": \"DEMO-CO — Demo Retail\"}"_s
                             .arg(QDate::currentDate().addMonths(-1).toString(u"yyyy-MM-dd"_s),
                                  QDate::currentDate().toString(u"yyyy-MM-dd"_s))
                             .toStdString()));
    // Cash Sales takes every key: the product chosen before now goes out.
    page->report_list()->setCurrentIndex(1);
    // Choosing the report is enough to change params(), with no run. The search text comes out
    // trimmed.
    QCOMPARE(page->params()["product_ref"], Json("rp1"));
    QCOMPARE(page->params()["search"], Json("tea"));
  }

  void company_limits_branch() {
    auto page = ready_page();
    PopupLov *branch = page->picker(u"branch_ref"_s);
    // Chosen before the company, so the test can see that a change of company clears a branch
    // already picked.
    branch->set_selection(Json{{"key", "rb"}, {"code", "DEMO-LHR"}, {"display_value", "DEMO-LHR"}});
    page->picker(u"company_ref"_s)
        ->set_selection(Json{{"key", kCompany}, {"code", "DEMO-CO"}, {"display_value", "DEMO-CO"}});
    QVERIFY(!branch->selected_key());
    QCOMPARE(branch->context()["company_code"], Json("DEMO-CO"));
    QStringList codes;
    // Searches with the picker's own list name and context, so the answer shows what that context
    // lets through. DEMO-LHR, picked above, is not among the three.
    const Json branches = page->lov()->search(branch->lov_name(), QString(), 1, 20, branch->context());
    for (const Json &item : branches["items"])
      codes << QString::fromStdString(item["code"].get<std::string>());
    QCOMPARE(codes, (QStringList{u"DEMO-MAIN"_s, u"DEMO-NORTH"_s, u"DEMO-WH"_s}));
    branch->set_selection(Json{{"key", "rb2"}, {"code", "DEMO-MAIN"}, {"display_value", "DEMO-MAIN"}});
    // Clearing the company counts as a change too: the branch goes, and so does the limit on its
    // list.
    page->picker(u"company_ref"_s)->clear();
    QVERIFY(!branch->selected_key());
    QVERIFY(!branch->context().contains("company_code"));
  }

  void date_guard() {
    auto page = ready_page();
    // The end date stays at today, so the start is one day later and Apply stops before sending
    // anything.
    page->date_edit(u"date_from"_s)->setDate(QDate::currentDate().addDays(1));
    page->action_button(u"Apply Filters"_s)->click();
    QCOMPARE(page->status_label()->text(), u"Date From cannot be later than Date To."_s);
    QVERIFY(runs("daily-sales-summary").empty());
    // The check belongs to Apply Filters. Refresh runs the report with the same dates.
    page->action_button(u"Refresh"_s)->click();
    QCOMPARE(runs("daily-sales-summary").size(), std::size_t(1));
  }

  void sort_toggles_through_the_server() {
    auto page = ready_page();
    page->select_report(u"sales"_s, u"register"_s);
    QCOMPARE(page->table()->item(0, 0)->text(), u"B-0001"_s);
    // Moving to page 2 first makes it visible that a new sort goes back to page 1.
    page->next();
    QCOMPARE(page->page(), 2);
    // The server echoed its own sort (invoice_no ascending): a click on that heading turns it round.
    page->table()->horizontalHeader()->sectionClicked(0);
    QCOMPARE(param(runs("register").back(), "sort_by"), std::string("invoice_no"));
    QCOMPARE(param(runs("register").back(), "sort_direction"), std::string("desc"));
    QCOMPARE(param(runs("register").back(), "page"), std::string("1"));
    // The last of the 450 invoices comes first, so the whole result was sorted and not just the 50
    // rows on screen.
    QCOMPARE(page->table()->item(0, 0)->text(), u"B-0450"_s);
    QCOMPARE(page->table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Called directly instead of through the heading. The same column again turns the direction
    // back.
    page->sort_changed(0);
    QCOMPARE(param(runs("register").back(), "sort_direction"), std::string("asc"));
    QCOMPARE(page->table()->item(0, 0)->text(), u"B-0001"_s);
    page->sort_changed(2);  // another column: ascending first
    QCOMPARE(param(runs("register").back(), "sort_by"), std::string("net_amount"));
    QCOMPARE(param(runs("register").back(), "sort_direction"), std::string("asc"));
    // The register has columns 0 to 3, so index 9 sends nothing. The five requests are the jump,
    // the next page and the three sorts.
    page->sort_changed(9);  // beyond the columns
    QCOMPARE(runs("register").size(), std::size_t(5));

    // Paging: Previous on page 1 reloads page 1; Next on the last page sends nothing.
    page->previous();
    QCOMPARE(param(runs("register").back(), "page"), std::string("1"));
    // From page 1, eight of the ten calls go out for pages 2 to 9. The last two find page 9 is the
    // end and send nothing.
    for (int i = 0; i < 10; ++i) page->next();
    QCOMPARE(page->page(), 9);
    QCOMPARE(runs("register").size(), std::size_t(6 + 8));
    // A failed page leaves the page number where it was.
    page->previous();
    // The page has gone back from 9 to 8, and the request for 9 now fails, so it must still say 8.
    server_->faults().fail("GET", "report-center/sales/register", 500);
    page->next();
    QCOMPARE(page->page(), 8);
  }

  // The grid shows rows in the server's order; a heading click re-sorts nothing locally.
  void grid_keeps_server_order_and_formats_totals() {
    auto page = ready_page();
    // A fault with status 200 swaps in a made-up answer. The final 2 lets it serve twice, for
    // load() and for the heading click further down.
    server_->faults().fail("GET", "report-center/sales/daily-sales-summary", 200, Json::parse(R"({
      "title": "Injected", "columns": ["label", "net_sales"], "currency_code": "PKR",
      "items": [{"label": "1,000", "net_sales": 1000}, {"label": "200", "net_sales": 200}, {"label": "30", "net_sales": 30}],
      "totals": {"net_sales": 1234.5, "count": 12, "tax_amount": "n/a", "balance": -1234.5, "cash": null},
      "page": 1, "total_pages": 1, "total_records": 3, "filters": {"sort_by": "label", "sort_direction": "desc"}})"),
                           2);
    page->load();
    QCOMPARE(page->title_label()->text(), u"Injected"_s);
    // Net sales and balance are written as money, count as a plain number, text as it came, and
    // null as nothing after the colon.
    QCOMPARE(
        page->totals_label()->text(),
        u"Totals: Net Sales: PKR 1,234.50, Count: 12, Tax Amount: n/a, Balance: PKR -1,234.50, Cash: "_s);
    QCOMPARE(page->table()->item(1, 1)->text(), u"PKR 200.00"_s);
    QCOMPARE(page->table()->horizontalHeader()->sortIndicatorSection(), 0);
    // The heading is marked as label descending. A local text sort in that direction would put
    // "30" first, so this order can only be the server's.
    const QStringList order = {page->table()->item(0, 0)->text(), page->table()->item(1, 0)->text(),
                               page->table()->item(2, 0)->text()};
    QCOMPARE(order, (QStringList{u"1,000"_s, u"200"_s, u"30"_s}));
    page->table()->horizontalHeader()->sectionClicked(0);  // the injected answer again
    QCOMPARE(page->table()->item(0, 0)->text(), u"1,000"_s);
    // The answer echoed descending, so the click asks for ascending, while the rows stay as this
    // same answer gave them.
    QCOMPARE(param(runs("daily-sales-summary").back(), "sort_direction"), std::string("asc"));

    // An answer with its optional parts left out: no currency code leaves the amount plain, no
    // title gives "Report", and no page count gives 0.
    server_->faults().fail(
        "GET", "report-center/sales/daily-sales-summary", 200,
        Json::parse(R"({"items": [{"net_sales": 1234.5}], "totals": {"net_sales": 1234.5}})"));
    page->load();
    QCOMPARE(page->totals_label()->text(), u"Totals: Net Sales: 1234.5"_s);
    QCOMPARE(page->title_label()->text(), u"Report"_s);
    QCOMPARE(page->status_label()->text().left(12), u"Page 1 of 0 "_s);

    server_->faults().fail("GET", "report-center/sales/daily-sales-summary", 500);
    page->load();
    QCOMPARE(page->status_label()->text(),
             u"The report could not be loaded. Check the filters and try again."_s);
    QCOMPARE(page->table()->rowCount(), 1);  // the previous result stays
  }

  void drill_down() {
    auto page = ready_page();
    BoxAnswers answers;
    // One answer for each drill_down below. The first is called with no report run, so there is no
    // row to describe.
    answers.then_accept_box().then_accept_box();
    page->drill_down();
    page->select_report(u"sales"_s, u"register"_s);
    // Row 1 is the second invoice, B-0002. The detail lists each column under its heading with the
    // amount formatted as in the grid.
    page->table()->setCurrentCell(1, 0);
    page->drill_down();
    QCOMPARE(
        answers.seen,
        (QStringList{
            u"Drill Down: Select a report row first."_s,
            u"Report Detail: Invoice No: B-0002\nCustomer: Ali Raza\nNet Amount: PKR 10.00\nStatus: POSTED"_s}));
  }

  // ---- outputs ----

  void nothing_to_output() {
    auto page = ready_page();
    BoxAnswers answers;
    answers.then_accept_box().then_accept_box().then_accept_box();
    // The report is chosen but not run, so the table is empty. Each action says so under its own
    // title, before any file, dialog or audit event.
    page->export_csv();
    page->preview();
    page->print_report();
    QCOMPARE(answers.seen,
             (QStringList{u"Nothing to export: The filtered report has no rows."_s,
                          u"Print Preview: The report has no rows."_s, u"Print: The report has no rows."_s}));
    QVERIFY(audits().empty());
  }

  void export_scope_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages_requested");
    QTest::newRow("yes: every page of 200") << int(QMessageBox::Yes) << 450 << 3;
    QTest::newRow("no: the page on screen") << int(QMessageBox::No) << 50 << 0;
    // Minus one row means that nothing is saved, so there is no completion box to wait for.
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << -1 << 0;
  }
  void export_scope() {
    QFETCH(int, button);
    QFETCH(int, rows);
    QFETCH(int, pages_requested);
    auto page = ready_page();
    page->select_report(u"sales"_s, u"register"_s);
    page->next();  // page 2 of 9 on screen
    // The button's number in the name keeps the files of the three rows apart in the shared
    // folder.
    const QString path = dir_.filePath(u"scope-%1.xlsx"_s.arg(button));
    page->export_path = path;
    // Drops the two requests made so far, so what remains is the download. Answering No leaves
    // none, because the rows on screen are used.
    server_->clear_requests();
    BoxAnswers answers;
    answers.then([button](QMessageBox *box) {
      QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
      box->button(static_cast<QMessageBox::StandardButton>(button))->click();
    });
    // A finished export opens a second box to report it, and cancelling the scope question does
    // not.
    if (rows >= 0) answers.then_accept_box();
    page->export_xlsx();
    QCOMPARE(answers.seen.front(),
             u"Export scope: Export all matching rows?\n\nChoose No to export only the current page."_s);
    const auto pages = runs("register");
    QCOMPARE(static_cast<int>(pages.size()), pages_requested);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // The download asks for 200 rows at a time from page 1, whatever page and size are on
      // screen.
      QCOMPARE(param(pages[i], "page_size"), std::string("200"));
      QCOMPARE(param(pages[i], "page"), std::to_string(i + 1));
    }
    if (rows < 0) {
      // Cancelling the scope question ends the export before a file name is even offered.
      QVERIFY(page->suggested.isEmpty());
      QVERIFY(!QFile::exists(path));
      QVERIFY(audits().empty());
      return;
    }
    // The file name is made from the report's title, "Sales Register", and today's date.
    QCOMPARE(page->suggested,
             QStringList{u"sales-register-%1.xlsx"_s.arg(QDate::currentDate().toString(u"yyyyMMdd"_s))});
    QCOMPARE(answers.seen.back(), u"Export complete: Saved %1 row(s) to %2"_s.arg(rows).arg(path));
    QCOMPARE(audits().size(), std::size_t(1));
    const Json event = audits().front().json();
    QCOMPARE(event["module"], Json("sales"));
    QCOMPARE(event["report"], Json("register"));
    QCOMPARE(event["format"], Json("XLSX"));
    QCOMPARE(event["action"], Json("EXPORT"));
    QCOMPARE(event["row_count"], Json(rows));
    QCOMPARE(event["filters"]["page"], Json(2));        // the page as it stands on the page
    QCOMPARE(event["filters"]["page_size"], Json(50));  // the control's size, not the download's
    // Dates are filled in even for the register, which does not list them as filters, while the
    // company below is null.
    QCOMPARE(event["filters"]["date_from"].is_string(), true);
    QCOMPARE(event["filters"]["company_ref"], Json());  // not a filter of this report
  }

  // The server's title names the file through the safe file-name rule: it never picks a folder.
  void export_name_from_a_hostile_title_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stem");
    // Dots and slashes drop out, what is left is joined by a hyphen and put in lower case, so no
    // path separator remains.
    QTest::newRow("parent folders") << u"../../etc/Passwd"_s << u"etc-passwd"_s;
    QTest::newRow("windows drive") << u"C:\\Users\\Public Sales"_s << u"c-users-public-sales"_s;
    // CON is a reserved device name on Windows and cannot be used as a file name there. The
    // underscore makes it an ordinary one.
    QTest::newRow("device name") << u"CON"_s << u"_con"_s;
    QTest::newRow("nothing left") << u"..//.."_s << u"report"_s;
  }
  void export_name_from_a_hostile_title() {
    QFETCH(QString, title);
    QFETCH(QString, stem);
    // Set before the jump runs the report, so the title under test is the one the page holds. The
    // single row is needed because an empty report offers no file name.
    server_->faults().fail("GET", "report-center/sales/register", 200,
                           Json{{"title", title.toStdString()},
                                {"items", Json::array({{{"invoice_no", "B-1"}}})},
                                {"columns", Json::array({"invoice_no"})},
                                {"total_pages", 1}});
    auto page = ready_page();
    page->select_report(u"sales"_s, u"register"_s);
    page->export_path.clear();  // the dialog is cancelled once it has offered its name
    BoxAnswers answers;
    // One answer is enough, as a cancelled save dialog is followed by no further box.
    answers.then([](QMessageBox *box) { box->button(QMessageBox::No)->click(); });
    page->export_csv();
    QCOMPARE(page->suggested,
             QStringList{u"%1-%2.csv"_s.arg(stem, QDate::currentDate().toString(u"yyyyMMdd"_s))});
  }

  void cancelled_download_writes_nothing() {
    auto page = ready_page();
    page->select_report(u"sales"_s, u"register"_s);
    page->export_path = dir_.filePath(u"cancelled.csv"_s);
    // The register takes three pages of 200, so the cancel falls with 400 of the 450 rows already
    // in.
    page->cancel_after_page = 2;
    server_->clear_requests();
    BoxAnswers answers;
    // The first answer is for the scope question, the second for the box that reports the failure.
    answers.then([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); }).then_accept_box();
    page->export_csv();
    QCOMPARE(answers.seen.back(), u"Export failed: Export was cancelled."_s);
    QCOMPARE(runs("register").size(), std::size_t(2));  // page 3 never asked for
    QVERIFY(!QFile::exists(page->export_path));
    QVERIFY(audits().empty());
  }

  void failed_audit_keeps_the_file_and_says_so() {
    auto page = ready_page();
    page->select_report(u"sales"_s, u"register"_s);
    page->export_path = dir_.filePath(u"unaudited.csv"_s);
    // The file is saved before its audit event is posted, so this failure comes when the file is
    // already there.
    server_->faults().fail("POST", "report-center/audit", 500);
    BoxAnswers answers;
    answers.then([](QMessageBox *box) { box->button(QMessageBox::No)->click(); }).then_accept_box();
    page->export_csv();
    // Titled as a failed export, but the text still says how many rows were saved and where, so
    // the user knows the file exists.
    QCOMPARE(
        answers.seen.back(),
        u"Export failed: Saved 50 row(s) to %1. The export could not be recorded in the audit trail: The server could not save this record. Please try again."_s
            .arg(page->export_path));
    QVERIFY(QFile::exists(page->export_path));
  }

  // A report chosen but not run is never exported under the last run's name, nor the other way round.
  void outputs_describe_the_last_run() {
    auto page = ready_page();
    page->select_report(u"sales"_s, u"register"_s);
    // The table still holds the register, while the report list names another report.
    page->report_list()->setCurrentIndex(0);  // Daily Sales Summary chosen, not run
    page->export_path = dir_.filePath(u"last-run.pdf"_s);
    BoxAnswers answers;
    answers.then([](QMessageBox *box) { box->button(QMessageBox::No)->click(); }).then_accept_box();
    page->export_pdf();
    // The file name, the audit event and the PDF's own title must agree on the report that was
    // run.
    QCOMPARE(page->suggested.front().left(15), u"sales-register-"_s);
    const Json event = audits().back().json();
    QCOMPARE(event["report"], Json("register"));
    QCOMPARE(event["format"], Json("PDF"));
    QPdfDocument pdf;
    QCOMPARE(pdf.load(page->export_path), QPdfDocument::Error::None);
    // Reads the text back from the first page, so title and headings are in the file as text and
    // not as a picture.
    QVERIFY(pdf.getAllText(0).text().contains(u"Sales Register"_s));
    QVERIFY(pdf.getAllText(0).text().contains(u"Invoice No"_s));
  }

  void preview_posts_one_event() {
    auto page = ready_page();
    page->select_report(u"sales"_s, u"register"_s);
    page->preview();
    // The PDF was written and loaded with at least one page, even though no window opened.
    QVERIFY(page->preview_shown);
    QCOMPARE(page->preview_title, u"Sales Register"_s);
    QVERIFY(QFile::exists(QDir(ReportsPage::working_folder()).filePath(u"report-preview.pdf"_s)));
    QCOMPARE(audits().size(), std::size_t(1));
    const Json event = audits().front().json();
    QCOMPARE(event["action"], Json("PRINT_PREVIEW"));
    QCOMPARE(event["format"], Json("PDF"));
    // An export's event gives its number of rows, and a preview's does not.
    QVERIFY(!event.contains("row_count"));
  }

  void preview_failure() {
    auto page = ready_page();
    page->select_report(u"sales"_s, u"register"_s);
    // A folder where the working PDF should be: the writer cannot replace it.
    QFile::remove(QDir(ReportsPage::working_folder()).filePath(u"report-preview.pdf"_s));
    QVERIFY(QDir().mkpath(QDir(ReportsPage::working_folder()).filePath(u"report-preview.pdf"_s)));
    BoxAnswers answers;
    answers.then_accept_box();
    page->preview();
    // value(0) gives an empty string when no box opened, so the check fails cleanly instead of
    // reading past the end of the list.
    QVERIFY(answers.seen.value(0).startsWith(u"Preview failed: "_s));
    QVERIFY(audits().empty());
    // The working folder is shared, so a folder left under this name would make later previews
    // fail too.
    QDir(QDir(ReportsPage::working_folder()).filePath(u"report-preview.pdf"_s)).removeRecursively();
  }

  // The working folder cannot be made (a file stands where it goes): the user is told under the
  // action's own title and nothing is audited.
  void preview_without_a_working_folder() {
    auto page = ready_page();
    page->select_report(u"sales"_s, u"register"_s);
    const QString folder = ReportsPage::working_folder();
    const QString aside = folder + u".aside"_s;
    // Moves the folder aside if there is one. Without a folder there is nothing to move, and the
    // test goes on.
    QVERIFY(!QFileInfo::exists(folder) || QDir().rename(folder, aside));
    // The working folder comes back whatever this test does, for the tests after it.
    const auto restore = qScopeGuard([&] {
      // The blocking file has to go first, since rename does not replace something that already
      // has the name.
      QFile::remove(folder);
      if (QFileInfo::exists(aside)) QDir().rename(aside, folder);
    });
    {
      // The inner block closes the file at its end and leaves it empty in the folder's place.
      QFile blocker(folder);
      QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    BoxAnswers answers;
    answers.then_accept_box();
    page->preview();
    QVERIFY2(answers.seen.value(0).startsWith(u"Preview failed: "_s), qPrintable(answers.seen.join(u"; "_s)));
    QVERIFY(answers.seen.value(0).contains(u"could not be created"_s));
    QVERIFY(!page->preview_shown);
    QVERIFY(audits().empty());
  }

  void cancelled_print_posts_nothing() {
    auto page = ready_page();
    page->select_report(u"sales"_s, u"register"_s);
    // No printer stands for a cancelled print dialog.
    page->printer.reset();
    page->print_report();
    // The title comes from _make_preview, so printing did get as far as building the document
    // before it was cancelled.
    QCOMPARE(page->preview_title, u"Print Report"_s);
    QVERIFY(audits().empty());
  }

  void print_through_the_pdf_queue() {
    // Needs a real queue named "PDF", so a machine without one skips the test rather than failing
    // it.
    if (!QPrinterInfo::availablePrinterNames().contains(u"PDF"_s)) QSKIP("no test printer queue");
    auto page = ready_page();
    page->select_report(u"sales"_s, u"register"_s);
    page->printer = u"PDF"_s;
    // Id128 gives 32 hexadecimal digits without braces or hyphens, which fit a file name and mean
    // nothing special in the regular expression that searches for them.
    page->print_tag = QUuid::createUuid().toString(QUuid::Id128);
    BoxAnswers answers;
    answers.then_accept_box();
    page->print_report();
    QCOMPARE(answers.seen, QStringList{u"Print complete: The document was sent to the selected printer."_s});
    QCOMPARE(audits().size(), std::size_t(1));
    QCOMPARE(audits().front().json()["action"], Json("PRINT"));
    // The queue works on its own after the page has reported success, so the file may take a while
    // to appear.
    QTRY_VERIFY_WITH_TIMEOUT(!cups_output(page->print_tag).isEmpty(), 60000);
    const QString output = cups_output(page->print_tag);
    QPdfDocument printed;
    // The file can be found while it is still being written. Loading is tried again until the PDF
    // is complete.
    QTRY_COMPARE_WITH_TIMEOUT(printed.load(output), QPdfDocument::Error::None, 20000);
    QVERIFY(printed.pageCount() >= 1);
    QFile::remove(output);
  }

  // Under the application's style sheet the heading keeps its 16-point bold face.
  void heading_face_under_the_theme() {
    ThemeManager theme(qApp);
    theme.apply(u"LIGHT"_s, false);
    {
      // The page lives in its own block, so it is gone before the style sheet is removed below.
      auto page = ready_page();
      page->show();
      QVERIFY(QTest::qWaitForWindowExposed(page.get()));
      // A widget takes on its style sheet font when it is polished, so the font is read only after
      // that.
      page->title_label()->ensurePolished();
      // QFontInfo gives the size of the font really used, where the label's font would give the
      // size asked for.
      QCOMPARE(QFontInfo(page->title_label()->font()).pointSize(), 16);
      QVERIFY(page->title_label()->font().bold());
    }
    // The style sheet belongs to the application, not to this page, and would otherwise stay in
    // force for whatever runs next.
    qApp->setStyleSheet(QString());
  }
};

POS_TEST_WIDGETS_MAIN(TestReportsPage)
}  // namespace test_reports_page
#include "test_reports_page.moc"
