#pragma once
// A workspace of list screens: a strip of screen buttons over a stack of screens. The screens the
// user may see are chosen by permission code; the first is built at once, the others on their first
// opening. The shell reloads the current screen through `stack`. Purchasing and cash both use it.
#include "ui/pages/page_contract.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QPushButton;
class QStackedWidget;

struct HostScreen {
  QString title;
  QString icon;
  QString permission;
};

class ScreenHost : public QWidget, public StackedPage {
  Q_OBJECT
 public:
  // `prefix` names the placeholders ("lazy_{prefix}_{slug}").
  ScreenHost(const QString &prefix, QWidget *parent = nullptr);

  QStackedWidget *stack() const override { return stack_; }
  // Shows the screen of a permitted title, building it on first opening; null for another title.
  QWidget *open_title(const QString &title);
  // Builds the screen of a title.
  virtual QWidget *_create_page(const QString &title) = 0;

  // The permitted rows, in table order: every row with no codes, else those whose code is held.
  static QList<HostScreen> permitted(const QList<HostScreen> &screens, const QStringList &permissions);

  const QHash<QString, QWidget *> &pages() const { return pages_; }
  const QList<QPushButton *> &strip_buttons() const { return strip_buttons_; }
  QStringList titles() const { return titles_; }

 protected:
  // Fills the strip and the stack; the first screen is `preferred` when permitted, else the first one.
  void build(const QList<HostScreen> &screens, const QStringList &permissions, const QString &preferred);

 private:
  QString prefix_;
  QStackedWidget *stack_ = nullptr;
  QHBoxLayout *strip_layout_ = nullptr;
  QHash<QString, QWidget *> pages_;
  QList<QPushButton *> strip_buttons_;
  QStringList titles_;
};
