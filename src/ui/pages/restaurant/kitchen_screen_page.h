#pragma once
// The kitchen's board: one card per ticket not yet served, with the buttons that move it on, filtered
// by station and reloaded every 15 seconds while the board is on screen.
#include "core/json.h"
#include "ui/pages/restaurant/restaurant_board.h"

#include <QList>
#include <QWidget>
#include <string>
#include <unordered_map>
#include <vector>

class ApiClient;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class TicketText;

class KitchenScreenPage : public RestaurantBoardPage {
  Q_OBJECT
 public:
  static constexpr int REFRESH_MS = 15000;

  explicit KitchenScreenPage(ApiClient *api_client, QWidget *parent = nullptr);

  void _initial_load();
  void load_stations();
  void load() override;
  void _render() override;
  void set_status(const QString &ticket_reference, const QString &status);
  // One timer tick: a load, unless the board is hidden or its own request or message box is under way.
  void _tick();
  // A status button of a card; it moves the ticket to the status in its "ticketStatus" property.
  QPushButton *_status_button(const QString &ticket_reference, QWidget *parent);

  // Cards not yet built: a full board builds the cards in view at once and the rest on the following
  // turns of the event loop, a few rows at a time, so the window answers while it fills.
  qsizetype cards_to_build() const { return to_build_.size(); }

  QComboBox *station_filter = nullptr;
  QLabel *status_label = nullptr;
  QTimer *refresh_timer = nullptr;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  // The card drawn for each ticket reference and the ticket it was drawn from. A later ticket with the
  // same number, items and order note updates the card in place; any other change draws a new card.
  struct Card {
    Json ticket;
    QFrame *frame = nullptr;
    TicketText *text = nullptr;
    QHBoxLayout *button_row = nullptr;
    QList<QPushButton *> buttons;
  };
  // One ticket's card (not yet placed): built now, or only its ticket, to be built on a later turn.
  Card _new_card(const Json &ticket, bool build_now);
  // Makes a card's frame with the ticket's title, items, note and buttons.
  void _build_card(Card &card);
  // A waiting card: its ticket's reference and the grid cell (row by row) it goes in.
  struct Waiting {
    std::string reference;
    int cell = 0;
  };
  // Builds the waiting card of a reference, if it still waits, and places it in its cell.
  void _build_waiting_card(const Waiting &waiting);
  // Builds the next rows of waiting cards; while some still wait, another turn is asked for.
  void _build_waiting();
  std::vector<Waiting> to_build_;
  int columns_ = 1;
  QTimer *build_timer_ = nullptr;
  void _show_status(Card &card, const Json &ticket);
  std::unordered_map<std::string, Card> cards_;
  bool initialised_ = false;
  // A request or message box of the page is under way: ticks wait for the next one.
  bool busy_ = false;
};
