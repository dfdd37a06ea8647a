/*
 * Turns a flat list of permission records into a grid of check boxes for one role and sends the
 * ticked set back. load() reads the records and the role's references, build_permission_matrix
 * groups the records into rows, and rebuild() creates the boxes. matrix_rows_ and cells_ share the
 * table's row index, so they are cleared and filled together. Filtering only hides rows: bulk()
 * leaves hidden rows alone, but checked_references() still counts them, so a save covers the whole
 * grid whatever the filter shows.
 */
#include "ui/pages/administration/permission_matrix_page.h"

#include "core/guarded.h"
#include "services/admin_service.h"
#include "services/list_helpers.h"
#include "ui/pages/administration/admin_common.h"
#include "ui/pages/administration/admin_message.h"
#include "ui/pages/common/form_helpers.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/table_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// Trimmed so that a member holding only spaces counts as missing and the fallbacks below apply.
QString matrix_member(const Json &record, const char *key) { return display_member(record, key).trimmed(); }

// A permission record's reference (`reference`, else `public_ref`); empty when it has neither.
QString permission_reference(const Json &record) {
  const QString reference = matrix_member(record, "reference");
  return reference.isEmpty() ? matrix_member(record, "public_ref") : reference;
}

// "CASH_MANAGEMENT" -> "Cash Management", "sales.sales_return" -> "Sales / Sales Return".
QString resource_heading(const QString &resource) {
  QStringList parts = resource.split(u'.');
  for (QString &part : parts) part = field_heading(part);
  return parts.join(u" / "_s);
}

}  // namespace

// Besides ordering the columns, this list decides which actions get a bulk button; other actions
// only get a column.
const QStringList &CORE_ACTIONS() {
  static const QStringList actions{u"VIEW"_s,  u"CREATE"_s, u"EDIT"_s,   u"DELETE"_s,
                                   u"PRINT"_s, u"EXPORT"_s, u"APPROVE"_s};
  return actions;
}

PermissionParts _permission_parts(const Json &record) {
  const QString code = matrix_member(record, "code");
  // Splitting an empty code still gives one empty part, so constFirst and constLast are valid for
  // a record without a code.
  const QStringList parts = code.split(u'.');
  PermissionParts out;
  out.action = matrix_member(record, "action");
  if (out.action.isEmpty()) out.action = parts.constLast();
  // Upper case makes "view" and "VIEW" one column and matches the names in CORE_ACTIONS. The
  // module is treated the same way, while the resource keeps its case and so groups by exact
  // spelling.
  out.action = out.action.toUpper();
  out.module = matrix_member(record, "module");
  if (out.module.isEmpty()) out.module = parts.constFirst();
  out.module = out.module.toUpper();
  out.resource = matrix_member(record, "resource");
  if (out.resource.isEmpty()) {
    // Everything between the first and last part: "ADMIN.SETTINGS.USERS.VIEW" has four parts, so
    // mid(1, 2) gives "SETTINGS.USERS".
    if (parts.size() > 2)
      out.resource = parts.mid(1, parts.size() - 2).join(u'.');
    else
      out.resource = parts.constFirst();  // two parts: the first; no dot: the whole code
  }
  return out;
}

PermissionMatrix build_permission_matrix(const Json &permissions) {
  PermissionMatrix out;
  // The map sorts the rows by module, then resource. rebuild() needs rows of one module next to
  // each other, because it writes the module name only where it changes.
  std::map<std::pair<QString, QString>, MatrixRow> groups;
  QSet<QString> seen_actions;
  if (permissions.is_array())
    for (Json record : permissions) {
      // The loop works on a copy, so the reference can be filled in and the record moved into its
      // row without touching the caller's list.
      if (!record.is_object()) continue;
      const PermissionParts parts = _permission_parts(record);
      if (matrix_member(record, "reference").isEmpty() && !matrix_member(record, "public_ref").isEmpty())
        record["reference"] = matrix_member(record, "public_ref").toStdString();
      MatrixRow &row = groups[{parts.module, parts.resource}];
      row.module = parts.module;
      row.resource = parts.resource;
      // A later record of the same action replaces the earlier one.
      row.permissions[parts.action.toStdString()] = std::move(record);
      seen_actions.insert(parts.action);
    }
  // Core actions come first in their fixed order, then the others alphabetically. If APPROVE, VIEW
  // and ARCHIVE occur, the columns are VIEW, APPROVE, ARCHIVE. Actions no record uses get no
  // column.
  for (const QString &action : CORE_ACTIONS())
    if (seen_actions.contains(action)) out.actions << action;
  QStringList others;
  for (const QString &action : std::as_const(seen_actions))
    if (!CORE_ACTIONS().contains(action)) others << action;
  others.sort();
  out.actions << others;
  QSet<QString> modules;
  for (auto &[key, row] : groups) {
    // The module is read before the row is moved out on the next line.
    modules.insert(row.module);
    out.rows.push_back(std::move(row));
  }
  out.modules = QStringList(modules.begin(), modules.end());
  out.modules.sort();
  return out;
}

// ---------------------------------------------------------------- page

PermissionMatrixPage::PermissionMatrixPage(LovService *lov, AdminService *service, QWidget *parent)
    : QWidget(parent), service_(service) {
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(admin::heading_label(u"Role Permissions"_s, this));
  layout->addWidget(admin::secondary_label(
      u"Select a role, then manage permissions by module, resource and supported action."_s, this));

  auto *filters = new QHBoxLayout;
  filters->addWidget(new QLabel(u"Role"_s, this));
  role_ = new PopupLov(u"Role"_s, u"roles"_s, lov, Json::object(), false, this);
  filters->addWidget(role_, 2);
  search_ = new QLineEdit(this);
  search_->setPlaceholderText(u"Search module or menu\u2026"_s);
  search_->setMaxLength(200);
  filters->addWidget(search_, 2);
  module_ = new QComboBox(this);
  // Must stay at index 0: apply_filter treats that index as no module filter.
  module_->addItem(u"All modules"_s);
  filters->addWidget(module_, 1);
  layout->addLayout(filters);

  auto *bulk_row = new QHBoxLayout;
  std::vector<std::pair<QString, QString>> bulk_entries{{u"all"_s, u"Select All Filtered"_s},
                                                        {u"none"_s, u"Clear All Filtered"_s}};
  for (const QString &action : CORE_ACTIONS())
    bulk_entries.push_back({action, u"Select "_s + field_heading(action)});
  for (const auto &[action, text] : bulk_entries) {
    auto *button = new QPushButton(text, this);
    // The lambda holds its own copy of the action, since bulk_entries is gone once the constructor
    // returns.
    connect(button, &QPushButton::clicked, this, guarded([this, action = action] { bulk(action); }));
    bulk_buttons_.insert(action, button);
    bulk_row->addWidget(button);
    // Stays hidden until rebuild() finds the action among the loaded permissions.
    if (action != u"all"_s && action != u"none"_s) button->setVisible(false);
  }
  bulk_row->addStretch(1);
  layout->addLayout(bulk_row);

  table_ = new QTableWidget(this);
  admin::make_read_only_rows(table_);
  table_->setAlternatingRowColors(true);
  table_->verticalHeader()->setDefaultSectionSize(34);
  layout->addWidget(table_, 1);

  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  refresh_button_ = icon_button(u"Refresh"_s, u"refresh"_s, this);
  save_button_ = icon_button(u"Save Permissions"_s, u"save"_s, this);
  make_filled_button(save_button_);
  // Enabled only by a load that read the permissions and the chosen role's grant.
  save_button_->setEnabled(false);
  bottom->addWidget(refresh_button_);
  bottom->addWidget(save_button_);
  layout->addLayout(bottom);

  // Refreshing and choosing another role both rebuild the grid from the server's answer, so ticks
  // that were not saved are lost.
  connect(refresh_button_, &QPushButton::clicked, this, guarded([this] { load(); }));
  connect(save_button_, &QPushButton::clicked, this, guarded([this] { save(); }));
  connect(role_, &PopupLov::selection_changed, this, guarded([this](const Json &) { load(); }));
  connect(search_, &QLineEdit::textChanged, this, guarded([this](const QString &) { apply_filter(); }));
  connect(module_, &QComboBox::currentTextChanged, this,
          guarded([this](const QString &) { apply_filter(); }));
}

// Emptying the table deletes the cell widgets, so the box pointers in cells_ must go at the same
// time or they would dangle.
void PermissionMatrixPage::clear_grid() {
  table_->clear();
  table_->setRowCount(0);
  table_->setColumnCount(0);
  matrix_rows_.clear();
  cells_.clear();
}

void PermissionMatrixPage::load() {
  // Disabled before reading, so every early return leaves saving off and a grid that failed to
  // load cannot replace the role's set.
  save_button_->setEnabled(false);
  const std::optional<QString> role = admin::chosen(role_);
  Json records;
  QStringList granted;
  try {
    records = fetch_all_pages(
        [this](int page, int size) { return service_->list(u"permissions"_s, QString(), page, size); }, 20);
    // Without a role the grid is still built, with every box unticked; save() then asks for a
    // role.
    if (role)
      for (const QString &reference : admin::references_of(service_->role_permissions(*role))) {
        const QString text = reference.trimmed();
        if (!text.isEmpty() && !granted.contains(text)) granted << text;
      }
  } catch (...) {
    const QString message = admin::failure_text(std::current_exception());
    // The old boxes may belong to the previously chosen role, so they are removed instead of being
    // left under the new one.
    clear_grid();
    admin_message(this, QMessageBox::Warning, u"Permissions unavailable"_s, message);
    return;
  }
  // Members change only after both reads have succeeded, so the records and the grant come from
  // the same load.
  permissions_ = records;
  granted_ = granted;
  rebuild(build_permission_matrix(records));
  save_button_->setEnabled(true);
}

void PermissionMatrixPage::rebuild(const PermissionMatrix &matrix) {
  clear_grid();
  matrix_rows_ = matrix.rows;
  actions_ = matrix.actions;

  {
    // Refilling the combo box would otherwise trigger apply_filter while matrix_rows_ is already
    // new and the table still has no rows. The filter is applied once at the end instead.
    const QSignalBlocker quiet(module_);
    const QString previous = module_->currentText();
    module_->clear();
    module_->addItem(u"All modules"_s);
    module_->addItems(matrix.modules);
    // Keeps the chosen module across a reload; if it no longer occurs, findText gives -1 and the
    // filter falls back to all modules.
    const int at = module_->findText(previous);
    module_->setCurrentIndex(at < 0 ? 0 : at);
  }

  QStringList headings{u"Module"_s, u"Menu / Resource"_s};
  ColumnPairs columns{{u"module"_s, u"Module"_s}, {u"resource"_s, u"Menu / Resource"_s}};
  for (const QString &action : actions_) {
    headings << field_heading(action);
    columns.push_back({action.toLower(), field_heading(action)});
  }
  table_->setUpdatesEnabled(false);
  table_->setColumnCount(static_cast<int>(headings.size()));
  table_->setHorizontalHeaderLabels(headings);
  table_->setRowCount(static_cast<int>(matrix_rows_.size()));
  const QSet<QString> granted(granted_.begin(), granted_.end());
  QSet<QString> shown;
  QString previous_module;
  for (int row = 0; row < static_cast<int>(matrix_rows_.size()); ++row) {
    const MatrixRow &entry = matrix_rows_[static_cast<std::size_t>(row)];
    table_->setItem(row, 0, new QTableWidgetItem(entry.module == previous_module ? QString() : entry.module));
    previous_module = entry.module;
    table_->setItem(row, 1, new QTableWidgetItem(resource_heading(entry.resource)));
    QHash<QString, QCheckBox *> boxes;
    for (int c = 0; c < static_cast<int>(actions_.size()); ++c) {
      const QString &action = actions_[c];
      auto it = entry.permissions.find(action.toStdString());
      // The cell stays empty where the resource has no such permission, and cell() returns null
      // for it.
      if (it == entry.permissions.end()) continue;
      const QString reference = permission_reference(*it);
      // Records without a reference still get a box, but it starts unticked and
      // checked_references() leaves it out.
      if (!reference.isEmpty()) shown.insert(reference);
      auto [cell, box] = _checkbox_cell(!reference.isEmpty() && granted.contains(reference));
      QString tip = matrix_member(*it, "name");
      if (tip.isEmpty()) tip = matrix_member(*it, "code");
      if (tip.isEmpty()) tip = action;
      box->setToolTip(tip);
      table_->setCellWidget(row, 2 + c, cell);
      boxes.insert(action, box);
    }
    // Added even when the row has no boxes, to keep cells_ in step with the table rows.
    cells_.push_back(std::move(boxes));
  }
  // With grants A, B and C and boxes for A and B only, C is remembered here and sent with every
  // save. This also covers a granted record that a later one with the same module, resource and
  // action replaced in the grid.
  unshown_grants_.clear();
  for (const QString &reference : std::as_const(granted_))
    if (!shown.contains(reference)) unshown_grants_ << reference;

  configure_data_table(table_, columns, u"resource"_s);
  for (int c = 2; c < table_->columnCount(); ++c) table_->resizeColumnToContents(c);
  table_->setUpdatesEnabled(true);

  for (auto it = bulk_buttons_.cbegin(); it != bulk_buttons_.cend(); ++it)
    if (it.key() != u"all"_s && it.key() != u"none"_s) it.value()->setVisible(actions_.contains(it.key()));
  // The search text and module choice outlast a reload, while the new rows all start visible.
  apply_filter();
}

// The cell is created without a parent; setCellWidget hands it to the table, which then deletes it
// along with the box.
std::pair<QWidget *, QCheckBox *> PermissionMatrixPage::_checkbox_cell(bool checked) {
  auto *cell = new QWidget;
  auto *layout = new QHBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *box = new QCheckBox(cell);
  box->setChecked(checked);
  layout->addWidget(box, 0, Qt::AlignCenter);
  return {cell, box};
}

void PermissionMatrixPage::apply_filter() {
  const QString needle = search_->text().trimmed();
  // The first entry stands for every module.
  const QString chosen_module = module_->currentIndex() > 0 ? module_->currentText() : QString();
  for (int row = 0; row < static_cast<int>(matrix_rows_.size()); ++row) {
    const MatrixRow &entry = matrix_rows_[static_cast<std::size_t>(row)];
    bool hidden = !chosen_module.isEmpty() && entry.module != chosen_module;
    // Matches the raw names, not the table texts, because the module cell is blank on repeated
    // rows and the resource is shown as a heading. The joined text lets "admin set" find ADMIN
    // with SETTINGS.
    if (!needle.isEmpty() && !(entry.module + u' ' + entry.resource).contains(needle, Qt::CaseInsensitive))
      hidden = true;
    table_->setRowHidden(row, hidden);
  }
}

// Changes boxes only; nothing is sent until save(). An action button ticks its own column and
// leaves the other boxes as they are, and rows without that action are skipped.
void PermissionMatrixPage::bulk(const QString &action) {
  for (int row = 0; row < static_cast<int>(cells_.size()); ++row) {
    if (table_->isRowHidden(row)) continue;
    const QHash<QString, QCheckBox *> &boxes = cells_[static_cast<std::size_t>(row)];
    if (action == u"all"_s || action == u"none"_s) {
      for (QCheckBox *box : boxes) box->setChecked(action == u"all"_s);
    } else if (QCheckBox *box = boxes.value(action)) {
      box->setChecked(true);
    }
  }
}

QCheckBox *PermissionMatrixPage::cell(int row, const QString &action) const {
  if (row < 0 || row >= static_cast<int>(cells_.size())) return nullptr;
  return cells_[static_cast<std::size_t>(row)].value(action);
}

QStringList PermissionMatrixPage::checked_references() const {
  QStringList out;
  for (std::size_t row = 0; row < matrix_rows_.size(); ++row)
    for (auto it = matrix_rows_[row].permissions.begin(); it != matrix_rows_[row].permissions.end(); ++it) {
      QCheckBox *box = cells_[row].value(QString::fromStdString(it.key()));
      const QString reference = permission_reference(*it);
      if (box && box->isChecked() && !reference.isEmpty() && !out.contains(reference)) out << reference;
    }
  // Grants with no box are kept: a save never strips what it could not show.
  for (const QString &reference : unshown_grants_)
    if (!out.contains(reference)) out << reference;
  return out;
}

void PermissionMatrixPage::save() {
  const std::optional<QString> role = admin::chosen(role_);
  if (!role) {
    admin_message(this, QMessageBox::Information, u"Select a role"_s,
                  u"Select a role before saving permissions."_s);
    return;
  }
  // Collected before the request, so the list that is sent is also the one recorded as granted
  // afterwards.
  const QStringList references = checked_references();
  // A failed request returns here with the ticks and the recorded grant unchanged, so the user can
  // try again.
  if (!post_with(this, {save_button_}, u"Save failed"_s,
                 [&] { service_->replace_matrix(*role, u"permissions"_s, references); }))
    return;
  // What was saved is the role's grant now, so a second save keeps the same hidden grants.
  granted_ = references;
  admin_message(this, QMessageBox::Information, u"Permissions saved"_s,
                u"Role permissions were updated through the cloud API."_s);
}
