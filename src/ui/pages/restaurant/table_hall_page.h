#pragma once
// The tables of the working branch as tiles: state, and for an open order its number, guests and
// amount. A tile hands its table to the restaurant counter through the shell's signals.
#include "core/json.h"
#include "ui/pages/page_contract.h"
#include "ui/pages/restaurant/restaurant_board.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class ApiClient;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class RestaurantService;

class TableHallPage : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  explicit TableHallPage(ApiClient *api_client, QWidget *parent = nullptr);
  ~TableHallPage() override;

  void load() override;
  void _render();
  void _open(const Json &item);
  // The tile for one TableHallItem (not yet placed).
  QPushButton *_tile(const Json &item, QWidget *parent);

  Json items = Json::array();
  std::optional<int> _last_columns;

  QLabel *title_label = nullptr;
  QPushButton *refresh_button = nullptr;
  QLabel *summary_label = nullptr;
  QScrollArea *scroll = nullptr;
  QWidget *board = nullptr;
  QGridLayout *grid = nullptr;
  // Drawings made so far (tests and the bench watch redraws).
  int renders = 0;

 Q_SIGNALS:
  // A tile without an open order: its TableHallItem.
  void table_started(const Json &table);
  // A tile with an open order: that order's reference.
  void order_opened(const QString &order_reference);

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  ApiClient *client_;
  std::unique_ptr<RestaurantService> service_;
  QWidget *host_ = nullptr;
  restaurant_board::Board current_;
  bool redraw_pending_ = false;
  bool shown_before_ = false;
  // The tile drawn for each table reference and the TableHallItem it shows.
  struct Tile {
    Json item;
    QPushButton *button = nullptr;
  };
  std::unordered_map<std::string, Tile> tiles_;
};
