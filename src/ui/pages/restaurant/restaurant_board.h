#pragma once
// What the table hall and the kitchen board share: the column rule, one grid filler, and the small
// text helpers of their tiles and cards.
#include "core/json.h"
#include "ui/widgets/plain_text.h"

#include <QList>
#include <QString>
#include <optional>

class QGridLayout;
class QLabel;
class QScrollArea;
class QWidget;

namespace restaurant_board {

// 4 columns from 1500 px wide, else 3.
int columns_for_width(int width);

// Places the widgets row by row in `columns` columns (with none, a plain label of `empty_text` in the
// first cell). A widget already in its cell is left there; whatever the grid held that is not among
// them is hidden and goes by deleteLater, so a button being handled survives its own redraw.
void fill(QGridLayout *grid, const QList<QWidget *> &widgets, int columns, const QString &empty_text);

// The object members of an answer's "items" (an empty list when absent or not a list).
Json object_items(const Json &answer);
// The same for a load: nothing when the answer is not an object or its "items" is there but not a
// list, so a broken answer counts as a failed load rather than an empty board.
std::optional<Json> loaded_items(const Json &answer);
// A board not yet on screen: its widget (a hidden child of the host) and its top-aligned grid. Cards
// built on it are polished and laid out once, when it is shown, and never reparented.
struct Board {
  QWidget *widget = nullptr;
  QGridLayout *grid = nullptr;
};
// The scroll area's content: a widget whose vertical layout holds the current board.
QWidget *new_host(QScrollArea *scroll);
Board new_board(QWidget *host);
// Shows the fresh board in the host in place of `current`, which is hidden and goes by deleteLater.
void install(QWidget *host, Board &current, const Board &fresh);

// A string, a whole number or another number as text; empty for anything else.
QString text_of(const Json &value);
// "DINE_IN" -> "Dine In".
QString code_words(const QString &code);
// Each run of letters upper case then lower case: "OCCUPIED" -> "Occupied", "OUT-OF_ORDER" -> "Out-Of_Order".
QString title_case(const QString &text);
using ::plain_label;  // ui/widgets/plain_text.h

}  // namespace restaurant_board
