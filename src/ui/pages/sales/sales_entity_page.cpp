/*
 * Drives one list screen of the sales workspace, with the title, the path and the kind of its row
 * in SCREEN_SPECS deciding what it offers. The title and kind pick the toolbar and the dialogs,
 * the path picks the load rule, and the title adds fixed ledger filters. Loading passes through
 * load(), which stops a ledger without a customer, and fetch_page(), which asks the service for
 * rows. Record steps first need a selected reference, then send their request through
 * post_then_reload(). The filter widgets are the shared state: requests read them afresh through
 * current_filters().
 */
#include "ui/pages/sales/sales_entity_page.h"

#include "api/api_client.h"
#include "core/guarded.h"
#include "services/lov_service.h"
#include "services/sales_pos_service.h"
#include "ui/dialogs/refund_dialog.h"
#include "ui/dialogs/sales_return_dialog.h"
#include "ui/pages/sales/customer_forms.h"
#include "ui/pages/sales/sales_operation_dialog.h"
#include "ui/widgets/plain_message.h"

#include <utility>
#include "ui/widgets/plain_text.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/reload_after_unknown_outcome.h"
#include "ui/widgets/workflow_runner.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Titles that get the New button. A title added here also needs a branch in open_add(), which
// otherwise returns without opening anything.
const QSet<QString> kNewTitles = {
    u"Customers"_s,    u"Customer Groups"_s,   u"POS Terminals"_s,           u"POS Session Open"_s,
    u"Sales Return"_s, u"Refund Processing"_s, u"Receive Customer Payment"_s};
// Titles that get Edit, Activate, Deactivate, Import and the sample template. Membership gives the
// buttons alone: edit_selected() and import_entity() choose by kind, so a new title needs a case
// in both.
const QSet<QString> kMasterTitles = {u"Customers"_s, u"Customer Groups"_s};
const QSet<QString> kPrintTitles = {
    u"Sales Return"_s,      u"Sales History"_s,       u"Reprint History"_s,     u"POS Session Close"_s,
    u"Refund Processing"_s, u"POS Session History"_s, u"Sales Invoice Detail"_s};

// The screens whose New opens the operation dialog, and its operation.
const QHash<QString, QString> kOperations = {{u"POS Terminals"_s, u"POS Terminal"_s},
                                             {u"POS Session Open"_s, u"POS Session Open"_s},
                                             {u"Receive Customer Payment"_s, u"Customer Receipt"_s}};

// What each ledger screen asks of the customer's ledger; the ledger and the statement read it whole.
const QHash<QString, Json> kLedgerQueries = {
    {u"Customer Opening Balance"_s, Json{{"document_type", "OPENING"}}},
    {u"Receive Customer Payment"_s, Json{{"open_only", "true"}}},
    {u"Receipt Allocation"_s, Json{{"side", "DEBIT"}, {"open_only", "true"}}}};
// The opening entries and what is still owed are the customer's whatever their date: no period hides
// them, neither where a payment is received nor where it is allocated.
const QSet<QString> kUndatedLedgers = {u"Customer Opening Balance"_s, u"Receive Customer Payment"_s,
                                       u"Receipt Allocation"_s};

// The sales screens' own buttons: caption and icon; the others are those of every workspace.
const ListScreen::OwnLooks kSalesButtons = {
    {ListActionId::Add, {u"New"_s, u"add"_s}},
    {ListActionId::Edit, {u"Edit"_s, u"edit"_s}},
    {ListActionId::Activate, {u"Activate"_s, u"activate"_s}},
    {ListActionId::Deactivate, {u"Deactivate"_s, u"deactivate"_s}},
    {ListActionId::Block, {u"Block"_s, u"block"_s}},
    {ListActionId::Unblock, {u"Unblock"_s, u"unlock"_s}},
    {ListActionId::CloseSession, {u"Close Session"_s, u"session_close"_s}},
    {ListActionId::PostReturn, {u"Post Return"_s, u"submit"_s}},
    {ListActionId::ProcessRefund, {u"Process Refund"_s, u"refund"_s}}};

// The status step each status button sends.
const QHash<QString, ListActionId> kStatusButtons = {{u"activate"_s, ListActionId::Activate},
                                                     {u"deactivate"_s, ListActionId::Deactivate},
                                                     {u"block"_s, ListActionId::Block},
                                                     {u"unblock"_s, ListActionId::Unblock}};

// Reads a flag that may come as a boolean, a number or a text: 1, "1" and " Yes " count as true,
// while 0, "no", null, lists and objects count as false. The Block and Unblock rules both use it,
// so exactly one of the two fits a given record.
bool truthy(const Json &value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    const QString t = QString::fromStdString(value.get<std::string>()).trimmed().toLower();
    return t == u"true"_s || t == u"1"_s || t == u"yes"_s;
  }
  return false;
}

}  // namespace

// "All" has to stay first, since current_filters() tests the index and not the text. The other
// entries are sent to the server exactly as written here.
const QStringList SalesEntityPage::STATUS_FILTERS = {u"All"_s,    u"ACTIVE"_s, u"INACTIVE"_s, u"DRAFT"_s,
                                                     u"POSTED"_s, u"OPEN"_s,   u"CLOSED"_s};

// The order of the appends is the order of the buttons. A title in both kNewTitles and
// kMasterTitles whose kind is CUSTOMER, and which does not print, gets Add, Edit, View, Refresh,
// Export, Activate, Deactivate, Block, Unblock, Import, SampleTemplate.
QList<ListActionId> SalesEntityPage::toolbar_ids(const QString &title) {
  using enum ListActionId;
  const int kind = screen_row(SCREEN_SPECS, title).kind;
  QList<ListActionId> out;
  if (kNewTitles.contains(title)) out << Add;
  if (kMasterTitles.contains(title)) out << Edit;
  out << View;
  if (kPrintTitles.contains(title)) out << Print;
  out << Refresh << Export;
  if (kMasterTitles.contains(title)) out << Activate << Deactivate;
  if (kind == sales::CUSTOMER) out << Block << Unblock;
  if (kMasterTitles.contains(title)) out << Import << SampleTemplate;
  if (kind == sales::SESSION_CLOSE) out << CloseSession;
  if (kind == sales::SALES_RETURN) out << PostReturn;
  // A refund is saved as a draft; the money goes out when it is processed here.
  if (kind == sales::REFUND) out << ProcessRefund;
  return out;
}

// Built from the same toolbar_ids() as the constructor's actions, so captions and real buttons
// cannot drift apart in number or order.
QStringList SalesEntityPage::toolbar_for(const QString &title) {
  QStringList out;
  for (const ListActionId id : toolbar_ids(title)) out << caption_of(id, kSalesButtons);
  return out;
}

// The slash belongs to the prefix: "sales-reports/x" is read whole, while a path of just
// "sales-reports" would be paged. load(), fetch_page(), add_filters() and export_pages() all ask
// this rule, so a path changes its behaviour in all four at once.
SalesEntityPage::LoadRule SalesEntityPage::load_rule(const QString &path) {
  if (path == u"customer-ageing"_s || path.startsWith(u"sales-reports/"_s)) return LoadRule::Whole;
  if (path == u"customer-ledger"_s) return LoadRule::Ledger;
  return LoadRule::Paged;
}

QString SalesEntityPage::import_entity(const QString &title) {
  switch (screen_row(SCREEN_SPECS, title).kind) {
    case sales::CUSTOMER_GROUP:
      return u"customer-groups"_s;
    case sales::CUSTOMER:
      return u"customers"_s;
    default:
      return {};
  }
}

ListScreen::Look kSalesLook() {
  return {.object_name = u"salesEntityPage"_s,
          .search_placeholder = u"Search"_s,
          .loading_text = false,
          .load_failure = u"Unable to load: "_s,
          .count_text = u"%1 record(s)"_s,
          .invalid_answer = u"The server's answer is not a list."_s,
          .bare_lists = true,
          .icon_pager = false,
          .csv_filter = u"CSV (*.csv)"_s,
          .inline_heading = true};
}

// row_ is a reference, so the row that screen_row() finds has to outlive the page.
SalesEntityPage::SalesEntityPage(const QString &title, const QString &path, const QString &icon,
                                 const QList<ScreenColumn> &columns, SalesPosService *service,
                                 LovService *lov, QWidget *parent, bool simple_mode)
    : ListScreen(title, path, icon, columns, service, service, kSalesLook(), parent),
      service_(service),
      lov_(lov),
      simple_mode_(simple_mode),
      row_(screen_row(SCREEN_SPECS, title)) {
  using enum ListActionId;
  const QHash<ListActionId, std::function<void()>> handlers = {
      {Add, [this] { open_add(); }},
      {Edit, [this] { edit_selected(); }},
      {Activate, [this] { status_action(u"activate"_s); }},
      {Deactivate, [this] { status_action(u"deactivate"_s); }},
      {Block, [this] { status_action(u"block"_s); }},
      {Unblock, [this] { status_action(u"unblock"_s); }},
      {CloseSession, [this] { close_session(); }},
      {PostReturn, [this] { post_return(); }},
      {ProcessRefund, [this] { process_refund(); }}};
  const OwnActions own = own_actions(kSalesButtons, handlers);
  // The four status buttons follow the selected record's status and block flag.
  const auto status_is = [](const QString &wanted) {
    // The inner lambda copies the wanted status because the rule is kept in the action and used
    // after this constructor's locals are gone. The record's status is compared in upper case, so
    // "active" fits ACTIVE; a status such as DRAFT fits neither Activate nor Deactivate.
    return [wanted](const Json &record) { return sales::text_of(record, "status").toUpper() == wanted; };
  };
  const QHash<ListActionId, std::function<bool(const Json &)>> rules = {
      {Activate, status_is(u"INACTIVE"_s)},
      {Deactivate, status_is(u"ACTIVE"_s)},
      {Block, [](const Json &record) { return !truthy(ListScreen::member(record, "blocked")); }},
      {Unblock, [](const Json &record) { return truthy(ListScreen::member(record, "blocked")); }}};
  QList<Action> actions;
  for (const ListActionId id : toolbar_ids(title)) {
    Action action = toolbar_action(id, own);
    action.primary = id == Add || id == PostReturn || id == ProcessRefund;
    // For an id without a rule, value() gives an empty function, which tests false on the next
    // line. Such a button keeps its default offer, while the four status buttons start out not
    // offered.
    action.shown_for = rules.value(id);
    if (action.shown_for) action.offered = false;
    actions << action;
  }
  const QString entity = import_entity(title);
  // Only the customers import names a job area: "customers" is passed as both entity and area,
  // "customer-groups" leaves the area empty, and on other screens both are empty.
  build(
      actions, {},
      Imports{
          .entity = entity,
          .job_area = entity == u"customers"_s ? entity : QString(),
          .template_title = u"Sample Template"_s,
          .template_saved = u"Sample template saved to %1"_s,
          .job_text =
              u"Customer import is running safely on the server. View the progress window for live status."_s,
          .done_text = u"Import completed successfully."_s,
          .done_after_load = true});
}

void SalesEntityPage::add_filters(QHBoxLayout *filters) {
  if (load_rule(path_) == LoadRule::Ledger) {
    // A ledger belongs to one customer: choosing one loads it, clearing the choice empties the screen.
    // Every customer with a ledger is found, blocked and inactive ones too.
    customer_ = new PopupLov(u"Customer"_s, u"customers"_s, lov_, Json{{"status", LovService::ANY_STATUS}},
                             true, this);
    customer_->setObjectName(u"ledgerCustomer"_s);
    customer_->setMinimumWidth(280);
    // Both picker signals go back to page 1 before loading, because the page reached in one
    // customer's ledger may not exist in the next one's.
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
  status_combo(STATUS_FILTERS);
  // The range starts as the last month up to today. addMonths() keeps within the shorter month, so
  // on 31 March it starts on the last day of February.
  date_from_ = new QDateEdit(QDate::currentDate().addMonths(-1), this);
  date_from_->setCalendarPopup(true);
  date_from_->setDisplayFormat(u"yyyy-MM-dd"_s);
  date_to_ = new QDateEdit(QDate::currentDate(), this);
  date_to_->setCalendarPopup(true);
  date_to_->setDisplayFormat(u"yyyy-MM-dd"_s);
  filters->addWidget(new QLabel(u"Status"_s, this));
  filters->addWidget(status_filter());
  // These screens still create both date fields, since reach_date() and the accessors use them,
  // but never place them in the row. As children of the page they would otherwise show up outside
  // the layout, so they are hidden.
  if (kUndatedLedgers.contains(title_)) {
    date_from_->hide();
    date_to_->hide();
    return;
  }
  filters->addWidget(new QLabel(u"From"_s, this));
  filters->addWidget(date_from_);
  filters->addWidget(new QLabel(u"To"_s, this));
  filters->addWidget(date_to_);
}

// Moves the start of the range back and never forward, and leaves the end alone. With a start of
// 10 May, 3 May becomes the new start and reloads; 10 May or 12 May changes nothing. An invalid
// date, or a call before the filters exist, is ignored too.
void SalesEntityPage::reach_date(const QDate &date) {
  if (!date_from_ || !date.isValid() || date_from_->date() <= date) return;
  date_from_->setDate(date);
  load();
}

// Under the Whole rule the search text, page and page size are dropped. Otherwise the filters are
// read from the widgets at the moment of the request.
Json SalesEntityPage::fetch_page(const QString &search, int page, int page_size) {
  if (load_rule(path_) == LoadRule::Whole) return service_->get(path_);
  return service_->list(path_, search, page, page_size, current_filters());
}

// Builds the query from the widgets, then adds the title's fixed part. On Receive Customer Payment
// with customer C1 and status "All" the result is customer_ref "C1" and open_only "true", with no
// dates and no status.
Json SalesEntityPage::current_filters() const {
  Json filters = Json::object();
  if (!kUndatedLedgers.contains(title_)) {
    filters["date_from"] = date_from_->date().toString(u"yyyy-MM-dd"_s).toStdString();
    filters["date_to"] = date_to_->date().toString(u"yyyy-MM-dd"_s).toStdString();
  }
  // The first entry stands for every status.
  if (status_filter()->currentIndex() > 0) filters["status"] = status_filter()->currentText().toStdString();
  // The picker is null on screens that are not ledgers, so the pointer is tested before its key.
  if (customer_ && customer_->selected_key())
    filters["customer_ref"] = customer_->selected_key()->toStdString();
  const Json own = kLedgerQueries.value(title_, Json::object());
  // Written last, so a fixed entry would win over a widget's filter of the same name.
  for (auto it = own.begin(); it != own.end(); ++it) filters[it.key()] = it.value();
  return filters;
}

// The picker, reach_date() and the dialogs all reload through this override, so the check for a
// chosen customer is needed in this one place.
void SalesEntityPage::load() {
  if (load_rule(path_) == LoadRule::Ledger && !(customer_ && customer_->selected_key())) {
    // No customer, no ledger: nothing of an earlier customer stays on screen.
    items_ = Json::array();
    // The rows are redrawn after items_ is emptied; in the reverse order the earlier customer's
    // entries would remain in the table.
    show_rows();
    page_label()->setText(u"Page 1"_s);
    message_->setText(u"Select a customer with the Popup LOV before loading the ledger."_s);
    return;
  }
  ListScreen::load();
}

// Sends one status step for the selected record. The action word serves several ends: "block"
// becomes the heading "Block", the failure title "Block failed" and the step passed to the
// service.
void SalesEntityPage::status_action(const QString &action) {
  const QString heading = action.left(1).toUpper() + action.mid(1);
  const std::optional<QString> reference = reference_or_tell(heading);
  if (!reference) return;
  Json body = Json::object();
  // Blocking is the one step that needs a reason. Cancelling the prompt, or leaving it blank or
  // just spaces, ends here without a request; the other steps send an empty object.
  if (action == u"block"_s) {
    QInputDialog prompt(this);
    prompt.setWindowTitle(u"Block Customer"_s);
    prompt.setLabelText(u"Reason"_s);
    prompt.setInputMode(QInputDialog::TextInput);
    prompt.setTextValue(QString());
    // The length limit is set on the line edit inside the prompt. If no such child is found, the
    // prompt still works, without the limit.
    if (auto *field = prompt.findChild<QLineEdit *>()) field->setMaxLength(500);
    if (prompt.exec() != QDialog::Accepted) return;
    const QString reason = prompt.textValue().trimmed();
    if (reason.isEmpty()) return;
    body["reason"] = reason.toStdString();
  }
  const auto button = kStatusButtons.constFind(action);
  // A known action passes its own button, any other passes nullopt. The lambda holds locals by
  // reference, so it must run before this method returns. When the result is false, the success
  // message below is not written.
  if (!post_then_reload(
          button == kStatusButtons.constEnd() ? std::nullopt : std::optional(*button), heading + u" failed"_s,
          [&] { service_->action(path_, *reference, action, body); }, false))
    return;
  message_->setText(u"The record was %1 successfully."_s.arg(past_participle(action)));
}

// Picks the dialog by the row's kind, except for the titles in kOperations, which share one dialog
// told apart by its operation name. The kinds and titles handled here have to cover kNewTitles.
void SalesEntityPage::open_add() {
  // Declared before the dialog and therefore destroyed after it, on the early return as well.
  const ReloadAfterUnknownOutcome reload_after_unknown([this] { load(); });
  std::unique_ptr<QDialog> dialog;
  if (row_.kind == sales::CUSTOMER) {
    // nullopt in place of a reference opens the form for a new record; edit_selected() passes the
    // reference to the same form.
    dialog = std::make_unique<CustomerForm>(lov_, service_, std::nullopt, this, simple_mode_);
  } else if (row_.kind == sales::CUSTOMER_GROUP) {
    dialog = std::make_unique<CustomerGroupForm>(lov_, service_, std::nullopt, this);
  } else if (kOperations.contains(title_)) {
    dialog = std::make_unique<SalesOperationDialog>(kOperations.value(title_), lov_, service_, this);
  } else if (row_.kind == sales::SALES_RETURN) {
    dialog = std::make_unique<SalesReturnDialog>(*lov_, *service_, this);
  } else if (row_.kind == sales::REFUND) {
    dialog = std::make_unique<RefundDialog>(*lov_, *service_, this);
  } else {
    return;
  }
  // A cancelled dialog leaves the table as it is, with no new request.
  if (dialog->exec() == QDialog::Accepted) load();
}

// Only the two master kinds have a form here; for another kind the method ends without doing
// anything, even with a record selected.
void SalesEntityPage::edit_selected() {
  const ReloadAfterUnknownOutcome reload_after_unknown([this] { load(); });
  const std::optional<QString> reference = reference_or_tell(u"Edit"_s);
  if (!reference) return;
  // A record that cannot be read keeps its form from opening (the form said why).
  if (row_.kind == sales::CUSTOMER) {
    CustomerForm form(lov_, service_, *reference, this, simple_mode_);
    // The order of the test matters: exec() is not reached unless loaded() is true.
    if (form.loaded() && form.exec() == QDialog::Accepted) load();
  } else if (row_.kind == sales::CUSTOMER_GROUP) {
    CustomerGroupForm form(lov_, service_, *reference, this);
    if (form.loaded() && form.exec() == QDialog::Accepted) load();
  }
}

void SalesEntityPage::close_session() {
  const std::optional<QString> reference =
      reference_or_tell(u"Close Session"_s, u"Select a session first."_s);
  if (!reference) return;
  // The dialog lives on the stack, so its fields can still be read after exec() returns, and they
  // are destroyed with it when the method ends.
  QDialog dialog(this);
  dialog.setWindowTitle(u"Close POS Session"_s);
  auto *form = new QFormLayout(&dialog);
  auto *actual = sales::amount_box(999999999, &dialog);
  actual->setObjectName(u"actualCash"_s);
  auto *reason = new QLineEdit(&dialog);
  reason->setMaxLength(500);
  reason->setObjectName(u"varianceReason"_s);
  form->addRow(u"Actual Cash"_s, actual);
  form->addRow(u"Variance Reason"_s, reason);
  QPushButton *confirm = sales::button(
      u"Close Session"_s, u"session_close"_s, [&dialog] { dialog.accept(); }, true, &dialog);
  form->addRow(confirm);
  // Closing the dialog any way other than its button sends nothing, and the session stays as it
  // was.
  if (dialog.exec() != QDialog::Accepted) return;
  // The spin box holds two decimals; its text is the amount as typed, so no binary fraction travels.
  const Json body{{"actual_cash", sales::amount_of(actual)},
                  {"variance_reason", sales::text_or_null(reason->text())}};
  // The reference goes through api_path_segment() before it is joined, so that it fills one place
  // in the path. A reference S1 that needs no change gives "pos-sessions/S1/close".
  post_then_reload(
      ListActionId::CloseSession, u"Close failed"_s,
      [&] { service_->create(u"pos-sessions/"_s + api_path_segment(*reference) + u"/close"_s, body); },
      false);
}

// Supplies the texts and the two path pieces; the question and the request are in ask_then_post().
// A reference R1 is posted to "sales-returns/R1/post".
void SalesEntityPage::post_return() {
  ask_then_post(ListActionId::PostReturn, u"Post Return"_s, u"Select a sales return first."_s,
                u"Post Sales Return"_s, u"Post this return and update inventory and customer ledger?"_s,
                u"Post failed"_s, u"sales-returns/"_s, u"/post"_s);
}

// Follows the same course as post_return(), with "refunds/" and "/process" around the reference.
void SalesEntityPage::process_refund() {
  ask_then_post(ListActionId::ProcessRefund, u"Process Refund"_s, u"Select a refund first."_s,
                u"Process Refund"_s,
                u"Pay this refund out and take it from the return's refundable balance?"_s,
                u"Process failed"_s, u"refunds/"_s, u"/process"_s);
}

// One step of the selected document, after a question; the button stays disabled while it runs.
void SalesEntityPage::ask_then_post(ListActionId button, const QString &caption, const QString &select_first,
                                    const QString &title, const QString &question_text,
                                    const QString &failure, const QString &path, const QString &step) {
  // The selection is checked before the question, so the user is never asked to confirm a step
  // that has no document.
  const std::optional<QString> reference = reference_or_tell(caption, select_first);
  if (!reference) return;
  QMessageBox question(QMessageBox::Question, title, question_text, QMessageBox::Yes | QMessageBox::No, this);
  question.setTextFormat(Qt::PlainText);
  // No is the default, so pressing Enter by habit does not post. Escape also answers No, and
  // anything but Yes ends here with no request.
  question.setDefaultButton(QMessageBox::No);
  if (question.exec() != QMessageBox::Yes) return;
  // The step needs no data beyond the path, so the body is an empty object. path and step bring
  // their own slashes; leaving one out would run the reference into its neighbour.
  post_then_reload(
      button, failure, [&] { service_->create(path + api_path_segment(*reference) + step, Json::object()); },
      false);
}

// Gives the export a source that is called repeatedly and fills one batch per call, until it
// returns false.
RecordSource SalesEntityPage::export_pages() {
  // The report screens and a ledger without a customer write the rows of the last load.
  const LoadRule rule = load_rule(path_);
  if (rule == LoadRule::Whole || (rule == LoadRule::Ledger && !(customer_ && customer_->selected_key())))
    return [rows = items_, given = false](Json &batch) mutable {
      // The lambda owns a copy of the rows, so a later load does not change a running export. With
      // three rows, the first call moves all three into the batch and returns true; the second
      // gives an empty batch and false. With no rows, the first call already returns false.
      batch = given ? Json::array() : std::exchange(rows, Json::array());
      given = true;
      return !batch.empty();
    };
  return ListScreen::export_pages();
}
