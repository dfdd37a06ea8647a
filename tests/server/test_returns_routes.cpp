// Sales returns and refunds on the substitute server: a line never goes back beyond what was sold,
// a refund never beyond the return's refundable balance, also when two arrive at once.
#include "support/demo_refs.h"
#include "support/signed_in_server.h"
#include "support/test_main.h"

#include <thread>

namespace test_returns_routes {

using namespace Qt::StringLiterals;

namespace {

using namespace demo_refs;

constexpr const char *kTeaSale = "ra422a059c8c48f6fd6742f8b";  // 3 tea (1 already returned), 2 sugar
constexpr const char *kTeaLine = "r298ffd94ab2d40aea2584983";
constexpr const char *kTeaReturn = "r15bb8cbfb414f3acb4c59125";  // refundable 526.50

Json return_of(const char *line, const Json &quantity) {
  return Json{{"original_sale_ref", kTeaSale},
              {"company_ref", "r64c5d69e034d2c3315aad32b"},
              {"branch_ref", "r46a528fb377271b0f4b7bfbc"},
              {"lines", Json::array({{{"sale_line_ref", line},
                                      {"quantity", quantity},
                                      {"restock", true},
                                      {"restock_location_ref", kMainStore},
                                      {"condition", "SALEABLE"}}})}};
}

Json refund_of(const Json &amount) { return Json{{"payment_method_ref", kCashMethod}, {"amount", amount}}; }

}  // namespace

class TestReturnsRoutes : public QObject, test_support::SignedInServer {
  Q_OBJECT

  Json line_of(const Json &sale, const char *reference) {
    for (const Json &l : sale["lines"])
      if (l["reference"] == reference) return l;
    return Json();
  }

 private Q_SLOTS:
  void init() { QVERIFY(start_signed_in()); }
  void cleanup() { stop(); }

  void sale_detail_counts_what_went_back() {
    const Json sale = server_->send("GET", std::string("sales/") + kTeaSale, Json(), token_).json();
    const Json tea = line_of(sale, kTeaLine);
    QCOMPARE(tea["returned_quantity"], Json("1"));
    QCOMPARE(tea["remaining_returnable_quantity"], Json("2"));
    QCOMPARE(sale["customer_reference"], Json("r4a4ed956540c967b8deb44c5"));
    QCOMPARE(sale["session_reference"], Json("r0d70eb94ba964b54f6102d95"));
    QCOMPARE(sale["company_reference"], Json("r64c5d69e034d2c3315aad32b"));
    QCOMPARE(sale["document_number"], Json("INV-0101"));
    // A sale that names its own company and branch answers them, though its terminal is no counter here.
    const Json north = server_->send("GET", "sales/r947b7f58af5314a19ae0e615", Json(), token_).json();
    QCOMPARE(north["company_reference"], Json(kCompany));
    QCOMPARE(north["branch_reference"], Json("r6224eaa01a60ffc788668d4e"));
    QCOMPARE(north["branch"], Json("DEMO-NORTH — North Nazimabad"));
    // A sale that is not posted has nothing to take back; its lines get references of their own.
    const Json held = server_->send("GET", "sales/r659b9ccf1747ace4b9fcf30c", Json(), token_).json();
    QVERIFY(!held["lines"].empty());
    for (const Json &l : held["lines"]) {
      QCOMPARE(l["remaining_returnable_quantity"], Json("0"));
      QVERIFY(l["reference"].is_string() && !l["reference"].get<std::string>().empty());
    }
    QCOMPARE(server_->send("GET", "sales/rnope", Json(), token_).status, 404);
  }

  void returns_stop_at_the_returnable_quantity_data() {
    QTest::addColumn<QByteArray>("quantity");
    QTest::addColumn<int>("status");
    QTest::newRow("all that is left") << "2"_ba << 201;
    QTest::newRow("a fraction above") << "\"2.001\""_ba << 422;
    QTest::newRow("zero") << "0"_ba << 422;
    QTest::newRow("negative") << "-1"_ba << 422;
    QTest::newRow("not a number") << "\"two\""_ba << 422;
  }
  void returns_stop_at_the_returnable_quantity() {
    QFETCH(QByteArray, quantity);
    QFETCH(int, status);
    const auto before = server_->store().get("sales-returns").size();
    const SandboxReply reply = server_->send(
        "POST", "sales-returns", return_of(kTeaLine, Json::parse(quantity.toStdString())), token_);
    QCOMPARE(reply.status, status);
    QCOMPARE(server_->store().get("sales-returns").size(), before + (status == 201 ? 1 : 0));
    if (status != 201) return;
    QCOMPARE(reply.json()["net_amount"], Json("1053.00"));  // 2 x 450 + 17 %
    // A draft offers no refund until it is posted.
    QCOMPARE(reply.json()["status"], Json("DRAFT"));
    QCOMPARE(reply.json()["refundable_balance"], Json("0.00"));
    const SandboxReply posted =
        server_->send("POST", "sales-returns/" + reply.json()["reference"].get<std::string>() + "/post",
                      Json::object(), token_);
    QCOMPARE(posted.status, 200);
    QCOMPARE(posted.json()["refundable_balance"], Json("1053.00"));
    QCOMPARE(server_->send("POST", "sales-returns", return_of(kTeaLine, 1), token_).status,
             422);  // nothing left
  }

  void refunds_stop_at_the_balance() {
    // One literal: GCC 12 reports a false array-bounds error for the string sum when this file is batched.
    const std::string path = "sales-returns/r15bb8cbfb414f3acb4c59125/refund";  // kTeaReturn's
    QCOMPARE(server_->send("POST", path, refund_of("526.51"), token_).status, 422);
    QCOMPARE(server_->send("POST", path, refund_of(0), token_).status, 422);
    QCOMPARE(server_->send("POST", path, Json{{"amount", 1}}, token_).status, 422);  // no method
    // Saved as drafts; each is taken from the balance when it is processed.
    const auto process = [&](const SandboxReply &made) {
      return server_->send("POST", "refunds/" + json_text(made.json()["reference"]) + "/process",
                           Json::object(), token_);
    };
    const SandboxReply late = server_->send("POST", path, refund_of("500.01"), token_);
    QCOMPARE(late.status, 201);  // within the balance when saved
    QCOMPARE(process(server_->send("POST", path, refund_of(26.5), token_)).status, 200);
    QCOMPARE(process(server_->send("POST", path, refund_of("500.00"), token_)).status, 200);
    const SandboxReply over = process(late);
    QCOMPARE(over.status, 422);
    QCOMPARE(over.json()["detail"], Json("The refund amount is above the refundable balance of 0.00."));
    QCOMPARE(server_->send("POST", path, refund_of("0.01"), token_).status, 422);
    const Json r = server_->send("GET", std::string("sales-returns/") + kTeaReturn, Json(), token_).json();
    QCOMPARE(r["refundable_balance"], Json("0.00"));
    QCOMPARE(r["refunded_amount"], Json("526.50"));
    QCOMPARE(r["refund_status"], Json("REFUNDED"));
  }

  void two_refunds_at_once_never_pass_the_balance() {
    // One literal: GCC 12 reports a false array-bounds error for the string sum when this file is batched.
    const std::string path = "sales-returns/r15bb8cbfb414f3acb4c59125/refund";  // kTeaReturn's
    const std::string first =
        json_text(server_->send("POST", path, refund_of("526.50"), token_).json()["reference"]);
    const std::string second =
        json_text(server_->send("POST", path, refund_of("526.50"), token_).json()["reference"]);
    int statuses[2] = {0, 0};
    std::thread a([&] {
      statuses[0] = server_->send("POST", "refunds/" + first + "/process", Json::object(), token_).status;
    });
    std::thread b([&] {
      statuses[1] = server_->send("POST", "refunds/" + second + "/process", Json::object(), token_).status;
    });
    a.join();
    b.join();
    QCOMPARE(std::min(statuses[0], statuses[1]), 200);
    QCOMPARE(std::max(statuses[0], statuses[1]), 422);
  }

  void permissions() {
    const QString cashier = server_->sign_in(demo::cashier).access_token;
    QCOMPARE(server_->send("POST", "sales-returns", return_of(kTeaLine, 1), cashier).status, 403);
    QCOMPARE(
        server_->send("POST", std::string("sales-returns/") + kTeaReturn + "/refund", refund_of(1), cashier)
            .status,
        403);
  }
};

POS_TEST_GUILESS_MAIN(TestReturnsRoutes)
}  // namespace test_returns_routes
#include "test_returns_routes.moc"
