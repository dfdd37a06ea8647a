#pragma once
// The add and edit dialog of the nine master-data screens. A table gives each screen's fields, their
// kinds, where an edit fills them from and the payload keys they are sent under. An edit reads its
// record before it is shown; when that read fails the caller shows nothing.
#include "core/json.h"
#include "ui/widgets/record_form.h"
#include "ui/widgets/save_in_doubt.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class CatalogService;
class LovService;
class QLabel;
class QPushButton;
class QTableWidget;

class CatalogMasterDialog : public QDialog {
  Q_OBJECT
 public:
  using Field = record_form::Field;
  // The fields of each of the nine screens, in form order ("Status" is added to each).
  static const QHash<QString, QList<Field>> &FIELDS();
  // Members a screen's records are always sent with, beside their fields.
  static const QHash<QString, Json> &FIXED_MEMBERS();
  // The barcode type labels and their codes, in order.
  static const QList<std::pair<QString, QString>> &BARCODE_TYPES();

  CatalogMasterDialog(const QString &title, LovService *lov, CatalogService *service, const QString &path,
                      const std::optional<QString> &reference = std::nullopt, QWidget *parent = nullptr);

  // False when an edit's record could not be read (the warning was shown): do not show the dialog.
  bool loaded() const { return loaded_; }
  bool load_record();
  Json payload() const;
  bool save(bool close_after = true);
  void save_and_new();

  QWidget *field(const QString &label) const;
  QPushButton *save_button() const { return save_; }
  QPushButton *save_new_button() const { return save_new_; }
  QTableWidget *values_table() const { return values_table_; }
  QLabel *values_message() const { return values_message_; }

 private:
  void reset_fields();
  void load_attribute_values();

  QString title_;
  int kind_;  // the screen's kind (catalog::ScreenKind)
  LovService *lov_;
  CatalogService *service_;
  QString path_;
  std::optional<QString> reference_;
  std::optional<Json> record_version_;
  // The record as read, and the body the fields gave right after: an edit leaves out what the read
  // did not bring and the user did not touch.
  Json held_;
  Json at_load_;
  // Label to widget, in form order, ending with "Status".
  QList<std::pair<QString, QWidget *>> fields_;
  bool _saving = false;
  bool loaded_ = true;
  SaveInDoubt in_doubt_;
  QLabel *heading_ = nullptr;
  QPushButton *save_ = nullptr;
  QPushButton *save_new_ = nullptr;
  QTableWidget *values_table_ = nullptr;
  QLabel *values_message_ = nullptr;
};
