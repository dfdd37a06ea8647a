#pragma once
// The restaurant's ordering and billing screen: order type and its context, the menu, the current
// order, kitchen tickets and the bill of the open order. One order at a time; every request runs on the
// UI thread, one at a time.
#include "core/decimal.h"
#include "core/json.h"
#include "ui/pages/page_contract.h"
#include "ui/pages/restaurant/restaurant_board.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class ApiClient;
class ApiRequestError;
class LovService;
class PopupLov;
class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QVBoxLayout;
class RestaurantService;

class RestaurantPosPage : public QWidget, public FocusModePage {
  Q_OBJECT
 public:
  explicit RestaurantPosPage(ApiClient *api_client, QWidget *parent = nullptr);
  ~RestaurantPosPage() override;

  void set_focus_mode(bool enabled) override;
  QString focus_context_text() const override;
  // A free table chosen on the table hall: a dine-in order for it. Only its "reference" is read.
  virtual void start_for_table(const Json &table);
  // An open order chosen on the table hall; false when it cannot be read (or the user keeps the
  // order on screen).
  virtual bool resume_order(const QString &reference);

  // An unsent line: what is posted, the shown name, and whether the server already holds it.
  struct Line {
    Json item;  // OrderItemInput
    QString name;
    bool posted = false;
    // Sent with a post whose answer never came: the server may hold it.
    bool uncertain = false;
  };
  struct SentLine {
    QString name;
    Decimal quantity;
    Decimal unit_price;
    bool sent = false;
  };

  void load_context();
  void load_products();
  void add_selected();
  void render_cart();
  Decimal _net_total() const;
  Json _payload(const std::vector<Line> &picked) const;
  void send_to_kitchen();
  void add_more_items();
  void refresh_order();
  QString _order_type() const;
  void _order_type_changed();

  void complete_payment();
  void _refresh_payment();
  void _handle_receipt(const Json &sale);
  void _finish_completed_order();

  // --- state ---
  QString order_reference;
  std::vector<Line> lines;
  std::vector<SentLine> sent_lines;
  QString _billing_key;
  bool _checkout_in_progress = false;
  QString last_receipt_path;

  // --- widgets (thin; tests drive them) ---
  QLabel *title_label = nullptr;
  QLabel *status_label = nullptr;
  QButtonGroup *order_types = nullptr;
  QComboBox *table_combo = nullptr;
  QComboBox *waiter_combo = nullptr;
  QSpinBox *guests = nullptr;
  QLineEdit *customer_name = nullptr;
  QLineEdit *mobile = nullptr;
  QLineEdit *address = nullptr;
  QDoubleSpinBox *delivery_charge = nullptr;
  // Under the charge once an order holds it: why it cannot be typed over.
  QLabel *charge_note = nullptr;
  QLineEdit *search = nullptr;
  QTableWidget *menu_table = nullptr;
  QPushButton *add_button = nullptr;
  QTableWidget *order_table = nullptr;
  QLineEdit *kitchen_notes = nullptr;
  QPlainTextEdit *order_notes = nullptr;
  QLabel *total_label = nullptr;
  QPushButton *send_button = nullptr;
  QPushButton *add_items_button = nullptr;
  // Shown while a creation is unanswered: the order goes as first entered.
  QLabel *retry_note = nullptr;
  PopupLov *customer_picker = nullptr;
  PopupLov *terminal_picker = nullptr;
  PopupLov *session_picker = nullptr;
  QComboBox *payment_method = nullptr;
  QDoubleSpinBox *amount_received = nullptr;
  QDoubleSpinBox *credit_amount = nullptr;
  QLabel *change_label = nullptr;
  QRadioButton *receipt_print = nullptr;
  QRadioButton *receipt_view = nullptr;
  QRadioButton *receipt_none = nullptr;
  QPushButton *pay_button = nullptr;
  // The terminal whose open sessions the session picker offers.
  QString session_terminal_;

 Q_SIGNALS:
  // After a paid checkout, once the receipt was handled and the screen cleared: the paid order.
  void order_completed(const Json &order);

 private:
  void build_layout();
  void build_billing(QWidget *parent);
  // Posts the lines the order does not hold yet, then sends its ticket.
  void post_and_send(const QString &status_prefix);
  // Sent lines from an order record: voided quantities less, wholly voided items left out.
  void take_order_lines(const Json &order);
  // Order type, table, waiter, guests, customer, mobile, address, charge and notes of an order record.
  void show_order_context(const Json &order);
  // While a creation is unanswered, its type and context cannot change: a retry sends the first body.
  void lock_context(bool locked);
  // After a lost item post: which of the lines sent with it the order holds now.
  void settle_uncertain_lines();
  void apply_wanted_context();
  // When an order (or an unanswered creation) is on screen with unsent lines: asks to discard them.
  bool may_leave_order();
  void leave_order();
  void set_order_charge(const std::optional<Decimal> &charge);
  void set_pay_button(bool enabled, const QString &text);
  // Read-only (and drawn so) while the charge is fixed by the open order or a pending creation.
  void show_charge_state();
  // "order RO-0012", or "the new order" before the server has numbered it.
  QString order_label() const;
  // The failure's message, or the floor's one wording when the outcome is unknown.
  void warn_failure(const QString &title, const ApiRequestError &error);
  // A paid bill: status line, receipt, the order ended, then `order_completed`.
  void finish_paid(const Json &order, const Json &sale);

  ApiClient *client_;
  std::unique_ptr<RestaurantService> service_;
  std::unique_ptr<LovService> lov_;
  // Creation of the order once asked: the same key and body until an answer gives the order.
  Json pending_create_;
  std::size_t pending_create_lines_ = 0;
  // Items the open order holds on the server, as far as this page knows; and that count before the
  // post whose answer was lost.
  std::size_t order_items_ = 0;
  std::size_t uncertain_base_ = 0;
  // The open order's stored delivery charge.
  std::optional<Decimal> order_charge_;
  bool context_loaded_ = false;
  bool context_locked_ = false;
  QString order_number_;
  std::optional<QString> wanted_table_;
  std::optional<QString> wanted_waiter_;
  QVBoxLayout *outer_ = nullptr;
  QVBoxLayout *bill_layout_ = nullptr;
  QList<QWidget *> dine_in_fields_;
  QList<QWidget *> customer_fields_;
  QList<QWidget *> delivery_fields_;
};
