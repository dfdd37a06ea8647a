#pragma once
// The sales workspace: the screen host over the screens chosen from SCREEN_SPECS by start screen,
// operating mode and permission codes. It owns the one sales
// service and list-of-values service its screens share, lets the checkout open other screens, and lays
// itself out for focus mode with a bar back to the checkout.
#include "services/sales_pos_service.h"
#include "ui/pages/common/area_screen_host.h"
#include "ui/pages/page_contract.h"
#include "ui/pages/sales/sales_screens.h"

#include <QStringList>
#include <QWidget>

class ApiClient;
class PosCheckout;
class QFrame;
class QLabel;
class QPushButton;

class SalesPosPage : public AreaScreenHost<SalesPosService>, public FocusModePage {
  Q_OBJECT
 public:
  // `start_title`: "Main POS Checkout" or "Customers"; empty offers every screen and builds the
  // sales dashboard at once.
  SalesPosPage(ApiClient *client, const QString &start_title = QString(), QWidget *parent = nullptr);

  // Builds the screen on first use and shows it.
  QWidget *open_title(const QString &title) override;
  // A screen asked for by the checkout: false (nothing changes) when this page does not keep it.
  bool open_pos_action(const QString &title);
  void return_to_checkout();
  // The checkout once built, else null.
  PosCheckout *checkout_page() const;

  void set_focus_mode(bool on) override;
  QString focus_context_text() const override;

  bool simple_mode = false;
  QFrame *action_return_bar;
  QPushButton *action_return_button;
  QLabel *action_return_title;

  QWidget *_create_page(const QString &title) override;

  // The checkout drawer's entry that lists every other screen the workspace keeps: focus mode hides
  // the strip, and the drawer's own entries name only a few.
  static inline const QString SALES_SCREENS_ENTRY = QStringLiteral("Sales Screens");

 private:
  void add_screens_entry(PosCheckout *checkout);
  QString title_of(const QWidget *widget) const;

  bool focus_mode_ = false;
  // The kept screens but the checkout, in table order.
  QStringList other_titles_;
};
