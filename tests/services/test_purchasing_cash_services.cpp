// The purchasing and cash area services against the substitute server: the requests they make.
#include "api/api_client.h"
#include "services/cash_management_service.h"
#include "services/purchasing_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"

namespace test_purchasing_cash_services {

using namespace Qt::StringLiterals;

// The tests call the area services on one signed-in client and then compare the last request that
// the substitute server recorded: its method, route, query and body. Sign-in runs once before the
// first test, and the recorded requests are cleared before each test. Where a call may throw on
// the server's answer, the exception is swallowed, because the request has been recorded by then
// and is all that is compared.
class TestPurchasingCashServices : public QObject, test_support::SignedInClient {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { start(demo::admin, test_support::SignIn::full_login); }
  void init() { server_->clear_requests(); }

  void list_sends_filters_with_values() {
    PurchasingService purchasing(*client_);
    CashManagementService cash(*client_);
    // Only the empty status is dropped: false and 0 are real filter values and stay in the query.
    // The search text keeps its leading space, sent as %20.
    purchasing.list(u"payables/invoices"_s, u" hamza"_s, 2, 50,
                    Json{{"status", ""}, {"overdue", false}, {"days", 0}});
    QCOMPARE(QString::fromStdString(last_request().query),
             u"search=%20hamza&page=2&page_size=50&overdue=false&days=0"_s);
    // A null filter is dropped like an empty one, yet an empty search text still goes out as
    // "search=".
    cash.list(u"petty-cash-accounts"_s, QString(), 1, 20, Json{{"status", nullptr}});
    QCOMPARE(last_request().route, std::string("petty-cash-accounts"));
    QCOMPARE(QString::fromStdString(last_request().query), u"search=&page=1&page_size=20"_s);
  }

  // Purchasing updates by PATCH, cash by PUT; an action without values posts {}.
  void updates_and_actions() {
    PurchasingService purchasing(*client_);
    CashManagementService cash(*client_);
    try {
      purchasing.update(u"suppliers"_s, u"r/1"_s, Json{{"name", "A"}});
    } catch (const std::exception &) {
    }
    QCOMPARE(last_request().method, std::string("PATCH"));
    QCOMPARE(last_request().route, std::string("suppliers/r/1"));
    try {
      cash.update(u"petty-cash-accounts"_s, u"r1"_s, Json{{"name", "A"}});
    } catch (const std::exception &) {
    }
    QCOMPARE(last_request().method, std::string("PUT"));
    try {
      cash.action(u"petty-cash-accounts"_s, u"r1cf7760267d78b34293d8900"_s, u"deactivate"_s);
    } catch (const std::exception &) {
    }
    QCOMPARE(last_request().route, std::string("petty-cash-accounts/r1cf7760267d78b34293d8900/deactivate"));
    QCOMPARE(last_request().body, std::string("{}"));
  }

  void imports_wrap_the_rows() {
    PurchasingService purchasing(*client_);
    const Json rows = Json::array({{{"supplier_code", "S-1"}}});
    for (bool commit : {false, true}) {
      try {
        // The conditional only picks which method to call; its result is not used.
        commit ? purchasing.commit_import(u"suppliers"_s, rows)
               : purchasing.validate_import(u"suppliers"_s, rows);
      } catch (const std::exception &) {
      }
      QCOMPARE(last_request().route, std::string(commit ? "purchasing/imports/suppliers/commit"
                                                        : "purchasing/imports/suppliers/validate"));
      // Validating sends dry_run true and committing sends false, with the same rows, so the flag
      // must agree with the route.
      QCOMPARE(last_request().json().dump(), (Json{{"dry_run", !commit}, {"rows", rows}}).dump());
    }
    try {
      purchasing.template_(u"supplier-contacts"_s);
    } catch (const std::exception &) {
    }
    QCOMPARE(last_request().route, std::string("purchasing/templates/supplier-contacts"));
  }
};

POS_TEST_GUILESS_MAIN(TestPurchasingCashServices)
}  // namespace test_purchasing_cash_services
#include "test_purchasing_cash_services.moc"
