/*
 * Drives the workspace around the pages: one table of entries gives the sidebar buttons, the page
 * factories and the rules for who sees what. Buttons share the table's index, while pages and
 * factories are looked up by entry name; a page other than the dashboard is a placeholder until
 * open_page first visits it. A pick in the company or branch picker goes to the API client first,
 * then into the texts, and then reloads branding and the current page. A new runtime status
 * replaces the operating profile and reruns the gating. Selling pages swap sidebar, header and
 * status bar for the focus bar, and leaving them returns to the page they were opened from.
 */
#include "ui/layouts/main_shell.h"

#include "api/api_client.h"
#include "config/app_settings.h"
#include "config/branding.h"
#include "core/datetime_display.h"
#include "core/guarded.h"
#include "core/operating_profile.h"
#include "services/lov_service.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/icons/icon_manager.h"
#include "ui/layouts/application_header.h"
#include "ui/layouts/focus_bar.h"
#include "ui/pages/administration/administration_dashboard.h"
#include "ui/pages/cash/cash_management_page.h"
#include "ui/pages/catalog/catalog_inventory_page.h"
#include "ui/pages/dashboard/dashboard_page.h"
#include "ui/pages/page_contract.h"
#include "ui/pages/purchasing/purchasing_page.h"
#include "ui/pages/reports/reports_page.h"
#include "ui/pages/restaurant/kitchen_screen_page.h"
#include "ui/pages/restaurant/restaurant_pos_page.h"
#include "ui/pages/restaurant/restaurant_setup_page.h"
#include "ui/pages/restaurant/table_hall_page.h"
#include "ui/pages/sales/sales_pos_page.h"
#include "ui/pages/settings/desktop_settings_page.h"
#include "ui/pages/settings/fbr_settings_widget.h"
#include "ui/pages/settings/help_support_page.h"
#include "ui/pages/simple/simple_mode_pages.h"
#include "ui/themes/theme_manager.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/eliding_text.h"
#include "ui/widgets/lazy_pages.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// These constants stand above MENU because its initializer copies some of them: objects at
// namespace scope in one source file are initialised in the order they are defined.
const QString kCatalog = u"Catalog & Inventory"_s;
const QString kSettingsView = u"ADMIN.SETTINGS.VIEW"_s;
const QString kPosSell = u"POS.SELL"_s;
const QString kSelectHint = u"Select company and branch before posting transactions."_s;

// A workspace of screens is open to whoever may see one of them, not only its dashboard; it then
// opens on the first screen the user may see.
bool any_screen(const QList<ScreenSpec> &screens, const QStringList &permissions) {
  return !ScreenHost::permitted(screens, permissions).isEmpty();
}

}  // namespace

// Order matters: the position is the index used for menu_buttons_ and open_page, and the dashboard
// must stay first, since index 0 is the one entry built at once and not through a factory. Names
// are the keys of pages_ and factories_, so each must be unique. Restaurant and simple_only
// entries are gated by code, the others by permitted, and in simple mode also by simple and
// capability.
const QList<MainShell::MenuEntry> MainShell::MENU = {
    {.name = u"Dashboard"_s, .icon = u"dashboard"_s, .simple = true, .capability = u"dashboard"_s},
    {.name = u"POS Sales"_s,
     .icon = u"pos_sales"_s,
     .permitted = [](const MainShell &shell) { return shell.has_code(kPosSell); },
     .simple = true,
     .capability = u"pos_sales"_s,
     .transactional = true,
     .focus = true,
     .page = [](ApiClient *c, bool, ThemeManager *) -> QWidget * {
       return new SalesPosPage(c, u"Main POS Checkout"_s);
     }},
    {.name = u"Restaurant POS"_s,
     .icon = u"pos_sales"_s,
     .simple = true,
     .restaurant = true,
     .code = kPosSell,
     .focus = true,
     .page = [](ApiClient *c, bool, ThemeManager *) -> QWidget * { return new RestaurantPosPage(c); }},
    {.name = u"Table Hall"_s,
     .icon = u"sales"_s,
     .simple = true,
     .restaurant = true,
     .code = kPosSell,
     .page = [](ApiClient *c, bool, ThemeManager *) -> QWidget * { return new TableHallPage(c); }},
    {.name = u"Kitchen Screen"_s,
     .icon = u"sales"_s,
     .simple = true,
     .restaurant = true,
     .code = kPosSell,
     .page = [](ApiClient *c, bool, ThemeManager *) -> QWidget * { return new KitchenScreenPage(c); }},
    {.name = kCatalog,
     .icon = u"catalog"_s,
     .permitted =
         [](const MainShell &shell) {
           // Simple mode shows a reduced catalog, so it asks for one code; the full workspace
           // opens for a user who may see at least one of its screens.
           return shell.simple_ ? shell.has_code(u"CATALOG.PRODUCT.VIEW"_s)
                                : any_screen(catalog::SCREEN_SPECS, shell.permissions_);
         },
     .simple = true,
     .simple_label = u"Products"_s,
     .capability = u"products"_s,
     .page = [](ApiClient *c, bool simple, ThemeManager *) -> QWidget * {
       return new CatalogInventoryPage(c, simple);
     }},
    {.name = u"Customers"_s,
     .icon = u"customers"_s,
     .permitted =
         [](const MainShell &shell) {
           return any_screen(kept_screens(CUSTOMERS_TITLE, shell.simple_, {}), shell.permissions_);
         },
     .simple = true,
     .capability = u"customers"_s,
     .transactional = true,
     .page = [](ApiClient *c, bool, ThemeManager *) -> QWidget * {
       // The same class as POS Sales, given another title. Pages are kept by menu name, so the two
       // entries have separate instances.
       return new SalesPosPage(c, u"Customers"_s);
     }},
    {.name = u"Purchasing"_s,
     .icon = u"purchases"_s,
     .permitted =
         [](const MainShell &shell) {
           // In simple mode either of the two codes is enough.
           return shell.simple_
                      ? shell.has_code(u"PO.CREATE"_s) || shell.has_code(u"PURCHASING.DASHBOARD.VIEW"_s)
                      : any_screen(purchasing::SCREEN_SPECS, shell.permissions_);
         },
     .simple = true,
     .capability = u"purchasing"_s,
     .transactional = true,
     .page = [](ApiClient *c, bool simple, ThemeManager *) -> QWidget * {
       if (simple) return new SimplePurchasingPage(c);
       return new PurchasingPage(c);
     }},
    {.name = u"Cash and Banking"_s,
     .icon = u"cash_banking"_s,
     .permitted =
         [](const MainShell &shell) {
           return shell.simple_ ? shell.has_code(u"POS.SESSION.OPEN"_s)
                                : any_screen(cash::SCREEN_SPECS, shell.permissions_);
         },
     .simple = true,
     .simple_label = u"Counter Open / Close"_s,
     .capability = u"counter"_s,
     .transactional = true,
     .page = [](ApiClient *c, bool simple, ThemeManager *) -> QWidget * {
       if (simple) return new SimpleCounterPage(c);
       return new CashManagementPage(c);
     }},
    {.name = u"Reports"_s,
     .icon = u"reports"_s,
     .simple = true,
     .capability = u"reports"_s,
     .page = [](ApiClient *c, bool simple, ThemeManager *) -> QWidget * {
       return new ReportsPage(c, simple);
     }},
    {.name = u"Administration"_s,
     .icon = u"administration"_s,
     .permitted = [](const MainShell &shell) { return shell.has_code(u"ADMIN.DASHBOARD.VIEW"_s); },
     .page = [](ApiClient *c, bool, ThemeManager *) -> QWidget * { return new AdministrationDashboard(c); }},
    {.name = u"Restaurant Setup"_s,
     .icon = u"settings"_s,
     .simple = true,
     .restaurant = true,
     .code = kSettingsView,
     .page = [](ApiClient *c, bool, ThemeManager *) -> QWidget * { return new RestaurantSetupPage(c); }},
    {.name = u"Settings"_s,
     .icon = u"settings"_s,
     .page = [](ApiClient *c, bool, ThemeManager *theme) -> QWidget * {
       return new DesktopSettingsPage(theme, nullptr, c);
     }},
    {.name = u"Business Setup / Tax Integration"_s,
     .icon = u"settings"_s,
     .simple = true,
     .simple_only = true,
     .code = kSettingsView,
     .page = [](ApiClient *c, bool, ThemeManager *) -> QWidget * {
       return new BusinessTaxIntegrationPage(c);
     }},
    {.name = u"Help and Support"_s,
     .icon = u"help"_s,
     .page = [](ApiClient *c, bool, ThemeManager *) -> QWidget * { return new HelpSupportPage(c); }},
};

namespace {

bool is_placeholder(const QWidget *widget) { return !widget || widget->objectName().startsWith(u"lazy_"_s); }

// Tells "no value" from "empty value": a missing key, a JSON null or a non-object gives nullopt,
// while "" gives an empty string. Values that are not strings come back as their JSON text, so a
// key of 42 becomes "42".
std::optional<QString> optional_text_of(const Json &item, const char *key) {
  if (!item.is_object() || !item.contains(key) || item[key].is_null()) return std::nullopt;
  const Json &value = item[key];
  return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

// For callers that need no such distinction: missing, null and empty all give an empty string.
QString json_text(const Json &doc, const char *key) { return optional_text_of(doc, key).value_or(QString()); }

// Restores repainting of the page stack however the navigation ends.
class PaintPause {
 public:
  explicit PaintPause(QWidget *widget) : widget_(widget) { widget_->setUpdatesEnabled(false); }
  ~PaintPause() {
    widget_->setUpdatesEnabled(true);
    widget_->update();
  }
  // A copy's destructor would switch repainting on again while the navigation is still under way.
  PaintPause(const PaintPause &) = delete;
  PaintPause &operator=(const PaintPause &) = delete;

 private:
  QWidget *widget_;
};

// First item of a search answer whose code is exactly `code`.
Json exact_match(const Json &answer, const QString &code) {
  // A search may also return items that merely resemble the code, so the comparison is exact and
  // case-sensitive: among "B10" and "B1", a look-up of "B1" takes the second. Without a match the
  // result is a JSON null, which apply_starting_pair skips because it is not an object.
  if (!answer.is_object() || !answer.contains("items") || !answer["items"].is_array()) return Json();
  for (const Json &item : answer["items"])
    if (item.is_object() && json_text(item, "code") == code) return item;
  return Json();
}

}  // namespace

// The order of the steps counts. Profile and permissions come before the widgets, whose gating
// reads them; the theme manager comes before the factories, which keep its pointer; the header
// comes before the context row, which is placed in it; and the visibility pass comes after all of
// them, as it touches buttons, pickers and labels. The client is dereferenced at once, so it must
// not be null, and it must outlive the shell.
MainShell::MainShell(ApiClient *client, QWidget *parent)
    : ShellInterface(parent), client_(client), lov_(std::make_unique<LovService>(*client)) {
  // A new session never inherits the context of an earlier one.
  client_->set_current_company(std::nullopt, std::nullopt);
  client_->set_current_branch(std::nullopt, std::nullopt);

  configure_display_timezone(client_->current_user(), client_->runtime_status());

  // Anything but an object becomes an empty object, so later code, such as fail_closed_kot, can
  // set a key on it without a type check.
  last_status_ = client_->runtime_status().is_object() ? client_->runtime_status() : Json::object();
  profile_ = std::make_shared<OperatingProfile>(last_status_);
  client_->set_operating_profile(profile_);
  // The mode is fixed here for the life of the shell. A later status replaces the profile but not
  // this flag, because labels and factories have been set up for one mode.
  simple_ = profile_->is_simple();
  permissions_ = client_->permissions();

  const Json user = client_->current_user();
  // Takes the first name that is not empty: a user with a null full_name and the username
  // "cashier1" is shown as "cashier1".
  user_name_ = json_text(user, "full_name");
  if (user_name_.isEmpty()) user_name_ = json_text(user, "username");
  if (user_name_.isEmpty()) user_name_ = u"Signed-in user"_s;

  theme_ = std::make_unique<ThemeManager>(qobject_cast<QApplication *>(QCoreApplication::instance()));
  // Comes before build_sidebar, which creates the first logo.
  BrandLogo::set_client(client_);

  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  build_sidebar();
  row->addWidget(sidebar_);
  auto *main = new QWidget(this);
  row->addWidget(main, 1);
  build_main_column(main);
  build_context_row();
  install_default_factories();
  build_pages();
  apply_menu_visibility();

  // Owned by the shell and not by the sidebar or header, because a shortcut does not fire while
  // its parent widget is hidden, and focus mode hides both.
  auto *shortcut = new QShortcut(QKeySequence(u"Ctrl+Shift+F"_s), this);
  connect(shortcut, &QShortcut::activated, this, guarded([this] { toggle_focus_mode(); }));
  focus_timer_ = new QTimer(this);
  // Only prepared here; it runs while focus mode is on. It polls because the context line includes
  // text from the selling page, which can change without a signal to the shell.
  focus_timer_->setInterval(1000);
  connect(focus_timer_, &QTimer::timeout, this, guarded([this] { refresh_focus_context(); }));

  open_page(0);
  // Must come last: in simple mode the starting pair can be applied within this very call, which
  // uses the pickers, the header and the dashboard.
  start_default_context();
}

// Defined here, where LovService and ThemeManager are complete types, as the unique_ptr members
// need in order to delete them.
MainShell::~MainShell() = default;

// For display only; look-ups keep using the menu name itself. The catalog entry loses its "&",
// which a button would read as a mnemonic mark instead of showing it. Elsewhere underscores become
// spaces, so "Table_Hall" would read "Table Hall".
QString MainShell::display_name(const QString &menu_name) {
  if (menu_name == kCatalog || menu_name == u"Catalog_Inventory"_s) return u"Catalog Inventory"_s;
  QString text = menu_name;
  return text.replace(u'_', u' ');
}

// --- construction ---

void MainShell::build_sidebar() {
  sidebar_ = new QFrame(this);
  sidebar_->setObjectName(u"sidebar"_s);
  // toggle_sidebar sets the same width when it expands the sidebar again, so the two numbers must
  // stay equal.
  sidebar_->setFixedWidth(225);
  auto *column = new QVBoxLayout(sidebar_);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(6);

  auto *logo = new BrandLogo(true, sidebar_);
  logo->setFixedHeight(48);
  sidebar_logo_ = logo;
  column->addWidget(logo);

  brand_text_ = new QLabel(u"  "_s + SHORT_PRODUCT_NAME.toUpper(), sidebar_);
  brand_text_->setTextFormat(Qt::PlainText);
  brand_text_->setStyleSheet(u"color: white; font-size: 11pt; font-weight: 700;"_s);
  column->addWidget(brand_text_);

  collapse_button_ = new QPushButton(IconManager::get(u"collapse"_s, u"dark"_s), u"  Collapse"_s, sidebar_);
  connect(collapse_button_, &QPushButton::clicked, this, guarded([this] { toggle_sidebar(); }));
  column->addWidget(collapse_button_);

  // Makes a button for every entry, also for those the user may not see: leaving one out would
  // shift the indexes that tie menu_buttons_ to MENU. Hiding is left to apply_menu_visibility.
  for (int i = 0; i < MENU.size(); ++i) {
    const QString shown = display_name(MENU[i].name);
    // A name wider than the fixed sidebar goes on two lines; only a longer one ends in "…", and the
    // tooltip holds it.
    auto *button =
        new ElidingPushButton(IconManager::get(MENU[i].icon, u"dark"_s), u"  "_s + shown, sidebar_);
    button->set_wrapping(true);
    button->setCheckable(true);
    button->setToolTip(shown);
    connect(button, &QPushButton::clicked, this, guarded([this, i] {
              // A refused entry or a click on the current one must not change which button is checked.
              struct Sync {
                // A checkable button has already toggled itself when clicked is emitted. Doing the
                // repair in a destructor covers each way out of open_page: a refusal, an early
                // return and an exception from a page's constructor.
                MainShell *shell;
                ~Sync() { shell->sync_menu_checks(); }
              } sync{this};
              open_page(i);
            }));
    menu_buttons_.push_back(button);
    column->addWidget(button);
  }
  column->addStretch(1);

  logout_button_ = new QPushButton(IconManager::get(u"logout"_s, u"dark"_s), u"  Logout"_s, sidebar_);
  logout_button_->setToolTip(u"Sign out"_s);
  connect(logout_button_, &QPushButton::clicked, this, &ShellInterface::logout_requested);
  column->addWidget(logout_button_);
}

void MainShell::build_main_column(QWidget *main) {
  auto *column = new QVBoxLayout(main);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  // Sits in the same column as the header and starts hidden; entering focus mode shows the one and
  // hides the other, so the page keeps its place in the stack.
  focus_bar_ = new FocusBar(main);
  focus_bar_->hide();
  connect(focus_bar_->theme_button, &QPushButton::clicked, this, guarded([this] { toggle_theme(); }));
  connect(focus_bar_->back_button, &QPushButton::clicked, this, guarded([this] { exit_focus_mode(); }));
  column->addWidget(focus_bar_);

  // A missing display name arrives as an empty string, for which the header shows its own default;
  // a later branding refresh can still replace it.
  header_ =
      new ApplicationHeader(user_name_, json_text(client_->tenant_branding(), "business_display_name"), main);
  connect(header_->search, &QLineEdit::returnPressed, this, guarded([this] { open_global_search_result(); }));
  connect(header_->connection_button, &QPushButton::clicked, this,
          guarded([this] { show_connection_status(); }));
  connect(header_->settings_button, &QPushButton::clicked, this, guarded([this] { toggle_theme(); }));
  connect(header_->support_button, &QPushButton::clicked, this, guarded([this] {
            AboutDialog dialog(this, client_);
            dialog.exec();
          }));
  connect(header_->notifications_button, &QPushButton::clicked, this,
          guarded([this] { show_notifications(); }));
  column->addWidget(header_);

  stack_ = new QStackedWidget(main);
  column->addWidget(stack_, 1);

  status_bar_ = new QStatusBar(main);
  status_bar_->setSizeGripEnabled(false);
  status_cloud_ = new QLabel(u"Cloud: Connected"_s, status_bar_);
  status_bar_->addWidget(status_cloud_);
  status_context_ =
      new QLabel(u"API: OK  |  Company: select  |  Branch: select  |  User: "_s + user_name_, status_bar_);
  status_context_->setTextFormat(Qt::PlainText);
  status_bar_->addPermanentWidget(status_context_);
  auto *version =
      new QLabel(u"v"_s + AppSettings::VERSION + u"  |  Last connection: just now"_s, status_bar_);
  status_bar_->addPermanentWidget(version);
  column->addWidget(status_bar_);
}

void MainShell::build_context_row() {
  // Captions and pickers are members because apply_simple_layout hides a picker together with its
  // caption.
  company_caption_ = new QLabel(u"Company"_s, header_);
  company_picker_ = new PopupLov(u"Company"_s, u"companies"_s, lov_.get(), Json::object(), false, header_);
  company_picker_->setMinimumWidth(260);
  branch_caption_ = new QLabel(u"Branch"_s, header_);
  branch_picker_ = new PopupLov(u"Branch"_s, u"branches"_s, lov_.get(), Json::object(), false, header_);
  branch_picker_->setMinimumWidth(260);
  // The hint takes the width the pickers leave and ends in "…" on a narrow window; asking for its
  // whole width, it pushed the pickers over their captions at 1024 px.
  context_hint_ = record_line_label(kSelectHint, header_);
  context_hint_->setObjectName(u"secondary"_s);

  header_->context_row->addWidget(company_caption_);
  header_->context_row->addWidget(company_picker_, 1);
  header_->context_row->addWidget(branch_caption_);
  header_->context_row->addWidget(branch_picker_, 1);
  header_->context_row->addWidget(context_hint_, 1);

  connect(company_picker_, &LovLineEdit::selection_changed, this,
          guarded([this](const Json &item) { company_changed(item); }));
  connect(branch_picker_, &LovLineEdit::selection_changed, this,
          guarded([this](const Json &item) { branch_changed(item); }));
}

void MainShell::install_default_factories() {
  // The factories capture copies and not the shell, so each is complete in itself. The dashboard
  // has no page function and so gets no factory: build_pages creates it directly.
  ApiClient *c = client_;
  const bool simple = simple_;
  ThemeManager *theme = theme_.get();
  for (const MenuEntry &entry : MENU)
    if (entry.page)
      factories_.insert(entry.name, [make = entry.page, c, simple, theme] { return make(c, simple, theme); });
}

void MainShell::build_pages() {
  // The dashboard does not load by itself: its first load waits for the starting company and
  // branch, so that it is not fetched once without them and then again with them.
  auto *dashboard =
      new DashboardPage(client_, DashboardPage::Options{.auto_load = false, .simple_mode = simple_});
  dashboard_ = dashboard;
  // Kept as a function, so that load_dashboard needs no knowledge of the dashboard's class.
  dashboard_load_ = [dashboard] { dashboard->load(); };
  connect(dashboard, &DashboardPage::report_requested, this,
          guarded([this](const QString &module_code, const QString &report_code) {
            open_report(module_code, report_code);
          }));
  stack_->addWidget(dashboard);
  pages_.insert(DASHBOARD, dashboard);
  for (int i = 1; i < MENU.size(); ++i) {
    auto *placeholder = new QWidget(stack_);
    // The prefix is what is_placeholder tests for: "Table Hall" becomes "lazy_table_hall".
    placeholder->setObjectName(u"lazy_"_s + MENU[i].name.toLower().replace(u' ', u'_'));
    stack_->addWidget(placeholder);
    pages_.insert(MENU[i].name, placeholder);
  }
}

// Replaces the factory already stored under the name. It takes effect only while the page is still
// a placeholder: a page already built stays, and the dashboard is never built through a factory.
void MainShell::set_page_factory(const QString &menu_name, PageFactory factory) {
  factories_.insert(menu_name, std::move(factory));
}

bool MainShell::has_code(const QString &code) const { return permissions_.contains(code); }

// The name must match exactly, case included. An unknown name gives -1, which open_page refuses,
// so a result can be passed on to it unchecked.
int MainShell::index_of(const QString &name) const {
  for (int i = 0; i < MENU.size(); ++i)
    if (MENU[i].name == name) return i;
  return -1;
}

QPushButton *MainShell::menu_button(const QString &menu_name) const {
  const int i = index_of(menu_name);
  return i < 0 ? nullptr : menu_buttons_[i];
}

// --- gating ---

const MainShell::MenuEntry *MainShell::entry(const QString &name) const {
  const int i = index_of(name);
  // The pointer leads into the constant table, so it stays valid and the caller must not delete
  // it.
  return i < 0 ? nullptr : &MENU[i];
}

// The first rule that applies decides. Restaurant entries follow the profile's kot_enabled and
// their code, in both modes; simple_only entries need simple mode and their code. The rest must
// pass permitted and, in simple mode, be marked simple and have their capability. So
// Administration is hidden in simple mode even for a user who has its code, while Reports is shown
// there if the profile has "reports".
bool MainShell::entry_shown(const MenuEntry &entry) const {
  if (entry.restaurant) return profile_->kot_enabled() && has_code(entry.code);
  if (entry.simple_only) return simple_ && has_code(entry.code);
  if (!permissions_.isEmpty() && entry.permitted && !entry.permitted(*this)) return false;
  if (!simple_) return true;
  return entry.simple && (entry.capability.isEmpty() || profile_->has_capability(entry.capability));
}

void MainShell::apply_menu_visibility() {
  if (simple_) apply_simple_layout();
  // Replaces the profile first, so the loop below judges by the new one. That loop is also what
  // shows the ordinary entries, which apply_runtime_status by itself only hides.
  apply_runtime_status(last_status_);
  for (int i = 0; i < MENU.size(); ++i) menu_buttons_[i]->setHidden(!entry_shown(MENU[i]));
}

void MainShell::apply_simple_layout() {
  for (int i = 0; i < MENU.size(); ++i) {
    // Entries without a short name keep their usual text; with one, the catalog entry reads
    // "Products" and the cash entry "Counter Open / Close".
    if (MENU[i].simple_label.isEmpty()) continue;
    menu_buttons_[i]->setText(u"  "_s + MENU[i].simple_label);
    menu_buttons_[i]->setToolTip(MENU[i].simple_label);
  }
  // The two defaults are judged apart: a profile with a company but no branch hides the company
  // picker and leaves the branch picker for the user to fill.
  const bool default_company = profile_->default_(u"company"_s).has_value();
  const bool default_branch = profile_->default_(u"branch"_s).has_value();
  company_caption_->setHidden(default_company);
  company_picker_->setHidden(default_company);
  branch_caption_->setHidden(default_branch);
  branch_picker_->setHidden(default_branch);
  // Stays until the first change of context, when context_change writes its own text over it.
  context_hint_->setText(u"Simple mode uses your configured counter defaults."_s);
}

void MainShell::apply_transactional_state() {
  // Disables the buttons instead of hiding them, so the menu keeps its layout when the connection
  // drops and returns.
  for (int i = 0; i < MENU.size(); ++i)
    if (MENU[i].transactional) menu_buttons_[i]->setEnabled(connected_);
}

// The one way in for a new status: the stored copy, the client and the profile are replaced
// together, so that the three agree. The profile is built from what the client returns, so the
// status must be set on the client first. Permissions and mode stay as they were at construction.
void MainShell::apply_runtime_status(const Json &status) {
  last_status_ = status.is_object() ? status : Json::object();
  client_->set_runtime_status(last_status_);
  profile_ = std::make_shared<OperatingProfile>(client_->runtime_status());
  client_->set_operating_profile(profile_);

  // The status decides the restaurant entries; of the others it only hides what it takes away.
  for (int i = 0; i < MENU.size(); ++i) {
    const bool shown = entry_shown(MENU[i]);
    // Table Hall, for example, appears as soon as a status enables it, while an ordinary entry
    // hidden here waits for the next apply_menu_visibility to come back.
    if (MENU[i].restaurant || !shown) menu_buttons_[i]->setHidden(!shown);
  }
  apply_transactional_state();
}

// Keeps the rest of the last status, empties its operating profile and sends it down the usual
// path, so buttons, profile and client change together. The emptied version becomes the last
// status, and the former profile returns only with a new one.
void MainShell::fail_closed_kot() {
  Json copy = last_status_;
  copy["operating_profile"] = Json::object();
  apply_runtime_status(copy);
}

void MainShell::set_connected(bool connected) {
  // Set before anything else, because the focus bar's text and the transactional buttons updated
  // below read it.
  connected_ = connected;
  header_->connection_label->setText(connected ? u"Connected"_s : u"Disconnected"_s);
  header_->connection_label->setStyleSheet(connected ? u"color: #16803a; font-weight: 600;"_s
                                                     : u"color: #c9364b; font-weight: 600;"_s);
  status_cloud_->setText(connected ? u"Cloud: Connected"_s
                                   : u"Cloud: Disconnected \u2014 transactions blocked"_s);
  if (focus_mode_) refresh_focus_context();
  apply_transactional_state();
}

// --- navigation ---

bool MainShell::open_page(int index) {
  // False means that the page was refused and nothing has changed; true means that it is now on
  // show or already was. The -1 of index_of for an unknown name ends here.
  if (index < 0 || index >= MENU.size()) return false;
  const MenuEntry &entry = MENU[index];
  const QString name = entry.name;
  // Checked here as well as on the button, because the table hall's signals open the restaurant
  // POS by index without looking at its button.
  if (entry.restaurant && !entry_shown(entry)) return false;
  // Opening the current page again neither rebuilds nor reloads it. Name and widget must both
  // agree, so a name left over from another page does not end the call early.
  if (name == nav_name_ && pages_.value(name) == stack_->currentWidget()) return true;

  PaintPause pause(stack_);
  // Notes the way back before the stack switches, since current_page_name reads the widget on
  // show. Going from Reports to POS Sales stores Reports; moving on from there to Restaurant POS
  // leaves it untouched, so Back to Main still leads to Reports and not to the other selling page.
  if (entry.focus && !focus_mode_) {
    const MenuEntry *current = this->entry(current_page_name());
    if (!current || !current->focus) focus_return_ = current ? current->name : DASHBOARD;
  }
  QWidget *page = pages_.value(name);
  if (index != 0 && is_placeholder(page)) {
    const PageFactory factory = factories_.value(name);
    auto [built, created] = realize_page(stack_, pages_, name, [&factory] { return factory(); });
    page = built;
    // Wired only when newly built: connecting the same page twice would handle each of its signals
    // twice.
    if (created) wire_new_page(name, page);
  }
  stack_->setCurrentWidget(page);
  // Runs after the page has been built and put on show, so a factory that throws leaves title and
  // checked button on the earlier page.
  if (name != nav_name_) {
    header_->set_page(display_name(name));
    nav_name_ = name;
    sync_menu_checks();
  }
  nav_name_ = name;
  // Follows the switch of the stack, because the focus bar asks the widget on show for its context
  // text.
  if (entry.focus)
    enter_focus_mode(name, page);
  else if (focus_mode_)
    leave_focus_mode();
  return true;
}

// Links the pages that work together: the hall starts or resumes orders on the restaurant POS, and
// a completed order refreshes the hall. The receivers look the other page up in pages_ when the
// signal arrives, because at wiring time it may still be a placeholder.
void MainShell::wire_new_page(const QString &name, QWidget *page) {
  if (name == TABLE_HALL) {
    if (auto *hall = qobject_cast<TableHallPage *>(page)) {
      connect(hall, &TableHallPage::table_started, this, guarded([this](const Json &table) {
                // Opening builds the POS page if need be, so the look-up has to come after it. If
                // the entry is refused, no order is started.
                if (!open_page(index_of(RESTAURANT_POS))) return;
                if (auto *pos = qobject_cast<RestaurantPosPage *>(pages_.value(RESTAURANT_POS)))
                  pos->start_for_table(table);
              }));
      connect(hall, &TableHallPage::order_opened, this, guarded([this](const QString &reference) {
                if (!open_page(index_of(RESTAURANT_POS))) return;
                if (auto *pos = qobject_cast<RestaurantPosPage *>(pages_.value(RESTAURANT_POS)))
                  pos->resume_order(reference);
              }));
    }
  } else if (name == RESTAURANT_POS) {
    if (auto *pos = qobject_cast<RestaurantPosPage *>(page)) {
      connect(pos, &RestaurantPosPage::order_completed, this, guarded([this] {
                QWidget *hall = pages_.value(TABLE_HALL);
                // A hall that was never opened has nothing on show to refresh, and this is no
                // reason to build it.
                if (is_placeholder(hall)) return;
                if (auto *loadable = dynamic_cast<ReloadablePage *>(hall)) loadable->load();
              }));
    }
  }
}

// Sets each button anew, because they are checkable one by one: a click on an entry that was
// refused would otherwise leave two of them checked.
void MainShell::sync_menu_checks() {
  for (int i = 0; i < MENU.size(); ++i) menu_buttons_[i]->setChecked(MENU[i].name == nav_name_);
}

void MainShell::open_named_page(const QString &name) {
  for (int i = 0; i < MENU.size(); ++i) {
    // The hidden flag carries the result of the gating. isHidden is used because isVisible is also
    // false for a permitted button while focus mode hides the whole sidebar.
    if (MENU[i].name == name && !menu_buttons_[i]->isHidden()) {
      open_page(i);
      return;
    }
  }
  QMessageBox::information(this, u"Module unavailable"_s,
                           u"This module is not enabled for the current account."_s);
}

void MainShell::open_report(const QString &module_code, const QString &report_code) {
  // Relies on REPORTS naming an entry of the table, as menu_button returns null for an unknown
  // name.
  if (menu_button(REPORTS)->isHidden()) {
    QMessageBox::information(this, u"Report unavailable"_s, u"Your permissions do not allow this report."_s);
    return;
  }
  open_page(index_of(REPORTS));
  // Looked up after opening, since until the first visit the map holds only a placeholder, which
  // has no report to select.
  if (auto *reports = dynamic_cast<ReportSelectingPage *>(pages_.value(REPORTS)))
    reports->select_report(module_code, report_code);
}

void MainShell::open_global_search_result() {
  const QString text = header_->search->text().trimmed().toLower();
  if (text.isEmpty()) return;
  QList<int> matches;
  // Finds the typed text anywhere in a visible entry's display name, ignoring case. "cust" finds
  // just Customers and opens it; "pos" finds both POS Sales and Restaurant POS where both are
  // shown, and then the names are listed.
  for (int i = 0; i < MENU.size(); ++i)
    if (!menu_buttons_[i]->isHidden() && display_name(MENU[i].name).toLower().contains(text)) matches << i;
  if (matches.size() == 1) {
    open_page(matches.front());
    // Cleared only after a single match; otherwise the text stays in the field for the user to
    // refine.
    header_->search->clear();
    return;
  }
  if (matches.isEmpty()) {
    QMessageBox::information(this, u"No authorized match"_s, u"No visible module matches that search."_s);
    return;
  }
  QStringList lines;
  for (int i : matches) lines << display_name(MENU[i].name);
  QMessageBox::information(this, u"Matching modules"_s,
                           lines.join(u'\n') + u"\n\nEnter a more specific module name."_s);
}

void MainShell::show_connection_status() {
  QMessageBox::information(
      this, u"Cloud Connection"_s,
      connected_ ? PRODUCT_NAME + u" is connected to the configured API."_s
                 : PRODUCT_NAME + u" cannot reach the API. Transactional posting is blocked."_s);
}

void MainShell::show_notifications() {
  QMessageBox::information(this, u"Notifications"_s,
                           connected_ ? u"There are no connectivity alerts."_s
                                      : u"Cloud API unavailable \u2014 transactional posting is blocked."_s);
}

void MainShell::toggle_sidebar() {
  sidebar_expanded_ = !sidebar_expanded_;
  // Collapsed, the sidebar keeps only the icons; the tool tips of the menu buttons still give
  // their names.
  sidebar_->setFixedWidth(sidebar_expanded_ ? 225 : 64);
  brand_text_->setVisible(sidebar_expanded_);
  sidebar_logo_->setVisible(sidebar_expanded_);
  for (int i = 0; i < MENU.size(); ++i) {
    // Picks the same label as apply_simple_layout, so that expanding brings back "Products" and
    // not the full name. Hidden entries get their text too but stay hidden.
    const QString label =
        simple_ && !MENU[i].simple_label.isEmpty() ? MENU[i].simple_label : display_name(MENU[i].name);
    menu_buttons_[i]->setText(sidebar_expanded_ ? u"  "_s + label : QString());
  }
}

void MainShell::toggle_theme() {
  const QString mode = theme_->cycle();
  refresh_brand_logos();
  // Only the first letter is made a capital: a mode of "dark" gives "Theme: Dark".
  header_->settings_button->setToolTip(u"Theme: "_s + mode.left(1).toUpper() + mode.mid(1).toLower());
}

void MainShell::refresh_brand_logos() {
  // The search goes through all descendants, so it reaches the logos of sidebar and focus bar and
  // those in pages already built.
  for (BrandLogo *logo : findChildren<BrandLogo *>()) logo->refresh();
}

// --- focus mode ---

QString MainShell::current_page_name() const {
  // Goes by the widget on show and not by nav_name_, which open_page updates only after the
  // switch. Gives an empty name if the widget belongs to no entry.
  QWidget *current = stack_->currentWidget();
  for (const MenuEntry &entry : MENU)
    if (pages_.value(entry.name) == current) return entry.name;
  return {};
}

// Called with no arguments it takes the page on show, as the shortcut does. An entry not marked
// focus returns before anything is hidden, so the frame cannot disappear around an ordinary page.
void MainShell::enter_focus_mode(const std::optional<QString> &name, QWidget *page) {
  QWidget *target = page ? page : stack_->currentWidget();
  const QString menu_name = name.value_or(current_page_name());
  const MenuEntry *focused = entry(menu_name);
  if (!focused || !focused->focus) return;
  focus_mode_ = true;
  sidebar_->hide();
  header_->hide();
  status_bar_->hide();
  focus_bar_->show();
  // Tells just two selling pages apart; another entry marked focus would get the restaurant title
  // until it has a case here.
  focus_bar_->title->setText(menu_name == POS_SALES ? u"Retail POS"_s : u"Restaurant / KOT POS"_s);
  if (auto *selling = dynamic_cast<FocusModePage *>(target)) selling->set_focus_mode(true);
  // Fills the line at once, because the timer first fires a second after it starts.
  refresh_focus_context();
  focus_timer_->start();
}

void MainShell::leave_focus_mode() {
  // exit_focus_mode calls this before it changes the page, so the selling page is still on show
  // and hears that focus mode is over.
  if (auto *selling = dynamic_cast<FocusModePage *>(stack_->currentWidget())) selling->set_focus_mode(false);
  focus_mode_ = false;
  focus_timer_->stop();
  focus_bar_->hide();
  sidebar_->show();
  header_->show();
  status_bar_->show();
}

void MainShell::exit_focus_mode() {
  if (!focus_mode_) return;
  const QString target = focus_return_;
  leave_focus_mode();
  const int index = index_of(target);
  // Falls back to the dashboard when no return page is known: an empty name gives index -1.
  open_page(index < 0 ? 0 : index);
}

void MainShell::toggle_focus_mode() {
  // The shortcut leaves focus mode whichever selling page is on show, but enters it only from a
  // page marked focus; on other pages it does nothing.
  if (focus_mode_) {
    exit_focus_mode();
  } else if (const MenuEntry *current = entry(current_page_name()); current && current->focus) {
    enter_focus_mode();
  }
}

void MainShell::refresh_focus_context() {
  const QString company = client_->current_company_code().value_or(QString());
  const QString branch = client_->current_branch_code().value_or(QString());
  // Shown when the current page offers no focus context of its own.
  QString operational = u"Counter: verify before payment"_s;
  if (auto *selling = dynamic_cast<FocusModePage *>(stack_->currentWidget()))
    operational = selling->focus_context_text();
  // On a narrow window the session part is dropped to save width: "Counter 1 | Session 42 | Open"
  // becomes "Counter 1 | Open". The parts are trimmed before the test and joined again with even
  // spacing.
  if (width() < 1200) {
    QStringList kept;
    for (const QString &part : operational.split(u'|')) {
      const QString trimmed = part.trimmed();
      if (!trimmed.toLower().startsWith(u"session"_s)) kept << trimmed;
    }
    operational = kept.join(u" | "_s);
  }
  focus_bar_->context->setText((company.isEmpty() ? u"Company not selected"_s : company) + u" / "_s +
                               (branch.isEmpty() ? u"Branch not selected"_s : branch) + u"  |  "_s +
                               operational + u"  |  Cashier: "_s + user_name_);
  focus_bar_->cloud->setText(connected_ ? u"Cloud Connected"_s : u"Connection unavailable"_s);
}

// --- context ---

void MainShell::start_default_context() {
  // In simple mode a company or branch from the profile is applied at once, without a search, even
  // if only one of the two is there. In other cases the codes on the user's record are looked up
  // by a worker; if that fails, the dashboard loads without a context.
  if (simple_) {
    const auto company = profile_->selection(u"company"_s);
    const auto branch = profile_->selection(u"branch"_s);
    if (company || branch) {
      apply_starting_pair(company.value_or(Json()), branch.value_or(Json()));
      return;
    }
  }
  const Json user = client_->current_user();
  const QString company_code = json_text(user, "company_code");
  const QString branch_code = json_text(user, "branch_code");
  ApiClient *client = client_;
  run_worker(
      this, workers_,
      [client, company_code, branch_code] {
        // The worker has a look-up service of its own and holds only the client and copies of the
        // codes. It must not touch the shell's widgets, which belong to the GUI thread; the
        // pickers are filled in the result callback.
        LovService lov(*client);
        // Both keys exist from the start, so a code that is empty or not found simply stays null
        // and leaves its picker alone.
        Json pair{{"company", nullptr}, {"branch", nullptr}};
        if (!company_code.isEmpty())
          pair["company"] = exact_match(lov.search(u"companies"_s, company_code, 1, 10), company_code);
        if (!branch_code.isEmpty()) {
          // Limits the branches to the user's company with the same filter key that
          // company_changed gives the branch picker.
          Json filter = Json::object();
          if (!company_code.isEmpty()) filter["company_code"] = company_code.toStdString();
          pair["branch"] = exact_match(lov.search(u"branches"_s, branch_code, 1, 10, filter), branch_code);
        }
        return QVariant::fromValue(pair);
      },
      [this](const QVariant &result) {
        const Json pair = result.value<Json>();
        apply_starting_pair(pair.value("company", Json()), pair.value("branch", Json()));
      },
      [this](const QString &) { load_dashboard(); });
}

void MainShell::apply_starting_pair(const Json &company, const Json &branch) {
  // The pair is one change of context: the pickers' changes write the context and its texts, then the
  // branding of the final context is asked for once and the dashboard loads once. The runtime status,
  // which the context does not scope, was fetched by the sign-in a moment ago and is not asked again.
  bool changed = false;
  {
    applying_starting_pair_ = true;
    context_changed_ = false;
    // Lowered at the end of the block even if a picker's handler throws. Were it left set, later
    // choices by the user would update the texts but reload nothing.
    const auto done = qScopeGuard([this] { applying_starting_pair_ = false; });
    // A choice the user made while the look-up ran is never overwritten.
    if (company.is_object() && !company_picker_->selected_key()) company_picker_->set_selection(company);
    // Must follow the company: company_changed clears the branch picker, so a branch set earlier
    // would be lost.
    if (branch.is_object() && !branch_picker_->selected_key()) branch_picker_->set_selection(branch);
    changed = context_changed_;
  }
  if (changed) {
    start_branding_refresh();
    // The dashboard is left out because the call below loads it in any case, and it would
    // otherwise load twice.
    if (stack_->currentWidget() != dashboard_) reload_current_page();
  }
  // Runs even when no context was found, because the dashboard does not load on its own.
  load_dashboard();
}

void MainShell::load_dashboard() {
  if (dashboard_load_) dashboard_load_();
}

// A branch belongs to one company, so a new company drops the old branch from both the client and
// the picker before the branch list is narrowed to the new code. An item without key and code
// unsets the company on the client.
void MainShell::company_changed(const Json &item) {
  client_->set_current_company(optional_text_of(item, "key"), optional_text_of(item, "code"));
  client_->set_current_branch(std::nullopt, std::nullopt);
  branch_picker_->clear();
  Json filter = Json::object();
  filter["company_code"] = json_text(item, "code").toStdString();
  branch_picker_->set_context(filter);
  context_change();
}

void MainShell::branch_changed(const Json &item) {
  client_->set_current_branch(optional_text_of(item, "key"), optional_text_of(item, "code"));
  context_change();
}

void MainShell::context_change() {
  // The texts are read back from the client and not from the pickers, so they show the context
  // that the client actually holds.
  const QString company = client_->current_company_code().value_or(QString());
  const QString branch = client_->current_branch_code().value_or(QString());
  const QString company_text = company.isEmpty() ? u"select"_s : company;
  const QString branch_text = branch.isEmpty() ? u"select"_s : branch;
  status_context_->setText(u"API: OK  |  Company: "_s + company_text + u"  |  Branch: "_s + branch_text +
                           u"  |  User: "_s + user_name_);
  // The current context is named only when both parts are set; with a company alone the hint still
  // asks for a choice.
  context_hint_->setText(!company.isEmpty() && !branch.isEmpty()
                             ? u"Current context: "_s + company_text + u" / "_s + branch_text
                             : kSelectHint);
  if (focus_mode_) refresh_focus_context();
  // While the starting pair is applied, company and branch each arrive here. The change is only
  // noted, and apply_starting_pair then does the reloading once for both.
  if (applying_starting_pair_) {
    context_changed_ = true;
    return;
  }
  start_branding_refresh();
  reload_current_page();
  Q_EMIT runtime_status_requested();
}

void MainShell::reload_current_page() {
  QWidget *current = stack_->currentWidget();
  // Tries the dashboard first, then a page that can reload itself, then a workspace of screens. In
  // a workspace only the screen on show is reloaded.
  if (current && current == dashboard_) {
    load_dashboard();
  } else if (auto *loadable = dynamic_cast<ReloadablePage *>(current)) {
    loadable->load();
  } else if (auto *workspace = dynamic_cast<StackedPage *>(current)) {
    if (QStackedWidget *inner = workspace->stack())
      if (auto *screen = dynamic_cast<ReloadablePage *>(inner->currentWidget())) screen->load();
  }
}

void MainShell::start_branding_refresh() {
  // One refresh runs at a time. Requests that arrive meanwhile share a single flag, so three quick
  // changes of context lead to one more run and not three, and that run starts after the last of
  // them.
  if (branding_worker_) {
    branding_again_ = true;
    return;
  }
  ApiClient *client = client_;
  auto finish = [this] {
    // The worker is released before the restart; otherwise start_branding_refresh would find it
    // still set and only raise the flag again. Both callbacks end here, since a failure that
    // skipped this step would block later refreshes.
    branding_worker_.reset();
    if (branding_again_) {
      branding_again_ = false;
      start_branding_refresh();
    }
  };
  branding_worker_ = run_worker(
      this, workers_,
      [client] {
        const Json branding = client->refresh_branding();
        BrandLogo::cache_active_logo(*client, branding);
        return QVariant::fromValue(branding);
      },
      [this, finish](const QVariant &result) {
        const QString name = json_text(result.value<Json>(), "business_display_name");
        // An answer without a name keeps the one on show. The tool tip is set along with it,
        // because the header cuts a long name short.
        if (!name.isEmpty()) header_->tenant->setText(name);
        header_->tenant->setToolTip(header_->tenant->text());
        refresh_brand_logos();
        finish();
      },
      [finish](const QString &) { finish(); });
}
