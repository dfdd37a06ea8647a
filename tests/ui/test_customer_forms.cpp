// The customer and customer-group forms against the substitute server: what an add sends (the
// 26-key and 3-key bodies), an unchanged edit sending back what it loaded, a stale version refused with
// the server's sentence, the checks before sending, Save and New, and a record that cannot be read.
#include "api/api_client.h"
#include "modal_answers.h"
#include "services/lov_service.h"
#include "services/sales_pos_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/pages/sales/customer_forms.h"
#include "ui/widgets/popup_lov.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>

namespace test_customer_forms {

using namespace Qt::StringLiterals;

namespace {

// With exceptions turned off, a body that is not JSON gives a discarded value here instead of
// throwing from the parser.
Json body_of(const RecordedRequest &r) { return Json::parse(r.body, nullptr, false); }

// Returns the reference of the first record whose field equals the value. A record without the
// field is compared as null and passed over.
QString ref_of(const Json &list, const char *field, const char *value) {
  for (const Json &r : list)
    if (r.value(field, Json()) == value) return QString::fromStdString(r["reference"].get<std::string>());
  // No match gives an empty string, which is why the tests ask isEmpty() to learn whether a record
  // exists.
  return {};
}

// Lists the keys in the order the object yields them, so comparing the result with a fixed list
// checks the order as well as the names. The expected lists are not alphabetical, so this holds
// only while Json keeps the order of insertion.
QStringList keys_of(const Json &object) {
  QStringList out;
  for (auto it = object.begin(); it != object.end(); ++it) out << QString::fromStdString(it.key());
  return out;
}

// The body of a full add in the order it is sent: 26 keys from customer_name to status, then the
// seven credit controls from credit_limit to override_approver_ref, 33 in all. There is no version
// among them; only an edit sends one. A field added to the form's payload must be added here at
// the same position.
const QStringList kFullKeys = {u"customer_name"_s,
                               u"display_name"_s,
                               u"customer_group_ref"_s,
                               u"customer_type"_s,
                               u"entity_type"_s,
                               u"contact_person"_s,
                               u"mobile"_s,
                               u"alternate_mobile"_s,
                               u"phone"_s,
                               u"email"_s,
                               u"billing_address"_s,
                               u"shipping_address"_s,
                               u"city"_s,
                               u"country_code"_s,
                               u"postal_code"_s,
                               u"currency_code"_s,
                               u"price_list_ref"_s,
                               u"payment_terms"_s,
                               u"credit_allowed"_s,
                               u"statement_preference"_s,
                               u"blocked"_s,
                               u"block_reason"_s,
                               u"tax_registration_number"_s,
                               u"registration_number"_s,
                               u"remarks"_s,
                               u"status"_s,
                               u"credit_limit"_s,
                               u"credit_days"_s,
                               u"grace_days"_s,
                               u"block_on_overdue"_s,
                               u"block_on_exceeded_credit"_s,
                               u"temporary_override"_s,
                               u"override_approver_ref"_s};

}  // namespace

// Each slot runs between init() and cleanup(), which start and stop the server and client. A test
// fills in a form, saves it, and then looks at two sides: the requests the server recorded,
// through writes(), and the records it stored, through customer() and store(). Tests that add a
// customer count on CUS-0007 being the next free code, so a change in the seeded customers changes
// the codes expected here.
class TestCustomerForms : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<SalesPosService> service_;
  // The forms receive raw pointers to both services. They are locals of the test slots, so they
  // are gone before init() replaces the services for the next test.
  std::unique_ptr<LovService> lov_;

  // Asks the server's store and not the form, so a reference found for a new code shows that the
  // add was really stored.
  QString customer(const char *code) {
    return ref_of(server_->store().get("customers"), "customer_code", code);
  }
  // Collects the requests that change data, leaving out reads such as those for a picker or a
  // record being loaded. All POSTs come before all PATCHes, so the list is not in time order when
  // both occur. Call clear_requests() just before the save, or earlier writes are counted too.
  std::vector<RecordedRequest> writes() {
    auto out = server_->requests().matching("POST", ".*");
    for (auto &r : server_->requests().matching("PATCH", ".*")) out.push_back(r);
    return out;
  }

 private Q_SLOTS:
  void init() {
    start();
    make_services(service_, lov_);
  }
  void cleanup() { stop(); }

  // A new customer with the pickers left empty: the 26 keys and the credit controls in order, the
  // defaults for currency and terms, null for the rest, trimmed texts; the server answers with a
  // generated code.
  void full_add_sends_every_key() {
    CustomerForm form(lov_.get(), service_.get());
    QCOMPARE(form.windowTitle(), u"Customer"_s);
    QCOMPARE(form.size(), QSize(940, 760));
    QCOMPARE(form.tabs()->count(), 7);
    QVERIFY(!form.save_new_button->isHidden());
    // Blanks and line breaks surround the texts on purpose, so that the comparisons below can tell
    // a trimmed value from one sent as typed.
    form.text(u"Customer Name"_s)->setText(u"  Zeb Traders  "_s);
    form.text(u"Email"_s)->setText(u" buy@zeb.pk "_s);
    form.multi(u"Billing Address"_s)->setPlainText(u"\n 7 Ferozepur Road \n"_s);
    form.list(u"Customer Type"_s)->setCurrentText(u"DEALER"_s);
    server_->clear_requests();
    QVERIFY(form.save());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    const auto sent = writes();
    QCOMPARE(sent.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(sent[0].route), u"customers"_s);
    const Json body = body_of(sent[0]);
    QCOMPARE(keys_of(body), kFullKeys);
    // payload() is built again after the save, so this also shows that a successful save leaves
    // the fields as they were.
    QCOMPARE(body, form.payload());
    QCOMPARE(body["customer_name"], Json("Zeb Traders"));
    QCOMPARE(body["email"], Json("buy@zeb.pk"));
    QCOMPARE(body["billing_address"], Json("7 Ferozepur Road"));
    QCOMPARE(body["customer_type"], Json("DEALER"));
    QCOMPARE(body["currency_code"], Json("PKR"));
    QCOMPARE(body["payment_terms"], Json("IMMEDIATE"));
    for (const char *k :
         {"customer_group_ref", "city", "country_code", "price_list_ref", "display_name", "block_reason"})
      QVERIFY2(body[k].is_null(), k);
    QCOMPARE(body["status"], Json("ACTIVE"));
    QCOMPARE(body["blocked"], Json(false));
    // The body carried no customer code, so CUS-0007 can only come from the server.
    QVERIFY(!customer("CUS-0007").isEmpty());
  }

  // Editing and saving without a change sends back the stored links and the loaded version.
  void unchanged_edit_sends_back_what_it_loaded() {
    const QString ref = customer("CUS-0005");
    CustomerForm form(lov_.get(), service_.get(), ref);
    QVERIFY(form.loaded());
    // Save and New makes sense only when adding, so the form hides it once it is given a
    // reference.
    QVERIFY(form.save_new_button->isHidden());
    QCOMPARE(form.picker(u"Customer Group"_s)->display()->text(), u"WHOLESALE \u2014 Wholesale Buyers"_s);
    QCOMPARE(form.list(u"Entity Type"_s)->currentText(), u"COMPANY"_s);
    QVERIFY(form.check(u"Credit Allowed"_s)->isChecked());
    server_->clear_requests();
    QVERIFY(form.save());
    const auto sent = writes();
    QCOMPARE(sent.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(sent[0].method), u"PATCH"_s);
    QCOMPARE(QString::fromStdString(sent[0].route), u"customers/"_s + ref);
    const Json body = body_of(sent[0]);
    // The pickers were never opened. The references must therefore come from the loaded record; a
    // form that sent only what was picked in this session would send null and cut the customer
    // from its group and price list.
    QCOMPARE(body["customer_group_ref"], Json("rbb8fa1050de39063d4ddf9f1"));
    QCOMPARE(body["price_list_ref"], Json("rf5868ec091358eb79fb42639"));
    QCOMPARE(body["currency_code"], Json("PKR"));
    QCOMPARE(body["city"], Json("LAHORE"));
    QCOMPARE(body["country_code"], Json("PK"));
    QCOMPARE(body["payment_terms"], Json("NET30"));
    QCOMPARE(body["tax_registration_number"], Json("NTN-4412345"));
    // The version goes back exactly as loaded. The server accepts it because it still matches the
    // stored one, and then raises the stored version from 1 to 2.
    QCOMPARE(body["version"], Json(1));
    const auto stored = server_->store().find("customers", "reference", ref.toStdString());
    QCOMPARE((*stored)["version"], Json(2));
    // The stored record holds the linked group and price list as objects, so their codes show that
    // the references sent were resolved to the same records as before.
    QCOMPARE((*stored)["customer_group"]["code"], Json("WHOLESALE"));
    QCOMPARE((*stored)["price_list"]["code"], Json("WHOLESALE"));
  }

  // Another edit stored meanwhile: this one is refused with the server's sentence and keeps its entries.
  void stale_version_is_refused() {
    const QString ref = customer("CUS-0003");
    // Both forms must load before either one saves, so that they hold the same version. The save
    // through the second form raises the stored version and leaves the first one behind; loading
    // the first form after that save would give it the new version and no refusal.
    CustomerForm form(lov_.get(), service_.get(), ref);
    CustomerForm other(lov_.get(), service_.get(), ref);
    other.text(u"Mobile"_s)->setText(u"0321-0000000"_s);
    QVERIFY(other.save());
    form.text(u"Display Name"_s)->setText(u"Sana I."_s);
    ModalAnswers answers;
    // The answer is queued before save() because the message box is modal: save() does not return
    // until the box is closed.
    answers.then_accept_box();
    QVERIFY(!form.save());
    QCOMPARE(answers.seen,
             QStringList{u"Save failed: This record was changed by someone else. Close the form, "
                         u"refresh the list and edit it again."_s});
    QVERIFY(form.result() != int(QDialog::Accepted));
    QCOMPARE(form.text(u"Display Name"_s)->text(), u"Sana I."_s);
    QVERIFY(form.save_button->isEnabled());
    // The other form's mobile number must survive and the refused display name must not appear. An
    // absent key and a null both count as no display name.
    const auto stored = server_->store().find("customers", "reference", ref.toStdString());
    QCOMPARE((*stored)["mobile"], Json("0321-0000000"));
    QVERIFY(!stored->contains("display_name") || (*stored)["display_name"].is_null());
  }

  // The counter's cashier may read customers but not add them: the server's refusal is shown and the
  // entries stay.
  void cashier_is_refused_and_keeps_the_entries() {
    QVERIFY(test_support::sign_in_as(*client_, *server_, demo::cashier));
    // The number of customers is taken before the attempt, so the last check notices a record
    // stored under whatever code.
    const std::size_t before = server_->store().get("customers").size();
    CustomerForm form(lov_.get(), service_.get());
    form.text(u"Customer Name"_s)->setText(u"Walk-in Regular"_s);
    ModalAnswers answers;
    answers.then_accept_box();
    QVERIFY(!form.save());
    QCOMPARE(answers.seen, QStringList{u"Save failed: You do not have permission to perform this action."_s});
    QCOMPARE(form.text(u"Customer Name"_s)->text(), u"Walk-in Regular"_s);
    QVERIFY(form.save_button->isEnabled());
    QCOMPARE(server_->store().get("customers").size(), before);
  }

  // The first two rows use names of five characters each, blanks included: "  Z  " trims to one
  // letter and is refused, "  Zo " trims to two and is sent. Only a check made on the trimmed text
  // can tell them apart.
  void checks_before_sending_data() {
    QTest::addColumn<bool>("simple");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<QString>("refusal");  // empty: sent
    QTest::newRow("one letter after trimming")
        << false << u"  Z  "_s << false << u"Validation: Customer Name must contain at least 2 characters."_s;
    QTest::newRow("two letters within blanks") << false << u"  Zo "_s << false << QString();
    QTest::newRow("blocked without a reason")
        << false << u"Zoya"_s << true << u"Validation: A reason is required for a blocked customer."_s;
    QTest::newRow("short form, one letter")
        << true << u"Z"_s << false << u"Validation: Customer Name must contain at least 2 characters."_s;
  }
  void checks_before_sending() {
    QFETCH(bool, simple);
    QFETCH(QString, name);
    QFETCH(bool, blocked);
    QFETCH(QString, refusal);
    // No reference means an add, and the last argument chooses the short form.
    CustomerForm form(lov_.get(), service_.get(), std::nullopt, nullptr, simple);
    form.text(u"Customer Name"_s)->setText(name);
    // Only rows for the full form may set this, since the short form has no Blocked box and
    // check() returns null there.
    if (blocked) {
      form.check(u"Blocked"_s)->setChecked(true);
      // The reason is three blanks and not an empty text, so the form has to trim it before
      // deciding that it is missing.
      form.multi(u"Block Reason"_s)->setPlainText(u"   "_s);
    }
    server_->clear_requests();
    ModalAnswers answers;
    answers.then_accept_box();
    const bool saved = form.save();
    // An empty refusal marks the row that must be sent; its body has to carry the trimmed name. It
    // returns here because no message is expected.
    if (refusal.isEmpty()) {
      QVERIFY(saved);
      QCOMPARE(body_of(writes().at(0))["customer_name"], Json(name.trimmed().toStdString()));
      return;
    }
    QVERIFY(!saved);
    QCOMPARE(answers.seen, QStringList{refusal});
    // No write reached the server, so the refusal came from the form's own check.
    QCOMPARE(writes().size(), std::size_t(0));
  }

  // The short form: three keys to "simple/customers"; an edit reads the limit from the credit profile.
  void short_form_add_and_edit() {
    CustomerForm form(lov_.get(), service_.get(), std::nullopt, nullptr, true);
    // The accessors return null for parts the short form does not have, so shared code must test
    // the result before using it.
    QVERIFY(form.tabs() == nullptr);
    QVERIFY(form.check(u"Blocked"_s) == nullptr);
    form.text(u"Customer Name"_s)->setText(u"Rafiq Khan"_s);
    form.decimal(u"Credit Limit"_s)->setValue(15000.5);
    server_->clear_requests();
    QVERIFY(form.save());
    const auto sent = writes();
    QCOMPARE(QString::fromStdString(sent.at(0).route), u"simple/customers"_s);
    const Json body = body_of(sent[0]);
    // The untouched mobile field is still sent, as null: the short body has its three keys whether
    // or not they are filled in.
    QCOMPARE(keys_of(body), (QStringList{u"customer_name"_s, u"mobile"_s, u"credit_limit"_s}));
    QVERIFY(body["mobile"].is_null());
    QVERIFY(body["credit_limit"].is_number());
    QCOMPARE(body["credit_limit"].get<double>(), 15000.5);

    const QString ref = customer("CUS-0007");
    // The customer just added is opened again in a new form, so the name and limit shown must have
    // come from the server.
    CustomerForm edit(lov_.get(), service_.get(), ref, nullptr, true);
    QCOMPARE(edit.text(u"Customer Name"_s)->text(), u"Rafiq Khan"_s);
    QCOMPARE(edit.decimal(u"Credit Limit"_s)->value(), 15000.5);
    edit.decimal(u"Credit Limit"_s)->setValue(20000);
    server_->clear_requests();
    QVERIFY(edit.save());
    QCOMPARE(QString::fromStdString(writes().at(0).route), u"simple/customers/"_s + ref);
    const auto stored = server_->store().find("customers", "reference", ref.toStdString());
    // The limit goes out as a JSON number but is stored as text with two decimals: 20000 becomes
    // "20000.00". The available credit follows the new limit in full, as this customer has bought
    // nothing.
    QCOMPARE((*stored)["credit_profile"]["credit_limit"], Json("20000.00"));
    QCOMPARE((*stored)["available_credit"], Json("20000.00"));
  }

  // After Save and New the dialog is still open and back at the defaults of a new customer, which
  // are not all blank: Active is ticked and the statement preference is EMAIL. The test first sets
  // values that differ from the defaults, because otherwise a form that reset nothing would pass.
  void save_and_new_adds_another() {
    CustomerForm form(lov_.get(), service_.get());
    form.text(u"Customer Name"_s)->setText(u"First Buyer"_s);
    form.check(u"Credit Allowed"_s)->setChecked(true);
    form.list(u"Statement Preference"_s)->setCurrentText(u"PRINT"_s);
    form.save_new_button->click();
    QVERIFY(form.result() != int(QDialog::Accepted));
    QCOMPARE(form.text(u"Customer Name"_s)->text(), QString());
    QVERIFY(!form.check(u"Credit Allowed"_s)->isChecked());
    QVERIFY(form.check(u"Active"_s)->isChecked());
    QCOMPARE(form.list(u"Statement Preference"_s)->currentText(), u"EMAIL"_s);
    form.text(u"Customer Name"_s)->setText(u"Second Buyer"_s);
    server_->clear_requests();
    form.save_button->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // The second save must be a POST as well. A PATCH would mean that the form had kept the first
    // buyer as its record and was overwriting it.
    QCOMPARE(QString::fromStdString(writes().at(0).method), u"POST"_s);
    QVERIFY(!customer("CUS-0007").isEmpty());
    QVERIFY(!customer("CUS-0008").isEmpty());
  }

  // The credit controls are saved and read back; a limit set here is the credit the server gives.
  void credit_controls_are_saved_and_read_back() {
    // The first form saves the controls and a second one, opened by reference, reads them. The
    // values compared at the end therefore come from the server's record and not from widgets
    // still holding what was typed.
    CustomerForm form(lov_.get(), service_.get());
    QVERIFY(!form.picker(u"Tax Profile"_s)->isEnabled());
    form.text(u"Customer Name"_s)->setText(u"Credit Buyer"_s);
    form.check(u"Credit Allowed"_s)->setChecked(true);
    form.decimal(u"Credit Limit"_s)->setValue(50000);
    form.whole(u"Credit Days"_s)->setValue(45);
    form.whole(u"Grace Days"_s)->setValue(7);
    form.check(u"Block on Overdue"_s)->setChecked(true);
    QVERIFY(form.save());
    const QString ref = customer("CUS-0007");
    const auto stored = server_->store().find("customers", "reference", ref.toStdString());
    QCOMPARE((*stored)["credit_limit"], Json("50000.00"));
    QCOMPARE((*stored)["available_credit"], Json("50000.00"));
    CustomerForm edit(lov_.get(), service_.get(), ref);
    QVERIFY(edit.loaded());
    QCOMPARE(edit.decimal(u"Credit Limit"_s)->value(), 50000.0);
    QCOMPARE(edit.whole(u"Credit Days"_s)->value(), 45);
    QCOMPARE(edit.whole(u"Grace Days"_s)->value(), 7);
    QVERIFY(edit.check(u"Block on Overdue"_s)->isChecked());
    QVERIFY(edit.check(u"Credit Allowed"_s)->isChecked());
  }

  // Both forms load their record in the constructor and report a failure there in a message box,
  // so two answers must be waiting before the first form is built. After that, loaded() is the
  // caller's only sign that the form should not be shown.
  void unreadable_record_does_not_open() {
    ModalAnswers answers;
    answers.then_accept_box().then_accept_box();
    CustomerForm form(lov_.get(), service_.get(), u"r000000000000000000000000"_s);
    QVERIFY(!form.loaded());
    CustomerGroupForm group(lov_.get(), service_.get(), u"r000000000000000000000000"_s);
    QVERIFY(!group.loaded());
    QCOMPARE(answers.seen.size(), 2);
    QVERIFY2(answers.seen[0].startsWith(u"Unable to edit customer: "_s), qPrintable(answers.seen[0]));
    QVERIFY2(answers.seen[1].startsWith(u"Unable to edit: "_s), qPrintable(answers.seen[1]));
  }

  void group_form_add_and_unchanged_edit() {
    CustomerGroupForm add(lov_.get(), service_.get());
    QCOMPARE(add.windowTitle(), u"Add Customer Group"_s);
    // The name is sent trimmed, and a description of nothing but blanks is sent as null.
    add.name->setText(u" Schools "_s);
    add.description->setPlainText(u"  "_s);
    server_->clear_requests();
    QVERIFY(add.save());
    // The body is compared as text, which fixes the order of the keys, the nulls for fields left
    // empty and the absence of a version in one check.
    QCOMPARE(
        body_of(writes().at(0)).dump(),
        std::string(
            R"({"name":"Schools","description":null,"default_price_list_ref":null,"default_payment_terms":null,"status":"ACTIVE"})"));

    const QString ref = ref_of(server_->store().get("customer-groups"), "code", "CORP");
    CustomerGroupForm edit(lov_.get(), service_.get(), ref);
    QCOMPARE(edit.windowTitle(), u"Edit Customer Group"_s);
    QVERIFY(edit.save_new_button->isHidden());
    QCOMPARE(edit.price_list->display()->text(), u"WHOLESALE \u2014 Wholesale Price List"_s);
    server_->clear_requests();
    QVERIFY(edit.save());
    const Json body = body_of(writes().at(0));
    // As with customers, the price list is sent back although its picker was never touched,
    // together with the version that was loaded.
    QCOMPARE(body["default_price_list_ref"], Json("rf5868ec091358eb79fb42639"));
    QCOMPARE(body["default_payment_terms"], Json("NET30"));
    QCOMPARE(body["description"], Json("Companies buying on monthly statements"));
    QCOMPARE(body["version"], Json(1));

    ModalAnswers answers;
    answers.then_accept_box();
    CustomerGroupForm short_name(lov_.get(), service_.get());
    // Three characters as typed, but only one after trimming, so it falls short of the minimum of
    // two.
    short_name.name->setText(u" X "_s);
    QVERIFY(!short_name.save());
    QCOMPARE(answers.seen, QStringList{u"Validation: Group Name must contain at least 2 characters."_s});
  }
};

POS_TEST_WIDGETS_MAIN(TestCustomerForms)
}  // namespace test_customer_forms
#include "test_customer_forms.moc"
