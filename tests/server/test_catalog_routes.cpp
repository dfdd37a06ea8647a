// Catalog and inventory lists on the substitute server: the master-data lists, the inquiries over the
// counter's own batches and serials, and the opening-stock life cycle with its reasons.
#include "support/signed_in_server.h"
#include "support/test_main.h"

namespace test_catalog_routes {

using namespace Qt::StringLiterals;

// Checks the catalog and inventory routes as a signed-in user, on a server that init starts and
// cleanup stops around every test function and data row. Records are addressed by reference, so
// tests first look one up by code or status, then read, change or post it and read it again
// through the same or another route. Some edit the server's store directly to set up a state and
// then watch it appear in the HTTP answers. QObject has to stay the first base class, because moc
// requires it.
class TestCatalogRoutes : public QObject, test_support::SignedInServer {
  Q_OBJECT

  std::string opening_ref(const std::string &status) {
    const Json page = send("GET", "inventory/opening-stock", Json(), "page_size=100&status=" + status).json();
    return page["items"].empty() ? std::string() : page["items"][0]["reference"].get<std::string>();
  }

 private Q_SLOTS:
  // A failed check here makes Qt Test skip the test function, so a server that did not start shows
  // up as one clear failure.
  void init() {
    QVERIFY(start_signed_in());
    QVERIFY(!token_.isEmpty());
  }
  void cleanup() { stop(); }

  // The path doubles as the row's name, so a failure names the list directly.
  void every_list_answers_a_page_data() {
    QTest::addColumn<QString>("path");
    for (const char *path :
         {"catalog/categories", "catalog/brands", "catalog/units", "catalog/unit-conversions",
          "catalog/attributes", "catalog/attribute-values", "catalog/products", "catalog/variants",
          "catalog/barcodes", "catalog/price-lists", "inventory/locations", "inventory/opening-stock",
          "inventory/stock/balances", "inventory/stock/ledger", "inventory/batches", "inventory/serials",
          "inventory/reorder"})
      QTest::newRow(path) << QString::fromLatin1(path);
  }
  void every_list_answers_a_page() {
    QFETCH(QString, path);
    // An empty search has to mean no filter; if it were taken as a term that matches nothing, the
    // check for a filled page below would fail.
    const SandboxReply reply = send("GET", path.toStdString(), Json(), "search=&page=1&page_size=20");
    QCOMPARE(reply.status, 200);
    const Json page = reply.json();
    QVERIFY(page["items"].is_array() && !page["items"].empty());
    // The total is counted before paging and so may exceed the page, which holds 20 at most. The
    // cast keeps the comparison between signed numbers.
    QVERIFY(page.value("total_records", 0) >= static_cast<int>(page["items"].size()));
  }

  // The inquiries read the counter's stock: a serial sold at the counter reads SOLD here.
  void serials_carry_their_codes_and_the_counters_status() {
    const Json page = send("GET", "inventory/serials", Json(), "search=X1-1001").json();
    QCOMPARE(page["items"].size(), std::size_t(1));
    const Json serial = page["items"][0];
    QCOMPARE(serial["product_code"].get<std::string>(), std::string("PRD-PHONE"));
    const std::string ref = serial["reference"].get<std::string>();
    // The sale is imitated by writing to the counter's own serial records. If the inquiry kept a
    // copy of its own, the detail read below would still show the old status.
    server_->store().write([&](Json &doc) {
      for (Json &s : doc["stock-serials"])
        if (s["reference"] == ref) s["status"] = "SOLD";
    });
    const Json detail = send("GET", "inventory/serials/" + ref).json();
    QCOMPARE(detail["status"].get<std::string>(), std::string("SOLD"));
    // The tenant code must not reach the client with the record.
    QVERIFY(!detail.contains("tenant_code"));
    // The search term is a batch number, and the row found must carry the code of the product the
    // batch belongs to.
    QCOMPARE(send("GET", "inventory/batches", Json(), "search=MILK-2601").json()["items"][0]["product_code"],
             Json("PRD-MILK"));
  }

  // DRAFT to POSTED one step at a time; an action out of turn is refused; reject and cancel need a reason.
  void opening_stock_life_cycle() {
    const std::string ref = opening_ref("DRAFT");
    QVERIFY(!ref.empty());
    const std::string base = "inventory/opening-stock/" + ref + "/";
    // Posting a DRAFT skips submit and approve, so it answers 409. The document must stay as it
    // was, because the submit that follows has to find it in DRAFT.
    QCOMPARE(send("POST", base + "post", Json::object()).status, 409);
    QCOMPARE(send("POST", base + "submit", Json::object()).json()["status"], Json("SUBMITTED"));
    // A null reason counts as none and answers 422. The refused reject leaves the document
    // SUBMITTED, which is why the approve below still works.
    QCOMPARE(send("POST", base + "reject", Json{{"reason", nullptr}}).status, 422);
    // Approve accepts the same null reason that reject refuses.
    QCOMPARE(send("POST", base + "approve", Json{{"reason", nullptr}}).json()["status"], Json("APPROVED"));
    const Json posted = send("POST", base + "post", Json::object()).json();
    QCOMPARE(posted["status"], Json("POSTED"));
    QVERIFY(!posted.value("posted_on", "").empty());
    QCOMPARE(send("POST", base + "cancel", Json{{"reason", "Counted twice"}}).json()["status"],
             Json("CANCELLED"));
    // A reason is given, so this 409 can only come from the status: a CANCELLED document cannot be
    // cancelled again.
    QCOMPARE(send("POST", base + "cancel", Json{{"reason", "again"}}).status, 409);
  }

  // "total_lines" counts the lines of every matching document, not only those on the page.
  void opening_stock_list_counts_all_lines() {
    // Fetches the documents on one large page and adds up their line counts, to have a figure that
    // the small page's total can be held against.
    const Json all = send("GET", "inventory/opening-stock", Json(), "page=1&page_size=100").json();
    long long lines = 0;
    for (const Json &doc : all["items"]) {
      // List rows carry only the number of lines; the lines themselves belong to the detail
      // answer.
      QVERIFY(!doc.contains("lines"));
      lines += doc["line_count"].get<long long>();
    }
    QVERIFY(all["items"].size() > 2);
    // Page 2 with two rows a page starts at the third document, so exactly two rows here need at
    // least four documents in the demo data.
    const Json page = send("GET", "inventory/opening-stock", Json(), "page=2&page_size=2").json();
    QCOMPARE(page["items"].size(), std::size_t(2));
    // The page shows two documents, yet its line total must equal the sum over the whole list; a
    // total taken from the page alone would come out smaller.
    QCOMPARE(page["total_lines"].get<long long>(), lines);
    QCOMPARE(page["total_records"], all["total_records"]);
    const Json drafts = send("GET", "inventory/opening-stock", Json(), "status=DRAFT").json();
    for (const Json &doc : drafts["items"]) QCOMPARE(doc["status"], Json("DRAFT"));
    // The strict comparison shows that the filter took something away, and that the record total
    // follows the filter too.
    QVERIFY(drafts["total_records"].get<int>() < all["total_records"].get<int>());
  }

  // The five master imports that name other records by code: a good row plans a create, a bad one
  // names its field.
  void master_imports_check_their_rows_data() {
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("good");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("bad_field");
    // Equal units are reported on to_unit, the second of the pair, although either could be called
    // wrong.
    QTest::newRow("unit conversions: equal units")
        << u"unit-conversions"_s
        << uR"({"scope":"GLOBAL","from_unit":"CTN","to_unit":"DOZ","conversion_factor":"2"})"_s
        << uR"({"scope":"GLOBAL","from_unit":"PCS","to_unit":"PCS","conversion_factor":"1"})"_s
        << u"to_unit"_s;
    // "0.000" is zero written with decimals, so the rule has to look at the value and not at the
    // text "0". The good row also covers the PRODUCT scope, which brings a product_code.
    QTest::newRow("unit conversions: zero factor")
        << u"unit-conversions"_s
        << uR"({"scope":"PRODUCT","product_code":"PRD-TEA","from_unit":"BOX","to_unit":"PCS","conversion_factor":"12"})"_s
        << uR"({"scope":"GLOBAL","from_unit":"BOX","to_unit":"PACK","conversion_factor":"0.000"})"_s
        << u"conversion_factor"_s;
    QTest::newRow("attributes: unknown display type")
        << u"attributes"_s << uR"({"code":"FLAVOUR","name":"Flavour","input_type":"DROPDOWN"})"_s
        << uR"({"code":"SHAPE","name":"Shape","input_type":"SLIDER"})"_s << u"input_type"_s;
    // 900.00 against a minimum of 1000 is refused only when compared as numbers. As text "1000"
    // sorts before "900.00", and the bad row would slip through.
    QTest::newRow("variants: minimum above price")
        << u"variants"_s
        << uR"({"product_code":"PRD-SHIRT","code":"SHIRT-XL","name":"Extra Large","sales_price":"2799"})"_s
        << uR"({"product_code":"PRD-SHIRT","code":"SHIRT-XXL","name":"XXL","sales_price":"900.00","minimum_price":"1000"})"_s
        << u"minimum_price"_s;
    QTest::newRow("barcodes: unknown product")
        << u"barcodes"_s
        << uR"({"product_code":"PRD-TEA","barcode":"8964000199999","quantity_represented":"6"})"_s
        << uR"({"product_code":"PRD-NONE","barcode":"8964000199998"})"_s << u"product_code"_s;
    // The good row leaves the currency out, so the field is optional, but a given one is checked:
    // lower-case "usd" is refused. The import name is spelled with an underscore here, while the
    // list's path has a hyphen.
    QTest::newRow("price lists: currency")
        << u"price_lists"_s << uR"({"code":"STAFF","name":"Staff Prices","priority":"3"})"_s
        << uR"({"code":"EXPORT","name":"Export","currency_code":"usd"})"_s << u"currency_code"_s;
  }
  void master_imports_check_their_rows() {
    QFETCH(QString, entity);
    QFETCH(QString, good);
    QFETCH(QString, bad);
    QFETCH(QString, bad_field);
    const std::string base = "catalog/";
    // The template tells a client which columns an import takes, so it is read first and the good
    // row is held against it.
    const Json contract = send("GET", base + "templates/" + entity.toStdString()).json();
    QVERIFY(contract["columns"].size() >= 3);
    const Json good_row = Json::parse(good.toStdString());
    // Every key of the good row must be a column of the template; otherwise the import would
    // accept a field that its own template does not mention.
    for (auto it = good_row.begin(); it != good_row.end(); ++it) {
      bool named = false;
      for (const Json &c : contract["columns"]) named = named || c["name"] == it.key();
      QVERIFY2(named, it.key().c_str());
    }
    // Validate takes an array of rows even for a single one, and answers with the errors and the
    // planned counts. No errors and one new record is the plan for the good row.
    const Json ok =
        send("POST", base + "imports/" + entity.toStdString() + "/validate", Json::array({good_row})).json();
    QCOMPARE(ok["errors"], Json::array());
    QCOMPARE(ok["new"], Json(1));
    const Json refused = send("POST", base + "imports/" + entity.toStdString() + "/validate",
                              Json::array({Json::parse(bad.toStdString())}))
                             .json();
    // Exactly one error: a second would mean that the bad row trips over something besides the
    // rule under test.
    QCOMPARE(refused["errors"].size(), std::size_t(1));
    QCOMPARE(refused["errors"][0]["field"], Json(bad_field.toStdString()));
  }

  // Finds a record's reference by its exact code, or gives an empty string. A search may bring
  // back near matches, for example BEV-TEA for BEV, so the code is compared again. It goes into
  // the query unescaped and must be plain characters. Although it stands among the slots, Qt Test
  // does not run it, since it takes parameters.
  std::string ref_of(const std::string &path, const std::string &code) {
    const Json page = send("GET", path, Json(), "page_size=100&search=" + code).json();
    for (const Json &r : page["items"])
      if (r.value("code", "") == code) return r["reference"].get<std::string>();
    return {};
  }

  // A master keeps what it points at as a reference and display pair, and an edit must send the
  // version it read.
  void masters_keep_relation_pairs_and_versions() {
    const std::string bev = ref_of("catalog/categories", "BEV");
    QVERIFY(!bev.empty());
    // Only the parent's reference is sent; its code and display text in the detail below have to
    // be worked out by the server. No code is sent for the new category either.
    const SandboxReply made =
        send("POST", "catalog/categories",
             Json{{"name", "Green Tea"}, {"parent_ref", bev}, {"display_order", 3}, {"status", "ACTIVE"}});
    QCOMPARE(made.status, 201);
    const std::string ref = made.json()["reference"].get<std::string>();
    Json detail = send("GET", "catalog/categories/" + ref).json();
    QCOMPARE(detail["parent_reference"], Json(bev));
    // The display text is the code, a dash and the name, the form a client can show without a
    // second request.
    QCOMPARE(detail["parent_display"], Json("BEV \u2014 Beverages"));
    QCOMPARE(detail["parent_code"], Json("BEV"));
    QCOMPARE(detail["version"], Json(1));
    // Carries the version just read, 1, and is accepted. The save moves the version on, which is
    // what makes the next request stale.
    QCOMPARE(send("PATCH", "catalog/categories/" + ref, Json{{"name", "Green Teas"}, {"version", 1}}).status,
             200);
    // Sends version 1 again as a second editor would who read the record before the save. The 409
    // keeps the older copy from overwriting the newer name.
    const SandboxReply stale =
        send("PATCH", "catalog/categories/" + ref, Json{{"name", "Old"}, {"version", 1}});
    QCOMPARE(stale.status, 409);
    // An unknown parent is an error in the body, so it answers 422 and not 404, and no category is
    // made without its parent.
    QCOMPARE(
        send("POST", "catalog/categories", Json{{"name", "Nowhere"}, {"parent_ref", "r-missing"}}).status,
        422);

    const std::string pcs = ref_of("catalog/units", "PCS"), box = ref_of("catalog/units", "BOX");
    // The factor is valid, so the equal units alone cause the refusal.
    QCOMPARE(send("POST", "catalog/unit-conversions",
                  Json{{"from_unit_ref", pcs},
                       {"to_unit_ref", pcs},
                       {"conversion_factor", "2"},
                       {"effective_date", "2026-01-01"}})
                 .status,
             422);
    // No scope is sent: a conversion without a product is stored as GLOBAL. The units go in as
    // references and come back as codes and display texts.
    const Json conversion = send("POST", "catalog/unit-conversions",
                                 Json{{"product_ref", nullptr},
                                      {"from_unit_ref", box},
                                      {"to_unit_ref", pcs},
                                      {"conversion_factor", "12"},
                                      {"effective_date", "2026-01-01"},
                                      {"status", "ACTIVE"}})
                                .json();
    QCOMPARE(conversion["from_unit"], Json("BOX"));
    QCOMPARE(conversion["to_unit_display"], Json("PCS \u2014 Pieces"));
    QCOMPARE(conversion["scope"], Json("GLOBAL"));
  }

  // Edit then Save with nothing changed: the dialog sends each field as it loaded it (a picker its
  // "<relation>_reference"), and the stored master keeps every member it had.
  void plain_edit_keeps_every_member_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("form");  // payload key -> the member the dialog fills the field from
    QTest::newRow("category under a parent")
        << u"catalog/categories"_s << u"BEV-TEA"_s
        << uR"({"name":"name","parent_ref":"parent_reference","description":"description","display_order":"display_order"})"_s;
    QTest::newRow("brand") << u"catalog/brands"_s << u"NESTLE"_s
                           << uR"({"name":"name","description":"description"})"_s;
    QTest::newRow("unit") << u"catalog/units"_s << u"KG"_s
                          << uR"({"name":"name","symbol":"symbol","decimal_allowed":"decimal_allowed",
                                 "decimal_precision":"decimal_precision"})"_s;
    QTest::newRow("attribute") << u"catalog/attributes"_s << u"SIZE"_s
                               << uR"({"name":"name","input_type":"input_type"})"_s;
    QTest::newRow("price list")
        << u"catalog/price-lists"_s << u"RETAIL"_s
        << uR"({"name":"name","currency_code":"currency_code","company_ref":"company_reference",
                                       "branch_ref":"branch_reference","price_type":"price_type","priority":"priority"})"_s;
    QTest::newRow("location under a parent")
        << u"inventory/locations"_s << u"SHOP-FLOOR"_s
        << uR"({"company_ref":"company_reference","branch_ref":"branch_reference","parent_ref":"parent_reference",
               "name":"name","location_type":"location_type","allow_sales_issue":"allow_sales_issue",
               "allow_purchase_receipt":"allow_purchase_receipt","allow_transfer":"allow_transfer"})"_s;
    // The code column holds the from unit here, since that is what the test searches a conversion
    // by.
    QTest::newRow("product unit conversion")
        << u"catalog/unit-conversions"_s << u"BOX"_s
        << uR"({"product_ref":"product_reference","from_unit_ref":"from_unit_reference","to_unit_ref":"to_unit_reference",
               "conversion_factor":"conversion_factor","effective_date":"effective_date"})"_s;
  }
  void plain_edit_keeps_every_member() {
    QFETCH(QString, path);
    QFETCH(QString, code);
    QFETCH(QString, form);
    const std::string base = path.toStdString();
    // A conversion has no code of its own: it is found by its from unit.
    std::string ref;
    const std::string by = base == "catalog/unit-conversions" ? "from_unit" : "code";
    const Json page = send("GET", base, Json(), "page_size=100").json();
    // The loop does not stop at a match, so if several conversions start from the same unit, the
    // last one on the page is edited.
    for (const Json &r : page["items"])
      if (r.value(by, "") == code.toStdString()) ref = r["reference"].get<std::string>();
    QVERIFY2(!ref.empty(), qPrintable(code));
    // Taken before the save as the yardstick for what must survive it; it also supplies the
    // version that the save has to carry.
    const Json before = send("GET", base + "/" + ref).json();
    Json body{{"status", before["status"]}, {"version", before["version"]}};
    const Json fields = Json::parse(form.toStdString());
    // A member that the record lacks is sent as null, as an empty field in the dialog would be.
    // The server must not turn that into a change.
    for (const auto &[key, member] : fields.items())
      body[key] = before.value(member.get<std::string>(), Json());
    const SandboxReply saved = send("PATCH", base + "/" + ref, body);
    QVERIFY2(saved.status == 200, saved.body.c_str());
    const Json after = send("GET", base + "/" + ref).json();
    // Walks the members that existed before, so one that vanished is caught as well as one that
    // changed, while members added by the save are not looked at.
    for (const auto &[member, value] : before.items()) {
      // These two are expected to move with a save; everything else must be equal.
      if (member == "version" || member == "updated_at") continue;
      // The message shows the member with its old and new value, which tells a lost relation from
      // a reformatted number.
      QVERIFY2(after.contains(member) && after[member] == value,
               qPrintable(QString::fromStdString(member + ": " + value.dump() + " -> " +
                                                 after.value(member, Json()).dump())));
    }
  }

  // SIZE has four values and MATERIAL none. The zero matters: an attribute without values must
  // give an empty list and not fall back to the values of all attributes.
  void attribute_values_by_attribute() {
    const std::string size = ref_of("catalog/attributes", "SIZE"),
                      material = ref_of("catalog/attributes", "MATERIAL");
    QCOMPARE(send("GET", "catalog/attribute-values", Json(), "attribute_ref=" + size).json()["total_records"],
             Json(4));
    QCOMPARE(
        send("GET", "catalog/attribute-values", Json(), "attribute_ref=" + material).json()["total_records"],
        Json(0));
  }

  // Create, edit, submit (serial counts checked), approve and post: the posted stock is in the
  // balances, the batch and serial inquiries and the ledger, and the counter offers the serial.
  void opening_stock_posts_into_stock() {
    // The company and branch come straight from the store, the first of each; the other references
    // are looked up over HTTP by code.
    const std::string company = server_->store().get("admin/companies")[0]["reference"].get<std::string>();
    const std::string branch = server_->store().get("admin/branches")[0]["reference"].get<std::string>();
    const std::string location = ref_of("inventory/locations", "MAIN-STORE");
    const std::string pcs = ref_of("catalog/units", "PCS");
    const std::string phone = ref_of("catalog/products", "PRD-PHONE"),
                      milk = ref_of("catalog/products", "PRD-MILK");
    // Stops here if a lookup failed, since an empty reference in the body would bring refusals
    // that look like the ones tested below.
    QVERIFY(!location.empty() && !pcs.empty() && !phone.empty() && !milk.empty());
    auto body = [&](const Json &serials) {
      return Json{{"company_ref", company},
                  {"branch_ref", branch},
                  {"location_ref", location},
                  {"transaction_date", "2026-02-01"},
                  {"remarks", nullptr},
                  {"lines", Json::array({Json{{"product_ref", phone},
                                              {"variant_ref", nullptr},
                                              {"unit_ref", pcs},
                                              {"quantity", "2"},
                                              {"unit_cost", "38000"},
                                              {"batch_number", nullptr},
                                              {"manufacturing_date", nullptr},
                                              {"expiry_date", nullptr},
                                              {"serial_numbers", serials}},
                                         Json{{"product_ref", milk},
                                              {"variant_ref", nullptr},
                                              {"unit_ref", pcs},
                                              {"quantity", "6.5"},
                                              {"unit_cost", "180.00"},
                                              {"batch_number", "MILK-2699"},
                                              {"manufacturing_date", "2026-01-30"},
                                              {"expiry_date", "2026-02-28"},
                                              {"serial_numbers", Json::array()}}})}};
    };
    // A line keeps the rules of a goods receipt line: a batch for a batch-tracked product, an active product.
    Json unbatched = body(Json::array({"X1-9001", "X1-9002"}));
    // Everything else in the body is valid, so the missing batch on the milk line alone brings the
    // 422.
    unbatched["lines"][1]["batch_number"] = nullptr;
    QCOMPARE(send("POST", "inventory/opening-stock", unbatched).status, 422);
    Json inactive = body(Json::array({"X1-9001", "X1-9002"}));
    inactive["lines"][0]["product_ref"] = ref_of("catalog/products", "PRD-OLD");
    // The serials are emptied along with the change of product, so that serials on a product of
    // another kind cannot be the cause of the refusal.
    inactive["lines"][0]["serial_numbers"] = Json::array();
    QCOMPARE(send("POST", "inventory/opening-stock", inactive).status, 422);
    // One serial for a quantity of two is accepted in a draft, which may be incomplete; the count
    // is held against the quantity only on submit.
    const SandboxReply made = send("POST", "inventory/opening-stock", body(Json::array({"X1-9001"})));
    QCOMPARE(made.status, 201);
    const std::string ref = made.json()["reference"].get<std::string>();
    const std::string base = "inventory/opening-stock/" + ref;
    QCOMPARE(send("POST", base + "/submit", Json::object()).status, 422);  // one serial for two phones
    // The edit sends the whole document with both serials and, unlike the edits of masters, no
    // version.
    QCOMPARE(send("PATCH", base, body(Json::array({"X1-9001", "X1-9002"}))).status, 200);
    const Json detail = send("GET", base).json();
    // Creation and one edit make 2, so the refused submit in between did not raise the version.
    QCOMPARE(detail["version"], Json(2));
    QCOMPARE(detail["location_reference"], Json(location));
    QCOMPARE(detail["lines"][0]["product_code"], Json("PRD-PHONE"));
    QCOMPARE(detail["lines"][0]["unit_code"], Json("PCS"));
    // The member is there before the document is submitted; only its presence is checked, not a
    // value.
    QVERIFY(detail.contains("submitted_on"));
    // The steps must run in this order, since each needs the status left by the one before. A
    // failed comparison returns from the test, so no later step runs on a document that did not
    // move on.
    for (const char *step : {"submit", "approve", "post"})
      QCOMPARE(send("POST", base + "/" + step, Json::object()).status, 200);
    QVERIFY(!send("GET", base).json()["posted_on"].is_null());
    // The body is the one accepted while the document was a draft, so the 409 comes from its
    // status: a posted document can no longer be edited, because its stock is already counted.
    QCOMPARE(send("PATCH", base, body(Json::array({"X1-9001", "X1-9002"}))).status, 409);
    // The second serial was added by the edit, so finding it shows that posting used the edited
    // lines and not those first sent.
    QCOMPARE(send("GET", "inventory/serials", Json(), "search=X1-9002").json()["items"][0]["status"],
             Json("AVAILABLE"));
    const Json batch = send("GET", "inventory/batches", Json(), "search=MILK-2699").json()["items"][0];
    // The quantity comes back as the text that was sent, with its fraction intact.
    QCOMPARE(batch["available_quantity"], Json("6.5"));
    QCOMPARE(batch["expiry_date"], Json("2026-02-28"));
    const Json ledger = send("GET", "inventory/stock/ledger", Json(),
                             "search=" + detail["document_number"].get<std::string>())
                            .json();
    // Two entries under the document's number, one for each of its two lines.
    QCOMPARE(ledger["total_records"], Json(2));
    // Asks the counter's own route, so the posted serial has to be in the stock that sales draw on
    // and not just in the inventory inquiries.
    const Json options = send("GET", "pos/tracking-options", Json(), "product_ref=" + phone).json();
    bool offered = false;
    for (const Json &s : options["serials"]) offered = offered || s["serial_number"] == "X1-9002";
    QVERIFY(offered);
  }

  // Scanning finds every active barcode the catalogue lists: a product's, a variant's, a pack's.
  void barcode_lookup_finds_every_active_barcode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("variant");  // its code; empty: none
    QTest::addColumn<QString>("represented");
    QTest::newRow("product") << u"8964000100011"_s << u"PRD-TEA"_s << u""_s << u"1"_s;
    QTest::newRow("variant") << u"2000122215165"_s << u"PRD-SHIRT"_s << u"SHIRT-M"_s << u"1"_s;
    QTest::newRow("pack of 24") << u"18964000100018"_s << u"PRD-TEA"_s << u""_s << u"24"_s;
    // A product code typed in lower case is found as well. The empty quantity means that it is not
    // compared for this row.
    QTest::newRow("product code") << u"prd-rice"_s << u"PRD-RICE"_s << u""_s << u""_s;
  }
  void barcode_lookup_finds_every_active_barcode() {
    QFETCH(QString, code);
    QFETCH(QString, product);
    QFETCH(QString, variant);
    QFETCH(QString, represented);
    const SandboxReply found = send("GET", "catalog/barcodes/lookup/" + code.toStdString());
    QCOMPARE(found.status, 200);
    const Json item = found.json()["item"];
    QCOMPARE(QString::fromStdString(json_text(item["code"])), product);
    // The pack row expects 24: scanning it must stand for 24 units of the same product that the
    // single barcode sells as 1.
    if (!represented.isEmpty())
      QCOMPARE(QString::fromStdString(json_text(item["quantity_represented"])), represented);
    // Product and pack rows expect an empty variant reference, so a lookup that attached a variant
    // to them would fail.
    const std::string variant_ref =
        variant.isEmpty() ? std::string() : ref_of("catalog/variants", variant.toStdString());
    QCOMPARE(json_text(item.value("variant_reference", Json())), variant_ref);
    // An inactive barcode is not found.
    server_->store().update("catalog/barcodes", "barcode", "18964000100018",
                            [](Json &b) { b["status"] = "INACTIVE"; });
    QCOMPARE(send("GET", "catalog/barcodes/lookup/18964000100018").status, 404);
  }

  // The cashier's token goes through the fixture's own send, while the inherited send acts for the
  // user signed in by init. The same path is refused to one and answered to the other, so the
  // permission makes the difference.
  void dashboard_needs_its_code() {
    const QString cashier = server_->sign_in(demo::cashier).access_token;
    QCOMPARE(server_->send("GET", "catalog/dashboard", Json(), cashier).status, 403);
    QCOMPARE(send("GET", "catalog/dashboard").json()["active_brands"].is_number(), true);
  }
};

POS_TEST_GUILESS_MAIN(TestCatalogRoutes)
}  // namespace test_catalog_routes
#include "test_catalog_routes.moc"
