#pragma once
// What the table hall and the kitchen board share: the column rule, one grid filler, and the small
// text helpers of their tiles and cards.
#include "core/decimal.h"
#include "core/json.h"
#include "services/record_member.h"
#include "ui/pages/common/sized_font.h"
#include "ui/pages/page_contract.h"
#include "ui/widgets/plain_text.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

class ApiClient;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class RestaurantService;

namespace restaurant_board {

// 4 columns from 1500 px wide, else 3.
int columns_for_width(int width);

// Places the widgets row by row in `columns` columns (with none, a plain label of `empty_text` in the
// first cell); a null widget leaves its cell empty, for a widget placed there later. A widget already
// in its cell is left there; whatever the grid held that is not among them is hidden and goes by
// deleteLater, so a button being handled survives its own redraw.
void fill(QGridLayout *grid, const QList<QWidget *> &widgets, int columns, const QString &empty_text);

// The object members of an answer's "items" (an empty list when absent or not a list).
Json object_items(const Json &answer);
// The same for a load: nothing when the answer is not an object or its "items" is there but not a
// list, so a broken answer counts as a failed load rather than an empty board.
std::optional<Json> loaded_items(Json answer);

// A record value as the lists show it (value_text): "True"/"False" for booleans, empty for none.
QString text_of(const Json &value);
// The text trimmed, or null when that leaves nothing.
Json text_or_null(const QString &text);
// A chosen reference, or null when there is none.
Json ref_or_null(const std::optional<QString> &ref);
// The text of a record's member, empty when absent or when the record is not an object.
QString text_at(const Json &record, const char *key);
// "DINE_IN" -> "Dine In".
QString code_words(const QString &code);
// Each run of letters upper case then lower case: "OCCUPIED" -> "Occupied", "OUT-OF_ORDER" -> "Out-Of_Order".
QString title_case(const QString &text);
// A grid the user reads but does not edit, without row numbers; `pick_rows` selects one whole row.
QTableWidget *read_only_grid(const QStringList &headers, QWidget *parent, bool pick_rows);
// A restaurant page's top: its object name, the outer layout's margins and `spacing`.
QVBoxLayout *page_layout(QWidget *page, const QString &object_name, int spacing);
// The page's title; the application style sheet sets label fonts, so the title carries its own rule.
QLabel *page_title(const QString &text, int point_size, QWidget *parent);
// The message of a failed request as the user sees it.
QString error_text(const std::exception &error);

// Redraws a keyed entry: the one kept from the last drawing under the item's "reference" when `reuse`
// says it still fits (and has updated it in place), else a new one from `make`. A reference seen twice
// in one answer gets a new entry each time and is not kept. Returns the entry's widget.
template <class Entry, class Widget, class Reuse, class Make>
QWidget *redraw_entry(std::unordered_map<std::string, Entry> &previous,
                      std::unordered_map<std::string, Entry> &kept, const Json &item, Widget *Entry::*widget,
                      Reuse reuse, Make make) {
  const std::string reference = text_of(item.value("reference", Json())).toStdString();
  const bool keyed = !reference.empty() && !kept.count(reference);
  auto it = keyed ? previous.find(reference) : previous.end();
  Entry entry;
  if (it != previous.end() && reuse(it->second)) {
    entry = std::move(it->second);
    previous.erase(it);
  } else {
    entry = make();
  }
  QWidget *shown = entry.*widget;
  if (keyed) kept.emplace(reference, std::move(entry));
  return shown;
}

}  // namespace restaurant_board

// A frame named "card" with a vertical layout that starts with its heading.
std::pair<QFrame *, QVBoxLayout *> card(const QString &title, QWidget *parent = nullptr);
// The same heading and layout in a frame made earlier; the heading's size is its font alone, which an
// application style sheet outranks unless a rule of the frame or an ancestor names it.
QVBoxLayout *card_layout(const QString &title, QFrame *frame);
// A card's vertical layout alone: its margins and the space between its parts.
QVBoxLayout *card_box(QFrame *frame);

// "1,234.50": two places, ties to even, for display only.
QString restaurant_money_text(const Decimal &amount);

// What the table hall and the kitchen board share as pages: a title row ending in the refresh button,
// a status line and the scrolled board, which a change of column count redraws.
class RestaurantBoardPage : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  ~RestaurantBoardPage() override;

  virtual void _render() = 0;

  Json items = Json::array();
  std::optional<int> _last_columns;

  QLabel *title_label = nullptr;
  QPushButton *refresh_button = nullptr;
  QWidget *board = nullptr;
  QGridLayout *grid = nullptr;
  // Drawings made so far (tests and the bench watch redraws).
  int renders = 0;

 protected:
  // Lays out the title row up to its stretch; a page adds its filters to header_ and then calls
  // build_board, which ends the row with the refresh button (it reloads) and adds the status line and
  // the board.
  RestaurantBoardPage(ApiClient *api_client, const QString &object_name, const QString &title,
                      QWidget *parent);
  void build_board(const QString &refresh_text, const QString &loading_text);

  // The start of a drawing: the column count for the current width.
  int begin_render();
  // The column count at a page width: columns_for_width's, fewer where cards of least_card_ px would
  // not fit side by side inside the page's and the board's margins and a vertical scroll bar.
  int columns_at(int width) const;
  // Fetches the board's items and draws them; a failed or broken answer leaves the board as it was and
  // puts `unavailable` in the status line.
  void load_items(const std::function<Json()> &fetch, const QString &unavailable);
  void resizeEvent(QResizeEvent *event) override;

  ApiClient *client_;
  std::unique_ptr<RestaurantService> service_;
  QVBoxLayout *outer_ = nullptr;
  QHBoxLayout *header_ = nullptr;
  QLabel *status_line_ = nullptr;
  bool redraw_pending_ = false;
  // The least width of a card; 0 where the columns follow the width alone.
  int least_card_ = 0;
};
