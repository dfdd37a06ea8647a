/*
 * Turns one row of the cash screen table into a working list page. The title is the key: it
 * selects the table row, the permission codes and the Print offer, from which the constructor
 * builds the toolbar. Reads go out through fetch_page(), which joins current_filters() to the
 * search, and come back through read_answer(), which shapes the reply. Writes start from a button
 * and run an entry form, a review or a workflow step, with the reload left to the ListScreen
 * helpers.
 */
#include "ui/pages/cash/cash_entity_page.h"

#include "api/api_client.h"
#include "services/cash_management_service.h"
#include "services/lov_service.h"
#include "ui/dialogs/petty_cash_dialogs.h"
#include "ui/pages/cash/cash_management_page.h"
#include "ui/pages/cash/cash_operational_form.h"
#include "ui/pages/common/form_helpers.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/record_form.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// Entry 0 must stay first: current_filters() goes by the index and sends no status for it. The
// other texts go to the server as they stand, so they are codes and not free captions.
const QStringList kStatuses = {u"All statuses"_s, u"DRAFT"_s,     u"SUBMITTED"_s, u"APPROVED"_s,
                               u"POSTED"_s,       u"PAID"_s,      u"PENDING"_s,   u"SETTLED"_s,
                               u"REJECTED"_s,     u"CANCELLED"_s, u"REVERSED"_s};

// Compared whole with the screen title, so a renamed screen loses its Print button until its entry
// here is changed too.
const QStringList kPrintScreens = {u"Expenses"_s,
                                   u"Cash In"_s,
                                   u"Cash Out"_s,
                                   u"Expense Payment"_s,
                                   u"Expense Approval"_s,
                                   u"Cash Movement History"_s,
                                   u"Cashier Session Closing"_s,
                                   u"Petty Cash Reconciliation"_s};

// The code each button needs, by screen; a screen without a map has none of these buttons.
const QHash<QString, QHash<ListActionId, QString>> &permission_map() {
  // Built once, on the first call, and shared by later ones. The keys must equal the titles in
  // SCREEN_SPECS; a mistyped key raises no error and just leaves its screen without these buttons.
  static const QHash<QString, QHash<ListActionId, QString>> map = [] {
    using enum ListActionId;
    QHash<QString, QHash<ListActionId, QString>> m;
    // Two codes from one stem: PAYMENT_METHOD gives PAYMENT_METHOD.CREATE for Add and
    // PAYMENT_METHOD.UPDATE for Edit.
    const auto masters = [](const QString &stem) {
      return QHash<ListActionId, QString>{{Add, stem + u".CREATE"_s}, {Edit, stem + u".UPDATE"_s}};
    };
    m.insert(u"Payment Methods"_s, masters(u"PAYMENT_METHOD"_s));
    m.insert(u"Payment Accounts"_s, masters(u"PAYMENT_ACCOUNT"_s));
    m.insert(u"Cash Movement Types"_s, masters(u"CASH_MOVEMENT_TYPE"_s));
    // Seven codes from one stem, for documents that are submitted, approved and posted; Edit and
    // Export have none unless the caller adds them.
    const auto flow = [](const QString &stem) {
      return QHash<ListActionId, QString>{{Add, stem + u".CREATE"_s},      {Submit, stem + u".SUBMIT"_s},
                                          {Approve, stem + u".APPROVE"_s}, {Reject, stem + u".REJECT"_s},
                                          {Post, stem + u".POST"_s},       {Reverse, stem + u".REVERSE"_s},
                                          {Cancel, stem + u".CANCEL"_s}};
    };
    m.insert(u"Cash In"_s, flow(u"CASH_MOVEMENT"_s));
    m.insert(u"Cash Out"_s, flow(u"CASH_MOVEMENT"_s));
    m.insert(u"Payment Account Transfers"_s, flow(u"PAYMENT_TRANSFER"_s));
    // Starts from the common flow, then replaces the Post code: the posting action of this screen
    // is pay, so the button asks for EXPENSE.PAY and not EXPENSE.POST.
    auto expenses = flow(u"EXPENSE"_s);
    expenses[Edit] = u"EXPENSE.UPDATE_DRAFT"_s;
    expenses[Post] = u"EXPENSE.PAY"_s;
    expenses[Export] = u"EXPENSE.EXPORT"_s;
    m.insert(u"Expenses"_s, expenses);
    m.insert(u"Settlement Register"_s, {{Add, u"SETTLEMENT.CREATE"_s}, {Post, u"SETTLEMENT.CONFIRM"_s}});
    m.insert(u"Petty Cash"_s, {{Add, u"PETTY_CASH.ISSUE"_s}});
    // Approve and Reject share a code, as both send the same review request with a different
    // decision.
    m.insert(u"Petty Cash Reconciliation"_s, {{Add, u"PETTY_CASH.SETTLE"_s},
                                              {Approve, u"PETTY_CASH.APPROVE"_s},
                                              {Reject, u"PETTY_CASH.APPROVE"_s}});
    return m;
  }();
  return map;
}

const QHash<QString, QString> kCashStatusColours = {
    {u"POSTED"_s, u"#198754"_s},   {u"PAID"_s, u"#198754"_s},      {u"SETTLED"_s, u"#198754"_s},
    {u"APPROVED"_s, u"#1479B8"_s}, {u"SUBMITTED"_s, u"#B76E00"_s}, {u"PENDING"_s, u"#B76E00"_s},
    {u"REJECTED"_s, u"#C9364B"_s}, {u"REVERSED"_s, u"#6F42C1"_s},  {u"CANCELLED"_s, u"#718392"_s}};

ListScreen::Look kCashLook() {
  return {.object_name = u"cashEntityPage"_s,
          .trail = u"Cash & Payments / "_s,
          .trail_colour = u"#526575"_s,
          .logo = true,
          .search_placeholder = u"Search by code, number, account or description…"_s,
          .status_colours = kCashStatusColours,
          .first_load = false};
}

// The toolbar of a screen: which buttons it offers and the code each needs; the handlers only with a page.
QList<ListScreen::Action> cash_actions(const QString &title, CashEntityPage *page) {
  using enum ListActionId;
  // An unlisted title gives an empty map, which leaves the screen with View, Export and, if
  // kPrintScreens names it, Print.
  const QHash<ListActionId, QString> codes = permission_map().value(title);
  // Without a page the handlers are never run.
  const auto step = [page](const QString &word) { return [page, word] { page->workflow_action(word); }; };
  const auto add = [page] { page->open_add(); };
  // View, Print and Export are missing here on purpose of the lookup below: an id not found in
  // this table falls back to the common action.
  const ListScreen::OwnActions own = {{Add, {u"Add / New"_s, u"add"_s, add}},
                                      {Edit, {u"Edit Draft"_s, u"edit"_s, add}},
                                      {Submit, {u"Submit"_s, u"submit"_s, step(u"submit"_s)}},
                                      {Approve, {u"Approve"_s, u"approval"_s, step(u"approve"_s)}},
                                      {Reject, {u"Reject"_s, u"danger"_s, step(u"reject"_s)}},
                                      {Post, {u"Post / Pay"_s, u"payment"_s, step(u"post or pay"_s)}},
                                      {Reverse, {u"Reverse"_s, u"refund"_s, step(u"reverse"_s)}},
                                      {Cancel, {u"Cancel"_s, u"clear"_s, step(u"cancel"_s)}}};
  QList<ListScreen::Action> out;
  for (const ListActionId id :
       {Add, View, Print, Edit, Submit, Approve, Reject, Post, Reverse, Cancel, Export}) {
    // With a page the action is made by that page; without one, a button from the table above gets
    // just its id, label and icon, which is enough for toolbar_for().
    ListScreen::Action action = page               ? page->toolbar_action(id, own)
                                : own.contains(id) ? ListScreen::Action{id, own[id].label, own[id].icon}
                                                   : ListScreen::common_action(id);
    action.primary = id == Add;
    if (id == View) {
      action.offered = true;
    } else if (id == Edit) {
      // The edit button opened an empty add form whose save made a second record; it stays hidden.
      action.offered = false;
    } else if (id == Print) {
      action.offered = kPrintScreens.contains(title);
    } else {
      // Export is offered on every screen, the rest only where a code is listed. On Expenses it
      // needs EXPENSE.EXPORT; on Petty Cash it has no code, so its permission is empty and
      // toolbar_for() lets it through.
      action.offered = id == Export || codes.contains(id);
      action.permission = codes.value(id);
    }
    out << action;
  }
  return out;
}

// Whether a screen's records are dated: one of its columns is a date or a time.
bool dated_screen(const QList<ScreenColumn> &columns) {
  // Goes by field names, not headings: expense_date on Expenses, transaction_at on Cash In and
  // plain date on Cash Reports all count, while Payment Methods has no such field and gets no
  // period pickers.
  for (const ScreenColumn &column : columns)
    if (column.field == u"date"_s || column.field.endsWith(u"_date"_s) || column.field.endsWith(u"_at"_s))
      return true;
  return false;
}

// Its lowest date stands for no date and reads "Any date"; its calendar opens on this month.
class PeriodEnd : public QObject {
 public:
  static QDateEdit *make(QWidget *parent) {
    QDateEdit *edit = record_form::date_edit(parent);
    // Qt shows the special text only while the value equals the minimum, so the minimum is set
    // first and then taken as the starting date.
    edit->setMinimumDate(QDate(2000, 1, 1));
    edit->setSpecialValueText(u"Any date"_s);
    edit->setDate(edit->minimumDate());
    // The filter is a child of the date box and is deleted with it. calendarWidget() is null
    // unless the box has its calendar popup on, so date_edit() must return one that does.
    edit->calendarWidget()->installEventFilter(new PeriodEnd(edit));
    return edit;
  }
  // Gives nothing for a null box, as on an undated screen, and for one still at its minimum, so 1
  // January 2000 itself cannot be asked for. A picked 5 March 2024 becomes 2024-03-05.
  static std::optional<QString> picked(const QDateEdit *edit) {
    if (!edit || edit->date() == edit->minimumDate()) return std::nullopt;
    return edit->date().toString(u"yyyy-MM-dd"_s);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // The calendar hears events while its date box is being destroyed too, when it is a date box no more.
    if (event->type() == QEvent::Show) {
      const auto *edit = qobject_cast<const QDateEdit *>(parent());
      auto *calendar = qobject_cast<QCalendarWidget *>(watched);
      // Only an unset box is moved, since its calendar would otherwise open at January 2000.
      // Turning the page selects no date, so the box still counts as unset.
      if (edit && calendar && edit->date() == edit->minimumDate()) {
        const QDate today = QDate::currentDate();
        calendar->setCurrentPage(today.year(), today.month());
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  using QObject::QObject;
};

}  // namespace

// row_ refers to the table row and is no copy, so that row has to outlive the page.
CashEntityPage::CashEntityPage(const QString &title, const QString &path, const QString &icon,
                               const QList<ScreenColumn> &columns, CashManagementService *service,
                               LovService *lov, const QSet<QString> &permissions, QWidget *parent)
    : ListScreen(title, path, icon, columns, service, nullptr, kCashLook(), parent),
      service_(service),
      lov_(lov),
      row_(screen_row(cash::SCREEN_SPECS, title)) {
  // cash_actions() knows nothing of Refresh; it is put in front here, and so toolbar_for() does
  // not list it.
  QList<Action> actions = cash_actions(title, this);
  actions.prepend(toolbar_action(ListActionId::Refresh));
  actions.first().beside_search = true;
  // Called from this body, where virtual calls already reach the overrides of this class and row_
  // is set for current_filters().
  build(actions, permissions);
}

// Works without a page or a server. For Petty Cash Reconciliation and the single code
// PETTY_CASH.APPROVE, Approve and Reject are in and Add is out, as it needs PETTY_CASH.SETTLE. An
// empty permission set filters nothing out.
QStringList CashEntityPage::toolbar_for(const QString &title, const QSet<QString> &permissions) {
  QStringList out;
  for (const ListScreen::Action &action : cash_actions(title, nullptr))
    if (action.offered &&
        (action.permission.isEmpty() || permissions.isEmpty() || permissions.contains(action.permission)))
      out << action.label;
  return out;
}

// On an undated screen both date pointers stay null, which picked() reads as no date.
void CashEntityPage::add_filters(QHBoxLayout *row) {
  row->addWidget(status_combo(kStatuses));
  if (!dated_screen(columns())) return;
  date_from_ = PeriodEnd::make(this);
  date_to_ = PeriodEnd::make(this);
  for (const auto &[caption, edit] : {std::pair{u"From"_s, date_from_}, std::pair{u"To"_s, date_to_}}) {
    auto *label = new QLabel(caption, this);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    row->addWidget(edit);
  }
}

// The filters are read anew for each request, so a status or date changed since the last one
// counts from the next page read.
Json CashEntityPage::fetch_page(const QString &search, int page, int page_size) {
  return service_->list(path_, search, page, page_size, current_filters());
}

Json CashEntityPage::read_answer(const Json &answer) {
  // The base class sees the answer as it came, before any wrapping.
  ListScreen::read_answer(answer);
  // The settings path answers one object: a page of that one record.
  if (row_.one_record && !answer.contains("items"))
    return Json{{"items", Json::array({answer})}, {"page", 1}, {"total_pages", 1}, {"total_records", 1}};
  return answer;
}

// Holds only the filters in force. On Cash In with POSTED chosen and From set to 1 March 2024 it
// gives status POSTED, direction IN and date_from 2024-03-01; with nothing chosen, direction IN
// alone.
Json CashEntityPage::current_filters() const {
  Json filters = Json::object();
  if (status_filter()->currentIndex() > 0) filters["status"] = status_filter()->currentText().toStdString();
  // A row without fixed filters may hold no object, hence the test. Merging after the status lets
  // a fixed filter win over a choice under the same key.
  if (row_.filters.is_object()) filters.update(row_.filters);
  if (const std::optional<QString> from = PeriodEnd::picked(date_from_))
    filters["date_from"] = from->toStdString();
  if (const std::optional<QString> to = PeriodEnd::picked(date_to_)) filters["date_to"] = to->toStdString();
  return filters;
}

// The function handed over returns true only for an accepted form, the case in which the list has
// to be read again. Kinds without a form show a message and return false.
void CashEntityPage::open_add() {
  reload_after([this] {
    switch (row_.kind) {
      case cash::PETTY_CASH:
        return record_form::accepted<PettyCashTransactionDialog>(*lov_, *service_, this);
      case cash::PETTY_CASH_RECONCILIATION:
        return record_form::accepted<PettyCashReconciliationDialog>(*lov_, *service_, this);
      case cash::RECORD_FORM:
        return record_form::accepted<CashOperationalForm>(title_, lov_, service_, path_, this);
      default:
        break;
    }
    information(this, title_, u"This inquiry is controlled by server-side workflow actions."_s);
    return false;
  });
}

// Sends one decision on the selected reconciliation. It ends without a request when no row is
// selected, the question is cancelled or the reason is too short.
void CashEntityPage::review(const QString &decision) {
  const std::optional<QString> reference =
      reference_or_tell(u"Review"_s, u"Select a reconciliation first."_s);
  if (!reference) return;
  std::optional<QString> reason;
  // A caller that sets ask_review_reason replaces the input box, so the review can run without a
  // modal dialog.
  if (ask_review_reason) {
    reason = ask_review_reason(this);
  } else {
    bool ok = false;
    const QString text = QInputDialog::getText(this, u"Review Reconciliation"_s, u"Review reason:"_s,
                                               QLineEdit::Normal, QString(), &ok);
    if (ok) reason = text;
  }
  // Counted after trimming: a single letter between spaces is dropped silently, while "ok" passes.
  if (!reason || reason->trimmed().size() < 2) return;
  const ListActionId button = decision == u"APPROVED"_s ? ListActionId::Approve : ListActionId::Reject;
  // The function captures locals by reference, so it must run before review() returns; it cannot
  // be queued for later.
  post_then_reload(button, u"Review failed"_s, [&] {
    service_->create(u"petty-cash/reconciliations/"_s + api_path_segment(*reference) + u"/review"_s,
                     Json{{"decision", decision.toStdString()}, {"reason", reason->trimmed().toStdString()}});
  });
}

// Takes the toolbar's word for a step and turns it into the server action. Screens marked as
// reviewed send approve and reject to review() instead, which asks for a reason; their other words
// go on below.
void CashEntityPage::workflow_action(const QString &action_word) {
  if (row_.reviewed && (action_word == u"approve"_s || action_word == u"reject"_s)) {
    review(action_word == u"approve"_s ? u"APPROVED"_s : u"REJECTED"_s);
    return;
  }
  QString action = action_word;
  // Expenses turns this into pay and Settlement Register into confirm; a row without a posting
  // action of its own uses post.
  if (action == u"post or pay"_s) action = row_.post_action.isEmpty() ? u"post"_s : row_.post_action;
  using enum ListActionId;
  static const QHash<QString, ListActionId> buttons = {{u"submit"_s, Submit},   {u"approve"_s, Approve},
                                                       {u"reject"_s, Reject},   {u"post or pay"_s, Post},
                                                       {u"reverse"_s, Reverse}, {u"cancel"_s, Cancel}};
  // Looked up by the original word, because a translated one such as pay or confirm is not in the
  // map.
  const auto button = buttons.constFind(action_word);
  workflow_step(button == buttons.constEnd() ? std::nullopt : std::optional(*button), action,
                action == u"cancel"_s || action == u"reject"_s || action == u"reverse"_s);
}
