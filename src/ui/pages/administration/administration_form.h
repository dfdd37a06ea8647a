#pragma once
// The add and edit window of the administration records: an ordered list of labelled fields whose
// payload goes through the AdminService as a create or, when opened with a record, as an update of
// that record (with the version it was loaded with). The forms check nothing themselves: blank texts go
// as null and the server's answer decides. Shown non-modally; several may be open at once.
#include "core/json.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/record_form.h"
#include "ui/widgets/save_in_doubt.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

class AdminService;
class LovService;
class QPushButton;
class UploadCard;

// The administration forms' fields (record_form::Field). Pickers read a list of values and send the
// chosen key or (made by `code`) the chosen code, else the record's `from` member on an edit, else
// `fallback`; `status` offers ACTIVE and INACTIVE; `text` and `notes` are text boxes that an edit fills
// from the record's `key` and that send `fallback` when empty; `password` hides what is typed.
namespace admin_field {
using Field = record_form::Field;
Field text(const QString &label, const char *key, const Json &fallback = Json());
Field notes(const QString &label, const char *key);
Field status();
Field lov(const QString &label, const QString &list, bool optional, const char *key,
          const char *from = nullptr);
Field code(const QString &label, const QString &list, bool optional, const char *key, const char *from,
           const Json &fallback);
Field password(const QString &label, const char *key);
}  // namespace admin_field

class AdministrationForm : public QDialog {
  Q_OBJECT
 public:
  // `upload_title`: the heading of the form's image card (no card when empty).
  AdministrationForm(const QString &title, std::vector<record_form::Field> fields, LovService *lov_service,
                     QWidget *parent, const QString &upload_title, AdminService *service,
                     const QString &resource, const std::optional<Json> &record = std::nullopt);

  // The payload value of a field: a picker's key (null when none is chosen), the status text, a text
  // box's trimmed text (null when that is empty). Null for an unknown label.
  Json value(const QString &label) const;
  // A picker's chosen code, when one is chosen.
  std::optional<QString> selected_code(const QString &label) const;
  // The object to send: every field's member in form order, and the record's version on an edit.
  virtual Json payload() const;
  // Sends the payload; on success closes the form (`close_after`) or empties its text boxes for the
  // next record. A failure keeps everything that was entered.
  void save(bool close_after);

  const Json &record() const { return record_; }
  bool editing() const { return !record_.empty(); }
  QWidget *field(const QString &label) const { return fields_.value(label); }
  QPushButton *save_button() const { return save_button_; }
  QPushButton *save_new_button() const { return save_new_button_; }
  // The image card; null on a form without one.
  UploadCard *upload() const { return upload_; }

 Q_SIGNALS:
  // A save was stored, or may have been (its answer was lost): the list behind the form reloads, so
  // it holds the record's new version and shows what the server has.
  void records_changed();

 protected:
  // Every field's payload member, in form order.
  Json fields_payload() const;

 private:
  void set_busy(bool busy);

  AdminService *service_;
  QString resource_;
  Json record_;
  // The fields' body right after the record was shown: an edit leaves out what the record did not
  // bring and the user did not touch.
  Json at_load_;
  std::vector<record_form::Field> specs_;
  QHash<QString, QWidget *> fields_;
  QPushButton *save_button_ = nullptr;
  QPushButton *save_new_button_ = nullptr;
  UploadCard *upload_ = nullptr;
  std::optional<BusyButtons> busy_;  // Save and Save and New while a save runs
  SaveInDoubt in_doubt_;
};

class CompanyForm : public AdministrationForm {
  Q_OBJECT
 public:
  CompanyForm(LovService *lov, AdminService *service, QWidget *parent = nullptr,
              const std::optional<Json> &record = std::nullopt);
};

class BranchForm : public AdministrationForm {
  Q_OBJECT
 public:
  BranchForm(LovService *lov, AdminService *service, QWidget *parent = nullptr,
             const std::optional<Json> &record = std::nullopt);
};

class UserForm : public AdministrationForm {
  Q_OBJECT
 public:
  UserForm(LovService *lov, AdminService *service, QWidget *parent = nullptr,
           const std::optional<Json> &record = std::nullopt);
};

class RoleForm : public AdministrationForm {
  Q_OBJECT
 public:
  RoleForm(LovService *lov, AdminService *service, QWidget *parent = nullptr,
           const std::optional<Json> &record = std::nullopt);
  Json payload() const override;
};

// Adds a document sequence; never edits one.
class SequenceForm : public AdministrationForm {
  Q_OBJECT
 public:
  SequenceForm(LovService *lov, AdminService *service, QWidget *parent = nullptr);
};
