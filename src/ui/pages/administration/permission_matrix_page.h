#pragma once
// One role's permission set as a grid: rows are module and resource, columns the actions, a box per
// permission the server knows. "Save Permissions" replaces the role's whole set with the checked
// boxes (plus the grants the grid could not show). Requests run on the UI thread.
#include "core/json.h"
#include "ui/pages/page_contract.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

class AdminService;
class LovService;
class PopupLov;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

struct PermissionParts {
  QString module;
  QString resource;
  QString action;
  bool operator==(const PermissionParts &) const = default;
};

// Module, resource and action of a permission record: the named parts when given, else from the
// dotted code ("ADMIN.SETTINGS.VIEW" -> ADMIN, SETTINGS, VIEW; "POS.SELL" -> POS, POS, SELL).
PermissionParts _permission_parts(const Json &record);
// The preferred order of the action columns.
const QStringList &CORE_ACTIONS();

// One grid row: a module and resource with one permission record per action, in arrival order.
struct MatrixRow {
  QString module;
  QString resource;
  Json permissions = Json::object();  // action -> permission record
};

// The rows and action columns built from the permission records. Records keep `public_ref` as their
// `reference` when that is missing.
struct PermissionMatrix {
  std::vector<MatrixRow> rows;
  QStringList actions;
  QStringList modules;  // in alphabetical order
};
PermissionMatrix build_permission_matrix(const Json &permissions);

class PermissionMatrixPage : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  PermissionMatrixPage(LovService *lov, AdminService *service, QWidget *parent = nullptr);

  void load() override;
  void apply_filter();
  // "all", "none" or an action name: checks (or clears) boxes of the rows not hidden.
  void bulk(const QString &action);
  void save();
  // A cell holding one centred check box without margins, and the box.
  static std::pair<QWidget *, QCheckBox *> _checkbox_cell(bool checked);

  PopupLov *role() const { return role_; }
  QLineEdit *search() const { return search_; }
  QComboBox *module() const { return module_; }
  QTableWidget *table() const { return table_; }
  const Json &permissions() const { return permissions_; }
  const QStringList &actions() const { return actions_; }
  const QHash<QString, QPushButton *> &bulk_buttons() const { return bulk_buttons_; }
  QPushButton *save_button() const { return save_button_; }
  QPushButton *refresh_button() const { return refresh_button_; }
  // The box of a grid row and action; null where the row has no permission for it.
  QCheckBox *cell(int row, const QString &action) const;
  // The references the next save sends.
  QStringList checked_references() const;

 private:
  void clear_grid();
  void rebuild(const PermissionMatrix &matrix);

  AdminService *service_;
  PopupLov *role_ = nullptr;
  QLineEdit *search_ = nullptr;
  QComboBox *module_ = nullptr;
  QTableWidget *table_ = nullptr;
  QPushButton *save_button_ = nullptr;
  QPushButton *refresh_button_ = nullptr;
  QHash<QString, QPushButton *> bulk_buttons_;

  Json permissions_ = Json::array();
  std::vector<MatrixRow> matrix_rows_;
  std::vector<QHash<QString, QCheckBox *>> cells_;
  QStringList actions_;
  // The role's grant as last read, and those of its references that no grid box stands for.
  QStringList granted_;
  QStringList unshown_grants_;
};
