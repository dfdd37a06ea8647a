#pragma once
// The kitchen's board: one card per ticket not yet served, with the buttons that move it on, filtered
// by station and reloaded every 15 seconds while the board is on screen.
#include "core/json.h"
#include "ui/pages/page_contract.h"
#include "ui/pages/restaurant/restaurant_board.h"

#include <QList>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class ApiClient;
class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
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
  // A status button of a card; it moves the ticket to the status in its "ticketStatus" property.
  QPushButton *_status_button(const QString &ticket_reference, QWidget *parent);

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
  // The card drawn for each ticket reference and the ticket it was drawn from. A later ticket with the
  // same number, items and order note updates the card in place; any other change draws a new card.
  struct Card {
    Json ticket;
    QFrame *frame = nullptr;
    QLabel *title = nullptr;
    QLabel *meta = nullptr;
    QHBoxLayout *button_row = nullptr;
    QList<QPushButton *> buttons;
  };
  Card _new_card(const Json &ticket);
  void _show_status(Card &card, const Json &ticket);
  std::unordered_map<std::string, Card> cards_;
  bool initialised_ = false;
  // A request or message box of the page is under way: ticks wait for the next one.
  bool busy_ = false;
  bool redraw_pending_ = false;
};
