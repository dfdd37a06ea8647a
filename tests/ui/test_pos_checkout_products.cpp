// Products at the counter against the substitute server: the grid with prices and stock, the search
// debounce, scanning, variants, batches and serial numbers, and the background re-allocation.
#include "pos_checkout_support.h"
#include "support/test_main.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace test_pos_checkout_products {

using namespace Qt::StringLiterals;

namespace {

const Json kSession{
    {"key", "r0d70eb94ba964b54f6102d95"}, {"code", "SES-0001"}, {"display_value", "SES-0001"}};
const Json kTerminal{
    {"key", "rd586122a836de73dec223eb0"}, {"code", "T-01"}, {"display_value", "T-01 — Front Counter 1"}};

// Answers the cashier's choices from scripts.
class CounterCheckout : public ScriptedCheckout {
 public:
  using ScriptedCheckout::ScriptedCheckout;
  std::deque<std::optional<int>> picks;             // list choices
  std::deque<std::optional<QStringList>> captures;  // serial captures
  std::optional<Json> variant;
  QStringList offered;  // "title: entries" of each list offered
  QList<int> capture_counts;
  int variant_asks = 0;

 protected:
  std::optional<int> choose_from_list(const QString &title, const QString &,
                                      const QStringList &entries) override {
    offered << title + u": "_s + entries.join(u", "_s);
    if (picks.empty()) return std::nullopt;
    auto p = picks.front();
    picks.pop_front();
    return p;
  }
  std::optional<QStringList> capture_serials(int count, const QStringList &) override {
    capture_counts << count;
    if (captures.empty()) return std::nullopt;
    auto c = captures.front();
    captures.pop_front();
    return c;
  }
  std::optional<Json> pick_variant(const QString &) override {
    ++variant_asks;
    return variant;
  }
};

QString text(const Json &v) {
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

}  // namespace

class TestPosCheckoutProducts : public QObject {
  Q_OBJECT
  std::unique_ptr<CheckoutBench> bench_;
  std::unique_ptr<CounterCheckout> pos_;

  int requests(const std::string &method, const std::string &path) {
    int n = 0;
    for (const auto &r : bench_->server->requests().all())
      if (r.method == method && r.path == "/api/v1/" + path) ++n;
    return n;
  }
  bool loaded() {
    return test_support::wait_for(
        [&] { return !pos_->_product_worker && pos_->product_refresh->isEnabled(); }, 10000);
  }
  bool settled() {
    const bool ok = test_support::wait_for([&] { return pos_->_tracking_running == 0; }, 10000);
    QCoreApplication::processEvents();
    return ok;
  }
  // Shows the products whose texts hold `text`, as the cashier's typing does.
  bool show_products(const QString &text) {
    pos_->product_search->setText(text);
    return searched();
  }
  // The search pause has ended (a busy machine can fire it late) and the load it started has shown.
  bool searched() {
    return test_support::wait_for([&] { return !pos_->_search_debounce->isActive(); }, 10000) && loaded();
  }
  int row_of(const QString &code) {
    for (int r = 0; r < pos_->product_grid->rowCount(); ++r)
      if (pos_->product_grid->item(r, 1)->text() == code) return r;
    return -1;
  }
  // A scanner types over what the field holds (its text stays selected after every add).
  void scan(const QString &code) {
    pos_->product_search->selectAll();
    QTest::keyClicks(pos_->product_search, code, Qt::NoModifier, 8);
    QTest::keyClick(pos_->product_search, Qt::Key_Return);
  }
  QStringList cart_products() {
    QStringList out;
    for (const CartLine &l : pos_->_cart_lines)
      out << text(l["display_value"]) + u" x"_s + text(l["quantity"]);
    return out;
  }
  QStringList serials_of(int row) {
    QStringList out;
    for (const Json &s : pos_->_cart_lines[size_t(row)]["serial_numbers"]) out << text(s);
    return out;
  }
  QStringList allocations_of(int row) {
    QStringList out;
    for (const Json &a : pos_->_cart_lines[size_t(row)]["batch_allocations"])
      out << text(a["batch_number"]) + u'=' + Decimal::from_json(a["quantity"]).to_string();
    return out;
  }

 private Q_SLOTS:
  void init() {
    bench_ = std::make_unique<CheckoutBench>();
    pos_ = std::make_unique<CounterCheckout>(bench_->service.get(), bench_->lov.get());
    pos_->terminal->set_selection(kTerminal);
    pos_->session->set_selection(kSession);
    pos_->resize(1366, 768);
    pos_->show();
    QCoreApplication::processEvents();
    QVERIFY(loaded());
  }
  void cleanup() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    pos_.reset();
    bench_.reset();
  }

  // The counter's cashier holds the selling codes, not the catalog's: products, the category filter
  // and stock still load.
  void cashier_loads_products_and_categories() {
    cleanup();
    bench_ = std::make_unique<CheckoutBench>(demo::cashier);
    pos_ = std::make_unique<CounterCheckout>(bench_->service.get(), bench_->lov.get());
    pos_->terminal->set_selection(kTerminal);
    pos_->session->set_selection(kSession);
    pos_->show();
    QVERIFY(loaded());
    QVERIFY(pos_->product_grid->rowCount() > 0);
    QVERIFY(pos_->categories->count() > 1);
    QVERIFY2(!pos_->product_message->text().startsWith(u"Unable"_s),
             qPrintable(pos_->product_message->text()));
  }

  void grid_shows_prices_and_terminal_stock() {
    QVERIFY(pos_->categories->count() > 1);
    QCOMPARE(pos_->categories->itemText(0), u"All Categories"_s);
    QVERIFY(pos_->categories->findText(u"ELEC — Electronics"_s) > 0);
    QVERIFY(show_products(u"PRD-"_s));
    const int rice = row_of(u"PRD-RICE"_s), oil = row_of(u"PRD-OIL"_s), wrap = row_of(u"PRD-WRAP"_s),
              sugar = row_of(u"PRD-SUGAR"_s);
    QVERIFY(rice >= 0 && oil >= 0 && wrap >= 0 && sugar >= 0);
    QCOMPARE(row_of(u"PRD-OLD"_s), -1);  // inactive
    QCOMPARE(pos_->product_grid->item(rice, 3)->text(), u"PKR\n1,250"_s);
    QCOMPARE(pos_->product_grid->item(oil, 3)->text(), u"PKR\n1,250.50"_s);
    QCOMPARE(pos_->product_grid->item(oil, 4)->text(), u"18.50\nLTR"_s);  // balances summed after rounding
    QCOMPARE(pos_->product_grid->item(rice, 4)->text(), u"LOW\n3.00 PCS"_s);
    QCOMPARE(pos_->product_grid->item(wrap, 4)->text(), u"Not tracked"_s);
    QCOMPARE(pos_->product_grid->item(sugar, 4)->text(),
             u"Out of Stock"_s);  // tracked, none at this terminal
    QCOMPARE(
        pos_->product_grid->item(rice, 0)->toolTip(),
        u"Basmati Rice 5kg\nSKU: PRD-RICE\nBarcode: 8964000100028\nPrice: PKR 1,250.00\nStock: LOW 3.00 PCS"_s);
    QCOMPARE(pos_->product_message->text(), u"Selected product: Green Tea 250g"_s);
    // The balance list went through the terminal's company, branch and location.
    const auto balances = bench_->server->requests().matching("GET", "inventory/stock/balances");
    QVERIFY(!balances.empty());
    QVERIFY(QString::fromStdString(balances.back().query).contains(u"location_code=MAIN-STORE"_s));
  }

  // A user who may sell but not read the categories still gets the products, with "All Categories" only.
  void products_load_without_the_category_permission() {
    bench_->server->faults().fail("GET", "catalog/categories", 403,
                                  Json{{"detail", "You do not have permission to perform this action."}});
    CounterCheckout other(bench_->service.get(), bench_->lov.get());
    other.terminal->set_selection(kTerminal);
    QVERIFY(test_support::wait_for(
        [&] { return !other._product_worker && other.product_grid->rowCount() > 0; }, 10000));
    QCOMPARE(other.categories->count(), 1);
    QVERIFY(other._categories_loaded);
    QVERIFY(other.product_message->text().endsWith(u"sellable product(s)"_s) ||
            other.product_message->text().startsWith(u"Selected product: "_s));
  }

  // Balances that failed say nothing about a product missing from them: a tracked product's stock is
  // unknown, not "Not tracked" and not out of stock.
  void missing_balances_leave_stock_unknown() {
    bench_->server->faults().fail("GET", "inventory/stock/balances", 500, Json(), Faults::kAlways);
    QVERIFY(show_products(u"PRD-"_s));
    QCOMPARE(pos_->product_grid->item(row_of(u"PRD-SUGAR"_s), 4)->text(), u"—"_s);
    QCOMPARE(pos_->product_grid->item(row_of(u"PRD-WRAP"_s), 4)->text(), u"Not tracked"_s);
    QVERIFY(pos_->product_grid->rowCount() > 5);
  }

  // "Not tracked" is for untracked products only. A barcode search finds no balance row (those name
  // code and name only), so the product's balances by its code give its stock; without a terminal
  // (or one without a stock location) the balances of every location count.
  void stock_cells_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("with_terminal");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("stock");
    QTest::newRow("barcode, held at the terminal")
        << u"8964000100011"_s << true << u"PRD-TEA"_s << u"42.00\nPCS"_s;
    QTest::newRow("barcode, none at the terminal")
        << u"8964000100103"_s << true << u"PRD-SUGAR"_s << u"Out of Stock"_s;
    QTest::newRow("barcode, no terminal") << u"8964000100011"_s << false << u"PRD-TEA"_s << u"42.00\nPCS"_s;
    QTest::newRow("barcode, untracked") << u"8964000100097"_s << true << u"PRD-WRAP"_s << u"Not tracked"_s;
    QTest::newRow("no terminal, held") << u"PRD-"_s << false << u"PRD-TEA"_s << u"42.00\nPCS"_s;
    QTest::newRow("no terminal, none held") << u"PRD-"_s << false << u"PRD-SUGAR"_s << u"Out of Stock"_s;
  }
  void stock_cells() {
    QFETCH(QString, search);
    QFETCH(bool, with_terminal);
    QFETCH(QString, code);
    if (!with_terminal) pos_->terminal->clear();
    QVERIFY(show_products(search));
    const int row = row_of(code);
    QVERIFY(row >= 0);
    QTEST(pos_->product_grid->item(row, 4)->text(), "stock");
  }

  // Answers that are not a page fail the load with the usual message; nothing reaches the crash box.
  void a_search_answer_that_is_not_a_page_fails_the_load_data() {
    QTest::addColumn<QString>("body");
    QTest::newRow("empty") << QString();
    QTest::newRow("a bare number") << u"42"_s;
    QTest::newRow("items not a list") << uR"({"items": 3, "total_pages": "two"})"_s;
  }
  void a_search_answer_that_is_not_a_page_fails_the_load() {
    QFETCH(QString, body);
    UnhandledErrors crashes;
    bench_->server->faults().fail_raw("GET", "catalog/products", 200, body.toStdString(), "application/json");
    QVERIFY(show_products(u"PRD-"_s));
    QCOMPARE(pos_->product_message->text(),
             u"Unable to load products. The request could not be completed. Please try again."_s);
    QCOMPARE(pos_->product_grid->rowCount(), 0);
    QCOMPARE(crashes.count, 0);
    pos_->load_products();  // the next answer is a page again
    QVERIFY(loaded());
    QVERIFY(pos_->product_grid->rowCount() > 5);
  }

  // A scanned product is refused out of stock as a picked one is, by its balances at the terminal.
  void a_scan_knows_the_stock_at_the_terminal() {
    scan(u"8964000100011"_s);
    QCOMPARE(pos_->told, QStringList());
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
    pos_->new_sale();
    Json balances = bench_->server->store().get("inventory/stock/balances");
    for (Json &b : balances)
      if (b.value("product_code", "") == "PRD-TEA") b["quantity"] = "0";
    bench_->server->store().set("inventory/stock/balances", balances);
    QVERIFY(show_products(u"no such product"_s));  // no grid row to fall back to
    scan(u"8964000100011"_s);
    QCOMPARE(
        pos_->told,
        QStringList{
            u"Product: Unable to add product: This product is out of stock and negative stock is not allowed."_s});
    QVERIFY(pos_->_cart_lines.empty());
  }

  void typing_sends_one_search_after_the_pause() {
    bench_->server->clear_requests();
    QTest::keyClicks(pos_->product_search, u"basmati rice"_s, Qt::NoModifier, 40);
    QVERIFY(searched());
    QCOMPARE(requests("GET", "catalog/products"), 1);
    QCOMPARE(pos_->product_grid->rowCount(), 1);
    QCOMPARE(pos_->product_page_label->text(), u"Page 1 of 1"_s);
    QCOMPARE(pos_->product_message->text(), u"Selected product: Basmati Rice 5kg"_s);
  }

  // A code no product text holds, yet the barcode look-up knows: that one product, page 1 of 1.
  void a_search_falls_back_to_the_barcode_lookup() {
    bench_->server->faults().fail(
        "GET", "catalog/products", 200,
        Json{{"items", Json::array()}, {"page", 1}, {"total_pages", 1}, {"total_records", 0}}, 1);
    QVERIFY(show_products(u"8964000100035"_s));
    QCOMPARE(pos_->product_grid->rowCount(), 1);
    QCOMPARE(pos_->product_grid->item(0, 1)->text(), u"PRD-OIL"_s);
    QCOMPARE(pos_->product_page_label->text(), u"Page 1 of 1"_s);
  }

  // A search typed while a slow load runs is not started then; the grid must not keep showing the
  // old page under the new search text.
  void a_search_during_a_load_is_shown_after_it() {
    bench_->server->clear_requests();
    bench_->server->faults().delay("GET", "catalog/products", 3000, 1);
    pos_->load_products();
    pos_->product_search->setText(u"basmati rice"_s);
    QVERIFY(test_support::wait_for([&] { return !pos_->_search_debounce->isActive(); }, 10000));
    QVERIFY(pos_->_product_worker);  // the slow load still runs
    QVERIFY(loaded());
    QCOMPARE(requests("GET", "catalog/products"), 2);
    QCOMPARE(pos_->product_grid->rowCount(), 1);
    QCOMPARE(pos_->product_grid->item(0, 1)->text(), u"PRD-RICE"_s);
  }

  void refresh_twice_starts_one_load() {
    bench_->server->clear_requests();
    pos_->load_products();
    pos_->load_products();
    QVERIFY(loaded());
    QCOMPARE(requests("GET", "catalog/products"), 1);
  }

  void a_barcode_burst_adds_each_product_once_in_order() {
    bench_->server->clear_requests();
    scan(u"8964000100011"_s);
    scan(u"8964000100028"_s);
    scan(u"8964000100011"_s);
    scan(u"8964000100103"_s);
    QTest::qWait(450);  // no reload follows the cleared field
    QCOMPARE(cart_products(),
             (QStringList{u"PRD-TEA — Green Tea 250g x2.00"_s, u"PRD-RICE — Basmati Rice 5kg x1.00"_s,
                          u"PRD-SUGAR — White Sugar 1kg x1.00"_s}));
    QCOMPARE(requests("GET", "catalog/products"), 0);
    QCOMPARE(requests("GET", "catalog/barcodes/lookup/8964000100011"), 1);       // the rescan asks no look-up
    QCOMPARE(requests("GET", "catalog/products/r3f7571d7f56345c06f74125c"), 2);  // but is prepared afresh
    QVERIFY(pos_->product_search->text().isEmpty());
    QCOMPARE(pos_->told, QStringList());
    QCOMPARE(pos_->product_message->text(), u"Product added to cart."_s);
    // A new sale looks codes up again.
    pos_->new_sale();
    scan(u"8964000100011"_s);
    QCOMPARE(requests("GET", "catalog/barcodes/lookup/8964000100011"), 2);
  }

  void an_unknown_code_adds_nothing_and_says_so() {
    QVERIFY(show_products(u"PRD-"_s));
    scan(u"PRD-TE"_s);  // names no product exactly; a grid row containing it is not taken
    QVERIFY(pos_->_cart_lines.empty());
    QCOMPARE(pos_->told, QStringList{u"Product: Unable to add product: No product matches this code."_s});
    QCOMPARE(pos_->product_search->text(), u"PRD-TE"_s);
    QVERIFY(pos_->product_search->hasFocus() || !QApplication::activeWindow());
  }

  void enter_in_an_empty_field_adds_the_selected_row() {
    QVERIFY(show_products(u"basmati rice"_s));
    pos_->product_search->clear();
    QTest::keyClick(pos_->product_search, Qt::Key_Return);
    QCOMPARE(cart_products(), QStringList{u"PRD-RICE — Basmati Rice 5kg x1.00"_s});
  }

  void a_rescan_of_a_serial_product_offers_the_next_serial() {
    pos_->picks = {0, 0};
    scan(u"8964000100066"_s);
    scan(u"8964000100066"_s);
    QCOMPARE(pos_->offered.size(), 2);
    QCOMPARE(pos_->offered[0], u"Select Serial Number: X1-1001, X1-1002, X1-1003, X1-1004, X1-1005"_s);
    QCOMPARE(pos_->offered[1], u"Select Serial Number: X1-1002, X1-1003, X1-1004, X1-1005"_s);
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
    QCOMPARE(serials_of(0), (QStringList{u"X1-1001"_s, u"X1-1002"_s}));
    QCOMPARE(text(pos_->_cart_lines[0]["quantity"]), u"2.00"_s);
    QVERIFY(settled());
    QCOMPARE(pos_->told, QStringList());
    QCOMPARE(pos_->_tracking_problem(), QString());
  }

  // The server allocates serials of an automatic product; a rescan grows the line and the server
  // allocates for the new quantity.
  void automatic_serials_follow_the_quantity() {
    scan(u"8964000100073"_s);
    QCOMPARE(serials_of(0), QStringList{u"EB-2001"_s});
    QCOMPARE(pos_->product_message->text(), u"1 serial(s) auto-allocated"_s);
    scan(u"8964000100073"_s);
    QVERIFY(settled());
    QCOMPARE(serials_of(0), (QStringList{u"EB-2001"_s, u"EB-2002"_s}));
    QCOMPARE(pos_->product_message->text(), u"2 serials auto-allocated"_s);
    QCOMPARE(pos_->offered, QStringList());
    // Without merging the server's pick is already in the cart: the cashier chooses from the rest.
    pos_->new_sale();
    pos_->merge_identical_lines = false;
    pos_->picks = {0};
    scan(u"8964000100073"_s);
    scan(u"8964000100073"_s);
    QCOMPARE(pos_->offered, QStringList{u"Select Serial Number: EB-2002, EB-2003, EB-2004"_s});
    QCOMPARE(pos_->_cart_lines.size(), size_t(2));
    QCOMPARE(serials_of(1), QStringList{u"EB-2002"_s});
  }

  void automatic_batches_and_reallocation() {
    scan(u"8964000100042"_s);  // milk, earliest expiry first
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
    QCOMPARE(text(pos_->_cart_lines[0]["batch_number"]), u"MILK-2601"_s);
    QCOMPARE(pos_->product_message->text(), u"Batch auto-allocated"_s);
    pos_->cart->setCurrentCell(0, 0);
    QVERIFY(!pos_->batch_button->isHidden());
    QVERIFY(pos_->serial_button->isHidden());
    // Twelve units: the server allocates across both batches in the background.
    pos_->numbers.push_back(Decimal(12));
    pos_->edit_quantity();
    QVERIFY(settled());
    QCOMPARE(allocations_of(0), (QStringList{u"MILK-2601=10"_s, u"MILK-2602=2"_s}));
    QCOMPARE(pos_->cart->item(0, PosCheckout::ColProduct)->text(),
             u"Fresh Milk 1L\nBatches MILK-2601, MILK-2602"_s);
    QVERIFY(pos_->_cart_lines[0]["batch_number"].is_null());
    QCOMPARE(pos_->product_message->text(), u"Batch auto-allocated across 2 batches"_s);
    QCOMPARE(pos_->_tracking_problem(), QString());
    // More than both batches hold: the line keeps what it had, the cashier is told, and the sale waits.
    pos_->numbers.push_back(Decimal(100));
    pos_->edit_quantity();
    QVERIFY(settled());
    QCOMPARE(pos_->product_message->text(),
             u"Tracking allocation requires attention: Insufficient eligible batch stock is available."_s);
    QCOMPARE(allocations_of(0), (QStringList{u"MILK-2601=10"_s, u"MILK-2602=2"_s}));
    pos_->checkout();
    QCOMPARE(pos_->told.size(), 1);
    QVERIFY(pos_->told[0].startsWith(
        u"Checkout: The batches of PRD-MILK — Fresh Milk 1L do not cover its quantity."_s));
  }

  // The cashier's batch replaces the server's allocation, shows on the line, stays through a quantity
  // change and is what the sale sends.
  void a_chosen_batch_replaces_the_automatic_one() {
    scan(u"8964000100042"_s);
    QCOMPARE(allocations_of(0), QStringList{u"MILK-2601=1"_s});
    QCOMPARE(pos_->cart->item(0, PosCheckout::ColProduct)->text(), u"Fresh Milk 1L\nBatch MILK-2601"_s);
    pos_->cart->setCurrentCell(0, 0);
    pos_->picks = {1};
    pos_->batch_button->click();
    QCOMPARE(pos_->offered.size(), 1);
    QVERIFY(pos_->offered[0].startsWith(u"Select Batch: MILK-2601 — Available"_s));
    QCOMPARE(text(pos_->_cart_lines[0]["batch_number"]), u"MILK-2602"_s);
    QCOMPARE(allocations_of(0), QStringList());
    QCOMPARE(pos_->cart->item(0, PosCheckout::ColProduct)->text(), u"Fresh Milk 1L\nBatch MILK-2602"_s);
    pos_->numbers = {Decimal(3)};
    pos_->edit_quantity();
    QVERIFY(settled());
    QCOMPARE(text(pos_->_cart_lines[0]["batch_number"]), u"MILK-2602"_s);
    QCOMPARE(allocations_of(0), QStringList());
    const Json lines = pos_->payload()["lines"];
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0]["batch_number"], Json("MILK-2602"));
    QCOMPARE(lines[0]["quantity"], Json("3.00"));
    QCOMPARE(pos_->told, QStringList());
  }

  void a_manual_batch_is_chosen_from_the_eligible_list() {
    pos_->picks = {1};
    scan(u"8964000100059"_s);
    QCOMPARE(pos_->offered, QStringList{u"Select Batch: YOG-0101 — Available 7, YOG-0102 — Available 5"_s});
    QCOMPARE(text(pos_->_cart_lines[0]["batch_number"]), u"YOG-0102"_s);
    pos_->cart->setCurrentCell(0, 0);
    pos_->picks = {std::nullopt};
    pos_->batch_button->click();
    QCOMPARE(pos_->told, QStringList{u"Batch: A batch is required for this product."_s});
    QCOMPARE(text(pos_->_cart_lines[0]["batch_number"]), u"YOG-0102"_s);
    pos_->picks = {0};
    pos_->batch_button->click();
    QCOMPARE(text(pos_->_cart_lines[0]["batch_number"]), u"YOG-0101"_s);
  }

  void several_serials_are_captured_and_checked() {
    pos_->picks = {0};
    scan(u"8964000100066"_s);
    pos_->cart->setCurrentCell(0, 0);
    QVERIFY(!pos_->serial_button->isHidden());
    QVERIFY(pos_->batch_button->isHidden());
    pos_->_cart_lines[0]["quantity"] = "3";
    pos_->captures = {QStringList{u"X1-1001"_s, u"X1-1002"_s, u"X1-9999"_s},
                      QStringList{u"X1-1001"_s, u"X1-1002"_s, u"X1-1003"_s}};
    pos_->serial_button->click();
    QCOMPARE(pos_->capture_counts, QList<int>{3});
    QCOMPARE(
        pos_->told,
        QStringList{u"Serials: One or more serial numbers are unavailable for this product and terminal."_s});
    QCOMPARE(serials_of(0), QStringList{u"X1-1001"_s});
    pos_->serial_button->click();
    QCOMPARE(serials_of(0), (QStringList{u"X1-1001"_s, u"X1-1002"_s, u"X1-1003"_s}));
  }

  void variants_are_chosen_or_refused() {
    QVERIFY(show_products(u"PRD-"_s));
    pos_->variant = Json{
        {"key", "r75f2afdbc6bc5ae995d91020"}, {"code", "SHIRT-M"}, {"display_value", "SHIRT-M — Medium"}};
    scan(u"8964000100080"_s);
    QCOMPARE(cart_products(), QStringList{u"PRD-SHIRT — Cotton Shirt / SHIRT-M — Medium x1.00"_s});
    QCOMPARE(pos_->summary_labels[u"Gross"_s]->text(), u"2,599.00"_s);
    // The inactive variant: the failed scan falls back to the grid row of that barcode, which asks again.
    pos_->variant = Json{{"key", "r48044c51e7511ee283a99407"}};
    pos_->variant_asks = 0;
    scan(u"8964000100080"_s);
    QCOMPARE(pos_->variant_asks, 2);
    QCOMPARE(pos_->told,
             QStringList{u"Product: The selected variant is inactive or does not belong to this product."_s});
    pos_->variant.reset();
    pos_->product_search->clear();
    scan(u"8964000100080"_s);
    QCOMPARE(pos_->told.last(), u"Product: Select a product variant before adding this item."_s);
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
  }

  // The cart line is named after the product detail when the detail names it, else after the record.
  void the_line_takes_the_name_of_the_detail_data() {
    QTest::addColumn<QByteArray>("detail_name");  // null: the detail has no display_value
    QTest::addColumn<QByteArray>("record_name");  // null: the record has none
    QTest::addColumn<QString>("line_name");
    QTest::newRow("detail wins") << QByteArray("PRD-T1 — Renamed Tea") << QByteArray("PRD-T1 — Old Tea")
                                 << u"PRD-T1 — Renamed Tea"_s;
    QTest::newRow("record's own") << QByteArray() << QByteArray("PRD-T1 — Old Tea") << u"PRD-T1 — Old Tea"_s;
    QTest::newRow("code and name") << QByteArray() << QByteArray() << u"PRD-T1 — Tea Detail"_s;
  }
  void the_line_takes_the_name_of_the_detail() {
    QFETCH(QByteArray, detail_name);
    QFETCH(QByteArray, record_name);
    QFETCH(QString, line_name);
    Json detail{{"reference", "rp-name"}, {"code", "PRD-T1"},     {"name", "Tea Detail"},
                {"sales_price", "10.00"}, {"track_stock", false}, {"track_batch", false},
                {"track_serial", false}};
    if (!detail_name.isNull()) detail["display_value"] = detail_name.toStdString();
    bench_->server->faults().fail("GET", "catalog/products/rp-name", 200, detail);
    Json record{{"reference", "rp-name"}, {"code", "PRD-T1"}, {"name", "Tea"}};
    if (!record_name.isNull()) record["display_value"] = record_name.toStdString();
    const CartItem item = pos_->_prepare_product(record);
    QCOMPARE(text(item["display_value"]), line_name);
  }

  void tracked_products_need_a_terminal() {
    pos_->terminal->clear();
    scan(u"8964000100042"_s);
    QCOMPARE(
        pos_->told,
        QStringList{
            u"Product: Unable to add product: Select a POS terminal before choosing batch or serial tracking."_s});
    QVERIFY(pos_->_cart_lines.empty());
  }

  // A slow re-allocation answers for the line it was asked for, even when the cart changed meanwhile;
  // the sale waits for it.
  void a_reallocation_result_finds_its_own_line() {
    scan(u"8964000100011"_s);
    scan(u"8964000100042"_s);
    bench_->server->faults().delay("GET", "pos/tracking-options", 400, 1);
    pos_->cart->setCurrentCell(1, 0);
    pos_->numbers.push_back(Decimal(11));
    pos_->edit_quantity();
    QCOMPARE(pos_->_tracking_running, 1);
    pos_->checkout();
    QCOMPARE(
        pos_->told,
        QStringList{
            u"Checkout: Batch and serial allocations are still being updated. Try again in a moment."_s});
    pos_->cart->setCurrentCell(0, 0);  // meanwhile the tea line is edited, then goes
    pos_->numbers.push_back(Decimal(3));
    pos_->edit_quantity();
    pos_->remove_line();
    QVERIFY(settled());
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
    QCOMPARE(allocations_of(0), (QStringList{u"MILK-2601=10"_s, u"MILK-2602=1"_s}));
    QCOMPARE(text(pos_->_cart_lines[0]["quantity"]), u"11.00"_s);
  }

  // Two quantity changes in a row: the slower first answer does not overwrite the second.
  void only_the_latest_reallocation_applies() {
    scan(u"8964000100042"_s);
    pos_->cart->setCurrentCell(0, 0);
    bench_->server->faults().delay("GET", "pos/tracking-options", 500, 1);
    pos_->numbers = {Decimal(11), Decimal(14)};
    pos_->edit_quantity();
    QTest::qWait(50);
    pos_->edit_quantity();
    QVERIFY(settled());
    QCOMPARE(allocations_of(0), (QStringList{u"MILK-2601=10"_s, u"MILK-2602=4"_s}));
    QCOMPARE(pos_->_tracking_problem(), QString());
  }

  void a_new_sale_drops_a_late_reallocation() {
    scan(u"8964000100042"_s);
    pos_->cart->setCurrentCell(0, 0);
    bench_->server->faults().delay("GET", "pos/tracking-options", 400, 1);
    pos_->numbers = {Decimal(11)};
    pos_->edit_quantity();
    pos_->new_sale();
    scan(u"8964000100042"_s);
    QVERIFY(settled());
    QCOMPARE(allocations_of(0), QStringList{u"MILK-2601=1"_s});
  }
};

POS_TEST_WIDGETS_MAIN(TestPosCheckoutProducts)
}  // namespace test_pos_checkout_products
#include "test_pos_checkout_products.moc"
