/*
 * Lets an administrator tick what one user holds and sends the ticked set to replace the old one.
 * Choosing a user or pressing the second button runs load, which fetches the candidates and the
 * user's held rows, clears the page and fills one grid row per candidate. The row number ties the
 * state together: items_ and the vectors of check boxes share one index, so they are emptied and
 * filled together. Held targets without a row are kept aside at load and added back when the body
 * is built. Saves go through save_for_user, which needs a chosen user.
 */
#include "ui/pages/administration/access_assignment_pages.h"

#include "core/guarded.h"
#include "core/logging.h"
#include "services/admin_service.h"
#include "services/list_helpers.h"
#include "ui/pages/administration/admin_common.h"
#include "ui/pages/administration/admin_message.h"
#include "ui/pages/administration/permission_matrix_page.h"
#include "ui/pages/common/form_helpers.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/table_helpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// An empty or absent first member falls back to the second, so a company without a name shows its
// code.
QString access_first_of(const Json &record, const char *key, const char *fallback) {
  const QString value = display_member(record, key);
  return value.isEmpty() ? display_member(record, fallback) : value;
}

// The answer's `items` (none when absent or not a list).
Json answer_items(const Json &answer) {
  if (answer.is_object() && answer.contains("items") && answer["items"].is_array()) return answer["items"];
  return Json::array();
}

QTableWidgetItem *text_item(const QString &text) {
  auto *item = new QTableWidgetItem(text);
  item->setToolTip(text);
  return item;
}

QCheckBox *box_at(const std::vector<QCheckBox *> &boxes, int row) {
  return row >= 0 && row < static_cast<int>(boxes.size()) ? boxes[static_cast<std::size_t>(row)] : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the shared frame

UserAccessPage::UserAccessPage(LovService *lov, AdminService *service, const QString &title,
                               const QString &line, QWidget *parent)
    : QWidget(parent), service_(service) {
  layout_ = new QVBoxLayout(this);
  layout_->addWidget(admin::heading_label(title, this));
  layout_->addWidget(admin::secondary_label(line, this));
  user_ = new PopupLov(u"User"_s, u"users"_s, lov, Json::object(), false, this);
}

// Call it after the page has placed its grid, since the row of buttons is appended to layout_.
// Both connections to load reach the derived page's override, which expects table_ to be set.
void UserAccessPage::add_buttons(const QString &save_text, const QString &reload_text,
                                 const QString &reload_icon) {
  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  save_button_ = icon_button(save_text, u"save"_s, this);
  make_filled_button(save_button_);
  save_button_->setEnabled(false);
  auto *reload = icon_button(reload_text, reload_icon, this);
  bottom->addWidget(save_button_);
  bottom->addWidget(reload);
  layout_->addLayout(bottom);
  connect(user_, &PopupLov::selection_changed, this, guarded([this](const Json &) { load(); }));
  connect(save_button_, &QPushButton::clicked, this, guarded([this] { assign(); }));
  connect(reload, &QPushButton::clicked, this, guarded([this] { load(); }));
}

UserAccessPage::HeldRows::HeldRows(const Json &rows) {
  for (const Json &row : rows) {
    const QString target = display_member(row, "target_reference");
    if (target.isEmpty()) continue;
    // The order list is extended before the insert, while contains still tells a new target from a
    // repeated one: rows A, B, A give the order A, B, with A holding its last row.
    if (!by_target.contains(target)) order << target;
    by_target.insert(target, row);
  }
}

// Stores the list in items_ before filling, because the pages later read each row's reference from
// there. The row pointer handed to fill points into held, so it must not be kept longer than held
// lives.
QStringList UserAccessPage::show_listed(const Json &listed, const HeldRows &held, const RowFill &fill) {
  items_ = listed;
  QSet<QString> shown;
  table_->setRowCount(static_cast<int>(items_.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const Json &record = items_[static_cast<std::size_t>(row)];
    const QString reference = display_member(record, "reference");
    shown.insert(reference);
    // A candidate with a blank reference counts as not held; HeldRows drops blank targets as well,
    // so the two cannot be paired.
    const auto it = reference.isEmpty() ? held.by_target.cend() : held.by_target.constFind(reference);
    fill(row, record, it == held.by_target.cend() ? nullptr : &it.value());
  }
  QStringList unlisted;
  for (const QString &target : held.order)
    if (!shown.contains(target)) unlisted << target;
  return unlisted;
}

// The last line short-circuits, so the optional is read only when a user was chosen. A false
// answer covers both no user and a failed request, and the callers then stop without reporting
// success.
bool UserAccessPage::save_for_user(const QString &no_user, const std::function<void(const QString &)> &send) {
  const std::optional<QString> user = admin::chosen(user_);
  if (!user) admin_message(this, QMessageBox::Information, u"Select a user"_s, no_user);
  return user && post_with(this, {save_button_}, u"Assignment failed"_s, [&] { send(*user); });
}

// ---------------------------------------------------------------- companies and branches

DualAssignmentPage::DualAssignmentPage(LovService *lov, AdminService *service, const QString &title,
                                       const QString &target, const QString &endpoint, QWidget *parent)
    : UserAccessPage(lov, service, title,
                     u"Select a user, then manage all authorized assignments together."_s, parent),
      endpoint_(endpoint),
      target_name_(target) {
  layout_->addWidget(user_);

  table_ = new QTableWidget(this);
  // Both forms have four columns but in a different order, and the cell positions in load must
  // match. target_name_ is already initialised here, which branches() relies on.
  const QStringList headings =
      branches() ? QStringList{u"Company"_s, u"Branch"_s, u"Access"_s, u"Default Branch"_s}
                 : QStringList{u"Company"_s, u"Access"_s, u"Default Company"_s, u"Status"_s};
  ColumnPairs columns;
  for (const QString &heading : headings) columns.push_back({heading, heading});
  table_->setColumnCount(static_cast<int>(headings.size()));
  table_->setHorizontalHeaderLabels(headings);
  admin::make_read_only_rows(table_);
  configure_data_table(table_, columns);
  layout_->addWidget(table_, 1);

  add_buttons(u"Save Assignments"_s, u"Clear Changes"_s, u"clear"_s);
  layout_->addWidget(admin::secondary_label(
      u"Multiple assignments are supported. Choose at most one default. Internal record IDs are never displayed."_s,
      this));
}

// Removing the rows discards the cell widgets, so the vectors of box pointers must be emptied with
// them. The chosen user stays in the picker.
void DualAssignmentPage::clear() {
  table_->setRowCount(0);
  items_ = Json::array();
  access_.clear();
  defaults_.clear();
  unlisted_ = Json::array();
  save_button_->setEnabled(false);
}

void DualAssignmentPage::load() {
  const std::optional<QString> user = admin::chosen(user_);
  if (!user) return clear();
  // Both answers are collected before the grid is touched, so a failure in the second request
  // cannot leave half a set on screen.
  Json targets, assigned;
  try {
    targets = fetch_all_pages(
        [this](int page, int size) { return service_->list(target_name_, QString(), page, size); }, 100);
    assigned = answer_items(service_->access_assignments(endpoint_, *user));
  } catch (...) {
    // The page is emptied before the message box opens, so the previous user's ticks cannot be
    // seen or saved under the new choice.
    const QString message = admin::failure_text(std::current_exception());
    clear();
    admin_message(this, QMessageBox::Warning, u"Access unavailable"_s, message);
    return;
  }
  // The fill below appends to access_ and defaults_, so they must start empty for position to
  // equal row.
  clear();
  const HeldRows held(assigned);
  const QStringList unlisted =
      show_listed(targets, held, [this](int row, const Json &target, const Json *mine) {
        auto [access_cell, access] = PermissionMatrixPage::_checkbox_cell(mine != nullptr);
        auto [default_cell, is_default] =
            PermissionMatrixPage::_checkbox_cell(mine && admin::is_true(*mine, "is_default"));
        // A branch row leads with its company; a company row ends with its status.
        const int at = branches() ? 1 : 0;
        if (branches())
          table_->setItem(row, 0, text_item(access_first_of(target, "company_name", "company_code")));
        table_->setItem(row, at, text_item(access_first_of(target, "name", "code")));
        // For branches at is 1, which puts access in column 2 and default in 3; for companies it
        // is 0, which gives 1 and 2 and leaves 3 for the status.
        table_->setCellWidget(row, at + 1, access_cell);
        table_->setCellWidget(row, at + 2, default_cell);
        if (!branches()) table_->setItem(row, 3, text_item(display_member(target, "status")));
        access_.push_back(access);
        defaults_.push_back(is_default);
        // Connected only now, so setting the loaded state changes nothing.
        connect(is_default, &QCheckBox::toggled, this,
                guarded([this, row](bool checked) { _default_changed(row, checked); }));
      });
  // These entries are already in the shape of the save body, which says target_ref where the rows
  // that were read say target_reference.
  for (const QString &target : unlisted)
    unlisted_.push_back(Json{{"target_ref", target.toStdString()},
                             {"is_default", admin::is_true(held.by_target.value(target), "is_default")}});
  save_button_->setEnabled(true);
}

// Ticking a default also grants access and unticks the other defaults. Each untick fires this
// handler again with checked false, which returns at once, so the calls do not chain.
void DualAssignmentPage::_default_changed(int row, bool checked) {
  if (!checked || row < 0 || row >= static_cast<int>(defaults_.size())) return;
  access_[static_cast<std::size_t>(row)]->setChecked(true);
  for (int other = 0; other < static_cast<int>(defaults_.size()); ++other)
    if (other != row) defaults_[static_cast<std::size_t>(other)]->setChecked(false);
}

QCheckBox *DualAssignmentPage::access_box(int row) const { return box_at(access_, row); }

QCheckBox *DualAssignmentPage::default_box(int row) const { return box_at(defaults_, row); }

// Only rows with access ticked are sent, and a default tick counts only on such a row. With A
// ticked as default, B ticked and an unlisted C that was the default, the result is A true, B
// false, C false; without a default among the sent rows, C stays true.
Json DualAssignmentPage::assignments() const {
  Json out = Json::array();
  bool default_shown = false;
  for (std::size_t row = 0; row < access_.size(); ++row) {
    if (!access_[row]->isChecked()) continue;
    const bool is_default = defaults_[row]->isChecked();
    default_shown = default_shown || is_default;
    out.push_back(Json{{"target_ref", display_member(items_[row], "reference").toStdString()},
                       {"is_default", is_default}});
  }
  // Unlisted targets go back as they were, except that a default chosen here replaces theirs.
  for (Json kept : unlisted_) {
    if (default_shown) kept["is_default"] = false;
    out.push_back(std::move(kept));
  }
  return out;
}

// The body is taken before the request, so the count reported is the count sent, unlisted targets
// included.
void DualAssignmentPage::assign() {
  const Json body = assignments();
  if (!save_for_user(u"Select a user before saving assignments."_s, [&](const QString &user) {
        service_->replace_access_assignments(endpoint_, user, body);
      }))
    return;
  admin_message(this, QMessageBox::Information, u"Assignments saved"_s,
                u"%1 assignment(s) saved through the cloud API."_s.arg(body.size()));
}

// ---------------------------------------------------------------- roles

UserRoleAssignmentPage::UserRoleAssignmentPage(LovService *lov, AdminService *service, QWidget *parent)
    : UserAccessPage(lov, service, u"User Roles"_s,
                     u"Select a user to view and manage all role assignments together."_s, parent) {
  auto *picker_row = new QHBoxLayout;
  picker_row->addWidget(new QLabel(u"User"_s, this));
  picker_row->addWidget(user_, 1);
  layout_->addLayout(picker_row);

  table_ = new QTableWidget(0, 3, this);
  table_->setHorizontalHeaderLabels({u"Role"_s, u"Assigned"_s, u"Status"_s});
  admin::make_read_only_rows(table_);
  table_->verticalHeader()->setDefaultSectionSize(34);
  configure_data_table(table_,
                       {{u"role"_s, u"Role"_s}, {u"assigned"_s, u"Assigned"_s}, {u"status"_s, u"Status"_s}},
                       u"role"_s);
  layout_->addWidget(table_, 1);

  message_ = admin::secondary_label(u"Select a user to load role assignments."_s, this);
  layout_->addWidget(message_);
  add_buttons(u"Save Role Assignments"_s, u"Refresh"_s, u"refresh"_s);
}

void UserRoleAssignmentPage::clear() {
  table_->setRowCount(0);
  items_ = Json::array();
  assigned_.clear();
  unlisted_.clear();
  save_button_->setEnabled(false);
  message_->setText(u"Select a user to load role assignments."_s);
}

void UserRoleAssignmentPage::load() {
  const std::optional<QString> user = admin::chosen(user_);
  if (!user) return clear();
  Json roles, held;
  try {
    roles = fetch_all_pages(
        [this](int page, int size) { return service_->list(u"roles"_s, QString(), page, size); }, 100);
    held = answer_items(service_->user_roles(*user));
  } catch (...) {
    logging::log_error(admin::log(), spdlog::level::err, "User role assignments could not be loaded",
                       std::current_exception());
    // clear writes its own prompt into message_, so the failure sentence has to be set after it.
    clear();
    message_->setText(u"Role assignments are temporarily unavailable. Refresh and try again."_s);
    return;
  }
  clear();
  const HeldRows roles_held(held);
  unlisted_ = show_listed(roles, roles_held, [this](int row, const Json &role, const Json *mine) {
    table_->setItem(row, 0,
                    text_item(display_member(role, "name") + u" ("_s + display_member(role, "code") + u')'));
    auto [cell, box] = PermissionMatrixPage::_checkbox_cell(mine != nullptr);
    table_->setCellWidget(row, 1, cell);
    assigned_.push_back(box);
    // The status of the user's own row wins; the role's status fills in when that is blank or the
    // role is not held.
    QString status = mine ? display_member(*mine, "status") : QString();
    if (status.isEmpty()) status = display_member(role, "status");
    table_->setItem(row, 2, text_item(status));
  });
  message_->setText(roles_held.order.isEmpty() ? u"No roles assigned to this user."_s
                                               : u"%1 role(s) assigned."_s.arg(roles_held.order.size()));
  save_button_->setEnabled(true);
}

QCheckBox *UserRoleAssignmentPage::assigned_box(int row) const { return box_at(assigned_, row); }

// Each ticked row yields its reference, and unlisted roles follow unless already present: with R1
// ticked, R2 unticked and R3 unlisted, the save sends R1, R3.
QStringList UserRoleAssignmentPage::references() const {
  QStringList out;
  for (std::size_t row = 0; row < assigned_.size(); ++row)
    if (assigned_[row]->isChecked()) out << display_member(items_[row], "reference");
  // Roles the list lacks stay assigned: a save never strips what it could not show.
  for (const QString &role : unlisted_)
    if (!out.contains(role)) out << role;
  return out;
}

// The page is not read again after a save; the message is updated from the list that was sent, and
// the ticks stay as they are.
void UserRoleAssignmentPage::assign() {
  const QStringList refs = references();
  if (!save_for_user(u"Select a user before saving role assignments."_s,
                     [&](const QString &user) { service_->replace_user_roles(user, refs); }))
    return;
  message_->setText(u"%1 role(s) assigned."_s.arg(refs.size()));
}
