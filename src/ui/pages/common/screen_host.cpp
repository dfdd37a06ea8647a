/*
 * Builds a workspace's button strip and page stack, and separately the count tiles of a dashboard.
 * On the host's side the row list passes through the permission filter once in build, and from
 * then on a click goes to open_title, then realize, which finds its page by title in the hash that
 * build filled. On the dashboard's side add_tiles creates the cards in a grid that rearranges
 * itself by width and hands back the value labels by key, and load writes each answer into those
 * labels.
 */
#include "ui/pages/common/screen_host.h"

#include "core/guarded.h"
#include "core/text_repair.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/eliding_text.h"
#include "ui/widgets/fit_columns.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/lazy_pages.h"
#include "ui/widgets/plain_text.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Sets up an empty strip and stack; build fills them. The strip has a fixed height inside a scroll
// area, so a row of buttons wider than the window scrolls, while the stack takes the remaining
// height.
ScreenHost::ScreenHost(const QString &prefix, int strip_height, QWidget *parent, bool flush)
    : QWidget(parent), prefix_(prefix) {
  auto *layout = root_layout_ = new QVBoxLayout(this);
  if (flush) layout->setContentsMargins(0, 0, 0, 0);
  auto *strip_area = strip_area_ = new QScrollArea(this);
  strip_area->setWidgetResizable(true);
  strip_area->setFixedHeight(strip_height);
  strip_area->setFrameShape(QFrame::NoFrame);
  auto *strip = new QWidget(strip_area);
  strip_layout_ = new QHBoxLayout(strip);
  strip_layout_->setContentsMargins(0, 0, 0, 0);
  strip_area->setWidget(strip);
  layout->addWidget(strip_area);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_, 1);
}

// An empty permission list lifts the filter altogether, so a caller must not pass one to mean that
// nothing is allowed.
QList<ScreenSpec> ScreenHost::permitted(const QList<ScreenSpec> &screens, const QStringList &permissions) {
  if (permissions.isEmpty()) return screens;
  const QSet<QString> held(permissions.begin(), permissions.end());
  QList<ScreenSpec> out;
  for (const ScreenSpec &screen : screens)
    if (held.contains(screen.permission)) out << screen;
  return out;
}

// Calls the virtual _create_page, so it has to run from the subclass's constructor or later, not
// from this base's constructor.
void ScreenHost::build(const QList<ScreenSpec> &screens, const QStringList &permissions,
                       const QString &preferred) {
  // A preferred title counts only when it survived the filter: with A and C permitted, preferring
  // B starts on A. With nothing permitted the title stays empty and the stack has no page.
  const QList<ScreenSpec> shown = permitted(screens, permissions);
  QString first;
  for (const ScreenSpec &screen : shown)
    if (screen.title == preferred) first = preferred;
  if (first.isEmpty() && !shown.isEmpty()) first = shown.first().title;
  QWidget *first_page = nullptr;
  for (const ScreenSpec &screen : shown) {
    titles_ << screen.title;
    specs_.insert(screen.title, screen);
    QWidget *page =
        screen.title == first ? _create_page(screen.title) : lazy_placeholder(prefix_, screen.title);
    if (screen.title == first) first_page = page;
    stack_->addWidget(page);
    pages_.insert(screen.title, page);
    // Qt takes a single ampersand in a button's text for a shortcut mark, hence the conversion
    // here; the tooltip shows the title as it is.
    auto *button = new QPushButton(IconManager::get(screen.icon), literal_ampersands(screen.title),
                                   strip_layout_->parentWidget());
    button->setToolTip(screen.title);
    // The click handler outlives the local list this loop walks, so it captures a copy of the
    // title rather than the reference.
    const QString title = screen.title;
    connect(button, &QPushButton::clicked, this, guarded([this, title] { open_title(title); }));
    strip_layout_->addWidget(button);
    strip_buttons_ << button;
  }
  strip_layout_->addStretch();
  if (first_page)
    stack_->setCurrentWidget(first_page);
  else if (stack_->count() > 0)
    stack_->setCurrentIndex(0);
}

QWidget *ScreenHost::open_title(const QString &title) { return realize(title).first; }

// A title that build did not keep returns null before the stack is touched, so a screen filtered
// out by permission cannot be built this way. The factory goes along as a callback, to be run when
// the page is still a placeholder.
std::pair<QWidget *, bool> ScreenHost::realize(const QString &title) {
  if (!titles_.contains(title)) return {nullptr, false};
  return realize_page(stack_, pages_, title, [this, title] { return _create_page(title); });
}

namespace {

// The tiles in rows of at most `columns`, fewer when the window is too narrow for that many tiles of
// the widest one's least width: a long figure or caption moves tiles to another row rather than being
// cut at the window's edge.
class TileGrid : public QWidget {
 public:
  // At least one column is kept even when the look asks for zero, because add divides by the
  // column count.
  TileGrid(int columns, QWidget *parent)
      : QWidget(parent), most_(qMax(1, columns)), columns_(most_), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    for (int column = 0; column < most_; ++column) grid_->setColumnStretch(column, 1);
  }

  // The tile's index before it is appended gives its cell: with four columns the sixth tile has
  // index 5 and lands in row 1, column 1.
  void add(QWidget *tile) {
    const int n = int(tiles_.size());
    grid_->addWidget(tile, n / columns_, n % columns_);
    tiles_ << tile;
  }

  // Asks for the width of one tile, so a parent layout may squeeze the grid down to a single
  // column. The grid layout's own minimum would demand room for the present columns and the tiles
  // would not get to move.
  QSize minimumSizeHint() const override {
    const QMargins margins = grid_->contentsMargins();
    return {widest() + margins.left() + margins.right(), QWidget::minimumSizeHint().height()};
  }

  // A parent layout may ask about a width the grid does not have yet. The grid layout can answer
  // for its present arrangement; for another column count the rows are worked out here without
  // moving a tile.
  int heightForWidth(int width) const override {
    const int columns = columns_for(width);
    if (columns == columns_) return QWidget::heightForWidth(width);
    // Rows of another count than now: each as high as its highest tile at the column's width.
    const int spacing = qMax(0, grid_->verticalSpacing());
    // The gaps come off before the division: a width of 500 with two columns and a spacing of 10
    // leaves 245 for each.
    const int column_width = (width - (columns - 1) * qMax(0, grid_->horizontalSpacing())) / columns;
    int height = 0;
    for (qsizetype first = 0; first < tiles_.size(); first += columns) {
      int row = 0;
      for (qsizetype n = first; n < qMin(tiles_.size(), first + columns); ++n) {
        const QWidget *tile = tiles_[n];
        row = qMax(
            row, tile->hasHeightForWidth() ? tile->heightForWidth(column_width) : tile->sizeHint().height());
      }
      // Spacing is added before each row but the first: five tiles in two columns make three rows
      // and two gaps.
      height += row + (first > 0 ? spacing : 0);
    }
    const QMargins margins = grid_->contentsMargins();
    return height + margins.top() + margins.bottom();
  }

 protected:
  bool event(QEvent *event) override {
    // A tile's figure or caption changed its least width.
    if (event->type() == QEvent::LayoutRequest && isVisible()) place(columns_for(width()));
    return QWidget::event(event);
  }
  void resizeEvent(QResizeEvent *event) override {
    place(columns_for(width()));
    QWidget::resizeEvent(event);
  }

 private:
  int widest() const {
    int widest = 0;
    for (const QWidget *tile : tiles_) widest = qMax(widest, tile->minimumSizeHint().width());
    return widest;
  }

  // For example, three tiles of 200 with gaps of 10 need 620, so a room of 500 takes two. Callers
  // divide by the result, so it must be at least 1. The spacing is clamped because Qt may report
  // it as -1.
  int columns_for(int width) const {
    const QMargins margins = grid_->contentsMargins();
    const int room = width - margins.left() - margins.right();
    return columns_that_fit(most_, widest(), qMax(0, grid_->horizontalSpacing()), room);
  }

  void place(int columns) {
    // Stops a loop: moving tiles makes the layout post another LayoutRequest, which comes back
    // here through event and must find nothing left to do.
    if (columns == columns_) return;
    // Taken out before being placed again, so that no tile keeps its old cell as well. Removal
    // leaves the widget alive and its parent unchanged.
    for (QWidget *tile : std::as_const(tiles_)) grid_->removeWidget(tile);
    for (qsizetype n = 0; n < tiles_.size(); ++n)
      grid_->addWidget(tiles_[n], int(n / columns), int(n % columns));
    // Runs over the largest count, not the new one: going from four columns to two, columns 2 and
    // 3 must drop to stretch 0 or they would go on taking width while empty.
    for (int column = 0; column < most_; ++column) grid_->setColumnStretch(column, column < columns ? 1 : 0);
    columns_ = columns;
  }

  const int most_;
  int columns_;
  QGridLayout *grid_;
  QList<QWidget *> tiles_;
};

}  // namespace

// The cards own the returned labels, so the hash is valid while the grid lives. Keys should
// differ, since a repeated key keeps just the later label.
QHash<QString, QLabel *> add_tiles(QWidget *parent, QBoxLayout *layout, const QList<TileSpec> &tiles,
                                   const TileLook &look) {
  QHash<QString, QLabel *> values;
  auto *grid = new TileGrid(look.columns, parent);
  for (const TileSpec &tile : tiles) {
    auto *card = new QFrame(grid);
    card->setObjectName(u"card"_s);
    auto *row = new QHBoxLayout(card);
    if (look.picture_icon) {
      auto *icon = new QLabel(card);
      icon->setPixmap(IconManager::get(tile.icon).pixmap(look.icon_size, look.icon_size));
      icon->setFixedSize(look.icon_size, look.icon_size);
      row->addWidget(icon);
    } else {
      auto *icon = new QPushButton(IconManager::get(tile.icon), QString(), card);
      icon->setFlat(true);
      if (look.icon_size > 0) icon->setIconSize(QSize(look.icon_size, look.icon_size));
      row->addWidget(icon);
    }
    auto *texts = new QVBoxLayout;
    // A caption short of room goes onto two lines, and past that ends in "…" with its tool tip.
    auto *title = new ElidingLabel(tile.title, card);
    title->setTextFormat(Qt::PlainText);
    title->set_wrapping(true);
    if (look.secondary_title) title->setObjectName(u"secondary"_s);
    texts->addWidget(title);
    auto *value = plain_label(look.initial, card);
    value->setStyleSheet(look.value_style);
    texts->addWidget(value);
    // Beside a picture icon the texts take the spare width; otherwise the stretch added next takes
    // it and icon and texts stay together at the left.
    row->addLayout(texts, look.picture_icon ? 1 : 0);
    if (!look.picture_icon) row->addStretch();
    values.insert(tile.key, value);
    grid->add(card);
  }
  layout->addWidget(grid);
  return values;
}

TileDashboard::TileDashboard(std::function<Json()> read, std::function<QString(const Json &)> count_text,
                             QWidget *parent)
    : QWidget(parent), read_(std::move(read)), count_text_(std::move(count_text)) {
  // Waiting for the event loop lets the constructors finish first, so the virtual load reaches the
  // subclass and finds the cards in place.
  QTimer::singleShot(0, this, guarded([this] { load(); }));
}

TileDashboard::TileDashboard(const BrandedTiles &spec, std::function<Json()> read, QWidget *parent)
    : TileDashboard(
          std::move(read), [](const Json &value) { return value_text(value); }, parent) {
  setObjectName(spec.name);
  body_ = new QVBoxLayout(this);
  add_brand_heading(body_, this, spec.title, spec.subtitle, QSize(110, 46), 18)
      ->addWidget(action_button(
          u"Refresh"_s, u"refresh"_s, [this] { load(); }, false, this));
  cards_ = add_tiles(this, body_, spec.tiles, spec.look);
}

void TileDashboard::load() {
  Json counts;
  try {
    // Runs on the calling thread, so the window waits for the answer. An exception becomes a null
    // answer and shares the path of one that is not a record.
    counts = read_();
  } catch (const std::exception &) {
    counts = Json();
  }
  if (!counts.is_object()) {
    for (QLabel *label : cards_) label->setText(u"Unavailable"_s);
    return;
  }
  // Walks the tiles rather than the answer, so extra keys are ignored. For an answer of open 3 and
  // late null, the tile open gets the formatted 3, while late shows 0 without calling the
  // formatter.
  for (auto it = cards_.begin(); it != cards_.end(); ++it) {
    const auto found = counts.find(it.key().toStdString());
    it.value()->setText(found == counts.end() || found->is_null() ? u"0"_s : count_text_(*found));
  }
}
