#include "ui/pages/cash/cash_entity_page.h"

#include "api/api_client.h"
#include "core/guarded.h"
#include "services/cash_management_service.h"
#include "services/list_helpers.h"
#include "services/lov_service.h"
#include "ui/dialogs/petty_cash_dialogs.h"
#include "ui/dialogs/purchasing_print_preview.h"
#include "ui/icons/icon_manager.h"
#include "ui/pages/cash/operational_form.h"
#include "ui/pages/purchasing/purchasing_common.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/record_export.h"
#include "ui/widgets/table_helpers.h"
#include "ui/widgets/workflow_runner.h"
#include "ui/widgets/unknown_outcome_reload.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCashReferenceRole = Qt::UserRole;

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

bool shown(const QString &label, const QString &title, const QSet<QString> &permissions) {
  const QHash<QString, QString> codes = permission_map().value(title);
  const auto allowed = [&](const QString &code) { return permissions.isEmpty() || permissions.contains(code); };
  if (label == u"View"_s) return true;
  // The edit button opened an empty add form whose save made a second record; it stays hidden.
  if (label == u"Edit Draft"_s) return false;
  if (label == u"Print"_s) return kPrintScreens.contains(title);
  if (label == u"Export"_s) return !codes.contains(label) || allowed(codes.value(label));
  return codes.contains(label) && allowed(codes.value(label));
}

long long cash_whole(const Json &value, long long fallback) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number()) return static_cast<long long>(value.get<double>());
  if (value.is_string()) {
    bool ok = false;
    const long long n = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
    if (ok) return n;
  }
  return fallback;
}

// Enabled again from the event loop, after presses queued while a request blocked the window.
void reenable_later(QPushButton *button) {
  if (button) QTimer::singleShot(0, button, [b = QPointer<QPushButton>(button)] { if (b) b->setEnabled(true); });
}

}  // namespace

CashEntityPage::CashEntityPage(const QString &title, const QString &path, const QString &icon,
                               const QList<cash::ScreenColumn> &columns, CashManagementService *service,
                               LovService *lov, const QSet<QString> &permissions, QWidget *parent)
    : QWidget(parent),
      title_(title),
      path_(path),
      columns_(columns),
      service_(service),
      lov_(lov),
      permissions_(permissions) {
  setObjectName(u"cashEntityPage"_s);
  auto *layout = new QVBoxLayout(this);
  auto *heading = new QHBoxLayout;
  auto *badge = new QPushButton(IconManager::get(icon), QString(), this);
  badge->setFlat(true);
  heading->addWidget(badge);
  auto *titles = new QVBoxLayout;
  auto *title_label = plain_label(title, this);
  title_label->setStyleSheet(u"font-size:16pt;font-weight:700;"_s);
  auto *trail = plain_label(u"Cash & Payments / "_s + title, this);
  trail->setStyleSheet(u"color:#526575;"_s);
  titles->addWidget(title_label);
  titles->addWidget(trail);
  heading->addLayout(titles);
  heading->addStretch();
  auto *logo = new BrandLogo(true, this);
  logo->setFixedSize(100, 42);
  heading->addWidget(logo);
  layout->addLayout(heading);

  auto *filters = new QHBoxLayout;
  search_ = new QLineEdit(this);
  search_->setPlaceholderText(u"Search by code, number, account or description…"_s);
  search_->setMaxLength(200);
  connect(search_, &QLineEdit::returnPressed, this, guarded([this] { load(); }));
  filters->addWidget(search_, 1);
  status_filter_ = new QComboBox(this);
  status_filter_->addItems(kStatuses);
  filters->addWidget(status_filter_);
  filters->addWidget(PurchasingPrintPreview::action_button(u"Refresh"_s, u"refresh"_s, [this] { load(); }, false, this));
  layout->addLayout(filters);

  auto *toolbar = new QHBoxLayout;
  for (const auto &[label, glyph] : kCashToolbar) {
    const QString text = label;
    std::function<void()> handler;
    if (text == u"Add / New"_s || text == u"Edit Draft"_s) handler = [this] { open_add(); };
    else if (text == u"View"_s) handler = [this] { view(); };
    else if (text == u"Print"_s) handler = [this] { print_selected(); };
    else if (text == u"Submit"_s) handler = [this] { submit(); };
    else if (text == u"Approve"_s) handler = [this] { approve(); };
    else if (text == u"Reject"_s) handler = [this] { reject_record(); };
    else if (text == u"Post / Pay"_s) handler = [this] { post(); };
    else if (text == u"Reverse"_s) handler = [this] { reverse(); };
    else if (text == u"Cancel"_s) handler = [this] { cancel(); };
    else handler = [this] { export_(); };
    auto *button = PurchasingPrintPreview::action_button(label, glyph, handler, label == u"Add / New"_s, this);
    button->setVisible(shown(label, title, permissions));
    toolbar_buttons_.insert(label, button);
    toolbar->addWidget(button);
  }
  toolbar->addStretch();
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
  configure_data_table(table_, cash::column_pairs(columns));
  connect(table_, &QTableWidget::cellDoubleClicked, this, guarded([this] { view(); }));
  layout->addWidget(table_, 1);

  auto *footer = new QHBoxLayout;
  message_ = plain_label(u"Ready."_s, this);
  footer->addWidget(message_);
  footer->addStretch();
  footer->addWidget(PurchasingPrintPreview::action_button(u"Previous"_s, u"previous"_s, [this] { previous(); }, false, this));
  page_label_ = plain_label(u"Page 1"_s, this);
  footer->addWidget(page_label_);
  footer->addWidget(PurchasingPrintPreview::action_button(u"Next"_s, u"next"_s, [this] { next(); }, false, this));
  layout->addLayout(footer);
}

QStringList CashEntityPage::toolbar_for(const QString &title, const QSet<QString> &permissions) {
  QStringList out;
  for (const auto &[label, glyph] : kCashToolbar)
    if (shown(label, title, permissions)) out << label;
  return out;
}

QString CashEntityPage::export_file_name(const QString &title) { return title.toLower().replace(u' ', u'_') + u".csv"_s; }

QString CashEntityPage::status_colour(const QString &status) {
  static const QHash<QString, QString> colours = {
      {u"POSTED"_s, u"#198754"_s},    {u"PAID"_s, u"#198754"_s},    {u"SETTLED"_s, u"#198754"_s},
      {u"APPROVED"_s, u"#1479B8"_s},  {u"SUBMITTED"_s, u"#B76E00"_s}, {u"PENDING"_s, u"#B76E00"_s},
      {u"REJECTED"_s, u"#C9364B"_s},  {u"REVERSED"_s, u"#6F42C1"_s}, {u"CANCELLED"_s, u"#718392"_s}};
  return colours.value(status);
}

Json CashEntityPage::current_filters() const {
  Json filters = Json::object();
  if (status_filter_->currentIndex() > 0) filters["status"] = status_filter_->currentText().toStdString();
  if (title_ == u"Cash In"_s) filters["direction"] = "IN";
  if (title_ == u"Cash Out"_s) filters["direction"] = "OUT";
  return filters;
}

void CashEntityPage::load() {
  message_->setText(u"Loading…"_s);
  Json answer;
  try {
    answer = service_->list(path_, search_->text(), page_, 20, current_filters());
    if (!answer.is_object()) throw std::runtime_error("The server's answer is not a list page.");
  } catch (const std::exception &error) {
    message_->setText(u"Unable to load records: "_s + failure_text(error));
    return;
  }
  if (title_ == u"Operational Financial Settings"_s && !answer.contains("items"))
    answer = Json{{"items", Json::array({answer})}, {"page", 1}, {"total_pages", 1}, {"total_records", 1}};
  const Json &items = purchasing_ui::member(answer, "items");
  items_ = items.is_array() ? items : Json::array();
  show_rows();
  const long long shown_page = cash_whole(purchasing_ui::member(answer, "page"), 1);
  long long total_pages = cash_whole(purchasing_ui::member(answer, "total_pages"), 1);
  if (total_pages <= 0) total_pages = 1;
  page_label_->setText(u"Page %1 of %2"_s.arg(shown_page).arg(total_pages));
  const long long records = cash_whole(purchasing_ui::member(answer, "total_records"), static_cast<long long>(items_.size()));
  message_->setText(items_.empty() ? u"No matching records."_s : u"%1 matching record(s)"_s.arg(records));
}

void CashEntityPage::show_rows() {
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
        const QString colour = status_colour(purchasing_ui::text_of(record, "status"));
        if (!colour.isEmpty()) item->setForeground(QColor(colour));
      }
      if (column == 0) item->setData(kCashReferenceRole, purchasing_ui::text_of(record, "reference"));
      table_->setItem(row, column, item);
    }
    ++row;
  }
  table_->setSortingEnabled(true);
}

std::optional<QString> CashEntityPage::selected_reference() const {
  const int row = table_->currentRow();
  if (row < 0 || !table_->item(row, 0)) return std::nullopt;
  const QString reference = table_->item(row, 0)->data(kCashReferenceRole).toString();
  if (reference.isEmpty()) return std::nullopt;
  return reference;
}

void CashEntityPage::view() {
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

void CashEntityPage::open_add() {
  const ReloadAfterUnknownOutcome reload_after_unknown([this] { load(); });
  bool accepted = false;
  if (title_ == u"Petty Cash"_s) {
    PettyCashTransactionDialog dialog(*lov_, *service_, this);
    accepted = dialog.exec() == QDialog::Accepted;
  } else if (title_ == u"Petty Cash Reconciliation"_s) {
    PettyCashReconciliationDialog dialog(*lov_, *service_, this);
    accepted = dialog.exec() == QDialog::Accepted;
  } else if (kFormKinds.contains(title_)) {
    OperationalForm form(title_, lov_, service_, path_, this);
    accepted = form.exec() == QDialog::Accepted;
  } else {
    information(this, title_, u"This inquiry is controlled by server-side workflow actions."_s);
    return;
  }
  if (accepted) load();
}

void CashEntityPage::print_selected() {
  const std::optional<QString> reference = selected_reference();
  if (!reference) {
    information(this, u"Print"_s, u"Select a document before printing."_s);
    return;
  }
  Json document;
  try {
    document = service_->client.get(path_ + u"/"_s + api_path_segment(*reference));
    if (!document.is_object()) throw std::runtime_error("The server's answer is not a document.");
  } catch (const std::exception &error) {
    warning(this, u"Print failed"_s, failure_text(error));
    return;
  }
  PurchasingPrintPreview preview(title_, document, &service_->client, this);
  preview.exec();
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
  QPushButton *button = toolbar_buttons_.value(decision == u"APPROVED"_s ? u"Approve"_s : u"Reject"_s);
  if (button) button->setEnabled(false);
  try {
    service_->create(u"petty-cash/reconciliations/"_s + api_path_segment(*reference) + u"/review"_s,
                     Json{{"decision", decision.toStdString()}, {"reason", reason->trimmed().toStdString()}});
  } catch (const std::exception &error) {
    reenable_later(button);
    warning(this, u"Review failed"_s, failure_text(error));
    return;
  }
  reenable_later(button);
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
  QPushButton *button = toolbar_buttons_.value(buttons.value(action_word));
  if (button) button->setEnabled(false);
  run_workflow(this, *service_, path_, selected_reference(), action, [this] { load(); },
               action == u"cancel"_s || action == u"reject"_s || action == u"reverse"_s);
  reenable_later(button);
}

void CashEntityPage::export_() {
  const Json filters = current_filters();
  const QString search = search_->text();
  Json records;
  try {
    records = fetch_all_pages(
        [this, &search, &filters](int page, int page_size) {
          Json answer = service_->list(path_, search, page, page_size, filters);
          // The settings path answers one object without items: there is no list to export.
          if (answer.is_object() && !answer.contains("items")) return Json::array();
          return answer;
        },
        100);
  } catch (const std::exception &error) {
    warning(this, u"Export failed"_s, u"Unable to retrieve all matching records.\n\n"_s + failure_text(error));
    return;
  }
  save_records_csv(this, records, cash::column_pairs(columns_), export_file_name(title_), u"CSV Files (*.csv)"_s,
                   choose_save_path, message_);
}

void CashEntityPage::previous() {
  page_ = std::max(1, page_ - 1);
  load();
}

void CashEntityPage::next() {
  ++page_;
  load();
}
