#pragma once
// Small dialogs that create one missing master record (category, supplier, terminal) or open a
// counter without leaving the form at hand. Each posts through the `create` of the service it is given
// and hands the new record back through `created` as a list item ({key, code, display_value}), so the
// caller can select it in its picker at once. Failures stay in the dialog's error line.
#include "core/json.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/save_in_doubt.h"

#include <QDialog>
#include <exception>
#include <functional>
#include <optional>

class AreaService;
class CatalogService;
class PurchasingService;
class SalesPosService;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The common frame: heading, form rows, inline error line, Save and Cancel.
class QuickAddDialog : public QDialog {
  Q_OBJECT
 public:
  QuickAddDialog(const QString &title, QWidget *parent = nullptr);

  // Shows the message under the form (hidden when empty) and focuses `field` when given.
  void show_error(const QString &message, QWidget *field = nullptr);
  // While busy, Save is disabled and reads "Saving…".
  void set_busy(bool busy);
  bool busy() const { return busy_.has_value(); }
  virtual void save() = 0;

  QFormLayout *form() const { return form_; }
  QLabel *error_line() const { return error_; }
  QPushButton *save_button() const { return save_button_; }
  QPushButton *cancel_button() const { return cancel_button_; }

  // The created item from a server record: key (reference, else key), code (code, else supplier_code),
  // display_value (code and name joined by " — ", either left out when empty).
  static Json _lov_item(const Json &record);
  // The sentence a failure shows; `entity` as in "Category".
  static QString _safe_error(const std::exception &failure, const QString &entity);
  // A push button with the icon of `icon_key`, the text as tooltip, object name "primary" when primary.
  static QPushButton *_button(const QString &text, const QString &icon_key, QWidget *parent,
                              bool primary = false);

 Q_SIGNALS:
  void created(const Json &record);

 protected:
  // The shared save of the name dialogs: checks the name, posts, emits and accepts, or shows the failure.
  // `extra_check` may show an error and answer false to stop before the request.
  void save_named(AreaService *service, const QString &path, QLineEdit *name_field, const QString &entity,
                  const std::function<Json(const QString &name)> &body,
                  const std::function<bool()> &extra_check = {});
  // Once a record has been created the dialog posts nothing more, even if Save is pressed again.
  bool done_ = false;
  // The field that has the focus when the dialog shows.
  QWidget *initial_focus_ = nullptr;
  void showEvent(QShowEvent *event) override;

 private:
  QFormLayout *form_;
  QLabel *error_;
  QPushButton *save_button_;
  QPushButton *cancel_button_;
  std::optional<BusyButtons> busy_;
  SaveInDoubt in_doubt_;
};

class SimpleCategoryQuickAddDialog : public QuickAddDialog {
  Q_OBJECT
 public:
  explicit SimpleCategoryQuickAddDialog(CatalogService *service, QWidget *parent = nullptr);
  void save() override;
  QLineEdit *name_edit;

 private:
  CatalogService *service_;
};

class SimpleSupplierQuickAddDialog : public QuickAddDialog {
  Q_OBJECT
 public:
  explicit SimpleSupplierQuickAddDialog(PurchasingService *service, QWidget *parent = nullptr);
  void save() override;
  QLineEdit *name_edit;
  QLineEdit *mobile_edit;
  QPlainTextEdit *address_edit;

 private:
  PurchasingService *service_;
};

class SimpleTerminalQuickAddDialog : public QuickAddDialog {
  Q_OBJECT
 public:
  explicit SimpleTerminalQuickAddDialog(SalesPosService *service, QWidget *parent = nullptr);
  void save() override;
  QLineEdit *name_edit;
  QPlainTextEdit *description_edit;

 private:
  SalesPosService *service_;
};

// Opens (or finds already open) the counter session of one terminal; emits {key, code, display_value,
// terminal_reference, already_open}.
class SimpleCounterOpenDialog : public QuickAddDialog {
  Q_OBJECT
 public:
  SimpleCounterOpenDialog(SalesPosService *service, const QString &terminal_reference,
                          QWidget *parent = nullptr);
  void save() override;
  QDoubleSpinBox *opening_cash;
  const QString terminal_reference;

 private:
  SalesPosService *service_;
};
