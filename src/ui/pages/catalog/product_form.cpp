#include "ui/pages/catalog/product_form.h"

#include "api/api_client.h"
#include "api/api_request_error.h"
#include "core/datetime_display.h"
#include "core/guarded.h"
#include "core/text_repair.h"
#include "services/catalog_service.h"
#include "services/loaded_record.h"
#include "services/saved_record_search.h"
#include "ui/dialogs/quick_add_dialogs.h"
#include "ui/pages/catalog/catalog_form_helpers.h"
#include "ui/pages/common/form_helpers.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/filled_button.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/record_export.h"
#include "ui/widgets/table_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using catalog::member_text_of;
using catalog::product_label;

namespace {

enum class ProductFieldKind { Text, Multi, Choice, Check, Decimal, Integer, Picker };

struct ProductFieldSpec {
  const char16_t *tab;
  const char16_t *label;
  ProductFieldKind kind;
  const char *key;  // payload key; the record key for scalars
  bool null_when_empty = false;
  // Choice: the codes; Picker: {title, list, "required"?}
  std::initializer_list<const char16_t *> options = {};
  int minimum = 0, maximum = 0, start = 0;  // integers; check default (start 1 = on)
  const char *relation = nullptr;           // pickers: "{relation}_reference" / "{relation}_display"
};

// Laid out by hand: one field a row.
// clang-format off
const char16_t *const kProductTabs[] = {u"Basic Information", u"Units", u"Pricing", u"Inventory Controls", u"Tracking", u"Barcodes"};
const std::initializer_list<const char16_t *> kProductTypes = {u"STOCK_ITEM", u"NON_STOCK_ITEM", u"SERVICE", u"COMBO"};
const std::initializer_list<const char16_t *> kProductStatuses = {u"ACTIVE", u"INACTIVE"};
const std::initializer_list<const char16_t *> kCosting = {u"WEIGHTED_AVERAGE", u"FIFO", u"STANDARD"};
const std::initializer_list<const char16_t *> kSerialStrategies = {
    u"MANUAL", u"AUTO_SEQUENCE", u"PREFIX_SEQUENCE", u"RANGE", u"IMPORT", u"SCANNER", u"EXTERNAL_MANUFACTURER_SERIAL"};
const std::initializer_list<const char16_t *> kBarcodeTypes = {u"EAN13", u"EAN8",   u"UPC_A", u"UPC_E",   u"CODE128",
                                                               u"CODE39", u"QR", u"INTERNAL", u"OTHER"};

// In the order the server takes the payload in; each tab shows its fields in this order.
const ProductFieldSpec kAdvancedFields[] = {
    {u"Basic Information", u"Product Name", ProductFieldKind::Text, "name"},
    {u"Basic Information", u"Short Name", ProductFieldKind::Text, "short_name", true},
    {u"Basic Information", u"Category", ProductFieldKind::Picker, "category_ref", false, {u"Category", u"categories"}, 0, 0, 0, "category"},
    {u"Basic Information", u"Brand", ProductFieldKind::Picker, "brand_ref", false, {u"Brand", u"brands"}, 0, 0, 0, "brand"},
    {u"Basic Information", u"Product Type", ProductFieldKind::Choice, "product_type", false, kProductTypes},
    {u"Units", u"Base Unit", ProductFieldKind::Picker, "base_unit_ref", false, {u"Base unit", u"units", u"required"}, 0, 0, 0, "base_unit"},
    {u"Units", u"Purchase Unit", ProductFieldKind::Picker, "purchase_unit_ref", false, {u"Purchase unit", u"units"}, 0, 0, 0, "purchase_unit"},
    {u"Units", u"Sales Unit", ProductFieldKind::Picker, "sales_unit_ref", false, {u"Sales unit", u"units"}, 0, 0, 0, "sales_unit"},
    {u"Basic Information", u"SKU", ProductFieldKind::Text, "sku", true},
    {u"Barcodes", u"Primary Barcode", ProductFieldKind::Text, "primary_barcode", true},
    {u"Barcodes", u"Barcode Type", ProductFieldKind::Choice, "primary_barcode_type", false, kBarcodeTypes},
    {u"Basic Information", u"Description", ProductFieldKind::Multi, "description", true},
    {u"Inventory Controls", u"Track Stock", ProductFieldKind::Check, "track_stock", false, {}, 0, 0, 1},
    {u"Inventory Controls", u"Allow Negative Stock", ProductFieldKind::Check, "allow_negative_stock"},
    {u"Tracking", u"Track Batch", ProductFieldKind::Check, "track_batch"},
    {u"Tracking", u"Track Expiry", ProductFieldKind::Check, "track_expiry"},
    {u"Tracking", u"Track Serial Number", ProductFieldKind::Check, "track_serial"},
    {u"Tracking", u"Serial Entry Strategy", ProductFieldKind::Choice, "serial_entry_strategy", false, kSerialStrategies},
    {u"Tracking", u"Internal Serial Prefix", ProductFieldKind::Text, "internal_serial_prefix", true},
    {u"Tracking", u"Internal Serial Suffix", ProductFieldKind::Text, "internal_serial_suffix", true},
    {u"Tracking", u"Starting Sequence", ProductFieldKind::Integer, "serial_starting_sequence", false, {}, 0, 999999999, 1},
    {u"Tracking", u"Padding Length", ProductFieldKind::Integer, "serial_padding_length", false, {}, 1, 20, 6},
    {u"Tracking", u"Allow Manual Changes", ProductFieldKind::Check, "serial_allow_manual_override", false, {}, 0, 0, 1},
    {u"Tracking", u"Manufacturer Serial Required", ProductFieldKind::Check, "manufacturer_serial_required"},
    {u"Tracking", u"Auto Generate on Opening Stock", ProductFieldKind::Check, "auto_generate_serial_opening"},
    {u"Tracking", u"Auto Generate on GRN", ProductFieldKind::Check, "auto_generate_serial_grn"},
    {u"Tracking", u"Scanner First", ProductFieldKind::Check, "serial_scanner_preferred"},
    {u"Tracking", u"Import First", ProductFieldKind::Check, "serial_import_preferred"},
    {u"Inventory Controls", u"Minimum Stock", ProductFieldKind::Decimal, "minimum_stock_level"},
    {u"Inventory Controls", u"Maximum Stock", ProductFieldKind::Decimal, "maximum_stock_level"},
    {u"Inventory Controls", u"Reorder Level", ProductFieldKind::Decimal, "reorder_level"},
    {u"Inventory Controls", u"Reorder Quantity", ProductFieldKind::Decimal, "reorder_quantity"},
    {u"Pricing", u"Default Purchase Price", ProductFieldKind::Decimal, "default_purchase_price"},
    {u"Pricing", u"Default Sales Price", ProductFieldKind::Decimal, "default_sales_price"},
    {u"Pricing", u"Minimum Sales Price", ProductFieldKind::Decimal, "minimum_sales_price"},
    {u"Pricing", u"Maximum Discount %", ProductFieldKind::Decimal, "maximum_discount_percentage"},
    {u"Inventory Controls", u"Costing Method", ProductFieldKind::Choice, "costing_method", false, kCosting},
    {u"Basic Information", u"Status", ProductFieldKind::Choice, "status", false, kProductStatuses},
};
// clang-format on

// The audit card's rows: label, audit key, and whether the value is a time stamp.
const std::tuple<const char16_t *, const char *, bool> kAuditRows[] = {
    {u"Created By", "created_by", false},
    {u"Created Date/Time", "created_at", true},
    {u"Last Updated By", "updated_by", false},
    {u"Last Updated Date/Time", "updated_at", true},
    {u"Product Status", "status", false},
    {u"Product Code", "product_code", false},
    {u"Scope", "scope", false}};

QDoubleSpinBox *decimal_box(QWidget *parent) {
  auto *box = new QDoubleSpinBox(parent);
  box->setLocale(QLocale::c());  // read back through its text: no grouping, a point
  box->setDecimals(4);
  box->setRange(0, 999999999.99);
  return box;
}

// The payload value of a form widget (PopupLov key, trimmed text, combo data, check, number).
Json product_value(QWidget *widget) {
  if (auto *picker = qobject_cast<PopupLov *>(widget))
    return picker->selected_key() && !picker->selected_key()->isEmpty()
               ? Json(picker->selected_key()->toStdString())
               : Json();
  if (auto *box = qobject_cast<QDoubleSpinBox *>(widget)) {
    // The number as the field shows it, never through a sum of doubles.
    return Json::parse(box->cleanText().trimmed().isEmpty() ? std::string("0")
                                                            : box->cleanText().trimmed().toStdString());
  }
  return catalog::_value(widget);
}

// The picker item of a relation: key the reference, code the display up to the first "—".
std::optional<Json> selection_item(const QString &ref, const QString &display_in) {
  if (ref.trimmed().isEmpty()) return std::nullopt;
  const QString display = display_text(display_in);
  const QString code = display.section(u'—', 0, 0).trimmed();
  return Json{{"key", ref.toStdString()},
              {"code", code.toStdString()},
              {"display_value", (display.trimmed().isEmpty() ? ref : display).toStdString()}};
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ProductForm::ProductForm(LovService *lov_in, CatalogService *service_in, std::optional<QString> reference_in,
                         std::optional<Json> record, QWidget *parent, bool simple)
    : QDialog(parent),
      lov(lov_in),
      service(service_in),
      reference(std::move(reference_in)),
      simple_mode(simple),
      _worker_set(this) {
  if (reference && reference->isEmpty()) reference.reset();
  setWindowTitle(u"Product"_s);
  resize(860, 720);
  auto *root = new QVBoxLayout(this);
  auto *title_row = new QHBoxLayout;
  QLabel *heading = product_label(u"Product"_s, this, u"pageTitle"_s);
  // Through the label's own sheet: the application's one font-size rule outranks setFont.
  heading->setStyleSheet(u"font-size: 15pt; font-weight: 700;"_s);
  title_row->addWidget(heading);
  heading_path = catalog::add_styled_label(
      title_row, u"Catalog / Products / "_s + (reference ? u"Edit"_s : u"New"_s), u"color: #667085;"_s, this);
  title_row->addStretch(1);
  root->addLayout(title_row);

  status_line = product_label(u"Loading product details…"_s, this, u"mutedText"_s);
  status_line->setWordWrap(true);
  status_line->setVisible(reference.has_value() && !record.has_value());
  root->addWidget(status_line);

  tabs = new QTabWidget(this);
  root->addWidget(tabs, 1);

  save_button = icon_button(u"Save"_s, u"save"_s, this, [this] { save(); });
  make_filled_button(save_button, u"primaryButton"_s);
  save_new_button = icon_button(u"Save and New"_s, u"save_new"_s, this, [this] { save_and_new(); });
  QPushButton *cancel = icon_button(u"Cancel"_s, u"clear"_s, this, [this] { reject(); });
  save_new_button->setVisible(!reference);

  if (simple_mode) {
    catalog::add_button_row(root, {save_button, save_new_button, cancel});
    build_simple_form();
    if (record) fill_simple(*record);
    return;
  }
  QPushButton *close = icon_button(u"Close"_s, u"remove"_s, this, [this] { reject(); });
  catalog::add_button_row(root, {save_button, save_new_button, cancel, close});
  build_advanced_form();
  save_button->setEnabled(!(reference && !record));
  _show_saved_extension_states();
  if (record) {
    _detail_record = *record;
    load_record(*record);
    _loaded_sections.insert(u"base"_s);
  }
  connect(tabs, &QTabWidget::currentChanged, this,
          guarded([this](int index) { _on_product_tab_changed(index); }));
  if (reference && !record) QTimer::singleShot(0, this, guarded([this] { _load_base(); }));
}

void ProductForm::build_simple_form() {
  auto *page = new QWidget(tabs);
  auto *form = new QFormLayout(page);
  const std::pair<QString, QWidget *> rows[] = {{u"Product Name"_s, new QLineEdit(page)},
                                                {u"Barcode / SKU"_s, new QLineEdit(page)},
                                                {u"Purchase Price"_s, decimal_box(page)},
                                                {u"Sale Price"_s, decimal_box(page)},
                                                {u"Opening Stock"_s, decimal_box(page)}};
  auto *category = new PopupLov(u"Category"_s, u"categories"_s, lov, Json::object(), true, page);
  add_category_button =
      icon_button(u"+ Add Category"_s, u"add"_s, page, [this] { open_category_quick_add(); });
  auto *category_row = new QHBoxLayout;
  category_row->addWidget(category, 1);
  category_row->addWidget(add_category_button);
  for (const auto &[label, widget] : rows) {
    form->addRow(product_label(label, page), widget);
    fields.insert(label, widget);
  }
  form->addRow(product_label(u"Category"_s, page), category_row);
  fields.insert(u"Category"_s, category);
  tabs->addTab(page, u"Product Details"_s);
}

void ProductForm::fill_simple(const Json &record) {
  qobject_cast<QLineEdit *>(fields[u"Product Name"_s])->setText(member_text_of(record, "name"));
  QString barcode = member_text_of(record, "primary_barcode");
  if (barcode.isEmpty()) barcode = member_text_of(record, "sku");
  qobject_cast<QLineEdit *>(fields[u"Barcode / SKU"_s])->setText(barcode);
  qobject_cast<QDoubleSpinBox *>(fields[u"Purchase Price"_s])
      ->setValue(member_text_of(record, "default_purchase_price").toDouble());
  qobject_cast<QDoubleSpinBox *>(fields[u"Sale Price"_s])
      ->setValue(member_text_of(record, "default_sales_price").toDouble());
  auto *opening = fields[u"Opening Stock"_s];
  opening->setEnabled(false);
  opening->setToolTip(u"Use a stock document to adjust an existing product's quantity."_s);
  if (auto item = selection_item(member_text_of(record, "category_reference"),
                                 member_text_of(record, "category_display")))
    qobject_cast<PopupLov *>(fields[u"Category"_s])->set_selection(*item);
}

void ProductForm::build_advanced_form() {
  QMap<QString, QFormLayout *> forms;
  QMap<QString, QWidget *> pages;
  for (const char16_t *tab_name : kProductTabs) {
    const QString tab = QString::fromUtf16(tab_name);
    auto *page = new QWidget(tabs);
    // Rows sit at the top of the tab; the spare height stays below them.
    auto *column = new QVBoxLayout(page);
    auto *rows = new QFormLayout;
    column->addLayout(rows);
    column->addStretch(1);
    forms.insert(tab, rows);
    pages.insert(tab, page);
    tabs->addTab(page, literal_ampersands(tab));
  }
  for (const ProductFieldSpec &spec : kAdvancedFields) {
    QFormLayout *form = forms[QString::fromUtf16(spec.tab)];
    QWidget *page = pages[QString::fromUtf16(spec.tab)];
    const QString label = QString::fromUtf16(spec.label);
    QWidget *widget = nullptr;
    switch (spec.kind) {
      case ProductFieldKind::Text:
        widget = new QLineEdit(page);
        break;
      case ProductFieldKind::Multi: {
        auto *edit = new QPlainTextEdit(page);
        edit->setTabChangesFocus(true);
        edit->setMaximumHeight(110);
        widget = edit;
        break;
      }
      case ProductFieldKind::Choice: {
        auto *combo = new QComboBox(page);
        for (const char16_t *code : spec.options)
          combo->addItem(QString::fromUtf16(code), QString::fromUtf16(code));
        widget = combo;
        break;
      }
      case ProductFieldKind::Check: {
        auto *check = new QCheckBox(page);
        check->setChecked(spec.start == 1);
        widget = check;
        break;
      }
      case ProductFieldKind::Decimal:
        widget = decimal_box(page);
        break;
      case ProductFieldKind::Integer: {
        auto *spin = new QSpinBox(page);
        spin->setRange(spec.minimum, spec.maximum);
        spin->setValue(spec.start);
        widget = spin;
        break;
      }
      case ProductFieldKind::Picker: {
        const auto *opt = spec.options.begin();
        const bool required = spec.options.size() > 2;
        widget = new PopupLov(QString::fromUtf16(opt[0]), QString::fromUtf16(opt[1]), lov, Json::object(),
                              !required, page);
        // One line high like the text fields beside it.
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        break;
      }
    }
    form->addRow(product_label(label, page), widget);
    fields.insert(label, widget);
  }
  using Build = void (ProductForm::*)(QVBoxLayout *);
  const std::tuple<QWidget **, QLabel **, QWidget **, Build, QString> extensions[] = {
      {&variants_tab, &variants_note, &variants_content, &ProductForm::build_variants_tab, u"Variants"_s},
      {&image_tab, &image_note, &image_content, &ProductForm::build_image_tab, u"Image"_s},
      {&audit_tab, &audit_note, &audit_content, &ProductForm::build_audit_tab, u"Audit Information"_s}};
  for (const auto &[tab, note, content, build, title] : extensions) {
    *tab = new QWidget(tabs);
    (this->*build)(catalog::extension_tab(*tab, *note, *content));
    tabs->addTab(*tab, title);
  }
}

// ---- values and payload ----

Json ProductForm::payload() const {
  Json out = Json::object();
  if (simple_mode) {
    const Json barcode = product_value(fields[u"Barcode / SKU"_s]);
    out["name"] = product_value(fields[u"Product Name"_s]);
    out["barcode_sku"] = barcode == Json("") ? Json() : barcode;
    out["purchase_price"] = product_value(fields[u"Purchase Price"_s]);
    out["sale_price"] = product_value(fields[u"Sale Price"_s]);
    // Stock of an existing product changes through stock documents only: an edit never resets it.
    if (!reference) out["opening_stock"] = product_value(fields[u"Opening Stock"_s]);
    out["category_ref"] = product_value(fields[u"Category"_s]);
    return out;
  }
  for (const ProductFieldSpec &spec : kAdvancedFields) {
    Json value = product_value(fields[QString::fromUtf16(spec.label)]);
    if (spec.null_when_empty && value == Json("")) value = Json();
    if (std::string_view(spec.key) == "maximum_stock_level" && value.is_number() &&
        value.get<double>() == 0.0)
      value = Json();
    out[spec.key] = std::move(value);
  }
  if (reference) out["version"] = record_version.value_or(Json());
  return out;
}

// ---- loading ----

void ProductForm::load_record(const Json &record) {
  record_version.reset();
  take_version(record);
  for (const ProductFieldSpec &spec : kAdvancedFields) {
    QWidget *widget = fields.value(QString::fromUtf16(spec.label));
    if (!widget) continue;
    if (spec.kind == ProductFieldKind::Picker) {
      const std::string relation = spec.relation;
      if (auto item = selection_item(member_text_of(record, (relation + "_reference").c_str()),
                                     member_text_of(record, (relation + "_display").c_str())))
        qobject_cast<PopupLov *>(widget)->set_selection(*item);
      continue;
    }
    if (!record.is_object() || !record.contains(spec.key) || record[spec.key].is_null()) continue;
    const Json &value = record[spec.key];
    switch (spec.kind) {
      case ProductFieldKind::Text:
        qobject_cast<QLineEdit *>(widget)->setText(value_text(value));
        break;
      case ProductFieldKind::Multi:
        qobject_cast<QPlainTextEdit *>(widget)->setPlainText(value_text(value));
        break;
      case ProductFieldKind::Choice: {
        auto *combo = qobject_cast<QComboBox *>(widget);
        const int index = combo->findText(value_text(value));
        if (index >= 0) combo->setCurrentIndex(index);
        break;
      }
      case ProductFieldKind::Check:
        qobject_cast<QCheckBox *>(widget)->setChecked(
            value.is_boolean()
                ? value.get<bool>()
                : (value.is_number() ? value.get<double>() != 0 : !value_text(value).isEmpty()));
        break;
      case ProductFieldKind::Decimal:
        qobject_cast<QDoubleSpinBox *>(widget)->setValue(value_text(value).toDouble());
        break;
      case ProductFieldKind::Integer:
        qobject_cast<QSpinBox *>(widget)->setValue(value_text(value).toInt());
        break;
      case ProductFieldKind::Picker:
        break;
    }
  }
}

void ProductForm::_run_worker(const QString &name, std::function<QVariant()> work,
                              std::function<void(const QVariant &)> on_success,
                              std::function<void(const QString &)> on_failure) {
  if (_workers.contains(name)) return;  // the running one's answer serves this request too
  _workers.insert(name, run_worker(
                            this, _worker_set, std::move(work),
                            [this, name, on_success](const QVariant &result) {
                              _workers.remove(name);
                              if (on_success) on_success(result);
                            },
                            [this, name, on_failure](const QString &message) {
                              _workers.remove(name);
                              if (on_failure) on_failure(message);
                            }));
}

void ProductForm::_load_base() {
  if (!reference || !service || _loaded_sections.contains(u"base"_s)) return;
  // The work makes its own service over the window's client: the page that owns `service` can be
  // gone (a sign-out) before a queued worker starts; the client lasts until the pool is done.
  ApiClient *client = &service->client;
  const QString ref = *reference;
  _run_worker(
      u"base"_s,
      [client, ref] {
        return QVariant::fromValue(CatalogService(*client).record_for_edit(u"catalog/products"_s, ref));
      },
      [this](const QVariant &result) {
        _detail_record = result.value<Json>();
        load_record(_detail_record);
        _at_load = payload();
        _loaded_sections.insert(u"base"_s);
        status_line->hide();
        save_button->setEnabled(true);
        _show_saved_extension_states();
        _on_product_tab_changed(tabs->currentIndex());
      },
      [this](const QString &message) {
        status_line->setText(u"Product details could not be loaded. Close and try again."_s);
        status_line->show();
        warn(u"Unable to edit"_s, message);
      });
}

void ProductForm::_show_saved_extension_states() {
  const bool saved = reference.has_value() && service;
  for (auto [note, content, unsaved_text] :
       {std::tuple{variants_note, variants_content, u"Save the product first to create variants."_s},
        {image_note, image_content, u"Save the product first, then upload an image."_s},
        {audit_note, audit_content, u"Audit information will be available after the product is saved."_s}}) {
    if (!note || !content) continue;
    note->setVisible(!saved);
    content->setVisible(saved);
    if (!saved) note->setText(unsaved_text);
  }
}

void ProductForm::_on_product_tab_changed(int index) {
  if (!reference || !service) {
    _show_saved_extension_states();
    return;
  }
  if (!_loaded_sections.contains(u"base"_s)) return;
  QWidget *current = tabs->widget(index);
  if (current == variants_tab) {
    _load_variant_section();
  } else if (current == image_tab) {
    _load_image_section();
  } else if (current == audit_tab && !_loaded_sections.contains(u"audit"_s)) {
    fill_audit();
    _loaded_sections.insert(u"audit"_s);
  }
}

// ---- saving ----

bool ProductForm::save(bool close_after) {
  const Json body = payload();
  // An edit sends only what it loaded or the user touched: a unit it never loaded is not asked for.
  const Json checked = reference ? edit_update(_detail_record, _at_load, body) : body;
  if (body.value("name", Json("")) == Json("") ||
      (!simple_mode && checked.contains("base_unit_ref") && checked["base_unit_ref"].is_null())) {
    warn(u"Validation"_s, u"Product Name and Base Unit are required."_s);
    return false;
  }
  if (!service) return false;
  const QString path = simple_mode ? u"simple/products"_s : u"catalog/products"_s;
  // A new product whose earlier save may have been stored is looked for first, by what was sent in
  // the product list's own terms (the simple form's names differ).
  std::optional<Json> found;
  if (!reference) {
    Json sent = body;
    if (simple_mode) {
      sent = Json{{"name", body["name"]},
                  {"sku", body["barcode_sku"]},
                  {"default_purchase_price", body["purchase_price"]},
                  {"default_sales_price", body["sale_price"]},
                  {"category_ref", body["category_ref"]}};
    }
    const auto look = [&] {
      return found = find_saved_record(*service, u"catalog/products"_s, saved_record_search_text(sent), sent);
    };
    switch (in_doubt.check(this, look)) {
      case SaveInDoubt::Check::Send:
        break;
      case SaveInDoubt::Check::Found:
        if (!simple_mode) {
          if (!member_text_of(*found, "reference").isEmpty()) reference = member_text_of(*found, "reference");
          take_version(*found);
        }
        if (close_after) accept();
        return true;
      case SaveInDoubt::Check::Failed:
        return false;
    }
  }
  BusyButtons busy({save_button}, u"Saving…"_s);
  try {
    const PressBound press;  // the update and its read-back, or the create, hold the window one bound in all
    const bool created = !reference;
    Json answer;
    if (reference)
      answer = in_doubt.update([&] { return service->update(path, *reference, checked); },
                               [&] { return service->record_for_edit(u"catalog/products"_s, *reference); },
                               checked);
    else
      in_doubt.run([&] { answer = SaveInDoubt::created(service->create(path, body)); });
    if (!simple_mode && created) {
      if (!member_text_of(answer, "reference").isEmpty()) reference = member_text_of(answer, "reference");
      take_version(answer);
    } else if (!simple_mode && answer.is_object() && answer.contains("version")) {
      record_version = answer["version"];  // an update's answer is taken as it comes, even a null
    }
  } catch (const ApiRequestError &error) {
    busy.release();
    warn(failure_title(error, u"Save failed"_s), error.message());
    return false;
  }
  busy.release();
  if (close_after) accept();
  return true;
}

bool ProductForm::save_and_new() {
  if (!save(false)) return false;
  reference.reset();
  record_version.reset();
  _at_load = Json();
  setWindowTitle(u"Add Product"_s);
  reset_fields();
  if (!simple_mode) {
    _detail_record = Json::object();
    _loaded_sections.clear();
    _show_saved_extension_states();
  }
  save_new_button->show();
  if (QWidget *name = fields.value(u"Product Name"_s)) name->setFocus(Qt::OtherFocusReason);
  return true;
}

void ProductForm::reset_fields() {
  for (QWidget *widget : std::as_const(fields)) {
    // A picker with nothing chosen is left as it is.
    const auto *picker = qobject_cast<PopupLov *>(widget);
    if (!picker || picker->selected_key()) catalog::reset_value(widget);
    widget->setEnabled(true);
  }
  if (!simple_mode) {
    qobject_cast<QCheckBox *>(fields[u"Track Stock"_s])->setChecked(true);
    qobject_cast<QCheckBox *>(fields[u"Allow Manual Changes"_s])->setChecked(true);
    qobject_cast<QSpinBox *>(fields[u"Starting Sequence"_s])->setValue(1);
    qobject_cast<QSpinBox *>(fields[u"Padding Length"_s])->setValue(6);
  }
}

void ProductForm::open_category_quick_add() {
  if (!simple_mode || !service) return;
  if (_category_dialog && _category_dialog->isVisible()) {
    _category_dialog->raise();
    _category_dialog->activateWindow();
    return;
  }
  auto *dialog = new SimpleCategoryQuickAddDialog(service, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  _category_dialog = dialog;
  connect(dialog, &QuickAddDialog::created, this, guarded([this](const Json &item) {
            qobject_cast<PopupLov *>(fields[u"Category"_s])->set_selection(item);
          }));
  connect(dialog, &QDialog::finished, this, guarded([this, dialog] {
            if (_category_dialog == dialog) _category_dialog = nullptr;
          }));
  dialog->show();
}

// ---- audit ----

void ProductForm::build_audit_tab(QVBoxLayout *content) {
  auto [info, info_layout] = catalog::section_card(
      u"Product Audit Information"_s, u"Read-only server-managed product metadata."_s, audit_content);
  auto *grid = new QFormLayout;
  for (const auto &[label_text, key, is_stamp] : kAuditRows) {
    const QString label = QString::fromUtf16(label_text);
    QLabel *value = product_label(u"—"_s, info);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addRow(product_label(label, info), value);
    audit_values.insert(label, value);
  }
  info_layout->addLayout(grid);
  content->addWidget(info);

  auto [activity, activity_layout] =
      catalog::section_card(u"Recent Activity"_s, u"Latest product-specific audit events."_s, audit_content);
  audit_table = new QTableWidget(0, 4, activity);
  audit_table->setHorizontalHeaderLabels({u"Action"_s, u"User"_s, u"Date/Time"_s, u"Result"_s});
  configure_data_table(audit_table);
  for (int c = 0; c < 4; ++c)
    audit_table->horizontalHeader()->setSectionResizeMode(
        c, c < 2 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
  audit_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  activity_layout->addWidget(audit_table);
  content->addWidget(activity, 1);
}

void ProductForm::fill_audit() {
  const Json audit =
      _detail_record.is_object() && _detail_record.contains("audit") && _detail_record["audit"].is_object()
          ? _detail_record["audit"]
          : Json::object();
  const auto shown = [](const Json &value) {
    if (value.is_null() || value == Json(false) || value == Json(0) || value == Json("")) return u"—"_s;
    const QString text = value_text(value);
    return text.trimmed().isEmpty() ? u"—"_s : text;
  };
  const auto stamp = [](const Json &value, bool compact) {
    return value.is_null() || value == Json("") ? u"—"_s : format_display_datetime(value, compact);
  };
  for (const auto &[label, key, is_stamp] : kAuditRows) {
    const Json value = audit.value(key, Json());
    audit_values[QString::fromUtf16(label)]->setText(is_stamp ? stamp(value, false) : shown(value));
  }

  const Json entries = audit.value("recent_activity", Json::array());
  audit_table->clearSpans();
  audit_table->setRowCount(0);
  if (!entries.is_array() || entries.empty()) {
    audit_table->setRowCount(1);
    audit_table->setItem(0, 0, new QTableWidgetItem(u"No recent product activity is available."_s));
    audit_table->setSpan(0, 0, 1, 4);
    return;
  }
  for (const Json &entry : entries) {
    const int row = audit_table->rowCount();
    audit_table->insertRow(row);
    int column = 0;
    for (const char *key : {"action", "user", "occurred_at", "result"}) {
      const Json value = entry.value(key, Json());
      audit_table->setItem(row, column,
                           new QTableWidgetItem(column == 2 ? stamp(value, true) : shown(value)));
      ++column;
    }
  }
}

// ---- message boxes ----

void ProductForm::inform(const QString &title, const QString &text) { information(this, title, text); }

void ProductForm::warn(const QString &title, const QString &text) { warning(this, title, text); }

bool ProductForm::ask(const QString &title, const QString &text) { return question(this, title, text); }

void ProductForm::take_version(const Json &answer) {
  if (answer.is_object() && answer.contains("version") && !answer["version"].is_null())
    record_version = answer["version"];
}
