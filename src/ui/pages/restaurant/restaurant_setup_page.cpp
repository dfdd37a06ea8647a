#include "ui/pages/restaurant/restaurant_setup_page.h"

#include "api/api_client.h"
#include "api/api_request_error.h"
#include "core/guarded.h"
#include "platform_gui/printers.h"
#include "services/restaurant_service.h"
#include "ui/pages/restaurant/restaurant_board.h"
#include "ui/widgets/table_helpers.h"
#include "ui/pages/restaurant/restaurant_pos_page.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using restaurant_board::plain_label;

namespace {

const QStringList kTableStatuses{u"AVAILABLE"_s, u"OCCUPIED"_s, u"RESERVED"_s, u"UNAVAILABLE"_s};

QString setup_error_text(const std::exception &error) {
  if (const auto *api = dynamic_cast<const ApiRequestError *>(&error)) return api->message();
  return QString::fromUtf8(error.what());
}

void setup_message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

Json setup_text_or_null(const QString &text) {
  const QString t = text.trimmed();
  return t.isEmpty() ? Json() : Json(t.toStdString());
}

Json setup_ref_or_null(const std::optional<QString> &ref) { return ref && !ref->isEmpty() ? Json(ref->toStdString()) : Json(); }

QTableWidget *master_grid(const QStringList &headers, QWidget *parent) {
  auto *grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  grid->setHorizontalHeaderLabels(headers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->setVisible(false);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  return grid;
}

void put_row(QTableWidget *grid, int row, const QStringList &cells) {
  for (int c = 0; c < cells.size(); ++c) grid->setItem(row, c, new QTableWidgetItem(cells[c]));
}

// A member of a record, null for a new one (no record) or a missing key.
Json setup_member(const Json &record, const char *key) {
  return record.is_object() && record.contains(key) ? record[key] : Json();
}

QString yes_no(const Json &value) { return value == true ? u"Yes"_s : u"No"_s; }

bool holds_edit(ApiClient *client) {
  return client && client->permissions().contains(u"ADMIN.SETTINGS.EDIT"_s);
}

}  // namespace

// --- dialogs ---

_MasterDialog::_MasterDialog(ApiClient *api_client, RestaurantService &service, const Json &record,
                             const QString &title, QWidget *parent)
    : QDialog(parent), client_(api_client), service_(service), record_(record.is_object() ? record : Json()) {
  setModal(true);
  setWindowTitle(title);
  setMinimumWidth(430);
  form_ = new QFormLayout(this);
  code_edit = new QLineEdit(restaurant_board::text_of(setup_member(record_, "code")), this);
  code_edit->setMaxLength(40);
  name_edit = new QLineEdit(restaurant_board::text_of(setup_member(record_, "name")), this);
  name_edit->setMaxLength(120);
  active_check = new QCheckBox(u"Active"_s, this);
  active_check->setChecked(record_.is_object() ? setup_member(record_, "active") == true : true);
  error_label = plain_label(QString(), this);
  error_label->setObjectName(u"validationError"_s);
  error_label->setWordWrap(true);
  save_button = new QPushButton(u"Save"_s, this);
  save_button->setObjectName(u"primary"_s);
  save_button->setDefault(true);
  cancel_button = new QPushButton(u"Cancel"_s, this);
  form_->addRow(u"Code"_s, code_edit);
  form_->addRow(u"Name / Number"_s, name_edit);
  connect(save_button, &QPushButton::clicked, this, guarded([this] { _save(); }));
  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

void _MasterDialog::finish_form() {
  form_->addRow(active_check);
  form_->addRow(error_label);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save_button);
  buttons->addWidget(cancel_button);
  form_->addRow(buttons);
}

std::optional<Json> _MasterDialog::_base() {
  const QString code = code_edit->text().trimmed();
  if (code.isEmpty()) {
    error_label->setText(u"Please enter a code."_s);
    code_edit->setFocus();
    return std::nullopt;
  }
  const QString name = name_edit->text().trimmed();
  if (name.isEmpty()) {
    error_label->setText(u"Please enter a name."_s);
    name_edit->setFocus();
    return std::nullopt;
  }
  return Json{{"code", code.toUpper().toStdString()}, {"name", name.toStdString()}, {"active", active_check->isChecked()}};
}

void _MasterDialog::post(const std::function<void()> &request) {
  save_button->setEnabled(false);
  cancel_button->setEnabled(false);
  try {
    request();
  } catch (const std::exception &error) {
    error_label->setText(setup_error_text(error));
    save_button->setEnabled(true);
    cancel_button->setEnabled(true);
    return;
  }
  accept();
}

void _MasterDialog::add_context(Json &body) const {
  body["company_ref"] = client_ ? setup_ref_or_null(client_->current_company_ref()) : Json();
  body["branch_ref"] = client_ ? setup_ref_or_null(client_->current_branch_ref()) : Json();
}

Json _MasterDialog::version_of_record() const {
  const Json v = setup_member(record_, "version");
  return v.is_number_integer() ? v : Json(1);
}

RestaurantTableDialog::RestaurantTableDialog(ApiClient *api_client, RestaurantService &service, const Json &record,
                                             QWidget *parent)
    : _MasterDialog(api_client, service, record, record.is_object() ? u"Edit Table"_s : u"Add Table"_s, parent) {
  area_edit = new QLineEdit(restaurant_board::text_of(setup_member(record_, "area")), this);
  area_edit->setMaxLength(120);
  capacity_spin = new QSpinBox(this);
  capacity_spin->setRange(1, 1000);
  const Json capacity = setup_member(record_, "capacity");
  const long long seats = capacity.is_number_integer() ? capacity.get<long long>() : 0;
  capacity_spin->setValue(seats >= 1 && seats <= 1000 ? static_cast<int>(seats) : 4);
  status_combo = new QComboBox(this);
  status_combo->addItems(kTableStatuses);
  const int status = static_cast<int>(kTableStatuses.indexOf(restaurant_board::text_of(setup_member(record_, "status"))));
  status_combo->setCurrentIndex(status < 0 ? 0 : status);
  form_->addRow(u"Area / Section"_s, area_edit);
  form_->addRow(u"Capacity"_s, capacity_spin);
  form_->addRow(u"Status"_s, status_combo);
  finish_form();
}

void RestaurantTableDialog::_save() {
  std::optional<Json> body = _base();
  if (!body) return;
  (*body)["area"] = setup_text_or_null(area_edit->text());
  (*body)["capacity"] = capacity_spin->value();
  (*body)["status"] = status_combo->currentText().toStdString();
  if (record_.is_object()) {
    (*body)["version"] = version_of_record();
    const QString reference = restaurant_board::text_of(setup_member(record_, "reference"));
    post([&] { service_.update_table(reference, *body); });
  } else {
    add_context(*body);
    post([&] { service_.create_table(*body); });
  }
}

KitchenStationDialog::KitchenStationDialog(ApiClient *api_client, RestaurantService &service, const Json &record,
                                           QWidget *parent)
    : _MasterDialog(api_client, service, record,
                    record.is_object() ? u"Edit Kitchen Station"_s : u"Add Kitchen Station"_s, parent) {
  printer_combo = new QComboBox(this);
  printer_combo->setEditable(true);
  printer_combo->setInsertPolicy(QComboBox::NoInsert);
  printer_combo->addItem(NO_PRINTER, QString());
  for (const QString &name : platform::printer_names()) printer_combo->addItem(name, name);
  const QString stored = restaurant_board::text_of(setup_member(record_, "printer_name"));
  if (!stored.isEmpty()) {
    const int index = printer_combo->findData(stored);
    if (index >= 0)
      printer_combo->setCurrentIndex(index);
    else
      printer_combo->setEditText(stored);  // a printer of another workstation: kept as it is
  }
  default_check = new QCheckBox(u"Default kitchen station"_s, this);
  default_check->setChecked(setup_member(record_, "is_default") == true);
  form_->addRow(u"Assigned Printer"_s, printer_combo);
  form_->addRow(default_check);
  finish_form();
}

Json KitchenStationDialog::printer_value() const {
  const QString text = printer_combo->currentText();
  if (text == NO_PRINTER) return Json();
  return setup_text_or_null(text);
}

void KitchenStationDialog::_save() {
  std::optional<Json> body = _base();
  if (!body) return;
  (*body)["printer_name"] = printer_value();
  (*body)["is_default"] = default_check->isChecked();
  if (record_.is_object()) {
    (*body)["version"] = version_of_record();
    const QString reference = restaurant_board::text_of(setup_member(record_, "reference"));
    post([&] { service_.update_station(reference, *body); });
  } else {
    add_context(*body);
    post([&] { service_.create_station(*body); });
  }
}

// --- page ---

RestaurantSetupPage::RestaurantSetupPage(ApiClient *api_client, QWidget *parent)
    : QWidget(parent),
      can_edit(holds_edit(api_client)),
      client_(api_client),
      service_(api_client ? std::make_unique<RestaurantService>(*api_client) : nullptr) {
  setObjectName(u"restaurantSetupPage"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 8, 12, 12);
  outer->setSpacing(10);
  title_label = plain_label(u"Restaurant Setup"_s, this);
  // The application style sheet sets label fonts, so the title carries its own rule.
  title_label->setObjectName(u"restaurantTitle"_s);
  title_label->setStyleSheet(u"font-size: 20pt; font-weight: 800;"_s);
  outer->addWidget(title_label);

  auto [feature, feature_layout] = card(u"Restaurant / KOT Feature"_s, this);
  auto *row = new QHBoxLayout;
  feature_switch = new QCheckBox(u"Enable Restaurant / KOT"_s, feature);
  feature_switch->setEnabled(can_edit);
  row->addWidget(feature_switch);
  row->addStretch(1);
  save_setting_button = new QPushButton(u"Save Feature Setting"_s, feature);
  save_setting_button->setObjectName(u"primary"_s);
  save_setting_button->setVisible(can_edit);
  row->addWidget(save_setting_button);
  feature_layout->addLayout(row);
  message_label = plain_label(u"Restaurant / KOT features are disabled for this business."_s, feature);
  message_label->setWordWrap(true);
  feature_layout->addWidget(message_label);
  outer->addWidget(feature);

  auto *masters = new QHBoxLayout;
  auto [tables_card, tables_layout] = card(u"Tables"_s, this);
  auto *table_buttons = new QHBoxLayout;
  add_table_button = new QPushButton(u"+ Add Table"_s, tables_card);
  edit_table_button = new QPushButton(u"Edit Selected"_s, tables_card);
  table_buttons->addWidget(add_table_button);
  table_buttons->addWidget(edit_table_button);
  table_buttons->addStretch(1);
  tables_layout->addLayout(table_buttons);
  tables_grid = master_grid({u"CODE"_s, u"TABLE"_s, u"AREA"_s, u"CAPACITY"_s, u"STATUS"_s}, tables_card);
  tables_layout->addWidget(tables_grid, 1);
  masters->addWidget(tables_card, 1);

  auto [stations_card, stations_layout] = card(u"Kitchen Stations"_s, this);
  auto *station_buttons = new QHBoxLayout;
  add_station_button = new QPushButton(u"+ Add Kitchen Station"_s, stations_card);
  edit_station_button = new QPushButton(u"Edit Selected"_s, stations_card);
  station_buttons->addWidget(add_station_button);
  station_buttons->addWidget(edit_station_button);
  station_buttons->addStretch(1);
  stations_layout->addLayout(station_buttons);
  stations_grid = master_grid({u"CODE"_s, u"STATION"_s, u"PRINTER"_s, u"DEFAULT"_s, u"ACTIVE"_s}, stations_card);
  stations_layout->addWidget(stations_grid, 1);
  masters->addWidget(stations_card, 1);
  outer->addLayout(masters, 1);

  for (QPushButton *b : {add_table_button, edit_table_button, add_station_button, edit_station_button})
    b->setVisible(can_edit);

  connect(save_setting_button, &QPushButton::clicked, this, guarded([this] { save_setting(); }));
  connect(add_table_button, &QPushButton::clicked, this, guarded([this] { add_table(); }));
  connect(edit_table_button, &QPushButton::clicked, this, guarded([this] { edit_table(); }));
  connect(add_station_button, &QPushButton::clicked, this, guarded([this] { add_station(); }));
  connect(edit_station_button, &QPushButton::clicked, this, guarded([this] { edit_station(); }));
  connect(tables_grid, &QTableWidget::cellDoubleClicked, this, guarded([this] {
            if (can_edit) edit_table();
          }));
  connect(stations_grid, &QTableWidget::cellDoubleClicked, this, guarded([this] {
            if (can_edit) edit_station();
          }));
  QTimer::singleShot(0, this, guarded([this] { load(); }));
}

RestaurantSetupPage::~RestaurantSetupPage() = default;

void RestaurantSetupPage::load() {
  if (!service_) return;
  Json setting;
  try {
    setting = service_->settings();
  } catch (const std::exception &) {
    message_label->setText(u"Restaurant settings are temporarily unavailable. Please refresh and try again."_s);
    return;
  }
  const bool enabled = setting.is_object() && setting.value("enabled", false) == true;
  feature_switch->setChecked(enabled);
  message_label->setText(enabled ? u"Restaurant / KOT configuration is available below."_s
                                 : u"Restaurant / KOT features are disabled for this business."_s);
  if (!enabled) return;
  Json table_answer, station_answer;
  try {
    table_answer = service_->tables();
    station_answer = service_->stations();
  } catch (const std::exception &) {
    message_label->setText(u"Restaurant masters are temporarily unavailable. Please refresh and try again."_s);
    return;
  }
  tables = restaurant_board::object_items(table_answer);
  stations = restaurant_board::object_items(station_answer);
  fill_grids();
}

void RestaurantSetupPage::fill_grids() {
  tables_grid->setRowCount(static_cast<int>(tables.size()));
  for (int i = 0; i < static_cast<int>(tables.size()); ++i) {
    const Json &t = tables[static_cast<std::size_t>(i)];
    QString area = restaurant_board::text_of(t.value("area", Json()));
    QString capacity = restaurant_board::text_of(t.value("capacity", Json()));
    if (capacity == u"0"_s) capacity.clear();
    const bool active = t.value("active", false) == true;
    put_row(tables_grid, i,
            {restaurant_board::text_of(t.value("code", Json())), restaurant_board::text_of(t.value("name", Json())), area.isEmpty() ? u"—"_s : area,
             capacity.isEmpty() ? u"—"_s : capacity, active ? restaurant_board::text_of(t.value("status", Json())) : u"INACTIVE"_s});
  }
  stations_grid->setRowCount(static_cast<int>(stations.size()));
  for (int i = 0; i < static_cast<int>(stations.size()); ++i) {
    const Json &s = stations[static_cast<std::size_t>(i)];
    const QString printer = restaurant_board::text_of(s.value("printer_name", Json()));
    put_row(stations_grid, i,
            {restaurant_board::text_of(s.value("code", Json())), restaurant_board::text_of(s.value("name", Json())),
             printer.isEmpty() ? u"No printer"_s : printer, yes_no(s.value("is_default", Json())),
             yes_no(s.value("active", Json()))});
  }
  // The name column stretches; a long printer name or area elides instead of squeezing it.
  for (QTableWidget *grid : {tables_grid, stations_grid}) fit_columns_around(grid, 1, 150);
}

void RestaurantSetupPage::save_setting() {
  if (!service_) return;
  Json answer;
  save_setting_button->setEnabled(false);
  try {
    answer = service_->save_settings(feature_switch->isChecked());
  } catch (const std::exception &) {
    save_setting_button->setEnabled(true);
    setup_message(this, QMessageBox::Warning, u"Restaurant / KOT"_s, u"The feature setting could not be saved. Please try again."_s);
    return;
  }
  save_setting_button->setEnabled(true);
  const QString text = answer.is_object() ? restaurant_board::text_of(answer.value("message", Json())) : QString();
  message_label->setText(text.isEmpty() ? u"Restaurant / KOT settings updated successfully."_s : text);
}

bool RestaurantSetupPage::run_dialog(QDialog &dialog) { return dialog.exec() == QDialog::Accepted; }

void RestaurantSetupPage::add_table() {
  if (!service_) return;
  RestaurantTableDialog dialog(client_, *service_, Json(), this);
  if (run_dialog(dialog)) load();
}

void RestaurantSetupPage::edit_table() {
  if (!service_) return;
  const int row = tables_grid->currentRow();
  if (row < 0 || row >= static_cast<int>(tables.size())) {
    setup_message(this, QMessageBox::Information, u"Select table"_s, u"Select a table to edit."_s);
    return;
  }
  RestaurantTableDialog dialog(client_, *service_, tables[static_cast<std::size_t>(row)], this);
  if (run_dialog(dialog)) load();
}

void RestaurantSetupPage::add_station() {
  if (!service_) return;
  KitchenStationDialog dialog(client_, *service_, Json(), this);
  if (run_dialog(dialog)) load();
}

void RestaurantSetupPage::edit_station() {
  if (!service_) return;
  const int row = stations_grid->currentRow();
  if (row < 0 || row >= static_cast<int>(stations.size())) {
    setup_message(this, QMessageBox::Information, u"Select station"_s, u"Select a kitchen station to edit."_s);
    return;
  }
  KitchenStationDialog dialog(client_, *service_, stations[static_cast<std::size_t>(row)], this);
  if (run_dialog(dialog)) load();
}
