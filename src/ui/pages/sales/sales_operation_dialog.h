#pragma once
// One small create dialog for the sales operations that need no cart: registering a counter terminal,
// opening a counter session and receiving a customer payment. It posts one request on the UI thread
// and closes as accepted when the server took it; a refusal keeps everything the user entered.
#include "core/json.h"
#include "ui/widgets/record_form.h"
#include "ui/widgets/save_in_doubt.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

class LovService;
class PopupLov;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SalesPosService;

class SalesOperationDialog : public QDialog {
  Q_OBJECT
 public:
  // `operation`: "POS Terminal", "POS Session Open" or "Customer Receipt".
  SalesOperationDialog(const QString &operation, LovService *lov, SalesPosService *service,
                       QWidget *parent = nullptr);

  // The request of the operation as it stands: path and body.
  QString request_path() const;
  Json body() const;
  // Validates, posts, closes as accepted on success.
  void save();

  // The fields by label.
  PopupLov *picker(const QString &label) const;
  QLineEdit *text(const QString &label) const;
  QDoubleSpinBox *amount(const QString &label) const;
  QPushButton *save_button() const { return save_; }
  // Shown once a payment's answer was lost: why Save stays disabled.
  QLabel *notice() const { return notice_; }
  static inline const QString PAYMENT_IN_DOUBT =
      QStringLiteral("Saving again is stopped here: close this window and check the customer's ledger.");

 private:
  // What the labelled field sends: its value, or its fallback when it holds none.
  Json value(const QString &label) const;

  QString operation_;
  SalesPosService *service_;
  QList<record_form::Field> fields_;
  QHash<QString, QWidget *> inputs_;
  QPushButton *save_ = nullptr;
  QLabel *notice_ = nullptr;
  SaveInDoubt in_doubt_;
};
