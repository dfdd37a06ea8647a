// Holding, resuming and completing sales against the substitute server with faults injected: every case
// ends with exactly one completed sale whose lines, payments and stock movements are the screen's.
#include "api/api_errors.h"
#include "api/api_request_error.h"
#include "modal_answers.h"
#include "pos_checkout_support.h"
#include "services/pos_totals.h"
#include "services/receipt_print_service.h"
#include "support/test_main.h"
#include "write_faults.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <set>

namespace test_pos_checkout_posting {

using namespace Qt::StringLiterals;

namespace {

const Json kTerminal{
    {"key", "rd586122a836de73dec223eb0"}, {"code", "T-01"}, {"display_value", "T-01 — Front Counter 1"}};
const Json kSession{
    {"key", "r0d70eb94ba964b54f6102d95"}, {"code", "SES-0001"}, {"display_value", "SES-0001"}};

class PostingCheckout : public ScriptedCheckout {
 public:
  using ScriptedCheckout::ScriptedCheckout;
  std::optional<Json> held;  // the sale "Resume Held Sale" picks
  std::deque<std::optional<int>> picks;
  std::optional<Json> variant;
  bool real_picker = false;  // the screen's own "Resume Held Sale" dialog instead of `held`

 protected:
  std::optional<Json> pick_held_sale() override {
    return real_picker ? ScriptedCheckout::pick_held_sale() : held;
  }
  std::optional<int> choose_from_list(const QString &, const QString &, const QStringList &) override {
    if (picks.empty()) return 0;
    auto p = picks.front();
    picks.pop_front();
    return p;
  }
  std::optional<Json> pick_variant(const QString &) override { return variant; }
};

QString text(const Json &v) {
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}
Decimal dec(const Json &v) { return PosCartService::decimal_value(v); }

}  // namespace

class TestPosCheckoutPosting : public QObject {
  Q_OBJECT
  std::unique_ptr<CheckoutBench> bench_;
  std::unique_ptr<PostingCheckout> pos_;
  std::set<std::string> seed_sales_;
  Json balances_before_;

  Json sales() { return bench_->server->store().get("sales"); }
  std::vector<Json> new_sales() {
    std::vector<Json> out;
    for (const Json &s : sales())
      if (!seed_sales_.count(s["reference"].get<std::string>())) out.push_back(s);
    return out;
  }
  std::vector<RecordedRequest> requests(const std::string &method, const std::string &route) {
    return bench_->server->requests().matching(method, route);
  }
  // What the product holds over its rows (a row per location, variant and batch).
  Decimal balance(const Json &balances, const std::string &code) {
    Decimal held;
    for (const Json &b : balances)
      if (b.value("product_code", "") == code && b.value("tenant_code", "") == "DEMO")
        held = held + dec(b["quantity"]);
    return held;
  }
  void scan(const QString &code) {
    pos_->product_search->setText(code);
    pos_->add_scanned_product();
  }
  // Pays the whole net payable in cash.
  void pay_all() {
    pos_->recalculate();
    const Decimal net = PosTotals::read_money(pos_->summary_labels[u"Net Payable"_s]->text());
    pos_->tendered->setValue(net.to_string().toDouble());
  }
  bool posted() {
    return test_support::wait_for([&] { return !pos_->_checkout_in_progress; }, 15000);
  }

  // The presses of one sale road under the row's fault (see the two tests that use it).
  void sale_road(bool hold) {
    QFETCH(int, fault);
    scan(u"8964000100011"_s);
    if (!hold) pay_all();
    const Json screen = pos_->payload();
    const int rule = write_faults::apply(bench_->server->faults(), "POST",
                                         hold ? "sales" : "sales/[^/]+/checkout", write_faults::Fault(fault));
    for (int press = 0; press < 3 && !pos_->_cart_lines.empty(); ++press) {
      hold ? pos_->hold_sale() : pos_->checkout();
      QVERIFY(posted());
      if (press == 0) bench_->server->faults().remove(rule);
    }
    QVERIFY2(pos_->_cart_lines.empty(), qPrintable(pos_->told.join(u" | "_s)));
    const std::vector<Json> made = new_sales();
    QCOMPARE(made.size(), size_t(1));
    QCOMPARE(made[0]["status"], Json(hold ? "HELD" : "POSTED"));
    QCOMPARE(made[0]["lines"].size(), screen["lines"].size());
    QCOMPARE(made[0]["lines"][0]["product_reference"], screen["lines"][0]["product_ref"]);
    if (hold) {
      QCOMPARE(pos_->told.back(),
               u"Hold Sale: Sale %1 was held on the server."_s.arg(text(made[0]["sale_no"])));
    } else {
      QCOMPARE(pos_->product_message->text(),
               u"Invoice %1 posted successfully."_s.arg(text(made[0]["invoice_no"])));
      QCOMPARE(made[0]["payments"], screen["payments"]);
    }
    // Every word before the end said the sale was not done, never that it was.
    for (const QString &word : pos_->told.mid(0, pos_->told.size() - (hold ? 1 : 0)))
      QVERIFY2(!word.contains(u"posted successfully"_s) && !word.contains(u"was held"_s), qPrintable(word));
  }

  // Exactly one new completed sale, holding the screen's lines and payments, and the stock it sold
  // taken out once.
  void check_one_sale(const Json &screen, const QString &net) {
    int completed = 0;
    Json sale;
    for (const Json &s : new_sales())
      if (s["status"] == "POSTED") {
        ++completed;
        sale = s;
      }
    QCOMPARE(completed, 1);
    QCOMPARE(text(sale["net_amount"]), net);
    QCOMPARE(sale["lines"].size(), screen["lines"].size());
    std::map<std::string, Decimal> sold;
    for (size_t i = 0; i < screen["lines"].size(); ++i) {
      const Json &want = screen["lines"][i];
      const Json &got = sale["lines"][i];
      QCOMPARE(got["product_reference"], want["product_ref"]);
      QCOMPARE(dec(got["quantity"]), dec(want["quantity"]));
      QCOMPARE(dec(got["unit_price"]), dec(want["unit_price"]));
      QCOMPARE(dec(got["discount_amount"]), dec(want["discount_amount"]));
      QCOMPARE(got["batch_number"], want["batch_number"]);
      QCOMPARE(got["serial_numbers"], want["serial_numbers"]);
      const std::string code = text(got["product"]).section(u" — "_s, 0, 0).toStdString();
      sold[code] = sold[code] + dec(got["quantity"]);
    }
    QCOMPARE(sale["payments"], screen["payments"]);
    const Json after = bench_->server->store().get("inventory/stock/balances");
    for (const auto &[code, quantity] : sold)
      if (balance(balances_before_, code) != Decimal())
        QCOMPARE(balance(after, code), balance(balances_before_, code) - quantity);
  }

 private Q_SLOTS:
  void init() {
    bench_ = std::make_unique<CheckoutBench>();
    seed_sales_.clear();
    for (const Json &s : sales()) seed_sales_.insert(s["reference"].get<std::string>());
    balances_before_ = bench_->server->store().get("inventory/stock/balances");
    pos_ = std::make_unique<PostingCheckout>(bench_->service.get(), bench_->lov.get());
    pos_->terminal->set_selection(kTerminal);
    pos_->session->set_selection(kSession);
    pos_->receipt_none->setChecked(true);  // the receipt step has tests of its own
    pos_->resize(1366, 768);
    pos_->show();
    QVERIFY(test_support::wait_for(
        [&] { return pos_->payment_method->count() > 1 && pos_->product_refresh->isEnabled(); }, 10000));
  }
  void cleanup() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    pos_.reset();
    bench_.reset();
  }

  // A line of 3.00 in two batches with three serials and a discount of 30.00.
  void payload_splits_a_line_by_its_allocations() {
    pos_->_cart_lines = {
        Json{{"product_reference", "P-1"},
             {"variant_reference", nullptr},
             {"unit_reference", "U-1"},
             {"display_value", "Phone"},
             {"barcode", ""},
             {"quantity", "3"},
             {"unit_price", "100"},
             {"discount_type", "FIXED"},
             {"discount_amount", "30.00"},
             {"tax_mode", "EXCLUSIVE"},
             {"tax_code", nullptr},
             {"tax_rate", "0"},
             {"batch_number", nullptr},
             {"batch_allocations",
              {{{"batch_number", "B1"}, {"quantity", "2"}}, {{"batch_number", "B2"}, {"quantity", "1"}}}},
             {"serial_numbers", {"S1", "S2", "S3"}},
             {"track_serial", true},
             {"track_batch", true},
             {"track_stock", true}},
        Json{{"product_reference", "P-2"},
             {"unit_reference", "U-1"},
             {"display_value", "Wrap"},
             {"quantity", "1"},
             {"unit_price", "150"},
             {"discount_amount", "0"},
             {"tax_rate", "0"}}};
    pos_->_render_cart();
    const Json body = pos_->payload();
    QCOMPARE(body["lines"].size(), size_t(3));
    const Json &first = body["lines"][0];
    const Json &second = body["lines"][1];
    QCOMPARE(first["quantity"], Json("2.00"));  // in the form of the whole lines' quantities
    QCOMPARE(first["serial_numbers"], Json({"S1", "S2"}));
    QCOMPARE(first["batch_number"], Json("B1"));
    QCOMPARE(first["discount_amount"], Json("20.00"));
    QCOMPARE(second["quantity"], Json("1.00"));
    QCOMPARE(second["serial_numbers"], Json({"S3"}));
    QCOMPARE(second["discount_amount"], Json("10.00"));
    const Json &plain = body["lines"][2];
    QCOMPARE(plain["quantity"], Json("1.00"));
    QVERIFY(plain["batch_number"].is_null());
    QCOMPARE(plain["serial_numbers"], Json::array());
    QCOMPARE(plain["unit_price"], Json("150.00"));
    QVERIFY(!body.contains("idempotency_key"));
    QCOMPARE(body["terminal_ref"], kTerminal["key"]);
    QCOMPARE(body["session_ref"], kSession["key"]);
  }

  // Each allocation's share of the discount is in cents and the last takes what is left: the shares a
  // server keeping cents stores add up to the line's discount.
  void discount_shares_add_up_data() {
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QStringList>("allocations");
    QTest::addColumn<QStringList>("shares");
    QTest::newRow("three of one") << u"10.00"_s << QStringList{u"1"_s, u"1"_s, u"1"_s}
                                  << QStringList{u"3.33"_s, u"3.33"_s, u"3.34"_s};
    QTest::newRow("a cent in two") << u"0.01"_s << QStringList{u"1"_s, u"1"_s}
                                   << QStringList{u"0.01"_s, u"0.00"_s};
    QTest::newRow("uneven quantities") << u"7.00"_s << QStringList{u"1.5"_s, u"2.25"_s, u"0.25"_s}
                                       << QStringList{u"2.63"_s, u"3.94"_s, u"0.43"_s};
    QTest::newRow("one batch") << u"5.55"_s << QStringList{u"4"_s} << QStringList{u"5.55"_s};
  }
  void discount_shares_add_up() {
    QFETCH(QString, discount);
    QFETCH(QStringList, allocations);
    QFETCH(QStringList, shares);
    Json batches = Json::array();
    Decimal quantity;
    for (int i = 0; i < allocations.size(); ++i) {
      batches.push_back(
          Json{{"batch_number", "B" + std::to_string(i)}, {"quantity", allocations[i].toStdString()}});
      quantity = quantity + Decimal::parse(allocations[i]);
    }
    pos_->_cart_lines = {Json{{"product_reference", "P-1"},
                              {"unit_reference", "U-1"},
                              {"display_value", "Milk"},
                              {"quantity", quantity.to_std_string()},
                              {"unit_price", "100"},
                              {"discount_amount", discount.toStdString()},
                              {"tax_rate", "0"},
                              {"batch_allocations", batches},
                              {"track_batch", true},
                              {"track_stock", true}}};
    pos_->_render_cart();
    const Json body = pos_->payload();
    QStringList sent;
    for (const Json &line : body["lines"]) sent << text(line["discount_amount"]);
    QCOMPARE(sent, shares);
  }

  // The counter lists the restaurant menu too; a menu dish picked from the grid is sold like any product.
  void a_menu_product_picked_from_the_grid_completes() {
    pos_->product_search->setText(u"Mutton Karahi"_s);
    QVERIFY(test_support::wait_for(
        [&] { return !pos_->_search_debounce->isActive() && !pos_->_product_worker; }, 10000));
    QCOMPARE(pos_->product_grid->rowCount(), 1);
    pos_->add_selected_product();
    QCOMPARE(pos_->told, QStringList());
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
    pay_all();
    const Json screen = pos_->payload();
    const QString net = PosTotals::read_money(pos_->summary_labels[u"Net Payable"_s]->text()).to_string();
    pos_->checkout();
    QVERIFY(posted());
    QCOMPARE(pos_->told, QStringList());
    check_one_sale(screen, net);
  }

  void the_counter_context_comes_first() {
    scan(u"8964000100011"_s);
    pos_->session->clear();
    pos_->checkout();
    pos_->hold_sale();
    QCOMPARE(pos_->told, (QStringList{u"Checkout: Select a terminal and an open POS session."_s,
                                      u"Hold Sale: Select a terminal and an open POS session."_s}));
    QVERIFY(requests("POST", "sales").empty());
  }

  // The button and F10 together, and a third press while it runs: one completion.
  void a_double_press_completes_once() {
    scan(u"8964000100011"_s);
    scan(u"8964000100028"_s);
    scan(u"8964000100042"_s);
    pay_all();
    const Json screen = pos_->payload();
    const QString net = PosTotals::read_money(pos_->summary_labels[u"Net Payable"_s]->text()).to_string();
    bench_->server->faults().delay("POST", "sales", 300, 1);
    pos_->checkout_button->click();
    QCOMPARE(pos_->checkout_button->text(), u"Posting sale…"_s);
    QVERIFY(!pos_->checkout_button->isEnabled());
    QTest::keyClick(pos_.get(), Qt::Key_F10);
    pos_->checkout();
    // Edits, hold, resume, cancel and a new sale wait for the completion.
    pos_->remove_line();
    pos_->hold_sale();
    pos_->new_sale();
    QCOMPARE(pos_->_cart_lines.size(), size_t(3));
    QVERIFY(posted());
    QCOMPARE(requests("POST", "sales").size(), size_t(1));
    QCOMPARE(requests("POST", "sales/[^/]+/checkout").size(), size_t(1));
    check_one_sale(screen, net);
    QVERIFY(pos_->product_message->text().startsWith(u"Invoice DM-INV-"_s));
    QVERIFY(pos_->_cart_lines.empty());
    QCOMPARE(pos_->checkout_button->text(), u"Complete Sale (F10)"_s);
  }

  // The create was stored but its answer lost: the cashier is told the sale may be stored and that
  // pressing again is safe, and the retry sends the same key and gets the same sale.
  void a_lost_create_answer_is_retried_with_its_key() {
    scan(u"8964000100011"_s);
    pay_all();
    const Json screen = pos_->payload();
    const QString net = PosTotals::read_money(pos_->summary_labels[u"Net Payable"_s]->text()).to_string();
    // Every create of the first press loses its answer, the transport's own repeat included (it sends a
    // keyed create again when the kept-alive connection it went on dies).
    const int lost = bench_->server->faults().drop_answer("POST", "sales", Faults::kAlways);
    pos_->checkout();
    QVERIFY(posted());
    QCOMPARE(pos_->told,
             QStringList{u"Not confirmed: "_s + api_errors::repeat_safe_outcome_unknown_message()});
    QCOMPARE(pos_->product_message->text(), api_errors::repeat_safe_outcome_unknown_message());
    QVERIFY(!pos_->current_sale_reference);
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
    bench_->server->faults().remove(lost);
    pos_->checkout();
    QVERIFY(posted());
    const auto creates = requests("POST", "sales");
    QVERIFY(creates.size() >= 2);  // one per press at least
    for (const auto &create : creates)
      QCOMPARE(create.json()["idempotency_key"], creates[0].json()["idempotency_key"]);
    QCOMPARE(new_sales().size(), size_t(1));
    check_one_sale(screen, net);
  }

  // The create's answer was lost and the cashier then changed the cart: the next press goes with a fresh
  // key (the server refuses a key again for another body), and the draft the lost create stored is never
  // completed. An unchanged cart after the same loss keeps its key (the test above).
  void a_cart_changed_after_a_lost_create_takes_a_fresh_key() {
    scan(u"8964000100011"_s);
    pay_all();
    const int lost = bench_->server->faults().drop_answer("POST", "sales", Faults::kAlways);
    pos_->checkout();
    QVERIFY(posted());
    bench_->server->faults().remove(lost);
    QVERIFY(!pos_->current_sale_reference);
    scan(u"8964000100028"_s);
    pay_all();
    const Json screen = pos_->payload();
    const QString net = PosTotals::read_money(pos_->summary_labels[u"Net Payable"_s]->text()).to_string();
    pos_->checkout();
    QVERIFY(posted());
    QVERIFY2(pos_->_cart_lines.empty(), qPrintable(pos_->told.join(u" | "_s)));
    const auto creates = requests("POST", "sales");
    QVERIFY(creates.size() >= 2);
    QVERIFY(creates.back().json()["idempotency_key"] != creates.front().json()["idempotency_key"]);
    QCOMPARE(creates.back().json()["lines"].size(), size_t(2));
    check_one_sale(screen, net);
  }

  // The completion was committed but its answer lost, at once or after a long wait: the sale is read
  // back and finishes as completed. When it cannot be read back, the retry asks for the completion
  // alone and gets the completed sale.
  void a_lost_or_late_checkout_answer_is_read_back_data() {
    QTest::addColumn<bool>("slow");
    QTest::addColumn<bool>("unreadable");
    QTest::newRow("answer lost") << false << false;
    QTest::newRow("slow answer lost after commit") << true << false;
    QTest::newRow("answer lost, sale not readable") << false << true;
  }
  void a_lost_or_late_checkout_answer_is_read_back() {
    QFETCH(bool, slow);
    QFETCH(bool, unreadable);
    scan(u"8964000100011"_s);
    scan(u"8964000100042"_s);
    pay_all();
    const Json screen = pos_->payload();
    const QString net = PosTotals::read_money(pos_->summary_labels[u"Net Payable"_s]->text()).to_string();
    if (slow) bench_->server->faults().delay("POST", "sales/[^/]+/checkout", 600, 2);
    // Every completion of the first press loses its answer, the transport's own repeat included.
    const int lost = bench_->server->faults().drop_answer("POST", "sales/[^/]+/checkout", Faults::kAlways);
    if (unreadable) bench_->server->faults().fail("GET", "sales/[^/]+", 500, Json(), 2);
    pos_->checkout();
    QVERIFY(posted());
    bench_->server->faults().remove(lost);
    if (unreadable) {
      QCOMPARE(pos_->told.size(), 1);
      QVERIFY(pos_->current_sale_reference);
      QCOMPARE(pos_->_cart_lines.size(), size_t(2));
      pos_->checkout();
      QVERIFY(posted());
    }
    QCOMPARE(pos_->told.size(), unreadable ? 1 : 0);
    QVERIFY(pos_->_cart_lines.empty());
    QCOMPARE(pos_->product_message->text(),
             u"Invoice %1 posted successfully."_s.arg(text(new_sales().at(0)["invoice_no"])));
    QCOMPARE(requests("POST", "sales").size(), size_t(1));
    const auto completions = requests("POST", "sales/[^/]+/checkout");
    for (const auto &c : completions) QCOMPARE(c.path, completions[0].path);
    QVERIFY(requests("PATCH", "sales/[^/]+").empty());
    check_one_sale(screen, net);
  }

  // The completion went twice (the transport repeats it when the kept-alive connection it went on
  // dies) and a server that finds the sale already posted refuses the repeat with a conflict: the sale
  // is read back and finishes as completed. A conflict over a sale that is not posted stays a refusal.
  void a_conflict_over_a_posted_sale_finishes_it_data() {
    QTest::addColumn<bool>("posted_meanwhile");
    QTest::newRow("already posted") << true;
    QTest::newRow("not posted") << false;
  }
  void a_conflict_over_a_posted_sale_finishes_it() {
    QFETCH(bool, posted_meanwhile);
    scan(u"8964000100011"_s);
    pay_all();
    const Json screen = pos_->payload();
    const QString net = PosTotals::read_money(pos_->summary_labels[u"Net Payable"_s]->text()).to_string();
    const std::string refused = "This sale was already completed.";
    bench_->server->faults().delay("POST", "sales/[^/]+/checkout", 500, 1);
    bench_->server->faults().fail("POST", "sales/[^/]+/checkout", 409, Json{{"detail", refused}}, 1);
    pos_->checkout();
    if (posted_meanwhile) {
      // The first completion, committed while the refused one is held.
      QVERIFY(
          test_support::wait_for([&] { return !requests("POST", "sales/[^/]+/checkout").empty(); }, 10000));
      const std::string route = requests("POST", "sales/[^/]+/checkout").at(0).route;
      QCOMPARE(bench_->server->send("POST", route, Json::object(), *bench_->client->access_token()).status,
               200);
    }
    QVERIFY(posted());
    if (posted_meanwhile) {
      QVERIFY(pos_->told.isEmpty());
      QVERIFY(pos_->_cart_lines.empty());
      QCOMPARE(pos_->product_message->text(),
               u"Invoice %1 posted successfully."_s.arg(text(new_sales().at(0)["invoice_no"])));
      check_one_sale(screen, net);
    } else {
      QCOMPARE(pos_->told.size(), 1);
      QVERIFY(pos_->told[0].contains(QString::fromStdString(refused)));
      QCOMPARE(pos_->_cart_lines.size(), size_t(1));
      for (const Json &s : new_sales()) QVERIFY(s["status"] != "POSTED");
    }
  }

  // A checkout answered with something that is not a sale: the sale is read back, and finishes as
  // completed when the server holds it so; otherwise the cashier is told and the cart stays for the
  // retry. Never the crash box, never a library's text.
  void a_checkout_answer_that_is_not_a_sale_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<bool>("answered");  // false: the connection closes before the completion runs
    QTest::newRow("empty, completed") << QString() << true << true;
    QTest::newRow("a bare number, completed") << u"7"_s << true << true;
    QTest::newRow("cut off, completed") << u"{\"reference\": \"r1\", \"invoice_"_s << true << true;
    QTest::newRow("empty, not completed") << QString() << false << true;
    QTest::newRow("cut off, not completed") << u"{\"reference\": \"r1\", \"invoice_"_s << false << true;
    // A 2xx that is some other body (a gateway's word) is not the posted sale, whatever it says.
    QTest::newRow("another body, completed") << u"{\"detail\": \"accepted\"}"_s << true << true;
    QTest::newRow("another body, not completed") << u"{\"detail\": \"accepted\"}"_s << false << true;
    QTest::newRow("posted without a number, not completed") << u"{\"status\": \"POSTED\"}"_s << false << true;
    // No answer at all, and the sale reads back as a draft: known not completed, not "may have saved".
    QTest::newRow("no answer, reads back as a draft") << QString() << false << false;
  }
  void a_checkout_answer_that_is_not_a_sale() {
    QFETCH(QString, body);
    QFETCH(bool, completed);
    QFETCH(bool, answered);
    UnhandledErrors crashes;
    scan(u"8964000100011"_s);
    pay_all();
    if (completed) {
      // The server completes the sale, then its answer arrives empty or broken.
      const std::string answer = body.toStdString();
      auto once = std::make_shared<std::atomic<bool>>(false);
      bench_->server->sandbox().route(
          "POST", "sales/([^/]+)/checkout",
          [answer, once](Call &call) {
            if (once->exchange(true)) return call.error(409, "Only one answer here.");
            const std::string reference = call.captures.at(0);
            call.sandbox.store().write([&](Json &doc) {
              for (Json &sale : doc["sales"])
                if (sale.value("reference", "") == reference) {
                  sale["status"] = "POSTED";
                  sale["invoice_no"] = "INV-READ-BACK";
                }
            });
            call.reply_raw(200, answer, "application/json");
          },
          2000000);
    } else if (answered) {
      bench_->server->faults().fail_raw("POST", "sales/[^/]+/checkout", 200, body.toStdString(),
                                        "application/json");
    }
    // Every completion of the first press goes unanswered, the transport's own repeat included.
    const int unanswered =
        answered ? -1 : bench_->server->faults().drop("POST", "sales/[^/]+/checkout", Faults::kAlways);
    pos_->checkout();
    QVERIFY(posted());
    if (unanswered >= 0) bench_->server->faults().remove(unanswered);
    QCOMPARE(crashes.count, 0);
    QCOMPARE(requests("GET", "sales/[^/]+").size(), size_t(1));  // read back once
    if (completed) {
      QCOMPARE(pos_->told, QStringList());
      QCOMPARE(pos_->product_message->text(), u"Invoice INV-READ-BACK posted successfully."_s);
      QVERIFY(pos_->_cart_lines.empty());
      return;
    }
    QCOMPARE(pos_->told, QStringList{u"Checkout: The request could not be completed. Please try again."_s});
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
    pos_->checkout();
    QVERIFY(posted());
    QCOMPARE(pos_->told.size(), 1);
    QCOMPARE(requests("POST", "sales").size(), size_t(1));
    QCOMPARE(new_sales().size(), size_t(1));
    QCOMPARE(new_sales()[0]["status"], Json("POSTED"));
  }

  // The server refuses a line beyond stock: its message is shown, the cart and the tender stay.
  void a_refusal_beyond_stock_keeps_the_cart_and_tender_data() {
    QTest::addColumn<QString>("route");
    QTest::newRow("on create") << u"sales"_s;
    QTest::newRow("on completion") << u"sales/[^/]+/checkout"_s;
  }
  void a_refusal_beyond_stock_keeps_the_cart_and_tender() {
    QFETCH(QString, route);
    scan(u"8964000100011"_s);
    pos_->cart->setCurrentCell(0, 0);
    pos_->numbers = {Decimal(50)};
    pos_->edit_quantity();
    pay_all();
    const double tendered = pos_->tendered->value();
    bench_->server->faults().fail(
        "POST", route.toStdString(), 422,
        Json{{"detail", "Insufficient stock for PRD-TEA — Green Tea 250g: 42.00 available."}});
    pos_->checkout();
    QVERIFY(posted());
    QCOMPARE(pos_->told,
             QStringList{u"Checkout: Insufficient stock for PRD-TEA — Green Tea 250g: 42.00 available."_s});
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
    QCOMPARE(text(pos_->_cart_lines[0]["quantity"]), u"50.00"_s);
    QCOMPARE(pos_->tendered->value(), tendered);
    QCOMPARE(pos_->checkout_button->text(), u"Complete Sale (F10)"_s);
    QVERIFY(pos_->checkout_button->isEnabled());
  }

  // A create answered with something that is not the created sale: the code's own sentence, and the
  // retry with the same key completes one sale.
  void a_create_answer_that_is_not_a_sale_data() {
    QTest::addColumn<QString>("body");
    QTest::newRow("a bare number") << u"5"_s;
    QTest::newRow("a list") << u"[]"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("another body") << u"{\"detail\": \"accepted\"}"_s;
  }
  void a_create_answer_that_is_not_a_sale() {
    QFETCH(QString, body);
    UnhandledErrors crashes;
    scan(u"8964000100011"_s);
    pay_all();
    bench_->server->faults().fail_raw("POST", "sales", 201, body.toStdString(), "application/json");
    pos_->checkout();
    QVERIFY(posted());
    // The create went with the sale's key: not a failure to retry but one not confirmed, and the cart stays.
    QCOMPARE(pos_->told,
             QStringList{u"Not confirmed: The server did not return the created sale. The cart is kept: "
                         "Complete Sale asks again, and the sale is posted only once."_s});
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
    QCOMPARE(crashes.count, 0);
    pos_->checkout();
    QVERIFY(posted());
    QCOMPARE(pos_->told.size(), 1);
    const auto creates = requests("POST", "sales");
    QCOMPARE(creates.size(), size_t(2));
    QCOMPARE(creates[1].json()["idempotency_key"], creates[0].json()["idempotency_key"]);
    QCOMPARE(new_sales().size(), size_t(1));
  }

  // The resume picker offers the held sales, and only them: a posted sale cannot be resumed.
  void resume_picker_offers_held_sales_only() {
    pos_->real_picker = true;
    std::set<std::string> offered;
    QString title;
    ModalAnswers answers;
    answers.then([&](QWidget *w) {
      if (auto *picker = w->findChild<PopupLov *>()) {
        title = picker->title();
        const Json found =
            picker->service()->search(picker->lov_name(), QString(), 1, 100, picker->context());
        for (const Json &item : found.value("items", Json::array())) offered.insert(item.value("key", ""));
      }
      if (auto *dialog = qobject_cast<QDialog *>(w)) dialog->reject();
    });
    pos_->resume_sale();
    QCOMPARE(answers.pending(), 0);
    QCOMPARE(title, u"Held sale"_s);
    std::set<std::string> held;
    for (const Json &s : sales())
      if (s.value("tenant_code", "") == "DEMO" && s.value("status", "") == "HELD")
        held.insert(s.value("reference", ""));
    QVERIFY(!held.empty());
    QCOMPARE(offered, held);
    QVERIFY(pos_->_cart_lines.empty());
  }

  // Resumed, a line added and the tender changed: the stored sale is brought in line, then completed.
  void a_resumed_sale_completes_with_what_the_screen_shows() {
    scan(u"8964000100011"_s);
    pos_->cart->setCurrentCell(0, 0);
    pos_->numbers = {Decimal(10)};
    pos_->edit_discount();
    pos_->hold_sale();
    QCOMPARE(pos_->told.size(), 1);
    QVERIFY(pos_->told[0].startsWith(u"Hold Sale: Sale SAL-"_s));
    QVERIFY(pos_->_cart_lines.empty());
    const std::vector<Json> held = new_sales();
    QCOMPARE(held.size(), size_t(1));
    QCOMPARE(held[0]["status"], Json("HELD"));
    const QString held_net = text(held[0]["net_amount"]);

    pos_->held = Json{{"key", held[0]["reference"]}};
    pos_->resume_sale();
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
    // The held line's discount and tax come back: the total is the stored sale's.
    QCOMPARE(PosTotals::read_money(pos_->summary_labels[u"Net Payable"_s]->text()).to_string(), held_net);
    scan(u"8964000100028"_s);
    pos_->add_payment_button->click();
    qobject_cast<QDoubleSpinBox *>(pos_->split_payments->cellWidget(0, 1))->setValue(100);
    pay_all();
    pos_->tendered->setValue(pos_->tendered->value() - 100);
    const Json screen = pos_->payload();
    const QString net = PosTotals::read_money(pos_->summary_labels[u"Net Payable"_s]->text()).to_string();
    QCOMPARE(screen["payments"].size(), size_t(2));
    pos_->checkout();
    QVERIFY(posted());
    QCOMPARE(pos_->told.size(), 1);
    QCOMPARE(requests("POST", "sales").size(), size_t(1));  // the hold's create only
    QCOMPARE(requests("PATCH", "sales/[^/]+").size(), size_t(1));
    QCOMPARE(new_sales().size(), size_t(1));
    check_one_sale(screen, net);
  }

  // A key used again for another body is refused; a completed sale takes no change.
  void the_server_refuses_a_reused_key_and_a_changed_completed_sale() {
    scan(u"8964000100011"_s);
    pay_all();
    pos_->checkout();
    QVERIFY(posted());
    const Json sale = new_sales().at(0);
    Json body = requests("POST", "sales").at(0).json();
    body["lines"][0]["quantity"] = "5";
    try {
      bench_->service->create(u"sales"_s, body);
      QFAIL("a reused key was accepted");
    } catch (const ApiRequestError &error) {
      QCOMPARE(error.status_code(), std::optional<int>(409));
    }
    try {
      bench_->service->update(u"sales"_s, text(sale["reference"]), Json{{"payments", Json::array()}});
      QFAIL("a completed sale was changed");
    } catch (const ApiRequestError &error) {
      QCOMPARE(error.status_code(), std::optional<int>(409));
    }
    QCOMPARE(new_sales().size(), size_t(1));
  }

  void hold_resume_hold_keeps_one_held_sale() {
    scan(u"8964000100011"_s);
    pos_->hold_sale();
    const Json first = new_sales().at(0);
    pos_->held = Json{{"key", first["reference"]}};
    pos_->resume_sale();
    scan(u"8964000100028"_s);
    pos_->hold_sale();
    const std::vector<Json> after = new_sales();
    QCOMPARE(after.size(), size_t(1));
    QCOMPARE(after[0]["status"], Json("HELD"));
    QCOMPARE(after[0]["lines"].size(), size_t(2));
    QCOMPARE(pos_->told.size(), 2);
    QCOMPARE(pos_->told[1], pos_->told[0]);  // the same sale number
  }

  // F12 and Esc on a sale taken over from the held sales: the server never keeps it as a draft that
  // Resume does not offer. F12 asks and holds the cart again; Esc puts it back as it was held.
  void a_resumed_sale_is_never_dropped_data() {
    QTest::addColumn<bool>("f12");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("held_lines");
    QTest::addColumn<int>("cart_lines");
    QTest::newRow("F12, hold it again") << true << true << u"HELD"_s << 2 << 0;
    QTest::newRow("F12, keep selling it") << true << false << u"DRAFT"_s << 1 << 2;
    QTest::newRow("Esc, clear the cart") << false << true << u"HELD"_s << 1 << 0;
    QTest::newRow("Esc, keep selling it") << false << false << u"DRAFT"_s << 1 << 2;
  }
  void a_resumed_sale_is_never_dropped() {
    QFETCH(bool, f12);
    QFETCH(bool, yes);
    QFETCH(QString, status);
    QFETCH(int, held_lines);
    QFETCH(int, cart_lines);
    scan(u"8964000100011"_s);
    pos_->hold_sale();
    const Json first = new_sales().at(0);
    pos_->held = Json{{"key", first["reference"]}};
    pos_->resume_sale();
    scan(u"8964000100028"_s);
    pos_->told.clear();
    pos_->yes = yes;
    if (f12)
      pos_->start_new_sale();
    else
      pos_->cancel_sale();
    const QString number = text(first["sale_no"]);
    QCOMPARE(
        pos_->told.value(0),
        f12 ? u"New Sale: Sale %1 is not completed. Hold it and start a new sale?"_s.arg(number)
            : u"Cancel Sale: Clear the current unposted cart? Sale %1 goes back to the held sales."_s.arg(
                  number));
    const Json after = new_sales().at(0);
    QCOMPARE(text(after["status"]), status);
    QCOMPARE(int(after["lines"].size()), held_lines);
    QCOMPARE(int(pos_->_cart_lines.size()), cart_lines);
    QCOMPARE(new_sales().size(), size_t(1));
  }

  // A held sale whose lines the cart cannot take (a line without its unit) is not taken over: it stays
  // held, whole, and Resume offers it again.
  void a_resume_that_takes_over_nothing_leaves_the_sale_held() {
    scan(u"8964000100011"_s);
    pos_->hold_sale();
    const Json first = new_sales().at(0);
    const std::string reference = first["reference"].get<std::string>();
    QVERIFY(bench_->server->store().update("sales", "reference", reference, [](Json &sale) {
      for (Json &line : sale["lines"]) line["unit_reference"] = nullptr;
    }));
    pos_->told.clear();
    pos_->held = Json{{"key", reference}};
    pos_->resume_sale();
    QVERIFY(pos_->_cart_lines.empty());
    QVERIFY(!pos_->current_sale_reference);
    QCOMPARE(text(new_sales().at(0)["status"]), u"HELD"_s);
    QVERIFY2(pos_->told.last().startsWith(
                 u"Resume Sale: Sale %1 could not be taken over"_s.arg(text(first["sale_no"]))),
             qPrintable(pos_->told.join(u" | "_s)));
  }

  // Every way an answer goes wrong, on the completion of a sale and on the create of a hold: after the
  // cashier's presses (the first under the fault, then again while the screen asks for it) the server
  // holds exactly one new sale of the cart, posted or held, and the screen names that sale.
  void each_fault_on_a_checkout_ends_in_one_posted_sale_data() { write_faults::add_rows("sale checkout"); }
  void each_fault_on_a_checkout_ends_in_one_posted_sale() { sale_road(false); }
  void each_fault_on_a_hold_ends_in_one_held_sale_data() { write_faults::add_rows("hold"); }
  void each_fault_on_a_hold_ends_in_one_held_sale() { sale_road(true); }

  // A hold whose create answer was lost, held again: the create carries the sale's key, so the second
  // press finds the sale the first stored. One held sale, never a draft beside it.
  void a_hold_after_a_lost_answer_holds_one_sale_data() {
    QTest::addColumn<bool>("stored");
    QTest::newRow("dropped after the server stored it") << true;
    QTest::newRow("dropped before it reached the server") << false;
  }
  void a_hold_after_a_lost_answer_holds_one_sale() {
    QFETCH(bool, stored);
    scan(u"8964000100011"_s);
    const int lost = stored ? bench_->server->faults().drop_answer("POST", "sales", Faults::kAlways)
                            : bench_->server->faults().drop("POST", "sales", Faults::kAlways);
    pos_->hold_sale();
    // Sent and not answered: whether it was stored, the client cannot know.
    QCOMPARE(pos_->told,
             QStringList{u"Not confirmed: "_s + api_errors::repeat_safe_outcome_unknown_message()});
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
    bench_->server->faults().remove(lost);
    pos_->hold_sale();
    const std::vector<Json> after = new_sales();
    QCOMPARE(after.size(), size_t(1));
    QCOMPARE(after[0]["status"], Json("HELD"));
    QCOMPARE(pos_->told.size(), 2);
    QCOMPARE(pos_->told[1], u"Hold Sale: Sale %1 was held on the server."_s.arg(text(after[0]["sale_no"])));
    QVERIFY(pos_->_cart_lines.empty());
    const auto creates = requests("POST", "sales");
    for (const auto &create : creates)
      QCOMPARE(create.json()["idempotency_key"], creates[0].json()["idempotency_key"]);
  }

  void a_running_reallocation_holds_the_sale_back() {
    scan(u"8964000100042"_s);
    pos_->cart->setCurrentCell(0, 0);
    bench_->server->faults().delay("GET", "pos/tracking-options", 400, 1);
    pos_->numbers = {Decimal(11)};
    pos_->edit_quantity();
    pay_all();
    pos_->checkout();
    QCOMPARE(
        pos_->told,
        QStringList{
            u"Checkout: Batch and serial allocations are still being updated. Try again in a moment."_s});
    QVERIFY(requests("POST", "sales").empty());
    QVERIFY(test_support::wait_for([&] { return pos_->_tracking_running == 0; }, 10000));
    pay_all();
    const Json screen = pos_->payload();
    const QString net = PosTotals::read_money(pos_->summary_labels[u"Net Payable"_s]->text()).to_string();
    QCOMPARE(screen["lines"].size(), size_t(2));  // 10 from the first batch, 1 from the next
    pos_->checkout();
    QVERIFY(posted());
    check_one_sale(screen, net);
  }

  void a_new_sale_after_a_failure_forgets_the_key() {
    scan(u"8964000100011"_s);
    pay_all();
    bench_->server->faults().fail("POST", "sales", 503, Json(), 1);
    pos_->checkout();
    QVERIFY(posted());
    const QString key = *pos_->_checkout_key;
    pos_->new_sale();
    QVERIFY(!pos_->_checkout_key);
    scan(u"8964000100011"_s);
    pay_all();
    pos_->checkout();
    QVERIFY(posted());
    const auto creates = requests("POST", "sales");
    QCOMPARE(creates.size(), size_t(2));
    QVERIFY(QString::fromStdString(creates[1].json()["idempotency_key"].get<std::string>()) != key);
  }

  // The next sale starts with the stock the last one left; the status line keeps the posting's words.
  void the_grid_stock_follows_a_completed_sale() {
    const auto tea_row = [&] {
      for (int row = 0; row < pos_->product_grid->rowCount(); ++row)
        if (pos_->product_grid->item(row, 1)->text() == u"PRD-TEA"_s) return row;
      return -1;
    };
    const auto tea_stock = [&] {
      const int row = tea_row();
      return row < 0 ? QString() : pos_->product_grid->item(row, 4)->text().section(u'\n', 0, 0);
    };
    pos_->product_search->setText(u"Green Tea"_s);
    QVERIFY(test_support::wait_for([&] { return tea_row() >= 0 && !pos_->_product_worker; }, 10000));
    const QString before = tea_stock();
    pos_->product_grid->selectRow(tea_row());
    pos_->add_selected_product();
    pos_->add_selected_product();
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
    pay_all();
    pos_->checkout();
    QVERIFY(posted());
    QVERIFY(test_support::wait_for(
        [&] { return pos_->product_refresh->isEnabled() && !pos_->_product_worker; }, 10000));
    QCOMPARE(dec(Json(tea_stock().toStdString())), dec(Json(before.toStdString())) - Decimal(2));
    QVERIFY2(pos_->product_message->text().startsWith(u"Invoice "_s),
             qPrintable(pos_->product_message->text()));
  }

  // The answer and the next sale repaint what they change: the status line, the figures and the empty
  // cart, not a field that showed 0 before and after nor the grid's Refresh while the stock is read again.
  void a_completed_sale_repaints_only_what_it_changed() {
    struct Paints : QObject {
      explicit Paints(QWidget *w) { w->installEventFilter(this); }
      int count = 0;
      bool eventFilter(QObject *, QEvent *event) override {
        count += event->type() == QEvent::Paint;
        return false;
      }
    };
    scan(u"8964000100011"_s);
    pay_all();
    QCoreApplication::processEvents();
    const Paints credit(pos_->credit_amount), refresh(pos_->product_refresh), status(pos_->product_message),
        net(pos_->summary_labels[u"Net Payable"_s]), empty(pos_->cart_empty);
    bool refresh_disabled = false;
    pos_->checkout();
    QVERIFY(test_support::wait_for(
        [&] {
          refresh_disabled = refresh_disabled || !pos_->product_refresh->isEnabled();
          return !pos_->_checkout_in_progress && !pos_->_product_worker;
        },
        15000));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY2(pos_->product_message->text().startsWith(u"Invoice "_s),
             qPrintable(pos_->product_message->text()));
    QCOMPARE(pos_->cart_stack->currentWidget(), pos_->cart_empty);
    QVERIFY(status.count > 0 && net.count > 0 && empty.count > 0);
    QCOMPARE(credit.count, 0);
    QCOMPARE(refresh.count, 0);
    QVERIFY(!refresh_disabled);
  }

  // The whole road to the paisa: the cart's figures, the payload, the posted sale and its receipt agree,
  // with a line split over three batches, discounts, tax added and included, and quantities changed
  // after the first drawing.
  void the_whole_road_agrees_to_the_paisa_data() {
    QTest::addColumn<QString>("milk_discount");
    QTest::addColumn<QString>("tea_mode");
    QTest::addColumn<QString>("net");  // what the server posts
    // 3 x 220.50 at 17 % in three batches is taxed 37.49 each, 112.47 (the whole line would give 112.46).
    QTest::newRow("split milk, tea with tax added") << u"0"_s << u"EXCLUSIVE"_s << u"5163.23"_s;
    QTest::newRow("split milk with a discount, tea with tax included")
        << u"10"_s << u"INCLUSIVE"_s << u"4922.02"_s;
  }
  void the_whole_road_agrees_to_the_paisa() {
    QFETCH(QString, milk_discount);
    QFETCH(QString, tea_mode);
    QFETCH(QString, net);
    // Fresh Milk: one unit in each of its two oldest batches, the rest in a third.
    bench_->server->store().write([&](Json &doc) {
      for (const char *collection : {"stock-batches", "inventory/stock/balances"}) {
        Json &rows = doc[collection];
        Json third;
        for (Json &r : rows) {
          const Json batch = r.value("batch_number", Json());
          if (batch == "MILK-2601" || batch == "MILK-2602") {
            r[r.contains("available_quantity") ? "available_quantity" : "quantity"] = "1";
            if (batch == "MILK-2602") third = r;
          }
        }
        third["reference"] = std::string("r-milk-2603-") + collection;
        third["batch_number"] = "MILK-2603";
        third[third.contains("available_quantity") ? "available_quantity" : "quantity"] = "20";
        if (third.contains("expiry_date")) third["expiry_date"] = "2026-02-25";
        rows.push_back(third);
      }
      for (Json &p : doc["catalog/products"])
        if (p.value("code", "") == "PRD-TEA") p["tax_mode"] = tea_mode.toStdString();
    });
    balances_before_ = bench_->server->store().get("inventory/stock/balances");
    scan(u"8964000100042"_s);  // Fresh Milk 220.50, one unit from MILK-2601
    scan(u"8964000100035"_s);  // Cooking Oil 1250.50
    scan(u"8964000100011"_s);  // Green Tea 450.00
    QCOMPARE(pos_->_cart_lines.size(), size_t(3));
    const auto edit = [&](int row, void (PosCheckout::*what)(), const char *value) {
      pos_->cart->setCurrentCell(row, 0);
      pos_->numbers = {Decimal::parse(value)};
      (pos_.get()->*what)();
    };
    edit(0, &PosCheckout::edit_quantity, "3");
    QVERIFY(test_support::wait_for([&] { return pos_->_tracking_running == 0; }, 10000));
    QCOMPARE(pos_->_cart_lines[0]["batch_allocations"].size(), size_t(3));
    edit(0, &PosCheckout::edit_discount, milk_discount.toUtf8().constData());
    edit(1, &PosCheckout::edit_discount, "99.50");
    edit(1, &PosCheckout::edit_quantity, "2");
    edit(2, &PosCheckout::edit_quantity, "3");
    QVERIFY2(pos_->told.isEmpty(), qPrintable(pos_->told.join(u'\n')));
    pos_->tendered->setValue(6000);

    const auto figure = [&](const QString &name) {
      return PosTotals::read_money(pos_->summary_labels[name]->text()).to_string();
    };
    QStringList row_totals;
    for (int row = 0; row < pos_->cart->rowCount(); ++row)
      row_totals << PosTotals::read_money(pos_->cart->item(row, PosCheckout::ColTotal)->text()).to_string();
    const QString gross = figure(u"Gross"_s), discount = figure(u"Discount"_s), tax = figure(u"Tax"_s);
    const QString change = figure(u"Change"_s);
    QCOMPARE(figure(u"Net Payable"_s), net);
    QCOMPARE(change, (Decimal(6000) - Decimal::parse(net)).to_string());
    const Json screen = pos_->payload();
    QCOMPARE(screen["lines"].size(), size_t(5));  // the milk in three sale lines
    for (const Json &line : screen["lines"]) QCOMPARE(line["tax_rate"], Json("17"));

    pos_->checkout();
    QVERIFY(posted());
    QVERIFY2(pos_->told.isEmpty(), qPrintable(pos_->told.join(u'\n')));
    check_one_sale(screen, net);
    const Json sale = *pos_->_last_posted_sale;
    QCOMPARE(text(sale["gross_amount"]), gross);
    QCOMPARE(text(sale["discount_amount"]), discount);
    QCOMPARE(text(sale["tax_amount"]), tax);
    QCOMPARE(text(sale["paid_amount"]), net);
    QCOMPARE(text(sale["change_amount"]), change);
    // Each cart row totals what its sale lines post.
    QStringList posted_totals;
    size_t at = 0;
    for (int row = 0; row < row_totals.size(); ++row) {
      const size_t parts = row == 0 ? 3 : 1;
      Decimal sum;
      for (size_t i = 0; i < parts; ++i) sum += dec(sale["lines"][at + i]["line_total"]);
      at += parts;
      posted_totals << sum.to_string();
    }
    QCOMPARE(posted_totals, row_totals);

    // The receipt reads the same figures, every quantity in one form.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"receipt.pdf"_s);
    const Json settings{{"receipt_format", "80MM"}};
    ReceiptPrintService::render(path, pos_->_receipt_sale(sale, settings), settings);
    QPdfDocument pdf;
    QCOMPARE(pdf.load(path), QPdfDocument::Error::None);
    const QString receipt = pdf.getAllText(0).text().simplified();
    for (const QString &want : {u"Subtotal: "_s + gross, u"Discount: "_s + discount, u"Tax: "_s + tax,
                                u"Net Amount: "_s + net, u"Paid: "_s + net, u"Change: "_s + change})
      QVERIFY2(receipt.contains(want), qPrintable(want + u" in "_s + receipt));
    const QRegularExpression quantity(u"Qty (\\S+) x"_s);
    QStringList quantities;
    for (auto it = quantity.globalMatch(receipt); it.hasNext();) quantities << it.next().captured(1);
    QCOMPARE(quantities, (QStringList{u"1.00"_s, u"1.00"_s, u"1.00"_s, u"2.00"_s, u"3.00"_s}));
  }

  // Random carts (variants, batches, serials, discounts, split tenders) posted and read back: the
  // server's totals equal the screen's to the cent.
  void random_carts_post_to_the_cent() {
    // Six carts sell more than the few units some of these products hold.
    bench_->server->store().write([](Json &doc) {
      for (Json &b : doc["inventory/stock/balances"])
        b["quantity"] = (dec(b["quantity"]) + Decimal(1000)).to_string().toStdString();
      for (Json &b : doc["stock-batches"])
        b["available_quantity"] = (dec(b["available_quantity"]) + Decimal(1000)).to_string().toStdString();
    });
    QRandomGenerator rng(20260116);
    const QStringList codes{u"8964000100011"_s, u"8964000100028"_s, u"8964000100035"_s,
                            u"8964000100042"_s, u"8964000100059"_s, u"8964000100066"_s,
                            u"8964000100080"_s, u"8964000100097"_s, u"8964000100103"_s};
    pos_->variant = Json{{"key", "r75f2afdbc6bc5ae995d91020"}};
    for (int round = 0; round < 6; ++round) {
      const int items = 1 + int(rng.bounded(4));
      for (int i = 0; i < items; ++i) {
        pos_->picks = {int(rng.bounded(2))};
        scan(codes[int(rng.bounded(codes.size()))]);
      }
      QVERIFY2(!pos_->_cart_lines.empty(), qPrintable(pos_->told.join(u'\n')));
      for (int row = 0; row < int(pos_->_cart_lines.size()); ++row) {
        pos_->cart->setCurrentCell(row, 0);
        if (pos_->_cart_lines[size_t(row)].value("track_stock", false) == false ||
            (pos_->_cart_lines[size_t(row)].value("track_batch", false) == false &&
             pos_->_cart_lines[size_t(row)].value("track_serial", false) == false)) {
          pos_->numbers = {Decimal(1 + int(rng.bounded(3)))};
          pos_->edit_quantity();
        }
        if (rng.bounded(2)) {
          pos_->numbers = {Decimal::parse(QString::number(rng.bounded(50)) + u".3"_s)};
          pos_->edit_discount();
        }
      }
      QVERIFY(test_support::wait_for([&] { return pos_->_tracking_running == 0; }, 10000));
      pay_all();
      if (rng.bounded(2)) {
        pos_->add_payment_button->click();
        qobject_cast<QComboBox *>(pos_->split_payments->cellWidget(0, 0))->setCurrentIndex(1);
        qobject_cast<QDoubleSpinBox *>(pos_->split_payments->cellWidget(0, 1))->setValue(25.5);
        pos_->tendered->setValue(pos_->tendered->value() - 25.5);
      }
      const Json screen = pos_->payload();
      const auto figure = [&](const QString &name) {
        return PosTotals::read_money(pos_->summary_labels[name]->text()).to_string();
      };
      const QString net = figure(u"Net Payable"_s), gross = figure(u"Gross"_s), tax = figure(u"Tax"_s),
                    discount = figure(u"Discount"_s);
      const size_t before = new_sales().size();
      pos_->checkout();
      QVERIFY(posted());
      QVERIFY2(pos_->told.isEmpty(), qPrintable(pos_->told.join(u'\n')));
      const std::vector<Json> all = new_sales();
      QCOMPARE(all.size(), before + 1);
      const Json sale = bench_->service->detail(u"sales"_s, text(all.back()["reference"]));
      QCOMPARE(text(sale["status"]), u"POSTED"_s);
      QCOMPARE(text(sale["net_amount"]), net);
      QCOMPARE(text(sale["gross_amount"]), gross);
      QCOMPARE(text(sale["tax_amount"]), tax);
      QCOMPARE(text(sale["discount_amount"]), discount);
      QCOMPARE(sale["payments"], screen["payments"]);
    }
  }
};

POS_TEST_WIDGETS_MAIN(TestPosCheckoutPosting)
}  // namespace test_pos_checkout_posting
#include "test_pos_checkout_posting.moc"
