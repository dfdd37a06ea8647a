#pragma once
// The customer master-data forms: a customer group, and a customer as a short form of three fields
// (SIMPLE mode) or a full form of seven tabs. With a reference the form loads the record before it is
// shown; a record that cannot be read keeps the form from opening. An edit sends back the version it
// loaded, so a record changed meanwhile is refused by the server instead of overwritten. A failed save
// keeps everything the user entered.
#include "core/json.h"
#include "ui/widgets/save_in_doubt.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class LovService;
class PopupLov;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class SalesPosService;

// What both forms share: the Save, Save and New and Cancel row, the record read before an edit opens, and
// the save that sends the loaded version back and keeps the form filled when it fails.
class CustomerRecordForm : public QDialog {
  Q_OBJECT
 public:
  // False when the record to edit could not be read (the form then must not open).
  bool loaded() const { return loaded_; }
  virtual bool load_record() = 0;
  virtual bool save(bool close_after = true) = 0;
  void save_and_new();

  QPushButton *save_button = nullptr;
  QPushButton *save_new_button = nullptr;
  QPushButton *cancel_button = nullptr;

 protected:
  CustomerRecordForm(SalesPosService *service, const std::optional<QString> &reference, QWidget *parent);
  // Ends `layout` with the button row and, for an edit, reads the record into the fields built by now.
  void finish(QVBoxLayout *layout);
  // The record to edit (its version kept for the save), or nothing once the user is told why.
  std::optional<Json> read_record(const QString &path, const QString &failure_title);
  // Creates, or updates with the loaded version; both save buttons are disabled while it runs.
  bool send(const QString &path, Json body, bool close_after);
  // Empties the fields for the next record.
  virtual void reset() = 0;
  // The body the fields give now.
  virtual Json form_values() const = 0;

  SalesPosService *service_;
  std::optional<QString> reference_;
  Json version_;
  // The record as read, and the body the fields gave right after: an edit leaves out what the read
  // did not bring and the user did not touch.
  Json held_;
  Json at_load_;
  bool loaded_ = true;
  SaveInDoubt in_doubt_;
};

class CustomerGroupForm : public CustomerRecordForm {
  Q_OBJECT
 public:
  CustomerGroupForm(LovService *lov, SalesPosService *service,
                    const std::optional<QString> &reference = std::nullopt, QWidget *parent = nullptr);

  bool load_record() override;
  Json values() const;
  bool save(bool close_after = true) override;

  QLineEdit *name = nullptr;
  QPlainTextEdit *description = nullptr;
  PopupLov *price_list = nullptr;
  PopupLov *payment_terms = nullptr;
  QComboBox *status = nullptr;

 private:
  void reset() override;
  Json form_values() const override { return values(); }

  QList<QWidget *> inputs_;  // the boxes of the group's fields, in their order
};

class CustomerForm : public CustomerRecordForm {
  Q_OBJECT
 public:
  CustomerForm(LovService *lov, SalesPosService *service,
               const std::optional<QString> &reference = std::nullopt, QWidget *parent = nullptr,
               bool simple_mode = false);

  bool load_record() override;
  // The body of a save: 26 keys in the full form, 3 in the short one.
  Json payload() const;
  bool save(bool close_after = true) override;

  // The fields by label.
  QLineEdit *text(const QString &label) const { return texts_.value(label); }
  QPlainTextEdit *multi(const QString &label) const { return multis_.value(label); }
  PopupLov *picker(const QString &label) const { return pickers_.value(label); }
  QComboBox *list(const QString &label) const { return lists_.value(label); }
  QCheckBox *check(const QString &label) const { return checks_.value(label); }
  QDoubleSpinBox *decimal(const QString &label) const { return decimals_.value(label); }
  QSpinBox *whole(const QString &label) const { return wholes_.value(label); }
  QTabWidget *tabs() const { return tabs_; }

 private:
  void build_short(QVBoxLayout *layout);
  void build_full(QVBoxLayout *layout);
  void reset() override;
  Json form_values() const override { return payload(); }

  LovService *lov_;
  bool simple_mode_;
  QHash<QString, QLineEdit *> texts_;
  QHash<QString, QPlainTextEdit *> multis_;
  QHash<QString, PopupLov *> pickers_;
  QHash<QString, QComboBox *> lists_;
  QHash<QString, QCheckBox *> checks_;
  QHash<QString, QDoubleSpinBox *> decimals_;
  QHash<QString, QSpinBox *> wholes_;
  QTabWidget *tabs_ = nullptr;
};
