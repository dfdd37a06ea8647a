// The table hall and the kitchen board against the substitute server: columns by width and redraws
// only when the count changes, tile and card texts, failures that keep the board, the kitchen's
// requests (station change, timer ticks skipped under a warning or while hidden) and the hand-off of
// a tile to the restaurant counter through the shell.
#include "api/api_client.h"
#include "services/restaurant_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/layouts/focus_bar.h"
#include "ui/layouts/main_shell.h"
#include "ui/modal_answers.h"
#include "ui/pages/restaurant/kitchen_screen_page.h"
#include "ui/pages/restaurant/restaurant_pos_page.h"
#include "ui/pages/restaurant/restaurant_setup_page.h"
#include "ui/pages/restaurant/table_hall_page.h"
#include "ui/pages/restaurant/ticket_text.h"
#include "ui/themes/theme_manager.h"
#include "ui/themes/theme_tokens.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

#include <map>
#include <memory>

namespace test_restaurant_boards {

using namespace Qt::StringLiterals;

namespace {

// Drives the two restaurant boards with either seeded data or pinned answers and judges them by
// what is drawn, what was requested and how often they redrew. The builders hall() and kitchen()
// clear the server's faults, pin an answer if given one, show the page and wait for its first
// render. A test that wants a later failure or a changed answer therefore sets it after the
// builder has returned. The free helpers read the grid by cell position, and tests compare widget
// pointers to tell a kept tile or card from a redrawn one. The last tests run the same pages
// inside the shell.
const QString kMainBranch = u"r46a528fb377271b0f4b7bfbc"_s;

// Builds a hall answer of n free tables, t-0 to t-(n-1), without orders. The list starts as an
// explicit array, so n = 0 gives an empty list and not a null, which keeps an empty hall distinct
// from a broken answer.
Json tables(int n) {
  Json items = Json::array();
  for (int i = 0; i < n; ++i)
    items.push_back(Json{{"reference", "t-" + std::to_string(i)},
                         {"code", "T" + std::to_string(i)},
                         {"name", "Table " + std::to_string(i)},
                         {"display_status", "AVAILABLE"},
                         {"order_reference", ""}});
  return Json{{"items", items}};
}

// The widgets of a board's grid by row: {row: count}.
QList<int> row_sizes(QGridLayout *grid) {
  // The map is sorted by row number, so the sizes come out top to bottom whatever order the layout
  // stores its items in. Seven tiles in three columns give {3, 3, 1}; a row without widgets has no
  // entry.
  std::map<int, int> rows;
  for (int i = 0; i < grid->count(); ++i) {
    int row = 0, column = 0, rs = 0, cs = 0;
    grid->getItemPosition(i, &row, &column, &rs, &cs);
    ++rows[row];
  }
  QList<int> sizes;
  for (const auto &[row, n] : rows) sizes << n;
  return sizes;
}

// The board's widgets of one kind in reading order (row by row), whatever order the grid holds them in.
template <class T>
QList<T *> on_board(QGridLayout *grid) {
  // Pairs compare by row first and then by column, which is what makes the walk below reading
  // order. Widgets of another type are left out, so asking for QLabel on a board of tiles gives an
  // empty list.
  std::map<std::pair<int, int>, T *> cells;
  for (int i = 0; i < grid->count(); ++i)
    if (auto *w = qobject_cast<T *>(grid->itemAt(i)->widget())) {
      int row = 0, column = 0, rs = 0, cs = 0;
      grid->getItemPosition(i, &row, &column, &rs, &cs);
      cells[{row, column}] = w;
    }
  QList<T *> found;
  for (const auto &[cell, w] : cells) found << w;
  return found;
}

// Turns buttons into their captions, keeping the order, so that a whole board or card can be
// compared in one step.
QStringList texts(const QList<QPushButton *> &buttons) {
  QStringList out;
  for (auto *b : buttons) out << b->text();
  return out;
}

// The buttons a card offers (a kept card hides those its ticket's status does not need).
QList<QPushButton *> offered(QWidget *card) {
  // isHidden() looks at the button's own flag, not at whether its parents are on screen, so the
  // result does not depend on the card being scrolled into view.
  QList<QPushButton *> out;
  for (auto *b : card->findChildren<QPushButton *>())
    if (!b->isHidden()) out << b;
  return out;
}

using Part = TicketText::Part;

// A kitchen card's text of one part (the first line of it), empty for a card without texts.
QString card_text(QWidget *card, Part part) {
  auto *text = card->findChild<TicketText *>(u"ticketText"_s);
  return text ? text->text(part) : QString();
}

// The title contains the status, as in "KOT-0004  •  SENT", so a card must be looked up by its new
// title after the ticket moves on. Gives null when no card in the grid matches.
QFrame *card_titled(QGridLayout *grid, const QString &title) {
  for (auto *card : on_board<QFrame>(grid))
    if (card_text(card, Part::Title) == title) return card;
  return nullptr;
}

// A complete kitchen ticket with usable defaults, so a test states only what matters to it. The
// default 60 seconds reads as "1 min" on the card.
Json ticket(const char *ref, const char *status, Json extra = Json::object()) {
  Json t{{"reference", ref},
         {"kot_number", std::string("KOT-") + ref},
         {"status", status},
         {"order_number", "RO-9"},
         {"order_type", "TAKEAWAY"},
         {"table", "Table 4"},
         {"station", "Grill"},
         {"elapsed_seconds", 60},
         {"order_notes", ""},
         {"items", Json::array({Json{{"quantity", "2"}, {"name", "Naan"}, {"notes", ""}}})}};
  // Keys in extra replace the defaults whole or are added: passing "items" swaps the entire list
  // and does not merge into the Naan line.
  for (auto it = extra.begin(); it != extra.end(); ++it) t[it.key()] = it.value();
  return t;
}

}  // namespace

// Fixture for both boards. The page builders return owning pointers that tests keep as locals, so
// the pages are gone before cleanup() stops the server they talk to.
class TestRestaurantBoards : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<TableHallPage> hall(int width, const Json &answer = Json()) {
    // Drops answers pinned by an earlier page of the same test, so a call without an answer really
    // gets the seeded hall.
    server_->faults().clear();
    // A null Json means that no answer was given. Otherwise the fault mechanism is used with
    // status 200, which makes it a fixed successful answer; kAlways keeps it in force for every
    // later reload too.
    if (!answer.is_null())
      server_->faults().fail("GET", "restaurant/table-hall", 200, answer, Faults::kAlways);
    auto page = std::make_unique<TableHallPage>(client_.get());
    page->resize(width, 800);
    page->show();
    (void)test_support::wait_for([&] { return page->renders >= 1; });
    return page;
  }
  // The same steps as hall() for the kitchen route. The clearing covers all routes, so building a
  // kitchen board also lifts a fault that was set for the hall.
  std::unique_ptr<KitchenScreenPage> kitchen(const Json &answer = Json(), int width = 1400) {
    server_->faults().clear();
    if (!answer.is_null())
      server_->faults().fail("GET", "restaurant/kitchen/tickets", 200, answer, Faults::kAlways);
    auto page = std::make_unique<KitchenScreenPage>(client_.get());
    page->resize(width, 900);
    page->show();
    (void)test_support::wait_for([&] { return page->renders >= 1; });
    return page;
  }

 private Q_SLOTS:
  // The branch is set before any page is built, since the hall's very first request already
  // carries it as branch_ref.
  void init() {
    start();
    client_->set_current_branch(kMainBranch, u"DEMO-MAIN"_s);
  }
  void cleanup() { stop(); }

  // --- table hall ---

  void hall_columns_data() {
    // The rows sit on both sides of the 1500 px limit: 1499 still gives three columns, 1500 gives
    // four, so seven tables change from 3+3+1 to 4+3. With no tables the message label is the
    // single widget, hence {1}.
    QTest::addColumn<int>("tables");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("7 at 1400: rows of 3") << 7 << 1400 << QList<int>{3, 3, 1};
    QTest::newRow("7 at 1499: still 3") << 7 << 1499 << QList<int>{3, 3, 1};
    QTest::newRow("7 at 1500: rows of 4") << 7 << 1500 << QList<int>{4, 3};
    QTest::newRow("8 at 1600") << 8 << 1600 << QList<int>{4, 4};
    QTest::newRow("empty hall: the label alone") << 0 << 1400 << QList<int>{1};
  }
  void hall_columns() {
    QFETCH(int, tables);
    QFETCH(int, width);
    QFETCH(QList<int>, rows);
    // The local variable tables hides the helper of that name, so the helper is called through its
    // namespace.
    auto page = hall(width, test_restaurant_boards::tables(tables));
    QCOMPARE(row_sizes(page->grid), rows);
    // The column count follows the width alone, so it is expected even for the empty hall, where
    // only a label is drawn.
    QCOMPARE(page->_last_columns, std::optional<int>(width >= 1500 ? 4 : 3));
    if (tables == 0) {
      QCOMPARE(page->summary_label->text(), u"0 available • 0 occupied"_s);
      const auto labels = on_board<QLabel>(page->grid);
      QCOMPARE(labels.size(), 1);
      QCOMPARE(labels.front()->text(), u"No active restaurant tables. Add tables in Restaurant Setup."_s);
    }
  }

  // Crossing 1500 px redraws a turn later; resizes that keep the count, and an empty hall, never do.
  void hall_redraws_only_on_a_column_change() {
    // The first resize stays below 1500, and the events are processed so that a redraw queued by
    // mistake would show up in the counter.
    auto page = hall(1400, tables(7));
    page->resize(1450, 800);
    QCoreApplication::processEvents();
    QCOMPARE(page->renders, 1);
    page->resize(1600, 800);
    QCOMPARE(page->renders, 1);  // not inside the resize handling
    QTRY_COMPARE(page->renders, 2);
    QCOMPARE(row_sizes(page->grid), (QList<int>{4, 3}));
    // From 1600 to 1700 the count stays at four, so the counter must stay at 2; going down to 1300
    // crosses the limit again and brings the third render.
    page->resize(1700, 800);
    QCoreApplication::processEvents();
    QCOMPARE(page->renders, 2);
    page->resize(1300, 800);
    QTRY_COMPARE(page->renders, 3);
    QCOMPARE(row_sizes(page->grid), (QList<int>{3, 3, 1}));

    // Both resizes cross the limit, one in each direction. The short wait gives a deferred redraw
    // time to happen, so an unchanged counter means something.
    auto empty = hall(1400, tables(0));
    empty->resize(1600, 800);
    empty->resize(1200, 800);
    QTest::qWait(20);
    QCOMPARE(empty->renders, 1);
  }

  void hall_tiles() {
    // Each table tests a fallback. A null, empty or absent area reads "Main Area", an empty name
    // gives way to the code, a null guest count becomes a dash, and an amount may be a number or a
    // string, with "99.999" rounded to 100.00. Only t-3 has the exact status AVAILABLE and counts
    // as available; t-4 with its empty status is drawn available yet counted occupied.
    const Json answer{
        {"items",
         Json::array({
             Json{{"reference", "t-1"},
                  {"code", "R-1"},
                  {"name", "Rooftop 1"},
                  {"area", "Rooftop"},
                  {"display_status", "RESERVED"},
                  {"order_reference", ""}},
             Json{{"reference", "t-2"},
                  {"code", "MH-09"},
                  {"name", ""},
                  {"area", nullptr},
                  {"display_status", "OCCUPIED"},
                  {"order_number", "RO-0042"},
                  {"order_reference", "o-42"},
                  {"guest_count", nullptr},
                  {"amount", 1234.5}},
             Json{{"reference", "t-3"},
                  {"code", "FS-01"},
                  {"name", "Family 1"},
                  {"area", ""},
                  {"display_status", "AVAILABLE"},
                  {"guest_count", 3},
                  {"amount", "99.999"},
                  {"order_number", "RO-7"},
                  {"order_reference", "o-7"}},
             Json{{"reference", "t-4"}, {"code", "X"}, {"name", "<b>Bar</b>"}, {"display_status", ""}},
         })}};
    auto page = hall(1400, answer);
    // A reserved table is drawn available but counted occupied.
    QCOMPARE(page->summary_label->text(), u"1 available • 3 occupied"_s);
    const auto tiles = on_board<QPushButton>(page->grid);
    QCOMPARE(tiles.size(), 4);
    // The order lines follow the order and not the status: t-3 says Available but still shows
    // RO-7, guests and amount. The tags in the last name must stay visible as plain characters.
    QCOMPARE(texts(tiles), (QStringList{u"Rooftop 1\nRooftop\nReserved"_s,
                                        u"MH-09\nMain Area\nOccupied\nRO-0042\nGuests: —\nPKR 1,234.50"_s,
                                        u"Family 1\nMain Area\nAvailable\nRO-7\nGuests: 3\nPKR 100.00"_s,
                                        u"<b>Bar</b>\nMain Area\nAvailable"_s}));
    // The object name is what tells the tile kinds apart, and a reserved table shares the
    // available one.
    QCOMPARE(tiles[0]->objectName(), u"tableTileAvailable"_s);
    QCOMPARE(tiles[1]->objectName(), u"tableTileOccupied"_s);
    QCOMPARE(tiles[3]->objectName(), u"tableTileAvailable"_s);
    QVERIFY(tiles[0]->minimumWidth() >= 190 && tiles[0]->minimumHeight() >= 140);

    // Both spies are in place before the clicks, so each click is seen to send one signal and not
    // the other. The reserved tile without an order hands over its whole table object, the
    // occupied one only its order reference.
    QSignalSpy started(page.get(), &TableHallPage::table_started);
    QSignalSpy opened(page.get(), &TableHallPage::order_opened);
    tiles[0]->click();
    tiles[1]->click();
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.front().front().value<Json>(), answer["items"][0]);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.front().front().toString(), u"o-42"_s);
  }

  // The seeded hall of the working branch: inactive tables left out, the open order on Table 2.
  void hall_from_the_server_and_a_failed_refresh() {
    // No answer is pinned here, so the request goes through to the seed. Comparing the complete
    // query also shows that branch_ref is the sole parameter.
    auto page = hall(1400);
    QCOMPARE(
        QString::fromStdString(server_->requests().matching("GET", "restaurant/table-hall").front().query),
        u"branch_ref="_s + kMainBranch);
    QCOMPARE(page->items.size(), std::size_t(12));
    QCOMPARE(page->summary_label->text(), u"9 available • 3 occupied"_s);
    const auto tiles = on_board<QPushButton>(page->grid);
    QCOMPARE(tiles[1]->text(), u"Table 2\nMain Hall\nOccupied\nRO-0001\nGuests: 4\nPKR 2,550.00"_s);

    // The fault is set after the first good load, so there is a board to lose. The checks follow
    // the click without waiting, which relies on the reload finishing inside click().
    server_->faults().fail("GET", "restaurant/table-hall", 500, Json{{"detail", "boom"}}, Faults::kAlways);
    page->refresh_button->click();
    QCOMPARE(page->summary_label->text(),
             u"Table Hall is temporarily unavailable. Please refresh and try again."_s);
    QCOMPARE(on_board<QPushButton>(page->grid).size(), 12);
    // An unchanged render counter shows that the old tiles were left alone, not cleared and drawn
    // again from the old data.
    QCOMPARE(page->renders, 1);
  }

  // An answer that is not a hall (a bare number, items that are not a list) is a failed load, not an
  // empty hall; the kitchen board reads its answer the same way.
  void broken_answers_are_failed_loads_data() {
    // The rows are JSON texts, so "text" carries its own quotes. All three parse correctly; what
    // is wrong is their shape, which the page has to notice itself.
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("bare number") << QByteArray("42");
    QTest::newRow("text") << QByteArray("\"tables\"");
    QTest::newRow("items not a list") << QByteArray(R"({"items": 5})");
  }
  void broken_answers_are_failed_loads() {
    QFETCH(QByteArray, answer);
    const Json broken = Json::parse(answer.toStdString());
    // The good hall is loaded first and the broken answer pinned afterwards, because hall() would
    // clear it.
    auto page = hall(1400);
    server_->faults().fail("GET", "restaurant/table-hall", 200, broken, Faults::kAlways);
    page->refresh_button->click();
    QCOMPARE(page->summary_label->text(),
             u"Table Hall is temporarily unavailable. Please refresh and try again."_s);
    QCOMPARE(on_board<QPushButton>(page->grid).size(), 12);
    // The message of an empty hall is a QLabel in the grid, so finding none shows that the bad
    // answer was not taken for a hall without tables.
    QVERIFY(on_board<QLabel>(page->grid).isEmpty());

    // Building this board clears the faults, so it starts from the seeded tickets; the broken
    // answer is then pinned for its own route.
    auto board = kitchen();
    const std::size_t cards = on_board<QFrame>(board->grid).size();
    server_->faults().fail("GET", "restaurant/kitchen/tickets", 200, broken, Faults::kAlways);
    board->refresh_button->click();
    QCOMPARE(board->status_label->text(),
             u"Kitchen tickets are temporarily unavailable. Please refresh and try again."_s);
    QCOMPARE(on_board<QFrame>(board->grid).size(), cards);
  }

  // Orders change while the hall is out of sight: showing it again reads it again.
  void hall_reloads_when_shown_again() {
    // The request count is taken after the first load and must grow by exactly one, so a second
    // request on showing the page would fail the test as well.
    auto page = hall(1400);
    const std::size_t before = count("GET", "restaurant/table-hall");
    page->hide();
    page->show();
    QTRY_COMPARE(count("GET", "restaurant/table-hall"), before + 1);
    QTRY_COMPARE(page->renders, 2);
  }

  // A reload keeps the tiles of tables that read the same and draws anew the one that changed.
  void hall_reload_redraws_what_changed() {
    Json answer = tables(4);
    auto page = hall(1400, answer);
    // The old pointers are kept for comparison only. The tile for a changed table is replaced, so
    // before[2] must not be used as a widget after the reload.
    const auto before = on_board<QPushButton>(page->grid);
    answer["items"][2]["display_status"] = "OCCUPIED";
    answer["items"][2]["order_number"] = "RO-3";
    answer["items"][2]["order_reference"] = "o-3";
    // The first answer was pinned with kAlways and would not run out by itself, so it is cleared
    // before the changed one is pinned.
    server_->faults().clear();
    server_->faults().fail("GET", "restaurant/table-hall", 200, answer, Faults::kAlways);
    page->load();
    const auto after = on_board<QPushButton>(page->grid);
    QCOMPARE(after.size(), 4);
    QCOMPARE(after[0], before[0]);
    QCOMPARE(after[3], before[3]);
    QVERIFY(after[2] != before[2]);
    QCOMPARE(after[2]->objectName(), u"tableTileOccupied"_s);
    // The changed table has an order but no guest count or amount in the answer, which read as a
    // dash and PKR 0.00.
    QCOMPARE(after[2]->text(), u"Table 2\nMain Area\nOccupied\nRO-3\nGuests: —\nPKR 0.00"_s);
    QCOMPARE(page->summary_label->text(), u"3 available • 1 occupied"_s);
    QSignalSpy opened(page.get(), &TableHallPage::order_opened);
    // Clicking the new tile checks that it was connected to the new order and not just given a new
    // text.
    after[2]->click();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.front().front().toString(), u"o-3"_s);
  }

  // --- kitchen board ---

  void kitchen_cards_data() {
    // Elapsed time is cut to whole minutes: 179 seconds give 2 min, not 3, and a null gives 0 min.
    // Underscores become spaces, so ON_HOLD reads "ON HOLD" and DINE_IN reads "Dine In". A status
    // without a next step offers no button.
    QTest::addColumn<Json>("ticket");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("meta");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("sent: prepare or ready")
        << ticket("1", "SENT") << u"KOT-1  •  SENT"_s << u"RO-9  •  Table 4\nGrill  •  1 min"_s
        << QStringList{u"Start Preparing"_s, u"Mark Ready"_s};
    QTest::newRow("preparing: ready")
        << ticket("2", "PREPARING", Json{{"elapsed_seconds", 179}}) << u"KOT-2  •  PREPARING"_s
        << u"RO-9  •  Table 4\nGrill  •  2 min"_s << QStringList{u"Mark Ready"_s};
    QTest::newRow("ready: served") << ticket("3", "READY", Json{{"elapsed_seconds", nullptr}})
                                   << u"KOT-3  •  READY"_s << u"RO-9  •  Table 4\nGrill  •  0 min"_s
                                   << QStringList{u"Mark Served"_s};
    QTest::newRow("no table: the order type")
        << ticket("4", "ON_HOLD", Json{{"table", ""}, {"order_type", "DINE_IN"}, {"station", ""}})
        << u"KOT-4  •  ON HOLD"_s << u"RO-9  •  Dine In\nMain / Default Kitchen  •  1 min"_s << QStringList{};
  }
  void kitchen_cards() {
    QFETCH(Json, ticket);
    QFETCH(QString, title);
    QFETCH(QString, meta);
    QFETCH(QStringList, buttons);
    auto page = kitchen(Json{{"items", Json::array({ticket})}});
    const auto cards = on_board<QFrame>(page->grid);
    QCOMPARE(cards.size(), 1);
    QFrame *card = cards.front();
    QCOMPARE(card->objectName(), u"kitchenTicket"_s);
    QVERIFY(card->minimumWidth() >= 260);
    QCOMPARE(card_text(card, Part::Title), title);
    QCOMPARE(card_text(card, Part::Meta), meta);
    // This looks at all buttons and not just the offered ones: a card built fresh holds no hidden
    // buttons for other statuses.
    QCOMPARE(texts(card->findChildren<QPushButton *>()), buttons);
    QCOMPARE(page->status_label->text(), u"1 active kitchen ticket(s)"_s);
  }

  // The room the shell leaves the page at 1024, 1280 and 1920 px: the cards stand side by side in as
  // many columns as fit, none pushed past the page's edge behind a sideways scroll.
  void kitchen_cards_fit_the_page_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("1024 x 768") << 798 << 2;
    QTest::newRow("1280 x 760") << 1054 << 3;
    QTest::newRow("1920 x 1080") << 1694 << 4;
  }
  void kitchen_cards_fit_the_page() {
    QFETCH(int, width);
    QFETCH(int, columns);
    Json tickets = Json::array();
    // Six tickets are enough to fill a row at the widest case of four columns, so the cards really
    // compete for the width.
    for (const char *ref : {"1", "2", "3", "4", "5", "6"}) tickets.push_back(ticket(ref, "SENT"));
    auto page = kitchen(Json{{"items", tickets}}, width);
    auto *scroll = page->findChild<QScrollArea *>();
    QVERIFY(scroll);
    QTRY_VERIFY(!on_board<QFrame>(page->grid).empty());
    // The layout has to settle first, because the scroll bar's visibility is decided only once the
    // cards have their final size.
    QCoreApplication::processEvents();
    QVERIFY2(!scroll->horizontalScrollBar()->isVisible(),
             qPrintable(u"the board needs %1 px of %2"_s.arg(page->board->minimumSizeHint().width())
                            .arg(scroll->viewport()->width())));
    QCOMPARE(page->_last_columns, std::optional<int>(columns));
  }

  void kitchen_items_notes_and_served() {
    // The served ticket is part of the answer but gets no card, hence one card for two tickets.
    // Quantities may be strings or numbers, an item's note goes on an indented second line, and an
    // empty note adds no line.
    const Json answer{
        {"items",
         Json::array({
             ticket("1", "SERVED"),
             ticket(
                 "2", "SENT",
                 Json{{"order_notes", "Birthday <i>table</i>"},
                      {"items", Json::array({Json{{"quantity", "1.5"}, {"name", "Karahi"}, {"notes", "Mild"}},
                                             Json{{"quantity", 2}, {"name", "Naan"}, {"notes", ""}}})}}),
         })}};
    auto page = kitchen(answer);
    const auto cards = on_board<QFrame>(page->grid);
    QCOMPARE(cards.size(), 1);
    auto *text = cards.front()->findChild<TicketText *>(u"ticketText"_s);
    QCOMPARE(text->texts(Part::Item), (QStringList{u"1.5 × Karahi\n  Mild"_s, u"2 × Naan"_s}));
    QCOMPARE(text->text(Part::OrderNote), u"Order note: Birthday <i>table</i>"_s);

    // A board whose tickets are all served must look like an empty one, with the message label in
    // place of cards.
    auto served = kitchen(Json{{"items", Json::array({ticket("1", "SERVED")})}});
    QCOMPARE(served->status_label->text(), u"0 active kitchen ticket(s)"_s);
    QCOMPARE(on_board<QLabel>(served->grid).front()->text(), u"No active kitchen tickets."_s);
  }

  // A card's texts wrap at its width and never lose a word: a line longer than the card takes more
  // lines, and at every width the height holds each line as the painter wraps it.
  void kitchen_card_texts_wrap_at_the_card_width() {
    // The text widget is tested by itself, without a page or layout, so the width given to
    // heightForWidth() is the only thing that varies.
    TicketText text;
    const QString long_item =
        u"2 × Chicken Karahi with extra green chillies, no tomatoes and butter naan on the side"_s;
    text.set_lines({{Part::Title, u"KOT-1  •  SENT"_s},
                    {Part::Meta, u"RO-9  •  Table 4\nGrill  •  1 min"_s},
                    {Part::Item, long_item},
                    {Part::OrderNote, u"Order note: Serve together"_s}});
    // Works out the expected height independently: each part is measured with its own font,
    // wrapped at the width in a rectangle too tall to limit it, and the four heights are added
    // with the three gaps between them.
    const auto painted_height = [&](int width) {
      int height = 0;
      for (const Part part : {Part::Title, Part::Meta, Part::Item, Part::OrderNote}) {
        const QFontMetrics metrics(text.font_of(part));
        height += metrics
                      .boundingRect(QRect(0, 0, width, 100000),
                                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text.text(part))
                      .height();
      }
      return height + 3 * TicketText::SPACING;
    };
    // The widths go down and come back up, so a height remembered from an earlier width would be
    // caught at the second 400 or 2000.
    for (const int width : {2000, 400, 180, 400, 2000})
      QCOMPARE(text.heightForWidth(width), painted_height(width));
    // Makes sure the sample line really wraps; if it fitted at 180 px, the comparisons above would
    // prove little.
    QVERIFY(text.heightForWidth(180) > text.heightForWidth(2000));
    // Changing the title must leave the other parts as they were, and the accessible name has to
    // follow, since it is the joined text of all parts.
    text.set_text(Part::Title, u"KOT-1  •  PREPARING"_s);
    QCOMPARE(text.text(Part::Title), u"KOT-1  •  PREPARING"_s);
    QCOMPARE(text.texts(Part::Item), QStringList{long_item});
    QCOMPARE(text.accessibleName(),
             u"KOT-1  •  PREPARING\nRO-9  •  Table 4\nGrill  •  1 min\n%1\nOrder note: Serve together"_s.arg(
                 long_item));
  }

  // Under the application style sheet (which sets every widget's font) the card keeps its own sizes:
  // heading 13 pt bold, items 12 pt weight 650; the page title 22 pt weight 800.
  void kitchen_fonts_under_the_style_sheet() {
    // The style sheet belongs to the whole application and would leak into later tests. The guard
    // removes it even when a failed comparison leaves the function early.
    qApp->setStyleSheet(stylesheet(LIGHT_TOKENS));
    const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    auto page = kitchen(Json{{"items", Json::array({ticket("1", "SENT")})}});
    QFrame *card = on_board<QFrame>(page->grid).front();
    auto *text = card->findChild<TicketText *>(u"ticketText"_s);
    // Style sheet fonts are applied when a widget is polished, so this is forced before the sizes
    // are read.
    text->ensurePolished();
    QCOMPARE(text->font_of(Part::Title).pointSize(), 13);
    QCOMPARE(text->font_of(Part::Title).weight(), QFont::Bold);
    QCOMPARE(text->font_of(Part::Item).pointSize(), 12);
    // 650 lies between the named QFont weights, so the weight is compared as a number.
    QCOMPARE(static_cast<int>(text->font_of(Part::Item).weight()), 650);
    QCOMPARE(text->font_of(Part::Meta).pointSize(), 10);
    QCOMPARE(page->title_label->font().pointSize(), 22);
    QCOMPARE(static_cast<int>(page->title_label->font().weight()), 800);
  }

  // The first fill of the station filter sends no load of its own; a change loads at once for that
  // station; inactive stations are not offered.
  void kitchen_station_filter() {
    // Filling a combo box changes its current index, which could set off another load; exactly one
    // ticket request shows that it does not.
    auto page = kitchen();
    QCOMPARE(count("GET", "restaurant/kitchen-stations"), std::size_t(1));
    QCOMPARE(count("GET", "restaurant/kitchen/tickets"), std::size_t(1));
    QStringList names;
    for (int i = 0; i < page->station_filter->count(); ++i) names << page->station_filter->itemText(i);
    QCOMPARE(names, (QStringList{u"All Kitchen Stations"_s, u"Main Kitchen"_s, u"Grill & Tandoor"_s,
                                 u"Beverage Bar"_s}));
    QCOMPARE(page->status_label->text(), u"5 active kitchen ticket(s)"_s);
    QVERIFY(page->items.size() == 6);  // the served one is read, not drawn

    // Index 2 is "Grill & Tandoor" in the list checked above. The new request is counted right
    // away, so the load has to run within the index change.
    page->station_filter->setCurrentIndex(2);
    QCOMPARE(count("GET", "restaurant/kitchen/tickets"), std::size_t(2));
    const auto asked = server_->requests().matching("GET", "restaurant/kitchen/tickets").back();
    QCOMPARE(QString::fromStdString(asked.query),
             u"station_ref="_s + page->station_filter->currentData().toString());
    QCOMPARE(page->status_label->text(), u"2 active kitchen ticket(s)"_s);
    for (const Json &t : page->items) QCOMPARE(t["station"], Json("Grill & Tandoor"));
    // 14 * 60 is a lower bound of 840 seconds, not an exact age, because the ticket keeps ageing
    // while the test runs.
    QVERIFY(page->items.front()["elapsed_seconds"].get<long long>() >= 14 * 60);
  }

  // A status change posts, then reloads; the ticket moves on in its own card, whose relabelled button
  // posts the next step.
  void kitchen_status_change() {
    // The whole path from SENT to SERVED runs on one card. Each click posts and reloads before it
    // returns, so the checks need no waiting, and the card pointer stays valid until the ticket is
    // served.
    auto page = kitchen();
    QFrame *card = card_titled(page->grid, u"KOT-0004  •  SENT"_s);
    QVERIFY(card);
    QCOMPARE(texts(offered(card)), (QStringList{u"Start Preparing"_s, u"Mark Ready"_s}));
    offered(card).front()->click();
    const auto posted = server_->requests().matching("POST", "restaurant/kitchen/tickets/.*/status");
    QCOMPARE(posted.size(), std::size_t(1));
    QCOMPARE(posted.front().json(), (Json{{"status", "PREPARING"}}));
    QCOMPARE(count("GET", "restaurant/kitchen/tickets"), std::size_t(2));
    QCOMPARE(page->renders, 2);
    // The new title is found on the same widget, so the card was relabelled and not replaced; its
    // "Start Preparing" button is hidden, which is why offered() returns only one.
    QCOMPARE(card_titled(page->grid, u"KOT-0004  •  PREPARING"_s), card);
    QCOMPARE(texts(offered(card)), QStringList{u"Mark Ready"_s});

    offered(card).front()->click();
    const auto second = server_->requests().matching("POST", "restaurant/kitchen/tickets/.*/status");
    QCOMPARE(second.size(), std::size_t(2));
    // The same path in both posts shows that the relabelled button still acts on its own ticket.
    QCOMPARE(second.back().path, posted.front().path);
    QCOMPARE(second.back().json(), (Json{{"status", "READY"}}));
    QCOMPARE(texts(offered(card)), QStringList{u"Mark Served"_s});
    offered(card).front()->click();
    QCOMPARE(server_->requests().matching("POST", "restaurant/kitchen/tickets/.*/status").back().json(),
             (Json{{"status", "SERVED"}}));
    QVERIFY(!card_titled(page->grid, u"KOT-0004  •  SERVED"_s));
    // The card has left the grid and is hidden, but can still be read here because it is deleted
    // later. That matters to the page too, as the clicked button sits inside this card and its
    // click is still being handled during the reload.
    QVERIFY(card->isHidden());
    QCOMPARE(page->status_label->text(), u"4 active kitchen ticket(s)"_s);
    QCoreApplication::processEvents();  // the old cards go once control returns
  }

  // A reload keeps the card of a ticket that only moved on or aged, draws a new one for a ticket whose
  // items changed, drops the cards of tickets gone and places the board in the answer's order.
  void kitchen_reload_redraws_what_changed() {
    // Three tickets meet three fates: 1 changes only status and age, 2 gets other items, 3
    // disappears. Ticket 4 is new and comes first in the second answer, so the kept card of 1 also
    // has to move from the first column to the second.
    auto page = kitchen(
        Json{{"items", Json::array({ticket("1", "SENT"), ticket("2", "SENT"), ticket("3", "READY")})}});
    const auto before = on_board<QFrame>(page->grid);
    QCOMPARE(before.size(), 3);
    server_->faults().clear();
    server_->faults().fail(
        "GET", "restaurant/kitchen/tickets", 200,
        Json{{"items",
              Json::array(
                  {ticket("4", "SENT"), ticket("1", "PREPARING", Json{{"elapsed_seconds", 200}}),
                   ticket("2", "SENT",
                          Json{{"items", Json::array({Json{{"quantity", "3"}, {"name", "Tea"}}})}})})}},
        Faults::kAlways);
    page->load();
    const auto after = on_board<QFrame>(page->grid);
    QCOMPARE(after.size(), 3);
    QCOMPARE(after[1], before[0]);
    QCOMPARE(card_text(after[1], Part::Title), u"KOT-1  •  PREPARING"_s);
    // 200 seconds are cut to 3 min; the kept card must show the new age as well as the new status.
    QCOMPARE(card_text(after[1], Part::Meta), u"RO-9  •  Table 4\nGrill  •  3 min"_s);
    QCOMPARE(texts(offered(after[1])), QStringList{u"Mark Ready"_s});
    QVERIFY(after[2] != before[1]);
    QCOMPARE(card_text(after[2], Part::Item), u"3 × Tea"_s);
    QCOMPARE(card_text(after[0], Part::Title), u"KOT-4  •  SENT"_s);
    // The two dropped cards are hidden at once although they still exist, so they cannot show
    // through the new ones before they are deleted.
    QVERIFY(before[1]->isHidden() && before[2]->isHidden());
    for (int i = 0; i < 3; ++i) {
      int row = 0, column = 0, rs = 0, cs = 0;
      page->grid->getItemPosition(page->grid->indexOf(after[i]), &row, &column, &rs, &cs);
      QCOMPARE(column, i);
    }
    // A QPointer turns null when its object is deleted, so the wait shows that the dropped card is
    // freed and not just hidden.
    QPointer<QFrame> gone = before[2];
    QTRY_VERIFY(gone.isNull());
  }

  // A full board builds the cards in view at once, in the answer's order, and the rest on the
  // following turns: every card arrives built and shown in its cell, its buttons post for its own
  // ticket, and a reload while cards still wait ends with the whole board built once.
  void kitchen_full_board_fills_in_turns() {
    // The page starts empty so that it already has its size when the large answer arrives; the
    // number of cards in view depends on that size.
    auto page = kitchen(Json{{"items", Json::array()}});
    Json many = Json::array();
    // References run from 100 to 159, so the card at position i must be titled KOT-(100 + i), and
    // any card in the wrong cell shows up.
    for (int i = 0; i < 60; ++i) many.push_back(ticket(std::to_string(100 + i).c_str(), "SENT"));
    // Replaces the pinned answer. It must clear first, because the previous one was set with
    // kAlways.
    const auto answer_with = [&](const Json &tickets) {
      server_->faults().clear();
      server_->faults().fail("GET", "restaurant/kitchen/tickets", 200, Json{{"items", tickets}},
                             Faults::kAlways);
    };
    answer_with(many);
    const auto title_of = [](QFrame *card) { return card_text(card, Part::Title); };
    // Checks the finished board: sixty cards in order, shown, each with both buttons. A failed
    // comparison inside the lambda is recorded but only leaves the lambda.
    const auto check_board = [&] {
      const auto cards = on_board<QFrame>(page->grid);
      QCOMPARE(cards.size(), 60);
      for (int i = 0; i < 60; ++i) {
        QCOMPARE(title_of(cards[i]), u"KOT-%1  •  SENT"_s.arg(100 + i));
        QVERIFY(!cards[i]->isHidden());
        QCOMPARE(texts(offered(cards[i])), (QStringList{u"Start Preparing"_s, u"Mark Ready"_s}));
      }
    };

    page->load();
    // Only the cards in view are there at once, in the first cells; the others' cells wait empty.
    const auto in_view = on_board<QFrame>(page->grid);
    // How many cards fit depends on fonts and sizes, so only the limits are fixed: at least 3 and
    // fewer than 60. The rest must be counted as waiting; with 12 built, cards_to_build() would be
    // 48.
    const qsizetype built = in_view.size();
    QVERIFY2(built >= 3 && built < 60, qPrintable(QString::number(built)));
    QCOMPARE(page->cards_to_build(), 60 - built);
    for (qsizetype i = 0; i < built; ++i) QCOMPARE(title_of(in_view[i]), u"KOT-%1  •  SENT"_s.arg(100 + i));
    QTRY_COMPARE(page->cards_to_build(), 0);
    check_board();
    const auto first = on_board<QFrame>(page->grid);
    // The cards built at once are the same objects after the rest have arrived, so filling in the
    // others did not rebuild them.
    QCOMPARE(first.mid(0, built), in_view);

    page->load();  // the built cards stay, those that wait are made again
    QVERIFY(page->cards_to_build() == 0);
    QCOMPARE(on_board<QFrame>(page->grid), first);
    // An empty answer drops all cards, so that the next load of the sixty has to start building
    // from nothing.
    answer_with(Json::array());
    page->load();
    answer_with(many);
    page->load();
    // Confirms that cards are still waiting when the second load comes; without this the reload in
    // mid-build would not be tested.
    QVERIFY(page->cards_to_build() > 0);
    page->load();
    QTRY_COMPARE(page->cards_to_build(), 0);
    check_board();

    // The reply to a message box is queued before the click, since a modal box opened by the post
    // would otherwise hold up click() for good.
    ModalAnswers answers;
    answers.then_accept_box();
    // The last card is 100 + 59 = 159 and its last button is "Mark Ready", so the route and the
    // posted status show that a card built on a later turn is bound to its own ticket.
    offered(on_board<QFrame>(page->grid).back()).back()->click();
    const auto posted = server_->requests().matching("POST", "restaurant/kitchen/tickets/.*/status");
    QCOMPARE(posted.size(), std::size_t(1));
    QCOMPARE(posted.front().route, std::string("restaurant/kitchen/tickets/159/status"));
    QCOMPARE(posted.front().json(), (Json{{"status", "READY"}}));
  }

  // A failed status change warns and leaves the board; a tick under the open warning or while the
  // board is hidden sends nothing; showing it again loads at once.
  void kitchen_ticks() {
    auto page = kitchen();
    // The interval is in milliseconds, 15 seconds. The test calls _tick() itself so that it need
    // not wait for it.
    QCOMPARE(page->refresh_timer->interval(), 15000);
    QVERIFY(page->refresh_timer->isActive());
    page->_tick();
    QCOMPARE(count("GET", "restaurant/kitchen/tickets"), std::size_t(2));

    // The pattern accepts any reference, so the made-up "r-any" below still gets this refusal.
    server_->faults().fail("POST", "restaurant/kitchen/tickets/.*/status", 409,
                           Json{{"detail", "Ticket KOT-0004 is READY and cannot move to PREPARING."}});
    std::size_t during_box = 0;
    ModalAnswers answers;
    // Runs while the warning is open. It ticks, notes the request count and then accepts the box,
    // without which set_status() would not return.
    answers.then([&](QWidget *box) {
      page->_tick();
      during_box = count("GET", "restaurant/kitchen/tickets");
      static_cast<QMessageBox *>(box)->accept();
    });
    const int renders = page->renders;
    page->set_status(u"r-any"_s, u"PREPARING"_s);
    QCOMPARE(answers.seen,
             QStringList{u"Kitchen status: Ticket KOT-0004 is READY and cannot move to PREPARING."_s});
    // Two requests are the first load and the tick before the warning. The same number afterwards
    // shows that the blocked tick was skipped, not postponed, and that a refused change does not
    // reload.
    QCOMPARE(during_box, std::size_t(2));
    QCOMPARE(count("GET", "restaurant/kitchen/tickets"), std::size_t(2));
    QCOMPARE(page->renders, renders);

    // The tick is called directly, so it has to check for itself that the page is hidden; a
    // stopped timer alone would not pass this.
    page->hide();
    page->_tick();
    QCOMPARE(count("GET", "restaurant/kitchen/tickets"), std::size_t(2));
    page->show();
    QTRY_COMPARE(count("GET", "restaurant/kitchen/tickets"), std::size_t(3));
  }

  void kitchen_failed_load_keeps_cards() {
    auto page = kitchen();
    // The number of cards and of items are compared separately, 5 drawn against 6 read in the
    // seed, so neither the board nor the data behind it may be lost in a failed load.
    const int cards = static_cast<int>(on_board<QFrame>(page->grid).size());
    server_->faults().fail("GET", "restaurant/kitchen/tickets", 503, Json{{"detail", "down"}},
                           Faults::kAlways);
    page->refresh_button->click();
    QCOMPARE(page->status_label->text(),
             u"Kitchen tickets are temporarily unavailable. Please refresh and try again."_s);
    QCOMPARE(static_cast<int>(on_board<QFrame>(page->grid).size()), cards);
    QCOMPARE(page->items.size(), std::size_t(6));
  }

  // --- through the shell ---

  // A free tile opens the counter on its table, an occupied one resumes its order; paying reloads
  // the hall.
  void hall_hands_tables_to_the_counter() {
    // Status and permissions are set on the client before the shell is created from it, so the
    // restaurant pages are there when they are opened by name.
    client_->set_runtime_status(
        Json{{"operating_profile", {{"operating_mode", "ADVANCED"}, {"kot_enabled", true}}}});
    client_->set_permissions({u"POS.SELL"_s});
    MainShell shell(client_.get());
    shell.resize(1400, 900);
    shell.show();
    shell.open_named_page(u"Table Hall"_s);
    auto *page = qobject_cast<TableHallPage *>(shell.page(u"Table Hall"_s));
    QVERIFY(page);
    QTRY_COMPARE(page->renders, 1);
    const auto tiles = on_board<QPushButton>(page->grid);
    tiles[0]->click();  // Table 1, free
    QCOMPARE(shell.current_navigation_name(), u"Restaurant POS"_s);
    auto *pos = qobject_cast<RestaurantPosPage *>(shell.page(u"Restaurant POS"_s));
    QVERIFY(pos);
    // Tile 0 and items[0] are the same table because the hall draws its items in order; the
    // expected reference is taken from there and not written out.
    const QString table_1 = QString::fromStdString(page->items[0]["reference"].get<std::string>());
    // The counter's table list may still be filling after the page has opened, so the selection is
    // waited for.
    QTRY_COMPARE(pos->table_combo->currentData().toString(), table_1);

    shell.focus_bar()->back_button->click();
    QCOMPARE(shell.current_navigation_name(), u"Table Hall"_s);
    // The tiles are read from the grid again because coming back shows the hall, which reloads it,
    // and a reload may replace tiles held in the earlier list.
    on_board<QPushButton>(page->grid)[1]->click();  // Table 2 with RO-0001
    QCOMPARE(shell.current_navigation_name(), u"Restaurant POS"_s);
    QCOMPARE(pos->order_reference,
             QString::fromStdString(page->items[1]["order_reference"].get<std::string>()));

    // The count is taken just before the signal, so reloads from moving between the pages are not
    // included. Sending order_completed by hand takes the place of a payment, and the hall must
    // reload although the counter is the page on screen.
    const std::size_t before = count("GET", "restaurant/table-hall");
    Q_EMIT pos->order_completed(Json::object());
    QCOMPARE(count("GET", "restaurant/table-hall"), before + 1);
  }

  // Pictures for a person to look at: POS_GRAB_DIR names the folder.
  void grab() {
    // Without the folder the test is skipped before a theme is applied or a shell built.
    const QString dir = qEnvironmentVariable("POS_GRAB_DIR");
    if (dir.isEmpty()) QSKIP("POS_GRAB_DIR is not set");
    ThemeManager theme(qApp);
    theme.apply(u"LIGHT"_s, false);
    client_->set_runtime_status(
        Json{{"operating_profile", {{"operating_mode", "ADVANCED"}, {"kot_enabled", true}}}});
    client_->set_permissions({u"POS.SELL"_s, u"ADMIN.SETTINGS.VIEW"_s, u"ADMIN.SETTINGS.EDIT"_s});
    MainShell shell(client_.get());
    shell.resize(1366, 800);
    shell.show();
    // Each page is opened through the shell and given time to load and paint. The file name comes
    // from the page name: "Table Hall" becomes table-hall.png.
    for (const QString &name : {u"Table Hall"_s, u"Kitchen Screen"_s, u"Restaurant Setup"_s}) {
      shell.open_named_page(name);
      QTest::qWait(150);
      QVERIFY(shell.grab().save(QDir(dir).filePath(name.toLower().replace(u' ', u'-') + u".png"_s)));
    }
    // The setup page was opened last in the loop, so its stations have had time to load before one
    // of them is taken for the dialog.
    auto *setup = qobject_cast<RestaurantSetupPage *>(shell.page(u"Restaurant Setup"_s));
    RestaurantService service(*client_);
    KitchenStationDialog dialog(client_.get(), service, setup->stations[1], &shell);
    dialog.show();
    QTest::qWait(100);
    QVERIFY(dialog.grab().save(QDir(dir).filePath(u"kitchen-station-dialog.png"_s)));
    // A null Json gives the dialog no table to edit. It is opened with show(), which returns at
    // once, so _save() can run on the untouched form before the picture is taken.
    RestaurantTableDialog table(client_.get(), service, Json(), &shell);
    table.show();
    table._save();
    QTest::qWait(100);
    QVERIFY(table.grab().save(QDir(dir).filePath(u"table-dialog.png"_s)));
  }
};

POS_TEST_WIDGETS_MAIN(TestRestaurantBoards)
}  // namespace test_restaurant_boards
#include "test_restaurant_boards.moc"
