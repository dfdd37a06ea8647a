#include "ui/widgets/table_helpers.h"

#include "core/datetime_display.h"
#include "core/text_repair.h"
#include "ui/widgets/plain_text.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

QStringList words(std::initializer_list<const char16_t *> list) {
  QStringList out;
  for (const char16_t *w : list) out << QString::fromUtf16(w);
  return out;
}

// Room a heading needs beside its text (the header's padding and sort mark).
constexpr int kHeadingPadding = 28;

// The one column-width rule of a grid, applied whenever its view changes size. Each column wants a
// width: the one it was set up with (or was given since, by its page or by the user dragging its
// edge), or, in a grid fitted to its contents, its contents' width up to a cap. The stretch column
// takes whatever the others leave. When the view is narrower than the columns want, the widest give
// way first, down to their heading's width (no heading is cut to a word it shares with its
// neighbour); columns kept at their width (buttons) or of a fixed size never give way. With room to
// spare, a column still at its set-up width whose cells are wider grows to them (up to a cap) before
// the stretch column takes the rest, so no text is cut beside empty room. Only when the
// headings themselves do not fit does the grid scroll sideways, its kept columns first: every column
// is in view or reachable by the visible scroll bar, and an action column is never the one pushed out.
class StretchColumn : public QObject {
 public:
  struct Fit {
    int cap;
  };

  // The one a grid has, made on first use.
  static StretchColumn *of(QTableWidget *table) {
    // Found by name: the class has no meta-object of its own for findChild to tell it apart.
    if (auto *kept = static_cast<StretchColumn *>(
            table->findChild<QObject *>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly)))
      return kept;
    return new StretchColumn(table);
  }

  // `floor`: the width the stretch column keeps while the view has room for it.
  void set(int column, int floor, std::optional<Fit> fit) {
    column_ = column;
    floor_ = floor;
    fit_ = fit;
    wanted_.clear();
    for (int c = 0; c < table_->columnCount(); ++c) wanted_.insert(c, table_->columnWidth(c));
    set_up_ = wanted_;
  }

  void keep(int column) { kept_.insert(column); }

  void apply() {
    QHeaderView *header = table_->horizontalHeader();
    // A grid not on screen has no width of its own yet: it is fitted when it shows.
    if (column_ < 0 || column_ >= header->count() || applying_ || !table_->isVisible()) return;
    applying_ = true;
    const QFontMetrics metrics(header->font());
    const int smallest = header->minimumSectionSize();
    QList<int> shrinking;  // the columns that may give way
    QHash<int, int> widths, headings;
    for (int c = 0; c < header->count(); ++c) {
      if (header->isSectionHidden(c)) continue;
      bool fixed = kept_.contains(c);
      int width = 0;
      if (fit_) {
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        table_->resizeColumnToContents(c);
        width = table_->columnWidth(c);
        if (!fixed && c != column_) width = std::min(width, fit_->cap);
      } else {
        fixed = fixed || (c != column_ && header->sectionResizeMode(c) != QHeaderView::Interactive);
        width = fixed          ? header->sectionSize(c)
                : c == column_ ? floor_
                               : wanted_.value(c, header->sectionSize(c));
      }
      if (!fixed) {
        shrinking << c;
        width = std::max(width, smallest);
        const QTableWidgetItem *item = table_->horizontalHeaderItem(c);
        headings.insert(
            c, std::max(smallest, (item ? metrics.horizontalAdvance(item->text()) : 0) + kHeadingPadding));
      }
      widths.insert(c, width);
    }
    const int room = table_->viewport()->width();
    int excess = -room;
    for (const int width : std::as_const(widths)) excess += width;
    // Widest first, a quarter at a time, so the columns end alike rather than one cut to nothing.
    auto give_way = [&](const std::function<int(int)> &least) {
      while (room > 0 && excess > 0) {
        int widest = -1;
        for (const int c : std::as_const(shrinking))
          if (widths[c] > least(c) && (widest < 0 || widths[c] > widths[widest])) widest = c;
        if (widest < 0) return;
        const int cut = std::min({excess, widths[widest] - least(widest), std::max(1, widths[widest] / 4)});
        widths[widest] -= cut;
        excess -= cut;
      }
    };
    give_way([&](int c) { return std::min(headings[c], widths[c]); });
    if (!fit_)
      for (const int c : std::as_const(shrinking)) {
        if (excess >= 0) break;
        if (c == column_ || wanted_.value(c) != set_up_.value(c, -1)) continue;
        // Through the base class: the table view keeps its own override protected.
        const int content =
            std::min(kContentCap, static_cast<QAbstractItemView *>(table_)->sizeHintForColumn(c));
        const int grow = std::min(-excess, content - widths[c]);
        if (grow <= 0) continue;
        widths[c] += grow;
        excess += grow;
      }
    for (const int c : std::as_const(shrinking))
      if (c != column_) header->resizeSection(c, widths[c]);
    if (!kept_.contains(column_)) {
      // With room to spare the stretch column takes it; else it keeps its share and the grid scrolls.
      // Set only when it changes: setting a mode lays the whole header out and paints it again.
      if (const auto mode = excess <= 0 ? QHeaderView::Stretch : QHeaderView::Interactive;
          header->sectionResizeMode(column_) != mode)
        header->setSectionResizeMode(column_, mode);
      if (excess > 0) header->resizeSection(column_, widths.value(column_, floor_));
    }
    // A grid that must scroll shows its kept columns (the row's buttons) first, so scrolling never
    // stands between a row and its actions; with room they go back to their own places.
    QList<int> order(kept_.cbegin(), kept_.cend());
    order.removeIf([&](int c) { return c >= header->count(); });
    std::sort(order.begin(), order.end());
    auto place = [&](int c, int visual) {
      if (header->visualIndex(c) != visual) header->moveSection(header->visualIndex(c), visual);
    };
    if (excess > 0)
      for (int at = 0; at < order.size(); ++at) place(order[at], at);
    else
      for (qsizetype at = order.size() - 1; at >= 0; --at) place(order[at], order[at]);
    // What no longer shows whole reads whole in its tool tip.
    if (fit_)
      for (int c = 0; c < table_->columnCount(); ++c)
        for (int row = 0; row < table_->rowCount(); ++row)
          if (QTableWidgetItem *item = table_->item(row, c); item && item->toolTip().isEmpty())
            item->setToolTip(item->text());
    applying_ = false;
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) apply();
    return QObject::eventFilter(watched, event);
  }

  // New cells may want more room: looked at once the page has filled the grid.
  void contents_changed() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          pending_ = false;
          apply();
        },
        Qt::QueuedConnection);
  }

 private:
  static constexpr const char *kName = "posStretchColumn";
  static constexpr int kContentCap = 320;  // the widest a column grows to its cells

  explicit StretchColumn(QTableWidget *table) : QObject(table), table_(table) {
    setObjectName(QString::fromLatin1(kName));
    table->viewport()->installEventFilter(this);
    // A width the page or the user gives a column is the one it wants from then on; the stretch
    // column's changes while it stretches are the header's own.
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int width) {
      if (applying_) return;
      if (c != column_)
        wanted_.insert(c, width);
      else if (table_->horizontalHeader()->sectionResizeMode(c) != QHeaderView::Stretch)
        floor_ = width;
    });
    QAbstractItemModel *model = table->model();
    connect(model, &QAbstractItemModel::dataChanged, this, &StretchColumn::contents_changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, &StretchColumn::contents_changed);
    connect(model, &QAbstractItemModel::modelReset, this, &StretchColumn::contents_changed);
  }

  QTableWidget *table_;
  int column_ = -1;
  int floor_ = 0;
  std::optional<Fit> fit_;
  QHash<int, int> wanted_;  // by column: the width it has when the view has room
  QHash<int, int> set_up_;  // by column: the width it was set up with
  bool pending_ = false;
  QSet<int> kept_;
  bool applying_ = false;
};

}  // namespace

const QStringList &numeric_hints() {
  static const QStringList hints =
      words({u"tax", u"cost", u"rate", u"count", u"price", u"total", u"amount", u"factor", u"debit",
             u"balance", u"version", u"discount", u"quantity", u"precision", u"outstanding"});
  return hints;
}
const QStringList &money_hints() {
  static const QStringList hints = words(
      {u"net", u"tax", u"cash", u"cost", u"paid", u"gross", u"price", u"total", u"value", u"amount",
       u"credit", u"debit", u"balance", u"returns", u"discount", u"variance", u"collection", u"outstanding"});
  return hints;
}
const QStringList &date_hints() {
  static const QStringList hints = words({u"due", u"date", u"time", u"expiry", u"created", u"updated"});
  return hints;
}
const QStringList &code_hints() {
  static const QStringList hints =
      words({u"sku", u"code", u"type", u"number", u"status", u"barcode", u"currency"});
  return hints;
}
const QStringList &description_hints() {
  static const QStringList hints =
      words({u"name", u"action", u"branch", u"company", u"product", u"purpose", u"remarks", u"customer",
             u"location", u"resource", u"supplier", u"description"});
  return hints;
}

bool key_matches(const QString &key, const QStringList &hints) {
  const QString folded = key.toCaseFolded();
  return std::any_of(hints.begin(), hints.end(), [&](const QString &w) { return folded.contains(w); });
}

bool numeric_key(const QString &key) {
  // "country" holds "count" but names a place.
  return key_matches(key, numeric_hints()) && !key.contains(QStringLiteral("country"), Qt::CaseInsensitive);
}

int recommended_width(const QString &key, const QString &heading, const QFontMetrics &metrics) {
  const int heading_width = metrics.horizontalAdvance(heading) + kHeadingPadding;
  int content = 150;
  if (numeric_key(key))
    content = 116;
  else if (key_matches(key, date_hints()))
    content = 132;
  else if (key_matches(key, code_hints()))
    content = 138;
  else if (key_matches(key, description_hints()))
    content = 220;
  return std::min(320, std::max({88, heading_width, content}));
}

void configure_data_table(QTableWidget *table, const ColumnPairs &columns,
                          const std::optional<QString> &stretch_key) {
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

std::optional<QString> format_amount_text(const QString &amount) {
  static const QRegularExpression number(
      QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d{1,3}))?$"));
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
  return sign + whole + u'.' + cents;
}

std::optional<QString> format_money_text(const QString &currency, const QString &amount) {
  const std::optional<QString> shown = format_amount_text(amount);
  if (!shown) return std::nullopt;
  return currency + u' ' + *shown;
}

bool money_key(const QString &key) {
  // Keys that hold a money word but name a rate, a count or a code ("tax_rate", "credit_days",
  // "total_lines", "tax_code"): their numbers are not amounts.
  static const QStringList not_money =
      code_hints() + words({u"rate", u"percent", u"days", u"lines", u"records", u"pages", u"reports",
                            u"invoices", u"sessions", u"review", u"quantity", u"qty"});
  return key_matches(key, money_hints()) && !key_matches(key, not_money);
}

void format_table_item(QTableWidgetItem *item, const QString &key, const Json &value,
                       const std::optional<QString> &currency) {
  const Json shown = format_temporal_value(key, value);
  QString text = value_text(shown);
  bool money_shown = false;
  // Every amount in one form, whether the server sends 130, 1500.0 or "1450.00".
  if ((value.is_number() || value.is_string()) && money_key(key)) {
    if (const auto amount = format_amount_text(value_text(value))) {
      text = currency ? *currency + u' ' + *amount : *amount;
      money_shown = true;
    }
  }
  item->setText(cell_display_text(text));
  item->setToolTip(text);
  // Amounts line up on the right, whether their key reads as a number ("tax_amount") or only as
  // money ("gross_sales").
  if (money_shown || numeric_key(key)) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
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
  rule->set(stretch, table->horizontalHeader()->minimumSectionSize(), StretchColumn::Fit{cap});
  for (const int column : uncapped) rule->keep(column);
  rule->apply();
}

void keep_column_width(QTableWidget *table, int column) {
  StretchColumn *rule = StretchColumn::of(table);
  rule->keep(column);
  rule->apply();
}
