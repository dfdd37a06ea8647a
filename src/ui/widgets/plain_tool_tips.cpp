#include "ui/widgets/plain_tool_tips.h"

#include "ui/widgets/eliding_text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextDocument>
#include <QToolTip>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct Tip {
  QString text;
  QWidget *owner = nullptr;
  QRect rect;  // in the owner's coordinates; the tip hides when the pointer leaves it (empty: no area)
};

QString cut_tip(const QString &text) {
  if (text.size() <= kToolTipCharacters) return text;
  qsizetype n = kToolTipCharacters;
  if (text.at(n - 1).isHighSurrogate()) --n;
  return text.left(n) + u'\u2026';
}

QString item_tip_text(const QAbstractItemView *view, const QModelIndex &index) {
  const QVariant value = index.data(Qt::ToolTipRole);
  if (!value.isValid() || value.typeId() == QMetaType::QString) return value.toString();
  if (const auto *styled = qobject_cast<const QStyledItemDelegate *>(view->itemDelegateForIndex(index)))
    return styled->displayText(value, view->locale());
  return value.toString();
}

// The tip `widget` shows for a help event at `pos`, as Qt's own handlers find it; none when it has
// none there (the event then goes on to its parent).
std::optional<Tip> tip_at(QWidget *widget, const QPoint &pos) {
  QWidget *parent = widget->parentWidget();
  if (auto *view = qobject_cast<QAbstractItemView *>(parent); view && view->viewport() == widget) {
    if (auto *header = qobject_cast<QHeaderView *>(view)) {
      const int section = header->logicalIndexAt(pos);
      if (section >= 0 && header->model()) {
        const QString text =
            header->model()->headerData(section, header->orientation(), Qt::ToolTipRole).toString();
        if (!text.isEmpty()) return Tip{text, header, QRect()};
      }
    } else if (const QModelIndex index = view->indexAt(pos); index.isValid()) {
      const QString text = item_tip_text(view, index);
      if (!text.isEmpty()) return Tip{text, widget, view->visualRect(index)};
    }
  } else if (auto *scene_view = qobject_cast<QGraphicsView *>(parent);
             scene_view && scene_view->viewport() == widget) {
    for (const QGraphicsItem *item : scene_view->items(pos))
      if (!item->toolTip().isEmpty()) return Tip{item->toolTip(), widget, QRect()};
  } else if (auto *bar = qobject_cast<QTabBar *>(widget)) {
    const int tab = bar->tabAt(pos);
    if (tab >= 0 && !bar->tabToolTip(tab).isEmpty()) return Tip{bar->tabToolTip(tab), bar, bar->tabRect(tab)};
  }
  if (!widget->toolTip().isEmpty()) return Tip{widget->toolTip(), widget, QRect()};
  // A label that cuts its text short shows it whole here.
  if (auto *label = qobject_cast<ElidingLabel *>(widget); label && label->elided())
    return Tip{label->text(), label, QRect()};
  return std::nullopt;
}

// Takes every tool tip event: the tip is found as Qt would find it, from the widget under the pointer
// up to its window, and shown as plain text.
class PlainToolTips : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    auto *help = static_cast<QHelpEvent *>(event);
    QPoint pos = help->pos();
    for (QWidget *widget = static_cast<QWidget *>(watched); widget; widget = widget->parentWidget()) {
      if (const std::optional<Tip> tip = tip_at(widget, pos)) {
        QToolTip::showText(help->globalPos(), tool_tip_markup(tip->text), tip->owner, tip->rect,
                           widget->toolTipDuration());
        return true;
      }
      if (widget->isWindow()) break;
      pos += widget->pos();
    }
    QToolTip::hideText();
    return true;
  }
};

}  // namespace

QString tool_tip_markup(const QString &text) {
  const QString cut = cut_tip(text);
  // The tool tip label takes a text that might be rich text as markup; any other is shown as it is.
  if (!Qt::mightBeRichText(cut)) return cut;
  QString escaped = cut.toHtmlEscaped();
  escaped.replace(u'\n', u"<br>"_s);
  return u"<p style=\"white-space:pre-wrap\">"_s + escaped + u"</p>"_s;
}

void install_plain_tool_tips(QApplication &app) {
  const QString name = u"plain_tool_tips"_s;
  if (app.findChild<QObject *>(name, Qt::FindDirectChildrenOnly)) return;
  auto *rule = new PlainToolTips(&app);
  rule->setObjectName(name);
  app.installEventFilter(rule);
}
