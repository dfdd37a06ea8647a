#pragma once
// Workspaces whose real pages are not installed yet. Each class has the constructor and the page
// contract (load, stack, focus mode, report selection, restaurant hand-offs) of the page it stands
// for, so the shell's rules work now; the real page replaces its stand-in behind the same names.
#include "core/json.h"
#include "ui/pages/catalog/catalog_inventory_page.h"
#include "ui/pages/page_contract.h"
#include "ui/pages/cash/cash_management_page.h"
#include "ui/pages/purchasing/purchasing_page.h"
#include "ui/pages/restaurant/kitchen_screen_page.h"
#include "ui/pages/simple/simple_mode_pages.h"
#include "ui/pages/restaurant/restaurant_pos_page.h"
#include "ui/pages/restaurant/restaurant_setup_page.h"
#include "ui/pages/restaurant/table_hall_page.h"
#include "ui/pages/sales/sales_pos_page.h"
#include "ui/pages/settings/desktop_settings_page.h"
#include "ui/pages/settings/fbr_settings_page.h"
#include "ui/pages/settings/help_support_page.h"

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <memory>

class ApiClient;
class QStackedWidget;
class ThemeManager;

// A titled, empty page.
class PlaceholderPage : public QWidget {
  Q_OBJECT
 public:
  PlaceholderPage(ApiClient *client, const QString &title, QWidget *parent = nullptr);

  ApiClient *client() const { return client_; }
  const QString &title() const { return title_; }

 private:
  ApiClient *client_;
  QString title_;
};

// A placeholder workspace whose stack holds one (reloadable) screen.
class PlaceholderWorkspace : public PlaceholderPage, public StackedPage {
  Q_OBJECT
 public:
  PlaceholderWorkspace(ApiClient *client, const QString &title, const QString &first_screen,
                       QWidget *parent = nullptr);
  QStackedWidget *stack() const override { return stack_; }

 private:
  QStackedWidget *stack_;
};

// One screen of a placeholder workspace.
class PlaceholderScreen : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  explicit PlaceholderScreen(const QString &title, QWidget *parent = nullptr);
  void load() override {}
};

