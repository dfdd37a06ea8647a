// One press that sends several requests in a row on the window's thread (a save and the list's reload,
// an update and its read-back, a step and the reload after it) holds the window at most one
// whole-request bound in all. Run with a bound of 4 s (1 to connect, 3 to read); each of the press's
// two requests is held 2.8 s, 5.6 s in a row. The test's own timer ticks through the event loop; the
// longest gap between ticks is how long the press held it.
#include "api/api_client.h"
#include "services/admin_service.h"
#include "services/catalog_service.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "support/loop_hold_meter.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/modal_answers.h"
#include "ui/pages/administration/administration_form.h"
#include "ui/pages/catalog/catalog_form_helpers.h"
#include "ui/pages/common/list_screen.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace test_press_bound {

using namespace Qt::StringLiterals;

namespace {

constexpr int kHeldMs = 2800;
constexpr int kBoundMs = 4000;

// The list screen's step road, open to the test.
class StepScreen : public ListScreen {
 public:
  using ListScreen::build;
  using ListScreen::ListScreen;
  using ListScreen::post_then_reload;
};

}  // namespace

class TestPressBound : public QObject, test_support::SignedInClient {
  Q_OBJECT

  QString first_reference(const char *collection) {
    for (const Json &record : server_->store().get(collection))
      if (record.value("tenant_code", Json("DEMO")) == "DEMO" && record.contains("reference"))
        return QString::fromStdString(record["reference"].get<std::string>());
    return {};
  }

  // How long `press` kept the event loop from running, at most; the message boxes it opens are
  // answered (they run the loop).
  qint64 longest_hold(const std::function<void()> &press) {
    ModalAnswers answers;
    for (int i = 0; i < 4; ++i) answers.then_accept_box();
    test_support::LoopHoldMeter meter;
    bool done = false;
    QTimer::singleShot(0, [&] {
      press();
      done = true;
    });
    if (!test_support::wait_for([&] { return done; }, 20000)) return -1;
    return meter.settled_longest();
  }

 private Q_SLOTS:
  void init() { start(); }
  void cleanup() { stop(); }

  void one_press_holds_the_window_at_most_the_bound_data() {
    QTest::addColumn<QString>("press");
    for (const char *press : {"a step and the list's reload", "a catalog edit and its read-back",
                              "an admin edit and the list's reload"})
      QTest::newRow(press) << QString::fromLatin1(press);
  }
  void one_press_holds_the_window_at_most_the_bound() {
    QFETCH(QString, press);
    if (qEnvironmentVariable("READ_TIMEOUT_SECONDS") != u"3"_s) {
      QByteArray output;
      const QByteArray row =
          "one_press_holds_the_window_at_most_the_bound:" + QByteArray(QTest::currentDataTag());
      QVERIFY2(test_support::passes_with_short_time_outs(row.constData(), output, 3), output.constData());
      return;
    }
    Faults &faults = server_->faults();
    QWidget parent;
    std::function<void()> run;
    PurchasingService purchasing(*client_);
    CatalogService catalog(*client_);
    AdminService admin(*client_);
    LovService lov(*client_);
    std::unique_ptr<StepScreen> screen;
    QPointer<CompanyForm> company;  // deletes itself when it closes
    SaveInDoubt in_doubt;
    if (press == u"a step and the list's reload"_s) {
      ListLook look;
      look.first_load = false;
      screen = std::make_unique<StepScreen>(u"Suppliers"_s, u"suppliers"_s, u"supplier"_s,
                                            QList<ScreenColumn>{{u"name"_s, u"Name"_s}}, &purchasing, nullptr,
                                            look);
      screen->build({}, {}, {});
      const QString reference = first_reference("suppliers");
      faults.delay("POST", "suppliers/[^/]+/deactivate", kHeldMs, 1);
      faults.delay("GET", "suppliers", kHeldMs, 1);
      run = [&, reference] {
        screen->post_then_reload(
            ListActionId::Deactivate, u"Status change failed"_s,
            [&] { purchasing.action(u"suppliers"_s, reference, u"deactivate"_s); }, false);
      };
    } else if (press == u"a catalog edit and its read-back"_s) {
      // The first update's answer is lost after the server stored it; the second is refused as stale
      // and the brand is read back.
      const QString reference = first_reference("catalog/brands");
      const Json held =
          server_->store().find("catalog/brands", "reference", reference.toStdString()).value_or(Json());
      const Json body{{"name", "Renamed Brand"}, {"version", held.value("version", Json(1))}};
      const int lost = faults.drop_answer("PATCH", "catalog/brands/.*");
      {
        ModalAnswers answers;
        answers.then_accept_box();
        QVERIFY(!catalog::save_record(&parent, catalog, u"catalog/brands"_s, reference, body, in_doubt));
      }
      faults.remove(lost);
      faults.delay("PATCH", "catalog/brands/.*", kHeldMs, 1);
      faults.delay("GET", "catalog/brands/.*", kHeldMs, 1);
      run = [&, reference, body] {
        catalog::save_record(&parent, catalog, u"catalog/brands"_s, reference, body, in_doubt);
      };
    } else {
      const Json row = admin.list(u"companies"_s)["items"][0];
      company = new CompanyForm(&lov, &admin, &parent, row);
      qobject_cast<QLineEdit *>(company->field(u"City"_s))->setText(u"Multan"_s);
      connect(company, &AdministrationForm::records_changed, company, [&admin] {
        try {
          admin.list(u"companies"_s);
        } catch (const std::exception &) {
          // A reload past the bound fails as unsent; the list says so on its own screen.
        }
      });
      faults.delay("PATCH", "admin/companies/.*", kHeldMs, 1);
      faults.delay("GET", "admin/companies", kHeldMs, 1);
      run = [&] { company->save(true); };
    }
    const qint64 longest = longest_hold(run);
    QVERIFY2(longest >= 0, "the press did not end");
    QVERIFY2(longest < kBoundMs + 800, qPrintable(u"the press held the window %1 ms"_s.arg(longest)));
    QVERIFY2(longest > kHeldMs,
             qPrintable(u"the press held the window only %1 ms"_s.arg(longest)));  // the requests did run
  }
};

POS_TEST_WIDGETS_MAIN(TestPressBound)
}  // namespace test_press_bound
#include "test_press_bound.moc"
