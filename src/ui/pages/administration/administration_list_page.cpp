/*
 * Shows one kind of administration record a server page at a time, with viewing, adding, editing
 * and CSV export, plus a menu of account actions on each user row. An answer from the service is
 * reduced to records and counts, kept in items_, drawn as table rows and then filtered by hiding
 * rows. Table row n stays record n of items_, which the filter and the row menus depend on.
 * Actions start from the current row's record, and a status change or a stored form reloads the
 * list.
 */
#include "ui/pages/administration/administration_list_page.h"

#include "api/api_errors.h"
#include "core/datetime_display.h"
#include "core/guarded.h"
#include "core/logging.h"
#include "core/text_repair.h"
#include "core/whole_numbers.h"
#include "services/admin_service.h"
#include "services/loaded_record.h"
#include "ui/icons/icon_manager.h"
#include "ui/pages/administration/admin_common.h"
#include "ui/pages/administration/admin_message.h"
#include "ui/pages/administration/administration_form.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/table_helpers.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Serves both as the filter's first entry and as the value compared to mean "no filter", so the
// two cannot drift apart.
const QString kAllStatuses = u"All statuses"_s;
// Also the field key of the extra users column: fill_cell and the width table recognise that
// column by this text.
const QString kActionsHeading = u"Actions"_s;
const QString kListDash = u"\u2014"_s;

// Statuses are compared in upper case throughout, so "inactive" and "INACTIVE" count as the same.
QString upper_status(const Json &record) { return display_member(record, "status").toUpper(); }

// The underscore matters: "company_id" is an identifier key, "paid" is not.
bool is_identifier_key(const QString &key) { return key == u"id"_s || key.endsWith(u"_id"_s); }

// Missing, null, empty, zero or false: nothing worth showing.
bool is_blank(const Json &value) {
  if (value.is_null()) return true;
  if (value.is_boolean()) return !value.get<bool>();
  // Integers and fractions alike: 0 and 0.0 are blank, while the text "0" is not.
  if (value.is_number()) return value.get<double>() == 0.0;
  if (value.is_string()) return value.get_ref<const std::string &>().empty();
  // Only lists and objects get this far; they are blank when they have no elements.
  return value.empty();
}

}  // namespace

// ---------------------------------------------------------------- logic

ItemsPayload _items_payload(const Json &answer) {
  ItemsPayload out;
  if (answer.is_array()) {
    out.records = answer;
    out.total_records = static_cast<qint64>(answer.size());
    return out;
  }
  if (!answer.is_object()) return out;
  auto items = answer.find("items");
  if (items != answer.end() && items->is_array()) out.records = *items;
  auto pages = answer.find("total_pages");
  // The cap keeps the cast within int, and a fraction is cut off, so 2.7 gives 2. Anything below 1
  // leaves the default of one page.
  if (pages != answer.end() && pages->is_number() && pages->get<double>() >= 1)
    out.total_pages = static_cast<int>(std::min(pages->get<double>(), 1e9));
  // A total that is present but not a number matches neither branch and keeps the default 0. A
  // number that json_whole cannot turn into a whole count falls back to the number of records in
  // the answer.
  auto total = answer.find("total_records");
  if (total == answer.end())
    out.total_records = static_cast<qint64>(out.records.size());
  else if (total->is_number())
    out.total_records = json_whole<qint64>(*total).value_or(static_cast<qint64>(out.records.size()));
  return out;
}

// The order of the tests decides the result, because every ending tested here also ends in "s".
// "Addresses" loses "es" through "sses" and gives "Address", while "Roles" matches only the last
// test and gives "Role". The tests are case-sensitive.
QString singular_title(const QString &plural) {
  if (plural.endsWith(u"ies"_s)) return plural.chopped(3) + u'y';
  for (const char16_t *tail : {u"ches", u"shes", u"sses", u"xes"})
    if (plural.endsWith(QStringView(tail))) return plural.chopped(2);
  if (plural.endsWith(u's')) return plural.chopped(1);
  return plural;
}

bool _user_locked(const Json &record) {
  return admin::is_true(record, "locked") || admin::is_true(record, "is_locked") ||
         upper_status(record) == u"LOCKED"_s;
}

// INACTIVE is tested before the lock flags, so an inactive user who is also locked is offered
// Activate but not Unlock. Everyone else gets five entries, with either Lock or Unlock in fourth
// place.
QList<UserRowEntry> user_action_entries(const Json &record) {
  const UserRowEntry view{u"view"_s, u"View"_s}, edit{u"edit"_s, u"Edit"_s};
  if (upper_status(record) == u"INACTIVE"_s) return {view, edit, {u"activate"_s, u"Activate"_s}};
  return {view,
          edit,
          {u"reset_password"_s, u"Reset Password"_s},
          _user_locked(record) ? UserRowEntry{u"unlock"_s, u"Unlock"_s} : UserRowEntry{u"lock"_s, u"Lock"_s},
          {u"deactivate"_s, u"Deactivate"_s}};
}

// Input that is not a list gives an empty list, even for "All statuses", so callers can iterate
// over the result without checking it.
Json records_with_status(const Json &records, const QString &status_filter) {
  if (status_filter == kAllStatuses || !records.is_array())
    return records.is_array() ? records : Json::array();
  Json out = Json::array();
  for (const Json &record : records)
    if (upper_status(record) == status_filter) out.push_back(record);
  return out;
}

QString record_details_text(const Json &record, const ColumnPairs &columns) {
  QStringList lines;
  for (const auto &[key, heading] : columns) {
    if (is_identifier_key(key)) continue;
    const std::string name = key.toStdString();
    // A record that is not an object reads as null for every column, so its lines show dashes
    // instead of failing.
    const Json value = record.is_object() && record.contains(name) ? record[name] : Json();
    QString shown = kListDash;
    if (!is_blank(value)) {
      const Json formatted = format_temporal_value(key, value, false);
      shown = display_text(formatted);
      // A value that is not blank can still format to empty text; the dash keeps the line from
      // ending after the colon.
      if (shown.isEmpty()) shown = kListDash;
    }
    lines << heading + u": "_s + shown;
  }
  return lines.join(u'\n');
}

// ---------------------------------------------------------------- page

namespace {

// On the users page full_name is the column that stretches; the constructor's width list leaves it
// out for that reason.
ListLook admin_look(const QString &title, const QString &resource) {
  return {.search_placeholder = u"Search "_s + title.toLower() + u"\u2026"_s,
          .ready_text = u"Loading\u2026"_s,
          .alternating_rows = false,
          .icon_pager = false,
          .sortable = false,
          .search_from_first_page = true,
          .stretch_column = resource == u"users"_s ? std::optional(u"full_name"_s) : std::nullopt};
}

// The Actions column must stay last: its index is taken to be record_columns_.size() when the row
// buttons are placed, looked up and given their width.
QList<ScreenColumn> admin_columns(const ColumnPairs &columns, bool users) {
  QList<ScreenColumn> out;
  for (const auto &[key, heading] : columns) out.append({key, heading});
  if (users) out.append({kActionsHeading, kActionsHeading});
  return out;
}

}  // namespace

// The base class is initialised before the members, so admin_columns reads the columns before they
// are moved into record_columns_. record_columns_ never includes the Actions column, which keeps
// it out of the record details and the export.
AdministrationListPage::AdministrationListPage(const QString &title, const QString &resource,
                                               ColumnPairs columns, AdminService *service, QWidget *parent)
    : ListScreen(title, resource, QString(), admin_columns(columns, resource == u"users"_s), nullptr, nullptr,
                 admin_look(title, resource), parent),
      record_columns_(std::move(columns)),
      service_(service) {
  // Only the parent and the proposed file name are used; the dialog's title and file filter are
  // fixed here.
  choose_save_path = [](QWidget *parent_widget, const QString &, const QString &proposed, const QString &) {
    return QFileDialog::getSaveFileName(parent_widget, u"Export authorized records"_s, proposed,
                                        u"CSV files (*.csv)"_s);
  };
  using enum ListActionId;
  const OwnActions own = {{Add, {u"Add"_s, u"add"_s, [this] { open_add(); }}},
                          {Edit, {u"Edit"_s, u"edit"_s, [this] { edit_selected(); }}}};
  QList<Action> actions;
  for (const ListActionId id : {Refresh, Add, View, Edit, Export}) {
    actions << toolbar_action(id, own);
    // The users page leaves View and Edit off the toolbar because each row's menu offers them.
    actions.last().offered = !users() || (id != View && id != Edit);
    actions.last().beside_search = true;
  }
  // Called from this constructor's body, where virtual calls already reach this class's overrides
  // such as add_heading and add_filters; from the base constructor they would not. The lines below
  // need the Add button to exist.
  build(actions);
  page_layout()->setContentsMargins(12, 10, 12, 10);
  page_layout()->setSpacing(8);
  toolbar_buttons_[ListActionId::Add]->setText(u"Add "_s + singular_title(title_));
  message_->setObjectName(u"secondary"_s);
  table()->verticalHeader()->setVisible(false);
  if (users()) {
    const std::vector<std::pair<QString, int>> widths{
        {u"username"_s, 120}, {u"email"_s, 190},      {u"default_company"_s, 100}, {u"default_branch"_s, 90},
        {u"status"_s, 82},    {u"last_login"_s, 142}, {kActionsHeading, 100}};
    // Widths are matched by field key, not position, so the columns may come in any order and a
    // missing one is simply skipped.
    for (const auto &[key, width] : widths)
      for (int c = 0; c < columns_.size(); ++c)
        if (columns_[c].field == key) table()->setColumnWidth(c, width);
    // The row's only way to its actions: narrowed by no other column.
    keep_column_width(table(), static_cast<int>(record_columns_.size()));
  }
}

void AdministrationListPage::add_heading(QHBoxLayout *row) {
  // The icon is looked up under the resource without its trailing "s" letters.
  auto *icon = new QToolButton(this);
  icon->setAutoRaise(true);
  QString icon_key = path();
  while (icon_key.endsWith(u's')) icon_key.chop(1);
  icon->setIcon(IconManager::get(icon_key));
  // Falls back to 18 by 18 pixels when no "toolbar" size is registered.
  icon->setIconSize(IconManager::SIZES.value(u"toolbar"_s, QSize(18, 18)));
  QLabel *heading = admin::heading_label(title_, this);
  heading->setObjectName(u"adminListTitle"_s);
  row->addWidget(icon);
  row->addWidget(heading);
  row->addStretch(1);
}

void AdministrationListPage::add_filters(QHBoxLayout *row) {
  // The entries are spelled in the upper case that upper_status yields, so the chosen text can be
  // compared directly. Changing the choice only hides or shows loaded rows and sends no request.
  status_combo({kAllStatuses, u"ACTIVE"_s, u"INACTIVE"_s, u"LOCKED"_s});
  connect(status_filter(), &QComboBox::currentIndexChanged, this, guarded([this] { apply_local_filter(); }));
  row->addWidget(status_filter());
}

// The status filter is not part of the request, so a page can show fewer rows than the server
// returned for it.
Json AdministrationListPage::fetch_page(const QString &search, int page, int page_size) {
  return service_->list(path(), search, page, page_size);
}

QString AdministrationListPage::load_failure_text(const std::exception &error) {
  // The log entry takes the exception from std::current_exception(), which is set only while one
  // is being handled, so this must be called from inside a catch block. The user sees a fixed text
  // without the error's details.
  Q_UNUSED(error)
  logging::log_error(admin::log(), spdlog::level::err,
                     "Administration list load failed resource=" + path().toStdString(),
                     std::current_exception());
  return u"Records are temporarily unavailable. Please refresh and try again."_s;
}

void AdministrationListPage::fill_cell(QTableWidgetItem *item, const ScreenColumn &column,
                                       const Json &record) const {
  if (users() && column.field == kActionsHeading) return;  // the row's action button sits there
  const std::string name = column.field.toStdString();
  // A missing member is passed on as empty text, not as null.
  format_table_item(item, column.field,
                    record.is_object() && record.contains(name) ? record[name] : Json(""));
}

void AdministrationListPage::show_answer(const Json &answer) {
  const ItemsPayload payload = _items_payload(answer);
  // items_ is replaced before the rows are shown and the menus built, since both must describe the
  // same records.
  items_ = payload.records;
  total_pages_ = payload.total_pages;
  show_rows();
  if (users())
    for (int row = 0; row < table()->rowCount(); ++row)
      table()->setCellWidget(row, static_cast<int>(record_columns_.size()),
                             _user_actions(row, items_[static_cast<std::size_t>(row)]));
  // The count is the server's total over all pages, not the rows on view; the status filter does
  // not change it.
  message_->setText(items_.empty() ? u"No records found"_s : u"%1 record(s)"_s.arg(payload.total_records));
  page_label()->setText(u"Page %1 of %2"_s.arg(page_).arg(total_pages_));
  previous_button()->setEnabled(page_ > 1);
  next_button()->setEnabled(page_ < total_pages_);
  // Runs last because it needs the new rows; this way the chosen status stays in force across
  // paging and reloads.
  apply_local_filter();
}

void AdministrationListPage::apply_local_filter() {
  const QString chosen = status_filter()->currentText();
  for (int row = 0; row < table()->rowCount(); ++row) {
    // Rows are hidden, never removed, so row numbers keep matching items_. The size check avoids
    // reading past the records; a row without one shows only under "All statuses".
    const bool shown =
        chosen == kAllStatuses || (row < static_cast<int>(items_.size()) &&
                                   upper_status(items_[static_cast<std::size_t>(row)]) == chosen);
    table()->setRowHidden(row, !shown);
  }
}

std::optional<Json> AdministrationListPage::chosen_record() {
  std::optional<Json> record = selected_item();
  if (!record)
    admin_message(this, QMessageBox::Information, u"Select a record"_s,
                  u"Select an authorized record first."_s);
  return record;
}

// Passing no record opens an empty form for adding. Without a factory, or when it returns null,
// nothing happens. The page is the context of the reload connection, so Qt drops it if the page is
// destroyed while a form is still open.
void AdministrationListPage::open_form(const std::optional<Json> &record) {
  if (!form_factory) return;
  QWidget *form = form_factory(record);
  if (!form) return;
  // After a save the rows hold the record's new version, so the next edit is not refused as stale.
  if (auto *master = qobject_cast<AdministrationForm *>(form))
    connect(master, &AdministrationForm::records_changed, this, [this] { load(); });
  form->show();
  form->raise();
  form->activateWindow();
}

void AdministrationListPage::open_add() { open_form(std::nullopt); }

void AdministrationListPage::edit_selected() {
  auto record = chosen_record();
  if (!record) return;
  // A row that is not a record (no reference) would open a form that saves over nothing it knows.
  if (!is_record(*record)) {
    admin_message(this, QMessageBox::Warning, u"Unable to edit"_s, api_errors::not_completed_message());
    return;
  }
  open_form(*record);
}

// Shows the row as it was loaded; no new request is made.
void AdministrationListPage::view_selected() {
  if (auto record = chosen_record())
    admin_message(this, QMessageBox::Information, u"Record details"_s,
                  record_details_text(*record, record_columns_));
}

void AdministrationListPage::status_action(const QString &action) {
  auto record = chosen_record();
  if (!record) return;
  QString name = display_member(*record, "code");
  if (name.isEmpty()) name = display_member(*record, "name");
  // Builds the question from the action itself: "deactivate" on a record with code "U7" asks
  // "Deactivate U7?".
  const QString verb = action.left(1).toUpper() + action.mid(1);
  if (admin_message(this, QMessageBox::Question, u"Confirm status change"_s, verb + u' ' + name + u'?',
                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  try {
    service_->action(u"users"_s, display_member(*record, "reference"), action);
  } catch (...) {
    admin_message(this, QMessageBox::Warning, u"Status change failed"_s,
                  admin::failure_text(std::current_exception()));
    return;
  }
  // Reached only after the service accepted the action; the reload also rebuilds the row's menu,
  // so Lock turns into Unlock.
  load();
}

void AdministrationListPage::reset_password() {
  auto record = chosen_record();
  if (!record) return;
  if (admin_message(this, QMessageBox::Question, u"Reset password"_s,
                    u"Generate a one-time temporary password and revoke this user's sessions?"_s,
                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  QString password;
  try {
    const Json answer = service_->reset_password(display_member(*record, "reference"));
    if (answer.is_object() && answer.contains("temporary_password") &&
        answer["temporary_password"].is_string())
      password = QString::fromStdString(answer["temporary_password"].get<std::string>());
  } catch (...) {
    admin_message(this, QMessageBox::Warning, u"Password reset failed"_s,
                  admin::failure_text(std::current_exception()));
    return;
  }
  // Shown once; the page keeps no copy and nothing of it is logged.
  QString text = u"User: "_s + display_member(*record, "username") + u"\nTemporary password: "_s + password +
                 u"\n\nCopy it now. It will not be shown again."_s;
  // The message text already holds its own copy of the characters, so this one is overwritten
  // before the box opens, and the text itself once the box has closed.
  password.fill(u' ');
  admin_message(this, QMessageBox::Information, u"Temporary password"_s, text, QMessageBox::Ok, true);
  text.fill(u' ');
}

void AdministrationListPage::export_rows() {
  const RecordSource pages = export_pages();
  const QString status = status_filter()->currentText();
  // The status filter is applied a page at a time; a page it empties is passed over.
  const RecordSource matching = [&pages, &status](Json &batch) {
    // With LOCKED chosen and pages holding 0 and then 3 locked users, the first call skips page
    // one and returns the 3. False means the pages ran out.
    while (pages(batch)) {
      batch = records_with_status(batch, status);
      if (!batch.empty()) return true;
    }
    return false;
  };
  const QString fetch_failure = u"Unable to retrieve all matching records.\n\n"_s;
  Json first;
  try {
    // The first matching batch is fetched before a file name is asked for, so a failed request or
    // an empty result is reported without a save dialog.
    if (!matching(first)) first = Json::array();
  } catch (...) {
    admin_message(this, QMessageBox::Warning, u"Export failed"_s,
                  fetch_failure + admin::failure_text(std::current_exception()));
    return;
  }
  if (first.empty()) {
    admin_message(this, QMessageBox::Information, u"Nothing to export"_s,
                  u"No records match the current search and filters."_s);
    return;
  }
  const QString target =
      save_path(u"Export authorized records"_s, path() + u".csv"_s, u"CSV files (*.csv)"_s);
  // An empty path means the user cancelled.
  if (target.isEmpty()) return;
  int written = 0;
  bool fetching = false;
  try {
    // The batch already fetched is written first and the rest are read as the export goes on. The
    // catch below uses the fetching flag to tell a failed read from a failed write and adds the
    // retrieval text only for the former.
    written = export_record_pages_csv(first, marked_reads(matching, fetching), record_columns_, target);
  } catch (...) {
    admin_message(this, QMessageBox::Warning, u"Export failed"_s,
                  (fetching ? fetch_failure : QString()) + admin::failure_text(std::current_exception()));
    return;
  }
  message_->setText(u"Exported all %1 matching record(s)."_s.arg(written));
}

QWidget *AdministrationListPage::_user_actions(int row, const Json &record) {
  auto *button = new QToolButton(table());
  button->setObjectName(u"userActions"_s);
  button->setText(kActionsHeading);
  button->setIcon(IconManager::get(u"menu"_s));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setToolTip(u"User actions"_s);
  button->setPopupMode(QToolButton::InstantPopup);
  // The menu belongs to the button and the button to the table, so Qt's ownership frees them
  // together.
  auto *menu = new QMenu(button);
  for (const UserRowEntry &entry : user_action_entries(record)) {
    QAction *action = menu->addAction(literal_ampersands(entry.caption));
    // The step is copied into the handler because the entry is only a reference into a list that
    // ends with the loop. The row number stays right because show_answer makes new buttons for
    // every answer.
    connect(action, &QAction::triggered, this,
            guarded([this, row, step = entry.step] { _run_row_action(row, step); }));
  }
  button->setMenu(menu);
  return button;
}

QToolButton *AdministrationListPage::row_actions(int row) const {
  if (!users()) return nullptr;
  // Gives null as well for a row that has no such button.
  return qobject_cast<QToolButton *>(table()->cellWidget(row, static_cast<int>(record_columns_.size())));
}

void AdministrationListPage::_run_row_action(int row, const QString &step) {
  // The steps below act on the current row through chosen_record, and opening a row's menu need
  // not have selected that row, so it is made current first.
  table()->setCurrentCell(row, 0);
  table()->selectRow(row);
  // Steps not named here go to status_action unchanged, so a new menu entry is sent to the service
  // as an action unless it gets its own branch.
  if (step == u"view"_s)
    view_selected();
  else if (step == u"edit"_s)
    edit_selected();
  else if (step == u"reset_password"_s)
    reset_password();
  else
    status_action(step);
}
