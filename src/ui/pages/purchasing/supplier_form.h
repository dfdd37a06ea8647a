#pragma once
// The supplier master form (six field tabs and three tabs of related records), the related-records
// panel of each tab, and the form of one contact, address or bank account. Requests run on the UI
// thread through the workspace's PurchasingService.
#include "core/json.h"
#include "ui/widgets/record_form.h"
#include "ui/widgets/save_in_doubt.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class LovService;
class PurchasingService;
class QLabel;
class QPushButton;
class QTableWidget;
class SupplierNestedPanel;

class SupplierForm : public QDialog {
  Q_OBJECT
 public:
  // Edit mode with a reference: the supplier is fetched now; `loaded` tells whether it could be.
  SupplierForm(LovService *lov_service, PurchasingService *service, const std::optional<QString> &reference,
               QWidget *parent = nullptr);

  bool loaded() const { return loaded_; }
  void load_record();
  Json payload() const;
  // True when saved; `keep_open` is Save and New.
  bool save(bool keep_open = false);
  void _reset_add_mode();

  const QHash<QString, QWidget *> &fields() const { return fields_; }
  const QHash<QString, SupplierNestedPanel *> &nested_tabs() const { return nested_tabs_; }
  QPushButton *save_button() const { return save_button_; }
  QPushButton *save_new_button() const { return save_new_button_; }
  long long record_version() const { return record_version_; }

 private:
  LovService *lov_;
  PurchasingService *service_;
  std::optional<QString> reference_;
  bool loaded_ = true;
  QHash<QString, QWidget *> fields_;
  QHash<QString, SupplierNestedPanel *> nested_tabs_;
  QPushButton *save_button_ = nullptr;
  QPushButton *save_new_button_ = nullptr;
  long long record_version_ = 1;
  // The record as read, and the body the fields gave right after: an edit leaves out what the read
  // did not bring and the user did not touch.
  Json held_;
  Json at_load_;
  SaveInDoubt in_doubt_;
};

class SupplierNestedPanel : public QWidget {
  Q_OBJECT
 public:
  SupplierNestedPanel(const QString &tab_title, const QString &kind,
                      const std::optional<QString> &supplier_reference, PurchasingService *service,
                      QWidget *parent = nullptr);

  void load();
  std::optional<Json> selected() const;
  void selection_changed();
  void add();
  void edit();
  void view();
  void change_status();

  QLabel *notice() const { return notice_; }
  QPushButton *status_button() const { return status_button_; }
  QTableWidget *table() const { return table_; }
  const Json &items() const { return items_; }

 private:
  QString tab_title_;
  QString kind_;
  std::optional<QString> supplier_reference_;
  PurchasingService *service_;
  QLabel *notice_ = nullptr;
  QPushButton *status_button_ = nullptr;
  QTableWidget *table_ = nullptr;
  Json items_ = Json::array();
};

class SupplierNestedForm : public QDialog {
  Q_OBJECT
 public:
  using Field = record_form::Field;
  // Window title and fields of "contacts", "addresses" or "banks".
  static const QHash<QString, std::pair<QString, QList<Field>>> &CONFIG();
  static const QStringList &ADDRESS_TYPES();

  SupplierNestedForm(const QString &kind, const QString &supplier_reference, PurchasingService *service,
                     const std::optional<QString> &reference, QWidget *parent = nullptr);

  bool loaded() const { return loaded_; }
  void load_record();
  Json payload() const;
  bool save();

  QWidget *field(const QString &label) const { return fields_.value(label); }
  QPushButton *save_button() const { return save_button_; }

 private:
  QString kind_;
  QString supplier_reference_;
  PurchasingService *service_;
  std::optional<QString> reference_;
  bool loaded_ = true;
  QString loaded_status_;
  long long version_ = 1;  // of the edited record as loaded (see SupplierForm::load_record)
  Json held_;              // as in SupplierForm
  Json at_load_;
  QHash<QString, QWidget *> fields_;
  QPushButton *save_button_ = nullptr;
  SaveInDoubt in_doubt_;
};
