#pragma once
// The signed-in workspace: a dark sidebar built from MENU, the header with the company and branch
// pickers, a stack of pages built on first opening, a status bar and the focus bar of focus mode.
// Which entries show depends on the permission codes, the operating profile (SIMPLE or ADVANCED
// layout, fixed when the shell is built; kitchen order tickets; simple-mode capabilities) and, for
// the transactional entries, on the connection.
#include "core/json.h"
#include "core/worker.h"
#include "ui/layouts/shell_interface.h"
#include "ui/pages/page_contract.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ApplicationHeader;
class FocusBar;
class OperatingProfile;
class PopupLov;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTimer;
class ThemeManager;
class LovService;

class MainShell : public ShellInterface, public NamedPageOpener {
  Q_OBJECT
 public:
  // One sidebar entry and all that decides it; `entry_shown` reads the traits.
  struct MenuEntry {
    QString name;  // the entry's identity: page factories, open_named_page, focus return target
    QString icon;
    // Who may see it once the user's codes are known; null for everyone.
    bool (*permitted)(const MainShell &shell) = nullptr;
    bool simple = false;        // offered in the SIMPLE layout
    QString simple_label = {};  // its sidebar text there, when it differs
    QString capability = {};    // the SIMPLE capability it needs
    // Shown only with kitchen order tickets on and this code held, in every layout.
    bool restaurant = false;
    // Shown only in the SIMPLE layout and with this code held.
    bool simple_only = false;
    QString code = {};           // the code of a restaurant or SIMPLE-only entry
    bool transactional = false;  // off while the cloud is unreachable
    bool focus = false;          // opens in focus mode
    // Builds its page at the first opening; the dashboard is built with the shell.
    QWidget *(*page)(ApiClient *client, bool simple, ThemeManager *theme) = nullptr;
  };
  static const QList<MenuEntry> MENU;
  static inline const QString DASHBOARD = QStringLiteral("Dashboard");
  static inline const QString POS_SALES = QStringLiteral("POS Sales");
  static inline const QString RESTAURANT_POS = QStringLiteral("Restaurant POS");
  static inline const QString TABLE_HALL = QStringLiteral("Table Hall");
  static inline const QString KITCHEN_SCREEN = QStringLiteral("Kitchen Screen");
  static inline const QString RESTAURANT_SETUP = QStringLiteral("Restaurant Setup");
  static inline const QString REPORTS = QStringLiteral("Reports");

  using PageFactory = std::function<QWidget *()>;

  explicit MainShell(ApiClient *client, QWidget *parent = nullptr);
  ~MainShell() override;

  // Sidebar and header text of a menu name.
  static QString display_name(const QString &menu_name);

  void set_connected(bool connected) override;
  void apply_runtime_status(const Json &status) override;
  void fail_closed_kot() override;

  // --- navigation ---
  // False when a restaurant entry is refused (kitchen tickets off or the code missing).
  bool open_page(int index);
  void open_named_page(const QString &name) override;
  void open_report(const QString &module_code, const QString &report_code);
  // The header's module search (Enter in its search field).
  void open_global_search_result();
  void show_connection_status();
  void show_notifications();
  void toggle_sidebar();
  void toggle_theme();

  // --- focus mode ---
  void enter_focus_mode(const std::optional<QString> &name = std::nullopt, QWidget *page = nullptr);
  void leave_focus_mode();
  void exit_focus_mode();
  void toggle_focus_mode();
  void refresh_focus_context();
  // The menu name whose page is the stack's current widget, else empty.
  QString current_page_name() const;

  // --- context (the pickers' selection_changed) ---
  void company_changed(const Json &item);
  void branch_changed(const Json &item);

  // Replaces how an entry's page is built; takes effect at the entry's first opening.
  void set_page_factory(const QString &menu_name, PageFactory factory);

  // --- parts and state, for the window and for checks ---
  ApiClient *api_client() const { return client_; }
  ApplicationHeader *header() const { return header_; }
  FocusBar *focus_bar() const { return focus_bar_; }
  QFrame *sidebar() const { return sidebar_; }
  QLabel *brand_label() const { return brand_text_; }
  QPushButton *collapse_button() const { return collapse_button_; }
  QPushButton *logout_button() const { return logout_button_; }
  QPushButton *menu_button(const QString &menu_name) const;
  QStackedWidget *page_stack() const { return stack_; }
  // The entry's page: its placeholder until first opened, then the page.
  QWidget *page(const QString &menu_name) const { return pages_.value(menu_name); }
  QWidget *dashboard() const { return dashboard_; }
  QStatusBar *status_bar() const { return status_bar_; }
  QLabel *status_cloud_label() const { return status_cloud_; }
  QLabel *status_context_label() const { return status_context_; }
  QLabel *context_hint() const { return context_hint_; }
  QLabel *company_caption() const { return company_caption_; }
  QLabel *branch_caption() const { return branch_caption_; }
  PopupLov *company_picker() const { return company_picker_; }
  PopupLov *branch_picker() const { return branch_picker_; }
  QTimer *focus_timer() const { return focus_timer_; }
  ThemeManager *theme_manager() const { return theme_.get(); }

  bool is_simple_layout() const { return simple_; }
  bool is_connected() const { return connected_; }
  bool is_focus_mode() const { return focus_mode_; }
  bool is_sidebar_expanded() const { return sidebar_expanded_; }
  const QString &focus_return_name() const { return focus_return_; }
  const QString &current_navigation_name() const { return nav_name_; }
  const QString &user_display_name() const { return user_name_; }
  // The runtime status applied last (an object).
  const Json &last_status() const { return last_status_; }
  bool branding_refresh_running() const { return static_cast<bool>(branding_worker_); }

 private:
  void build_sidebar();
  void build_main_column(QWidget *main);
  void build_context_row();
  void build_pages();
  void install_default_factories();
  // Whether an entry shows, from its traits, the codes, the layout and the operating profile.
  bool entry_shown(const MenuEntry &entry) const;
  const MenuEntry *entry(const QString &name) const;
  void apply_menu_visibility();
  void apply_simple_layout();
  void apply_transactional_state();
  void wire_new_page(const QString &name, QWidget *page);
  void sync_menu_checks();
  void refresh_brand_logos();
  bool has_code(const QString &code) const;
  int index_of(const QString &name) const;

  void start_default_context();
  void apply_starting_pair(const Json &company, const Json &branch);
  void context_change();
  void reload_current_page();
  void start_branding_refresh();
  void load_dashboard();

  ApiClient *client_;
  std::unique_ptr<LovService> lov_;
  std::shared_ptr<const OperatingProfile> profile_;
  std::unique_ptr<ThemeManager> theme_;
  Json last_status_ = Json::object();
  QStringList permissions_;
  QString user_name_;
  bool simple_ = false;
  bool connected_ = true;
  bool sidebar_expanded_ = true;
  bool focus_mode_ = false;
  QString focus_return_ = DASHBOARD;
  QString nav_name_;

  QHash<QString, PageFactory> factories_;
  QHash<QString, QWidget *> pages_;
  QWidget *dashboard_ = nullptr;
  std::function<void()> dashboard_load_;

  QFrame *sidebar_ = nullptr;
  QLabel *brand_text_ = nullptr;
  QWidget *sidebar_logo_ = nullptr;
  QPushButton *collapse_button_ = nullptr;
  QPushButton *logout_button_ = nullptr;
  QList<QPushButton *> menu_buttons_;
  ApplicationHeader *header_ = nullptr;
  FocusBar *focus_bar_ = nullptr;
  QStackedWidget *stack_ = nullptr;
  QStatusBar *status_bar_ = nullptr;
  QLabel *status_cloud_ = nullptr;
  QLabel *status_context_ = nullptr;
  QLabel *company_caption_ = nullptr;
  QLabel *branch_caption_ = nullptr;
  PopupLov *company_picker_ = nullptr;
  PopupLov *branch_picker_ = nullptr;
  QLabel *context_hint_ = nullptr;
  QTimer *focus_timer_ = nullptr;

  WorkerSet workers_;
  WorkerSignalsPtr branding_worker_;
  // A context change that came while a branding refresh ran: one more refresh follows it.
  bool branding_again_ = false;
  // While the starting pair is applied, a context change only notes itself (see apply_starting_pair).
  bool applying_starting_pair_ = false;
  bool context_changed_ = false;
};
