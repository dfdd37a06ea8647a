// Forms whose save reached the server but whose answer was lost: the user is told the record may be
// saved, keeps what was typed, the list behind the form is reloaded, and one press stores one record.
#include "api/api_client.h"
#include "api/api_errors.h"
#include "api/stub_server.h"
#include "modal_answers.h"
#include "services/admin_service.h"
#include "services/cash_management_service.h"
#include "services/catalog_service.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "services/restaurant_service.h"
#include "services/sales_pos_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/goods_receipt_dialog.h"
#include "ui/dialogs/petty_cash_dialogs.h"
#include "ui/dialogs/quick_add_dialogs.h"
#include "ui/dialogs/sales_return_dialog.h"
#include "ui/dialogs/supplier_invoice_dialog.h"
#include "ui/dialogs/supplier_payment_dialog.h"
#include "ui/pages/administration/administration_form.h"
#include "ui/pages/cash/cash_operational_form.h"
#include "ui/pages/catalog/catalog_master_dialog.h"
#include "ui/pages/catalog/opening_stock_form.h"
#include "ui/pages/catalog/product_form.h"
#include "ui/pages/purchasing/purchasing_document_form.h"
#include "ui/pages/purchasing/supplier_form.h"
#include "ui/pages/restaurant/restaurant_setup_page.h"
#include "ui/pages/sales/customer_forms.h"
#include "ui/pages/sales/sales_operation_dialog.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/reload_after_unknown_outcome.h"
#include "write_faults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

#include <functional>
#include <memory>

namespace test_unknown_save_outcomes {

using namespace Qt::StringLiterals;

namespace {

// Compared as the complete list of boxes seen, so a different wording or a second box fails the
// test.
const QString kMaySaved =
    u"Not confirmed: The server may have saved this record. Check the list before saving again."_s;

// Keys of the company DEMO-CO and the branch DEMO-MAIN. They are set on the client and also picked
// in the forms, so both must name the same records.
constexpr const char *kCompany = "r64c5d69e034d2c3315aad32b";
constexpr const char *kBranch = "r46a528fb377271b0f4b7bfbc";

// Builds the selection a PopupLov takes, so a test can set a picker without opening its popup. The
// code doubles as the displayed text.
Json item(const char *key, const char *code) {
  return Json{{"key", key}, {"code", code}, {"display_value", code}};
}

// One form under test: what it stores in, and how to fill, press and read it.
struct FormRun {
  // These callbacks keep a plain pointer to the form, and save_button belongs to the form too.
  // They may be used only while the dialog that owns the form is alive.
  std::function<bool()> save;
  std::function<QString()> typed;
  QPushButton *save_button = nullptr;
};

}  // namespace

// Each test drives a real form against the stub server and judges it from three sides: the boxes
// the user saw, the records in the server's store and the requests in its log. The stub server and
// the signed-in client come from SignedInClient, and init() sets up the services again for every
// data row.
class TestUnknownSaveOutcomes : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<SalesPosService> sales_;
  std::unique_ptr<PurchasingService> purchasing_;
  std::unique_ptr<LovService> lov_;
  std::unique_ptr<CashManagementService> cash_;
  std::unique_ptr<CatalogService> catalog_;
  std::unique_ptr<InventoryService> inventory_;
  std::unique_ptr<AdminService> admin_;
  std::unique_ptr<RestaurantService> restaurant_;

  // The supplier SUP-0002, whose contacts, addresses and bank accounts the nested forms add to.
  static constexpr const char *kSupplier = "r969d0127b1855affc6be53ae";

  // Counts the records stored under this name. Customers keep it in customer_name and the other
  // masters in name, so both keys are tried. A missing key reads as null, which never equals the
  // text.
  std::size_t held(const QString &collection, const QString &name) {
    std::size_t count = 0;
    for (const Json &record : server_->store().get(collection.toStdString()))
      for (const char *key : {"customer_name", "name"})
        if (record.value(key, Json()) == name.toStdString()) {
          // Leaves the key loop after a match, so a record that holds the name under both keys
          // still counts once.
          ++count;
          break;
        }
    return count;
  }

  // The presses of one form road under the row's fault (see the tests that use it).
  void form_road(const QString &road) {
    // Reads the column of whichever test calls this helper, so each caller's data function has to
    // add "fault" through write_faults::add_rows. A failed check returns only from here, and the
    // calling slots therefore do nothing after the call.
    QFETCH(int, fault);
    const QString name = u"Fault Road Traders"_s;
    const std::string sana = "r4a4ed956540c967b8deb44c5";  // CUS-0003, version 1
    std::unique_ptr<QDialog> dialog;
    std::function<bool()> save;
    // The default suits the two create roads. The edit road changes the method to PATCH and puts
    // the record key in the route.
    std::string method = "POST", route, collection;
    std::function<std::size_t()> holding;  // records with the user's values
    // Takes the collection and the key from the caller, because each road marks its record in a
    // different field: customer_name, display_name or description.
    const auto count = [this](const std::string &in, const char *key, const QString &value) {
      std::size_t n = 0;
      for (const Json &record : server_->store().get(in))
        if (record.value(key, Json()) == value.toStdString()) ++n;
      return n;
    };
    if (road == u"customer create"_s) {
      auto *f = new CustomerForm(lov_.get(), sales_.get());
      f->text(u"Customer Name"_s)->setText(name);
      save = [f] { return f->save(); };
      dialog.reset(f);
      route = collection = "customers";
      holding = [&] { return count("customers", "customer_name", name); };
    } else if (road == u"customer edit"_s) {
      auto *f = new CustomerForm(lov_.get(), sales_.get(), QString::fromStdString(sana));
      // The edit form reads its record while it is built. The fault is set further down, so this
      // read goes through and only the save is disturbed.
      QVERIFY(f->loaded());
      // No other field is touched, so one record with this display name means that the edit
      // arrived.
      f->text(u"Display Name"_s)->setText(u"Sana I."_s);
      save = [f] { return f->save(); };
      dialog.reset(f);
      method = "PATCH";
      route = "customers/" + sana;
      collection = "customers";
      holding = [&] { return count("customers", "display_name", u"Sana I."_s); };
    } else {
      // Taken for any road name other than the two customer roads. The tests pass "cash entry".
      auto *f = new CashOperationalForm(u"Cash In"_s, lov_.get(), cash_.get(), u"cash-movements"_s);
      qobject_cast<PopupLov *>(f->field(u"Company"_s))->set_selection(item(kCompany, "DEMO-CO"));
      qobject_cast<PopupLov *>(f->field(u"Branch"_s))->set_selection(item(kBranch, "DEMO-MAIN"));
      qobject_cast<PopupLov *>(f->field(u"Payment Account"_s))
          ->set_selection(item("r64cb58a37d14b01dea3dabf4", "CASH-MAIN"));
      qobject_cast<PopupLov *>(f->field(u"Movement Type"_s))
          ->set_selection(item("rb4cbea1e21af5ddbe6966523", "FLOAT"));
      qobject_cast<QDoubleSpinBox *>(f->field(u"Amount"_s))->setValue(725.5);
      // The description carries the marker text by which holding() finds this movement.
      qobject_cast<QPlainTextEdit *>(f->field(u"Description"_s))->setPlainText(name);
      save = [f] { return f->save(); };
      dialog.reset(f);
      route = collection = "cash-movements";
      holding = [&] { return count("cash-movements", "description", name); };
    }
    // Taken after the form is built and before the first press, so any growth comes from the
    // presses alone.
    const std::size_t before = server_->store().get(collection).size();
    // Returns the number of the rule, which is needed to lift the fault after the first press.
    const int rule = write_faults::apply(server_->faults(), method, route, write_faults::Fault(fault));
    ModalAnswers answers;
    // Six answers cover three presses with up to two boxes each. They are queued beforehand
    // because a modal box blocks save() until it is closed.
    for (int i = 0; i < 6; ++i) answers.then_accept_box();
    bool saved = false;
    // Presses at most three times and stops once the form reports success. With a fault that loses
    // the first answer, press 0 returns false, the fault is lifted, and press 1 meets a working
    // server and ends the loop.
    for (int press = 0; press < 3 && !saved; ++press) {
      saved = save();
      // Lifted even if the first press already succeeded, so the rule never reaches a second
      // press.
      if (press == 0) server_->faults().remove(rule);
    }
    QVERIFY2(saved, qPrintable(answers.seen.join(u" | "_s)));
    QCOMPARE(holding(), std::size_t(1));
    // A create must add one record and an edit none. From 3 records, a POST road ends with 4 and
    // the PATCH road with 3, however many presses it took.
    QCOMPARE(server_->store().get(collection).size(), before + (method == "POST" ? 1 : 0));
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // Before the end the user was told the save was not confirmed, never that it failed.
    for (const QString &word : answers.seen) QVERIFY2(!word.startsWith(u"Save failed"_s), qPrintable(word));
  }

 private Q_SLOTS:
  void init() {
    // Has to come first, as the lines below work with the client.
    start();
    make_services(sales_, purchasing_, lov_, cash_, catalog_, inventory_, admin_, restaurant_);
    client_->set_current_company(QString::fromLatin1(kCompany), u"DEMO-CO"_s);
    client_->set_current_branch(QString::fromLatin1(kBranch), u"DEMO-MAIN"_s);
  }
  // Qt Test also runs this after a failed row, so every start() is paired with a stop().
  void cleanup() { stop(); }

  void a_lost_answer_is_not_an_invitation_to_save_again_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("route");
    // The route is what the fault rules and the request log match on. The collection is where the
    // store keeps the record. They are equal in these rows but not in every test below.
    QTest::addColumn<QString>("collection");
    QTest::newRow("customer") << u"customer"_s << u"customers"_s << u"customers"_s;
    QTest::newRow("customer group") << u"group"_s << u"customer-groups"_s << u"customer-groups"_s;
    QTest::newRow("supplier") << u"supplier"_s << u"suppliers"_s << u"suppliers"_s;
  }
  void a_lost_answer_is_not_an_invitation_to_save_again() {
    QFETCH(QString, form);
    QFETCH(QString, route);
    QFETCH(QString, collection);
    const QString name = u"Lost Answer Traders"_s;
    // Declared outside the inner block, because the reload callback writes to it when that block
    // ends.
    int reloads = 0;
    std::unique_ptr<QDialog> dialog;
    FormRun run;
    if (form == u"customer"_s) {
      auto *f = new CustomerForm(lov_.get(), sales_.get());
      f->text(u"Customer Name"_s)->setText(name);
      run = {[f] { return f->save(); }, [f] { return f->text(u"Customer Name"_s)->text(); }, f->save_button};
      dialog.reset(f);
    } else if (form == u"group"_s) {
      auto *f = new CustomerGroupForm(lov_.get(), sales_.get());
      f->name->setText(name);
      run = {[f] { return f->save(); }, [f] { return f->name->text(); }, f->save_button};
      dialog.reset(f);
    } else {
      auto *f = new SupplierForm(lov_.get(), purchasing_.get(), std::nullopt);
      auto *field = qobject_cast<QLineEdit *>(f->fields()[u"Supplier Name"_s]);
      field->setText(name);
      run = {[f] { return f->save(); }, [field] { return field->text(); }, f->save_button()};
      dialog.reset(f);
    }
    // With none stored beforehand, the one record found at the end can only come from this save.
    QCOMPARE(held(collection, name), std::size_t(0));
    {
      // The guard stands for the list behind the form. It holds the reload back until it is
      // destroyed, so the count is still 0 inside the block and 1 straight after it.
      const ReloadAfterUnknownOutcome reload_after([&reloads] { ++reloads; });
      // Stored, then the connection closes without an answer, for as long as the rule stands.
      const int lost = server_->faults().drop_answer("POST", route.toStdString(), Faults::kAlways);
      ModalAnswers answers;
      // Queued before the save, since the box runs its own event loop and save() would otherwise
      // wait for a click that never comes.
      answers.then_accept_box();
      // Reports failure although the server has stored the record, because the form had no answer
      // to go by.
      QVERIFY(!run.save());
      server_->faults().remove(lost);
      QCOMPARE(answers.seen, QStringList{kMaySaved});
      QCOMPARE(run.typed(), name);
      // Saving stays possible here, as this form can look for the earlier record at the next
      // press. Windows that cannot do so are tested further down and must disable the button.
      QVERIFY(run.save_button->isEnabled());
      QCOMPARE(reloads, 0);
    }
    QCOMPARE(reloads, 1);  // as the form closes
    QCOMPARE(held(collection, name), std::size_t(1));
    // The rule would have dropped the answer to any repeat as well, so a single request shows that
    // nothing was resent unasked.
    QCOMPARE(server_->requests().matching("POST", route.toStdString()).size(), std::size_t(1));
  }

  // After a lost answer the next press looks for what was sent before it sends again: found, the user
  // is told and nothing is sent; not found (the write never ran), it is saved once.
  void a_second_press_looks_for_what_was_sent_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("collection");
    QTest::addColumn<bool>("stored");  // whether the first write ran before its answer was lost
    const struct {
      const char *form, *route;
    } forms[] = {{"customer", "customers"},
                 {"customer group", "customer-groups"},
                 {"supplier", "suppliers"},
                 {"cash entry", "cash-movements"},
                 {"purchase order", "purchasing/purchase-orders"}};
    // Crosses the five forms with both outcomes, which makes ten rows. The route is passed twice
    // because it is also the name of the collection for these forms.
    for (const auto &f : forms)
      for (bool stored : {true, false})
        QTest::newRow(qPrintable(QString::fromLatin1(f.form) + (stored ? u", stored"_s : u", not stored"_s)))
            << QString::fromLatin1(f.form) << QString::fromLatin1(f.route) << QString::fromLatin1(f.route)
            << stored;
  }
  void a_second_press_looks_for_what_was_sent() {
    QFETCH(QString, form);
    QFETCH(QString, route);
    QFETCH(QString, collection);
    QFETCH(bool, stored);
    const QString name = u"Lost Answer Traders"_s;
    // Checked by the number of records and not by name, because the purchase order has no field
    // that carries the marker text.
    const std::size_t before = server_->store().get(collection.toStdString()).size();
    std::unique_ptr<QDialog> dialog;
    std::function<bool()> save;
    if (form == u"customer"_s) {
      auto *f = new CustomerForm(lov_.get(), sales_.get());
      f->text(u"Customer Name"_s)->setText(name);
      save = [f] { return f->save(); };
      dialog.reset(f);
    } else if (form == u"customer group"_s) {
      auto *f = new CustomerGroupForm(lov_.get(), sales_.get());
      f->name->setText(name);
      save = [f] { return f->save(); };
      dialog.reset(f);
    } else if (form == u"supplier"_s) {
      auto *f = new SupplierForm(lov_.get(), purchasing_.get(), std::nullopt);
      qobject_cast<QLineEdit *>(f->fields()[u"Supplier Name"_s])->setText(name);
      save = [f] { return f->save(); };
      dialog.reset(f);
    } else if (form == u"cash entry"_s) {
      auto *f = new CashOperationalForm(u"Cash In"_s, lov_.get(), cash_.get(), route);
      qobject_cast<PopupLov *>(f->field(u"Company"_s))->set_selection(item(kCompany, "DEMO-CO"));
      qobject_cast<PopupLov *>(f->field(u"Branch"_s))->set_selection(item(kBranch, "DEMO-MAIN"));
      qobject_cast<PopupLov *>(f->field(u"Payment Account"_s))
          ->set_selection(item("r64cb58a37d14b01dea3dabf4", "CASH-MAIN"));
      qobject_cast<PopupLov *>(f->field(u"Movement Type"_s))
          ->set_selection(item("rb4cbea1e21af5ddbe6966523", "FLOAT"));
      qobject_cast<QDoubleSpinBox *>(f->field(u"Amount"_s))->setValue(725.5);
      qobject_cast<QPlainTextEdit *>(f->field(u"Description"_s))->setPlainText(name);
      save = [f] { return f->save(); };
      dialog.reset(f);
    } else {
      auto *f = new PurchasingDocumentForm(u"Purchase Orders"_s, lov_.get(), purchasing_.get(), route);
      qobject_cast<PopupLov *>(f->header_fields()[u"company"_s])->set_selection(item(kCompany, "DEMO-CO"));
      qobject_cast<PopupLov *>(f->header_fields()[u"supplier"_s])
          ->set_selection(item("r969d0127b1855affc6be53ae", "SUP-0002"));
      // One line of 7 at 310, with its product and unit given by key so that no picker has to be
      // opened.
      DocumentLine line;
      line.source_ref = u"r3f7571d7f56345c06f74125c"_s;
      line.source_display = u"PRD-TEA — Green Tea 250g"_s;
      line.unit_ref = u"r161e4d3085d9a7775f782b0a"_s;
      line.unit_display = u"PCS"_s;
      line.quantity = Decimal(7);
      line.rate = Decimal::parse(std::string_view("310"));
      // Checked at once, so that a refused line is not mistaken later for a failure to save.
      QVERIFY(f->append_line(line));
      // This form hands back an optional result where the others return a bool, so has_value()
      // brings it to the same shape.
      save = [f] { return f->save().has_value(); };
      dialog.reset(f);
    }
    {
      // With drop_answer the write runs and only the reply is lost. With drop the write never
      // runs. The form cannot tell the two apart, so both rows expect the same message after the
      // first press.
      const int lost = stored ? server_->faults().drop_answer("POST", route.toStdString(), Faults::kAlways)
                              : server_->faults().drop("POST", route.toStdString(), Faults::kAlways);
      ModalAnswers answers;
      answers.then_accept_box();
      QVERIFY(!save());
      // Lifted before the second press, which needs a server that answers both the search and a
      // possible new save.
      server_->faults().remove(lost);
      QCOMPARE(answers.seen, QStringList{kMaySaved});
    }
    // Confirms that the two faults differ on the server: one record more in the stored row, none
    // in the other.
    QCOMPARE(server_->store().get(collection.toStdString()).size(), before + (stored ? 1 : 0));
    // A new object with an empty list, so the box from the first press does not count towards the
    // second.
    ModalAnswers answers;
    answers.then_accept_box();
    // Succeeds in both rows, either by finding the earlier record or by sending it again.
    QVERIFY(save());
    QCOMPARE(server_->store().get(collection.toStdString()).size(), before + 1);
    // Counts the posts of both presses, including a dropped one. The stored row ends with 1, and
    // the other with 2: the lost request and the one that saved.
    const std::size_t posts = server_->requests().matching("POST", route.toStdString()).size();
    if (stored) {
      QCOMPARE(answers.seen.size(), 1);
      // Only the start and the end of the message are fixed. What stands between them is left
      // open.
      QVERIFY2(answers.seen[0].startsWith(u"Already saved: The earlier save was stored"_s),
               qPrintable(answers.seen[0]));
      QVERIFY(answers.seen[0].endsWith(u". It was not saved again."_s));
      QCOMPARE(posts, std::size_t(1));
    } else {
      QVERIFY(!answers.seen.join(u'\n').contains(u"Already saved"_s));
      QCOMPARE(posts, std::size_t(2));
    }
    // The form closes as saved even when the second press sent no post.
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
  }

  // An older record with the same values is on the server when the doubt arises (the seeded float
  // DM-CM-00001, the seeded customer Sana Iqbal): it is never taken for the earlier save. Stored, the
  // look finds the new record by its creation time; not stored, the look cannot place the old one, so
  // the user is asked and saves again. Either way the server ends with one new record.
  void an_older_look_alike_is_not_the_earlier_save_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("stored");
    for (const char *form : {"cash entry", "customer"})
      for (bool stored : {true, false})
        QTest::newRow(qPrintable(QString::fromLatin1(form) + (stored ? u", stored"_s : u", not stored"_s)))
            << QString::fromLatin1(form) << stored;
  }
  void an_older_look_alike_is_not_the_earlier_save() {
    QFETCH(QString, form);
    QFETCH(bool, stored);
    // Chooses the form as well as the route, which for both forms is also the name of the
    // collection.
    const bool cash = form == u"cash entry"_s;
    const std::string route = cash ? "cash-movements" : "customers";
    const std::size_t before = server_->store().get(route).size();
    std::unique_ptr<QDialog> dialog;
    std::function<bool()> save;
    if (cash) {
      auto *f = new CashOperationalForm(u"Cash In"_s, lov_.get(), cash_.get(), QString::fromStdString(route));
      qobject_cast<PopupLov *>(f->field(u"Company"_s))->set_selection(item(kCompany, "DEMO-CO"));
      qobject_cast<PopupLov *>(f->field(u"Branch"_s))->set_selection(item(kBranch, "DEMO-MAIN"));
      qobject_cast<PopupLov *>(f->field(u"Payment Account"_s))
          ->set_selection(item("r64cb58a37d14b01dea3dabf4", "CASH-MAIN"));
      qobject_cast<PopupLov *>(f->field(u"Movement Type"_s))
          ->set_selection(item("rb4cbea1e21af5ddbe6966523", "FLOAT"));
      // Amount and description repeat the seeded movement on purpose, so matching values alone
      // cannot tell the new record from the old one.
      qobject_cast<QDoubleSpinBox *>(f->field(u"Amount"_s))->setValue(1500);
      qobject_cast<QPlainTextEdit *>(f->field(u"Description"_s))->setPlainText(u"Opening float top-up"_s);
      save = [f] { return f->save(); };
      dialog.reset(f);
    } else {
      auto *f = new CustomerForm(lov_.get(), sales_.get());
      f->text(u"Customer Name"_s)->setText(u"Sana Iqbal"_s);
      // The credit controls as the seeded Sana Iqbal holds them, so every value sent agrees with hers.
      const Json seeded = server_->store().find(route, "customer_code", "CUS-0003").value_or(Json());
      // Guards the seed data. If CUS-0003 were another customer, the form would no longer resemble
      // an existing record and the test would prove nothing.
      QCOMPARE(seeded.value("customer_name", ""), std::string("Sana Iqbal"));
      const std::pair<QString, const char *> checks[] = {
          {u"Credit Allowed"_s, "credit_allowed"},
          {u"Block on Overdue"_s, "block_on_overdue"},
          {u"Block on Exceeded Credit"_s, "block_on_exceeded_credit"}};
      for (const auto &[label, key] : checks) f->check(label)->setChecked(seeded[key].get<bool>());
      // The server keeps the limit as text, so it is turned into a number for the spin box. The
      // day counts below are stored as whole numbers and need no such step.
      f->decimal(u"Credit Limit"_s)
          ->setValue(QString::fromStdString(seeded["credit_limit"].get<std::string>()).toDouble());
      f->whole(u"Credit Days"_s)->setValue(seeded["credit_days"].get<int>());
      f->whole(u"Grace Days"_s)->setValue(seeded["grace_days"].get<int>());
      save = [f] { return f->save(); };
      dialog.reset(f);
    }
    {
      const int lost = stored ? server_->faults().drop_answer("POST", route, Faults::kAlways)
                              : server_->faults().drop("POST", route, Faults::kAlways);
      ModalAnswers answers;
      answers.then_accept_box();
      QVERIFY(!save());
      server_->faults().remove(lost);
      QCOMPARE(answers.seen, QStringList{kMaySaved});
    }
    ModalAnswers answers;
    // Presses "Save Again" where the box offers it and accepts any other box. The button has to be
    // clicked itself, because accept() closes a message box without recording a clicked button,
    // and the form could not learn the user's choice.
    answers.then([](QWidget *w) {
      auto *box = qobject_cast<QMessageBox *>(w);
      if (!box) return;
      for (QAbstractButton *button : box->buttons())
        if (button->text() == u"Save Again"_s) return button->click();
      box->accept();
    });
    QVERIFY(save());
    // The seeded record is already part of before, so exactly one new record is allowed in both
    // rows.
    QCOMPARE(server_->store().get(route).size(), before + 1);
    const std::size_t posts = server_->requests().matching("POST", route).size();
    // When stored, the look finds the record and the first post remains the only one. When not
    // stored, the dropped post is followed by the one the user agreed to.
    QCOMPARE(posts, std::size_t(stored ? 1 : 2));
    QCOMPARE(answers.seen.size(), 1);
    // Each row shows one box on the second press, and its opening words tell whether the earlier
    // save was found or stayed in doubt.
    if (stored)
      QVERIFY2(answers.seen[0].startsWith(u"Already saved: The earlier save was stored"_s),
               qPrintable(answers.seen[0]));
    else
      QVERIFY2(answers.seen[0].startsWith(u"Not confirmed: The earlier save was not confirmed."_s),
               qPrintable(answers.seen[0]));
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
  }

  // Every way an answer goes wrong, on a master create, a master edit and a cash entry: after the user's
  // presses (the first under the fault, then Save again while the form stays open) the server holds
  // exactly one record with the user's values, and the form closes as saved.
  void each_fault_on_a_customer_create_ends_in_one_record_data() {
    // Fills the "fault" column that form_road() fetches. Qt Test pairs this function with its test
    // by the _data ending, so the two must be renamed together.
    write_faults::add_rows("customer create");
  }
  // The text passed here selects the form and has to match a branch of form_road(), as an unknown
  // name falls through to the cash form.
  void each_fault_on_a_customer_create_ends_in_one_record() { form_road(u"customer create"_s); }
  void each_fault_on_a_customer_edit_ends_in_one_record_data() { write_faults::add_rows("customer edit"); }
  void each_fault_on_a_customer_edit_ends_in_one_record() { form_road(u"customer edit"_s); }
  void each_fault_on_a_cash_entry_ends_in_one_record_data() { write_faults::add_rows("cash entry"); }
  void each_fault_on_a_cash_entry_ends_in_one_record() { form_road(u"cash entry"_s); }

  // A refusal whose detail runs to 37 KB: the box keeps to the screen with its button on it, shows the
  // first lines and holds the whole text in its details.
  void a_long_refusal_keeps_the_box_on_the_screen() {
    QString detail;
    // Each line has 58 to 60 characters, so the loop stops after 619 lines with 37,030 characters.
    // The numbering makes it possible to check which lines the box shows.
    for (int i = 0; detail.size() < 37000; ++i)
      detail += u"Line %1 of the refusal: the customer name is not accepted.\n"_s.arg(i);
    server_->faults().fail("POST", "customers", 422, Json{{"detail", detail.toStdString()}});
    CustomerForm form(lov_.get(), sales_.get());
    form.text(u"Customer Name"_s)->setText(u"Long Refusal Traders"_s);
    // Filled from inside the callback, because the box exists only while save() is running and
    // cannot be asked afterwards.
    QSize shown;
    QString details, text;
    ModalAnswers answers;
    answers.then([&](QWidget *w) {
      auto *box = qobject_cast<QMessageBox *>(w);
      QVERIFY(box);
      shown = box->size();
      details = box->detailedText();
      text = box->text();
      box->accept();
    });
    QVERIFY(!form.save());
    // The available area leaves out task bars and the like, so a box that fits it has its button
    // within reach.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(shown.height() <= screen.height() && shown.width() <= screen.width(),
             qPrintable(u"%1 x %2"_s.arg(shown.width()).arg(shown.height())));
    QVERIFY(text.startsWith(u"Line 0 of the refusal"_s));
    // Under 2000 characters means about 34 of the 619 lines at most, so the box cannot be showing
    // the full text here.
    QVERIFY(text.size() < 2000);
    // Compared without the final line break, which the form may drop.
    QVERIFY(details.contains(detail.trimmed()));
  }

  // The same on every other form that creates a record: found, nothing is sent again; not found (the
  // write never ran), it is saved once. A form tells in a box or on its own message line.
  void every_create_looks_for_what_was_sent_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("route");       // where the create is posted
    QTest::addColumn<QString>("collection");  // where the server keeps it
    QTest::addColumn<bool>("stored");
    const struct {
      const char *form, *route, *collection;
    } forms[] = {{"category", "catalog/categories", "catalog/categories"},
                 {"brand", "catalog/brands", "catalog/brands"},
                 {"unit", "catalog/units", "catalog/units"},
                 {"company", "admin/companies", "admin/companies"},
                 {"user", "admin/users", "users"},
                 {"role", "admin/roles", "admin/roles"},
                 {"product", "catalog/products", "catalog/products"},
                 {"simple product", "simple/products", "catalog/products"},
                 {"supplier contact", "suppliers/contacts", "suppliers/contacts"},
                 {"supplier bank account", "suppliers/banks", "suppliers/banks"},
                 {"restaurant table", "restaurant/tables", "restaurant/tables"},
                 {"kitchen station", "restaurant/kitchen-stations", "restaurant/kitchen-stations"},
                 {"pos terminal", "pos-terminals", "pos-terminals"},
                 {"quick terminal", "simple/terminals", "pos-terminals"},
                 {"opening stock", "inventory/opening-stock", "inventory/opening-stock"}};
    // Crosses the fifteen forms with both outcomes, thirty rows in all. Three forms post to one
    // place and are stored in another: a user goes to admin/users but is kept in users, and the
    // simple product and the quick terminal end up in the collections of their full forms.
    for (const auto &f : forms)
      for (bool stored : {true, false})
        QTest::newRow(qPrintable(QString::fromLatin1(f.form) + (stored ? u", stored"_s : u", not stored"_s)))
            << QString::fromLatin1(f.form) << QString::fromLatin1(f.route)
            << QString::fromLatin1(f.collection) << stored;
  }
  void every_create_looks_for_what_was_sent() {
    QFETCH(QString, form);
    QFETCH(QString, route);
    QFETCH(QString, collection);
    QFETCH(bool, stored);
    const QString name = u"Lost Answer Corner"_s;
    // Every row is judged by the growth of its collection, since opening stock has no name to
    // search for.
    const std::size_t before = server_->store().get(collection.toStdString()).size();
    std::unique_ptr<QWidget> owner;
    // Returns nothing, because these forms report in different ways. The store, the request log
    // and the words shown decide the result.
    std::function<void()> save;
    // Stays empty for forms that speak through a box. The restaurant dialogs and the quick
    // terminal replace it with a reader for their own message line.
    std::function<QString()> line = [] { return QString(); };
    const auto text = [](QWidget *field, const QString &value) {
      qobject_cast<QLineEdit *>(field)->setText(value);
    };
    // Like the helpers after it, this builds a form, types the marker name, sets save and hands
    // the form to owner. Returning the form lets a row fill in further fields, as the unit row
    // does with its symbol.
    const auto master = [&](const QString &title, const QString &path, const QString &label) {
      auto *d = new CatalogMasterDialog(title, lov_.get(), catalog_.get(), path);
      text(d->field(label), name);
      save = [d] { d->save(); };
      owner.reset(d);
      return d;
    };
    const auto admin = [&](AdministrationForm *f, const QString &label) {
      // The owner pointer deletes this form. If it also deleted itself on closing, it would be
      // destroyed twice, and any later use would touch freed memory.
      f->setAttribute(Qt::WA_DeleteOnClose, false);
      text(f->field(label), name);
      save = [f] { f->save(true); };
      owner.reset(f);
      return f;
    };
    // The kind picks the sort of record added under the supplier, contacts or banks. The last
    // argument is left empty because a new record is created.
    const auto nested = [&](const QString &kind, const QString &label) {
      auto *f = new SupplierNestedForm(kind, QString::fromLatin1(kSupplier), purchasing_.get(), std::nullopt);
      text(f->field(label), name);
      save = [f] { f->save(); };
      owner.reset(f);
      return f;
    };
    // Saves through the button and not through a method. A disabled button ignores click(), so the
    // second press works only if the dialog left Save enabled after the lost answer.
    const auto board = [&](RestaurantMasterDialog *d, const QString &code) {
      d->code_edit->setText(code);
      d->name_edit->setText(name);
      save = [d] { d->save_button->click(); };
      line = [d] { return d->error_label->text(); };
      owner.reset(d);
    };
    // Fills the company and branch pickers. The caller adds the fields that belong to its own
    // title.
    const auto operation = [&](const QString &title) {
      auto *d = new SalesOperationDialog(title, lov_.get(), sales_.get());
      d->picker(u"Company"_s)->set_selection(item(kCompany, "DEMO-CO"));
      d->picker(u"Branch"_s)->set_selection(item(kBranch, "DEMO-MAIN"));
      save = [d] { d->save(); };
      owner.reset(d);
      return d;
    };
    if (form == u"category"_s) {
      master(u"Categories"_s, route, u"Category Name"_s);
    } else if (form == u"brand"_s) {
      master(u"Brands"_s, route, u"Brand Name"_s);
    } else if (form == u"unit"_s) {
      text(master(u"Units"_s, route, u"Unit Name"_s)->field(u"Short Name / Symbol"_s), u"LAC"_s);
    } else if (form == u"company"_s) {
      admin(new CompanyForm(lov_.get(), admin_.get()), u"Company Name"_s);
    } else if (form == u"user"_s) {
      AdministrationForm *f = admin(new UserForm(lov_.get(), admin_.get()), u"Full Name"_s);
      text(f->field(u"Username"_s), u"lost.answer"_s);
      text(f->field(u"Temporary Password"_s), u"Lost-Answer-2026"_s);
    } else if (form == u"role"_s) {
      admin(new RoleForm(lov_.get(), admin_.get()), u"Role Name"_s);
    } else if (form == u"product"_s || form == u"simple product"_s) {
      // One form class serves both rows. The simple variant is saved without a base unit being
      // picked, while the full one gets PCS.
      const bool simple = form == u"simple product"_s;
      auto *f = new ProductForm(lov_.get(), catalog_.get(), std::nullopt, std::nullopt, nullptr, simple);
      text(f->fields[u"Product Name"_s], name);
      if (!simple)
        qobject_cast<PopupLov *>(f->fields[u"Base Unit"_s])
            ->set_selection(item("r2990cc407ffce7562984d334", "PCS"));
      save = [f] { f->save(); };
      owner.reset(f);
    } else if (form == u"supplier contact"_s) {
      nested(u"contacts"_s, u"Contact Name"_s);
    } else if (form == u"supplier bank account"_s) {
      text(nested(u"banks"_s, u"Bank Name"_s)->field(u"Account Number"_s), u"0042-7788"_s);
    } else if (form == u"restaurant table"_s) {
      board(new RestaurantTableDialog(client_.get(), *restaurant_), u"LA1"_s);
    } else if (form == u"kitchen station"_s) {
      board(new KitchenStationDialog(client_.get(), *restaurant_), u"LAK"_s);
    } else if (form == u"pos terminal"_s) {
      SalesOperationDialog *d = operation(u"POS Terminal"_s);
      d->text(u"Terminal Code"_s)->setText(u"T-LA"_s);
      d->text(u"Terminal Name"_s)->setText(name);
      d->picker(u"Stock Location"_s)->set_selection(item("r548a4dc033578538bf550aac", "MAIN-STORE"));
    } else if (form == u"quick terminal"_s) {
      auto *d = new SimpleTerminalQuickAddDialog(sales_.get());
      d->name_edit->setText(name);
      // Reports on its own line and not only through boxes, so the row also replaces line below.
      save = [d] { d->save(); };
      line = [d] { return d->error_line()->text(); };
      owner.reset(d);
    } else {
      auto *f = new OpeningStockForm(lov_.get(), inventory_.get());
      f->company()->set_selection(item(kCompany, "DEMO-CO"));
      f->branch()->set_selection(item(kBranch, "DEMO-MAIN"));
      f->location()->set_selection(item("r548a4dc033578538bf550aac", "MAIN-STORE"));
      OpeningStockForm::Line stock;
      stock.product =
          Json{{"key", "r3f7571d7f56345c06f74125c"}, {"code", "PRD-TEA"}, {"display_value", "PRD-TEA"}};
      stock.unit = item("r2990cc407ffce7562984d334", "PCS");
      stock.quantity = u"3"_s;
      stock.unit_cost = u"120"_s;
      f->append_line(stock);
      save = [f] { f->save(); };
      owner.reset(f);
    }
    // Reads the store again at each call, so it gives the current number after either press.
    const auto held_now = [&] { return server_->store().get(collection.toStdString()).size(); };
    {
      const int lost = stored ? server_->faults().drop_answer("POST", route.toStdString(), Faults::kAlways)
                              : server_->faults().drop("POST", route.toStdString(), Faults::kAlways);
      ModalAnswers answers;
      // Forms differ in how many boxes they show, so two answers are ready although some use
      // fewer.
      answers.then_accept_box().then_accept_box();
      save();
      server_->faults().remove(lost);
      // Joins the boxes with the form's own message line, so one check serves forms that tell the
      // user in either place.
      const QString told = answers.seen.join(u'\n') + u'\n' + line();
      QVERIFY2(told.contains(api_errors::outcome_unknown_message()), qPrintable(told));
    }
    // Shows that the fault did what the row asks for, before the second press is judged.
    QCOMPARE(held_now(), before + (stored ? 1 : 0));
    ModalAnswers answers;
    answers.then_accept_box().then_accept_box().then_accept_box();
    save();
    // The form may have closed by now, but owner keeps it alive, so its message line can still be
    // read.
    const QString told = answers.seen.join(u'\n') + u'\n' + line();
    QCOMPARE(held_now(), before + 1);
    // Matched on the route and not on the collection, because for some rows the two differ.
    const std::size_t posts = server_->requests().matching("POST", route.toStdString()).size();
    if (stored) {
      QVERIFY2(told.contains(u"Already saved: The earlier save was stored"_s), qPrintable(told));
      QCOMPARE(posts, std::size_t(1));
    } else {
      QVERIFY2(!told.contains(u"Already saved"_s), qPrintable(told));
      QCOMPARE(posts, std::size_t(2));
    }
  }

  // A post whose answer was lost, on a window that cannot look for it, keeps its Save disabled and says
  // why, while the window is open.
  void a_lost_post_that_cannot_be_looked_for_stops_saving_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("petty-cash transaction") << u"petty-cash transaction"_s;
    QTest::newRow("supplier payment") << u"supplier payment"_s;
    QTest::newRow("customer payment") << u"customer payment"_s;
  }
  void a_lost_post_that_cannot_be_looked_for_stops_saving() {
    QFETCH(QString, dialog);
    std::unique_ptr<QDialog> owner;
    std::function<void()> save;
    // Gives the text shown inside the window itself, apart from any box.
    std::function<QString()> notice;
    QPushButton *button = nullptr;
    // The wording shared by the workflow dialogs. The customer receipt has its own and replaces
    // this below.
    QString stopped = WorkflowDialog::IN_DOUBT_TEXT;
    std::string route;
    // Sets everything the checks need for a WorkflowDialog and passes its ownership to owner. It
    // is called for two of the rows, while the customer receipt is another kind of dialog and sets
    // the same variables itself.
    const auto workflow = [&](WorkflowDialog *d) {
      save = [d] { d->save(); };
      notice = [d] { return d->message->text(); };
      button = d->save_button;
      owner.reset(d);
    };
    if (dialog == u"supplier payment"_s) {
      auto *p = new SupplierPaymentDialog(*lov_, *purchasing_);
      p->supplier->set_selection(item(kSupplier, "SUP-0002"));
      p->amount->setValue(100);
      route = "payables/payments";
      workflow(p);
    } else if (dialog == u"petty-cash transaction"_s) {
      // No field is filled in, so this row relies on the dialog's opening values being enough for
      // a post to go out.
      workflow(new PettyCashTransactionDialog(*lov_, *cash_));
      route = "petty-cash/transactions";
    } else {
      auto *d = new SalesOperationDialog(u"Customer Receipt"_s, lov_.get(), sales_.get());
      d->picker(u"Customer"_s)->set_selection(item("rf12900c1d81c59173ff6e72a", "CUS-0002"));
      d->picker(u"Company"_s)->set_selection(item(kCompany, "DEMO-CO"));
      d->picker(u"Branch"_s)->set_selection(item(kBranch, "DEMO-MAIN"));
      d->amount(u"Amount"_s)->setValue(725.5);
      save = [d] { d->save(); };
      // A hidden notice counts as no text, so the right words in a label that the user cannot see
      // would fail the check.
      notice = [d] { return d->notice()->isHidden() ? QString() : d->notice()->text(); };
      button = d->save_button();
      stopped = SalesOperationDialog::PAYMENT_IN_DOUBT;
      route = "customer-receipts";
      owner.reset(d);
    }
    const int lost = server_->faults().drop_answer("POST", route, Faults::kAlways);
    ModalAnswers answers;
    // Only one box is expected. The second answer is there so that an unwanted box at the later
    // save is closed and counted instead of blocking the test.
    answers.then_accept_box().then_accept_box();
    save();
    // Lifted before the second attempt, so a repeated post would get through to the server and be
    // counted.
    server_->faults().remove(lost);
    QCOMPARE(answers.seen.size(), 1);
    // Compares only the end, which leaves the title and any opening words to each window.
    QVERIFY2(answers.seen[0].endsWith(api_errors::outcome_unknown_message()), qPrintable(answers.seen[0]));
    QVERIFY(!button->isEnabled());
    QVERIFY2(notice().endsWith(stopped), qPrintable(notice()));
    // Calls save() directly, past the disabled button. The refusal therefore has to hold in save()
    // too, and the next two lines show that it brings neither a new box nor a second post.
    save();
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(server_->requests().matching("POST", route).size(), std::size_t(1));
  }

  // A receipt or return whose answer was lost reads its source again: the grid holds what is still open,
  // and the user is told the earlier post was stored.
  void a_lost_receipt_or_return_rereads_its_source_data() {
    QTest::addColumn<QString>("dialog");
    for (const QString &dialog :
         {u"goods receipt"_s, u"sales return"_s, u"supplier invoice"_s, u"purchase return"_s})
      QTest::newRow(qPrintable(dialog)) << dialog;
  }
  void a_lost_receipt_or_return_rereads_its_source() {
    QFETCH(QString, dialog);
    std::unique_ptr<WorkflowDialog> d;
    std::string route;
    // Column and row positions in the source grid. The values 4 and 3 fit three of the dialogs,
    // while the goods receipt takes its columns from its own enum.
    int entry = 4, remaining = 3, row = 0;
    const char *grn = "r010eadb713c4b899ddccff15";  // DM-GRN-00001: 10 sugar left to invoice and return
    if (dialog == u"goods receipt"_s) {
      auto *r = new GoodsReceiptDialog(*lov_, *purchasing_);
      // Choosing the source document fills the grid, so this must come before any cell is touched.
      // The other dialogs follow the same order with their receipt or invoice.
      r->purchase_order->set_selection(item("r337b199bdf2b66178db6c5ab", "DM-PO-00002"));
      r->location->set_selection(item("r548a4dc033578538bf550aac", "MAIN-STORE"));
      // This dialog has a second quantity to fill. The received quantity is typed further down
      // through the shared entry column and is also 1.
      qobject_cast<QDoubleSpinBox *>(r->table->cellWidget(0, GoodsReceiptDialog::Accepted))->setValue(1);
      entry = GoodsReceiptDialog::Received;
      remaining = GoodsReceiptDialog::Remaining;
      route = "purchasing/goods-receipts";
      d.reset(r);
    } else if (dialog == u"supplier invoice"_s) {
      auto *r = new SupplierInvoiceDialog(*lov_, *purchasing_);
      r->invoice_number->setText(u"KFD-77"_s);
      r->receipt->set_selection(item(grn, "DM-GRN-00001"));
      route = "payables/invoices";
      d.reset(r);
    } else if (dialog == u"purchase return"_s) {
      auto *r = new PurchaseReturnDialog(*lov_, *purchasing_);
      r->receipt->set_selection(item(grn, "DM-GRN-00001"));
      r->location->set_selection(item("r548a4dc033578538bf550aac", "MAIN-STORE"));
      r->reason->setPlainText(u"Wet"_s);
      // Uses the second line of the receipt. The combo box, the quantity and the later comparison
      // all go through this variable, so they stay on the same line.
      row = 1;
      qobject_cast<QComboBox *>(r->table->cellWidget(row, 5))->setCurrentText(u"CREDIT_NOTE_EXPECTED"_s);
      route = "purchasing/purchase-returns";
      d.reset(r);
    } else {
      auto *r = new SalesReturnDialog(*lov_, *sales_);
      r->invoice->set_selection(item("r6d75c0d07fc7aac933efe533", "SAL-0102"));
      r->location->set_selection(item("r548a4dc033578538bf550aac", "MAIN-STORE"));
      r->reason->setPlainText(u"Customer changed their mind"_s);
      route = "sales-returns";
      d.reset(r);
    }
    // Without this line in the grid, the item and cell lookups below would give null pointers.
    QVERIFY(d->table->rowCount() > row);
    // Needed because a line that is used up may leave the grid. One with 10 open shows 9
    // afterwards, while one with 1 open disappears and another line may take its place, so the
    // texts are compared only if the row count is unchanged.
    const int rows_before = d->table->rowCount();
    const QString open_before = d->table->item(row, remaining)->text();
    qobject_cast<QDoubleSpinBox *>(d->table->cellWidget(row, entry))->setValue(1);
    const int lost = server_->faults().drop_answer("POST", route, Faults::kAlways);
    ModalAnswers answers;
    answers.then_accept_box().then_accept_box();
    // A single press has to bring everything checked below, both boxes and the new read of the
    // source.
    d->save_button->click();
    server_->faults().remove(lost);
    // The first box reports the doubt and the second the result of the look, in that order and
    // without a second press.
    QCOMPARE(answers.seen.size(), 2);
    QVERIFY(answers.seen[0].endsWith(api_errors::outcome_unknown_message()));
    QVERIFY2(answers.seen[1].startsWith(u"Already saved: The earlier "_s), qPrintable(answers.seen[1]));
    // Rereading the source must not repeat the post, which would receive or return the goods
    // twice.
    QCOMPARE(server_->requests().matching("POST", route).size(), std::size_t(1));
    // The grid was read again: the line is open by one less, or no longer open.
    if (d->table->rowCount() == rows_before) QVERIFY(d->table->item(row, remaining)->text() != open_before);
  }

  // A save accepted with an answer that cannot be read (a page, a cut body under 200) is told like a
  // lost answer, and the list behind the form is reloaded.
  void an_unreadable_accepted_answer_is_an_unknown_outcome_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    // Here the content is not JSON at all. The next row has the right type but stops in the middle
    // of a key.
    QTest::newRow("html page") << QByteArray("<html><body>Saved</body></html>") << QByteArray("text/html");
    QTest::newRow("broken json") << QByteArray(R"({"reference":"r1","customer_na)")
                                 << QByteArray("application/json");
  }
  void an_unreadable_accepted_answer_is_an_unknown_outcome() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    CustomerForm form(lov_.get(), sales_.get());
    form.text(u"Customer Name"_s)->setText(u"Portal Traders"_s);
    int reloads = 0;
    {
      const ReloadAfterUnknownOutcome reload_after([&reloads] { ++reloads; });
      // Status 200 means success, so the form may not report a failure even though it cannot read
      // the body. The test looks at the words and the reload, not at the store.
      server_->faults().fail_raw("POST", "customers", 200, body.toStdString(), type.toStdString());
      ModalAnswers answers;
      answers.then_accept_box();
      QVERIFY(!form.save());
      QCOMPARE(answers.seen, QStringList{kMaySaved});
    }
    // An unreadable answer triggers the reload just as a lost one does, once the guard is gone.
    QCOMPARE(reloads, 1);
    QCOMPARE(form.text(u"Customer Name"_s)->text(), u"Portal Traders"_s);
  }

  // Nothing reached the server: the usual words, which ask to try again, and no reload.
  void nothing_sent_keeps_the_try_again_words() {
    // Client, service and form are declared in this order because each uses the one before it.
    // They are destroyed in reverse, so none outlives what it depends on.
    ApiClient offline(u"http://127.0.0.1:%1/api/v1"_s.arg(closed_port()));
    SalesPosService service(offline);
    // The lookups still go through the stub server. Only the customer service is cut off, so the
    // save is the step that fails.
    CustomerForm form(lov_.get(), &service);
    form.text(u"Customer Name"_s)->setText(u"Offline Traders"_s);
    int reloads = 0;
    {
      // The guard is in place as in the other tests, so a count of 0 afterwards shows that a known
      // failure does not set it off.
      const ReloadAfterUnknownOutcome reload_after([&reloads] { ++reloads; });
      ModalAnswers answers;
      answers.then_accept_box();
      QVERIFY(!form.save());
      // "Save failed" is right here because the outcome is certain. form_road() forbids the same
      // words when the server may have stored the record.
      QCOMPARE(answers.seen,
               QStringList{u"Save failed: Tarvello - POS is temporarily unavailable. Please try again."_s});
    }
    QCOMPARE(reloads, 0);
    QCOMPARE(form.text(u"Customer Name"_s)->text(), u"Offline Traders"_s);
  }
};

// Stands inside the namespace for the class name. The moc output is included after it because the
// Q_OBJECT class is defined in a source file and not in a header.
POS_TEST_WIDGETS_MAIN(TestUnknownSaveOutcomes)
}  // namespace test_unknown_save_outcomes
#include "test_unknown_save_outcomes.moc"
