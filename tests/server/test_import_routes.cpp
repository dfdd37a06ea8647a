// Catalog and inventory imports on the substitute server: per-row problems, all-or-nothing commits,
// and import jobs that start once per key, move on over several polls and leave records behind.
#include "support/signed_in_server.h"
#include "support/test_main.h"

#include <map>
#include <set>

namespace test_import_routes {

using namespace Qt::StringLiterals;

namespace {

// Builds a products row with the columns these tests fill. The price is passed as text, as the
// server expects it in a row, so a caller can break a row simply by passing an empty name or an
// unknown category code.
Json product(const std::string &code, const std::string &name, const std::string &category,
             const std::string &price) {
  return Json{{"code", code}, {"name", name}, {"category_code", category}, {"sales_price", price}};
}

// Reduces an error list to the distinct row numbers it names, so the order of errors and several
// problems on one row don't matter. An error without a row counts as 0, which can't match an
// expected set because rows count from 2.
std::set<long long> rows_of(const Json &errors) {
  std::set<long long> rows;
  for (const Json &e : errors) rows.insert(e.value("row", 0LL));
  return rows;
}

}  // namespace

// Qt Test runs init and cleanup around each test function and each of its data rows, so every case
// starts on a fresh server and may reuse codes and idempotency keys. The inherited send() speaks
// for the default session, in tenant DEMO; tests that need another user call server_->send() with
// that user's token.
class TestImportRoutes : public QObject, test_support::SignedInServer {
  Q_OBJECT
  QString owner_, cashier_;

  // Returns the parsed body without looking at the status. The search text is joined into the
  // query with no escaping here, so callers pass plain code prefixes. The page size of 100 keeps
  // the matches of these tests on one page.
  Json list(const std::string &path, const std::string &search) {
    return send("GET", path, Json(), "search=" + search + "&page_size=100").json();
  }
  // Only builds the body of an import job; the caller posts it. Calling it twice with the same
  // arguments gives equal bodies, which the idempotency test relies on. The area is fixed to
  // catalog, so a job for another area needs its own body.
  Json start(const Json &rows, const std::string &key, const std::string &entity = "products",
             const std::string &mode = "STRICT") {
    return Json{
        {"area", "catalog"}, {"entity", entity}, {"rows", rows}, {"mode", mode}, {"idempotency_key", key}};
  }

 private Q_SLOTS:
  void init() {
    QVERIFY(start_signed_in());
    // The owner belongs to another tenant than the default session and may import there, while the
    // cashier lacks the import permissions. The tenant and permission tests depend on that
    // difference.
    owner_ = server_->sign_in(demo::owner).access_token;
    cashier_ = server_->sign_in(demo::cashier).access_token;
    // A failed sign-in stops the case here, instead of showing up later as an unexpected status in
    // a test that uses the token.
    QVERIFY(!token_.isEmpty() && !owner_.isEmpty() && !cashier_.isEmpty());
  }
  void cleanup() { stop(); }

  void template_lists_the_columns() {
    const Json contract = send("GET", "catalog/templates/products").json();
    // The order of the columns is part of what is checked: code has to come first.
    QCOMPARE(contract["columns"][0]["name"].get<std::string>(), std::string("code"));
    QVERIFY(contract["columns"][0]["required"].get<bool>());
    QCOMPARE(contract["transaction_mode"].get<std::string>(), std::string("ALL_OR_NOTHING"));
    QCOMPARE(send("GET", "inventory/templates/opening-stock").status, 200);
    QCOMPARE(send("GET", "catalog/templates/opening-stock").status, 404);  // an inventory entity
  }

  // Each kind of problem names its row (rows count from 2) and its field.
  void validation_names_every_bad_row_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("problem");
    // The name key is left out altogether. The empty text form of a missing name is covered by
    // strict_commit_is_all_or_nothing.
    QTest::newRow("missing name") << R"({"code":"N-1","category_code":"BEV","sales_price":"10"})"_ba
                                  << u"name"_s << u"name is required."_s;
    QTest::newRow("unknown category")
        << R"({"code":"N-1","name":"X","category_code":"ZZZ","sales_price":"10"})"_ba << u"category_code"_s
        << u"Unknown category code ZZZ."_s;
    QTest::newRow("unknown brand")
        << R"({"code":"N-1","name":"X","category_code":"BEV","brand_code":"NOPE","sales_price":"1"})"_ba
        << u"brand_code"_s << u"Unknown brand code NOPE."_s;
    // A decimal comma isn't read as a number, and the message repeats the value just as it was
    // sent.
    QTest::newRow("price no number")
        << R"({"code":"N-1","name":"X","category_code":"BEV","sales_price":"1,5"})"_ba << u"sales_price"_s
        << u"sales_price must be a number: 1,5."_s;
    // This row is valid on its own. It fails because the test puts a good row with code OK-1
    // before it, and the later of the two gets the blame while the message points back to row 2.
    QTest::newRow("duplicate in file")
        << R"({"code":"OK-1","name":"X","category_code":"BEV","sales_price":"1"})"_ba << u"code"_s
        << u"Duplicate code OK-1 in the file (first on row 2)."_s;
  }
  void validation_names_every_bad_row() {
    QFETCH(QByteArray, row);
    QFETCH(QString, field);
    QFETCH(QString, problem);
    // The good row comes first and is row 2, so the row under test is always row 3. The good row's
    // code must stay OK-1 for the duplicate case to work.
    const Json rows = Json::array({product("OK-1", "Good", "BEV", "12.50"), Json::parse(row.toStdString())});
    const Json answer =
        send("POST", "catalog/imports/products/validate", Json{{"rows", rows}, {"mode", "STRICT"}}).json();
    // Exactly one error is allowed, so a new data row must break one rule only. This also guards
    // the index 0 read below.
    QCOMPARE(answer["errors"].size(), std::size_t(1));
    const Json &error = answer["errors"][0];
    QCOMPARE(error["row"].get<int>(), 3);
    QCOMPARE(QString::fromStdString(error["field"].get<std::string>()), field);
    QCOMPARE(QString::fromStdString(error["problem"].get<std::string>()), problem);
    // Only the presence of advice is checked, so its wording can change without touching the data
    // rows.
    QVERIFY(!error["how_to_fix"].get<std::string>().empty());
    QCOMPARE(answer["total_rows"].get<int>(), 2);
    QCOMPARE(answer["details"].size(), std::size_t(1));  // the good row's plan
  }

  // The mode decides what happens to a record that already exists and has no effect on the counts
  // of new and existing rows. With one existing row, the update and skip counts swap between 0 and
  // 1.
  void validation_counts_by_mode_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("will_update");
    QTest::addColumn<int>("will_skip");
    QTest::addColumn<QString>("action");
    QTest::newRow("create new only") << u"CREATE_NEW_ONLY"_s << 0 << 1 << u"SKIP"_s;
    QTest::newRow("create or update") << u"CREATE_OR_UPDATE"_s << 1 << 0 << u"UPDATE"_s;
  }
  void validation_counts_by_mode() {
    QFETCH(QString, mode);
    QFETCH(int, will_update);
    QFETCH(int, will_skip);
    QFETCH(QString, action);
    // NESTLE is a seeded brand and K&N is not, which gives one existing and one new row. The
    // existing one must stay first because the action is read from details[0].
    const Json rows = Json::array(
        {{{"code", "NESTLE"}, {"name", "Nestle Pakistan"}}, {{"code", "K&N"}, {"name", "K&N's"}}});
    const Json answer =
        send("POST", "catalog/imports/brands/validate", Json{{"rows", rows}, {"mode", mode.toStdString()}})
            .json();
    QCOMPARE(answer["new"].get<int>(), 1);
    QCOMPARE(answer["existing"].get<int>(), 1);
    QCOMPARE(answer["will_update"].get<int>(), will_update);
    QCOMPARE(answer["will_skip"].get<int>(), will_skip);
    QCOMPARE(QString::fromStdString(answer["details"][0]["action"].get<std::string>()), action);
  }

  // A bare list of rows is STRICT; a commit with a bad row saves nothing and names the row.
  void strict_commit_is_all_or_nothing() {
    // The second row has an empty name, so the file holds one good row, row 2, and one bad row,
    // row 3.
    const Json rows = Json::array({product("AON-1", "One", "BEV", "1"), product("AON-2", "", "BEV", "2")});
    const SandboxReply refused = send("POST", "catalog/imports/products/commit", rows);
    QCOMPARE(refused.status, 422);
    // A refused commit carries its errors under "detail", whereas a validate answer has them at
    // the top level.
    QCOMPARE(refused.json()["detail"]["errors"][0]["row"].get<int>(), 3);
    // The good row AON-1 must be absent too; a total of 1 would mean that the commit saved the
    // rows before the bad one.
    QCOMPARE(list("catalog/products", "AON-")["total"].get<int>(), 0);

    // The good row is sent again by itself. It counts as created, which also shows that the
    // refused commit left no record with its code behind.
    const SandboxReply done = send("POST", "catalog/imports/products/commit", Json::array({rows[0]}));
    QCOMPARE(done.status, 200);
    QCOMPARE(done.json()["created"].get<int>(), 1);
    const Json listed = list("catalog/products", "AON-");
    QCOMPARE(listed["total"].get<int>(), 1);
    // The sales_price column lands in default_sales_price, and the text "1" is kept as sent,
    // without added decimals.
    QCOMPARE(listed["items"][0]["default_sales_price"].get<std::string>(), std::string("1"));
  }

  void opening_stock_checks_products_and_locations() {
    // Only row 2 is good. Row 3 has an unknown product, row 4 repeats the product and location of
    // row 2 with another quantity, row 5 is negative and row 6 is zero. Rows 7 to 9 share one
    // location and quantity and differ only in their product.
    const Json rows =
        Json::array({{{"product_code", "PRD-TEA"}, {"location_code", "MAIN-STORE"}, {"quantity", "12"}},
                     {{"product_code", "PRD-NONE"}, {"location_code", "MAIN-STORE"}, {"quantity", "1"}},
                     {{"product_code", "PRD-TEA"}, {"location_code", "MAIN-STORE"}, {"quantity", "3"}},
                     {{"product_code", "PRD-TEA"}, {"location_code", "BACK-STORE"}, {"quantity", "-2"}},
                     // The rules of a goods receipt line: none of these is ready.
                     {{"product_code", "PRD-RICE"}, {"location_code", "BACK-STORE"}, {"quantity", "0"}},
                     {{"product_code", "PRD-OLD"}, {"location_code", "BACK-STORE"}, {"quantity", "2"}},
                     {{"product_code", "PRD-PHONE"}, {"location_code", "BACK-STORE"}, {"quantity", "2"}},
                     {{"product_code", "PRD-MILK"}, {"location_code", "BACK-STORE"}, {"quantity", "2"}}});
    const Json answer = send("POST", "inventory/imports/opening-stock/validate", rows).json();
    // The comparison is exact, so it also fails if the good row 2 is reported.
    QCOMPARE(rows_of(answer["errors"]), (std::set<long long>{3, 4, 5, 6, 7, 8, 9}));
  }

  // A file of opening stock becomes one draft document per location, its rows the lines, which the
  // list counts and the detail shows like a typed document.
  void opening_stock_rows_become_one_document_per_location() {
    // The store may already hold documents, so the test measures the growth of the total rather
    // than a fixed number.
    const long long before = send("GET", "inventory/opening-stock").json()["total"].get<long long>();
    const Json rows =
        Json::array({{{"product_code", "PRD-TEA"}, {"location_code", "MAIN-STORE"}, {"quantity", "12"}},
                     {{"product_code", "PRD-TEA"}, {"location_code", "SHOP-FLOOR"}, {"quantity", "4"}},
                     {{"product_code", "PRD-RICE"},
                      {"location_code", "MAIN-STORE"},
                      {"quantity", "7.5"},
                      {"unit_cost", "380.00"}}});
    const SandboxReply done = send("POST", "inventory/imports/opening-stock/commit", rows);
    QCOMPARE(done.status, 200);
    // The commit counts rows while the list counts documents: three rows are created, but the
    // total grows by two because two of the rows share MAIN-STORE.
    QCOMPARE(done.json()["created"].get<int>(), 3);
    QCOMPARE(send("GET", "inventory/opening-stock").json()["total"].get<long long>(), before + 2);
    const Json listed = send("GET", "inventory/opening-stock", Json(), "page_size=100").json();
    // The remark picks out the imported documents from any others. The location text starts with
    // its code, and both codes here are ten characters long, so the first ten characters serve as
    // the key. A second document for one location would overwrite the first in the map; the growth
    // of exactly two checked above rules that out.
    std::map<std::string, Json> by_location;
    for (const Json &d : listed["items"])
      if (d.value("remarks", Json()) == "Imported from a spreadsheet")
        by_location[d["location"].get<std::string>().substr(0, 10)] = d;
    QCOMPARE(by_location.size(), std::size_t(2));
    QCOMPARE(by_location.at("MAIN-STORE")["line_count"].get<int>(), 2);
    QCOMPARE(by_location.at("SHOP-FLOOR")["line_count"].get<int>(), 1);
    QCOMPARE(by_location.at("MAIN-STORE")["status"].get<std::string>(), std::string("DRAFT"));
    // Both documents come from one commit, so this catches a number that is drawn once and used
    // for both.
    QVERIFY(by_location.at("MAIN-STORE")["document_number"] !=
            by_location.at("SHOP-FLOOR")["document_number"]);
    const Json detail =
        send("GET", "inventory/opening-stock/" + by_location.at("MAIN-STORE")["reference"].get<std::string>())
            .json();
    // The rows name only a location, so the server has to fill in company and branch. The null
    // default makes an absent member fail the same way as a null one.
    QVERIFY(!detail.value("company_reference", Json()).is_null());
    QVERIFY(!detail.value("branch_reference", Json()).is_null());
    QCOMPARE(detail["lines"][0]["product_code"].get<std::string>(), std::string("PRD-TEA"));
    QCOMPARE(detail["lines"][1]["product_code"].get<std::string>(), std::string("PRD-RICE"));
    QCOMPARE(detail["lines"][1]["quantity"].get<std::string>(), std::string("7.5"));
    // No row names a unit, so this value has to be supplied by the import itself.
    QVERIFY(!detail["lines"][1].value("unit_reference", Json()).is_null());
  }

  // A signed-in user without the permission gets 403 and a request without a token gets 401. The
  // job route is checked as well as the direct one, since both lead to the same records.
  void imports_need_the_entity_permission() {
    const Json rows = Json::array({{{"code", "B-1"}, {"name", "Brand"}}});
    QCOMPARE(server_->send("POST", "catalog/imports/brands/validate", rows, cashier_).status, 403);
    QCOMPARE(server_->send("POST", "import-jobs", start(rows, "k-perm", "brands"), cashier_).status, 403);
    QCOMPARE(server_->send("POST", "catalog/imports/brands/validate", rows).status, 401);
  }

  // The supplier imports validate through the dry run and commit records that carry their supplier.
  void supplier_imports_data() {
    // The entity forms the template and import paths, the path is the list where the record is
    // looked up afterwards, and the JSON is one valid row.
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("json");
    QTest::newRow("suppliers") << u"suppliers"_s << u"suppliers"_s
                               << uR"({"code": "SUP-9001", "name": "Hyderabad Grains"})"_s;
    QTest::newRow("contacts")
        << u"supplier-contacts"_s << u"suppliers/contacts/list"_s
        << uR"({"code": "CON-9001", "supplier_code": "SUP-0001", "contact_name": "Nadia Ali"})"_s;
    QTest::newRow("addresses")
        << u"supplier-addresses"_s << u"suppliers/addresses/list"_s
        << uR"({"code": "ADR-9001", "supplier_code": "SUP-0001", "address_line_1": "12 Mall Road"})"_s;
    QTest::newRow("bank accounts")
        << u"supplier-bank-accounts"_s << u"suppliers/banks/list"_s
        << uR"({"code": "BNK-9001", "supplier_code": "SUP-0001", "bank_name": "HBL", "account_title": "KFD",
               "account_number": "0042"})"_s;
  }
  void supplier_imports() {
    QFETCH(QString, entity);
    QFETCH(QString, path);
    QFETCH(QString, json);
    const std::string base = "purchasing/imports/" + entity.toStdString();
    const Json row = Json::parse(json.toStdString());
    QCOMPARE(send("GET", "purchasing/templates/" + entity.toStdString()).json()["columns"][0]["name"],
             Json("code"));
    // The bad row is a copy of the good one with an unknown supplier or, for suppliers themselves,
    // without a name. It keeps the good row's code, so more than one problem on row 3 is possible;
    // rows_of folds them into one number.
    Json unknown = row;
    if (unknown.contains("supplier_code"))
      unknown["supplier_code"] = "SUP-NONE";
    else
      unknown.erase("name");
    // The two objects in braces become a JSON array, because nlohmann::json builds an object only
    // from pairs that start with a string.
    const Json bad =
        send("POST", base + "/validate", Json{{"dry_run", true}, {"rows", {row, unknown}}}).json();
    QCOMPARE(rows_of(bad["errors"]), (std::set<long long>{3}));
    // The commit is refused for the same bad row, and the next commit must still count the good
    // row as created, which holds only if nothing was saved here.
    QCOMPARE(send("POST", base + "/commit", Json{{"dry_run", false}, {"rows", {row, unknown}}}).status, 422);
    const Json done = send("POST", base + "/commit", Json{{"dry_run", false}, {"rows", {row}}}).json();
    QCOMPARE(done["created"], Json(1));
    const Json found = list(path.toStdString(), row["code"].get<std::string>())["items"];
    QCOMPARE(found.size(), std::size_t(1));
    QCOMPARE(found[0]["status"], Json("ACTIVE"));
    // The record shows its supplier as a label made of code, dash and name, although the row gave
    // the code alone. Suppliers have no such member and are left out.
    if (row.contains("supplier_code"))
      QCOMPARE(found[0]["supplier"], Json("SUP-0001 \u2014 Karachi Foods Distribution"));
    QCOMPARE(server_->send("POST", base + "/validate", Json{{"rows", {row}}}, cashier_).status, 403);
  }

  // A record an import makes has every member the create route gives the same record, with the same
  // defaults; only what makes it another record (reference, code, times, its audit) differs.
  void imported_records_have_the_created_shape_data() {
    QTest::addColumn<QString>("store");  // where both land; the create route posts here
    QTest::addColumn<QString>("body");   // "@{list}:{code}" stands for that seeded record's reference
    QTest::addColumn<QString>("via");    // the commit path, or "job:{area}/{entity}" for an import job
    // The row must describe the same record as the body, but with its own code, since both records
    // end up in one store.
    QTest::addColumn<QString>("row");
    // The create body points at other records by reference and the import row by code. Some
    // members also differ in name, such as default_sales_price against sales_price.
    const QString product =
        uR"({"name": "Kashmiri Chai 200g", "category_ref": "@catalog/categories:BEV",
        "base_unit_ref": "@catalog/units:PCS", "default_sales_price": "450.00"})"_s;
    const QString product_row =
        uR"({"code": "IMP-CHAI", "name": "Kashmiri Chai 200g", "category_code": "BEV",
        "unit_code": "PCS", "sales_price": "450.00"})"_s;
    // The same body and row run twice, once through a job and once through a direct commit, to
    // hold both ways to one shape.
    QTest::newRow("product, job") << u"catalog/products"_s << product << u"job:catalog/products"_s
                                  << product_row;
    QTest::newRow("product, commit") << u"catalog/products"_s << product
                                     << u"catalog/imports/products/commit"_s << product_row;
    const QString customer =
        uR"({"customer_name": "Ali Raza", "mobile": "0300-0000000", "city": "Lahore",
        "credit_limit": "5000.00", "customer_group_ref": "@customer-groups:RETAIL"})"_s;
    const QString customer_row =
        uR"({"customer_code": "IMP-CUS", "customer_name": "Ali Raza", "mobile": "0300-0000000",
        "city": "Lahore", "credit_limit": "5000.00", "group_code": "RETAIL"})"_s;
    QTest::newRow("customer, job") << u"customers"_s << customer << u"job:customers/customers"_s
                                   << customer_row;
    QTest::newRow("customer, commit")
        << u"customers"_s << customer << u"customer-imports/commit"_s << customer_row;
    const QString supplier = uR"({"name": "Hyderabad Grains", "primary_phone": "+92-22-0000000"})"_s;
    const QString supplier_row =
        uR"({"code": "IMP-SUP", "name": "Hyderabad Grains", "primary_phone": "+92-22-0000000"})"_s;
    QTest::newRow("supplier, job") << u"suppliers"_s << supplier << u"job:purchasing/suppliers"_s
                                   << supplier_row;
    QTest::newRow("supplier, commit")
        << u"suppliers"_s << supplier << u"purchasing/imports/suppliers/commit"_s << supplier_row;
    QTest::newRow("customer group") << u"customer-groups"_s << uR"({"name": "Trade"})"_s
                                    << u"customer-groups/imports/commit"_s
                                    << uR"({"code": "IMP-GRP", "name": "Trade"})"_s;
    // Records that hang on a supplier, and the catalog masters.
    QTest::newRow("supplier contact")
        << u"suppliers/contacts"_s
        << uR"({"supplier_ref": "@suppliers:SUP-0001", "contact_name": "Nadia Ali"})"_s
        << u"purchasing/imports/supplier-contacts/commit"_s
        << uR"({"code": "IMP-CON", "supplier_code": "SUP-0001", "contact_name": "Nadia Ali"})"_s;
    QTest::newRow("supplier address")
        << u"suppliers/addresses"_s
        << uR"({"supplier_ref": "@suppliers:SUP-0001", "address_line_1": "12 Mall Road"})"_s
        << u"purchasing/imports/supplier-addresses/commit"_s
        << uR"({"code": "IMP-ADR", "supplier_code": "SUP-0001", "address_line_1": "12 Mall Road"})"_s;
    QTest::newRow("supplier bank account")
        << u"suppliers/banks"_s
        << uR"({"supplier_ref": "@suppliers:SUP-0001", "bank_name": "HBL", "account_title": "KFD", "account_number": "0042"})"_s
        << u"purchasing/imports/supplier-bank-accounts/commit"_s
        << uR"({"code": "IMP-BNK", "supplier_code": "SUP-0001", "bank_name": "HBL", "account_title": "KFD",
               "account_number": "0042"})"_s;
    QTest::newRow("brand") << u"catalog/brands"_s << uR"({"name": "Shan"})"_s
                           << u"catalog/imports/brands/commit"_s
                           << uR"({"code": "IMP-BR", "name": "Shan"})"_s;
    QTest::newRow("unit") << u"catalog/units"_s << uR"({"name": "Dozen"})"_s
                          << u"catalog/imports/units/commit"_s << uR"({"code": "IMP-DZ", "name": "Dozen"})"_s;
    QTest::newRow("category") << u"catalog/categories"_s
                              << uR"({"name": "Herbal", "parent_ref": "@catalog/categories:BEV"})"_s
                              << u"catalog/imports/categories/commit"_s
                              << uR"({"code": "IMP-HERB", "name": "Herbal", "parent_code": "BEV"})"_s;
    QTest::newRow("attribute") << u"catalog/attributes"_s
                               << uR"({"name": "Colour", "input_type": "SWATCH"})"_s
                               << u"catalog/imports/attributes/commit"_s
                               << uR"({"code": "IMP-COL", "name": "Colour", "input_type": "SWATCH"})"_s;
    // The row leaves out currency and price type, which the body sends. The comparison skips
    // members that only the body names, so those two aren't compared.
    QTest::newRow("price list") << u"catalog/price-lists"_s
                                << uR"({"name": "Eid", "currency_code": "PKR", "price_type": "SALES"})"_s
                                << u"catalog/imports/price_lists/commit"_s
                                << uR"({"code": "IMP-EID", "name": "Eid"})"_s;
    QTest::newRow("location") << u"inventory/locations"_s << uR"({"name": "Annex"})"_s
                              << u"inventory/imports/locations/commit"_s
                              << uR"({"code": "IMP-ANX", "name": "Annex"})"_s;
    QTest::newRow("variant")
        << u"catalog/variants"_s
        << uR"({"product_ref": "@catalog/products:PRD-SHIRT", "name": "Extra Extra Large", "sales_price": "2999.00"})"_s
        << u"catalog/imports/variants/commit"_s
        << uR"({"code": "IMP-XXL", "product_code": "PRD-SHIRT", "name": "Extra Extra Large", "sales_price": "2999.00"})"_s;
    // The two barcodes differ so that both records can be stored. The row gives is_primary as the
    // text FALSE, which has to end up equal to what the create route stores for a JSON false.
    QTest::newRow("barcode")
        << u"catalog/barcodes"_s
        << uR"({"product_ref": "@catalog/products:PRD-TEA", "barcode": "2000000000017", "unit_ref": "@catalog/units:PCS",
               "barcode_type": "EAN13", "quantity_represented": "1", "is_primary": false})"_s
        << u"catalog/imports/barcodes/commit"_s
        << uR"({"product_code": "PRD-TEA", "barcode": "2000000000024", "unit_code": "PCS", "barcode_type": "EAN13",
               "quantity_represented": "1", "is_primary": "FALSE"})"_s;
  }
  void imported_records_have_the_created_shape() {
    QFETCH(QString, store);
    QFETCH(QString, body);
    QFETCH(QString, via);
    QFETCH(QString, row);
    // The store path serves both as the create route and as the name of the list in the server's
    // store.
    const std::string key = store.toStdString();
    Json sent = Json::parse(body.toStdString());
    // Replaces placeholders by real references. For "@catalog/categories:BEV" the colon is at
    // index 19, so characters 1 to 18 give the list and the rest gives the code BEV. A value that
    // isn't text reads as empty here and stays as it is.
    for (auto it = sent.begin(); it != sent.end(); ++it) {
      const std::string text = it.value().is_string() ? it.value().get<std::string>() : std::string();
      if (text.rfind('@', 0) != 0) continue;
      const auto colon = text.find(':');
      const auto seeded = server_->store().find(text.substr(1, colon - 1), "code", text.substr(colon + 1));
      // Stops before the lookup result is dereferenced and prints the placeholder that found no
      // seeded record.
      QVERIFY2(seeded, text.c_str());
      it.value() = (*seeded)["reference"];
    }
    const SandboxReply made = send("POST", key, sent);
    QCOMPARE(made.status, 201);
    // The record is read from the store itself and not from a route's answer, so the comparison
    // covers what is held, including members that an answer might leave out.
    const auto created = server_->store().find(key, "reference", made.json()["reference"].get<std::string>());
    QVERIFY(created);

    const Json rows = Json::array({Json::parse(row.toStdString())});
    if (via.startsWith(u"job:"_s)) {
      // Skips the four characters of "job:", so "job:catalog/products" splits into area catalog
      // and entity products.
      const QStringList job_of = via.mid(4).split(u'/');
      const Json job = Json{{"area", job_of[0].toStdString()},
                            {"entity", job_of[1].toStdString()},
                            {"rows", rows},
                            {"mode", "STRICT"},
                            {"idempotency_key", "shape"}};
      const std::string ref = send("POST", "import-jobs", job).json()["job_reference"].get<std::string>();
      // The status starts as an empty object because value() throws on a null one. A job that
      // never completes uses up its ten polls and then fails the check on created_rows.
      Json status = Json::object();
      for (int poll = 0; poll < 10 && status.value("status", "") != "COMPLETED"; ++poll)
        status = send("GET", "import-jobs/" + ref).json();
      QCOMPARE(status["created_rows"], Json(1));
    } else {
      const SandboxReply done = send("POST", via.toStdString(), Json{{"rows", rows}});
      QCOMPARE(done.status, 200);
      QCOMPARE(done.json()["created"], Json(1));
    }
    // Found by the column that names it; a kind whose template has no code holds none, as seeded ones.
    const std::string by = rows[0].contains("code")            ? "code"
                           : rows[0].contains("customer_code") ? "customer_code"
                                                               : "barcode";
    const auto imported = server_->store().find(key, by, rows[0][by].get<std::string>());
    QVERIFY(imported);

    // Members that naturally differ between two records. Their values aren't compared, but the
    // imported record must still have them.
    static const std::set<std::string> own{"reference", "code",       "customer_code", "supplier_code",
                                           "barcode",   "created_at", "updated_at",    "audit"};
    // Differences are collected and reported after the loop, so one run shows them all instead of
    // stopping at the first.
    QStringList missing, different;
    // Walks the created record only: a member that just the imported record has goes unreported.
    for (auto it = created->begin(); it != created->end(); ++it) {
      if (sent.contains(it.key()) && !rows[0].contains(it.key()))
        continue;  // the form's own key, kept as sent
      // Kinds whose rows carry no code column, such as customers and barcodes, aren't required to
      // have a code after an import.
      if (it.key() == "code" && by != "code") continue;
      if (!imported->contains(it.key()))
        missing << QString::fromStdString(it.key());
      else if (!own.count(it.key()) && (*imported)[it.key()] != it.value())
        different << QString::fromStdString(it.key() + ": " + it.value().dump() + " made, " +
                                            (*imported)[it.key()].dump() + " imported");
    }
    QVERIFY2(missing.isEmpty(), qPrintable(u"missing: "_s + missing.join(u", "_s)));
    QVERIFY2(different.isEmpty(), qPrintable(different.join(u"; "_s)));
    QCOMPARE((*imported)["version"], Json(1));
    // The loop checks only that updated_at is there, so an empty value has to be caught here.
    QVERIFY(!json_text((*imported)["updated_at"]).empty());
    // Not every kind need hold an audit. Where there is one, both records name the same creator,
    // and the first activity tells the import apart from a plain create.
    if (created->contains("audit")) {
      QCOMPARE((*imported)["audit"]["created_by"], (*created)["audit"]["created_by"]);
      QCOMPARE((*imported)["audit"]["recent_activity"][0]["action"], Json("IMPORTED"));
    }
  }

  // A row names what a record holds, never which record it is or whose; importing it again updates
  // that record and makes an open edit of it stale.
  void a_row_cannot_set_what_the_store_keeps_data() {
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("code_field");
    QTest::addColumn<QString>("row");
    QTest::newRow("brand") << u"catalog/imports/brands/commit"_s << u"catalog/brands"_s << u"code"_s
                           << uR"({"code": "IMP-OWN", "name": "Own"})"_s;
    QTest::newRow("customer, direct commit")
        << u"customer-imports/commit"_s << u"customers"_s << u"customer_code"_s
        << uR"({"customer_code": "IMP-OWN", "customer_name": "Own", "mobile": "0300-0000000", "city": "Lahore"})"_s;
  }
  void a_row_cannot_set_what_the_store_keeps() {
    QFETCH(QString, via);
    QFETCH(QString, store);
    QFETCH(QString, code_field);
    QFETCH(QString, row);
    Json line = Json::parse(row.toStdString());
    // These three members are the store's to set. The values are chosen to be recognisable:
    // another tenant's code, a made-up reference and a version that no new record has.
    line["reference"] = "r-chosen";
    line["tenant_code"] = "QUICKMART";
    line["version"] = 7;
    const Json rows = Json::array({line});
    const std::string key = store.toStdString(), field = code_field.toStdString();
    QCOMPARE(send("POST", via.toStdString(), Json{{"rows", rows}}).json()["created"], Json(1));
    const auto stored = server_->store().find(key, field, "IMP-OWN");
    QVERIFY(stored);
    QCOMPARE((*stored)["tenant_code"], Json("DEMO"));
    QVERIFY((*stored)["reference"] != Json("r-chosen"));
    QCOMPARE((*stored)["version"], Json(1));

    // The same rows, with the same forbidden members, now meet an existing record and count as
    // updated.
    QCOMPARE(send("POST", via.toStdString(), Json{{"rows", rows}}).json()["updated"], Json(1));
    const auto again = server_->store().find(key, field, "IMP-OWN");
    QVERIFY(again);
    // The update keeps the reference given at the first import and raises the version from 1 to 2;
    // the 7 in the row has no effect either time.
    QCOMPARE((*again)["reference"], (*stored)["reference"]);
    QCOMPARE((*again)["tenant_code"], Json("DEMO"));
    QCOMPARE((*again)["version"], Json(2));
  }

  // A row's values win over the defaults, as a create body's do.
  void a_row_wins_over_the_defaults() {
    const Json rows = Json::array({{{"code", "IMP-GST"},
                                    {"name", "Taxed"},
                                    {"category_code", "BEV"},
                                    {"sales_price", "10"},
                                    {"tax_code", "GST"},
                                    {"status", "INACTIVE"}}});
    QCOMPARE(send("POST", "catalog/imports/products/commit", rows).status, 200);
    const auto stored = server_->store().find("catalog/products", "code", "IMP-GST");
    QVERIFY(stored);
    QCOMPARE((*stored)["tax_code"], Json("GST"));
    QCOMPARE((*stored)["status"], Json("INACTIVE"));
    // The row doesn't mention tax_mode, so the default still applies to it while the row's tax
    // code and status are kept.
    QCOMPARE((*stored)["tax_mode"], Json("EXCLUSIVE"));
  }

  // The same key answers with the job it made; the same key with other rows is refused.
  void job_start_is_idempotent_by_key() {
    const Json rows = Json::array({product("IDEM-1", "One", "BEV", "1")});
    const SandboxReply first = send("POST", "import-jobs", start(rows, "key-1"));
    QCOMPARE(first.status, 201);
    const Json job = first.json();
    QCOMPARE(job["status"].get<std::string>(), std::string("QUEUED"));
    // The answer describes the job without sending its rows back.
    QVERIFY(!job.contains("rows"));
    const SandboxReply again = send("POST", "import-jobs", start(rows, "key-1"));
    // A repeat gives 200 where the first start gave 201, so a caller can tell an existing job from
    // a new one.
    QCOMPARE(again.status, 200);
    QCOMPARE(again.json()["job_reference"], job["job_reference"]);
    QCOMPARE(send("POST", "import-jobs", start(Json::array({product("IDEM-2", "Two", "BEV", "2")}), "key-1"))
                 .status,
             409);
    // Keys belong to a tenant: another tenant's same key is a new job.
    QCOMPARE(server_
                 ->send("POST", "import-jobs",
                        start(Json::array({{{"code", "B1"}, {"name", "B"}}}), "key-1", "brands"), owner_)
                 .status,
             201);
    // Counts jobs across tenants: the seeded one, the first start and the other tenant's. Neither
    // the repeat nor the refused request may add one.
    QCOMPARE(server_->store().get("import-jobs").size(), std::size_t(1 + 1 + 1));  // seed's one + two
  }

  // These bodies are refused at the start, before a job exists. A bad row inside a well-formed
  // body is different: the job is accepted and fails later, as
  // strict_job_with_a_bad_row_fails_and_commits_nothing shows.
  void job_start_refuses_malformed_bodies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no key") << R"({"area":"catalog","entity":"products","rows":[{"code":"A"}]})"_ba;
    QTest::newRow("no rows")
        << R"({"area":"catalog","entity":"products","rows":[],"idempotency_key":"k"})"_ba;
    QTest::newRow("unknown entity")
        << R"({"area":"catalog","entity":"planets","rows":[{}],"idempotency_key":"k"})"_ba;
    QTest::newRow("unknown mode")
        << R"({"area":"catalog","entity":"brands","rows":[{}],"mode":"ALL","idempotency_key":"k"})"_ba;
  }
  void job_start_refuses_malformed_bodies() {
    QFETCH(QByteArray, body);
    QCOMPARE(send("POST", "import-jobs", Json::parse(body.toStdString())).status, 422);
  }

  // QUEUED, then RUNNING over several polls, then COMPLETED with the records in the list; while it
  // runs, import-jobs/active finds it by entity.
  void job_runs_over_several_polls() {
    // Ten new products and one that exists make eleven rows, so that created and existing counts
    // can be told apart.
    Json rows = Json::array();
    for (int i = 1; i <= 10; ++i) rows.push_back(product("JOB-" + std::to_string(i), "Item", "BEV", "5"));
    rows.push_back(product("PRD-TEA", "Green Tea 250g (new pack)", "BEV", "475.00"));  // an existing product
    const std::string ref =
        send("POST", "import-jobs", start(rows, "key-run")).json()["job_reference"].get<std::string>();
    // Asked before the first poll, so a job that is still queued already counts as active.
    QCOMPARE(send("GET", "import-jobs/active", Json(), "entity=products")
                 .json()["job"]["job_reference"]
                 .get<std::string>(),
             ref);
    QVERIFY(send("GET", "import-jobs/active", Json(), "entity=brands").json()["job"].is_null());

    QStringList seen;
    Json job = Json::object();
    // Reading the job is what moves it on, so the loop needs no waiting. The limit of ten ends the
    // test if the job never completes.
    for (int poll = 0; poll < 10 && job.value("status", "") != "COMPLETED"; ++poll) {
      job = send("GET", "import-jobs/" + ref).json();
      seen << QString::fromStdString(job["status"].get<std::string>());
      // Nothing may be visible while the job runs: the records appear together when it completes,
      // not batch by batch.
      if (job["status"] == "RUNNING") QCOMPARE(list("catalog/products", "JOB-")["total"].get<int>(), 0);
    }
    // The first poll already moves the job out of QUEUED, so that status is seen only in the
    // answer to the start. Eleven rows take four running polls and a fifth that completes;
    // changing the number of rows may change this list.
    QCOMPARE(seen, (QStringList{u"RUNNING"_s, u"RUNNING"_s, u"RUNNING"_s, u"RUNNING"_s, u"COMPLETED"_s}));
    QCOMPARE(job["processed_rows"].get<int>(), 11);
    QCOMPARE(job["created_rows"].get<int>(), 10);
    QCOMPARE(job["existing_rows"].get<int>(), 1);
    QCOMPARE(job["percent_complete"].get<int>(), 100);
    // The search matches the ten new codes only; the eleventh row is PRD-TEA, which was there
    // before.
    QCOMPARE(list("catalog/products", "JOB-")["total"].get<int>(), 10);
    QVERIFY(send("GET", "import-jobs/active", Json(), "entity=products").json()["job"].is_null());
    // A finished job stays as it is.
    QCOMPARE(send("GET", "import-jobs/" + ref).json()["created_rows"].get<int>(), 10);
  }

  void strict_job_with_a_bad_row_fails_and_commits_nothing() {
    // The second product has an unknown category and is row 3 of the file.
    const Json rows =
        Json::array({product("FAIL-1", "One", "BEV", "1"), product("FAIL-2", "Two", "NOPE", "2")});
    const std::string ref =
        send("POST", "import-jobs", start(rows, "key-fail")).json()["job_reference"].get<std::string>();
    // One poll is enough: the start accepted the rows and returned a reference, and the problem
    // shows at the first read of the job.
    const Json job = send("GET", "import-jobs/" + ref).json();
    QCOMPARE(job["status"].get<std::string>(), std::string("FAILED"));
    QVERIFY(QString::fromStdString(job["error_summary"]["message"].get<std::string>()).contains(u"row 3"_s));
    QCOMPARE(list("catalog/products", "FAIL-")["total"].get<int>(), 0);
  }

  void jobs_belong_to_their_tenant() {
    const std::string ref =
        send("POST", "import-jobs", start(Json::array({{{"code", "T1"}, {"name", "T"}}}), "key-t", "brands"))
            .json()["job_reference"]
            .get<std::string>();
    // The owner may import brands in their own tenant, so the 404 comes from the job belonging to
    // another tenant and not from a missing permission.
    QCOMPARE(server_->send("GET", "import-jobs/" + ref, Json(), owner_).status, 404);
    // The job has just been started and not polled, so it is still active for its own tenant; the
    // other tenant's search must find nothing.
    QVERIFY(
        server_->send("GET", "import-jobs/active", Json(), owner_, "entity=brands").json()["job"].is_null());
  }
};

// The class with Q_OBJECT lives in this source file, so the generated moc code is included at the
// end, after the class definition and outside the namespace.
POS_TEST_GUILESS_MAIN(TestImportRoutes)
}  // namespace test_import_routes
#include "test_import_routes.moc"
