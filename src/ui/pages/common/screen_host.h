#pragma once
// A workspace of list screens: a strip of screen buttons over a stack of screens. The screens the
// user may see are chosen by permission code; the first is built at once, the others on their first
// opening. The shell reloads the current screen through `stack`.
#include "core/json.h"
#include "ui/pages/page_contract.h"
#include "ui/widgets/screen_spec.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <utility>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class ScreenHost : public QWidget, public StackedPage {
  Q_OBJECT
 public:
  // `prefix` names the placeholders ("lazy_{prefix}_{slug}"); a flush host has no margins of its own.
  ScreenHost(const QString &prefix, int strip_height, QWidget *parent = nullptr, bool flush = true);

  QStackedWidget *stack() const override { return stack_; }
  // Shows the screen of a permitted title, building it on first opening; null for another title.
  virtual QWidget *open_title(const QString &title);
  // Builds the screen of a title.
  virtual QWidget *_create_page(const QString &title) = 0;

  // The permitted rows, in table order: every row with no codes, else those whose code is held.
  static QList<ScreenSpec> permitted(const QList<ScreenSpec> &screens, const QStringList &permissions);

  const QHash<QString, QWidget *> &pages() const { return pages_; }
  const QList<QPushButton *> &strip_buttons() const { return strip_buttons_; }
  QStringList titles() const { return titles_; }
  // The row of a kept title.
  ScreenSpec spec(const QString &title) const { return specs_.value(title); }
  QVBoxLayout *root_layout() const { return root_layout_; }
  QScrollArea *strip_area() const { return strip_area_; }

 protected:
  // Fills the strip and the stack; the first screen is `preferred` when permitted, else the first one
  // the user may see, built at once.
  void build(const QList<ScreenSpec> &screens, const QStringList &permissions, const QString &preferred);
  // Shows a kept title's screen; whether it was built now.
  std::pair<QWidget *, bool> realize(const QString &title);

 private:
  QString prefix_;
  QVBoxLayout *root_layout_ = nullptr;
  QScrollArea *strip_area_ = nullptr;
  QStackedWidget *stack_ = nullptr;
  QHBoxLayout *strip_layout_ = nullptr;
  QHash<QString, QWidget *> pages_;
  QHash<QString, ScreenSpec> specs_;
  QList<QPushButton *> strip_buttons_;
  QStringList titles_;
};

// One count tile of a workspace dashboard: caption, icon and the answer's key.
struct TileSpec {
  QString title;
  QString icon;
  QString key;
};

// How a dashboard's tiles look.
struct TileLook {
  int columns = 4;
  int icon_size = 0;          // 0: the button's own
  bool picture_icon = false;  // the icon a fixed picture of icon_size, the texts taking the card's width
  bool secondary_title = false;
  QString initial = QStringLiteral("Loading…");
  QString value_style = QStringLiteral("font-size:18pt;font-weight:700");
};

// A dashboard under the tenant's heading: object name, title, subtitle, and its tiles with their look.
struct BrandedTiles {
  QString name;
  QString title;
  QString subtitle;
  QList<TileSpec> tiles;
  TileLook look;
};

// Puts a grid of tiles into `layout`; the value labels by answer key.
QHash<QString, QLabel *> add_tiles(QWidget *parent, class QBoxLayout *layout, const QList<TileSpec> &tiles,
                                   const TileLook &look);

// A workspace dashboard of tiles read in one request, first on the event loop: every tile reads
// "Unavailable" when the answer cannot be read or is not a record, a missing or null count "0".
class TileDashboard : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  void load() override;
  // Value labels by the answer key they show.
  const QHash<QString, QLabel *> &cards() const { return cards_; }

 protected:
  TileDashboard(std::function<Json()> read, std::function<QString(const Json &)> count_text, QWidget *parent);
  // The tiles under the heading of title and subtitle, the tenant logo and a Refresh button; a count
  // shows as the server wrote it. What follows the tiles goes into `body_`.
  TileDashboard(const BrandedTiles &spec, std::function<Json()> read, QWidget *parent);

  QHash<QString, QLabel *> cards_;
  QVBoxLayout *body_ = nullptr;

 private:
  std::function<Json()> read_;
  std::function<QString(const Json &)> count_text_;
};
