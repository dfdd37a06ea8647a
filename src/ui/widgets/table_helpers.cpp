#include "ui/widgets/table_helpers.h"

#include "core/datetime_display.h"
#include "core/text_repair.h"
#include "ui/widgets/plain_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTableWidget>
#include <algorithm>
#include <optional>

namespace {

QStringList words(std::initializer_list<const char16_t *> list) {
  QStringList out;
  for (const char16_t *w : list) out << QString::fromUtf16(w);
  return out;
}

// Room a heading needs beside its text (the header's padding and sort mark).
constexpr int kHeadingPadding = 28;

// Keeps a grid's stretch column taking the width the other columns leave, as the view changes size.
// The others keep the widths the grid was set up with, or, when the grid fits them, are as wide as
// their contents up to a cap and give up width, widest first down to their heading, so the stretch
// column gets its contents' width where the view allows. Below its floor the stretch column keeps the
// floor and the grid scrolls, so no heading is squeezed down to a word it shares with its neighbour.
class StretchColumn : public QObject {
 public:
  struct Fit {
    int cap;
    QList<int> uncapped;  // columns of buttons: their contents' width
  };

  // The one a grid has, made on first use.
  static StretchColumn *of(QTableWidget *table) {
    // Found by name: the class has no meta-object of its own for findChild to tell it apart.
    if (auto *kept = static_cast<StretchColumn *>(
            table->findChild<QObject *>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly)))
      return kept;
    return new StretchColumn(table);
  }

  void set(int column, int floor, std::optional<Fit> fit) {
    column_ = column;
    floor_ = floor;
    fit_ = std::move(fit);
  }

  void apply() {
    QHeaderView *header = table_->horizontalHeader();
    if (column_ < 0 || column_ >= header->count()) return;
    if (fit_) fit_others();
    int others = 0;
    for (int i = 0; i < header->count(); ++i)
      if (i != column_ && !header->isSectionHidden(i)) others += header->sectionSize(i);
    const bool room = table_->viewport()->width() - others >= floor_;
    const QHeaderView::ResizeMode wanted = room ? QHeaderView::Stretch : QHeaderView::Interactive;
    if (!fit_ && header->sectionResizeMode(column_) == wanted) return;
    header->setSectionResizeMode(column_, wanted);
    if (!room) header->resizeSection(column_, floor_);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Resize && !applying_) {
      applying_ = true;
      apply();
      applying_ = false;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  static constexpr const char *kName = "posStretchColumn";

  explicit StretchColumn(QTableWidget *table) : QObject(table), table_(table) {
    setObjectName(QString::fromLatin1(kName));
    table->viewport()->installEventFilter(this);
  }

  // Leaves the stretch column at its contents' width, for apply to let it stretch.
  void fit_others() {
    QHeaderView *header = table_->horizontalHeader();
    const QFontMetrics metrics(header->font());
    auto heading_width = [&](int c) {
      const QTableWidgetItem *item = table_->horizontalHeaderItem(c);
      return (item ? metrics.horizontalAdvance(item->text()) : 0) + kHeadingPadding;
    };
    auto shrinks = [&](int c) { return c != column_ && !fit_->uncapped.contains(c); };
    int used = 0, wanted = 0;
    for (int c = 0; c < table_->columnCount(); ++c) {
      header->setSectionResizeMode(c, QHeaderView::Interactive);
      table_->resizeColumnToContents(c);
      if (c == column_) {
        wanted = table_->columnWidth(c);
        continue;
      }
      if (shrinks(c) && table_->columnWidth(c) > fit_->cap) table_->setColumnWidth(c, fit_->cap);
      used += table_->columnWidth(c);
    }
    const int room = table_->viewport()->width();
    int excess = used + wanted - room;
    while (room > 0 && excess > 0) {
      int widest = -1;
      for (int c = 0; c < table_->columnCount(); ++c)
        if (shrinks(c) && table_->columnWidth(c) > heading_width(c) &&
            (widest < 0 || table_->columnWidth(c) > table_->columnWidth(widest)))
          widest = c;
      if (widest < 0) break;
      const int width = table_->columnWidth(widest);
      const int cut = std::min({excess, width - heading_width(widest), std::max(1, width / 4)});
      table_->setColumnWidth(widest, width - cut);
      excess -= cut;
    }
    // What no longer shows whole reads whole in its tool tip.
    for (int c = 0; c < table_->columnCount(); ++c)
      for (int row = 0; row < table_->rowCount(); ++row)
        if (QTableWidgetItem *item = table_->item(row, c); item && item->toolTip().isEmpty()) item->setToolTip(item->text());
  }

  QTableWidget *table_;
  int column_ = -1;
  int floor_ = 0;
  std::optional<Fit> fit_;
  bool applying_ = false;
};

}  // namespace

const QStringList &numeric_hints() {
  static const QStringList hints = words({u"tax", u"cost", u"rate", u"count", u"price", u"total", u"amount", u"factor",
                                          u"balance", u"version", u"discount", u"quantity", u"precision",
                                          u"outstanding"});
  return hints;
}
const QStringList &money_hints() {
  static const QStringList hints =
      words({u"net", u"tax", u"cash", u"cost", u"paid", u"gross", u"price", u"total", u"value", u"amount", u"credit",
             u"balance", u"returns", u"discount", u"variance", u"collection", u"outstanding"});
  return hints;
}
const QStringList &date_hints() {
  static const QStringList hints = words({u"due", u"date", u"time", u"expiry", u"created", u"updated"});
  return hints;
}
const QStringList &code_hints() {
  static const QStringList hints = words({u"sku", u"code", u"type", u"number", u"status", u"barcode", u"currency"});
  return hints;
}
const QStringList &description_hints() {
  static const QStringList hints =
      words({u"name", u"action", u"branch", u"company", u"product", u"purpose", u"remarks", u"customer", u"location",
             u"resource", u"supplier", u"description"});
  return hints;
}

bool key_matches(const QString &key, const QStringList &hints) {
  const QString folded = key.toCaseFolded();
  return std::any_of(hints.begin(), hints.end(), [&](const QString &w) { return folded.contains(w); });
}

int recommended_width(const QString &key, const QString &heading, const QFontMetrics &metrics) {
  const int heading_width = metrics.horizontalAdvance(heading) + 28;
  int content = 150;
  if (key_matches(key, numeric_hints()))
    content = 116;
  else if (key_matches(key, date_hints()))
    content = 132;
  else if (key_matches(key, code_hints()))
    content = 138;
  else if (key_matches(key, description_hints()))
    content = 220;
  return std::min(320, std::max({88, heading_width, content}));
}

void configure_data_table(QTableWidget *table, const ColumnPairs &columns, const std::optional<QString> &stretch_key) {
  // Column position and its key/heading.
  std::vector<std::pair<int, std::pair<QString, QString>>> keyed;
  if (!columns.empty()) {
    for (int i = 0; i < static_cast<int>(columns.size()) && i < table->columnCount(); ++i)
      keyed.push_back({i, columns[static_cast<size_t>(i)]});
  } else {
    for (int i = 0; i < table->columnCount(); ++i)
      if (const QTableWidgetItem *heading = table->horizontalHeaderItem(i))
        keyed.push_back({i, {QString::number(i), heading->text()}});
  }

  QHeaderView *header = table->horizontalHeader();
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setMinimumSectionSize(72);
  header->setDefaultSectionSize(140);
  header->setSectionsMovable(false);
  header->setStretchLastSection(false);
  table->setWordWrap(false);
  table->setTextElideMode(Qt::ElideRight);

  int stretch = -1;
  if (stretch_key) {
    for (const auto &[index, column] : keyed)
      if (column.first == *stretch_key) {
        stretch = index;
        break;
      }
  }
  if (stretch < 0) {
    for (const auto &[index, column] : keyed)
      if (key_matches(column.first, description_hints())) {
        stretch = index;
        break;
      }
  }
  if (stretch < 0 && !keyed.empty()) stretch = keyed.back().first;

  const QFontMetrics metrics = header->fontMetrics();
  int floor = 0;
  for (const auto &[index, column] : keyed) {
    header->setSectionResizeMode(index, QHeaderView::Interactive);
    const int width = recommended_width(column.first, column.second, metrics);
    table->setColumnWidth(index, width);
    if (index == stretch) floor = width;
  }
  if (stretch >= 0) {
    header->setSectionResizeMode(stretch, QHeaderView::Stretch);
    // A grid set up again keeps the rule of its present columns. It acts once the grid has a size of
    // its own.
    StretchColumn::of(table)->set(stretch, floor, std::nullopt);
  }
}

std::optional<QString> format_money_text(const QString &currency, const QString &amount) {
  static const QRegularExpression number(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d{1,3}))?$"));
  const auto m = number.match(amount.trimmed());
  if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty())) return std::nullopt;
  // Exact decimal rounding on the digits: a binary double would turn 1.005 into 1.00.
  QString digits = m.captured(2) + m.captured(3);
  int point = m.captured(2).size() + m.captured(4).toInt();  // digits before the decimal point
  if (point < 0) {
    digits.prepend(QString(-point, u'0'));
    point = 0;
  }
  if (digits.size() < point + 3) digits.append(QString(point + 3 - digits.size(), u'0'));
  QString kept = digits.left(point + 2);
  if (digits.at(point + 2) >= u'5') {
    int i = kept.size() - 1;
    while (i >= 0 && kept.at(i) == u'9') kept[i--] = u'0';
    if (i < 0)
      kept.prepend(u'1');
    else
      kept[i] = QChar(kept.at(i).unicode() + 1);
  }
  QString whole = kept.left(kept.size() - 2);
  const QString cents = kept.right(2);
  while (whole.size() > 1 && whole.front() == u'0') whole.remove(0, 1);
  if (whole.isEmpty()) whole = QStringLiteral("0");
  for (int i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u',');
  const bool zero = std::all_of(kept.cbegin(), kept.cend(), [](QChar c) { return c == u'0'; });
  const QString sign = m.captured(1) == QStringLiteral("-") && !zero ? QStringLiteral("-") : QString();
  return currency + u' ' + sign + whole + u'.' + cents;
}

void format_table_item(QTableWidgetItem *item, const QString &key, const Json &value,
                       const std::optional<QString> &currency) {
  const Json shown = format_temporal_value(key, value);
  QString text = value_text(shown);
  bool money_shown = false;
  if (!value.is_null() && currency && key_matches(key, money_hints())) {
    if (const auto money = format_money_text(*currency, value_text(value))) {
      text = *money;
      money_shown = true;
    }
  }
  item->setText(cell_display_text(text));
  item->setToolTip(text);
  // Amounts line up on the right, whether their key reads as a number ("tax_amount") or only as
  // money ("gross_sales").
  if (money_shown || key_matches(key, numeric_hints())) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QString cell_display_text(const QString &text) {
  if (text.size() <= MAX_CELL_TEXT) return text;
  // Cut on a character boundary: a surrogate pair stays whole or goes whole.
  qsizetype end = MAX_CELL_TEXT;
  if (text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end) + QChar(0x2026);
}

void fit_columns_around(QTableWidget *table, int stretch, int cap, const QList<int> &uncapped) {
  StretchColumn *rule = StretchColumn::of(table);
  rule->set(stretch, table->horizontalHeader()->minimumSectionSize(), StretchColumn::Fit{cap, uncapped});
  rule->apply();
}
