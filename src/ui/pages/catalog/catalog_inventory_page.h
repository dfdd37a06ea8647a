#pragma once
// The "Catalog & Inventory" workspace ("Products" in SIMPLE mode): a strip of screen buttons over a
// stack of screens, chosen from the screen table by operating mode and permission codes. Screens are
// built on first opening; the shell reloads the current one through `stack`.
#include "ui/pages/catalog/catalog_screens.h"
#include "ui/pages/page_contract.h"

#include <QHash>
#include <QString>
#include <QWidget>
#include <memory>

class ApiClient;
class CatalogService;
class InventoryService;
class LovService;
class QLabel;
class QPushButton;
class QStackedWidget;

// The six count tiles of the catalog; every tile reads "Unavailable" when the counts cannot be read.
class CatalogDashboard : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  explicit CatalogDashboard(CatalogService *service, QWidget *parent = nullptr);
  void load() override;
  // Value labels by the answer key they show.
  const QHash<QString, QLabel *> &cards() const { return cards_; }

 private:
  CatalogService *service_;
  QHash<QString, QLabel *> cards_;
};

class CatalogInventoryPage : public QWidget, public StackedPage {
  Q_OBJECT
 public:
  CatalogInventoryPage(ApiClient *client, bool simple_mode, QWidget *parent = nullptr);
  ~CatalogInventoryPage() override;

  QStackedWidget *stack() const override { return stack_; }
  // Shows the screen of that title, building it on first use, and returns it.
  QWidget *open_title(const QString &title);
  QWidget *_create_page(const QString &title);

  bool simple_mode() const { return simple_mode_; }
  const QHash<QString, QWidget *> &pages() const { return pages_; }
  // The strip's buttons in order.
  const QList<QPushButton *> &strip_buttons() const { return strip_buttons_; }
  CatalogService *catalog() const { return catalog_.get(); }
  InventoryService *inventory() const { return inventory_.get(); }

 private:
  bool simple_mode_;
  std::unique_ptr<CatalogService> catalog_;
  std::unique_ptr<InventoryService> inventory_;
  std::unique_ptr<LovService> lov_;
  QStackedWidget *stack_ = nullptr;
  QHash<QString, QWidget *> pages_;
  QHash<QString, catalog::ScreenSpec> specs_;
  QList<QPushButton *> strip_buttons_;
};
