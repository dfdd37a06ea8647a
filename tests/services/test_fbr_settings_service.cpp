// The tax integration service against the substitute server: each method is one request, recorded as
// it reached the server (no body where none belongs, exactly two fields for validate, the list's limit
// and offset, a reference as one segment), and failures reach the caller unchanged.
#include "api/api_client.h"
#include "api/api_request_error.h"
#include "services/fbr_settings_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"

#include <functional>
#include <memory>

namespace test_fbr_settings_service {

using namespace Qt::StringLiterals;

using Operation = std::function<void(FbrSettingsService &)>;

// One server serves the whole class, from start() to stop(). The first test replaces its answers
// and looks only at the request sent; the second lets the seeded data answer and looks at the
// results.
class TestFbrService : public QObject, test_support::SignedInService<FbrSettingsService> {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { start(); }
  void cleanupTestCase() { stop(); }
  // Runs before each data row too. A leftover answer rule would hide the seeded data, and leftover
  // recordings would spoil the check for a single request. Changes to the seeded records are not
  // undone here.
  void init() {
    server_->faults().clear();
    server_->clear_requests();
  }

  // The call is a column like the others, held as a function, so one test body covers all the
  // service's methods listed here.
  void recorded_request_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("route");  // as the server decoded it
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("body");  // compact JSON; empty: no body at all
    QTest::newRow("load") << Operation([](FbrSettingsService &s) { s.load(); }) << u"GET"_s
                          << u"settings/integrations/fbr"_s << QString() << QString();
    QTest::newRow("save") << Operation([](FbrSettingsService &s) {
      s.save(Json{{"enabled", false}});
    }) << u"PUT"_s << u"settings/integrations/fbr"_s
                          << QString() << uR"({"enabled":false})"_s;
    QTest::newRow("test: no body") << Operation([](FbrSettingsService &s) { s.test(); }) << u"POST"_s
                                   << u"settings/integrations/fbr/test"_s << QString() << QString();
    QTest::newRow("submissions: first 100")
        << Operation([](FbrSettingsService &s) { s.submissions(); }) << u"GET"_s << u"fbr/submissions"_s
        << u"limit=100&offset=0"_s << QString();
    QTest::newRow("detail") << Operation([](FbrSettingsService &s) { s.submission_detail(u"FBR-0001"_s); })
                            << u"GET"_s << u"fbr/submissions/FBR-0001"_s << QString() << QString();
    // The reference holds characters that have a meaning in a URL. Unescaped, "?" would begin the
    // query and "#" a fragment that is not sent; the decoded route shows them intact and the query
    // holds the scenario alone.
    QTest::newRow("readiness: one segment")
        << Operation([](FbrSettingsService &s) { s.readiness(u"a/b?c#d"_s, u"SN001"_s); }) << u"GET"_s
        << u"fbr/readiness/a/b?c#d"_s << u"scenario_id=SN001"_s << QString();
    QTest::newRow("validate: the two fields")
        << Operation([](FbrSettingsService &s) { s.validate_sandbox(u"INV-0001"_s, u"SN002"_s); })
        << u"POST"_s << u"fbr/submissions/validate"_s << QString()
        << uR"({"sale_reference":"INV-0001","scenario_id":"SN002"})"_s;
    // The slash in the reference must likewise arrive as part of it, with "post" following as the
    // last segment.
    QTest::newRow("post: no body") << Operation([](FbrSettingsService &s) { s.post_sandbox(u"x/y"_s); })
                                   << u"POST"_s << u"fbr/submissions/x/y/post"_s << QString() << QString();
    QTest::newRow("retry: no body") << Operation([](FbrSettingsService &s) { s.retry(u"FBR-0010"_s); })
                                    << u"POST"_s << u"fbr/submissions/FBR-0010/retry"_s << QString()
                                    << QString();
  }
  void recorded_request() {
    QFETCH(Operation, operation);
    QFETCH(QString, method);
    QFETCH(QString, route);
    QFETCH(QString, query);
    QFETCH(QString, body);
    // Answers any method and route with 200, so the made-up references need not exist and the test
    // depends on the request alone.
    server_->faults().fail("*", ".*", 200, Json{{"ok", true}}, Faults::kAlways);
    operation(*service_);
    compare_only_request(method, route, query, body);
  }

  // The seeded server: the credential comes back masked only, a null token keeps it, the list holds at
  // most the 100 asked for, an unknown sale is 404 and the moves follow the status.
  void against_the_seed() {
    // The steps build on each other: the loaded settings are saved back, and later calls change
    // the state of submissions.
    Json settings = service_->load();
    QCOMPARE(settings["security_token_configured"], Json(true));
    QVERIFY(!settings.contains("security_token"));
    // Takes out the fields that describe the stored state, then adds the token as null, which
    // means "leave it as it is".
    settings.erase("security_token_masked");
    settings.erase("security_token_configured");
    settings.erase("config_status");
    settings.erase("last_validation_message");
    settings["security_token"] = nullptr;
    const Json kept = service_->save(settings);
    QCOMPARE(kept["security_token_masked"], Json("••••••••9F2C"));
    settings["security_token"] = "  new-sandbox-credential-7781 ";
    const Json replaced = service_->save(settings);
    // The mask shows the last four characters, and the fourth is the trailing blank: the token was
    // passed on and stored without trimming.
    QCOMPARE(replaced["security_token_masked"], Json("••••••••781 "));
    QVERIFY(replaced.dump().find("new-sandbox-credential") == std::string::npos);

    QCOMPARE(service_->submissions()["items"].size(), std::size_t(14));
    // QFAIL is reached only if the call returns normally; the expected way out is the exception
    // with its status.
    try {
      service_->readiness(u"NO-SUCH-SALE"_s, u"SN001"_s);
      QFAIL("no failure");
    } catch (const ApiRequestError &e) {
      QCOMPARE(e.status_code(), std::optional<int>(404));
    }
    const Json ready = service_->readiness(u"INV-0001"_s, u"SN001"_s);
    QCOMPARE(ready["status"], Json("READY"));
    // This sale has a product without a mapping, which is also why its validation at the end is
    // expected to be rejected.
    const Json unmapped = service_->readiness(u"INV-0003"_s, u"SN001"_s);
    QCOMPARE(unmapped["issues"][0]["code"], Json("PRODUCT_MAPPING"));

    const Json detail = service_->submission_detail(u"FBR-0005"_s);
    QCOMPARE(detail["request_snapshot"]["headers"]["Authorization"], Json("[REDACTED]"));
    QVERIFY(detail["attempts"].size() == 2);
    // Moves the submission to POSTED, so the same call just after it must be refused with 409. The
    // order of the two matters.
    QCOMPARE(service_->post_sandbox(u"FBR-0003"_s)["status"], Json("POSTED"));
    try {
      service_->post_sandbox(u"FBR-0003"_s);
      QFAIL("posted twice");
    } catch (const ApiRequestError &e) {
      QCOMPARE(e.status_code(), std::optional<int>(409));
    }
    QCOMPARE(service_->retry(u"FBR-0012"_s)["status"], Json("POSTED"));
    QCOMPARE(service_->validate_sandbox(u"INV-0003"_s, u"SN001"_s)["status"], Json("REJECTED"));
  }
};

POS_TEST_GUILESS_MAIN(TestFbrService)
}  // namespace test_fbr_settings_service
#include "test_fbr_settings_service.moc"
