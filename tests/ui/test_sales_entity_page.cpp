// The sales list screens and the sales operation dialog against the substitute server: the toolbar of
// each title, the request of each path, the record a selection acts on after the user re-sorts, status
// actions that post once and reload, the other document actions, a whole export and the three
// operations of the create dialog.
#include "api/api_client.h"
#include "modal_answers.h"
#include "services/lov_service.h"
#include "services/sales_pos_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "support/toolbar_buttons.h"
#include "ui/dialogs/purchasing_print_preview.h"
#include "ui/pages/sales/sales_entity_page.h"
#include "ui/pages/sales/sales_operation_dialog.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace test_sales_entity_page {

using namespace Qt::StringLiterals;

namespace {

// Titles are compared exactly and the result refers to the entry inside SCREEN_SPECS rather than
// to a copy, so a caller may keep the reference while it builds a page from it.
const ScreenSpec &spec_of(const QString &title) {
  for (const ScreenSpec &spec : SCREEN_SPECS)
    if (spec.title == title) return spec;
  // qFatal ends the process, so no return is needed after it. A misspelt title therefore stops the
  // whole run instead of failing one test.
  qFatal("no screen");
}

// Uses isHidden() rather than isVisible() because most callers never show the page: a child of an
// unshown window is never visible, but it counts as hidden only if it was hidden explicitly. The
// result follows the fixed order Activate, Deactivate, Block, Unblock, whatever the toolbar's own
// order, and a title that lacks one of the buttons simply skips it.
QStringList visible_status_buttons(const SalesEntityPage &page) {
  QStringList out;
  for (const QString &c : {u"Activate"_s, u"Deactivate"_s, u"Block"_s, u"Unblock"_s})
    if (const QPushButton *button = test_support::toolbar_button(page, c); button && !button->isHidden())
      out << c;
  return out;
}

// Returns the first displayed row whose text matches exactly, or -1. QTableWidget::item() is null
// for a cell never filled, hence the double test. The number holds only until the next sort or
// reload, so callers look the row up again afterwards.
int row_with(const QTableWidget *table, int column, const QString &text) {
  for (int row = 0; row < table->rowCount(); ++row)
    if (table->item(row, column) && table->item(row, column)->text() == text) return row;
  return -1;
}

// Exceptions are switched off in the parse: a body that is not JSON becomes a discarded value and
// fails the caller's comparison, where a throw would escape the test slot.
Json body_of(const RecordedRequest &r) { return Json::parse(r.body, nullptr, false); }

// Answers a text prompt with `text` (accepted) or cancels it.
ModalAnswers::Handler answer_prompt(const QString &text, bool accept = true) {
  // Text and choice are captured by value because the handler runs later, when the prompt opens
  // and the arguments of answer_prompt() are gone. The text goes in untrimmed, so any trimming
  // seen in a request was done by the page.
  return [text, accept](QWidget *w) {
    auto *prompt = qobject_cast<QInputDialog *>(w);
    // Any window other than an input prompt is left alone.
    if (!prompt) return;
    prompt->setTextValue(text);
    accept ? prompt->accept() : prompt->reject();
  };
}

}  // namespace

// QObject has to stay the first base, as moc requires with multiple inheritance. Pages and dialogs
// are locals of the slots and hold plain pointers to the two services, so they are gone before the
// next init() replaces what they point to.
class TestSalesEntityPage : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<SalesPosService> service_;
  std::unique_ptr<LovService> lov_;
  // One folder serves all slots, unlike the services, which are renewed for each. Exported files
  // stay until the test object dies, and export_edges() depends on that: it expects no
  // sales_history.csv, so no slot before it may export Sales History.
  QTemporaryDir dir_;

  // Builds a page the way the application's table of screens describes it and hands it over
  // already loaded. Requests made by that first load are on the server's record, so a test that
  // counts requests clears the record after calling this.
  std::unique_ptr<SalesEntityPage> screen(const QString &title) {
    const ScreenSpec &spec = spec_of(title);
    // The services are passed as raw pointers and stay owned by the fixture, so the page must not
    // outlive the slot that asked for it.
    auto page = std::make_unique<SalesEntityPage>(spec.title, spec.path, spec.icon, spec.columns,
                                                  service_.get(), lov_.get());
    // Stands in for the file chooser, which would otherwise block the run. Only the proposed name
    // is used, joined to the temporary folder, so tests that open a file under its expected name
    // also check the name the page proposes.
    page->choose_save_path = [this](QWidget *, const QString &, const QString &proposed, const QString &) {
      return dir_.filePath(proposed);
    };
    // Run here rather than left pending, so the table is filled on return and no late GET slips
    // into the requests a test counts.
    QCoreApplication::processEvents();  // the queued first load
    return page;
  }

 private Q_SLOTS:
  // Qt Test calls this before every slot and before every row of a data-driven one, so each row
  // starts with new services.
  void init() {
    start();
    make_services(service_, lov_);
  }
  // Qt Test calls this after a failed or skipped slot as well.
  void cleanup() { stop(); }

  // The expected captions are listed in toolbar order, because the first check in
  // toolbar_by_title() compares whole lists and a change of order fails it.
  void toolbar_by_title_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("buttons");
    // Every title below has these three. They can be appended only where they stand together:
    // Print sits between View and Refresh, so the printing screens spell out the full list.
    const QStringList base = {u"View"_s, u"Refresh"_s, u"Export"_s};
    QTest::newRow("Customers") << u"Customers"_s
                               << QStringList{u"New"_s,     u"Edit"_s,     u"View"_s,           u"Refresh"_s,
                                              u"Export"_s,  u"Activate"_s, u"Deactivate"_s,     u"Block"_s,
                                              u"Unblock"_s, u"Import"_s,   u"Sample Template"_s};
    QTest::newRow("Customer Groups") << u"Customer Groups"_s
                                     << QStringList{u"New"_s,        u"Edit"_s,   u"View"_s,
                                                    u"Refresh"_s,    u"Export"_s, u"Activate"_s,
                                                    u"Deactivate"_s, u"Import"_s, u"Sample Template"_s};
    QTest::newRow("POS Terminals") << u"POS Terminals"_s << (QStringList{u"New"_s} + base);
    QTest::newRow("POS Session Open") << u"POS Session Open"_s << (QStringList{u"New"_s} + base);
    QTest::newRow("POS Session Close")
        << u"POS Session Close"_s
        << QStringList{u"View"_s, u"Print"_s, u"Refresh"_s, u"Export"_s, u"Close Session"_s};
    QTest::newRow("POS Session History")
        << u"POS Session History"_s << QStringList{u"View"_s, u"Print"_s, u"Refresh"_s, u"Export"_s};
    QTest::newRow("Sales Return") << u"Sales Return"_s
                                  << QStringList{u"New"_s,     u"View"_s,   u"Print"_s,
                                                 u"Refresh"_s, u"Export"_s, u"Post Return"_s};
    QTest::newRow("Refund Processing")
        << u"Refund Processing"_s
        << QStringList{u"New"_s, u"View"_s, u"Print"_s, u"Refresh"_s, u"Export"_s, u"Process Refund"_s};
    QTest::newRow("Receive Customer Payment")
        << u"Receive Customer Payment"_s << (QStringList{u"New"_s} + base);
    // The temporary byte array behind constData() lives to the end of the statement, which is long
    // enough because newRow() copies the tag.
    for (const QString &printing : {u"Sales History"_s, u"Reprint History"_s, u"Sales Invoice Detail"_s})
      QTest::newRow(printing.toUtf8().constData())
          << printing << QStringList{u"View"_s, u"Print"_s, u"Refresh"_s, u"Export"_s};
    for (const QString &plain : {u"Held Sales"_s, u"Void History"_s, u"Customer Ageing"_s, u"POS Reports"_s,
                                 u"Customer Ledger"_s, u"POS Cash Movements"_s, u"Customer Credit Profile"_s})
      QTest::newRow(plain.toUtf8().constData()) << plain << base;
  }
  // Checks the declared list first, order included, and then a real page built for the same title,
  // so the two cannot drift apart.
  void toolbar_by_title() {
    QFETCH(QString, title);
    QFETCH(QStringList, buttons);
    QCOMPARE(SalesEntityPage::toolbar_for(title), buttons);
    const auto page = screen(title);
    // The count catches a button the page has beyond the list; the loop after it catches one that
    // is missing. Neither check alone would prove that both sets are equal.
    QCOMPARE(page->toolbar_buttons().size(), buttons.size());
    for (const QString &b : buttons) QVERIFY2(test_support::toolbar_button(*page, b), qPrintable(b));
  }

  // In a narrow window the toolbar moves under the heading, so the title and the search box keep
  // their room; widened again it comes back beside them.
  void toolbar_wraps_in_a_narrow_window() {
    const auto page = screen(u"Customers"_s);
    page->resize(900, 600);
    page->show();
    // Widths mean nothing before the window is on screen, since the layout has not been applied to
    // real geometry until then.
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QVERIFY(page->toolbar_wrapped());
    QLabel *title = nullptr;
    // The heading is found by its text, as the page offers no accessor for it here; the null check
    // below stops the test if no label carries the title.
    for (QLabel *label : page->findChildren<QLabel *>())
      if (label->text() == u"Customers"_s) title = label;
    QVERIFY(title);
    // The layout settles over several events after a resize, so these two checks poll with the
    // event loop running instead of looking once.
    QTRY_VERIFY(title->width() >= title->sizeHint().width());
    QTRY_VERIFY(page->search()->width() >= page->search()->minimumWidth());
    page->table()->selectRow(0);  // a status button appears; the wrapped toolbar stays whole
    QVERIFY(page->toolbar_wrapped());
    // In a row just wide enough for its buttons every button is whole, the room kept for the
    // selection's buttons given up first.
    page->table()->setCurrentCell(-1, -1);
    // Lets the toolbar be laid out for the empty selection before it is measured; otherwise the
    // sum below could include a button that is about to disappear.
    QApplication::processEvents();
    // Each visible button counts with its preferred width plus 12 pixels of allowance. Five
    // buttons of 80 would give 5 × 92 = 460, and the narrow window tried below would then be 500
    // wide.
    int needed = 0;
    for (QPushButton *button : page->toolbar_buttons())
      if (button->isVisible()) needed += button->sizeHint().width() + 12;
    for (const int width : {900, needed + 40}) {
      page->resize(width, 600);
      // A window cannot be made smaller than its layout's minimum. Getting exactly the requested
      // width back therefore proves that the toolbar does not force the page wider.
      QCOMPARE(page->width(), width);  // the reserve asks for no room of its own
      // Row -1 with column -1 means no current cell; the other rows may each bring different
      // status buttons, and each combination has to fit.
      for (const int row : {-1, 0, 1, 2}) {
        page->table()->setCurrentCell(row, row < 0 ? -1 : 0);
        QApplication::processEvents();
        // The right edge is converted to page coordinates and must lie inside the page, while a
        // width of at least the size hint rules out a button squeezed until its caption is cut.
        // The failure text names the button and the window width.
        for (QPushButton *button : page->toolbar_buttons())
          if (button->isVisible())
            QVERIFY2(button->mapTo(page.get(), QPoint(button->width(), 0)).x() <= page->width() &&
                         button->width() >= button->sizeHint().width(),
                     qPrintable(u"%1 at %2"_s.arg(button->text()).arg(width)));
      }
    }
    page->resize(1700, 600);
    QTRY_VERIFY(!page->toolbar_wrapped());
  }

  // Selecting another row shows other status buttons, and no other button moves under the pointer.
  void buttons_keep_their_place_whatever_the_selection() {
    const auto page = screen(u"Customers"_s);
    page->resize(1500, 600);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QTableWidget *table = page->table();
    // Gives the left edge of six buttons that do not depend on the selection, in page coordinates.
    // Events are processed first, so a pending layout pass cannot make the positions those of the
    // previous selection.
    const auto places = [&] {
      QApplication::processEvents();
      QList<int> out;
      for (const QString &caption :
           {u"New"_s, u"Edit"_s, u"View"_s, u"Export"_s, u"Import"_s, u"Sample Template"_s})
        out << test_support::toolbar_button(*page, caption)->mapTo(page.get(), QPoint(0, 0)).x();
      return out;
    };
    // The reference positions are taken before any row is chosen, so the comparison also covers
    // the step from no selection to the first one.
    const QList<int> unselected = places();
    QStringList seen;
    // The three customers differ in status, so each selection should show a different set of
    // status buttons.
    for (const QString &name : {u"Hamza Traders"_s, u"Kamran Yousaf"_s, u"Blue Bird Cafe"_s}) {
      const int row = row_with(table, 1, name);
      QVERIFY2(row >= 0, qPrintable(name));
      table->setCurrentCell(row, 0);
      seen << visible_status_buttons(*page).join(u'+');
      QCOMPARE(places(), unselected);
    }
    // Guards the test itself: three entries must leave three distinct values in the set. If two
    // customers showed the same buttons, unchanged positions would prove little.
    QCOMPARE(seen.size(),
             static_cast<qsizetype>(QSet<QString>(seen.cbegin(), seen.cend()).size()));  // three looks
  }

  // What a load asks for, by path.
  void load_by_path_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("query");  // "-": no request at all
    QTest::addColumn<QString>("message");
    // The default period runs from one month ago to today. addMonths() falls back to the last day
    // of a shorter month, so on the 31st the range may begin on an earlier day number.
    const QString month = u"date_from=%1&date_to=%2"_s.arg(
        QDate::currentDate().addMonths(-1).toString(Qt::ISODate), QDate::currentDate().toString(Qt::ISODate));
    // The query is compared as text, so the order of the parameters counts, as does the empty
    // search that is sent all the same. An unset status does not appear at all.
    QTest::newRow("paged list") << u"Sales History"_s << u"search=&page=1&page_size=20&"_s + month
                                << QString();
    QTest::newRow("ageing: the whole answer") << u"Customer Ageing"_s << QString() << QString();
    QTest::newRow("report: the whole answer") << u"Void History"_s << QString() << QString();
    // The dash is needed because an empty query already has a meaning in this table: one request
    // without parameters.
    QTest::newRow("ledger: nothing") << u"Customer Statement"_s << u"-"_s
                                     << u"Select a customer with the Popup LOV before loading the ledger."_s;
  }
  // The first load has already run inside screen(); clearing the record and loading again leaves
  // exactly the requests of one explicit load.
  void load_by_path() {
    QFETCH(QString, title);
    QFETCH(QString, query);
    QFETCH(QString, message);
    const ScreenSpec &spec = spec_of(title);
    const auto page = screen(title);
    server_->clear_requests();
    page->load();
    const auto made = requests("GET", spec.path.toStdString());
    // A ledger without a customer stops here: neither a request nor rows can be expected, only the
    // hint.
    if (query == u"-"_s) {
      QCOMPARE(made.size(), std::size_t(0));
      QCOMPARE(page->message()->text(), message);
      return;
    }
    QCOMPARE(made.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(made[0].query), query);
    QVERIFY2(page->table()->rowCount() > 0, "the demo seed has records for the screen");
  }

  // The five ledger screens: the customer chosen in their picker loads that customer's entries only,
  // Export writes them, and clearing the choice empties the screen again.
  void ledger_of_the_chosen_customer_data() {
    QTest::addColumn<QString>("title");
    for (const QString &title : {u"Customer Opening Balance"_s, u"Customer Ledger"_s, u"Customer Statement"_s,
                                 u"Receive Customer Payment"_s, u"Receipt Allocation"_s})
      QTest::newRow(title.toUtf8().constData()) << title;
  }
  void ledger_of_the_chosen_customer() {
    QFETCH(QString, title);
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    // Plants an entry of another customer, without which the check that every row belongs to the
    // chosen one could hardly fail. It is dated today, so a period filter cannot be what keeps it
    // out.
    server_->store().write([&](Json &doc) {
      doc["customer-ledger"].push_back(Json{{"reference", "rl-other"},
                                            {"tenant_code", "DEMO"},
                                            {"customer_ref", "r4a4ed956540c967b8deb44c5"},
                                            {"document_type", "INVOICE"},
                                            {"document_number", "INV-OTHER"},
                                            {"document_date", today},
                                            {"debit", "10.00"},
                                            {"credit", "0.00"},
                                            {"outstanding_amount", "10.00"}});
    });
    const auto page = screen(title);
    QVERIFY(page->customer_picker());
    QCOMPARE(page->message()->text(), u"Select a customer with the Popup LOV before loading the ledger."_s);
    // The queued first load has run by now, so zero requests means that the page itself held back
    // without a customer.
    QCOMPARE(requests("GET", "customer-ledger").size(), std::size_t(0));

    const Json found = lov_->search(u"customers"_s, u"Hamza"_s);
    QVERIFY(found.contains("items") && !found["items"].empty());
    const Json customer = found["items"][0];
    // Cleared after the lookup, so that only what the selection triggers is counted.
    server_->clear_requests();
    // Nothing calls load() here: the change of selection alone has to cause the single request
    // checked next.
    page->customer_picker()->set_selection(customer);
    const auto made = requests("GET", "customer-ledger");
    QCOMPARE(made.size(), std::size_t(1));
    QCOMPARE(made[0].params.find("customer_ref")->second, customer["key"].get<std::string>());
    QVERIFY(page->table()->rowCount() > 0);
    for (const Json &row : page->items()) QCOMPARE(row["customer_ref"], customer["key"]);

    page->export_rows();
    QFile file(dir_.filePath(SalesEntityPage::export_file_name(title)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The three bytes skipped are the UTF-8 byte order mark. Every line ends in a line feed, so
    // splitting gives the heading, the rows and an empty last piece: 4 rows make 6 pieces.
    QCOMPARE(file.readAll().mid(3).split('\n').size(), page->table()->rowCount() + 2);

    server_->clear_requests();
    page->customer_picker()->clear();
    QCOMPARE(page->table()->rowCount(), 0);
    QCOMPARE(page->message()->text(), u"Select a customer with the Popup LOV before loading the ledger."_s);
    // Emptying the screen is purely local; a request here would be a ledger load without a
    // customer.
    QCOMPARE(server_->requests().size(), std::size_t(0));
  }

  // Each ledger screen asks for its own entries of the chosen customer: the opening-balance screen its
  // opening entries, the payment and the allocation screens what is still owed, whatever their date;
  // the ledger and the statement the period with what came before.
  void each_ledger_screen_shows_its_own_entries_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("dated");
    QTest::addColumn<QStringList>("entries");
    // The forwarded balance has no document number, and the test joins type and number with a
    // space, hence the trailing one. OB-0001 and INV-0001 are absent here although the undated
    // screens list them: they fall before the period and are covered by the forwarded balance.
    const QStringList period{u"BALANCE_FORWARD "_s, u"RECEIPT RCT-0001"_s, u"INVOICE INV-0204"_s};
    QTest::newRow("opening balance") << u"Customer Opening Balance"_s << u"document_type=OPENING"_s << false
                                     << QStringList{u"OPENING OB-0001"_s};
    QTest::newRow("ledger") << u"Customer Ledger"_s << QString() << true << period;
    QTest::newRow("statement") << u"Customer Statement"_s << QString() << true << period;
    QTest::newRow("payment") << u"Receive Customer Payment"_s << u"open_only=true"_s << false
                             << QStringList{u"OPENING OB-0001"_s, u"INVOICE INV-0001"_s,
                                            u"INVOICE INV-0204"_s};
    // The allocation screen lists every debit still owed, older than a month too.
    QTest::newRow("allocation") << u"Receipt Allocation"_s << u"open_only=true&side=DEBIT"_s << false
                                << QStringList{u"OPENING OB-0001"_s, u"INVOICE INV-0001"_s,
                                               u"INVOICE INV-0204"_s};
  }
  // One request is taken apart in two ways: the parameters the screen must send, and those of its
  // sister screens that it must not send. The rows are then compared in the order received.
  void each_ledger_screen_shows_its_own_entries() {
    QFETCH(QString, title);
    QFETCH(QString, asked);
    QFETCH(bool, dated);
    QFETCH(QStringList, entries);
    const auto page = screen(title);
    const Json found = lov_->search(u"customers"_s, u"Hamza"_s);
    QVERIFY(found.contains("items") && found["items"].size() == 1);
    server_->clear_requests();
    page->customer_picker()->set_selection(found["items"][0]);
    const auto made = requests("GET", "customer-ledger");
    QCOMPARE(made.size(), std::size_t(1));
    // Each parameter is either expected with a value or must be absent. For the payment screen
    // open_only has to be true, while document_type and side must not appear at all.
    for (const char *own : {"document_type", "open_only", "side"}) {
      const auto param = made[0].params.find(own);
      QString wanted;
      // Looks for the parameter in a list such as open_only=true&side=DEBIT; for side this yields
      // DEBIT. An empty list gives no pairs, because empty parts are skipped, so everything is
      // then expected to be absent.
      for (const QString &pair : asked.split(u'&', Qt::SkipEmptyParts))
        if (pair.section(u'=', 0, 0) == QLatin1String(own)) wanted = pair.section(u'=', 1);
      if (!wanted.isEmpty())
        QCOMPARE(param == made[0].params.end() ? QString() : QString::fromStdString(param->second), wanted);
      else
        QVERIFY2(param == made[0].params.end(), own);
    }
    QCOMPARE(made[0].params.count("date_from") == 1, dated);
    // isVisibleTo() tells whether the field would show if the page did. The page is never shown in
    // this test, so isVisible() would be false for every screen.
    QCOMPARE(page->date_from()->isVisibleTo(page.get()), dated);
    QStringList seen;
    // A missing key reads as an empty string, so a row without a document number still yields its
    // type and a space.
    for (const Json &row : page->items())
      seen << QString::fromStdString(row.value("document_type", "") + " " + row.value("document_number", ""));
    QCOMPARE(seen, entries);
    QCOMPARE(page->table()->rowCount(), int(entries.size()));
  }

  // The ledger screens' picker, and the payment dialog's, find every customer with a ledger: a blocked
  // one who owes and an inactive one too.
  void ledger_pickers_find_blocked_and_inactive_customers_data() {
    QTest::addColumn<QString>("picker");
    QTest::addColumn<QString>("name");
    for (const QString &picker : {u"Customer Ledger"_s, u"Receive Customer Payment"_s, u"payment dialog"_s})
      for (const QString &name : {u"Blue Bird Cafe"_s, u"Kamran Yousaf"_s})
        QTest::newRow(qPrintable(picker + u", "_s + name)) << picker << name;
  }
  // Both owners are declared outside the branches, although only one is filled, so that the picker
  // taken from either of them is still alive when it is used below.
  void ledger_pickers_find_blocked_and_inactive_customers() {
    QFETCH(QString, picker);
    QFETCH(QString, name);
    std::unique_ptr<SalesEntityPage> page;
    std::unique_ptr<SalesOperationDialog> dialog;
    PopupLov *lov = nullptr;
    if (picker == u"payment dialog"_s) {
      dialog = std::make_unique<SalesOperationDialog>(u"Customer Receipt"_s, lov_.get(), service_.get());
      lov = dialog->picker(u"Customer"_s);
    } else {
      page = screen(picker);
      lov = page->customer_picker();
    }
    QVERIFY(lov);
    // Asks through the picker's own service, list name and context instead of a fixed list, so a
    // restriction built into the picker would show up as a customer not found.
    const Json found = lov->service()->search(lov->lov_name(), name, 1, 20, lov->context());
    QVERIFY2(found.contains("items") && found["items"].size() == 1, found.dump().c_str());
    QVERIFY(QString::fromStdString(found["items"][0].value("display_value", "")).contains(name));
  }

  // The SIMPLE tenant's owner sees the customers its credit sales and receivables belong to.
  void the_simple_tenant_lists_its_customers() {
    // Has to come before the page is built, because the page loads as soon as it exists and would
    // otherwise show the first user's tenant.
    QVERIFY(test_support::sign_in_as(*client_, *server_, demo::owner));
    const auto page = screen(u"Customers"_s);
    page->load();
    QVERIFY(page->table()->rowCount() >= 5);
    QStringList names;
    for (const Json &row : page->items()) names << QString::fromStdString(row.value("name", std::string()));
    QVERIFY2(names.contains(u"Ali Raza"_s), qPrintable(names.join(u", "_s)));
    // Only writes a picture when the variable names a folder; the test's verdict does not depend
    // on it.
    if (const QString shots = qEnvironmentVariable("POS_SHOTS"); !shots.isEmpty()) {
      page->resize(1400, 700);
      page->show();
      QCoreApplication::processEvents();
      page->grab().save(QDir(shots).filePath(u"quickmart_customers.png"_s));
    }
  }

  // Search and filters take effect at the next load only; the whole-answer screens never send them.
  void filters_wait_for_the_next_load() {
    const auto page = screen(u"Sales History"_s);
    // The unfiltered count serves twice: it must not change while the filters are merely set, and
    // it must be larger than the count after loading.
    const int all = page->table()->rowCount();
    QVERIFY(all > 0);
    server_->clear_requests();
    page->status_filter()->setCurrentText(u"POSTED"_s);
    page->date_from()->setDate(QDate::currentDate().addDays(-1));
    // Gives a load that a filter change might have queued the chance to run; without this the zero
    // below would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(server_->requests().size(), std::size_t(0));
    QCOMPARE(page->table()->rowCount(), all);
    page->load();
    const auto made = requests("GET", "sales");
    QCOMPARE(made.size(), std::size_t(1));
    QCOMPARE(made[0].params.find("status")->second, std::string("POSTED"));
    for (const Json &row : page->items()) {
      QCOMPARE(row["status"].get<std::string>(), std::string("POSTED"));
      // The first ten characters are the date in year, month, day order with leading zeros, so
      // comparing the texts compares the dates.
      QVERIFY(QString::fromStdString(row["sale_date"].get<std::string>()).left(10) >=
              QDate::currentDate().addDays(-1).toString(Qt::ISODate));
    }
    // The loop above would also pass if the filter changed nothing and all rows happened to fit;
    // strictly fewer rows show that some were left out.
    QVERIFY(page->table()->rowCount() < all);

    const auto ageing = screen(u"Customer Ageing"_s);
    ageing->status_filter()->setCurrentText(u"OPEN"_s);
    // Both fields are filled on purpose, yet the query checked below must be empty.
    ageing->search()->setText(u"Hamza"_s);
    server_->clear_requests();
    ageing->load();
    QCOMPARE(requests("GET", "customer-ageing").size(), std::size_t(1));
    QCOMPARE(requests("GET", "customer-ageing")[0].query, std::string());
  }

  // Right after a load the rows read in descending order of the first column; after the user sorts
  // by another column, View, the status buttons and a status action concern the row as displayed.
  void selection_follows_the_sort() {
    const auto page = screen(u"Customers"_s);
    QTableWidget *table = page->table();
    QVERIFY(table->rowCount() >= 3);
    for (int row = 1; row < table->rowCount(); ++row)
      QVERIFY(table->item(row - 1, 0)->text() >= table->item(row, 0)->text());
    // Before a row is picked, Customers shows Block alone, whereas Customer Groups shows no status
    // button in the same state.
    QCOMPARE(visible_status_buttons(*page), QStringList{u"Block"_s});

    // From here on a row's number in the table need not match its position in the loaded answer. A
    // page that used the row number as an index into the answer would act on the wrong customer.
    table->sortByColumn(1, Qt::AscendingOrder);              // Customer Name
    const int row = row_with(table, 1, u"Kamran Yousaf"_s);  // the inactive one
    QVERIFY(row >= 0);
    table->setCurrentCell(row, 0);
    QCOMPARE(page->selected_item().value_or(Json::object())["customer_name"].get<std::string>(),
             std::string("Kamran Yousaf"));
    QCOMPARE(visible_status_buttons(*page), (QStringList{u"Activate"_s, u"Block"_s}));

    // The answer must be in place before the call that opens the box, because a modal dialog does
    // not return until it is closed. The same order holds for every ModalAnswers in these tests.
    ModalAnswers view;
    view.then_accept_box();
    page->view_selected();
    QCOMPARE(view.seen.size(), 1);
    QVERIFY2(view.seen[0].startsWith(u"Customers: Customer Code: CUS-0006\nCustomer Name: Kamran Yousaf\n"_s),
             qPrintable(view.seen[0]));

    // Read before the click, since the action reloads the list and the selection may not survive
    // that.
    const QString reference = *page->selected_reference();
    server_->clear_requests();
    page->toolbar_buttons()[ListActionId::Activate]->click();
    // The pattern matches any path, so a second POST to some other route would be counted too.
    const auto posted = requests("POST", ".*");
    QCOMPARE(posted.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(posted[0].route), u"customers/"_s + reference + u"/activate"_s);
    QCOMPARE(requests("GET", "customers").size(), std::size_t(1));  // one reload
    QCOMPARE(page->message()->text(), u"The record was activated successfully."_s);
    // Shows that the button is usable again once the action has finished.
    QVERIFY(page->toolbar_buttons()[ListActionId::Activate]->isEnabled());
    // Read from the server's store, not from the page, so the result does not rest on what the
    // screen displays.
    const auto stored = server_->store().find("customers", "reference", reference.toStdString());
    QCOMPARE((*stored)["status"].get<std::string>(), std::string("ACTIVE"));
  }

  void block_asks_for_a_reason_and_unblock_follows() {
    const auto page = screen(u"Customers"_s);
    const int row = row_with(page->table(), 1, u"Sana Iqbal"_s);
    page->table()->setCurrentCell(row, 0);
    const QString reference = *page->selected_reference();
    server_->clear_requests();
    {
      // The inner scope ends both handlers before the accepting one is installed. A reason of
      // spaces only and a cancelled prompt with good text must both send nothing; the single count
      // after the scope covers the two.
      ModalAnswers blank;
      blank.then(answer_prompt(u"   "_s));
      page->status_action(u"block"_s);
      ModalAnswers cancelled;
      cancelled.then(answer_prompt(u"Bounced cheque"_s, false));
      page->status_action(u"block"_s);
    }
    QCOMPARE(requests("POST", ".*").size(), std::size_t(0));
    ModalAnswers reason;
    reason.then(answer_prompt(u"  Bounced cheque  "_s));
    page->toolbar_buttons()[ListActionId::Block]->click();
    const auto posted = requests("POST", ".*");
    QCOMPARE(posted.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(posted[0].route), u"customers/"_s + reference + u"/block"_s);
    // The surrounding spaces typed into the prompt are gone, and comparing the whole body shows
    // that no other key is sent.
    QCOMPARE(body_of(posted[0]), Json({{"reason", "Bounced cheque"}}));
    // The row is looked up anew, because the reload after blocking rebuilt the table and the
    // earlier number may point elsewhere.
    page->table()->setCurrentCell(row_with(page->table(), 1, u"Sana Iqbal"_s), 0);
    QCOMPARE(visible_status_buttons(*page), QStringList{u"Unblock"_s});  // the status is BLOCKED now
  }

  void status_action_failures_and_missing_selection() {
    const auto page = screen(u"Customer Groups"_s);
    QCOMPARE(visible_status_buttons(*page), QStringList());
    ModalAnswers none;
    none.then_accept_box();
    page->status_action(u"deactivate"_s);
    // The box is recorded as its title, a colon and its text; the title here is the action with a
    // capital letter.
    QCOMPARE(none.seen, QStringList{u"Deactivate: Select a record first."_s});

    page->table()->setCurrentCell(0, 0);
    // The detail contains markup on purpose: the message has to reach the box with its tags
    // unchanged.
    server_->faults().fail("POST", "customer-groups/.*", 409,
                           Json{{"detail", "Group is in use by <b>3</b> customers."}});
    server_->clear_requests();
    ModalAnswers failed;
    failed.then_accept_box();
    // Takes whatever the first row's status offers, so the test does not depend on that status.
    // value(0) gives an empty string for an empty list, which the next check catches.
    const QString action = visible_status_buttons(*page).value(0);
    QVERIFY(!action.isEmpty());
    page->status_action(action.toLower());
    QCOMPARE(failed.seen, QStringList{action + u" failed: Group is in use by <b>3</b> customers."_s});
    QCOMPARE(requests("GET", "customer-groups").size(), std::size_t(0));  // nothing reloaded
    QVERIFY(test_support::toolbar_button(*page, action)->isEnabled());
  }

  void paging_past_the_end() {
    const auto page = screen(u"Customers"_s);
    page->previous_page();
    QCOMPARE(page->page(), 1);
    QCOMPARE(page->page_label()->text(), u"Page 1 of 1"_s);
    // Next on the last page stays there: no request, never "Page 2 of 1".
    const int rows = page->table()->rowCount();
    QVERIFY(rows > 0);
    QVERIFY(!page->next_button()->isEnabled());
    server_->clear_requests();
    // Called directly because the button is disabled and a click on it would do nothing; the
    // method needs its own limit at the last page.
    page->next_page();
    QCOMPARE(page->page(), 1);
    QVERIFY(requests("GET", "customers").empty());
    QCOMPARE(page->page_label()->text(), u"Page 1 of 1"_s);
    QCOMPARE(page->table()->rowCount(), rows);
  }

  void load_failure_keeps_the_table() {
    const auto page = screen(u"POS Terminals"_s);
    const int rows = page->table()->rowCount();
    QVERIFY(rows > 0);
    // Set only after the first load has succeeded, so there are rows that a failed reload could
    // lose.
    server_->faults().fail("GET", "pos-terminals", 503, Json{{"detail", "Maintenance window"}});
    page->load();
    QVERIFY2(page->message()->text().startsWith(u"Unable to load: "_s), qPrintable(page->message()->text()));
    QCOMPARE(page->table()->rowCount(), rows);
  }

  void close_session_posts_the_count() {
    const auto page = screen(u"POS Session Close"_s);
    const int row = row_with(page->table(), 0, u"SES-0201"_s);  // open today on T-03
    QVERIFY(row >= 0);
    page->table()->setCurrentCell(row, 0);
    const QString reference = *page->selected_reference();
    server_->clear_requests();
    ModalAnswers answers;
    // The fields are found by object name and the button by its caption, so renaming either in the
    // dialog breaks this test. The click comes last, as it submits what has been entered.
    answers.then([](QWidget *w) {
      w->findChild<QDoubleSpinBox *>(u"actualCash"_s)->setValue(7400.5);
      w->findChild<QLineEdit *>(u"varianceReason"_s)->setText(u"  Short change  "_s);
      for (auto *b : w->findChildren<QPushButton *>())
        if (b->text() == u"Close Session"_s) b->click();
    });
    page->close_session();
    const auto posted = requests("POST", ".*");
    QCOMPARE(posted.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(posted[0].route), u"pos-sessions/"_s + reference + u"/close"_s);
    // 7400.5 has an exact binary form, so comparing the numbers directly is reliable. The reason
    // arrives without its surrounding spaces.
    QCOMPARE(body_of(posted[0]), Json::parse(R"({"actual_cash":7400.5,"variance_reason":"Short change"})"));
    const auto stored = server_->store().find("pos-sessions", "reference", reference.toStdString());
    QCOMPARE((*stored)["status"].get<std::string>(), std::string("CLOSED"));
    // The 7400.50 counted is 19.50 less than the 7420.00 the session expects, so the stored
    // variance is negative and kept as text with two decimals.
    QCOMPARE((*stored)["variance"].get<std::string>(), std::string("-19.50"));
    QCOMPARE(requests("GET", "pos-sessions").size(), std::size_t(1));
  }

  // Goes through three answers in turn: no selection, a refused question and an accepted one. Only
  // the last may post.
  void post_return_asks_then_posts_once() {
    const auto page = screen(u"Sales Return"_s);
    ModalAnswers none;
    none.then_accept_box();
    page->post_return();
    QCOMPARE(none.seen, QStringList{u"Post Return: Select a sales return first."_s});
    const int row = row_with(page->table(), 0, u"SR-0201"_s);
    QVERIFY(row >= 0);
    page->table()->setCurrentCell(row, 0);
    const QString reference = *page->selected_reference();
    server_->clear_requests();
    ModalAnswers no;
    no.then([](QWidget *w) { qobject_cast<QMessageBox *>(w)->button(QMessageBox::No)->click(); });
    page->post_return();
    // Answering No leaves the document untouched; the record was cleared after the selection, so
    // any POST would be seen.
    QCOMPARE(requests("POST", ".*").size(), std::size_t(0));
    ModalAnswers yes;
    yes.then([](QWidget *w) { qobject_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click(); });
    page->toolbar_buttons()[ListActionId::PostReturn]->click();
    QCOMPARE(yes.seen,
             QStringList{u"Post Sales Return: Post this return and update inventory and customer ledger?"_s});
    const auto posted = requests("POST", ".*");
    QCOMPARE(posted.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(posted[0].route), u"sales-returns/"_s + reference + u"/post"_s);
    // Compared as raw text: the route alone identifies the return, and the body is an empty
    // object.
    QCOMPARE(posted[0].body, std::string("{}"));
    QCOMPARE(requests("GET", "sales-returns").size(), std::size_t(1));
    QVERIFY(page->toolbar_buttons()[ListActionId::PostReturn]->isEnabled());
  }

  // A refund is saved as a draft; the screen pays it out, once, after asking.
  void process_refund_asks_then_processes_once() {
    // The draft is made directly on the server, before the page is built, so that the first load
    // already lists it.
    const QString token = server_->sign_in().access_token;
    const SandboxReply made =
        server_->send("POST", "sales-returns/r15bb8cbfb414f3acb4c59125/refund",
                      Json{{"payment_method_ref", "rf20e4271b248fb4be6e08549"}, {"amount", "26.50"}}, token);
    QCOMPARE(made.status, 201);
    // The server assigns the number, so it is read from the reply and used to find the row.
    const QString number = QString::fromStdString(made.json().value("refund_no", ""));
    const auto page = screen(u"Refund Processing"_s);
    ModalAnswers none;
    none.then_accept_box();
    page->process_refund();
    QCOMPARE(none.seen, QStringList{u"Process Refund: Select a refund first."_s});
    const int row = row_with(page->table(), 0, number);
    QVERIFY(row >= 0);
    page->table()->setCurrentCell(row, 0);
    const QString reference = *page->selected_reference();
    server_->clear_requests();
    ModalAnswers yes;
    yes.then([](QWidget *w) { qobject_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click(); });
    page->toolbar_buttons()[ListActionId::ProcessRefund]->click();
    QCOMPARE(yes.seen,
             QStringList{
                 u"Process Refund: Pay this refund out and take it from the return's refundable balance?"_s});
    const auto posted = requests("POST", ".*");
    QCOMPARE(posted.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(posted[0].route), u"refunds/"_s + reference + u"/process"_s);
    QCOMPARE(server_->store().find("refunds", "reference", reference.toStdString())->value("status", ""),
             std::string("PROCESSED"));
    // The 26.50 is taken out at this step: 526.50 less 26.50 leaves the 500.00 expected here.
    QCOMPARE(server_->store()
                 .find("sales-returns", "reference", "r15bb8cbfb414f3acb4c59125")
                 ->value("refundable_balance", ""),
             std::string("500.00"));
  }

  void print_shows_the_document() {
    const auto page = screen(u"Sales History"_s);
    ModalAnswers none;
    none.then_accept_box();
    page->print_selected();
    QCOMPARE(none.seen, QStringList{u"Print: Select a document before printing."_s});
    // The month's sales fill more than a page: the sale is found by its number.
    page->search()->setText(u"INV-0204"_s);
    page->load();
    const int row = row_with(page->table(), 0, u"INV-0204"_s);
    QVERIFY(row >= 0);
    page->table()->setCurrentCell(row, 0);
    // Starts at -1 so that a preview that never opened cannot pass for one without lines.
    int lines = -1;
    QString title;
    ModalAnswers preview;
    // Capturing by reference is sound here because print_selected() returns only after the preview
    // closes, while both variables are still alive. The values are read before reject(), as the
    // dialog may not exist afterwards.
    preview.then([&](QWidget *w) {
      auto *dialog = qobject_cast<PurchasingPrintPreview *>(w);
      if (!dialog) return;
      title = dialog->windowTitle();
      lines = dialog->table()->rowCount();
      dialog->reject();
    });
    page->print_selected();
    QVERIFY2(title.contains(u"Sales History"_s), qPrintable(title));
    QCOMPARE(lines, 2);

    // The pattern needs a slash and so fails the single document, not the list. The same row
    // printed a moment ago, so this also shows that the document is fetched anew for each print.
    server_->faults().fail("GET", "sales/.*", 404, Json{{"detail", "Sale not found."}});
    ModalAnswers failed;
    failed.then_accept_box();
    page->print_selected();
    QCOMPARE(failed.seen, QStringList{u"Print failed: Sale not found."_s});
  }

  // 2,500 customers: every page is fetched, the file holds them in server order with the screen's
  // columns only, and a text a spreadsheet would run is guarded.
  void export_of_every_page() {
    // Replaces the whole customer list before the page exists, so the first load already counts
    // 2500. Record 7 carries a formula, every tenth is blocked, and each city holds a comma, which
    // forces quoting.
    server_->store().write([](Json &doc) {
      Json list = Json::array();
      for (int n = 1; n <= 2500; ++n) {
        // The longest code, CUS-02500, takes nine characters and the terminator, well within the
        // 16 bytes.
        char code[16];
        std::snprintf(code, sizeof code, "CUS-%05d", n);
        list.push_back(Json{{"reference", "rx" + std::to_string(n)},
                            {"tenant_code", "DEMO"},
                            {"id", 900000 + n},
                            {"customer_code", code},
                            {"customer_name", n == 7 ? "=HYPERLINK(\"x\")" : "Buyer " + std::to_string(n)},
                            {"mobile", "0300-" + std::to_string(1000000 + n)},
                            {"city", "Lahore, PK"},
                            {"current_outstanding", "12.50"},
                            {"available_credit", "0.00"},
                            {"blocked", n % 10 == 0},
                            {"status", "ACTIVE"}});
      }
      doc["customers"] = list;
    });
    const auto page = screen(u"Customers"_s);
    QCOMPARE(page->message()->text(), u"2500 record(s)"_s);
    server_->clear_requests();
    page->export_rows();
    // 2500 records in 25 requests makes 100 records a request, more than the 20 a page on screen
    // asks for.
    QCOMPARE(requests("GET", "customers").size(), std::size_t(25));
    const QString path = dir_.filePath(u"customers.csv"_s);
    QCOMPARE(page->message()->text(), u"Exported all 2500 matching record(s) to "_s + path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    QVERIFY(all.startsWith("\xEF\xBB\xBF"));
    // Splitting at the line feed leaves the carriage return on each line, which is why the
    // expected lines below end in one.
    const QList<QByteArray> lines = all.mid(3).split('\n');
    QCOMPARE(lines.size(), 2502);  // heading, rows, the empty rest after the last CR LF
    QCOMPARE(lines[0],
             "Customer Code,Customer Name,Mobile,City,Outstanding,Available Credit,Blocked,Status\r"_ba);
    QCOMPARE(lines[1], "CUS-00001,Buyer 1,0300-1000001,\"Lahore, PK\",12.50,0.00,False,ACTIVE\r"_ba);
    // Three rules meet in one field: an apostrophe goes before the equals sign, the inner quotes
    // are doubled, and the whole field is wrapped in quotes.
    QCOMPARE(lines[7],
             "CUS-00007,\"'=HYPERLINK(\"\"x\"\")\",0300-1000007,\"Lahore, PK\",12.50,0.00,False,ACTIVE\r"_ba);
    // The last record shows that the final page was written in its place; 2500 is divisible by 10,
    // so Blocked reads True.
    QCOMPARE(lines[2500], "CUS-02500,Buyer 2500,0300-1002500,\"Lahore, PK\",12.50,0.00,True,ACTIVE\r"_ba);
    // 900007 is the numeric id of the seventh record, 900000 + 7. It is in the server's answer but
    // is not a column of the screen.
    QVERIFY(!all.contains("900007"));
  }

  void export_edges() {
    // A failed page leaves no file behind.
    const auto page = screen(u"Sales History"_s);
    // The final 1 limits the fault to one request, so the next export on the same page gets an
    // ordinary answer.
    server_->faults().fail("GET", "sales", 409, Json{{"detail", "Database busy"}}, 1);
    ModalAnswers failed;
    failed.then_accept_box();
    page->export_rows();
    QCOMPARE(failed.seen.size(), 1);
    QVERIFY2(failed.seen[0].startsWith(u"Export failed: Unable to retrieve all matching records.\n\n"_s),
             qPrintable(failed.seen[0]));
    QVERIFY(!QFile::exists(dir_.filePath(u"sales_history.csv"_s)));
    // Nothing matching: nothing written.
    page->search()->setText(u"no such sale anywhere"_s);
    ModalAnswers nothing;
    nothing.then_accept_box();
    // No load() comes between typing and exporting: the export applies the search text as it
    // stands, not the one of the last load.
    page->export_rows();
    QCOMPARE(nothing.seen,
             QStringList{u"Nothing to export: No records match the current search and filters."_s});
    QVERIFY(!QFile::exists(dir_.filePath(u"sales_history.csv"_s)));
    // A whole-answer screen writes the rows of its last load, in the order received.
    const auto ageing = screen(u"Customer Ageing"_s);
    server_->clear_requests();
    ageing->export_rows();
    QCOMPARE(server_->requests().size(), std::size_t(0));
    QFile file(dir_.filePath(u"customer_ageing.csv"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().mid(3).split('\n');
    // As in the ledger test, the two extra pieces are the heading and the empty rest after the
    // last line end.
    QCOMPARE(lines.size(), static_cast<int>(ageing->items().size()) + 2);
    QVERIFY(lines[1].startsWith(
        QByteArray::fromStdString(ageing->items()[0]["customer_code"].get<std::string>())));
  }

  // The create dialog's three bodies, as posted.
  void operation_bodies_data() {
    // The expected bodies are parsed before they are compared, so their line breaks and spacing
    // have no effect.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("expected");
    // A code of spaces only is sent as an empty string.
    QTest::newRow("terminal")
        << u"POS Terminal"_s << u"pos-terminals"_s
        << R"({"terminal_code":"","terminal_name":"","company_ref":"rc","branch_ref":"rb",
                                     "stock_location_ref":"rl","currency_code":"PKR","status":"ACTIVE"})"_ba;
    // Spaces in the remarks become null, unlike the terminal code, and an opening cash of 0 is
    // accepted, unlike a receipt of 0.
    QTest::newRow("session")
        << u"POS Session Open"_s << u"pos-sessions/open"_s
        << R"({"terminal_ref":"rb0f5c09db1172b2a24da6120","opening_cash":0,"remarks":null})"_ba;
    // TODAY is a placeholder replaced in the test. The exchange rate travels as text while the
    // amount travels as a number, and the JSON comparison keeps the two types apart.
    QTest::newRow("receipt")
        << u"Customer Receipt"_s << u"customer-receipts"_s
        << R"({"customer_ref":"rf12900c1d81c59173ff6e72a","company_ref":"rc","branch_ref":"rb",
                                    "receipt_date":"TODAY","currency_code":"PKR","exchange_rate":"1",
                                    "payment_method_code":"CASH","account_reference":null,
                                    "transaction_reference":null,"amount_received":2500.5,
                                    "auto_allocate":true,"remarks":"At the counter"})"_ba;
  }
  void operation_bodies() {
    QFETCH(QString, operation);
    QFETCH(QString, route);
    QFETCH(QByteArray, expected);
    // The session's terminal comes from the stored list, so that the server opens it.
    server_->store().write([](Json &doc) {
      // Closes every session on this terminal, since the server refuses a second open one;
      // operation_refusals() relies on that refusal.
      for (Json &s : doc["pos-sessions"])
        if (s["terminal_ref"] == "rb0f5c09db1172b2a24da6120") s["status"] = "CLOSED";
    });
    SalesOperationDialog dialog(operation, lov_.get(), service_.get());
    QCOMPARE(dialog.windowTitle(), operation);
    QCOMPARE(dialog.size(), QSize(620, 440));
    // Does what a choice in the popup would do. Only the key reaches the posted body: the company
    // appears there as rc, not as DEMO-CO.
    auto pick = [&](const QString &label, const char *key, const char *code) {
      dialog.picker(label)->set_selection(Json{{"key", key}, {"code", code}, {"display_value", code}});
    };
    if (operation == u"POS Terminal"_s) {
      dialog.text(u"Terminal Code"_s)->setText(u"   "_s);
      pick(u"Company"_s, "rc", "DEMO-CO");
      pick(u"Branch"_s, "rb", "DEMO-MAIN");
      pick(u"Stock Location"_s, "rl", "MAIN-STORE");
    } else if (operation == u"POS Session Open"_s) {
      pick(u"Terminal"_s, "rb0f5c09db1172b2a24da6120", "T-02");
      dialog.text(u"Remarks"_s)->setText(u"  "_s);
    } else {
      pick(u"Customer"_s, "rf12900c1d81c59173ff6e72a", "CUS-0002");
      pick(u"Company"_s, "rc", "DEMO-CO");
      pick(u"Branch"_s, "rb", "DEMO-MAIN");
      dialog.amount(u"Amount"_s)->setValue(2500.5);
      dialog.text(u"Remarks"_s)->setText(u" At the counter "_s);
    }
    server_->clear_requests();
    ModalAnswers told;
    // Prepared for every operation although only the receipt opens a box; for the other two, the
    // list of seen boxes has to stay empty.
    told.then_accept_box();
    dialog.save();
    // A receipt is named to the user by its number; the other operations close without a word.
    if (operation == u"Customer Receipt"_s) {
      QCOMPARE(told.seen.size(), 1);
      QVERIFY2(told.seen[0].startsWith(u"Payment received: The customer payment was saved as receipt RCT"_s),
               qPrintable(told.seen[0]));
    } else {
      QVERIFY(told.seen.isEmpty());
    }
    const auto posted = requests("POST", ".*");
    QCOMPARE(posted.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(posted[0].route), route);
    // A copy is changed so that the row's own data stays as fetched. Rows without the placeholder
    // pass through unchanged.
    QByteArray want = expected;
    want.replace("TODAY", QDate::currentDate().toString(u"yyyy-MM-dd"_s).toUtf8());
    // Comparing parsed values ignores key order and treats 0 and 0.0 as equal, so the result does
    // not hang on how the dialog formats its numbers.
    const Json sent = body_of(posted[0]), wanted = Json::parse(want.toStdString());
    QVERIFY2(sent == wanted, sent.dump().c_str());
    // The dialog was never run modally; accept() sets the result all the same, so this shows that
    // save() closed it as accepted.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }

  // The two dialogs fail for different reasons but give the same sentence: the terminal lacks two
  // pickers, while the receipt has all three and only its amount is missing.
  void operation_refusals() {
    // Missing pickers, and a receipt of 0, are refused before anything is sent.
    SalesOperationDialog terminal(u"POS Terminal"_s, lov_.get(), service_.get());
    terminal.picker(u"Company"_s)->set_selection(Json{{"key", "rc"}, {"code", "C"}, {"display_value", "C"}});
    SalesOperationDialog receipt(u"Customer Receipt"_s, lov_.get(), service_.get());
    // One key serves all three pickers, because nothing is sent and only their being filled
    // matters.
    for (const QString &label : {u"Customer"_s, u"Company"_s, u"Branch"_s})
      receipt.picker(label)->set_selection(
          Json{{"key", "rf12900c1d81c59173ff6e72a"}, {"code", "X"}, {"display_value", "X"}});
    server_->clear_requests();
    ModalAnswers refused;
    // Two answers are queued, one for each save() below, as each opens its own box.
    refused.then_accept_box().then_accept_box();
    terminal.save();
    receipt.save();
    QCOMPARE(refused.seen, (QStringList{u"Validation: Complete all required fields."_s,
                                        u"Validation: Complete all required fields."_s}));
    QCOMPARE(server_->requests().size(), std::size_t(0));

    // A session on a terminal that already has one open: the server's sentence, the dialog stays.
    SalesOperationDialog session(u"POS Session Open"_s, lov_.get(), service_.get());
    // The demo data has a session open on this terminal, and this slot, unlike operation_bodies(),
    // leaves it open.
    session.picker(u"Terminal"_s)
        ->set_selection(
            Json{{"key", "rb0f5c09db1172b2a24da6120"}, {"code", "T-02"}, {"display_value", "T-02"}});
    session.amount(u"Opening Cash"_s)->setValue(1500);
    ModalAnswers failed;
    failed.then_accept_box();
    session.save();
    QCOMPARE(failed.seen, QStringList{u"Save failed: Terminal T-02 already has an open session."_s});
    QVERIFY(session.result() != int(QDialog::Accepted));
    QVERIFY(session.save_button()->isEnabled());
    // The amount entered is still there, so the user can pick another terminal and save again
    // without retyping it.
    QCOMPARE(session.amount(u"Opening Cash"_s)->value(), 1500.0);
  }

  // "New" on the operation screens opens the dialog, and an accepted one reloads the list.
  void new_opens_the_operation_and_reloads() {
    const auto page = screen(u"POS Terminals"_s);
    const int before = page->table()->rowCount();
    ModalAnswers answers;
    // The handler fills in the dialog and presses its own save button, so saving and closing take
    // place while the click on New is still waiting for the dialog.
    answers.then([](QWidget *w) {
      auto *dialog = qobject_cast<SalesOperationDialog *>(w);
      if (!dialog) return;
      dialog->text(u"Terminal Code"_s)->setText(u"T-05"_s);
      dialog->text(u"Terminal Name"_s)->setText(u"Express Lane"_s);
      for (const QString &label : {u"Company"_s, u"Branch"_s, u"Stock Location"_s})
        dialog->picker(label)->set_selection(Json{{"key", "r1"}, {"code", "C"}, {"display_value", "C"}});
      dialog->save_button()->click();
    });
    page->toolbar_buttons()[ListActionId::Add]->click();
    // One row more than before can only come from a reload, since the new terminal exists on the
    // server alone.
    QCOMPARE(page->table()->rowCount(), before + 1);
    QVERIFY(row_with(page->table(), 0, u"T-05"_s) >= 0);
  }

  // Pictures of the screens for a person to look at: only when SALES_SHOTS_DIR names a folder.
  void screenshots() {
    const QString folder = qEnvironmentVariable("SALES_SHOTS_DIR");
    // QSKIP reports the slot as skipped rather than passed, so an ordinary run does not claim that
    // pictures were made.
    if (folder.isEmpty()) QSKIP("SALES_SHOTS_DIR not set");
    for (const QString &title :
         {u"Customers"_s, u"Sales History"_s, u"POS Session Close"_s, u"Held Sales"_s}) {
      const auto page = screen(title);
      page->resize(1280, 640);
      page->show();
      // Lets the layout and the first paint happen before the picture is taken.
      QCoreApplication::processEvents();
      // The picture takes the export's file name with another ending: sales_history.csv becomes
      // sales_history.png.
      QVERIFY(page->grab().save(folder + u"/"_s +
                                SalesEntityPage::export_file_name(title).replace(u".csv"_s, u".png"_s)));
    }
    SalesOperationDialog dialog(u"Customer Receipt"_s, lov_.get(), service_.get());
    // show() returns at once, where exec() would wait for someone to close the dialog.
    dialog.show();
    QCoreApplication::processEvents();
    QVERIFY(dialog.grab().save(folder + u"/customer_receipt.png"_s));
  }
};

// The class is declared in this source file and not in a header, so the moc output has to be
// included below it; without that include the members declared by Q_OBJECT would have no
// definition.
POS_TEST_WIDGETS_MAIN(TestSalesEntityPage)
}  // namespace test_sales_entity_page
#include "test_sales_entity_page.moc"
