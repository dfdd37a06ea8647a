// The restaurant ordering and billing page against the substitute server: kitchen tickets, resumed
// orders, hand-offs before the lists arrive, tender rules, retries after failures and lost answers,
// and the receipt at the end of an order.
#include "api/api_client.h"
#include "config/app_settings.h"
#include "core/money.h"
#include "services/lov_service.h"
#include "support/loop_hold_meter.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/modal_answers.h"
#include "ui/pages/restaurant/restaurant_pos_page.h"
#include "ui/themes/theme_tokens.h"
#include "ui/widgets/popup_lov.h"
#include "ui/write_faults.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace test_restaurant_pos_page {

using namespace Qt::StringLiterals;

namespace {

const QString kMainBranch = u"r46a528fb377271b0f4b7bfbc"_s;

QString ref_by(const Json &records, const char *field, const char *value) {
  for (const Json &r : records)
    if (r.value(field, Json("")) == value) return QString::fromStdString(r.value("reference", std::string()));
  return {};
}

QString cell(const QTableWidget *table, int row, int column) {
  const QTableWidgetItem *item = table->item(row, column);
  return item ? item->text() : QString();
}

// What the screen showed each time a widget was painted, as `snapshot` tells it.
class PaintRecorder : public QObject {
 public:
  PaintRecorder(QWidget *widget, std::function<QString()> snapshot)
      : widget_(widget), snapshot_(std::move(snapshot)) {
    widget->installEventFilter(this);
  }
  QStringList painted;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == widget_ && event->type() == QEvent::Paint) painted << snapshot_();
    return false;
  }

 private:
  QWidget *widget_;
  std::function<QString()> snapshot_;
};

}  // namespace

class TestRestaurantPosPage : public QObject, test_support::SignedInClient {
  Q_OBJECT
  std::unique_ptr<RestaurantPosPage> page_;

  RestaurantPosPage &open_page(bool wait_for_lists = true) {
    page_ = std::make_unique<RestaurantPosPage>(client_.get());
    page_->resize(1400, 900);
    if (wait_for_lists) settle();
    return *page_;
  }
  // The first loads run on the next turn of the event loop.
  void settle() {
    QTRY_VERIFY(page_->table_combo->count() > 1);
    QTRY_VERIFY(page_->menu_table->rowCount() > 0);
    page_->search->setText(u"RST-"_s);
    page_->load_products();
  }
  void pick(const QString &name, const QString &notes = QString()) {
    for (int row = 0; row < page_->menu_table->rowCount(); ++row)
      if (cell(page_->menu_table, row, 0) == name) {
        page_->menu_table->selectRow(row);
        page_->kitchen_notes->setText(notes);
        page_->add_selected();
        return;
      }
    QFAIL(qPrintable(u"not on the menu: "_s + name));
  }
  void choose_type(const char *code) {
    for (QAbstractButton *b : page_->order_types->buttons())
      if (b->property("orderType").toString() == QLatin1String(code)) b->click();
  }
  void choose_counter() {
    const Json terminals = server_->store().get("pos-terminals");
    const Json sessions = server_->store().get("pos-sessions");
    page_->terminal_picker->set_selection(Json{{"key", ref_by(terminals, "code", "T-01").toStdString()},
                                               {"code", "T-01"},
                                               {"display_value", "T-01"}});
    page_->session_picker->set_selection(Json{{"key", ref_by(sessions, "status", "OPEN").toStdString()},
                                              {"code", "SES-0001"},
                                              {"display_value", "SES-0001"}});
  }
  void choose_customer() {
    page_->customer_picker->set_selection(
        Json{{"key", ref_by(server_->store().get("customers"), "code", "CUS-0002").toStdString()},
             {"code", "CUS-0002"},
             {"display_value", "Hamza Traders"}});
  }
  // Naan x2 and a lassi sent to the kitchen: an open order of 370.00.
  void open_sent_order() {
    pick(u"Plain Naan"_s);
    pick(u"Plain Naan"_s);
    pick(u"Sweet Lassi"_s);
    page_->send_to_kitchen();
    QVERIFY(!page_->order_reference.isEmpty());
  }
  Json server_order(const QString &reference) {
    return server_->store().find("restaurant/orders", "reference", reference.toStdString()).value_or(Json());
  }
  std::size_t sales() { return server_->store().get("sales").size(); }
  QString order_number() {
    return QString::fromStdString(server_order(page_->order_reference).value("order_number", std::string()));
  }
  // Holds the next `method` request to `route` for a moment and runs `at_server` on another thread
  // once it has arrived, while the page waits for its answer. Join the thread after the press.
  std::thread when_held(const char *method, const std::string &route, std::function<void()> at_server) {
    server_->faults().delay(method, route, 300, 1);
    const std::size_t before = count(method, route);
    return std::thread([this, method, route, before, at_server = std::move(at_server)] {
      for (int i = 0; i < 5000 && server_->requests().matching(method, route).size() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      at_server();
    });
  }
  static QString unknown_outcome(const QString &title, const QString &order) {
    return title + u": The server's answer for "_s + order +
           u" did not arrive, so it may have been saved. Press the button again to finish: nothing is stored twice."_s;
  }

 private Q_SLOTS:
  void init() {
    start();
    client_->set_current_branch(kMainBranch, u"DEMO-MAIN"_s);
    client_->set_tenant_branding(Json{{"business_display_name", "Karahi House"}});
    AppSettings::merge_save(Json{{"print_immediately_after_checkout", false}, {"receipt_output_folder", ""}});
  }
  void cleanup() {
    page_.reset();
    stop();
  }

  void layout_and_first_loads() {
    RestaurantPosPage &page = open_page();
    QCOMPARE(page.objectName(), u"restaurantPosPage"_s);
    QCOMPARE(page.status_label->text(), u"Order not sent"_s);
    QCOMPARE(page.total_label->text(), u"PKR 0.00"_s);
    QCOMPARE(page.table_combo->count(), 14);  // "Select table" and the branch's 13
    QCOMPARE(page.table_combo->itemText(1), u"MH-01 — Table 1"_s);
    QCOMPARE(page.waiter_combo->count(), 5);
    QCOMPARE(page.menu_table->rowCount(), 25);
    QCOMPARE(cell(page.menu_table, 0, 1), u"PKR 1,450.00"_s);
    QVERIFY(!page.pay_button->isEnabled());
    QVERIFY(page.table_combo->isVisibleTo(&page) && !page.customer_name->isVisibleTo(&page));
    const auto query = server_->requests().matching("GET", "restaurant/tables").front().query;
    QCOMPARE(QString::fromStdString(query), u"branch_ref="_s + kMainBranch);
    page.set_focus_mode(true);
    QVERIFY(!page.title_label->isVisibleTo(&page));
    QCOMPARE(page.focus_context_text(), u"Counter: verify before payment"_s);
  }

  // The Open Counter picker waits for a terminal and then offers that terminal's open sessions only;
  // a session picked for one terminal is let go when another terminal is chosen.
  void open_counter_offers_the_terminals_open_sessions() {
    open_page();
    const Json terminals = server_->store().get("pos-terminals");
    const Json sessions = server_->store().get("pos-sessions");
    QVERIFY(!page_->session_picker->isEnabled());
    const auto offered = [this] {
      std::set<std::string> keys;
      const Json found = page_->session_picker->service()->search(
          page_->session_picker->lov_name(), QString(), 1, 100, page_->session_picker->context());
      for (const Json &item : found.value("items", Json::array())) keys.insert(item.value("key", ""));
      return keys;
    };
    const auto open_on = [&](const QString &terminal) {
      std::set<std::string> keys;
      for (const Json &session : sessions)
        if (session.value("terminal_ref", "") == terminal.toStdString() &&
            session.value("status", "") == "OPEN")
          keys.insert(session.value("reference", ""));
      return keys;
    };
    const QString t01 = ref_by(terminals, "code", "T-01"), t02 = ref_by(terminals, "code", "T-02");
    choose_counter();
    QVERIFY(page_->session_picker->isEnabled());
    QVERIFY(!open_on(t01).empty());
    QCOMPARE(offered(), open_on(t01));
    page_->terminal_picker->set_selection(
        Json{{"key", t02.toStdString()}, {"code", "T-02"}, {"display_value", "T-02"}});
    QVERIFY(!page_->session_picker->selected_key());
    QCOMPARE(offered(), open_on(t02));
  }

  // Send, add items, two tickets: the lines go once each and the status line names the tickets.
  void send_then_add_items() {
    RestaurantPosPage &page = open_page();
    page.table_combo->setCurrentIndex(1);
    pick(u"Plain Naan"_s, u"Well done"_s);
    pick(u"Plain Naan"_s);
    pick(u"Sweet Lassi"_s);
    QCOMPARE(page.order_table->rowCount(), 3);
    QCOMPARE(page.total_label->text(), u"PKR 370.00"_s);
    QVERIFY(page.kitchen_notes->text().isEmpty());
    page.send_to_kitchen();
    QCOMPARE(page.status_label->text(), u"Sent • KOT-0007, KOT-0008"_s);
    QVERIFY(page.lines.empty());
    QCOMPARE(page.order_table->rowCount(), 3);
    QCOMPARE(cell(page.order_table, 0, 0), u"Plain Naan  • Sent"_s);
    QVERIFY(page.pay_button->isEnabled());
    const Json created = server_->requests().matching("POST", "restaurant/orders").front().json();
    QCOMPARE(created["items"][0]["kitchen_notes"], Json("Well done"));
    QCOMPARE(created["items"][1]["kitchen_notes"], Json());
    QVERIFY(QString::fromStdString(created["idempotency_key"]).startsWith(u"DESKTOP-"_s));
    QCOMPARE(created["delivery_charge"], Json("0.0"));

    pick(u"Chicken Tikka (Leg)"_s);
    page.add_more_items();
    QCOMPARE(page.status_label->text(), u"Additional KOT sent • KOT-0009"_s);
    QCOMPARE(page.order_table->rowCount(), 4);
    QCOMPARE(page.total_label->text(), u"PKR 890.00"_s);
    QCOMPARE(count("POST", "restaurant/orders"), std::size_t(1));
    QCOMPARE(count("POST", "restaurant/orders/.*/items"), std::size_t(1));
    QCOMPARE(count("POST", "restaurant/orders/.*/send-kot"), std::size_t(2));
    QCOMPARE(server_order(page.order_reference)["items"].size(), std::size_t(4));
  }

  void guards_without_lines_or_order() {
    RestaurantPosPage &page = open_page();
    ModalAnswers answers;
    answers.then_accept_box().then_accept_box().then_accept_box();
    page.send_to_kitchen();
    page.add_more_items();
    page.complete_payment();
    QCOMPARE(
        answers.seen,
        (QStringList{u"Kitchen: Add at least one menu item first."_s,
                     u"Order: Send the first KOT before adding another KOT."_s,
                     u"Restaurant billing: Send the order to the kitchen before completing payment."_s}));
  }

  // The seeded order RO-0001: garlic naan 3 less 1 voided shows 2; two soft drinks both voided are hidden.
  void resume_with_voids() {
    RestaurantPosPage &page = open_page();
    const Json orders = server_->store().get("restaurant/orders");
    const QString reference = ref_by(orders, "order_number", "RO-0001");
    QVERIFY(page.resume_order(reference));
    QCOMPARE(page.status_label->text(), u"RO-0001 • Kot Sent"_s);
    QCOMPARE(page.order_table->rowCount(), 5);
    QStringList names;
    for (int row = 0; row < 5; ++row) names << cell(page.order_table, row, 0);
    QVERIFY(!names.join(u'|').contains(u"Soft Drink"_s));
    QCOMPARE(cell(page.order_table, 2, 0), u"Garlic Naan  • Sent"_s);
    QCOMPARE(cell(page.order_table, 2, 1), u"2"_s);
    QCOMPARE(cell(page.order_table, 2, 3), u"240.00"_s);
    QCOMPARE(page.total_label->text(), u"PKR 2,550.00"_s);
    QCOMPARE(page.guests->value(), 4);
    QCOMPARE(page.table_combo->currentText(), u"MH-02 — Table 2"_s);
    QCOMPARE(page.waiter_combo->currentText(), u"Usman Ali"_s);
    QVERIFY(page.pay_button->isEnabled());

    ModalAnswers answers;
    answers.then_accept_box();
    QVERIFY(!page.resume_order(u"no-such-order"_s));
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen.front().startsWith(u"Open order: "_s));
    QCOMPARE(page.order_reference, reference);
  }

  // The shell hands a table or an order to a page built a moment ago: the choice lands once the lists do.
  void hand_off_before_the_lists_arrive_data() {
    QTest::addColumn<bool>("resume");
    QTest::newRow("free table") << false;
    QTest::newRow("open order") << true;
  }
  void hand_off_before_the_lists_arrive() {
    QFETCH(bool, resume);
    const Json tables = server_->store().get("restaurant/tables");
    RestaurantPosPage &page = open_page(false);
    if (resume) {
      QVERIFY(
          page.resume_order(ref_by(server_->store().get("restaurant/orders"), "order_number", "RO-0001")));
    } else {
      page.start_for_table(
          Json{{"reference", ref_by(tables, "code", "RT-02").toStdString()}, {"order_reference", ""}});
    }
    QCOMPARE(page.table_combo->count(), 1);
    QTRY_COMPARE(page.table_combo->currentText(), resume ? u"MH-02 — Table 2"_s : u"RT-02 — Rooftop 2"_s);
    if (resume) QCOMPARE(page.waiter_combo->currentText(), u"Usman Ali"_s);
  }

  // Over an open order with unsent lines the page asks; No keeps order and lines where they are.
  void leaving_an_order_with_unsent_lines_asks() {
    RestaurantPosPage &page = open_page();
    page.table_combo->setCurrentIndex(1);
    open_sent_order();
    const QString first = page.order_reference;
    pick(u"Mint Raita"_s);
    ModalAnswers answers;
    answers.then([](QWidget *w) { qobject_cast<QMessageBox *>(w)->button(QMessageBox::No)->click(); });
    page.start_for_table(Json{
        {"reference", ref_by(server_->store().get("restaurant/tables"), "code", "MH-05").toStdString()}});
    QCOMPARE(
        answers.seen,
        QStringList{
            u"Unsent items: The open order has items that were not sent to the kitchen. Discard them?"_s});
    QCOMPARE(page.order_reference, first);
    QCOMPARE(page.lines.size(), std::size_t(1));
    QCOMPARE(page.table_combo->currentIndex(), 1);

    answers.then([](QWidget *w) { qobject_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click(); });
    page.start_for_table(Json{
        {"reference", ref_by(server_->store().get("restaurant/tables"), "code", "MH-05").toStdString()}});
    QVERIFY(page.order_reference.isEmpty());
    QVERIFY(page.lines.empty() && page.sent_lines.empty());
    QCOMPARE(page.table_combo->currentText(), u"MH-05 — Table 5"_s);
    QVERIFY(!page.pay_button->isEnabled());
  }

  // The charge counts only for delivery and is redrawn at once; an open order shows its stored charge.
  void delivery_charge() {
    RestaurantPosPage &page = open_page();
    choose_type("DELIVERY");
    pick(u"Chicken Biryani"_s);
    page.delivery_charge->setValue(150);
    QCOMPARE(page.total_label->text(), u"PKR 700.00"_s);
    page.amount_received->setValue(1000);
    QCOMPARE(page.change_label->text(), u"PKR 300.00"_s);
    choose_type("TAKEAWAY");
    QCOMPARE(page.total_label->text(), u"PKR 550.00"_s);
    QCOMPARE(page._payload(page.lines)["delivery_charge"], Json("0.0"));
    choose_type("DELIVERY");
    page.send_to_kitchen();
    QCOMPARE(server_order(page.order_reference)["delivery_charge"], Json("150.00"));
    QCOMPARE(page.total_label->text(), u"PKR 700.00"_s);
    // Fixed with the order: drawn read-only, with the reason beside it.
    page.show();
    QVERIFY(page.delivery_charge->isReadOnly());
    QCOMPARE(page.delivery_charge->buttonSymbols(), QAbstractSpinBox::NoButtons);
    QVERIFY(page.charge_note->isVisible());
    QCOMPARE(page.charge_note->text(), u"Fixed: the charge was stored with the order."_s);
    QCOMPARE(page.delivery_charge->toolTip(), page.charge_note->text());
    choose_counter();
    page.receipt_none->setChecked(true);
    page.amount_received->setValue(700);
    page.complete_payment();
    QVERIFY(page.order_reference.isEmpty());
    QVERIFY(!page.delivery_charge->isReadOnly());
    QCOMPARE(page.delivery_charge->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    QVERIFY(!page.charge_note->isVisible());
  }

  // Order of 370.00: what each tender does.
  void tender_rules_data() {
    QTest::addColumn<double>("received");
    QTest::addColumn<double>("credit");
    QTest::addColumn<bool>("customer");
    QTest::addColumn<QString>("refusal");  // empty: paid
    QTest::addColumn<QByteArray>("payments");
    QTest::addColumn<QString>("credit_sent");
    QTest::newRow("credit equal to the net") << 0.0 << 370.0 << true << QString() << "[]"_ba << u"370.00"_s;
    QTest::newRow("short by 50.00")
        << 320.0 << 0.0 << false
        << u"Payment incomplete: Allocate the full net payable amount. Remaining balance: 50.00"_s
        << QByteArray() << QString();
    QTest::newRow("change")
        << 500.0 << 0.0 << false << QString()
        << R"([{"payment_method_code":"CASH","amount":"370.00","received_amount":"500.00","currency_code":"PKR","exchange_rate":"1"}])"_ba
        << u"0.00"_s;
    QTest::newRow("part credit, part cash")
        << 300.0 << 70.0 << true << QString()
        << R"([{"payment_method_code":"CASH","amount":"300.00","received_amount":"300.00","currency_code":"PKR","exchange_rate":"1"}])"_ba
        << u"70.00"_s;
    QTest::newRow("credit without a customer")
        << 0.0 << 370.0 << false << u"Customer required: Choose an active customer for a credit sale."_s
        << QByteArray() << QString();
    QTest::newRow("credit above the net")
        << 0.0 << 400.0 << true << u"Payment: Credit cannot exceed the net payable amount."_s << QByteArray()
        << QString();
  }
  void tender_rules() {
    QFETCH(double, received);
    QFETCH(double, credit);
    QFETCH(bool, customer);
    QFETCH(QString, refusal);
    QFETCH(QByteArray, payments);
    QFETCH(QString, credit_sent);
    RestaurantPosPage &page = open_page();
    open_sent_order();
    choose_counter();
    if (customer) choose_customer();
    page.receipt_none->setChecked(true);
    page.amount_received->setValue(received);
    page.credit_amount->setValue(credit);
    QSignalSpy completed(&page, &RestaurantPosPage::order_completed);
    ModalAnswers answers;
    if (!refusal.isEmpty()) answers.then_accept_box();
    page.complete_payment();
    if (!refusal.isEmpty()) {
      QCOMPARE(answers.seen, QStringList{refusal});
      QCOMPARE(count("POST", "restaurant/orders/.*/checkout"), std::size_t(0));
      QVERIFY(!page.order_reference.isEmpty());
      return;
    }
    const auto posts = server_->requests().matching("POST", "restaurant/orders/.*/checkout");
    QCOMPARE(posts.size(), std::size_t(1));
    const Json body = posts.front().json();
    QCOMPARE(body["payments"], Json::parse(payments.toStdString()));
    QCOMPARE(body["credit_amount"], Json(credit_sent.toStdString()));
    QCOMPARE(completed.size(), 1);
    QCOMPARE(completed.front().front().value<Json>()["status"], Json("PAID"));
    QVERIFY(page.status_label->text().endsWith(u" • Paid"_s));
    QVERIFY(page.order_reference.isEmpty());
    QCOMPARE(page.pay_button->text(), u"Open Bill / Complete Payment"_s);
    QVERIFY(!page.pay_button->isEnabled());
    QCOMPARE(page.amount_received->value(), 0.0);
    QVERIFY(!page.customer_picker->selected_key());
  }

  // A send whose ticket failed leaves lines the server holds; the retry posts only what it lacks.
  void failed_kot_send_retried_posts_no_line_twice_data() {
    QTest::addColumn<QString>("failing");
    QTest::newRow("ticket of the first send") << u"restaurant/orders/.*/send-kot"_s;
    QTest::newRow("items of an added send") << u"restaurant/orders/.*/items"_s;
  }
  void failed_kot_send_retried_posts_no_line_twice() {
    QFETCH(QString, failing);
    RestaurantPosPage &page = open_page();
    const bool items_fail = failing.contains(u"items"_s);
    if (items_fail) open_sent_order();
    pick(u"Mint Raita"_s);
    server_->faults().fail("POST", failing.toStdString(), 500, Json{{"detail", "Kitchen printer offline"}});
    ModalAnswers answers;
    answers.then_accept_box();
    items_fail ? page.add_more_items() : page.send_to_kitchen();
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen.front().startsWith(u"Kitchen: "_s));
    QCOMPARE(page.lines.size(), std::size_t(1));
    if (!items_fail) QVERIFY(!page.pay_button->isEnabled());
    pick(u"Kheer"_s);
    page.send_to_kitchen();
    QVERIFY(page.lines.empty());
    QVERIFY(page.status_label->text().startsWith(u"Sent • KOT-"_s));
    QStringList names;
    const Json stored = server_order(page.order_reference);
    for (const Json &item : stored["items"]) names << QString::fromStdString(item["product_name"]);
    const QStringList expected = items_fail ? QStringList{u"Plain Naan"_s, u"Plain Naan"_s, u"Sweet Lassi"_s,
                                                          u"Mint Raita"_s, u"Kheer"_s}
                                            : QStringList{u"Mint Raita"_s, u"Kheer"_s};
    QCOMPARE(names, expected);
    QCOMPARE(count("POST", "restaurant/orders"), std::size_t(1));
  }

  // The server committed, the answer never came: the retry sends the same key and body, and the
  // server gives back what it made the first time.
  void lost_answers_are_retried_without_doubles() {
    RestaurantPosPage &page = open_page();
    const std::size_t orders_before = server_->store().get("restaurant/orders").size();
    pick(u"Plain Naan"_s);
    // Every answer is lost until the rule goes.
    int lost = server_->faults().drop_answer("POST", "restaurant/orders", Faults::kAlways);
    ModalAnswers answers;
    answers.then_accept_box();
    page.send_to_kitchen();
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen.front().startsWith(u"Not confirmed: "_s));
    QVERIFY(page.order_reference.isEmpty());
    server_->faults().remove(lost);
    pick(u"Sweet Lassi"_s);  // picked after the lost answer: goes with the next item post
    page.send_to_kitchen();
    const auto creations = server_->requests().matching("POST", "restaurant/orders");
    // One per press at least: the transport sends a keyed post again when its kept-alive connection dies.
    QVERIFY(creations.size() >= 2);
    for (const RecordedRequest &creation : creations) QCOMPARE(creation.body, creations.front().body);
    QCOMPARE(server_->store().get("restaurant/orders").size(), orders_before + 1);
    QCOMPARE(server_order(page.order_reference)["items"].size(), std::size_t(2));

    choose_counter();
    page.receipt_none->setChecked(true);
    page.amount_received->setValue(310);
    const std::size_t sales_before = sales();
    // The bill's answer is lost too: the order read back is paid, so the bill ends as completed.
    lost = server_->faults().drop_answer("POST", "restaurant/orders/.*/checkout", Faults::kAlways);
    QSignalSpy completed(&page, &RestaurantPosPage::order_completed);
    page.complete_payment();
    server_->faults().remove(lost);
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(completed.size(), 1);
    QVERIFY(page.order_reference.isEmpty());
    QCOMPARE(sales(), sales_before + 1);
  }

  // The bill was posted but its answer is empty, cut or lost: the order read back is paid, so the
  // screen finishes a completed bill, receipt included. An empty answer to a bill that was not posted
  // says so, and the retry goes with the same key.
  void bill_without_a_readable_answer_reads_the_order_back_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("posted");
    QTest::newRow("empty 200 after posting") << u"empty"_s << true;
    QTest::newRow("cut answer after posting") << u"cut"_s << true;
    QTest::newRow("lost answer after posting") << u"lost"_s << true;
    QTest::newRow("empty 200, nothing posted") << u"empty unposted"_s << false;
    // A 2xx that is some other body is not the paid bill, whatever it says.
    QTest::newRow("another body after posting") << u"other"_s << true;
    QTest::newRow("another body, nothing posted") << u"other unposted"_s << false;
  }
  void bill_without_a_readable_answer_reads_the_order_back() {
    QFETCH(QString, fault);
    QFETCH(bool, posted);
    RestaurantPosPage &page = open_page();
    open_sent_order();
    choose_counter();
    page.amount_received->setValue(400);
    const QString number = order_number();
    const std::size_t sales_before = sales();
    const std::string route = "restaurant/orders/[^/]+/checkout";
    Faults &faults = server_->faults();
    const std::string other = R"({"detail": "accepted"})";
    const int rule =
        fault == u"empty"_s   ? faults.replace_answer("POST", route, 200, "")
        : fault == u"cut"_s   ? faults.replace_answer("POST", route, 200, "{\"sale\": {\"reference\": \"r")
        : fault == u"lost"_s  ? faults.drop_answer("POST", route, Faults::kAlways)
        : fault == u"other"_s ? faults.replace_answer("POST", route, 200, other)
        : fault == u"other unposted"_s ? faults.fail_raw("POST", route, 200, other, "application/json")
                                       : faults.fail_raw("POST", route, 200, "", "application/json");
    QSignalSpy completed(&page, &RestaurantPosPage::order_completed);
    ModalAnswers answers;
    answers.then_accept_box();  // answers a box nobody should see, so a fault fails rather than hangs
    page.complete_payment();
    faults.remove(rule);
    if (posted) {
      QCOMPARE(answers.seen, QStringList());
      QCOMPARE(completed.size(), 1);
      QCOMPARE(completed.front().front().value<Json>()["status"], Json("PAID"));
      QCOMPARE(page.status_label->text(), number + u" • Paid"_s);
      QVERIFY(page.order_reference.isEmpty() && page.sent_lines.empty());
      QVERIFY(!page.pay_button->isEnabled());
      QVERIFY(QFile::exists(page.last_receipt_path));
      QCOMPARE(sales(), sales_before + 1);
      return;
    }
    QCOMPARE(answers.seen,
             QStringList{u"Restaurant billing: The request could not be completed. Please try again."_s});
    QCOMPARE(completed.size(), 0);
    QVERIFY(page.pay_button->isEnabled());
    QCOMPARE(page.pay_button->text(), u"Open Bill / Complete Payment"_s);
    QCOMPARE(sales(), sales_before);
    page.complete_payment();
    QCOMPARE(completed.size(), 1);
    QCOMPARE(sales(), sales_before + 1);
    const auto checkouts = server_->requests().matching("POST", route);
    QCOMPARE(checkouts.size(), std::size_t(2));
    QCOMPARE(checkouts.back().body, checkouts.front().body);
  }

  // Every way the bill's answer goes wrong: after the cashier's presses (the first under the fault, then
  // again while the screen asks for it) the server holds the order paid with exactly one new sale, and
  // the status line says so; before that, nothing on the screen said it was paid.
  void each_fault_on_the_bill_ends_in_one_sale_data() { write_faults::add_rows("restaurant bill"); }
  void each_fault_on_the_bill_ends_in_one_sale() {
    QFETCH(int, fault);
    RestaurantPosPage &page = open_page();
    open_sent_order();
    choose_counter();
    page.receipt_none->setChecked(true);
    page.amount_received->setValue(400);
    const QString reference = page.order_reference;
    const QString number = order_number();
    const std::size_t sales_before = sales();
    const int rule = write_faults::apply(server_->faults(), "POST", "restaurant/orders/[^/]+/checkout",
                                         write_faults::Fault(fault));
    QSignalSpy completed(&page, &RestaurantPosPage::order_completed);
    ModalAnswers answers;
    for (int i = 0; i < 4; ++i) answers.then_accept_box();
    for (int press = 0; press < 3 && completed.isEmpty(); ++press) {
      page.complete_payment();
      if (press == 0) server_->faults().remove(rule);
      if (completed.isEmpty()) QVERIFY(!page.status_label->text().endsWith(u"Paid"_s));
    }
    QCOMPARE(completed.size(), 1);
    QCOMPARE(server_order(reference)["status"], Json("PAID"));
    QCOMPARE(sales(), sales_before + 1);
    QCOMPARE(page.status_label->text(), number + u" • Paid"_s);
  }

  // The order read before the bill holds only the reference, the version and the number: no bill is
  // drawn from it (it would total 0.00 and send no payment) and nothing is sent.
  void a_thin_order_read_bills_nothing() {
    RestaurantPosPage &page = open_page();
    open_sent_order();
    choose_counter();
    page.amount_received->setValue(1200);
    const std::size_t shown = page.sent_lines.size();
    const std::string reference = page.order_reference.toStdString();
    const Json thin{{"reference", reference}, {"version", 1}, {"order_number", order_number().toStdString()}};
    server_->faults().fail_raw("GET", "restaurant/orders/" + reference, 200, thin.dump(), "application/json",
                               Faults::kAlways);
    ModalAnswers answers;
    answers.then_accept_box();
    page.complete_payment();
    QCOMPARE(answers.seen,
             QStringList{u"Restaurant billing: The request could not be completed. Please try again."_s});
    QCOMPARE(count("POST", "restaurant/orders/.*/checkout"), std::size_t(0));
    QCOMPARE(page.sent_lines.size(), shown);
    QVERIFY(page.pay_button->isEnabled());
    QVERIFY(server_order(page.order_reference)["status"] != Json("PAID"));
  }

  // One press holds the window at most one whole-request bound in all, however many requests it sends.
  // Run with a bound of 2 s (1 to connect, 1 to read): the order read, the checkout and the two read-backs
  // after an answer that is not the bill take 0.8 s each, 3.2 s in a row. The test's own timer ticks
  // through the event loop; the longest gap between ticks is how long the press held it.
  void one_press_holds_the_window_at_most_the_bound() {
    if (!test_support::short_time_outs()) {
      QByteArray output;
      QVERIFY2(
          test_support::passes_with_short_time_outs("one_press_holds_the_window_at_most_the_bound", output),
          output.constData());
      return;
    }
    RestaurantPosPage &page = open_page();
    open_sent_order();
    choose_counter();
    page.amount_received->setValue(400);
    const std::string route = "restaurant/orders/[^/]+/checkout";
    Faults &faults = server_->faults();
    // Each only as often as the press asks, so the screen's reads after it run at full speed.
    faults.delay("GET", "restaurant/orders/[^/]+", 800, 2);
    faults.delay("POST", route, 800, 1);
    faults.replace_answer("POST", route, 200, R"({"detail": "accepted"})");
    faults.delay("GET", "sales/[^/]+", 800, 1);
    ModalAnswers answers;
    answers.then_accept_box();
    test_support::LoopHoldMeter meter;
    const std::size_t logged = server_->requests().size();
    QTimer::singleShot(0, &page, [&page] { page.complete_payment(); });
    const auto sent = [&] {
      QStringList out;
      const auto all = server_->requests().all();
      for (std::size_t i = logged; i < all.size(); ++i)
        out << QString::fromStdString(all[i].method + " " + all[i].route);
      return out.join(u", "_s);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(answers.seen.size() == 1,
                              qPrintable(answers.seen.join(u" | "_s) + page.status_label->text() +
                                         u" %1 ms "_s.arg(meter.longest()) + sent()),
                              15000);
    const qint64 longest = meter.settled_longest();
    QVERIFY2(longest < 2000 + 1000, qPrintable(u"the press held the window %1 ms"_s.arg(longest)));
    QVERIFY(longest > 1000);  // the requests did run
    QVERIFY(page.pay_button->isEnabled());
  }

  // Every write on the floor whose answer did not come says one thing, naming the order.
  void one_wording_for_an_unknown_outcome_data() {
    QTest::addColumn<QString>("step");
    QTest::newRow("new order") << u"create"_s;
    QTest::newRow("added items") << u"items"_s;
    QTest::newRow("kitchen ticket") << u"ticket"_s;
    QTest::newRow("bill, order not readable after") << u"bill"_s;
  }
  void one_wording_for_an_unknown_outcome() {
    QFETCH(QString, step);
    RestaurantPosPage &page = open_page();
    if (step != u"create"_s) open_sent_order();
    const QString order = step == u"create"_s ? u"the new order"_s : u"order "_s + order_number();
    const std::string route = step == u"create"_s   ? "restaurant/orders"
                              : step == u"items"_s  ? "restaurant/orders/[^/]+/items"
                              : step == u"ticket"_s ? "restaurant/orders/[^/]+/send-kot"
                                                    : "restaurant/orders/[^/]+/checkout";
    const int lost = server_->faults().drop_answer("POST", route, Faults::kAlways);
    ModalAnswers answers;
    answers.then_accept_box();
    if (step == u"bill"_s) {
      choose_counter();
      page.receipt_none->setChecked(true);
      page.amount_received->setValue(370);
      // The order read before the bill answers; the one after it does not.
      std::thread held = when_held("POST", route, [this] {
        server_->faults().fail("GET", "restaurant/orders/[^/]+", 503,
                               Json{{"detail", "Orders are restarting."}});
      });
      page.complete_payment();
      held.join();
      QVERIFY(page.pay_button->isEnabled());
      QVERIFY(!page.order_reference.isEmpty());
    } else {
      pick(u"Kheer"_s);
      step == u"create"_s ? page.send_to_kitchen() : page.add_more_items();
    }
    server_->faults().remove(lost);
    QCOMPARE(answers.seen, QStringList{unknown_outcome(u"Not confirmed"_s, order)});
  }

  // A request holds the window: the pressed button is painted with the busy word and disabled before
  // it starts, and reads as before after the answer.
  void pressed_button_shows_the_busy_word_before_the_request_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("busy");
    QTest::newRow("Send to Kitchen") << u"send"_s << u"Sending…"_s;
    QTest::newRow("Add Items to Existing Order") << u"add"_s << u"Sending…"_s;
    QTest::newRow("Open Bill / Complete Payment") << u"pay"_s << u"Completing sale…"_s;
  }
  void pressed_button_shows_the_busy_word_before_the_request() {
    QFETCH(QString, press);
    QFETCH(QString, busy);
    RestaurantPosPage &page = open_page();
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    if (press != u"send"_s) open_sent_order();
    QPushButton *pressed = press == u"send"_s  ? page.send_button
                           : press == u"add"_s ? page.add_items_button
                                               : page.pay_button;
    const QString idle = pressed->text();
    if (press == u"pay"_s) {
      choose_counter();
      page.receipt_none->setChecked(true);
      page.amount_received->setValue(370);
    } else {
      pick(u"Kheer"_s);
    }
    QPushButton *other = pressed == page.send_button ? page.add_items_button : page.send_button;
    QCoreApplication::processEvents();
    const auto state = [](const QPushButton *b) {
      return b->text() + (b->isEnabled() ? u" on"_s : u" off"_s);
    };
    PaintRecorder recorder(pressed, [&] { return state(pressed) + u" | "_s + state(other); });
    pressed->click();
    // The kitchen buttons go off together; the bill leaves them as they were.
    const QString other_while = press == u"pay"_s ? state(other) : other->text() + u" off"_s;
    QVERIFY2(recorder.painted.contains(busy + u" off | "_s + other_while),
             qPrintable(recorder.painted.join(u", "_s)));
    QCOMPARE(pressed->text(), idle);
    // After a bill the order has ended, so its button stays off.
    QCOMPARE(pressed->isEnabled(), press != u"pay"_s);
  }

  // The direct-print switch is read as the checkout reads it: missing is on, and 1, "true" and "yes"
  // are on. With a printer named that does not exist, an attempted print says so.
  void print_after_checkout_reads_the_switch_as_the_checkout_does_data() {
    QTest::addColumn<QByteArray>("value");  // JSON; empty: the key is not stored
    QTest::addColumn<bool>("printed");
    QTest::newRow("missing") << QByteArray() << true;
    QTest::newRow("null") << "null"_ba << true;
    QTest::newRow("true") << "true"_ba << true;
    QTest::newRow("1") << "1"_ba << true;
    QTest::newRow("\"yes\"") << R"("yes")"_ba << true;
    QTest::newRow("\"TRUE\"") << R"("TRUE")"_ba << true;
    QTest::newRow("false") << "false"_ba << false;
    QTest::newRow("\"no\"") << R"("no")"_ba << false;
    QTest::newRow("0") << "0"_ba << false;
  }
  void print_after_checkout_reads_the_switch_as_the_checkout_does() {
    QFETCH(QByteArray, value);
    QFETCH(bool, printed);
    Json stored = AppSettings::load();
    stored.erase("print_immediately_after_checkout");
    if (!value.isEmpty()) stored["print_immediately_after_checkout"] = Json::parse(value.toStdString());
    stored["default_receipt_printer"] = "No Such Printer 58";
    AppSettings::save(stored);
    RestaurantPosPage &page = open_page();
    open_sent_order();
    choose_counter();
    page.amount_received->setValue(370);
    ModalAnswers answers;
    answers.then_accept_box();
    page.complete_payment();
    QVERIFY(page.order_reference.isEmpty());
    QVERIFY(QFile::exists(page.last_receipt_path));
    QCOMPARE(answers.seen.size(), printed ? 1 : 0);
    if (printed)
      QVERIFY(answers.seen.front().startsWith(
          u"Receipt: Sale completed, but the receipt could not be produced: "_s));
  }

  // List entries that are not records are skipped like any unreadable row.
  void entries_that_are_not_records_are_skipped() {
    const Json table{{"code", "MH-01"}, {"name", "Table 1"}, {"reference", "t-1"}};
    server_->faults().fail("GET", "restaurant/tables", 200,
                           Json{{"items", Json::array({1, "MH-02", nullptr, table})}}, Faults::kAlways);
    server_->faults().fail(
        "GET", "restaurant/waiters", 200,
        Json{{"items", Json::array({Json::array(), Json{{"name", "Usman Ali"}, {"reference", "w-1"}}})}},
        Faults::kAlways);
    RestaurantPosPage &page = open_page(false);
    QTRY_COMPARE(page.table_combo->count(), 2);
    QCOMPARE(page.table_combo->itemText(1), u"MH-01 — Table 1"_s);
    QCOMPARE(page.waiter_combo->count(), 2);
    const Json naan{
        {"product_name", "Plain Naan"}, {"quantity", "2"}, {"unit_price", "60"}, {"sent_quantity", "2"}};
    server_->faults().fail("GET", "restaurant/orders/seen-order", 200,
                           Json{{"reference", "seen-order"},
                                {"order_number", "RO-0042"},
                                {"status", "KOT_SENT"},
                                {"items", Json::array({7, "x", naan})}},
                           Faults::kAlways);
    QVERIFY(page.resume_order(u"seen-order"_s));
    QCOMPARE(page.order_table->rowCount(), 1);
    QCOMPARE(cell(page.order_table, 0, 0), u"Plain Naan  • Sent"_s);
    QCOMPARE(page.total_label->text(), u"PKR 120.00"_s);
  }

  // Billing reads the order first; new picks must reach the kitchen before the bill.
  void unsent_lines_block_billing() {
    RestaurantPosPage &page = open_page();
    open_sent_order();
    choose_counter();
    pick(u"Kheer"_s);
    ModalAnswers answers;
    answers.then_accept_box();
    page.complete_payment();
    QCOMPARE(
        answers.seen,
        QStringList{u"Restaurant billing: Send the new items to the kitchen before completing payment."_s});
    QCOMPARE(count("POST", "restaurant/orders/.*/checkout"), std::size_t(0));
  }

  // After payment nothing of the customer stays; a receipt kept as a PDF is not spelled out on the
  // status line.
  void paid_order_clears_the_customer_and_keeps_the_status_line_short() {
    RestaurantPosPage &page = open_page();
    choose_type("DELIVERY");
    page.customer_name->setText(u"Hina Baig"_s);
    page.mobile->setText(u"0321-5556677"_s);
    page.address->setText(u"House 14, DHA"_s);
    page.delivery_charge->setValue(150);
    page.order_notes->setPlainText(u"Ring twice"_s);
    open_sent_order();
    choose_counter();
    choose_customer();
    page.amount_received->setValue(520);
    const QString number = order_number();
    page.complete_payment();
    QCOMPARE(page.status_label->text(), number + u" • Paid"_s);
    QVERIFY(QFile::exists(page.last_receipt_path));
    QVERIFY(QFile(page.last_receipt_path).size() > 0);
    QVERIFY(page.customer_name->text().isEmpty() && page.mobile->text().isEmpty() &&
            page.address->text().isEmpty());
    QVERIFY(page.order_notes->toPlainText().isEmpty());
    QCOMPARE(page.delivery_charge->value(), 0.0);
    QVERIFY(!page.delivery_charge->isReadOnly());
    QVERIFY(!page.customer_picker->selected_key());
    QVERIFY(page.terminal_picker->selected_key());
    QCOMPARE(page.total_label->text(), u"PKR 0.00"_s);
  }

  // A receipt that cannot be made is reported, and the order still ends.
  void receipt_failure_still_ends_the_order() {
    QTemporaryDir dir;
    const QString blocker = dir.filePath(u"not-a-folder"_s);
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    AppSettings::merge_save(Json{{"receipt_output_folder", blocker.toStdString()}});
    RestaurantPosPage &page = open_page();
    open_sent_order();
    choose_counter();
    page.amount_received->setValue(370);
    QSignalSpy completed(&page, &RestaurantPosPage::order_completed);
    ModalAnswers answers;
    answers.then_accept_box();
    page.complete_payment();
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen.front().startsWith(
        u"Receipt: Sale completed, but the receipt could not be produced: "_s));
    QCOMPARE(completed.size(), 1);
    QVERIFY(page.order_reference.isEmpty());
    QVERIFY(page.sent_lines.empty());
  }

  // The application style sheet gives every widget one font size; the title, total, change, send
  // button and card headings keep their own sizes and weights under it.
  void sizes_hold_under_the_application_style_sheet() {
    qApp->setStyleSheet(stylesheet(LIGHT_TOKENS));
    const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    RestaurantPosPage &page = open_page();
    page.show();
    QLabel *card_title = nullptr;
    for (QLabel *label : page.findChildren<QLabel *>())
      if (label->objectName() == u"restaurantCardTitle"_s) card_title = label;
    QVERIFY(card_title);
    const std::pair<QWidget *, std::pair<int, int>> expected[] = {{page.title_label, {20, 800}},
                                                                  {page.total_label, {23, 800}},
                                                                  {page.change_label, {15, 800}},
                                                                  {page.send_button, {13, 700}},
                                                                  {card_title, {13, 700}}};
    for (const auto &[widget, size] : expected) {
      widget->ensurePolished();
      QCOMPARE(widget->font().pointSize(), size.first);
      QCOMPARE(widget->font().weight(), size.second);
    }
    // A checked order type is drawn bold: its button is as wide as a bold label needs.
    choose_type("DELIVERY");
    QAbstractButton *delivery = page.order_types->checkedButton();
    QPushButton plain(delivery->text(), &page);
    plain.setObjectName(delivery->objectName());
    plain.ensurePolished();
    QFont bold = plain.font();
    bold.setWeight(QFont::Bold);
    const int extra = QFontMetrics(bold).horizontalAdvance(plain.text()) -
                      plain.fontMetrics().horizontalAdvance(plain.text());
    QVERIFY(extra > 0);
    QTRY_VERIFY(delivery->width() >= plain.sizeHint().width() + extra);
  }

  // A creation whose answer was lost is retried with its first body: until the server answers, the
  // type and context cannot change, and then the screen shows what the server stored. A refusal
  // stores nothing, so the corrected order goes as entered.
  void retried_creation_and_a_changed_context_data() {
    QTest::addColumn<bool>("refused");
    QTest::newRow("lost answer") << false;
    QTest::newRow("422 refusal") << true;
  }
  void retried_creation_and_a_changed_context() {
    QFETCH(bool, refused);
    RestaurantPosPage &page = open_page();
    page.show();
    const std::size_t orders_before = server_->store().get("restaurant/orders").size();
    pick(u"Plain Naan"_s);
    const int fault = refused
                          ? server_->faults().fail("POST", "restaurant/orders", 422,
                                                   Json{{"detail", "The kitchen is closed for new orders."}})
                          : server_->faults().drop_answer("POST", "restaurant/orders", Faults::kAlways);
    ModalAnswers answers;
    answers.then_accept_box();
    page.send_to_kitchen();
    server_->faults().remove(fault);
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen.front().startsWith(refused ? u"Kitchen: "_s : u"Not confirmed: "_s));
    QCOMPARE(page.retry_note->isVisibleTo(&page), !refused);

    choose_type("DELIVERY");
    QTest::keyClicks(page.customer_name, u"Hina Baig"_s);
    page.delivery_charge->setFocus();
    page.delivery_charge->selectAll();
    QTest::keyClicks(page.delivery_charge, u"200"_s);
    page.send_to_kitchen();
    QVERIFY(!page.order_reference.isEmpty());
    QVERIFY(!page.retry_note->isVisibleTo(&page));
    QCOMPARE(server_->store().get("restaurant/orders").size(), orders_before + 1);
    const Json stored = server_order(page.order_reference);
    const QString type = refused ? u"DELIVERY"_s : u"DINE_IN"_s;
    QCOMPARE(QString::fromStdString(stored["order_type"]), type);
    QCOMPARE(
        stored["customer_name"].is_string() ? QString::fromStdString(stored["customer_name"]) : QString(),
        refused ? u"Hina Baig"_s : QString());
    QCOMPARE(decimal_value(stored["delivery_charge"]), Decimal::parse(refused ? u"200"_s : u"0"_s));
    // The screen says what the server holds.
    QCOMPARE(page._order_type(), type);
    QCOMPARE(page.customer_name->text(), refused ? u"Hina Baig"_s : QString());
    QCOMPARE(page.delivery_charge->value(), refused ? 200.0 : 0.0);
  }

  // Added items whose answer was lost: the retry reads the order back and posts only what it lacks,
  // so each item is ordered (and cooked, and billed) once.
  void added_items_with_a_lost_answer_go_once() {
    RestaurantPosPage &page = open_page();
    open_sent_order();
    pick(u"Mint Raita"_s);
    const int lost = server_->faults().drop_answer("POST", "restaurant/orders/.*/items", Faults::kAlways);
    ModalAnswers answers;
    answers.then_accept_box();
    page.add_more_items();
    server_->faults().remove(lost);
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen.front().startsWith(u"Not confirmed: "_s));
    pick(u"Kheer"_s);  // picked after the lost answer: still to be posted
    page.add_more_items();
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(page.lines.empty());
    QVERIFY(page.status_label->text().startsWith(u"Additional KOT sent • "_s));
    QStringList names;
    const Json stored = server_order(page.order_reference);
    for (const Json &item : stored["items"]) names << QString::fromStdString(item["product_name"]);
    QCOMPARE(names,
             (QStringList{u"Plain Naan"_s, u"Plain Naan"_s, u"Sweet Lassi"_s, u"Mint Raita"_s, u"Kheer"_s}));
    QCOMPARE(server_->requests().matching("POST", "restaurant/orders/.*/items").size(), std::size_t(2));
  }
};

POS_TEST_WIDGETS_MAIN(TestRestaurantPosPage)
}  // namespace test_restaurant_pos_page
#include "test_restaurant_pos_page.moc"
