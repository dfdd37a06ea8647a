/*
 * Builds the product dialog from two static field tables, a long one spread over tabs and a short
 * one on a single page, and turns the same tables back into the save body. The constructor lays
 * out the inputs and either shows a record it was handed or, in the long form, queues a worker
 * that fetches one; until that base load is done, Save stays disabled and tab changes load
 * nothing. Inputs live in one map keyed by label, shared by building, loading, reading and
 * resetting. Saving sends a create when there is no reference and an update when there is one. The
 * record version travels with long-form edits.
 */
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
#include "ui/widgets/record_form.h"
#include "ui/widgets/table_helpers.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using catalog::member_text_of;
using catalog::product_label;

namespace {

using record_form::Field;
using record_form::FieldKind;

// Tabs are created in this order. Each section named in advanced_fields() must match one of these
// strings exactly, because build_advanced_form() looks up the page and its row layout by that text
// and uses the pointers without a check.
const char16_t *const kProductTabs[] = {u"Basic Information",  u"Units",    u"Pricing",
                                        u"Inventory Controls", u"Tracking", u"Barcodes"};

// A number box of four places from 0, sent as the number it shows.
Field product_decimal(const QString &tab, const QString &label, const char *key, bool zero_is_null = false) {
  // With zero_is_null the flag goes into blank_is_null, so a box left at 0 is sent as null;
  // Maximum Stock is the field that asks for it. The others send 0 as a real number.
  return {.label = label,
          .kind = FieldKind::Decimal,
          .section = tab,
          .payload = QString::fromLatin1(key),
          .held = key,
          .blank_is_null = zero_is_null,
          .places = 4,
          .maximum = 999999999.99,
          .sends_number = true};
}

// The base for the choice, check and whole-number builders below, which take this field and change
// its kind and limits. The same key names both the member sent and the member shown, so a field
// whose two names differ has to be adjusted afterwards, as simple_fields() does.
Field product_text(const QString &tab, const QString &label, const char *key, bool blank_is_null = false,
                   FieldKind kind = FieldKind::Text) {
  return {.label = label,
          .kind = kind,
          .section = tab,
          .payload = QString::fromLatin1(key),
          .held = key,
          .max_height = kind == FieldKind::Multiline ? 110 : 0,
          .blank_is_null = blank_is_null};
}

// One of the server's codes; a loaded code the list lacks leaves the box at its first.
Field product_choice(const QString &tab, const QString &label, const char *key, const QStringList &codes) {
  // Each choice pairs a code with itself, so the text in the box is exactly the code that is sent.
  Field field = product_text(tab, label, key);
  field.kind = FieldKind::Choice;
  field.keeps_unknown = false;
  for (const QString &code : codes) field.choices.append({code, code});
  return field;
}

// The starting state is stored as a number, 1 for ticked and 0 for clear. It is what a new product
// shows, and what an edit keeps when the record has no value for the key.
Field product_check(const QString &tab, const QString &label, const char *key, bool start = false) {
  Field field = product_text(tab, label, key);
  field.kind = FieldKind::Check;
  field.start = start ? 1 : 0;
  return field;
}

// The limits are inclusive bounds for the input and start is its value on a new product: Padding
// Length, for instance, runs from 1 to 20 and starts at 6.
Field product_whole(const QString &tab, const QString &label, const char *key, int minimum, int maximum,
                    int start) {
  Field field = product_text(tab, label, key);
  field.kind = FieldKind::Whole;
  field.minimum = minimum;
  field.maximum = maximum;
  field.start = start;
  return field;
}

// A relation: sent as "{relation}_ref", shown from "{relation}_reference" and "{relation}_display".
Field product_picker(const QString &tab, const QString &label, const std::string &relation,
                     const QString &title, const QString &list, bool required = false) {
  // One relation name yields three members: "category" is sent as category_ref and shown from
  // category_reference and category_display. A required picker cannot be cleared, which is why
  // clearable is the opposite of required.
  return {.label = label,
          .kind = FieldKind::Picker,
          .section = tab,
          .payload = QString::fromStdString(relation + "_ref"),
          .held = relation + "_reference",
          .required = required,
          .list = list,
          .title = title,
          .clearable = !required,
          .shown = relation + "_display"};
}

// In the order the server takes the payload in; each tab shows its fields in this order.
const QList<Field> &advanced_fields() {
  // Built once, on the first call, and then shared by every form, so the list must stay free of
  // anything that belongs to one dialog. Labels have to be unique within it because they are the
  // keys of the form's input map; a repeated label would replace the earlier input there.
  static const QList<Field> fields = [] {
    // These texts are looked up among the tab names, so renaming a tab means changing both places.
    const QString basic = u"Basic Information"_s, units = u"Units"_s, pricing = u"Pricing"_s,
                  stock = u"Inventory Controls"_s, tracking = u"Tracking"_s, barcodes = u"Barcodes"_s;
    return QList<Field>{
        product_text(basic, u"Product Name"_s, "name"),
        product_text(basic, u"Short Name"_s, "short_name", true),
        product_picker(basic, u"Category"_s, "category", u"Category"_s, u"categories"_s),
        product_picker(basic, u"Brand"_s, "brand", u"Brand"_s, u"brands"_s),
        product_choice(basic, u"Product Type"_s, "product_type",
                       {u"STOCK_ITEM"_s, u"NON_STOCK_ITEM"_s, u"SERVICE"_s, u"COMBO"_s}),
        product_picker(units, u"Base Unit"_s, "base_unit", u"Base unit"_s, u"units"_s, true),
        product_picker(units, u"Purchase Unit"_s, "purchase_unit", u"Purchase unit"_s, u"units"_s),
        product_picker(units, u"Sales Unit"_s, "sales_unit", u"Sales unit"_s, u"units"_s),
        product_text(basic, u"SKU"_s, "sku", true),
        product_text(barcodes, u"Primary Barcode"_s, "primary_barcode", true),
        product_choice(barcodes, u"Barcode Type"_s, "primary_barcode_type",
                       {u"EAN13"_s, u"EAN8"_s, u"UPC_A"_s, u"UPC_E"_s, u"CODE128"_s, u"CODE39"_s, u"QR"_s,
                        u"INTERNAL"_s, u"OTHER"_s}),
        product_text(basic, u"Description"_s, "description", true, FieldKind::Multiline),
        product_check(stock, u"Track Stock"_s, "track_stock", true),
        product_check(stock, u"Allow Negative Stock"_s, "allow_negative_stock"),
        product_check(tracking, u"Track Batch"_s, "track_batch"),
        product_check(tracking, u"Track Expiry"_s, "track_expiry"),
        product_check(tracking, u"Track Serial Number"_s, "track_serial"),
        product_choice(tracking, u"Serial Entry Strategy"_s, "serial_entry_strategy",
                       {u"MANUAL"_s, u"AUTO_SEQUENCE"_s, u"PREFIX_SEQUENCE"_s, u"RANGE"_s, u"IMPORT"_s,
                        u"SCANNER"_s, u"EXTERNAL_MANUFACTURER_SERIAL"_s}),
        product_text(tracking, u"Internal Serial Prefix"_s, "internal_serial_prefix", true),
        product_text(tracking, u"Internal Serial Suffix"_s, "internal_serial_suffix", true),
        product_whole(tracking, u"Starting Sequence"_s, "serial_starting_sequence", 0, 999999999, 1),
        product_whole(tracking, u"Padding Length"_s, "serial_padding_length", 1, 20, 6),
        product_check(tracking, u"Allow Manual Changes"_s, "serial_allow_manual_override", true),
        product_check(tracking, u"Manufacturer Serial Required"_s, "manufacturer_serial_required"),
        product_check(tracking, u"Auto Generate on Opening Stock"_s, "auto_generate_serial_opening"),
        product_check(tracking, u"Auto Generate on GRN"_s, "auto_generate_serial_grn"),
        product_check(tracking, u"Scanner First"_s, "serial_scanner_preferred"),
        product_check(tracking, u"Import First"_s, "serial_import_preferred"),
        product_decimal(stock, u"Minimum Stock"_s, "minimum_stock_level"),
        // No maximum is sent as none rather than as a ceiling of 0.
        product_decimal(stock, u"Maximum Stock"_s, "maximum_stock_level", true),
        product_decimal(stock, u"Reorder Level"_s, "reorder_level"),
        product_decimal(stock, u"Reorder Quantity"_s, "reorder_quantity"),
        product_decimal(pricing, u"Default Purchase Price"_s, "default_purchase_price"),
        product_decimal(pricing, u"Default Sales Price"_s, "default_sales_price"),
        product_decimal(pricing, u"Minimum Sales Price"_s, "minimum_sales_price"),
        product_decimal(pricing, u"Maximum Discount %"_s, "maximum_discount_percentage"),
        product_choice(stock, u"Costing Method"_s, "costing_method",
                       {u"WEIGHTED_AVERAGE"_s, u"FIFO"_s, u"STANDARD"_s}),
        product_choice(basic, u"Status"_s, "status", {u"ACTIVE"_s, u"INACTIVE"_s}),
    };
  }();
  return fields;
}

// The short form, in the order of its payload; an existing product's stock is not sent.
const QList<Field> &simple_fields() {
  // The order matters beyond the payload: fill_simple() takes the entry at index 1 as the Barcode
  // / SKU field, so a field inserted before it would send the SKU fallback to the wrong kind of
  // input.
  static const QList<Field> fields = [] {
    const QString tab = u"Product Details"_s;
    // Sent in the short form's own names, shown from the catalog's record.
    const auto named = [](Field field, std::string held) {
      // An empty held name marks a field that has no counterpart in the record. fill_simple() does
      // not fill such a field and payload() leaves it out of an edit; Opening Stock is the one
      // that uses this.
      field.held = std::move(held);
      return field;
    };
    return QList<Field>{
        product_text(tab, u"Product Name"_s, "name"),
        named(product_text(tab, u"Barcode / SKU"_s, "barcode_sku", true), "primary_barcode"),  // else the SKU
        named(product_decimal(tab, u"Purchase Price"_s, "purchase_price"), "default_purchase_price"),
        named(product_decimal(tab, u"Sale Price"_s, "sale_price"), "default_sales_price"),
        named(product_decimal(tab, u"Opening Stock"_s, "opening_stock"), {}),  // changed by stock documents
        product_picker(tab, u"Category"_s, "category", u"Category"_s, u"categories"_s),
    };
  }();
  return fields;
}

// The audit card's rows: label, audit key, and whether the value is a time stamp.
const std::tuple<const char16_t *, const char *, bool> kAuditRows[] = {
    {u"Created By", "created_by", false},
    {u"Created Date/Time", "created_at", true},
    {u"Last Updated By", "updated_by", false},
    {u"Last Updated Date/Time", "updated_at", true},
    {u"Product Status", "status", false},
    {u"Product Code", "product_code", false},
    {u"Scope", "scope", false}};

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
  // An empty reference counts as none, so the checks below need only ask whether one is present to
  // tell an edit from a new product.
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
  // Shown just when a reference came without its record, which is the case where the details still
  // have to be fetched.
  status_line->setVisible(reference.has_value() && !record.has_value());
  root->addWidget(status_line);

  tabs = new QTabWidget(this);
  root->addWidget(tabs, 1);

  save_button = icon_button(u"Save"_s, u"save"_s, this, [this] { save(); });
  make_filled_button(save_button, u"primaryButton"_s);
  save_new_button = icon_button(u"Save and New"_s, u"save_new"_s, this, [this] { save_and_new(); });
  QPushButton *cancel = icon_button(u"Cancel"_s, u"clear"_s, this, [this] { reject(); });
  // Offered for new products only. save_and_new() shows it again, since the form then holds a new
  // product.
  save_new_button->setVisible(!reference);

  // The short form ends here: it has no Variants, Image or Audit tabs, so it needs neither the
  // tab-change handler nor the deferred load that follow.
  if (simple_mode) {
    catalog::add_button_row(root, {save_button, save_new_button, cancel});
    build_simple_form();
    if (record) fill_simple(*record);
    return;
  }
  QPushButton *close = icon_button(u"Close"_s, u"remove"_s, this, [this] { reject(); });
  catalog::add_button_row(root, {save_button, save_new_button, cancel, close});
  build_advanced_form();
  // An edit without its record shows the defaults of a new product. Save stays off until
  // _load_base() has filled the boxes, otherwise those defaults could be sent over the stored
  // values.
  save_button->setEnabled(!(reference && !record));
  _show_saved_extension_states();
  if (record) {
    _detail_record = *record;
    load_record(*record);
    // Marks the base as loaded because the record came with the call. Without this,
    // _on_product_tab_changed() would return early and the extension tabs would never fill.
    _loaded_sections.insert(u"base"_s);
  }
  // Connected after the tabs are built, because QTabWidget emits currentChanged when its first tab
  // is added and the handler should not run on a half-built form.
  connect(tabs, &QTabWidget::currentChanged, this,
          guarded([this](int index) { _on_product_tab_changed(index); }));
  // A zero timer lets the constructor finish and the event loop take over before the request
  // starts.
  if (reference && !record) QTimer::singleShot(0, this, guarded([this] { _load_base(); }));
}

// Puts every short-form field on one page. The picker branch stands for Category, the only picker
// in that list, and sets its quick-add button beside it; a second picker would get a category
// button too and overwrite add_category_button.
void ProductForm::build_simple_form() {
  auto *page = new QWidget(tabs);
  auto *form = new QFormLayout(page);
  for (const Field &field : simple_fields()) {
    QWidget *widget = record_form::make_input(field, lov, page);
    fields.insert(field.label, widget);
    if (field.kind != FieldKind::Picker) {
      form->addRow(product_label(field.label, page), widget);
      continue;
    }
    add_category_button =
        icon_button(u"+ Add Category"_s, u"add"_s, page, [this] { open_category_quick_add(); });
    auto *category_row = new QHBoxLayout;
    category_row->addWidget(widget, 1);
    category_row->addWidget(add_category_button);
    form->addRow(product_label(field.label, page), category_row);
  }
  tabs->addTab(page, u"Product Details"_s);
}

// Shows an existing product in the short form. The barcode is shown first and replaced by the SKU
// when it is empty, so a record with SKU "A-1" and no barcode displays "A-1".
void ProductForm::fill_simple(const Json &record) {
  for (const Field &field : simple_fields())
    if (!field.held.empty()) record_form::show_held(field, fields.value(field.label), record);
  // The one code the short form has: the barcode, else the SKU.
  if (member_text_of(record, "primary_barcode").isEmpty())
    record_form::show_value(simple_fields()[1], fields.value(u"Barcode / SKU"_s),
                            record_form::member(record, "sku"));
  // An existing product's quantity cannot be typed here, and payload() leaves it out as well.
  // reset_fields() enables the box again when the form moves on to a new product.
  auto *opening = fields[u"Opening Stock"_s];
  opening->setEnabled(false);
  opening->setToolTip(u"Use a stock document to adjust an existing product's quantity."_s);
}

// Works in two passes. The tabs come first, in their display order; then the fields are dealt out
// to them in payload order, so neighbours in the list may land on different tabs while each tab
// still keeps the list's relative order.
void ProductForm::build_advanced_form() {
  QMap<QString, QFormLayout *> forms;
  QMap<QString, QWidget *> pages;
  for (const char16_t *tab_name : kProductTabs) {
    const QString tab = QString::fromUtf16(tab_name);
    auto *page = new QWidget(tabs);
    // Rows sit at the top of the tab; the spare height stays below them.
    auto *column = new QVBoxLayout(page);
    // The fields get their own nested layout so that the stretch after it takes the spare height.
    auto *rows = new QFormLayout;
    column->addLayout(rows);
    column->addStretch(1);
    forms.insert(tab, rows);
    pages.insert(tab, page);
    tabs->addTab(page, literal_ampersands(tab));
  }
  for (const Field &field : advanced_fields()) {
    QWidget *page = pages[field.section];
    QWidget *widget = record_form::make_input(field, lov, page);
    forms[field.section]->addRow(product_label(field.label, page), widget);
    fields.insert(field.label, widget);
  }
  using Build = void (ProductForm::*)(QVBoxLayout *);
  // Each row holds the addresses of the members to fill, plus the method that builds the tab's
  // content. The loop can then set up the three tabs alike, and the tab-change handler can later
  // recognise each by its pointer.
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
  // Reads every input of the form in use into an object under its payload name. The result serves
  // both as the body to send and, taken right after a load, as the snapshot that save() compares
  // against.
  Json out = Json::object();
  for (const Field &field : simple_mode ? simple_fields() : advanced_fields()) {
    // Stock of an existing product changes through stock documents only: an edit never resets it.
    if (simple_mode && reference && field.held.empty()) continue;
    out[field.payload.toStdString()] = record_form::input_value(field, fields.value(field.label));
  }
  // Only a long-form edit carries the version. The key is present even when no version is known,
  // and then holds null.
  if (!simple_mode && reference) out["version"] = record_version.value_or(Json());
  return out;
}

// ---- loading ----

void ProductForm::load_record(const Json &record) {
  // Cleared first because take_version() leaves the old value alone when a record has no version,
  // and an earlier record's version would then go out with this one.
  record_version.reset();
  take_version(record);
  for (const Field &field : advanced_fields()) {
    QWidget *widget = fields.value(field.label);
    // A picker needs two members of the record, the key and the text to display, so it is given
    // the whole record rather than a single value.
    if (field.kind == FieldKind::Picker) {
      record_form::show_held(field, widget, record);
      continue;
    }
    // What the record does not hold keeps the box as a new product has it.
    const Json &value = record_form::member(record, field.held.c_str());
    if (!value.is_null()) record_form::show_value(field, widget, value);
  }
}

// Runs one job at a time under each name. A second request for a running name is dropped together
// with its callbacks, so callers sharing a name must want the same result.
void ProductForm::_run_worker(const QString &name, std::function<QVariant()> work,
                              std::function<void(const QVariant &)> on_success,
                              std::function<void(const QString &)> on_failure) {
  if (_workers.contains(name)) return;  // the running one's answer serves this request too
  _workers.insert(name, run_worker(
                            this, _worker_set, std::move(work),
                            [this, name, on_success](const QVariant &result) {
                              // The name is freed before the callback runs, so a callback may
                              // start the same job again.
                              _workers.remove(name);
                              if (on_success) on_success(result);
                            },
                            [this, name, on_failure](const QString &message) {
                              _workers.remove(name);
                              if (on_failure) on_failure(message);
                            }));
}

void ProductForm::_load_base() {
  // Does nothing for a new product, without a service, or once the base has been loaded.
  if (!reference || !service || _loaded_sections.contains(u"base"_s)) return;
  // The work makes its own service over the window's client: the page that owns `service` can be
  // gone (a sign-out) before a queued worker starts; the client lasts until the pool is done.
  ApiClient *client = &service->client;
  // Copied so that the work, which runs off the window's thread, holds its own text and never
  // reads the form's members.
  const QString ref = *reference;
  _run_worker(
      u"base"_s,
      [client, ref] {
        return QVariant::fromValue(CatalogService(*client).record_for_edit(u"catalog/products"_s, ref));
      },
      [this](const QVariant &result) {
        _detail_record = result.value<Json>();
        load_record(_detail_record);
        // Read back from the inputs rather than from the record, so values the boxes round or
        // default look the same here and in the later save, and do not count as the user's edits.
        _at_load = payload();
        // Must come before the tab handler is called below, as that handler ignores tabs until the
        // base is marked loaded.
        _loaded_sections.insert(u"base"_s);
        status_line->hide();
        save_button->setEnabled(true);
        _show_saved_extension_states();
        // The user may already have moved to an extension tab while the load was running. That
        // change was ignored, so it is repeated here for the tab now open.
        _on_product_tab_changed(tabs->currentIndex());
      },
      [this](const QString &message) {
        status_line->setText(u"Product details could not be loaded. Close and try again."_s);
        status_line->show();
        warn(u"Unable to edit"_s, message);
      });
}

// Each extension tab shows either its note or its content. The content needs both a reference and
// a service; otherwise the note says that the product has to be saved first.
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

// Fills the extension tabs when they are opened. Variants and Image go to their loaders on every
// visit, while the audit tab is filled once per loaded product from the record already held,
// without another request.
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
  // Returns true when the product was stored or an earlier doubtful save of it was found, and
  // false when nothing was confirmed. close_after decides whether success also closes the dialog;
  // save_and_new() passes false to keep it open.
  const Json body = payload();
  // An edit sends only what it loaded or the user touched: a unit it never loaded is not asked for.
  const Json checked = reference ? edit_update(_detail_record, _at_load, body) : body;
  // The name is tested in the full body, so an edit can never blank it. The unit is tested in the
  // reduced one and only in the long form, as the short form has no unit field.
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
    // Renames the short form's members for the search, for example sale_price to
    // default_sales_price. Opening stock is left out of the comparison.
    if (simple_mode) {
      sent = Json{{"name", body["name"]},
                  {"sku", body["barcode_sku"]},
                  {"default_purchase_price", body["purchase_price"]},
                  {"default_sales_price", body["sale_price"]},
                  {"category_ref", body["category_ref"]}};
    }
    // Besides returning the match, this keeps it in `found`, which the Found branch below reads.
    const auto look = [&] {
      return found = find_saved_record(*service, u"catalog/products"_s, saved_record_search_text(sent), sent);
    };
    // Send goes on to the request. Found treats the earlier attempt as this save and sends
    // nothing, so no second product is created. Failed stops without sending, leaving the form
    // open as it was.
    switch (in_doubt.check(this, look)) {
      case SaveInDoubt::Check::Send:
        break;
      case SaveInDoubt::Check::Found:
        // The long form adopts the found product's reference and version, so if it stays open the
        // next save is an update instead of another create.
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
    // An update sends the reduced body and supplies a way to read the record again; a create sends
    // the full body. Both go through in_doubt, which is also what the check before a later create
    // consults.
    Json answer;
    if (reference)
      answer = in_doubt.update([&] { return service->update(path, *reference, checked); },
                               [&] { return service->record_for_edit(u"catalog/products"_s, *reference); },
                               checked);
    else
      in_doubt.run([&] { answer = SaveInDoubt::created(service->create(path, body)); });
    if (!simple_mode && created) {
      // An empty reference in the answer is not taken over, as a form holding one would pass for
      // an edit.
      if (!member_text_of(answer, "reference").isEmpty()) reference = member_text_of(answer, "reference");
      take_version(answer);
    } else if (!simple_mode && answer.is_object() && answer.contains("version")) {
      record_version = answer["version"];  // an update's answer is taken as it comes, even a null
    }
  } catch (const ApiRequestError &error) {
    // Released before the message box opens, so the button is not left showing "Saving…" while the
    // user reads the error.
    busy.release();
    warn(failure_title(error, u"Save failed"_s), error.message());
    return false;
  }
  busy.release();
  if (close_after) accept();
  return true;
}

// Saves without closing, then turns the dialog into one for a new product. If the save fails,
// nothing is cleared and the user's entries remain.
bool ProductForm::save_and_new() {
  if (!save(false)) return false;
  // Reference, version and snapshot all belong to the product just saved. Leaving the reference
  // would make the next save update that product instead of creating one.
  reference.reset();
  record_version.reset();
  _at_load = Json();
  setWindowTitle(u"Add Product"_s);
  reset_fields();
  if (!simple_mode) {
    // Drops the old record and the loaded marks, so the extension tabs return to their "save
    // first" notes and cannot show the previous product's data.
    _detail_record = Json::object();
    _loaded_sections.clear();
    _show_saved_extension_states();
  }
  save_new_button->show();
  if (QWidget *name = fields.value(u"Product Name"_s)) name->setFocus(Qt::OtherFocusReason);
  return true;
}

void ProductForm::reset_fields() {
  for (const Field &field : simple_mode ? simple_fields() : advanced_fields()) {
    QWidget *widget = fields.value(field.label);
    // A picker with nothing chosen is left as it is.
    const auto *picker = qobject_cast<PopupLov *>(widget);
    if (!picker || picker->selected_key()) record_form::reset_input(field, widget);
    // Undoes the lock that fill_simple() puts on Opening Stock.
    widget->setEnabled(true);
  }
}

// Keeps at most one quick-add dialog: while it is visible, another press only brings it to the
// front.
void ProductForm::open_category_quick_add() {
  if (!simple_mode || !service) return;
  if (_category_dialog && _category_dialog->isVisible()) {
    _category_dialog->raise();
    _category_dialog->activateWindow();
    return;
  }
  auto *dialog = new SimpleCategoryQuickAddDialog(service, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Blocks just this form's window, and show() below returns at once. The new category therefore
  // arrives through the created signal, which selects it in the picker.
  dialog->setWindowModality(Qt::WindowModal);
  _category_dialog = dialog;
  connect(dialog, &QuickAddDialog::created, this, guarded([this](const Json &item) {
            qobject_cast<PopupLov *>(fields[u"Category"_s])->set_selection(item);
          }));
  connect(dialog, &QDialog::finished, this, guarded([this, dialog] {
            // Compared first so that a dialog finishing late cannot clear the pointer to a newer
            // one.
            if (_category_dialog == dialog) _category_dialog = nullptr;
          }));
  dialog->show();
}

// ---- audit ----

void ProductForm::build_audit_tab(QVBoxLayout *content) {
  // Lays out the cards with dashes and an empty table; fill_audit() supplies the values later.
  // Both walk kAuditRows and use its labels as keys, so a row added there appears and fills
  // without further changes.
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
  // The first two columns, action and user, share the spare width; the time and result columns are
  // as wide as their text.
  for (int c = 0; c < 4; ++c)
    audit_table->horizontalHeader()->setSectionResizeMode(
        c, c < 2 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
  audit_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  activity_layout->addWidget(audit_table);
  content->addWidget(activity, 1);
}

void ProductForm::fill_audit() {
  // A missing or malformed audit member becomes an empty object, because value() below works only
  // on objects. Every row then falls back to a dash.
  const Json audit =
      _detail_record.is_object() && _detail_record.contains("audit") && _detail_record["audit"].is_object()
          ? _detail_record["audit"]
          : Json::object();
  const auto shown = [](const Json &value) {
    // Null, false, 0 and empty text all count as no value and show a dash, as does text made only
    // of spaces.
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
  // The placeholder row below spans all four columns. Clearing spans first keeps that from merging
  // the first real row on a later fill.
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
      // Column 2 is occurred_at, the only time stamp in this table, and it uses the compact
      // format; the rows of the upper card use the full one.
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

// Takes a version only when the answer holds one that is not null; otherwise the known version
// stays. A caller that must not keep the old one, such as load_record(), has to reset it first.
void ProductForm::take_version(const Json &answer) {
  if (answer.is_object() && answer.contains("version") && !answer["version"].is_null())
    record_version = answer["version"];
}
