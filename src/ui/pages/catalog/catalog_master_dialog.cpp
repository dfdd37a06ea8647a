#include "ui/pages/catalog/catalog_master_dialog.h"

#include "core/decimal.h"
#include "core/text_repair.h"
#include "core/whole_numbers.h"
#include "services/catalog_service.h"
#include "services/loaded_record.h"
#include "ui/pages/catalog/attribute_details_dialog.h"
#include "ui/pages/catalog/catalog_form_helpers.h"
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

using namespace Qt::StringLiterals;

namespace {

const QSet<QString> kPickerKinds = {
    u"units"_s,     u"branches"_s,   u"products"_s,   u"variants"_s,       u"companies"_s,
    u"locations"_s, u"categories"_s, u"currencies"_s, u"location_types"_s, u"attribute_values"_s};

// Pickers the user must fill: no clear button.
const QSet<QString> kFixedPickers = {u"Unit"_s, u"Company"_s, u"Product"_s, u"From Unit"_s, u"To Unit"_s};

const QString kStatus = u"Status"_s;
const QString kConversions = u"Unit Conversions"_s;
const QString kVariants = u"Product Variants"_s;
const QString kAttributes = u"Attributes and Values"_s;

bool missing(const Json &value) {
  return value.is_null() || (value.is_string() && value.get<std::string>().empty()) ||
         (value.is_array() && value.empty());
}

}  // namespace

const QList<std::pair<QString, QString>> &CatalogMasterDialog::BARCODE_TYPES() {
  static const QList<std::pair<QString, QString>> types = {
      {u"EAN-13"_s, u"EAN13"_s}, {u"EAN-8"_s, u"EAN8"_s},        {u"UPC-A"_s, u"UPC_A"_s},
      {u"UPC-E"_s, u"UPC_E"_s},  {u"Code 128"_s, u"CODE128"_s},  {u"Code 39"_s, u"CODE39"_s},
      {u"QR Code"_s, u"QR"_s},   {u"Internal"_s, u"INTERNAL"_s}, {u"Other"_s, u"OTHER"_s}};
  return types;
}

const QHash<QString, QList<CatalogMasterDialog::Field>> &CatalogMasterDialog::FIELDS() {
  static const QHash<QString, QList<Field>> fields = {
      {u"Categories"_s,
       {{u"Category Name"_s, u"text"_s, u"name"_s, "name"},
        {u"Parent Category"_s, u"categories"_s, u"parent_ref"_s, "parent"},
        {u"Description"_s, u"notes"_s, u"description"_s, "description"},
        {u"Display Order"_s, u"number"_s, u"display_order"_s, "display_order"}}},
      {u"Brands"_s,
       {{u"Brand Name"_s, u"text"_s, u"name"_s, "name"},
        {u"Description"_s, u"notes"_s, u"description"_s, "description"}}},
      {u"Units"_s,
       {{u"Unit Name"_s, u"text"_s, u"name"_s, "name"},
        {u"Short Name / Symbol"_s, u"text"_s, u"symbol"_s, "symbol"},
        {u"Decimal Quantity Allowed"_s, u"check"_s, u"decimal_allowed"_s, "decimal_allowed"},
        {u"Decimal Precision"_s, u"number"_s, u"decimal_precision"_s, "decimal_precision"}}},
      {kConversions,
       {{u"Product (optional scope)"_s, u"products"_s, u"product_ref"_s, "product"},
        {u"From Unit"_s, u"units"_s, u"from_unit_ref"_s, "from_unit"},
        {u"To Unit"_s, u"units"_s, u"to_unit_ref"_s, "to_unit"},
        {u"Conversion Factor"_s, u"decimal"_s, u"conversion_factor"_s, "conversion_factor"},
        {u"Effective Date"_s, u"date"_s, u"effective_date"_s, "effective_date"}}},
      {kAttributes,
       {{u"Attribute Name"_s, u"text"_s, u"name"_s, "name"},
        {u"Input Type"_s, u"text"_s, u"input_type"_s, "input_type"}}},
      {kVariants,
       {{u"Parent Product"_s, u"products"_s, u"product_ref"_s, ""},
        {u"Attribute Value"_s, u"attribute_values"_s, u"attribute_value_refs"_s, ""},
        {u"SKU"_s, u"text"_s, u"sku"_s, ""},
        // A variant may sell at 0, and starts there.
        {u"Sales Price"_s, u"decimal"_s, u"sales_price"_s, "", 0.0, 0.0}}},
      {u"Product Barcodes"_s,
       {{u"Product"_s, u"products"_s, u"product_ref"_s, ""},
        {u"Variant"_s, u"variants"_s, u"variant_ref"_s, ""},
        {u"Barcode"_s, u"text"_s, u"barcode"_s, ""},
        {u"Barcode Type"_s, u"barcode_type"_s, u"barcode_type"_s, ""},
        {u"Unit"_s, u"units"_s, u"unit_ref"_s, ""},
        // One scan stands for one unit unless told otherwise; never 0.
        {u"Quantity Represented"_s, u"decimal"_s, u"quantity_represented"_s, "", 0.000001, 1.0}}},
      {u"Price Lists"_s,
       {{u"Price List Name"_s, u"text"_s, u"name"_s, "name"},
        {u"Currency"_s, u"currencies"_s, u"currency_code"_s, "currency_code"},
        {u"Company"_s, u"companies"_s, u"company_ref"_s, "company"},
        {u"Branch"_s, u"branches"_s, u"branch_ref"_s, "branch"},
        {u"Price Type"_s, u"text"_s, u"price_type"_s, "price_type"},
        {u"Priority"_s, u"number"_s, u"priority"_s, "priority"}}},
      {u"Inventory Locations"_s,
       {{u"Company"_s, u"companies"_s, u"company_ref"_s, "company"},
        {u"Branch"_s, u"branches"_s, u"branch_ref"_s, "branch"},
        {u"Parent Location"_s, u"locations"_s, u"parent_ref"_s, "parent"},
        {u"Location Name"_s, u"text"_s, u"name"_s, "name"},
        {u"Location Type"_s, u"location_types"_s, u"location_type"_s, "location_type"},
        {u"Allow Sales Issue"_s, u"check"_s, u"allow_sales_issue"_s, "allow_sales_issue"},
        {u"Allow Purchase Receipt"_s, u"check"_s, u"allow_purchase_receipt"_s, "allow_purchase_receipt"},
        {u"Allow Transfer"_s, u"check"_s, u"allow_transfer"_s, "allow_transfer"}}},
  };
  return fields;
}

CatalogMasterDialog::CatalogMasterDialog(const QString &title, LovService *lov, CatalogService *service,
                                         const QString &path, const std::optional<QString> &reference,
                                         QWidget *parent)
    : QDialog(parent), title_(title), lov_(lov), service_(service), path_(path), reference_(reference) {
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
    QWidget *widget = make_widget(f);
    fields_.append({f.label, widget});
    form->addRow(f.label, widget);
  }
  auto *status = new QComboBox(body);
  status->addItems({u"ACTIVE"_s, u"INACTIVE"_s});
  fields_.append({kStatus, status});
  form->addRow(kStatus, status);
  if (reference_ && title == kAttributes) {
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
  save_->setDefault(true);
  save_new_ = icon_button(u"Save and New"_s, u"save_new"_s, this, [this] { save_and_new(); });
  save_new_->setVisible(!reference_);
  auto *cancel = icon_button(u"Cancel"_s, u"clear"_s, this, [this] { reject(); });
  catalog::add_button_row(layout, {save_, save_new_, cancel});

  if (reference_) loaded_ = load_record();
  if (reference_ && loaded_) at_load_ = payload();
}

QWidget *CatalogMasterDialog::make_widget(const Field &f) {
  if (f.kind == u"text"_s) {
    auto *edit = new QLineEdit(this);
    edit->setMaxLength(200);
    return edit;
  }
  if (f.kind == u"notes"_s) {
    auto *notes = new QPlainTextEdit(this);
    notes->setMaximumHeight(96);  // a few lines; the form scrolls
    return notes;
  }
  if (f.kind == u"check"_s) return new QCheckBox(this);
  if (f.kind == u"number"_s) {
    auto *spin = new QSpinBox(this);
    spin->setRange(0, 999999);
    return spin;
  }
  if (f.kind == u"decimal"_s) {
    auto *spin = new QDoubleSpinBox(this);
    spin->setDecimals(6);
    spin->setRange(f.decimal_min, 999999999);
    spin->setValue(f.decimal_start);
    return spin;
  }
  if (f.kind == u"date"_s) return catalog::date_edit(QDate::currentDate(), this);
  if (f.kind == u"barcode_type"_s) {
    auto *choice = new QComboBox(this);
    for (const auto &[label, code] : BARCODE_TYPES()) choice->addItem(label, code);
    return choice;
  }
  if (kPickerKinds.contains(f.kind))
    return new PopupLov(f.label, f.kind, lov_, Json::object(), !kFixedPickers.contains(f.label), this);
  return new QLineEdit(this);
}

QWidget *CatalogMasterDialog::field(const QString &label) const {
  for (const auto &[name, widget] : fields_)
    if (name == label) return widget;
  return nullptr;
}

bool CatalogMasterDialog::load_record() {
  Json record;
  try {
    record = service_->record_for_edit(path_, reference_.value_or(QString()));
  } catch (const std::exception &error) {
    catalog::warn(parentWidget(), u"Unable to edit"_s, catalog::failure_text(error));
    return false;
  }
  held_ = record;
  for (const Field &f : FIELDS().value(title_)) {
    QWidget *widget = field(f.label);
    const Json &value = record_form::member(record, f.load.c_str());
    if (auto *picker = qobject_cast<LovLineEdit *>(widget)) {
      if (f.label == u"Currency"_s || f.label == u"Location Type"_s) {
        const QString code = value.is_null() ? QString() : display_text(value);
        if (!code.isEmpty()) catalog::select_item(picker, code, code);
      } else {
        catalog::select_from_record(picker, record, f.load);
      }
      continue;
    }
    if (auto *decimal = qobject_cast<QDoubleSpinBox *>(widget)) {
      const std::optional<Decimal> number = Decimal::try_from_json(value);
      decimal->setValue(number ? number->to_string().toDouble() : 0.0);  // raised to the box's minimum
      continue;
    }
    if (auto *date = qobject_cast<QDateEdit *>(widget)) {
      const QDate read = QDate::fromString(display_text(value), u"yyyy-MM-dd"_s);
      if (read.isValid()) date->setDate(read);
      continue;
    }
    if (value.is_null()) continue;
    if (auto *line = qobject_cast<QLineEdit *>(widget))
      line->setText(display_text(value));
    else if (auto *notes = qobject_cast<QPlainTextEdit *>(widget))
      notes->setPlainText(display_text(value));
    else if (auto *check = qobject_cast<QCheckBox *>(widget))
      check->setChecked(value.is_boolean()
                            ? value.get<bool>()
                            : display_text(value).compare(u"true"_s, Qt::CaseInsensitive) == 0);
    else if (auto *spin = qobject_cast<QSpinBox *>(widget))
      spin->setValue(value.is_number() ? json_whole<int>(value).value_or(0) : display_text(value).toInt());
  }
  auto *status = qobject_cast<QComboBox *>(field(kStatus));
  const int index = status->findText(display_text(record_form::member(record, "status")));
  status->setCurrentIndex(index < 0 ? 0 : index);
  const Json &version = record_form::member(record, "version");
  if (!version.is_null()) record_version_ = version;
  if (title_ == kAttributes) load_attribute_values();
  return true;
}

void CatalogMasterDialog::load_attribute_values() {
  if (!values_table_) return;
  Json values = Json::array();
  try {
    values =
        catalog::_all_catalog_rows(*service_, u"catalog/attribute-values"_s, QString(),
                                   Json{{"attribute_ref", reference_.value_or(QString()).toStdString()}});
  } catch (const std::exception &error) {
    values_message_->setText(u"Unable to load attribute values: "_s + catalog::failure_text(error));
    values_message_->setVisible(true);
    return;
  }
  catalog::_populate_attribute_values_table(values_table_, values);
  values_message_->setText(u"No values are configured for this attribute."_s);
  values_message_->setVisible(values.empty());
}

Json CatalogMasterDialog::payload() const {
  Json out = Json::object();
  for (const Field &f : FIELDS().value(title_)) {
    QWidget *widget = field(f.label);
    const std::string key = f.payload_key.toStdString();
    if (f.label == u"Currency"_s) {
      const auto *picker = qobject_cast<const LovLineEdit *>(widget);
      const QString code = picker->selected_code().value_or(QString()).trimmed();
      out[key] = (code.isEmpty() ? picker->display()->text().trimmed() : code).toStdString();
    } else if (f.label == u"Location Type"_s) {
      const auto *picker = qobject_cast<const LovLineEdit *>(widget);
      out[key] = picker->selected_code() && !picker->selected_code()->isEmpty()
                     ? Json(picker->selected_code()->toStdString())
                     : Json();
    } else if (f.payload_key == u"attribute_value_refs"_s) {
      continue;  // last, below
    } else if (const auto *decimal = qobject_cast<const QDoubleSpinBox *>(widget)) {
      // Plain decimal text of what the box shows, so 0.000001 never travels as 1e-06.
      out[key] = shown_decimal(decimal).reduced().to_json();
    } else {
      out[key] = catalog::_value(widget);
    }
  }
  out["status"] = catalog::_value(field(kStatus));
  if (reference_ && record_version_) out["version"] = *record_version_;
  if (title_ == kVariants) {
    const Json chosen = catalog::_value(field(u"Attribute Value"_s));
    out["attribute_value_refs"] = chosen.is_null() ? Json::array() : Json::array({chosen});
    out["purchase_price"] = 0;
    out["minimum_price"] = 0;
  }
  return out;
}

bool CatalogMasterDialog::save(bool close_after) {
  if (_saving) return false;
  const Json body = payload();
  QStringList absent;
  if (title_ == kConversions) {
    // Every field but the optional product scope, and a factor above 0.
    for (const Field &f : FIELDS().value(title_)) {
      if (f.kind == u"products"_s) continue;
      const Json &value = record_form::member(body, f.payload_key.toStdString().c_str());
      bool gone = missing(value);
      if (!gone && f.payload_key == u"conversion_factor"_s) {
        const std::optional<Decimal> factor = Decimal::try_from_json(value);
        gone = !factor || *factor <= Decimal(0);
      }
      if (gone) absent << f.label;
    }
  } else {
    for (const char *key : {"name", "product_ref", "unit_ref"})
      if (body.contains(key) && missing(body[key])) absent << field_heading(QString::fromLatin1(key));
  }
  if (!absent.isEmpty()) {
    catalog::warn(this, u"Validation"_s, u"Complete the following field(s): "_s + absent.join(u", "_s));
    return false;
  }
  if (title_ == kConversions && body["from_unit_ref"] == body["to_unit_ref"]) {
    catalog::warn(this, u"Validation"_s, u"From Unit and To Unit must be different."_s);
    return false;
  }
  _saving = true;
  BusyButtons busy({save_, save_new_}, u"Saving…"_s);
  const bool ok = catalog::save_record(this, *service_, path_, reference_,
                                       reference_ ? edit_update(held_, at_load_, body) : body, in_doubt_);
  busy.release();
  _saving = false;
  if (ok && close_after) accept();
  return ok;
}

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
  for (const Field &f : FIELDS().value(title_)) {
    QWidget *widget = field(f.label);
    // A decimal starts where the table says, which need not be its lowest.
    if (auto *decimal = qobject_cast<QDoubleSpinBox *>(widget))
      decimal->setValue(f.decimal_start);
    else
      catalog::reset_value(widget);
  }
  qobject_cast<QComboBox *>(field(kStatus))->setCurrentIndex(0);
}
