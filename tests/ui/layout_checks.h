#pragma once
// What a user would see wrong on a laid-out screen: a text cut short or hidden by the edge of a panel,
// and parts of the screen drawn over each other. Each finding is a sentence naming the widgets.
#include "ui/widgets/eliding_text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QWidget>

namespace layout_checks {

inline QString name_of(const QWidget *widget) {
  if (const auto *label = qobject_cast<const QLabel *>(widget); label && !label->text().isEmpty())
    return QStringLiteral("\"%1\"").arg(label->text());
  if (const auto *button = qobject_cast<const QAbstractButton *>(widget); button && !button->text().isEmpty())
    return QStringLiteral("\"%1\"").arg(button->text());
  const QString object = widget->objectName();
  return QStringLiteral("%1%2").arg(QString::fromLatin1(widget->metaObject()->className()),
                                    object.isEmpty() ? QString() : QStringLiteral(" ") + object);
}

// Whether the widget draws parts of its own inside (a table, a field, a tab bar and its scroll
// arrows): its children are not looked at.
inline bool composite(const QWidget *widget) {
  return qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
         qobject_cast<const QComboBox *>(widget) || qobject_cast<const QLineEdit *>(widget) ||
         qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QTabBar *>(widget);
}

// The scroll area whose viewport `widget` is, if any.
inline const QAbstractScrollArea *scroll_area_of_viewport(const QWidget *widget) {
  const auto *area = widget ? qobject_cast<const QAbstractScrollArea *>(widget->parentWidget()) : nullptr;
  return area && area->viewport() == widget ? area : nullptr;
}

// Where `widget` is cut by an ancestor it does not fit in, up to `root`. A scroll area that can scroll
// in the cut direction shows the rest on scrolling and does not count.
inline QString cut_by_ancestor(const QWidget *widget, const QWidget *root) {
  QRect rect(widget->mapTo(root, QPoint(0, 0)), widget->size());
  for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
    const QRect inside(up->mapTo(root, QPoint(0, 0)), up->size());
    if (const QAbstractScrollArea *area = scroll_area_of_viewport(up)) {
      const bool sideways = rect.left() < inside.left() || rect.right() > inside.right();
      const bool upright = rect.top() < inside.top() || rect.bottom() > inside.bottom();
      const bool scrolls_sideways = area->horizontalScrollBar()->isVisible();
      const bool scrolls_upright = area->verticalScrollBar()->isVisible();
      if ((sideways && scrolls_sideways) || (upright && scrolls_upright)) return {};
      if (sideways || upright) return name_of(area);
    } else if (!inside.contains(rect)) {
      return name_of(up);
    }
    if (up == root) break;
  }
  return {};
}

// What a push button's caption and icon take, and the room its style gives them inside the frame. A
// button that ends its caption in "…" by design needs none.
inline int caption_width(const QPushButton *button) {
  if (!button || button->text().isEmpty() || qobject_cast<const ElidingPushButton *>(button)) return 0;
  const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
  return button->fontMetrics().horizontalAdvance(button->text()) + icon;
}
inline int caption_room(const QPushButton *button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
}

// Visible one-line labels drawn narrower than their text, or cut by a panel or the window.
inline QStringList clipped_texts(const QWidget *root) {
  QStringList found;
  for (const QLabel *label : root->findChildren<QLabel *>()) {
    if (!label->isVisibleTo(root) || label->text().isEmpty() || label->wordWrap()) continue;
    // An eliding label ends in "…" by design and reads whole in its tool tip; a wrapping one still needs
    // the height of its lines.
    if (const auto *eliding = qobject_cast<const ElidingLabel *>(label)) {
      if (eliding->wrapping() && label->height() < label->heightForWidth(label->width()))
        found << QStringLiteral("%1 is %2 px high for %3 px of lines")
                     .arg(name_of(label))
                     .arg(label->height())
                     .arg(label->heightForWidth(label->width()));
      continue;
    }
    if (label->width() < label->sizeHint().width())
      found << QStringLiteral("%1 is %2 px wide for %3 px of text")
                   .arg(name_of(label))
                   .arg(label->width())
                   .arg(label->sizeHint().width());
    else if (const QString by = cut_by_ancestor(label, root); !by.isEmpty())
      found << QStringLiteral("%1 is cut by %2").arg(name_of(label), by);
  }
  for (const QWidget *field : root->findChildren<QWidget *>()) {
    const bool input = qobject_cast<const QAbstractSpinBox *>(field) ||
                       qobject_cast<const QComboBox *>(field) || qobject_cast<const QAbstractButton *>(field);
    if (!input || !field->isVisibleTo(root) || qobject_cast<const QAbstractSpinBox *>(field->parentWidget()))
      continue;
    const auto *button = qobject_cast<const QPushButton *>(field);
    if (const QString by = cut_by_ancestor(field, root); !by.isEmpty())
      found << QStringLiteral("%1 is cut by %2").arg(name_of(field), by);
    else if (const int room = button ? caption_room(button) : 0; room < caption_width(button))
      found << QStringLiteral("%1 has %2 px for %3 px of caption")
                   .arg(name_of(field))
                   .arg(room)
                   .arg(caption_width(button));
    else if (field->height() < field->minimumSizeHint().height())
      found << QStringLiteral("%1 is %2 px high for %3 px")
                   .arg(name_of(field))
                   .arg(field->height())
                   .arg(field->minimumSizeHint().height());
  }
  return found;
}

// Pairs of visible sibling widgets drawn over each other, anywhere under `root`. `floating` widgets are
// meant to lie over the others and are left out.
inline QStringList overlaps(const QWidget *root, const QList<const QWidget *> &floating = {}) {
  QStringList found;
  QList<const QWidget *> parents{root};
  while (!parents.isEmpty()) {
    const QWidget *parent = parents.takeFirst();
    QList<const QWidget *> shown;
    for (const QObject *child : parent->children()) {
      const auto *widget = qobject_cast<const QWidget *>(child);
      if (!widget || widget->isWindow() || !widget->isVisibleTo(root) || floating.contains(widget)) continue;
      shown << widget;
      if (!composite(widget)) parents << widget;
    }
    if (scroll_area_of_viewport(parent) || qobject_cast<const QAbstractScrollArea *>(parent)) continue;
    for (int i = 0; i < shown.size(); ++i)
      for (int j = i + 1; j < shown.size(); ++j)
        if (shown[i]->geometry().intersects(shown[j]->geometry()))
          found << QStringLiteral("%1 overlaps %2 in %3")
                       .arg(name_of(shown[i]), name_of(shown[j]), name_of(parent));
  }
  return found;
}

}  // namespace layout_checks
