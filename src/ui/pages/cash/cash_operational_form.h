#pragma once
// The one entry form of the cash and banking workspace: fields, payload names and required fields
// chosen by the kind (the list screen's title). It creates one new record by POST to the screen's
// path; pickers keep the server's references out of sight.
#include "core/json.h"
#include "ui/widgets/record_form.h"
#include "ui/widgets/save_in_doubt.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

class CashManagementService;
class LovService;
class QPushButton;

class CashOperationalForm : public QDialog {
  Q_OBJECT
 public:
  using Field = record_form::Field;
  // The fields of each of the eight kinds, in form order.
  static const QHash<QString, QList<Field>> &CONFIG();

  CashOperationalForm(const QString &kind, LovService *lov, CashManagementService *service,
                      const QString &path, QWidget *parent = nullptr);

  Json payload() const;
  // The payload names of the required fields that are missing, in form order.
  QStringList missing() const;
  bool save();

  QWidget *field(const QString &label) const { return fields_.value(label); }
  QPushButton *save_button() const { return save_button_; }

 private:
  QString kind_;
  CashManagementService *service_;
  QString path_;
  QHash<QString, QWidget *> fields_;
  QPushButton *save_button_ = nullptr;
  SaveInDoubt in_doubt_;
};
