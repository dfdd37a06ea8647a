/*
 * Checks how a data grid picks its column widths and how a cell turns a JSON value into text. Keys
 * drive both: hints in a column's key choose a starting width and help decide alignment and money
 * format. configure_data_table applies the widths and names one stretch column, and from then on
 * the grid fits itself again whenever its size or its cells change. That happens in the event loop
 * after the change, so the tests show the window, wait for a first result and only then compare
 * the rest. The cell tests need no window and call format_table_item on a lone item.
 */
#include "core/datetime_display.h"
#include "support/test_main.h"
#include "ui/widgets/table_helpers.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

namespace test_table_helpers {

using namespace Qt::StringLiterals;

// Each slot with a partner ending in _data runs once for every row added there, and QFETCH reads
// that row's columns by name.
class TestTableHelpers : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Date-times are shown in the business time zone, so the expected texts hold only with a fixed
  // one. It is set again before each data row.
  void init() { QVERIFY(set_business_time_zone(QStringLiteral("Asia/Karachi"))); }

  // The hints are tried in a fixed order and the first match gives the width: numeric 116, date
  // 132, code 138, descriptive 220, and 150 when nothing matches. A heading that needs more widens
  // the column, up to 320.
  void widths_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<int>("width");
    QTest::newRow("numeric") << "total_amount"
                             << "Total" << 116;
    // Hints match anywhere in the key: "account" contains "count", so the key is numeric at 116
    // although it also ends in "code", which would give 138.
    QTest::newRow("substring match: account_code has count") << "account_code"
                                                             << "Account" << 116;
    // A key can hold hints of two kinds. The order decides, so an amount that is due gets 116 and
    // not the 132 of a date.
    QTest::newRow("numeric before date") << "due_amount"
                                         << "Due" << 116;
    QTest::newRow("date") << "created_at"
                          << "Created" << 132;
    QTest::newRow("code") << "status"
                          << "Status" << 138;
    QTest::newRow("description") << "customer_name"
                                 << "Customer" << 220;
    // Keys are compared without regard to case, so a capital letter doesn't drop the column to the
    // default 150.
    QTest::newRow("capitals fold") << "Supplier"
                                   << "Supplier" << 220;
    QTest::newRow("no hint") << "notes"
                             << "Notes" << 150;
    // Grids set up from headings alone use column positions as keys. The heading itself gives no
    // hint, so "Tax" stays at the default.
    QTest::newRow("position number") << "3"
                                     << "Tax" << 150;
    // Eighty wide letters need far more than 320 pixels, so only the cap can give this result.
    QTest::newRow("long heading capped") << "customer_name" << QString(80, u'W') << 320;
  }
  void widths() {
    QFETCH(QString, key);
    QFETCH(QString, heading);
    QFETCH(int, width);
    QTableWidget table;
    // The metrics come from a real header because the heading's share of the width depends on the
    // font it is drawn in.
    QCOMPARE(recommended_width(key, heading, table.horizontalHeader()->fontMetrics()), width);
  }
  void heading_wider_than_content() {
    QTableWidget table;
    const QFontMetrics metrics = table.horizontalHeader()->fontMetrics();
    const QString heading = QStringLiteral("Outstanding balance after returns");
    // A heading gets its text width plus 28 pixels of room around it.
    const int expected = metrics.horizontalAdvance(heading) + 28;
    // Guards the test itself. If the text measured only 100 pixels, 128 would lie below the
    // default of 150, and above 320 the cap would answer; in both cases the comparison below would
    // not test the heading rule.
    QVERIFY(expected > 150 && expected < 320);
    QCOMPARE(recommended_width(QStringLiteral("notes"), heading, metrics), expected);
  }

  // The stretch column is chosen in this order: the column named by the stretch key, the first
  // descriptive column, the last column.
  void stretch_column_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("stretch_key");
    QTest::addColumn<int>("stretched");
    // "code" and "status" are passed over because they are not descriptive, so position 2
    // stretches.
    QTest::newRow("first descriptive")
        << QStringList{QStringLiteral("code"), QStringLiteral("status"), QStringLiteral("name")} << QString()
        << 2;
    QTest::newRow("last without a descriptive column")
        << QStringList{QStringLiteral("code"), QStringLiteral("status")} << QString() << 1;
    // By the descriptive rule "name" at position 0 would be chosen; the key moves the choice to
    // position 1.
    QTest::newRow("stretch key wins")
        << QStringList{QStringLiteral("name"), QStringLiteral("product"), QStringLiteral("qty")} << "product"
        << 1;
    // A key that names no column is no error. The choice goes on as if none had been given and
    // finds "branch_name".
    QTest::newRow("absent stretch key falls back")
        << QStringList{QStringLiteral("code"), QStringLiteral("branch_name"), QStringLiteral("qty")}
        << "missing" << 1;
  }
  void stretch_column() {
    QFETCH(QStringList, keys);
    QFETCH(QString, stretch_key);
    QFETCH(int, stretched);
    // The columns must exist before the grid is configured, since resize modes are set on existing
    // header sections.
    QTableWidget table(0, static_cast<int>(keys.size()));
    ColumnPairs columns;
    for (const QString &key : keys) columns.push_back({key, key});
    // An empty string in the data rows means that the caller names no stretch column, which the
    // function takes as nullopt.
    configure_data_table(&table, columns,
                         stretch_key.isEmpty() ? std::nullopt : std::optional<QString>(stretch_key));
    QHeaderView *header = table.horizontalHeader();
    // Checks every column, so a second stretching column would fail too. The others stay
    // Interactive, which lets the user drag them.
    for (int i = 0; i < keys.size(); ++i)
      QCOMPARE(header->sectionResizeMode(i),
               i == stretched ? QHeaderView::Stretch : QHeaderView::Interactive);
    // Qt's own switch would stretch the last column whatever the chosen one is, so it has to be
    // off.
    QVERIFY(!header->stretchLastSection());
    QVERIFY(!header->sectionsMovable());
    QCOMPARE(header->minimumSectionSize(), 72);
    QCOMPARE(header->defaultSectionSize(), 140);
    QVERIFY(!table.wordWrap());
    QCOMPARE(table.textElideMode(), Qt::ElideRight);
  }

  // One rule as the grid changes size: a wide grid gives the stretch column the spare width; a
  // narrower one has its widest columns give way down to their headings, so every column stays in
  // view; only a grid too narrow for the headings themselves scrolls, every heading whole. Widened
  // again, every column gets its own width back.
  void columns_fit_the_view_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("stretching");
    // The three widths stand for the three outcomes: room to spare, too little for the columns but
    // enough for the headings, and too little even for the headings.
    QTest::newRow("wide grid") << 1800 << true;
    QTest::newRow("narrower than the columns") << 1000 << true;
    QTest::newRow("narrower than the headings") << 500 << false;
  }
  void columns_fit_the_view() {
    QFETCH(int, width);
    QFETCH(bool, stretching);
    const ColumnPairs columns{{QStringLiteral("document_number"), QStringLiteral("Internal Number")},
                              {QStringLiteral("supplier_invoice_number"), QStringLiteral("Supplier Invoice")},
                              {QStringLiteral("supplier"), QStringLiteral("Supplier")},
                              {QStringLiteral("invoice_date"), QStringLiteral("Invoice Date")},
                              {QStringLiteral("due_date"), QStringLiteral("Due Date")},
                              {QStringLiteral("net_payable"), QStringLiteral("Net Payable")},
                              {QStringLiteral("outstanding_amount"), QStringLiteral("Outstanding")},
                              {QStringLiteral("status"), QStringLiteral("Status")}};
    QTableWidget table(0, static_cast<int>(columns.size()));
    QStringList headings;
    for (const auto &[key, heading] : columns) headings << heading;
    table.setHorizontalHeaderLabels(headings);
    configure_data_table(&table, columns);
    QHeaderView *header = table.horizontalHeader();
    const int stretch = 1;  // "supplier_invoice_number", the first descriptive key
    const QFontMetrics metrics = header->fontMetrics();
    // The widths each column would have if there were room, worked out with the same font as the
    // grid. They are the measure for both halves of the test.
    QList<int> own;
    for (const auto &[key, heading] : columns) own << recommended_width(key, heading, metrics);
    table.resize(width, 300);
    table.show();
    // The viewport has its real width only once the window is on screen, and the fit depends on
    // that width.
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // Waiting for the mode also waits for the fit to have run. On the narrow grid the column must
    // leave Stretch, because Qt gives such a section only the room left over, which would cut its
    // heading.
    QTRY_COMPARE(header->sectionResizeMode(stretch),
                 stretching ? QHeaderView::Stretch : QHeaderView::Interactive);
    int total = 0;
    for (int c = 0; c < table.columnCount(); ++c) {
      total += header->sectionSize(c);
      QVERIFY(header->sectionSize(c) >= header->minimumSectionSize());
      // The floor is the column's own width or its heading with 28 pixels of room, whichever is
      // smaller. With an own width of 220 and a heading of 90 pixels the floor is 118, so the
      // column may give up 102 pixels.
      QVERIFY2(header->sectionSize(c) >= qMin(own[c], metrics.horizontalAdvance(headings[c]) + 28),
               qPrintable(headings[c] + u' ' + QString::number(header->sectionSize(c))));
    }
    if (stretching) {
      QVERIFY2(total <= table.viewport()->width(), qPrintable(QString::number(total)));
      // A scroll bar may be present and still have nothing to scroll, so a maximum of 0 counts as
      // fitting.
      QVERIFY(!table.horizontalScrollBar()->isVisible() || table.horizontalScrollBar()->maximum() == 0);
    } else {
      QTRY_VERIFY(table.horizontalScrollBar()->maximum() > 0);  // the rest is reachable by the scroll bar
    }
    table.resize(1800, 300);  // widened again
    // Goes through the same grid again, so widths lost in the narrow state would show up here. The
    // fit has to remember them; the current section sizes no longer tell.
    QTRY_COMPARE(header->sectionResizeMode(stretch), QHeaderView::Stretch);
    for (int c = 0; c < table.columnCount(); ++c)
      if (c != stretch) QCOMPARE(header->sectionSize(c), own[c]);
    // The stretch column takes whatever is left, so its exact width is open and only its lower
    // limit is checked.
    QVERIFY(header->sectionSize(stretch) >= own[stretch]);
  }

  // With room to spare a column's cells are never cut: a column still at its set-up width grows to
  // its cells, filled after the grid shows, and the stretch column keeps the rest; a column the page
  // gave a width of its own keeps it.
  void cut_cells_grow_into_spare_room() {
    const ColumnPairs columns{{u"session_no"_s, u"Session Number"_s},
                              {u"terminal"_s, u"Terminal"_s},
                              {u"notes"_s, u"Notes"_s},
                              {u"expected_cash"_s, u"Expected Cash"_s},
                              {u"status"_s, u"Status"_s}};
    QTableWidget table(0, static_cast<int>(columns.size()));
    table.setHorizontalHeaderLabels(
        {u"Session Number"_s, u"Terminal"_s, u"Notes"_s, u"Expected Cash"_s, u"Status"_s});
    // None of these keys is descriptive, so the last column, the status, becomes the stretch
    // column.
    configure_data_table(&table, columns);
    // Set after configuring on purpose: a width that differs from the set-up one marks the column
    // as sized by the page, and such a column no longer grows.
    table.setColumnWidth(2, 160);  // the page's own width for the notes
    table.resize(1100, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const QString terminal = u"T-R4 — Review Counter 4 in the back office"_s;
    // The cells come after the grid is on screen, as with a page that loads its data later. The
    // growth must therefore come from the change of the cells and not from the first layout.
    table.setRowCount(1);
    table.setItem(0, 0, new QTableWidgetItem(u"SES-R004"_s));
    table.setItem(0, 1, new QTableWidgetItem(terminal));
    // The same long text as in the terminal column. One grows and the other stays at 160, so the
    // only difference between them is the width the page set.
    table.setItem(0, 2, new QTableWidgetItem(terminal));
    table.setItem(0, 3, new QTableWidgetItem(u"12,000.00"_s));
    table.setItem(0, 4, new QTableWidgetItem(u"CLOSED"_s));
    QHeaderView *header = table.horizontalHeader();
    const int text = header->fontMetrics().horizontalAdvance(terminal);
    // The section must be wider than the bare text, since a cell needs some margin to be drawn
    // uncut.
    QTRY_VERIFY2(header->sectionSize(1) > text, qPrintable(QString::number(header->sectionSize(1))));
    QCOMPARE(header->sectionSize(2), 160);
    QCOMPARE(header->sectionResizeMode(4), QHeaderView::Stretch);
    int total = 0;
    for (int c = 0; c < table.columnCount(); ++c) total += header->sectionSize(c);
    // The growth is paid for by the stretch column, so the grid still needs no scrolling.
    QVERIFY(total <= table.viewport()->width());
    // Without room to spare nothing grows: every column stays in view.
    table.resize(640, 300);
    // The terminal column must give back what it gained and return at least to 150, the width of a
    // key without a hint.
    QTRY_VERIFY(header->sectionSize(1) <= 150);
    // The right edge of the last column lies inside the viewport, so the whole row can be seen.
    QVERIFY(header->sectionViewportPosition(4) + header->sectionSize(4) <= table.viewport()->width());
  }

  // The rule looks at a grid again after its cells change; when the widths come out as they were,
  // the header is left as painted (a cart or a list refreshed line by line repaints only its lines).
  void unchanged_widths_leave_the_header_unpainted() {
    const ColumnPairs columns{{u"product"_s, u"Product"_s}, {u"total"_s, u"Total"_s}};
    QTableWidget table(2, 2);
    table.setHorizontalHeaderLabels({u"Product"_s, u"Total"_s});
    configure_data_table(&table, columns);
    table.resize(700, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    for (int row = 0; row < 2; ++row) {
      table.setItem(row, 0, new QTableWidgetItem(u"Green Tea"_s));
      table.setItem(row, 1, new QTableWidgetItem(u"120.00"_s));
    }
    QHeaderView *header = table.horizontalHeader();
    // "product" is descriptive and stretches although it is not the last column. Waiting for it
    // shows that the first fit is done.
    QTRY_COMPARE(header->sectionResizeMode(0), QHeaderView::Stretch);
    // Lets the paints caused by the set-up and the first cells run out, so they are not counted
    // below.
    QTest::qWait(20);
    // Counts paint events and returns false, so each one goes on to the header and is drawn as
    // usual. It needs no Q_OBJECT because it overrides a virtual method and has no signals or
    // slots.
    struct PaintCount : QObject {
      int paints = 0;
      bool eventFilter(QObject *, QEvent *event) override {
        paints += event->type() == QEvent::Paint;
        return false;
      }
    } painted;
    // A header is a scroll area and draws on its viewport, so its paint events arrive there and
    // not at the header itself. The filter object is destroyed before the table, and Qt drops a
    // destroyed filter by itself.
    header->viewport()->installEventFilter(&painted);
    // The new text fits the column as the old one did, so the fit runs again and comes to the same
    // widths.
    table.item(1, 1)->setText(u"240.00"_s);
    // Gives the fit and any paint time to happen. Without the wait the count would be 0 simply
    // because nothing had run yet.
    QTest::qWait(20);
    QCOMPARE(painted.paints, 0);
    table.resize(900, 300);  // new widths: the header follows
    // The counter must also be able to rise, or the 0 above would prove nothing.
    QTRY_VERIFY(painted.paints > 0);
  }

  // A column of buttons keeps its width: the others give way, and when nothing else can, the grid
  // scrolls with the buttons reachable.
  void kept_column_never_gives_way() {
    const ColumnPairs columns{{QStringLiteral("full_name"), QStringLiteral("Full Name")},
                              {QStringLiteral("email"), QStringLiteral("Email")},
                              {QStringLiteral("company_name"), QStringLiteral("Company")},
                              {QStringLiteral("Actions"), QStringLiteral("Actions")}};
    QTableWidget table(0, static_cast<int>(columns.size()));
    table.setHorizontalHeaderLabels({u"Full Name"_s, u"Email"_s, u"Company"_s, u"Actions"_s});
    // The stretch column is named outright, so the choice doesn't depend on which of the keys
    // count as descriptive.
    configure_data_table(&table, columns, u"full_name"_s);
    table.setColumnWidth(1, 190);
    table.setColumnWidth(3, 130);
    // The call takes only the column, so the width to hold is the 130 set just before.
    keep_column_width(&table, 3);
    // Email and the buttons alone take 190 + 130 = 320 pixels, which leaves 100 at most for two
    // name columns. Something has to shrink, and it must not be the buttons.
    table.resize(420, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QHeaderView *header = table.horizontalHeader();
    QTRY_VERIFY(header->sectionSize(1) < 190);
    QCOMPARE(header->sectionSize(3), 130);
    // The buttons' right edge is inside the viewport, so they can be clicked without scrolling. On
    // failure the message gives the column's left edge.
    QVERIFY2(header->sectionViewportPosition(3) + header->sectionSize(3) <= table.viewport()->width(),
             qPrintable(QString::number(header->sectionViewportPosition(3))));
    table.resize(1200, 300);
    QTRY_COMPARE(header->sectionSize(1), 190);  // the width its page gave it
    QCOMPARE(header->sectionSize(3), 130);
  }

  void columns_from_headings() {
    QTableWidget table(0, 3);
    table.setHorizontalHeaderLabels(
        {QStringLiteral("Customer"), QStringLiteral("Total"), QStringLiteral("Date")});
    // Without key pairs the keys are the positions "0", "1" and "2", so the headings are used for
    // nothing but their text width.
    configure_data_table(&table);
    QHeaderView *header = table.horizontalHeader();
    // Position numbers match no hint: default widths, the last column stretches.
    QCOMPARE(table.columnWidth(0), 150);
    // If the heading served as the key, "Total" would be numeric and get 116.
    QCOMPARE(table.columnWidth(1), 150);
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(header->sectionResizeMode(2), QHeaderView::Stretch);
    QCOMPARE(int(header->defaultAlignment()), int(Qt::AlignLeft | Qt::AlignVCenter));
  }

  // The value column holds JSON text, so a row can choose between a number, a string, a boolean
  // and null for the same key. The flag "right" says whether the cell must be aligned to the
  // right.
  void cells_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");  // JSON
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("right");
    // Karachi is five hours ahead of UTC, so 22:30 on the 5th becomes 03:30 on the 6th: the day
    // moves along with the hour.
    QTest::newRow("date-time in the compact layout") << "created_at"
                                                     << R"("2026-03-05T22:30:00Z")"
                                                     << ""
                                                     << "06-Mar-2026 03:30 AM" << false;
    // A date without a time is not moved by the zone, and it has a layout of its own with spaces
    // instead of hyphens.
    QTest::newRow("date") << "due_date"
                          << R"("2026-03-05")"
                          << ""
                          << "05 Mar 2026" << false;
    // A missing date shows a dash, whereas the missing plain value in the next row leaves the cell
    // empty.
    QTest::newRow("absent date") << "due_date"
                                 << "null"
                                 << "" << QStringLiteral("\u2014") << false;
    QTest::newRow("absent plain value") << "notes"
                                        << "null"
                                        << ""
                                        << "" << false;
    QTest::newRow("booleans") << "is_active"
                              << "true"
                              << ""
                              << "True" << false;
    QTest::newRow("numeric right-aligned") << "total_amount"
                                           << "1234.5"
                                           << ""
                                           << "1,234.50" << true;
    // "total" alone would make this money. As a count it gets no decimals, yet it still lines up
    // on the right with other numbers.
    QTest::newRow("a count is no amount") << "total_lines"
                                          << "12"
                                          << ""
                                          << "12" << true;
    QTest::newRow("a rate is no amount") << "tax_rate"
                                         << "17"
                                         << ""
                                         << "17" << true;
    // Alignment follows the key and not the JSON type: this value is a string and is still set to
    // the right, with no grouping put into the code.
    QTest::newRow("a code is no amount") << "tax_code"
                                         << R"("1001")"
                                         << ""
                                         << "1001" << true;
    QTest::newRow("money with currency, number") << "net_total"
                                                 << "1234.5"
                                                 << "PKR"
                                                 << "PKR 1,234.50" << true;
    QTest::newRow("money with currency, text") << "net_total"
                                               << R"("1234.5")"
                                               << "PKR"
                                               << "PKR 1,234.50" << true;
    // Text that can't be read as a number is shown as it came, without the currency. It stays on
    // the right because the key holds a numeric hint.
    QTest::newRow("money not a number") << "net_total"
                                        << R"("n/a")"
                                        << "PKR"
                                        << "n/a" << true;
    // One form for every amount, whatever JSON type or precision the server sends.
    QTest::newRow("money without currency, text") << "net_total"
                                                  << R"("1234.5")"
                                                  << ""
                                                  << "1,234.50" << true;
    QTest::newRow("money, two places") << "sales_price"
                                       << R"("1450.00")"
                                       << ""
                                       << "1,450.00" << true;
    QTest::newRow("money, one place") << "sales_price"
                                      << "1500.0"
                                      << ""
                                      << "1,500.00" << true;
    QTest::newRow("money, whole number") << "sales_price"
                                         << "130"
                                         << ""
                                         << "130.00" << true;
    // Rounding to two places carries through both nines and into the whole part.
    QTest::newRow("money, many places") << "unit_cost"
                                        << R"("99.999")"
                                        << ""
                                        << "100.00" << true;
    // The nearest double to 1.005 lies slightly below it and would round to 1.00. Only work on the
    // decimal digits of the text gives 1.01.
    QTest::newRow("money halves round up exactly") << "paid"
                                                   << R"("1.005")"
                                                   << "USD"
                                                   << "USD 1.01" << true;
    // The sign stands between the currency and the digits, and rounding goes by size: .891 becomes
    // .89.
    QTest::newRow("money negative millions") << "balance"
                                             << "-1234567.891"
                                             << "PKR"
                                             << "PKR -1,234,567.89" << true;
    // The carry adds a digit in front, so the thousands separator has to be placed after rounding
    // and not before.
    QTest::newRow("money carry") << "credit"
                                 << R"("999.995")"
                                 << "PKR"
                                 << "PKR 1,000.00" << true;
    QTest::newRow("money exponent") << "gross"
                                    << R"("1.5e3")"
                                    << "PKR"
                                    << "PKR 1,500.00" << true;
    // The amount rounds to zero, and the minus sign must go with it, or the cell would read -0.00.
    QTest::newRow("money tiny negative") << "cash"
                                         << R"("-0.001")"
                                         << "PKR"
                                         << "PKR 0.00" << true;
    // No value gives an empty cell and not a lone currency code. The alignment still follows the
    // key.
    QTest::newRow("money absent") << "net_total"
                                  << "null"
                                  << "PKR"
                                  << "" << true;
    // Shown as money, so aligned as money, though no numeric hint is in the key.
    QTest::newRow("gross sales as money") << "gross_sales"
                                          << R"("2500")"
                                          << "PKR"
                                          << "PKR 2,500.00" << true;
    QTest::newRow("net sales as money") << "net_sales"
                                        << "99.5"
                                        << "PKR"
                                        << "PKR 99.50" << true;
    // Compare the same text under "net_total" above: this key has no numeric hint, so only a value
    // really shown as money moves to the right.
    QTest::newRow("gross sales, not a number") << "gross_sales"
                                               << R"("n/a")"
                                               << "PKR"
                                               << "n/a" << false;
    QTest::newRow("gross sales without currency") << "gross_sales"
                                                  << R"("2500")"
                                                  << ""
                                                  << "2,500.00" << true;
    // A boolean is recognised before the money rule applies, so the word "cash" in the key turns
    // it into neither an amount nor a right-aligned cell.
    QTest::newRow("a flag under a money word") << "cash_equivalent"
                                               << "true"
                                               << ""
                                               << "True" << false;
    QTest::newRow("a ledger debit is money") << "debit"
                                             << R"("42000.00")"
                                             << ""
                                             << "42,000.00" << true;
    // The key contains "count", the same hint that makes "account_code" numeric for its width, and
    // must still not be taken for a number here.
    QTest::newRow("a country is no number") << "country"
                                            << R"("PK")"
                                            << ""
                                            << "PK" << false;
  }
  void cells() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, currency);
    QFETCH(QString, text);
    QFETCH(bool, right);
    QTableWidgetItem item;
    // Cells that are not numbers must keep the alignment the item came with, so the default is
    // read first and no fixed value is assumed.
    const int before = item.textAlignment();
    // As with the stretch key above, an empty string in the data means that no currency is given.
    format_table_item(&item, key, Json::parse(value.toStdString()),
                      currency.isEmpty() ? std::nullopt : std::optional<QString>(currency));
    QCOMPARE(item.text(), text);
    // The tooltip repeats the shown text, so a value cut by a narrow column can still be read in
    // full.
    QCOMPARE(item.toolTip(), text);
    QCOMPARE(item.textAlignment(), right ? int(Qt::AlignRight | Qt::AlignVCenter) : before);
  }

  // A cell draws at most MAX_CELL_TEXT characters of a huge text, cut on a character boundary.
  void long_texts_are_capped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("drawn");
    const QString pair = QString::fromUtf16(u"\U0001F600");  // one character, two UTF-16 units
    // Exactly at the limit of 1000 nothing is cut and no ellipsis is added.
    QTest::newRow("fits") << QString(1000, u'a') << QString(1000, u'a');
    // 1 << 20 is 1,048,576 characters. The cell keeps the first 1000 and adds one ellipsis, so the
    // limit counts the text without the ellipsis.
    QTest::newRow("a megabyte") << QString(1 << 20, u'b') << QString(1000, u'b') + QChar(0x2026);
    // The pair fills units 1000 and 1001, so a plain cut at 1000 would leave half a character. The
    // cut moves back to 999 units and drops the whole pair.
    QTest::newRow("pair across the cut")
        << QString(999, u'c') + pair + u"tail"_s << QString(999, u'c') + QChar(0x2026);
  }
  void long_texts_are_capped() {
    QFETCH(QString, text);
    QFETCH(QString, drawn);
    QTableWidgetItem item;
    // The text is wrapped as a JSON string directly and not parsed, so it needs no quotes or
    // escapes.
    format_table_item(&item, u"description"_s, Json(text.toStdString()));
    QCOMPARE(item.text(), drawn);
  }
};

POS_TEST_WIDGETS_MAIN(TestTableHelpers)
}  // namespace test_table_helpers
#include "test_table_helpers.moc"
