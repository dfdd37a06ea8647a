/*
 * Gives the restaurant pages their common base: a header, a status line and a scrolled grid of
 * cards, plus helpers that turn server records into text and widgets. A derived page's load hands
 * a fetch to load_items, which stores the usable records in the page's items and calls the page's
 * _render. That drawing opens with begin_render for the column count and can pass its cards to
 * fill, which lays them out row by row. A resize draws the stored items again without a new
 * request, and only when the column count changes. The constructor leaves the board unbuilt, so
 * build_board must run before a load or a drawing.
 */
#include "ui/pages/restaurant/restaurant_board.h"

#include "api/api_client.h"
#include "api/api_request_error.h"
#include "core/guarded.h"
#include "core/money.h"
#include "core/text_repair.h"
#include "services/restaurant_service.h"
#include "ui/widgets/fit_columns.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace restaurant_board {

// The step is inclusive: 1500 pixels give four columns, 1499 give three.
int columns_for_width(int width) { return width >= 1500 ? 4 : 3; }

// Position in the list decides the cell, and columns must be above zero because it is a divisor. A
// null entry leaves its cell empty, and a list holding only nulls does not bring up the empty
// text.
void fill(QGridLayout *grid, const QList<QWidget *> &widgets, int columns, const QString &empty_text) {
  QHash<QWidget *, int> wanted;
  wanted.reserve(widgets.size());
  for (int i = 0; i < widgets.size(); ++i)
    if (widgets[i]) wanted.insert(widgets[i], i);
  // A widget already in its cell stays there with its layout item, and so with the sizes the layout
  // has measured for it: a refresh that changes a few cards lays out a few cards. What goes is hidden
  // and deleted later; what moves is taken out and placed again below.
  QSet<QWidget *> placed;
  placed.reserve(widgets.size());
  // Runs from the last item down, since taking an item out shifts the indexes of those after it.
  for (int index = grid->count() - 1; index >= 0; --index) {
    QWidget *w = grid->itemAt(index)->widget();
    const auto it = w ? wanted.constFind(w) : wanted.constEnd();
    if (it != wanted.constEnd()) {
      int row = 0, column = 0, row_span = 0, column_span = 0;
      grid->getItemPosition(index, &row, &column, &row_span, &column_span);
      // With three columns, entry 5 belongs in row 1, column 2; found anywhere else, it is taken
      // out and placed again.
      if (row == *it / columns && column == *it % columns) {
        placed.insert(w);
        continue;
      }
    } else if (w) {
      // Taking out the layout item does not remove the widget from its parent, so it is hidden at
      // once and would otherwise stay visible until the deferred delete runs.
      w->hide();
      w->deleteLater();
    }
    // takeAt hands over ownership of the layout item; deleting that leaves the widget alive.
    delete grid->takeAt(index);
  }
  // The label is not among the wanted widgets of a later call, so the next fill clears it away
  // like an outdated card.
  if (widgets.isEmpty()) {
    auto *label = plain_label(empty_text, grid->parentWidget());
    label->setObjectName(u"secondary"_s);
    grid->addWidget(label, 0, 0);
    return;
  }
  for (int i = 0; i < widgets.size(); ++i)
    if (widgets[i] && !placed.contains(widgets[i])) grid->addWidget(widgets[i], i / columns, i % columns);
}

// A malformed answer and an empty one both come back as an empty array; use loaded_items where the
// difference matters.
Json object_items(const Json &answer) {
  Json out = Json::array();
  if (!answer.is_object() || !answer.contains("items") || !answer["items"].is_array()) return out;
  for (const Json &item : answer["items"])
    if (item.is_object()) out.push_back(item);
  return out;
}

// No value means the answer was unusable, while an empty array is a valid answer without records.
// Missing or null "items" counts as empty; "items" of another type, such as a string, is unusable.
std::optional<Json> loaded_items(Json answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto it = answer.find("items");
  if (it == answer.end() || it->is_null()) return Json::array();
  if (!it->is_array()) return std::nullopt;
  // The records are moved out: a full board's answer is not copied and then thrown away.
  Json out = Json::array();
  for (Json &item : *it)
    if (item.is_object()) out.push_back(std::move(item));
  return out;
}

QString text_of(const Json &value) { return value_text(value); }

QString text_at(const Json &record, const char *key) { return text_of(record_member(record, key)); }

// Text of blanks alone becomes null too, whereas ref_or_null below does not trim.
Json text_or_null(const QString &text) {
  const QString t = text.trimmed();
  return t.isEmpty() ? Json() : Json(t.toStdString());
}

Json ref_or_null(const std::optional<QString> &ref) {
  return ref && !ref->isEmpty() ? Json(ref->toStdString()) : Json();
}

// "DINE_IN" becomes "Dine In"; doubled or leading underscores add no extra spaces.
QString code_words(const QString &code) {
  QStringList words = code.split(u'_', Qt::SkipEmptyParts);
  for (QString &word : words) word = word.left(1).toUpper() + word.mid(1).toLower();
  return words.join(u' ');
}

// Any character that is not a letter ends the word, so "o'neil 2nd" becomes "O'Neil 2Nd".
QString title_case(const QString &text) {
  QString out;
  out.reserve(text.size());
  bool in_word = false;
  for (const QChar c : text) {
    if (c.isLetter()) {
      out += in_word ? c.toLower() : c.toUpper();
      in_word = true;
    } else {
      out += c;
      in_word = false;
    }
  }
  return out;
}

QTableWidget *read_only_grid(const QStringList &headers, QWidget *parent, bool pick_rows) {
  auto *grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  grid->setHorizontalHeaderLabels(headers);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->hide();
  if (pick_rows) {
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
  }
  return grid;
}

QVBoxLayout *page_layout(QWidget *page, const QString &object_name, int spacing) {
  page->setObjectName(object_name);
  auto *outer = new QVBoxLayout(page);
  outer->setContentsMargins(12, 8, 12, 12);
  outer->setSpacing(spacing);
  return outer;
}

QLabel *page_title(const QString &text, int point_size, QWidget *parent) {
  auto *title = plain_label(text, parent);
  title->setObjectName(u"restaurantTitle"_s);
  sized_font(title, point_size, 800);
  return title;
}

QString error_text(const std::exception &error) {
  if (const auto *api = dynamic_cast<const ApiRequestError *>(&error)) return api->message();
  return QString::fromUtf8(error.what());
}

}  // namespace restaurant_board

std::pair<QFrame *, QVBoxLayout *> card(const QString &title, QWidget *parent) {
  auto *frame = new QFrame(parent);
  frame->setObjectName(u"card"_s);
  QVBoxLayout *layout = card_layout(title, frame);
  // Finds the heading by the object name card_layout gives it, so the two names must change
  // together.
  sized_font(frame->findChild<QLabel *>(u"restaurantCardTitle"_s), 13, 700);
  return {frame, layout};
}

QVBoxLayout *card_box(QFrame *frame) {
  auto *layout = new QVBoxLayout(frame);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(9);
  return layout;
}

QVBoxLayout *card_layout(const QString &title, QFrame *frame) {
  QVBoxLayout *layout = card_box(frame);
  auto *heading = plain_label(title, frame);
  heading->setObjectName(u"restaurantCardTitle"_s);
  QFont font = heading->font();
  font.setPointSize(13);
  font.setBold(true);
  heading->setFont(font);
  layout->addWidget(heading);
  return layout;
}

// Ties go to the even digit: 0.125 gives 0.12 and 0.375 gives 0.38.
QString restaurant_money_text(const Decimal &amount) {
  return group_thousands(amount.quantize(-2, Decimal::Rounding::HalfEven).to_string());
}

// Without a client there is no service, and pages must test for that before a request. Widgets a
// derived page adds to the header before build_board stand to the left of the refresh button.
RestaurantBoardPage::RestaurantBoardPage(ApiClient *api_client, const QString &object_name,
                                         const QString &title, QWidget *parent)
    : QWidget(parent),
      client_(api_client),
      service_(api_client ? std::make_unique<RestaurantService>(*api_client) : nullptr) {
  outer_ = restaurant_board::page_layout(this, object_name, 8);
  header_ = new QHBoxLayout;
  title_label = restaurant_board::page_title(title, 22, this);
  header_->addWidget(title_label);
  header_->addStretch(1);
}

void RestaurantBoardPage::build_board(const QString &refresh_text, const QString &loading_text) {
  refresh_button = new QPushButton(refresh_text, this);
  header_->addWidget(refresh_button);
  // The header joins the page layout only here.
  outer_->addLayout(header_);

  status_line_ = plain_label(loading_text, this);
  status_line_->setObjectName(u"secondary"_s);
  outer_->addWidget(status_line_);

  // The scroll area's content holds the board in a vertical layout: its top-aligned grid of cards.
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *host = new QWidget;
  auto *host_layout = new QVBoxLayout(host);
  host_layout->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(host);
  board = new QWidget(host);
  grid = new QGridLayout(board);
  grid->setAlignment(Qt::AlignTop);
  grid->setSpacing(12);
  host_layout->addWidget(board);
  board->show();
  outer_->addWidget(scroll, 1);
  connect(refresh_button, &QPushButton::clicked, this, guarded([this] { load(); }));
}

// Defined where RestaurantService is a complete type, which its unique_ptr needs to delete it.
RestaurantBoardPage::~RestaurantBoardPage() = default;

// Clears the pending mark because this drawing already uses the current width; a redraw still
// queued then finds the same column count and does nothing.
int RestaurantBoardPage::begin_render() {
  redraw_pending_ = false;
  ++renders;
  _last_columns = columns_at(width());
  return *_last_columns;
}

int RestaurantBoardPage::columns_at(int width) const {
  const int columns = restaurant_board::columns_for_width(width);
  // Without a least card width the answer comes before the grid is touched. With one set, even a
  // resize needs the grid to exist.
  if (least_card_ <= 0) return columns;
  const QMargins page = outer_->contentsMargins();
  const QMargins inner = grid->contentsMargins();
  // The scroll bar's width is always taken off, shown or not, so its appearance cannot change the
  // column count.
  const int room = width - page.left() - page.right() - inner.left() - inner.right() -
                   style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  return columns_that_fit(columns, least_card_, qMax(0, grid->horizontalSpacing()), room);
}

// A failed fetch or an unusable answer changes only the status line; the earlier items and their
// cards stay.
void RestaurantBoardPage::load_items(const std::function<Json()> &fetch, const QString &unavailable) {
  std::optional<Json> loaded;
  try {
    loaded = restaurant_board::loaded_items(fetch());
  } catch (const std::exception &) {
  }
  if (!loaded) {
    status_line_->setText(unavailable);
    return;
  }
  items = std::move(*loaded);
  _render();
}

void RestaurantBoardPage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  const int columns = columns_at(event->size().width());
  // Before the first drawing there is no last count, so items already present count as needing
  // one.
  if (items.empty() || redraw_pending_ || (_last_columns && *_last_columns == columns)) return;
  // Not inside the resize handling: the next turn of the event loop.
  redraw_pending_ = true;
  QTimer::singleShot(0, this, guarded([this] {
                       redraw_pending_ = false;
                       // The width is read afresh: a window widened from 1400 to 1520 and back
                       // before this turn needs no drawing.
                       if (!items.empty() && _last_columns != columns_at(width())) _render();
                     }));
}
