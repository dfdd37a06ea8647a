#include "ui/pages/purchasing/purchasing_entity_page.h"

#include "core/guarded.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "ui/dialogs/goods_receipt_dialog.h"
#include "ui/dialogs/purchasing_print_preview.h"
#include "ui/dialogs/supplier_invoice_dialog.h"
#include "ui/dialogs/supplier_payment_dialog.h"
#include "ui/pages/purchasing/purchasing_common.h"
#include "ui/pages/purchasing/purchasing_document_form.h"
#include "ui/pages/purchasing/supplier_form.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/workflow_runner.h"
#include "ui/widgets/unknown_outcome_reload.h"

#include <QColor>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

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

ListScreen::Look kPurchasingLook(const QString &title) {
  ListScreen::Look look;
  look.object_name = u"purchasingEntityPage"_s;
  look.trail = u"Purchasing / "_s;
  look.trail_colour = u"#526575"_s;
  look.logo = true;
  look.search_placeholder = u"Search "_s + title.toLower() + u" by code, document number or name…"_s;
  look.print_failure = u"Print"_s;
  return look;
}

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

}  // namespace

PurchasingEntityPage::PurchasingEntityPage(const QString &title, const QString &path, const QString &icon,
                                           const QList<ScreenColumn> &columns, PurchasingService *service,
                                           LovService *lov, QWidget *parent)
    : ListScreen(title, path, icon, columns, service, service, kPurchasingLook(title), parent),
      service_(service),
      lov_(lov) {
  // The search field with Filters and Refresh, the record buttons beneath: on a screen with ten
  // buttons one row left the search field no room at all.
  QList<Action> actions;
  for (const auto &[label, glyph] : kPurchasingToolbar) {
    const QString text = label;
    std::function<void()> handler;
    if (text == u"Filters"_s) handler = [this] { show_filters(); };
    else if (text == u"Refresh"_s) handler = [this] { load(); };
    else if (text == u"Add / New"_s) handler = [this] { open_add(); };
    else if (text == u"Edit"_s) handler = [this] { edit_selected(); };
    else if (text == u"View"_s) handler = [this] { view_selected(); };
    else if (text == u"Activate"_s || text == u"Deactivate"_s) handler = [this, text] { change_status(text); };
    else if (text == u"Print"_s) handler = [this] { print_selected(); };
    else if (text == u"Export"_s) handler = [this] { export_rows(); };
    else if (text == u"Import"_s) handler = [this] { import_rows(); };
    else if (text == u"Sample Template"_s) handler = [this] { download_template(); };
    else handler = [this, text] { workflow(text); };
    Action action{label, glyph, handler, label == u"Add / New"_s, shows(label, title)};
    action.beside_search = text == u"Filters"_s || text == u"Refresh"_s;
    if ((text == u"Activate"_s || text == u"Deactivate"_s) && kSupplierScreens.contains(title)) {
      const QString wanted = text == u"Activate"_s ? u"INACTIVE"_s : u"ACTIVE"_s;
      action.shown_for = [wanted](const Json &record) { return purchasing_ui::text_of(record, "status") == wanted; };
    }
    actions << action;
  }
  Imports imports;
  imports.entity = kPurchasingImportEntities.value(title);
  imports.job_area = u"purchasing"_s;
  imports.template_title = u"Save Sample Template"_s;
  imports.contract_first = true;
  imports.sheet_named_by_entity = true;
  imports.template_failure = u"Template"_s;
  build(actions, {}, imports);
  message_->setObjectName(u"secondary"_s);
}

QStringList PurchasingEntityPage::toolbar_for(const QString &title) {
  QStringList out;
  for (const auto &[label, glyph] : kPurchasingToolbar)
    if (shows(label, title)) out << label;
  return out;
}

void PurchasingEntityPage::fill_cell(QTableWidgetItem *item, const ScreenColumn &column, const Json &record) const {
  ListScreen::fill_cell(item, column, record);
  if (column.field == u"status"_s) {
    const auto [text, colour] = badge(purchasing_ui::text_of(record, "status"));
    item->setText(text);
    if (!colour.isEmpty()) item->setForeground(QColor(colour));
  }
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
    accepted = purchasing_ui::accepted<SupplierForm>(lov_, service_, std::nullopt, this);
  } else if (title_ == u"Purchase Requisitions"_s || title_ == u"Purchase Orders"_s) {
    accepted = purchasing_ui::accepted<PurchasingDocumentForm>(title_, lov_, service_, path_, this);
  } else if (title_ == u"Goods Receipt Notes"_s) {
    accepted = purchasing_ui::accepted<GoodsReceiptDialog>(*lov_, *service_, this);
  } else if (title_ == u"Supplier Invoices"_s) {
    accepted = purchasing_ui::accepted<SupplierInvoiceDialog>(*lov_, *service_, this);
  } else if (title_ == u"Purchase Returns"_s) {
    accepted = purchasing_ui::accepted<PurchaseReturnDialog>(*lov_, *service_, this);
  } else if (title_ == u"Supplier Payments"_s) {
    accepted = purchasing_ui::accepted<SupplierPaymentDialog>(*lov_, *service_, this);
  } else if (kNestedKinds.contains(title_)) {
    const std::optional<QString> supplier = pick_supplier();
    if (!supplier) return;
    accepted = purchasing_ui::accepted<SupplierNestedForm>(kNestedKinds.value(title_), *supplier, service_,
                                                           std::nullopt, this);
  } else {
    return;
  }
  if (accepted) load();
}

void PurchasingEntityPage::edit_selected() {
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

void PurchasingEntityPage::view_selected() {
  if (table()->currentRow() < 0) {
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

void PurchasingEntityPage::show_filters() {
  message_->setText(u"Status, company, branch, supplier and date filters are processed server-side."_s);
}
