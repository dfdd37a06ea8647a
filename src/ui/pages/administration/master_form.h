#pragma once
// The add and edit window of the administration records: an ordered list of labelled fields whose
// payload goes through the AdminService as a create or, when opened with a record, as an update of
// that record (with the version it was loaded with). The forms check nothing themselves: blank texts go
// as null and the server's answer decides. Shown non-modally; several may be open at once.
#include "core/json.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

class AdminService;
class LovService;
class QPushButton;
class UploadCard;

// One labelled field. Pickers ("lov") read a list of values; "status" offers ACTIVE and INACTIVE;
// "text" and "notes" are text boxes; "password" is a text box that hides what is typed.
struct FormField {
  enum class Kind { Text, Notes, Status, Lov, Password };
  QString label;
  Kind kind = Kind::Text;
  QString list;          // Lov: the list of values
  bool optional = false;  // Lov: offers a clear button
  QString fill_key;      // Text, Notes: the record member an edit form shows (none: not filled)

  static FormField text(const QString &label, const QString &fill_key = QString());
  static FormField notes(const QString &label, const QString &fill_key = QString());
  static FormField status(const QString &label = QStringLiteral("Status"));
  static FormField lov(const QString &label, const QString &list, bool optional);
  static FormField password(const QString &label);
};

class MasterForm : public QDialog {
  Q_OBJECT
 public:
  // `upload_title`: the heading of the form's image card (no card when empty).
  MasterForm(const QString &title, std::vector<FormField> fields, LovService *lov_service, QWidget *parent,
             const QString &upload_title, AdminService *service, const QString &resource,
             const std::optional<Json> &record = std::nullopt);

  // The payload value of a field: a picker's key (null when none is chosen), the status text, a text
  // box's trimmed text (null when that is empty). Null for an unknown label.
  Json value(const QString &label) const;
  // A picker's chosen code, when one is chosen.
  std::optional<QString> selected_code(const QString &label) const;
  // The object to send; each form defines its own.
  virtual Json payload() const { return Json::object(); }
  // Sends the payload; on success closes the form (`close_after`) or empties its text boxes for the
  // next record. A failure keeps everything that was entered.
  void save(bool close_after);

  const QString &resource() const { return resource_; }
  const Json &record() const { return record_; }
  bool editing() const { return !record_.empty(); }
  QWidget *field(const QString &label) const { return fields_.value(label); }
  QPushButton *save_button() const { return save_button_; }
  QPushButton *save_new_button() const { return save_new_button_; }
  // The image card; null on a form without one.
  UploadCard *upload() const { return upload_; }

 protected:
  // The chosen code, else the record's member when the record has that key, else `fallback`.
  Json code_or_record(const QString &label, const char *record_key, const Json &fallback) const;
  // The chosen key, else the record's member (null when it has none).
  Json key_or_record(const QString &label, const char *record_key) const;
  // The record's version; the caller adds it to edit payloads only.
  Json record_version() const;

 private:
  void set_busy(bool busy);

  AdminService *service_;
  QString resource_;
  Json record_;
  std::vector<FormField> specs_;
  QHash<QString, QWidget *> fields_;
  QPushButton *save_button_ = nullptr;
  QPushButton *save_new_button_ = nullptr;
  QPushButton *cancel_button_ = nullptr;
  QPushButton *close_button_ = nullptr;
  UploadCard *upload_ = nullptr;
};

class CompanyForm : public MasterForm {
  Q_OBJECT
 public:
  CompanyForm(LovService *lov, AdminService *service, QWidget *parent = nullptr,
              const std::optional<Json> &record = std::nullopt);
  Json payload() const override;
};

class BranchForm : public MasterForm {
  Q_OBJECT
 public:
  BranchForm(LovService *lov, AdminService *service, QWidget *parent = nullptr,
             const std::optional<Json> &record = std::nullopt);
  Json payload() const override;
};

class UserForm : public MasterForm {
  Q_OBJECT
 public:
  UserForm(LovService *lov, AdminService *service, QWidget *parent = nullptr,
           const std::optional<Json> &record = std::nullopt);
  Json payload() const override;
};

class RoleForm : public MasterForm {
  Q_OBJECT
 public:
  RoleForm(LovService *lov, AdminService *service, QWidget *parent = nullptr,
           const std::optional<Json> &record = std::nullopt);
  Json payload() const override;
};

// Adds a document sequence; never edits one.
class SequenceForm : public MasterForm {
  Q_OBJECT
 public:
  SequenceForm(LovService *lov, AdminService *service, QWidget *parent = nullptr);
  Json payload() const override;
};
