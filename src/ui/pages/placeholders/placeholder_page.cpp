/*
 * Builds simple titled pages, and workspaces that add a stack holding a single screen. The
 * workspace constructor depends on the base constructor having already installed the heading, the
 * note and the vertical layout it then extends.
 */
#include "ui/pages/placeholders/placeholder_page.h"

#include "core/guarded.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel *placeholder_heading(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  // Plain text keeps a title containing markup characters from being rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(u"font-size: 16pt; font-weight: 700;"_s);
  return label;
}

}  // namespace

PlaceholderPage::PlaceholderPage(ApiClient *client, const QString &title, QWidget *parent)
    : QWidget(parent), client_(client), title_(title) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 12, 18, 12);
  layout->addWidget(placeholder_heading(title, this));
  auto *note = new QLabel(u"This workspace is not available in this version yet."_s, this);
  note->setObjectName(u"secondary"_s);
  layout->addWidget(note);
}

PlaceholderWorkspace::PlaceholderWorkspace(ApiClient *client, const QString &title, const QString &first_screen,
                                           QWidget *parent)
    : PlaceholderPage(client, title, parent), stack_(new QStackedWidget(this)) {
  stack_->addWidget(new PlaceholderScreen(first_screen, stack_));
  // The cast holds only while the PlaceholderPage constructor installs a QVBoxLayout, so change
  // both together. Stretch 1 gives the stack the height left under the note.
  static_cast<QVBoxLayout *>(layout())->addWidget(stack_, 1);
}

PlaceholderScreen::PlaceholderScreen(const QString &title, QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  auto *label = new QLabel(title, this);
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  layout->addStretch(1);
}



