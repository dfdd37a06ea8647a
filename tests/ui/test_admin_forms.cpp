// The administration forms: payloads of add and edit forms with their fallbacks, Save and New, and,
// against the substitute server, a user added through the form signing in with its temporary
// password, a locked one refused and a stale edit told why.
#include "api/api_client.h"
#include "core/logging.h"
#include "services/admin_service.h"
#include "services/lov_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/modal_answers.h"
#include "ui/pages/administration/administration_form.h"
#include "ui/pages/administration/administration_list_page.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/upload_card.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace test_admin_forms {

using namespace Qt::StringLiterals;

namespace {

// Key and code must belong to the same seeded record: a form sends the key, while the tests read
// the code back from the server, as when kBranchRef is saved and the stored default_branch reads
// DEMO-NORTH.
const char *kCompanyRef = "r64c5d69e034d2c3315aad32b";  // DEMO-CO
const char *kBranchRef = "r6224eaa01a60ffc788668d4e";   // DEMO-NORTH

// Sets the text directly, with no key events. A label that is not a line edit fails the test, but
// the macro returns from this helper only, so the calling test runs on to its next check.
void type(AdministrationForm &form, const QString &label, const QString &text) {
  auto *edit = qobject_cast<QLineEdit *>(form.field(label));
  QVERIFY2(edit, qPrintable(label));
  edit->setText(text);
}
// The label must name a line edit, since the cast result is used straight away.
QString text_of(AdministrationForm &form, const QString &label) {
  return qobject_cast<QLineEdit *>(form.field(label))->text();
}
// Puts a row into the picker as if the user had chosen it, without opening the popup or searching.
// Both key and code are given because some fields send the key (a company) and others the code (a
// currency).
void pick(AdministrationForm &form, const QString &label, const char *key, const char *code) {
  auto *picker = qobject_cast<PopupLov *>(form.field(label));
  QVERIFY2(picker, qPrintable(label));
  picker->set_selection(
      Json{{"key", key}, {"code", code}, {"display_value", std::string(code) + " \u2014 x"}});
}
QComboBox *status_box(AdministrationForm &form) { return qobject_cast<QComboBox *>(form.field(u"Status"_s)); }
// Expected payloads go through here and are dumped again before a comparison, so the spacing of
// the literals plays no part.
Json parse(const QByteArray &text) { return Json::parse(text.toStdString()); }

}  // namespace

// The substitute server and the signed-in client come from the SignedInClient base. The two
// services are owned here and the forms get plain pointers to them, so each test lets its forms go
// before the services are replaced.
class TestAdminForms : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<AdminService> service_;
  std::unique_ptr<LovService> lov_;

 private Q_SLOTS:
  // Qt Test runs this before each test function and again before each data row. make_services
  // fills both pointers, which the forms then receive.
  void init() {
    start();
    make_services(service_, lov_);
  }
  // Also runs after a failed check, because a failing macro only returns from the test function.
  void cleanup() { stop(); }

  // Untouched forms: what each sends, add against edit.
  void untouched_payloads_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QByteArray>("record");  // "" for an add form
    QTest::addColumn<QByteArray>("payload");
    // With nothing typed, blank texts and empty pickers go as null, while currency, timezone and
    // status have defaults. An add payload has no version key.
    QTest::newRow("add company")
        << u"company"_s << ""_ba
        << R"({"name":null,"trading_name":null,"currency_code":"PKR","country_code":null,"city":null,"timezone":"UTC","email":null,"status":"ACTIVE","notes":null})"_ba;
    // Some keys change name on the way: the record's currency is sent as currency_code and country
    // as country_code. Notes of two blanks become null, the version read (4) is sent back for the
    // server's conflict check, and the reference stays out of the payload.
    QTest::newRow("edit company")
        << u"company"_s
        << R"({"reference":"rc","version":4,"name":"Demo Retail","trading_name":null,"currency":"USD","country":"AE","timezone":"Asia/Dubai","city":"Dubai","email":"a@b.example","status":"INACTIVE","notes":"  "})"_ba
        << R"({"name":"Demo Retail","trading_name":null,"currency_code":"USD","country_code":"AE","city":"Dubai","timezone":"Asia/Dubai","email":"a@b.example","status":"INACTIVE","notes":null,"version":4})"_ba;
    // Keys missing from a record fall back to the same defaults as an add form, but the payload
    // still carries the record's version, here 2.
    QTest::newRow("edit company without the keys")
        << u"company"_s << R"({"reference":"rc","version":2})"_ba
        << R"({"name":null,"trading_name":null,"currency_code":"PKR","country_code":null,"city":null,"timezone":"UTC","email":null,"status":"ACTIVE","notes":null,"version":2})"_ba;
    QTest::newRow("add branch")
        << u"branch"_s << ""_ba
        << R"({"company_ref":null,"name":null,"short_name":null,"branch_type":"RETAIL_STORE","country_code":null,"city":null,"timezone":"UTC","currency_code":"PKR","status":"ACTIVE","notes":null})"_ba;
    // The company goes out by reference: company_reference "rc" in the record becomes company_ref
    // "rc". The record has no notes key, which gives null.
    QTest::newRow("edit branch")
        << u"branch"_s
        << R"({"reference":"rb","version":7,"company_reference":"rc","name":"North","short_name":"N","branch_type":"WAREHOUSE","country":"PK","city":"Karachi","timezone":"Asia/Karachi","currency":"PKR","status":"ACTIVE"})"_ba
        << R"({"company_ref":"rc","name":"North","short_name":"N","branch_type":"WAREHOUSE","country_code":"PK","city":"Karachi","timezone":"Asia/Karachi","currency_code":"PKR","status":"ACTIVE","notes":null,"version":7})"_ba;
    // An add form sends temporary_password even when it is blank; the edit row below expects the
    // key to be absent, not null.
    QTest::newRow("add user")
        << u"user"_s << ""_ba
        << R"({"full_name":null,"username":null,"email":null,"mobile":null,"company_ref":null,"branch_ref":null,"temporary_password":null,"status":"ACTIVE"})"_ba;
    // LOCKED has to come back as LOCKED. If the form fell back to ACTIVE, saving any other change
    // would unlock the user.
    QTest::newRow("edit locked user")
        << u"user"_s
        << R"({"reference":"ru","version":3,"full_name":"Sana Iqbal","username":"newhire","email":null,"default_company_reference":"rc","default_branch_reference":"rb","status":"LOCKED"})"_ba
        << R"({"full_name":"Sana Iqbal","username":"newhire","email":null,"mobile":null,"company_ref":"rc","branch_ref":"rb","status":"LOCKED","version":3})"_ba;
    QTest::newRow("add role")
        << u"role"_s << ""_ba
        << R"({"name":null,"role_type":"TENANT","status":"ACTIVE","description":null,"is_administrator":false})"_ba;
    // The record has no status, so ACTIVE is sent, while the administrator flag keeps the record's
    // true instead of the add form's false.
    QTest::newRow("edit administrator role")
        << u"role"_s
        << R"({"reference":"rr","version":1,"name":"Administrator","role_type":"SYSTEM","description":"All","is_administrator":true})"_ba
        << R"({"name":"Administrator","role_type":"SYSTEM","status":"ACTIVE","description":"All","is_administrator":true,"version":1})"_ba;
    // Prefix and reset frequency have defaults of their own, DOC and NEVER. Sequences have an add
    // row only; their form is built below without a record.
    QTest::newRow("add sequence")
        << u"sequence"_s << ""_ba
        << R"({"company_ref":null,"branch_ref":null,"document_type":null,"prefix":"DOC","date_pattern":null,"reset_frequency":"NEVER","status":"ACTIVE"})"_ba;
  }
  void untouched_payloads() {
    QFETCH(QString, form);
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, payload);
    // An empty optional makes an add form and a filled one an edit form.
    std::optional<Json> rec;
    if (!record.isEmpty()) rec = parse(record);
    std::unique_ptr<AdministrationForm> f;
    // A form name outside these five leaves f null, so a new kind of row needs its own branch
    // here.
    if (form == u"company"_s) f = std::make_unique<CompanyForm>(lov_.get(), service_.get(), nullptr, rec);
    if (form == u"branch"_s) f = std::make_unique<BranchForm>(lov_.get(), service_.get(), nullptr, rec);
    if (form == u"user"_s) f = std::make_unique<UserForm>(lov_.get(), service_.get(), nullptr, rec);
    if (form == u"role"_s) f = std::make_unique<RoleForm>(lov_.get(), service_.get(), nullptr, rec);
    if (form == u"sequence"_s) f = std::make_unique<SequenceForm>(lov_.get(), service_.get());
    // The unique_ptr owns the form. If closing deleted it as well, it would be destroyed twice.
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    // Whole payloads are compared as text, so an extra key fails the row just as a wrong value
    // does.
    QCOMPARE(QString::fromStdString(f->payload().dump()), QString::fromUtf8(parse(payload).dump()));
  }

  // What an edit form shows and offers.
  void edit_forms_fill_and_offer() {
    // The add form is the reference for the edit form below: it has the password field, hidden
    // while typing, a Save and New button and two statuses.
    UserForm add(lov_.get(), service_.get());
    QVERIFY(add.field(u"Temporary Password"_s));
    QCOMPARE(qobject_cast<QLineEdit *>(add.field(u"Temporary Password"_s))->echoMode(), QLineEdit::Password);
    QVERIFY(add.save_new_button());
    QCOMPARE(add.windowTitle(), u"Add User"_s);
    QCOMPARE(status_box(add)->count(), 2);

    // The record is sparse on purpose: a null username and no default company show how the form
    // fills fields that have no value.
    UserForm edit(lov_.get(), service_.get(), nullptr,
                  parse(R"({"reference":"ru","full_name":"Sana","username":null,"status":"LOCKED"})"));
    QCOMPARE(edit.windowTitle(), u"Edit User"_s);
    QVERIFY(!edit.field(u"Temporary Password"_s));
    QVERIFY(!edit.save_new_button());
    QCOMPARE(text_of(edit, u"Full Name"_s), u"Sana"_s);
    // A null in the record must show as an empty field, not as the word null.
    QCOMPARE(text_of(edit, u"Username"_s), QString());
    // The third entry is what lets a locked user's status be shown at all; an add form offers two.
    QCOMPARE(status_box(edit)->count(), 3);
    QCOMPARE(status_box(edit)->currentText(), u"LOCKED"_s);
    QVERIFY(qobject_cast<PopupLov *>(edit.field(u"Default Company"_s))->display()->text().isEmpty());
  }

  // An edit form's pickers show what the record holds (a company's PKR, PK and Asia/Karachi, a user's
  // default company and branch) and hold the code or reference an untouched save sends back.
  void edit_forms_show_the_pickers_the_record_holds_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("shown");  // "label=display|sent"
    QTest::newRow("company")
        << u"company"_s
        << R"({"reference":"rc","version":1,"name":"Demo Retail","currency":"PKR","country":"PK","timezone":"Asia/Karachi"})"_ba
        << QStringList{u"Currency=PKR|PKR"_s, u"Country=PK|PK"_s, u"Timezone=Asia/Karachi|Asia/Karachi"_s};
    // The company picker shows code and name joined by a dash but sends the reference rc. The
    // branch type RETAIL differs from the add form's default RETAIL_STORE, so a picker that fell
    // back to its default would be noticed.
    QTest::newRow("branch")
        << u"branch"_s
        << R"({"reference":"rb","version":1,"name":"Main","company_reference":"rc","company_code":"DEMO-CO","company_name":"Demo Retail","branch_type":"RETAIL","currency":"PKR"})"_ba
        << QStringList{u"Company=DEMO-CO \u2014 Demo Retail|rc"_s, u"Branch Type=RETAIL|RETAIL"_s,
                       u"Currency=PKR|PKR"_s};
    // This record has codes but no names for the company and branch, so the code alone is
    // displayed.
    QTest::newRow("user")
        << u"user"_s
        << R"({"reference":"ru","version":1,"full_name":"Ahmed Khan","default_company":"DEMO-CO","default_branch":"DEMO-MAIN","default_company_reference":"rc","default_branch_reference":"rb"})"_ba
        << QStringList{u"Default Company=DEMO-CO|rc"_s, u"Default Branch=DEMO-MAIN|rb"_s};
  }
  void edit_forms_show_the_pickers_the_record_holds() {
    QFETCH(QString, form);
    QFETCH(QByteArray, record);
    QFETCH(QStringList, shown);
    std::unique_ptr<AdministrationForm> f;
    if (form == u"company"_s)
      f = std::make_unique<CompanyForm>(lov_.get(), service_.get(), nullptr, parse(record));
    if (form == u"branch"_s)
      f = std::make_unique<BranchForm>(lov_.get(), service_.get(), nullptr, parse(record));
    if (form == u"user"_s) f = std::make_unique<UserForm>(lov_.get(), service_.get(), nullptr, parse(record));
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    for (const QString &row : shown) {
      // Splits a row such as "Default Company=DEMO-CO|rc": the label is the part before the first
      // "=", the display the part up to "|", and the sent value the part after it.
      const QString label = row.section(u'=', 0, 0);
      auto *picker = qobject_cast<PopupLov *>(f->field(label));
      QVERIFY2(picker, qPrintable(label));
      QCOMPARE(picker->display()->text(), row.section(u'=', 1).section(u'|', 0, 0));
      const QString sent = row.section(u'|', 1);
      const std::optional<QString> chosen = f->selected_code(label);
      // Some pickers send their key and others their code, and the row does not say which, so a
      // match on either is accepted. An empty selected_code never equals the text.
      QVERIFY2(picker->selected_key() == sent || chosen == sent, qPrintable(label));
    }
  }

  // Chosen pickers send their code or key; texts are trimmed, blanks go as null.
  void chosen_values_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QByteArray>("payload");
    // The name is typed with blanks around it and the city as blanks only, so this row expects the
    // trimmed name and a null city. The pickers' keys (rusd, rae, rdxb) must not appear, only
    // their codes.
    QTest::newRow("company")
        << u"company"_s
        << R"({"name":"Demo Retail","trading_name":null,"currency_code":"USD","country_code":"AE","city":null,"timezone":"Asia/Dubai","email":null,"status":"INACTIVE","notes":null})"_ba;
    // Both ways of sending meet here: the company goes by its key rco, the document type and reset
    // frequency by their codes SALE and YEARLY. The branch is left unpicked and goes as null.
    QTest::newRow("sequence")
        << u"sequence"_s
        << R"({"company_ref":"rco","branch_ref":null,"document_type":"SALE","prefix":"INV","date_pattern":null,"reset_frequency":"YEARLY","status":"INACTIVE"})"_ba;
  }
  void chosen_values() {
    QFETCH(QString, form);
    QFETCH(QByteArray, payload);
    std::unique_ptr<AdministrationForm> f;
    if (form == u"company"_s) {
      f = std::make_unique<CompanyForm>(lov_.get(), service_.get());
      type(*f, u"Company Name"_s, u"  Demo Retail "_s);
      type(*f, u"City"_s, u"   "_s);
      pick(*f, u"Currency"_s, "rusd", "USD");
      pick(*f, u"Country"_s, "rae", "AE");
      pick(*f, u"Timezone"_s, "rdxb", "Asia/Dubai");
    } else {
      f = std::make_unique<SequenceForm>(lov_.get(), service_.get());
      pick(*f, u"Company"_s, "rco", "DEMO-CO");
      pick(*f, u"Document Type"_s, "rsale", "SALE");
      pick(*f, u"Reset Frequency"_s, "ryear", "YEARLY");
      type(*f, u"Prefix"_s, u" INV "_s);
      type(*f, u"Date Pattern"_s, u"  "_s);
    }
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    // A text that a fixed combo box does not list leaves its choice unchanged, and the payload
    // comparison below would then show ACTIVE.
    status_box(*f)->setCurrentText(u"INACTIVE"_s);
    QCOMPARE(QString::fromStdString(f->payload().dump()), QString::fromUtf8(parse(payload).dump()));
    // A prefix of blanks only is the default.
    if (form == u"sequence"_s) {
      // Unlike the other texts, a blank prefix does not go as null.
      type(*f, u"Prefix"_s, u"   "_s);
      QCOMPARE(f->payload()["prefix"], Json("DOC"));
    }
  }

  // Save and New creates the record, empties the texts (the temporary password too) and keeps the pickers.
  void save_and_new_keeps_the_pickers() {
    UserForm form(lov_.get(), service_.get());
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    type(form, u"Full Name"_s, u"Nadia Hameed"_s);
    type(form, u"Username"_s, u"nhameed"_s);
    type(form, u"Email"_s, u"nhameed@demo.tarvello.example"_s);
    type(form, u"Mobile"_s, u"+92 300 1234567"_s);
    type(form, u"Temporary Password"_s, u"Start#Here-2026"_s);
    pick(form, u"Default Company"_s, kCompanyRef, "DEMO-CO");
    pick(form, u"Default Branch"_s, kBranchRef, "DEMO-NORTH");
    // INACTIVE is not the default, so finding it after the save proves the status was kept and not
    // reset.
    status_box(form)->setCurrentText(u"INACTIVE"_s);
    QTemporaryDir logs;
    // Log files go to a temporary folder before the save starts, so that what the save writes can
    // be read back below.
    logging::configure_files(logs.path());
    ModalAnswers answers;
    // The answer is queued first because save() brings up a message box that has to be accepted
    // before the call can finish.
    answers.then_accept_box();
    // save(false) is Save and New: the form stays open for another record. save(true) closes the
    // form once the save succeeds.
    form.save(false);
    // Logging is put back before the first check, since a failing check leaves the function and
    // the temporary folder is removed with it.
    logging::reset();
    QCOMPARE(answers.seen, QStringList{u"Saved: The record was saved through the cloud API."_s});
    // The typed temporary password reaches no log file.
    for (const QString &name : QDir(logs.path()).entryList(QDir::Files)) {
      QFile file(QDir(logs.path()).filePath(name));
      QVERIFY(file.open(QIODevice::ReadOnly));
      QVERIFY2(!file.readAll().contains("Start#Here-2026"), qPrintable(name));
    }
    for (const QString &label :
         {u"Full Name"_s, u"Username"_s, u"Email"_s, u"Mobile"_s, u"Temporary Password"_s})
      QVERIFY2(text_of(form, label).isEmpty(), qPrintable(label));
    // value() gives what would be sent, so the key is compared here and not the code on display.
    QCOMPARE(form.value(u"Default Company"_s), Json(kCompanyRef));
    QCOMPARE(form.value(u"Default Branch"_s), Json(kBranchRef));
    QCOMPARE(status_box(form)->currentText(), u"INACTIVE"_s);
    // The button must be usable again and carry its usual text, or the next record could not be
    // saved.
    QVERIFY(form.save_button()->isEnabled());
    QCOMPARE(form.save_button()->text(), u"Save"_s);
    auto stored = server_->store().find("users", "username", "nhameed");
    QVERIFY(stored);
    QCOMPARE(stored->value("status", ""), std::string("INACTIVE"));
    // The form sent the branch by reference; the server stored the code it belongs to.
    QCOMPARE(stored->value("default_branch", ""), std::string("DEMO-NORTH"));
  }

  // Each form with an image has its card in the last row; what it holds reaches the saved record on
  // the server, and Save and New keeps it for the next record.
  void upload_cards_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("store_key");
    QTest::addColumn<QString>("name_field");
    // store_key names the server's collection and, without its leading "admin/", the resource in
    // the route. Users are the exception: they are stored under "users" but reached at
    // admin/users, so the tests treat them separately.
    QTest::newRow("company") << u"company"_s << u"Company Logo"_s << u"admin/companies"_s
                             << u"Company Name"_s;
    QTest::newRow("branch") << u"branch"_s << u"Branch Logo Override"_s << u"admin/branches"_s
                            << u"Branch Name"_s;
    QTest::newRow("user") << u"user"_s << u"Profile Image"_s << u"users"_s << u"Full Name"_s;
  }
  void upload_cards() {
    QFETCH(QString, form);
    QFETCH(QString, card);
    QFETCH(QString, store_key);
    QFETCH(QString, name_field);
    std::unique_ptr<AdministrationForm> f;
    if (form == u"company"_s)
      f = std::make_unique<CompanyForm>(lov_.get(), service_.get());
    else if (form == u"branch"_s)
      f = std::make_unique<BranchForm>(lov_.get(), service_.get());
    else
      f = std::make_unique<UserForm>(lov_.get(), service_.get());
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(f->upload());
    QCOMPARE(f->upload()->findChild<QLabel *>()->text().isEmpty(), false);
    // A layout is a child object of the widget it is set on, so it can be found from the card's
    // parent.
    auto *layout = f->upload()->parentWidget()->findChild<QFormLayout *>();
    QVERIFY(layout);
    // If the card is not in the layout, row is -1 and role is left unset. The row is therefore
    // checked first, and that check ends the test before role is read.
    int row = -1;
    QFormLayout::ItemRole role;
    layout->getWidgetPosition(f->upload(), &row, &role);
    QCOMPARE(row, layout->rowCount() - 1);
    // A spanning item takes the full width of the row, label column included.
    QCOMPARE(role, QFormLayout::SpanningRole);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"logo.png"_s);
    // A real PNG is written to disk because load_file takes a path; its name, logo.png, is what
    // the server should report later.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(path, "PNG"));
    QVERIFY(f->upload()->load_file(path));
    QStringList saved;
    // The image is loaded once, before the loop. The second pass saves with no new load, so an
    // image on the second record proves that the card kept it.
    for (const QString &name : {u"Imran Stores"_s, u"Imran Outlet"_s}) {
      type(*f, name_field, name);
      if (form == u"branch"_s) pick(*f, u"Company"_s, kCompanyRef, "DEMO-CO");
      if (form == u"user"_s) {
        // Gives each pass its own username: "Imran Stores" becomes stores and "Imran Outlet"
        // becomes outlet. The password is typed each time because Save and New empties it.
        type(*f, u"Username"_s, name.split(u' ').last().toLower());
        type(*f, u"Temporary Password"_s, u"Start#Here-2026"_s);
      }
      // The list reloads once the image is stored, so a form opened from it finds the image.
      bool stored_when_told = false;
      // The slot looks in the server's store at the moment the signal arrives. Looking after
      // save() returns would also pass if the image were uploaded after the list had been told to
      // reload.
      const QMetaObject::Connection told = connect(f.get(), &AdministrationForm::records_changed, this, [&] {
        const char *key = form == u"user"_s ? "full_name" : "name";
        const auto stored = server_->store().find(store_key.toStdString(), key, name.toStdString());
        stored_when_told = stored && stored->value("has_image", false);
      });
      ModalAnswers answers;
      answers.then_accept_box();
      f->save(false);
      // The slot holds references to variables of this pass, so it must be gone before the next
      // pass emits the signal again.
      disconnect(told);
      QVERIFY(stored_when_told);
      QCOMPARE(answers.seen, QStringList{u"Saved: The record was saved through the cloud API."_s});
      QVERIFY(f->upload()->content());  // kept for the next record
      saved << name;
    }
    const char *name_key = form == u"user"_s ? "full_name" : "name";
    for (const QString &name : saved) {
      const auto stored = server_->store().find(store_key.toStdString(), name_key, name.toStdString());
      QVERIFY2(stored, qPrintable(name));
      QCOMPARE(stored->value("has_image", false), true);
      QCOMPARE(stored->value("image_file_name", std::string()), std::string("logo.png"));
      // mid(6) drops "admin/", so "admin/branches" becomes "branches".
      const std::string resource = form == u"user"_s ? std::string("users") : store_key.mid(6).toStdString();
      // The image is fetched over the route itself, with the signed-in client's token, to show
      // that the stored bytes can be read back and not only that the flag is set.
      const SandboxReply back = server_->send(
          "GET", "admin/" + resource + "/" + stored->value("reference", std::string()) + "/image", Json(),
          client_->access_token().value_or(QString()));
      QCOMPARE(back.status, 200);
      // A PNG file begins with byte 0x89 and the letters PNG. The hex escape ends before the P
      // because P is not a hex digit.
      QVERIFY(back.body.rfind("\x89PNG", 0) == 0);
    }
    // A role has no image, so its form has no card.
    RoleForm role_form(lov_.get(), service_.get());
    QVERIFY(!role_form.upload());
  }

  // Reopened for editing, a company, branch or user form shows the image the record has on the server;
  // it is shown, not sent again.
  void upload_card_shows_the_current_image_data() { upload_cards_data(); }
  void upload_card_shows_the_current_image() {
    // The rows are shared with upload_cards; the card and name_field columns are not needed here.
    QFETCH(QString, form);
    QFETCH(QString, store_key);
    const std::string resource = form == u"user"_s ? std::string("users") : store_key.mid(6).toStdString();
    const Json listed = service_->list(QString::fromStdString(resource));
    // Accepts a list that comes as an object with items as well as a plain array.
    const Json rows = listed.is_object() ? listed.value("items", Json::array()) : listed;
    QVERIFY(rows.is_array() && !rows.empty());
    const std::string reference = rows.front().value("reference", std::string());
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray png;
    {
      QBuffer buffer(&png);
      QVERIFY(buffer.open(QIODevice::WriteOnly));
      QVERIFY(image.save(&buffer, "PNG"));
    }
    // The image is stored through the service, not through a form, so the form opened below can
    // only have it from the server.
    service_->upload_image(QString::fromStdString(resource), QString::fromStdString(reference),
                           u"shop-front.png"_s, png, u"image/png"_s);
    // The record as the list hands it to the form.
    std::optional<Json> record;
    // The list is read again because the rows above were fetched before the upload and do not
    // describe the new image.
    const Json again = service_->list(QString::fromStdString(resource));
    for (const Json &row : again.is_object() ? again.value("items", Json::array()) : again)
      if (row.value("reference", std::string()) == reference) record = row;
    QVERIFY(record);
    std::unique_ptr<AdministrationForm> f;
    if (form == u"company"_s)
      f = std::make_unique<CompanyForm>(lov_.get(), service_.get(), nullptr, *record);
    else if (form == u"branch"_s)
      f = std::make_unique<BranchForm>(lov_.get(), service_.get(), nullptr, *record);
    else
      f = std::make_unique<UserForm>(lov_.get(), service_.get(), nullptr, *record);
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    // The image may arrive after the constructor has returned, so the check is repeated while the
    // event loop runs. The preview is read only after the file name has appeared.
    QTRY_COMPARE(f->upload()->file_label()->text(), u"shop-front.png"_s);
    QVERIFY(!f->upload()->preview()->pixmap().isNull());
    // PNG loses no colour, so the pixel must match exactly.
    QCOMPARE(f->upload()->preview()->pixmap().toImage().pixelColor(5, 5), QColor(Qt::darkRed));
    // content() is what a save would upload. It stays empty for an image that is only shown.
    QVERIFY(!f->upload()->content());
  }

  // End to end: added through the form, the user signs in with the temporary password and must change
  // it; once locked from the list it cannot sign in; a second edit of the same version is refused.
  // An edit whose answer was lost after the server stored it, saved again: the 409 is the lost save
  // itself, so the company is read back from its list and, holding the user's values, the save stands.
  // A 409 that is someone else's change still says so.
  void a_lost_edit_saved_again_is_told_saved_data() {
    QTest::addColumn<bool>("stored");
    QTest::newRow("the lost save was stored") << true;
    QTest::newRow("someone else changed it") << false;
  }
  void a_lost_edit_saved_again_is_told_saved() {
    QFETCH(bool, stored);
    const Json row = service_->list(u"companies"_s)["items"][0];
    const std::string ref = row["reference"].get<std::string>();
    const std::string route = "admin/companies/" + ref;
    // Made with new because a successful save closes the form and the form then deletes itself.
    // The QPointer turns null when that happens; where the save is refused, the test deletes the
    // form.
    auto *form = new CompanyForm(lov_.get(), service_.get(), nullptr, row);
    QPointer<CompanyForm> alive(form);
    type(*form, u"City"_s, u"Multan"_s);
    {
      ModalAnswers answers;
      answers.then_accept_box();
      // drop_answer lets the PATCH reach the store and loses only the reply, while drop loses the
      // request itself. The form cannot tell the two apart, so both rows expect the same "Not
      // confirmed" message.
      const int lost =
          stored ? server_->faults().drop_answer("PATCH", route) : server_->faults().drop("PATCH", route);
      form->save(true);
      // The fault has to go before the second save, which must reach the server and get a real
      // answer.
      server_->faults().remove(lost);
      QCOMPARE(
          answers.seen,
          QStringList{
              u"Not confirmed: The server may have saved this record. Check the list before saving again."_s});
    }
    if (!stored)  // meanwhile another user edits the company
      QVERIFY(server_->store().update("admin/companies", "reference", ref, [](Json &company) {
        // Raising the version makes the form's next save conflict, and a city other than the typed
        // Multan makes the record read back differ from the user's values.
        company["version"] = company.value("version", 1) + 1;
        company["city"] = "Quetta";
      }));
    ModalAnswers answers;
    answers.then_accept_box();
    form->save(true);
    const Json held = server_->store().find("admin/companies", "reference", ref).value_or(Json());
    if (stored) {
      QCOMPARE(answers.seen, QStringList{u"Saved: The record was saved through the cloud API."_s});
      QCOMPARE(held.value("city", ""), std::string("Multan"));
      // The version rose by one over two saves, for example from 1 to 2: the first was stored, and
      // the second was refused and changed nothing.
      QCOMPARE(held.value("version", 0), row.value("version", 1) + 1);
      // A form that deletes itself on closing does so from the event loop, so the test has to wait
      // for it.
      QTRY_VERIFY(alive.isNull());
    } else {
      QCOMPARE(answers.seen.size(), 1);
      // Only the beginning is compared, since the message goes on to say what to do next.
      QVERIFY2(answers.seen[0].startsWith(u"Save failed: This record was changed by someone else."_s),
               qPrintable(answers.seen[0]));
      QCOMPARE(held.value("city", ""), std::string("Quetta"));
      // A refused save must leave the form open, so the user's values are not lost.
      QVERIFY(!alive.isNull());
      delete form;
    }
  }

  void added_user_signs_in_then_locked_cannot() {
    {
      auto *form = new UserForm(lov_.get(), service_.get());
      type(*form, u"Full Name"_s, u"Nadia Hameed"_s);
      type(*form, u"Username"_s, u"nhameed"_s);
      type(*form, u"Temporary Password"_s, u"Start#Here-2026"_s);
      pick(*form, u"Default Company"_s, kCompanyRef, "DEMO-CO");
      pick(*form, u"Default Branch"_s, kBranchRef, "DEMO-NORTH");
      QPointer<UserForm> alive(form);
      form->show();
      ModalAnswers answers;
      answers.then_accept_box();
      // Clicks the real button, so its connection to the save is tested too, which a direct save()
      // call would skip.
      form->save_button()->click();
      QCOMPARE(answers.seen, QStringList{u"Saved: The record was saved through the cloud API."_s});
      QTRY_VERIFY(alive.isNull());  // "Save" closes the form
    }
    // A second client keeps the new user's session apart from the administrator's, which service_
    // goes on using below.
    ApiClient user(server_->base_url());
    const Json signed_in = user.login(u"DEMO"_s, u"nhameed"_s, u"Start#Here-2026"_s);
    // The fallback is the opposite of the expected value, so a missing key fails the check. The
    // sign-in after the password change does the same with true.
    QCOMPARE(signed_in.value("password_change_required", false), true);
    QCOMPARE(user.current_user().value("company_code", ""), std::string("DEMO-CO"));
    const Json changed = user.post(u"auth/change-password"_s, Json{{"current_password", "Start#Here-2026"},
                                                                   {"new_password", "Nadia#Own-2026x"}});
    QVERIFY(changed.is_object());
    QCOMPARE(ApiClient(server_->base_url())
                 .login(u"DEMO"_s, u"nhameed"_s, u"Nadia#Own-2026x"_s)
                 .value("password_change_required", true),
             false);

    AdministrationListPage page(u"Users"_s, u"users"_s,
                                {{u"username"_s, u"Username"_s}, {u"status"_s, u"Status"_s}}, service_.get());
    // The search text is set before loading so that the new user is the only row, and row 0 can be
    // locked without looking for it.
    page.search()->setText(u"nhameed"_s);
    page.load();
    QCOMPARE(static_cast<int>(page.items().size()), 1);
    // A copy, taken before the lock: the page replaces its rows afterwards, and the stale edit
    // below needs the old version.
    const Json loaded = page.items()[0];
    ModalAnswers answers;
    // Locking asks for confirmation, and this answer presses Yes. The cast relies on the first
    // dialog being a message box.
    answers.then([](QWidget *w) { static_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click(); });
    page._run_row_action(0, u"lock"_s);
    QCOMPARE(page.items()[0].value("status", ""), std::string("LOCKED"));
    try {
      ApiClient(server_->base_url()).login(u"DEMO"_s, u"nhameed"_s, u"Nadia#Own-2026x"_s);
      // Reached only if the login succeeds; a refusal throws and is checked in the handler.
      QFAIL("a locked user signed in");
    } catch (const ApiRequestError &error) {
      // An error without a status counts as 0, so a lost connection does not pass for a refusal.
      QCOMPARE(error.status_code().value_or(0), 401);
    }

    // The row read before the lock is stale now: its edit is refused with the server's sentence, and
    // the form keeps what was typed.
    UserForm stale(lov_.get(), service_.get(), nullptr, loaded);
    stale.setAttribute(Qt::WA_DeleteOnClose, false);
    type(stale, u"Mobile"_s, u"+92 321 7654321"_s);
    ModalAnswers refused;
    refused.then_accept_box();
    stale.save(true);
    QCOMPARE(refused.seen,
             QStringList{u"Save failed: This record was changed by someone else. Close the form, refresh "
                         u"the list and edit it again."_s});
    // Both the typed text and a usable Save button must survive the refusal, so the user can copy
    // the change or try again.
    QCOMPARE(text_of(stale, u"Mobile"_s), u"+92 321 7654321"_s);
    QVERIFY(stale.save_button()->isEnabled());

    // Edited from the fresh row, the locked user stays locked.
    page.load();
    // The reloaded row has the version written by the lock and the status LOCKED. The form sends
    // both back with the new mobile number, so the edit is accepted and does not unlock the user.
    UserForm fresh(lov_.get(), service_.get(), nullptr, page.items()[0]);
    fresh.setAttribute(Qt::WA_DeleteOnClose, false);
    type(fresh, u"Mobile"_s, u"+92 321 7654321"_s);
    ModalAnswers saved;
    saved.then_accept_box();
    fresh.save(true);
    QCOMPARE(saved.seen, QStringList{u"Saved: The record was saved through the cloud API."_s});
    QCOMPARE(server_->store().find("users", "username", "nhameed")->value("status", ""),
             std::string("LOCKED"));
  }
};

// The class with Q_OBJECT is declared in this source file and not in a header, which is why the
// moc file is included at the end.
POS_TEST_WIDGETS_MAIN(TestAdminForms)
}  // namespace test_admin_forms
#include "test_admin_forms.moc"
