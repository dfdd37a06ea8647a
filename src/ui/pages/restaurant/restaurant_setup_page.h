#pragma once
// The restaurant / kitchen-ticket switch and the two restaurant master lists (tables, kitchen
// stations) with their dialogs. Editing needs "ADMIN.SETTINGS.EDIT", decided once at construction.
#include "core/json.h"
#include "ui/pages/page_contract.h"
#include "ui/widgets/record_form.h"
#include "ui/widgets/save_in_doubt.h"

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ApiClient;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class RestaurantService;

// The form both master dialogs share: code, name, active, an error line, Save and Cancel.
class RestaurantMasterDialog : public QDialog {
  Q_OBJECT
 public:
  RestaurantMasterDialog(ApiClient *api_client, RestaurantService &service, const Json &record,
                         const QString &title, QWidget *parent);

  // Code and name checked; {code (trimmed, upper case), name (trimmed), active}, or nothing after
  // showing what is missing.
  std::optional<Json> _base();
  virtual void _save() = 0;
  // The dialog's own members beyond code, name and active, as the fields now hold them.
  virtual Json extra_values() const = 0;

  QLineEdit *code_edit = nullptr;
  QLineEdit *name_edit = nullptr;
  QCheckBox *active_check = nullptr;
  QLabel *error_label = nullptr;
  QPushButton *save_button = nullptr;
  QPushButton *cancel_button = nullptr;

 protected:
  // Adds the shared trailing rows (active, error line, buttons); called by each dialog after its fields.
  void finish_form();
  // Runs the post with the buttons off; on failure shows its message and enables them again.
  void post(const std::function<void()> &request);
  using Update = Json (RestaurantService::*)(const QString &, const Json &) const;
  using Create = Json (RestaurantService::*)(const Json &) const;
  // Posts the body: an update of the record with its version, or a new record in the working context.
  // An edit goes with the version the record was listed with (1 when none) and leaves out every member
  // the listed record lacks and the user did not touch; a create whose earlier answer was lost first
  // looks for what it sent in `list` (the master's whole list).
  void save(Json &body, Update update, Create create, const std::function<Json()> &list);

  ApiClient *client_;
  RestaurantService &service_;
  Json record_;
  QFormLayout *form_ = nullptr;
  SaveInDoubt in_doubt_;

 private:
  // Code, name and active as the fields hold them, unchecked.
  Json base_values() const;
  Json at_load_;  // an edit's fields as they stood once filled from the record
};

class RestaurantTableDialog : public RestaurantMasterDialog {
  Q_OBJECT
 public:
  RestaurantTableDialog(ApiClient *api_client, RestaurantService &service, const Json &record = Json(),
                        QWidget *parent = nullptr);
  void _save() override;
  Json extra_values() const override;

  QLineEdit *area_edit = nullptr;
  QSpinBox *capacity_spin = nullptr;
  QComboBox *status_combo = nullptr;
};

class KitchenStationDialog : public RestaurantMasterDialog {
  Q_OBJECT
 public:
  static inline const QString NO_PRINTER = QStringLiteral("No printer (save order only)");

  KitchenStationDialog(ApiClient *api_client, RestaurantService &service, const Json &record = Json(),
                       QWidget *parent = nullptr);
  void _save() override;
  Json extra_values() const override;
  // The printer to save: none for the "No printer" entry or an empty text, else the name trimmed.
  Json printer_value() const;

  // The printers of this workstation after the "No printer" entry; a name typed or held that is not
  // listed is kept as it is.
  const record_form::Field printer_field;
  QComboBox *printer_combo = nullptr;
  QCheckBox *default_check = nullptr;
};

class RestaurantSetupPage : public QWidget, public ReloadablePage {
  Q_OBJECT
 public:
  explicit RestaurantSetupPage(ApiClient *api_client, QWidget *parent = nullptr);
  ~RestaurantSetupPage() override;

  void load() override;
  void save_setting();
  void add_table();
  void edit_table();
  void add_station();
  void edit_station();

  const bool can_edit;
  Json tables = Json::array();
  Json stations = Json::array();

  QLabel *title_label = nullptr;
  QCheckBox *feature_switch = nullptr;
  QPushButton *save_setting_button = nullptr;
  QLabel *message_label = nullptr;
  QPushButton *add_table_button = nullptr;
  QPushButton *edit_table_button = nullptr;
  QTableWidget *tables_grid = nullptr;
  QPushButton *add_station_button = nullptr;
  QPushButton *edit_station_button = nullptr;
  QTableWidget *stations_grid = nullptr;

 protected:
  // Opens a dialog modally; true when it closed after a save. Tests answer it through the event loop.
  virtual bool run_dialog(QDialog &dialog);

 private:
  void fill_grids();
  // Opens the Dialog on a new record (no grid), or on the grid's selected record, first saying what to
  // select when none is; reloads after a save.
  template <class Dialog>
  void open_master(QTableWidget *grid, const Json &records, const QString &title, const QString &text);

  ApiClient *client_;
  std::unique_ptr<RestaurantService> service_;
};
