#include "ui/pages/placeholders/placeholder_page.h"

#include "core/guarded.h"
#include "services/admin_service.h"
#include "services/lov_service.h"
#include "ui/pages/administration/entity_list_page.h"
#include "ui/pages/administration/master_form.h"
#include "ui/pages/administration/sequence_page.h"
#include "ui/widgets/lazy_pages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel *heading(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(u"font-size: 16pt; font-weight: 700;"_s);
  return label;
}

}  // namespace

PlaceholderPage::PlaceholderPage(ApiClient *client, const QString &title, QWidget *parent)
    : QWidget(parent), client_(client), title_(title) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 12, 18, 12);
  layout->addWidget(heading(title, this));
  auto *note = new QLabel(u"This workspace is not available in this version yet."_s, this);
  note->setObjectName(u"secondary"_s);
  layout->addWidget(note);
}

PlaceholderWorkspace::PlaceholderWorkspace(ApiClient *client, const QString &title, const QString &first_screen,
                                           QWidget *parent)
    : PlaceholderPage(client, title, parent), stack_(new QStackedWidget(this)) {
  stack_->addWidget(new PlaceholderScreen(first_screen, stack_));
  static_cast<QVBoxLayout *>(layout())->addWidget(stack_, 1);
}

PlaceholderScreen::PlaceholderScreen(const QString &title, QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  auto *label = new QLabel(title, this);
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  layout->addStretch(1);
}

SalesPosPage::SalesPosPage(ApiClient *client, const QString &start_title, QWidget *parent)
    : PlaceholderWorkspace(client, u"POS Sales"_s, start_title, parent) {}

QString SalesPosPage::focus_context_text() const { return u"Counter: verify before payment"_s; }

RestaurantPosPage::RestaurantPosPage(ApiClient *client, QWidget *parent)
    : PlaceholderPage(client, u"Restaurant POS"_s, parent) {}

QString RestaurantPosPage::focus_context_text() const { return u"Counter: verify before payment"_s; }

void RestaurantPosPage::start_for_table(const Json &) {}

bool RestaurantPosPage::resume_order(const QString &) { return false; }

TableHallPage::TableHallPage(ApiClient *client, QWidget *parent) : PlaceholderPage(client, u"Table Hall"_s, parent) {}

KitchenScreenPage::KitchenScreenPage(ApiClient *client, QWidget *parent)
    : PlaceholderPage(client, u"Kitchen Screen"_s, parent) {}

RestaurantSetupPage::RestaurantSetupPage(ApiClient *client, QWidget *parent)
    : PlaceholderPage(client, u"Restaurant Setup"_s, parent) {}

CatalogInventoryPage::CatalogInventoryPage(ApiClient *client, bool simple_mode, QWidget *parent)
    : PlaceholderWorkspace(client, simple_mode ? u"Products"_s : u"Catalog Inventory"_s,
                           simple_mode ? u"Products"_s : u"Catalog Dashboard"_s, parent) {}

PurchasingPage::PurchasingPage(ApiClient *client, QWidget *parent)
    : PlaceholderWorkspace(client, u"Purchasing"_s, u"Purchasing Dashboard"_s, parent) {}

SimplePurchasingPage::SimplePurchasingPage(ApiClient *client, QWidget *parent)
    : PlaceholderPage(client, u"Purchasing"_s, parent) {}

CashManagementPage::CashManagementPage(ApiClient *client, QWidget *parent)
    : PlaceholderWorkspace(client, u"Cash and Banking"_s, u"Cash Dashboard"_s, parent) {}

SimpleCounterPage::SimpleCounterPage(ApiClient *client, QWidget *parent)
    : PlaceholderPage(client, u"Counter Open / Close"_s, parent) {}

AdministrationDashboard::AdministrationDashboard(ApiClient *client, QWidget *parent)
    : QWidget(parent),
      client_(client),
      service_(std::make_unique<AdminService>(*client)),
      lov_(std::make_unique<LovService>(*client)),
      stack_(new QStackedWidget(this)),
      switcher_(new QComboBox(this)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 12, 18, 12);
  auto *top = new QHBoxLayout;
  top->addWidget(heading(u"Administration"_s, this));
  top->addStretch(1);
  switcher_->addItems(entries());
  top->addWidget(switcher_);
  layout->addLayout(top);
  for (const QString &name : entries()) {
    QWidget *placeholder = lazy_placeholder(u"admin"_s, name);
    stack_->addWidget(placeholder);
    pages_.insert(name, placeholder);
  }
  layout->addWidget(stack_, 1);
  connect(switcher_, &QComboBox::currentTextChanged, this, guarded([this](const QString &name) { open_named_page(name); }));
  open_named_page(entries().constFirst());
}

AdministrationDashboard::~AdministrationDashboard() {
  // Forms and pages use the services: they go first.
  for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) delete child;
}

const QStringList &AdministrationDashboard::entries() {
  static const QStringList names{u"Companies"_s, u"Branches"_s, u"Users"_s, u"Roles"_s, u"Document Numbering"_s};
  return names;
}

QWidget *AdministrationDashboard::open_named_page(const QString &name) {
  AdminService *service = service_.get();
  LovService *lov = lov_.get();
  auto list = [this, service, lov](const QString &title, const QString &resource, ColumnPairs columns,
                                   std::function<QWidget *(const std::optional<Json> &)> form) {
    auto *page = new EntityListPage(title, resource, std::move(columns), service, this);
    page->form_factory = std::move(form);
    return page;
  };
  auto factory = [&]() -> QWidget * {
    if (name == u"Companies"_s)
      return list(name, u"companies"_s,
                  {{u"code"_s, u"Company Code"_s}, {u"name"_s, u"Company Name"_s}, {u"trading_name"_s, u"Trading Name"_s},
                   {u"currency"_s, u"Currency"_s}, {u"country"_s, u"Country"_s}, {u"status"_s, u"Status"_s}},
                  [this, lov, service](const std::optional<Json> &record) -> QWidget * {
                    return new CompanyForm(lov, service, this, record);
                  });
    if (name == u"Branches"_s)
      return list(name, u"branches"_s,
                  {{u"code"_s, u"Branch Code"_s}, {u"name"_s, u"Branch Name"_s}, {u"company_name"_s, u"Company"_s},
                   {u"branch_type"_s, u"Branch Type"_s}, {u"city"_s, u"City"_s}, {u"status"_s, u"Status"_s}},
                  [this, lov, service](const std::optional<Json> &record) -> QWidget * {
                    return new BranchForm(lov, service, this, record);
                  });
    if (name == u"Users"_s)
      return list(name, u"users"_s,
                  {{u"full_name"_s, u"Full Name"_s}, {u"username"_s, u"Username"_s}, {u"email"_s, u"Email"_s},
                   {u"default_company"_s, u"Company"_s}, {u"default_branch"_s, u"Branch"_s},
                   {u"status"_s, u"Status"_s}, {u"last_login"_s, u"Last Login"_s}},
                  [this, lov, service](const std::optional<Json> &record) -> QWidget * {
                    return new UserForm(lov, service, this, record);
                  });
    if (name == u"Roles"_s)
      return list(name, u"roles"_s,
                  {{u"name"_s, u"Role"_s}, {u"code"_s, u"Code"_s}, {u"description"_s, u"Description"_s},
                   {u"status"_s, u"Status"_s}},
                  [this, lov, service](const std::optional<Json> &record) -> QWidget * {
                    return new RoleForm(lov, service, this, record);
                  });
    return new SequencePage(lov, service, this);
  };
  QWidget *page = realize_page(stack_, pages_, name, factory).first;
  if (switcher_->currentText() != name) switcher_->setCurrentText(name);
  return page;
}

DesktopSettingsPage::DesktopSettingsPage(ThemeManager *, QWidget *parent, ApiClient *api_client)
    : PlaceholderPage(api_client, u"Settings"_s, parent) {}

BusinessTaxIntegrationPage::BusinessTaxIntegrationPage(ApiClient *client, QWidget *parent)
    : PlaceholderPage(client, u"Business Setup / Tax Integration"_s, parent) {}

HelpSupportPage::HelpSupportPage(ApiClient *client, QWidget *parent)
    : PlaceholderPage(client, u"Help and Support"_s, parent) {}
