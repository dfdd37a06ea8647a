#include "ui/pages/restaurant/restaurant_board.h"

#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace restaurant_board {

int columns_for_width(int width) { return width >= 1500 ? 4 : 3; }

void fill(QGridLayout *grid, const QList<QWidget *> &widgets, int columns, const QString &empty_text) {
  QHash<QWidget *, int> wanted;
  wanted.reserve(widgets.size());
  for (int i = 0; i < widgets.size(); ++i) wanted.insert(widgets[i], i);
  // A widget already in its cell stays there with its layout item, and so with the sizes the layout
  // has measured for it: a refresh that changes a few cards lays out a few cards. What goes is hidden
  // and deleted later; what moves is taken out and placed again below.
  QSet<QWidget *> placed;
  placed.reserve(widgets.size());
  for (int index = grid->count() - 1; index >= 0; --index) {
    QWidget *w = grid->itemAt(index)->widget();
    const auto it = w ? wanted.constFind(w) : wanted.constEnd();
    if (it != wanted.constEnd()) {
      int row = 0, column = 0, row_span = 0, column_span = 0;
      grid->getItemPosition(index, &row, &column, &row_span, &column_span);
      if (row == *it / columns && column == *it % columns) {
        placed.insert(w);
        continue;
      }
    } else if (w) {
      w->hide();
      w->deleteLater();
    }
    delete grid->takeAt(index);
  }
  if (widgets.isEmpty()) {
    auto *label = plain_label(empty_text, grid->parentWidget());
    label->setObjectName(u"secondary"_s);
    grid->addWidget(label, 0, 0);
    return;
  }
  for (int i = 0; i < widgets.size(); ++i)
    if (!placed.contains(widgets[i])) grid->addWidget(widgets[i], i / columns, i % columns);
}

QWidget *new_host(QScrollArea *scroll) {
  auto *host = new QWidget;
  auto *layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(host);
  return host;
}

Board new_board(QWidget *host) {
  Board board;
  board.widget = new QWidget(host);
  board.widget->hide();
  board.grid = new QGridLayout(board.widget);
  board.grid->setAlignment(Qt::AlignTop);
  board.grid->setSpacing(12);
  return board;
}

void install(QWidget *host, Board &current, const Board &fresh) {
  auto *layout = static_cast<QVBoxLayout *>(host->layout());
  if (current.widget) {
    current.widget->hide();
    layout->removeWidget(current.widget);
    current.widget->deleteLater();
  }
  layout->addWidget(fresh.widget);
  fresh.widget->show();
  current = fresh;
}

Json object_items(const Json &answer) {
  Json out = Json::array();
  if (!answer.is_object() || !answer.contains("items") || !answer["items"].is_array()) return out;
  for (const Json &item : answer["items"])
    if (item.is_object()) out.push_back(item);
  return out;
}

std::optional<Json> loaded_items(const Json &answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto it = answer.find("items");
  if (it != answer.end() && !it->is_array() && !it->is_null()) return std::nullopt;
  return object_items(answer);
}

QString text_of(const Json &value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_number_integer()) return QString::number(value.get<long long>());
  if (value.is_number_unsigned()) return QString::number(value.get<unsigned long long>());
  if (value.is_number()) return QString::fromStdString(value.dump());
  return {};
}

QString code_words(const QString &code) {
  QStringList words = code.split(u'_', Qt::SkipEmptyParts);
  for (QString &word : words) word = word.left(1).toUpper() + word.mid(1).toLower();
  return words.join(u' ');
}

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

}  // namespace restaurant_board
