// Seed files: how extra files merge into the main one, and what a broken file does.
#include "sandbox.h"
#include "sandbox_amounts.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <set>
#include <string>

namespace test_seed {

namespace {

// Checks how seed documents are merged and loaded, and then whether the demo seed agrees with
// itself. The merge and load tests use small documents written in place or into a temporary
// folder. The demo tests share one SandboxFixture in demo_: they either sign in and read answers,
// or take a snapshot of the store and follow references from one list to another. Since that
// fixture lives through all tests, one that changed its store would be seen by those after it.
Json parse(const char *text) { return Json::parse(text); }

// Creates or truncates the file and closes it on return, so a loader called next reads the full
// text. The folder must exist already, which is why callers make main.d first. A failed QVERIFY
// returns from this helper only, with the failure recorded against the running test.
void write(const QString &path, const QByteArray &text) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text);
}

}  // namespace

class TestSeed : public QObject {
  Q_OBJECT
  std::unique_ptr<SandboxFixture> demo_;

 private Q_SLOTS:
  // Built once for the whole run, so the demo tests do not each load the seed again.
  void initTestCase() { demo_ = std::make_unique<SandboxFixture>(); }
  void cleanupTestCase() { demo_.reset(); }

  // Each row gives the document merged into, the one merged from it and the result. Two arrays are
  // joined, two objects are merged member by member, and in other cases the later value wins.
  void merge_data() {
    QTest::addColumn<QByteArray>("into");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("arrays concatenate in order")
        << QByteArray(R"({"users":[{"u":1}]})") << QByteArray(R"({"users":[{"u":2},{"u":3}]})")
        << QByteArray(R"({"users":[{"u":1},{"u":2},{"u":3}]})");
    QTest::newRow("new top-level member is added after the others")
        << QByteArray(R"({"a":[1]})") << QByteArray(R"({"b":{"x":1}})")
        << QByteArray(R"({"a":[1],"b":{"x":1}})");
    // Both sides hold an object at cfg and at deep, so the merge goes down twice. There keep and a
    // stay as they are, list becomes [1,2] from [1] and [2], and b is added.
    QTest::newRow("objects merge recursively, arrays inside them concatenate")
        << QByteArray(R"({"cfg":{"keep":1,"deep":{"a":1,"list":[1]}}})")
        << QByteArray(R"({"cfg":{"deep":{"b":2,"list":[2]}}})")
        << QByteArray(R"({"cfg":{"keep":1,"deep":{"a":1,"list":[1,2],"b":2}}})");
    QTest::newRow("scalars are replaced")
        << QByteArray(R"({"mode":"A","n":1})") << QByteArray(R"({"mode":"B"})")
        << QByteArray(R"({"mode":"B","n":1})");
    // An array and an object have nothing to join, so the later value replaces the earlier one
    // whole and 1 and 2 are gone.
    QTest::newRow("a kind change replaces")
        << QByteArray(R"({"x":[1,2]})") << QByteArray(R"({"x":{"k":1}})") << QByteArray(R"({"x":{"k":1}})");
  }
  void merge() {
    QFETCH(QByteArray, into);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, expected);
    Json doc = parse(into.constData());
    merge_seed(doc, parse(from.constData()));
    // The expected text is parsed and dumped too, so spacing in the rows does not matter, and a
    // failure prints both documents.
    QCOMPARE(QString::fromStdString(doc.dump()), QString::fromStdString(parse(expected.constData()).dump()));
  }

  // The extras of main.json are the .json files in the folder main.d beside it. The main file
  // comes first, so its A stands before B and C.
  void extra_files_merge_in_name_order() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("main.d")));
    write(dir.filePath(QStringLiteral("main.json")), R"({"items":[{"code":"A"}]})");
    // Written before 10-early.json on purpose: a loader that followed creation order would give A,
    // C, B and fail.
    write(dir.filePath(QStringLiteral("main.d/20-late.json")), R"({"items":[{"code":"C"}]})");
    write(dir.filePath(QStringLiteral("main.d/10-early.json")), R"({"items":[{"code":"B"}]})");
    // Not valid JSON, so a loader that read every file in the folder would throw here instead of
    // returning the three items.
    write(dir.filePath(QStringLiteral("main.d/notes.txt")), "not a seed");
    const Json doc = load_seed_file(dir.filePath(QStringLiteral("main.json")).toStdString());
    QCOMPARE(QString::fromStdString(doc.dump()),
             QStringLiteral(R"({"items":[{"code":"A"},{"code":"B"},{"code":"C"}]})"));
  }

  // The third column is the file name the error must mention. An empty extra means that no main.d
  // folder is made at all, so those rows also cover a main file standing alone.
  void broken_files_are_refused_by_name_data() {
    QTest::addColumn<QByteArray>("main");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("named");
    QTest::newRow("main not JSON") << QByteArray("{oops") << QByteArray() << QStringLiteral("main.json");
    QTest::newRow("extra not JSON") << QByteArray("{}") << QByteArray("[1,") << QStringLiteral("bad.json");
    // This text parses well, but an array has no members to merge into, so the loader has to check
    // the kind as well as the syntax.
    QTest::newRow("main not an object") << QByteArray("[1]") << QByteArray() << QStringLiteral("main.json");
  }
  void broken_files_are_refused_by_name() {
    QFETCH(QByteArray, main);
    QFETCH(QByteArray, extra);
    QFETCH(QString, named);
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("main.json")), main);
    if (!extra.isEmpty()) {
      QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("main.d")));
      write(dir.filePath(QStringLiteral("main.d/bad.json")), extra);
    }
    // Only std::runtime_error is accepted. The JSON library's own parse error is not derived from
    // it and knows no file name, so the loader has to turn it into an error that names the file.
    try {
      load_seed_file(dir.filePath(QStringLiteral("main.json")).toStdString());
      QFAIL("a broken seed was accepted");
    } catch (const std::runtime_error &e) {
      QVERIFY2(QString::fromUtf8(e.what()).contains(named), e.what());
    }
  }

  // The demo seed as shipped: the documented sign-ins work and the tenants carry their modes.
  void demo_seed_signs_in_documented_users_data() {
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("change_required");
    QTest::newRow("admin") << QStringLiteral("DEMO") << QStringLiteral("admin")
                           << QStringLiteral("Admin#2026") << false;
    QTest::newRow("cashier") << QStringLiteral("DEMO") << QStringLiteral("cashier")
                             << QStringLiteral("Cashier#2026") << false;
    // The one row that expects a forced password change: the sign-in itself still succeeds, and
    // auth/me reports the flag.
    QTest::newRow("newhire") << QStringLiteral("DEMO") << QStringLiteral("newhire")
                             << QStringLiteral("Welcome#2026") << true;
    QTest::newRow("owner") << QStringLiteral("QUICKMART") << QStringLiteral("owner")
                           << QStringLiteral("Owner#2026") << false;
  }
  void demo_seed_signs_in_documented_users() {
    QFETCH(QString, tenant);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(bool, change_required);
    const SandboxTokens tokens = demo_->login_raw(tenant, username, password);
    QVERIFY2(tokens.ok(), tokens.body.dump().c_str());
    const Json me = demo_->send("GET", "auth/me", Json(), tokens.access_token).json();
    // The fallback is the opposite of the expected value, so an answer without the member fails in
    // every row. For newhire, true is expected and a missing flag would read as false.
    QCOMPARE(me.value("password_change_required", !change_required), change_required);
    QCOMPARE(QString::fromStdString(me.value("tenant_code", "")), tenant);
    QCOMPARE(QString::fromStdString(me.value("timezone", "")), QStringLiteral("Asia/Karachi"));
  }

  // A product whose category code names no category of its tenant opens in the editor with an
  // empty Category picker, and a save then drops the category; a type outside the editor's list
  // would be saved back as the list's first type.
  void demo_products_name_existing_categories_and_types() {
    const Json doc = demo_->store().snapshot();
    // Holds tenant and code joined by a bar, because two tenants may use the same category code. A
    // code known only under DEMO then does not satisfy a QUICKMART product.
    std::set<std::string> known;
    for (const Json &c : doc["catalog/categories"])
      known.insert(c.value("tenant_code", std::string()) + "|" + c.value("code", std::string()));
    for (const Json &p : doc["catalog/products"]) {
      // The document is const, and [] on a const Json needs the key to exist, so contains is asked
      // first. A missing code and one that is not a string both become empty.
      const std::string code = p.contains("category_code") && p["category_code"].is_string()
                                   ? p["category_code"].get<std::string>()
                                   : std::string();
      const std::string type = p.value("product_type", std::string("STOCK_ITEM"));
      QVERIFY2(std::set<std::string>({"STOCK_ITEM", "NON_STOCK_ITEM", "SERVICE", "COMBO"}).count(type),
               (p.value("code", std::string()) + " has the type " + type).c_str());
      // A product without a category is allowed; its type has been checked by now.
      if (code.empty()) continue;
      const std::string key = p.value("tenant_code", std::string()) + "|" + code;
      QVERIFY2(known.count(key), (p.value("code", std::string()) + " names " + key).c_str());
    }
  }

  // The counter lists every active product of its tenant; one without a sales unit shows in the
  // grid and is then refused when picked.
  void demo_products_carry_a_sales_unit() {
    const Json doc = demo_->store().snapshot();
    for (const Json &p : doc["catalog/products"]) {
      // A product without a status counts as active, so leaving the member out does not escape the
      // check.
      if (p.value("status", std::string("ACTIVE")) != "ACTIVE") continue;
      const Json unit = p.value("unit", Json());
      // The order matters: value() throws on anything but an object, so is_object comes first. The
      // sales unit needs a reference that is not empty, while base_unit only has to be an object.
      const bool ok = unit.is_object() && unit.value("reference", std::string()) != "" &&
                      p.value("base_unit", Json()).is_object();
      QVERIFY2(ok, (p.value("tenant_code", std::string()) + " " + p.value("code", std::string())).c_str());
    }
  }

  // A tenant's customers owe what its dashboard reports as receivables.
  void demo_customers_owe_the_dashboard_receivables_data() {
    QTest::addColumn<QString>("tenant");
    QTest::newRow("DEMO") << QStringLiteral("DEMO");
    QTest::newRow("QUICKMART") << QStringLiteral("QUICKMART");
  }
  void demo_customers_owe_the_dashboard_receivables() {
    QFETCH(QString, tenant);
    const std::string code = tenant.toStdString();
    // The dashboard answers for the business of the signed-in user, so each tenant needs a user of
    // its own.
    const QString token = demo_->sign_in(code == "DEMO" ? demo::admin : demo::owner).access_token;
    const Json kpis = demo_
                          ->send("GET", "report-center/analytics/main-dashboard", Json(), token,
                                 "date_from=2026-01-01&date_to=2026-01-01&company_ref=&branch_ref=")
                          .json()["kpis"];
    QVERIFY(kpis.is_object());
    const Json doc = demo_->store().snapshot();
    amounts::Micro owed = 0;
    for (const Json &c : doc["customers"]) {
      // The snapshot holds the customers of all tenants in one list, so those of the others are
      // skipped before adding.
      if (c.value("tenant_code", std::string()) != code) continue;
      owed += amounts::or_zero(c.value("current_outstanding", Json()));
    }
    // Without this, a seed with no debts would pass by comparing 0 with 0.
    QVERIFY(owed > 0);
    QVERIFY(owed == amounts::or_zero(kpis["outstanding_receivables"]));
  }

  // A seeded receipt's lines are open lines of its order, received no more than was ordered across
  // the order's live receipts; a seeded return's lines are lines of its receipt, returned no more than
  // was accepted. Each document's total is the sum of its lines, priced as the server prices them.
  void demo_receipts_and_returns_agree_with_their_sources() {
    using amounts::Micro;
    const Json doc = demo_->store().snapshot();
    const auto text = [](const Json &j, const char *key) {
      return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
    };
    // Returns a pointer into doc, or nullptr when no document has that reference. The pointer is
    // good only while doc lives and is unchanged, which holds here because doc is const and local.
    const auto find = [&](const char *store, const std::string &ref) -> const Json * {
      for (const Json &d : doc[store])
        if (text(d, "reference") == ref) return &d;
      return nullptr;
    };
    // The line of `source` that a document's line names by reference.
    const auto source_line = [&](const Json &source, const std::string &ref) -> const Json * {
      for (const Json &l : source["lines"])
        if (text(l, "reference") == ref) return &l;
      return nullptr;
    };
    // These sums run across documents, not within one. With 10 ordered, receipts of 6 and 4 reach
    // the limit, and a further live receipt of 1 makes 11 and fails.
    std::map<std::string, Micro> received, returned;  // by order line, by receipt line
    for (const Json &g : doc["purchasing/goods-receipts"]) {
      const std::string number = text(g, "document_number");
      const Json lines = g.value("lines", Json::array());
      const Json *order = find("purchasing/purchase-orders", text(g, "po_reference"));
      QVERIFY2(order, (number + " names no order").c_str());
      // The receipt keeps its own copy of the order's number and supplier, and both copies must
      // match the order found by reference.
      QCOMPARE(text(g, "po_number"), text(*order, "document_number"));
      QCOMPARE(text(g, "supplier_reference"), text(*order, "supplier_reference"));
      Micro net = 0;
      for (const Json &line : lines) {
        const Json *source = source_line(*order, text(line, "po_line_ref"));
        QVERIFY2(source, (number + " has a line not on its order").c_str());
        QCOMPARE(text(line, "product_reference"), text(*source, "product_reference"));
        QCOMPARE(text(line, "unit_reference"), text(*source, "unit_reference"));
        const Micro got = amounts::or_zero(line["current_received_quantity"]);
        const Micro accepted = amounts::or_zero(line["accepted_quantity"]);
        // What arrived is split fully into accepted and rejected: 10 received may be 8 accepted
        // and 2 rejected, but not 8 and 1.
        QVERIFY2(got > 0 && accepted + amounts::or_zero(line["rejected_quantity"]) == got, number.c_str());
        // A cancelled receipt adds nothing to the running sum, though its lines still go through
        // the other checks.
        if (text(g, "status") != "CANCELLED") received[text(*source, "reference")] += got;
        QVERIFY2(received[text(*source, "reference")] <= amounts::or_zero((*source)["ordered_quantity"]),
                 (number + " receives more than was ordered").c_str());
        // The price covers accepted goods only, so rejected ones cost nothing. Each line is
        // brought to cents before it is added, which makes the header the sum of the amounts shown
        // on the lines.
        const Micro amount = amounts::to_cents(amounts::mul(accepted, amounts::or_zero(line["unit_cost"])));
        QCOMPARE(text(line, "net_amount"), amounts::text(amount));
        net += amount;
      }
      QCOMPARE(text(g, "net_amount"), amounts::text(net));
    }
    // The same walk one step further on, from a return to its receipt. The receipt must be POSTED,
    // so a return against a draft or cancelled one fails.
    for (const Json &r : doc["purchasing/purchase-returns"]) {
      const std::string number = text(r, "document_number");
      const Json lines = r.value("lines", Json::array());
      const Json *receipt = find("purchasing/goods-receipts", text(r, "grn_ref"));
      QVERIFY2(receipt, (number + " names no goods receipt").c_str());
      QCOMPARE(text(*receipt, "status"), std::string("POSTED"));
      QCOMPARE(text(r, "grn_number"), text(*receipt, "document_number"));
      QCOMPARE(text(r, "supplier_reference"), text(*receipt, "supplier_reference"));
      Micro net = 0;
      for (const Json &line : lines) {
        const Json *source = source_line(*receipt, text(line, "grn_line_ref"));
        QVERIFY2(source, (number + " has a line not on its receipt").c_str());
        QCOMPARE(text(line, "product_reference"), text(*source, "product_reference"));
        const Micro quantity = amounts::or_zero(line["return_quantity"]);
        QVERIFY2(quantity > 0, number.c_str());
        if (text(r, "status") != "CANCELLED") returned[text(*source, "reference")] += quantity;
        // The limit is the accepted quantity, not the received one. If 8 of 10 were accepted,
        // returns of 5 and 3 use them up and one more unit fails.
        QVERIFY2(returned[text(*source, "reference")] <= amounts::or_zero((*source)["accepted_quantity"]),
                 (number + " returns more than was accepted").c_str());
        const Micro amount = amounts::to_cents(amounts::mul(quantity, amounts::or_zero(line["unit_cost"])));
        QCOMPARE(text(line, "net_amount"), amounts::text(amount));
        net += amount;
      }
      QCOMPARE(text(r, "net_amount"), amounts::text(net));
    }
  }

  // Every seeded document of a kind with lines has some, each naming a product of its own business,
  // and its header agrees with them: the total is the sum of the line amounts (each its quantity at
  // its rate, less discount, plus tax, where the line keeps its rate apart) and a line count counts them.
  void demo_documents_have_lines_that_make_their_total_data() {
    // Apart from the store, which names the list, the columns hold member names to look up in its
    // documents and lines. An empty name switches off the check that needs it.
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("total");
    const auto row = [](const char *name, const char *store, const char *lines, const char *product,
                        const char *quantity, const char *rate, const char *amount, const char *total) {
      QTest::newRow(name) << QString::fromLatin1(store) << QString::fromLatin1(lines)
                          << QString::fromLatin1(product) << QString::fromLatin1(quantity)
                          << QString::fromLatin1(rate) << QString::fromLatin1(amount)
                          << QString::fromLatin1(total);
    };
    // With neither amount nor total named, only the presence of lines, their quantities and the
    // line count are checked.
    row("purchase requisition", "purchasing/purchase-requisitions", "lines", "", "requested_quantity", "", "",
        "");
    row("purchase order", "purchasing/purchase-orders", "lines", "product_reference", "ordered_quantity",
        "unit_rate", "net_amount", "net_amount");
    row("goods receipt", "purchasing/goods-receipts", "lines", "product_reference", "accepted_quantity",
        "unit_cost", "net_amount", "net_amount");
    row("supplier invoice", "payables/invoices", "lines", "product_ref", "quantity", "rate", "line_amount",
        "net_amount");
    row("purchase return", "purchasing/purchase-returns", "lines", "product_reference", "return_quantity",
        "unit_cost", "net_amount", "net_amount");
    // It names an amount but no rate, so the line amounts are taken as given and only their sum is
    // tested against the header.
    row("sales return", "sales-returns", "lines", "", "return_quantity", "", "net_amount", "net_amount");
    row("opening stock", "inventory/opening-stock", "lines", "product_reference", "quantity", "", "", "");
    row("sale", "sales", "lines", "product_reference", "quantity", "", "", "");
    row("restaurant order", "restaurant/orders", "items", "product_reference", "quantity", "", "", "");
    row("kitchen ticket", "restaurant/kitchen-tickets", "items", "", "quantity", "", "", "");
  }
  void demo_documents_have_lines_that_make_their_total() {
    using amounts::Micro;
    QFETCH(QString, store);
    QFETCH(QString, lines);
    QFETCH(QString, product);
    QFETCH(QString, quantity);
    QFETCH(QString, rate);
    QFETCH(QString, amount);
    QFETCH(QString, total);
    const Json doc = demo_->store().snapshot();
    const auto text = [](const Json &j, const std::string &key) {
      return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
    };
    std::map<std::string, std::string> tenant_of;  // product reference -> its business
    for (const Json &p : doc["catalog/products"]) tenant_of[text(p, "reference")] = text(p, "tenant_code");
    const auto key = [](const QString &k) { return k.toStdString(); };
    int documents = 0;
    for (const Json &d : doc[key(store)]) {
      ++documents;
      // The number serves only the failure messages. Kinds name it differently, so the first
      // member that is not empty is used, with the reference as the last resort.
      std::string number = text(d, "document_number");
      for (const char *other :
           {"return_no", "order_number", "ticket_number", "sale_number", "invoice_no", "reference"})
        if (number.empty()) number = text(d, other);
      const Json items = d.value(key(lines), Json::array());
      QVERIFY2(items.is_array() && !items.empty(), (number + " has no lines").c_str());
      // The count is optional, but where a document has one it must equal the real number of
      // lines.
      if (d.contains("line_count"))
        QVERIFY2(d["line_count"] == Json(items.size()), (number + " counts other lines").c_str());
      Micro sum = 0;
      for (const Json &line : items) {
        QVERIFY2(amounts::or_zero(line.value(key(quantity), Json())) > 0,
                 (number + " has an empty line").c_str());
        // A line without a product reference is let through. One that names an unknown product
        // finds an empty tenant in the map, which does not match the document's tenant code.
        if (!product.isEmpty() && !text(line, key(product)).empty())
          QVERIFY2(tenant_of[text(line, key(product))] == text(d, "tenant_code"),
                   (number + " names another business's product").c_str());
        // Kinds without an amount end here for each line. Their total column is empty too, so the
        // sum left at 0 is not compared with anything.
        if (amount.isEmpty()) continue;
        // A line priced with its tax (a sale's share) is taken as it stands.
        const Micro made =
            rate.isEmpty()
                ? amounts::or_zero(line.value(key(amount), Json()))
                : amounts::to_cents(amounts::mul(amounts::or_zero(line.value(key(quantity), Json())),
                                                 amounts::or_zero(line.value(key(rate), Json())))) -
                      amounts::or_zero(line.value("discount_amount", Json())) +
                      amounts::or_zero(line.value("tax_amount", Json()));
        // With a rate this tests the line: 3 at 50.00 less 10.00 discount plus 7.00 tax must be
        // stored as 147.00. Without one, made is the stored amount itself, so the comparison holds
        // and only the sum below tests it.
        QVERIFY2(amounts::or_zero(line.value(key(amount), Json())) == made,
                 (number + " has a line that is not its quantity at its rate").c_str());
        sum += made;
      }
      if (!total.isEmpty())
        QVERIFY2(amounts::or_zero(d.value(key(total), Json())) == sum,
                 (number + " has a total that is not the sum of its lines").c_str());
    }
    // A misspelt or empty list would run no checks at all, so at least two documents are required.
    QVERIFY(documents > 1);
  }

  // A posted seeded receipt's lines name the stock rows their goods went into, at its location, so
  // cancelling it takes out exactly what it brought in.
  void demo_posted_receipts_name_their_stock_rows() {
    const Json doc = demo_->store().snapshot();
    const auto text = [](const Json &j, const char *key) {
      return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
    };
    std::map<std::string, std::string> location_code;  // by reference
    // Receipts name their location by reference but stock rows by code, so this map translates
    // between the two.
    for (const Json &l : doc["inventory/locations"]) location_code[text(l, "reference")] = text(l, "code");
    int posted = 0;
    for (const Json &g : doc["purchasing/goods-receipts"]) {
      if (text(g, "status") != "POSTED") continue;
      ++posted;
      const std::string number = text(g, "document_number");
      for (const Json &line : g["lines"]) {
        const Json rows = line.value("stock_received", Json::array());
        // Exactly one row is expected for each line, and its quantity must equal the accepted one.
        // Goods split over two rows would fail here even if the quantities added up.
        QVERIFY2(rows.size() == 1, (number + " names no stock row").c_str());
        QCOMPARE(amounts::or_zero(rows[0]["quantity"]), amounts::or_zero(line["accepted_quantity"]));
        QCOMPARE(text(rows[0], "location_code"), location_code[text(g, "receiving_location_ref")]);
      }
    }
    // Counts the receipts that were really checked, since a seed with none posted would otherwise
    // pass.
    QVERIFY(posted > 1);
  }

  // QUICKMART's accounts are its own: each posted document that moved its money has its register row
  // on the account, and the balances are not the other business's.
  void quickmart_accounts_hold_their_own_postings() {
    const Json doc = demo_->store().snapshot();
    const auto text = [](const Json &j, const char *key) {
      return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
    };
    const auto mine = [&](const Json &r) { return text(r, "tenant_code") == "QUICKMART"; };
    // Looks for a POSTED register row of QUICKMART with this document number and this amount. The
    // amounts are compared as numbers, not as text, so the two sides may be written differently.
    const auto posted_row = [&](const std::string &number, const std::string &amount) {
      for (const Json &r : doc["payment-register"])
        if (mine(r) && text(r, "source_document_number") == number && text(r, "status") == "POSTED" &&
            amounts::or_zero(r["amount"]) == amounts::or_zero(Json(amount)))
          return true;
      return false;
    };
    // For each list, the status in which a document has moved money and the member that holds its
    // number. Documents in another status are skipped, because no register row is required of
    // them.
    const std::pair<const char *, std::pair<const char *, const char *>> kinds[] = {
        {"expenses", {"PAID", "expense_number"}},
        {"cash-movements", {"POSTED", "transaction_number"}},
        {"payment-transfers", {"POSTED", "transfer_number"}},
        {"settlements", {"SETTLED", "settlement_number"}},
        {"payables/payments", {"POSTED", "document_number"}},
    };
    int checked = 0;
    for (const auto &[list, rule] : kinds)
      for (const Json &d : doc[list]) {
        if (!mine(d) || text(d, "status") != rule.first) continue;
        // The first amount found wins, and the net paid one is asked for first. A document holding
        // both net_paid_amount and amount is therefore matched to the register by its net.
        std::string amount = text(d, "net_paid_amount");
        for (const char *key : {"amount", "net_settled_amount", "total_payment_amount"})
          if (amount.empty()) amount = text(d, key);
        const std::string number = text(d, rule.second);
        QVERIFY2(posted_row(number, amount), (number + " moved no account").c_str());
        ++checked;
      }
    // The five is for all lists together, so one list may be empty as long as the others make up
    // for it.
    QVERIFY(checked >= 5);
    // Accounts of the two businesses are paired by account code. A code that DEMO does not use
    // reads as an empty balance, which differs from any balance that has text.
    std::map<std::string, std::string> demo_balances;
    for (const Json &a : doc["payment-accounts"])
      if (text(a, "tenant_code") == "DEMO")
        demo_balances[text(a, "account_code")] = text(a, "current_operational_balance");
    for (const Json &a : doc["payment-accounts"])
      if (mine(a))
        QVERIFY2(demo_balances[text(a, "account_code")] != text(a, "current_operational_balance"),
                 text(a, "account_code").c_str());
  }

  // Some of the demo's purchasing and expense records are today's, so the dashboards' dated tiles read
  // more than 0 on any day the demo runs; today's paid expense left its account today.
  void demo_has_todays_purchasing_and_expenses() {
    // Gives the UTC date that many days ago as ISO text: 0 is today and 1 is yesterday. The seed's
    // dates for today have to follow the same clock for the tiles to match.
    const auto day = [](int back) {
      return QDateTime::currentDateTimeUtc().date().addDays(-back).toString(Qt::ISODate).toStdString();
    };
    const auto kpis = [&](const QString &token, const std::string &to) {
      return demo_
          ->send("GET", "report-center/analytics/main-dashboard", Json(), token,
                 "date_from=" + day(0) + "&date_to=" + to + "&company_ref=&branch_ref=")
          .json()["kpis"];
    };
    for (const auto &user : {demo::admin, demo::owner}) {
      const QString token = demo_->sign_in(user).access_token;
      const Json today = kpis(token, day(0));
      QVERIFY(today["pending_grns"].get<long long>() > 0);
      QVERIFY(today["pending_supplier_invoices"].get<long long>() > 0);
      // Compared as text, so both businesses must report this sum in this very form, with two
      // decimals.
      QCOMPARE(today["today_expenses"], Json("32500.00"));
      if (std::string(user.tenant) != "QUICKMART") continue;
      // Written out because kpis starts its range at today, while this one has to begin and end
      // yesterday.
      const Json yesterday =
          demo_
              ->send("GET", "report-center/analytics/main-dashboard", Json(), token,
                     "date_from=" + day(1) + "&date_to=" + day(1) + "&company_ref=&branch_ref=")
              .json()["kpis"];
      // The balance must fall by exactly today's expense: 100000.00 yesterday would have to be
      // 67500.00 today. Any other movement seeded for today on QUICKMART's accounts has to cancel
      // out, or this fails.
      QCOMPARE(amounts::or_zero(yesterday["payment_account_balance"]) -
                   amounts::or_zero(today["payment_account_balance"]),
               amounts::or_zero(Json("32500.00")));
    }
  }

  // Nothing the server holds or answers keeps a password as typed.
  void passwords_are_kept_hashed() {
    // A server of its own, so the snapshot below shows the store before this test signs anyone in.
    SandboxFixture server;
    const std::string doc = server.store().snapshot().dump();
    // The whole store is searched as one text, so a password is found under whatever member it is
    // kept. The list repeats the passwords of the sign-in rows above and has to change along with
    // them.
    for (const char *typed : {"Admin#2026", "Cashier#2026", "Welcome#2026", "Owner#2026"})
      QVERIFY2(doc.find(typed) == std::string::npos, typed);
    const auto tokens = server.sign_in(demo::admin);
    const Json me = server.send("GET", "auth/me", Json(), tokens.access_token).json();
    // The hash must stay on the server as well: the answer about the signed-in user carries
    // neither form of the password.
    QVERIFY(!me.contains("password_hash"));
    QVERIFY(!me.contains("password"));
  }
};

POS_TEST_GUILESS_MAIN(TestSeed)
}  // namespace test_seed
#include "test_seed.moc"
