// Edit forms over an answer that is not the record they were asked for (an empty 200, an HTML page, a
// list, another record): the form does not open, the user is told, and nothing is saved over the record.
#include "api/api_client.h"
#include "modal_answers.h"
#include "services/admin_service.h"
#include "services/catalog_service.h"
#include "services/loaded_record.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "services/restaurant_service.h"
#include "services/sales_pos_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/pages/administration/administration_form.h"
#include "ui/pages/catalog/catalog_master_dialog.h"
#include "ui/pages/catalog/product_form.h"
#include "ui/pages/purchasing/supplier_form.h"
#include "ui/pages/restaurant/restaurant_setup_page.h"
#include "ui/pages/sales/customer_forms.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>

namespace test_edit_form_loads {

using namespace Qt::StringLiterals;

namespace {

// The body text of the box a failed load must show. The test joins it to the form's title with ":
// " and compares the result exactly, so a change of wording in the forms fails here.
const QString kNotCompleted = u"The request could not be completed. Please try again."_s;

}  // namespace

// The tests read a record straight from the server's store, rig the GET of that record where a
// test needs a false or thin answer, open the real form on it, then judge the outcome from the
// requests the server recorded and from the store. The rigging has to come before the form is
// built, because the form loads while it is being constructed.
class TestEditFormLoads : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<SalesPosService> sales_;
  // The forms get these services as raw pointers, so a form must be gone before cleanup(). Forms
  // built as locals inside the test functions meet that.
  std::unique_ptr<PurchasingService> purchasing_;
  std::unique_ptr<CatalogService> catalog_;
  std::unique_ptr<LovService> lov_;

  // The reference of the first record of `collection` that belongs to the demo tenant.
  QString first_reference(const char *collection) {
    // A record without tenant_code counts as DEMO, because value() falls back to it. One without a
    // reference is passed over.
    for (const Json &record : server_->store().get(collection))
      if (record.value("tenant_code", Json("DEMO")) == "DEMO" && record.contains("reference"))
        return QString::fromStdString(record["reference"].get<std::string>());
    // Empty when nothing matched. The callers check for it first, since an empty reference would
    // make a route that ends in "/" and names no record.
    return {};
  }

 private Q_SLOTS:
  // Qt Test calls this before each data row as well as before each plain test, so one row's faults
  // and recorded requests are set up apart from the next.
  void init() {
    start();
    make_services(sales_, purchasing_, catalog_, lov_);
  }
  void cleanup() { stop(); }

  void an_answer_that_is_not_the_record_is_a_failed_load_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    // The status is 200 in all five, so a form can tell the failure from the body alone: no JSON,
    // JSON without a reference, JSON that is no object, or a well-formed record whose reference is
    // not the one asked for.
    const struct {
      const char *name;
      QByteArray body, type;
    } answers[] = {{"empty 200", "", "application/json"},
                   {"html 200", "<html><body>Welcome</body></html>", "text/html"},
                   {"a list", R"({"items":[],"total":0,"page":1})", "application/json"},
                   {"a json text", R"("ok")", "application/json"},
                   {"another record", R"({"reference":"r-someone-else","name":"Other","version":4})",
                    "application/json"}};
    // Four forms by five answers make 20 rows, named like "supplier, html 200".
    for (const char *form : {"customer", "customer group", "supplier", "brand"})
      for (const auto &answer : answers)
        QTest::newRow(
            qPrintable(u"%1, %2"_s.arg(QString::fromLatin1(form), QString::fromLatin1(answer.name))))
            << QString::fromLatin1(form) << answer.body << answer.type;
  }
  void an_answer_that_is_not_the_record_is_a_failed_load() {
    QFETCH(QString, form);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    struct Case {
      const char *collection;
      QString title;
    };
    // The keys must match the form names in the data function. The customer and supplier titles
    // name the record, the group and brand titles do not.
    const QHash<QString, Case> cases{{u"customer"_s, {"customers", u"Unable to edit customer"_s}},
                                     {u"customer group"_s, {"customer-groups", u"Unable to edit"_s}},
                                     {u"supplier"_s, {"suppliers", u"Unable to edit supplier"_s}},
                                     {u"brand"_s, {"catalog/brands", u"Unable to edit"_s}}};
    const Case c = cases.value(form);
    const QString reference = first_reference(c.collection);
    QVERIFY(!reference.isEmpty());
    const std::string route = std::string(c.collection) + "/" + reference.toStdString();
    // Set for good rather than once, so a second read of the record by the form gets the same
    // wrong answer.
    server_->faults().fail_raw("GET", route, 200, body.toStdString(), type.toStdString(), Faults::kAlways);

    QWidget parent;
    ModalAnswers answers;
    // Queued before the form is built: the box comes up during construction, and a modal box with
    // no answer waiting would hold the test there.
    answers.then_accept_box();
    // Starts as true, so the check below passes only if a form really reported a failed load.
    bool loaded = true;
    if (form == u"customer"_s) {
      CustomerForm f(lov_.get(), sales_.get(), reference, &parent);
      loaded = f.loaded();
    } else if (form == u"customer group"_s) {
      CustomerGroupForm f(lov_.get(), sales_.get(), reference, &parent);
      loaded = f.loaded();
    } else if (form == u"supplier"_s) {
      SupplierForm f(lov_.get(), purchasing_.get(), reference, &parent);
      loaded = f.loaded();
    } else {
      CatalogMasterDialog f(u"Brands"_s, lov_.get(), catalog_.get(), u"catalog/brands"_s, reference, &parent);
      loaded = f.loaded();
    }
    QVERIFY(!loaded);
    // Comparing the whole list also catches a missing box or a second one.
    QCOMPARE(answers.seen, QStringList{c.title + u": "_s + kNotCompleted});
    // Nothing pressed Save, so a write on the record's route would have come from the form itself.
    for (const char *verb : {"PATCH", "PUT", "POST"})
      QVERIFY(server_->requests().matching(verb, route).empty());
  }

  // An edit whose load answered the right record with only its reference, version and name: the form
  // opens, and its save sends nothing the load did not bring and the user did not touch, so the stored
  // record keeps its mobile, city, group, price, tracking and status.
  void a_thin_load_saves_only_what_it_brought_data() {
    QTest::addColumn<QString>("form");
    for (const char *form : {"customer", "customer group", "supplier", "brand", "product"})
      QTest::newRow(form) << QString::fromLatin1(form);
  }
  void a_thin_load_saves_only_what_it_brought() {
    QFETCH(QString, form);
    struct Case {
      const char *collection;
      const char *name;
    };
    // Customers keep their name under customer_name, the others under name. That member is the one
    // thing besides the version that the save may send.
    const QHash<QString, Case> cases{{u"customer"_s, {"customers", "customer_name"}},
                                     {u"customer group"_s, {"customer-groups", "name"}},
                                     {u"supplier"_s, {"suppliers", "name"}},
                                     {u"brand"_s, {"catalog/brands", "name"}},
                                     {u"product"_s, {"catalog/products", "name"}}};
    const Case c = cases.value(form);
    const QString reference = first_reference(c.collection);
    QVERIFY(!reference.isEmpty());
    const std::string ref = reference.toStdString();
    // A copy taken before the form opens, to compare with later. If the record is not found this
    // is null, and contains() on null is false, so the next check stops the test.
    const Json before = server_->store().find(c.collection, "reference", ref).value_or(Json());
    QVERIFY(before.contains(c.name));
    // For a brand this comes to {"reference": ..., "version": 1, "name": ...}, with 1 standing in
    // when the stored record has no version.
    const Json thin{
        {"reference", ref}, {"version", before.value("version", Json(1))}, {c.name, before[c.name]}};
    const std::string route = std::string(c.collection) + "/" + ref;
    server_->faults().fail_raw("GET", route, 200, thin.dump(), "application/json", Faults::kAlways);

    QWidget parent;
    ModalAnswers answers;
    answers.then_accept_box().then_accept_box();
    if (form == u"customer"_s) {
      CustomerForm f(lov_.get(), sales_.get(), reference, &parent);
      QVERIFY(f.loaded());
      QVERIFY(f.save());
    } else if (form == u"customer group"_s) {
      CustomerGroupForm f(lov_.get(), sales_.get(), reference, &parent);
      QVERIFY(f.loaded());
      QVERIFY(f.save());
    } else if (form == u"supplier"_s) {
      SupplierForm f(lov_.get(), purchasing_.get(), reference, &parent);
      QVERIFY(f.loaded());
      QVERIFY(f.save());
    } else if (form == u"brand"_s) {
      CatalogMasterDialog f(u"Brands"_s, lov_.get(), catalog_.get(), u"catalog/brands"_s, reference, &parent);
      QVERIFY(f.loaded());
      QVERIFY(f.save());
    } else {
      ProductForm f(lov_.get(), catalog_.get(), reference, std::nullopt, &parent);
      // The product form is not asked for loaded(). Its Save button becoming enabled is taken as
      // the sign that the load is done, with up to 10 seconds for it.
      QVERIFY(test_support::wait_for([&f] { return f.save_button->isEnabled(); }, 10000));
      QVERIFY(f.save());
    }
    server_->faults().clear();
    const auto patches = server_->requests().matching("PATCH", route);
    // Exactly one, so a save that quietly sent nothing fails here instead of passing because the
    // store did not change.
    QCOMPARE(patches.size(), std::size_t(1));
    const Json sent = patches[0].json();
    // The reference is not allowed either, as it is already in the route. A group sent as null or
    // a status sent as its default would be named in the failure.
    for (const auto &[key, value] : sent.items())
      QVERIFY2(key == c.name || key == "version", qPrintable(QString::fromStdString("sent unloaded " + key)));
    const Json after = server_->store().find(c.collection, "reference", ref).value_or(Json());
    // The version and updated_at move with a save and are left out. The rest must be equal as
    // JSON, so "450.00" turned into 450 counts as lost.
    for (const auto &[key, value] : before.items()) {
      if (key == "version" || key == "updated_at") continue;
      // contains() comes first because reading a missing key from a const Json is undefined.
      QVERIFY2(after.contains(key) && after[key] == value, qPrintable(QString::fromStdString("lost " + key)));
    }
  }

  // The forms that open on a record they were handed (a list row, a document read): over a row that
  // holds only its reference, version and names, the save sends nothing else, so a table stays active
  // with its seats and a company keeps its currency.
  void a_thin_row_saves_only_what_it_holds_data() {
    QTest::addColumn<QString>("form");
    for (const char *form : {"restaurant table", "kitchen station", "company"})
      QTest::newRow(form) << QString::fromLatin1(form);
  }
  void a_thin_row_saves_only_what_it_holds() {
    QFETCH(QString, form);
    struct Case {
      const char *collection;
      // The company row holds just its name, as it is not expected to have a code here.
      std::vector<const char *> kept;  // the members the thin row holds besides reference and version
    };
    const QHash<QString, Case> cases{
        {u"restaurant table"_s, {"restaurant/tables", {"code", "name"}}},
        {u"kitchen station"_s, {"restaurant/kitchen-stations", {"code", "name"}}},
        {u"company"_s, {"admin/companies", {"name"}}}};
    const Case c = cases.value(form);
    const std::string ref = first_reference(c.collection).toStdString();
    QVERIFY(!ref.empty());
    const Json before = server_->store().find(c.collection, "reference", ref).value_or(Json());
    Json thin{{"reference", ref}, {"version", before.value("version", Json(1))}};
    for (const char *key : c.kept) {
      // A seeded record without the member would make the row thinner than the test claims, so it
      // stops here.
      QVERIFY2(before.contains(key), key);
      thin[key] = before[key];
    }
    QWidget parent;
    ModalAnswers answers;
    answers.then_accept_box().then_accept_box();
    RestaurantService restaurant(*client_);
    AdminService admin(*client_);
    if (form == u"restaurant table"_s) {
      RestaurantTableDialog f(client_.get(), restaurant, thin, &parent);
      f._save();
      QCOMPARE(f.result(), int(QDialog::Accepted));
    } else if (form == u"kitchen station"_s) {
      KitchenStationDialog f(client_.get(), restaurant, thin, &parent);
      f._save();
      QCOMPARE(f.result(), int(QDialog::Accepted));
    } else {
      // Made with new because of that: on the stack it would be destroyed twice. After save(true)
      // the pointer may be dead, so no result is read from it and the recorded write is the proof.
      auto *f = new CompanyForm(lov_.get(), &admin, &parent, thin);  // deletes itself when it closes
      f->save(true);
    }
    // Gathered over both verbs, so the test does not depend on which one a form uses, while still
    // asking for a single write in total.
    std::vector<RecordedRequest> writes;
    for (const char *verb : {"PATCH", "PUT"})
      for (const RecordedRequest &write :
           server_->requests().matching(verb, std::string(c.collection) + "/" + ref))
        writes.push_back(write);
    QCOMPARE(writes.size(), std::size_t(1));
    const Json sent = writes[0].json();
    for (const auto &[key, value] : sent.items()) {
      // Wider than the check in the test above: the reference passes too, because the thin row
      // holds it, and so does a key that holds_member() finds in the row.
      const bool held = key == "version" || thin.contains(key) || holds_member(thin, key);
      QVERIFY2(held, qPrintable(QString::fromStdString("sent unloaded " + key)));
    }
    const Json after = server_->store().find(c.collection, "reference", ref).value_or(Json());
    for (const auto &[key, value] : before.items()) {
      if (key == "version" || key == "updated_at") continue;
      QVERIFY2(after.contains(key) && after[key] == value, qPrintable(QString::fromStdString("lost " + key)));
    }
  }

  // The same forms over the record itself open filled and send back the version they loaded.
  void the_record_itself_opens_and_its_version_goes_back() {
    const QString reference = first_reference("customers");
    // Read from the store and not through the client, so the form's text is compared with what the
    // server really holds.
    Json held;
    for (const Json &record : server_->store().get("customers"))
      if (record.value("reference", Json()) == reference.toStdString()) held = record;
    CustomerForm form(lov_.get(), sales_.get(), reference);
    QVERIFY(form.loaded());
    QCOMPARE(form.text(u"Customer Name"_s)->text(), QString::fromStdString(held.value("customer_name", "")));
    ModalAnswers answers;
    answers.then_accept_box();
    QVERIFY(form.save());
    const auto patches = server_->requests().matching("PATCH", "customers/" + reference.toStdString());
    QCOMPARE(patches.size(), std::size_t(1));
    // No answer is rigged here, so this version can only have come through the ordinary load.
    QVERIFY(patches[0].json().contains("version"));
  }
};

POS_TEST_WIDGETS_MAIN(TestEditFormLoads)
}  // namespace test_edit_form_loads
#include "test_edit_form_loads.moc"
