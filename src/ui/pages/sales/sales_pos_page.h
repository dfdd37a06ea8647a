#pragma once
// The sales workspace: a strip of screen buttons over a stack of screens, chosen from SCREEN_SPECS by
// start screen, operating mode and permission codes, each built on first use. It owns the one sales
// service and list-of-values service its screens share, lets the checkout open other screens, and lays
// itself out for focus mode with a bar back to the checkout.
#include "ui/pages/page_contract.h"
#include "ui/pages/sales/sales_screens.h"

#include <QHash>
#include <QWidget>
#include <memory>

class ApiClient;
class LovService;
class PosCheckout;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SalesPosService;

class SalesPosPage : public QWidget, public StackedPage, public FocusModePage {
  Q_OBJECT
 public:
  // `start_title`: "Main POS Checkout" or "Customers"; empty offers every screen and builds the
  // sales dashboard at once.
  SalesPosPage(ApiClient *client, const QString &start_title = QString(), QWidget *parent = nullptr);
  ~SalesPosPage() override;

  // Builds the screen on first use and shows it.
  QWidget *open_title(const QString &title);
  // A screen asked for by the checkout: false (nothing changes) when this page does not keep it.
  bool open_pos_action(const QString &title);
  void return_to_checkout();
  // The checkout once built, else null.
  PosCheckout *checkout_page() const;

  void set_focus_mode(bool on) override;
  QString focus_context_text() const override;
  QStackedWidget *stack() const override { return stack_; }

  std::unique_ptr<SalesPosService> service;
  std::unique_ptr<LovService> lov;
  bool simple_mode = false;
  QVBoxLayout *root_layout;
  QWidget *navigation_host;
  QScrollArea *navigation_scroll;
  QFrame *action_return_bar;
  QPushButton *action_return_button;
  QLabel *action_return_title;
  QHash<QString, QWidget *> pages;
  QHash<QString, ScreenSpec> _page_specs;
  // The strip's buttons by title, in table order.
  QList<QPushButton *> navigation_buttons;

 private:
  QWidget *_create_page(const QString &title);
  QString title_of(const QWidget *widget) const;

  QStackedWidget *stack_;
  bool focus_mode_ = false;
};
