/*
 * Builds the checkout page and steers its layout. The constructor puts a context strip above a
 * splitter of product, cart and billing panels with an actions drawer beside it; then it connects
 * signals and shortcuts, renders the cart and queues the first loads for the event loop. The build
 * functions create the widgets that wire() and the layout code use, so they must run first. Drawer
 * toggles, resizes and focus mode share `actions_drawer_expanded`, `_actions_overlay_mode` and
 * `_focus_mode`, which decide whether the drawer is docked, floating or hidden and how narrow the
 * panels may get.
 */
#include "ui/pages/sales/pos_checkout.h"

#include "api/api_client.h"
#include "core/guarded.h"
#include "core/operating_profile.h"
#include "core/text_repair.h"
#include "services/lov_service.h"
#include "services/sales_pos_service.h"
#include "ui/pages/sales/sales_screens.h"
#include "ui/widgets/eliding_text.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/table_helpers.h"
#include "ui/widgets/wrapped_notice.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Page width in pixels below which an expanded drawer floats over the panels instead of taking a
// place in the row. The comparison is strict: at 1199 it floats, at 1200 it docks.
constexpr int kFloatBelowWidth = 1200;
// The drawer has a fixed width, one of these two; the collapsed one has room for the toggle button
// and the entries are hidden with it.
constexpr int kDrawerExpanded = 184;
constexpr int kDrawerCollapsed = 46;
// The panels' minimum widths while the window has room for them.
constexpr int kProductWidth = 350;
constexpr int kCartWidth = 320;
// A floor only: _apply_panel_widths raises the billing panel above this when its content asks for
// more.
constexpr int kBillingWidth = 340;

// The drawer's screen requests: label, requested title, permission code.
struct DrawerEntry {
  // Shown on the button and in its tool tip.
  const char16_t *label;
  // Handed to `pos_action_callback`, and the key of the button in `action_buttons`, so two entries
  // must not share a title. It may differ from the label: "Return" requests "Sales Return".
  const char16_t *title;
  // Looked up among the client's permission codes when the drawer is built.
  const char16_t *permission;
};
// The drawer lists its buttons from top to bottom in this order.
constexpr DrawerEntry kDrawerEntries[] = {
    {u"Held Sales", u"Held Sales", u"POS.RESUME"},
    {u"Sales History", u"Sales History", u"SALES.VIEW"},
    {u"Return", u"Sales Return", u"SALES_RETURN.VIEW"},
    {u"Refund", u"Refund Processing", u"REFUND.PROCESS"},
    {u"Reprint Receipt", u"Reprint History", u"SALES.REPRINT"},
};

// The selectors match the object names given in the build functions below. Renaming a widget there
// without changing its rule here drops the styling without an error.
const char16_t kLocalStyle[] =
    uR"QSS(
QLabel#posCompactTitle { font-size: 15px; font-weight: 900; padding-right: 10px; }
QLabel#posSectionTitle { font-size: 16px; font-weight: 800; padding-top: 2px; padding-bottom: 2px; }
QLineEdit#posProductSearch { border-radius: 8px; padding: 0px 12px; font-size: 15px; font-weight: 600; }
QComboBox#posCategoryFilter { border-radius: 6px; padding: 4px 9px; font-size: 13px; }
QTableWidget#posProductGrid, QTableWidget#posCartTable { border-radius: 7px; font-size: 12px; }
QTableWidget#posProductGrid::item { padding: 8px; }
QTableWidget#posCartTable::item { padding: 6px; }
QLabel#posProductMessage { border-radius: 6px; padding: 6px 9px; font-size: 12px; font-weight: 600; }
QLabel#posEmptyCart { border-radius: 8px; font-size: 15px; font-weight: 600; padding: 24px; }
QLabel#posSummaryLabel { font-size: 12px; }
QLabel#posSummaryValue { font-size: 13px; font-weight: 700; }
QLabel#posMajorTotalLabel { font-size: 14px; font-weight: 800; }
QLabel#posNetPayable { font-size: 19px; font-weight: 900; }
QLabel#posChange { font-size: 18px; font-weight: 900; }
QPushButton#primary { font-size: 17px; font-weight: 800; }
QScrollArea#billingScroll, QWidget#billingBody { background: transparent; }
)QSS";

// Plain text, so a "<" or "&" in a text is shown as it stands instead of being read as markup.
// Without an object name the label matches none of the "#" rules above.
QLabel *checkout_label(const QString &text, QWidget *parent, const QString &object_name = QString()) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  if (!object_name.isEmpty()) label->setObjectName(object_name);
  return label;
}

// A column of the checkout: the named panel and its layout, the section title on top.
QVBoxLayout *section_layout(QFrame *panel, const QString &name, int min_width, const QString &title,
                            const QMargins &margins, int spacing) {
  panel->setObjectName(name);
  // The width at the start; _apply_panel_widths sets it anew on resizes and drawer changes.
  panel->setMinimumWidth(min_width);
  auto *layout = new QVBoxLayout(panel);
  layout->setContentsMargins(margins);
  layout->setSpacing(spacing);
  layout->addWidget(checkout_label(title, panel, u"posSectionTitle"_s));
  return layout;
}

QLabel *bold_label(const QString &text, QWidget *parent, int min_height) {
  QLabel *label = checkout_label(text, parent);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  label->setStyleSheet(u"font-weight: 700;"_s);
  // Zero sets no floor: the label then takes its row's height, as "Payment Method" does.
  label->setMinimumHeight(min_height);
  return label;
}

// A table of whole rows picked one at a time, never edited in place, its texts wrapped and its rows
// `row_height` high.
void checkout_table(QTableWidget *table, const QString &name, const QStringList &headers, int row_height) {
  table->setObjectName(name);
  table->setHorizontalHeaderLabels(headers);
  // Runs before the settings below, so where both touch the same property the checkout's choice
  // stands.
  configure_data_table(table);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setWordWrap(true);
  table->verticalHeader()->hide();
  // Also holds for rows inserted later, so the tables can be given their height while they have no
  // rows.
  table->verticalHeader()->setDefaultSectionSize(row_height);
  table->horizontalHeader()->setMinimumHeight(34);
  // Nothing needs to scroll sideways: the callers stretch the product column over the room left by
  // the fixed ones and hide the others.
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QDoubleSpinBox *money_field(QWidget *parent) {
  QDoubleSpinBox *field = sales::amount_box(999999999.99, parent);
  // Read back through its text, so the locale must not group digits or change the decimal point.
  field->setLocale(QLocale::c());
  // The prefix is part of text() but not of cleanText() or value(); code that parses the field's
  // text must use one of the latter.
  field->setPrefix(u"PKR "_s);
  field->setMinimumHeight(36);
  field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return field;
}

}  // namespace

QString PosCheckout::text_of(const Json &value) { return value_text(value); }

// The order of the keys is their priority. A key whose text is empty passes to the next one: for
// keys "a", "b" with an empty "a" and "P1" under "b" the result is "P1". With no text under any
// key the result is a null string.
QString PosCheckout::first_of(const Json &record, std::initializer_list<const char *> keys) {
  for (const char *key : keys)
    if (const QString text = sales::text_of(record, key); !text.isEmpty()) return text;
  return {};
}

PosCheckout::PosCheckout(SalesPosService *service_in, LovService *lov_in, QWidget *parent)
    : QWidget(parent),
      service(service_in),
      lov(lov_in),
      _workers(this),
      _counter_timeout(new QTimer(this)),
      _search_debounce(new QTimer(this)) {
  // The sale starts with no payments and no credit. The credit amount is held as text, not as a
  // JSON number, and code reading it must expect that.
  payment_values = Json{{"payments", Json::array()}, {"credit_amount", "0"}};
  // Single shot, so one start gives one timeout 8 seconds later rather than one every 8 seconds;
  // starting it again while it runs begins the 8 seconds anew.
  _counter_timeout->setSingleShot(true);
  _counter_timeout->setInterval(8000);

  // Must be settled before build_context_strip, which creates the quick-action buttons only in
  // simple mode. Without a service or a profile the page is not switched to simple mode.
  if (service) {
    const auto profile = service->client.operating_profile();
    simple_mode = profile && profile->is_simple();
  }

  root_layout = new QVBoxLayout(this);
  root_layout->setContentsMargins(10, 4, 10, 4);
  root_layout->setSpacing(8);
  workspace_panel = new QFrame(this);
  workspace_panel->setObjectName(u"posWorkspace"_s);
  workspace_layout = new QVBoxLayout(workspace_panel);
  workspace_layout->setContentsMargins(0, 0, 0, 0);
  workspace_layout->setSpacing(7);
  root_layout->addWidget(workspace_panel);

  build_context_strip();
  workspace_layout->addWidget(context_strip);

  workspace_row = new QHBoxLayout;
  workspace_row->setContentsMargins(0, 0, 0, 0);
  workspace_row->setSpacing(6);
  workspace_splitter = new QSplitter(Qt::Horizontal, workspace_panel);
  // A second name for the same splitter, not another widget.
  checkout_splitter = workspace_splitter;
  workspace_splitter->setObjectName(u"posWorkspaceSplitter"_s);
  // Keeps a panel from being dragged to nothing; a handle stops at the panel's minimum width.
  workspace_splitter->setChildrenCollapsible(false);
  workspace_splitter->setHandleWidth(7);
  // The panels come without a parent and the splitter takes ownership here. The order of these
  // calls gives the indexes 0, 1 and 2 used by the stretch factors below.
  workspace_splitter->addWidget(build_product_panel());
  workspace_splitter->addWidget(build_cart_panel());
  workspace_splitter->addWidget(build_billing_panel());
  workspace_splitter->setStretchFactor(0, 40);
  workspace_splitter->setStretchFactor(1, 32);
  workspace_splitter->setStretchFactor(2, 28);
  // The sizes sum to 1400 and act as proportions when the splitter has another width: 560, 450 and
  // 390 are about 40, 32 and 28 percent, in line with the stretch factors.
  workspace_splitter->setSizes({560, 450, 390});
  // Where even the narrowed panels do not fit (the shell's menu beside a small window) the row scrolls
  // sideways: a panel drawn over another or cut at the edge would hide the sale's figures.
  workspace_scroll = new QScrollArea(workspace_panel);
  workspace_scroll->setObjectName(u"posWorkspaceScroll"_s);
  // The splitter grows with the viewport, and the scroll bar comes only once the viewport is
  // narrower than the panels' minimum widths together.
  workspace_scroll->setWidgetResizable(true);
  workspace_scroll->setFrameShape(QFrame::NoFrame);
  workspace_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  workspace_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  workspace_scroll->setWidget(workspace_splitter);
  workspace_row->addWidget(workspace_scroll, 1);
  // Added to the row after the scroll area, so a docked drawer stands at the right edge and does
  // not scroll away with the panels.
  build_actions_drawer();
  workspace_row->addWidget(actions_drawer);
  workspace_layout->addLayout(workspace_row, 1);
  // The collapsed look is set by hand, as no toggle has run yet: when set_focus_mode shows the
  // drawer it must come up narrow, with the toggle button alone.
  actions_drawer->setFixedWidth(kDrawerCollapsed);
  actions_title->hide();
  for (QPushButton *entry : std::as_const(action_buttons)) entry->hide();
  counter_action_button->hide();
  actions_drawer->hide();

  setStyleSheet(QString::fromUtf16(kLocalStyle));

  // Needs the widgets of the whole page: it connects fields from the three panels and the drawer.
  wire();
  install_shortcuts();
  _search_debounce->setSingleShot(true);
  // The search runs once typing has paused for 300 ms; wire() restarts this timer on each change
  // of the text.
  _search_debounce->setInterval(300);
  connect(_search_debounce, &QTimer::timeout, this, guarded([this] { _search_changed(); }));

  _wire_counter_context();

  _render_cart();
  // Zero timers put these off until control is back in the event loop, so the page is fully built
  // and its creator can finish setting it up before a load runs. With `this` as context they are
  // dropped if the page is destroyed first.
  QTimer::singleShot(0, this, guarded([this] { refresh_counter_status(); }));
  QTimer::singleShot(0, this, guarded([this] { load_payment_methods(); }));
  QTimer::singleShot(0, this, guarded([this] { load_products(); }));
}

PosCheckout::~PosCheckout() = default;

void PosCheckout::build_context_strip() {
  context_strip = new QFrame(workspace_panel);
  context_strip->setObjectName(u"card"_s);
  context_layout = new QHBoxLayout(context_strip);
  context_layout->setContentsMargins(10, 6, 10, 6);
  compact_title = checkout_label(u"POS CHECKOUT"_s, context_strip, u"posCompactTitle"_s);
  // Beside the shell's menu the pickers take the room: the line ends in "…" and reads whole in its
  // tool tip (and in the focus bar), rather than be cut.
  counter_context = record_line_label(u"Counter: checking..."_s, context_strip);
  counter_context->setObjectName(u"secondary"_s);
  context_layout->addWidget(compact_title);
  // Spare width is shared 3 to 1 between the counter line and the stretch after it, so the line
  // elides as late as possible.
  context_layout->addWidget(counter_context, 3);
  context_layout->addStretch(1);
  // A captioned picker, followed in SIMPLE mode by its quick action.
  const auto picker = [this](const QString &title, const QString &lov_name, QLabel *&caption,
                             QPushButton *&quick, const QString &quick_text, const QString &icon,
                             bool primary) {
    // `caption` and `quick` are references to the page's own pointers, so the widgets made here
    // land in members such as `terminal_label`; the picker itself is handed back as the result.
    caption = checkout_label(title, context_strip);
    auto *chosen = new PopupLov(title, lov_name, lov, Json::object(), false, context_strip);
    chosen->setMinimumWidth(180);
    context_layout->addWidget(caption);
    context_layout->addWidget(chosen);
    // Outside simple mode `quick` is left untouched, so code using `add_terminal_button` or
    // `open_counter_button` must test the pointer first, as the hide() below does.
    if (simple_mode) {
      quick = sales::button(quick_text, icon, {}, primary, context_strip);
      context_layout->addWidget(quick);
    }
    return chosen;
  };
  terminal = picker(u"Terminal"_s, u"terminals"_s, terminal_label, add_terminal_button, u"+ Add Terminal"_s,
                    u"add"_s, false);
  session = picker(u"Session"_s, u"pos_sessions"_s, session_label, open_counter_button, u"Open Counter"_s,
                   u"session_open"_s, true);
  // Starts hidden even in simple mode, unlike the terminal's button.
  if (open_counter_button) open_counter_button->hide();
}

// The panel is returned without a parent; the caller must give it one, as the splitter does.
QFrame *PosCheckout::build_product_panel() {
  product_panel = new QFrame;
  auto *layout =
      section_layout(product_panel, u"posProductPanel"_s, kProductWidth, u"Products"_s, {12, 12, 12, 10}, 8);

  product_search = new QLineEdit(product_panel);
  product_search->setObjectName(u"posProductSearch"_s);
  product_search->setPlaceholderText(u"Search product, barcode or SKU"_s);
  product_search->setMinimumHeight(46);
  product_search->setClearButtonEnabled(true);
  // Longer input, pasted or scanned, is cut to 200 characters.
  product_search->setMaxLength(200);
  layout->addWidget(product_search);

  auto *filter_row = new QHBoxLayout;
  categories = new QComboBox(product_panel);
  categories->setObjectName(u"posCategoryFilter"_s);
  categories->setMinimumHeight(34);
  // Moves the current index from -1 to 0. wire() has not connected currentIndexChanged yet, so
  // filling in this first entry does not set off a search.
  categories->addItem(u"All Categories"_s, QString());
  product_refresh = sales::button(u"Refresh"_s, u"refresh"_s, {}, false, product_panel);
  filter_row->addWidget(categories, 1);
  filter_row->addWidget(product_refresh);
  layout->addLayout(filter_row);

  product_grid = new QTableWidget(0, 5, product_panel);
  checkout_table(product_grid, u"posProductGrid"_s,
                 {u"Product"_s, u"Code"_s, u"Barcode"_s, u"Sale Price"_s, u"Stock"_s}, 104);
  QHeaderView *pheader = product_grid->horizontalHeader();
  // The name takes what the price and stock columns, 105 and 90 pixels wide, leave over.
  pheader->setSectionResizeMode(0, QHeaderView::Stretch);
  pheader->setSectionResizeMode(3, QHeaderView::Fixed);
  pheader->setSectionResizeMode(4, QHeaderView::Fixed);
  product_grid->setColumnWidth(3, 105);
  product_grid->setColumnWidth(4, 90);
  // Code and barcode are hidden, not removed: their cells can still be read by column number, and
  // price and stock keep the numbers 3 and 4.
  product_grid->setColumnHidden(1, true);
  product_grid->setColumnHidden(2, true);
  layout->addWidget(product_grid, 1);

  auto *footer = new QHBoxLayout;
  product_previous = sales::button(u"Previous"_s, u"previous"_s, {}, false, product_panel);
  product_page_label = checkout_label(u"Page 1 of 1"_s, product_panel);
  product_next = sales::button(u"Next"_s, u"next"_s, {}, false, product_panel);
  footer->addWidget(product_previous);
  footer->addWidget(product_page_label);
  footer->addWidget(product_next);
  footer->addStretch(1);
  layout->addLayout(footer);

  auto *add_selected = sales::button(u"Add Selected Product"_s, u"add"_s, {}, true, product_panel);
  add_selected->setMinimumHeight(38);
  // Connected here and not in wire(), as the button is not kept in a member. The grid's activated
  // signal runs the same method.
  connect(add_selected, &QPushButton::clicked, this, guarded([this] { add_selected_product(); }));
  layout->addWidget(add_selected);

  // One line: a long product name elides (whole in the tool tip) rather than push the grid down.
  product_message = record_line_label(u"Loading sellable products…"_s, product_panel);
  product_message->setObjectName(u"posProductMessage"_s);
  product_message->setMinimumHeight(30);
  layout->addWidget(product_message);
  return product_panel;
}

QFrame *PosCheckout::build_cart_panel() {
  cart_panel = new QFrame;
  auto *layout =
      section_layout(cart_panel, u"posCartPanel"_s, kCartWidth, u"Current Sale"_s, {12, 12, 12, 10}, 8);

  cart_stack = new QStackedWidget(cart_panel);
  // Every layout pass of the cart panel asks the notice its height, the table shown or not.
  cart_empty =
      new WrappedNoticeLabel(u"Cart is empty\nSearch or scan a product to begin the sale."_s, cart_stack);
  cart_empty->setObjectName(u"posEmptyCart"_s);
  cart_empty->setAlignment(Qt::AlignCenter);
  cart = new PosCartTable(0, 9, cart_stack);
  checkout_table(cart, u"posCartTable"_s,
                 {u"Product"_s, u"Barcode"_s, u"Qty"_s, u"Unit"_s, u"Price"_s, u"Discount"_s, u"Tax"_s,
                  u"Total"_s, u"Reference"_s},
                 112);
  // The headers above are listed by column number, so their order must follow the Col values. With
  // these five hidden, Product, Qty, Price and Total remain in view.
  for (int c : {int(ColBarcode), int(ColUnit), int(ColDiscount), int(ColTax), int(ColReference)})
    cart->setColumnHidden(c, true);
  QHeaderView *cheader = cart->horizontalHeader();
  cheader->setMinimumSectionSize(32);
  cheader->setSectionResizeMode(ColProduct, QHeaderView::Stretch);
  // The fixed columns take 46 + 64 + 82 = 192 pixels. Of a 320 pixel panel with margins of 12 on
  // either side that leaves at most 104 for the product name, and at 270 pixels 54, before the
  // frame and a scroll bar.
  for (auto [column, width] : {std::pair{int(ColQty), 46}, {int(ColPrice), 64}, {int(ColTotal), 82}}) {
    cheader->setSectionResizeMode(column, QHeaderView::Fixed);
    cart->setColumnWidth(column, width);
  }
  cart_stack->addWidget(cart_empty);
  cart_stack->addWidget(cart);
  // The stack shows one page at a time; it starts on the notice, as the sale has no lines yet.
  cart_stack->setCurrentWidget(cart_empty);
  layout->addWidget(cart_stack, 1);

  auto *tools = new QGridLayout;
  tools->setSpacing(6);
  // The line tools, two to a row.
  const struct {
    // Pointers to members: the loop below creates each button, stores it in the member named here
    // and runs the method named here when it is pressed. A new tool needs one more row in this
    // list.
    QPushButton *PosCheckout::*button;
    QString text, icon;
    void (PosCheckout::*press)();
  } line_tools[] = {
      {&PosCheckout::quantity_button, u"Edit Qty"_s, u"quantity"_s, &PosCheckout::edit_quantity},
      {&PosCheckout::discount_button, u"Discount"_s, u"discount"_s, &PosCheckout::edit_discount},
      {&PosCheckout::price_button, u"Price"_s, u"price_override"_s, &PosCheckout::edit_price},
      {&PosCheckout::remove_button, u"Remove"_s, u"remove"_s, &PosCheckout::remove_line},
      {&PosCheckout::batch_button, u"Batch"_s, u"batch"_s, &PosCheckout::edit_batch},
      {&PosCheckout::serial_button, u"Serials"_s, u"serial"_s, &PosCheckout::edit_serials}};
  int at = 0;
  for (const auto &tool : line_tools) {
    QPushButton *b = sales::button(tool.text, tool.icon, {}, false, cart_panel);
    // The method pointer is copied into the slot, because `line_tools` is gone by the time a
    // button is pressed.
    connect(b, &QPushButton::clicked, this, guarded([this, press = tool.press] { (this->*press)(); }));
    // Counts through the cells row by row: the fourth tool has `at` = 3 and goes to row 1, column
    // 1.
    tools->addWidget(b, at / 2, at % 2);
    this->*tool.button = b;
    ++at;
  }
  // Batch and serials share the last row, so hiding them leaves the four tools above in their
  // places.
  batch_button->hide();
  serial_button->hide();
  layout->addLayout(tools);
  return cart_panel;
}

QFrame *PosCheckout::build_billing_panel() {
  billing_panel = new QFrame;
  auto *layout = section_layout(billing_panel, u"posBillingPanel"_s, kBillingWidth, u"Billing & Payment"_s,
                                {10, 8, 10, 8}, 0);

  auto *billing_scroll = new QScrollArea(billing_panel);
  billing_scroll->setObjectName(u"billingScroll"_s);
  billing_scroll->setWidgetResizable(true);
  billing_scroll->setFrameShape(QFrame::NoFrame);
  // Content wider than the body could not be reached without this bar, which is why
  // _apply_panel_widths derives the panel's minimum width from the content.
  billing_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  billing_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto *body = new QWidget;
  body->setObjectName(u"billingBody"_s);
  billing_layout = new QVBoxLayout(body);
  billing_layout->setContentsMargins(4, 0, 4, 0);
  billing_layout->setSpacing(3);

  auto *customer_row = new QHBoxLayout;
  customer_row->addWidget(bold_label(u"Customer"_s, body, 30));
  customer = new PopupLov(u"Customer"_s, u"customers"_s, lov, Json::object(), true, body);
  customer->setMinimumHeight(30);
  customer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  customer_row->addWidget(customer, 1);
  billing_layout->addLayout(customer_row);

  summary_heading = bold_label(u"Sale Summary"_s, body, 20);
  billing_layout->addWidget(summary_heading);

  auto *summary = new QGridLayout;
  summary->setHorizontalSpacing(12);
  summary->setVerticalSpacing(2);
  summary->setColumnStretch(0, 1);
  summary->setColumnStretch(1, 2);
  // The first text is the key for finding the label in `summary_labels`, the second is what the
  // cashier reads: the figure stored under "Gross" is shown as "Subtotal". Changing a key means
  // changing its lookups too, such as those in set_focus_mode.
  const std::pair<QString, QString> rows[] = {{u"Gross"_s, u"Subtotal"_s},
                                              {u"Discount"_s, u"Discount"_s},
                                              {u"Tax"_s, u"Tax"_s},
                                              {u"Rounding"_s, u"Rounding"_s},
                                              {u"Net Payable"_s, u"NET PAYABLE"_s}};
  int r = 0;
  for (const auto &[key, shown] : rows) {
    const bool major = key == u"Net Payable"_s;
    QLabel *name = checkout_label(shown, body, major ? u"posMajorTotalLabel"_s : u"posSummaryLabel"_s);
    QLabel *value = checkout_label(u"0.00"_s, body, major ? u"posNetPayable"_s : u"posSummaryValue"_s);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // set_focus_mode restores these same heights, 38 and 21, when it is switched off; the two
    // places must agree.
    name->setMinimumHeight(major ? 38 : 21);
    value->setMinimumHeight(major ? 38 : 21);
    summary->addWidget(name, r, 0);
    summary->addWidget(value, r, 1);
    // Caption and figure go under the same key in two maps, so that set_focus_mode can size them
    // as a pair.
    summary_labels.insert(key, value);
    summary_name_labels.insert(key, name);
    ++r;
  }
  billing_layout->addLayout(summary);
  // These two figures are in no layout and stay hidden, but can be written and read by key like
  // the others. They have no entry in `summary_name_labels`, so a lookup there gives null.
  for (const QString &key : {u"Received"_s, u"Credit"_s}) {
    QLabel *hidden = checkout_label(u"0.00"_s, body);
    hidden->hide();
    summary_labels.insert(key, hidden);
  }

  auto *pay = new QGridLayout;
  pay->setHorizontalSpacing(10);
  pay->setVerticalSpacing(2);
  pay->setColumnStretch(1, 1);
  payment_method = new QComboBox(body);
  // Puts one method in the list from the start, as load_payment_methods runs only after the
  // constructor has returned. The code travels as the item's data, apart from the text shown.
  payment_method->addItem(u"Cash"_s, u"CASH"_s);
  payment_method->setMinimumHeight(36);
  payment_method->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  tendered = money_field(body);
  credit_amount = money_field(body);
  pay->addWidget(bold_label(u"Payment Method"_s, body, 0), 0, 0);
  pay->addWidget(payment_method, 0, 1);
  pay->addWidget(checkout_label(u"Amount Received"_s, body), 1, 0);
  pay->addWidget(tendered, 1, 1);
  pay->addWidget(checkout_label(u"Credit Amount"_s, body), 2, 0);
  pay->addWidget(credit_amount, 2, 1);
  billing_layout->addLayout(pay);

  auto *change_row = new QHBoxLayout;
  QLabel *change_name = checkout_label(u"CHANGE"_s, body, u"posMajorTotalLabel"_s);
  QLabel *change_value = checkout_label(u"0.00"_s, body, u"posChange"_s);
  change_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  change_name->setMinimumHeight(38);
  change_value->setMinimumHeight(38);
  change_row->addWidget(change_name);
  change_row->addWidget(change_value, 1);
  // Kept in the same maps as the summary rows, so focus mode resizes the change line along with
  // Net Payable.
  summary_labels.insert(u"Change"_s, change_value);
  summary_name_labels.insert(u"Change"_s, change_name);
  billing_layout->addLayout(change_row);

  split_payments = new QTableWidget(0, 3, body);
  split_payments->setHorizontalHeaderLabels({u"Additional Method"_s, u"Amount"_s, u"Reference"_s});
  configure_data_table(split_payments);
  for (int c = 0; c < 3; ++c)
    split_payments->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
  split_payments->verticalHeader()->hide();
  split_payments->verticalHeader()->setDefaultSectionSize(40);
  split_payments->setSelectionBehavior(QAbstractItemView::SelectRows);
  split_payments->setSelectionMode(QAbstractItemView::SingleSelection);
  split_payments->setMinimumHeight(110);
  // The table and its Remove button both start hidden, as there is no additional payment to show
  // yet.
  split_payments->hide();
  billing_layout->addWidget(split_payments);

  auto *split_row = new QHBoxLayout;
  add_payment_button = sales::button(u"Add Payment Method"_s, u"add"_s, {}, false, body);
  add_payment_button->setMinimumHeight(30);
  remove_payment_button = sales::button(u"Remove"_s, u"remove"_s, {}, false, body);
  remove_payment_button->setMinimumHeight(30);
  remove_payment_button->hide();
  split_row->addWidget(add_payment_button);
  split_row->addWidget(remove_payment_button);
  split_row->addStretch(1);
  billing_layout->addLayout(split_row);

  auto *receipt_row = new QHBoxLayout;
  receipt_row->addWidget(bold_label(u"Receipt"_s, body, 22));
  receipt_print = new QRadioButton(u"Print"_s, body);
  receipt_view = new QRadioButton(u"View"_s, body);
  receipt_none = new QRadioButton(u"No Receipt"_s, body);
  auto *receipt_group = new QButtonGroup(this);
  receipt_group->setExclusive(true);
  int id = 0;
  for (QRadioButton *radio : {receipt_print, receipt_view, receipt_none}) {
    radio->setMinimumHeight(26);
    // The ids follow the order of the list: 0 prints, 1 views and 2 gives no receipt.
    receipt_group->addButton(radio, id++);
    receipt_row->addWidget(radio);
  }
  // An exclusive group may start with nothing checked. Once one is checked, a click can only move
  // the choice, so a receipt choice is made from here on.
  receipt_print->setChecked(true);
  receipt_row->addStretch(1);
  billing_layout->addLayout(receipt_row);
  billing_layout->addStretch(1);

  // Set only after the body has its layout and contents, as QScrollArea requires for the content
  // to show; the scroll area also takes ownership of the body.
  billing_scroll->setWidget(body);
  layout->addWidget(billing_scroll, 1);

  // These buttons and the one below belong to the panel's own layout, outside the scroll area, so
  // they stay in view however far the billing fields are scrolled.
  auto *actions = new QHBoxLayout;
  hold_button = sales::button(u"Hold Sale (F4)"_s, u"hold"_s, {}, false, billing_panel);
  cancel_button = sales::button(u"Cancel Sale"_s, u"clear"_s, {}, false, billing_panel);
  for (QPushButton *b : {hold_button, cancel_button}) {
    b->setMinimumHeight(36);
    actions->addWidget(b, 1);
  }
  layout->addLayout(actions);
  checkout_button = sales::button(u"Complete Sale (F10)"_s, u"checkout"_s, {}, true, billing_panel);
  checkout_button->setMinimumHeight(48);
  layout->addWidget(checkout_button);
  return billing_panel;
}

void PosCheckout::build_actions_drawer() {
  actions_drawer = new QFrame(workspace_panel);
  actions_drawer->setObjectName(u"posActionsDrawer"_s);
  auto *actions_layout = new QVBoxLayout(actions_drawer);
  actions_layout->setContentsMargins(5, 7, 5, 7);
  actions_layout->setSpacing(6);
  actions_toggle = new QPushButton(u"☰"_s, actions_drawer);
  actions_toggle->setObjectName(u"posActionsToggle"_s);
  actions_toggle->setToolTip(u"Open POS Actions"_s);
  actions_layout->addWidget(actions_toggle);
  actions_title = checkout_label(u"POS Actions"_s, actions_drawer, u"posActionsTitle"_s);
  actions_layout->addWidget(actions_title);

  const QStringList codes = service ? service->client.permissions() : QStringList();
  const auto allowed = [&codes](std::initializer_list<QString> any) {
    if (codes.isEmpty()) return true;
    for (const QString &code : any)
      if (codes.contains(code)) return true;
    return false;
  };
  const auto drawer_button = [&](const QString &label, std::initializer_list<QString> any) {
    auto *b = new QPushButton(label, actions_drawer);
    b->setObjectName(u"posDrawerAction"_s);
    b->setToolTip(label);
    // The verdict is worked out once, when the drawer is built, and kept on the button;
    // toggle_pos_actions_drawer reads it each time it shows the entries.
    b->setProperty("allowed", allowed(any));
    actions_layout->addWidget(b);
    return b;
  };
  for (const DrawerEntry &entry : kDrawerEntries) {
    // The slot captures this copy of the title, which is also the key under which the button is
    // stored.
    const QString title = QString::fromUtf16(entry.title);
    QPushButton *b = drawer_button(QString::fromUtf16(entry.label), {QString::fromUtf16(entry.permission)});
    connect(b, &QPushButton::clicked, this, guarded([this, title] { _request_pos_action(title); }));
    action_buttons.insert(title, b);
  }
  // Holding either of the two codes is enough. The button is kept outside `action_buttons`, so
  // code that shows or hides the entries must handle it on its own after the loop.
  counter_action_button =
      drawer_button(u"Open / Close Counter"_s, {u"POS.SESSION.OPEN"_s, u"POS.SESSION.CLOSE"_s});
  actions_layout->addStretch(1);
}

void PosCheckout::wire() {
  // Return adds the product at once and does not wait for the search delay.
  connect(product_search, &QLineEdit::returnPressed, this, guarded([this] { add_scanned_product(); }));
  // start() on a running timer begins the delay anew: four letters typed 100 ms apart give a
  // single search, 300 ms after the last one. A change of category skips the delay.
  connect(product_search, &QLineEdit::textChanged, this, guarded([this] { _search_debounce->start(); }));
  connect(categories, &QComboBox::currentIndexChanged, this, guarded([this] { _search_changed(); }));
  connect(product_refresh, &QPushButton::clicked, this, guarded([this] { load_products(); }));
  connect(product_previous, &QPushButton::clicked, this, guarded([this] { previous_product_page(); }));
  connect(product_next, &QPushButton::clicked, this, guarded([this] { next_product_page(); }));
  connect(product_grid, &QTableWidget::activated, this, guarded([this] { add_selected_product(); }));
  connect(product_grid, &QTableWidget::itemSelectionChanged, this,
          guarded([this] { _product_selection_changed(); }));
  connect(cart, &QTableWidget::currentCellChanged, this, guarded([this] { _update_tracking_actions(); }));
  // valueChanged also fires when code sets a different value, so filling or resetting a field
  // refreshes the figures as well; setting the value it already has does not.
  connect(tendered, &QDoubleSpinBox::valueChanged, this, guarded([this] { _refresh_inline_payment(); }));
  connect(credit_amount, &QDoubleSpinBox::valueChanged, this, guarded([this] { _refresh_inline_payment(); }));
  connect(add_payment_button, &QPushButton::clicked, this, guarded([this] { add_payment_row(); }));
  connect(remove_payment_button, &QPushButton::clicked, this, guarded([this] { remove_payment_row(); }));
  connect(hold_button, &QPushButton::clicked, this, guarded([this] { hold_sale(); }));
  connect(cancel_button, &QPushButton::clicked, this, guarded([this] { cancel_sale(); }));
  connect(checkout_button, &QPushButton::clicked, this, guarded([this] { checkout(); }));
  connect(actions_toggle, &QPushButton::clicked, this, guarded([this] { toggle_pos_actions_drawer(); }));
}

// Esc in an open drop-down list closes the list while Qt offers the key to the shortcuts, which then
// find no list open any more: this remembers, for the rest of that key press, that the key closed one.
class PopupEscapeWatch : public QObject {
 public:
  // Installed on the application, because the key goes to the drop-down list and not to the page.
  // Qt drops the filter when this object is destroyed along with its parent.
  explicit PopupEscapeWatch(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }
  // Reading clears the flag, so one closed list holds back one cancel and no more.
  bool closed_a_popup() { return std::exchange(closed_popup_, false); }

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    // ShortcutOverride is sent before the shortcuts are tried, while the list is still the active
    // popup. The event may pass through several objects for one key press; the flag test keeps
    // that from starting a timer for each.
    if (event->type() == QEvent::ShortcutOverride && !closed_popup_ &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && QApplication::activePopupWidget()) {
      closed_popup_ = true;
      // Runs when the event loop next turns, after this key press has been dealt with. Without it
      // a flag nobody asked for would swallow a later Esc meant to cancel the sale.
      QTimer::singleShot(0, this, [this] { closed_popup_ = false; });
    }
    // Lets the event through: the watch only observes, and the list still closes by itself.
    return false;
  }

 private:
  bool closed_popup_ = false;
};

void PosCheckout::install_shortcuts() {
  // Must exist before the Esc action below can run, as that action asks it without testing the
  // pointer.
  _popup_escape = new PopupEscapeWatch(this);
  const std::pair<int, std::function<void()>> bindings[] = {
      {Qt::Key_F2, [this] { focus_product_search(); }},
      {Qt::Key_F3, [this] { open_customer_lookup(); }},
      {Qt::Key_F4, [this] { hold_sale(); }},
      {Qt::Key_F5, [this] { resume_sale(); }},
      {Qt::Key_F6, [this] { payment(); }},
      {Qt::Key_F7, [this] { edit_discount(); }},
      {Qt::Key_F8, [this] { edit_quantity(); }},
      {Qt::Key_F9, [this] { edit_price(); }},
      {Qt::Key_F10, [this] { checkout(); }},
      {Qt::Key_F11, [this] { reprint(); }},
      {Qt::Key_F12, [this] { start_new_sale(); }},
      {Qt::Key_Escape,
       [this] {
         // Esc closes an open drop-down list first; only with none open does it cancel the sale.
         if (QWidget *popup = QApplication::activePopupWidget()) {
           popup->close();
           return;
         }
         // Reached when the list closed itself first. With a list open, the first Esc sets the
         // flag, the list closes, and this returns with the sale kept; a second Esc finds neither
         // a popup nor the flag and goes on to cancel_sale.
         if (_popup_escape->closed_a_popup()) return;
         cancel_sale();
       }},
  };
  for (const auto &[key, action] : bindings) {
    auto *shortcut = new QShortcut(QKeySequence(key), this);
    // The keys work wherever the focus is in the page's window, in the search field or a spin box
    // too.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, guarded(action));
    shortcuts.append(shortcut);
  }
}

void PosCheckout::_request_pos_action(const QString &title) {
  // Until a callback is set, the drawer's entries do nothing when pressed.
  if (pos_action_callback) pos_action_callback(title);
}

void PosCheckout::toggle_pos_actions_drawer(std::optional<bool> expanded) {
  // Without an argument the state is flipped; with one it is set. Passing the state it already has
  // is useful: resizeEvent passes true to have the choice between docked and floating made again.
  actions_drawer_expanded = expanded.value_or(!actions_drawer_expanded);
  const bool want_float = actions_drawer_expanded && width() < kFloatBelowWidth;
  if (want_float && !_actions_overlay_mode) {
    // A floating drawer must leave the row, or the layout would go on setting its geometry over
    // the one from _position_actions_overlay.
    workspace_row->removeWidget(actions_drawer);
    actions_drawer->setParent(workspace_panel);
    _actions_overlay_mode = true;
  } else if (!want_float && _actions_overlay_mode) {
    // Back in the row it is shown again only in focus mode, at the end of this method; outside
    // focus mode it stays hidden.
    actions_drawer->hide();
    workspace_row->addWidget(actions_drawer);
    _actions_overlay_mode = false;
  }
  actions_drawer->setFixedWidth(actions_drawer_expanded ? kDrawerExpanded : kDrawerCollapsed);
  actions_toggle->setText(actions_drawer_expanded ? u"Close ×"_s : u"☰"_s);
  actions_toggle->setToolTip(actions_drawer_expanded ? u"Collapse POS Actions"_s : u"Open POS Actions"_s);
  actions_title->setVisible(actions_drawer_expanded);
  for (QPushButton *entry : std::as_const(action_buttons))
    entry->setVisible(actions_drawer_expanded && entry->property("allowed").toBool());
  counter_action_button->setVisible(actions_drawer_expanded &&
                                    counter_action_button->property("allowed").toBool());

  // Comes after the expanded and floating states are settled, since the widths depend on both.
  _apply_panel_widths();

  if (_actions_overlay_mode) {
    _position_actions_overlay();
    actions_drawer->raise();
    actions_drawer->show();
    // Placed a second time once the event loop has run: the minimum widths just set may still move
    // the billing panel, whose left edge the drawer is aligned to.
    QTimer::singleShot(0, this, guarded([this] { _position_actions_overlay(); }));
  } else if (_focus_mode) {
    actions_drawer->show();
  }
}

void PosCheckout::_apply_panel_widths() {
  // The docked drawer takes room from the panels; so does a window too narrow for their full widths.
  const int full = kProductWidth + kCartWidth + kBillingWidth + 2 * workspace_splitter->handleWidth() +
                   root_layout->contentsMargins().left() + root_layout->contentsMargins().right() +
                   workspace_row->spacing() + kDrawerCollapsed;
  // With the values set in the constructor the full width is 350 + 320 + 340, plus 14 for two
  // handles, 20 for margins, 6 for spacing and 46 for the collapsed drawer: 1096. A page of 1095
  // pixels is narrowed. A floating drawer does not count, as it covers the panels instead of
  // taking their room.
  const bool narrowed = (actions_drawer_expanded && !_actions_overlay_mode) || width() < full;
  product_panel->setMinimumWidth(narrowed ? 285 : kProductWidth);
  cart_panel->setMinimumWidth(narrowed ? 270 : kCartWidth);
  // The billing figures are never cut: the panel is at least as wide as its content asks, the body
  // of its scroll area with room for the scroll bar included.
  const QMargins margins = billing_panel->layout()->contentsMargins();
  // Added up by hand because a scroll area does not pass its content's minimum width on to the
  // layout around it. The vertical bar's width is included even while the bar is hidden, so its
  // appearance cannot cut the figures.
  const int body = billing_layout->minimumSize().width() + margins.left() + margins.right() +
                   billing_panel->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, billing_panel);
  // The panel's own layout covers the title and the buttons outside the scroll area; the wider of
  // the two needs decides.
  const int content = std::max(billing_panel->layout()->minimumSize().width(), body);
  // Content needing 330 pixels gives 330 when narrowed, where 310 would be too little, and 340
  // otherwise.
  billing_panel->setMinimumWidth(std::max(narrowed ? 310 : kBillingWidth, content));
}

void PosCheckout::_position_actions_overlay() {
  if (!_actions_overlay_mode) return;
  // In the coordinates of `workspace_panel`, which is also the drawer's parent, so it can be used
  // for the drawer unchanged.
  const QRect splitter = workspace_scroll->geometry();
  const int billing_left = billing_panel->mapTo(workspace_panel, QPoint(0, 0)).x();
  const int right = billing_left - 6;
  // The drawer ends 6 pixels left of the billing panel to keep the figures in view: with billing
  // at 700 and a width of 184 it spans 510 to 694. With billing at 150 the result would be -40, so
  // it is held at 6 and reaches over the billing panel.
  const int left = std::max(6, right - actions_drawer->width());
  actions_drawer->setGeometry(left, splitter.top(), actions_drawer->width(),
                              std::max(180, splitter.height()));
}

void PosCheckout::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _apply_panel_widths();
  // True when the width has crossed the floating limit since the drawer was last placed. A
  // collapsed drawer needs no change, as it does not float.
  if (actions_drawer_expanded && (width() < kFloatBelowWidth) != _actions_overlay_mode) {
    // Put off until this resize is over, because the toggle moves the drawer in or out of the row
    // and changes minimum widths. It also positions the drawer, hence the return.
    QTimer::singleShot(0, this, guarded([this] { toggle_pos_actions_drawer(true); }));
    return;
  }
  // Waits until the layouts have placed the panels at their new size; the billing panel's position
  // is read from there.
  if (_actions_overlay_mode) QTimer::singleShot(0, this, guarded([this] { _position_actions_overlay(); }));
}

void PosCheckout::set_focus_mode(bool on) {
  // Set before anything else: toggle_pos_actions_drawer and _update_focus_context_strip, called
  // below, read it.
  _focus_mode = on;
  // Here and below, the values for `on` == false repeat those from the constructor and the build
  // functions. Change them together, or leaving focus mode gives a different layout from the one
  // the page opened with.
  root_layout->setSpacing(on ? 3 : 8);
  context_layout->setContentsMargins(on ? QMargins(8, 3, 8, 3) : QMargins(10, 6, 10, 6));
  workspace_layout->setSpacing(on ? 4 : 7);
  summary_heading->setVisible(!on);
  for (auto it = summary_labels.cbegin(); it != summary_labels.cend(); ++it) {
    const bool major = it.key() == u"Net Payable"_s || it.key() == u"Change"_s;
    const int height = major ? (on ? 32 : 38) : (on ? 18 : 21);
    it.value()->setMinimumHeight(height);
    // Null for Received and Credit, which have no caption.
    if (QLabel *name = summary_name_labels.value(it.key())) name->setMinimumHeight(height);
  }
  for (QWidget *field : std::initializer_list<QWidget *>{payment_method, tendered, credit_amount})
    field->setMinimumHeight(on ? 31 : 36);
  add_payment_button->setMinimumHeight(on ? 27 : 30);
  for (QRadioButton *radio : {receipt_print, receipt_view, receipt_none})
    radio->setMinimumHeight(on ? 22 : 26);
  billing_layout->setSpacing(on ? 1 : 3);
  if (on) {
    actions_drawer->show();
  } else {
    // Collapsed first, so the drawer is back in the row and narrow for the next time focus mode
    // shows it. As `_focus_mode` is already false, the toggle does not show it again.
    if (actions_drawer_expanded) toggle_pos_actions_drawer(false);
    actions_drawer->hide();
  }
  if (on) QTimer::singleShot(0, this, guarded([this] { refresh_counter_status(false); }));
  _update_focus_context_strip();
}

void PosCheckout::_update_focus_context_strip() {
  // The strip gives up its room only when both a terminal and a session are chosen; while either
  // is missing its picker must stay within reach, even in focus mode.
  const bool both = _selection(terminal).has_value() && _selection(session).has_value();
  context_strip->setVisible(!(_focus_mode && both));
}

std::optional<QString> PosCheckout::_selection(const LovLineEdit *picker) {
  if (!picker) return std::nullopt;
  // No picker, no key and an empty key all come out as nullopt, so callers need only test
  // has_value().
  if (picker->selected_key() && !picker->selected_key()->isEmpty()) return picker->selected_key();
  return std::nullopt;
}

void PosCheckout::focus_product_search() {
  product_search->setFocus(Qt::ShortcutFocusReason);
  // With the old text selected, the next scan or typed search replaces it instead of being added
  // to it.
  product_search->selectAll();
}

void PosCheckout::open_customer_lookup() { customer->open_dialog(); }

void PosCheckout::inform(const QString &title, const QString &text) { information(this, title, text); }

void PosCheckout::warn(const QString &title, const QString &text) { warning(this, title, text); }

// Blocks until answered, but exec() runs its own event loop: timers and other queued work go on
// meanwhile, so a caller should not rely on state it read before asking.
bool PosCheckout::ask(const QString &title, const QString &text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, this);
  // The text may carry names from the data; as plain text they cannot be read as markup.
  box.setTextFormat(Qt::PlainText);
  // Enter pressed out of habit answers No, and closing the box any other way than with Yes also
  // counts as a refusal.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}
