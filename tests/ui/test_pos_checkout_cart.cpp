// The cart table and the sale summary: every figure on the money core, to the cent.
#include "core/money.h"
#include "pos_checkout_support.h"
#include "services/pos_totals.h"
#include "support/test_main.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

namespace test_pos_checkout_cart {

using namespace Qt::StringLiterals;

namespace {

// "qty x price [-discount] [@rate] [EXEMPT|INCLUSIVE] [PERCENT]"
struct LineSpec {
  // Figures are kept as text, so that halves such as 10.125 reach the money core exactly and not
  // through a double.
  QString quantity, price, discount = u"0"_s, rate = u"0"_s, mode = u"EXCLUSIVE"_s,
                           discount_type = u"FIXED"_s;
};

// n makes the product: equal n means the same product, which the merging tests rely on, and
// different n keeps lines apart.
Json item_for(const LineSpec &spec, int n) {
  Json item = cart_item(u"P-%1"_s.arg(n), u"P-%1 — Product %1"_s.arg(n), spec.price, spec.rate, spec.mode);
  item["quantity"] = spec.quantity.toStdString();
  item["discount_amount"] = spec.discount.toStdString();
  item["discount_type"] = spec.discount_type.toStdString();
  return item;
}

// Each part needs a quantity, the x and a price; the options may follow in any order. "2 x 50 -10
// @17 PERCENT" gives quantity 2, price 50, discount 10, rate 17 and discount type PERCENT, and any
// other word is taken as the tax mode.
QList<LineSpec> parse_cart(const QString &text) {
  QList<LineSpec> lines;
  for (const QString &part : text.split(u';', Qt::SkipEmptyParts)) {
    // simplified also drops the space left after a semicolon, which would otherwise become an
    // empty first word.
    const QStringList w = part.simplified().split(u' ');
    LineSpec s{w[0], w[2]};
    for (int i = 3; i < w.size(); ++i) {
      if (w[i].startsWith(u'-'))
        s.discount = w[i].mid(1);
      else if (w[i].startsWith(u'@'))
        s.rate = w[i].mid(1);
      else if (w[i] == u"PERCENT")
        s.discount_type = w[i];
      else
        s.mode = w[i];
    }
    lines << s;
  }
  return lines;
}

// The summary straight from the money core: quantity, price and discount to the cent as the sale
// sends them, each line's tax to the cent from its rate, summed, net to the cent.
QStringList reference_summary(const QList<LineSpec> &lines) {
  // An inclusive price already holds its tax: the tax is taken out of it and not added to the net.
  Decimal gross, discount, tax, added_tax;
  for (const LineSpec &s : lines) {
    // Rounded before multiplying: 1.125 x 10 counts as 1.13 x 10 = 11.30, not 11.25.
    const Decimal q = currency(s.quantity), p = currency(s.price), d = currency(s.discount);
    // The rate alone is not rounded, as it is a percentage and not an amount.
    const Decimal rate = Decimal::parse(s.rate);
    // For 2 x 33.33 less 1 at 17, the inclusive tax is 65.66 * 17 / 117 = 9.54. For 2 x 50 less 10
    // the exclusive tax is 90 * 17 / 100 = 15.30.
    const Decimal line_tax = s.mode == u"EXEMPT"      ? Decimal()
                             : s.mode == u"INCLUSIVE" ? (q * p - d) * rate / (Decimal(100) + rate)
                                                      : (q * p - d) * rate / Decimal(100);
    // The gross is summed as it is and rounded once at the end, unlike the tax, which is rounded
    // on each line.
    gross += currency(q) * currency(p);
    discount += currency(d);
    tax += currency(line_tax);
    // With 117 inclusive beside 2 x 50 at 17, the tax shown is 34.00 but only 17.00 of it is
    // added: 217 + 17 = 234.00.
    if (s.mode != u"INCLUSIVE") added_tax += currency(line_tax);
  }
  // The order matches that of summary(), so the two lists can be compared directly.
  return {group_thousands(currency(gross).to_string()), group_thousands(currency(discount).to_string()),
          group_thousands(currency(tax).to_string()),
          group_thousands(currency(gross - discount + added_tax).to_string())};
}

}  // namespace

// The bench with its services is shared by all tests, while each test gets a checkout of its own.
// Tests put lines in through add_cart_item and read back what the labels and cells show, and
// reference_summary supplies the figures to compare with.
class TestPosCheckoutCart : public QObject {
  Q_OBJECT
  std::unique_ptr<CheckoutBench> bench_;
  // Stands in for the cashier: numbers holds the answers to number prompts, asked_numbers the
  // prompts made and told the messages shown.
  std::unique_ptr<ScriptedCheckout> pos_;

  // Products are numbered from 1, so the line at index i is product i + 1.
  void fill(const QList<LineSpec> &lines) {
    for (int i = 0; i < lines.size(); ++i) QVERIFY(pos_->add_cart_item(item_for(lines[i], i + 1)));
  }
  QStringList summary() const {
    return {pos_->summary_labels[u"Gross"_s]->text(), pos_->summary_labels[u"Discount"_s]->text(),
            pos_->summary_labels[u"Tax"_s]->text(), pos_->summary_labels[u"Net Payable"_s]->text()};
  }
  QString cell(int row, int column) const { return pos_->cart->item(row, column)->text(); }

 private Q_SLOTS:
  void initTestCase() { bench_ = std::make_unique<CheckoutBench>(); }
  void cleanupTestCase() { bench_.reset(); }
  void init() {
    pos_ = std::make_unique<ScriptedCheckout>(bench_->service.get(), bench_->lov.get());
    // Each added item stays a line of its own unless a test turns merging on.
    pos_->merge_identical_lines = false;
  }
  void cleanup() {
    // Pool work has to end and its results be delivered while the checkout still exists; only then
    // is it destroyed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    pos_.reset();
  }

  void totals_match_the_money_core_data() {
    QTest::addColumn<QString>("cart");
    QTest::addColumn<QStringList>("expected");  // Subtotal, Discount, Tax, Net Payable
    // 66.66 * 0.17 = 11.3322, which is held as 11.33 before it is added.
    QTest::newRow("exclusive tax, 2 x 33.33 @17")
        << u"2 x 33.33 @17"_s << QStringList{u"66.66"_s, u"0.00"_s, u"11.33"_s, u"77.99"_s};
    QTest::newRow("fixed discount 10 on 2 x 50 @17")
        << u"2 x 50 -10 @17"_s << QStringList{u"100.00"_s, u"10.00"_s, u"15.30"_s, u"105.30"_s};
    QTest::newRow("a percent-typed discount is still an amount")
        << u"2 x 50 -10 @17 PERCENT"_s << QStringList{u"100.00"_s, u"10.00"_s, u"15.30"_s, u"105.30"_s};
    QTest::newRow("exempt ignores its rate")
        << u"3 x 19.99 @17 EXEMPT"_s << QStringList{u"59.97"_s, u"0.00"_s, u"0.00"_s, u"59.97"_s};
    QTest::newRow("inclusive price holds its tax, nothing added")
        << u"1 x 117 @17 INCLUSIVE"_s << QStringList{u"117.00"_s, u"0.00"_s, u"17.00"_s, u"117.00"_s};
    QTest::newRow("inclusive tax taken out to the cent, after the discount")
        << u"2 x 33.33 -1 @17 INCLUSIVE"_s << QStringList{u"66.66"_s, u"1.00"_s, u"9.54"_s, u"65.66"_s};
    QTest::newRow("inclusive beside exclusive: only the exclusive tax is added")
        << u"1 x 117 @17 INCLUSIVE; 2 x 50 @17"_s
        << QStringList{u"217.00"_s, u"0.00"_s, u"34.00"_s, u"234.00"_s};
    // 0.50 at 1 % is exactly 0.005. Rounding to even would give 0.00.
    QTest::newRow("tax half a cent rounds up, not to even")
        << u"1 x 0.50 @1"_s << QStringList{u"0.50"_s, u"0.00"_s, u"0.01"_s, u"0.51"_s};
    QTest::newRow("price of 10.125 totals as 10.13")
        << u"1 x 10.125"_s << QStringList{u"10.13"_s, u"0.00"_s, u"0.00"_s, u"10.13"_s};
    QTest::newRow("quantity 1.125 counts as 1.13")
        << u"1.125 x 10"_s << QStringList{u"11.30"_s, u"0.00"_s, u"0.00"_s, u"11.30"_s};
    // The gross is 0.01 + 3 x 0.02 + 2.68 + 7 x 0.13 = 3.66, the discount 0.01 and the tax half of
    // 2.68. Net is 3.66 - 0.01 + 1.34 = 4.99.
    QTest::newRow("halves on every line") << u"1 x 0.005 @0; 3 x 0.015; 1 x 2.675 @50; 7 x 0.125 -0.005"_s
                                          << QStringList{u"3.66"_s, u"0.01"_s, u"1.34"_s, u"4.99"_s};
    // Nothing is held at zero: 5 - 8 leaves -3, its tax is -0.30 and the net -3.30.
    QTest::newRow("discount larger than the line")
        << u"1 x 5 -8 @10"_s << QStringList{u"5.00"_s, u"8.00"_s, u"-0.30"_s, u"-3.30"_s};
    QTest::newRow("thousands separators")
        << u"1000 x 1234.5 @17"_s
        << QStringList{u"1,234,500.00"_s, u"0.00"_s, u"209,865.00"_s, u"1,444,365.00"_s};
  }
  void totals_match_the_money_core() {
    QFETCH(QString, cart);
    QFETCH(QStringList, expected);
    const QList<LineSpec> lines = parse_cart(cart);
    QCOMPARE(reference_summary(lines), expected);  // the expectations are the money core's own
    fill(lines);
    QCOMPARE(summary(), expected);
    // No cart in the table leads to a rounding amount.
    QCOMPARE(pos_->summary_labels[u"Rounding"_s]->text(), u"0.00"_s);
    // Redrawing from the written-back lines gives the same figures.
    pos_->_render_cart();
    QCOMPARE(summary(), expected);
  }

  // The line keeps the product's own rate: a changed quantity is taxed afresh at that rate, and the
  // payload sends the rate as the product gave it.
  void the_tax_rate_stays_the_products_data() {
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QStringList>("taxes");  // at quantity 1, at the new quantity, back at 1
    // 220.50 * 0.17 = 37.485 shows as 37.49, but two are taxed on 441.00 and give 74.97. Doubling
    // the rounded tax, or working back a rate from it, would miss this by a cent.
    QTest::newRow("Fresh Milk 1 to 2 at 17 %") << u"220.50"_s << u"17"_s << u"EXCLUSIVE"_s << u"2"_s
                                               << QStringList{u"37.49"_s, u"74.97"_s, u"37.49"_s};
    // Seven cost 699.93, taxed 122.49; seven times the rounded 17.50 would be 122.50.
    QTest::newRow("a rate with decimals") << u"99.99"_s << u"17.5"_s << u"EXCLUSIVE"_s << u"7"_s
                                          << QStringList{u"17.50"_s, u"122.49"_s, u"17.50"_s};
    // The rate is written 17.00 on purpose: the line and the payload must keep that text and not
    // shorten it to 17.
    QTest::newRow("tax included in the price") << u"220.50"_s << u"17.00"_s << u"INCLUSIVE"_s << u"5"_s
                                               << QStringList{u"32.04"_s, u"160.19"_s, u"32.04"_s};
  }
  void the_tax_rate_stays_the_products() {
    QFETCH(QString, price);
    QFETCH(QString, rate);
    QFETCH(QString, mode);
    QFETCH(QString, quantity);
    QFETCH(QStringList, taxes);
    QVERIFY(pos_->add_cart_item(cart_item(u"P-1"_s, u"Milk"_s, price, rate, mode)));
    // Starts with the tax at quantity 1; the loop appends one figure after each edit.
    QStringList shown{pos_->summary_labels[u"Tax"_s]->text()};
    pos_->cart->setCurrentCell(0, 0);
    for (const QString &q : {quantity, u"1"_s}) {
      // The answer must be waiting before edit_quantity asks for it.
      pos_->numbers.push_back(Decimal::parse(q));
      pos_->edit_quantity();
      shown << pos_->summary_labels[u"Tax"_s]->text();
      QCOMPARE(pos_->_cart_lines[0]["tax_rate"], Json(rate.toStdString()));
    }
    QCOMPARE(shown, taxes);
    QCOMPARE(pos_->payload()["lines"][0]["tax_rate"], Json(rate.toStdString()));
  }

  // Two hundred lines of awkward amounts: the table's sums are the money core's, to the cent.
  void many_lines_match_the_money_core() {
    QList<LineSpec> lines;
    const char *modes[] = {"EXCLUSIVE", "EXEMPT", "INCLUSIVE"};
    // Different cycles mix the cases. For i = 4 the quantity is 5.5, the price 31.148, the
    // discount 0, the rate 4 and the mode EXEMPT. Discounts fall on every third line, which are
    // the exclusive ones.
    for (int i = 0; i < 200; ++i)
      lines << LineSpec{QString::number(1 + i % 7) + (i % 4 == 0 ? u".5"_s : QString()),
                        u"%1.%2"_s.arg(3 + i * 7 % 190).arg(i * 37 % 1000, 3, 10, QChar(u'0')),
                        i % 3 == 0 ? u"%1.25"_s.arg(i % 5) : u"0"_s, QString::number(i % 18),
                        QString::fromLatin1(modes[i % 3])};
    fill(lines);
    // Makes sure that no line was refused or merged before the sums are compared.
    QCOMPARE(pos_->cart->rowCount(), 200);
    QCOMPARE(summary(), reference_summary(lines));
    // recompute works on a copy, so the cart's own lines stay as the table left them.
    std::vector<CartLine> copy = pos_->_cart_lines;
    const CartSummary core = PosTotals::recompute(copy);
    QCOMPARE(summary().last(), PosTotals::money_text(core.net_payable));
  }

  // A scan or an edit changes one line of many: that line and the totals follow whatever of it changed
  // (a rate no cell shows, a price held to the cent), and every row shows what a table drawn afresh
  // from the same lines shows.
  void one_changed_line_of_many_is_shown_afresh() {
    QList<LineSpec> lines;
    for (int i = 0; i < 20; ++i) lines << LineSpec{u"2"_s, u"%1.10"_s.arg(10 + i), u"0"_s, u"17"_s};
    fill(lines);
    pos_->_render_cart();
    // Written straight into the lines, past the edit methods, so nothing has told the table about
    // it.
    pos_->_cart_lines[5]["tax_rate"] = "0";
    pos_->_cart_lines[12]["unit_price"] = "99.995";
    // lines is kept in step with the cart by hand, so the reference can be worked out anew after
    // each change.
    lines[5].rate = u"0"_s;
    lines[12].price = u"99.995"_s;
    pos_->_render_cart(12);
    QCOMPARE(summary(), reference_summary(lines));
    QCOMPARE(cell(5, PosCheckout::ColTax), u"0.00"_s);
    QCOMPARE(cell(12, PosCheckout::ColPrice), u"100.00"_s);
    // 99.995 is held as 100.00, and two of them with 17 % tax make 234; the total column leaves
    // out cents that are zero.
    QCOMPARE(cell(12, PosCheckout::ColTotal), u"234"_s);
    // A rescan merges into line 3 and grows it alone.
    pos_->merge_identical_lines = true;
    // Product 4 is the line at index 3, so its quantity goes from 2 to 4 and no row is added.
    QVERIFY(pos_->add_cart_item(item_for(lines[3], 4)));
    lines[3].quantity = u"4"_s;
    QCOMPARE(pos_->cart->rowCount(), 20);
    QCOMPARE(cell(3, PosCheckout::ColQty), u"4"_s);
    QCOMPARE(summary(), reference_summary(lines));
    pos_->cart->setCurrentCell(0, 0);
    // Taking out the first line moves all the others up a row, which a table updated in part has
    // to follow.
    pos_->remove_line();
    lines.removeFirst();
    QCOMPARE(summary(), reference_summary(lines));

    // This second checkout gets the same lines in one go and draws them all, so any leftover of a
    // partial update shows up as a difference.
    ScriptedCheckout fresh(bench_->service.get(), bench_->lov.get());
    fresh._cart_lines = pos_->_cart_lines;
    fresh._render_cart();
    QCOMPARE(fresh.cart->rowCount(), pos_->cart->rowCount());
    for (int row = 0; row < fresh.cart->rowCount(); ++row)
      for (int column = 0; column < fresh.cart->columnCount(); ++column) {
        const QTableWidgetItem *mine = pos_->cart->item(row, column), *theirs = fresh.cart->item(row, column);
        QCOMPARE(mine->text(), theirs->text());
        // This data cannot be seen in the cell's text, so a stale value would pass the comparison
        // above.
        QCOMPARE(mine->data(Qt::UserRole + 1), theirs->data(Qt::UserRole + 1));
      }
    // The casts turn the enum values into plain ints, which columnWidth takes.
    for (int column : {int(PosCheckout::ColQty), int(PosCheckout::ColPrice), int(PosCheckout::ColTotal)})
      QCOMPARE(pos_->cart->columnWidth(column), fresh.cart->columnWidth(column));
    QCOMPARE(summary(),
             (QStringList{fresh.summary_labels[u"Gross"_s]->text(),
                          fresh.summary_labels[u"Discount"_s]->text(), fresh.summary_labels[u"Tax"_s]->text(),
                          fresh.summary_labels[u"Net Payable"_s]->text()}));
    // fresh is destroyed at the end of this method, before cleanup runs, so its background work
    // has to finish here.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }

  // The cart paints only what a change touched: after every add, merge, edit, removal and scroll the
  // window shows what painting the whole of it shows.
  void what_is_painted_in_part_equals_the_whole() {
    // Needed for the rescan further down, which must grow a line instead of adding one.
    pos_->merge_identical_lines = true;
    pos_->resize(1024, 700);
    pos_->show();
    // The picture is read from the screen, so the window has to be really up.
    QVERIFY(QTest::qWaitForWindowExposed(pos_.get()));
    QScreen *screen = pos_->screen();
    const auto shown = [&] {
      // The table lays out and paints from zero-time timers as well as posted events.
      for (int pass = 0; pass < 3; ++pass) QTest::qWait(5);
      // Both pictures are brought to one pixel format, so that they can be compared pixel by
      // pixel.
      return screen->grabWindow(pos_->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Where what the window shows after a change differs from the same window drawn afresh into an
    // image; empty when nowhere.
    const auto stale = [&] {
      // The screen is read first, so drawing the whole window afresh cannot influence what is
      // compared.
      const QImage painted = shown();
      const QImage whole = pos_->grab().toImage().convertToFormat(QImage::Format_RGB32);
      // Grows to the smallest rectangle around all differing pixels, which tells in a failure
      // message where the old paint was left.
      QRect box;
      for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
          if (painted.pixel(x, y) != whole.pixel(x, y)) box |= QRect(x, y, 1, 1);
      // Pictures of different size also count as a difference, even if the box stayed empty.
      return box.isEmpty() && painted.size() == whole.size()
                 ? QString()
                 : u"%1,%2 %3x%4"_s.arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height());
    };
    // A platform that cannot read the screen fails here, before any comparison.
    QVERIFY(!shown().isNull());
    for (int i = 1; i <= 9; ++i) {
      QVERIFY(pos_->add_cart_item(item_for(LineSpec{u"1"_s, u"%1.50"_s.arg(i * 10)}, i)));
      QCOMPARE(stale(), QString());
    }
    // Same product and price as the second line, so this scan merges into it.
    QVERIFY(pos_->add_cart_item(item_for(LineSpec{u"1"_s, u"20.50"_s}, 2)));
    QCOMPARE(stale(), QString());
    pos_->cart->scrollToTop();
    QCOMPARE(stale(), QString());
    // The long figure can widen columns, so a change to one line may touch the whole table.
    pos_->_cart_lines[0]["unit_price"] = "1234567.25";
    pos_->_render_cart(0);
    QCOMPARE(stale(), QString());
    // First the last of the nine rows goes, with nothing below it to move; the next removal takes
    // the first and shifts all the rest.
    pos_->cart->setCurrentCell(8, 0);
    pos_->remove_line();
    QCOMPARE(stale(), QString());
    pos_->cart->setCurrentCell(0, 0);
    pos_->remove_line();
    QCOMPARE(stale(), QString());
    QVERIFY(pos_->add_cart_item(item_for(LineSpec{u"1"_s, u"5.00"_s}, 20)));
    QCOMPARE(stale(), QString());
    // The header's highlight follows the selection out of the cart and back, and down to one line,
    // whose selection takes every column whole.
    pos_->cart->clearSelection();
    QCOMPARE(stale(), QString());
    pos_->cart->selectRow(2);
    QCOMPARE(stale(), QString());
    // Removes the second row again and again, so the line left at the end is the first.
    while (pos_->cart->rowCount() > 1) {
      pos_->cart->setCurrentCell(1, 0);
      pos_->remove_line();
    }
    pos_->cart->selectRow(0);
    QCOMPARE(stale(), QString());
    // A second line beside the single selected one changes the header's highlight once more.
    QVERIFY(pos_->add_cart_item(item_for(LineSpec{u"1"_s, u"7.00"_s}, 21)));
    QCOMPARE(stale(), QString());
  }

  // A scan moves the selection from one line to the next: the header shows the same highlight and is
  // not painted again, on the event loop's own time too; taking the selection away changes it.
  void a_scan_leaves_the_header_unpainted() {
    pos_->resize(1024, 700);
    pos_->show();
    QVERIFY(QTest::qWaitForWindowExposed(pos_.get()));
    // Lets zero-time timers and posted paints run, so that paints are counted after the change
    // which caused them.
    const auto settle = [] {
      for (int pass = 0; pass < 3; ++pass) QTest::qWait(5);
    };
    // Enough lines to scroll, so the next ones change no column or scroll bar the header follows.
    for (int i = 1; i <= 6; ++i) QVERIFY(pos_->add_cart_item(item_for(LineSpec{u"1"_s, u"2.50"_s}, i)));
    // Paints still due from filling the cart must be over before counting starts.
    settle();
    struct PaintCount : QObject {
      int paints = 0;
      bool eventFilter(QObject *, QEvent *event) override {
        paints += event->type() == QEvent::Paint;
        // The event is passed on, so the header is painted as usual while being counted.
        return false;
      }
    } header;
    // A header view paints on its viewport, so the filter has to sit there.
    pos_->cart->horizontalHeader()->viewport()->installEventFilter(&header);
    for (int i = 7; i <= 8; ++i) {
      QVERIFY(pos_->add_cart_item(item_for(LineSpec{u"1"_s, u"2.50"_s}, i)));
      settle();
    }
    pos_->merge_identical_lines = true;
    // Product 3 is already in row 2, so the selection jumps back up instead of going to a new last
    // row.
    QVERIFY(pos_->add_cart_item(item_for(LineSpec{u"1"_s, u"2.50"_s}, 3)));
    settle();
    QCOMPARE(pos_->cart->currentRow(), 2);
    QCOMPARE(header.paints, 0);
    pos_->cart->clearSelection();
    settle();
    // The control for the zero above: it shows that the filter does see the header's paints.
    QVERIFY(header.paints > 0);
  }

  void cells_show_the_line_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QStringList>("shown");  // Product, Qty, Price, Total
    // The total is grouped in thousands while the quantity is not, and both drop their zero cents.
    QTest::newRow("code prefix dropped, whole figures")
        << u"P-001 — Blue Pen"_s << u"1000"_s << u"2"_s
        << QStringList{u"Blue Pen"_s, u"1000"_s, u"2"_s, u"2,000"_s};
    // Only the text up to the first dash is dropped, so the variant's own code and name stay
    // whole.
    QTest::newRow("variant keeps its second dash")
        << u"P-001 — Blue Pen / V-1 — Large"_s << u"1.5"_s << u"2.50"_s
        << QStringList{u"Blue Pen / V-1 — Large"_s, u"1.5"_s, u"2.50"_s, u"3.75"_s};
    QTest::newRow("no dash, price half up")
        << u"Plain"_s << u"1"_s << u"10.125"_s << QStringList{u"Plain"_s, u"1"_s, u"10.13"_s, u"10.13"_s};
    // The price keeps two decimals as soon as it has cents, while the total of 1.00 shows as 1.
    QTest::newRow("markup shows literally")
        << u"<img src=x>"_s << u"2"_s << u"0.5"_s << QStringList{u"<img src=x>"_s, u"2"_s, u"0.50"_s, u"1"_s};
  }
  void cells_show_the_line() {
    QFETCH(QString, display);
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QStringList, shown);
    Json item = cart_item(u"P-1"_s, display, price);
    item["quantity"] = quantity.toStdString();
    QVERIFY(pos_->add_cart_item(item));
    QCOMPARE((QStringList{cell(0, PosCheckout::ColProduct), cell(0, PosCheckout::ColQty),
                          cell(0, PosCheckout::ColPrice), cell(0, PosCheckout::ColTotal)}),
             shown);
    // With a line in it the cart table replaces the empty-cart page.
    QCOMPARE(pos_->cart_stack->currentWidget(), pos_->cart);
  }

  // A large figure widens its column instead of showing elided; removing the line gives the width back.
  void large_amounts_show_whole() {
    // Widths of the empty cart, which must return at the end.
    const int qty_width = pos_->cart->columnWidth(PosCheckout::ColQty);
    const int price_width = pos_->cart->columnWidth(PosCheckout::ColPrice);
    const int total_width = pos_->cart->columnWidth(PosCheckout::ColTotal);
    QVERIFY(pos_->add_cart_item(cart_item(u"P-1"_s, u"P-1 — Pen"_s, u"2"_s)));
    // A small figure fits as it is, so the column does not move.
    QCOMPARE(pos_->cart->columnWidth(PosCheckout::ColTotal), total_width);
    // A million at 1,245,999.50 with 17 % tax makes 1,457,819,415,000, far wider than the usual
    // column.
    Json phone = cart_item(u"P-2"_s, u"P-2 — Phone"_s, u"1245999.50"_s, u"17"_s);
    phone["quantity"] = "1000000";
    QVERIFY(pos_->add_cart_item(phone));
    QCOMPARE(cell(1, PosCheckout::ColQty), u"1000000"_s);
    for (int column : {int(PosCheckout::ColQty), int(PosCheckout::ColPrice), int(PosCheckout::ColTotal)}) {
      const QTableWidgetItem *item = pos_->cart->item(1, column);
      // The text must fit with at least 12 pixels to spare, since a cell keeps some margin around
      // it.
      QVERIFY(QFontMetrics(item->font()).horizontalAdvance(item->text()) + 12 <=
              pos_->cart->columnWidth(column));
    }
    QCOMPARE(cell(1, PosCheckout::ColTotal), u"1,457,819,415,000"_s);
    // A larger application font: the figures measured before are measured again and still show whole.
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSize(before.pointSize() * 2);
    QApplication::setFont(larger);
    pos_->recalculate();
    // The width is noted and the font put back before comparing, so a failure cannot leave the
    // larger font to later tests.
    const int larger_qty = pos_->cart->columnWidth(PosCheckout::ColQty);
    QApplication::setFont(before);
    QCOMPARE(larger_qty, QFontMetrics(larger).horizontalAdvance(u"1000000"_s) + 24);
    // Measures once more in the usual font, so the last checks see only the effect of the removal.
    pos_->recalculate();
    pos_->cart->setCurrentCell(1, PosCheckout::ColProduct);
    pos_->remove_line();
    QCOMPARE(pos_->cart->columnWidth(PosCheckout::ColQty), qty_width);
    QCOMPARE(pos_->cart->columnWidth(PosCheckout::ColPrice), price_width);
    QCOMPARE(pos_->cart->columnWidth(PosCheckout::ColTotal), total_width);
  }

  void editing_a_line_data() {
    QTest::addColumn<int>("which");  // 0 quantity, 1 discount, 2 price
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("told");
    // The line: 2 x 33.33 at 17 %.
    QTest::newRow("quantity 3 taxes 99.99 afresh") << 0 << u"3"_s << u"116.99"_s << QString();
    // 1.13 x 33.33 = 37.66 taxed 6.40, as the server taxes the quantity it is sent.
    QTest::newRow("quantity 1.125 is held as 1.13") << 0 << u"1.125"_s << u"44.06"_s << QString();
    // 0.004 rounds to 0.00, so the edit is refused and the line keeps its net of 66.66 + 11.33.
    QTest::newRow("quantity rounding to nothing is refused")
        << 0 << u"0.004"_s << u"77.99"_s << u"Quantity: Quantity must be greater than zero."_s;
    // 56.66 is left to be taxed: 9.63, together 66.29.
    QTest::newRow("discount 10 before tax") << 1 << u"10"_s << u"66.29"_s << QString();
    // The price is held as 10.13, so 20.26 plus 3.44 tax.
    QTest::newRow("price override 10.125") << 2 << u"10.125"_s << u"23.70"_s << QString();
    // Unlike a quantity, a price may be zero.
    QTest::newRow("price 0 is accepted") << 2 << u"0"_s << u"0.00"_s << QString();
  }
  void editing_a_line() {
    QFETCH(int, which);
    QFETCH(QString, entered);
    QFETCH(QString, net);
    QFETCH(QString, told);
    QVERIFY(pos_->add_cart_item([] {
      Json i = cart_item(u"P-1"_s, u"Tea"_s, u"33.33"_s, u"17"_s);
      i["quantity"] = "2";
      return i;
    }()));
    pos_->cart->setCurrentCell(0, 0);
    // The answer is queued first, because the click asks for the number at once.
    pos_->numbers.push_back(Decimal::parse(entered));
    // The buttons are clicked rather than the methods called, so their connections are tested too.
    if (which == 0) pos_->quantity_button->click();
    if (which == 1) pos_->discount_button->click();
    if (which == 2) pos_->price_button->click();
    const QString titles[] = {u"Quantity"_s, u"Discount"_s, u"Price Override"_s};
    // The space after the title makes sure that the whole title was matched.
    QVERIFY(pos_->asked_numbers.first().startsWith(titles[which] + u' '));
    QCOMPARE(pos_->summary_labels[u"Net Payable"_s]->text(), net);
    QCOMPARE(pos_->told.join(u'|'), told);
  }

  void edit_without_a_line_and_closed_dialog_change_nothing() {
    pos_->edit_quantity();
    QCOMPARE(pos_->told, QStringList{u"Quantity: Select a cart line first."_s});
    // The missing line is reported before any number is asked for.
    QVERIFY(pos_->asked_numbers.isEmpty());
    QVERIFY(pos_->add_cart_item(cart_item(u"P-1"_s, u"Tea"_s, u"5"_s)));
    pos_->cart->setCurrentCell(0, 0);
    pos_->edit_price();  // no answer: the dialog was closed
    // The prompt offers the line's current price as its starting value.
    QCOMPARE(pos_->asked_numbers.last(), u"Price Override 5.00 "_s);
    QCOMPARE(pos_->summary_labels[u"Net Payable"_s]->text(), u"5.00"_s);
  }

  void serial_scan_line_takes_only_its_serial_count() {
    Json item = cart_item(u"P-9"_s, u"Phone"_s, u"100"_s);
    item["product_type"] = "STOCK_ITEM";
    item["track_stock"] = true;
    item["track_serial"] = true;
    item["requires_serial_scan"] = true;
    item["serial_numbers"] = Json::array({"SN1", "SN2"});
    // Agrees with the two serial numbers, so the item is accepted to begin with.
    item["quantity"] = "2";
    QVERIFY(pos_->add_cart_item(item));
    pos_->cart->setCurrentCell(0, 0);
    // Taken in order: 3 does not match the two serials and is refused, 2 does and passes.
    pos_->numbers = {Decimal(3), Decimal(2)};
    pos_->edit_quantity();
    QCOMPARE(pos_->told, QStringList{u"Quantity: Quantity must equal the selected serial number count."_s});
    pos_->edit_quantity();
    // Still the one earlier message, so the second edit was accepted silently.
    QCOMPARE(pos_->told.size(), 1);
    QCOMPARE(pos_->summary_labels[u"Net Payable"_s]->text(), u"200.00"_s);
  }

  void removing_lines() {
    // That this stays silent is confirmed by the check on told at the end.
    pos_->remove_line();  // no current row: nothing
    QVERIFY(pos_->add_cart_item(cart_item(u"P-1"_s, u"Tea"_s, u"5"_s)));
    QVERIFY(pos_->add_cart_item(cart_item(u"P-2"_s, u"Milk"_s, u"7.25"_s)));
    QCOMPARE(pos_->summary_labels[u"Net Payable"_s]->text(), u"12.25"_s);
    pos_->cart->setCurrentCell(0, 0);
    pos_->remove_button->click();
    QCOMPARE(pos_->_cart_lines.size(), size_t(1));
    // The remaining line has moved up to row 0.
    QCOMPARE(cell(0, PosCheckout::ColProduct), u"Milk"_s);
    QCOMPARE(pos_->summary_labels[u"Net Payable"_s]->text(), u"7.25"_s);
    pos_->cart->setCurrentCell(0, 0);
    pos_->remove_line();
    // Removing the last line brings back the empty page, and the summary returns to zeros instead
    // of keeping the last figures.
    QCOMPARE(pos_->cart_stack->currentWidget(), pos_->cart_empty);
    QCOMPARE(summary(), (QStringList{u"0.00"_s, u"0.00"_s, u"0.00"_s, u"0.00"_s}));
    QVERIFY(pos_->told.isEmpty());
  }

  void refused_items_leave_the_cart() {
    Json batch = cart_item(u"P-3"_s, u"Yoghurt"_s, u"2"_s);
    batch["product_type"] = "STOCK_ITEM";
    batch["track_stock"] = true;
    // Batch tracking is on but the item names no batch, which is the reason for the refusal.
    batch["track_batch"] = true;
    QVERIFY(!pos_->add_cart_item(batch));
    QCOMPARE(pos_->told, QStringList{u"Cart: A batch is required for this product."_s});
    // The refusal leaves no half-added line behind, neither in the data nor on screen.
    QVERIFY(pos_->_cart_lines.empty());
    QCOMPARE(pos_->cart_stack->currentWidget(), pos_->cart_empty);
  }
};

POS_TEST_WIDGETS_MAIN(TestPosCheckoutCart)
}  // namespace test_pos_checkout_cart
#include "test_pos_checkout_cart.moc"
