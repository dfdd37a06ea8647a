#pragma once
// A read-only picker field over a list of values: holds the chosen item's key (what forms send back)
// and code, and shows its display value. The pick button (or Alt+Down) asks for the list.
#include "core/json.h"

#include <QWidget>
#include <optional>

class QLineEdit;
class QToolButton;

class LovLineEdit : public QWidget {
  Q_OBJECT
 public:
  explicit LovLineEdit(const QString &placeholder = QStringLiteral("Select a value"), bool optional = true,
                       QWidget *parent = nullptr);

  // Stores the item's "key" and "code", shows its "display_value" (also as tooltip), emits
  // selection_changed — also when called from code.
  void set_selection(const Json &item);
  // Forgets the selection and emits selection_cleared.
  void clear();

  const std::optional<QString> &selected_key() const { return selected_key_; }
  const std::optional<QString> &selected_code() const { return selected_code_; }
  QLineEdit *display() const { return display_; }
  bool optional() const { return optional_; }
  QToolButton *pick_button() const { return pick_button_; }
  QToolButton *clear_button() const { return clear_button_; }

 Q_SIGNALS:
  void search_requested();
  void selection_changed(const Json &item);
  void selection_cleared();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  bool optional_;
  std::optional<QString> selected_key_;
  std::optional<QString> selected_code_;
  QLineEdit *display_ = nullptr;
  QToolButton *pick_button_ = nullptr;
  QToolButton *clear_button_ = nullptr;
};
