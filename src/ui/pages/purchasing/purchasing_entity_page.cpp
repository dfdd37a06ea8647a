/*
 * Serves every purchasing screen except the dashboard with one list page whose behaviour follows
 * the screen's kind. The constructor finds the screen's row by title and turns the fixed toolbar
 * order into actions, with shows() deciding which of them the kind offers; toolbar_for() asks the
 * same function, so the two agree. A button leads to a dialog, a workflow step or a status change,
 * and adding, editing and status changes go through the base list's reload helpers. Detail and
 * status requests use record_path() instead of the list path.
 */
#include "ui/pages/purchasing/purchasing_entity_page.h"

#include "core/guarded.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "ui/dialogs/goods_receipt_dialog.h"
#include "ui/dialogs/supplier_invoice_dialog.h"
#include "ui/dialogs/supplier_payment_dialog.h"
#include "ui/pages/common/form_helpers.h"
#include "ui/pages/purchasing/purchasing_document_form.h"
#include "ui/pages/purchasing/purchasing_page.h"
#include "ui/pages/purchasing/supplier_form.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/record_form.h"
#include "ui/widgets/workflow_runner.h"

#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// A supplier or one of its nested records.
bool supplier_screen(int kind) { return kind == purchasing::SUPPLIER || kind == purchasing::SUPPLIER_CHILD; }
// The keys must match the titles in SCREEN_SPECS letter for letter. A title without an entry, such
// as "Purchase Orders", gives an empty entity in the constructor, so renaming a supplier screen
// means changing its key here too.
const QHash<QString, QString> kPurchasingImportEntities = {
    {u"Suppliers"_s, u"suppliers"_s},
    {u"Supplier Contacts"_s, u"supplier-contacts"_s},
    {u"Supplier Addresses"_s, u"supplier-addresses"_s},
    {u"Supplier Bank Accounts"_s, u"supplier-bank-accounts"_s}};

// The toolbar, in order.
const QList<ListActionId> kPurchasingToolbar = {
    ListActionId::Filters, ListActionId::Refresh, ListActionId::Add,      ListActionId::Edit,
    ListActionId::View,    ListActionId::Submit,  ListActionId::Activate, ListActionId::Deactivate,
    ListActionId::Inspect, ListActionId::Approve, ListActionId::Post,     ListActionId::Cancel,
    ListActionId::Print,   ListActionId::Export,  ListActionId::Import,   ListActionId::SampleTemplate};

// The screens' own buttons: caption and icon; the others are those of every workspace.
const ListScreen::OwnLooks kPurchasingButtons = {
    {ListActionId::Add, {u"Add / New"_s, u"add"_s}},
    {ListActionId::Edit, {u"Edit"_s, u"edit"_s}},
    {ListActionId::Submit, {u"Submit"_s, u"submit"_s}},
    {ListActionId::Activate, {u"Activate"_s, u"activate"_s}},
    {ListActionId::Deactivate, {u"Deactivate"_s, u"deactivate"_s}},
    {ListActionId::Inspect, {u"Inspect"_s, u"view"_s}},
    {ListActionId::Approve, {u"Approve"_s, u"approval"_s}},
    {ListActionId::Post, {u"Post"_s, u"submit"_s}},
    {ListActionId::Cancel, {u"Cancel"_s, u"clear"_s}}};

// The keys are upper-case status codes. ACTIVE and INACTIVE, which the supplier buttons test for,
// have no entry.
const QHash<QString, QString> kPurchasingStatusColours = {
    {u"POSTED"_s, u"#198754"_s},   {u"APPROVED"_s, u"#1479B8"_s},  {u"SUBMITTED"_s, u"#B76E00"_s},
    {u"REJECTED"_s, u"#C9364B"_s}, {u"CANCELLED"_s, u"#718392"_s}, {u"BLOCKED"_s, u"#C9364B"_s}};

// For "Purchase Orders" the search hint reads "Search purchase orders by code, document number or
// name…". Designated initialisers must follow the order in which Look declares its fields.
ListScreen::Look kPurchasingLook(const QString &title) {
  return {.object_name = u"purchasingEntityPage"_s,
          .trail = u"Purchasing / "_s,
          .trail_colour = u"#526575"_s,
          .logo = true,
          .search_placeholder = u"Search "_s + title.toLower() + u" by code, document number or name…"_s,
          .print_failure = u"Print"_s,
          .filters_note = u"Status, company, branch, supplier and date filters are processed server-side."_s,
          .status_colours = kPurchasingStatusColours,
          .status_badges = true};
}

// Decides by kind alone; the test of the selected row's status is added in the constructor. An
// order gets Submit, Approve and Cancel, and a goods receipt gets Inspect and Post as well.
bool shows(ListActionId id, int kind) {
  using namespace purchasing;
  using enum ListActionId;
  const bool supplier = supplier_screen(kind);
  // Relies on the enum's order: REQUISITION (3) and everything after it count as documents, so a
  // new kind placed after SUPPLIER_CHILD gets the document buttons.
  const bool document = kind > SUPPLIER_CHILD;
  switch (id) {
    case Filters:
    case Refresh:
    case View:
    case Export:
      return true;
    // Notes are listed but have no entry form. A kind that is offered Add here also needs a case
    // in open_add().
    case Add:
      return supplier || (document && kind != SUPPLIER_NOTE);
    case Edit:
    case Deactivate:
    case Import:
    case SampleTemplate:
      return supplier;
    case Activate:
      return kind == SUPPLIER_CHILD;
    case Submit:
    case Approve:
    case Cancel:
    case Print:
      return document;
    case Inspect:
      return kind == GOODS_RECEIPT;
    case Post:
      return kind == GOODS_RECEIPT || kind == SUPPLIER_INVOICE || kind == PURCHASE_RETURN ||
             kind == SUPPLIER_PAYMENT;
    default:
      return false;
  }
}

}  // namespace

PurchasingEntityPage::PurchasingEntityPage(const QString &title, const QString &path, const QString &icon,
                                           const QList<ScreenColumn> &columns, PurchasingService *service,
                                           LovService *lov, QWidget *parent)
    : ListScreen(title, path, icon, columns, service, service, kPurchasingLook(title), parent),
      service_(service),
      lov_(lov),
      row_(screen_row(purchasing::SCREEN_SPECS, title)) {
  using enum ListActionId;
  // Builds a click handler for one workflow button. The inner lambda copies button and action
  // because it is called long after step() has returned; only "cancel" passes true as the last
  // argument.
  const auto step = [this](ListActionId button, const QString &action) {
    return [this, button, action] { workflow_step(button, action, action == u"cancel"_s); };
  };
  const QHash<ListActionId, std::function<void()>> handlers = {
      {Add, [this] { open_add(); }},
      {Edit, [this] { edit_selected(); }},
      {Submit, step(Submit, u"submit"_s)},
      {Activate, [this] { status_action(u"activate"_s); }},
      {Deactivate, [this] { status_action(u"deactivate"_s); }},
      {Inspect, step(Inspect, u"inspect"_s)},
      {Approve, step(Approve, u"approve"_s)},
      {Post, step(Post, u"post"_s)},
      {Cancel, step(Cancel, u"cancel"_s)}};
  const OwnActions own = own_actions(kPurchasingButtons, handlers);
  // The search field with Filters and Refresh, the record buttons beneath: on a screen with ten
  // buttons one row left the search field no room at all.
  QList<Action> actions;
  for (const ListActionId id : kPurchasingToolbar) {
    Action action = toolbar_action(id, own);
    action.primary = id == Add;
    action.offered = shows(id, row_.kind);
    action.beside_search = id == Filters || id == Refresh;
    // The two buttons follow the selected row: for a contact whose status is ACTIVE, Deactivate
    // passes its test and Activate does not. The wanted status is captured by value because the
    // test outlives this loop pass.
    if ((id == Activate || id == Deactivate) && supplier_screen(row_.kind)) {
      const QString wanted = id == Activate ? u"INACTIVE"_s : u"ACTIVE"_s;
      action.shown_for = [wanted](const Json &record) { return text_of(record, "status") == wanted; };
    }
    actions << action;
  }
  build(actions, {},
        Imports{.entity = kPurchasingImportEntities.value(title),
                .job_area = u"purchasing"_s,
                .template_title = u"Save Sample Template"_s,
                .contract_first = true,
                .sheet_named_by_entity = true,
                .template_failure = u"Template"_s});
  message_->setObjectName(u"secondary"_s);
}

// Needs no page instance. "Purchase Orders" gives nine captions: those of Filters, Refresh, Add,
// View, Submit, Approve, Cancel, Print and Export.
QStringList PurchasingEntityPage::toolbar_for(const QString &title) {
  QStringList out;
  const int kind = screen_row(purchasing::SCREEN_SPECS, title).kind;
  for (const ListActionId id : kPurchasingToolbar)
    if (shows(id, kind)) out << caption_of(id, kPurchasingButtons);
  return out;
}

// The 5 is the length of "/list": "suppliers/contacts/list" becomes "suppliers/contacts", while
// "suppliers" comes back unchanged.
QString PurchasingEntityPage::record_path() const {
  return path_.endsWith(u"/list"_s) ? path_.chopped(5) : path_;
}

std::optional<QString> PurchasingEntityPage::pick_supplier() {
  // A chooser that has been set replaces the dialog completely, and its answer is returned
  // unchecked.
  if (choose_supplier) return choose_supplier(this);
  QDialog chooser(this);
  chooser.setWindowTitle(u"Select Supplier"_s);
  auto *form = new QFormLayout(&chooser);
  auto *supplier = new PopupLov(u"Supplier"_s, u"suppliers"_s, lov_, Json::object(), false, &chooser);
  form->addRow(u"Supplier"_s, supplier);
  form->addRow(action_button(
      u"Continue"_s, u"select"_s, [&chooser] { chooser.accept(); }, true, &chooser));
  // Continue closes the dialog even when nothing is chosen, so an empty key is treated here like a
  // cancelled dialog.
  if (chooser.exec() != QDialog::Accepted || !supplier->selected_key() || supplier->selected_key()->isEmpty())
    return std::nullopt;
  return supplier->selected_key();
}

// Each branch returns true only when its form was accepted, and that result goes to
// reload_after().
void PurchasingEntityPage::open_add() {
  reload_after([this] {
    switch (row_.kind) {
      case purchasing::SUPPLIER:
        return record_form::accepted<SupplierForm>(lov_, service_, std::nullopt, this);
      case purchasing::REQUISITION:
      case purchasing::ORDER:
        return record_form::accepted<PurchasingDocumentForm>(title_, lov_, service_, path_, this);
      case purchasing::GOODS_RECEIPT:
        return record_form::accepted<GoodsReceiptDialog>(*lov_, *service_, this);
      case purchasing::SUPPLIER_INVOICE:
        return record_form::accepted<SupplierInvoiceDialog>(*lov_, *service_, this);
      case purchasing::PURCHASE_RETURN:
        return record_form::accepted<PurchaseReturnDialog>(*lov_, *service_, this);
      case purchasing::SUPPLIER_PAYMENT:
        return record_form::accepted<SupplierPaymentDialog>(*lov_, *service_, this);
      // The braces are required: without them the jump to default would cross the initialisation
      // of supplier, which C++ rejects. If no supplier was picked, the && stops before the form is
      // created.
      case purchasing::SUPPLIER_CHILD: {
        const std::optional<QString> supplier = pick_supplier();
        return supplier && record_form::accepted<SupplierNestedForm>(row_.child_kind, *supplier, service_,
                                                                     std::nullopt, this);
      }
      default:
        return false;
    }
  });
}

// The form is shown only if loaded() confirms that it has its record; otherwise the result is
// false, as for a cancelled edit.
void PurchasingEntityPage::edit_selected() {
  reload_after([this] {
    const std::optional<QString> reference = reference_or_tell(u"Edit"_s);
    if (!reference) return false;
    if (row_.kind == purchasing::SUPPLIER) {
      SupplierForm form(lov_, service_, *reference, this);
      return form.loaded() && form.exec() == QDialog::Accepted;
    }
    if (row_.kind != purchasing::SUPPLIER_CHILD) return false;
    // A nested record is edited under its supplier, whose reference comes from the list row. It is
    // a separate field from the "supplier" column, so the row must carry both.
    const QString supplier = text_of(selected_item().value_or(Json::object()), "supplier_reference");
    if (supplier.isEmpty()) {
      warning(this, u"Edit"_s, u"The supplier reference is unavailable."_s);
      return false;
    }
    SupplierNestedForm form(row_.child_kind, supplier, service_, *reference, this);
    return form.loaded() && form.exec() == QDialog::Accepted;
  });
}

void PurchasingEntityPage::view_selected() {
  if (!row_or_tell(u"View"_s)) return;
  Json record;
  try {
    record = service_->detail(record_path(), selected_reference().value_or(QString()));
    // A reply that is not an object takes the same route as a failed request: the catch falls back
    // to the values already in the list row, so the user still sees something.
    if (!record.is_object()) throw std::runtime_error("not a record");
  } catch (const std::exception &) {
    record = selected_item().value_or(Json::object());
  }
  information(this, title_, record_form::record_lines(record, {u"version"_s, u"reference"_s}, true));
}

void PurchasingEntityPage::status_action(const QString &action) {
  // The record is copied before the question is asked, so the action applies to the row that was
  // selected at the click.
  const std::optional<Json> record = selected_item();
  if (!record) {
    information(this, u"Status"_s, u"Select a record first."_s);
    return;
  }
  // "activate" becomes "Activate", used both as the question's title and to start its text.
  const QString word = action.left(1).toUpper() + action.mid(1);
  if (!question(this, word, word + u" the selected record?"_s)) return;
  // Both lambdas capture locals by reference, so they must have run before this method returns.
  // Any action other than "activate" is attributed to the Deactivate button.
  post_then_reload(
      action == u"activate"_s ? ListActionId::Activate : ListActionId::Deactivate, u"Status change failed"_s,
      [&] { service_->action(record_path(), text_of(*record, "reference"), action); }, true,
      [&] {
        information(this, u"Status updated"_s,
                    u"The record was %1 successfully."_s.arg(past_participle(action)));
      });
}
