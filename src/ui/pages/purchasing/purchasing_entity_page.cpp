#include "ui/pages/purchasing/purchasing_entity_page.h"

#include "core/guarded.h"
#include "services/import_service.h"
#include "services/list_helpers.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "services/spreadsheet_import_service.h"
#include "ui/dialogs/goods_receipt_dialog.h"
#include "ui/dialogs/purchasing_print_preview.h"
#include "ui/dialogs/spreadsheet_import_dialog.h"
#include "ui/dialogs/supplier_invoice_dialog.h"
#include "ui/dialogs/supplier_payment_dialog.h"
#include "ui/icons/icon_manager.h"
#include "ui/pages/purchasing/purchasing_common.h"
#include "ui/pages/purchasing/purchasing_document_form.h"
#include "ui/pages/purchasing/supplier_form.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/record_export.h"
#include "ui/widgets/table_helpers.h"
#include "ui/widgets/workflow_runner.h"
#include "ui/widgets/unknown_outcome_reload.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPurchasingReferenceRole = Qt::UserRole;
constexpr int kPurchasingRecordRole = Qt::UserRole + 1;

const QStringList kSupplierScreens = {u"Suppliers"_s, u"Supplier Contacts"_s, u"Supplier Addresses"_s,
                                      u"Supplier Bank Accounts"_s};
const QHash<QString, QString> kNestedKinds = {{u"Supplier Contacts"_s, u"contacts"_s},
                                              {u"Supplier Addresses"_s, u"addresses"_s},
                                              {u"Supplier Bank Accounts"_s, u"banks"_s}};
const QStringList kDocumentScreens = {u"Purchase Requisitions"_s, u"Purchase Orders"_s,
                                      u"Goods Receipt Notes"_s,   u"Supplier Invoices"_s,
                                      u"Purchase Returns"_s,      u"Supplier Credit / Debit Notes"_s,
                                      u"Supplier Payments"_s};
const QHash<QString, QString> kPurchasingImportEntities = {{u"Suppliers"_s, u"suppliers"_s},
                                                 {u"Supplier Contacts"_s, u"supplier-contacts"_s},
                                                 {u"Supplier Addresses"_s, u"supplier-addresses"_s},
                                                 {u"Supplier Bank Accounts"_s, u"supplier-bank-accounts"_s}};

// Label, icon, in toolbar order.
const QList<std::pair<QString, QString>> kPurchasingToolbar = {
    {u"Filters"_s, u"filter"_s},  {u"Refresh"_s, u"refresh"_s},   {u"Add / New"_s, u"add"_s},
    {u"Edit"_s, u"edit"_s},       {u"View"_s, u"view"_s},         {u"Submit"_s, u"submit"_s},
    {u"Activate"_s, u"activate"_s}, {u"Deactivate"_s, u"deactivate"_s}, {u"Inspect"_s, u"view"_s},
    {u"Approve"_s, u"approval"_s}, {u"Post"_s, u"submit"_s},      {u"Cancel"_s, u"clear"_s},
    {u"Print"_s, u"print"_s},     {u"Export"_s, u"export"_s},     {u"Import"_s, u"import"_s},
    {u"Sample Template"_s, u"template"_s}};

bool shows(const QString &label, const QString &title) {
  const bool supplier = kSupplierScreens.contains(title);
  const bool document = kDocumentScreens.contains(title);
  if (label == u"Filters"_s || label == u"Refresh"_s || label == u"View"_s || label == u"Export"_s) return true;
  if (label == u"Add / New"_s) return supplier || (document && title != u"Supplier Credit / Debit Notes"_s);
  if (label == u"Edit"_s || label == u"Deactivate"_s || label == u"Import"_s || label == u"Sample Template"_s)
    return supplier;
  if (label == u"Activate"_s) return kNestedKinds.contains(title);
  if (label == u"Submit"_s || label == u"Approve"_s || label == u"Cancel"_s || label == u"Print"_s) return document;
  if (label == u"Inspect"_s) return title == u"Goods Receipt Notes"_s;
  if (label == u"Post"_s)
    return QStringList{u"Goods Receipt Notes"_s, u"Supplier Invoices"_s, u"Purchase Returns"_s, u"Supplier Payments"_s}
        .contains(title);
  return false;
}

long long purchasing_whole(const Json &value, long long fallback) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number()) return static_cast<long long>(value.get<double>());
  if (value.is_string()) {
    bool ok = false;
    const long long n = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
    if (ok) return n;
  }
  return fallback;
}

// Disables the button while a request it started runs, so queued presses find it disabled.
class BusyButton {
 public:
  explicit BusyButton(QPushButton *button) : button_(button) {
    if (button_) button_->setEnabled(false);
  }
  ~BusyButton() {
    // Enabled again from the event loop, after the presses queued while the request blocked the
    // window have reached the disabled button.
    if (button_) QTimer::singleShot(0, button_, [b = QPointer<QPushButton>(button_)] { if (b) b->setEnabled(true); });
  }
  BusyButton(const BusyButton &) = delete;
  BusyButton &operator=(const BusyButton &) = delete;

 private:
  QPushButton *button_;
};

}  // namespace

PurchasingEntityPage::PurchasingEntityPage(const QString &title, const QString &path, const QString &icon,
                                           const QList<purchasing::ScreenColumn> &columns,
                                           PurchasingService *service, LovService *lov, QWidget *parent)
    : QWidget(parent), title_(title), path_(path), columns_(columns), service_(service), lov_(lov) {
  setObjectName(u"purchasingEntityPage"_s);
  auto *layout = new QVBoxLayout(this);

  auto *heading = new QHBoxLayout;
  auto *badge_button = new QPushButton(IconManager::get(icon), QString(), this);
  badge_button->setFlat(true);
  heading->addWidget(badge_button);
  auto *titles = new QVBoxLayout;
  auto *title_label = plain_label(title, this);
  title_label->setStyleSheet(u"font-size:16pt;font-weight:700;"_s);
  auto *trail = plain_label(u"Purchasing / "_s + title, this);
  trail->setStyleSheet(u"color:#526575;"_s);
  titles->addWidget(title_label);
  titles->addWidget(trail);
  heading->addLayout(titles);
  heading->addStretch();
  auto *logo = new BrandLogo(true, this);
  logo->setFixedSize(100, 42);
  heading->addWidget(logo);
  layout->addLayout(heading);

  // The search field with Filters and Refresh, the record buttons beneath: on a screen with ten
  // buttons one row left the search field no room at all.
  auto *search_row = new QHBoxLayout;
  auto *toolbar = new QHBoxLayout;
  search_ = new QLineEdit(this);
  search_->setPlaceholderText(u"Search "_s + title.toLower() + u" by code, document number or name…"_s);
  search_->setMaxLength(200);
  connect(search_, &QLineEdit::returnPressed, this, guarded([this] { load(); }));
  search_row->addWidget(search_, 1);
  for (const auto &[label, glyph] : kPurchasingToolbar) {
    const QString text = label;
    std::function<void()> handler;
    if (text == u"Filters"_s) handler = [this] { filters(); };
    else if (text == u"Refresh"_s) handler = [this] { load(); };
    else if (text == u"Add / New"_s) handler = [this] { open_add(); };
    else if (text == u"Edit"_s) handler = [this] { edit(); };
    else if (text == u"View"_s) handler = [this] { view(); };
    else if (text == u"Activate"_s || text == u"Deactivate"_s) handler = [this, text] { change_status(text); };
    else if (text == u"Print"_s) handler = [this] { print_document(); };
    else if (text == u"Export"_s) handler = [this] { export_(); };
    else if (text == u"Import"_s) handler = [this] { import_file(); };
    else if (text == u"Sample Template"_s) handler = [this] { template_(); };
    else handler = [this, text] { workflow(text); };
    auto *button = PurchasingPrintPreview::action_button(label, glyph, handler, label == u"Add / New"_s, this);
    button->setVisible(shows(label, title));
    toolbar_buttons_.insert(label, button);
    (text == u"Filters"_s || text == u"Refresh"_s ? search_row : toolbar)->addWidget(button);
  }
  toolbar->addStretch();
  layout->addLayout(search_row);
  layout->addLayout(toolbar);

  table_ = new QTableWidget(0, static_cast<int>(columns.size()), this);
  QStringList headings;
  for (const auto &c : columns) headings << c.label;
  table_->setHorizontalHeaderLabels(headings);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table_->setSortingEnabled(true);
  configure_data_table(table_, purchasing::column_pairs(columns));
  connect(table_, &QTableWidget::cellDoubleClicked, this, guarded([this] { view(); }));
  connect(table_, &QTableWidget::itemSelectionChanged, this, guarded([this] { update_actions(); }));
  connect(table_, &QTableWidget::currentCellChanged, this, guarded([this] { update_actions(); }));
  layout->addWidget(table_, 1);

  auto *footer = new QHBoxLayout;
  message_ = plain_label(u"Ready."_s, this);
  message_->setObjectName(u"secondary"_s);
  footer->addWidget(message_);
  footer->addStretch();
  auto *previous_button = PurchasingPrintPreview::action_button(u"Previous"_s, u"previous"_s, [this] { previous(); }, false, this);
  page_label_ = plain_label(u"Page 1"_s, this);
  auto *next_button = PurchasingPrintPreview::action_button(u"Next"_s, u"next"_s, [this] { next(); }, false, this);
  footer->addWidget(previous_button);
  footer->addWidget(page_label_);
  footer->addWidget(next_button);
  layout->addLayout(footer);

  QTimer::singleShot(0, this, guarded([this] { load(); }));
}

QStringList PurchasingEntityPage::toolbar_for(const QString &title) {
  QStringList out;
  for (const auto &[label, glyph] : kPurchasingToolbar)
    if (shows(label, title)) out << label;
  return out;
}

QString PurchasingEntityPage::export_file_name(const QString &title) {
  return title.toLower().replace(u' ', u'_').replace(u'/', u'_') + u".csv"_s;
}

std::pair<QString, QString> PurchasingEntityPage::badge(const QString &status) {
  static const QHash<QString, QString> colours = {{u"POSTED"_s, u"#198754"_s},    {u"APPROVED"_s, u"#1479B8"_s},
                                                  {u"SUBMITTED"_s, u"#B76E00"_s}, {u"REJECTED"_s, u"#C9364B"_s},
                                                  {u"CANCELLED"_s, u"#718392"_s}, {u"BLOCKED"_s, u"#C9364B"_s}};
  const auto it = colours.find(status);
  if (it == colours.end()) return {status, QString()};
  return {u"● "_s + purchasing_ui::field_heading(status), it.value()};
}

QString PurchasingEntityPage::record_path() const {
  return path_.endsWith(u"/list"_s) ? path_.chopped(5) : path_;
}

QString PurchasingEntityPage::_import_entity() const { return kPurchasingImportEntities.value(title_); }

void PurchasingEntityPage::load() {
  message_->setText(u"Loading…"_s);
  Json answer;
  try {
    answer = service_->list(path_, search_->text(), page_, 20);
    if (!answer.is_object()) throw std::runtime_error("The server's answer is not a list page.");
  } catch (const std::exception &error) {
    message_->setText(u"Unable to load records: "_s + failure_text(error));
    return;
  }
  const Json &items = purchasing_ui::member(answer, "items");
  items_ = items.is_array() ? items : Json::array();
  show_rows();
  const long long shown_page = purchasing_whole(purchasing_ui::member(answer, "page"), 1);
  long long total_pages = purchasing_whole(purchasing_ui::member(answer, "total_pages"), 1);
  if (total_pages <= 0) total_pages = 1;
  page_label_->setText(u"Page %1 of %2"_s.arg(shown_page).arg(total_pages));
  const long long records = purchasing_whole(purchasing_ui::member(answer, "total_records"), static_cast<long long>(items_.size()));
  message_->setText(items_.empty() ? u"No matching records."_s : u"%1 matching record(s)"_s.arg(records));
  update_actions();
}

void PurchasingEntityPage::show_rows() {
  table_->setSortingEnabled(false);
  table_->clearContents();
  table_->setRowCount(static_cast<int>(items_.size()));
  int row = 0;
  for (const Json &record : items_) {
    for (int column = 0; column < columns_.size(); ++column) {
      const QString &key = columns_[column].field;
      const std::string k = key.toStdString();
      auto *item = new QTableWidgetItem;
      format_table_item(item, key, purchasing_ui::member(record, k.c_str()));
      if (key == u"status"_s) {
        const auto [text, colour] = badge(purchasing_ui::text_of(record, "status"));
        item->setText(text);
        if (!colour.isEmpty()) item->setForeground(QColor(colour));
      }
      if (column == 0) {
        item->setData(kPurchasingReferenceRole, purchasing_ui::text_of(record, "reference"));
        item->setData(kPurchasingRecordRole, QString::fromStdString(record.dump()));
      }
      table_->setItem(row, column, item);
    }
    ++row;
  }
  table_->setSortingEnabled(true);
}

std::optional<Json> PurchasingEntityPage::selected_item() const {
  const int row = table_->currentRow();
  if (row < 0 || table_->selectedItems().isEmpty()) return std::nullopt;
  const QTableWidgetItem *first = table_->item(row, 0);
  if (!first) return std::nullopt;
  Json record = Json::parse(first->data(kPurchasingRecordRole).toString().toStdString(), nullptr, false);
  if (!record.is_object()) return std::nullopt;
  return record;
}

std::optional<QString> PurchasingEntityPage::selected_reference() const {
  const int row = table_->currentRow();
  if (row < 0) return std::nullopt;
  const QTableWidgetItem *first = table_->item(row, 0);
  if (!first) return std::nullopt;
  const QString reference = first->data(kPurchasingReferenceRole).toString();
  if (reference.isEmpty()) return std::nullopt;
  return reference;
}

PurchasingEntityPage::~PurchasingEntityPage() = default;

void PurchasingEntityPage::update_actions() {
  if (!kSupplierScreens.contains(title_)) return;
  const QString status = purchasing_ui::text_of(purchasing_ui::member(selected_item().value_or(Json::object()), "status"));
  toolbar_buttons_[u"Activate"_s]->setVisible(status == u"INACTIVE"_s);
  toolbar_buttons_[u"Deactivate"_s]->setVisible(status == u"ACTIVE"_s);
}

bool PurchasingEntityPage::run_modal(QDialog &dialog) { return dialog.exec() == QDialog::Accepted; }

std::optional<QString> PurchasingEntityPage::pick_supplier() {
  if (choose_supplier) return choose_supplier(this);
  QDialog chooser(this);
  chooser.setWindowTitle(u"Select Supplier"_s);
  auto *form = new QFormLayout(&chooser);
  auto *supplier = new PopupLov(u"Supplier"_s, u"suppliers"_s, lov_, Json::object(), false, &chooser);
  form->addRow(u"Supplier"_s, supplier);
  form->addRow(PurchasingPrintPreview::action_button(u"Continue"_s, u"select"_s, [&chooser] { chooser.accept(); },
                                                     true, &chooser));
  if (chooser.exec() != QDialog::Accepted || !supplier->selected_key() || supplier->selected_key()->isEmpty())
    return std::nullopt;
  return supplier->selected_key();
}

void PurchasingEntityPage::open_add() {
  const ReloadAfterUnknownOutcome reload_after_unknown([this] { load(); });
  bool accepted = false;
  if (title_ == u"Suppliers"_s) {
    SupplierForm form(lov_, service_, std::nullopt, this);
    accepted = run_modal(form);
  } else if (title_ == u"Purchase Requisitions"_s || title_ == u"Purchase Orders"_s) {
    PurchasingDocumentForm form(title_, lov_, service_, path_, this);
    accepted = run_modal(form);
  } else if (title_ == u"Goods Receipt Notes"_s) {
    GoodsReceiptDialog dialog(*lov_, *service_, this);
    accepted = run_modal(dialog);
  } else if (title_ == u"Supplier Invoices"_s) {
    SupplierInvoiceDialog dialog(*lov_, *service_, this);
    accepted = run_modal(dialog);
  } else if (title_ == u"Purchase Returns"_s) {
    PurchaseReturnDialog dialog(*lov_, *service_, this);
    accepted = run_modal(dialog);
  } else if (title_ == u"Supplier Payments"_s) {
    SupplierPaymentDialog dialog(*lov_, *service_, this);
    accepted = run_modal(dialog);
  } else if (kNestedKinds.contains(title_)) {
    const std::optional<QString> supplier = pick_supplier();
    if (!supplier) return;
    SupplierNestedForm form(kNestedKinds.value(title_), *supplier, service_, std::nullopt, this);
    accepted = run_modal(form);
  } else {
    return;
  }
  if (accepted) load();
}

void PurchasingEntityPage::edit() {
  const ReloadAfterUnknownOutcome reload_after_unknown([this] { load(); });
  const std::optional<QString> reference = selected_reference();
  if (!reference) {
    information(this, u"Edit"_s, u"Select a record first."_s);
    return;
  }
  if (title_ == u"Suppliers"_s) {
    SupplierForm form(lov_, service_, *reference, this);
    if (!form.loaded()) return;
    if (run_modal(form)) load();
    return;
  }
  if (!kNestedKinds.contains(title_)) return;
  const QString supplier = purchasing_ui::text_of(selected_item().value_or(Json::object()), "supplier_reference");
  if (supplier.isEmpty()) {
    warning(this, u"Edit"_s, u"The supplier reference is unavailable."_s);
    return;
  }
  SupplierNestedForm form(kNestedKinds.value(title_), supplier, service_, *reference, this);
  if (!form.loaded()) return;
  if (run_modal(form)) load();
}

void PurchasingEntityPage::view() {
  if (table_->currentRow() < 0) {
    information(this, u"View"_s, u"Select a record first."_s);
    return;
  }
  Json record;
  try {
    record = service_->detail(record_path(), selected_reference().value_or(QString()));
    if (!record.is_object()) throw std::runtime_error("not a record");
  } catch (const std::exception &) {
    record = selected_item().value_or(Json::object());
  }
  information(this, title_, purchasing_ui::record_lines(record, {u"version"_s, u"reference"_s}, true));
}

void PurchasingEntityPage::change_status(const QString &button_text) {
  const std::optional<Json> record = selected_item();
  if (!record) {
    information(this, u"Status"_s, u"Select a record first."_s);
    return;
  }
  const QString action = button_text == u"Activate"_s ? u"activate"_s : u"deactivate"_s;
  const QString word = button_text == u"Activate"_s ? u"Activate"_s : u"Deactivate"_s;
  if (!purchasing_ui::question(this, word, word + u" the selected record?"_s)) return;
  {
    BusyButton busy(toolbar_buttons_.value(button_text));
    try {
      service_->action(record_path(), purchasing_ui::text_of(*record, "reference"), action);
    } catch (const std::exception &error) {
      warning(this, u"Status change failed"_s, failure_text(error));
      return;
    }
  }
  information(this, u"Status updated"_s, u"The record was %1d successfully."_s.arg(action));
  load();
}

void PurchasingEntityPage::workflow(const QString &button_text) {
  static const QHash<QString, QString> actions = {{u"Submit"_s, u"submit"_s},
                                                  {u"Inspect"_s, u"inspect"_s},
                                                  {u"Approve"_s, u"approve"_s},
                                                  {u"Post"_s, u"post"_s},
                                                  {u"Cancel"_s, u"cancel"_s}};
  const QString action = actions.value(button_text);
  if (action.isEmpty()) return;
  BusyButton busy(toolbar_buttons_.value(button_text));
  run_workflow(this, *service_, path_, selected_reference(), action, [this] { load(); }, action == u"cancel"_s);
}

void PurchasingEntityPage::filters() {
  message_->setText(u"Status, company, branch, supplier and date filters are processed server-side."_s);
}

void PurchasingEntityPage::export_() {
  Json records;
  const QString search = search_->text();
  try {
    records = fetch_all_pages(
        [this, &search](int page, int page_size) { return service_->list(path_, search, page, page_size); }, 100);
  } catch (const std::exception &error) {
    warning(this, u"Export failed"_s, u"Unable to retrieve all matching records.\n\n"_s + failure_text(error));
    return;
  }
  save_records_csv(this, records, purchasing::column_pairs(columns_), export_file_name(title_), u"CSV Files (*.csv)"_s,
                   choose_save_path, message_);
}

void PurchasingEntityPage::import_file() {
  const QString entity = _import_entity();
  if (entity.isEmpty()) return;
  // The progress window outlives the dialog and keeps using the proxy, so the screen holds it.
  if (!import_proxy_) import_proxy_ = std::make_unique<ImportJobServiceProxy>(*service_, u"purchasing"_s);
  SpreadsheetImportDialog dialog(*import_proxy_, entity, title_, QString(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  if (dialog.job_started()) {
    message_->setText(u"Import is running safely on the server. View the progress window for live status."_s);
  } else {
    message_->setText(u"Import completed. The list has been refreshed."_s);
    load();
  }
}

void PurchasingEntityPage::template_() {
  const QString entity = _import_entity();
  if (entity.isEmpty()) return;
  Json contract;
  try {
    contract = service_->template_(entity);
  } catch (const std::exception &error) {
    warning(this, u"Template"_s, failure_text(error));
    return;
  }
  const QString proposed = entity + u"-import-template.xlsx"_s;
  const QString filter = u"Excel Workbook (*.xlsx)"_s;
  const QString target = choose_save_path
                             ? choose_save_path(this, u"Save Sample Template"_s, proposed, filter)
                             : QFileDialog::getSaveFileName(this, u"Save Sample Template"_s, proposed, filter);
  if (target.isEmpty()) return;
  int columns = 0;
  try {
    columns = SpreadsheetImportService::write_template(target, entity, contract);
  } catch (const std::exception &error) {
    warning(this, u"Template"_s, failure_text(error));
    return;
  }
  message_->setText(u"Saved %1-column sample template to %2"_s.arg(columns).arg(target));
}

void PurchasingEntityPage::print_document() {
  const std::optional<QString> reference = selected_reference();
  if (!reference) {
    information(this, u"Print"_s, u"Select a document before printing."_s);
    return;
  }
  Json document;
  try {
    document = service_->detail(path_, *reference);
    if (!document.is_object()) throw std::runtime_error("The server's answer is not a document.");
  } catch (const std::exception &error) {
    warning(this, u"Print"_s, failure_text(error));
    return;
  }
  PurchasingPrintPreview preview(title_, document, &service_->client, this);
  preview.exec();
}

void PurchasingEntityPage::previous() {
  page_ = std::max(1, page_ - 1);
  load();
}

void PurchasingEntityPage::next() {
  ++page_;
  load();
}
