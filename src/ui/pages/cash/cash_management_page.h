#pragma once
// The "Cash and Banking" workspace of ADVANCED mode: the cash dashboard and 26 list screens of
// payment methods, accounts, movements, expenses, petty cash, transfers, registers, sessions and
// reports, on the purchasing screen host, filtered by permission codes.
#include "services/cash_management_service.h"
#include "ui/pages/common/area_screen_host.h"
#include "ui/widgets/screen_spec.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

class ApiClient;

namespace cash {

using ::ScreenSpec;

extern const QString DASHBOARD_TITLE;
// The 27 screens in strip order.
extern const QList<ScreenSpec> SCREEN_SPECS;

// The kinds of cash screens (a row's `kind`): which form Add opens.
enum ScreenKind : int {
  PLAIN = 0,
  RECORD_FORM,                // the record form of the screen
  PETTY_CASH,                 // the petty-cash transaction dialog
  PETTY_CASH_RECONCILIATION,  // the reconciliation dialog
  TILES,                      // the workspace's tiles
};

}  // namespace cash

// Thirteen tiles of the day's cash figures; "Unavailable" on every tile when they cannot be read.
class CashDashboard : public TileDashboard {
  Q_OBJECT
 public:
  explicit CashDashboard(CashManagementService *service, QWidget *parent = nullptr);
};

class CashManagementPage : public AreaScreenHost<CashManagementService> {
  Q_OBJECT
 public:
  explicit CashManagementPage(ApiClient *client, QWidget *parent = nullptr);

  QWidget *_create_page(const QString &title) override;

 private:
  QSet<QString> permissions_;
};
