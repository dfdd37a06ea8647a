#pragma once
// The tables of the working branch as tiles: state, and for an open order its number, guests and
// amount. A tile hands its table to the restaurant counter through the shell's signals.
#include "core/json.h"
#include "ui/pages/restaurant/restaurant_board.h"

#include <QWidget>
#include <string>
#include <unordered_map>

class ApiClient;
class QLabel;
class QPushButton;

class TableHallPage : public RestaurantBoardPage {
  Q_OBJECT
 public:
  explicit TableHallPage(ApiClient *api_client, QWidget *parent = nullptr);

  void load() override;
  void _render() override;
  void _open(const Json &item);
  // The tile for one TableHallItem (not yet placed).
  QPushButton *_tile(const Json &item, QWidget *parent);

  QLabel *summary_label = nullptr;

 Q_SIGNALS:
  // A tile without an open order: its TableHallItem.
  void table_started(const Json &table);
  // A tile with an open order: that order's reference.
  void order_opened(const QString &order_reference);

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  bool shown_before_ = false;
  // The tile drawn for each table reference and the TableHallItem it shows.
  struct Tile {
    Json item;
    QPushButton *button = nullptr;
  };
  std::unordered_map<std::string, Tile> tiles_;
};
