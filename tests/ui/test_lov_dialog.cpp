// The list-of-values dialog and picker fields against the substitute server.
#include "api/api_client.h"
#include "api/api_request_error.h"
#include "core/datetime_display.h"
#include "modal_answers.h"
#include "services/lov_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/themes/theme_manager.h"
#include "ui/widgets/lov_dialog.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace test_lov_dialog {

namespace {

// The demo tenants and users with the seed lists only; the tax rates' items carry different columns.
Json lists_seed() {
  const Json demo = SandboxFixture::demo_seed();
  Json seed = Json::object();
  for (const char *key : {"tenants", "users", "lov"}) seed[key] = demo[key];
  seed["lov"]["tax_rates"] = Json::parse(R"([
    {"key":"m1","code":"A","display_value":"A \u2014 First","columns":{"unit_price":"12.50","shelf":"B2"}},
    {"key":"m2","code":"B","display_value":"B \u2014 Second","columns":{"shelf":0,"opened_at":"2026-03-05T22:30:00Z"}}
  ])");
  return seed;
}

// Each column must already have a header item, since its text is read directly.
QStringList headings(const QTableWidget *grid) {
  QStringList out;
  for (int c = 0; c < grid->columnCount(); ++c) out << grid->horizontalHeaderItem(c)->text();
  return out;
}

// A cell without an item is reported as an empty string, so the result has one entry per row and
// can be compared by position.
QStringList column(const QTableWidget *grid, int c) {
  QStringList out;
  for (int r = 0; r < grid->rowCount(); ++r) out << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
  return out;
}

// A service that, while its first request is still out, lets the user's next search start and finish:
// the late first answer must then be dropped.
class OvertakenService : public LovService {
 public:
  using LovService::LovService;
  // Null until the test sets it, so the first page that the dialog loads while being constructed
  // passes straight through.
  LovDialog *dialog = nullptr;
  Json search(const QString &name, const QString &search, int page, int page_size,
              const Json &context) override {
    if (dialog && search == QStringLiteral("old")) {
      // Clears the hook before the nested search starts, so the overtaking happens once and cannot
      // recurse.
      LovDialog *newer = std::exchange(dialog, nullptr);
      newer->search_edit()->setText(QStringLiteral("fatima"));
      newer->reload_first();
    }
    // Reached after the nested search has finished: the "old" request goes out last and its answer
    // arrives last.
    return LovService::search(name, search, page, page_size, context);
  }
};

}  // namespace

class TestLovDialog : public QObject, test_support::SignedInClient {
  Q_OBJECT
  std::unique_ptr<LovService> lov_;

  // The requests the server recorded for one list, oldest first, so back() is the latest.
  std::vector<RecordedRequest> lov_requests(const std::string &name) {
    return server_->requests().matching("GET", "lov/" + name);
  }
  // Tells a parameter that was not sent from one sent empty; both would otherwise read as "".
  static std::string param(const RecordedRequest &request, const std::string &key) {
    const auto it = request.params.find(key);
    return it == request.params.end() ? std::string("<absent>") : it->second;
  }

 private Q_SLOTS:
  // The server and the sign-in are shared by all tests of the class. The client has to exist
  // before the service is made on it. The time zone is fixed because a column test compares a
  // local time.
  void initTestCase() {
    start(std::make_unique<SandboxFixture>(lists_seed()), demo::admin, test_support::SignIn::full_login);
    make_services(lov_);
    QVERIFY(set_business_time_zone(QStringLiteral("Asia/Karachi")));
  }
  // Request counts and planned faults start from nothing in each test, although the server lives
  // on.
  void init() {
    server_->faults().clear();
    server_->clear_requests();
  }

  // The constructor loads the first page itself, so nothing has to be shown. With 25 customers and
  // 20 rows to a page there are two pages: 20 rows here and 5 on the next.
  void first_page() {
    LovDialog dialog(QStringLiteral("Select Customer"), QStringLiteral("customers"), lov_.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Customer"));
    QCOMPARE(dialog.size(), QSize(760, 500));
    QCOMPARE(headings(dialog.grid()),
             QStringList({QStringLiteral("Code"), QStringLiteral("Display Value"), QStringLiteral("Name"),
                          QStringLiteral("Phone"), QStringLiteral("City")}));
    QCOMPARE(dialog.grid()->rowCount(), 20);
    QCOMPARE(column(dialog.grid(), 0).first(), QStringLiteral("WALKIN"));
    QCOMPARE(dialog.message()->text(), QStringLiteral("25 matching record(s)"));
    QCOMPARE(dialog.page_label()->text(), QStringLiteral("Page 1 of 2"));
    QVERIFY(!dialog.previous_button()->isEnabled());
    QVERIFY(dialog.next_button()->isEnabled());
    QCOMPARE(dialog.grid()->currentRow(), 0);
    QCOMPARE(dialog.grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(dialog.grid()->selectionBehavior(), QAbstractItemView::SelectRows);
  }

  // The application style sheet sets one font size for every widget: the heading must still stand out.
  void heading_keeps_its_size_under_the_application_style() {
    ThemeManager themes(qApp);
    themes.apply(QStringLiteral("LIGHT"), false);
    LovDialog dialog(QStringLiteral("Select Customer"), QStringLiteral("customers"), lov_.get());
    QLabel *heading = nullptr;
    for (QLabel *label : dialog.findChildren<QLabel *>())
      if (label->text() == QStringLiteral("Select Customer")) heading = label;
    QVERIFY(heading);
    // Style sheet fonts are applied when a widget is polished, which normally happens on showing.
    // This dialog is not shown, so it is forced here.
    heading->ensurePolished();
    const QFont font = heading->font();
    // The font is copied and the application sheet removed before the comparisons. A failed
    // comparison returns at once and would otherwise leave the sheet on for the tests that follow.
    qApp->setStyleSheet(QString());
    QCOMPARE(font.pointSizeF(), 16.0);
    QCOMPARE(font.weight(), QFont::DemiBold);
  }

  void columns_are_the_union() {
    LovDialog dialog(QStringLiteral("Select"), QStringLiteral("tax_rates"), lov_.get());
    // After the two fixed columns, the items' own keys follow in the order they are first met:
    // unit_price and shelf from the first item, then opened_at from the second. An item that lacks
    // a key shows an empty cell. Headings are made from the keys, so unit_price reads "Unit
    // Price".
    QCOMPARE(headings(dialog.grid()), QStringList({QStringLiteral("Code"), QStringLiteral("Display Value"),
                                                   QStringLiteral("Unit Price"), QStringLiteral("Shelf"),
                                                   QStringLiteral("Opened At")}));
    QCOMPARE(column(dialog.grid(), 2), QStringList({QStringLiteral("12.50"), QString()}));
    QCOMPARE(column(dialog.grid(), 3), QStringList({QStringLiteral("B2"), QString()}));  // 0 shows empty
    // Karachi is five hours ahead of UTC, so 22:30 on 5 March becomes 03:30 on 6 March.
    QCOMPARE(column(dialog.grid(), 4).last(), QStringLiteral("06-Mar-2026 03:30 AM"));
    QCOMPARE(dialog.grid()->item(0, 1)->toolTip(), QStringLiteral("A \u2014 First"));
  }

  void paging() {
    LovDialog dialog(QStringLiteral("Select Customer"), QStringLiteral("customers"), lov_.get());
    dialog.next_button()->click();
    QCOMPARE(dialog.page_label()->text(), QStringLiteral("Page 2 of 2"));
    QCOMPARE(dialog.grid()->rowCount(), 5);
    QVERIFY(dialog.previous_button()->isEnabled());
    QVERIFY(!dialog.next_button()->isEnabled());
    dialog.next_page();  // already on the last page: stays there
    QCOMPARE(dialog.page(), 2);
    // Emits the combo box's signal as a user's choice would. A new page size goes back to page 1,
    // because the old page number may no longer exist: 25 rows at 50 a page make a single page.
    dialog.page_size_choice()->textActivated(QStringLiteral("50"));
    QCOMPARE(dialog.page(), 1);
    QCOMPARE(dialog.page_label()->text(), QStringLiteral("Page 1 of 1"));
    QCOMPARE(dialog.grid()->rowCount(), 25);
    const auto last = lov_requests("customers").back();
    QCOMPARE(param(last, "page_size"), std::string("50"));
    QCOMPARE(param(last, "page"), std::string("1"));
  }

  void nothing_found() {
    LovDialog dialog(QStringLiteral("Select"), QStringLiteral("customers"), lov_.get());
    dialog.search_edit()->setText(QStringLiteral("no such customer"));
    dialog.reload_first();
    QCOMPARE(dialog.message()->text(), QStringLiteral("No matching records"));
    // No rows still count as one page, so the label does not read "1 of 0".
    QCOMPARE(dialog.page_label()->text(), QStringLiteral("Page 1 of 1"));
    QVERIFY(!dialog.previous_button()->isEnabled() && !dialog.next_button()->isEnabled());
    // The answer is queued before the click, because the message box is modal and the click does
    // not return until it is closed.
    ModalAnswers answers;
    answers.then_accept_box();
    dialog.show();
    dialog.select_button()->click();
    QCOMPARE(answers.seen,
             QStringList{QStringLiteral("Select a record: Choose a record from the list first.")});
    // Choosing with nothing selected warns and keeps the dialog open, which is why it was shown
    // beforehand.
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.selected_item());
  }

  void typing_is_debounced() {
    LovDialog dialog(QStringLiteral("Select"), QStringLiteral("customers"), lov_.get());
    dialog.show();
    QCOMPARE(lov_requests("customers").size(), size_t(1));  // the first page
    QTest::keyClicks(dialog.search_edit(), QStringLiteral("fat"));
    QCOMPARE(lov_requests("customers").size(), size_t(1));  // nothing while typing
    // Waits for the delay to run out. Three letters typed quickly cause one request with the whole
    // text, not three.
    QTRY_COMPARE(lov_requests("customers").size(), size_t(2));
    QCOMPARE(param(lov_requests("customers").back(), "search"), std::string("fat"));
    QVERIFY(!dialog.search_timer()->isActive());
    QCOMPARE(column(dialog.grid(), 0), QStringList{QStringLiteral("CUS-0002")});

    QTest::keyClicks(dialog.search_edit(), QStringLiteral("ima"));
    // Return searches immediately and has to stop the timer that the letters just started.
    // Otherwise the same text would be searched a second time a moment later.
    QTest::keyClick(dialog.search_edit(), Qt::Key_Return);
    QCOMPARE(lov_requests("customers").size(), size_t(3));  // at once
    QCOMPARE(param(lov_requests("customers").back(), "search"), std::string("fatima"));
    QVERIFY(!dialog.search_timer()->isActive());  // and no second, delayed one
  }

  // Plays two overlapping searches in one thread. The reload for "old" enters the service, which
  // first runs a complete search for "fatima" and then sends its own request. The grid must keep
  // the newer result even though the older answer comes in last.
  void stale_answer_is_dropped() {
    OvertakenService service(*client_);
    LovDialog dialog(QStringLiteral("Select"), QStringLiteral("customers"), &service);
    service.dialog = &dialog;
    dialog.search_edit()->setText(QStringLiteral("old"));
    const int before = dialog.request_generation();
    dialog.reload_first();
    // Each reload takes a new number, one for the outer search and one for the nested. The outer
    // answer carries the lower number, and that is how it is recognised as late.
    QCOMPARE(dialog.request_generation(), before + 2);
    QCOMPARE(param(lov_requests("customers").back(), "search"), std::string("old"));  // answered last
    QCOMPARE(column(dialog.grid(), 0), QStringList{QStringLiteral("CUS-0002")});
    QCOMPARE(dialog.message()->text(), QStringLiteral("1 matching record(s)"));
  }

  void context_filters_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("status");  // as sent
    QTest::addColumn<QStringList>("codes");
    // A status in the context takes the place of the default one.
    QTest::newRow("status replaced") << "customers"
                                     << R"({"status":"INACTIVE"})"
                                     << "INACTIVE" << QStringList{QStringLiteral("CUS-0007")};
    // Without a status in the context, ACTIVE is sent. The empty city is there to be dropped.
    QTest::newRow("filter with the default status") << "branches"
                                                    << R"({"company_code":"DEMO-TRD","city":""})"
                                                    << "ACTIVE" << QStringList{QStringLiteral("DEMO-LHR")};
    QTest::newRow("workflow list narrowed by status")
        << "purchase_orders"
        << R"({"status":"APPROVED"})"
        << "APPROVED" << QStringList{QStringLiteral("DM-PO-00002")};
  }
  void context_filters() {
    QFETCH(QString, name);
    QFETCH(QString, context);
    QFETCH(QString, status);
    LovDialog dialog(QStringLiteral("Select"), name, lov_.get(), Json::parse(context.toStdString()));
    QTEST(column(dialog.grid(), 0), "codes");
    const auto request = lov_requests(name.toStdString()).back();
    QCOMPARE(QString::fromStdString(param(request, "status")), status);
    // Holds for all rows: the one that has a city gives it empty, and an empty filter must not
    // reach the server.
    QCOMPARE(param(request, "city"), std::string("<absent>"));
  }

  void failed_load_offers_refresh() {
    // A planned fault is used up by one request. The first is spent on a direct call to learn the
    // error's wording, and the second, set below, meets the dialog. The later Refresh then finds
    // the server working.
    server_->faults().fail("GET", "lov/companies", 503, Json{{"detail", "Service unavailable"}});
    QString expected;
    try {
      lov_->search(QStringLiteral("companies"));
    } catch (const ApiRequestError &error) {
      expected = error.message();
    }
    QVERIFY(!expected.isEmpty());
    server_->faults().fail("GET", "lov/companies", 503, Json{{"detail", "Service unavailable"}});
    LovDialog dialog(QStringLiteral("Select Company"), QStringLiteral("companies"), lov_.get());
    QCOMPARE(dialog.message()->text(),
             QStringLiteral("Unable to load choices. %1  Use Refresh to retry.").arg(expected));
    QCOMPARE(dialog.grid()->rowCount(), 0);
    // Found by its position among the tool buttons, the third one, so a tool button added before
    // it would shift this index.
    dialog.findChildren<QToolButton *>().at(2)->click();  // Refresh
    QCOMPARE(column(dialog.grid(), 0), QStringList({QStringLiteral("DEMO-CO"), QStringLiteral("DEMO-TRD")}));
  }

  void popup_picks_an_item() {
    PopupLov picker(QStringLiteral("Customer"), QStringLiteral("customers"), lov_.get(), Json::object(),
                    true);
    QCOMPARE(picker.display()->placeholderText(), QStringLiteral("Select customer"));
    QSignalSpy changed(&picker, &LovLineEdit::selection_changed);
    QString title;
    ModalAnswers answers;
    // Runs inside the modal dialog that the click below opens, so it must be queued first.
    answers.then([&](QWidget *w) {
      auto *dialog = qobject_cast<LovDialog *>(w);
      title = dialog->windowTitle();
      // Return picks the row when the grid has the focus; in the search edit the same key starts a
      // search.
      dialog->grid()->setFocus();
      // Rows count from 0, so this is the third customer, CUS-0002.
      dialog->grid()->selectRow(2);
      QTest::keyClick(dialog->grid(), Qt::Key_Return);
    });
    picker.pick_button()->click();
    QCOMPARE(title, QStringLiteral("Select Customer"));
    QCOMPARE(changed.count(), 1);
    const Json item = changed.first().first().value<Json>();
    QCOMPARE(item["code"], Json("CUS-0002"));
    // The signal hands over the whole item with its columns, not just key and code, so a receiver
    // can fill other fields from it.
    QVERIFY(item.contains("columns"));
    QCOMPARE(picker.selected_key(),
             std::optional<QString>(QString::fromStdString(item["key"].get<std::string>())));
    QCOMPARE(picker.selected_code(), std::optional<QString>(QStringLiteral("CUS-0002")));
    QCOMPARE(picker.display()->text(), QStringLiteral("CUS-0002 \u2014 Fatima Khan"));
    QCOMPARE(picker.display()->toolTip(), picker.display()->text());

    // Cancelling leaves the field as it was.
    answers.then([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    picker.open_dialog();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(picker.selected_code(), std::optional<QString>(QStringLiteral("CUS-0002")));
  }

  void clearing_data() {
    QTest::addColumn<bool>("optional");
    QTest::newRow("optional") << true;
    QTest::newRow("mandatory") << false;
  }
  void clearing() {
    QFETCH(bool, optional);
    LovLineEdit field(QStringLiteral("Select a value"), optional);
    field.show();
    QCOMPARE(field.clear_button()->isVisible(), optional);
    QCOMPARE(field.pick_button()->toolTip(), QStringLiteral("Open selection list (Alt+Down)"));
    field.set_selection(Json{{"key", "rK"}, {"code", "K1"}, {"display_value", "K1 \u2014 Kiosk"}});
    QSignalSpy cleared(&field, &LovLineEdit::selection_cleared);
    QSignalSpy asked(&field, &LovLineEdit::search_requested);
    // A mandatory field hides its clear button but can still be emptied from code. Both ways must
    // end in the same cleared state and a single signal.
    if (optional)
      field.clear_button()->click();
    else
      field.clear();
    QCOMPARE(cleared.count(), 1);
    QVERIFY(!field.selected_key() && !field.selected_code());
    QVERIFY(field.display()->text().isEmpty());
    // The keyboard shortcut promised by the button's tool tip raises the same request for the
    // list.
    QTest::keyClick(field.display(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(asked.count(), 1);
  }
};

POS_TEST_WIDGETS_MAIN(TestLovDialog)
}  // namespace test_lov_dialog
#include "test_lov_dialog.moc"
