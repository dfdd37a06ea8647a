/*
 * Shows the administration workspace as a rail of named entries beside a stack of pages. The entry
 * name is the shared key, so the rail, the factories, pages_ and nav_buttons_ must spell it alike.
 * The constructor fills the factories, builds the overview and stacks placeholders for the other
 * pages; open_named_page then makes a page on its first visit. The overview's figures come from
 * one request, which load_dashboard passes to apply_dashboard or, on failure, marks as
 * unavailable. The pages use services this widget owns, so the destructor deletes the children
 * first.
 */
#include "ui/pages/administration/administration_dashboard.h"

#include "core/datetime_display.h"
#include "core/guarded.h"
#include "core/logging.h"
#include "services/admin_service.h"
#include "services/lov_service.h"
#include "ui/icons/icon_manager.h"
#include "ui/pages/administration/access_assignment_pages.h"
#include "ui/pages/administration/admin_common.h"
#include "ui/pages/administration/administration_form.h"
#include "ui/pages/administration/administration_list_page.h"
#include "ui/pages/administration/menu_tree_page.h"
#include "ui/pages/administration/permission_matrix_page.h"
#include "ui/pages/administration/reset_business_data_page.h"
#include "ui/pages/administration/sequence_page.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/lazy_pages.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/table_helpers.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kDashboardDash = u"\u2014"_s;

QFrame *card(QWidget *parent) {
  auto *frame = new QFrame(parent);
  frame->setObjectName(u"card"_s);
  frame->setFrameShape(QFrame::StyledPanel);
  // The card's surface shows through its texts.
  frame->setStyleSheet(u"QLabel { background: transparent; }"_s);
  return frame;
}

// Opens a `Form` over the record (none: a new record) as a window of the workspace.
template <class Form>
AdministrationDashboard::FormFactory form_factory(LovService *lov, AdminService *service, QWidget *parent) {
  // The lambda runs later, whenever a form is asked for, so it holds plain pointers to services
  // that the dashboard owns and must keep alive. The form is made with the parent given here.
  return [lov, service, parent](const std::optional<Json> &record) -> QWidget * {
    return new Form(lov, service, parent, record);
  };
}

// A value's text for an overview cell; missing, null or empty is a dash.
QString dashboard_cell_text(const Json &record, const char *key) {
  const QString text = display_member(record, key);
  return text.isEmpty() ? kDashboardDash : text;
}

}  // namespace

// Unwraps in a fixed order, list first and envelope second: [{"data": {"active_users": 4}}]
// becomes {"active_users": 4}. A list of none or of several, or anything else that is not an
// object, becomes an empty object, so callers can test members without checking the type.
Json normalise_dashboard(const Json &answer) {
  Json data = answer;
  if (data.is_array()) data = data.size() == 1 && data[0].is_object() ? data[0] : Json::object();
  // The member is copied out first, since it lives inside the value being replaced.
  if (data.is_object() && data.contains("data") && data["data"].is_object()) data = Json(data["data"]);
  if (!data.is_object()) data = Json::object();
  return data;
}

// Each entry becomes a button whose click opens the page of that name, so an entry added here
// needs a factory of the same name. The groups only shape the rail.
const std::vector<std::pair<QString, QStringList>> &AdministrationDashboard::rail() {
  static const std::vector<std::pair<QString, QStringList>> groups{
      {u"OVERVIEW"_s, {u"Overview"_s}},
      {u"ORGANIZATION"_s, {u"Companies"_s, u"Branches"_s}},
      {u"USERS & ACCESS"_s,
       {u"Users"_s, u"Roles"_s, u"Permissions"_s, u"User Companies"_s, u"User Branches"_s}},
      {u"SYSTEM"_s, {u"Document Numbering"_s, u"Reset Business Data"_s}},
      {u"ADVANCED ACCESS"_s, {u"Menu Tree"_s, u"Role Menus"_s, u"User Roles"_s}}};
  return groups;
}

// The caption is both the visible text and the key into values_ and the icon table; the second
// text is the member read from the answer.
const std::vector<std::pair<QString, QString>> &AdministrationDashboard::counters() {
  static const std::vector<std::pair<QString, QString>> list{{u"Active Companies"_s, u"active_companies"_s},
                                                             {u"Active Branches"_s, u"active_branches"_s},
                                                             {u"Active Users"_s, u"active_users"_s},
                                                             {u"Locked Users"_s, u"locked_users"_s},
                                                             {u"Active Roles"_s, u"active_roles"_s}};
  return list;
}

AdministrationDashboard::AdministrationDashboard(ApiClient *client, QWidget *parent)
    : QWidget(parent),
      client_(client),
      service_(std::make_unique<AdminService>(*client)),
      lov_(std::make_unique<LovService>(*client)) {
  // The stack below is filled from _page_factories, so they come first; they in turn capture the
  // service pointers made in the initialiser list.
  build_factories();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 12, 18, 12);

  auto *title_row = new QHBoxLayout;
  auto *title = plain_label(u"Administration"_s, this);
  title->setStyleSheet(u"font-size: 22pt; font-weight: 700;"_s);
  title_row->addWidget(title);
  title_row->addStretch(1);
  page_title_ = plain_label(u"Overview"_s, this);
  page_title_->setObjectName(u"secondary"_s);
  title_row->addWidget(page_title_);
  layout->addLayout(title_row);

  auto *body = new QHBoxLayout;
  QFrame *rail_card = card(this);
  rail_card->setMinimumWidth(190);
  rail_card->setMaximumWidth(230);
  // The current entry stands out.
  rail_card->setStyleSheet(
      u"QLabel { background: transparent; } QPushButton { text-align: left; padding-left: 10px; }"
      " QPushButton:checked { font-weight: 700; border-left: 3px solid palette(highlight); }"_s);
  auto *rail_layout = new QVBoxLayout(rail_card);
  rail_layout->setContentsMargins(10, 10, 10, 10);
  rail_layout->setSpacing(4);
  for (const auto &[group, entries] : rail()) {
    rail_layout->addSpacing(6);
    auto *caption = plain_label(group, rail_card);
    caption->setObjectName(u"secondary"_s);
    caption->setStyleSheet(u"font-size: 8pt; font-weight: 700;"_s);
    rail_layout->addWidget(caption);
    for (const QString &entry : entries) {
      // A button reads an ampersand as a shortcut marker, hence the converted text; the
      // unconverted entry stays the key.
      auto *button = new QPushButton(literal_ampersands(entry), rail_card);
      button->setCheckable(true);
      button->setMinimumHeight(32);
      connect(button, &QPushButton::clicked, this, guarded([this, entry] { open_named_page(entry); }));
      rail_layout->addWidget(button);
      nav_buttons_.insert(entry, button);
    }
  }
  rail_layout->addStretch(1);
  body->addWidget(rail_card);

  stack_ = new QStackedWidget(this);
  // Built at once, unlike the other pages, because load_dashboard writes into its labels and grid
  // without checking that they exist.
  QWidget *overview = build_overview();
  for (const auto &[name, factory] : _page_factories) {
    QWidget *page = name == u"Overview"_s ? overview : lazy_placeholder(u"admin"_s, name);
    stack_->addWidget(page);
    pages_.insert(name, page);
  }
  body->addWidget(stack_, 1);
  layout->addLayout(body, 1);

  open_named_page(u"Overview"_s);
  // After the workspace is on screen.
  QTimer::singleShot(0, this, guarded([this] { load_dashboard(); }));
}

// Qt deletes children in the base class destructor, which runs after service_ and lov_ are gone,
// so it is done by hand here. Only direct children are listed, because each deletes its own
// descendants and a full list would hold dangling pointers.
AdministrationDashboard::~AdministrationDashboard() {
  // Pages and forms use the services: they go first.
  for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) delete child;
}

void AdministrationDashboard::build_factories() {
  AdminService *service = service_.get();
  LovService *lov = lov_.get();
  // A record list whose entry is its title.
  auto list = [this, service](const QString &title, const QString &resource, const ColumnPairs &columns) {
    // Title, resource and columns are copied into the lambda, which runs only when the page is
    // made, after this function's locals are gone.
    const PageFactory make = [this, service, title, resource, columns] {
      return new AdministrationListPage(title, resource, columns, service, this);
    };
    return std::pair{title, make};
  };
  const ColumnPairs companies{{u"code"_s, u"Company Code"_s},         {u"name"_s, u"Company Name"_s},
                              {u"trading_name"_s, u"Trading Name"_s}, {u"currency"_s, u"Currency"_s},
                              {u"country"_s, u"Country"_s},           {u"status"_s, u"Status"_s}};
  const ColumnPairs branches{
      {u"code"_s, u"Branch Code"_s},        {u"name"_s, u"Branch Name"_s}, {u"company_name"_s, u"Company"_s},
      {u"branch_type"_s, u"Branch Type"_s}, {u"city"_s, u"City"_s},        {u"status"_s, u"Status"_s}};
  const ColumnPairs users{{u"full_name"_s, u"Full Name"_s},   {u"username"_s, u"Username"_s},
                          {u"email"_s, u"Email"_s},           {u"default_company"_s, u"Company"_s},
                          {u"default_branch"_s, u"Branch"_s}, {u"status"_s, u"Status"_s},
                          {u"last_login"_s, u"Last Login"_s}};
  const ColumnPairs roles{{u"name"_s, u"Role"_s},
                          {u"code"_s, u"Code"_s},
                          {u"description"_s, u"Description"_s},
                          {u"status"_s, u"Status"_s}};
  // The Overview entry only reserves the name and its place; its widget comes from build_overview,
  // so the factory has nothing to make.
  _page_factories = {
      {u"Overview"_s, [] { return static_cast<QWidget *>(nullptr); }},
      list(u"Companies"_s, u"companies"_s, companies),
      list(u"Branches"_s, u"branches"_s, branches),
      list(u"Users"_s, u"users"_s, users),
      list(u"Roles"_s, u"roles"_s, roles),
      {u"Permissions"_s, [this, lov, service] { return new PermissionMatrixPage(lov, service, this); }},
      {u"User Companies"_s,
       [this, lov, service] {
         return new DualAssignmentPage(lov, service, u"User Company Access"_s, u"companies"_s,
                                       u"user-companies"_s, this);
       }},
      {u"User Branches"_s,
       [this, lov, service] {
         // The target branches switches DualAssignmentPage to its company-first column layout; the
         // last text is the endpoint its reads and saves are given.
         return new DualAssignmentPage(lov, service, u"User Branch Access"_s, u"branches"_s,
                                       u"user-branches"_s, this);
       }},
      {u"Document Numbering"_s, [this, lov, service] { return new SequencePage(lov, service, this); }},
      {u"Reset Business Data"_s, [this] { return make_reset_business_data_page(client_, this); }},
      {u"Menu Tree"_s, [this, service] { return new MenuTreePage(service, this); }},
      {u"Role Menus"_s, [this, lov, service] { return new RoleMenuPage(lov, service, this); }},
      {u"User Roles"_s, [this, lov, service] { return new UserRoleAssignmentPage(lov, service, this); }},
  };
  // The keys match the four record lists above; open_named_page hands each factory to its list
  // when that page is made.
  _form_factories = {{u"Companies"_s, form_factory<CompanyForm>(lov, service, this)},
                     {u"Branches"_s, form_factory<BranchForm>(lov, service, this)},
                     {u"Users"_s, form_factory<UserForm>(lov, service, this)},
                     {u"Roles"_s, form_factory<RoleForm>(lov, service, this)}};
}

// Returns a widget without a parent; adding it to the stack gives it one. It also sets values_,
// recent_ and warning_text_, which the load methods write to later.
QWidget *AdministrationDashboard::build_overview() {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(12, 0, 0, 0);
  auto *grid = new QGridLayout;
  const QHash<QString, QString> icons{{u"Active Companies"_s, u"company"_s},
                                      {u"Active Branches"_s, u"branch"_s},
                                      {u"Active Users"_s, u"users"_s},
                                      {u"Locked Users"_s, u"lock"_s},
                                      {u"Active Roles"_s, u"roles"_s}};
  int position = 0;
  for (const auto &[caption, key] : counters()) {
    QFrame *frame = card(page);
    auto *box = new QVBoxLayout(frame);
    auto *icon = new QToolButton(frame);
    icon->setAutoRaise(true);
    icon->setMaximumWidth(34);
    icon->setIcon(IconManager::get(icons.value(caption)));
    box->addWidget(icon);
    auto *caption_label = plain_label(caption, frame);
    caption_label->setObjectName(u"secondary"_s);
    box->addWidget(caption_label);
    auto *value = plain_label(u"Loading\u2026"_s, frame);
    value->setStyleSheet(u"font-size: 13pt; font-weight: 700;"_s);
    box->addWidget(value);
    values_.insert(caption, value);
    // Five cards go to a row: positions 0 to 4 fill row 0, and a sixth card, at position 5, would
    // start row 1 in column 0.
    grid->addWidget(frame, position / 5, position % 5);
    ++position;
  }
  layout->addLayout(grid);

  auto *lower = new QHBoxLayout;
  auto *activity = new QVBoxLayout;
  activity->addWidget(plain_label(u"Recent Administration Activity"_s, page));
  recent_ = new QTableWidget(0, 5, page);
  // The cells in apply_dashboard are laid out in this order, so a column moved here must move
  // there too.
  recent_->setHorizontalHeaderLabels(
      {u"Action"_s, u"Record Type"_s, u"Business Code"_s, u"Time"_s, u"Actor"_s});
  admin::make_read_only_rows(recent_);
  // Columns as every list's: no narrower than their headings, the grid scrolling sideways past that.
  configure_data_table(recent_, {{u"action"_s, u"Action"_s},
                                 {u"record_type"_s, u"Record Type"_s},
                                 {u"business_code"_s, u"Business Code"_s},
                                 {u"timestamp"_s, u"Time"_s},
                                 {u"actor"_s, u"Actor"_s}});
  activity->addWidget(recent_, 1);
  lower->addLayout(activity, 2);

  QFrame *attention = card(page);
  auto *attention_layout = new QVBoxLayout(attention);
  auto *attention_title = plain_label(u"Attention"_s, attention);
  attention_title->setStyleSheet(u"font-weight: 700;"_s);
  attention_layout->addWidget(attention_title);
  // Stays empty until load_dashboard reports a failure here.
  warning_text_ = plain_label(QString(), attention);
  warning_text_->setWordWrap(true);
  attention_layout->addWidget(warning_text_);
  auto *note = plain_label(
      u"Security events and locked-user activity remain available in the audited administration feed."_s,
      attention);
  note->setWordWrap(true);
  note->setObjectName(u"secondary"_s);
  attention_layout->addWidget(note);
  attention_layout->addStretch(1);
  lower->addWidget(attention, 1);
  layout->addLayout(lower, 1);
  return page;
}

// Shows the page of that name, making it on the first visit and reusing it, with whatever it
// holds, on later ones. Only a newly made page is given its form factory or scheduled for loading,
// so going back does not fetch again from here.
QWidget *AdministrationDashboard::open_named_page(const QString &name) {
  // No neighbouring page shows while the stack changes; repainting comes back also on failure.
  stack_->setUpdatesEnabled(false);
  struct Resume {
    QStackedWidget *stack;
    ~Resume() {
      stack->setUpdatesEnabled(true);
      stack->update();
    }
  } resume{stack_};

  PageFactory factory;
  for (const auto &[entry, make] : _page_factories)
    if (entry == name) factory = make;
  const auto [page, created] = realize_page(stack_, pages_, name, factory);
  if (created) {
    // The cast tells record lists, which take a form factory, from pages that only offer load.
    // ReloadablePage is a separate base beside QWidget, so that test needs dynamic_cast. The timer
    // has the page as its context: if the page is deleted before it fires, the call is dropped and
    // loadable is not used.
    auto *list = qobject_cast<AdministrationListPage *>(page);
    if (list && _form_factories.contains(name)) list->form_factory = _form_factories.value(name);
    // List pages schedule their own first read.
    if (!list)
      if (auto *loadable = dynamic_cast<ReloadablePage *>(page))
        QTimer::singleShot(0, page, guarded([loadable] { loadable->load(); }));
  }
  stack_->setCurrentWidget(page);
  page_title_->setText(name);
  // A click flips the checkable button on its own, so each state is set anew; clicking the current
  // entry again would otherwise leave it unmarked.
  for (auto it = nav_buttons_.cbegin(); it != nav_buttons_.cend(); ++it)
    it.value()->setChecked(it.key() == name);
  return page;
}

// The try covers both the request and the filling, so a failure partway also turns counters
// already filled to Unavailable instead of leaving a mix.
void AdministrationDashboard::load_dashboard() {
  try {
    apply_dashboard(service_->dashboard());
  } catch (...) {
    logging::log_error(admin::log(), spdlog::level::err, "Administration dashboard load failed",
                       std::current_exception());
    for (QLabel *value : std::as_const(values_)) value->setText(u"Unavailable"_s);
    warning_text_->setText(
        u"Administration information is temporarily unavailable. Please refresh and try again."_s);
  }
}

void AdministrationDashboard::apply_dashboard(const Json &answer) {
  const Json data = normalise_dashboard(answer);
  for (const auto &[caption, key] : counters()) {
    const std::string member = key.toStdString();
    // Only an absent or null member counts as not configured; a count of 0 is a value and goes to
    // display_member.
    const bool missing = !data.contains(member) || data[member].is_null();
    values_.value(caption)->setText(missing ? u"Not configured"_s : display_member(data, member.c_str()));
  }
  const Json rows = data.contains("recent_changes") && data["recent_changes"].is_array()
                        ? data["recent_changes"]
                        : Json::array();
  // Dropping to zero rows first discards the old items, so nothing of an earlier answer remains.
  recent_->setRowCount(0);
  recent_->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < recent_->rowCount(); ++row) {
    const Json &entry = rows[static_cast<std::size_t>(row)];
    // The dash is reached in two ways: directly when the entry has no timestamp, and below when
    // formatting gives an empty text.
    const QString time = entry.is_object() && entry.contains("timestamp")
                             ? format_display_datetime(entry["timestamp"], true)
                             : kDashboardDash;
    const QStringList cells{dashboard_cell_text(entry, "action"), dashboard_cell_text(entry, "record_type"),
                            dashboard_cell_text(entry, "business_code"),
                            time.isEmpty() ? kDashboardDash : time, dashboard_cell_text(entry, "actor")};
    for (int c = 0; c < cells.size(); ++c) {
      auto *item = new QTableWidgetItem(cells[c]);
      item->setToolTip(cells[c]);
      recent_->setItem(row, c, item);
    }
  }
}
