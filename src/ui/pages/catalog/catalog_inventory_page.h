#pragma once
// The "Catalog & Inventory" workspace ("Products" in SIMPLE mode): a strip of screen buttons over a
// stack of screens, chosen from the screen table by operating mode and permission codes. Screens are
// built on first opening; the shell reloads the current one through `stack`.
#include "ui/pages/catalog/catalog_screens.h"
#include "ui/pages/common/screen_host.h"

#include <QHash>
#include <QString>
#include <QWidget>
#include <memory>

class ApiClient;
class CatalogService;
class InventoryService;
class LovService;
class QLabel;

// The six count tiles of the catalog; every tile reads "Unavailable" when the counts cannot be read.
class CatalogDashboard : public TileDashboard {
  Q_OBJECT
 public:
  explicit CatalogDashboard(CatalogService *service, QWidget *parent = nullptr);
};

class CatalogInventoryPage : public ScreenHost {
  Q_OBJECT
 public:
  CatalogInventoryPage(ApiClient *client, bool simple_mode, QWidget *parent = nullptr);
  ~CatalogInventoryPage() override;

  QWidget *_create_page(const QString &title) override;

  bool simple_mode() const { return simple_mode_; }
  CatalogService *catalog() const { return catalog_.get(); }
  InventoryService *inventory() const { return inventory_.get(); }

 private:
  bool simple_mode_;
  std::unique_ptr<CatalogService> catalog_;
  std::unique_ptr<InventoryService> inventory_;
  std::unique_ptr<LovService> lov_;
};
