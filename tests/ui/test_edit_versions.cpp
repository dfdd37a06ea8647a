// An edit goes with the version of the record as it was loaded: an edit of a record someone changed
// since is refused and stores nothing, also when the record came without a version.
#include "api/api_client.h"
#include "modal_answers.h"
#include "services/catalog_service.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "services/restaurant_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/pages/catalog/opening_stock_form.h"
#include "ui/pages/purchasing/supplier_form.h"
#include "ui/pages/restaurant/restaurant_setup_page.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>

namespace test_edit_versions {

using namespace Qt::StringLiterals;

namespace {

// Both tests find the opening stock record by this reference and not by its place in the list, so
// their rows do not depend on the order of the seeded documents.
const std::string kDraft = "rbfed8989585b314b16dfb738";  // OS-2026-0001, a draft at version 1

// The value must hold a string: the conversion throws on null or a number, so it is meant for
// reference fields.
QString text(const Json &value) { return QString::fromStdString(value.get<std::string>()); }

}  // namespace

// Each test builds the form first, lets the stored record move on afterwards if the row asks for
// it, and saves last. The outcome is read in three places: the request the server recorded, the
// record in its store, and what the user was told.
class TestEditVersions : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<PurchasingService> purchasing_;
  // The forms take these services as raw pointers. Each dialog is local to its test function, so
  // it is gone before the next init() calls make_services() again.
  std::unique_ptr<InventoryService> inventory_;
  std::unique_ptr<LovService> lov_;
  std::unique_ptr<RestaurantService> restaurant_;

  // The first record of the store's list, as the server holds it now.
  Json first_of(const std::string &collection) {
    // The collection name is one key, slash included, such as "suppliers/contacts". The lambda
    // returns by value, so the caller keeps a copy that later writes to the store do not change.
    return server_->store().read([&](const Json &doc) { return doc[collection][0]; });
  }
  Json held(const std::string &collection, const std::string &reference) {
    return server_->store().read([&](const Json &doc) {
      for (const Json &record : doc[collection])
        if (record.value("reference", "") == reference) return record;
      // An unknown reference gives null, whose "version" does not equal a number, so the version
      // checks at the end of the tests fail on a lost record.
      return Json();
    });
  }
  // The edits (PATCH or PUT) sent to the record's route.
  std::vector<RecordedRequest> edits_of(const std::string &route) {
    std::vector<RecordedRequest> out;
    // Matching takes requests of any method, then the loop keeps the two editing ones. Reads of
    // the same route are not counted, and a test need not know which verb a form uses.
    for (const RecordedRequest &request : server_->requests().matching("*", route))
      if (request.method == "PATCH" || request.method == "PUT") out.push_back(request);
    return out;
  }
  // Another user's edit of the record: its version moves on.
  void changed_elsewhere(const std::string &collection, const std::string &reference) {
    // Writes into the store directly, so no request is recorded and edits_of() still counts just
    // the form's own save. A missing version is read as 1 and becomes 2.
    server_->store().write([&](Json &doc) {
      for (Json &record : doc[collection])
        if (record.value("reference", "") == reference) record["version"] = record.value("version", 1) + 1;
    });
  }

 private Q_SLOTS:
  void init() {
    // Qt Test runs this before each data row, not once per test function.
    start();
    make_services(purchasing_, inventory_, lov_, restaurant_);
  }
  void cleanup() { stop(); }

  // The edit carries the loaded version: stored as loaded, refused once the record moved on.
  void an_edit_carries_the_version_it_loaded_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("stale");
    // Four forms times two states make eight rows, named for example "supplier contact, changed
    // since".
    for (const char *form :
         {"supplier contact", "supplier address", "supplier bank account", "opening stock draft"})
      for (bool stale : {false, true})
        QTest::newRow(
            qPrintable(QString::fromLatin1(form) + (stale ? u", changed since"_s : u", as loaded"_s)))
            << QString::fromLatin1(form) << stale;
  }
  void an_edit_carries_the_version_it_loaded() {
    QFETCH(QString, form);
    QFETCH(bool, stale);
    std::string collection, route;
    Json record;
    std::unique_ptr<QDialog> dialog;
    std::function<bool()> save;
    if (form.startsWith(u"supplier"_s)) {
      // The bank account is the fallback: "supplier bank account" ends with neither word, so it
      // gives "banks" and the collection "suppliers/banks".
      const QString kind = form.endsWith(u"contact"_s)   ? u"contacts"_s
                           : form.endsWith(u"address"_s) ? u"addresses"_s
                                                         : u"banks"_s;
      collection = "suppliers/" + kind.toStdString();
      record = first_of(collection);
      auto *f = new SupplierNestedForm(kind, text(record["supplier_reference"]), purchasing_.get(),
                                       text(record["reference"]));
      QVERIFY(f->loaded());
      // Checked before the save, so a form that lost the version while loading is told apart from
      // one that drops it when sending.
      QVERIFY(f->payload().contains("version"));
      // The lambda keeps the concrete type, since QDialog has no save(). It borrows the pointer
      // that the dialog variable owns, so it may run only while that lives.
      save = [f] { return f->save(); };
      dialog.reset(f);
    } else {
      collection = "inventory/opening-stock";
      record = held(collection, kDraft);
      // This form is handed its record: the detail is fetched here through the service and counts
      // as the loaded copy.
      const Json detail = inventory_->detail(u"inventory/opening-stock"_s, QString::fromStdString(kDraft));
      auto *f =
          new OpeningStockForm(lov_.get(), inventory_.get(), nullptr, QString::fromStdString(kDraft), detail);
      save = [f] { return f->save(); };
      dialog.reset(f);
    }
    const std::string reference = record["reference"].get<std::string>();
    route = collection + "/" + reference;
    const Json loaded = record.value("version", Json(1));
    // Must come after the form has loaded. Done earlier, the form would load the new version and
    // its save would stand.
    if (stale) changed_elsewhere(collection, reference);
    // Taken after the other user's edit, so the comparison below shows that a refused save leaves
    // that edit as it was.
    const Json before = held(collection, reference);
    ModalAnswers answers;
    // Set up before the save, because a modal message box holds the call until it is answered.
    answers.then_accept_box();
    QCOMPARE(save(), !stale);
    const auto edits = edits_of(route);
    // Exactly one edit: a refused save is not sent again with a newer version.
    QCOMPARE(edits.size(), std::size_t(1));
    QCOMPARE(edits[0].json()["version"], loaded);
    if (stale) {
      QCOMPARE(answers.seen.size(), 1);
      QVERIFY2(answers.seen[0].contains(u"changed by someone else"_s), qPrintable(answers.seen[0]));
      QCOMPARE(held(collection, reference), before);
    } else {
      QVERIFY(answers.seen.isEmpty());
      // A save that stands raises the version by one: the draft goes from 1 to 2.
      QCOMPARE(held(collection, reference)["version"], Json(loaded.get<long long>() + 1));
    }
  }

  // A record that came without a version counts as version 1, the version every record starts at: the
  // edit goes with 1, so it stands while nobody changed the record and is refused once someone did.
  void a_record_without_a_version_goes_as_version_1_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("stale");
    // Five forms times two states make ten rows. This list adds the supplier itself and two
    // restaurant dialogs, which show a refusal in a label of their own.
    for (const char *form :
         {"supplier", "supplier contact", "restaurant table", "kitchen station", "opening stock draft"})
      for (bool stale : {false, true})
        QTest::newRow(
            qPrintable(QString::fromLatin1(form) + (stale ? u", changed since"_s : u", as loaded"_s)))
            << QString::fromLatin1(form) << stale;
  }
  void a_record_without_a_version_goes_as_version_1() {
    QFETCH(QString, form);
    QFETCH(bool, stale);
    const std::string collection = form == u"supplier"_s           ? "suppliers"
                                   : form == u"supplier contact"_s ? "suppliers/contacts"
                                   : form == u"restaurant table"_s ? "restaurant/tables"
                                   : form == u"kitchen station"_s  ? "restaurant/kitchen-stations"
                                                                   : "inventory/opening-stock";
    Json record = form == u"opening stock draft"_s ? held(collection, kDraft) : first_of(collection);
    const std::string reference = record["reference"].get<std::string>();
    // The version is erased in the store before a form is built, so a form that fetches its record
    // gets none either.
    server_->store().write([&](Json &doc) {
      for (Json &r : doc[collection])
        if (r.value("reference", "") == reference) r.erase("version");
    });
    // The restaurant dialogs are given this copy instead of a reference, so it has to lose its
    // version too.
    record.erase("version");
    std::unique_ptr<QDialog> dialog;
    std::function<void()> save;
    // Stays empty for the forms that report through a message box. The restaurant dialogs replace
    // it with the text of their error label.
    std::function<QString()> line = [] { return QString(); };
    if (form == u"supplier"_s) {
      auto *f = new SupplierForm(lov_.get(), purchasing_.get(), QString::fromStdString(reference));
      save = [f] { f->save(); };
      dialog.reset(f);
    } else if (form == u"supplier contact"_s) {
      auto *f = new SupplierNestedForm(u"contacts"_s, text(record["supplier_reference"]), purchasing_.get(),
                                       QString::fromStdString(reference));
      save = [f] { f->save(); };
      dialog.reset(f);
    } else if (form == u"opening stock draft"_s) {
      const Json detail = inventory_->detail(u"inventory/opening-stock"_s, QString::fromStdString(kDraft));
      auto *f =
          new OpeningStockForm(lov_.get(), inventory_.get(), nullptr, QString::fromStdString(kDraft), detail);
      save = [f] { f->save(); };
      dialog.reset(f);
    } else {
      // The two dialog types are different pointer types, so one branch is cast to the common base
      // and the other converts to it.
      RestaurantMasterDialog *d = form == u"restaurant table"_s
                                      ? static_cast<RestaurantMasterDialog *>(
                                            new RestaurantTableDialog(client_.get(), *restaurant_, record))
                                      : new KitchenStationDialog(client_.get(), *restaurant_, record);
      save = [d] { d->save_button->click(); };
      line = [d] { return d->error_label->text(); };
      dialog.reset(d);
    }
    // With the version erased this stores 2, so the form's 1 no longer matches.
    if (stale) changed_elsewhere(collection, reference);
    const Json before = held(collection, reference);
    ModalAnswers answers;
    answers.then_accept_box();
    save();
    const auto edits = edits_of(collection + "/" + reference);
    QCOMPARE(edits.size(), std::size_t(1));
    QCOMPARE(edits[0].json()["version"], Json(1));
    // Joins both ways of telling the user, so it is empty only when neither a box nor the label
    // said anything.
    const QString told = answers.seen.join(u'\n') + line();
    if (stale) {
      QVERIFY2(told.contains(u"changed by someone else"_s), qPrintable(told));
      QCOMPARE(held(collection, reference), before);
    } else {
      QVERIFY2(told.isEmpty(), qPrintable(told));
      // The server counts the missing version as 1 as well, so the accepted edit stores 2.
      QCOMPARE(held(collection, reference)["version"], Json(2));
    }
  }
};

POS_TEST_WIDGETS_MAIN(TestEditVersions)
}  // namespace test_edit_versions
#include "test_edit_versions.moc"
