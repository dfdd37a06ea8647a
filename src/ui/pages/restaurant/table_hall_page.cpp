/*
 * Draws the tables of the current branch as a grid of clickable tiles under a count of available
 * and occupied ones. load() fetches the records, _render() turns them into tiles, and a click goes
 * through _open(), which emits one of two signals. tiles_ carries each drawn tile with its record
 * from one render to the next, so only tables whose record changed get a new button.
 */
#include "ui/pages/restaurant/table_hall_page.h"
#include "ui/widgets/plain_text.h"

#include "api/api_client.h"
#include "core/guarded.h"
#include "core/money.h"
#include "services/restaurant_service.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

using namespace Qt::StringLiterals;
using restaurant_board::text_at;

TableHallPage::TableHallPage(ApiClient *api_client, QWidget *parent)
    : RestaurantBoardPage(api_client, u"tableHallPage"_s, u"Table Hall"_s, parent) {
  build_board(u"Refresh Hall"_s, u"Loading tables…"_s);
  summary_label = status_line_;
  // The first load waits for the event loop, so the constructor returns before the request starts.
  QTimer::singleShot(0, this, guarded([this] { load(); }));
}

void TableHallPage::load() {
  if (!service_) return;
  // The branch is read inside the lambda, so each load asks for the branch that is current then,
  // or passes an empty reference when there is none.
  load_items([this] { return service_->table_hall(client_->current_branch_ref().value_or(QString())); },
             u"Table Hall is temporarily unavailable. Please refresh and try again."_s);
}

void TableHallPage::_render() {
  const int columns = begin_render();
  int available = 0;
  for (const Json &item : items)
    if (text_at(item, "display_status") == u"AVAILABLE"_s) ++available;
  // Every status other than AVAILABLE counts as occupied: ten tables with seven AVAILABLE read "7
  // available • 3 occupied".
  const int occupied = static_cast<int>(items.size()) - available;
  summary_label->setText(QString::number(available) + u" available • "_s + QString::number(occupied) +
                         u" occupied"_s);
  // A tile whose table reads the same as at the last load stays where it is; the others are drawn anew.
  std::unordered_map<std::string, Tile> previous;
  // The swap leaves tiles_ empty for this render and keeps the earlier tiles in previous for
  // comparison.
  previous.swap(tiles_);
  QList<QWidget *> tiles;
  tiles.reserve(static_cast<qsizetype>(items.size()));
  for (const Json &item : items)
    tiles << restaurant_board::redraw_entry(
        previous, tiles_, item, &Tile::button, [&](const Tile &kept) { return kept.item == item; },
        [&] {
          return Tile{item, _tile(item, board)};
        });
  restaurant_board::fill(grid, tiles, columns,
                         u"No active restaurant tables. Add tables in Restaurant Setup."_s);
}

QPushButton *TableHallPage::_tile(const Json &item, QWidget *parent) {
  const QString status = text_at(item, "display_status");
  QString name = text_at(item, "name");
  if (name.isEmpty()) name = text_at(item, "code");
  QString area = text_at(item, "area");
  if (area.isEmpty()) area = u"Main Area"_s;
  QStringList lines{name, area, restaurant_board::title_case(status.isEmpty() ? u"AVAILABLE"_s : status)};
  const QString order_number = text_at(item, "order_number");
  // A tile has three lines without an order number and six with one.
  if (!order_number.isEmpty()) {
    const QString guests = text_at(item, "guest_count");
    lines << order_number << u"Guests: "_s + (guests.isEmpty() ? u"—"_s : guests)
          << u"PKR "_s + restaurant_money_text(decimal_value(item.value("amount", Json())));
  }
  // A button draws its text as plain text: no markup from the server reaches the screen.
  auto *tile = new QPushButton(literal_ampersands(lines.join(u'\n')), parent);
  tile->setObjectName(status == u"OCCUPIED"_s ? u"tableTileOccupied"_s : u"tableTileAvailable"_s);
  tile->setMinimumSize(190, 140);
  tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The handler keeps its own copy of the record. A tile may therefore be reused only while the
  // whole record is equal, including members it does not display, or a click would open old data.
  connect(tile, &QPushButton::clicked, this, guarded([this, item] { _open(item); }));
  return tile;
}

// The order reference alone decides the signal, not the displayed status.
void TableHallPage::_open(const Json &item) {
  const QString order = text_at(item, "order_reference");
  if (!order.isEmpty())
    Q_EMIT order_opened(order);
  else
    Q_EMIT table_started(item);
}

// Orders change while the hall is out of sight: coming back to it shows them.
void TableHallPage::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, such as restoring a minimized window, and
  // cause no reload. The first show is skipped below as well, because the constructor has already
  // queued a load.
  if (event->spontaneous()) return;
  if (shown_before_) QTimer::singleShot(0, this, guarded([this] { load(); }));
  shown_before_ = true;
}
