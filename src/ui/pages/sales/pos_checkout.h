#pragma once
// The retail checkout: products on the left, the open sale in the middle, billing and tender on the
// right, a drawer of POS actions for focus mode. Everything runs against the live server; the money
// rules live in PosCartService and PosTotals, this screen only shows and reads them.
#include "core/decimal.h"
#include "core/json.h"
#include "core/worker.h"
#include "services/pos_cart_service.h"
#include "ui/pages/sales/pos_cart_table.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LovService;
class PopupLov;
class LovLineEdit;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QShortcut;
class QSplitter;
class QStackedWidget;
class QTableWidget;
class QTimer;
class QVBoxLayout;
class SalesPosService;
class QuickAddDialog;
class PopupEscapeWatch;

class PosCheckout : public QWidget {
  Q_OBJECT
 public:
  PosCheckout(SalesPosService *service, LovService *lov, QWidget *parent = nullptr);
  ~PosCheckout() override;

  // The value_text of core/text_repair.h: the one rule every screen shows a value by.
  static QString text_of(const Json &value);
  // The first of the keys whose value gives a text; empty when none does.
  static QString first_of(const Json &record, std::initializer_list<const char *> keys);

  // --- frame ---
  void set_focus_mode(bool on);
  void toggle_pos_actions_drawer(std::optional<bool> expanded = std::nullopt);

  // --- products (the browser; scanning, variants and tracking build on these) ---
  virtual void load_products();
  virtual void add_selected_product();
  virtual void add_scanned_product();
  // True when the item became or joined a cart line; a refusal shows "Cart" with the rule's message.
  bool add_cart_item(const CartItem &item);

  // --- variants, batches and serials ---
  // The sellable item for a product record; throws ValidationError or ApiRequestError.
  CartItem _prepare_product(const Json &product);
  Json _choose_variant(const Json &product);
  Json _tracking_options(const Json &product_or_line, const QString &batch_number, const Decimal &quantity);
  QString _select_batch(const Json &product_or_line);
  QStringList _select_serials(const Json &product_or_line, const Decimal &quantity);
  void _refresh_auto_tracking(int row);
  void edit_batch();
  void edit_serials();
  // Runs `choose` on the current cart row when its line tracks `flag` and no sale is locked, then
  // shows the line again; a refusal is shown under `title`.
  void _edit_tracking(const char *flag, const QString &title, const std::function<void(int row)> &choose);
  // Re-allocations still running; a sale is not completed or held while any runs.
  int _tracking_running = 0;
  // Why the cart cannot become a sale yet: a re-allocation still running, or a tracked line whose
  // batches or serial numbers do not cover its quantity. Empty when it can.
  QString _tracking_problem() const;

  // --- cart and totals ---
  void _render_cart(std::optional<int> selected_row = std::nullopt);
  void recalculate();
  virtual void edit_quantity();
  virtual void edit_discount();
  virtual void edit_price();
  void remove_line();

  // --- tender ---
  void load_payment_methods();
  virtual void payment();
  void add_payment_row();
  void remove_payment_row();
  Decimal _additional_payment_total() const;
  void _refresh_inline_payment();
  Json _inline_payment_values() const;
  static std::optional<QString> _selection(const LovLineEdit *picker);
  // The three checks before posting; shows the first refusal and answers false.
  bool validate_tender();

  // --- the sale ---
  // The sale document from the cart and the tender, without the idempotency key; recalculates first.
  Json payload();
  // The sale document from the cart and `payment_values` as they stand.
  Json _sale_document();
  // True when a terminal and a session are selected; otherwise warns under `title`.
  bool _require_context(const QString &title);
  // True when the cart has lines, the context is chosen and every tracked line is covered; otherwise
  // warns under `title`.
  bool _sale_ready(const QString &title);
  void _checkout_finished(Json posted_sale);
  void _checkout_failed(const QString &message);
  // `body` with the sale's idempotency key, made at the first hold or completion and kept for every
  // retry of the same basket (a changed basket before the server named the sale takes a fresh one).
  Json keyed(const std::shared_ptr<const Json> &body);
  // The last completion's failure leaves open whether the sale is posted (told as not confirmed).
  bool _checkout_unknown = false;
  // True, with a word in the status line, while a completion or its receipt step runs: the cart and
  // the sale stay as posted.
  bool _sale_locked();
  // Puts the server's sale on the screen back with the held sales; a refusal is shown under `title`.
  bool _return_to_held(const QString &title);
  // "Sale {number}", or "The sale" while the number is not known.
  QString _server_sale_words() const;

  // --- the receipt ---
  // The answers of the "Print failed" box.
  enum PrintFailedChoice { PrintRetry, PrintSelectPrinter, PrintSavePdf, PrintContinue };
  Json _receipt_sale(const Json &posted_sale, const Json &settings) const;
  void _start_receipt_print(const Json &posted_sale, std::optional<Json> settings = std::nullopt);
  void _start_receipt_view(const Json &posted_sale, const Json &settings);
  // Renders the receipt `prepare` gives with the path for it, then shows it; a failure goes to the
  // "Print failed" box.
  void _preview_receipt(const Json &settings, const std::function<std::pair<QString, Json>()> &prepare);
  // Off the UI thread: renders, prints when asked and a printer is named; {"path", "printer"} with the
  // printer's name or "PDF_FALLBACK" and the reason nothing was printed.
  static Json _auto_receipt_worker(const QString &path, const Json &receipt, const Json &settings);
  void _print_finished(const Json &result);
  void _print_failed(const QString &message);
  void _end_receipt_step();
  // The receipt step of the sale just completed, begun once its answer is on the screen.
  void _start_pending_receipt();
  bool _receipt_in_progress = false;
  // The receipt step belongs to the sale just completed (it ends with the next sale), not to a reprint.
  bool _receipt_after_sale = false;
  QPointer<QWidget> _receipt_preview;
  QTimer *_receipt_start = nullptr;
  bool _receipt_view_pending = false;
  Json _receipt_pending_sale;
  virtual void hold_sale();
  virtual void resume_sale();
  virtual void checkout();
  virtual void reprint();
  virtual void new_sale(bool preserve_status = false);
  // F12: the next sale; a sale the server holds and has not completed is held again first, on asking.
  virtual void start_new_sale();
  virtual void cancel_sale();
  virtual void refresh_counter_status(bool force = false);
  virtual void open_customer_lookup();
  virtual void focus_product_search();

  // --- counter and session context ---
  void _counter_status_loaded(int generation, const Json &result);
  void _counter_status_failed(int generation);
  void _counter_lookup_timed_out();
  void _apply_simple_counter_status(const Json &status);
  // Selects an open session row of the look-up, and its terminal, in the pickers.
  void _select_open_session(const Json &row);
  void _update_counter_context();
  // The counter's state and the drawer's counter entry that follows it.
  void _show_counter_state(bool open);
  void _simple_terminal_changed(const Json &item);
  void _simple_terminal_cleared();
  void open_terminal_quick_add();
  void _terminal_created(const Json &item);
  void open_simple_counter();
  void _session_opened(const Json &item);
  // One quick-add window at a time: a second press brings the open one to the front (true then).
  bool _raise_simple_child();
  // Shows the window and takes what it creates with `created`.
  void _show_simple_child(QuickAddDialog *dialog, void (PosCheckout::*created)(const Json &));
  void _request_counter_action();
  // Seconds of a monotonic clock; the throttle counts on it.
  virtual double _monotonic_seconds() const;

  // Set by the host: opens a screen of the workspace by title; its answer is ignored.
  std::function<bool(const QString &)> pos_action_callback;

  // --- state ---
  SalesPosService *service;
  LovService *lov;
  std::optional<QString> current_sale_reference;
  // The server's number of that sale, for the cashier's questions.
  QString _server_sale_no;
  Json payment_values;
  bool merge_identical_lines = true;
  std::vector<CartLine> _cart_lines;
  bool _checkout_in_progress = false;
  int _product_page = 1;
  int _product_pages = 1;
  bool _categories_loaded = false;
  WorkerSet _workers;
  std::optional<Json> _last_posted_sale;
  std::optional<QString> _last_receipt_path;
  std::optional<QString> _checkout_key;
  // The body last sent with `_checkout_key`, and what the server holds for `current_sale_reference`
  // (none when unknown, as for a resumed sale): a changed cart is sent again before completing. Shared
  // with the completion that sent it, not copied.
  std::shared_ptr<const Json> _key_payload;
  std::shared_ptr<const Json> _server_payload;
  // Moves on with every new sale; a completion's report applies only to the sale it started for.
  int _sale_generation = 0;
  QHash<QString, Json> _barcode_cache;
  // Stock scopes by terminal code, for scans.
  QHash<QString, Json> _stock_scopes;
  QPointer<QWidget> _simple_child;
  bool _focus_mode = false;
  int _counter_lookup_generation = 0;
  bool _counter_lookup_in_progress = false;
  double _counter_last_checked = 0.0;
  QString _counter_state = QStringLiteral("CHECKING");
  // The terminal whose open sessions the session picker offers (ADVANCED mode).
  QString _session_terminal;
  // When the user's open session was opened, as the last look-up found it (ADVANCED mode).
  std::optional<QDate> _counter_session_opened;
  QTimer *_counter_timeout;
  bool simple_mode = false;
  bool actions_drawer_expanded = false;
  bool _actions_overlay_mode = false;
  QList<QShortcut *> shortcuts;
  PopupEscapeWatch *_popup_escape = nullptr;
  QTimer *_search_debounce;
  WorkerSignalsPtr _product_worker;
  // A completed sale moved stock: the grid reads it again when the next sale starts.
  bool _stock_moved = false;
  // The next product load keeps the status line and the selected row (a stock refresh).
  bool _quiet_product_load = false;
  bool _stock_reload_waiting = false;
  bool _keep_status_line = false;

  // --- widgets ---
  QVBoxLayout *root_layout;
  QFrame *workspace_panel;
  QVBoxLayout *workspace_layout;
  QFrame *context_strip;
  QHBoxLayout *context_layout;
  QLabel *compact_title;
  QLabel *counter_context;
  QLabel *terminal_label;
  PopupLov *terminal;
  QPushButton *add_terminal_button = nullptr;
  QLabel *session_label;
  PopupLov *session;
  QPushButton *open_counter_button = nullptr;
  QHBoxLayout *workspace_row;
  QSplitter *workspace_splitter;
  QSplitter *checkout_splitter;
  QScrollArea *workspace_scroll;

  QFrame *product_panel;
  QLineEdit *product_search;
  QComboBox *categories;
  QPushButton *product_refresh;
  QTableWidget *product_grid;
  QPushButton *product_previous;
  QLabel *product_page_label;
  QPushButton *product_next;
  QLabel *product_message;

  QFrame *cart_panel;
  QStackedWidget *cart_stack;
  QLabel *cart_empty;
  PosCartTable *cart;
  QPushButton *quantity_button;
  QPushButton *discount_button;
  QPushButton *price_button;
  QPushButton *remove_button;
  QPushButton *batch_button;
  QPushButton *serial_button;

  QFrame *billing_panel;
  QVBoxLayout *billing_layout;
  PopupLov *customer;
  QLabel *summary_heading;
  QMap<QString, QLabel *> summary_labels;
  QMap<QString, QLabel *> summary_name_labels;
  QComboBox *payment_method;
  QDoubleSpinBox *tendered;
  QDoubleSpinBox *credit_amount;
  QTableWidget *split_payments;
  QPushButton *add_payment_button;
  QPushButton *remove_payment_button;
  QRadioButton *receipt_print;
  QRadioButton *receipt_view;
  QRadioButton *receipt_none;
  QPushButton *hold_button;
  QPushButton *cancel_button;
  QPushButton *checkout_button;

  QFrame *actions_drawer;
  QPushButton *actions_toggle;
  QLabel *actions_title;
  QMap<QString, QPushButton *> action_buttons;
  QPushButton *counter_action_button;

  // Cart table columns.
  enum CartColumn {
    ColProduct,
    ColBarcode,
    ColQty,
    ColUnit,
    ColPrice,
    ColDiscount,
    ColTax,
    ColTotal,
    ColReference
  };

 protected:
  void resizeEvent(QResizeEvent *event) override;
  // The message boxes of the screen: plain text, modal, titled.
  virtual void inform(const QString &title, const QString &text);
  virtual void warn(const QString &title, const QString &text);
  virtual bool ask(const QString &title, const QString &text);
  // What the number dialog of a line edit gives: the value as the field shows it, none when closed.
  virtual std::optional<Decimal> ask_number(const QString &title, const Decimal &start, bool quantity);
  // The cashier's choices: an entry of a list (none when cancelled), a variant of the list of values,
  // several serial numbers.
  virtual std::optional<int> choose_from_list(const QString &title, const QString &label,
                                              const QStringList &entries);
  virtual std::optional<Json> pick_variant(const QString &product_code);
  virtual std::optional<QStringList> capture_serials(int count, const QStringList &existing);
  // The held sale picked in "Resume Held Sale" (its list item), none when the dialog was closed.
  virtual std::optional<Json> pick_held_sale();
  // After a posted sale: the receipt step by the billing panel's choice, then the next sale.
  virtual void _hand_off_receipt(const Json &posted_sale);
  // The save dialog of the "Print failed" box's "Save PDF".
  virtual int ask_print_failed(const QString &message);
  virtual std::optional<QString> ask_save_receipt(const QString &suggested);
  // Opens the receipt preview without waiting for it; throws when the PDF cannot be shown.
  virtual void open_receipt_preview(const QString &path);

 private:
  void build_context_strip();
  void _wire_counter_context();
  QFrame *build_product_panel();
  QFrame *build_cart_panel();
  QFrame *build_billing_panel();
  void build_actions_drawer();
  void wire();
  void install_shortcuts();
  void _request_pos_action(const QString &title);
  void _position_actions_overlay();
  // The panels' minimum widths for the drawer's state and the screen's width.
  void _apply_panel_widths();
  void _update_focus_context_strip();
  void _update_tracking_actions();
  void _edit_numeric(int column, const QString &title);
  int row_of_line(quint64 uid) const;
  void _tracking_refreshed(quint64 uid, quint64 generation, const Json &options);
  void _tracking_failed(quint64 uid, quint64 generation, const QString &message);
  // The serial numbers other lines of the cart already hold.
  QSet<QString> serials_in_cart(const Json &except_line) const;
  quint64 _next_line_uid = 0;
  void _products_loaded(const Json &page, bool quiet = false);
  // Reads the grid's stock again without touching the status line.
  void _refresh_product_stock();
  void _products_failed(const QString &message);
  void _product_selection_changed();
  void _reload_products_if_moved(const QString &search, const QString &category,
                                 const QString &terminal_code);
  void _search_changed();
  void previous_product_page();
  void next_product_page();
  void start_posting();
  void set_cell(int row, int column, const QString &text, const Json &exact);
  Decimal cell_value(int row, int column) const;
  // The base font in bold at `points`, for the figures of the product grid and the cart.
  static QFont bold_font(const QFont &base, int points);
  // Qty, Price and Total keep their set widths but grow to show their widest figure whole.
  void _fit_money_columns();
};
