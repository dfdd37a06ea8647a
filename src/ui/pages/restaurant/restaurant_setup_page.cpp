/*
 * Shows a settings page that switches the restaurant feature on or off and lists its tables and
 * kitchen stations, with a dialog to add or edit a record. `load` reads the setting first and,
 * when it is on, fetches both lists into `tables` and `stations`, which `fill_grids` draws row for
 * row. A grid's current row is then the index of the record to edit. The dialogs build their boxes
 * from shared `Field` descriptions and read them back through the same ones, so a box and its JSON
 * key stay paired. A derived dialog creates its own boxes and then calls `finish_form`. An
 * accepted dialog makes the page load everything again.
 */
#include "ui/pages/restaurant/restaurant_setup_page.h"

#include "api/api_client.h"
#include "api/api_errors.h"
#include "core/guarded.h"
#include "platform_gui/printers.h"
#include "services/loaded_record.h"
#include "services/restaurant_service.h"
#include "services/saved_record_search.h"
#include "ui/pages/restaurant/restaurant_board.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/record_form.h"
#include "ui/widgets/table_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using restaurant_board::ref_or_null;
using restaurant_board::text_at;
using restaurant_board::text_of;

namespace {

// `table_status_field` offers these in this order. The grid's INACTIVE is not among them: it comes
// from a table's `active` flag, not from its status.
const QStringList kTableStatuses{u"AVAILABLE"_s, u"OCCUPIED"_s, u"RESERVED"_s, u"UNAVAILABLE"_s};

using record_form::Field;
using record_form::FieldKind;

// The one key names the value both in the posted body and in the record the box is filled from.
Field restaurant_text(const QString &label, const char *key, int max_length) {
  return {.label = label,
          .kind = FieldKind::Text,
          .payload = QString::fromLatin1(key),
          .held = key,
          .max_length = max_length};
}
// A tick with its own caption; `start`: ticked on a new record.
Field restaurant_check(const QString &caption, const char *key, bool start) {
  // The caption also goes in as the placeholder because these boxes are added to the form as rows
  // without a label. The start value is numeric: 1.0 is ticked, 0.0 is not.
  return {.label = caption,
          .kind = FieldKind::Check,
          .payload = QString::fromLatin1(key),
          .held = key,
          .placeholder = caption,
          .start = start ? 1.0 : 0.0};
}
// Built on first use and kept for the life of the program, so callers may hold the reference. The
// same object serves to make the box and to read it.
const Field &code_field() {
  static const Field field = restaurant_text(u"Code"_s, "code", 40);
  return field;
}
const Field &name_field() {
  static const Field field = restaurant_text(u"Name / Number"_s, "name", 120);
  return field;
}
const Field &active_field() {
  static const Field field = restaurant_check(u"Active"_s, "active", true);
  return field;
}
// Area is optional, unlike code and name, which `_base` insists on. A blank one is therefore
// marked to go as null instead of as empty text.
const Field &area_field() {
  static const Field field = [] {
    Field area = restaurant_text(u"Area / Section"_s, "area", 120);
    area.blank_is_null = true;
    return area;
  }();
  return field;
}
// Seats from 1 to 1000; a table listed without a count in that range shows 4.
const Field &capacity_field() {
  static const Field field{.label = u"Capacity"_s,
                           .kind = FieldKind::Whole,
                           .payload = u"capacity"_s,
                           .held = "capacity",
                           .minimum = 1,
                           .maximum = 1000,
                           .start = 4};
  return field;
}
const Field &table_status_field() {
  static const Field field = [] {
    Field status{.label = u"Status"_s,
                 .kind = FieldKind::Choice,
                 .payload = u"status"_s,
                 .held = "status",
                 .keeps_unknown = false};
    for (const QString &text : kTableStatuses) status.choices.append({text});
    return status;
  }();
  return field;
}
// Starts unticked, so adding a station does not claim the default unless the user asks for it.
const Field &default_station_field() {
  static const Field field = restaurant_check(u"Default kitchen station"_s, "is_default", false);
  return field;
}

// Returned by value, not kept as a static like the other fields, so that the printer names are
// asked for again for each dialog. The dialog stores the result and must read its box through that
// same copy.
Field station_printer_field() {
  Field printer{.label = u"Assigned Printer"_s,
                .kind = FieldKind::Choice,
                .payload = u"printer_name"_s,
                .held = "printer_name",
                .blank_is_null = true,
                .editable = true};
  // The "no printer" entry comes before the printers found, and has an empty value of its own
  // beside the shown text. The box is also editable, so a name that is not in this list can be
  // typed.
  printer.choices.append({KitchenStationDialog::NO_PRINTER, {}, true});
  for (const QString &name : platform::printer_names()) printer.choices.append({name});
  return printer;
}

// The field's box, showing what the record holds (a new record: the box as it starts).
template <class Box>
Box *restaurant_input(const Field &field, const Json &record, QWidget *parent) {
  // The cast is unchecked: `Box` has to be the widget that `make_input` builds for the field's
  // kind. The pairs used here are Text with QLineEdit, Check with QCheckBox, Whole with QSpinBox
  // and Choice with QComboBox.
  auto *box = static_cast<Box *>(record_form::make_input(field, nullptr, parent));
  if (record.is_object()) record_form::show_held(field, box, record);
  return box;
}

// A master list's card: its title, the add and edit buttons (shown to editors) over the grid, which
// takes the room left and opens a row's editor on a double click.
struct MasterCard {
  QFrame *frame;
  QPushButton *add;
  QPushButton *edit;
  QTableWidget *grid;
};

// The add and edit actions come in as member function pointers, so one function builds both cards.
MasterCard master_card(RestaurantSetupPage *page, const QString &title, const QString &add_text,
                       const QStringList &headers, void (RestaurantSetupPage::*add)(),
                       void (RestaurantSetupPage::*edit)()) {
  auto [frame, layout] = card(title, page);
  auto *buttons = new QHBoxLayout;
  MasterCard out{frame, new QPushButton(add_text, frame), new QPushButton(u"Edit Selected"_s, frame),
                 nullptr};
  buttons->addWidget(out.add);
  buttons->addWidget(out.edit);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  out.grid = restaurant_board::read_only_grid(headers, frame, true);
  // The call for all columns has to come first; made after the next line, it would undo the
  // stretch of column 1, the name.
  out.grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  out.grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  layout->addWidget(out.grid, 1);
  out.add->setVisible(page->can_edit);
  out.edit->setVisible(page->can_edit);
  // The page and the method pointer are captured by value because the parameters are gone by the
  // time of a click. The page is also the context object, so the connection ends with it.
  QObject::connect(out.add, &QPushButton::clicked, page, guarded([page, add] { (page->*add)(); }));
  QObject::connect(out.edit, &QPushButton::clicked, page, guarded([page, edit] { (page->*edit)(); }));
  // Users without the edit permission still see the grid, so hiding the buttons is not enough and
  // the double click checks `can_edit` itself.
  QObject::connect(out.grid, &QTableWidget::cellDoubleClicked, page, guarded([page, edit] {
                     if (page->can_edit) (page->*edit)();
                   }));
  return out;
}

// The row must already exist, so callers set the row count first. The grid takes ownership of the
// new items and deletes those they replace.
void put_row(QTableWidget *grid, int row, const QStringList &cells) {
  for (int c = 0; c < cells.size(); ++c) grid->setItem(row, c, new QTableWidgetItem(cells[c]));
}

// A missing value arrives as null and reads "No", as does anything that is not the JSON boolean
// true.
QString yes_no(const Json &value) { return value == true ? u"Yes"_s : u"No"_s; }

}  // namespace

// --- dialogs ---

RestaurantMasterDialog::RestaurantMasterDialog(ApiClient *api_client, RestaurantService &service,
                                               const Json &record, const QString &title, QWidget *parent)
    : QDialog(parent), client_(api_client), service_(service), record_(record.is_object() ? record : Json()) {
  // From here on `record_` is either an object, which means edit, or null, which means create.
  // `finish_form` and `save` both branch on that alone.
  setModal(true);
  setWindowTitle(title);
  setMinimumWidth(430);
  form_ = new QFormLayout(this);
  code_edit = restaurant_input<QLineEdit>(code_field(), record_, this);
  name_edit = restaurant_input<QLineEdit>(name_field(), record_, this);
  // Created here with the other common boxes but placed by `finish_form`, so that the rows of the
  // derived dialog come between the name and this tick.
  active_check = restaurant_input<QCheckBox>(active_field(), record_, this);
  error_label = plain_label(QString(), this);
  error_label->setObjectName(u"validationError"_s);
  error_label->setWordWrap(true);
  save_button = new QPushButton(u"Save"_s, this);
  save_button->setObjectName(u"primary"_s);
  save_button->setDefault(true);
  cancel_button = new QPushButton(u"Cancel"_s, this);
  form_->addRow(code_field().label, code_edit);
  form_->addRow(name_field().label, name_edit);
  connect(save_button, &QPushButton::clicked, this, guarded([this] { _save(); }));
  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

// Must be the last step of a derived constructor. `extra_values` reads boxes that do not exist
// while the base constructor runs, and a virtual call made from there would not reach the derived
// version.
void RestaurantMasterDialog::finish_form() {
  if (record_.is_object()) {
    // The starting values are read back from the boxes, not taken from the record, so they have
    // been through the same conversion as the later body. A record with code "t1" gives "T1" here
    // and "T1" again on save, so an untouched field compares equal.
    at_load_ = base_values();
    at_load_.update(extra_values());
  }
  form_->addRow(active_check);
  form_->addRow(error_label);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save_button);
  buttons->addWidget(cancel_button);
  form_->addRow(buttons);
}

// Stops at the first blank required field, code before name, puts the message in the dialog and
// moves the focus there. An empty result tells `_save` to send nothing.
std::optional<Json> RestaurantMasterDialog::_base() {
  const std::pair<QLineEdit *, QString> required[] = {{code_edit, u"Please enter a code."_s},
                                                      {name_edit, u"Please enter a name."_s}};
  for (const auto &[field, missing] : required) {
    // Spaces alone count as blank: "  " trims to nothing and is refused.
    if (!field->text().trimmed().isEmpty()) continue;
    error_label->setText(missing);
    field->setFocus();
    return std::nullopt;
  }
  return base_values();
}

// Used for the starting values as well as for the posted body, so the upper-casing applies to
// both: "t-01" becomes "T-01". `get<std::string>()` throws on null, so `code_field` must not be
// given `blank_is_null`.
Json RestaurantMasterDialog::base_values() const {
  const QString code =
      QString::fromStdString(record_form::input_value(code_field(), code_edit).get<std::string>());
  return Json{{"code", code.toUpper().toStdString()},
              {"name", record_form::input_value(name_field(), name_edit)},
              {"active", record_form::input_value(active_field(), active_check)}};
}

// Runs one request and closes the dialog as accepted if it returns. An exception ends here: its
// text goes to the error label and the dialog stays open with what the user typed.
void RestaurantMasterDialog::post(const std::function<void()> &request) {
  const BusyButtons busy({save_button, cancel_button});
  try {
    request();
  } catch (const std::exception &error) {
    error_label->setText(restaurant_board::error_text(error));
    return;
  }
  accept();
}

// Completes `body` in place and sends it as an update or a creation, depending on `record_`.
// `list` is used for creations alone, to look for a record that an earlier attempt may have saved.
void RestaurantMasterDialog::save(Json &body, Update update, Create create,
                                  const std::function<Json()> &list) {
  if (record_.is_object()) {
    // As listed; a record listed without one counts as version 1, the version every record starts at.
    const Json version = record_member(record_, "version");
    // A listed version 7 is sent as 7; a missing one, or one held as text, is sent as 1.
    body["version"] = version.is_number_integer() ? version : Json(1);
    const QString reference = text_of(record_member(record_, "reference"));
    // `edit_update` gets three states: the record as listed, the boxes as they first stood and the
    // boxes now.
    const Json sent = edit_update(record_, at_load_, body);
    post([&] { (service_.*update)(reference, sent); });
  } else {
    // A new record belongs to the working company and branch (null when none is chosen).
    body["company_ref"] = client_ ? ref_or_null(client_->current_company_ref()) : Json();
    body["branch_ref"] = client_ ? ref_or_null(client_->current_branch_ref()) : Json();
    const auto look = [&] {
      // The search asks page by page, but `list` returns its whole answer at once. Page 1
      // therefore gives everything and later pages give an empty array; repeating the list would
      // offer the same records again.
      return find_saved_record([&](int page, int) { return page == 1 ? list() : Json::array(); }, nullptr,
                               body);
    };
    // Has to run before the creation, so that an attempt with an unknown outcome is settled before
    // another is sent. No value means go on and create; true closes the dialog as accepted; false
    // leaves it open. Neither of the last two posts anything.
    if (const auto done = in_doubt_.settled(this, look)) {
      if (*done) accept();
      return;
    }
    // The creation runs inside `in_doubt_`, so a failure passes through it before `post` catches
    // it and shows the text.
    post([&] { in_doubt_.run([&] { (service_.*create)(body); }); });
  }
}

RestaurantTableDialog::RestaurantTableDialog(ApiClient *api_client, RestaurantService &service,
                                             const Json &record, QWidget *parent)
    : RestaurantMasterDialog(api_client, service, record,
                             record.is_object() ? u"Edit Table"_s : u"Add Table"_s, parent) {
  // These three boxes must exist before `finish_form`, which reads them through `extra_values`
  // when a record is being edited.
  area_edit = restaurant_input<QLineEdit>(area_field(), record_, this);
  capacity_spin = restaurant_input<QSpinBox>(capacity_field(), record_, this);
  status_combo = restaurant_input<QComboBox>(table_status_field(), record_, this);
  for (const auto &[field, box] : {std::pair<const Field &, QWidget *>{area_field(), area_edit},
                                   {capacity_field(), capacity_spin},
                                   {table_status_field(), status_combo}})
    form_->addRow(field.label, box);
  finish_form();
}

// The common values come first and the table's own are merged in; the two sets share no key. The
// lookup list is limited to the working branch, the one `save` writes into a new record, with an
// empty string passed when there is no client or branch.
void RestaurantTableDialog::_save() {
  std::optional<Json> body = _base();
  if (!body) return;
  body->update(extra_values());
  save(*body, &RestaurantService::update_table, &RestaurantService::create_table, [this] {
    return service_.tables(client_ ? client_->current_branch_ref().value_or(QString()) : QString());
  });
}

// Keys come from each field's `payload`, so the starting values and the saved body carry the same
// names. A field added to the form has to be added here too, or it is neither compared nor sent.
Json RestaurantTableDialog::extra_values() const {
  Json values = Json::object();
  for (const auto &[field, box] : {std::pair<const Field &, const QWidget *>{area_field(), area_edit},
                                   {capacity_field(), capacity_spin},
                                   {table_status_field(), status_combo}})
    values[field.payload.toStdString()] = record_form::input_value(field, box);
  return values;
}

KitchenStationDialog::KitchenStationDialog(ApiClient *api_client, RestaurantService &service,
                                           const Json &record, QWidget *parent)
    : RestaurantMasterDialog(api_client, service, record,
                             record.is_object() ? u"Edit Kitchen Station"_s : u"Add Kitchen Station"_s,
                             parent),
      printer_field(station_printer_field()) {
  // `printer_field` is initialised after the base class and before this body, so the base
  // constructor could not have built this box.
  printer_combo = restaurant_input<QComboBox>(printer_field, record_, this);
  default_check = restaurant_input<QCheckBox>(default_station_field(), record_, this);
  form_->addRow(printer_field.label, printer_combo);
  form_->addRow(default_check);
  finish_form();
}

// Reads through the stored field, whose choices are those the box was filled with; a fresh
// `station_printer_field()` could list other printers.
Json KitchenStationDialog::printer_value() const {
  return record_form::input_value(printer_field, printer_combo);
}

Json KitchenStationDialog::extra_values() const {
  return Json{{"printer_name", printer_value()},
              {"is_default", record_form::input_value(default_station_field(), default_check)}};
}

// Same steps as for a table, except that the lookup list is asked for without a branch.
void KitchenStationDialog::_save() {
  std::optional<Json> body = _base();
  if (!body) return;
  body->update(extra_values());
  save(*body, &RestaurantService::update_station, &RestaurantService::create_station,
       [this] { return service_.stations(); });
}

// --- page ---

RestaurantSetupPage::RestaurantSetupPage(ApiClient *api_client, QWidget *parent)
    : QWidget(parent),
      can_edit(api_client && api_client->permissions().contains(u"ADMIN.SETTINGS.EDIT"_s)),
      client_(api_client),
      service_(api_client ? std::make_unique<RestaurantService>(*api_client) : nullptr) {
  // `can_edit` is already set in the initialiser list, which matters because `master_card` reads
  // it while the page is being built.
  auto *outer = restaurant_board::page_layout(this, u"restaurantSetupPage"_s, 10);
  title_label = restaurant_board::page_title(u"Restaurant Setup"_s, 20, this);
  outer->addWidget(title_label);

  auto [feature, feature_layout] = card(u"Restaurant / KOT Feature"_s, this);
  auto *row = new QHBoxLayout;
  feature_switch = new QCheckBox(u"Enable Restaurant / KOT"_s, feature);
  // The switch stays visible to users who may not edit, so they can see the state, while the save
  // button is hidden from them.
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
  const MasterCard table_card = master_card(
      this, u"Tables"_s, u"+ Add Table"_s, {u"CODE"_s, u"TABLE"_s, u"AREA"_s, u"CAPACITY"_s, u"STATUS"_s},
      &RestaurantSetupPage::add_table, &RestaurantSetupPage::edit_table);
  add_table_button = table_card.add;
  edit_table_button = table_card.edit;
  tables_grid = table_card.grid;
  masters->addWidget(table_card.frame, 1);
  const MasterCard station_card =
      master_card(this, u"Kitchen Stations"_s, u"+ Add Kitchen Station"_s,
                  {u"CODE"_s, u"STATION"_s, u"PRINTER"_s, u"DEFAULT"_s, u"ACTIVE"_s},
                  &RestaurantSetupPage::add_station, &RestaurantSetupPage::edit_station);
  add_station_button = station_card.add;
  edit_station_button = station_card.edit;
  stations_grid = station_card.grid;
  masters->addWidget(station_card.frame, 1);
  outer->addLayout(masters, 1);

  connect(save_setting_button, &QPushButton::clicked, this, guarded([this] { save_setting(); }));
  // Waits until control is back in the event loop, so the page is fully built before the first
  // request. With the page as context, the call is dropped if the page is destroyed first.
  QTimer::singleShot(0, this, guarded([this] { load(); }));
}

// Defined here, where `RestaurantService` is a complete type, as deleting it through the
// `unique_ptr` requires.
RestaurantSetupPage::~RestaurantSetupPage() = default;

// Does nothing without a client, since there is no service then. A failed request replaces the
// message and returns, leaving the grids as they were.
void RestaurantSetupPage::load() {
  if (!service_) return;
  Json setting;
  try {
    setting = service_->settings();
  } catch (const std::exception &) {
    message_label->setText(
        u"Restaurant settings are temporarily unavailable. Please refresh and try again."_s);
    return;
  }
  // An answer that is not an object, or has no `enabled`, counts as disabled.
  const bool enabled = setting.is_object() && setting.value("enabled", false) == true;
  feature_switch->setChecked(enabled);
  message_label->setText(enabled ? u"Restaurant / KOT configuration is available below."_s
                                 : u"Restaurant / KOT features are disabled for this business."_s);
  if (!enabled) return;
  // Both answers are held locally until both requests succeed. If the stations fail after the
  // tables arrived, neither list changes, and the grids still match the records behind them.
  Json table_answer, station_answer;
  try {
    table_answer = service_->tables();
    station_answer = service_->stations();
  } catch (const std::exception &) {
    message_label->setText(
        u"Restaurant masters are temporarily unavailable. Please refresh and try again."_s);
    return;
  }
  tables = restaurant_board::object_items(table_answer);
  stations = restaurant_board::object_items(station_answer);
  fill_grids();
}

// Row i must show element i, because `open_master` uses the selected row as an index into the same
// list. Sorting the grid or skipping a record here would open the wrong one.
void RestaurantSetupPage::fill_grids() {
  tables_grid->setRowCount(static_cast<int>(tables.size()));
  for (int i = 0; i < static_cast<int>(tables.size()); ++i) {
    const Json &t = tables[static_cast<std::size_t>(i)];
    QString area = text_at(t, "area");
    QString capacity = text_at(t, "capacity");
    // A capacity of 0 is treated as not given: "0" is cleared and shown as a dash, while 6 stays
    // "6".
    if (capacity == u"0"_s) capacity.clear();
    // An inactive table shows INACTIVE in place of its stored status, so a table held as AVAILABLE
    // does not look free for use.
    const bool active = t.value("active", false) == true;
    put_row(tables_grid, i,
            {text_at(t, "code"), text_at(t, "name"), area.isEmpty() ? u"—"_s : area,
             capacity.isEmpty() ? u"—"_s : capacity, active ? text_at(t, "status") : u"INACTIVE"_s});
  }
  stations_grid->setRowCount(static_cast<int>(stations.size()));
  for (int i = 0; i < static_cast<int>(stations.size()); ++i) {
    const Json &s = stations[static_cast<std::size_t>(i)];
    const QString printer = text_at(s, "printer_name");
    put_row(stations_grid, i,
            {text_at(s, "code"), text_at(s, "name"), printer.isEmpty() ? u"No printer"_s : printer,
             yes_no(s.value("is_default", Json())), yes_no(s.value("active", Json()))});
  }
  // The name column stretches; a long printer name or area elides instead of squeezing it.
  for (QTableWidget *grid : {tables_grid, stations_grid}) fit_columns_around(grid, 1, 150);
}

void RestaurantSetupPage::save_setting() {
  if (!service_) return;
  Json answer;
  BusyButtons busy({save_setting_button});
  try {
    answer = service_->save_settings(feature_switch->isChecked());
  } catch (const std::exception &) {
    // Released before the message box opens, because that box blocks until it is dismissed and the
    // button would stay busy behind it.
    busy.release();
    warning(this, u"Restaurant / KOT"_s, u"The feature setting could not be saved. Please try again."_s);
    return;
  }
  busy.release();
  // The server's own message is preferred; the fixed text covers an answer that is not an object
  // or has no message.
  const QString text = answer.is_object() ? text_at(answer, "message") : QString();
  message_label->setText(text.isEmpty() ? u"Restaurant / KOT settings updated successfully."_s : text);
}

bool RestaurantSetupPage::run_dialog(QDialog &dialog) { return dialog.exec() == QDialog::Accepted; }

// Opens the dialog for both adding and editing. A null `grid` means add: the selection is not
// looked at, `record` stays null and the dialog goes into its create mode.
template <class Dialog>
void RestaurantSetupPage::open_master(QTableWidget *grid, const Json &records, const QString &title,
                                      const QString &text) {
  if (!service_) return;
  Json record;
  if (grid) {
    const int row = grid->currentRow();
    // `currentRow` is -1 when nothing is selected. The upper bound guards the index if the grid
    // has more rows than the list has records.
    if (row < 0 || row >= static_cast<int>(records.size())) {
      information(this, title, text);
      return;
    }
    // A copy, so the dialog keeps its record even if the page's list is replaced while it is open.
    record = records[static_cast<std::size_t>(row)];
    // A row that is not a record would open an edit that saves over nothing it knows.
    if (!is_record(record)) {
      warning(this, u"Unable to edit"_s, api_errors::not_completed_message());
      return;
    }
  }
  Dialog dialog(client_, *service_, record, this);
  // A cancelled dialog causes no request. After an accepted one the lists are fetched again, so
  // the grids show what the server now holds, including new versions for the next edit.
  if (run_dialog(dialog)) load();
}

// The title and text are left empty because they are used just for the "nothing selected" message,
// which needs a grid.
void RestaurantSetupPage::add_table() { open_master<RestaurantTableDialog>(nullptr, tables, {}, {}); }

void RestaurantSetupPage::edit_table() {
  open_master<RestaurantTableDialog>(tables_grid, tables, u"Select table"_s, u"Select a table to edit."_s);
}

void RestaurantSetupPage::add_station() { open_master<KitchenStationDialog>(nullptr, stations, {}, {}); }

void RestaurantSetupPage::edit_station() {
  open_master<KitchenStationDialog>(stations_grid, stations, u"Select station"_s,
                                    u"Select a kitchen station to edit."_s);
}
