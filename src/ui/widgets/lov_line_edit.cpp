/*
 * Holds one picked value and shows it in a read-only field. It opens no list itself: the button
 * and the key shortcut only emit search_requested, and the receiver hands the chosen record back
 * through set_selection. Key and code change together with the shown text, before the signal goes
 * out, so receivers read the new state.
 */
#include "ui/widgets/lov_line_edit.h"

#include "core/text_repair.h"
#include "ui/icons/icon_manager.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace {

std::optional<QString> lov_member_text(const Json &item, const char *key) {
  // A missing or null member gives no value at all, which callers can tell apart from an empty
  // text.
  if (!item.is_object() || !item.contains(key) || item[key].is_null()) return std::nullopt;
  return value_text(item[key]);
}

}  // namespace

LovLineEdit::LovLineEdit(const QString &placeholder, bool optional, QWidget *parent)
    : QWidget(parent), optional_(optional) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  display_ = new QLineEdit(this);
  display_->setReadOnly(true);
  display_->setPlaceholderText(placeholder);
  display_->installEventFilter(this);
  row->addWidget(display_, 1);

  pick_button_ = new QToolButton(this);
  pick_button_->setIcon(IconManager::get(QStringLiteral("popup_lov")));
  pick_button_->setToolTip(QStringLiteral("Open selection list (Alt+Down)"));
  row->addWidget(pick_button_);
  connect(pick_button_, &QToolButton::clicked, this, &LovLineEdit::search_requested);

  clear_button_ = new QToolButton(this);
  clear_button_->setIcon(IconManager::get(QStringLiteral("clear")));
  clear_button_->setToolTip(QStringLiteral("Clear selection"));
  // The button is only hidden for a required field; clear itself still works when called from
  // code.
  clear_button_->setVisible(optional);
  row->addWidget(clear_button_);
  connect(clear_button_, &QToolButton::clicked, this, &LovLineEdit::clear);
}

// Anything but an object leaves key and code unset and the field blank, yet selection_changed is
// still emitted with it.
void LovLineEdit::set_selection(const Json &item) {
  selected_key_ = lov_member_text(item, "key");
  selected_code_ = lov_member_text(item, "code");
  const QString shown = item.is_object() ? value_text(item.value("display_value", Json())) : QString();
  display_->setText(shown);
  display_->setToolTip(shown);
  // Shows a long text from its beginning; setText leaves the cursor at the end.
  display_->setCursorPosition(0);
  Q_EMIT selection_changed(item);
}

void LovLineEdit::clear() {
  selected_key_.reset();
  selected_code_.reset();
  display_->clear();
  display_->setToolTip(QString());
  Q_EMIT selection_cleared();
}

bool LovLineEdit::eventFilter(QObject *watched, QEvent *event) {
  // The tooltip promises Alt+Down; honour it.
  if (watched == display_ && event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(event);
    // The modifiers must be exactly Alt, so Alt+Shift+Down goes on to the field.
    if (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier) {
      Q_EMIT search_requested();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
