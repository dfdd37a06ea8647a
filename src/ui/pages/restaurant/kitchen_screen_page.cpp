#include "ui/pages/restaurant/kitchen_screen_page.h"

#include "ui/pages/restaurant/ticket_text.h"

#include "core/guarded.h"
#include "core/whole_numbers.h"
#include "services/restaurant_service.h"
#include "ui/widgets/plain_message.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <unordered_map>

using namespace Qt::StringLiterals;
using restaurant_board::text_at;
using restaurant_board::text_of;

namespace {

const QString kSep = u"  •  "_s;
// The least width of a ticket card.
constexpr int kLeastCard = 260;

struct Move {
  const char *label;
  const char *status;
};

QList<Move> moves_for(const QString &status) {
  if (status == u"SENT"_s) return {{"Start Preparing", "PREPARING"}, {"Mark Ready", "READY"}};
  if (status == u"PREPARING"_s) return {{"Mark Ready", "READY"}};
  if (status == u"READY"_s) return {{"Mark Served", "SERVED"}};
  return {};
}

// Order and table (or order type), then station and age in whole minutes.
QString meta_text(const Json &ticket) {
  QString context = text_at(ticket, "table");
  if (context.isEmpty()) context = restaurant_board::code_words(text_at(ticket, "order_type"));
  QString station = text_at(ticket, "station");
  if (station.isEmpty()) station = u"Main / Default Kitchen"_s;
  const Json elapsed = ticket.value("elapsed_seconds", Json());
  const long long seconds = json_whole<long long>(elapsed).value_or(0);
  return text_at(ticket, "order_number") + kSep + context + u'\n' + station + kSep +
         QString::number(seconds / 60) + u" min"_s;
}

// The two tickets read the same in the parts of a card drawn once: its number, items and order note.
// The rest (status and buttons, order, table, station, age) a kept card updates in place.
bool kitchen_same_card(const Json &a, const Json &b) {
  for (const char *key : {"kot_number", "order_notes"})
    if (text_of(record_member(a, key)) != text_of(record_member(b, key))) return false;
  const Json &items_a = record_member(a, "items"), &items_b = record_member(b, "items");
  if (!items_a.is_array() || !items_b.is_array()) return items_a.is_array() == items_b.is_array();
  if (items_a.size() != items_b.size()) return false;
  for (std::size_t i = 0; i < items_a.size(); ++i) {
    if (items_a[i].is_object() != items_b[i].is_object()) return false;
    for (const char *key : {"quantity", "name", "notes"})
      if (text_of(record_member(items_a[i], key)) != text_of(record_member(items_b[i], key))) return false;
  }
  return true;
}

QString kitchen_title_text(const Json &ticket) {
  QString status = text_at(ticket, "status");
  status.replace(u'_', u' ');
  return text_at(ticket, "kot_number") + kSep + status;
}

}  // namespace

KitchenScreenPage::KitchenScreenPage(ApiClient *api_client, QWidget *parent)
    : RestaurantBoardPage(api_client, u"kitchenScreenPage"_s, u"Kitchen Screen"_s, parent) {
  station_filter = new QComboBox(this);
  station_filter->setMinimumWidth(220);
  station_filter->addItem(u"All Kitchen Stations"_s, QString());
  header_->addWidget(station_filter);
  build_board(u"Refresh Kitchen"_s, u"Loading kitchen tickets…"_s);
  status_label = status_line_;
  // Beside the menu at 1024 px three cards do not fit: two columns then, not a sideways scroll.
  least_card_ = kLeastCard;

  connect(station_filter, &QComboBox::currentIndexChanged, this, guarded([this] { load(); }));
  refresh_timer = new QTimer(this);
  refresh_timer->setInterval(REFRESH_MS);
  connect(refresh_timer, &QTimer::timeout, this, guarded([this] { _tick(); }));
  refresh_timer->start();
  build_timer_ = new QTimer(this);
  build_timer_->setSingleShot(true);
  build_timer_->setInterval(0);
  connect(build_timer_, &QTimer::timeout, this, guarded([this] { _build_waiting(); }));
  QTimer::singleShot(0, this, guarded([this] { _initial_load(); }));
}

void KitchenScreenPage::_initial_load() {
  if (initialised_) return;
  initialised_ = true;
  load_stations();
  load();
}

void KitchenScreenPage::load_stations() {
  if (!service_) return;
  Json answer;
  try {
    answer = service_->stations();
  } catch (const std::exception &) {
    return;
  }
  const QString remembered = station_filter->currentData().toString();
  const QSignalBlocker quiet(station_filter);
  station_filter->clear();
  station_filter->addItem(u"All Kitchen Stations"_s, QString());
  for (const Json &station : restaurant_board::object_items(answer))
    if (station.value("active", false) == true)
      station_filter->addItem(text_at(station, "name"), text_at(station, "reference"));
  const int index = remembered.isEmpty() ? 0 : station_filter->findData(remembered);
  station_filter->setCurrentIndex(index < 0 ? 0 : index);
}

void KitchenScreenPage::_tick() {
  // A hidden board waits for its next showing; a tick under our own request or box waits for the next.
  if (busy_ || !isVisible()) return;
  load();
}

void KitchenScreenPage::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (initialised_ && !busy_ && !event->spontaneous())
    QTimer::singleShot(0, this, guarded([this] {
                         if (!busy_ && isVisible()) load();
                       }));
}

void KitchenScreenPage::load() {
  if (!service_) return;
  busy_ = true;
  const auto done = qScopeGuard([this] { busy_ = false; });
  load_items([this] { return service_->kitchen_queue(QString(), station_filter->currentData().toString()); },
             u"Kitchen tickets are temporarily unavailable. Please refresh and try again."_s);
}

void KitchenScreenPage::_render() {
  columns_ = begin_render();
  // A card stays while its ticket does: its age, status and buttons are updated in place, and only
  // tickets that are new or changed otherwise get a card of their own. Cards of tickets gone from the
  // board go by deleteLater. A new card is built and placed in its cell at once when it is in view,
  // else on a later turn; one still waiting from the last drawing waits again.
  std::unordered_map<std::string, Card> previous;
  previous.swap(cards_);
  to_build_.clear();
  QList<QWidget *> shown;
  shown.reserve(static_cast<qsizetype>(items.size()));
  for (const Json &ticket : items) {
    if (text_at(ticket, "status") == u"SERVED"_s) continue;
    const auto reuse = [&](Card &card) {
      if (!card.frame || !kitchen_same_card(card.ticket, ticket)) return false;
      card.text->set_text(TicketText::Part::Meta, meta_text(ticket));
      if (card.ticket.value("status", Json()) != ticket.value("status", Json())) _show_status(card, ticket);
      card.ticket = ticket;
      return true;
    };
    const auto make = [&] {
      // Only a card kept under its reference can wait; any other is built now.
      const std::string reference = text_at(ticket, "reference").toStdString();
      const bool keyed = !reference.empty() && !cards_.count(reference);
      if (keyed) to_build_.push_back({reference, static_cast<int>(shown.size())});
      return _new_card(ticket, !keyed);
    };
    shown << restaurant_board::redraw_entry(previous, cards_, ticket, &Card::frame, reuse, make);
  }
  status_label->setText(QString::number(shown.size()) + u" active kitchen ticket(s)"_s);
  restaurant_board::fill(grid, shown, columns_, u"No active kitchen tickets."_s);
  build_timer_->stop();
  if (to_build_.empty()) return;

  // The rows in view: the scrolled viewport's height over a built card's height.
  auto *scroll = findChild<QScrollArea *>();
  const int view_top = scroll ? scroll->verticalScrollBar()->value() : 0;
  const int view_height =
      scroll && scroll->viewport()->height() > 0 ? scroll->viewport()->height() : height();
  std::size_t next = 0;
  _build_waiting_card(to_build_[next++]);
  int row_height = grid->spacing() + 1;
  int measured = 0;
  for (auto it = cards_.begin(); it != cards_.end() && measured < 8; ++it)
    if (it->second.frame && it->second.frame->isVisibleTo(board)) {
      it->second.frame->ensurePolished();
      row_height = std::max(row_height, it->second.frame->sizeHint().height() + grid->spacing());
      ++measured;
    }
  const int last_row = (view_top + view_height) / row_height;
  while (next < to_build_.size() && to_build_[next].cell / columns_ <= last_row)
    _build_waiting_card(to_build_[next++]);
  to_build_.erase(to_build_.begin(), to_build_.begin() + static_cast<std::ptrdiff_t>(next));
  if (!to_build_.empty()) build_timer_->start();
}

void KitchenScreenPage::_build_waiting() {
  // Two rows a turn: a few milliseconds of widgets, so input and painting go on between them.
  const std::size_t batch = std::min(to_build_.size(), static_cast<std::size_t>(2 * columns_));
  for (std::size_t i = 0; i < batch; ++i) _build_waiting_card(to_build_[i]);
  to_build_.erase(to_build_.begin(), to_build_.begin() + static_cast<std::ptrdiff_t>(batch));
  if (!to_build_.empty()) build_timer_->start();
}

// The title and the buttons of a card follow its ticket's status. Its buttons are relabelled
// in place (the one being pressed among them); those the new status does not need are hidden and kept
// for a later move, which spares the card new widgets on every step of a ticket.
void KitchenScreenPage::_show_status(Card &card, const Json &ticket) {
  card.text->set_text(TicketText::Part::Title, kitchen_title_text(ticket));
  const QList<Move> moves = moves_for(text_at(ticket, "status"));
  const QString reference = text_at(ticket, "reference");
  while (card.buttons.size() < moves.size()) {
    card.buttons << _status_button(reference, card.frame);
    card.button_row->addWidget(card.buttons.back());
  }
  for (qsizetype i = 0; i < card.buttons.size(); ++i) {
    // A button's label and the status it moves its ticket to.
    if (i < moves.size()) {
      card.buttons[i]->setText(QString::fromUtf8(moves[i].label));
      card.buttons[i]->setProperty("ticketStatus", QString::fromUtf8(moves[i].status));
    }
    card.buttons[i]->setHidden(i >= moves.size());
  }
}

QPushButton *KitchenScreenPage::_status_button(const QString &reference, QWidget *parent) {
  auto *button = new QPushButton(parent);
  button->setMinimumHeight(40);
  // The status is read at the press: a kept card's button is relabelled when its ticket moves on.
  connect(button, &QPushButton::clicked, this, guarded([this, reference, button] {
            set_status(reference, button->property("ticketStatus").toString());
          }));
  return button;
}

KitchenScreenPage::Card KitchenScreenPage::_new_card(const Json &ticket, bool build_now) {
  Card out;
  out.ticket = ticket;
  if (build_now) _build_card(out);
  return out;
}

void KitchenScreenPage::_build_card(Card &out) {
  const Json &ticket = out.ticket;
  // Every widget made under the board matches the style sheet's rules as it is made, so a card's frame
  // is made only when the card is built, and its texts are one widget.
  QFrame *frame = out.frame = new QFrame(board);
  frame->setObjectName(u"kitchenTicket"_s);
  frame->setMinimumWidth(kLeastCard);
  QVBoxLayout *layout = card_box(frame);

  using Part = TicketText::Part;
  QList<TicketText::Line> lines{{Part::Title, kitchen_title_text(ticket)}, {Part::Meta, meta_text(ticket)}};
  const Json &ticket_items = record_member(ticket, "items");
  if (ticket_items.is_array()) {
    for (const Json &item : ticket_items) {
      if (!item.is_object()) continue;
      QString text = text_at(item, "quantity") + u" × "_s + text_at(item, "name");
      const QString notes = text_at(item, "notes");
      if (!notes.isEmpty()) text += u"\n  "_s + notes;
      lines.push_back({Part::Item, text});
    }
  }
  const QString order_notes = text_at(ticket, "order_notes");
  if (!order_notes.isEmpty()) lines.push_back({Part::OrderNote, u"Order note: "_s + order_notes});
  out.text = new TicketText(frame);
  out.text->setObjectName(u"ticketText"_s);
  out.text->set_lines(std::move(lines));
  layout->addWidget(out.text);

  out.button_row = new QHBoxLayout;
  out.button_row->setObjectName(u"ticketButtons"_s);
  _show_status(out, ticket);
  layout->addLayout(out.button_row);
}

void KitchenScreenPage::_build_waiting_card(const Waiting &waiting) {
  const auto it = cards_.find(waiting.reference);
  if (it == cards_.end() || it->second.frame) return;
  _build_card(it->second);
  grid->addWidget(it->second.frame, waiting.cell / columns_, waiting.cell % columns_);
  it->second.frame->show();
}

void KitchenScreenPage::set_status(const QString &ticket_reference, const QString &status) {
  if (!service_) return;
  {
    busy_ = true;
    const auto done = qScopeGuard([this] { busy_ = false; });
    try {
      service_->update_ticket_status(ticket_reference, status);
    } catch (const std::exception &error) {
      warning(this, u"Kitchen status"_s, restaurant_board::error_text(error));
      return;
    }
  }
  load();
}
