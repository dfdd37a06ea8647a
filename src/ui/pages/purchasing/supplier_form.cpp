/*
 * Builds the supplier dialog from a table of field descriptions and saves what its inputs hold
 * through the purchasing service. One description drives building the input, showing the stored
 * record, reading the value back and resetting it, so a supplier field is added or changed in the
 * table alone. An edit fetches the record first, then takes a snapshot of the body the inputs
 * give, and the save compares against both. Contacts, addresses and bank accounts have their own
 * list panels, which work only for a stored supplier; each opens a smaller dialog that follows the
 * same load, snapshot and save order.
 */
#include "ui/pages/purchasing/supplier_form.h"

#include "core/guarded.h"
#include "core/whole_numbers.h"
#include "services/loaded_record.h"
#include "services/purchasing_service.h"
#include "services/saved_record_search.h"
#include "ui/pages/common/form_helpers.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/record_form.h"
#include "ui/widgets/table_helpers.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Despite its name, the role holds the record's index in items_, not a reference: load() writes it
// and selected() reads it back.
constexpr int kSupplierReferenceRole = Qt::UserRole;

const QStringList kSupplierTypes = {u"LOCAL"_s,       u"INTERNATIONAL"_s, u"MANUFACTURER"_s,
                                    u"DISTRIBUTOR"_s, u"WHOLESALER"_s,    u"SERVICE_PROVIDER"_s,
                                    u"TRANSPORTER"_s, u"OTHER"_s};
// ZERO comes first because a form reset for the next supplier goes back to the first choice.
const QStringList kBalanceTypes = {u"ZERO"_s, u"PAYABLE"_s, u"ADVANCE"_s};

using record_form::Field;
using record_form::FieldKind;

// The supplier's own fields, each under its tab (`section`).
Field supplier_field(const QString &tab, const QString &label, FieldKind kind, const QString &key) {
  // An optional text left empty goes as null.
  const bool text = kind == FieldKind::Text || kind == FieldKind::Multiline;
  // Designated initializers must follow the order in which Field declares its members. The same
  // key serves for sending and for loading; supplier_picker() overrides the loading key where the
  // two differ. The 3650 limit applies to whole numbers alone, here Credit Days, while other kinds
  // pass 0.
  return {.label = label,
          .kind = kind,
          .section = tab,
          .payload = key,
          .held = key.toStdString(),
          .blank_is_null = text,
          .maximum = kind == FieldKind::Whole ? 3650.0 : 0.0};  // days; an amount has its own limit
}
// Each choice is added as a one-element entry, so the text itself is all the entry carries.
Field supplier_choice(const QString &tab, const QString &label, const QString &key,
                      const QStringList &choices) {
  Field field = supplier_field(tab, label, FieldKind::Choice, key);
  for (const QString &choice : choices) field.choices.append({choice});
  return field;
}
// A picker of a reference (shown under `shown`), or of a code sent as the code (`fallback` when none).
Field supplier_picker(const QString &tab, const QString &label, const QString &key, const QString &title,
                      const QString &list, const char *held, const char *shown, const Json &fallback = Json(),
                      bool fixed = false) {
  // Starts from the plain field, then replaces what differs. Supplier Group, for example, is sent
  // as group_ref but loaded from supplier_group_reference and displayed from supplier_group.
  // Currency passes no `shown`, so sends_code becomes true, and its key is the same both ways.
  Field field = supplier_field(tab, label, FieldKind::Picker, key);
  field.held = held;
  field.shown = shown ? shown : "";
  field.sends_code = !shown;
  field.fallback = fallback;
  field.title = title;
  field.list = list;
  // Currency is the one picker passed as fixed, so the user can change it but not clear it.
  field.clearable = !fixed;
  return field;
}

// Built once, on the first call, and shared by all supplier forms. The order matters: tabs appear
// in the order their sections first occur, rows in list order, and the first entry takes the focus
// after a reset. Labels must be unique across all tabs, because fields_ is keyed by label and a
// second use would replace the first input there.
const QList<Field> &field_specs() {
  static const QList<Field> specs = [] {
    const QString basic = u"Basic Information"_s, tax = u"Registration & Tax"_s, talk = u"Communication"_s;
    const QString trade = u"Commercial"_s, controls = u"Controls"_s;
    Field name = supplier_field(basic, u"Supplier Name"_s, FieldKind::Text, u"name"_s);
    // save() reads the name with get<std::string>(), which throws on a null. An empty name must
    // therefore arrive as an empty text, so that the length check can refuse it with a message.
    name.blank_is_null = false;  // the name goes as typed
    // The Active tick stands for the status text; a new supplier starts active.
    Field active = supplier_field(basic, u"Active"_s, FieldKind::Check, u"status"_s);
    active.choices = {{u"ACTIVE"_s}, {u"INACTIVE"_s}};
    active.start = 1;
    // The empty key is what makes payload() skip this entry; it is shown to the user but never
    // sent.
    Field audit = supplier_field(u"Attachments & Audit"_s, u"Audit"_s, FieldKind::Note, QString());
    audit.placeholder = u"Activity, attachment metadata and status history are server managed."_s;
    return QList<Field>{
        name,
        supplier_field(basic, u"Short Name"_s, FieldKind::Text, u"short_name"_s),
        supplier_field(basic, u"Legal Name"_s, FieldKind::Text, u"legal_name"_s),
        supplier_choice(basic, u"Supplier Type"_s, u"supplier_type"_s, kSupplierTypes),
        supplier_picker(basic, u"Supplier Group"_s, u"group_ref"_s, u"Supplier group"_s, u"supplier_groups"_s,
                        "supplier_group_reference", "supplier_group"),
        supplier_picker(basic, u"Currency"_s, u"currency_code"_s, u"Currency"_s, u"currencies"_s,
                        "currency_code", nullptr, "PKR", true),
        supplier_picker(basic, u"Payment Terms"_s, u"payment_terms_code"_s, u"Payment terms"_s,
                        u"payment_terms"_s, "payment_terms_code", nullptr, "NET_30"),
        supplier_field(basic, u"Preferred Supplier"_s, FieldKind::Check, u"preferred_supplier"_s),
        active,
        supplier_field(tax, u"Business Registration Number"_s, FieldKind::Text,
                       u"business_registration_number"_s),
        supplier_field(tax, u"Tax Registration Number"_s, FieldKind::Text, u"tax_registration_number"_s),
        supplier_field(tax, u"National Tax Number"_s, FieldKind::Text, u"national_tax_number"_s),
        supplier_field(tax, u"Sales Tax Number"_s, FieldKind::Text, u"sales_tax_number"_s),
        supplier_picker(tax, u"Default Purchase Tax"_s, u"default_purchase_tax_code"_s, u"Tax"_s,
                        u"tax_rates"_s, "default_purchase_tax_code", nullptr),
        supplier_field(talk, u"Primary Email"_s, FieldKind::Text, u"primary_email"_s),
        supplier_field(talk, u"Secondary Email"_s, FieldKind::Text, u"secondary_email"_s),
        supplier_field(talk, u"Primary Phone"_s, FieldKind::Text, u"primary_phone"_s),
        supplier_field(talk, u"Secondary Phone"_s, FieldKind::Text, u"secondary_phone"_s),
        supplier_field(talk, u"WhatsApp"_s, FieldKind::Text, u"whatsapp_number"_s),
        supplier_field(talk, u"Contact Person"_s, FieldKind::Text, u"contact_person"_s),
        supplier_field(talk, u"Website"_s, FieldKind::Text, u"website"_s),
        supplier_field(trade, u"Credit Limit"_s, FieldKind::Money, u"credit_limit"_s),
        supplier_field(trade, u"Credit Days"_s, FieldKind::Whole, u"credit_days"_s),
        supplier_field(trade, u"Default Discount %"_s, FieldKind::Money, u"default_discount"_s),
        supplier_field(trade, u"Opening Balance"_s, FieldKind::Money, u"opening_balance"_s),
        supplier_choice(trade, u"Opening Balance Type"_s, u"opening_balance_type"_s, kBalanceTypes),
        supplier_field(controls, u"Blocked"_s, FieldKind::Check, u"blocked"_s),
        supplier_field(controls, u"Block Reason"_s, FieldKind::Multiline, u"block_reason"_s),
        supplier_field(controls, u"Remarks"_s, FieldKind::Multiline, u"remarks"_s),
        audit,
    };
  }();
  return specs;
}

// The panel's chosen record; without one the user is told to choose first.
std::optional<Json> selected_or_told(SupplierNestedPanel *panel, const QString &title) {
  // Callers must stop when this comes back empty; the user has already been told by then.
  const std::optional<Json> record = panel->selected();
  if (!record) information(panel, title, u"Select a record first."_s);
  return record;
}

}  // namespace

// ---------------------------------------------------------------- SupplierForm

SupplierForm::SupplierForm(LovService *lov_service, PurchasingService *service,
                           const std::optional<QString> &reference, QWidget *parent)
    : QDialog(parent), lov_(lov_service), service_(service), reference_(reference) {
  setWindowTitle(reference ? u"Edit Supplier"_s : u"Add Supplier"_s);
  resize(900, 720);
  auto *layout = new QVBoxLayout(this);
  add_brand_heading(layout, this, u"Supplier"_s,
                    u"Purchasing / Suppliers / New — codes are generated by the server"_s, QSize(120, 48));

  auto *tabs = new QTabWidget(this);
  // Maps each section to its form layout. A tab is created when the first field of its section
  // comes up, so later fields of that section join it even if they are not adjacent in the list.
  QHash<QString, QFormLayout *> forms;
  for (const Field &spec : field_specs()) {
    if (!forms.contains(spec.section)) {
      auto *page = new QWidget(tabs);
      forms.insert(spec.section, new QFormLayout(page));
      // A tab title treats a single ampersand as a shortcut marker, so "Registration & Tax" has to
      // be passed as "Registration && Tax" to show the sign. The map keeps the unescaped section
      // as its key.
      tabs->addTab(page, QString(spec.section).replace(u"&"_s, u"&&"_s));
    }
    QFormLayout *form = forms.value(spec.section);
    QWidget *widget = record_form::make_input(spec, lov_, form->parentWidget());
    form->addRow(spec.label, widget);
    // A note has nothing to read back, so it is left out and a lookup by its label gives null.
    if (spec.kind != FieldKind::Note) fields_.insert(spec.label, widget);
  }
  for (const auto &[kind, title] : QList<std::pair<QString, QString>>{{u"contacts"_s, u"Contacts"_s},
                                                                      {u"addresses"_s, u"Addresses"_s},
                                                                      {u"banks"_s, u"Bank Accounts"_s}}) {
    // The panels get the reference this dialog was opened with. In add mode there is none, so they
    // stay disabled, also after Save and New, since the form then goes on to another new supplier.
    auto *panel = new SupplierNestedPanel(title, kind, reference, service_, tabs);
    nested_tabs_.insert(kind, panel);
    tabs->addTab(panel, title);
  }
  layout->addWidget(tabs, 1);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  save_button_ = ::action_button(
      u"Save"_s, u"save"_s, [this] { save(false); }, true, this);
  buttons->addWidget(save_button_);
  // An edit concerns one stored record, so there is no second button and save_new_button_ stays
  // null.
  if (!reference) {
    save_new_button_ = ::action_button(
        u"Save and New"_s, u"save_new"_s, [this] { save(true); }, false, this);
    buttons->addWidget(save_new_button_);
  }
  buttons->addWidget(::action_button(
      u"Cancel"_s, u"clear"_s, [this] { reject(); }, false, this));
  layout->addLayout(buttons);

  // Loading comes last because it writes into the inputs created above.
  if (reference) load_record();
  // The snapshot must be taken after the inputs are filled. Taken earlier it would hold their
  // blank state, and values the user never touched would differ from it when save() compares.
  if (reference && loaded_) at_load_ = payload();
}

// Runs inside the constructor, which cannot refuse to build the dialog, so a failed fetch is
// reported through loaded_. The creator has to check loaded() before showing the form. The warning
// hangs on the parent window because this dialog is not on screen yet.
void SupplierForm::load_record() {
  Json record;
  try {
    record = service_->record_for_edit(u"suppliers"_s, reference_.value_or(QString()));
  } catch (const std::exception &error) {
    loaded_ = false;
    warning(parentWidget(), u"Unable to edit supplier"_s, failure_text(error));
    return;
  }
  // Kept whole, including keys that have no input here, because edit_update() needs the record as
  // it was read.
  held_ = record;
  const Json &version = record_form::member(record, "version");
  // A stored record without a version counts as version 1, the version every record starts at: sent
  // so, a change made since is still refused. Sending none would switch the check off.
  record_version_ = json_whole<long long>(version).value_or(1);
  for (const Field &spec : field_specs()) record_form::show_held(spec, fields_.value(spec.label), record);
}

// Turns the inputs into the request body. When an input gives null, the field's fallback goes
// instead: an empty Payment Terms is sent as NET_30, whereas an empty Supplier Group has a null
// fallback and stays null. It is used for the snapshot at load as well as for saving, so both
// bodies are built by the same rules.
Json SupplierForm::payload() const {
  Json body = Json::object();
  for (const Field &spec : field_specs()) {
    if (spec.payload.isEmpty()) continue;
    const Json value = record_form::input_value(spec, fields_.value(spec.label));
    body[spec.payload.toStdString()] = value.is_null() ? spec.fallback : value;
  }
  // A new supplier goes out as version 1; an edit sends the version it loaded, so the server can
  // tell whether the record has changed since.
  body["version"] = reference_ ? record_version_ : 1;
  return body;
}

// Checks the input, settles an earlier doubtful save, sends the request and then closes or resets
// the form. A false result leaves the dialog open with the input intact, so the user can correct
// it or try again.
bool SupplierForm::save(bool keep_open) {
  const Json body = payload();
  // The length counts UTF-16 units: "A" gives 1 and is refused, "AB" gives 2 and passes.
  if (QString::fromStdString(body["name"].get<std::string>()).size() < 2) {
    warning(this, u"Validation"_s, u"Supplier Name must contain at least 2 characters."_s);
    return false;
  }
  // The null test works because the reason is a multiline text, and those are sent as null when
  // left empty. Both keys must match the ones in field_specs(), since reading a key that is absent
  // from a const body is not allowed.
  if (body["blocked"].get<bool>() && body["block_reason"].is_null()) {
    warning(this, u"Validation"_s, u"A reason is required for a blocked supplier."_s);
    return false;
  }
  // A new supplier whose earlier save may have been stored is looked for first.
  if (!reference_) {
    // This has to come before the create request, or a repeated save could store the same supplier
    // twice. An empty answer means there is nothing to settle and the save goes on; otherwise its
    // value becomes the result of this call.
    const QString name = QString::fromStdString(body["name"].get<std::string>());
    if (const auto done = in_doubt_.settled(
            this, [&] { return find_saved_record(*service_, u"suppliers"_s, name, body); })) {
      if (*done && !keep_open) accept();
      return *done;
    }
  }
  const bool saved = save_with(this, {save_button_, save_new_button_}, u"Save failed"_s, [this, &body] {
    if (reference_) {
      // The body to send is worked out from three states: the record as read, the inputs right
      // after loading and the inputs now.
      const Json sent = edit_update(held_, at_load_, body);
      // Along with the update goes a way to read the record again and the body that was sent, so
      // an update whose outcome is unclear can be compared with what is stored.
      in_doubt_.update([&] { return service_->update(u"suppliers"_s, *reference_, sent); },
                       [&] { return service_->record_for_edit(u"suppliers"_s, *reference_); }, sent);
    } else
      in_doubt_.run([&] { SaveInDoubt::created(service_->create(u"suppliers"_s, body)); });
  });
  if (!saved) return false;
  // Staying open applies to new suppliers only; an edit closes after saving even when keep_open is
  // set. reference_ remains empty, so the next save creates another supplier rather than changing
  // this one.
  if (keep_open && !reference_) {
    information(this, u"Supplier saved"_s, u"The supplier was created successfully."_s);
    _reset_add_mode();
    return true;
  }
  accept();
  return true;
}

// Makes the same dialog ready for the next supplier without rebuilding it. Every entry of
// field_specs() is reset, so a newly added field is covered without a change here.
void SupplierForm::_reset_add_mode() {
  // Empty texts and pickers, zeros, the first choices, and Active ticked.
  for (const Field &spec : field_specs()) record_form::reset_input(spec, fields_.value(spec.label));
  // The name, the first field, takes the focus.
  fields_.value(field_specs().front().label)->setFocus();
}

// ---------------------------------------------------------------- SupplierNestedPanel

SupplierNestedPanel::SupplierNestedPanel(const QString &tab_title, const QString &kind,
                                         const std::optional<QString> &supplier_reference,
                                         PurchasingService *service, QWidget *parent)
    : QWidget(parent),
      tab_title_(tab_title),
      kind_(kind),
      supplier_reference_(supplier_reference),
      service_(service) {
  auto *layout = new QVBoxLayout(this);
  // The label has two uses: the hint for an unsaved supplier here, and the error text when load()
  // fails.
  notice_ = plain_label(
      supplier_reference ? QString() : u"Save the supplier before adding related records."_s, this);
  notice_->setWordWrap(true);
  layout->addWidget(notice_);
  auto *tools = new QHBoxLayout;
  tools->addWidget(::action_button(
      u"Add"_s, u"add"_s, [this] { add(); }, false, this));
  tools->addWidget(::action_button(
      u"Edit"_s, u"edit"_s, [this] { edit(); }, false, this));
  tools->addWidget(::action_button(
      u"View"_s, u"view"_s, [this] { view(); }, false, this));
  status_button_ = ::action_button(
      u"Deactivate"_s, u"deactivate"_s, [this] { change_status(); }, false, this);
  tools->addWidget(status_button_);
  tools->addStretch();
  layout->addLayout(tools);
  table_ = new QTableWidget(0, 4, this);
  table_->setHorizontalHeaderLabels({u"Code"_s, u"Name / Type"_s, u"Details"_s, u"Status"_s});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  configure_data_table(table_, {{u"code"_s, u"Code"_s},
                                {u"name"_s, u"Name / Type"_s},
                                {u"details"_s, u"Details"_s},
                                {u"status"_s, u"Status"_s}});
  connect(table_, &QTableWidget::itemSelectionChanged, this, guarded([this] { selection_changed(); }));
  layout->addWidget(table_, 1);
  // Related records are stored under a supplier's reference, so without one the whole panel is
  // disabled, buttons included.
  if (!supplier_reference) {
    setEnabled(false);
  } else {
    // The request waits until the event loop runs, so building the panel does not block on the
    // server. Because the panel is the timer's context object, the call is dropped if the panel is
    // destroyed first.
    QTimer::singleShot(0, this, guarded([this] { load(); }));
  }
}

// Fetches one page of up to 20 records and rebuilds the table from it. On failure it returns
// before touching items_ or the table, so rows already shown still match their records.
void SupplierNestedPanel::load() {
  Json answer;
  try {
    // The kind is part of the path: for contacts the request goes to "suppliers/contacts/list",
    // narrowed to this supplier by the filter.
    answer = service_->list(u"suppliers/"_s + kind_ + u"/list"_s, QString(), 1, 20,
                            Json{{"supplier_ref", supplier_reference_.value_or(QString()).toStdString()}});
    // Thrown inside the try block on purpose: an answer of the wrong shape ends in the same notice
    // as a failed request.
    if (!answer.is_object()) throw std::runtime_error("The server's answer is not a list page.");
  } catch (const std::exception &error) {
    notice_->setText(u"Unable to load related records: "_s + failure_text(error));
    return;
  }
  const Json &items = record_form::member(answer, "items");
  // items_ must always be an array, since its size sets the row count and selected() indexes into
  // it. An answer without a usable list therefore shows an empty table.
  items_ = items.is_array() ? items : Json::array();
  static const QHash<QString, std::pair<const char *, const char *>> columns = {
      {u"contacts"_s, {"contact_name", "email"}},
      {u"addresses"_s, {"address_type", "city"}},
      {u"banks"_s, {"bank_name", "account_title"}}};
  // An unknown kind would yield two null keys here, so a new kind needs an entry in this table as
  // well as in CONFIG().
  const auto [name_key, detail_key] = columns.value(kind_);
  table_->clearContents();
  table_->setRowCount(static_cast<int>(items_.size()));
  int row = 0;
  for (const Json &record : items_) {
    const QStringList texts = {record_form::text_of(record, "code"), record_form::text_of(record, name_key),
                               record_form::text_of(record, detail_key),
                               record_form::text_of(record, "status")};
    for (int column = 0; column < 4; ++column) {
      auto *item = new QTableWidgetItem(texts[column]);
      // The index travels with the cell, so selected() finds the right record even if the rows are
      // shown in another order than items_.
      if (column == 0) item->setData(kSupplierReferenceRole, row);
      table_->setItem(row, column, item);
    }
    ++row;
  }
  // Called directly so that the status button fits the new records even when refilling the table
  // emits no selection signal.
  selection_changed();
}

// Returns a copy of the chosen record, which stays valid when a later load() replaces items_.
std::optional<Json> SupplierNestedPanel::selected() const {
  const int row = table_->currentRow();
  // A table can have a current row with nothing selected, so both are checked. The cell itself may
  // be missing too: after clearContents() a row exists without items until load() fills it again.
  if (row < 0 || table_->selectedItems().isEmpty() || !table_->item(row, 0)) return std::nullopt;
  const int index = table_->item(row, 0)->data(kSupplierReferenceRole).toInt();
  // Guards against an index that no longer fits items_: with 3 records, 0 to 2 are accepted and 3
  // gives no selection.
  if (index < 0 || index >= static_cast<int>(items_.size())) return std::nullopt;
  return items_[static_cast<size_t>(index)];
}

void SupplierNestedPanel::selection_changed() {
  // With nothing selected an empty object stands in, its status reads as empty and the button says
  // Deactivate. The text is copied out within this statement because the record is a temporary
  // that ends with it.
  const QString status =
      record_form::text_of(record_form::member(selected().value_or(Json::object()), "status"));
  status_button_->setText(status == u"INACTIVE"_s ? u"Activate"_s : u"Deactivate"_s);
}

// No reference puts the form in add mode. The list is fetched again only after a save, not after a
// cancel.
void SupplierNestedPanel::add() {
  SupplierNestedForm form(kind_, supplier_reference_.value_or(QString()), service_, std::nullopt, this);
  if (form.exec() == QDialog::Accepted) load();
}

void SupplierNestedPanel::edit() {
  const std::optional<Json> record = selected_or_told(this, u"Edit"_s);
  if (!record) return;
  // Only the reference is taken from the list row; the form fetches the full record itself, so the
  // edit starts from the current state and version.
  SupplierNestedForm form(kind_, supplier_reference_.value_or(QString()), service_,
                          record_form::text_of(*record, "reference"), this);
  // When the fetch failed the user has already seen the warning, and showing the form would offer
  // blank inputs as if they were the record.
  if (!form.loaded()) return;
  if (form.exec() == QDialog::Accepted) load();
}

void SupplierNestedPanel::view() {
  const std::optional<Json> record = selected_or_told(this, u"View"_s);
  if (!record) return;
  Json detail;
  try {
    // The table rows come from the list request, so the full record is fetched separately for
    // display.
    detail = service_->detail(u"suppliers/"_s + kind_, record_form::text_of(*record, "reference"));
  } catch (const std::exception &error) {
    warning(this, u"View"_s, failure_text(error));
    return;
  }
  information(this, tab_title_, record_form::record_lines(detail, {u"version"_s, u"reference"_s}, false));
}

void SupplierNestedPanel::change_status() {
  const std::optional<Json> record = selected_or_told(this, u"Status"_s);
  if (!record) return;
  // Decided from the record rather than from the button's caption, by the same rule: INACTIVE
  // leads to activate, and any other status, an empty one included, leads to deactivate.
  const bool inactive = record_form::text_of(*record, "status") == u"INACTIVE"_s;
  // The lower-case word is the action name sent to the service; the capitalised one below is for
  // the user.
  const QString action = inactive ? u"activate"_s : u"deactivate"_s;
  const QString word = inactive ? u"Activate"_s : u"Deactivate"_s;
  if (!question(this, word, word + u" this record?"_s)) return;
  // The list is reloaded only when the request succeeded, which also brings the button's caption
  // up to date.
  if (post_with(this, {status_button_}, u"Status change failed"_s, [this, &record, &action] {
        service_->action(u"suppliers/"_s + kind_, record_form::text_of(*record, "reference"), action);
      }))
    load();
}

// ---------------------------------------------------------------- SupplierNestedForm

const QStringList &SupplierNestedForm::ADDRESS_TYPES() {
  static const QStringList types = {u"REGISTERED"_s, u"BILLING"_s,  u"SHIPPING"_s, u"WAREHOUSE"_s,
                                    u"OFFICE"_s,     u"BUSINESS"_s, u"OTHER"_s};
  return types;
}

namespace {

// A nested record's field: sent as and loaded from `key`; an address type offers the address types.
SupplierNestedForm::Field nested_field(const QString &label, FieldKind kind, const QString &key) {
  // Every Choice field made here gets the address types, so a choice of another sort would need
  // its own list.
  SupplierNestedForm::Field field{.label = label, .kind = kind, .payload = key, .held = key.toStdString()};
  if (kind == FieldKind::Choice)
    for (const QString &type : SupplierNestedForm::ADDRESS_TYPES()) field.choices.append({type});
  return field;
}

}  // namespace

// Keyed by the same kind strings that SupplierForm gives its panels. Labels must be unique within
// one kind, as each form keys its inputs by label; "Phone" may occur under both contacts and
// addresses because a form shows one kind only.
const QHash<QString, std::pair<QString, QList<SupplierNestedForm::Field>>> &SupplierNestedForm::CONFIG() {
  using K = FieldKind;
  const auto f = nested_field;
  static const QHash<QString, std::pair<QString, QList<Field>>> config = {
      {u"contacts"_s,
       {u"Supplier Contact"_s,
        {f(u"Contact Name"_s, K::Text, u"contact_name"_s), f(u"Designation"_s, K::Text, u"designation"_s),
         f(u"Department"_s, K::Text, u"department"_s), f(u"Email"_s, K::Text, u"email"_s),
         f(u"Mobile"_s, K::Text, u"mobile"_s), f(u"Phone"_s, K::Text, u"phone"_s),
         f(u"WhatsApp"_s, K::Text, u"whatsapp"_s), f(u"Preferred"_s, K::Check, u"preferred_contact"_s),
         f(u"Notes"_s, K::Multiline, u"notes"_s)}}},
      {u"addresses"_s,
       {u"Supplier Address"_s,
        {f(u"Address Type"_s, K::Choice, u"address_type"_s),
         f(u"Address Line 1"_s, K::Text, u"address_line_1"_s),
         f(u"Address Line 2"_s, K::Text, u"address_line_2"_s), f(u"City"_s, K::Text, u"city"_s),
         f(u"Province"_s, K::Text, u"state_province"_s), f(u"Postal Code"_s, K::Text, u"postal_code"_s),
         f(u"Country Code"_s, K::Text, u"country_code"_s),
         f(u"Contact Person"_s, K::Text, u"contact_person"_s), f(u"Phone"_s, K::Text, u"phone"_s),
         f(u"Primary"_s, K::Check, u"is_primary"_s)}}},
      {u"banks"_s,
       {u"Supplier Bank Account"_s,
        {f(u"Bank Name"_s, K::Text, u"bank_name"_s), f(u"Branch Name"_s, K::Text, u"branch_name"_s),
         f(u"Account Title"_s, K::Text, u"account_title"_s),
         f(u"Account Number"_s, K::Text, u"account_number"_s), f(u"IBAN"_s, K::Text, u"iban"_s),
         f(u"SWIFT / BIC"_s, K::Text, u"swift_bic"_s), f(u"Currency Code"_s, K::Text, u"currency_code"_s),
         f(u"Primary"_s, K::Check, u"is_primary"_s), f(u"Notes"_s, K::Multiline, u"notes"_s)}}}};
  return config;
}

SupplierNestedForm::SupplierNestedForm(const QString &kind, const QString &supplier_reference,
                                       PurchasingService *service, const std::optional<QString> &reference,
                                       QWidget *parent)
    : QDialog(parent),
      kind_(kind),
      supplier_reference_(supplier_reference),
      service_(service),
      reference_(reference) {
  // value() returns a copy, and binding it to a const reference keeps that copy alive until the
  // constructor ends, so `fields` stays valid in the loop below.
  const auto &[window_title, fields] = CONFIG().value(kind);
  setWindowTitle((reference ? u"Edit "_s : u"Add "_s) + window_title);
  resize(560, 600);
  auto *form = new QFormLayout(this);
  for (const Field &field : fields) {
    // No lookup service is passed because none of the nested fields is a picker.
    QWidget *widget = record_form::make_input(field, nullptr, this);
    form->addRow(field.label, widget);
    fields_.insert(field.label, widget);
  }
  save_button_ = ::action_button(
      u"Save"_s, u"save"_s, [this] { save(); }, true, this);
  form->addRow(save_button_);
  // The same order as in SupplierForm: inputs first, then the stored record, then the snapshot.
  if (reference) load_record();
  if (reference && loaded_) at_load_ = payload();
}

void SupplierNestedForm::load_record() {
  Json record;
  try {
    record = service_->record_for_edit(u"suppliers/"_s + kind_, reference_.value_or(QString()));
  } catch (const std::exception &error) {
    loaded_ = false;
    warning(parentWidget(), u"Unable to edit record"_s, failure_text(error));
    return;
  }
  held_ = record;
  // The status has no input in this form, so it is kept aside for payload() to send back.
  loaded_status_ = record_form::text_of(record, "status");
  version_ = json_whole<long long>(record_form::member(record, "version")).value_or(1);
  // The list belongs to a temporary pair; binding its member directly in the loop header keeps the
  // whole pair alive while the loop runs.
  for (const Field &field : CONFIG().value(kind_).second)
    record_form::show_held(field, fields_.value(field.label), record);
}

// Combines the inputs with values the user does not enter here. A contact loaded as INACTIVE is
// sent as INACTIVE again, so editing its phone number does not reactivate it.
Json SupplierNestedForm::payload() const {
  Json body = Json::object();
  for (const Field &field : CONFIG().value(kind_).second) {
    body[field.payload.toStdString()] = record_form::input_value(field, fields_.value(field.label));
  }
  body["supplier_ref"] = supplier_reference_.toStdString();
  // An edit keeps the status it loaded; only a new record starts active.
  body["status"] =
      reference_ && !loaded_status_.isEmpty() ? loaded_status_.toStdString() : std::string("ACTIVE");
  // Present in both modes, so on an edit the snapshot and the later body carry the same value.
  if (kind_ == u"banks"_s) body["verification_status"] = "UNVERIFIED";
  // A new record carries no version, unlike a new supplier, which sends 1.
  if (reference_) body["version"] = version_;
  return body;
}

// Follows SupplierForm::save() without checks of its own on the input, and closes the dialog after
// every successful save.
bool SupplierNestedForm::save() {
  const QString path = u"suppliers/"_s + kind_;
  const Json body = payload();
  // A new record whose earlier save may have been stored is looked for among the supplier's own.
  if (!reference_) {
    // The search gets two functions: one lists this supplier's records of this kind page by page,
    // the other reads a single record in full, and the body is there to compare with. The supplier
    // filter keeps an equal contact of another supplier from being taken for this one.
    const auto look = [&] {
      return find_saved_record(
          [&](int page, int page_size) {
            return service_->list(path + u"/list"_s, QString(), page, page_size,
                                  Json{{"supplier_ref", supplier_reference_.toStdString()}});
          },
          [&](const QString &reference) { return service_->detail(path, reference); }, body);
    };
    // As in the supplier form, this must run before a create is sent again, and a non-empty answer
    // ends the save here.
    if (const auto done = in_doubt_.settled(this, look)) {
      if (*done) accept();
      return *done;
    }
  }
  const bool saved = save_with(this, {save_button_}, u"Save failed"_s, [&] {
    if (reference_) {
      const Json sent = edit_update(held_, at_load_, body);
      in_doubt_.update([&] { return service_->update(path, *reference_, sent); },
                       [&] { return service_->record_for_edit(path, *reference_); }, sent);
    } else
      in_doubt_.run([&] { SaveInDoubt::created(service_->create(path, body)); });
  });
  // After a failure the dialog stays open with its input, so the save can be tried again.
  if (!saved) return false;
  accept();
  return true;
}
