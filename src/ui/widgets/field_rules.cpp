#include "ui/widgets/field_rules.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

bool is_value_field(const QObject *object) {
  return qobject_cast<const QAbstractSpinBox *>(object) || qobject_cast<const QComboBox *>(object) ||
         qobject_cast<const QAbstractSlider *>(object);
}

// Return on a button that has the focus presses that button. Qt leaves a button that is not "auto
// default" to the dialog, which would press its default button instead.
bool press_focused_button(QObject *watched, const QKeyEvent *key) {
  auto *button = qobject_cast<QPushButton *>(watched);
  if (!button || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
      key->modifiers() & ~Qt::KeypadModifier)
    return false;
  if (button->autoDefault() || button->isDefault() || !button->isEnabled() || !button->hasFocus())
    return false;
  button->click();
  return true;
}

class FieldRules : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) return press_focused_button(watched, static_cast<QKeyEvent *>(event));
    if (type != QEvent::Polish && type != QEvent::Wheel) return false;
    if (type == QEvent::Polish) {
      if (auto *plain = qobject_cast<QPlainTextEdit *>(watched))
        plain->setTabChangesFocus(true);
      else if (auto *rich = qobject_cast<QTextEdit *>(watched))
        rich->setTabChangesFocus(true);
    }
    if (!watched->isWidgetType() || !is_value_field(watched)) return false;
    auto *field = static_cast<QWidget *>(watched);
    if (type == QEvent::Polish) {
      // A wheel turn would otherwise focus the field first, and then change it.
      if (field->focusPolicy() == Qt::WheelFocus) field->setFocusPolicy(Qt::StrongFocus);
      return false;
    }
    if (field->hasFocus()) return false;
    // Not taken here: the event goes on to the field's parents, and the page under it scrolls.
    event->ignore();
    return true;
  }
};

}  // namespace

void install_field_rules(QApplication &app) {
  const QString name = u"field_rules"_s;
  if (app.findChild<QObject *>(name, Qt::FindDirectChildrenOnly)) return;
  auto *rule = new FieldRules(&app);
  rule->setObjectName(name);
  app.installEventFilter(rule);
}
