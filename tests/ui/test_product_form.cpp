// The product editor against the substitute server: payloads of both shapes, saving, lazy loading of
// the detail and the extension tabs, variants and the image.
#include "api/api_client.h"
#include "api/api_errors.h"
#include "modal_answers.h"
#include "services/catalog_service.h"
#include "services/lov_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_helpers.h"
#include "support/test_main.h"
#include "ui/dialogs/quick_add_dialogs.h"
#include "ui/pages/catalog/catalog_entity_page.h"
#include "ui/pages/catalog/product_form.h"
#include "ui/pages/catalog/product_rules.h"
#include "ui/widgets/popup_lov.h"
#include "write_faults.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

namespace test_product_form {

using namespace Qt::StringLiterals;
using test_support::write_file;

namespace {

// Reference of the seeded product that the editing tests open. It starts at version 1 with three
// saved variants and a stored image, and the tests below count and compare against those values,
// so a change to the seed shows up here.
constexpr const char *kShirt = "r5dd877142e885feb5dd92281";
constexpr const char *kPcs = "r2990cc407ffce7562984d334";  // catalog/units PCS

// Stands in for the user. The product form's message, question and file hooks are overridden, so a
// save, a removal or a browse runs to its end without a modal window waiting for a click, and the
// test reads afterwards what was said.
class ScriptedForm : public ProductForm {
 public:
  using ProductForm::ProductForm;
  // Messages and questions in the order they came, each as "title: text". Tests that compare the
  // whole list also prove that nothing else was said.
  QStringList told;
  // The answer given to a question. It starts as yes, so the image removal goes ahead unless a
  // test sets it to false.
  bool yes = true;
  // The path the browse button receives in place of a file dialog; set it before the click.
  QString chosen_file;

 protected:
  void inform(const QString &title, const QString &text) override { told << title + u": "_s + text; }
  void warn(const QString &title, const QString &text) override { told << title + u": "_s + text; }
  bool ask(const QString &title, const QString &text) override {
    // The question is recorded before it is answered, so a test can find its wording even when the
    // answer lets the action go on and say more.
    told << title + u": "_s + text;
    return yes;
  }
  QString choose_image_file() override { return chosen_file; }
};

// A plain picture of one colour as the bytes of a file in `format` ("PNG", "JPEG").
QByteArray image_bytes(const char *format, QColor colour, int w = 40, int h = 30) {
  // RGB32 carries no transparency, so the same picture can be written as PNG and as JPEG.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The buffer writes straight into bytes, so the array holds the complete encoded file once this
  // returns.
  image.save(&buffer, format);
  return bytes;
}

QByteArray png_bytes(int w = 40, int h = 30) { return image_bytes("PNG", QColor(30, 120, 200), w, h); }
QByteArray jpeg_bytes() { return image_bytes("JPEG", QColor(200, 80, 30)); }

void shoot(QWidget &w, const char *name) {
  const QString folder = qEnvironmentVariable("POS_SHOTS");
  // In an ordinary run the function stops here, before show(), so the widget stays unshown and no
  // events run. With the folder set, the form is shown and queued work runs early, so a test must
  // not depend on either state.
  if (folder.isEmpty()) return;
  w.show();
  QApplication::processEvents();
  w.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + u".png"_s));
}

template <class W>
W *field(ProductForm &form, const char *label) {
  // Null when no field has this label or when it is another kind of widget. The callers use the
  // result without a check, so the label must match the form's text exactly and W must be the real
  // widget class.
  return qobject_cast<W *>(form.fields.value(QString::fromUtf8(label)));
}

// "catalog/products/{shirt}", built once.
const std::string &shirt_path() {
  static const std::string path = std::string("catalog/products/") + kShirt;
  return path;
}

// A ready choice for the Base Unit picker. The advanced form refuses to save without a unit, so a
// test that creates a product there sets this first.
Json unit_item() { return Json{{"key", kPcs}, {"code", "PCS"}, {"display_value", "PCS — Pieces"}}; }

}  // namespace

// The tests share the fixture's server, client and catalog service, which init() starts and
// cleanup() stops around each test. The forms keep plain pointers to the services, so they live as
// locals of a test and are gone before cleanup() takes the services down.
class TestProductForm : public QObject, test_support::SignedInService<CatalogService> {
  Q_OBJECT
  std::unique_ptr<LovService> lov_;

  std::unique_ptr<ScriptedForm> advanced(std::optional<QString> ref = std::nullopt,
                                         std::optional<Json> record = std::nullopt) {
    // The arguments choose how the form starts. Neither gives a new product; a reference alone
    // makes the form fetch the detail itself once the event loop runs; a reference with its record
    // fills the fields at once and needs no fetch.
    return std::make_unique<ScriptedForm>(lov_.get(), service_.get(), ref, record);
  }
  // An existing product in the advanced form with its detail already held.
  std::unique_ptr<ScriptedForm> shirt() {
    const Json detail = service_->detail(u"catalog/products"_s, QString::fromLatin1(kShirt));
    // The detail request above belongs to the setup. Clearing the log lets a test count just the
    // requests its form makes, starting from none.
    server_->clear_requests();
    return advanced(QString::fromLatin1(kShirt), detail);
  }
  static int tab_index(ProductForm &form, const QString &title) {
    for (int i = 0; i < form.tabs->count(); ++i)
      if (form.tabs->tabText(i) == title) return i;
    // No tab has this title. Searching by title keeps the tests independent of the order of the
    // tabs, which one test checks on its own.
    return -1;
  }
  // Whether the form's `section` ("variants", "image") has loaded within 5 s.
  static bool section_loaded(ProductForm &form, const QString &section) {
    // Also true for a section loaded earlier, so by itself it does not tell a reload from the
    // first load. A test that needs the new content waits for that content as well.
    return test_support::wait_for([&] { return form._loaded_sections.contains(section); }, 5000);
  }
  // Shows the tab `title` and waits for its section to load.
  static bool open_section(ProductForm &form, const QString &title, const QString &section) {
    // Selecting the tab is what starts the load of its section; nothing else has to be called.
    form.tabs->setCurrentIndex(tab_index(form, title));
    return section_loaded(form, section);
  }
  static bool open_variants(ProductForm &form) { return open_section(form, u"Variants"_s, u"variants"_s); }
  // Ticks the named values in the attribute tree; every value it offers when none is named.
  static void tick(ProductForm &form, const QStringList &names = {}) {
    // The tree has two levels, attributes on top and their values as children. Ticks are added and
    // none is taken away, so a second call extends the first, and a name found under two
    // attributes is ticked under both.
    QTreeWidget *tree = form.attribute_tree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
        if (names.isEmpty() || names.contains(tree->topLevelItem(i)->child(j)->text(0)))
          tree->topLevelItem(i)->child(j)->setCheckState(0, Qt::Checked);
  }
  // Ticks every value, generates the variants and keeps only the first `keep` new rows; false when
  // fewer than `keep` were generated.
  static bool generate_all_variants(ProductForm &form, int keep) {
    // Counted before generating, because new rows are appended behind the saved ones. The rows
    // from this index on are the unsaved ones.
    const int saved = form.variant_grid->rowCount();
    tick(form);
    form._generate_variants();
    if (form.variant_grid->rowCount() < saved + keep) return false;
    // Rows go from the bottom, so the saved rows and the first new ones keep their indexes. With 3
    // saved rows and keep = 4, at least 7 rows must exist and the grid is cut to rows 0 to 6.
    while (form.variant_grid->rowCount() > saved + keep)
      form.variant_grid->removeRow(form.variant_grid->rowCount() - 1);
    return true;
  }

 private Q_SLOTS:
  void init() {
    start(demo::admin, test_support::SignIn::full_login);
    // Built on the client, so start() must have run first.
    lov_ = std::make_unique<LovService>(*client_);
  }
  void cleanup() {
    // The forms load on this pool. Waiting first keeps a late worker from using the client or the
    // server after the next lines have taken them down.
    QThreadPool::globalInstance()->waitForDone();
    // The service was built on the client, so it goes before stop() ends the session.
    lov_.reset();
    stop();
  }

  // ---- payloads ----

  void the_advanced_payload_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("input");  // text for texts, "1"/"0" for checks, a number for spin boxes
    QTest::addColumn<QString>("key");
    // Compared with the text from dump(), so the JSON type counts as well as the value: 0.0 is a
    // floating number, 8 an integer, and null is not the same as an empty string.
    QTest::addColumn<QString>("sent");  // JSON
    // Blanks are trimmed before the test for empty, so two spaces count as no short name. The
    // description row below does the same with a lone line break.
    QTest::newRow("empty short name is null") << u"Short Name"_s << u"  "_s << u"short_name"_s << u"null"_s;
    QTest::newRow("short name trimmed") << u"Short Name"_s << u" Tea "_s << u"short_name"_s << u"\"Tea\""_s;
    QTest::newRow("empty SKU is null") << u"SKU"_s << QString() << u"sku"_s << u"null"_s;
    QTest::newRow("empty barcode is null")
        << u"Primary Barcode"_s << QString() << u"primary_barcode"_s << u"null"_s;
    QTest::newRow("empty description is null")
        << u"Description"_s << u"\n"_s << u"description"_s << u"null"_s;
    QTest::newRow("empty serial prefix is null")
        << u"Internal Serial Prefix"_s << QString() << u"internal_serial_prefix"_s << u"null"_s;
    QTest::newRow("empty serial suffix is null")
        << u"Internal Serial Suffix"_s << QString() << u"internal_serial_suffix"_s << u"null"_s;
    // Zero is treated differently in the two stock limits: for the maximum it is sent as null, for
    // the minimum as 0.0. Code shared between the two fields has to keep that difference.
    QTest::newRow("maximum stock 0 is null")
        << u"Maximum Stock"_s << u"0"_s << u"maximum_stock_level"_s << u"null"_s;
    QTest::newRow("maximum stock kept")
        << u"Maximum Stock"_s << u"120.5"_s << u"maximum_stock_level"_s << u"120.5"_s;
    QTest::newRow("minimum stock 0 is 0")
        << u"Minimum Stock"_s << u"0"_s << u"minimum_stock_level"_s << u"0.0"_s;
    QTest::newRow("price keeps its cents")
        << u"Default Sales Price"_s << u"2499.99"_s << u"default_sales_price"_s << u"2499.99"_s;
    QTest::newRow("track stock on by default") << u"Track Stock"_s << u"1"_s << u"track_stock"_s << u"true"_s;
    QTest::newRow("padding length an integer")
        << u"Padding Length"_s << u"8"_s << u"serial_padding_length"_s << u"8"_s;
  }
  void the_advanced_payload() {
    QFETCH(QString, label);
    QFETCH(QString, input);
    QFETCH(QString, key);
    auto form = advanced();
    QWidget *w = form->fields.value(label);
    QVERIFY(w);
    // The five casts take the place of a switch on the widget's class. These Qt classes do not
    // derive from one another, QSpinBox and QDoubleSpinBox included, so at most one cast succeeds
    // and the input is set once.
    if (auto *line = qobject_cast<QLineEdit *>(w)) line->setText(input);
    if (auto *multi = qobject_cast<QPlainTextEdit *>(w)) multi->setPlainText(input);
    if (auto *check = qobject_cast<QCheckBox *>(w)) check->setChecked(input == u"1"_s);
    if (auto *box = qobject_cast<QDoubleSpinBox *>(w)) box->setValue(input.toDouble());
    if (auto *spin = qobject_cast<QSpinBox *>(w)) spin->setValue(input.toInt());
    const Json body = form->payload();
    QTEST(QString::fromStdString(body[key.toStdString()].dump()), "sent");
  }

  void the_advanced_payload_keys_and_version() {
    auto form = advanced();
    const Json fresh = form->payload();
    QStringList keys;
    // The order checks below hold because Json keeps keys in the order they were written. Sorted
    // keys would put base_unit_ref before name.
    for (auto it = fresh.begin(); it != fresh.end(); ++it) keys << QString::fromStdString(it.key());
    // A key added to or dropped from the payload changes this count, even if it is none of the
    // keys named below.
    QCOMPARE(keys.size(), 38);
    QCOMPARE(keys.first(), u"name"_s);
    QCOMPARE(keys.mid(1, 7),
             (QStringList{u"short_name"_s, u"category_ref"_s, u"brand_ref"_s, u"product_type"_s,
                          u"base_unit_ref"_s, u"purchase_unit_ref"_s, u"sales_unit_ref"_s}));
    QCOMPARE(keys.last(), u"status"_s);
    QVERIFY(!keys.contains(u"version"_s));  // only for an existing product
    // From here on the values are those of a form nobody has touched. The category, which has no
    // choice yet, goes out as null.
    QCOMPARE(fresh["product_type"], Json("STOCK_ITEM"));
    QCOMPARE(fresh["costing_method"], Json("WEIGHTED_AVERAGE"));
    QCOMPARE(fresh["serial_entry_strategy"], Json("MANUAL"));
    QCOMPARE(fresh["primary_barcode_type"], Json("EAN13"));
    QCOMPARE(fresh["serial_starting_sequence"], Json(1));
    QCOMPARE(fresh["serial_allow_manual_override"], Json(true));
    QCOMPARE(fresh["category_ref"], Json());

    // An existing product sends its version, null when the record had none.
    auto no_version = advanced(u"p-1"_s, Json{{"name", "Tea"}});
    QCOMPARE(no_version->payload()["version"], Json());
    auto with_version = advanced(u"p-1"_s, Json{{"name", "Tea"}, {"version", 3}});
    const Json edit = with_version->payload();
    QCOMPARE(edit["version"], Json(3));
    // One step back from end() is the last key. The version is appended behind status, which
    // closes the payload of a new product.
    QCOMPARE(std::string((--edit.end()).key()), std::string("version"));
  }

  void a_record_fills_the_form() {
    // A record names its relations with _reference and _display, while the payload sends them as
    // _ref. The cases below go through what the form does with a display text that is complete,
    // has no dash, is null, or has no reference to go with it.
    auto form = advanced(u"p-1"_s, Json{{"name", "Tea"},
                                        {"costing_method", "LIFO"},  // not one of the three: stays
                                        {"track_stock", false},
                                        {"default_sales_price", "450.00"},
                                        {"category_reference", "c-1"},
                                        {"category_display", "CAT-01 — Beverages"},
                                        {"brand_reference", "b-1"},
                                        {"brand_display", "Nestle"},
                                        {"base_unit_reference", "u-1"},
                                        {"base_unit_display", nullptr},
                                        {"sales_unit_reference", ""}});
    QCOMPARE(field<QComboBox>(*form, "Costing Method")->currentText(), u"WEIGHTED_AVERAGE"_s);
    QVERIFY(!field<QCheckBox>(*form, "Track Stock")->isChecked());
    // The record holds the price as text; the form turns "450.00" into the number 450.
    QCOMPARE(field<QDoubleSpinBox>(*form, "Default Sales Price")->value(), 450.0);
    // The picker takes the part before the dash as the code, so "CAT-01 — Beverages" gives CAT-01.
    // The brand below has no dash, and its whole text serves as the code.
    QCOMPARE(field<PopupLov>(*form, "Category")->selected_code().value_or(QString()), u"CAT-01"_s);
    QCOMPARE(field<PopupLov>(*form, "Brand")->selected_code().value_or(QString()), u"Nestle"_s);
    // With no display text the reference itself is shown, so the user still sees that a unit is
    // set.
    QCOMPARE(field<PopupLov>(*form, "Base Unit")->display()->text(), u"u-1"_s);
    // An empty reference counts as no choice, not as a choice with an empty key.
    QVERIFY(!field<PopupLov>(*form, "Sales Unit")->selected_key());
    // isHidden() reports an explicit hide and works on a form that was never shown, where
    // isVisible() would be false in either case.
    QVERIFY(field<PopupLov>(*form, "Base Unit")->clear_button()->isHidden());  // required
  }

  // ---- saving ----

  void validation_in_both_modes() {
    auto form = advanced();
    field<QLineEdit>(*form, "Product Name")->setText(u"Mint Tea"_s);
    // The name is given but no unit is chosen, and the message names both required fields
    // whichever one is missing.
    QVERIFY(!form->save());
    QCOMPARE(form->told, QStringList{u"Validation: Product Name and Base Unit are required."_s});
    // The last argument turns on the simple form, here with no parent, reference or record.
    ScriptedForm simple(lov_.get(), service_.get(), std::nullopt, std::nullopt, nullptr, true);
    QVERIFY(!simple.save());
    QCOMPARE(simple.told, QStringList{u"Validation: Product Name and Base Unit are required."_s});
    // Both refusals came before anything was sent.
    QVERIFY(server_->requests().all().empty());
    field<QLineEdit>(simple, "Product Name")->setText(u"  Rooh Afza 800ml "_s);
    // A name is enough here, although the advanced form above was refused with just a name. The
    // body below carries no unit, and the blanks around the name are trimmed.
    QVERIFY(simple.save());
    QCOMPARE(
        last_body("POST", "simple/products").dump(),
        R"({"name":"Rooh Afza 800ml","barcode_sku":null,"purchase_price":0.0,"sale_price":0.0,"opening_stock":0.0,"category_ref":null})");
    // A successful save closes the dialog as accepted. The cast gives both sides of the comparison
    // the type int.
    QCOMPARE(simple.result(), int(QDialog::Accepted));
  }

  void save_and_new_twice_makes_two_products() {
    auto form = advanced();
    shoot(*form, "product_form_advanced_basic");
    const auto products = [&] { return server_->store().get("catalog/products").size(); };
    const size_t before = products();
    // The second round is the real check: it fills and saves the form that the first round reset,
    // so anything left over from the first product would show.
    for (const QString &name : {u"Cardamom Tea"_s, u"Lemon Tea"_s}) {
      field<QLineEdit>(*form, "Product Name")->setText(name);
      field<PopupLov>(*form, "Base Unit")->set_selection(unit_item());
      // The fields from here to the costing method are moved away from their starting values.
      // Otherwise the checks after the save would pass even if nothing was reset.
      field<QCheckBox>(*form, "Track Stock")->setChecked(false);
      field<QCheckBox>(*form, "Allow Manual Changes")->setChecked(false);
      field<QSpinBox>(*form, "Starting Sequence")->setValue(50);
      field<QSpinBox>(*form, "Padding Length")->setValue(9);
      field<QComboBox>(*form, "Costing Method")->setCurrentIndex(2);
      field<QLineEdit>(*form, "SKU")->setText(u"SKU-"_s + name);
      QVERIFY(form->save_and_new());
      QCOMPARE(form->windowTitle(), u"Add Product"_s);
      // With no reference held, the next save creates another product; a reference left here would
      // turn it into an edit of the first.
      QVERIFY(!form->reference);
      QVERIFY(field<QLineEdit>(*form, "Product Name")->text().isEmpty());
      QVERIFY(field<QLineEdit>(*form, "SKU")->text().isEmpty());
      QVERIFY(!field<PopupLov>(*form, "Base Unit")->selected_key());
      QVERIFY(field<QCheckBox>(*form, "Track Stock")->isChecked());
      QVERIFY(field<QCheckBox>(*form, "Allow Manual Changes")->isChecked());
      // The reset puts back the field's own default, 1, and not the 50 typed in or the spin box's
      // lowest value by accident; the padding below returns to 6 and not 9 in the same way.
      QCOMPARE(field<QSpinBox>(*form, "Starting Sequence")->value(), 1);
      QCOMPARE(field<QSpinBox>(*form, "Padding Length")->value(), 6);
      QCOMPARE(field<QComboBox>(*form, "Costing Method")->currentIndex(), 0);
      QVERIFY(!form->save_new_button->isHidden());
      QVERIFY(!form->variants_note->isHidden());
      QCOMPARE(form->variants_note->text(), u"Save the product first to create variants."_s);
    }
    QCOMPARE(products(), before + 2);
    // Two new records in the store and two POST requests together show that neither save was sent
    // twice or went out as an edit.
    QCOMPARE(requests("POST", "catalog/products").size(), size_t(2));
    QVERIFY(!last_body("POST", "catalog/products").contains("version"));
  }

  void a_simple_edit_leaves_the_stock_alone() {
    const Json record = service_->detail(u"catalog/products"_s, QString::fromLatin1(kShirt));
    server_->clear_requests();
    ScriptedForm form(lov_.get(), service_.get(), QString::fromLatin1(kShirt), record, nullptr, true);
    QVERIFY(form.save_new_button->isHidden());
    auto *opening = field<QDoubleSpinBox>(form, "Opening Stock");
    // An existing product's quantity is not edited here: the field is disabled and its tool tip
    // points to a stock document.
    QVERIFY(!opening->isEnabled());
    QCOMPARE(opening->toolTip(), u"Use a stock document to adjust an existing product's quantity."_s);
    QCOMPARE(field<QLineEdit>(form, "Barcode / SKU")->text(), u"8964000100080"_s);
    QCOMPARE(field<PopupLov>(form, "Category")->selected_code().value_or(QString()), u"APP"_s);
    shoot(form, "product_form_simple_edit");
    field<QDoubleSpinBox>(form, "Sale Price")->setValue(2550);
    QVERIFY(form.save());
    const Json body = last_body("PATCH", std::string("simple/products/") + kShirt);
    // The disabled field is left out of the body altogether. Sending it, even unchanged, would
    // hand the server a quantity.
    QVERIFY(!body.contains("opening_stock"));
    // The simple edit carries no version, unlike the advanced edit in the next test, which is
    // refused when its version is stale.
    QVERIFY(!body.contains("version"));
    QCOMPARE(body["sale_price"], Json(2550.0));
    const auto stored = server_->store().find("catalog/products", "reference", kShirt);
    QCOMPARE((*stored)["sales_price"], Json("2550.00"));  // held as text to the cent, as the seeded prices
    QCOMPARE((*stored)["unit"]["code"], Json("PCS"));     // the checkout's relation object stays
  }

  void an_advanced_edit_sends_the_version_and_a_stale_one_fails() {
    auto form = shirt();
    QCOMPARE(*form->record_version, Json(1));
    field<QLineEdit>(*form, "Short Name")->setText(u"Shirt"_s);
    // With false the form stays in use after the save, so this test can save a second time from
    // the same form.
    QVERIFY(form->save(false));
    QCOMPARE(last_body("PATCH", shirt_path())["version"], Json(1));
    // The form took the new version from the save. Had it kept 1, its own second save would be
    // refused as stale even with nobody else editing.
    QCOMPARE(*form->record_version, Json(2));
    // Another desk saves meanwhile: the next save of this form is refused and says so.
    server_->store().update("catalog/products", "reference", kShirt, [](Json &p) { p["version"] = 7; });
    // The form sends 2 while the store now holds 7, and the mismatch makes the server refuse.
    QVERIFY(!form->save(false));
    QVERIFY(form->told.last().startsWith(u"Save failed: This product was changed by someone else."_s));
    // After a refusal the button is enabled again with its ordinary text.
    QVERIFY(form->save_button->isEnabled());
    QCOMPARE(form->save_button->text(), u"Save"_s);
  }

  // A product an import made opens in the editor as one made there: its category, unit, tracking and
  // audit show, and an edit of it saves with the version it loaded.
  void an_imported_product_opens_and_saves() {
    const Json row{{"code", "IMP-FORM"},
                   {"name", "Imported Tea"},
                   {"category_code", "BEV"},
                   {"unit_code", "PCS"},
                   {"sales_price", "450.00"}};
    const ImportJob job =
        service_->start_import_job(u"products"_s, Json::array({row}), u"STRICT"_s, u"form-import"_s);
    ImportJob status = job;
    // At most ten polls with no pause between them, and the loop stops early on COMPLETED. If the
    // job is still not done, the comparison after the loop fails, so the test cannot hang.
    for (int poll = 0; poll < 10 && status.value("status", "") != "COMPLETED"; ++poll)
      status = service_->import_job_status(QString::fromStdString(job["job_reference"].get<std::string>()));
    QCOMPARE(status["status"], Json("COMPLETED"));
    // Looked up by the code the import row gave, because the reference is made by the server and
    // is not known to the test.
    const auto stored = server_->store().find("catalog/products", "code", "IMP-FORM");
    QVERIFY(stored);
    const QString ref = QString::fromStdString((*stored)["reference"].get<std::string>());
    const Json detail = service_->detail(u"catalog/products"_s, ref);
    auto form = advanced(ref, detail);
    QCOMPARE(field<QLineEdit>(*form, "Product Name")->text(), u"Imported Tea"_s);
    QCOMPARE(field<PopupLov>(*form, "Category")->selected_code().value_or(QString()), u"BEV"_s);
    QCOMPARE(field<PopupLov>(*form, "Base Unit")->selected_code().value_or(QString()), u"PCS"_s);
    QCOMPARE(field<QDoubleSpinBox>(*form, "Default Sales Price")->value(), 450.0);
    // The import row said nothing about stock, batch or negative stock. These three checks read
    // the values the stored product got without them.
    QVERIFY(field<QCheckBox>(*form, "Track Stock")->isChecked());
    QVERIFY(!field<QCheckBox>(*form, "Track Batch")->isChecked());
    QVERIFY(!field<QCheckBox>(*form, "Allow Negative Stock")->isChecked());
    form->tabs->setCurrentIndex(tab_index(*form, u"Audit Information"_s));
    QCOMPARE(form->audit_values[u"Created By"_s]->text(), u"Ayesha Malik"_s);
    // The newest line of a product that came in by import says so in the audit table's first cell.
    QCOMPARE(form->audit_table->item(0, 0)->text(), u"IMPORTED"_s);
    QCOMPARE(*form->record_version, Json(1));
    field<QLineEdit>(*form, "Short Name")->setText(u"Tea"_s);
    QVERIFY(form->save(false));
    const Json body = last_body("PATCH", "catalog/products/" + ref.toStdString());
    QCOMPARE(body["version"], Json(1));
    // The picker sends back the reference it was filled with, so opening and saving the product
    // does not change its category.
    QCOMPARE(body["category_ref"], (*stored)["category_reference"]);
    QCOMPARE(body["track_batch"], Json(false));
    // Read from the store again, because stored is a copy taken before the edit.
    QCOMPARE((*server_->store().find("catalog/products", "code", "IMP-FORM"))["short_name"], Json("Tea"));
  }

  void the_category_quick_add_fills_the_picker() {
    ScriptedForm form(lov_.get(), service_.get(), std::nullopt, std::nullopt, nullptr, true);
    form.show();
    form.add_category_button->click();
    // A QPointer turns null when the dialog is deleted, so the checks below never touch a dangling
    // pointer.
    QPointer<QDialog> dialog = form._category_dialog;
    QVERIFY(dialog);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    form.open_category_quick_add();  // the same one comes forward
    QCOMPARE(form._category_dialog.data(), dialog.data());
    auto *quick = qobject_cast<SimpleCategoryQuickAddDialog *>(dialog.data());
    quick->name_edit->setText(u"Festive Hampers"_s);
    quick->save();
    // The dialog goes away through the event loop after the save, so the test waits for the form's
    // pointer to empty before reading the picker.
    QTRY_VERIFY(!form._category_dialog);
    auto *picker = field<PopupLov>(form, "Category");
    QVERIFY(picker->selected_key());
    // Just the name behind the dash is compared; the code in front of it was not chosen by this
    // test.
    QVERIFY(picker->display()->text().endsWith(u" — Festive Hampers"_s));
    // In the advanced form it does nothing.
    auto adv = advanced();
    adv->open_category_quick_add();
    QVERIFY(!adv->_category_dialog);
  }

  // ---- lazy loading ----

  void the_form_shows_before_the_detail_arrives() {
    // Holds one answer back for 600 ms, which leaves time to look at the form while it is still
    // loading.
    server_->faults().delay("GET", shirt_path(), 600, 1);
    auto form = advanced(QString::fromLatin1(kShirt));
    QVERIFY(!form->save_button->isEnabled());
    // Asks whether the line would be seen if the form were shown, which it is not yet.
    QVERIFY(form->status_line->isVisibleTo(form.get()));
    QCOMPARE(form->status_line->text(), u"Loading product details…"_s);
    QVERIFY(requests("GET", shirt_path()).empty());  // not before the loop runs
    QVERIFY(form->save_new_button->isHidden());
    form->show();
    // Runs the loop once, which starts the load; the answer is still held back, so the save below
    // meets a form without its product.
    QCoreApplication::processEvents();
    QVERIFY(!form->save());  // Save waits: nothing to save yet
    form->tabs->setCurrentIndex(tab_index(*form, u"Audit Information"_s));
    // The audit tab is opened before the detail is there and shows a dash for the missing value.
    QCOMPARE(form->audit_values[u"Product Code"_s]->text(), u"—"_s);
    QTRY_VERIFY_WITH_TIMEOUT(form->save_button->isEnabled(), 5000);
    QVERIFY(!form->status_line->isVisibleTo(form.get()));
    QCOMPARE(field<QLineEdit>(*form, "Product Name")->text(), u"Cotton Shirt"_s);
    // The tab that was already open is filled when the detail arrives, without being opened again.
    QCOMPARE(form->audit_values[u"Product Code"_s]->text(), u"PRD-SHIRT"_s);
    QCOMPARE(form->audit_values[u"Created By"_s]->text(), u"Ayesha Malik"_s);
    QVERIFY(form->audit_table->rowCount() >= 1);
    shoot(*form, "product_form_audit");
    // One request serves the fields and the audit tab together.
    QCOMPARE(requests("GET", shirt_path()).size(), size_t(1));
  }

  // An answer that is not the product (empty, a page, another record) is a failed load too: the form
  // never shows blank fields that Save would send over the product.
  void a_detail_that_is_not_the_product_keeps_save_off_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    // All three answers come with status 200, so the form has to judge the body; the status gives
    // no sign of the failure.
    QTest::newRow("empty 200") << QByteArray() << QByteArray("application/json");
    QTest::newRow("html 200") << QByteArray("<html>Welcome</html>") << QByteArray("text/html");
    // Valid JSON in the shape of a product, but its reference is r-other and not the one asked
    // for. Accepting it would put one product's fields under another's reference.
    QTest::newRow("another product") << QByteArray(R"({"reference":"r-other","name":"Other","version":2})")
                                     << QByteArray("application/json");
  }
  void a_detail_that_is_not_the_product_keeps_save_off() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    // Applied to every such request, so a repeated read gets the same wrong answer and cannot
    // rescue the load.
    server_->faults().fail_raw("GET", shirt_path(), 200, body.toStdString(), type.toStdString(),
                               Faults::kAlways);
    auto form = advanced(QString::fromLatin1(kShirt));
    QTRY_VERIFY(!form->told.isEmpty());
    QCOMPARE(form->told,
             QStringList{u"Unable to edit: The request could not be completed. Please try again."_s});
    QVERIFY(!form->save_button->isEnabled());
    QVERIFY(!form->save());
    // The refused save sent nothing, so the stored product cannot have been overwritten with blank
    // fields.
    QVERIFY(requests("PATCH", shirt_path()).empty());
  }

  void a_failed_detail_keeps_save_off() {
    server_->faults().fail("GET", shirt_path(), 404, Json{{"detail", "Product not found."}});
    auto form = advanced(QString::fromLatin1(kShirt));
    QTRY_VERIFY(!form->told.isEmpty());
    // Here the server's own explanation is shown. The unusable answers in the test above have
    // none, so they end in the general message.
    QCOMPARE(form->told, QStringList{u"Unable to edit: Product not found."_s});
    QCOMPARE(form->status_line->text(), u"Product details could not be loaded. Close and try again."_s);
    QVERIFY(!form->save_button->isEnabled());
  }

  void one_request_per_worker_name() {
    auto form = shirt();
    // Keeps the first request running for 400 ms, so the tab changes below all fall within it.
    // Without the delay the section could load between two of them and the test would prove less.
    server_->faults().delay("GET", shirt_path() + "/variant-editor-data", 400, 1);
    const int variants = tab_index(*form, u"Variants"_s);
    for (int i = 0; i < 3; ++i) {
      form->tabs->setCurrentIndex(variants);
      form->tabs->setCurrentIndex(0);
    }
    form->tabs->setCurrentIndex(variants);
    QTRY_VERIFY_WITH_TIMEOUT(!form->variants_content->isHidden(), 5000);
    QCOMPARE(requests("GET", shirt_path() + "/variant-editor-data").size(), size_t(1));
    // Loaded once: showing it again asks nothing.
    form->tabs->setCurrentIndex(0);
    form->tabs->setCurrentIndex(variants);
    QCOMPARE(requests("GET", shirt_path() + "/variant-editor-data").size(), size_t(1));
  }

  void a_closed_form_drops_its_late_report() {
    // The delay makes sure the form is destroyed while its worker is still waiting for the answer.
    server_->faults().delay("GET", shirt_path(), 300, 1);
    auto form = advanced(QString::fromLatin1(kShirt));
    QCoreApplication::processEvents();  // the load starts
    form.reset();
    // Waits for the worker while this thread runs no events, so a report it posts stays queued
    // until the processEvents() below delivers it.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();  // the report finds no form; nothing crashes
    // The load did run after the form was gone, so its report had a closed form to find.
    QCOMPARE(requests("GET", shirt_path()).size(), size_t(1));
  }

  // ---- variants ----

  void combinations_data() {
    QTest::addColumn<QStringList>("first");  // names; references are the names
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("third");
    QTest::addColumn<QStringList>("known");  // "a+b" sets already present
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("nested order") << QStringList{u"Red"_s, u"Blue"_s} << QStringList{u"S"_s, u"M"_s}
                                  << QStringList{} << QStringList{}
                                  << QStringList{u"Red / S"_s, u"Red / M"_s, u"Blue / S"_s, u"Blue / M"_s};
    // An attribute with no ticked value is skipped. Multiplying by its zero values would give no
    // variants at all; skipping it leaves 1 x 2 = 2.
    QTest::newRow("an untouched third attribute")
        << QStringList{u"Red"_s} << QStringList{u"S"_s, u"M"_s} << QStringList{} << QStringList{}
        << QStringList{u"Red / S"_s, u"Red / M"_s};
    // Red and Blue with M would give two sets. Blue / M is already known as M+Blue, since the set
    // key does not depend on the order, so Red / M is left.
    QTest::newRow("a known set in another order")
        << QStringList{u"Red"_s, u"Blue"_s} << QStringList{u"M"_s} << QStringList{}
        << QStringList{u"M+Blue"_s} << QStringList{u"Red / M"_s};
    QTest::newRow("three attributes")
        << QStringList{u"Red"_s} << QStringList{u"S"_s} << QStringList{u"Cotton"_s, u"Linen"_s}
        << QStringList{} << QStringList{u"Red / S / Cotton"_s, u"Red / S / Linen"_s};
  }
  void combinations() {
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, third);
    QFETCH(QStringList, known);
    QList<product_rules::TickedAttribute> attributes;
    for (const QStringList &names : {first, second, third}) {
      product_rules::TickedAttribute a;
      // The name serves as both the reference and the text, which lets the known sets be written
      // with readable names.
      for (const QString &n : names) a.append({n, n});
      attributes.append(a);
    }
    QSet<QString> sets;
    // The known sets go through the same key function that the generator's sets are compared by; a
    // key joined by hand could miss a match.
    for (const QString &k : known) sets.insert(product_rules::set_key(k.split(u'+')));
    QStringList labels;
    for (const auto &c : product_rules::new_combinations(attributes, sets)) labels << c.label;
    QTEST(labels, "labels");
    // A repeat prepares nothing.
    QVERIFY(product_rules::new_combinations(attributes, sets).isEmpty());
  }

  void generating_variants_in_the_grid() {
    auto form = shirt();
    QVERIFY(open_variants(*form));
    const int saved = form->variant_grid->rowCount();
    QCOMPARE(saved, 3);  // the seeded Small / White, Medium / White, Large / Blue
    QCOMPARE(form->variant_grid->item(0, 1)->text(), u"Small"_s);
    QCOMPARE(form->variant_grid->item(0, 8)->text(), u"Yes"_s);
    // Saved variants are read-only in the grid; the generated rows below can be edited until they
    // are saved.
    QVERIFY(!(form->variant_grid->item(0, 1)->flags() & Qt::ItemIsEditable));
    form->_generate_variants();
    QCOMPARE(form->told.last(),
             u"Select values: Select one or more active values before generating variants."_s);
    // Tick White and Blue under Colour, Small and Medium under Size.
    QCOMPARE(form->attribute_tree->topLevelItemCount(), 2);  // the inactive Material is not offered
    // Two sizes and two colours make four sets. Small / White and Medium / White are already
    // saved, so two are new.
    tick(*form, {u"White"_s, u"Blue"_s, u"Small"_s, u"Medium"_s});
    form->_generate_variants();
    QCOMPARE(
        form->told.last(),
        u"Variants generated: 2 new variant combination(s) prepared. Existing combinations were not duplicated."_s);
    QCOMPARE(form->variant_grid->rowCount(), saved + 2);
    // Size comes first in the tree, so Size values turn slowest; Small/White and Medium/White exist.
    QCOMPARE(form->variant_grid->item(saved, 1)->text(), u"Cotton Shirt — Small / Blue"_s);
    QCOMPARE(form->variant_grid->item(saved + 1, 1)->text(), u"Cotton Shirt — Medium / Blue"_s);
    QCOMPARE(form->variant_grid->item(saved, 5)->text(), u"2499.00"_s);
    QVERIFY(form->variant_grid->item(saved, 1)->flags() & Qt::ItemIsEditable);
    // This is the button that activates or deactivates a variant, and an unsaved row has no stored
    // variant for it to act on.
    QVERIFY(!form->variant_grid->cellWidget(saved, 9)->isEnabled());
    // The ticks are still set, and the two prepared rows count as present although they are not
    // saved, so the second press adds none.
    form->_generate_variants();
    QVERIFY(form->told.last().startsWith(u"Variants generated: 0 new"_s));
    shoot(*form, "product_form_variants");
  }

  void a_failed_variant_stops_the_walk() {
    auto form = shirt();
    QVERIFY(open_variants(*form));
    const int saved = form->variant_grid->rowCount();
    // Keep four unsaved rows; the second takes a name the product already has.
    QVERIFY(generate_all_variants(*form, 4));
    form->variant_grid->item(saved + 1, 1)->setText(u"Small"_s);
    // An edit on the last of the four rows, which is never sent. It is there to prove that typed
    // text survives the reload after the failure.
    form->variant_grid->item(saved + 3, 1)->setText(u"Edited Name"_s);
    form->told.clear();
    form->_save_variants(true);
    // The first row is stored and the second refused; the walk ends there, so the third and fourth
    // are not sent.
    QCOMPARE(requests("POST", "catalog/variants").size(), size_t(2));
    QCOMPARE(form->told.size(), 2);
    QVERIFY(form->told[0].startsWith(u"Variant could not be saved: Small\n\n"_s));
    QCOMPARE(form->told[1], u"Variants saved: 1 variant(s) saved; stopped at Small."_s);
    QVERIFY(section_loaded(*form, u"variants"_s));
    // One more saved row; the three not sent return as they were edited.
    QCOMPARE(form->variant_grid->rowCount(), saved + 1 + 3);
    // After the reload the stored rows come first, now one more, followed by the three unsaved
    // ones. With 3 seeded rows those are rows 4 to 6, and the edited row is the last, row 6.
    QCOMPARE(form->variant_grid->item(saved + 1 + 2, 1)->text(), u"Edited Name"_s);
    // The first unsaved row is the refused one. It must not be marked as stored, or a later save
    // would pass it over.
    QVERIFY(!form->variant_grid->item(saved + 1, 0)->data(ProductForm::PersistedRole).toBool());
  }

  // A variant create whose answer goes wrong on its way: the user is told it is not confirmed, never
  // that it failed, and the next save ends with the variant stored once.
  void each_fault_on_a_variant_create_ends_in_one_variant_data() { write_faults::add_rows("variant create"); }
  void each_fault_on_a_variant_create_ends_in_one_variant() {
    QFETCH(int, fault);
    const QString name = u"Fault Road Shirt"_s;
    auto form = shirt();
    QVERIFY(open_variants(*form));
    const int saved = form->variant_grid->rowCount();
    QVERIFY(generate_all_variants(*form, 1));
    form->variant_grid->item(saved, 1)->setText(name);
    // Counts in the server's store and not in the grid, because a duplicate could exist there
    // without being shown.
    const auto holding = [&] {
      std::size_t n = 0;
      for (const Json &v : server_->store().get("catalog/variants"))
        if (v.value("name", Json()) == name.toStdString()) ++n;
      return n;
    };
    // The rule's number is kept so that the fault can be lifted again before the second save.
    const int rule =
        write_faults::apply(server_->faults(), "POST", "catalog/variants", write_faults::Fault(fault));
    ModalAnswers answers;
    // Accepts up to four message boxes that do not go through the form's own hooks; their texts
    // are kept in answers.seen and checked further down.
    for (int i = 0; i < 4; ++i) answers.then_accept_box();
    form->told.clear();
    form->_save_variants(true);
    // Lifted before the second save, so that save can reach the server and settle what became of
    // the first.
    server_->faults().remove(rule);
    QVERIFY(!form->told.isEmpty());
    QVERIFY2(form->told[0].startsWith(u"Not confirmed: "_s + name + u"\n\n"_s +
                                      api_errors::outcome_unknown_message()),
             qPrintable(form->told[0]));
    QVERIFY(section_loaded(*form, u"variants"_s));
    form->_save_variants(true);
    QVERIFY(section_loaded(*form, u"variants"_s));
    // Holds whether or not the first request had been stored. A second save that simply created
    // again would leave two where the first had arrived.
    QCOMPARE(holding(), std::size_t(1));
    // Looks through both sources of messages, the form's hooks and the boxes, since a claim of
    // failure could appear in either.
    for (const QString &word : form->told + answers.seen)
      QVERIFY2(!word.startsWith(u"Variant could not be saved"_s), qPrintable(word));
    // The stored variant shows as saved, and no unsaved copy of it is left to send again.
    int rows = 0;
    for (int r = 0; r < form->variant_grid->rowCount(); ++r)
      if (form->variant_grid->item(r, 1)->text() == name) {
        ++rows;
        QVERIFY(form->variant_grid->item(r, 0)->data(ProductForm::PersistedRole).toBool());
      }
    QCOMPARE(rows, 1);
  }

  void save_selected_without_ticks_sends_nothing() {
    auto form = shirt();
    QVERIFY(open_variants(*form));
    // False limits the save to ticked rows, while the tests above pass true for all unsaved ones.
    // With nothing ticked it still ends with a message, counting zero.
    form->_save_variants(false);
    QVERIFY(requests("POST", "catalog/variants").empty());
    QCOMPARE(form->told.last(), u"Variants saved: 0 variant(s) saved successfully."_s);
  }

  void a_toggle_reloads() {
    auto form = shirt();
    QVERIFY(open_variants(*form));
    auto *button = qobject_cast<QPushButton *>(form->variant_grid->cellWidget(0, 9));
    QCOMPARE(button->text(), u"Deactivate"_s);
    button->click();
    // The click sends the request before it returns, so it can be counted at once.
    QCOMPARE(requests("POST", "catalog/variants/rd4beeee410d5cc29e93e6a06/deactivate").size(), size_t(1));
    QVERIFY(section_loaded(*form, u"variants"_s));
    // The section may still count as loaded from before, so the wait is for the cell itself to
    // change.
    QTRY_COMPARE(form->variant_grid->item(0, 7)->text(), u"INACTIVE"_s);
    // Fetched from the cell again, because a reload may put a new button in the row and the
    // earlier pointer would then be stale.
    QCOMPARE(qobject_cast<QPushButton *>(form->variant_grid->cellWidget(0, 9))->text(), u"Activate"_s);
  }

  // ---- image ----

  void image_files_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("passes");
    QByteArray exact = png_bytes();
    // Zero bytes behind the end of a PNG do not disturb its decoding. The file reaches exactly 5 x
    // 1024 x 1024 = 5,242,880 bytes and is still a picture, so size is all that separates it from
    // the next row.
    exact.append(QByteArray(product_rules::MAX_IMAGE_BYTES - exact.size(), '\0'));
    QTest::newRow("5,242,880 bytes pass") << u"big.png"_s << exact << true;
    QTest::newRow("one byte more does not") << u"big.png"_s << (exact + QByteArray(1, '\0')) << false;
    // The content is checked against the extension: a real picture fails when its name claims the
    // other format.
    QTest::newRow("JPEG bytes named .png") << u"photo.png"_s << jpeg_bytes() << false;
    QTest::newRow("capital extension") << u"SHIRT.PNG"_s << png_bytes() << true;
    QTest::newRow("JPEG as .jpeg") << u"photo.jpeg"_s << jpeg_bytes() << true;
    QTest::newRow("empty file") << u"empty.png"_s << QByteArray() << false;
    // The eight signature bytes are right and seven bytes of text follow, 15 in all. The start of
    // the file is therefore not enough; the picture must decode. The length is given outright
    // instead of being counted from the text.
    QTest::newRow("signature without a picture")
        << u"broken.png"_s << QByteArray("\x89PNG\r\n\x1a\nrubbish", 15) << false;
    QTest::newRow("another type") << u"shirt.gif"_s << QByteArray("GIF89a") << false;
  }
  void image_files() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, passes);
    QTemporaryDir dir;
    const QString path = write_file(dir, name, bytes);
    QVERIFY(!path.isEmpty());
    auto form = shirt();
    QCOMPARE(form->_select_image(path), passes);
    QCOMPARE(form->upload_button->isEnabled(), passes);
    if (passes) {
      // The size is rounded to whole units of 1024 bytes, so the largest allowed file reads 5120
      // KB.
      QCOMPARE(form->image_status->text(),
               u"Ready to upload: %1 (%2 KB)"_s.arg(name).arg(qRound64(double(bytes.size()) / 1024.0)));
    } else {
      QCOMPARE(form->told,
               QStringList{u"Invalid image: Image must be PNG or JPEG and under the allowed size (5 MB)."_s});
    }
    // Choosing a file checks it locally; nothing is sent until the upload button is pressed.
    QVERIFY(server_->requests().all().empty());
  }

  void a_drop_takes_exactly_one_file() {
    QMimeData one, two, none;
    one.setUrls({QUrl::fromLocalFile(u"/tmp/a.png"_s)});
    two.setUrls({QUrl::fromLocalFile(u"/tmp/a.png"_s), QUrl::fromLocalFile(u"/tmp/b.png"_s)});
    none.setText(u"text"_s);
    QVERIFY(ProductImageDropArea::accepts(&one));
    // Two files are refused as a whole; the drop does not quietly take the first. The verdict
    // comes from the dropped data alone, and the test writes no files at these paths.
    QVERIFY(!ProductImageDropArea::accepts(&two));
    QVERIFY(!ProductImageDropArea::accepts(&none));
  }

  void upload_then_save_carries_the_new_version() {
    QTemporaryDir dir;
    const QString path = write_file(dir, u"shirt.png"_s, png_bytes(300, 200));
    QVERIFY(!path.isEmpty());
    auto form = shirt();
    QVERIFY(open_section(*form, u"Image"_s, u"image"_s));
    form->chosen_file = path;
    // The browse button gets its path from the scripted chooser, and the file goes through the
    // same check as any other before upload is offered.
    form->browse_button->click();
    form->upload_button->click();
    QCOMPARE(form->image_status->text(), u"Uploaded: shirt.png"_s);
    // The file has been sent, so there is nothing left to upload until another is chosen.
    QVERIFY(!form->upload_button->isEnabled());
    QVERIFY(form->remove_button->isEnabled());
    const Json version = *form->record_version;
    // The upload raised the product's version above the seeded 1, and the form has to take that
    // over.
    QVERIFY(version.get<long long>() > 1);
    shoot(*form, "product_form_image");
    QVERIFY(form->save(false));
    // Had the form kept the version from before the upload, this save would be refused as stale
    // because of its own image.
    QCOMPARE(last_body("PATCH", shirt_path())["version"], version);
    // Removal asks, then takes the removal's version.
    form->remove_button->click();
    QCOMPARE(form->told.last(), u"Remove image: Remove this product image?"_s);
    QCOMPARE(form->image_status->text(), u"No image uploaded."_s);
    QVERIFY(!form->remove_button->isEnabled());
    // The save adds one to the version and the removal at least one more, so the result lies above
    // version + 1. A form that missed the removal's version would stop at exactly that number.
    QVERIFY(form->record_version->get<long long>() > version.get<long long>() + 1);
  }

  void the_seeded_image_shows_and_a_broken_one_is_fetched_again() {
    const Json detail = service_->detail(u"catalog/products"_s, QString::fromLatin1(kShirt));
    QCOMPARE(detail["has_image"], Json(true));
    {
      auto form = shirt();
      form->tabs->setCurrentIndex(tab_index(*form, u"Image"_s));
      QTRY_COMPARE_WITH_TIMEOUT(form->image_status->text(), u"Current product image"_s, 5000);
      QVERIFY(form->remove_button->isEnabled());
      QVERIFY(!form->image_drop->pixmap().isNull());
    }
    // Spoils a single answer: right type and signature, but no picture behind it. The next fetch
    // gets the stored image again.
    server_->faults().fail_raw("GET", shirt_path() + "/image", 200,
                               std::string("\x89PNG\r\n\x1a\nbroken", 14), "image/png", 1);
    auto form = shirt();
    const int image = tab_index(*form, u"Image"_s);
    form->tabs->setCurrentIndex(image);
    QTRY_COMPARE_WITH_TIMEOUT(form->image_status->text(), u"The stored image could not be displayed."_s,
                              5000);
    QCOMPARE(form->image_drop->text(), u"Image unavailable"_s);
    // Nothing can be removed from a picture that could not be shown; the button returns with a
    // good load.
    QVERIFY(!form->remove_button->isEnabled());
    // Leaving the tab and coming back asks for the image again, because a picture that did not
    // decode does not count as loaded.
    form->tabs->setCurrentIndex(0);
    form->tabs->setCurrentIndex(image);
    QTRY_COMPARE_WITH_TIMEOUT(form->image_status->text(), u"Current product image"_s, 5000);
    // The broken answer and the good one. The first form's fetch is not among them, because
    // shirt() cleared the log when the second form was made.
    QCOMPARE(requests("GET", shirt_path() + "/image").size(), size_t(2));
  }

  void the_server_refuses_what_is_no_image() {
    const SandboxTokens tokens = server_->sign_in(demo::admin);
    // A multipart form is beyond the fixture's JSON sender; the client posts it.
    try {
      // JPEG bytes announced as PNG, sent through the service directly. The form's own check would
      // have stopped them, and this test is about the server's.
      service_->upload_product_image(QString::fromLatin1(kShirt), u"x.png"_s, jpeg_bytes(), u"image/png"_s);
      QFAIL("accepted");
    } catch (const ApiRequestError &error) {
      QCOMPARE(error.status_code(), std::optional<int>(422));
    }
    QVERIFY(!tokens.access_token.isEmpty());
  }

  void the_products_screen_opens_the_editor() {
    for (bool simple : {false, true}) {
      CatalogEntityPage page(u"Products"_s, u"catalog/products"_s, u"products"_s,
                             {catalog::ScreenColumn{u"code"_s, u"Code"_s}}, service_.get(), lov_.get(),
                             nullptr, simple);
      page.load();
      QString seen;
      bool opening_enabled = true;
      // Must be called before the page opens its dialog. Opening blocks in the dialog's own event
      // loop; the zero timer fires inside that loop, reads the form and rejects it, which lets the
      // blocked call return.
      const auto peek = [&] {
        QTimer::singleShot(0, [&] {
          if (auto *form = qobject_cast<ProductForm *>(QApplication::activeModalWidget())) {
            seen = form->heading_path->text();
            // The field is looked up by label and may be missing, in which case opening_enabled
            // keeps its value. It is checked for the simple form alone.
            if (QWidget *opening = form->fields.value(u"Opening Stock"_s))
              opening_enabled = opening->isEnabled();
            form->reject();
          } else if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            seen = other->windowTitle();  // anything else is a fault; close it so the test goes on
            other->reject();
          }
        });
      };
      peek();
      page.open_add();
      QCOMPARE(seen, u"Catalog / Products / New"_s);
      QVERIFY(page.table()->rowCount() > 0);
      page.table()->setCurrentCell(0, 0);
      page.table()->selectRow(0);
      // Drops the requests of the page load and the add, so the count below covers the edit alone.
      server_->clear_requests();
      // Emptied so that the heading left by the add cannot stand in for an edit that never opened.
      seen.clear();
      peek();
      page.edit_selected();
      QCOMPARE(seen, u"Catalog / Products / Edit"_s);
      // A simple edit reads the detail before the form opens (the advanced form reads it itself).
      if (simple) {
        QCOMPARE(server_->requests()
                     .matching("GET", "catalog/products/" + page.selected_reference()->toStdString())
                     .size(),
                 size_t(1));
        QVERIFY(!opening_enabled);
      }
      // The advanced form may be closed while its detail is still loading. The worker is waited
      // for here, before the page goes and the next round starts.
      QThreadPool::globalInstance()->waitForDone();
    }
  }

  void the_extension_tabs_of_an_unsaved_product() {
    auto form = advanced();
    QStringList titles;
    for (int i = 0; i < form->tabs->count(); ++i) titles << form->tabs->tabText(i);
    QCOMPARE(titles,
             (QStringList{u"Basic Information"_s, u"Units"_s, u"Pricing"_s, u"Inventory Controls"_s,
                          u"Tracking"_s, u"Barcodes"_s, u"Variants"_s, u"Image"_s, u"Audit Information"_s}));
    // Without a reference there is nothing to attach an image or an audit trail to, so these tabs
    // show a note in place of their content.
    QCOMPARE(form->image_note->text(), u"Save the product first, then upload an image."_s);
    QCOMPARE(form->audit_note->text(), u"Audit information will be available after the product is saved."_s);
    QVERIFY(form->image_content->isHidden());
    form->tabs->setCurrentIndex(tab_index(*form, u"Variants"_s));
    // Even opening the Variants tab asks the server nothing, since an unsaved product has no
    // reference to ask about.
    QVERIFY(server_->requests().all().empty());
  }
};

POS_TEST_WIDGETS_MAIN(TestProductForm)
}  // namespace test_product_form
#include "test_product_form.moc"
