#include "ui/pages/cash/cash_entity_page.h"

#include "api/api_client.h"
#include "services/cash_management_service.h"
#include "services/lov_service.h"
#include "ui/dialogs/petty_cash_dialogs.h"
#include "ui/pages/cash/operational_form.h"
#include "ui/pages/purchasing/purchasing_common.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/workflow_runner.h"
#include "ui/widgets/unknown_outcome_reload.h"

#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

const QList<std::pair<QString, QString>> kCashToolbar = {
    {u"Add / New"_s, u"add"_s},     {u"View"_s, u"view"_s},       {u"Print"_s, u"print"_s},
    {u"Edit Draft"_s, u"edit"_s},   {u"Submit"_s, u"submit"_s},   {u"Approve"_s, u"approval"_s},
    {u"Reject"_s, u"danger"_s},     {u"Post / Pay"_s, u"payment"_s}, {u"Reverse"_s, u"refund"_s},
    {u"Cancel"_s, u"clear"_s},      {u"Export"_s, u"export"_s}};

const QStringList kStatuses = {u"All statuses"_s, u"DRAFT"_s,    u"SUBMITTED"_s, u"APPROVED"_s,
                               u"POSTED"_s,       u"PAID"_s,     u"PENDING"_s,   u"SETTLED"_s,
                               u"REJECTED"_s,     u"CANCELLED"_s, u"REVERSED"_s};

const QStringList kPrintScreens = {u"Expenses"_s,         u"Cash In"_s,          u"Cash Out"_s,
                                   u"Expense Payment"_s,  u"Expense Approval"_s, u"Cash Movement History"_s,
                                   u"Cashier Session Closing"_s, u"Petty Cash Reconciliation"_s};

const QStringList kFormKinds = {u"Payment Methods"_s, u"Payment Accounts"_s, u"Cash Movement Types"_s,
                                u"Expense Categories"_s, u"Expenses"_s, u"Payment Account Transfers"_s,
                                u"Cash In"_s, u"Cash Out"_s};

// The code each button needs, by screen; a screen without a map has none of these buttons.
const QHash<QString, QHash<QString, QString>> &permission_map() {
  static const QHash<QString, QHash<QString, QString>> map = [] {
    QHash<QString, QHash<QString, QString>> m;
    const auto masters = [](const QString &stem) {
      return QHash<QString, QString>{{u"Add / New"_s, stem + u".CREATE"_s}, {u"Edit Draft"_s, stem + u".UPDATE"_s}};
    };
    m.insert(u"Payment Methods"_s, masters(u"PAYMENT_METHOD"_s));
    m.insert(u"Payment Accounts"_s, masters(u"PAYMENT_ACCOUNT"_s));
    m.insert(u"Cash Movement Types"_s, masters(u"CASH_MOVEMENT_TYPE"_s));
    const auto flow = [](const QString &stem) {
      return QHash<QString, QString>{{u"Add / New"_s, stem + u".CREATE"_s}, {u"Submit"_s, stem + u".SUBMIT"_s},
                                     {u"Approve"_s, stem + u".APPROVE"_s},  {u"Reject"_s, stem + u".REJECT"_s},
                                     {u"Post / Pay"_s, stem + u".POST"_s},  {u"Reverse"_s, stem + u".REVERSE"_s},
                                     {u"Cancel"_s, stem + u".CANCEL"_s}};
    };
    m.insert(u"Cash In"_s, flow(u"CASH_MOVEMENT"_s));
    m.insert(u"Cash Out"_s, flow(u"CASH_MOVEMENT"_s));
    m.insert(u"Payment Account Transfers"_s, flow(u"PAYMENT_TRANSFER"_s));
    auto expenses = flow(u"EXPENSE"_s);
    expenses[u"Edit Draft"_s] = u"EXPENSE.UPDATE_DRAFT"_s;
    expenses[u"Post / Pay"_s] = u"EXPENSE.PAY"_s;
    expenses[u"Export"_s] = u"EXPENSE.EXPORT"_s;
    m.insert(u"Expenses"_s, expenses);
    m.insert(u"Settlement Register"_s,
             {{u"Add / New"_s, u"SETTLEMENT.CREATE"_s}, {u"Post / Pay"_s, u"SETTLEMENT.CONFIRM"_s}});
    m.insert(u"Petty Cash"_s, {{u"Add / New"_s, u"PETTY_CASH.ISSUE"_s}});
    m.insert(u"Petty Cash Reconciliation"_s, {{u"Add / New"_s, u"PETTY_CASH.SETTLE"_s},
                                              {u"Approve"_s, u"PETTY_CASH.APPROVE"_s},
                                              {u"Reject"_s, u"PETTY_CASH.APPROVE"_s}});
    return m;
  }();
  return map;
}

ListScreen::Look kCashLook() {
  ListScreen::Look look;
  look.object_name = u"cashEntityPage"_s;
  look.trail = u"Cash & Payments / "_s;
  look.trail_colour = u"#526575"_s;
  look.logo = true;
  look.search_placeholder = u"Search by code, number, account or description…"_s;
  look.first_load = false;
  return look;
}

// The toolbar of a screen: which buttons it offers and the code each needs; the handlers only with a page.
QList<ListScreen::Action> cash_actions(const QString &title, CashEntityPage *page) {
  const QHash<QString, QString> codes = permission_map().value(title);
  QList<ListScreen::Action> out;
  for (const auto &[label, glyph] : kCashToolbar) {
    ListScreen::Action action{label, glyph, {}, label == u"Add / New"_s};
    if (label == u"View"_s) {
      action.offered = true;
    } else if (label == u"Edit Draft"_s) {
      // The edit button opened an empty add form whose save made a second record; it stays hidden.
      action.offered = false;
    } else if (label == u"Print"_s) {
      action.offered = kPrintScreens.contains(title);
    } else {
      action.offered = label == u"Export"_s || codes.contains(label);
      action.permission = codes.value(label);
    }
    if (page) {
      if (label == u"Add / New"_s || label == u"Edit Draft"_s) action.run = [page] { page->open_add(); };
      else if (label == u"View"_s) action.run = [page] { page->view_selected(); };
      else if (label == u"Print"_s) action.run = [page] { page->print_selected(); };
      else if (label == u"Submit"_s) action.run = [page] { page->submit(); };
      else if (label == u"Approve"_s) action.run = [page] { page->approve(); };
      else if (label == u"Reject"_s) action.run = [page] { page->reject_record(); };
      else if (label == u"Post / Pay"_s) action.run = [page] { page->post(); };
      else if (label == u"Reverse"_s) action.run = [page] { page->reverse(); };
      else if (label == u"Cancel"_s) action.run = [page] { page->cancel(); };
      else action.run = [page] { page->export_rows(); };
    }
    out << action;
  }
  return out;
}

// Enabled again from the event loop, after presses queued while a request blocked the window.
}  // namespace

CashEntityPage::CashEntityPage(const QString &title, const QString &path, const QString &icon,
                               const QList<ScreenColumn> &columns, CashManagementService *service, LovService *lov,
                               const QSet<QString> &permissions, QWidget *parent)
    : ListScreen(title, path, icon, columns, service, nullptr, kCashLook(), parent), service_(service), lov_(lov) {
  QList<Action> actions = cash_actions(title, this);
  actions.prepend(Action{u"Refresh"_s, u"refresh"_s, [this] { load(); }});
  actions.first().beside_search = true;
  build(actions, permissions);
}

QStringList CashEntityPage::toolbar_for(const QString &title, const QSet<QString> &permissions) {
  QStringList out;
  for (const ListScreen::Action &action : cash_actions(title, nullptr))
    if (action.offered &&
        (action.permission.isEmpty() || permissions.isEmpty() || permissions.contains(action.permission)))
      out << action.label;
  return out;
}

QString CashEntityPage::status_colour(const QString &status) {
  static const QHash<QString, QString> colours = {
      {u"POSTED"_s, u"#198754"_s},    {u"PAID"_s, u"#198754"_s},    {u"SETTLED"_s, u"#198754"_s},
      {u"APPROVED"_s, u"#1479B8"_s},  {u"SUBMITTED"_s, u"#B76E00"_s}, {u"PENDING"_s, u"#B76E00"_s},
      {u"REJECTED"_s, u"#C9364B"_s},  {u"REVERSED"_s, u"#6F42C1"_s}, {u"CANCELLED"_s, u"#718392"_s}};
  return colours.value(status);
}

void CashEntityPage::add_filters(QHBoxLayout *row) {
  status_filter_ = new QComboBox(this);
  status_filter_->addItems(kStatuses);
  row->addWidget(status_filter_);
}

Json CashEntityPage::fetch_page(const QString &search, int page, int page_size) {
  return service_->list(path_, search, page, page_size, current_filters());
}

Json CashEntityPage::read_answer(const Json &answer) {
  ListScreen::read_answer(answer);
  // The settings path answers one object: a page of that one record.
  if (title_ == u"Operational Financial Settings"_s && !answer.contains("items"))
    return Json{{"items", Json::array({answer})}, {"page", 1}, {"total_pages", 1}, {"total_records", 1}};
  return answer;
}

Json CashEntityPage::export_records() {
  const Json filters = current_filters();
  const QString typed = search()->text();
  return fetch_all_pages(
      [this, &typed, &filters](int page, int page_size) {
        Json answer = service_->list(path_, typed, page, page_size, filters);
        // The settings path answers one object without items: there is no list to export.
        if (answer.is_object() && !answer.contains("items")) return Json::array();
        return answer;
      },
      100);
}

void CashEntityPage::fill_cell(QTableWidgetItem *item, const ScreenColumn &column, const Json &record) const {
  ListScreen::fill_cell(item, column, record);
  if (column.field == u"status"_s) {
    const QString colour = status_colour(purchasing_ui::text_of(record, "status"));
    if (!colour.isEmpty()) item->setForeground(QColor(colour));
  }
}

Json CashEntityPage::current_filters() const {
  Json filters = Json::object();
  if (status_filter_->currentIndex() > 0) filters["status"] = status_filter_->currentText().toStdString();
  if (title_ == u"Cash In"_s) filters["direction"] = "IN";
  if (title_ == u"Cash Out"_s) filters["direction"] = "OUT";
  return filters;
}

void CashEntityPage::open_add() {
  const ReloadAfterUnknownOutcome reload_after_unknown([this] { load(); });
  bool accepted = false;
  if (title_ == u"Petty Cash"_s) {
    accepted = purchasing_ui::accepted<PettyCashTransactionDialog>(*lov_, *service_, this);
  } else if (title_ == u"Petty Cash Reconciliation"_s) {
    accepted = purchasing_ui::accepted<PettyCashReconciliationDialog>(*lov_, *service_, this);
  } else if (kFormKinds.contains(title_)) {
    accepted = purchasing_ui::accepted<OperationalForm>(title_, lov_, service_, path_, this);
  } else {
    information(this, title_, u"This inquiry is controlled by server-side workflow actions."_s);
    return;
  }
  if (accepted) load();
}

void CashEntityPage::review(const QString &decision) {
  const std::optional<QString> reference = selected_reference();
  if (!reference) {
    information(this, u"Review"_s, u"Select a reconciliation first."_s);
    return;
  }
  std::optional<QString> reason;
  if (ask_review_reason) {
    reason = ask_review_reason(this);
  } else {
    bool ok = false;
    const QString text = QInputDialog::getText(this, u"Review Reconciliation"_s, u"Review reason:"_s,
                                               QLineEdit::Normal, QString(), &ok);
    if (ok) reason = text;
  }
  if (!reason || reason->trimmed().size() < 2) return;
  {
    BusyButton busy(toolbar_buttons_.value(decision == u"APPROVED"_s ? u"Approve"_s : u"Reject"_s));
    try {
      service_->create(u"petty-cash/reconciliations/"_s + api_path_segment(*reference) + u"/review"_s,
                       Json{{"decision", decision.toStdString()}, {"reason", reason->trimmed().toStdString()}});
    } catch (const std::exception &error) {
      warning(this, u"Review failed"_s, failure_text(error));
      return;
    }
  }
  load();
}

void CashEntityPage::workflow(const QString &action_word) {
  if (title_ == u"Petty Cash Reconciliation"_s && (action_word == u"approve"_s || action_word == u"reject"_s)) {
    review(action_word == u"approve"_s ? u"APPROVED"_s : u"REJECTED"_s);
    return;
  }
  QString action = action_word;
  if (action == u"post or pay"_s)
    action = title_ == u"Expenses"_s ? u"pay"_s : title_ == u"Settlement Register"_s ? u"confirm"_s : u"post"_s;
  static const QHash<QString, QString> buttons = {{u"submit"_s, u"Submit"_s}, {u"approve"_s, u"Approve"_s},
                                                  {u"reject"_s, u"Reject"_s}, {u"post or pay"_s, u"Post / Pay"_s},
                                                  {u"reverse"_s, u"Reverse"_s}, {u"cancel"_s, u"Cancel"_s}};
  BusyButton busy(toolbar_buttons_.value(buttons.value(action_word)));
  run_workflow(this, *service_, path_, selected_reference(), action, [this] { load(); },
               action == u"cancel"_s || action == u"reject"_s || action == u"reverse"_s);
}
