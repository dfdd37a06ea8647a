#include "ui/pages/restaurant/table_hall_page.h"
#include "ui/widgets/plain_text.h"

#include "api/api_client.h"
#include "core/guarded.h"
#include "core/money.h"
#include "services/restaurant_service.h"
#include "ui/pages/restaurant/restaurant_board.h"
#include "ui/pages/restaurant/restaurant_pos_page.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TableHallPage::TableHallPage(ApiClient *api_client, QWidget *parent)
    : QWidget(parent),
      client_(api_client),
      service_(api_client ? std::make_unique<RestaurantService>(*api_client) : nullptr) {
  setObjectName(u"tableHallPage"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 8, 12, 12);
  outer->setSpacing(8);

  auto *header = new QHBoxLayout;
  title_label = restaurant_board::plain_label(u"Table Hall"_s, this);
  // The application style sheet sets label fonts, so the title carries its own rule.
  title_label->setObjectName(u"restaurantTitle"_s);
  title_label->setStyleSheet(u"font-size: 22pt; font-weight: 800;"_s);
  header->addWidget(title_label);
  header->addStretch(1);
  refresh_button = new QPushButton(u"Refresh Hall"_s, this);
  header->addWidget(refresh_button);
  outer->addLayout(header);

  summary_label = restaurant_board::plain_label(u"Loading tables…"_s, this);
  summary_label->setObjectName(u"secondary"_s);
  outer->addWidget(summary_label);

  scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  host_ = restaurant_board::new_host(scroll);
  restaurant_board::install(host_, current_, restaurant_board::new_board(host_));
  board = current_.widget;
  grid = current_.grid;
  outer->addWidget(scroll, 1);

  connect(refresh_button, &QPushButton::clicked, this, guarded([this] { load(); }));
  QTimer::singleShot(0, this, guarded([this] { load(); }));
}

TableHallPage::~TableHallPage() = default;

void TableHallPage::load() {
  if (!service_) return;
  std::optional<Json> loaded;
  try {
    const std::optional<QString> branch = client_->current_branch_ref();
    loaded = restaurant_board::loaded_items(service_->table_hall(branch.value_or(QString())));
  } catch (const std::exception &) {
  }
  if (!loaded) {
    summary_label->setText(u"Table Hall is temporarily unavailable. Please refresh and try again."_s);
    return;
  }
  items = std::move(*loaded);
  _render();
}

void TableHallPage::_render() {
  redraw_pending_ = false;
  ++renders;
  int available = 0;
  for (const Json &item : items)
    if (restaurant_board::text_of(item.value("display_status", Json())) == u"AVAILABLE"_s) ++available;
  const int occupied = static_cast<int>(items.size()) - available;
  summary_label->setText(QString::number(available) + u" available • "_s + QString::number(occupied) + u" occupied"_s);
  const int columns = restaurant_board::columns_for_width(width());
  _last_columns = columns;
  // A tile whose table reads the same as at the last load stays where it is; the others are drawn anew.
  std::unordered_map<std::string, Tile> previous;
  previous.swap(tiles_);
  QList<QWidget *> tiles;
  tiles.reserve(static_cast<qsizetype>(items.size()));
  for (const Json &item : items) {
    const std::string reference = restaurant_board::text_of(item.value("reference", Json())).toStdString();
    const bool keyed = !reference.empty() && !tiles_.count(reference);
    auto it = keyed ? previous.find(reference) : previous.end();
    Tile tile;
    if (it != previous.end() && it->second.item == item) {
      tile = std::move(it->second);
      previous.erase(it);
    } else {
      tile = Tile{item, _tile(item, board)};
    }
    tiles << tile.button;
    if (keyed) tiles_.emplace(reference, std::move(tile));
  }
  restaurant_board::fill(grid, tiles, columns, u"No active restaurant tables. Add tables in Restaurant Setup."_s);
}

QPushButton *TableHallPage::_tile(const Json &item, QWidget *parent) {
  const QString status = restaurant_board::text_of(item.value("display_status", Json()));
  QString name = restaurant_board::text_of(item.value("name", Json()));
  if (name.isEmpty()) name = restaurant_board::text_of(item.value("code", Json()));
  QString area = restaurant_board::text_of(item.value("area", Json()));
  if (area.isEmpty()) area = u"Main Area"_s;
  QStringList lines{name, area, restaurant_board::title_case(status.isEmpty() ? u"AVAILABLE"_s : status)};
  const QString order_number = restaurant_board::text_of(item.value("order_number", Json()));
  if (!order_number.isEmpty()) {
    const QString guests = restaurant_board::text_of(item.value("guest_count", Json()));
    lines << order_number << u"Guests: "_s + (guests.isEmpty() ? u"—"_s : guests)
          << u"PKR "_s + restaurant_money_text(decimal_value(item.value("amount", Json())));
  }
  // A button draws its text as plain text: no markup from the server reaches the screen.
  auto *tile = new QPushButton(literal_ampersands(lines.join(u'\n')), parent);
  tile->setObjectName(status == u"OCCUPIED"_s ? u"tableTileOccupied"_s : u"tableTileAvailable"_s);
  tile->setMinimumSize(190, 140);
  tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(tile, &QPushButton::clicked, this, guarded([this, item] { _open(item); }));
  return tile;
}

void TableHallPage::_open(const Json &item) {
  const QString order = restaurant_board::text_of(item.value("order_reference", Json()));
  if (!order.isEmpty())
    Q_EMIT order_opened(order);
  else
    Q_EMIT table_started(item);
}

// Orders change while the hall is out of sight: coming back to it shows them.
void TableHallPage::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  if (shown_before_) QTimer::singleShot(0, this, guarded([this] { load(); }));
  shown_before_ = true;
}

void TableHallPage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  const int columns = restaurant_board::columns_for_width(event->size().width());
  if (items.empty() || redraw_pending_ || (_last_columns && *_last_columns == columns)) return;
  // Not inside the resize handling: the next turn of the event loop.
  redraw_pending_ = true;
  QTimer::singleShot(0, this, guarded([this] {
                       redraw_pending_ = false;
                       if (!items.empty() && _last_columns != restaurant_board::columns_for_width(width())) _render();
                     }));
}
