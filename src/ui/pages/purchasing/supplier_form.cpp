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

constexpr int kSupplierReferenceRole = Qt::UserRole;

const QStringList kSupplierTypes = {u"LOCAL"_s,       u"INTERNATIONAL"_s, u"MANUFACTURER"_s,
                                    u"DISTRIBUTOR"_s, u"WHOLESALER"_s,    u"SERVICE_PROVIDER"_s,
                                    u"TRANSPORTER"_s, u"OTHER"_s};
const QStringList kBalanceTypes = {u"ZERO"_s, u"PAYABLE"_s, u"ADVANCE"_s};

struct SupplierFieldSpec {
  QString tab;
  QString label;
  QString kind;  // an input_widget kind, "picker", "required picker" or "note"
  QString key;
  QString lov_title = {};
  QString lov_name = {};
};

const QList<SupplierFieldSpec> &field_specs() {
  static const QList<SupplierFieldSpec> specs = {
      {u"Basic Information"_s, u"Supplier Name"_s, u"text"_s, u"name"_s},
      {u"Basic Information"_s, u"Short Name"_s, u"text"_s, u"short_name"_s},
      {u"Basic Information"_s, u"Legal Name"_s, u"text"_s, u"legal_name"_s},
      {u"Basic Information"_s, u"Supplier Type"_s, u"choice"_s, u"supplier_type"_s},
      {u"Basic Information"_s, u"Supplier Group"_s, u"picker"_s, u"group_ref"_s, u"Supplier group"_s,
       u"supplier_groups"_s},
      {u"Basic Information"_s, u"Currency"_s, u"required picker"_s, u"currency_code"_s, u"Currency"_s,
       u"currencies"_s},
      {u"Basic Information"_s, u"Payment Terms"_s, u"picker"_s, u"payment_terms_code"_s, u"Payment terms"_s,
       u"payment_terms"_s},
      {u"Basic Information"_s, u"Preferred Supplier"_s, u"check"_s, u"preferred_supplier"_s},
      {u"Basic Information"_s, u"Active"_s, u"check"_s, u"status"_s},
      {u"Registration & Tax"_s, u"Business Registration Number"_s, u"text"_s,
       u"business_registration_number"_s},
      {u"Registration & Tax"_s, u"Tax Registration Number"_s, u"text"_s, u"tax_registration_number"_s},
      {u"Registration & Tax"_s, u"National Tax Number"_s, u"text"_s, u"national_tax_number"_s},
      {u"Registration & Tax"_s, u"Sales Tax Number"_s, u"text"_s, u"sales_tax_number"_s},
      {u"Registration & Tax"_s, u"Default Purchase Tax"_s, u"picker"_s, u"default_purchase_tax_code"_s,
       u"Tax"_s, u"tax_rates"_s},
      {u"Communication"_s, u"Primary Email"_s, u"text"_s, u"primary_email"_s},
      {u"Communication"_s, u"Secondary Email"_s, u"text"_s, u"secondary_email"_s},
      {u"Communication"_s, u"Primary Phone"_s, u"text"_s, u"primary_phone"_s},
      {u"Communication"_s, u"Secondary Phone"_s, u"text"_s, u"secondary_phone"_s},
      {u"Communication"_s, u"WhatsApp"_s, u"text"_s, u"whatsapp_number"_s},
      {u"Communication"_s, u"Contact Person"_s, u"text"_s, u"contact_person"_s},
      {u"Communication"_s, u"Website"_s, u"text"_s, u"website"_s},
      {u"Commercial"_s, u"Credit Limit"_s, u"amount"_s, u"credit_limit"_s},
      {u"Commercial"_s, u"Credit Days"_s, u"whole"_s, u"credit_days"_s},
      {u"Commercial"_s, u"Default Discount %"_s, u"amount"_s, u"default_discount"_s},
      {u"Commercial"_s, u"Opening Balance"_s, u"amount"_s, u"opening_balance"_s},
      {u"Commercial"_s, u"Opening Balance Type"_s, u"choice"_s, u"opening_balance_type"_s},
      {u"Controls"_s, u"Blocked"_s, u"check"_s, u"blocked"_s},
      {u"Controls"_s, u"Block Reason"_s, u"multiline"_s, u"block_reason"_s},
      {u"Controls"_s, u"Remarks"_s, u"multiline"_s, u"remarks"_s},
      {u"Attachments & Audit"_s, u"Audit"_s, u"note"_s, QString()},
  };
  return specs;
}

constexpr auto supplier_button = &::action_button;

Json supplier_text_or_null(const QString &text) { return text.isEmpty() ? Json() : Json(text.toStdString()); }

Json lov_item(const QString &key, const QString &code, const QString &display) {
  return Json{
      {"key", key.toStdString()}, {"code", code.toStdString()}, {"display_value", display.toStdString()}};
}

// Selects the entry of that text; a stored value outside the list is added, so saving keeps it.
void choose_kept(QComboBox *box, const QString &value) {
  if (value.isEmpty()) return;
  int index = box->findText(value);
  if (index < 0) {
    box->addItem(value);
    index = box->count() - 1;
  }
  box->setCurrentIndex(index);
}

double supplier_number_of(const Json &value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return QString::fromStdString(value.get<std::string>()).toDouble();
  return 0;
}

// Shows a loaded member in its field (the field kinds are distinct widget classes).
void show_value(QWidget *widget, const Json &value) {
  const QString text = record_form::text_of(value);
  if (auto *edit = qobject_cast<QLineEdit *>(widget)) edit->setText(text);
  if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) plain->setPlainText(text);
  if (auto *box = qobject_cast<QComboBox *>(widget)) choose_kept(box, text);
  if (auto *check = qobject_cast<QCheckBox *>(widget))
    check->setChecked(value.is_boolean() && value.get<bool>());
  if (auto *money = qobject_cast<QDoubleSpinBox *>(widget)) money->setValue(supplier_number_of(value));
  if (auto *days = qobject_cast<QSpinBox *>(widget))
    days->setValue(static_cast<int>(supplier_number_of(value)));
}

// The panel's chosen record; without one the user is told to choose first.
std::optional<Json> selected_or_told(SupplierNestedPanel *panel, const QString &title) {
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
  QHash<QString, QFormLayout *> forms;
  for (const SupplierFieldSpec &spec : field_specs()) {
    if (!forms.contains(spec.tab)) {
      auto *page = new QWidget(tabs);
      forms.insert(spec.tab, new QFormLayout(page));
      tabs->addTab(page, QString(spec.tab).replace(u"&"_s, u"&&"_s));
    }
    QFormLayout *form = forms.value(spec.tab);
    QWidget *parent_widget = form->parentWidget();
    QWidget *widget = record_form::input_widget(
        spec.kind, spec.key == u"supplier_type"_s ? kSupplierTypes : kBalanceTypes, 3650, parent_widget);
    if (spec.kind.endsWith(u"picker"_s))
      widget = new PopupLov(spec.lov_title, spec.lov_name, lov_, Json::object(), spec.kind == u"picker"_s,
                            parent_widget);
    if (spec.kind == u"note"_s) {
      auto *note = plain_label(u"Activity, attachment metadata and status history are server managed."_s,
                               parent_widget);
      note->setWordWrap(true);
      widget = note;
    }
    if (spec.key == u"status"_s) static_cast<QCheckBox *>(widget)->setChecked(true);
    form->addRow(spec.label, widget);
    if (spec.kind != u"note"_s) fields_.insert(spec.label, widget);
  }
  for (const auto &[kind, title] : QList<std::pair<QString, QString>>{{u"contacts"_s, u"Contacts"_s},
                                                                      {u"addresses"_s, u"Addresses"_s},
                                                                      {u"banks"_s, u"Bank Accounts"_s}}) {
    auto *panel = new SupplierNestedPanel(title, kind, reference, service_, tabs);
    nested_tabs_.insert(kind, panel);
    tabs->addTab(panel, title);
  }
  layout->addWidget(tabs, 1);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  save_button_ = supplier_button(
      u"Save"_s, u"save"_s, [this] { save(false); }, true, this);
  buttons->addWidget(save_button_);
  if (!reference) {
    save_new_button_ = supplier_button(
        u"Save and New"_s, u"save_new"_s, [this] { save(true); }, false, this);
    buttons->addWidget(save_new_button_);
  }
  buttons->addWidget(supplier_button(
      u"Cancel"_s, u"clear"_s, [this] { reject(); }, false, this));
  layout->addLayout(buttons);

  if (reference) load_record();
  if (reference && loaded_) at_load_ = payload();
}

void SupplierForm::load_record() {
  Json record;
  try {
    record = service_->record_for_edit(u"suppliers"_s, reference_.value_or(QString()));
  } catch (const std::exception &error) {
    loaded_ = false;
    warning(parentWidget(), u"Unable to edit supplier"_s, failure_text(error));
    return;
  }
  held_ = record;
  const Json &version = record_form::member(record, "version");
  // A stored record without a version counts as version 1, the version every record starts at: sent
  // so, a change made since is still refused. Sending none would switch the check off.
  record_version_ = json_whole<long long>(version).value_or(1);
  for (const SupplierFieldSpec &spec : field_specs()) {
    QWidget *widget = fields_.value(spec.label);
    const std::string key = spec.key.toStdString();
    const Json &value = record_form::member(record, key.c_str());
    // The Active tick stands for the status text.
    show_value(widget, spec.key == u"status"_s ? Json(record_form::text_of(value) == u"ACTIVE"_s) : value);
  }
  const auto preset = [this, &record](const QString &label, const char *key_member,
                                      const char *display_member) {
    auto *picker = qobject_cast<PopupLov *>(fields_.value(label));
    const QString key = record_form::text_of(record, key_member);
    if (!picker || key.isEmpty()) return;
    QString display = display_member ? record_form::text_of(record, display_member) : key;
    if (display.isEmpty()) display = key;
    const QString code = display_member ? display.section(u"—"_s, 0, 0).trimmed() : key;
    picker->set_selection(lov_item(key, code, display));
  };
  preset(u"Supplier Group"_s, "supplier_group_reference", "supplier_group");
  preset(u"Currency"_s, "currency_code", nullptr);
  preset(u"Payment Terms"_s, "payment_terms_code", nullptr);
  preset(u"Default Purchase Tax"_s, "default_purchase_tax_code", nullptr);
}

Json SupplierForm::payload() const {
  const auto value = [this](const QString &label) { return record_form::field_value(fields_.value(label)); };
  const auto text = [&value](const QString &label) {
    return supplier_text_or_null(QString::fromStdString(value(label).get<std::string>()));
  };
  const auto code = [this](const QString &label, const char *fallback) -> Json {
    const auto *picker = qobject_cast<const PopupLov *>(fields_.value(label));
    QString chosen =
        picker && picker->selected_key() ? picker->selected_code().value_or(QString()) : QString();
    if (chosen.isEmpty() && picker && picker->selected_key()) chosen = *picker->selected_key();
    if (chosen.isEmpty()) return fallback ? Json(fallback) : Json();
    return chosen.toStdString();
  };
  // The pickers of codes send a code; the others their reference.
  static const QHash<QString, const char *> code_fallbacks = {{u"currency_code"_s, "PKR"},
                                                              {u"payment_terms_code"_s, "NET_30"},
                                                              {u"default_purchase_tax_code"_s, nullptr}};
  Json body = Json::object();
  for (const SupplierFieldSpec &spec : field_specs()) {
    if (spec.key.isEmpty()) continue;
    const std::string key = spec.key.toStdString();
    if (code_fallbacks.contains(spec.key))
      body[key] = code(spec.label, code_fallbacks.value(spec.key));
    else if (spec.key == u"status"_s)
      body[key] = value(spec.label).get<bool>() ? "ACTIVE" : "INACTIVE";
    // An optional text left empty goes as null; the name goes as typed.
    else if ((spec.kind == u"text"_s && spec.key != u"name"_s) || spec.kind == u"multiline"_s)
      body[key] = text(spec.label);
    else
      body[key] = value(spec.label);
  }
  body["version"] = reference_ ? record_version_ : 1;
  return body;
}

bool SupplierForm::save(bool keep_open) {
  const Json body = payload();
  if (QString::fromStdString(body["name"].get<std::string>()).size() < 2) {
    warning(this, u"Validation"_s, u"Supplier Name must contain at least 2 characters."_s);
    return false;
  }
  if (body["blocked"].get<bool>() && body["block_reason"].is_null()) {
    warning(this, u"Validation"_s, u"A reason is required for a blocked supplier."_s);
    return false;
  }
  // A new supplier whose earlier save may have been stored is looked for first.
  if (!reference_) {
    const QString name = QString::fromStdString(body["name"].get<std::string>());
    if (const auto done = in_doubt_.settled(
            this, [&] { return find_saved_record(*service_, u"suppliers"_s, name, body); })) {
      if (*done && !keep_open) accept();
      return *done;
    }
  }
  const bool saved = save_with(this, {save_button_, save_new_button_}, u"Save failed"_s, [this, &body] {
    if (reference_) {
      const Json sent = edit_update(held_, at_load_, body);
      in_doubt_.update([&] { return service_->update(u"suppliers"_s, *reference_, sent); },
                       [&] { return service_->record_for_edit(u"suppliers"_s, *reference_); }, sent);
    } else
      in_doubt_.run([&] { SaveInDoubt::created(service_->create(u"suppliers"_s, body)); });
  });
  if (!saved) return false;
  if (keep_open && !reference_) {
    information(this, u"Supplier saved"_s, u"The supplier was created successfully."_s);
    _reset_add_mode();
    return true;
  }
  accept();
  return true;
}

void SupplierForm::_reset_add_mode() {
  for (QWidget *widget : fields_) {
    if (auto *picker = qobject_cast<PopupLov *>(widget))
      picker->clear();
    else
      show_value(widget, Json());  // empty texts, no ticks, zeros; the choices and Active are set below
  }
  qobject_cast<QCheckBox *>(fields_.value(u"Active"_s))->setChecked(true);
  qobject_cast<QComboBox *>(fields_.value(u"Supplier Type"_s))->setCurrentIndex(0);
  qobject_cast<QComboBox *>(fields_.value(u"Opening Balance Type"_s))->setCurrentIndex(0);
  fields_.value(u"Supplier Name"_s)->setFocus();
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
  notice_ = plain_label(
      supplier_reference ? QString() : u"Save the supplier before adding related records."_s, this);
  notice_->setWordWrap(true);
  layout->addWidget(notice_);
  auto *tools = new QHBoxLayout;
  tools->addWidget(supplier_button(
      u"Add"_s, u"add"_s, [this] { add(); }, false, this));
  tools->addWidget(supplier_button(
      u"Edit"_s, u"edit"_s, [this] { edit(); }, false, this));
  tools->addWidget(supplier_button(
      u"View"_s, u"view"_s, [this] { view(); }, false, this));
  status_button_ = supplier_button(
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
  if (!supplier_reference) {
    setEnabled(false);
  } else {
    QTimer::singleShot(0, this, guarded([this] { load(); }));
  }
}

void SupplierNestedPanel::load() {
  Json answer;
  try {
    answer = service_->list(u"suppliers/"_s + kind_ + u"/list"_s, QString(), 1, 20,
                            Json{{"supplier_ref", supplier_reference_.value_or(QString()).toStdString()}});
    if (!answer.is_object()) throw std::runtime_error("The server's answer is not a list page.");
  } catch (const std::exception &error) {
    notice_->setText(u"Unable to load related records: "_s + failure_text(error));
    return;
  }
  const Json &items = record_form::member(answer, "items");
  items_ = items.is_array() ? items : Json::array();
  static const QHash<QString, std::pair<const char *, const char *>> columns = {
      {u"contacts"_s, {"contact_name", "email"}},
      {u"addresses"_s, {"address_type", "city"}},
      {u"banks"_s, {"bank_name", "account_title"}}};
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
      if (column == 0) item->setData(kSupplierReferenceRole, row);
      table_->setItem(row, column, item);
    }
    ++row;
  }
  selection_changed();
}

std::optional<Json> SupplierNestedPanel::selected() const {
  const int row = table_->currentRow();
  if (row < 0 || table_->selectedItems().isEmpty() || !table_->item(row, 0)) return std::nullopt;
  const int index = table_->item(row, 0)->data(kSupplierReferenceRole).toInt();
  if (index < 0 || index >= static_cast<int>(items_.size())) return std::nullopt;
  return items_[static_cast<size_t>(index)];
}

void SupplierNestedPanel::selection_changed() {
  const QString status =
      record_form::text_of(record_form::member(selected().value_or(Json::object()), "status"));
  status_button_->setText(status == u"INACTIVE"_s ? u"Activate"_s : u"Deactivate"_s);
}

void SupplierNestedPanel::add() {
  SupplierNestedForm form(kind_, supplier_reference_.value_or(QString()), service_, std::nullopt, this);
  if (form.exec() == QDialog::Accepted) load();
}

void SupplierNestedPanel::edit() {
  const std::optional<Json> record = selected_or_told(this, u"Edit"_s);
  if (!record) return;
  SupplierNestedForm form(kind_, supplier_reference_.value_or(QString()), service_,
                          record_form::text_of(*record, "reference"), this);
  if (!form.loaded()) return;
  if (form.exec() == QDialog::Accepted) load();
}

void SupplierNestedPanel::view() {
  const std::optional<Json> record = selected_or_told(this, u"View"_s);
  if (!record) return;
  Json detail;
  try {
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
  const bool inactive = record_form::text_of(*record, "status") == u"INACTIVE"_s;
  const QString action = inactive ? u"activate"_s : u"deactivate"_s;
  const QString word = inactive ? u"Activate"_s : u"Deactivate"_s;
  if (!question(this, word, word + u" this record?"_s)) return;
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

const QHash<QString, std::pair<QString, QList<SupplierNestedForm::Field>>> &SupplierNestedForm::CONFIG() {
  static const QHash<QString, std::pair<QString, QList<Field>>> config = {
      {u"contacts"_s,
       {u"Supplier Contact"_s,
        {{u"Contact Name"_s, u"text"_s, u"contact_name"_s},
         {u"Designation"_s, u"text"_s, u"designation"_s},
         {u"Department"_s, u"text"_s, u"department"_s},
         {u"Email"_s, u"text"_s, u"email"_s},
         {u"Mobile"_s, u"text"_s, u"mobile"_s},
         {u"Phone"_s, u"text"_s, u"phone"_s},
         {u"WhatsApp"_s, u"text"_s, u"whatsapp"_s},
         {u"Preferred"_s, u"check"_s, u"preferred_contact"_s},
         {u"Notes"_s, u"multiline"_s, u"notes"_s}}}},
      {u"addresses"_s,
       {u"Supplier Address"_s,
        {{u"Address Type"_s, u"choice"_s, u"address_type"_s},
         {u"Address Line 1"_s, u"text"_s, u"address_line_1"_s},
         {u"Address Line 2"_s, u"text"_s, u"address_line_2"_s},
         {u"City"_s, u"text"_s, u"city"_s},
         {u"Province"_s, u"text"_s, u"state_province"_s},
         {u"Postal Code"_s, u"text"_s, u"postal_code"_s},
         {u"Country Code"_s, u"text"_s, u"country_code"_s},
         {u"Contact Person"_s, u"text"_s, u"contact_person"_s},
         {u"Phone"_s, u"text"_s, u"phone"_s},
         {u"Primary"_s, u"check"_s, u"is_primary"_s}}}},
      {u"banks"_s,
       {u"Supplier Bank Account"_s,
        {{u"Bank Name"_s, u"text"_s, u"bank_name"_s},
         {u"Branch Name"_s, u"text"_s, u"branch_name"_s},
         {u"Account Title"_s, u"text"_s, u"account_title"_s},
         {u"Account Number"_s, u"text"_s, u"account_number"_s},
         {u"IBAN"_s, u"text"_s, u"iban"_s},
         {u"SWIFT / BIC"_s, u"text"_s, u"swift_bic"_s},
         {u"Currency Code"_s, u"text"_s, u"currency_code"_s},
         {u"Primary"_s, u"check"_s, u"is_primary"_s},
         {u"Notes"_s, u"multiline"_s, u"notes"_s}}}}};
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
  const auto &[window_title, fields] = CONFIG().value(kind);
  setWindowTitle((reference ? u"Edit "_s : u"Add "_s) + window_title);
  resize(560, 600);
  auto *form = new QFormLayout(this);
  for (const Field &field : fields) {
    QWidget *widget = record_form::input_widget(field.kind, ADDRESS_TYPES(), 0, this);
    form->addRow(field.label, widget);
    fields_.insert(field.label, widget);
  }
  save_button_ = supplier_button(
      u"Save"_s, u"save"_s, [this] { save(); }, true, this);
  form->addRow(save_button_);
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
  loaded_status_ = record_form::text_of(record, "status");
  version_ = json_whole<long long>(record_form::member(record, "version")).value_or(1);
  for (const Field &field : CONFIG().value(kind_).second) {
    QWidget *widget = fields_.value(field.label);
    const std::string key = field.key.toStdString();
    if (auto *box = qobject_cast<QComboBox *>(widget)) box->setCurrentIndex(0);
    show_value(widget, record_form::member(record, key.c_str()));
  }
}

Json SupplierNestedForm::payload() const {
  Json body = Json::object();
  for (const Field &field : CONFIG().value(kind_).second) {
    body[field.key.toStdString()] = record_form::field_value(fields_.value(field.label));
  }
  body["supplier_ref"] = supplier_reference_.toStdString();
  // An edit keeps the status it loaded; only a new record starts active.
  body["status"] =
      reference_ && !loaded_status_.isEmpty() ? loaded_status_.toStdString() : std::string("ACTIVE");
  if (kind_ == u"banks"_s) body["verification_status"] = "UNVERIFIED";
  if (reference_) body["version"] = version_;
  return body;
}

bool SupplierNestedForm::save() {
  const QString path = u"suppliers/"_s + kind_;
  const Json body = payload();
  // A new record whose earlier save may have been stored is looked for among the supplier's own.
  if (!reference_) {
    const auto look = [&] {
      return find_saved_record(
          [&](int page, int page_size) {
            return service_->list(path + u"/list"_s, QString(), page, page_size,
                                  Json{{"supplier_ref", supplier_reference_.toStdString()}});
          },
          [&](const QString &reference) { return service_->detail(path, reference); }, body);
    };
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
  if (!saved) return false;
  accept();
  return true;
}
