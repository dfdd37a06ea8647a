// Access administration over real HTTP: the permission and menu lists, role grants replaced whole,
// users' companies, branches and roles (one default at most), and the overview's activity feed.
#include "support/signed_in_server.h"
#include "support/test_main.h"

#include <set>

namespace test_admin_access_routes {

using namespace Qt::StringLiterals;

namespace {

const std::string kAdminUser = "ra268c52c2c3a93f15dfea6f3";
const std::string kCashierRole = "rd970d3c1c739ae20e6931829";
const std::string kAdminRole = "r629f2d19a00f5cbfef7145b9";
const std::string kMainBranch = "r46a528fb377271b0f4b7bfbc";
const std::string kNorthBranch = "r6224eaa01a60ffc788668d4e";
const std::string kQuickMartBranch = "r0219460b6066a1d0a91dc152";

}  // namespace

class TestAdminAccessRoutes : public QObject, test_support::SignedInServer {
  Q_OBJECT

 private Q_SLOTS:
  void init() { QVERIFY(start_signed_in()); }
  void cleanup() { stop(); }

  // Every code the seed users hold is a permission, and the list pages by page_number.
  void permissions_cover_the_seed_codes_and_page() {
    std::set<std::string> codes;
    const Json first = send("GET", "admin/permissions", Json(), "page_number=1&page_size=20").json();
    QCOMPARE(first["items"].size(), std::size_t(20));
    const int pages = first["total_pages"].get<int>();
    QVERIFY(pages > 5);
    for (int page = 1; page <= pages; ++page) {
      const Json answer =
          send("GET", "admin/permissions", Json(), "page_number=" + std::to_string(page) + "&page_size=20")
              .json();
      for (const Json &p : answer["items"]) codes.insert(p["code"].get<std::string>());
    }
    QCOMPARE(static_cast<long long>(codes.size()), first["total_records"].get<long long>());
    const Json seed = SandboxFixture::demo_seed();  // the range below reads into it
    for (const Json &user : seed["users"])
      for (const Json &code : user.value("permissions", Json::array()))
        QVERIFY2(codes.count(code.get<std::string>()), code.get<std::string>().c_str());
  }

  // A role's grant is read and replaced whole; unknown references and other tenants' roles are refused.
  void role_permissions_round_trip() {
    const std::string path = "admin/roles/" + kCashierRole + "/permissions";
    const Json before = send("GET", path).json();
    QVERIFY(before["references"].size() > 3);
    const Json all = send("GET", "admin/permissions", Json(), "page_number=1&page_size=3").json();
    Json refs = Json::array();
    for (const Json &p : all["items"]) refs.push_back(p["reference"]);
    QCOMPARE(send("POST", path, Json{{"references", refs}}).status, 200);
    QCOMPARE(send("GET", path).json()["references"], refs);
    QCOMPARE(send("POST", path, Json{{"references", {"rnothing"}}}).status, 422);
    QCOMPARE(send("POST", path, Json{{"references", "x"}}).status, 422);
    QCOMPARE(send("GET", "admin/roles/rb5307e8a4199fc7904b0b619/permissions").status, 404);  // QUICKMART's
    const Json feed = send("GET", "admin/dashboard").json()["recent_changes"];
    QCOMPARE(feed[0]["action"], Json("UPDATE_PERMISSIONS"));
    QCOMPARE(feed[0]["business_code"], Json("CASHIER"));
    QCOMPARE(feed[0]["actor"], Json("admin"));
  }

  // A role's menus follow its grants: clearing "Customer / View" from the cashier takes Customers and
  // Customer Groups away; the restaurant entries come with "POS.SELL", Restaurant Setup needs the
  // settings code; a parent is reached through a child; the administrator reaches every shown menu.
  void menus_and_role_menus() {
    QCOMPARE(send("GET", "admin/menus", Json(), "page_number=1&page_size=100").json()["total_records"],
             Json(40));
    const Json menus{{"items", server_->store().get("admin/menus")}};
    auto labels_of = [&](const std::string &role) {
      std::set<std::string> refs;
      const Json answer = send("GET", "admin/roles/" + role + "/menus").json();
      for (const Json &r : answer["references"]) refs.insert(r.get<std::string>());
      std::set<std::string> out;
      for (const Json &m : menus["items"])
        if (refs.count(m["reference"].get<std::string>())) out.insert(m["label"].get<std::string>());
      return out;
    };
    const std::set<std::string> cashier = labels_of(kCashierRole);
    for (const char *label :
         {"Main POS Checkout", "Sales List", "Customers", "Customer Groups", "Sales", "Restaurant",
          "Restaurant POS", "Table Hall", "Kitchen Screen", "Products", "Dashboard", "Overview"})
      QVERIFY2(cashier.count(label), label);
    for (const char *label :
         {"Restaurant Setup", "Suppliers", "Purchasing", "Administration", "Companies", "Loyalty (retired)"})
      QVERIFY2(!cashier.count(label), label);
    QCOMPARE(labels_of(kAdminRole).size(), std::size_t(39));  // all but the retired one

    const std::string grant_path = "admin/roles/" + kCashierRole + "/permissions";
    const Json all = server_->store().get("admin/permissions");
    std::string customer_view;
    for (const Json &p : all)
      if (p["code"] == "CUSTOMER.VIEW") customer_view = p["reference"].get<std::string>();
    Json fewer = Json::array();
    const Json granted = send("GET", grant_path).json();
    for (const Json &ref : granted["references"])
      if (ref != customer_view) fewer.push_back(ref);
    QCOMPARE(send("POST", grant_path, Json{{"references", fewer}}).status, 200);
    const std::set<std::string> after = labels_of(kCashierRole);
    QVERIFY(!after.count("Customers") && !after.count("Customer Groups"));
    QVERIFY(after.count("Main POS Checkout") && after.count("Sales"));
  }

  // Replacing a user's branches: the set is replaced, two defaults or a foreign branch are refused.
  void branch_assignments_data() {
    QTest::addColumn<QByteArray>("assignments");
    QTest::addColumn<int>("status");
    auto one = [](const std::string &ref, bool is_default) {
      return Json{{"target_ref", ref}, {"is_default", is_default}};
    };
    auto rows = [](std::initializer_list<Json> list) {
      Json out = Json::array();
      for (const Json &j : list) out.push_back(j);
      return QByteArray::fromStdString(out.dump());
    };
    QTest::newRow("two, one default") << rows({one(kMainBranch, true), one(kNorthBranch, false)}) << 200;
    QTest::newRow("none") << "[]"_ba << 200;
    QTest::newRow("two defaults") << rows({one(kMainBranch, true), one(kNorthBranch, true)}) << 422;
    QTest::newRow("other tenant's branch") << rows({one(kQuickMartBranch, false)}) << 422;
    QTest::newRow("twice") << rows({one(kMainBranch, false), one(kMainBranch, false)}) << 422;
    QTest::newRow("not a list") << "{\"a\":1}"_ba << 422;
  }
  void branch_assignments() {
    QFETCH(QByteArray, assignments);
    QFETCH(int, status);
    const std::string path = "admin/user-branches/" + kAdminUser;
    const Json before = send("GET", path).json();
    QVERIFY(before["items"].size() >= 2);
    const Json list = Json::parse(assignments.toStdString());
    const SandboxReply reply = send("PUT", path, Json{{"assignments", list}});
    QCOMPARE(reply.status, status);
    const Json after = send("GET", path).json();
    if (status != 200) {
      QCOMPARE(after, before);
      return;
    }
    QCOMPARE(after["items"].size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      QCOMPARE(after["items"][i]["target_reference"], list[i]["target_ref"]);
      QCOMPARE(after["items"][i]["is_default"], list[i]["is_default"]);
    }
  }

  void user_roles_round_trip() {
    const std::string path = "admin/user-roles/" + kAdminUser;
    const Json before = send("GET", path).json();
    QCOMPARE(before["items"].size(), std::size_t(2));
    QCOMPARE(send("PUT", path, Json{{"references", {kCashierRole, kAdminRole}}}).status, 200);
    const Json after = send("GET", path).json();
    QCOMPARE(after["items"].size(), std::size_t(2));
    QCOMPARE(after["items"][0]["target_reference"], Json(kCashierRole));
    QCOMPARE(after["items"][0]["target_code"], Json("CASHIER"));
    QCOMPARE(send("PUT", path, Json{{"references", {"rb5307e8a4199fc7904b0b619"}}}).status, 422);
    QCOMPARE(send("GET", "admin/user-roles/rnobody").status, 404);
    // Left with the Cashier role alone, the administrator holds a cashier's codes from its next request.
    QCOMPARE(send("PUT", path, Json{{"references", {kCashierRole}}}).status, 200);
    QCOMPARE(send("GET", path).status, 403);
  }

  // A user's codes follow its roles: a new user given the Cashier role signs in with the cashier's codes,
  // and a change of the role's grant reaches every holder.
  void codes_follow_the_roles() {
    const Json created = send("POST", "admin/users",
                              Json{{"full_name", "Rabia Noor"},
                                   {"username", "rnoor"},
                                   {"status", "ACTIVE"},
                                   {"temporary_password", "Start#Rabia-2026"}})
                             .json();
    const std::string user = created.value("reference", std::string());
    QVERIFY(!user.empty());
    QCOMPARE(send("PUT", "admin/user-roles/" + user, Json{{"references", {kCashierRole}}}).status, 200);
    const std::string grant_path = "admin/roles/" + kCashierRole + "/permissions";
    const Json granted = send("GET", grant_path).json()["references"];
    auto codes_of = [this](const DemoUser &who) {
      const QString token = server_->sign_in(who).access_token;
      std::set<std::string> out;
      const Json me = server_->send("GET", "auth/me", Json(), token).json();
      for (const Json &code : me["permissions"]) out.insert(code.get<std::string>());
      return out;
    };
    const DemoUser rabia{"DEMO", "rnoor", "Start#Rabia-2026"};
    const std::set<std::string> cashier_codes = codes_of(demo::cashier);
    QCOMPARE(cashier_codes.size(), std::size_t(10));
    QCOMPARE(codes_of(rabia), cashier_codes);
    // The grant without its first permission: both holders lose that code, and only that one.
    Json fewer = granted;
    fewer.erase(fewer.begin());
    QCOMPARE(send("POST", grant_path, Json{{"references", fewer}}).status, 200);
    QCOMPARE(codes_of(rabia).size(), std::size_t(9));
    QCOMPARE(codes_of(demo::cashier), codes_of(rabia));
    // No role: no code.
    QCOMPARE(send("PUT", "admin/user-roles/" + user, Json{{"references", Json::array()}}).status, 200);
    QVERIFY(codes_of(rabia).empty());
  }

  // Reading needs the dashboard code, writing the settings code.
  void cashier_is_refused() {
    token_ = server_->sign_in(demo::cashier).access_token;
    QCOMPARE(send("GET", "admin/user-companies/" + kAdminUser).status, 403);
    QCOMPARE(send("PUT", "admin/user-roles/" + kAdminUser, Json{{"references", Json::array()}}).status, 403);
    QCOMPARE(send("POST", "admin/roles/" + kCashierRole + "/permissions", Json{{"references", Json::array()}})
                 .status,
             403);
  }
};

POS_TEST_GUILESS_MAIN(TestAdminAccessRoutes)
}  // namespace test_admin_access_routes
#include "test_admin_access_routes.moc"
