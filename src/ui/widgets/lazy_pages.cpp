#include "ui/widgets/lazy_pages.h"

#include <QStackedWidget>
#include <QWidget>

namespace {
const QString kPrefix = QStringLiteral("lazy_");
}

QWidget *lazy_placeholder(const QString &prefix, const QString &page_name) {
  QString slug = page_name.toLower();
  slug.replace(u' ', u'_').replace(u'/', u'_');
  auto *placeholder = new QWidget;  // NOLINT: ownership passes to the caller's stack
  placeholder->setObjectName(kPrefix + prefix + u'_' + slug);
  return placeholder;
}

std::pair<QWidget *, bool> realize_page(QStackedWidget *stack, QHash<QString, QWidget *> &pages,
                                        const QString &name, const std::function<QWidget *()> &factory) {
  QWidget *current = pages.value(name);
  // A built page must not carry the prefix in its object name, or each opening would build it
  // again.
  if (current && !current->objectName().startsWith(kPrefix)) {
    stack->setCurrentWidget(current);
    return {current, false};
  }
  QWidget *page = factory();
  stack->addWidget(page);
  stack->setCurrentWidget(page);
  pages.insert(name, page);
  if (current) {
    stack->removeWidget(current);
    // removeWidget leaves the placeholder alive; deleteLater frees it once control is back in the
    // event loop.
    current->deleteLater();
  }
  return {page, true};
}
