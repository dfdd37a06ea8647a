/*
 * Hosts the sales screens and moves the user between the checkout and the others. The constructor
 * picks the kept screens and hands them to the host, which gets each widget from _create_page when
 * it is first needed. Later moves go through open_title, whether they come from the checkout's
 * callback, its drawer menu or the return button. Focus mode is shared state between
 * set_focus_mode and open_title: either may run first, so both bring the return bar and the
 * checkout's compact layout into line with it.
 */
#include "ui/pages/sales/sales_pos_page.h"

#include "api/api_client.h"
#include "core/guarded.h"
#include "core/operating_profile.h"
#include "ui/pages/sales/customer_display_preview.h"
#include "ui/pages/sales/pos_checkout.h"
#include "ui/pages/sales/sales_dashboard.h"
#include "ui/pages/sales/sales_entity_page.h"
#include "ui/pages/sales/sales_settings_page.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SalesPosPage::SalesPosPage(ApiClient *client, const QString &start_title, QWidget *parent)
    : AreaScreenHost(u"sales"_s, client, parent, 50, false) {
  const auto profile = client->operating_profile();
  // Without a profile the page works in full mode.
  simple_mode = profile && profile->is_simple();
  strip_area()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // The bar, its button and its title have no initial value in the class, and open_title uses them
  // without a test, so they are made before build() runs.
  action_return_bar = new QFrame(this);
  action_return_bar->setObjectName(u"posActionReturnBar"_s);
  auto *bar = new QHBoxLayout(action_return_bar);
  bar->setContentsMargins(8, 4, 8, 4);
  action_return_button = new QPushButton(u"Back to POS Checkout"_s, action_return_bar);
  action_return_button->setObjectName(u"posActionReturn"_s);
  action_return_title = new QLabel(action_return_bar);
  action_return_title->setObjectName(u"posActionReturnTitle"_s);
  // Keeps a title from being read as rich text.
  action_return_title->setTextFormat(Qt::PlainText);
  bar->addWidget(action_return_button);
  bar->addWidget(action_return_title);
  bar->addStretch(1);
  action_return_bar->hide();
  connect(action_return_button, &QPushButton::clicked, this, guarded([this] { return_to_checkout(); }));
  root_layout()->insertWidget(1, action_return_bar);

  // No start title becomes nullopt, which makes kept_screens skip the filter by workspace entry
  // and build() start at the dashboard.
  const std::optional<QString> start =
      start_title.isEmpty() ? std::nullopt : std::optional<QString>(start_title);
  // The kept rows are already filtered by permission.
  const QList<ScreenSpec> kept = kept_screens(start, simple_mode, client->permissions());
  // Known before the checkout is built, which may be the first screen built.
  for (const ScreenSpec &screen : kept)
    if (screen.kind != sales::CHECKOUT) other_titles_ << screen.title;
  build(kept, {}, start ? *start : u"Sales Dashboard"_s);
}

// The order of the tests matters. The checkout comes first, since it needs its callback and drawer
// entry; then any row with columns becomes a generic list page, whatever its kind. So "Customers"
// and "POS Session Close" have a kind but never reach the switch, which serves only rows without
// columns.
QWidget *SalesPosPage::_create_page(const QString &title) {
  const ScreenSpec spec = this->spec(title);
  if (spec.kind == sales::CHECKOUT) {
    auto *checkout = new PosCheckout(service(), lov());
    // The checkout learns from the returned bool whether this page keeps the screen it asked for.
    checkout->pos_action_callback = [this](const QString &t) { return open_pos_action(t); };
    add_screens_entry(checkout);
    return checkout;
  }
  if (!spec.columns.isEmpty())
    return new SalesEntityPage(spec.title, spec.path, spec.icon, spec.columns, service(), lov(), nullptr,
                               simple_mode);
  switch (spec.kind) {
    case sales::DASHBOARD:
      return new SalesDashboard(service());
    case sales::SALES_SETTINGS:
      return new SalesSettingsPage(service(), false);
    case sales::POS_SETTINGS:
      return new SalesSettingsPage(service(), true);
    case sales::DISPLAY_PREVIEW:
      return new CustomerDisplayPreview(nullptr, &service()->client);
    default:
      return new QWidget;  // every kept screen is built above
  }
}

QWidget *SalesPosPage::open_title(const QString &title) {
  // built is true only when this very call created the screen, which separates the two checkout
  // cases below.
  const auto [screen, built] = realize(title);
  const bool checkout = spec(title).kind == sales::CHECKOUT;
  // isHidden() tells whether the strip itself was hidden, so the test also holds while the whole
  // page is not on display. Opening "Held Sales" in focus mode shows the bar with that title;
  // opening the checkout hides it.
  if (screen && focus_mode_ && !checkout && strip_area()->isHidden()) {
    action_return_title->setText(title);
    action_return_bar->show();
  } else {
    action_return_bar->hide();
  }
  // Back at the checkout, its counter is read again: the session may have been closed meanwhile.
  if (!built && checkout)
    if (PosCheckout *checkout = checkout_page()) checkout->refresh_counter_status(true);
  // A checkout built while focus mode is on starts in the compact layout.
  if (built && focus_mode_ && checkout)
    if (PosCheckout *checkout = checkout_page()) {
      // Repeats what set_focus_mode does for a checkout, because that call could reach only one
      // that already existed.
      checkout->compact_title->hide();
      checkout->set_focus_mode(true);
    }
  return screen;
}

void SalesPosPage::add_screens_entry(PosCheckout *checkout) {
  auto *drawer = qobject_cast<QVBoxLayout *>(checkout->actions_drawer->layout());
  // Without a vertical box layout there is no place for the entry, and the checkout goes without
  // it.
  if (!drawer) return;
  auto *entry = new QPushButton(SALES_SCREENS_ENTRY, checkout->actions_drawer);
  entry->setObjectName(u"posDrawerAction"_s);
  entry->setToolTip(u"Every other screen of the sales workspace"_s);
  // Owned by the entry, so it goes when the button goes.
  auto *menu = new QMenu(entry);
  for (const QString &title : std::as_const(other_titles_)) {
    QAction *action = menu->addAction(title);
    connect(action, &QAction::triggered, this, guarded([this, title] { open_title(title); }));
  }
  // An empty menu marks the entry as not allowed, so a workspace whose only screen is the checkout
  // shows no dead button.
  entry->setProperty("allowed", !menu->isEmpty());
  connect(entry, &QPushButton::clicked, this,
          // The drawer sits at the right edge: the list opens to its left.
          guarded([entry, menu] { menu->popup(entry->mapToGlobal(QPoint(-menu->sizeHint().width(), 0))); }));
  // Before the drawer's closing stretch; the drawer shows and hides it with its other entries.
  drawer->insertWidget(drawer->count() - 1, entry);
  entry->setVisible(checkout->actions_drawer_expanded && !menu->isEmpty());
  // Filed under its label beside the drawer's own buttons.
  checkout->action_buttons.insert(SALES_SCREENS_ENTRY, entry);
}

bool SalesPosPage::open_pos_action(const QString &title) {
  // Tested before open_title, so a refused title leaves the current screen and the bar untouched.
  if (!pages().contains(title)) return false;
  QWidget *screen = open_title(title);
  // The drawer's Close Counter reaches the user's own open session, however long ago it was opened.
  if (spec(title).kind == sales::SESSION_CLOSE)
    if (auto *list = qobject_cast<SalesEntityPage *>(screen); list && checkout_page())
      if (const std::optional<QDate> opened = checkout_page()->_counter_session_opened)
        list->reach_date(*opened);
  return true;
}

// Going through open_title also hides the bar and has an existing checkout read its counter again.
void SalesPosPage::return_to_checkout() { open_title(checkout_title()); }

PosCheckout *SalesPosPage::checkout_page() const {
  return qobject_cast<PosCheckout *>(pages().value(checkout_title()));
}

// Finds the title by comparing widgets. Pass a real widget: a null one would match an entry that
// holds null, which is why set_focus_mode checks the current widget first.
QString SalesPosPage::title_of(const QWidget *widget) const {
  for (auto it = pages().cbegin(); it != pages().cend(); ++it)
    if (it.value() == widget) return it.key();
  return {};
}

// The flag is set first, so a screen opened later follows it. When focus mode starts on a screen
// other than the checkout, the bar appears at once, as the strip that led back is now hidden.
// Starting on the checkout leaves the bar as it was.
void SalesPosPage::set_focus_mode(bool on) {
  focus_mode_ = on;
  strip_area()->setVisible(!on);
  if (!on) {
    action_return_bar->hide();
  } else if (stack()->currentWidget() && stack()->currentWidget() != pages().value(checkout_title())) {
    const QString title = title_of(stack()->currentWidget());
    action_return_title->setText(title.isEmpty() ? u"POS Action"_s : title);
    action_return_bar->show();
  }
  root_layout()->setContentsMargins(on ? QMargins(4, 0, 4, 4) : QMargins(11, 11, 11, 11));
  // A checkout not yet built is skipped here and gets its layout from open_title.
  if (PosCheckout *checkout = checkout_page()) {
    checkout->compact_title->setVisible(!on);
    checkout->set_focus_mode(on);
  }
}

// Until the checkout exists no counter is known, so the text asks the user to verify it.
QString SalesPosPage::focus_context_text() const {
  if (PosCheckout *checkout = checkout_page()) return checkout->counter_context->text();
  return u"Counter: verify before payment"_s;
}
