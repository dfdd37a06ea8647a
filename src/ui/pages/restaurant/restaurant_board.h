#pragma once
// What the table hall and the kitchen board share: the column rule, one grid filler, and the small
// text helpers of their tiles and cards.
#include "core/json.h"

#include <QList>
#include <QString>

class QGridLayout;
class QLabel;
class QWidget;

namespace restaurant_board {

// 4 columns from 1500 px wide, else 3.
int columns_for_width(int width);

// Empties the grid (its widgets go by deleteLater, so a button being handled survives), then places the
// widgets row by row in `columns` columns; with none, a plain label of `empty_text` in the first cell.
void fill(QGridLayout *grid, const QList<QWidget *> &widgets, int columns, const QString &empty_text);

// The object members of an answer's "items" (an empty list when absent or not a list).
Json object_items(const Json &answer);
// A string, a whole number or another number as text; empty for anything else.
QString text_of(const Json &value);
// "DINE_IN" -> "Dine In".
QString code_words(const QString &code);
// Each run of letters upper case then lower case: "OCCUPIED" -> "Occupied", "OUT-OF_ORDER" -> "Out-Of_Order".
QString title_case(const QString &text);
QLabel *plain_label(const QString &text, QWidget *parent);

}  // namespace restaurant_board
