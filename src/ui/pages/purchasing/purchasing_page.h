#pragma once
// The "Purchasing" workspace of ADVANCED mode: the purchasing dashboard and sixteen list screens of
// suppliers, purchasing documents and payables, on a screen host filtered by permission codes.
#include "services/purchasing_service.h"
#include "ui/pages/common/area_screen_host.h"
#include "ui/widgets/screen_spec.h"

#include <QList>
#include <QString>
#include <QWidget>

class ApiClient;

namespace purchasing {

using ::ScreenSpec;

extern const QString DASHBOARD_TITLE;
// The 17 screens in strip order.
extern const QList<ScreenSpec> SCREEN_SPECS;

// The kinds of purchasing screens (a row's `kind`): their forms, steps and buttons. The documents
// come after SUPPLIER_CHILD.
enum ScreenKind : int {
  PLAIN = 0,
  SUPPLIER,
  SUPPLIER_CHILD,  // a supplier's contacts, addresses or bank accounts (the row's `child_kind`)
  REQUISITION,
  ORDER,
  GOODS_RECEIPT,
  SUPPLIER_INVOICE,
  PURCHASE_RETURN,
  SUPPLIER_NOTE,
  SUPPLIER_PAYMENT,
  TILES,  // the workspace's tiles
};

}  // namespace purchasing

// Eleven tiles of purchasing counts; "Unavailable" on every tile when they cannot be read.
class PurchasingDashboard : public TileDashboard {
  Q_OBJECT
 public:
  explicit PurchasingDashboard(PurchasingService *service, QWidget *parent = nullptr);
};

class PurchasingPage : public AreaScreenHost<PurchasingService> {
  Q_OBJECT
 public:
  explicit PurchasingPage(ApiClient *client, QWidget *parent = nullptr);

  QWidget *_create_page(const QString &title) override;
};
