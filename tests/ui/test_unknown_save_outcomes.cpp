// Forms whose save reached the server but whose answer was lost: the user is told the record may be
// saved, keeps what was typed, the list behind the form is reloaded, and one press stores one record.
#include "api/api_client.h"
#include "api/stub_server.h"
#include "modal_answers.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "services/sales_pos_service.h"
#include "support/sandbox_fixture.h"
#include "support/test_main.h"
#include "ui/pages/purchasing/supplier_form.h"
#include "ui/pages/sales/customer_forms.h"
#include "ui/widgets/unknown_outcome_reload.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>

namespace test_unknown_save_outcomes {

using namespace Qt::StringLiterals;

namespace {

const QString kMaySaved = u"Save failed: The server may have saved this record. Check the list before saving again."_s;

// One form under test: what it stores in, and how to fill, press and read it.
struct FormRun {
  std::function<bool()> save;
  std::function<QString()> typed;
  QPushButton *save_button = nullptr;
};

}  // namespace

class TestUnknownSaveOutcomes : public QObject {
  Q_OBJECT

  std::unique_ptr<SandboxFixture> server_;
  std::unique_ptr<ApiClient> client_;
  std::unique_ptr<SalesPosService> sales_;
  std::unique_ptr<PurchasingService> purchasing_;
  std::unique_ptr<LovService> lov_;

  std::size_t held(const QString &collection, const QString &name) {
    std::size_t count = 0;
    for (const Json &record : server_->store().get(collection.toStdString()))
      for (const char *key : {"customer_name", "name"})
        if (record.value(key, Json()) == name.toStdString()) {
          ++count;
          break;
        }
    return count;
  }

 private Q_SLOTS:
  void init() {
    server_ = std::make_unique<SandboxFixture>();
    const SandboxTokens tokens = server_->sign_in(demo::admin);
    QVERIFY(tokens.ok());
    client_ = std::make_unique<ApiClient>(server_->base_url());
    client_->set_tokens(tokens.access_token, tokens.refresh_token);
    sales_ = std::make_unique<SalesPosService>(*client_);
    purchasing_ = std::make_unique<PurchasingService>(*client_);
    lov_ = std::make_unique<LovService>(*client_);
  }
  void cleanup() {
    lov_.reset();
    purchasing_.reset();
    sales_.reset();
    client_.reset();
    server_.reset();
  }

  void a_lost_answer_is_not_an_invitation_to_save_again_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("route");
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
    QCOMPARE(held(collection, name), std::size_t(0));
    {
      const ReloadAfterUnknownOutcome reload_after([&reloads] { ++reloads; });
      // Stored, then the connection closes without an answer, for as long as the rule stands.
      const int lost = server_->faults().drop_answer("POST", route.toStdString(), Faults::kAlways);
      ModalAnswers answers;
      answers.then_accept_box();
      QVERIFY(!run.save());
      server_->faults().remove(lost);
      QCOMPARE(answers.seen, QStringList{kMaySaved});
      QCOMPARE(run.typed(), name);
      QVERIFY(run.save_button->isEnabled());
      QCOMPARE(reloads, 0);
    }
    QCOMPARE(reloads, 1);  // as the form closes
    QCOMPARE(held(collection, name), std::size_t(1));
    QCOMPARE(server_->requests().matching("POST", route.toStdString()).size(), std::size_t(1));
  }

  // Nothing reached the server: the usual words, which ask to try again, and no reload.
  void nothing_sent_keeps_the_try_again_words() {
    ApiClient offline(u"http://127.0.0.1:%1/api/v1"_s.arg(closed_port()));
    SalesPosService service(offline);
    CustomerForm form(lov_.get(), &service);
    form.text(u"Customer Name"_s)->setText(u"Offline Traders"_s);
    int reloads = 0;
    {
      const ReloadAfterUnknownOutcome reload_after([&reloads] { ++reloads; });
      ModalAnswers answers;
      answers.then_accept_box();
      QVERIFY(!form.save());
      QCOMPARE(answers.seen,
               QStringList{u"Save failed: Tarvello - POS is temporarily unavailable. Please try again."_s});
    }
    QCOMPARE(reloads, 0);
    QCOMPARE(form.text(u"Customer Name"_s)->text(), u"Offline Traders"_s);
  }
};

POS_TEST_WIDGETS_MAIN(TestUnknownSaveOutcomes)
}  // namespace test_unknown_save_outcomes
#include "test_unknown_save_outcomes.moc"
