/*
 * Runs server-defined reports and shows, pages, sorts, exports, previews and prints them. The
 * catalogue is fetched once the event loop runs and fills the module and report boxes; the
 * definition chosen there decides which filters are shown and which outputs are enabled. Apply,
 * Refresh, paging and heading clicks end in _run, which sends the filter values, records the run
 * in last_run_ and hands the answer to _show_result. That method stores the answer in data_ and
 * columns_, and the outputs work from these together with last_run_, so they need a successful run
 * first. Failures while loading go to the status line, those of an output to a warning box.
 */
#include "ui/pages/reports/reports_page.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>
#include <tuple>

#include "api/api_client.h"
#include "config/app_settings.h"
#include "core/guarded.h"
#include "core/text_repair.h"
#include "core/validation_error.h"
#include "platform/folders.h"
#include "services/lov_service.h"
#include "services/receipt_print_service.h"
#include "ui/dialogs/pdf_preview_dialog.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/table_helpers.h"

using namespace Qt::StringLiterals;

// In simple mode load_catalogue keeps just the reports whose code is in this list; a module left
// with none of them is not offered at all.
const QStringList SIMPLE_REPORTS = {u"product-sales"_s,
                                    u"stock-balance"_s,
                                    u"daily-sales-summary"_s,
                                    u"sales-invoice-register"_s,
                                    u"cashier-session-register"_s,
                                    u"product-purchase-summary"_s,
                                    u"customer-outstanding-summary"_s};

namespace {

// The ReportQuery keys in their order.
const QStringList QUERY_KEYS = {
    u"date_from"_s,      u"date_to"_s,     u"as_of"_s,        u"company_ref"_s,       u"branch_ref"_s,
    u"status"_s,         u"search"_s,      u"page"_s,         u"page_size"_s,         u"sort_by"_s,
    u"sort_direction"_s, u"product_ref"_s, u"category_ref"_s, u"brand_ref"_s,         u"customer_ref"_s,
    u"supplier_ref"_s,   u"user_ref"_s,    u"terminal_ref"_s, u"payment_method_ref"_s};
// Sent whatever the report accepts.
const QStringList ALWAYS_SENT = {u"date_from"_s, u"date_to"_s, u"as_of"_s,         u"page"_s,
                                 u"page_size"_s, u"sort_by"_s, u"sort_direction"_s};

// One filter picker: the query key, its label, and the list name given to PopupLov. The keys must
// end in "_ref", because _display_filter_context cuts the last four characters to name the summary
// entry: "product_ref" becomes "product".
struct Dimension {
  const char *key;
  const char *caption;
  const char *lov;
};
const Dimension DIMENSIONS[] = {
    {"product_ref", "Product", "products"},    {"category_ref", "Category", "categories"},
    {"brand_ref", "Brand", "brands"},          {"customer_ref", "Customer", "customers"},
    {"supplier_ref", "Supplier", "suppliers"}, {"user_ref", "User / Cashier", "users"},
    {"terminal_ref", "Terminal", "terminals"}, {"payment_method_ref", "Payment Method", "payment_methods"}};

// The empty first entry means no status filter: _query_for sends null for it, and clear() returns
// to it by index 0, so it has to stay first.
const QStringList STATUSES = {QString(),   u"ACTIVE"_s, u"DRAFT"_s,     u"SUBMITTED"_s, u"APPROVED"_s,
                              u"POSTED"_s, u"PAID"_s,   u"CANCELLED"_s, u"REVERSED"_s};

// Words that mark a total as money. _totals_text formats a matching key with the report's currency
// and leaves the others as plain values.
const QStringList MONEY_WORDS = {u"amount"_s,     u"sales"_s, u"discount"_s, u"tax"_s,
                                 u"net"_s,        u"cash"_s,  u"credit"_s,   u"returns"_s,
                                 u"collection"_s, u"cost"_s,  u"balance"_s};

// Missing keys, values that are not strings and documents that are not objects all give an empty
// string, so callers need one isEmpty() test and no type checks of their own.
QString report_text_of(const Json &doc, const char *key) {
  if (!doc.is_object() || !doc.contains(key)) return {};
  const Json &v = doc.at(key);
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// The member `key` of `doc` when it is a list (`type` array) or a record (`type` object), else an empty
// one: read in place, as a report page can hold many rows.
const Json &report_member(const Json &doc, const char *key, Json::value_t type) {
  // Static because the function returns a reference: a local empty value would be gone when the
  // caller reads it. In the other case the reference points into doc, so doc must outlive its use
  // and must not be changed meanwhile.
  static const Json empty_list = Json::array();
  static const Json empty_record = Json::object();
  if (doc.is_object() && doc.contains(key) && doc.at(key).type() == type) return doc.at(key);
  return type == Json::value_t::array ? empty_list : empty_record;
}

// The rows of a report page, moved out of its answer.
Json report_rows(Json &&answer) {
  // Moving spares a copy of up to a full page of rows. The answer has lost its items afterwards,
  // so anything else needed from it has to be read first, as _each_matching_page does with totals
  // and page count.
  return answer.is_object() && answer.contains("items") && answer["items"].is_array()
             ? std::move(answer["items"])
             : Json::array();
}

// Takes whole numbers only: a count sent as 3.0 or as the text "3" gives the fallback.
long long report_whole(const Json &doc, const char *key, long long fallback) {
  return doc.is_object() && doc.contains(key) && doc.at(key).is_number_integer()
             ? doc.at(key).get<long long>()
             : fallback;
}

// Module and code are passed through api_path_segment one by one, so that the slash between them
// stays a separator of the path.
QString report_path(const QString &module, const QString &code) {
  return u"report-center/"_s + api_path_segment(module) + u'/' + api_path_segment(code);
}

QString report_error_text(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The texts of the list `key` of `doc`; nothing when `doc` has no such list. A report definition
// without "filters" takes every filter.
std::optional<QStringList> report_text_list(const Json &doc, const char *key) {
  // The absent list and the empty list differ for the caller: nullopt lets _query_for send every
  // filter, while an empty list lets through none but the keys in ALWAYS_SENT.
  if (!doc.is_object() || !doc.contains(key) || !doc.at(key).is_array()) return std::nullopt;
  QStringList texts;
  for (const Json &k : doc.at(key))
    if (k.is_string()) texts << QString::fromStdString(k.get<std::string>());
  // Entries that are not strings were skipped, so the result can be shorter than the list in the
  // document.
  return texts;
}

// What a date filter starts at and returns to on Clear.
QDate initial_date(const QString &key, const QDate &today) {
  // addMonths keeps to the end of a shorter month: from 31 March, one month back is the last day
  // of February. The other dates start at today.
  return key == u"date_from"_s ? today.addMonths(-1) : today;
}

}  // namespace

// Without a client the page still builds: lov_ stays null, and load_catalogue reports the missing
// client in the status line.
ReportsPage::ReportsPage(ApiClient *client, bool simple_mode, QWidget *parent)
    : QWidget(parent),
      client_(client),
      simple_mode_(simple_mode),
      lov_(client ? std::make_unique<LovService>(*client) : nullptr) {
  // Gives data_ the shape of an empty answer, so code that looks up rows or totals before the
  // first run finds empty ones.
  data_ = Json{{"items", Json::array()}, {"totals", Json::object()}};
  _build();
  _reflow_compact_layout(true);
  // A zero timer waits for the event loop, so the constructor returns before the request is made.
  // With this as context object, the call is dropped if the page is destroyed first.
  QTimer::singleShot(0, this, guarded([this] { load_catalogue(); }));
}

ReportsPage::~ReportsPage() = default;

// Only names the folder; _with_pdf creates it when a PDF is about to be written there.
QString ReportsPage::working_folder() {
  return QDir(platform::home_local_app_data_dir()).filePath(u"Tarvello POS"_s);
}

// Creates the widgets from top to bottom and connects the boxes, pickers and table at the end, so
// that filling them here does not run handlers that rely on widgets not yet built.
void ReportsPage::_build() {
  auto *root = new QVBoxLayout(this);
  root->setContentsMargins(18, 12, 18, 12);
  root->setSpacing(8);

  // 1. Title, purpose and context.
  title_ = plain_label(u"Reports and Analytics"_s, this);
  title_->setObjectName(u"reportsTitle"_s);
  // Sized through the style sheet: the application sheet wins over a font set on the label.
  title_->setStyleSheet(u"font-size: 16pt; font-weight: 700;"_s);
  purpose_ = plain_label(u"Choose a report to answer a specific business question."_s, this);
  purpose_->setObjectName(u"secondary"_s);
  // A missing client or a blank full name falls back to a neutral text. The same name goes into
  // the branding given to the exports below.
  const Json user = client_ ? client_->current_user() : Json::object();
  QString user_name = report_text_of(user, "full_name").trimmed();
  if (user_name.isEmpty()) user_name = u"Signed-in user"_s;
  context_ = plain_label(
      u"Live server-backed reporting | User: %1 | Application v%2"_s.arg(user_name, AppSettings::VERSION),
      this);
  context_->setObjectName(u"secondary"_s);
  root->addWidget(title_);
  root->addWidget(purpose_);
  root->addWidget(context_);

  // 2. Module and report.
  auto *selector = new QHBoxLayout;
  selector->addWidget(plain_label(u"Module"_s, this));
  modules_ = new QComboBox(this);
  modules_->setMinimumWidth(180);
  selector->addWidget(modules_, 1);
  selector->addWidget(plain_label(u"Report"_s, this));
  reports_ = new QComboBox(this);
  reports_->setMinimumWidth(280);
  selector->addWidget(reports_, 2);
  toggle_ = new QPushButton(IconManager::get(u"filter"_s), u"Hide Filters"_s, this);
  // Checked means hidden: the toggled signal passes its state straight to _toggle_filters.
  toggle_->setCheckable(true);
  toggle_->setToolTip(u"Collapse filters to give the report table more space."_s);
  selector->addWidget(toggle_);
  root->addLayout(selector);

  // 3. What every output of this signed-in run carries.
  const Json branding = client_ ? client_->tenant_branding() : Json::object();
  // Has to run before any file is written, since the later export calls pass no branding of their
  // own. Branding that is not an object is replaced by an empty one.
  ReportExportService::configure_branding(branding.is_object() ? branding : Json::object(),
                                          BrandLogo::active_logo_path(), user_name);

  // 4. Filters, actions, grid, footer, totals.
  filter_panel_ = new QFrame(this);
  filter_panel_->setObjectName(u"reportFilters"_s);
  filter_grid_ = new QGridLayout(filter_panel_);
  filter_grid_->setContentsMargins(0, 0, 0, 0);
  filter_grid_->setHorizontalSpacing(8);
  filter_grid_->setVerticalSpacing(6);
  // The order of these calls is the order in which _reflow_compact_layout places the filters in
  // the grid.
  const auto add_pair = [&](const QString &key, const QString &caption, QWidget *control) {
    filters_.push_back(FilterPair{key, plain_label(caption, filter_panel_), control});
  };
  const QDate today = QDate::currentDate();
  for (const auto &[key, caption] :
       {std::pair{u"date_from"_s, u"Date From"_s}, std::pair{u"date_to"_s, u"Date To"_s},
        std::pair{u"as_of"_s, u"As Of"_s}}) {
    // Uses the same rule as clear(), so a cleared page has the dates a freshly opened one would
    // have.
    auto *edit = new QDateEdit(initial_date(key, today), filter_panel_);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(u"yyyy-MM-dd"_s);
    dates_.insert(key, edit);
    add_pair(key, caption, edit);
  }
  // Registers the picker twice: in dimensions_, where the query, the summary and clear() look it
  // up by key, and in filters_ for the layout. The key must also be in QUERY_KEYS, or its
  // selection would never be sent.
  const auto add_picker = [&](const QString &key, const QString &caption, const QString &lov_name) {
    auto *picker = new PopupLov(caption, lov_name, lov_.get(), Json::object(), true, filter_panel_);
    dimensions_.insert(key, picker);
    add_pair(key, caption, picker);
    return picker;
  };
  // Kept in a variable because its signals are connected further down; a change of company affects
  // the branch picker.
  PopupLov *company = add_picker(u"company_ref"_s, u"Company"_s, u"companies"_s);
  add_picker(u"branch_ref"_s, u"Branch"_s, u"branches"_s);
  status_box_ = new QComboBox(filter_panel_);
  status_box_->addItems(STATUSES);
  add_pair(u"status"_s, u"Status"_s, status_box_);
  search_ = new QLineEdit(filter_panel_);
  search_->setPlaceholderText(u"Business code, document number or name"_s);
  search_->setMaxLength(120);
  add_pair(u"search"_s, u"Search"_s, search_);
  page_size_ = new QSpinBox(filter_panel_);
  // The upper limit equals the page size _each_matching_page uses for exporting all rows.
  page_size_->setRange(10, 200);
  page_size_->setValue(50);
  add_pair(u"page_size"_s, u"Page Size"_s, page_size_);
  for (const Dimension &d : DIMENSIONS)
    add_picker(QString::fromUtf8(d.key), QString::fromUtf8(d.caption), QString::fromUtf8(d.lov));
  root->addWidget(filter_panel_);

  auto *actions = new QWidget(this);
  action_grid_ = new QGridLayout(actions);
  action_grid_->setContentsMargins(0, 0, 0, 0);
  action_grid_->setHorizontalSpacing(6);
  action_grid_->setVerticalSpacing(6);
  // Caption, icon, slot, and the report's permission it needs: none, export or print.
  enum Gate { Open, Export, Print };
  // The captions are also the keys of action_buttons_, and the gate puts a button into the list
  // that update_action_permissions switches on and off. Array order is display order.
  const std::tuple<QString, QString, void (ReportsPage::*)(), Gate> buttons[] = {
      {u"Apply Filters"_s, u"filter"_s, &ReportsPage::apply, Open},
      {u"Clear Filters"_s, u"clear"_s, &ReportsPage::clear, Open},
      {u"Refresh"_s, u"refresh"_s, &ReportsPage::load, Open},
      {u"CSV"_s, u"export"_s, &ReportsPage::export_csv, Export},
      {u"Excel"_s, u"export"_s, &ReportsPage::export_xlsx, Export},
      {u"PDF"_s, u"export"_s, &ReportsPage::export_pdf, Export},
      {u"Print Preview"_s, u"view"_s, &ReportsPage::preview, Print},
      {u"Print"_s, u"print"_s, &ReportsPage::print_report, Print},
      {u"Drill Down"_s, u"view"_s, &ReportsPage::drill_down, Open}};
  for (const auto &[text, icon, slot, gate] : buttons) {
    // The button gets the caption with its ampersands escaped, as Qt would otherwise read one as a
    // shortcut mark; the tooltip and the map key use the plain text.
    auto *b = new QPushButton(IconManager::get(icon), literal_ampersands(text), actions);
    b->setToolTip(text);
    b->setMinimumWidth(96);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button_order_ << b;
    action_buttons_.insert(text, b);
    if (gate == Export) export_buttons_ << b;
    if (gate == Print) print_buttons_ << b;
    // The lambda copies the member pointer with slot = slot, because the buttons array is local
    // and is gone by the time of a click.
    connect(b, &QPushButton::clicked, this, guarded([this, slot = slot] { (this->*slot)(); }));
  }
  // The rows of buttons and filters follow the width; they must not hold the page at a wider one.
  actions->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  filter_panel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  root->addWidget(actions);

  // 5. The grid: the server's order, sorted by the server on a heading click.
  table_ = new QTableWidget(this);
  table_->setObjectName(u"reportTable"_s);
  // With sorting on, QTableWidget may move a row as soon as a cell is set, and _show_result would
  // then write the remaining cells into the wrong row. It would also order only the page on
  // screen, not the whole report.
  table_->setSortingEnabled(false);
  table_->setAlternatingRowColors(true);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->setDefaultSectionSize(34);
  table_->verticalHeader()->setVisible(false);
  QFont grid_font = table_->font();
  // A font sized in pixels reports a point size of -1, so it is set to 10 points here as well.
  if (grid_font.pointSizeF() < 10) grid_font.setPointSize(10);
  table_->setFont(grid_font);
  QFont heading_font = grid_font;
  heading_font.setBold(true);
  table_->horizontalHeader()->setFont(heading_font);
  table_->horizontalHeader()->setMinimumHeight(34);
  table_->horizontalHeader()->setSectionsClickable(true);
  table_->horizontalHeader()->setSortIndicatorShown(true);
  // Section -1 shows no arrow; _show_result sets one when the server names the sort it used.
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table_->setMinimumHeight(180);
  root->addWidget(table_, 1);

  auto *footer = new QHBoxLayout;
  status_ = plain_label(u"Loading report catalogue..."_s, this);
  status_->setObjectName(u"reportStatus"_s);
  auto *previous_button = new QPushButton(u"Previous"_s, this);
  auto *next_button = new QPushButton(u"Next"_s, this);
  footer->addWidget(status_, 1);
  footer->addWidget(previous_button);
  footer->addWidget(next_button);
  root->addLayout(footer);
  totals_ = plain_label(u"Totals: "_s, this);
  totals_->setObjectName(u"reportTotals"_s);
  totals_->setWordWrap(true);
  root->addWidget(totals_);

  // 6. Connections.
  connect(modules_, &QComboBox::currentTextChanged, this,
          guarded([this](const QString &m) { populate_reports(m); }));
  // Choosing a report changes purpose, filters and buttons but fetches nothing; the grid keeps the
  // previous run until the report is applied.
  connect(reports_, &QComboBox::currentIndexChanged, this,
          guarded([this](int) { update_action_permissions(); }));
  // Selecting and clearing both lead to _company_changed, clearing with nullopt, so the branch
  // picker follows the company either way.
  connect(company, &LovLineEdit::selection_changed, this,
          guarded([this](const Json &item) { _company_changed(item); }));
  connect(company, &LovLineEdit::selection_cleared, this,
          guarded([this] { _company_changed(std::nullopt); }));
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          guarded([this](int c) { sort_changed(c); }));
  connect(table_, &QTableWidget::cellDoubleClicked, this, guarded([this](int, int) { drill_down(); }));
  connect(toggle_, &QPushButton::toggled, this, guarded([this](bool on) { _toggle_filters(on); }));
  connect(previous_button, &QPushButton::clicked, this, guarded([this] { previous(); }));
  connect(next_button, &QPushButton::clicked, this, guarded([this] { next(); }));
}

// Returns a copy, and an empty pair for a key that is not among the filters.
ReportsPage::FilterPair ReportsPage::_pair(const QString &key) const {
  for (const FilterPair &p : filters_)
    if (p.key == key) return p;
  return {};
}

// Not forced: while the window is dragged, the grids are rebuilt only when a width threshold is
// crossed.
void ReportsPage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _reflow_compact_layout(false);
}

// Lays out filters and buttons for the current width. At 1100 pixels there are 3 filter pairs and
// 5 buttons per row; from 1200 on the nine buttons fit one row. Force is needed when the report
// changes, since the set of filters then differs while both counts may be the same. Deleting the
// items taken from a grid frees only the layout entries; the widgets stay with their parents and
// are added again.
void ReportsPage::_reflow_compact_layout(bool force) {
  const int width = std::max(800, this->width());
  const int pairs = width >= 1500 ? 4 : width >= 980 ? 3 : 2;
  const int per_row = width >= 1200 ? 9 : 5;
  if (!force && pairs == last_pairs_per_row_ && per_row == last_buttons_per_row_) return;
  last_pairs_per_row_ = pairs;
  last_buttons_per_row_ = per_row;

  while (QLayoutItem *item = filter_grid_->takeAt(0)) delete item;
  // A QGridLayout does not lose columns when it is emptied. Going from 4 pairs to 2 would leave
  // columns 5 and 7 with their old stretch, taking width although nothing stands in them.
  for (int c = 0; c < filter_grid_->columnCount(); ++c) filter_grid_->setColumnStretch(c, 0);
  const std::optional<Json> report = current_report();
  const std::optional<QStringList> accepted = report ? report_text_list(*report, "filters") : std::nullopt;
  // Counts shown pairs only, so hidden filters leave no gaps in the grid.
  int i = 0;
  for (const FilterPair &p : filters_) {
    // "Page Size" is there whatever the report accepts.
    const bool shown =
        p.key == u"page_size"_s || catalogue_.isEmpty() || (accepted && accepted->contains(p.key));
    p.caption->setVisible(shown);
    p.control->setVisible(shown);
    if (!shown) continue;
    // Each pair takes two columns, label and control. With 3 pairs per row the fifth shown filter
    // has i = 4: row 1, label in column 2, control in column 3.
    const int row = i / pairs, col = 2 * (i % pairs);
    filter_grid_->addWidget(p.caption, row, col);
    filter_grid_->addWidget(p.control, row, col + 1);
    filter_grid_->setColumnStretch(col + 1, 1);
    ++i;
  }

  while (QLayoutItem *item = action_grid_->takeAt(0)) delete item;
  // Fills row by row: with 5 per row, button 7 goes to row 1, column 2.
  for (int b = 0; b < button_order_.size(); ++b)
    action_grid_->addWidget(button_order_[b], b / per_row, b % per_row);
}

// Hiding the panel changes the view only. The controls keep their values, and _query_for goes on
// reading them.
void ReportsPage::_toggle_filters(bool hidden) {
  filter_panel_->setVisible(!hidden);
  toggle_->setText(hidden ? u"Show Filters"_s : u"Hide Filters"_s);
  toggle_->setToolTip(hidden ? u"Show report filters."_s
                             : u"Collapse filters to give the report table more space."_s);
}

// Narrows the branch picker to the chosen company through company_code in its context, and removes
// that key when no company is chosen. An item without a code writes an empty string.
void ReportsPage::_company_changed(const std::optional<Json> &item) {
  PopupLov *branch = dimensions_.value(u"branch_ref"_s);
  if (item)
    branch->context()["company_code"] =
        item->is_object() && item->contains("code") ? item->at("code") : Json("");
  else if (branch->context().is_object())
    branch->context().erase("company_code");
  // Cleared on every change, as the branch chosen before may belong to another company.
  branch->clear();
}

// ---- catalogue and selection ---------------------------------------------------------------------

void ReportsPage::load_catalogue() {
  // A selection asked for before the catalogue is made once it has come, or dropped.
  const auto pending = std::exchange(pending_selection_, std::nullopt);
  // On a failed request, or when nothing is authorized, the method returns early with catalogue_
  // unchanged; the pending selection has been taken out by then and is not tried again.
  Json answer;
  try {
    // Thrown inside the try, so a missing client is reported by the same handler as a failed
    // request.
    if (!client_) throw ValidationError(u"API client is not available."_s);
    answer = client_->get(u"report-center/catalogue"_s);
  } catch (const std::exception &e) {
    status_->setText(u"Unable to load reports: %1"_s.arg(report_error_text(e)));
    return;
  }
  // A QHash has no dependable order, so the order in which the server lists the modules is kept
  // separately.
  QStringList order;
  QHash<QString, Json> modules;
  for (const Json &entry : report_member(answer, "modules", Json::value_t::array)) {
    const QString module = report_text_of(entry, "module");
    const Json reports = entry.is_object() && entry.contains("reports") ? entry.at("reports") : Json();
    if (module.isEmpty() || !reports.is_array()) continue;
    Json kept = Json::array();
    for (const Json &r : reports) {
      const QString code = report_text_of(r, "code");
      // The name is shown in the report box and the code identifies the report in requests, so a
      // definition lacking either cannot be used.
      if (code.isEmpty() || report_text_of(r, "name").isEmpty()) continue;
      if (simple_mode_ && !SIMPLE_REPORTS.contains(code)) continue;
      kept.push_back(r);
    }
    // A later entry of the same module replaces the earlier one.
    if (kept.empty()) {
      // An entry without usable reports also takes away what an earlier entry of that module gave:
      // one with reports followed by an empty one leaves the module out.
      modules.remove(module);
      order.removeAll(module);
      continue;
    }
    // A repeated module keeps the place of its first entry and takes the reports of its last.
    if (!modules.contains(module)) order << module;
    modules.insert(module, kept);
  }
  if (order.isEmpty()) {
    status_->setText(u"No report definitions are authorized for this session."_s);
    return;
  }
  catalogue_ = modules;
  {
    // Blocked, since the box would otherwise emit text changes while it is being filled.
    // populate_reports is called once below instead, after catalogue_ has been set.
    const QSignalBlocker block(modules_);
    modules_->clear();
    modules_->addItems(order);
    modules_->setCurrentIndex(0);
  }
  populate_reports(order.front());
  const Json total = answer.contains("total_reports") ? answer.at("total_reports") : Json(0);
  status_->setText(u"%1 authorized report definitions"_s.arg(value_text(total)));
  // Comes last because it needs both boxes filled, and because the run it starts writes its own
  // text into the status line. If the module or report is not found, the first entry stays the
  // starting point.
  if (pending) _select_now(pending->first, pending->second);
}

void ReportsPage::populate_reports(const QString &module_code) {
  {
    // The block keeps update_action_permissions from running during the refill; it runs once
    // afterwards, also when the new list is empty and no index change would report it.
    const QSignalBlocker block(reports_);
    reports_->clear();
    for (const Json &r : catalogue_.value(module_code, Json::array()))
      reports_->addItem(report_text_of(r, "name"), report_text_of(r, "code"));
    if (reports_->count() > 0) reports_->setCurrentIndex(0);
  }
  update_action_permissions();
}

// Looks the definition up by the code stored with the selected entry, not by the shown name, which
// may occur twice. Gives nothing before the catalogue is there or when no report is selected.
std::optional<Json> ReportsPage::current_report() const {
  const QString code = reports_->currentData().toString();
  for (const Json &r : catalogue_.value(modules_->currentText(), Json::array()))
    if (report_text_of(r, "code") == code && !code.isEmpty()) return r;
  return std::nullopt;
}

// Brings everything that depends on the chosen definition into line: purpose text, visible
// filters, and the export and print buttons.
void ReportsPage::update_action_permissions() {
  const std::optional<Json> report = current_report();
  const QString purpose = report ? report_text_of(*report, "purpose") : QString();
  purpose_->setText(purpose.isEmpty() ? u"Select filters and apply the report."_s : purpose);
  _reflow_compact_layout(true);
  const auto flag = [&](const char *key) {
    // Only a boolean true grants the permission; a missing key, null or the text "true" counts as
    // no.
    return report && report->contains(key) && report->at(key).is_boolean() && report->at(key).get<bool>();
  };
  // Before the catalogue every button is on: an output without rows only says so.
  const bool can_export = catalogue_.isEmpty() || flag("can_export");
  const bool can_print = catalogue_.isEmpty() || flag("can_print");
  for (QPushButton *b : export_buttons_) {
    b->setEnabled(can_export);
    // The tooltip of a disabled export button gives the reason; when permission is back, it shows
    // the caption again.
    b->setToolTip(can_export ? b->text() : u"You do not have export permission."_s);
  }
  for (QPushButton *b : print_buttons_) b->setEnabled(can_print);
}

// May be called before the catalogue has arrived. Just one request is remembered, so a later call
// replaces an earlier one.
void ReportsPage::select_report(const QString &module_code, const QString &report_code) {
  if (catalogue_.isEmpty()) {
    pending_selection_ = std::make_pair(module_code, report_code);
    return;
  }
  _select_now(module_code, report_code);
}

// Selects and runs the report at once. False means that the module or the report is not in the
// boxes, and in that case nothing is run.
bool ReportsPage::_select_now(const QString &module_code, const QString &report_code) {
  const int m = modules_->findText(module_code, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (m < 0) return false;
  modules_->setCurrentIndex(m);  // refills the report list when the module changes
  // Has to follow the module change: that change refills the report box through populate_reports,
  // and a search made earlier would look through the previous module's reports.
  const int r = reports_->findData(report_code);
  if (r < 0) return false;
  reports_->setCurrentIndex(r);
  apply();
  return true;
}

// ---- queries --------------------------------------------------------------------------------------

Json ReportsPage::params() const { return _query_for(current_report().value_or(Json())); }

// The definition decides which filters are sent, while their values come from the controls at the
// moment of the call. Each key of QUERY_KEYS is present in the result; what is unset or not
// accepted is null, except that a blank search the report accepts goes out as an empty string.
Json ReportsPage::_query_for(const Json &definition) const {
  const std::optional<QStringList> accepted = report_text_list(definition, "filters");
  Json query = Json::object();
  for (const QString &key : QUERY_KEYS) {
    Json value;
    if (dates_.contains(key))
      value = dates_.value(key)->date().toString(u"yyyy-MM-dd"_s).toStdString();
    else if (key == u"status"_s)
      value = status_box_->currentText().isEmpty() ? Json() : Json(status_box_->currentText().toStdString());
    else if (key == u"search"_s)
      value = search_->text().trimmed().toStdString();
    else if (key == u"page"_s)
      value = page_;
    else if (key == u"page_size"_s)
      value = page_size_->value();
    else if (key == u"sort_by"_s)
      value = sort_ ? Json(sort_->first.toStdString()) : Json();
    else if (key == u"sort_direction"_s)
      value = (sort_ ? sort_->second : u"desc"_s).toStdString();
    else if (const PopupLov *p = dimensions_.value(key); p && p->selected_key())
      value = p->selected_key()->toStdString();
    // With "filters" holding just "status", a typed search text or a chosen brand becomes null
    // here, while dates, page and sort still go out. A definition without the list skips this
    // step.
    if (accepted && !ALWAYS_SENT.contains(key) && !accepted->contains(key)) value = nullptr;
    query[key.toStdString()] = value;
  }
  return query;
}

// Builds the readable filter summary for exported files, with the names shown in the pickers
// instead of their keys. It follows the definition of the last run, as that is the report being
// written, even if another one has since been selected.
Json ReportsPage::_display_filter_context() const {
  const std::optional<QStringList> accepted =
      report_text_list(last_run_ ? last_run_->definition : current_report().value_or(Json()), "filters");
  const auto takes = [&](const QString &key) { return !accepted || accepted->contains(key); };
  const auto shown_text = [&](const QString &key) -> QString {
    const PopupLov *p = dimensions_.value(key);
    // Text counts only when the picker holds a selection; something typed without choosing an
    // entry is not named as a filter.
    return p && p->selected_key() ? p->display()->text() : QString();
  };
  Json summary = Json::object();
  // The period is written for every report, without asking whether the definition lists the dates,
  // just as the query always sends them.
  summary["period"] = (dates_.value(u"date_from"_s)->date().toString(u"yyyy-MM-dd"_s) + u" to "_s +
                       dates_.value(u"date_to"_s)->date().toString(u"yyyy-MM-dd"_s))
                          .toStdString();
  for (const auto &[key, everything] : {std::pair{u"company_ref"_s, u"All authorized companies"_s},
                                        std::pair{u"branch_ref"_s, u"All authorized branches"_s}}) {
    const QString t = shown_text(key);
    // Company and branch are named even when unset, so the reader sees that the report covers all
    // of them; "company_ref" gives the entry "company". The other filters are left out when empty.
    if (takes(key)) summary[key.chopped(4).toStdString()] = (t.isEmpty() ? everything : t).toStdString();
  }
  if (takes(u"status"_s) && !status_box_->currentText().isEmpty())
    summary["status"] = status_box_->currentText().toStdString();
  if (takes(u"search"_s) && !search_->text().trimmed().isEmpty())
    summary["search"] = search_->text().trimmed().toStdString();
  for (const Dimension &d : DIMENSIONS) {
    const QString key = QString::fromUtf8(d.key);
    const QString t = shown_text(key);
    if (takes(key) && !t.isEmpty()) summary[key.chopped(4).toStdString()] = t.toStdString();
  }
  return summary;
}

// ---- running ----------------------------------------------------------------------------------------

void ReportsPage::apply() {
  // Equal dates pass and give a period of one day. On a reversed range nothing is sent, and the
  // grid keeps its contents.
  if (dates_.value(u"date_from"_s)->date() > dates_.value(u"date_to"_s)->date()) {
    status_->setText(u"Date From cannot be later than Date To."_s);
    return;
  }
  // Changed filters may match fewer pages, so the current page number might no longer exist.
  page_ = 1;
  load();
}

// Resets search, status, pickers and dates and loads again. Page size and sort order are kept.
void ReportsPage::clear() {
  search_->clear();
  status_box_->setCurrentIndex(0);
  // Taken ahead of the loop, so that the company is already empty when the branch picker is
  // cleared.
  dimensions_.value(u"company_ref"_s)->clear();
  for (auto it = dimensions_.cbegin(); it != dimensions_.cend(); ++it)
    if (it.key() != u"company_ref"_s) it.value()->clear();
  const QDate today = QDate::currentDate();
  for (auto it = dates_.cbegin(); it != dates_.cend(); ++it)
    it.value()->setDate(initial_date(it.key(), today));
  page_ = 1;
  load();
}

void ReportsPage::load() { _run(); }

// Fetches one page for the current selection. The result tells previous() and next() whether the
// page on screen has changed; false also covers a missing report or client, where the status text
// is left alone.
bool ReportsPage::_run() {
  const std::optional<Json> report = current_report();
  const QString module = modules_->currentText();
  if (!report || module.isEmpty() || !client_) return false;
  const QString code = report_text_of(*report, "code");
  status_->setText(u"Loading live report data..."_s);
  Json answer;
  try {
    answer = client_->get(report_path(module, code), _query_for(*report));
  } catch (const std::exception &) {
    status_->setText(u"The report could not be loaded. Check the filters and try again."_s);
    return false;
  }
  // Set only after the request succeeded. After a failure last_run_, data_ and the grid therefore
  // still belong together, and an export writes the report that is on screen.
  last_run_ = Run{module, code, *report};
  _show_result(answer);
  return true;
}

// Takes over an answer as the page's state and draws it. From here on data_ has an items list and
// a totals object, whatever the server sent, and the outputs index both without checking.
void ReportsPage::_show_result(const Json &answer) {
  data_ = answer.is_object() ? answer : Json::object();
  if (!data_.contains("items") || !data_["items"].is_array()) data_["items"] = Json::array();
  if (!data_.contains("totals") || !data_["totals"].is_object()) data_["totals"] = Json::object();
  // A reference into data_, so data_ must not be replaced or lose its items before this method
  // ends.
  const Json &items = data_["items"];
  title_->setText(_last_title());
  const QString purpose = report_text_of(data_, "purpose");
  if (!purpose.isEmpty()) purpose_->setText(purpose);

  columns_ = report_text_list(data_, "columns").value_or(QStringList());
  // Without a column list from the server the columns are worked out from the rows. The exports
  // use the same columns_, so files and grid agree.
  if (columns_.isEmpty()) columns_ = ReportExportService::visible_columns(items);

  const QString code = report_text_of(data_, "currency_code");
  const std::optional<QString> currency = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
  // Repainting is off while the cells are replaced, so a large page is drawn once and not cell by
  // cell.
  table_->setUpdatesEnabled(false);
  table_->clearContents();
  table_->setColumnCount(static_cast<int>(columns_.size()));
  table_->setRowCount(static_cast<int>(items.size()));
  ColumnPairs pairs;
  QStringList headings;
  for (const QString &c : columns_) {
    headings << ReportExportService::heading_text(c);
    pairs.emplace_back(c, headings.back());
  }
  table_->setHorizontalHeaderLabels(headings);
  int r = 0;
  for (const Json &row : items) {
    for (int c = 0; c < columns_.size(); ++c) {
      const std::string key = columns_[c].toStdString();
      auto *item = new QTableWidgetItem;
      // A key missing from a row is passed on as null, so each cell gets an item and drill_down
      // finds one in every column.
      format_table_item(item, columns_[c], row.is_object() && row.contains(key) ? row.at(key) : Json(),
                        currency);
      table_->setItem(r, c, item);
    }
    ++r;
  }
  configure_data_table(table_, pairs);
  table_->setUpdatesEnabled(true);

  // The indicator shows the sort the server applied.
  const Json echo = report_member(data_, "filters", Json::value_t::object);
  // If the server names no sort, or one on a column that is not shown, indexOf gives -1 and the
  // header shows no arrow.
  const int sorted = static_cast<int>(columns_.indexOf(report_text_of(echo, "sort_by")));
  table_->horizontalHeader()->setSortIndicator(
      sorted, report_text_of(echo, "sort_direction") == u"desc"_s ? Qt::DescendingOrder : Qt::AscendingOrder);

  totals_->setText(_totals_text(data_["totals"], code));
  // The page text comes from the answer, with defaults for counts the server leaves out; a result
  // without rows gets a plain notice instead.
  if (items.empty()) {
    status_->setText(u"No records found for the selected filters."_s);
  } else {
    status_->setText(
        u"Page %1 of %2 \u2014 %3 matching records \u2014 refreshed %4"_s.arg(report_whole(data_, "page", 1))
            .arg(report_whole(data_, "total_pages", 0))
            .arg(report_whole(data_, "total_records", 0))
            .arg(QTime::currentTime().toString(u"HH:mm:ss"_s)));
  }
}

// Joins the totals into one line. A total is formatted as money only if there is a currency, its
// key matches MONEY_WORDS and it is not null; if formatting yields nothing, the plain value stays.
QString ReportsPage::_totals_text(const Json &totals, const QString &currency_code) const {
  QStringList entries;
  for (const auto &[key, value] : totals.items()) {
    const QString k = QString::fromStdString(key);
    QString shown = value_text(value);
    if (!currency_code.isEmpty() && key_matches(k, MONEY_WORDS) && !value.is_null())
      if (const auto formatted = format_money_text(currency_code, shown)) shown = *formatted;
    entries << ReportExportService::heading_text(k) + u": "_s + shown;
  }
  return u"Totals: "_s + entries.join(u", "_s);
}

// Columns exist only after a run, so a click before that is ignored. The sorting is done by the
// server, over all matching rows.
void ReportsPage::sort_changed(int column) {
  if (!last_run_ || column < 0 || column >= columns_.size()) return;
  const QString key = columns_[column];
  const Json echo = report_member(data_, "filters", Json::value_t::object);
  // The direction turns on what the server reported for the last answer. A first click on a column
  // asks for ascending, a second for descending, a third for ascending again; another column
  // starts at ascending.
  QString direction = u"asc"_s;
  if (report_text_of(echo, "sort_by") == key)
    direction = report_text_of(echo, "sort_direction") == u"desc"_s ? u"asc"_s : u"desc"_s;
  sort_ = std::pair{key, direction};
  page_ = 1;
  load();
}

// On page 1 the number stays at 1 and the same page is loaded again.
void ReportsPage::previous() {
  const int was = page_;
  page_ = std::max(1, page_ - 1);
  // A page that could not be read is not the page on screen.
  if (!_run()) page_ = was;
}

void ReportsPage::next() {
  // The limit is the page count of the last answer. If the server sent none it counts as 0, and
  // the button does nothing.
  if (page_ >= report_whole(data_, "total_pages", 0)) return;
  ++page_;
  if (!_run()) --page_;
}

// Shows the selected row as one "heading: value" line per column, read from the grid, so the
// values look as formatted there. No request is made.
void ReportsPage::drill_down() {
  const int row = table_->currentRow();
  if (row < 0) {
    information(this, u"Drill Down"_s, u"Select a report row first."_s);
    return;
  }
  QStringList lines;
  for (int c = 0; c < table_->columnCount(); ++c) {
    const QTableWidgetItem *heading = table_->horizontalHeaderItem(c);
    const QTableWidgetItem *cell = table_->item(row, c);
    lines << (heading ? heading->text() : QString()) + u": "_s + (cell ? cell->text() : QString());
  }
  information(this, u"Report Detail"_s, lines.join(u'\n'));
}

// ---- outputs ----------------------------------------------------------------------------------------

bool ReportsPage::_has_rows() const { return !report_member(data_, "items", Json::value_t::array).empty(); }

// The title comes from the last answer; the fallback is used as long as the server has given none.
QString ReportsPage::_last_title(const QString &fallback) const {
  const QString title = report_text_of(data_, "title");
  return title.isEmpty() ? fallback : title;
}

// An empty result means that the user closed the dialog without choosing; _export then stops
// without a message.
QString ReportsPage::_choose_export_path(const QString &suggested_name) {
  return QFileDialog::getSaveFileName(this, u"Export Report"_s, suggested_name);
}

// The dialog has this page as parent but belongs to the returned pointer. Deleting a child takes
// it off its parent's list in Qt, so it is not deleted twice.
std::unique_ptr<PdfPreviewDialog> ReportsPage::_make_preview(const QString &path, const QString &title) {
  return std::make_unique<PdfPreviewDialog>(path, title, this);
}

void ReportsPage::_show_preview(PdfPreviewDialog &dialog) { dialog.exec(); }

// Called by _each_matching_page after the first page and after each later one, with the progress
// dialog still open; it does nothing here.
void ReportsPage::_page_downloaded(int, QProgressDialog &) {}

void ReportsPage::export_csv() {
  // csv_pages has no parameter for totals, so the lambda takes them to fit the Writer signature
  // and drops them.
  _export(u".csv"_s, [](const QString &path, const QString &title, const Json &filters, const Json &,
                        const QStringList &columns, const ReportExportService::RowSource &rows) {
    return ReportExportService::csv_pages(path, title, filters, columns, rows);
  });
}

void ReportsPage::export_xlsx() { _export(u".xlsx"_s, &ReportExportService::xlsx_pages); }

void ReportsPage::export_pdf() {
  // A PDF is laid out whole: its rows are gathered first.
  _export(u".pdf"_s, [](const QString &path, const QString &title, const Json &filters, const Json &totals,
                        const QStringList &columns, const ReportExportService::RowSource &rows) {
    // The rows are moved out of each batch and not copied, so a source must hand over rows it no
    // longer needs.
    Json all = Json::array(), batch;
    while (rows(batch)) {
      if (batch.is_array())
        for (Json &row : batch) all.push_back(std::move(row));
      batch = Json();
    }
    return ReportExportService::pdf(path, title, filters, all, totals, columns);
  });
}

// Fetches every page of the last run and offers them to write as a source that returns true per
// batch and false at the end. Needs last_run_ to be set, which _export checks. The result is what
// write returns, used as the row count.
int ReportsPage::_each_matching_page(
    const std::function<int(const Json &totals, const ReportExportService::RowSource &rows)> &write) {
  Json query = _query_for(last_run_->definition);
  query["page"] = 1;
  // Independent of the page size on screen, to need fewer requests: 450 matching rows take three
  // pages of 200, 200 and 50.
  query["page_size"] = 200;
  const QString path = report_path(last_run_->module, last_run_->report);
  // Read before write is called, because the totals and the page count must be known up front. If
  // this request fails, no file has been started.
  Json first = client_->get(path, query);
  // A copy, since the next steps take the answer apart.
  const Json totals = report_member(first, "totals", Json::value_t::object);
  const long long pages = report_whole(first, "total_pages", 0);
  Json rows = report_rows(std::move(first));

  // The dialog counts in int, so the page count is limited to that range; a count of 0 becomes 1,
  // which stands for the page already fetched.
  QProgressDialog progress(u"Downloading filtered report rows..."_s, u"Cancel"_s, 1,
                           static_cast<int>(std::clamp<long long>(pages, 1, std::numeric_limits<int>::max())),
                           this);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  // With a single page the bar is at its maximum from the start. Without these two settings the
  // dialog would reset and close there, while the file is still being written; it goes away when
  // this method returns.
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setValue(1);
  _page_downloaded(1, progress);
  long long next_page = 1;
  // Holds references to local variables, so write must use it before returning and must not keep
  // it. The first call hands over the page already fetched, even if the page count is 0; later
  // calls fetch one page each.
  const ReportExportService::RowSource source = [&](Json &batch) {
    if (next_page == 1) {
      ++next_page;
      batch = std::move(rows);
      return true;
    }
    if (next_page > pages) return false;
    // Cancelling is noticed between pages. The exception passes through the writer and ends in the
    // warning shown by _export.
    if (progress.wasCanceled()) throw ValidationError(u"Export was cancelled."_s);
    query["page"] = next_page;
    batch = report_rows(client_->get(path, query));
    progress.setValue(static_cast<int>(next_page));
    // The download blocks the event loop; handling events here lets the dialog repaint and a click
    // on Cancel arrive.
    QApplication::processEvents();
    _page_downloaded(static_cast<int>(next_page), progress);
    ++next_page;
    return true;
  };
  return write(totals, source);
}

// Reports an output of the last run to the server. Errors are not caught here, so each caller
// decides how to tell the user. row_count is left out for previews and prints, which pass none.
void ReportsPage::_post_audit(const QString &format, const QString &action, std::optional<int> row_count) {
  Json body = Json{{"module", last_run_->module.toStdString()},
                   {"report", last_run_->report.toStdString()},
                   {"format", format.toStdString()},
                   {"action", action.toStdString()},
                   {"filters", _query_for(last_run_->definition)}};
  if (row_count) body["row_count"] = *row_count;
  client_->post(u"report-center/audit"_s, body);
}

// The shared path of the three exports: ask for scope and file, write through the given writer,
// record the export. The extension carries its dot, as it is appended to the suggested name.
void ReportsPage::_export(const QString &extension, const Writer &writer) {
  if (!_has_rows() || !last_run_) {
    information(this, u"Nothing to export"_s, u"The filtered report has no rows."_s);
    return;
  }
  QMessageBox scope(QMessageBox::Question, u"Export scope"_s,
                    u"Export all matching rows?\n\nChoose No to export only the current page."_s,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  scope.setTextFormat(Qt::PlainText);
  scope.setDefaultButton(QMessageBox::Yes);
  // Escape and closing the box count as Cancel, so neither can start an export.
  scope.setEscapeButton(QMessageBox::Cancel);
  const int answer = scope.exec();
  if (answer != QMessageBox::Yes && answer != QMessageBox::No) return;

  const QString title = _last_title();
  // The title is the server's: it names a file only through the rule receipt folders follow, so
  // "/", ".." or "C:\\" never choose the dialog's folder.
  const QString name =
      ReceiptPrintService::safe_component(title.toLower().replace(u' ', u'-').toStdString(), u"report"_s);
  // The date and extension are added after the title has been made into a file name; "Stock
  // Balance" goes into that step as "stock-balance".
  const QString suggested = name + u'-' + QDate::currentDate().toString(u"yyyyMMdd"_s) + extension;
  const QString path = _choose_export_path(suggested);
  if (path.isEmpty()) return;

  int written = 0;
  // Writing and recording have a try block each, because a failure means something different: here
  // the export itself failed, below the file exists and only the record is missing.
  try {
    const Json filters = _display_filter_context();
    if (answer == QMessageBox::Yes) {
      // Each page goes into the file as it arrives.
      written = _each_matching_page([&](const Json &totals, const ReportExportService::RowSource &rows) {
        return writer(path, title, filters, totals, columns_, rows);
      });
    } else {
      const Json &items = data_["items"];
      // Turns the page on screen into a source with a single batch: true on the first call, false
      // on the second.
      bool given = false;
      written = writer(path, title, filters, data_["totals"], columns_, [&](Json &batch) {
        if (given) return false;
        given = true;
        // Copied, because a writer may empty the batch, as the PDF export does by moving its rows;
        // data_ must stay whole for the grid and later outputs.
        batch = items;
        return true;
      });
    }
  } catch (const std::exception &e) {
    warning(this, u"Export failed"_s, report_error_text(e));
    return;
  }
  try {
    // Drops the dot for the record: ".csv" becomes "CSV".
    _post_audit(extension.mid(1).toUpper(), u"EXPORT"_s, written);
  } catch (const std::exception &e) {
    // The file is on disk: say so, beside what went wrong.
    warning(
        this, u"Export failed"_s,
        u"Saved %1 row(s) to %2. The export could not be recorded in the audit trail: %3"_s.arg(written).arg(
            path, report_error_text(e)));
    return;
  }
  information(this, u"Export complete"_s, u"Saved %1 row(s) to %2"_s.arg(written).arg(path));
}

// The audit entry follows once the preview has been closed. If recording fails, _with_pdf shows it
// as a failed preview.
void ReportsPage::preview() {
  _with_pdf(u"Print Preview"_s, u"report-preview.pdf"_s, u"Preview failed"_s, [this](const QString &path) {
    std::unique_ptr<PdfPreviewDialog> dialog = _make_preview(path, _last_title(u"Print Preview"_s));
    _show_preview(*dialog);
    _post_audit(u"PDF"_s, u"PRINT_PREVIEW"_s, std::nullopt);
  });
}

void ReportsPage::print_report() {
  _with_pdf(u"Print"_s, u"report-print.pdf"_s, u"Print failed"_s, [this](const QString &path) {
    std::unique_ptr<PdfPreviewDialog> dialog = _make_preview(path, u"Print Report"_s);
    // Recorded only when print_document returns true.
    if (dialog->print_document()) _post_audit(u"PDF"_s, u"PRINT"_s, std::nullopt);
  });
}

// The shared path of preview and print: writes the page of rows on screen, not all matching ones,
// to a PDF and passes its path to use. Because use runs inside the try, whatever it throws is
// shown under failed_title too.
void ReportsPage::_with_pdf(const QString &title, const QString &file_name, const QString &failed_title,
                            const std::function<void(const QString &path)> &use) {
  if (!_has_rows() || !last_run_) {
    information(this, title, u"The report has no rows."_s);
    return;
  }
  const QString folder = working_folder();
  // A fixed name per purpose, so repeated previews use one path and do not pile up files.
  const QString path = QDir(folder).filePath(file_name);
  try {
    // A folder that cannot be made is told as the preview's or print's own failure.
    if (!QDir().mkpath(folder))
      throw std::runtime_error("The folder " + folder.toStdString() + " could not be created.");
    ReportExportService::pdf(path, _last_title(), _display_filter_context(), data_["items"], data_["totals"],
                             columns_);
    use(path);
  } catch (const std::exception &e) {
    warning(this, failed_title, report_error_text(e));
  }
}
