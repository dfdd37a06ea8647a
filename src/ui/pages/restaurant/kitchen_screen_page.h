#pragma once
// The kitchen's board: one card per ticket not yet served, with the buttons that move it on, filtered
// by station and reloaded every 15 seconds while the board is on screen.
#include "core/json.h"
#include "ui/pages/page_contract.h"
#include "ui/pages/restaurant/restaurant_board.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class ApiClient;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class RestaurantService;

class KitchenScreenPage : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  static constexpr int REFRESH_MS = 15000;

  explicit KitchenScreenPage(ApiClient *api_client, QWidget *parent = nullptr);
  ~KitchenScreenPage() override;

  void _initial_load();
  void load_stations();
  void load() override;
  void _render();
  void set_status(const QString &ticket_reference, const QString &status);
  // One timer tick: a load, unless the board is hidden or its own request or message box is under way.
  void _tick();
  // One ticket's card (not yet placed).
  QFrame *_ticket_card(const Json &ticket, QWidget *parent);

  Json items = Json::array();
  std::optional<int> _last_columns;

  QLabel *title_label = nullptr;
  QComboBox *station_filter = nullptr;
  QPushButton *refresh_button = nullptr;
  QLabel *status_label = nullptr;
  QScrollArea *scroll = nullptr;
  QWidget *board = nullptr;
  QGridLayout *grid = nullptr;
  QTimer *refresh_timer = nullptr;
  int renders = 0;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:

  ApiClient *client_;
  std::unique_ptr<RestaurantService> service_;
  QWidget *host_ = nullptr;
  restaurant_board::Board current_;
  // The card drawn for each ticket reference, with the ticket it shows (its age left out).
  struct Card {
    std::string key;
    QFrame *frame = nullptr;
    QLabel *meta = nullptr;
  };
  std::unordered_map<std::string, Card> cards_;
  bool initialised_ = false;
  // A request or message box of the page is under way: ticks wait for the next one.
  bool busy_ = false;
  bool redraw_pending_ = false;
};
