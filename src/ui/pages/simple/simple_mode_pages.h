#pragma once
// The two SIMPLE-mode pages behind "Purchasing" and "Counter Open / Close": a supplier purchase
// received into stock in one step, and the cashier's counter of the current terminal (open with an
// opening amount, close with the counted cash). Both talk to the ApiClient directly on the UI thread.
#include "core/decimal.h"
#include "core/json.h"
#include "ui/pages/page_contract.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class ApiClient;
class LovService;
class PopupLov;
class PurchasingService;
class QDateEdit;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTableWidget;

struct SimplePurchaseLine {
  QString product_ref;
  QString product;
  Decimal quantity;
  Decimal rate;
};

class SimplePurchaseLineDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SimplePurchaseLineDialog(LovService *lov, QWidget *parent = nullptr);
  SimplePurchaseLine value() const;
  void accept() override;

  QDoubleSpinBox *quantity() const { return quantity_; }

 private:
  PopupLov *product_ = nullptr;
  QDoubleSpinBox *quantity_ = nullptr;
  QDoubleSpinBox *rate_ = nullptr;
};

class SimplePurchasingPage : public QWidget {
  Q_OBJECT
 public:
  explicit SimplePurchasingPage(ApiClient *client, QWidget *parent = nullptr);
  ~SimplePurchasingPage() override;

  void add_line();
  // Appends a line the dialog collected.
  void append_line(const SimplePurchaseLine &line);
  void remove_line();
  void refresh();
  void save();
  void open_supplier_quick_add();
  // The sum of the line totals, exact.
  Decimal total() const;

  const QList<SimplePurchaseLine> &lines() const { return lines_; }
  PopupLov *supplier() const { return supplier_; }
  QDateEdit *date() const { return date_; }
  QTableWidget *table() const { return table_; }
  QLabel *total_label() const { return total_label_; }
  QPushButton *save_button() const { return save_button_; }
  QDialog *quick_add() const { return quick_add_; }

 protected:
  // Opening the page again ends a doubt over a lost purchase: the user was asked to check the list.
  void showEvent(QShowEvent *event) override;

 private:
  ApiClient *client_;
  std::unique_ptr<LovService> lov_;
  std::unique_ptr<PurchasingService> purchasing_;
  QList<SimplePurchaseLine> lines_;
  bool saving_ = false;
  bool in_doubt_ = false;  // a purchase whose answer was lost: no second one from this page
  QPointer<QDialog> quick_add_;
  PopupLov *supplier_ = nullptr;
  QDateEdit *date_ = nullptr;
  QTableWidget *table_ = nullptr;
  QLabel *total_label_ = nullptr;
  QPushButton *save_button_ = nullptr;
};

class SimpleCounterPage : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  explicit SimpleCounterPage(ApiClient *client, QWidget *parent = nullptr);

  void load() override;
  void open();
  void close();
  void open_reset();
  void _show_row(QWidget *field, bool visible);
  void _update_difference(double actual);

  const Json &data() const { return data_; }
  QLabel *status_line() const { return status_; }
  QLabel *terminal() const { return terminal_; }
  QLabel *opened_at() const { return opened_at_; }
  QLabel *opening_text() const { return opening_text_; }
  QLabel *expected() const { return expected_; }
  QDoubleSpinBox *opening_entry() const { return opening_entry_; }
  QDoubleSpinBox *actual_entry() const { return actual_entry_; }
  QLabel *difference() const { return difference_; }
  QPushButton *open_button() const { return open_button_; }
  QPushButton *close_button() const { return close_button_; }
  QPushButton *reset_button() const { return reset_button_; }
  // "PKR 1,500.00", "PKR -50.00".
  static QString amount_text(const Decimal &amount);

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  Decimal expected_cash() const;
  // Posts with the button off (on again from the event loop); the answer, or nothing after a warning.
  std::optional<Json> _post(QPushButton *button, const QString &path, const Json &body,
                            const QString &failed_title);

  ApiClient *client_;
  Json data_ = Json::object();
  QFormLayout *form_ = nullptr;
  QLabel *status_ = nullptr;
  QLabel *terminal_ = nullptr;
  QLabel *opened_at_ = nullptr;
  QLabel *opening_text_ = nullptr;
  QLabel *expected_ = nullptr;
  QDoubleSpinBox *opening_entry_ = nullptr;
  QDoubleSpinBox *actual_entry_ = nullptr;
  QLabel *difference_ = nullptr;
  QPushButton *open_button_ = nullptr;
  QPushButton *close_button_ = nullptr;
  QPushButton *reset_button_ = nullptr;
};
