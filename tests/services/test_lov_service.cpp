// The list-of-values query as the substitute server receives it.
#include "api/api_client.h"
#include "api/api_request_error.h"
#include "services/lov_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"

namespace test_lov_service {

namespace {

// Sorts the key=value pairs so that the comparison does not depend on the order in which
// parameters were sent; the expected texts in query_data are sorted the same way.
QString params_text(const RecordedRequest &request) {
  QStringList out;
  for (const auto &[key, value] : request.params)
    out << QString::fromStdString(key) + u'=' + QString::fromStdString(value);
  out.sort();
  return out.join(u'&');
}

}  // namespace

class TestLovService : public QObject, test_support::SignedInClient {
  Q_OBJECT

 private Q_SLOTS:
  // Signs in once for the whole class. The client and server are then shared by the tests, so init
  // has to clear the recorded requests before each row.
  void initTestCase() { start(demo::admin, test_support::SignIn::full_login); }
  void init() { server_->clear_requests(); }

  void query_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("params");  // sorted
    QTest::newRow("customers, defaults") << "customers"
                                         << "" << 1 << "{}"
                                         << "page=1&page_size=20&search=&status=ACTIVE";
    QTest::newRow("a workflow list sends no status") << "sales"
                                                     << "INV" << 2 << "{}"
                                                     << "page=2&page_size=20&search=INV";
    // An empty string, false, 0 and null in the context all count as empty and are not sent. Of
    // the six entries just status and terminal_ref remain.
    QTest::newRow("context status replaces ACTIVE, empty entries left out")
        << "pos_sessions"
        << "" << 1
        << R"({"status":"OPEN","terminal_ref":"rT1","branch_code":"","flag":false,"count":0,"none":null})"
        << "page=1&page_size=20&search=&status=OPEN&terminal_ref=rT1";
    // The "*" is a marker for the client and must not reach the server: it removes the default
    // ACTIVE and sends nothing in its place.
    QTest::newRow("any status sends none") << "customers"
                                           << "Blue" << 1 << R"({"status":"*"})"
                                           << "page=1&page_size=20&search=Blue";
    // The blanks around the search text are sent as typed, and a context entry is added beside the
    // default status.
    QTest::newRow("context on an active list")
        << "branches"
        << " main " << 1 << R"({"company_code":"DEMO-CO"})"
        << "company_code=DEMO-CO&page=1&page_size=20&search= main &status=ACTIVE";
    QTest::newRow("numbers and true go as text")
        << "variants"
        << "" << 1 << R"({"limit":5,"in_stock":true})"
        << "in_stock=true&limit=5&page=1&page_size=20&search=&status=ACTIVE";
  }
  void query() {
    QFETCH(QString, name);
    QFETCH(QString, search);
    QFETCH(int, page);
    QFETCH(QString, context);
    QFETCH(QString, params);
    LovService service(*client_);
    const Json answer = service.search(name, search, page, 20, Json::parse(context.toStdString()));
    QVERIFY(answer.contains("items") && answer.contains("total_pages") && answer.contains("total_records"));
    const auto requests = server_->requests().matching("GET", "lov/" + name.toStdString());
    // Exactly one request may match. This depends on the clearing in init, since rows that use the
    // same list would otherwise add up.
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(params_text(requests.front()), params);
  }

  // The search is called with the list name alone, so the defaults of the other arguments apply,
  // and the injected 503 must come out as ApiRequestError.
  void failure_passes_on() {
    server_->faults().fail("GET", "lov/companies", 503, Json{{"detail", "Maintenance"}});
    LovService service(*client_);
    QVERIFY_THROWS_EXCEPTION(ApiRequestError, service.search(QStringLiteral("companies")));
  }
};

POS_TEST_GUILESS_MAIN(TestLovService)
}  // namespace test_lov_service
#include "test_lov_service.moc"
