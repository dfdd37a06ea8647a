/*
 * A table-driven dialog that adds or edits one master record. The screen title picks a list of
 * field descriptions, and that same list builds the inputs, fills them from a record, collects the
 * body, checks it and resets the form, so one table entry covers the whole path. For an edit the
 * constructor reads the record, fills the inputs and then snapshots their payload; saving passes
 * the record, the snapshot and the new payload on together. The Status box stands outside the
 * table and is handled separately at each step.
 */
#include "ui/pages/catalog/catalog_master_dialog.h"

#include "core/decimal.h"
#include "core/text_repair.h"
#include "core/whole_numbers.h"
#include "services/catalog_service.h"
#include "services/loaded_record.h"
#include "ui/pages/catalog/attribute_details_dialog.h"
#include "ui/pages/catalog/catalog_form_helpers.h"
#include "ui/pages/catalog/catalog_screens.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/record_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using record_form::FieldKind;
using Field = CatalogMasterDialog::Field;

// Both the row's text and the key by which field() finds the box, so a table field must not use
// the same label.
const QString kStatus = u"Status"_s;

// Null, an empty text and an empty list count as missing. A 0 or a false is a real value and does
// not.
bool missing(const Json &value) {
  return value.is_null() || (value.is_string() && value.get<std::string>().empty()) ||
         (value.is_array() && value.empty());
}

// `payload` is the member name the value is sent under, `load` the one it is read from in a loaded
// record; they may differ, and some screens leave `load` empty.
Field catalog_text(const QString &label, const QString &payload, const std::string &load) {
  // Designated initialisers must follow the order in which Field declares its members, so a new
  // one has to go in its place. Members left out keep their defaults.
  return {.label = label, .kind = FieldKind::Text, .payload = payload, .held = load, .max_length = 200};
}
Field catalog_notes(const QString &label, const QString &payload, const std::string &load) {
  // A few lines; the form scrolls.
  return {.label = label, .kind = FieldKind::Multiline, .payload = payload, .held = load, .max_height = 96};
}
Field catalog_check(const QString &label, const QString &payload, const std::string &load) {
  return {.label = label, .kind = FieldKind::Check, .payload = payload, .held = load};
}
Field catalog_number(const QString &label, const QString &payload, const std::string &load) {
  return {.label = label, .kind = FieldKind::Whole, .payload = payload, .held = load, .maximum = 999999};
}
Field catalog_decimal(const QString &label, const QString &payload, const std::string &load,
                      bool required = false, double minimum = 0.000001, double start = 0.000001) {
  // With six places, 0.000001 is the smallest amount above 0, so the default minimum keeps 0 from
  // being entered. A field that may be 0 passes its own minimum and start.
  return {.label = label,
          .kind = FieldKind::Decimal,
          .payload = payload,
          .held = load,
          .required = required,
          .places = 6,
          .minimum = minimum,
          .maximum = 999999999,
          .start = start};
}
Field catalog_date(const QString &label, const QString &payload, const std::string &load,
                   bool required = false) {
  return {.label = label,
          .kind = FieldKind::Date,
          .payload = payload,
          .held = load,
          .required = required,
          .date_format = u"dd-MMM-yyyy"_s};
}
// A picker of records: an edit shows the record's "<load>_reference" under its "<load>_display". One the
// user must fill (`fixed`) has no clear button.
Field catalog_picker(const QString &label, const QString &list, const QString &payload,
                     const std::string &load, bool fixed = false, bool required = false) {
  // One `load` gives two names: "from_unit" reads the key from "from_unit_reference" and the text
  // from "from_unit_display".
  return {.label = label,
          .kind = FieldKind::Picker,
          .payload = payload,
          .held = load + "_reference",
          .required = required,
          .list = list,
          .clearable = !fixed,
          .shown = load + "_display"};
}
// A picker of codes, sent as the chosen code (`fallback` when none).
Field catalog_code_picker(const QString &label, const QString &list, const QString &payload,
                          const std::string &load, const Json &fallback) {
  // The record holds the code under `load` itself, with no suffix. payload() puts in the fallback
  // when nothing is chosen: an empty text for a currency, null for a location type.
  return {.label = label,
          .kind = FieldKind::Picker,
          .payload = payload,
          .held = load,
          .fallback = fallback,
          .list = list,
          .sends_code = true};
}

}  // namespace

// Each pair is the shown label and then the code that is sent: "UPC-A" goes as "UPC_A".
const QList<std::pair<QString, QString>> &CatalogMasterDialog::BARCODE_TYPES() {
  static const QList<std::pair<QString, QString>> types = {
      {u"EAN-13"_s, u"EAN13"_s}, {u"EAN-8"_s, u"EAN8"_s},        {u"UPC-A"_s, u"UPC_A"_s},
      {u"UPC-E"_s, u"UPC_E"_s},  {u"Code 128"_s, u"CODE128"_s},  {u"Code 39"_s, u"CODE39"_s},
      {u"QR Code"_s, u"QR"_s},   {u"Internal"_s, u"INTERNAL"_s}, {u"Other"_s, u"OTHER"_s}};
  return types;
}

// Keyed by screen title; the order of a list is the order of the form's rows. Labels must be
// unique within a screen, because field() returns the first input with a matching label. A title
// without an entry gives an empty list, and so a form with only the Status box. The table is built
// once, on first use.
const QHash<QString, QList<CatalogMasterDialog::Field>> &CatalogMasterDialog::FIELDS() {
  static const QHash<QString, QList<Field>> fields = [] {
    Field barcode_type{.label = u"Barcode Type"_s, .kind = FieldKind::Choice, .payload = u"barcode_type"_s};
    for (const auto &[label, code] : BARCODE_TYPES()) barcode_type.choices.append({label, code});
    // The attribute value goes as a list of the one chosen (empty when none).
    Field attribute_value =
        catalog_picker(u"Attribute Value"_s, u"attribute_values"_s, u"attribute_value_refs"_s, "");
    // payload() writes list fields in a second pass, after status and version.
    attribute_value.sends_list = true;
    Field currency =
        catalog_code_picker(u"Currency"_s, u"currencies"_s, u"currency_code"_s, "currency_code", "");
    currency.or_shown = true;
    return QHash<QString, QList<Field>>{
        {u"Categories"_s,
         {catalog_text(u"Category Name"_s, u"name"_s, "name"),
          catalog_picker(u"Parent Category"_s, u"categories"_s, u"parent_ref"_s, "parent"),
          catalog_notes(u"Description"_s, u"description"_s, "description"),
          catalog_number(u"Display Order"_s, u"display_order"_s, "display_order")}},
        {u"Brands"_s,
         {catalog_text(u"Brand Name"_s, u"name"_s, "name"),
          catalog_notes(u"Description"_s, u"description"_s, "description")}},
        {u"Units"_s,
         {catalog_text(u"Unit Name"_s, u"name"_s, "name"),
          catalog_text(u"Short Name / Symbol"_s, u"symbol"_s, "symbol"),
          catalog_check(u"Decimal Quantity Allowed"_s, u"decimal_allowed"_s, "decimal_allowed"),
          catalog_number(u"Decimal Precision"_s, u"decimal_precision"_s, "decimal_precision")}},
        // Every field but the optional product scope is required, and the factor is above 0.
        {u"Unit Conversions"_s,
         {catalog_picker(u"Product (optional scope)"_s, u"products"_s, u"product_ref"_s, "product"),
          catalog_picker(u"From Unit"_s, u"units"_s, u"from_unit_ref"_s, "from_unit", true, true),
          catalog_picker(u"To Unit"_s, u"units"_s, u"to_unit_ref"_s, "to_unit", true, true),
          catalog_decimal(u"Conversion Factor"_s, u"conversion_factor"_s, "conversion_factor", true),
          catalog_date(u"Effective Date"_s, u"effective_date"_s, "effective_date", true)}},
        {u"Attributes and Values"_s,
         {catalog_text(u"Attribute Name"_s, u"name"_s, "name"),
          catalog_text(u"Input Type"_s, u"input_type"_s, "input_type")}},
        {u"Product Variants"_s,
         {catalog_picker(u"Parent Product"_s, u"products"_s, u"product_ref"_s, ""), attribute_value,
          catalog_text(u"SKU"_s, u"sku"_s, ""),
          // A variant may sell at 0, and starts there.
          catalog_decimal(u"Sales Price"_s, u"sales_price"_s, "", false, 0.0, 0.0)}},
        {u"Product Barcodes"_s,
         {catalog_picker(u"Product"_s, u"products"_s, u"product_ref"_s, "", true),
          catalog_picker(u"Variant"_s, u"variants"_s, u"variant_ref"_s, ""),
          catalog_text(u"Barcode"_s, u"barcode"_s, ""), barcode_type,
          catalog_picker(u"Unit"_s, u"units"_s, u"unit_ref"_s, "", true),
          // One scan stands for one unit unless told otherwise; never 0.
          catalog_decimal(u"Quantity Represented"_s, u"quantity_represented"_s, "", false, 0.000001, 1.0)}},
        {u"Price Lists"_s,
         {catalog_text(u"Price List Name"_s, u"name"_s, "name"),
          // A currency without a code goes as its shown text; none chosen as empty.
          currency, catalog_picker(u"Company"_s, u"companies"_s, u"company_ref"_s, "company", true),
          catalog_picker(u"Branch"_s, u"branches"_s, u"branch_ref"_s, "branch"),
          catalog_text(u"Price Type"_s, u"price_type"_s, "price_type"),
          catalog_number(u"Priority"_s, u"priority"_s, "priority")}},
        {u"Inventory Locations"_s,
         {catalog_picker(u"Company"_s, u"companies"_s, u"company_ref"_s, "company", true),
          catalog_picker(u"Branch"_s, u"branches"_s, u"branch_ref"_s, "branch"),
          catalog_picker(u"Parent Location"_s, u"locations"_s, u"parent_ref"_s, "parent"),
          catalog_text(u"Location Name"_s, u"name"_s, "name"),
          catalog_code_picker(u"Location Type"_s, u"location_types"_s, u"location_type"_s, "location_type",
                              Json()),
          catalog_check(u"Allow Sales Issue"_s, u"allow_sales_issue"_s, "allow_sales_issue"),
          catalog_check(u"Allow Purchase Receipt"_s, u"allow_purchase_receipt"_s, "allow_purchase_receipt"),
          catalog_check(u"Allow Transfer"_s, u"allow_transfer"_s, "allow_transfer")}},
    };
  }();
  return fields;
}

// Members that have no input on the form. payload() merges them last, so a name used here replaces
// an input's value of the same name.
const QHash<QString, Json> &CatalogMasterDialog::FIXED_MEMBERS() {
  // A variant made here carries no purchase or minimum price of its own.
  static const QHash<QString, Json> members = {
      {u"Product Variants"_s, Json{{"purchase_price", 0}, {"minimum_price", 0}}}};
  return members;
}

// The order matters: every input, and the values table when there is one, must exist before the
// record is loaded into them. A failed load does not stop the construction; it shows only in
// `loaded_`, which has to be checked before the dialog is opened for an edit.
CatalogMasterDialog::CatalogMasterDialog(const QString &title, LovService *lov, CatalogService *service,
                                         const QString &path, const std::optional<QString> &reference,
                                         QWidget *parent)
    : QDialog(parent),
      title_(title),
      kind_(screen_row(catalog::SCREEN_SPECS, title).kind),
      lov_(lov),
      service_(service),
      path_(path),
      reference_(reference) {
  const QString heading = (reference_ ? u"Edit "_s : u"Add "_s) + title;
  setWindowTitle(heading);
  resize(680, 600);
  auto *layout = new QVBoxLayout(this);
  heading_ = catalog::add_styled_label(layout, heading, u"font-size:16pt;font-weight:700;"_s, this);
  catalog::add_styled_label(layout, u"Codes are generated securely by the server."_s, u"color:#667085;"_s,
                            this);

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto *body = new QWidget(scroll);
  auto *form = new QFormLayout(body);
  for (const Field &f : FIELDS().value(title)) {
    // Created under the dialog; adding the row then moves it into the scrolled body.
    QWidget *widget = record_form::make_input(f, lov_, this);
    fields_.append({f.label, widget});
    form->addRow(f.label, widget);
  }
  // ACTIVE comes first on purpose: index 0 is the default for a new record, the choice after a
  // reset, and the fallback for a status the box does not know.
  auto *status = new QComboBox(body);
  status->addItems({u"ACTIVE"_s, u"INACTIVE"_s});
  fields_.append({kStatus, status});
  form->addRow(kStatus, status);
  // Built only when editing an attribute. For all other uses load_attribute_values finds no table
  // and returns at once.
  if (reference_ && kind_ == catalog::ATTRIBUTES) {
    QLabel *values_heading = plain_label(u"Existing Attribute Values"_s, body);
    values_heading->setStyleSheet(u"font-weight:700;"_s);
    values_heading->setToolTip(u"Values are preserved while the attribute header is edited."_s);
    form->addRow(values_heading);
    values_table_ = catalog::_new_attribute_values_table(body);
    values_table_->setMinimumHeight(210);
    form->addRow(values_table_);
    values_message_ = plain_label(u"No values are configured for this attribute."_s, body);
    values_message_->setAlignment(Qt::AlignCenter);
    form->addRow(values_message_);
  }
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);

  save_ = icon_button(u"Save"_s, u"save"_s, this, [this] { save(); });
  // Makes Enter press Save from the form's single-line inputs.
  save_->setDefault(true);
  save_new_ = icon_button(u"Save and New"_s, u"save_new"_s, this, [this] { save_and_new(); });
  // Only an add can go on to another new record, so an edit hides this button.
  save_new_->setVisible(!reference_);
  auto *cancel = icon_button(u"Cancel"_s, u"clear"_s, this, [this] { reject(); });
  catalog::add_button_row(layout, {save_, save_new_, cancel});

  if (reference_) loaded_ = load_record();
  // Read back from the filled inputs and not from the record, so the snapshot and a later body
  // pass through the same conversions: an input left alone gives the same value in both. It must
  // therefore follow the load.
  if (reference_ && loaded_) at_load_ = payload();
}

// Gives null for an unknown label. Callers pass labels from the table the constructor used, or the
// Status label.
QWidget *CatalogMasterDialog::field(const QString &label) const {
  for (const auto &[name, widget] : fields_)
    if (name == label) return widget;
  return nullptr;
}

// Reads the record, keeps it whole for the later update, then fills the table's inputs, the status
// and the version. False means the read failed and the user was told; the inputs then keep their
// starting values.
bool CatalogMasterDialog::load_record() {
  Json record;
  try {
    record = service_->record_for_edit(path_, reference_.value_or(QString()));
  } catch (const std::exception &error) {
    // This runs inside the constructor, before the dialog is on screen, so the warning belongs to
    // the parent window.
    catalog::warn(parentWidget(), u"Unable to edit"_s, catalog::failure_text(error));
    return false;
  }
  held_ = record;
  for (const Field &f : FIELDS().value(title_)) record_form::show_held(f, field(f.label), record);
  auto *status = qobject_cast<QComboBox *>(field(kStatus));
  // The match is exact, including case. Anything other than the two listed texts gives -1 and
  // shows ACTIVE.
  const int index = status->findText(display_text(record_form::member(record, "status")));
  status->setCurrentIndex(index < 0 ? 0 : index);
  const Json &version = record_form::member(record, "version");
  // A record without a version leaves this unset, and payload() then sends no version.
  if (!version.is_null()) record_version_ = version;
  // A failure to read the values is shown inside the form and does not fail the load, so the
  // attribute itself can still be edited.
  if (kind_ == catalog::ATTRIBUTES) load_attribute_values();
  return true;
}

// Shows the attribute's values for reading only; they take no part in payload().
void CatalogMasterDialog::load_attribute_values() {
  if (!values_table_) return;
  Json values = Json::array();
  try {
    // The filter limits the read to this attribute, and the helper gathers all pages, so the table
    // is not cut off at the first 100 values.
    values =
        catalog::_all_catalog_rows(*service_, u"catalog/attribute-values"_s, QString(),
                                   Json{{"attribute_ref", reference_.value_or(QString()).toStdString()}});
  } catch (const std::exception &error) {
    values_message_->setText(u"Unable to load attribute values: "_s + catalog::failure_text(error));
    values_message_->setVisible(true);
    return;
  }
  catalog::_populate_attribute_values_table(values_table_, values);
  // Puts back the usual text, which a failed read may have replaced, and shows it only when the
  // list is empty.
  values_message_->setText(u"No values are configured for this attribute."_s);
  values_message_->setVisible(values.empty());
}

// Builds the body from the inputs as they stand, without checking them; save() does that. Called
// once after a load for the snapshot and again on each save.
Json CatalogMasterDialog::payload() const {
  Json out = Json::object();
  const auto put = [&](const Field &f) {
    const Json value = record_form::input_value(f, field(f.label));
    // A null input becomes the field's fallback, so the member is present in the body even when
    // nothing was chosen.
    out[f.payload.toStdString()] = value.is_null() ? f.fallback : value;
  };
  const QList<Field> &fields = FIELDS().value(title_);
  for (const Field &f : fields)
    if (!f.sends_list) put(f);
  out["status"] = catalog::_value(field(kStatus));
  // Only an edit carries the version it was loaded with; a create has none.
  if (reference_ && record_version_) out["version"] = *record_version_;
  for (const Field &f : fields)
    if (f.sends_list) put(f);
  // Replaces members of the same name and adds the rest: a variant gains purchase_price 0 and
  // minimum_price 0, while its sales_price stays as entered.
  out.update(FIXED_MEMBERS().value(title_, Json::object()));
  return out;
}

// Checks the form, then sends it. True only when the save succeeded; a press during a running
// save, a failed check and a refused request all give false and leave the form as it is.
bool CatalogMasterDialog::save(bool close_after) {
  // Stops a second press that arrives while a save is still under way, so the same body is not
  // sent twice.
  if (_saving) return false;
  const Json body = payload();
  QStringList absent;
  const QList<Field> &fields = FIELDS().value(title_);
  // A screen with at least one field marked required is checked by its own table. Unit Conversions
  // is the only such screen; the others use the short list of names further down.
  if (std::any_of(fields.begin(), fields.end(), [](const Field &f) { return f.required; })) {
    // A form that names its required fields: each must hold something, a decimal above 0.
    for (const Field &f : fields) {
      if (!f.required) continue;
      const Json &value = record_form::member(body, f.payload.toStdString().c_str());
      bool gone = missing(value);
      if (!gone && f.kind == record_form::FieldKind::Decimal) {
        // A decimal that cannot be read, or is 0 or less, counts as absent: 0 is reported by its
        // label, 0.000001 passes.
        const std::optional<Decimal> factor = Decimal::try_from_json(value);
        gone = !factor || *factor <= Decimal(0);
      }
      if (gone) absent << f.label;
    }
  } else {
    // Only members the screen really sends are checked: Brands needs its name, Product Barcodes
    // its product and unit. The optional product scope of a unit conversion never gets here, as
    // that screen takes the branch above.
    for (const char *key : {"name", "product_ref", "unit_ref"})
      if (body.contains(key) && missing(body[key])) absent << field_heading(QString::fromLatin1(key));
  }
  if (!absent.isEmpty()) {
    catalog::warn(this, u"Validation"_s, u"Complete the following field(s): "_s + absent.join(u", "_s));
    return false;
  }
  // Comes after the check for absent fields, so two empty units are reported as missing and not as
  // equal. The table gives both units to the same screen, so finding one means the other is there
  // too.
  if (body.contains("from_unit_ref") && body["from_unit_ref"] == body["to_unit_ref"]) {
    catalog::warn(this, u"Validation"_s, u"From Unit and To Unit must be different."_s);
    return false;
  }
  // Set only after the checks have passed, so their early returns need not clear it.
  _saving = true;
  BusyButtons busy({save_, save_new_}, u"Saving…"_s);
  // A create sends the whole body. An edit sends what edit_update makes from the record as read,
  // the snapshot taken after loading and the current body.
  const bool ok = catalog::save_record(this, *service_, path_, reference_,
                                       reference_ ? edit_update(held_, at_load_, body) : body, in_doubt_);
  busy.release();
  _saving = false;
  // Save and New passes false, so the dialog stays open for the next record.
  if (ok && close_after) accept();
  return ok;
}

// A failed save returns before anything is cleared, so the user's input is kept. After a success
// the dialog is in add mode: with no reference the next save is a create, and payload() leaves the
// version out.
void CatalogMasterDialog::save_and_new() {
  if (!save(false)) return;
  reference_.reset();
  record_version_.reset();
  const QString heading = u"Add "_s + title_;
  setWindowTitle(heading);
  heading_->setText(heading);
  reset_fields();
}

void CatalogMasterDialog::reset_fields() {
  // A decimal starts where the table says, which need not be its lowest.
  for (const Field &f : FIELDS().value(title_)) record_form::reset_input(f, field(f.label));
  // The Status box is not in the field table, so the loop above does not reach it; index 0 is
  // ACTIVE.
  qobject_cast<QComboBox *>(field(kStatus))->setCurrentIndex(0);
}
