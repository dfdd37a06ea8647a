// The catalog's forms against the substitute server: the master-data dialog (payload per screen,
// required fields, a failed load, Save and New, a stale edit), the attribute views and export, and
// the opening-stock form and details view.
#include "api/api_client.h"
#include "modal_answers.h"
#include "services/catalog_service.h"
#include "services/lov_service.h"
#include "services/xlsx_reader.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/serial_entry_dialog.h"
#include "ui/pages/catalog/attribute_details_dialog.h"
#include "ui/pages/catalog/catalog_entity_page.h"
#include "ui/pages/catalog/catalog_form_helpers.h"
#include "ui/pages/catalog/catalog_master_dialog.h"
#include "ui/pages/catalog/opening_stock_form.h"
#include "ui/widgets/popup_lov.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace test_catalog_forms {

using namespace Qt::StringLiterals;

namespace {

// Scans the screen table for an exact title and returns a reference to the table's own entry, not
// a copy, so callers can hold it as a const reference. The first match wins.
const catalog::ScreenSpec &spec_of(const QString &title) {
  for (const auto &spec : catalog::SCREEN_SPECS)
    if (spec.title == title) return spec;
  // A title missing from the table is a mistake in the test itself, so the run aborts here. qFatal
  // does not return, which is why no value follows it.
  qFatal("no screen");
}

// Builds the shape a picker selection takes. The key is what ends up in the payload's *_ref
// members, while the code and the display text serve the field; an item with key "rp" gives
// "product_ref":"rp".
Json item(const std::string &key, const std::string &code, const std::string &display) {
  return Json{{"key", key}, {"code", code}, {"display_value", display}};
}

// Sets each labelled field: pickers take an item, texts a string, checks a boolean, spin boxes a number.
void fill(CatalogMasterDialog &dialog, const Json &values) {
  // The first cast that fits decides how the value is read, and each branch expects its own JSON
  // type. A QSpinBox takes a number, but a QDoubleSpinBox takes decimal text such as "12.5", which
  // std::stod converts. A number given there makes get<std::string> throw. A widget of another
  // type is skipped without a message.
  for (auto it = values.begin(); it != values.end(); ++it) {
    // Fields are looked up by their label text, so a renamed label breaks the tests that use it.
    QWidget *w = dialog.field(QString::fromStdString(it.key()));
    // A failed QVERIFY2 returns from fill alone. The failure is recorded, but the calling test
    // carries on with the remaining fields untouched.
    QVERIFY2(w, it.key().c_str());
    // The picker is tested before the plain widgets so that it receives the whole item and not
    // just a text.
    if (auto *picker = qobject_cast<LovLineEdit *>(w))
      picker->set_selection(it.value());
    else if (auto *line = qobject_cast<QLineEdit *>(w))
      line->setText(QString::fromStdString(it.value().get<std::string>()));
    else if (auto *notes = qobject_cast<QPlainTextEdit *>(w))
      notes->setPlainText(QString::fromStdString(it.value().get<std::string>()));
    else if (auto *check = qobject_cast<QCheckBox *>(w))
      check->setChecked(it.value().get<bool>());
    else if (auto *spin = qobject_cast<QSpinBox *>(w))
      spin->setValue(it.value().get<int>());
    else if (auto *decimal = qobject_cast<QDoubleSpinBox *>(w))
      decimal->setValue(std::stod(it.value().get<std::string>()));
    else if (auto *choice = qobject_cast<QComboBox *>(w))
      choice->setCurrentText(QString::fromStdString(it.value().get<std::string>()));
    else if (auto *date = qobject_cast<QDateEdit *>(w))
      date->setDate(QDate::fromString(QString::fromStdString(it.value().get<std::string>()), Qt::ISODate));
  }
}

// Makes an unsaved draft (null document number, version 0) with the given number of lines. The
// codes are distinct only when that number has no common factor with 37: for 120, i = 1 gives n =
// 37 and i = 4 gives 148 % 120 = 28, and 0 to 119 each come up once. With 37 lines, every n would
// be 0.
Json opening_detail(int lines) {
  Json list = Json::array();
  for (int i = 0; i < lines; ++i) {
    // Unsorted on purpose: the view sorts by product code.
    const int n = (i * 37) % lines;
    // Counting from 1000 keeps the codes at four digits, so sorting them as text matches their
    // numeric order. Names and quantities follow n, not i, so they stay with their code after
    // sorting. For 120 lines that gives 12 "Tea cAB" lines, all with odd n and so a quantity of
    // 2.5.
    list.push_back(Json{{"product_code", "P-" + std::to_string(1000 + n)},
                        {"product_name", n % 10 == 3 ? "Tea cAB" : "Rice"},
                        {"variant_code", ""},
                        {"unit_code", "PCS"},
                        {"quantity", n % 2 ? "2.5" : "1"},
                        {"unit_cost", "7"},
                        {"batch_number", nullptr},
                        {"serial_numbers", "S1|S2, S3"}});
  }
  // The serial text of each line mixes both separators, "|" and ",", and details_pages_and_search
  // expects it to count as 3.
  return Json{{"document_number", nullptr}, {"version", 0}, {"status", "DRAFT"}, {"lines", list}};
}

}  // namespace

// Each slot whose name ends in _data supplies the rows for the slot of the same name without that
// ending. QObject must stay the first base because moc requires it. The second base is private and
// provides server_, along with start, stop and make_services.
class TestCatalogForms : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<CatalogService> catalog_;
  // Also serves as a CatalogService, which lets service_for hand it out under the base type. The
  // forms receive these services as raw pointers, so a form must be destroyed before its service;
  // here each form is local to a test.
  std::unique_ptr<InventoryService> inventory_;
  std::unique_ptr<LovService> lov_;

  // Paths under "inventory/" go to the inventory service and the rest to the catalog service, so
  // "inventory/locations" gets inventory_ and "catalog/brands" gets catalog_.
  CatalogService *service_for(const QString &path) {
    return path.startsWith(u"inventory/"_s) ? inventory_.get() : catalog_.get();
  }
  // Without a reference the dialog adds a record. With one it edits that record and has already
  // tried to load it when the constructor returns, so a test that expects a failed load must queue
  // its modal answers before calling this.
  std::unique_ptr<CatalogMasterDialog> master(const QString &title,
                                              const std::optional<QString> &reference = std::nullopt) {
    const auto &spec = spec_of(title);
    return std::make_unique<CatalogMasterDialog>(title, lov_.get(), service_for(spec.path), spec.path,
                                                 reference);
  }
  // Finds the reference the server holds for a record code. The tenant is checked as well, so a
  // record of another tenant with the same code cannot be picked up.
  QString ref_of(const std::string &path, const std::string &code) {
    for (const Json &r : server_->store().get(path))
      if (r.value("code", "") == code && r.value("tenant_code", "") == "DEMO")
        return QString::fromStdString(r["reference"].get<std::string>());
    // No match is not reported here. The caller gets a null string, and its own checks have to
    // catch it.
    return {};
  }
  // Counts the recorded POSTs to a route, including earlier ones from the same test unless
  // clear_requests was called in between.
  std::size_t posts(const std::string &route) { return server_->requests().matching("POST", route).size(); }

 private Q_SLOTS:
  // QtTest runs this before each test function and before each data row. Tests rely on a clean
  // request log: save_and_new_resets expects exactly one POST without clearing the log first.
  void init() {
    start();
    make_services(catalog_, inventory_, lov_);
  }
  // QtTest calls this even after a failed check, so an early return from a test still stops what
  // start() began.
  void cleanup() { stop(); }

  // ---- master-data dialog ----

  void master_payload_data() {
    // Values and expected payload are carried as JSON text and parsed in the test. The names given
    // here must match the QFETCH names there, and each row must stream its cells in this column
    // order.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("expected");
    // The spaces around " Tea " and " Leaf teas " must be gone from the payload. The parent
    // travels as its key "r1", and the untouched status comes out as ACTIVE.
    QTest::newRow("categories: key order, parent picker")
        << u"Categories"_s
        << uR"({"Display Order":4,"Description":" Leaf teas ","Parent Category":{"key":"r1","code":"BEV","display_value":"BEV — Beverages"},"Category Name":" Tea "})"_s
        << uR"({"name":"Tea","parent_ref":"r1","description":"Leaf teas","display_order":4,"status":"ACTIVE"})"_s;
    QTest::newRow("units: check and precision")
        << u"Units"_s
        << uR"({"Unit Name":"Gram","Short Name / Symbol":"g","Decimal Quantity Allowed":true,"Decimal Precision":2,"Status":"INACTIVE"})"_s
        << uR"({"name":"Gram","symbol":"g","decimal_allowed":true,"decimal_precision":2,"status":"INACTIVE"})"_s;
    // The factor leaves as the text "12.5", not as a JSON number. The product picker is left
    // empty, which is sent as null rather than omitted.
    QTest::newRow("unit conversions: factor as decimal text")
        << u"Unit Conversions"_s
        << uR"({"From Unit":{"key":"rb","code":"BOX","display_value":"BOX"},"To Unit":{"key":"rp","code":"PCS","display_value":"PCS"},"Conversion Factor":"12.5","Effective Date":"2026-03-01"})"_s
        << uR"({"product_ref":null,"from_unit_ref":"rb","to_unit_ref":"rp","conversion_factor":"12.5","effective_date":"2026-03-01","status":"ACTIVE"})"_s;
    // The untouched prices differ in type: sales_price is the text "0", while purchase_price and
    // minimum_price are the number 0. With no attribute value chosen, the list is sent empty, not
    // null.
    QTest::newRow("variants: extras last, price starts at 0")
        << u"Product Variants"_s
        << uR"({"Parent Product":{"key":"rs","code":"PRD-SHIRT","display_value":"PRD-SHIRT"},"SKU":"SHIRT-XL"})"_s
        << uR"({"product_ref":"rs","sku":"SHIRT-XL","sales_price":"0","status":"ACTIVE","attribute_value_refs":[],"purchase_price":0,"minimum_price":0})"_s;
    // One picked value becomes a list of one key, ["rv"]. The SKU was left blank and is sent as an
    // empty text, unlike an empty picker, which gives null.
    QTest::newRow("variants: chosen attribute value")
        << u"Product Variants"_s
        << uR"({"Parent Product":{"key":"rs","code":"PRD-SHIRT","display_value":"PRD-SHIRT"},"Attribute Value":{"key":"rv","code":"XL","display_value":"XL"},"Sales Price":"2799.5"})"_s
        << uR"({"product_ref":"rs","sku":"","sales_price":"2799.5","status":"ACTIVE","attribute_value_refs":["rv"],"purchase_price":0,"minimum_price":0})"_s;
    // The combo box shows "Code 128" but the payload carries CODE128. The untouched quantity comes
    // out as "1", without a decimal part.
    QTest::newRow("barcodes: type code, one unit by default")
        << u"Product Barcodes"_s
        << uR"({"Product":{"key":"rt","code":"PRD-TEA","display_value":"PRD-TEA"},"Barcode":"8964000100999","Barcode Type":"Code 128","Unit":{"key":"rp","code":"PCS","display_value":"PCS"}})"_s
        << uR"({"product_ref":"rt","variant_ref":null,"barcode":"8964000100999","barcode_type":"CODE128","unit_ref":"rp","quantity_represented":"1","status":"ACTIVE"})"_s;
    // The item has an empty code, so the payload falls back to its display text, trimmed from "
    // USD " to "USD".
    QTest::newRow("price lists: currency without code sends its text")
        << u"Price Lists"_s
        << uR"({"Price List Name":"Staff","Currency":{"key":"rc","code":"","display_value":" USD "},"Priority":3})"_s
        << uR"({"name":"Staff","currency_code":"USD","company_ref":null,"branch_ref":null,"price_type":"","priority":3,"status":"ACTIVE"})"_s;
    // Here the payload takes the item's code, WAREHOUSE, and not its key "rw" as the reference
    // fields do. Unticked checks are sent as false instead of being left out.
    QTest::newRow("locations: location type code")
        << u"Inventory Locations"_s
        << uR"({"Location Name":"Cold Room","Location Type":{"key":"rw","code":"WAREHOUSE","display_value":"WAREHOUSE — Warehouse"},"Allow Transfer":true})"_s
        << uR"({"company_ref":null,"branch_ref":null,"parent_ref":null,"name":"Cold Room","location_type":"WAREHOUSE","allow_sales_issue":false,"allow_purchase_receipt":false,"allow_transfer":true,"status":"ACTIVE"})"_s;
  }
  // The picker keys in the rows, such as "r1", are made up. That works because the test reads
  // payload() and never saves, so the server does not have to resolve them.
  void master_payload() {
    QFETCH(QString, title);
    QFETCH(QString, values);
    QFETCH(QString, expected);
    auto dialog = master(title);
    fill(*dialog, Json::parse(values.toStdString()));
    // The expected text is parsed and dumped again so that its spacing does not count. Comparing
    // dumps is stricter than comparing values: 0 and 0.0 are equal as JSON numbers but differ as
    // text.
    QCOMPARE(QString::fromStdString(dialog->payload().dump()),
             QString::fromStdString(Json::parse(expected.toStdString()).dump()));
  }

  // The names in the messages are not always the form's labels: "Brand Name" is reported as Name,
  // and "Parent Product" as Product Ref. Each row holds the exact full text, so a change of
  // wording must be made here too.
  void required_fields_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("told");
    QTest::newRow("conversions without units")
        << u"Unit Conversions"_s << u"{}"_s
        << u"Validation: Complete the following field(s): From Unit, To Unit"_s;
    // Both units are filled, so the check for missing fields passes and the rule that compares
    // them is the one that answers.
    QTest::newRow("same unit twice")
        << u"Unit Conversions"_s
        << uR"({"From Unit":{"key":"rp","code":"PCS","display_value":"PCS"},"To Unit":{"key":"rp","code":"PCS","display_value":"PCS"}})"_s
        << u"Validation: From Unit and To Unit must be different."_s;
    // A name of spaces only counts as missing, because it is trimmed before it is checked.
    QTest::newRow("brand without name") << u"Brands"_s << uR"({"Brand Name":"   "})"_s
                                        << u"Validation: Complete the following field(s): Name"_s;
    QTest::newRow("variant without product")
        << u"Product Variants"_s << u"{}"_s << u"Validation: Complete the following field(s): Product Ref"_s;
    QTest::newRow("barcode without product and unit")
        << u"Product Barcodes"_s << u"{}"_s
        << u"Validation: Complete the following field(s): Product Ref, Unit Ref"_s;
  }
  void required_fields() {
    QFETCH(QString, title);
    QFETCH(QString, values);
    QFETCH(QString, told);
    auto dialog = master(title);
    fill(*dialog, Json::parse(values.toStdString()));
    // The answer has to be queued before save(), since the message box is modal and would
    // otherwise wait for a user.
    ModalAnswers answers;
    answers.then_accept_box();
    // Requests made while the dialog was built are dropped, so the count below covers save()
    // alone.
    server_->clear_requests();
    QVERIFY(!dialog->save());
    // Comparing the whole list checks the wording and also that no second box appeared.
    QCOMPARE(answers.seen, QStringList{told});
    QCOMPARE(server_->requests().matching("POST", ".*").size(), std::size_t(0));
  }

  // The answer is queued first because the message box already opens while the dialog is being
  // constructed.
  void failed_load_opens_nothing() {
    ModalAnswers answers;
    answers.then_accept_box();
    auto dialog = master(u"Brands"_s, u"r-none"_s);
    QVERIFY(!dialog->loaded());
    QCOMPARE(answers.seen.size(), 1);
    // Only the prefix is fixed; what follows it is the reason for the failed load.
    QVERIFY(answers.seen[0].startsWith(u"Unable to edit: "_s));
  }

  // An edit fills its pickers from the reference and display pairs; a stale version is refused.
  void edit_fills_pickers_and_a_stale_save_is_shown() {
    auto dialog = master(u"Categories"_s, ref_of("catalog/categories", "BEV-TEA"));
    QVERIFY(dialog->loaded());
    auto *parent = qobject_cast<LovLineEdit *>(dialog->field(u"Parent Category"_s));
    QCOMPARE(parent->display()->text(), u"BEV — Beverages"_s);
    QCOMPARE(parent->selected_code().value_or(QString()), u"BEV"_s);
    QCOMPARE(qobject_cast<QLineEdit *>(dialog->field(u"Category Name"_s))->text(), u"Tea and Coffee"_s);
    // The dialog is never shown here, so isVisible() would be false for every child. isHidden()
    // tells whether the button itself was hidden, which is what an edit does to Save and New.
    QCOMPARE(dialog->save_new_button()->isHidden(), true);
    // The record's version is changed in the store after the dialog has read it, as if another
    // user had saved in between. The version the dialog still holds no longer matches, so its save
    // is refused.
    server_->store().write([](Json &doc) {
      for (Json &c : doc["catalog/categories"])
        if (c.value("code", "") == "BEV-TEA") c["version"] = 5;
    });
    ModalAnswers answers;
    answers.then_accept_box();
    QVERIFY(!dialog->save());
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY2(answers.seen[0].startsWith(u"Save failed: This record was changed by someone else"_s),
             qPrintable(answers.seen[0]));
    // After the refusal the button must be usable again and carry its normal caption, or the user
    // could not retry.
    QVERIFY(dialog->save_button()->isEnabled());
    QCOMPARE(dialog->save_button()->text(), u"Save"_s);
  }

  // Each field is set to something other than its default (QR Code, 6, INACTIVE), so the checks
  // after saving can tell a reset form from one that kept its values. The references are real
  // because this payload does reach the server.
  void save_and_new_resets() {
    auto dialog = master(u"Product Barcodes"_s);
    fill(*dialog,
         Json{{"Product", item(ref_of("catalog/products", "PRD-TEA").toStdString(), "PRD-TEA", "PRD-TEA")},
              {"Unit", item(ref_of("catalog/units", "PCS").toStdString(), "PCS", "PCS")},
              {"Barcode", "8964000177777"},
              {"Barcode Type", "QR Code"},
              {"Quantity Represented", "6"},
              {"Status", "INACTIVE"}});
    dialog->save_and_new();
    QCOMPARE(posts("catalog/barcodes"), std::size_t(1));
    // The dialog stays in add mode for the next record, so its title is unchanged.
    QCOMPARE(dialog->windowTitle(), u"Add Product Barcodes"_s);
    QCOMPARE(qobject_cast<QComboBox *>(dialog->field(u"Barcode Type"_s))->currentText(), u"EAN-13"_s);
    QCOMPARE(qobject_cast<QDoubleSpinBox *>(dialog->field(u"Quantity Represented"_s))->value(), 1.0);
    QCOMPARE(qobject_cast<QComboBox *>(dialog->field(u"Status"_s))->currentText(), u"ACTIVE"_s);
    QVERIFY(!qobject_cast<LovLineEdit *>(dialog->field(u"Product"_s))->selected_key());
    QVERIFY(qobject_cast<QLineEdit *>(dialog->field(u"Barcode"_s))->text().isEmpty());
    // The request count alone does not prove the record was kept. The stored barcode must also
    // name the product by code and name, which shows that the server resolved the reference it was
    // sent.
    bool stored = false;
    for (const Json &b : server_->store().get("catalog/barcodes"))
      stored = stored || (b.value("barcode", "") == "8964000177777" &&
                          b.value("product", "") == "PRD-TEA \u2014 Green Tea 250g");
    QVERIFY(stored);
  }

  // The demo data has four values for SIZE and none for MATERIAL, which covers both states: rows
  // with the message hidden, and an empty table with the message shown.
  void attribute_edit_lists_its_values() {
    auto size = master(u"Attributes and Values"_s, ref_of("catalog/attributes", "SIZE"));
    QCOMPARE(size->values_table()->rowCount(), 4);
    QVERIFY(size->values_message()->isHidden());
    auto material = master(u"Attributes and Values"_s, ref_of("catalog/attributes", "MATERIAL"));
    QCOMPARE(material->values_table()->rowCount(), 0);
    QVERIFY(!material->values_message()->isHidden());
    QCOMPARE(material->values_message()->text(), u"No values are configured for this attribute."_s);
  }

  // ---- attribute views and export ----

  void attribute_details_dialog() {
    const Json values =
        Json::array({Json{{"code", "S"}, {"name", "Small"}, {"display_order", 0}, {"status", "ACTIVE"}}});
    // This attribute has no name, and the title is still complete because it uses the code.
    AttributeDetailsDialog dialog(Json{{"code", "SIZE"}}, values);
    QCOMPARE(dialog.windowTitle(), u"View Attribute — SIZE"_s);
    QCOMPARE(dialog.values_table()->item(0, 2)->text(), QString());  // display order 0 shows blank
    QVERIFY(dialog.empty_label()->isHidden());
    AttributeDetailsDialog none(Json{{"code", "M"}, {"name", "Material"}}, Json::array());
    QVERIFY(!none.empty_label()->isHidden());
  }

  // The page's export: the search narrows the attributes; every value read is counted.
  void export_from_the_screen_data() {
    // The three rows settle which format wins. The chosen name's own extension decides, and the
    // filter only supplies one when the name has none.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("workbook");
    QTest::newRow("no extension, CSV filter")
        << u"export"_s << u"CSV Files (*.csv)"_s << u"export.csv"_s << false;
    // The extension is recognised in upper case and beats the CSV filter. The file keeps the name
    // exactly as chosen.
    QTest::newRow("upper-case XLSX") << u"export.XLSX"_s << u"CSV Files (*.csv)"_s << u"export.XLSX"_s
                                     << true;
    // An extension other than xlsx gives CSV, even with the workbook filter selected, and the name
    // stays export.txt.
    QTest::newRow("txt writes CSV") << u"export.txt"_s << u"Excel Workbook (*.xlsx)"_s << u"export.txt"_s
                                    << false;
  }
  void export_from_the_screen() {
    QFETCH(QString, chosen);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(bool, workbook);
    QTemporaryDir dir;
    const auto &spec = spec_of(u"Attributes and Values"_s);
    // The page is never loaded, so the export has to fetch its own data, using the text in the
    // search box.
    CatalogEntityPage page(spec.title, spec.path, spec.icon, spec.columns, catalog_.get(), lov_.get());
    page.search()->setText(u"SIZE"_s);
    // Replaces the file dialog, which would block the test. The captured locals outlive the call
    // because export_rows() runs before they go out of scope.
    page.choose_export_path = [&](QWidget *, const QString &title, const QString &proposed, const QString &,
                                  QString *selected) {
      // QCOMPARE contains a plain return, which would not compile in a lambda that returns a
      // QString. The inner lambda returns nothing and absorbs it, so after a failed check the path
      // is still returned.
      [&] {
        QCOMPARE(title, u"Export Attributes and Values"_s);
        QCOMPARE(proposed, u"attributes_and_values.xlsx"_s);
      }();
      *selected = filter;
      return dir.filePath(chosen);
    };
    page.export_rows();
    // The search leaves only SIZE, whose four values are the data rows. The figure of 7 is larger
    // because it covers the values read before those of other attributes are dropped.
    QCOMPARE(page.message()->text(),
             u"Exported 1 attribute(s), 7 value(s), and 4 data row(s) to "_s + dir.filePath(written));
    QFile file(dir.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Three bytes are enough to tell the formats apart: a workbook is a zip archive and starts
    // with "PK", while the CSV starts with the UTF-8 byte order mark.
    const QByteArray head = file.read(3);
    QCOMPARE(head.startsWith("PK"), workbook);
    if (!workbook) QCOMPARE(head, QByteArray("\xEF\xBB\xBF"));
  }

  // ---- opening stock ----

  void opening_payload_data() {
    // The two expected columns are JSON fragments that the test pastes into a larger text. That is
    // why the variant row carries its own quotes, "rv" in quotes against a bare null.
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("serials");
    QTest::addColumn<QString>("expected_variant");
    QTest::addColumn<QString>("expected_serials");
    QTest::newRow("no variant, no serials") << QString() << QString() << u"null"_s << u"[]"_s;
    QTest::newRow("a variant and A|B") << u"rv"_s << u"A|B"_s << uR"("rv")"_s << uR"(["A","B"])"_s;
    // Splitting "A||B |" at the bars gives "A", an empty part, "B " and another empty part.
    // Trimming and dropping the empty ones leaves A and B.
    QTest::newRow("A||B with a trailing blank") << QString() << u"A||B |"_s << u"null"_s << uR"(["A","B"])"_s;
  }
  void opening_payload() {
    QFETCH(QString, variant);
    QFETCH(QString, serials);
    QFETCH(QString, expected_variant);
    QFETCH(QString, expected_serials);
    OpeningStockForm form(lov_.get(), inventory_.get());
    OpeningStockForm::Line line;
    line.product = item("rp", "PRD-TEA", "PRD-TEA — Green Tea 250g");
    if (!variant.isEmpty()) line.variant = item(variant.toStdString(), "V", "V");
    line.unit = item("ru", "PCS", "PCS");
    line.quantity = u"1.0"_s;
    line.unit_cost = u"100.5"_s;
    form.append_line(line);
    // The cell is written after the line was appended, and payload() still picks it up, so the
    // grid's text is the source of the serial numbers and not the Line passed in.
    form.lines()->item(0, OpeningStockForm::Serials)->setText(serials);
    // The cell joins key and display text with a bar, and the payload's product_ref is the part
    // before it. A hand edit could cut that link, hence the read-only check that follows.
    QCOMPARE(form.lines()->item(0, OpeningStockForm::Product)->text(), u"rp|PRD-TEA — Green Tea 250g"_s);
    QVERIFY(!(form.lines()->item(0, OpeningStockForm::Product)->flags() & Qt::ItemIsEditable));
    QVERIFY(!(form.lines()->item(0, OpeningStockForm::Serials)->flags() & Qt::ItemIsEditable));
    // Quantity and cost are compared as the texts "1.0" and "100.5", so the form must not turn
    // them into numbers. The unset batch and dates must be present as null.
    const Json sent = form.payload()["lines"][0];
    QCOMPARE(QString::fromStdString(sent.dump()),
             QString::fromStdString(
                 Json::parse(R"({"product_ref":"rp","variant_ref":)" + expected_variant.toStdString() +
                             R"(,"unit_ref":"ru","quantity":"1.0","unit_cost":"100.5","batch_number":null,)"
                             R"("manufacturing_date":null,"expiry_date":null,"serial_numbers":)" +
                             expected_serials.toStdString() + "}")
                     .dump()));
  }

  // The rows mark the limits: a quantity must be above zero with fewer than five decimal places,
  // and a cost must be a number that is not negative. The enum value is cast to int because the
  // column is declared as int.
  void opening_grid_values_out_of_range_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("told");
    QTest::newRow("zero quantity") << int(OpeningStockForm::Quantity) << u"0"_s << u"Line 2: Quantity"_s;
    QTest::newRow("quantity with five places")
        << int(OpeningStockForm::Quantity) << u"1.00001"_s << u"Line 2: Quantity"_s;
    QTest::newRow("words for a cost")
        << int(OpeningStockForm::UnitCost) << u"ten"_s << u"Line 2: Unit Cost"_s;
    QTest::newRow("negative cost") << int(OpeningStockForm::UnitCost) << u"-1"_s << u"Line 2: Unit Cost"_s;
  }
  void opening_grid_values_out_of_range() {
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, told);
    OpeningStockForm form(lov_.get(), inventory_.get());
    // The header is filled in first, so that the message can come only from the bad line and not
    // from a missing company, branch or location. The references are invented, which is fine as
    // nothing is sent.
    catalog::select_item(form.company(), u"rc"_s, u"DEMO-CO"_s);
    catalog::select_item(form.branch(), u"rb"_s, u"DEMO-MAIN"_s);
    catalog::select_item(form.location(), u"rl"_s, u"MAIN-STORE"_s);
    OpeningStockForm::Line line;
    line.product = item("rp", "P", "P");
    line.unit = item("ru", "U", "U");
    line.quantity = u" 2.50 "_s;
    line.unit_cost = u"7"_s;
    form.append_line(line);
    form.append_line(line);
    form.lines()->item(1, column)->setText(typed);
    ModalAnswers answers;
    answers.then_accept_box();
    server_->clear_requests();
    QVERIFY(!form.save());
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY2(answers.seen[0].startsWith(u"Validation: "_s + told), qPrintable(answers.seen[0]));
    QCOMPARE(posts("inventory/opening-stock"), std::size_t(0));
    // The bad cell is repaired before the payload is read. The first line then shows that " 2.50 "
    // loses its spaces but keeps its last zero.
    form.lines()->item(1, column)->setText(u"3"_s);
    QCOMPARE(form.payload()["lines"][0]["quantity"], Json("2.50"));  // read, not sent as typed
  }

  void line_dialog_asks_whole_serials() {
    OpeningStockForm form(lov_.get(), inventory_.get());
    // Starts at -1, a value the serial dialog would not report, so a dialog that never opened
    // makes the comparison fail.
    int asked = -1;
    ModalAnswers answers;
    answers
        .then([](QWidget *w) {
          w->findChild<QDoubleSpinBox *>()->setValue(2.5);
          w->findChild<QPushButton *>(u"serialEntryButton"_s)->click();
          qobject_cast<QDialog *>(w)->reject();
        })
        .then([&](QWidget *w) {
          if (auto *serials = qobject_cast<SerialEntryDialog *>(w)) asked = serials->required_quantity();
          qobject_cast<QDialog *>(w)->reject();
        });
    // Rejecting the line dialog yields an empty optional, so no line comes back.
    QVERIFY(!form.run_line_dialog());
    QCOMPARE(asked, 2);
  }

  // Both dates are always filled: today and a year on as they open, or what the user set; the
  // accepted line carries the pickers' items.
  void line_dialog_always_fills_both_dates_data() {
    QTest::addColumn<QDate>("expiry");  // null: left as it opened
    QTest::addColumn<QDate>("expected");
    QTest::newRow("as opened") << QDate() << QDate::currentDate().addYears(1);
    QTest::newRow("changed") << QDate(2027, 5, 31) << QDate(2027, 5, 31);
  }
  void line_dialog_always_fills_both_dates() {
    QFETCH(QDate, expiry);
    QFETCH(QDate, expected);
    OpeningStockForm form(lov_.get(), inventory_.get());
    ModalAnswers answers;
    answers.then([expiry](QWidget *w) {
      // The pickers are addressed by their order among the dialog's children: 0 takes the product
      // and 2 the unit. The one at index 1 is left alone, and the returned line has a null
      // variant. A picker added or moved in the dialog shifts these numbers.
      const auto pickers = w->findChildren<PopupLov *>();
      pickers[0]->set_selection(item("rp", "PRD-TEA", "PRD-TEA — Green Tea 250g"));
      pickers[2]->set_selection(item("ru", "PCS", "PCS"));
      w->findChild<QDoubleSpinBox *>()->setValue(3);
      QVERIFY(w->findChild<QDateEdit *>(u"manufacturingDate"_s)->isEnabled());
      if (expiry.isValid()) w->findChild<QDateEdit *>(u"expiryDate"_s)->setDate(expiry);
      // With POS_GRAB_DIR set, a picture of the filled dialog is saved as well; without it the
      // test does only its checks.
      const QString dir = qEnvironmentVariable("POS_GRAB_DIR");
      if (!dir.isEmpty()) w->grab().save(dir + u"/opening-stock-line.png"_s);
      qobject_cast<QDialog *>(w)->accept();
    });
    const auto line = form.run_line_dialog();
    // Stops the test if the dialog returned no line, because the lines below dereference the
    // optional.
    QVERIFY(line);
    // value_or turns a missing date into a null date, which fails the comparison cleanly instead
    // of reading an empty optional.
    QCOMPARE(line->manufacturing_date.value_or(QDate()), QDate::currentDate());
    QCOMPARE(line->expiry_date.value_or(QDate()), expected);
    // A spin box value of 3 comes back as the text "3.0", and the untouched cost as "0.0".
    QCOMPARE(line->quantity, u"3.0"_s);
    QCOMPARE(line->unit_cost, u"0.0"_s);
    QVERIFY(line->variant.is_null());
    QCOMPARE(line->product["key"], Json("rp"));
    // Sends the line through the grid and back, so the dates must survive as ISO text such as
    // 2027-05-31.
    form.append_line(*line);
    const Json sent = form.payload()["lines"][0];
    QCOMPARE(sent["manufacturing_date"], Json(QDate::currentDate().toString(Qt::ISODate).toStdString()));
    QCOMPARE(sent["expiry_date"], Json(expected.toString(Qt::ISODate).toStdString()));
  }

  void line_without_unit_is_refused() {
    OpeningStockForm form(lov_.get(), inventory_.get());
    // The hook stands in place of the modal line dialog and hands add_line() a line whose unit was
    // never set. add_line() must refuse it itself and leave the grid empty.
    form.line_dialog = [](OpeningStockForm &) {
      OpeningStockForm::Line line;
      line.product = item("rp", "P", "P");
      return std::optional<OpeningStockForm::Line>(line);
    };
    ModalAnswers answers;
    answers.then_accept_box();
    form.add_line();
    QCOMPARE(answers.seen, QStringList{u"Validation: Product and Unit are required."_s});
    QCOMPARE(form.lines()->rowCount(), 0);
  }

  // The form saves a draft the server resolves; the details view of it reads back its lines.
  void opening_form_saves_a_draft() {
    OpeningStockForm form(lov_.get(), inventory_.get());
    // This save reaches the server, so company, branch, location, product and unit all carry
    // references read from its store.
    catalog::select_item(form.company(), ref_of("admin/companies", "DEMO-CO"), u"DEMO-CO"_s);
    catalog::select_item(form.branch(), ref_of("admin/branches", "DEMO-MAIN"), u"DEMO-MAIN"_s);
    catalog::select_item(form.location(), ref_of("inventory/locations", "MAIN-STORE"), u"MAIN-STORE"_s);
    OpeningStockForm::Line line;
    line.product =
        item(ref_of("catalog/products", "PRD-MILK").toStdString(), "PRD-MILK", "PRD-MILK — Fresh Milk 1L");
    line.unit = item(ref_of("catalog/units", "LTR").toStdString(), "LTR", "LTR");
    line.quantity = u"12.0"_s;
    line.unit_cost = u"180.0"_s;
    line.batch_number = u"MILK-2610"_s;
    line.expiry_date = QDate(2026, 3, 1);
    form.append_line(line);
    QVERIFY(form.save());
    // The request body is checked apart from the stored record, because it shows what the form
    // itself sent. The manufacturing date and the remarks, which were never set, must arrive as
    // null, not as empty text.
    const auto sent = server_->requests().matching("POST", "inventory/opening-stock");
    QCOMPARE(sent.size(), std::size_t(1));
    const Json body = Json::parse(sent[0].body);
    QCOMPARE(body["lines"][0]["manufacturing_date"], Json());
    QCOMPARE(body["lines"][0]["expiry_date"], Json("2026-03-01"));
    QCOMPARE(body["remarks"], Json());
    // The batch number identifies the new document among the demo ones. The size test comes first,
    // so lines[0] is read only when there is one. If nothing matches, stored stays null and the
    // status check fails.
    Json stored;
    for (const Json &d : server_->store().get("inventory/opening-stock"))
      if (d.value("lines", Json::array()).size() == 1 &&
          d["lines"][0].value("batch_number", Json()) == "MILK-2610")
        stored = d;
    QCOMPARE(stored["status"], Json("DRAFT"));
    const Json detail = inventory_->detail(u"inventory/opening-stock"_s,
                                           QString::fromStdString(stored["reference"].get<std::string>()));
    // Opens the same form for editing, filled from the detail just read. The product cell must
    // have the same key-and-display form that append_line writes, and the location picker must
    // hold the original key.
    OpeningStockForm edit(lov_.get(), inventory_.get(), nullptr,
                          QString::fromStdString(stored["reference"].get<std::string>()), detail);
    QCOMPARE(edit.windowTitle(), u"Edit Opening Stock"_s);
    QCOMPARE(edit.lines()->item(0, OpeningStockForm::Product)->text(),
             ref_of("catalog/products", "PRD-MILK") + u"|PRD-MILK — Fresh Milk 1L"_s);
    QCOMPARE(edit.location()->selected_key().value_or(QString()),
             ref_of("inventory/locations", "MAIN-STORE"));
  }

  void details_pages_and_search() {
    // 120 lines at 50 to a page give pages of 50, 50 and 20 rows.
    OpeningStockDetailsDialog dialog(opening_detail(120));
    QCOMPARE(dialog.windowTitle(), u"Opening Stock — Details"_s);
    QCOMPARE(dialog.table()->rowCount(), 50);
    QCOMPARE(dialog.table()->item(0, 1)->text(), u"P-1000"_s);  // sorted
    QCOMPARE(dialog.page_label()->text(), u"Page 1 of 3"_s);
    QVERIFY(!dialog.previous_button()->isEnabled());
    // The argument is a step and not a page number: two calls with 1 lead from page 1 to page 3.
    // Row numbers run on across pages, so page 2 starts at 51.
    dialog.change_page(1);
    QCOMPARE(dialog.table()->item(0, 0)->text(), u"51"_s);
    dialog.change_page(1);
    QCOMPARE(dialog.table()->rowCount(), 20);
    QVERIFY(!dialog.next_button()->isEnabled());
    // The total covers all lines and not only the visible page: 60 × 2.5 plus 60 × 1 is 210.
    QCOMPARE(dialog.summary()->text(), u"120 line(s) • Total quantity 210"_s);
    // The search is trimmed and ignores case, so " ab" finds "Tea cAB". It also returns from page
    // 3 to page 1, since 12 matches fill just one page.
    dialog.search()->setText(u" ab"_s);
    QCOMPARE(dialog.page(), 1);
    QCOMPARE(dialog.table()->rowCount(), 12);
    QCOMPARE(dialog.table()->item(0, 0)->text(), u"1"_s);
    // The row number restarts at 1 for the matches, and the serial count of "S1|S2, S3" is 3. The
    // summary follows the search too: 12 × 2.5 is 30.
    QCOMPARE(dialog.table()->item(0, 10)->text(), u"3"_s);
    QCOMPARE(dialog.table()->item(0, 6)->text(), u"7.00"_s);
    QCOMPARE(dialog.summary()->text(), u"12 line(s) • Total quantity 30"_s);
  }

  // Each value is JSON text, so the inner quotes separate the text "1234.5" from the number 1250.
  // Quantities lose trailing zeros, money always has two places here, both group thousands, and a
  // value that is not a number shows a dash.
  void detail_formats_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("money");
    QTest::newRow("1234.5") << u"\"1234.5\""_s << u"1,234.5"_s << u"1,234.50"_s;
    QTest::newRow("10.0") << u"\"10.0\""_s << u"10"_s << u"10.00"_s;
    QTest::newRow("1250") << u"1250"_s << u"1,250"_s << u"1,250.00"_s;
    QTest::newRow("2.50000") << u"\"2.50000\""_s << u"2.5"_s << u"2.50"_s;
    QTest::newRow("words") << u"\"ten\""_s << u"—"_s << u"—"_s;
    QTest::newRow("null") << u"null"_s << u"—"_s << u"—"_s;
  }
  void detail_formats() {
    QFETCH(QString, value);
    QFETCH(QString, quantity);
    QFETCH(QString, money);
    const Json v = Json::parse(value.toStdString());
    QCOMPARE(OpeningStockDetailsDialog::_quantity_text(v), quantity);
    QCOMPARE(OpeningStockDetailsDialog::_money_text(v), money);
  }
};

// The class is defined in a .cpp file, so its moc output has to be included after it, as is done
// once the namespace is closed. Without that include the Q_OBJECT members would be undefined at
// link time.
POS_TEST_WIDGETS_MAIN(TestCatalogForms)
}  // namespace test_catalog_forms
#include "test_catalog_forms.moc"
