/*
 * Runs a list screen of the sales area: the title decides which buttons and dialogs it has, the
 * path how its rows are fetched. load() asks the service, keeps the records in rows_ and has
 * show_rows() fill the table, whose first cell in each row remembers the record's position and
 * reference. selected_ref() and selected_item() use these to get from the current row back to the
 * record however the table is sorted. The actions send their request with that reference and call
 * load() again when it succeeds. Filters, page number and ledger customer are read afresh at each
 * load, so changing one takes effect with the next load.
 */
#include "ui/pages/sales/entity_page.h"

#include "api/api_client.h"
#include "api/api_request_error.h"
#include "core/errors.h"
#include "core/guarded.h"
#include "services/lov_service.h"
#include "services/sales_pos_service.h"
#include "services/spreadsheet_import_service.h"
#include "ui/dialogs/purchasing_print_preview.h"
#include "ui/dialogs/refund_dialog.h"
#include "ui/dialogs/sales_return_dialog.h"
#include "ui/dialogs/spreadsheet_import_dialog.h"
#include "ui/pages/sales/customer_forms.h"
#include "ui/pages/sales/sales_operation_dialog.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/record_export.h"
#include "ui/widgets/table_helpers.h"
#include "ui/widgets/unknown_outcome_reload.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The position of the row's record in the last answer, kept on the first cell so it follows the sort.
constexpr int kIndexRole = Qt::UserRole;
// The record's own reference, also on the first cell, which the actions send to the server.
constexpr int kEntityReferenceRole = Qt::UserRole + 1;

// A title listed here gets a New button and needs its branch in add(), which returns without a
// dialog for titles it doesn't know.
const QSet<QString> kNewTitles = {u"Customers"_s,      u"Customer Groups"_s,  u"POS Terminals"_s,
                                  u"POS Session Open"_s, u"Sales Return"_s,   u"Refund Processing"_s,
                                  u"Receive Customer Payment"_s};
// Titles with Edit, the status actions and the import. update_actions() counts on Activate and
// Deactivate existing for each of them.
const QSet<QString> kMasterTitles = {u"Customers"_s, u"Customer Groups"_s};
const QSet<QString> kPrintTitles = {u"Sales Return"_s,        u"Sales History"_s,       u"Reprint History"_s,
                                    u"POS Session Close"_s,   u"Refund Processing"_s,  u"POS Session History"_s,
                                    u"Sales Invoice Detail"_s};

// Looked up by button caption, so the keys must match the captions from toolbar_for().
const QHash<QString, QString> kIcons = {
    {u"New"_s, u"add"_s},          {u"Edit"_s, u"edit"_s},
    {u"View"_s, u"view"_s},        {u"Print"_s, u"print"_s},
    {u"Refresh"_s, u"refresh"_s},  {u"Export"_s, u"export"_s},
    {u"Activate"_s, u"activate"_s}, {u"Deactivate"_s, u"deactivate"_s},
    {u"Block"_s, u"block"_s},      {u"Unblock"_s, u"unlock"_s},
    {u"Import"_s, u"import"_s},    {u"Sample Template"_s, u"template"_s},
    {u"Close Session"_s, u"session_close"_s}, {u"Post Return"_s, u"submit"_s}};

// From the action sent to the server to the word in the success message. Each action the toolbar
// hands to status_action() needs its entry, or the message has a gap.
const QHash<QString, QString> kPast = {{u"activate"_s, u"activated"_s},
                                       {u"deactivate"_s, u"deactivated"_s},
                                       {u"block"_s, u"blocked"_s},
                                       {u"unblock"_s, u"unblocked"_s}};

// Null becomes an empty text and a string loses its JSON quotes; other values appear as JSON
// writes them, so 12 gives "12" and true gives "true".
QString entity_text_of(const Json &value) {
  if (value.is_null()) return QString();
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

// Lets callers chain lookups without testing each step: a missing key, or a record that is no
// object, yields one shared null value. The result refers into the record and is valid only as
// long as that record is.
const Json &entity_member(const Json &record, const char *key) {
  static const Json none;
  if (!record.is_object()) return none;
  auto it = record.find(key);
  return it == record.end() ? none : *it;
}

// Takes whole numbers as they are, cuts fractions and parses texts: 3.9 gives 3 and "12" gives 12,
// while "3.5", null and anything else give the fallback.
long long entity_whole(const Json &value, long long fallback) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) return static_cast<long long>(value.get<double>());
  if (value.is_string()) {
    bool ok = false;
    const long long n = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
    if (ok) return n;
  }
  return fallback;
}

// Texts are trimmed and compared without regard to case: " Yes ", "TRUE" and "1" count as true,
// any other text as false. Null, arrays and objects are false too.
bool truthy(const Json &value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    const QString t = QString::fromStdString(value.get<std::string>()).trimmed().toLower();
    return t == u"true"_s || t == u"1"_s || t == u"yes"_s;
  }
  return false;
}

// Field first, label second: the table setup and the CSV export both take the columns in this
// shape.
ColumnPairs pairs_of(const QList<ScreenColumn> &columns) {
  ColumnPairs out;
  out.reserve(static_cast<size_t>(columns.size()));
  for (const ScreenColumn &c : columns) out.emplace_back(c.field, c.label);
  return out;
}

}  // namespace

// The first entry is the one preselected, and current_filters() recognises "All" by its text and
// then sends no status.
const QStringList EntityPage::STATUS_FILTERS = {u"All"_s,   u"ACTIVE"_s, u"INACTIVE"_s, u"DRAFT"_s,
                                                u"POSTED"_s, u"OPEN"_s,  u"CLOSED"_s};

// The order here is the order of the buttons on screen. "Customer Groups", for one, gives New,
// Edit, View, Refresh, Export, Activate, Deactivate, Import and Sample Template. The captions
// double as keys for icons, handlers and buttons_, so a new one needs an entry in those too.
QStringList EntityPage::toolbar_for(const QString &title) {
  QStringList out;
  if (kNewTitles.contains(title)) out << u"New"_s;
  if (kMasterTitles.contains(title)) out << u"Edit"_s;
  out << u"View"_s;
  if (kPrintTitles.contains(title)) out << u"Print"_s;
  out << u"Refresh"_s << u"Export"_s;
  if (kMasterTitles.contains(title)) out << u"Activate"_s << u"Deactivate"_s;
  if (title == CUSTOMERS_TITLE) out << u"Block"_s << u"Unblock"_s;
  if (kMasterTitles.contains(title)) out << u"Import"_s << u"Sample Template"_s;
  if (title == u"POS Session Close"_s) out << u"Close Session"_s;
  if (title == u"Sales Return"_s) out << u"Post Return"_s;
  return out;
}

// Whole fetches everything in one request without search, page or filters; Ledger is paged but
// needs a customer first; Paged is the rule for the rest. The path "sales-reports/daily" would be
// Whole by its prefix.
EntityPage::LoadRule EntityPage::load_rule(const QString &path) {
  if (path == u"customer-ageing"_s || path.startsWith(u"sales-reports/"_s)) return LoadRule::Whole;
  if (path == u"customer-ledger"_s) return LoadRule::Ledger;
  return LoadRule::Paged;
}

// "Sales History" becomes "sales_history.csv".
QString EntityPage::export_file_name(const QString &title) { return title.toLower().replace(u' ', u'_') + u".csv"_s; }

// An empty result means the screen has no import, and both the import and the template then stop
// before doing anything.
QString EntityPage::import_entity(const QString &title) {
  if (title == u"Customer Groups"_s) return u"customer-groups"_s;
  if (title == CUSTOMERS_TITLE) return u"customers"_s;
  return {};
}

EntityPage::EntityPage(const QString &title, const QString &path, const QString &icon,
                       const QList<ScreenColumn> &columns, SalesPosService *service, LovService *lov, QWidget *parent,
                       bool simple_mode)
    : QWidget(parent),
      title_(title),
      path_(path),
      columns_(columns),
      service_(service),
      lov_(lov),
      simple_mode_(simple_mode) {
  Q_UNUSED(icon)  // the navigation strip shows it
  setObjectName(u"salesEntityPage"_s);
  auto *layout = new QVBoxLayout(this);

  auto *heading = new QHBoxLayout;
  heading_ = heading;
  auto *title_label = new QLabel(title, this);
  title_label_ = title_label;
  title_label->setTextFormat(Qt::PlainText);
  title_label->setObjectName(u"h2"_s);
  title_label->setStyleSheet(u"font-size:16pt;font-weight:700;"_s);
  heading->addWidget(title_label);
  heading->addStretch(1);
  search_ = new QLineEdit(this);
  search_->setPlaceholderText(u"Search"_s);
  search_->setMaxLength(200);
  search_->setMinimumWidth(200);
  connect(search_, &QLineEdit::returnPressed, this, guarded([this] { load(); }));
  heading->addWidget(search_);
  // Covers every caption toolbar_for() can return. A caption without an entry would get an empty
  // function for its button.
  const QHash<QString, std::function<void()>> handlers = {
      {u"New"_s, [this] { add(); }},
      {u"Edit"_s, [this] { edit(); }},
      {u"View"_s, [this] { view(); }},
      {u"Print"_s, [this] { print_selected(); }},
      {u"Refresh"_s, [this] { load(); }},
      {u"Export"_s, [this] { export_rows(); }},
      {u"Activate"_s, [this] { status_action(u"activate"_s); }},
      {u"Deactivate"_s, [this] { status_action(u"deactivate"_s); }},
      {u"Block"_s, [this] { status_action(u"block"_s); }},
      {u"Unblock"_s, [this] { status_action(u"unblock"_s); }},
      {u"Import"_s, [this] { import_customers(); }},
      {u"Sample Template"_s, [this] { customer_template(); }},
      {u"Close Session"_s, [this] { close_session(); }},
      {u"Post Return"_s, [this] { post_return(); }}};
  toolbar_ = new QWidget(this);
  auto *toolbar_layout = new QHBoxLayout(toolbar_);
  toolbar_layout->setContentsMargins(0, 0, 0, 0);
  for (const QString &caption : toolbar_for(title)) {
    const bool primary = caption == u"New"_s || caption == u"Post Return"_s;
    QPushButton *b = sales::button(caption, kIcons.value(caption), handlers.value(caption), primary, toolbar_);
    buttons_.insert(caption, b);
    toolbar_layout->addWidget(b);
  }
  // Hidden until a row is current, as the record's status decides which of them apply. Screens
  // without these buttons get null from value().
  for (const QString &caption : {u"Activate"_s, u"Deactivate"_s, u"Block"_s, u"Unblock"_s})
    if (QPushButton *b = buttons_.value(caption)) b->setVisible(false);
  heading->addWidget(toolbar_);
  layout->addLayout(heading);
  // An empty second row under the heading; place_toolbar() moves the toolbar into it when the
  // window is too narrow.
  toolbar_row_ = new QHBoxLayout;
  toolbar_row_->addStretch(1);
  layout->addLayout(toolbar_row_);

  auto *filters = new QHBoxLayout;
  if (load_rule(path_) == LoadRule::Ledger) {
    // A ledger belongs to one customer: choosing one loads it, clearing the choice empties the screen.
    customer_ = new PopupLov(u"Customer"_s, u"customers"_s, lov_, Json::object(), true, this);
    customer_->setObjectName(u"ledgerCustomer"_s);
    customer_->setMinimumWidth(280);
    // Back to page 1 before loading: the page reached in one customer's ledger may not exist in
    // the next one's.
    connect(customer_, &LovLineEdit::selection_changed, this, guarded([this] {
              page_ = 1;
              load();
            }));
    connect(customer_, &LovLineEdit::selection_cleared, this, guarded([this] {
              page_ = 1;
              load();
            }));
    filters->addWidget(plain_label(u"Customer"_s, this));
    filters->addWidget(customer_);
  }
  auto *status_label = new QLabel(u"Status"_s, this);
  status_filter_ = new QComboBox(this);
  status_filter_->addItems(STATUS_FILTERS);
  auto *from_label = new QLabel(u"From"_s, this);
  // One month back from today. addMonths stays within the shorter month, so on 31 March of a
  // common year the range starts on 28 February.
  date_from_ = new QDateEdit(QDate::currentDate().addMonths(-1), this);
  date_from_->setCalendarPopup(true);
  date_from_->setDisplayFormat(u"yyyy-MM-dd"_s);
  auto *to_label = new QLabel(u"To"_s, this);
  date_to_ = new QDateEdit(QDate::currentDate(), this);
  date_to_->setCalendarPopup(true);
  date_to_->setDisplayFormat(u"yyyy-MM-dd"_s);
  filters->addWidget(status_label);
  filters->addWidget(status_filter_);
  filters->addWidget(from_label);
  filters->addWidget(date_from_);
  filters->addWidget(to_label);
  filters->addWidget(date_to_);
  filters->addStretch(1);
  layout->addLayout(filters);

  table_ = new QTableWidget(0, static_cast<int>(columns.size()), this);
  QStringList headings;
  for (const ScreenColumn &c : columns) headings << c.label;
  table_->setHorizontalHeaderLabels(headings);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  // Set before sorting is switched on, because setSortingEnabled sorts at once by the column and
  // direction the header shows.
  table_->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
  table_->setSortingEnabled(true);
  configure_data_table(table_, pairs_of(columns));
  connect(table_, &QTableWidget::cellDoubleClicked, this, guarded([this] { view(); }));
  // Both signals are needed: the current cell can move without a change of the selection, and the
  // selection can change without a new current cell. update_actions() reads the current row.
  connect(table_, &QTableWidget::currentCellChanged, this, guarded([this] { update_actions(); }));
  connect(table_, &QTableWidget::itemSelectionChanged, this, guarded([this] { update_actions(); }));
  layout->addWidget(table_, 1);

  auto *footer = new QHBoxLayout;
  message_ = new QLabel(u"Ready."_s, this);
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  footer->addWidget(message_, 1);
  previous_ = new QPushButton(u"Previous"_s, this);
  connect(previous_, &QPushButton::clicked, this, guarded([this] { previous(); }));
  page_label_ = new QLabel(u"Page 1"_s, this);
  page_label_->setTextFormat(Qt::PlainText);
  next_ = new QPushButton(u"Next"_s, this);
  connect(next_, &QPushButton::clicked, this, guarded([this] { next(); }));
  footer->addWidget(previous_);
  footer->addWidget(page_label_);
  footer->addWidget(next_);
  layout->addLayout(footer);

  // Queued, so the first request starts from the event loop once the constructor has returned and
  // not while the page is still being built. With the page as context object the call is dropped
  // if the page is gone by then.
  QTimer::singleShot(0, this, guarded([this] { load(); }));
}

EntityPage::~EntityPage() = default;

// Both dates are sent on each call. The status is left out for "All", and the customer is added
// just on the ledger, as customer_ stays null on the other screens.
Json EntityPage::current_filters() const {
  Json filters = Json::object();
  filters["date_from"] = date_from_->date().toString(u"yyyy-MM-dd"_s).toStdString();
  filters["date_to"] = date_to_->date().toString(u"yyyy-MM-dd"_s).toStdString();
  const QString status = status_filter_->currentText();
  if (status != u"All"_s) filters["status"] = status.toStdString();
  if (customer_ && customer_->selected_key()) filters["customer_ref"] = customer_->selected_key()->toStdString();
  return filters;
}

// Fetches and shows the page number in page_. A failure is reported in the footer, while the table
// and rows_ keep what the last successful load brought.
void EntityPage::load() {
  const LoadRule rule = load_rule(path_);
  if (rule == LoadRule::Ledger && !(customer_ && customer_->selected_key())) {
    // No customer, no ledger: nothing of an earlier customer stays on screen.
    rows_ = Json::array();
    show_rows();
    page_label_->setText(u"Page 1"_s);
    message_->setText(u"Select a customer with the Popup LOV before loading the ledger."_s);
    return;
  }
  Json answer;
  try {
    // A Whole screen ignores the search text and the filters. The others ask for 20 records at a
    // time with the filters as they stand now.
    answer = rule == LoadRule::Whole ? service_->get(path_)
                                     : service_->list(path_, search_->text(), page_, 20, current_filters());
    // Thrown into the catch below so that an unusable answer is treated like a failed request and
    // doesn't wipe the rows on screen.
    if (!answer.is_object() && !answer.is_array())
      throw ValidationError(u"The server's answer is not a list."_s);
  } catch (const std::exception &error) {
    message_->setText(u"Unable to load: "_s + failure_text(error));
    return;
  }
  // The service may answer with a bare array or with an object that has the records under "items".
  // If "items" is missing or no list, the screen shows no records.
  const Json &items = answer.is_array() ? answer : entity_member(answer, "items");
  rows_ = items.is_array() ? items : Json::array();
  show_rows();
  // Page and page count come from the answer; a bare array has neither, so both default to 1 and
  // the label reads "Page 1 of 1".
  const long long shown_page = entity_whole(entity_member(answer, "page"), 1);
  long long total_pages = entity_whole(entity_member(answer, "total_pages"), 1);
  // An empty result may report 0 pages, which would read "Page 1 of 0".
  if (total_pages <= 0) total_pages = 1;
  page_label_->setText(u"Page %1 of %2"_s.arg(shown_page).arg(total_pages));
  if (rows_.empty()) {
    message_->setText(u"No matching records."_s);
  } else {
    // The total over all pages if the answer has one: 20 rows on screen out of 57 show "57
    // record(s)". Otherwise the rows received are counted.
    const long long count = entity_whole(entity_member(answer, "total_records"), static_cast<long long>(rows_.size()));
    message_->setText(u"%1 record(s)"_s.arg(count));
  }
  // The refill can change the current row or its status, so the status buttons are worked out
  // again.
  update_actions();
}

void EntityPage::show_rows() {
  // Off while filling: with sorting on, setting the cell of the sorted column would move its row
  // at once, and the remaining cells of that record would land in another row.
  table_->setSortingEnabled(false);
  table_->clearContents();
  table_->setRowCount(static_cast<int>(rows_.size()));
  // The field names are converted once here and not again for each cell.
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(columns_.size()));
  for (const ScreenColumn &c : columns_) keys.push_back(c.field.toStdString());
  int row = 0;
  for (const Json &record : rows_) {
    for (int column = 0; column < columns_.size(); ++column) {
      auto *item = new QTableWidgetItem;
      format_table_item(item, columns_[column].field, entity_member(record, keys[static_cast<size_t>(column)].c_str()));
      if (column == 0) {
        // The row number at this moment equals the position in rows_. Sorting moves the cell with
        // this number on it, so selected_item() still finds the right record.
        item->setData(kIndexRole, row);
        // A record without a reference stores an empty text, which selected_ref() treats like no
        // selection.
        item->setData(kEntityReferenceRole, entity_text_of(entity_member(record, "reference")));
      }
      table_->setItem(row, column, item);
    }
    ++row;
  }
  // Sorting again puts the rows in the order of the chosen column.
  table_->setSortingEnabled(true);
}

// Gives nothing when no row is current or its record has no reference, so callers need one test
// before they send a request.
std::optional<QString> EntityPage::selected_ref() const {
  const int row = table_->currentRow();
  if (row < 0) return std::nullopt;
  const QTableWidgetItem *first = table_->item(row, 0);
  if (!first) return std::nullopt;
  const QString ref = first->data(kEntityReferenceRole).toString();
  if (ref.isEmpty()) return std::nullopt;
  return ref;
}

// Falls back to an empty object, in which entity_member() finds nothing but null, so callers need
// no test for a missing selection.
Json EntityPage::selected_item() const {
  const int row = table_->currentRow();
  if (row < 0) return Json::object();
  const QTableWidgetItem *first = table_->item(row, 0);
  if (!first) return Json::object();
  bool ok = false;
  const int index = first->data(kIndexRole).toInt(&ok);
  // load() replaces rows_ before the table is refilled, so a cell may still carry a position from
  // the earlier list. Position 15 with three new records is refused here instead of read past the
  // end.
  if (!ok || index < 0 || static_cast<size_t>(index) >= rows_.size() || !rows_[static_cast<size_t>(index)].is_object())
    return Json::object();
  return rows_[static_cast<size_t>(index)];
}

void EntityPage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  place_toolbar();
}

void EntityPage::place_toolbar() {
  // Title, search and toolbar share the heading row while they fit; in a narrower window the toolbar
  // takes a row of its own rather than squeeze the title and the search box out of sight.
  const QMargins m = layout()->contentsMargins();
  // A layout may report a negative spacing when none is set; 6 pixels stand in for it.
  const int spacing = heading_->spacing() < 0 ? 6 : heading_->spacing();
  // With margins of 9 on each side, a title of 150, the search box at 200, a toolbar of 700 and
  // three gaps of 6 this comes to 1086: a window 1000 wide wraps the toolbar, one 1100 wide does
  // not.
  const int needed = m.left() + m.right() + title_label_->sizeHint().width() + search_->minimumWidth() +
                     toolbar_->sizeHint().width() + 3 * spacing;
  const bool wrap = needed > width();
  // Widgets move only when the answer changes, so the many events of a resize don't rearrange the
  // row each time.
  if (wrap == toolbar_wrapped_) return;
  toolbar_wrapped_ = wrap;
  if (wrap) {
    // Taken out of one row before it joins the other, as a widget belongs in one layout at a time.
    // On the way back addWidget appends it, which puts it after the search box again.
    heading_->removeWidget(toolbar_);
    toolbar_row_->addWidget(toolbar_);
  } else {
    toolbar_row_->removeWidget(toolbar_);
    heading_->addWidget(toolbar_);
  }
}

void EntityPage::update_actions() {
  // Other screens have no such buttons, and the [] lookups below would insert null pointers and
  // call through them.
  if (!kMasterTitles.contains(title_)) return;
  const Json record = selected_item();
  // Without a selected record the status is empty, and so are the matches: both Activate and
  // Deactivate are hidden, as they are for a status such as DRAFT.
  const QString status = entity_text_of(entity_member(record, "status")).toUpper();
  buttons_[u"Activate"_s]->setVisible(status == u"INACTIVE"_s);
  buttons_[u"Deactivate"_s]->setVisible(status == u"ACTIVE"_s);
  if (title_ == CUSTOMERS_TITLE) {
    // No selection counts as not blocked, so Block is visible then; pressing it leads to the
    // request in status_action() to select a record.
    const bool blocked = truthy(entity_member(record, "blocked"));
    buttons_[u"Block"_s]->setVisible(!blocked);
    buttons_[u"Unblock"_s]->setVisible(blocked);
  }
  // Showing or hiding buttons changes the width the toolbar asks for, so its place is checked
  // again without waiting for a resize.
  place_toolbar();
}

// Serves all four status buttons. The action's name goes to the service, and with a capital first
// letter it is both the title of the messages and the caption under which the pressed button is
// found: "block" gives "Block".
void EntityPage::status_action(const QString &action) {
  const QString heading = action.left(1).toUpper() + action.mid(1);
  const std::optional<QString> reference = selected_ref();
  if (!reference) {
    information(this, heading, u"Select a record first."_s);
    return;
  }
  Json body = Json::object();
  if (action == u"block"_s) {
    // Built by hand and not through QInputDialog::getText, so that the line edit inside can be
    // found and limited to 500 characters.
    QInputDialog prompt(this);
    prompt.setWindowTitle(u"Block Customer"_s);
    prompt.setLabelText(u"Reason"_s);
    prompt.setInputMode(QInputDialog::TextInput);
    prompt.setTextValue(QString());
    if (auto *field = prompt.findChild<QLineEdit *>()) field->setMaxLength(500);
    if (prompt.exec() != QDialog::Accepted) return;
    const QString reason = prompt.textValue().trimmed();
    // A reason of nothing but spaces ends the action like Cancel does: no request is sent.
    if (reason.isEmpty()) return;
    body["reason"] = reason.toStdString();
  }
  // One press, one request: the button stays disabled until the answer is in.
  QPushButton *b = buttons_.value(heading);
  if (b) b->setEnabled(false);
  bool done = false;
  try {
    service_->action(path_, *reference, action, body);
    done = true;
  } catch (const std::exception &error) {
    // Enabled again before the warning opens, so the action can be repeated after a failure.
    if (b) b->setEnabled(true);
    warning(this, heading + u" failed"_s, failure_text(error));
    return;
  }
  if (b) b->setEnabled(true);
  if (done) {
    load();
    // Set after load(), which writes its own record count or error into the same label and would
    // overwrite this text.
    message_->setText(u"The record was %1 successfully."_s.arg(kPast.value(action)));
  }
}

// Prints the document as the server has it now, read by its reference, since the table row holds
// just the columns of the list.
void EntityPage::print_selected() {
  const std::optional<QString> reference = selected_ref();
  if (!reference) {
    information(this, u"Print"_s, u"Select a document before printing."_s);
    return;
  }
  Json document;
  try {
    document = service_->detail(path_, *reference);
  } catch (const std::exception &error) {
    warning(this, u"Print failed"_s, failure_text(error));
    return;
  }
  // An answer that is no object is replaced by an empty one, so the preview gets an object in
  // either case.
  PurchasingPrintPreview preview(title_, document.is_object() ? document : Json::object(), &service_->client, this);
  preview.exec();
}

void EntityPage::add() {
  // Declared before the dialog and therefore destroyed after it, once the dialog is gone.
  const ReloadAfterUnknownOutcome reload_after_unknown([this] { load(); });
  std::unique_ptr<QDialog> dialog;
  if (title_ == CUSTOMERS_TITLE) {
    // Each dialog is held through its QDialog base, so one exec() at the end serves them all. The
    // customer form is the one that also depends on the simple mode.
    dialog = std::make_unique<CustomerForm>(lov_, service_, std::nullopt, this, simple_mode_);
  } else if (title_ == u"Customer Groups"_s) {
    dialog = std::make_unique<CustomerGroupForm>(lov_, service_, std::nullopt, this);
  } else if (title_ == u"POS Terminals"_s) {
    dialog = std::make_unique<SalesOperationDialog>(u"POS Terminal"_s, lov_, service_, this);
  } else if (title_ == u"POS Session Open"_s) {
    dialog = std::make_unique<SalesOperationDialog>(u"POS Session Open"_s, lov_, service_, this);
  } else if (title_ == u"Receive Customer Payment"_s) {
    dialog = std::make_unique<SalesOperationDialog>(u"Customer Receipt"_s, lov_, service_, this);
  } else if (title_ == u"Sales Return"_s) {
    dialog = std::make_unique<SalesReturnDialog>(*lov_, *service_, this);
  } else if (title_ == u"Refund Processing"_s) {
    dialog = std::make_unique<RefundDialog>(*lov_, *service_, this);
  } else {
    return;
  }
  // Reloads when the dialog closes as accepted; cancelling it leaves the list as it is.
  if (dialog->exec() == QDialog::Accepted) load();
}

void EntityPage::edit() {
  const ReloadAfterUnknownOutcome reload_after_unknown([this] { load(); });
  const std::optional<QString> reference = selected_ref();
  if (!reference) {
    information(this, u"Edit"_s, u"Select a record first."_s);
    return;
  }
  // A record that cannot be read keeps its form from opening (the form said why).
  if (title_ == CUSTOMERS_TITLE) {
    // The constructor has already tried to read the record, so loaded() is tested first and exec()
    // is skipped when that failed.
    CustomerForm form(lov_, service_, *reference, this, simple_mode_);
    if (form.loaded() && form.exec() == QDialog::Accepted) load();
  } else if (title_ == u"Customer Groups"_s) {
    CustomerGroupForm form(lov_, service_, *reference, this);
    if (form.loaded() && form.exec() == QDialog::Accepted) load();
  }
}

// Shows the current row's cells as they are displayed, one "Label: value" line per column, without
// asking the server. A column without a cell gives an empty value.
void EntityPage::view() {
  const int row = table_->currentRow();
  if (row < 0) {
    information(this, u"View"_s, u"Select a record first."_s);
    return;
  }
  QStringList lines;
  for (int column = 0; column < columns_.size(); ++column) {
    const QTableWidgetItem *item = table_->item(row, column);
    lines << columns_[column].label + u": "_s + (item ? item->text() : QString());
  }
  information(this, title_, lines.join(u'\n'));
}

void EntityPage::close_session() {
  const std::optional<QString> reference = selected_ref();
  if (!reference) {
    information(this, u"Close Session"_s, u"Select a session first."_s);
    return;
  }
  // Lives on the stack until the method ends, so the amount and the reason can still be read from
  // its fields after exec() has returned.
  QDialog dialog(this);
  dialog.setWindowTitle(u"Close POS Session"_s);
  auto *form = new QFormLayout(&dialog);
  auto *actual = new QDoubleSpinBox(&dialog);
  actual->setRange(0, 999999999);
  actual->setDecimals(2);
  actual->setValue(0);
  actual->setObjectName(u"actualCash"_s);
  auto *reason = new QLineEdit(&dialog);
  reason->setMaxLength(500);
  reason->setObjectName(u"varianceReason"_s);
  form->addRow(u"Actual Cash"_s, actual);
  form->addRow(u"Variance Reason"_s, reason);
  QPushButton *confirm = sales::button(u"Close Session"_s, u"session_close"_s, [&dialog] { dialog.accept(); }, true, &dialog);
  form->addRow(confirm);
  if (dialog.exec() != QDialog::Accepted) return;
  // Trimmed, so a reason of spaces counts as none and travels as null.
  const QString why = reason->text().trimmed();
  // The spin box holds two decimals; its text is the amount as typed, so no binary fraction travels.
  const Json body{{"actual_cash", Json::parse(QString::number(actual->value(), 'f', 2).toStdString())},
                  {"variance_reason", why.isEmpty() ? Json() : Json(why.toStdString())}};
  // Disabled while the request runs so that a second press can't close the session twice. Both
  // ways out, failure and success, enable it again.
  QPushButton *b = buttons_.value(u"Close Session"_s);
  if (b) b->setEnabled(false);
  try {
    // For a session with the reference R1 the path is "pos-sessions/R1/close".
    service_->create(u"pos-sessions/"_s + api_path_segment(*reference) + u"/close"_s, body);
  } catch (const std::exception &error) {
    if (b) b->setEnabled(true);
    warning(this, u"Close failed"_s, failure_text(error));
    return;
  }
  if (b) b->setEnabled(true);
  load();
}

void EntityPage::post_return() {
  const std::optional<QString> reference = selected_ref();
  if (!reference) {
    information(this, u"Post Return"_s, u"Select a sales return first."_s);
    return;
  }
  QMessageBox question(QMessageBox::Question, u"Post Sales Return"_s,
                       u"Post this return and update inventory and customer ledger?"_s,
                       QMessageBox::Yes | QMessageBox::No, this);
  question.setTextFormat(Qt::PlainText);
  // No is preselected, so pressing Enter by habit doesn't post the return.
  question.setDefaultButton(QMessageBox::No);
  if (question.exec() != QMessageBox::Yes) return;
  QPushButton *b = buttons_.value(u"Post Return"_s);
  if (b) b->setEnabled(false);
  try {
    // Needs no data beyond the reference in the path, so the body is an empty object.
    service_->create(u"sales-returns/"_s + api_path_segment(*reference) + u"/post"_s, Json::object());
  } catch (const std::exception &error) {
    if (b) b->setEnabled(true);
    warning(this, u"Post failed"_s, failure_text(error));
    return;
  }
  if (b) b->setEnabled(true);
  load();
}

// Uses choose_save_path when one is set and the system's file dialog otherwise. An empty result
// means the user cancelled, and the caller has to test for it.
QString EntityPage::save_path(const QString &title, const QString &proposed, const QString &filter) {
  return choose_save_path ? choose_save_path(this, title, proposed, filter)
                          : QFileDialog::getSaveFileName(this, title, proposed, filter);
}

void EntityPage::export_rows() {
  Json records;
  const LoadRule rule = load_rule(path_);
  // These rows are complete as they stand: a Whole screen received everything in one answer, and a
  // ledger without a customer has nothing to ask for. Other screens hold one page and have to
  // fetch the rest.
  if (rule == LoadRule::Whole || (rule == LoadRule::Ledger && !(customer_ && customer_->selected_key()))) {
    records = rows_;
  } else {
    // The filters as they stand when Export is pressed, every page of them.
    const QString search = search_->text();
    // Read once before the first request, so every page is fetched with the same filters.
    const Json filters = current_filters();
    try {
      // Asks for 100 records per page instead of the 20 on screen, which takes fewer requests: 250
      // records need 3 and not 13.
      records = fetch_all_pages(
          [this, &search, &filters](int page, int page_size) {
            return service_->list(path_, search, page, page_size, filters);
          },
          100);
    } catch (const std::exception &error) {
      // Ends without writing a file, so an incomplete list can't be mistaken for the full export.
      warning(this, u"Export failed"_s, u"Unable to retrieve all matching records.\n\n"_s + failure_text(error));
      return;
    }
  }
  save_records_csv(this, records, pairs_of(columns_), export_file_name(title_), u"CSV (*.csv)"_s, choose_save_path,
                   message_);
}

void EntityPage::customer_template() {
  const QString entity = import_entity(title_);
  if (entity.isEmpty()) return;
  // The file is chosen before the server is asked, so cancelling costs no request. The proposed
  // name for customers is "customers-import-template.xlsx".
  const QString target = save_path(u"Sample Template"_s, entity + u"-import-template.xlsx"_s,
                                   u"Excel Workbook (*.xlsx)"_s);
  if (target.isEmpty()) return;
  try {
    // The server describes the columns it accepts, and the workbook is written from that answer.
    const Json contract = service_->import_template(entity);
    SpreadsheetImportService::write_template(target, title_, contract);
  } catch (const std::exception &error) {
    warning(this, u"Template failed"_s, failure_text(error));
    return;
  }
  message_->setText(u"Sample template saved to %1"_s.arg(target));
}

void EntityPage::import_customers() {
  const QString entity = import_entity(title_);
  if (entity.isEmpty()) return;
  // Groups are imported through the sales service itself; customers go through the proxy kept in
  // import_proxy_, which outlives this call as a member of the page.
  const ImportService *service = service_;
  if (entity == u"customers"_s) {
    // The progress window of an earlier import polls through the old proxy: keep that one.
    if (!import_proxy_) import_proxy_ = std::make_unique<ImportJobServiceProxy>(*service_, u"customers"_s);
    service = import_proxy_.get();
  }
  SpreadsheetImportDialog dialog(*service, entity, title_, QString(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  // An accepted dialog can mean two things: a job that is still running on the server, for which a
  // reload now would be too early, or an import that has finished.
  if (dialog.job_started()) {
    // The progress window reloads this screen when the job completes.
    message_->setText(u"Customer import is running safely on the server. View the progress window for live status."_s);
  } else {
    // The reload comes first because load() writes to the same label as the message after it.
    load();
    message_->setText(u"Import completed successfully."_s);
  }
}

void EntityPage::previous() {
  // Stops at the first page: from page 1 the subtraction gives 0 and max turns it back into 1, so
  // the button just reloads that page.
  page_ = std::max(1, page_ - 1);
  load();
}

void EntityPage::next() {
  ++page_;
  load();
}
