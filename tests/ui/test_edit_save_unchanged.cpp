// Edit then Save with nothing changed, through the real forms against the substitute server: the stored
// record keeps every member it had (a customer's group was once lost that way). Seeded records and
// records made through the forms alike, with what hangs off them (a supplier's contacts, addresses and
// bank accounts; a product's variants, barcodes, image and audit trail).
#include "api/api_client.h"
#include "modal_answers.h"
#include "sandbox_amounts.h"
#include "services/catalog_service.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "services/sales_pos_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/pages/catalog/product_form.h"
#include "ui/pages/purchasing/supplier_form.h"
#include "ui/pages/sales/customer_forms.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QThreadPool>

#include <memory>
#include <set>
#include <string>

namespace test_edit_save_unchanged {

using namespace Qt::StringLiterals;

namespace {

// References of seeded records, used as keys into the store. This supplier is also the model whose
// members a made supplier must have, and the owner of the contacts, addresses and bank accounts
// edited below.
constexpr const char *kKarachiFoods =
    "r7a6fd4ba9ceeaa5ab7955fb9";                                  // SUP-0001: tax, contacts, a verified bank
constexpr const char *kIndus = "r969d0127b1855affc6be53ae";       // SUP-0002: an opening balance
constexpr const char *kLocalGroup = "rc238ef49eba6a59b6efd1351";  // supplier group LOCAL
// Also the model for the members of a product made through the full form.
constexpr const char *kTea = "r3f7571d7f56345c06f74125c";         // extras and an audit trail, tax
constexpr const char *kShirt = "r5dd877142e885feb5dd92281";       // no brand, variants, an image
constexpr const char *kPhone = "rb5ffdef7d59721e1b04cf5f6";       // serials
constexpr const char *kWrap = "r0d39bbb51fc9634092252841";        // a service, no stock tracking
constexpr const char *kMilk = "rf74ff2608f5cb92a8fdcae6d";        // batches
// Also the model for the members of a customer made through the form.
constexpr const char *kSana = "r4a4ed956540c967b8deb44c5";        // customer in the RETAIL group
constexpr const char *kPcs = "r2990cc407ffce7562984d334";         // unit PCS
constexpr const char *kBeverages = "r08ea9e786fe24852761301ff";   // category BEV
constexpr const char *kNestle = "re8dbf20024fd522a8f89472d";      // brand NESTLE
constexpr const char *kGeneral = "r6c0e5a1d9b8f4e27a3c1d905";     // QUICKMART's category GEN

// Two values hold the same: equal, or the same amount written as text or number ("450.00" and 450).
bool same_value(const Json &a, const Json &b) {
  // Settles nulls, booleans, arrays and objects: past this line they can only differ.
  if (a == b) return true;
  // Only numbers and texts are tried as amounts. A null against 0 is therefore a difference, which
  // is why the product test treats a null shown as zero separately.
  const bool amounts_a = a.is_number() || a.is_string(), amounts_b = b.is_number() || b.is_string();
  if (!amounts_a || !amounts_b) return false;
  const auto x = amounts::parse(a), y = amounts::parse(b);
  // Both sides must parse. "450.00" and 450 give the same amount, while two different names do not
  // parse and stay different.
  return x && y && *x == *y;
}

// The members of `before` that `after` lost or holds otherwise, as "path: before -> after"; objects
// are walked member by member.
void differences(const Json &before, const Json &after, const std::set<std::string> &ignored,
                 const std::string &path, QStringList &out) {
  // Walks the members of before, so something that only after has is not reported: a save may add
  // members but not lose them.
  for (const auto &[name, value] : before.items()) {
    // Nested names are joined with dots, as in "audit.updated_by". The ignored set uses the same
    // form.
    const std::string here = path.empty() ? name : path + "." + name;
    // An ignored path is skipped with all that lies below it.
    if (ignored.count(here)) continue;
    // The is_object() test comes first because after may be null or a plain value, in which case
    // each member counts as gone.
    if (!after.is_object() || !after.contains(name)) {
      out << QString::fromStdString(here + ": " + value.dump() + " -> (gone)");
    } else if (value.is_object() && after[name].is_object()) {
      // Goes deeper only when both sides are objects. Arrays are compared whole, so ["450.00"] and
      // [450] differ although the bare amounts would not.
      differences(value, after[name], ignored, here, out);
    } else if (!same_value(value, after[name])) {
      out << QString::fromStdString(here + ": " + value.dump() + " -> " + after[name].dump());
    }
  }
}

// Returns an empty text when nothing was lost. A null before has no members to walk and so also
// gives an empty text, which means the caller must know that the record exists.
QString lost_members(const Json &before, const Json &after, const std::set<std::string> &ignored = {}) {
  std::set<std::string> skip = ignored;
  // These are top-level paths. "audit.updated_at" is another path, and a caller that expects it to
  // move has to pass it.
  skip.insert({"version", "updated_at"});
  QStringList out;
  differences(before, after, skip, std::string(), out);
  return out.join(u"; "_s);
}

// The members a seeded record has that a made one lacks.
QString missing_shape(const Json &seeded, const Json &made, const std::set<std::string> &optional = {}) {
  // Compares names and not values, at the top level only. With seeded members a, b and c and made
  // members a and c the result is "b"; a made member held as null counts as present.
  QStringList out;
  for (const auto &[name, value] : seeded.items())
    if (!made.contains(name) && !optional.count(name)) out << QString::fromStdString(name);
  return out.join(u", "_s);
}

// Builds what a picker's set_selection() is given here. The key is the reference that ends up in
// the record, the other two are what the user reads.
Json lov_item(const char *key, const char *code, const char *display) {
  return Json{{"key", key}, {"code", code}, {"display_value", display}};
}

// The product form with its message hooks replaced, so no box opens and no ModalAnswers is needed.
// What it would have said is collected and goes into the failure texts.
class QuietProductForm : public ProductForm {
 public:
  using ProductForm::ProductForm;
  QStringList told;

 protected:
  void inform(const QString &title, const QString &text) override { told << title + u": "_s + text; }
  void warn(const QString &title, const QString &text) override { told << title + u": "_s + text; }
  // Answers no, so whatever the form asks leave for is not done, and the question still shows up
  // in told.
  bool ask(const QString &title, const QString &text) override {
    told << title + u": "_s + text;
    return false;
  }
};

}  // namespace

// The tests take a seeded record or make one through a form, copy what the store holds, open the
// record in its edit form, press Save, and compare the copy with the store again. The snapshot
// must come after any set-up save, or the set-up itself would show up as a change. The shared
// services are signed in as the admin; tests of the short forms build their own over the owner's
// client.
class TestEditSaveUnchanged : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<PurchasingService> purchasing_;
  std::unique_ptr<CatalogService> catalog_;
  std::unique_ptr<SalesPosService> sales_;
  std::unique_ptr<LovService> lov_;

  // The records of `collection` whose `member` is `value`, in store order.
  Json records_of(const char *collection, const char *member, const std::string &value) {
    // Keeps store order, and callers rely on it: front() is taken as a seeded record, back() as
    // the one just made, and whole arrays are compared before and after a save. No match gives an
    // empty array.
    Json out = Json::array();
    for (const Json &record : server_->store().get(collection))
      if (record.value(member, Json()) == value) out.push_back(record);
    return out;
  }
  std::string reference_named(const char *collection, const char *member, const std::string &value) {
    const Json found = records_of(collection, member, value);
    // Takes the last match, so a record just made wins over an older one of the same name. An
    // empty text means there is none.
    return found.empty() ? std::string() : found.back().value("reference", std::string());
  }

  // ---- suppliers ----

  // A supplier made through the form, in a group, with a tax and terms of its own.
  std::string supplier_made_through_the_form() {
    // No reference means a new supplier. Fields are looked up by their label and cast to their
    // widget type; both must match the form, since a failed qobject_cast gives null.
    SupplierForm form(lov_.get(), purchasing_.get(), std::nullopt);
    qobject_cast<QLineEdit *>(form.fields()[u"Supplier Name"_s])->setText(u"Gulf Spices Trading"_s);
    qobject_cast<QLineEdit *>(form.fields()[u"Primary Phone"_s])->setText(u"+92-21-555-0101"_s);
    qobject_cast<PopupLov *>(form.fields()[u"Supplier Group"_s])
        ->set_selection(lov_item(kLocalGroup, "LOCAL", "LOCAL — Local suppliers"));
    qobject_cast<PopupLov *>(form.fields()[u"Default Purchase Tax"_s])
        ->set_selection(lov_item("ra0601b362b7f9118076efbf2", "GST17", "GST17 — GST 17%"));
    // A value with a fraction, so an edit that cut it to a whole number would be noticed later.
    qobject_cast<QDoubleSpinBox *>(form.fields()[u"Credit Limit"_s])->setValue(75000.5);
    qobject_cast<QCheckBox *>(form.fields()[u"Preferred Supplier"_s])->setChecked(true);
    ModalAnswers answers;
    answers.then_accept_box();
    // A refused save gives an empty reference, which the calling test checks for.
    if (!form.save()) return std::string();
    return reference_named("suppliers", "name", "Gulf Spices Trading");
  }

  // Opens the supplier for edit, lets its related-record tabs load, and presses Save.
  bool save_supplier_unchanged(const std::string &reference) {
    SupplierForm form(lov_.get(), purchasing_.get(), QString::fromStdString(reference));
    if (!form.loaded()) return false;
    // Cleared once the supplier itself is loaded, so listed() looks only at requests recorded from
    // here on.
    server_->clear_requests();
    const auto listed = [this] {
      // True once each of the three lists has been asked for at least once.
      for (const char *kind : {"contacts", "addresses", "banks"})
        if (server_->requests().matching("GET", std::string("suppliers/") + kind + "/list").empty())
          return false;
      return true;
    };
    if (!test_support::wait_for(listed, 5000)) return false;
    // A request on record does not mean that its answer was good. Text in a panel's notice is
    // taken as trouble with its list and ends the run before Save.
    for (SupplierNestedPanel *panel : form.nested_tabs())
      if (!panel->notice()->text().isEmpty()) return false;
    ModalAnswers answers;
    answers.then_accept_box();
    // Pressed as a user would, and not called as save(), because the dialog's result is what tells
    // below whether it closed as accepted.
    form.save_button()->click();
    // A box is logged and not counted as a failure here; the result decides.
    if (!answers.seen.isEmpty()) qWarning() << answers.seen;
    return form.result() == QDialog::Accepted;
  }

  // ---- products ----

  Json product_detail(const std::string &reference) {
    // The product as a client reads it, next to stored(), which looks at the store itself. The
    // product test compares both.
    return catalog_->detail(u"catalog/products"_s, QString::fromStdString(reference));
  }
  // What hangs off a product: its variants, barcodes, image and the extras of its detail.
  Json product_parts(const std::string &reference) {
    // Variants, images and details point to their product through product_ref, barcodes through
    // product_reference. With the wrong name the list would be empty both times and the comparison
    // would prove nothing.
    return Json{{"variants", records_of("catalog/variants", "product_ref", reference)},
                {"barcodes", records_of("catalog/barcodes", "product_reference", reference)},
                {"images", records_of("catalog/product-images", "product_ref", reference)},
                {"details", records_of("catalog/product-details", "product_ref", reference)}};
  }
  // Opens the product in the advanced form, shows every tab (so the variants and the image load), and
  // presses Save; the form's messages go to `told`.
  bool save_product_unchanged(const std::string &reference, QStringList &told) {
    QuietProductForm form(lov_.get(), catalog_.get(), QString::fromStdString(reference), std::nullopt);
    // The enabled Save button is the sign that the product has loaded.
    if (!test_support::wait_for([&form] { return form.save_button->isEnabled(); }, 5000)) return false;
    // Showing a tab is what starts its load, so a form saved straight away would not have the
    // variants and the image in it.
    for (int i = 0; i < form.tabs->count(); ++i) form.tabs->setCurrentIndex(i);
    // Waits until both sections are in, so that the save runs with them loaded and could do them
    // harm if it were wrong.
    if (!test_support::wait_for(
            [&form] {
              return form._loaded_sections.contains(u"variants"_s) &&
                     form._loaded_sections.contains(u"image"_s);
            },
            5000)) {
      told = form.told << u"the Variants and Image tabs did not load"_s;
      return false;
    }
    form.save_button->click();
    // Copied out because the form and its list end with this function.
    told = form.told;
    return form.result() == QDialog::Accepted;
  }

 private Q_SLOTS:
  void init() {
    // Signs in through the full login. The tests of the short forms sign in a second client, as
    // the owner, against the same server.
    start(demo::admin, test_support::SignIn::full_login);
    make_services(purchasing_, catalog_, sales_, lov_);
  }
  void cleanup() { stop(); }

  void a_supplier_saved_unchanged_keeps_every_member_data() {
    // Either the reference of a seeded supplier or one of the words "grouped" and "made", which
    // the test turns into a reference.
    QTest::addColumn<QString>("which");
    QTest::newRow("seeded, with tax and related records") << QString::fromLatin1(kKarachiFoods);
    QTest::newRow("seeded, with an opening balance") << QString::fromLatin1(kIndus);
    QTest::newRow("seeded, put in a group") << u"grouped"_s;
    QTest::newRow("made through the form") << u"made"_s;
  }
  void a_supplier_saved_unchanged_keeps_every_member() {
    QFETCH(QString, which);
    std::string reference = which.toStdString();
    if (which == u"grouped"_s) {
      reference = kIndus;
      // Put in a group through the form itself, so the group is held as the server keeps one.
      SupplierForm form(lov_.get(), purchasing_.get(), QString::fromStdString(reference));
      qobject_cast<PopupLov *>(form.fields()[u"Supplier Group"_s])
          ->set_selection(lov_item(kLocalGroup, "LOCAL", "LOCAL — Local suppliers"));
      // This is the set-up save. Its form is closed at the end of the block, before the supplier
      // is opened again for the save under test.
      QVERIFY(form.save());
      // Proves that the group was stored. Without it the later save would have no group to lose
      // and the row would pass for nothing.
      QCOMPARE(stored("suppliers", reference).value("supplier_group_reference", Json()), Json(kLocalGroup));
    } else if (which == u"made"_s) {
      reference = supplier_made_through_the_form();
      QVERIFY(!reference.empty());
      // A made supplier must have all the members of a seeded one, even if some are null, or the
      // comparison after the save would cover less.
      const QString missing =
          missing_shape(stored("suppliers", kKarachiFoods), stored("suppliers", reference));
      QVERIFY2(missing.isEmpty(), qPrintable(u"a made supplier lacks "_s + missing));
    }
    const Json before = stored("suppliers", reference);
    // Suppliers without contacts, addresses or banks give empty arrays, which must stay empty.
    const Json related_before =
        Json{{"contacts", records_of("suppliers/contacts", "supplier_reference", reference)},
             {"addresses", records_of("suppliers/addresses", "supplier_reference", reference)},
             {"banks", records_of("suppliers/banks", "supplier_reference", reference)}};
    QVERIFY(save_supplier_unchanged(reference));
    const Json after = stored("suppliers", reference);
    // One step up, say from 3 to 4, shows that a single write reached the record. A save that sent
    // nothing would lose nothing either, and this is what tells the two apart.
    QCOMPARE(after.value("version", 0), before.value("version", 0) + 1);
    const QString lost = lost_members(before, after);
    QVERIFY2(lost.isEmpty(), qPrintable(lost));
    const Json related_after =
        Json{{"contacts", records_of("suppliers/contacts", "supplier_reference", reference)},
             {"addresses", records_of("suppliers/addresses", "supplier_reference", reference)},
             {"banks", records_of("suppliers/banks", "supplier_reference", reference)}};
    // Compared exactly, versions included: saving the supplier must not write to its related
    // records at all.
    QCOMPARE(related_after, related_before);
  }

  // A contact, an address and a bank account edited and saved as loaded keep what they held.
  void a_related_record_saved_unchanged_keeps_every_member_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("collection");
    QTest::addColumn<bool>("made");
    QTest::newRow("contact") << u"contacts"_s << u"suppliers/contacts"_s << false;
    QTest::newRow("address") << u"addresses"_s << u"suppliers/addresses"_s << false;
    QTest::newRow("verified bank account") << u"banks"_s << u"suppliers/banks"_s << false;
    QTest::newRow("contact made through the form") << u"contacts"_s << u"suppliers/contacts"_s << true;
    QTest::newRow("bank account made through the form") << u"banks"_s << u"suppliers/banks"_s << true;
  }
  void a_related_record_saved_unchanged_keeps_every_member() {
    QFETCH(QString, kind);
    QFETCH(QString, collection);
    QFETCH(bool, made);
    const std::string store = collection.toStdString();
    // The first record of this supplier, taken before anything is added. There must be one, as
    // front() on an empty array is undefined.
    const Json seeded = records_of(store.c_str(), "supplier_reference", kKarachiFoods).front();
    if (made) {
      // The first field only (a name or a bank), every other text left empty.
      SupplierNestedForm add(kind, QString::fromLatin1(kKarachiFoods), purchasing_.get(), std::nullopt);
      // The label of the first field in the form's own configuration for this kind, so the same
      // code fills a contact's name and a bank's name.
      const QString first = SupplierNestedForm::CONFIG().value(kind).second.front().label;
      qobject_cast<QLineEdit *>(add.field(first))->setText(u"Rehan Siddiqui"_s);
      QVERIFY(add.save());
    }
    // The record just made is the last of the supplier's, so back() finds it.
    const Json before = made ? records_of(store.c_str(), "supplier_reference", kKarachiFoods).back() : seeded;
    if (made) {
      const QString missing = missing_shape(seeded, before);
      QVERIFY2(missing.isEmpty(), qPrintable(u"a made record lacks "_s + missing));
      // Where the seeded record holds null, the made one must hold null too and not an empty text.
      // The lookup is sound because the check above has shown that no member is missing.
      for (const auto &[name, value] : seeded.items())
        if (value.is_null()) QVERIFY2(before[name].is_null(), name.c_str());  // an empty text is held alike
    }
    const std::string reference = before["reference"].get<std::string>();
    SupplierNestedForm form(kind, QString::fromLatin1(kKarachiFoods), purchasing_.get(),
                            QString::fromStdString(reference));
    QVERIFY(form.loaded());
    ModalAnswers answers;
    // An answer is kept ready so that an unexpected box cannot block the test; the check after the
    // click then fails with its text.
    answers.then_accept_box();
    form.save_button()->click();
    QVERIFY2(answers.seen.isEmpty(), qPrintable(answers.seen.join(u"; "_s)));
    QCOMPARE(form.result(), int(QDialog::Accepted));
    const QString lost = lost_members(before, stored(store.c_str(), reference));
    QVERIFY2(lost.isEmpty(), qPrintable(lost));
  }

  // A changed account is verified again; a supplier group that is none is refused, and none clears it.
  void what_the_server_keeps_of_its_own() {
    const std::string bank =
        records_of("suppliers/banks", "supplier_reference", kKarachiFoods).front()["reference"];
    SupplierNestedForm form(u"banks"_s, QString::fromLatin1(kKarachiFoods), purchasing_.get(),
                            QString::fromStdString(bank));
    // The account number is the one thing changed. The stored status must fall back to UNVERIFIED,
    // although this supplier's account was verified.
    qobject_cast<QLineEdit *>(form.field(u"Account Number"_s))->setText(u"01020305999"_s);
    QVERIFY(form.save());
    QCOMPARE(stored("suppliers/banks", bank)["verification_status"], Json("UNVERIFIED"));

    // From here the requests go straight to the server, past the forms, so that its own rules are
    // tested.
    const QString token = server_->sign_in(demo::admin).access_token;
    const std::string path = std::string("suppliers/") + kIndus;
    const Json held = stored("suppliers", kIndus);
    // A group reference that does not exist, sent with the right version, so the 422 is about the
    // group and not about a stale version.
    const SandboxReply refused =
        server_->send("PATCH", path, {{"group_ref", "r-no-group"}, {"version", held["version"]}}, token);
    QCOMPARE(refused.status, 422);
    // The whole record is unchanged, its version too. That is why the next request can send
    // held["version"] again and be accepted.
    QCOMPARE(stored("suppliers", kIndus), held);
    QCOMPARE(server_->send("PATCH", path, {{"group_ref", kLocalGroup}, {"version", held["version"]}}, token)
                 .status,
             200);
    // Only the reference was sent; the server filled in the text to display by itself.
    QCOMPARE(stored("suppliers", kIndus)["supplier_group"], Json("LOCAL — Local suppliers"));
    // Read again because the accepted change moved the version, and the next request has to carry
    // the new one.
    const Json grouped = stored("suppliers", kIndus);
    QCOMPARE(
        server_->send("PATCH", path, {{"group_ref", nullptr}, {"version", grouped["version"]}}, token).status,
        200);
    // A null group_ref clears the reference and the displayed text together. One left behind would
    // show a group that the supplier is no longer in.
    QCOMPARE(stored("suppliers", kIndus)["supplier_group_reference"], Json());
    QCOMPARE(stored("suppliers", kIndus)["supplier_group"], Json());
    // group_ref is the name used in the request. The record keeps the value under
    // supplier_group_reference and must not gain a second copy.
    QVERIFY(!stored("suppliers", kIndus).contains("group_ref"));
  }

  void a_product_saved_unchanged_keeps_every_member_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("shown_as_zero");  // a member held as null that the form shows, and sends, as 0
    QTest::newRow("tea: extras, audit trail, tax") << QString::fromLatin1(kTea) << QString();
    QTest::newRow("shirt: no brand, variants, image") << QString::fromLatin1(kShirt) << QString();
    QTest::newRow("phone: serials") << QString::fromLatin1(kPhone) << QString();
    QTest::newRow("milk: batches") << QString::fromLatin1(kMilk) << QString();
    // This product holds no reorder level, but the form's number field cannot show nothing, so 0
    // comes back.
    QTest::newRow("wrapping: a service") << QString::fromLatin1(kWrap) << u"reorder_level"_s;
    QTest::newRow("made through the form") << u"made"_s << QString();
  }
  void a_product_saved_unchanged_keeps_every_member() {
    QFETCH(QString, which);
    QFETCH(QString, shown_as_zero);
    std::string reference = which.toStdString();
    if (which == u"made"_s) {
      QuietProductForm form(lov_.get(), catalog_.get(), std::nullopt, std::nullopt);
      qobject_cast<QLineEdit *>(form.fields[u"Product Name"_s])->setText(u"Mint Tea 100g"_s);
      qobject_cast<QLineEdit *>(form.fields[u"SKU"_s])->setText(u"PRD-MINT"_s);
      qobject_cast<QLineEdit *>(form.fields[u"Primary Barcode"_s])->setText(u"8964000100127"_s);
      qobject_cast<PopupLov *>(form.fields[u"Category"_s])
          ->set_selection(lov_item(kBeverages, "BEV", "BEV — Beverages"));
      qobject_cast<PopupLov *>(form.fields[u"Brand"_s])
          ->set_selection(lov_item(kNestle, "NESTLE", "NESTLE — Nestle"));
      qobject_cast<PopupLov *>(form.fields[u"Base Unit"_s])
          ->set_selection(lov_item(kPcs, "PCS", "PCS — Pieces"));
      qobject_cast<QDoubleSpinBox *>(form.fields[u"Default Sales Price"_s])->setValue(320.5);
      qobject_cast<QDoubleSpinBox *>(form.fields[u"Default Purchase Price"_s])->setValue(250);
      qobject_cast<QDoubleSpinBox *>(form.fields[u"Reorder Level"_s])->setValue(5);
      QVERIFY2(form.save(false), qPrintable(form.told.join(u"; "_s)));
      // The form knows the reference of what it has just created, so no search by name is needed
      // here.
      reference = form.reference.value_or(QString()).toStdString();
      QVERIFY(!reference.empty());
      // Sold, listed and received like a seeded product: the same members, amounts as text.
      const Json seeded = stored("catalog/products", kTea), made = stored("catalog/products", reference);
      const QString missing = missing_shape(seeded, made);
      QVERIFY2(missing.isEmpty(), qPrintable(u"a made product lacks "_s + missing));
      // same_value() takes 320.5 and "320.50" for the same, so the type has to be checked on its
      // own.
      for (const char *amount : {"default_sales_price", "sales_price"})
        QVERIFY2(made[amount].is_string(), amount);
    }
    // Taken from both sides, the store and the detail read, since a member could survive in one
    // and be lost in the other.
    const Json before = stored("catalog/products", reference), detail_before = product_detail(reference);
    const Json parts_before = product_parts(reference);
    QStringList told;
    QVERIFY2(save_product_unchanged(reference, told), qPrintable(told.join(u"; "_s)));
    const Json after = stored("catalog/products", reference), detail_after = product_detail(reference);
    // The fallbacks differ on purpose of the check: a product with no version before must come out
    // at 2, and one with no version afterwards counts as 0 and fails.
    QCOMPARE(after.value("version", 0), before.value("version", 1) + 1);
    // The record's own audit moves on (who last changed it, when, and the newest entry first).
    std::set<std::string> moving{"audit.updated_by", "audit.updated_at", "audit.recent_activity"};
    // A null that becomes 0 would be reported as lost. It is therefore checked by hand, null
    // before and zero after in number or text, and then left out of both comparisons.
    if (!shown_as_zero.isEmpty()) {
      const std::string member = shown_as_zero.toStdString();
      QCOMPARE(before[member], Json());
      QVERIFY(same_value(after[member], Json(0)));
      moving.insert(member);
    }
    QString lost = lost_members(before, after, moving);
    QVERIFY2(lost.isEmpty(), qPrintable(u"stored: "_s + lost));
    lost = lost_members(detail_before, detail_after, moving);
    QVERIFY2(lost.isEmpty(), qPrintable(u"detail: "_s + lost));
    // The earlier activity is still there, below the edit.
    const Json history_before = detail_before["audit"]["recent_activity"];
    const Json history_after = detail_after["audit"]["recent_activity"];
    // The save adds one entry and the list stops at ten: 3 entries become 4, while 10 stay 10.
    QCOMPARE(history_after.size(), std::min<size_t>(history_before.size() + 1, 10));
    QCOMPARE(history_after[0].value("action", ""), std::string("UPDATED"));
    // Older entries move down by one, so the new [1] is the old [0]. With a full list the old [9]
    // drops out and the last pair compared is the new [9] with the old [8]. Writing i + 1 on the
    // left keeps the unsigned size from wrapping.
    for (size_t i = 0; i + 1 < history_after.size(); ++i) QCOMPARE(history_after[i + 1], history_before[i]);
    // Exact again: variants, barcodes, images and details must not be written by a save that did
    // not change them.
    QCOMPARE(product_parts(reference), parts_before);
  }

  // The SIMPLE tenant's short form: the caller hands it the record it fetched.
  void a_product_saved_unchanged_in_the_short_form_keeps_every_member_data() {
    QTest::addColumn<QString>("which");
    QTest::newRow("seeded") << u"r3420bda2a9e705b3a1919ec9"_s;  // QM-001: a barcode beside its SKU
    QTest::newRow("made through the form") << u"made"_s;
  }
  void a_product_saved_unchanged_in_the_short_form_keeps_every_member() {
    QFETCH(QString, which);
    // This client must outlive the services made from it, and those must outlive the forms, which
    // the order of the declarations ensures.
    const auto owner = test_support::signed_in_client(*server_, demo::owner);
    CatalogService catalog(*owner);
    LovService lov(*owner);
    std::string reference = which.toStdString();
    if (which == u"made"_s) {
      // The last argument picks the short form, whose labels differ: "Barcode / SKU" and "Sale
      // Price" in place of the separate fields.
      QuietProductForm form(&lov, &catalog, std::nullopt, std::nullopt, nullptr, true);
      qobject_cast<QLineEdit *>(form.fields[u"Product Name"_s])->setText(u"Shan Masala 50g"_s);
      qobject_cast<QLineEdit *>(form.fields[u"Barcode / SKU"_s])->setText(u"896100700001"_s);
      qobject_cast<QDoubleSpinBox *>(form.fields[u"Sale Price"_s])->setValue(180);
      qobject_cast<PopupLov *>(form.fields[u"Category"_s])
          ->set_selection(lov_item(kGeneral, "GEN", "GEN — General"));
      QVERIFY2(form.save(false), qPrintable(form.told.join(u"; "_s)));
      reference = reference_named("catalog/products", "name", "Shan Masala 50g");
      QVERIFY(!reference.empty());
      const QString missing = missing_shape(stored("catalog/products", "r3420bda2a9e705b3a1919ec9"),
                                            stored("catalog/products", reference));
      QVERIFY2(missing.isEmpty(), qPrintable(u"a made product lacks "_s + missing));
    }
    const Json before = stored("catalog/products", reference);
    // Fetched just before the form opens, so it carries the current version. As the form is handed
    // its record, nothing waits for the Save button here.
    const Json record = catalog.detail(u"catalog/products"_s, QString::fromStdString(reference));
    QuietProductForm form(&lov, &catalog, QString::fromStdString(reference), record, nullptr, true);
    form.save_button->click();
    QVERIFY2(form.result() == QDialog::Accepted, qPrintable(form.told.join(u"; "_s)));
    // The audit entries move with a save, as in the full form, and are the only paths passed as
    // ignored.
    const QString lost = lost_members(before, stored("catalog/products", reference),
                                      {"audit.updated_by", "audit.updated_at", "audit.recent_activity"});
    QVERIFY2(lost.isEmpty(), qPrintable(lost));
  }

  // Barcode / SKU shows the barcode, else the SKU: a change goes to the one it showed.
  void the_short_forms_one_field_changes_what_it_shows() {
    const auto owner = test_support::signed_in_client(*server_, demo::owner);
    CatalogService catalog(*owner);
    LovService lov(*owner);
    const std::string qm1 = "r3420bda2a9e705b3a1919ec9";
    // Changed in the store itself, before the record is fetched, so that the form has no barcode
    // to show and falls back to the SKU.
    server_->store().update("catalog/products", "code", "QM-002",
                            [](Json &p) { p["primary_barcode"] = nullptr; });
    const std::string without_barcode = reference_named("catalog/products", "code", "QM-002");
    // The first product shows its barcode and the second its SKU; the same field is typed into
    // both times.
    for (const auto &[reference, typed] :
         {std::pair{qm1, "896100199999"}, std::pair{without_barcode, "QM-002-B"}}) {
      const Json record = catalog.detail(u"catalog/products"_s, QString::fromStdString(reference));
      QuietProductForm form(&lov, &catalog, QString::fromStdString(reference), record, nullptr, true);
      qobject_cast<QLineEdit *>(form.fields[u"Barcode / SKU"_s])->setText(QString::fromLatin1(typed));
      QVERIFY2(form.save(), qPrintable(form.told.join(u"; "_s)));
    }
    // For each product the member that was shown has the typed value and the other is as before:
    // the first keeps its SKU, and the second still has no barcode.
    QCOMPARE(stored("catalog/products", qm1)["primary_barcode"], Json("896100199999"));
    QCOMPARE(stored("catalog/products", qm1)["sku"], Json("QM-001"));
    QCOMPARE(stored("catalog/products", without_barcode)["primary_barcode"], Json());
    QCOMPARE(stored("catalog/products", without_barcode)["sku"], Json("QM-002-B"));
  }

  // ---- customers ----

  void a_customer_saved_unchanged_keeps_every_member_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("short_form");  // the SIMPLE tenant's three fields
    QTest::newRow("seeded, in a group") << QString::fromLatin1(kSana) << false;
    QTest::newRow("made through the form") << u"made"_s << false;
    QTest::newRow("short form, seeded with a credit account") << u"rcc6a5cad4b2266d45c06d802"_s << true;
  }
  void a_customer_saved_unchanged_keeps_every_member() {
    QFETCH(QString, which);
    QFETCH(bool, short_form);
    std::string reference = which.toStdString();
    // Built for all rows, though only the short form row uses the owner's services.
    const auto owner = test_support::signed_in_client(*server_, demo::owner);
    SalesPosService owner_sales(*owner);
    LovService owner_lov(*owner);
    ModalAnswers answers;
    // Two answers, so that the save that makes the customer and the save under test can each show
    // a box.
    answers.then_accept_box().then_accept_box();
    if (which == u"made"_s) {
      CustomerForm form(lov_.get(), sales_.get(), std::nullopt);
      form.text(u"Customer Name"_s)->setText(u"Rafiq General Store"_s);
      form.text(u"Mobile"_s)->setText(u"0300-1112233"_s);
      // The group is the member this test cares about most: it must be set here, or the later save
      // would have none to lose.
      form.picker(u"Customer Group"_s)
          ->set_selection(lov_item("r8980e55a8f7a4160831cd747", "RETAIL", "RETAIL — Retail Customers"));
      QVERIFY(form.save());
      reference = reference_named("customers", "customer_name", "Rafiq General Store");
      QVERIFY(!reference.empty());
      const QString missing = missing_shape(stored("customers", kSana), stored("customers", reference));
      QVERIFY2(missing.isEmpty(), qPrintable(u"a made customer lacks "_s + missing));
    }
    const Json before = stored("customers", reference);
    // Needed because lost_members() finds nothing lost in a null, so a wrong reference would
    // otherwise pass that comparison.
    QVERIFY(!before.is_null());
    // The services and the short form flag go together: the short form row's customer is opened
    // with the owner's sign-in, the others with the admin's.
    CustomerForm form(short_form ? &owner_lov : lov_.get(), short_form ? &owner_sales : sales_.get(),
                      QString::fromStdString(reference), nullptr, short_form);
    QVERIFY(form.loaded());
    form.save_button->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // Nothing beyond version and updated_at is excused for a customer, so the group and the credit
    // account's members must come back as they were.
    const QString lost = lost_members(before, stored("customers", reference));
    QVERIFY2(lost.isEmpty(), qPrintable(lost));
  }
};

POS_TEST_WIDGETS_MAIN(TestEditSaveUnchanged)
}  // namespace test_edit_save_unchanged
#include "test_edit_save_unchanged.moc"
