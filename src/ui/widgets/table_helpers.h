#pragma once
// Every data grid looks alike: widths chosen from the column's field key, one stretching column,
// numbers right-aligned, dates and times in the display layouts, a tooltip with each cell's full text.
#include "core/json.h"
#include "services/list_helpers.h"

#include <QString>
#include <QStringList>
#include <optional>

class QFontMetrics;
class QTableWidget;
class QTableWidgetItem;

// Word lists a key is matched against (case-folded substring).
const QStringList &numeric_hints();
const QStringList &money_hints();
const QStringList &date_hints();
const QStringList &code_hints();
const QStringList &description_hints();
bool key_matches(const QString &key, const QStringList &hints);

// Between 88 and 320 px: the heading's width + 28, or the content width of the key's kind.
int recommended_width(const QString &key, const QString &heading, const QFontMetrics &metrics);

// Sets up the header and column widths. Without columns, each headed grid column is keyed by its
// position number. The stretch column is the one keyed `stretch_key`, else the first descriptive
// column, else the last. The widths hold as the grid changes size under one rule: the stretch column
// takes the spare width; in a view too narrow for every column the widest give way first, down to
// their heading, and only then does the grid scroll sideways (columns kept by keep_column_width first).
void configure_data_table(QTableWidget *table, const ColumnPairs &columns = {},
                          const std::optional<QString> &stretch_key = std::nullopt);

// Sets the cell's text and tooltip (dates in the compact layout; an amount under a money key as
// format_amount_text, after the currency code when one is given) and right-aligns numeric columns and
// every cell shown as money.
void format_table_item(QTableWidgetItem *item, const QString &key, const Json &value,
                       const std::optional<QString> &currency = std::nullopt);

// A cell draws at most this many characters: eliding a megabyte of text holds the window for seconds,
// and no grid column shows more. The record keeps the whole text.
inline constexpr qsizetype MAX_CELL_TEXT = 1000;
// `text` as a cell draws it: whole up to MAX_CELL_TEXT characters, else cut there and ended with "…".
QString cell_display_text(const QString &text);

// "1,234.50": the amount rounded half up to two places with comma thousands separators, whatever its
// precision ("1450.00", "1500.0", 130); no value when the text does not read as a number.
std::optional<QString> format_amount_text(const QString &amount);
// Whether a key's numbers are amounts: it holds a money word and names no rate, count or code.
bool money_key(const QString &key);
// "PKR 1,234.50": the amount rounded half up to two places with comma thousands separators; no value
// when the text does not read as a number.
std::optional<QString> format_money_text(const QString &currency, const QString &amount);

// The same rule with every column wanting its contents' width up to `cap` pixels (a longer text elides
// and reads whole in its tool tip) except `stretch`, which takes the rest: one long value cannot
// squeeze the column that matters. `uncapped` columns (buttons) keep their contents' width. Call it
// again after the grid is refilled.
void fit_columns_around(QTableWidget *table, int stretch, int cap, const QList<int> &uncapped = {});

// The column keeps the width it has (a column of buttons): the rule never narrows it.
void keep_column_width(QTableWidget *table, int column);
