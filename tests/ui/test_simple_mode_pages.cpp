// The SIMPLE-mode purchase and counter pages against the substitute server: the exact purchase total
// and body, one post per press, one supplier quick add at a time, the counter's states, a counted
// difference and the close body, a typed count that survives a re-read, and the reset gate.
#include "api/api_client.h"
#include "modal_answers.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/quick_add_dialogs.h"
#include "ui/pages/simple/simple_mode_pages.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace test_simple_mode_pages {

using namespace Qt::StringLiterals;

namespace {

constexpr const char *kTea = "r3420bda2a9e705b3a1919ec9";       // QM-001
constexpr const char *kOil = "r61282b6ab985ddad9b0429f0";       // QM-002
constexpr const char *kSupplier = "reee97dcbc29b8d68cd8b32a3";  // QuickMart's SUP-0001

// Saves a picture of the widget when POS_GRAB_DIR names a folder. Without it the function returns
// before show(), so an ordinary run does not show the page here.
void grab(QWidget &w, const char *name) {
  const QString folder = qEnvironmentVariable("POS_GRAB_DIR");
  if (folder.isEmpty()) return;
  w.resize(1000, 640);
  w.show();
  // A few rounds of events let the layout and the painting settle before the picture is taken.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  w.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + u".png"_s));
}

// Parses quantity and rate from text, so 1.5 is exactly 1.5 and does not pass through a double.
// The name is read as UTF-8 because it may hold a long dash.
SimplePurchaseLine line(const char *product, const char *name, const char *quantity, const char *rate) {
  return {QString::fromLatin1(product), QString::fromUtf8(name), Decimal::parse(std::string_view(quantity)),
          Decimal::parse(std::string_view(rate))};
}

// Does nothing for a widget that is not a message box. A message box must have the wanted button,
// as its pointer is used unchecked.
void press(QWidget *box, QMessageBox::StandardButton which) {
  if (auto *m = qobject_cast<QMessageBox *>(box)) m->button(which)->click();
}

// Inked pixels of a button's glyph, and how many of them are dark.
std::pair<int, int> glyph_ink(const QPushButton *button) {
  const QImage glyph = button->icon().pixmap(QSize(32, 32)).toImage();
  int inked = 0, dark = 0;
  for (int y = 0; y < glyph.height(); ++y)
    for (int x = 0; x < glyph.width(); ++x) {
      const QColor c = glyph.pixelColor(x, y);
      // Leaves out clear and half-clear pixels, so the soft edges of the glyph do not count as
      // ink.
      if (c.alpha() < 200) continue;
      ++inked;
      // Adds 1 for a dark pixel and 0 otherwise. Lightness runs from 0 to 255: white at 255 is
      // light, a middle grey at 128 is dark.
      dark += c.lightness() < 200;
    }
  return {inked, dark};
}

}  // namespace

// Each case builds its page on the owner's client and looks at three places: the widgets, the
// requests the server recorded and the server's store. A ModalAnswers object must exist before the
// action that opens a box, as the box waits for its answer; it keeps what it saw as "title: text".
class TestSimpleModePages : public QObject, test_support::SignedInClient {
  Q_OBJECT

 private Q_SLOTS:
  // A new start for every case and every data row, so the posts and sessions of one are not
  // counted in another.
  void init() { start(demo::owner); }
  void cleanup() { stop(); }

  // ---- purchase ----

  void purchase_total_and_body() {
    // Reads the stock from the server's store rather than from the page; a product without a
    // balance counts as 0.
    const auto oil_held = [&] {
      const Json balance = server_->store()
                               .find("inventory/stock/balances", "product_code", "QM-002")
                               .value_or(Json::object());
      return Decimal::from_json(balance.value("quantity", Json("0")));
    };
    const Decimal oil_before = oil_held();
    SimplePurchasingPage page(client_.get());
    // An empty page already shows a formatted total, not a blank.
    QCOMPARE(page.total_label()->text(), u"Total: PKR 0.00"_s);
    // The dark "Save Purchase" button draws a light glyph.
    QVERIFY(glyph_ink(page.save_button()).first > 0);
    // The check for some ink comes first, since an empty glyph would have no dark pixels either.
    QCOMPARE(glyph_ink(page.save_button()).second, 0);
    ModalAnswers answers;
    // One answer for the press on an empty page and one for the press with a line but no supplier;
    // both give the same message.
    answers.then_accept_box().then_accept_box();
    page.save_button()->click();
    page.append_line(line(kTea, "QM-001 — Tapal Danedar 190g", "1000", "1.5"));
    page.save_button()->click();
    QCOMPARE(answers.seen,
             QStringList({u"Purchase incomplete: Choose a supplier and add at least one product."_s,
                          u"Purchase incomplete: Choose a supplier and add at least one product."_s}));
    page.append_line(line(kOil, "QM-002 — Dalda Cooking Oil 1L", "3", "250"));
    page.append_line(line(kOil, "QM-002 — Dalda Cooking Oil 1L", "1", "0"));
    // 1000 × 1.5 is 1500, 3 × 250 is 750 and 1 × 0 is 0, which makes 2,250.00. A rate of 0 is a
    // valid line.
    QCOMPARE(page.total_label()->text(), u"Total: PKR 2,250.00"_s);
    // The line amount is shown without spare zeros or a thousands comma, unlike the total.
    QCOMPARE(page.table()->item(0, 3)->text(), u"1500"_s);
    QCOMPARE(page.table()->item(2, 3)->text(), u"0"_s);
    // With no current row, removing must leave all three lines alone.
    page.table()->setCurrentCell(-1, -1);
    page.remove_line();
    QCOMPARE(page.lines().size(), 3);
    page.supplier()->set_selection(
        Json{{"key", kSupplier}, {"code", "SUP-0001"}, {"display_value", "SUP-0001 — Karachi Foods"}});
    grab(page, "simple_purchase");
    // Kept for after the save: saving empties the lines and the supplier but leaves the date as it
    // was.
    const QDate date = page.date()->date();
    ModalAnswers saved;
    saved.then_accept_box();
    // Two presses in a row: the second finds the save running or the page emptied, never a second post.
    page.save_button()->click();
    page.save_button()->click();
    const auto posts = requests("POST", "simple/purchases");
    QCOMPARE(posts.size(), size_t(1));
    const Json body = posts[0].json();
    QCOMPARE(body["supplier_ref"], Json(kSupplier));
    QCOMPARE(body["purchase_date"], Json(date.toString(Qt::ISODate).toStdString()));
    QCOMPARE(body["lines"].size(), size_t(3));
    // Comparing the dumped text shows that the number goes out unquoted and as 1000, not 1000.0.
    QCOMPARE(body["lines"][0]["quantity"].dump(), std::string("1000"));
    QCOMPARE(body["lines"][0]["rate"].dump(), std::string("1.5"));
    // The same product entered twice stays two lines in the order of entry; they may differ in
    // rate and are not merged.
    QCOMPARE(body["lines"][1]["product_ref"], Json(kOil));
    QCOMPARE(body["lines"][2]["product_ref"], Json(kOil));
    // The second press must not open a box either.
    QCOMPARE(saved.seen.size(), 1);
    // Only the start is compared, since the number after it is given out by the server.
    QVERIFY2(saved.seen[0].startsWith(u"Purchase received: QM-PUR-"_s), qPrintable(saved.seen[0]));
    QCOMPARE(page.table()->rowCount(), 0);
    QCOMPARE(page.total_label()->text(), u"Total: PKR 0.00"_s);
    QVERIFY(!page.supplier()->selected_key());
    QCOMPARE(page.date()->date(), date);
    // Both oil lines reach the stock: 3 + 1 = 4.
    QCOMPARE(oil_held() - oil_before, Decimal(4));
  }

  void failed_purchase_keeps_everything() {
    SimplePurchasingPage page(client_.get());
    page.append_line(line(kTea, "Tea", "2", "10"));
    // A supplier reference the server does not know, so the page's own check passes and the
    // refusal comes from the server.
    page.supplier()->set_selection(Json{{"key", "r-gone"}, {"code", "X"}, {"display_value", "X"}});
    ModalAnswers answers;
    answers.then_accept_box();
    page.save();
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen[0].startsWith(u"Unable to save purchase: "_s));
    // The entry stays as typed, so the user can correct it and save again.
    QCOMPARE(page.lines().size(), 1);
    QVERIFY(page.supplier()->selected_key());
    // The button may come back only after save() has returned, so this waits for it.
    QTRY_VERIFY(page.save_button()->isEnabled());
  }

  // A purchase whose answer was lost may have been received: the page cannot look for it, so it posts
  // no second one until it is opened again, and says so.
  void a_lost_purchase_stops_saving() {
    SimplePurchasingPage page(client_.get());
    page.append_line(line(kTea, "Tea", "2", "10"));
    page.supplier()->set_selection(
        Json{{"key", kSupplier}, {"code", "SUP-0001"}, {"display_value", "SUP-0001"}});
    // The server gets the purchase but its answer is lost, for every try until the fault is
    // removed.
    const int lost = server_->faults().drop_answer("POST", "simple/purchases", Faults::kAlways);
    ModalAnswers answers;
    answers.then_accept_box().then_accept_box();
    page.save();
    // From here a post would be answered again, so the later checks rest on the page's own stop
    // and not on the fault.
    server_->faults().remove(lost);
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY2(answers.seen[0].endsWith(
                 u"Check the list before saving again. Saving is stopped until this page is opened again."_s),
             qPrintable(answers.seen[0]));
    QCOMPARE(page.lines().size(), 1);
    // Lets a queued re-enabling of the button run first; the check after it would otherwise pass
    // too early.
    QCoreApplication::processEvents();
    QVERIFY(!page.save_button()->isEnabled());
    // Called directly, which goes round the disabled button: save() itself must refuse, without a
    // box and without a post.
    page.save();
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(requests("POST", "simple/purchases").size(), std::size_t(1));
    page.show();  // opened again: saving goes on
    QVERIFY(page.save_button()->isEnabled());
    QVERIFY(page.save_button()->toolTip().isEmpty());
  }

  void line_dialog_needs_a_product() {
    SimplePurchaseLineDialog dialog(nullptr);
    // The smallest quantity is above zero, so a line of 0 cannot be entered.
    QCOMPARE(dialog.quantity()->minimum(), 0.0001);
    ModalAnswers answers;
    answers.then_accept_box();
    // Refused without a product. The result stays at 0, the value of a dialog that has not been
    // accepted.
    dialog.accept();
    QCOMPARE(answers.seen, QStringList({u"Product required: Choose a product."_s}));
    QCOMPARE(dialog.result(), 0);
  }

  void one_quick_add_at_a_time() {
    SimplePurchasingPage page(client_.get());
    page.show();
    page.open_supplier_quick_add();
    QDialog *first = page.quick_add();
    QVERIFY(first && first->isVisible());
    // Asking again while the first dialog is open keeps that dialog; the count of children below
    // would also find a second one that was hidden.
    page.open_supplier_quick_add();
    QCOMPARE(page.quick_add(), first);
    QCOMPARE(page.findChildren<SimpleSupplierQuickAddDialog *>().size(), 1);
    auto *dialog = qobject_cast<SimpleSupplierQuickAddDialog *>(first);
    dialog->name_edit->setText(u"Margalla Traders"_s);
    dialog->save_button()->click();
    // Saving closes the dialog and the page lets go of it, which may take some turns of the event
    // loop.
    QTRY_VERIFY(!page.quick_add());
    // The new supplier is chosen on the page straight away, by the reference under which the
    // server stored it.
    QVERIFY(page.supplier()->selected_key());
    QVERIFY(server_->store()
                .find("suppliers", "reference", page.supplier()->selected_key()->toStdString())
                .has_value());
  }

  // ---- counter ----

  void counter_states_data() {
    // Each row holds the server's raw answer, the parts that must be in view and the status line.
    // The names must follow the order of the list in counter_states(), as the comparison depends
    // on order.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("line");
    QTest::newRow("open")
        << uR"({"status":"OPEN","terminal_reference":"rt","terminal_name":"Front","session_number":"SES-7",)"
           uR"("opened_at":"2026-12-16T04:00:00Z","opening_cash":"500","expected_cash":"1500"})"_s
        << QStringList{u"terminal"_s, u"opened"_s,     u"opening"_s, u"expected"_s,
                       u"actual"_s,   u"difference"_s, u"close"_s}
        << u"Counter SES-7 is open."_s;
    // Without a terminal nothing can be opened, so no part is offered and the line says what to do
    // first.
    QTest::newRow("no terminal") << uR"({"status":"NO_TERMINAL"})"_s << QStringList()
                                 << u"Please select or add a terminal from POS Sales first."_s;
    // The answer has a terminal code but no reference, and opening is still offered.
    QTest::newRow("closed without a terminal reference")
        << uR"({"status":"CLOSED","terminal_code":"T1"})"_s << QStringList{u"entry"_s, u"open"_s}
        << u"No counter is currently open."_s;
  }
  void counter_states() {
    QFETCH(QString, answer);
    QFETCH(QStringList, shown);
    QFETCH(QString, line);
    // A "failure" with status 200 serves as a fixed answer, here for every read.
    server_->faults().fail("GET", "simple/counter", 200, Json::parse(answer.toStdString()), Faults::kAlways);
    SimpleCounterPage page(client_.get());
    const QList<std::pair<QString, QWidget *>> parts = {
        {u"terminal"_s, page.terminal()},     {u"opened"_s, page.opened_at()},
        {u"opening"_s, page.opening_text()},  {u"expected"_s, page.expected()},
        {u"entry"_s, page.opening_entry()},   {u"actual"_s, page.actual_entry()},
        {u"difference"_s, page.difference()}, {u"open"_s, page.open_button()},
        {u"close"_s, page.close_button()}};
    QStringList visible;
    // The page is not shown, so isVisible() would be false for all parts; isHidden() tells which
    // ones the page itself hid.
    for (const auto &[name, widget] : parts)
      if (!widget->isHidden()) visible << name;
    QCOMPARE(visible, shown);
    QCOMPARE(page.status_line()->text(), line);
    if (shown.contains(u"terminal"_s)) QCOMPARE(page.terminal()->text(), u"Front"_s);
  }

  void nothing_shows_before_a_read() {
    // The page reads the counter while it is built, so this failure hits the very first read.
    server_->faults().fail("GET", "simple/counter", 503, Json{{"detail", "Counter service is restarting."}});
    SimpleCounterPage page(client_.get());
    // With the state unknown, neither opening nor closing is offered, only a line of text.
    QVERIFY(page.open_button()->isHidden());
    QVERIFY(page.close_button()->isHidden());
    QVERIFY(page.actual_entry()->isHidden());
    QVERIFY(!page.status_line()->text().isEmpty());
  }

  void counted_difference_and_close() {
    SimpleCounterPage page(client_.get());
    QCOMPARE(page.status_line()->text(), u"No counter is currently open."_s);
    page.opening_entry()->setValue(1500);
    page.open_button()->click();
    QVERIFY2(page.status_line()->text().endsWith(u" is open."_s), qPrintable(page.status_line()->text()));
    // The opening cash goes out as the number 1500, without quotes or decimals.
    QCOMPARE(requests("POST", "simple/counter/open").back().json()["opening_cash"].dump(),
             std::string("1500"));
    QCOMPARE(page.expected()->text(), u"PKR 1,500.00"_s);
    // The count starts at the expected cash, so an untouched field means no difference.
    QCOMPARE(page.actual_entry()->value(), 1500.0);
    page.actual_entry()->setValue(1450);
    // The difference is counted minus expected, 1450 - 1500 = -50; a shortage is negative.
    QCOMPARE(page.difference()->text(), u"PKR -50.00"_s);
    // Every read starts the count again from the expected cash.
    page.load();
    QCOMPARE(page.actual_entry()->value(), 1500.0);
    QCOMPARE(page.difference()->text(), u"PKR 0.00"_s);
    page.actual_entry()->setValue(1450);
    grab(page, "simple_counter_open");
    // Taken while the counter is open; the question below names it and the store is searched by
    // it.
    const QString number = QString::fromStdString(page.data().value("session_number", ""));
    ModalAnswers answers;
    // Answers the question with Yes; the close is posted only after that.
    answers.then([](QWidget *w) { press(w, QMessageBox::Yes); });
    page.close_button()->click();
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(
        answers.seen[0],
        u"Close Counter: Close counter %1?\n\nExpected cash: PKR 1,500.00\nCounted cash: PKR 1,450.00\nDifference: PKR -50.00"_s
            .arg(number));
    const auto closes = requests("POST", "simple/counter/close");
    QCOMPARE(closes.size(), size_t(1));
    // A reason is sent because the difference is not zero. Json compares numbers by value, so 1450
    // and 1450.0 would both pass.
    QCOMPARE(closes[0].json(),
             Json::parse(R"({"actual_cash":1450,"variance_reason":"Simple counter variance"})"));
    QCOMPARE(page.status_line()->text(), u"No counter is currently open."_s);
    // Looks the session up by tenant as well as number, since other tenants may use the same
    // number. If none is found the result is null and the value() calls below fail.
    const Json session = server_->store().read([&](const Json &doc) {
      for (const Json &s : doc["pos-sessions"])
        if (s["tenant_code"] == "QUICKMART" && s.contains("session_no") &&
            s["session_no"] == Json(number.toStdString()))
          return s;
      return Json();
    });
    // The server stores the difference as text with two decimals and the same sign as on the page.
    QCOMPARE(session.value("variance", ""), std::string("-50.00"));
    QCOMPARE(session.value("status", ""), std::string("CLOSED"));
  }

  // A sale between two reads of the same open counter: "Actual Cash" follows the expected cash, so no
  // difference shows that nobody counted.
  void actual_cash_follows_the_expected_cash_on_every_read() {
    const auto status = [](const char *expected) {
      return Json{{"status", "OPEN"},          {"terminal_reference", "rt"}, {"session_reference", "rs"},
                  {"session_number", "SES-7"}, {"opening_cash", "5000.50"},  {"expected_cash", expected}};
    };
    // The two answers are used up in order: the first by the page's constructor, the second by
    // load() below.
    server_->faults().fail("GET", "simple/counter", 200, status("5000.50"));
    server_->faults().fail("GET", "simple/counter", 200, status("5495.50"));
    SimpleCounterPage page(client_.get());
    QCOMPARE(page.actual_entry()->value(), 5000.50);
    page.load();
    QCOMPARE(page.expected()->text(), u"PKR 5,495.50"_s);
    // Had the field kept 5000.50, the page would show a shortage of 495.00 that nobody had
    // counted.
    QCOMPARE(page.actual_entry()->value(), 5495.50);
    QCOMPARE(page.difference()->text(), u"PKR 0.00"_s);
  }

  void close_without_difference_and_declined() {
    SimpleCounterPage page(client_.get());
    page.opening_entry()->setValue(200);
    page.open();
    ModalAnswers declined;
    // Answering No must leave the counter open, with no close posted.
    declined.then([](QWidget *w) { press(w, QMessageBox::No); });
    page.close();
    QVERIFY(requests("POST", "simple/counter/close").empty());
    ModalAnswers answers;
    answers.then([](QWidget *w) { press(w, QMessageBox::Yes); });
    page.close();
    // The count was left at the expected 200, so there is no difference and the reason is null.
    QCOMPARE(requests("POST", "simple/counter/close").back().json()["variance_reason"], Json());
    // Opening again on a counter that is open says so.
    page.open();
    server_->clear_requests();
    // A second open finds the session that is running and goes on with it instead of reporting an
    // error.
    page.open();
    QCOMPARE(page.status_line()->text(),
             u"A counter is already open for this terminal. Continuing with the existing session."_s);
  }

  void reset_gate_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<bool>("shown");
    // An empty list of permissions hides the button too; it does not stand for "no limits".
    QTest::newRow("empty list") << QStringList() << false;
    QTest::newRow("other codes") << QStringList{u"POS.SESSION.OPEN"_s} << false;
    QTest::newRow("settings edit") << QStringList{u"ADMIN.SETTINGS.EDIT"_s} << true;
  }
  void reset_gate() {
    QFETCH(QStringList, codes);
    QFETCH(bool, shown);
    // Set before the page is built, so that the page finds these codes when it decides on the
    // button.
    client_->set_permissions(codes);
    SimpleCounterPage page(client_.get());
    QCOMPARE(!page.reset_button()->isHidden(), shown);
  }

  void showing_reads_again() {
    SimpleCounterPage page(client_.get());
    // Building the page has read once already, so the check is for one read more than this.
    const size_t before = requests("GET", "simple/counter").size();
    page.show();
    // Exactly one further read, which may come only after show() has returned.
    QTRY_COMPARE(requests("GET", "simple/counter").size(), before + 1);
  }
};

POS_TEST_WIDGETS_MAIN(TestSimpleModePages)
}  // namespace test_simple_mode_pages
#include "test_simple_mode_pages.moc"
