/*
 * Shows a set of screens as a strip of buttons above a stack of pages. build() creates one real
 * page and fills the other places with placeholders, which open_title() replaces when their button
 * is clicked. The titles link the buttons, the page map and the stack, so they must be unique.
 */
#include "ui/pages/purchasing/screen_host.h"

#include "core/guarded.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/lazy_pages.h"
#include "ui/widgets/plain_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

ScreenHost::ScreenHost(const QString &prefix, QWidget *parent) : QWidget(parent), prefix_(prefix) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *strip_area = new QScrollArea(this);
  strip_area->setWidgetResizable(true);
  strip_area->setFixedHeight(64);
  strip_area->setFrameShape(QFrame::NoFrame);
  auto *strip = new QWidget(strip_area);
  strip_layout_ = new QHBoxLayout(strip);
  strip_layout_->setContentsMargins(0, 0, 0, 0);
  strip_area->setWidget(strip);
  layout->addWidget(strip_area);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_, 1);
}

QList<HostScreen> ScreenHost::permitted(const QList<HostScreen> &screens, const QStringList &permissions) {
  if (permissions.isEmpty()) return screens;
  const QSet<QString> held(permissions.begin(), permissions.end());
  QList<HostScreen> out;
  for (const HostScreen &screen : screens)
    if (held.contains(screen.permission)) out << screen;
  return out;
}

// Appends to the strip, the stack and the title list without clearing them, so it should run once
// per host.
void ScreenHost::build(const QList<HostScreen> &screens, const QStringList &permissions, const QString &preferred) {
  const QList<HostScreen> shown = permitted(screens, permissions);
  QString first;
  for (const HostScreen &screen : shown)
    if (screen.title == preferred) first = preferred;
  // If the preferred screen is not among those shown, the first one opens; with none shown, the
  // stack stays empty.
  if (first.isEmpty() && !shown.isEmpty()) first = shown.first().title;
  QWidget *first_page = nullptr;
  for (const HostScreen &screen : shown) {
    titles_ << screen.title;
    QWidget *page = screen.title == first ? _create_page(screen.title) : lazy_placeholder(prefix_, screen.title);
    if (screen.title == first) first_page = page;
    stack_->addWidget(page);
    pages_.insert(screen.title, page);
    // Qt reads a single & in a button caption as a shortcut marker, so the caption is converted
    // while the tooltip takes the plain title.
    auto *button = new QPushButton(IconManager::get(screen.icon), literal_ampersands(screen.title), strip_layout_->parentWidget());
    button->setToolTip(screen.title);
    // Copied because the click handler outlives the loop and the local list.
    const QString title = screen.title;
    connect(button, &QPushButton::clicked, this, guarded([this, title] { open_title(title); }));
    strip_layout_->addWidget(button);
    strip_buttons_ << button;
  }
  strip_layout_->addStretch();
  if (first_page) stack_->setCurrentWidget(first_page);
}

QWidget *ScreenHost::open_title(const QString &title) {
  // An unknown title returns null before any page is created.
  if (!titles_.contains(title)) return nullptr;
  return realize_page(stack_, pages_, title, [this, title] { return _create_page(title); }).first;
}
