#pragma once
// The "Catalog & Inventory" workspace ("Products" in SIMPLE mode): a strip of screen buttons over a
// stack of screens, chosen from the screen table by operating mode and permission codes. Screens are
// built on first opening; the shell reloads the current one through `stack`.
#include "services/catalog_service.h"
#include "ui/pages/catalog/catalog_screens.h"
#include "ui/pages/common/area_screen_host.h"

#include <QString>
#include <QWidget>
#include <memory>

class ApiClient;

// The six count tiles of the catalog; every tile reads "Unavailable" when the counts cannot be read.
class CatalogDashboard : public TileDashboard {
  Q_OBJECT
 public:
  explicit CatalogDashboard(CatalogService *service, QWidget *parent = nullptr);
};

// The catalog service is the host's; the inventory screens read through their own.
class CatalogInventoryPage : public AreaScreenHost<CatalogService> {
  Q_OBJECT
 public:
  CatalogInventoryPage(ApiClient *client, bool simple_mode, QWidget *parent = nullptr);
  ~CatalogInventoryPage() override { delete_screens(); }  // the inventory screens use `inventory_`

  QWidget *_create_page(const QString &title) override;

 private:
  bool simple_mode_;
  std::unique_ptr<InventoryService> inventory_;
};
