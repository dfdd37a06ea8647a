// Tenant administration over real HTTP: paging by page_number, the sign-in users behind admin/users
// (temporary passwords only as hashes, status and reset posts without a body, sessions ended), version
// checks, permissions and the demo seed's administration records.
#include "sandbox_helpers.h"
#include "support/signed_in_server.h"
#include "support/test_main.h"

#include <set>

namespace test_admin_routes {

using namespace Qt::StringLiterals;

namespace {

// Shared by the create body, the sign-ins and the search of the store, so all of them speak of the
// same text.
const char *kTemporary = "Start#Here-2026";

// A body the server accepts as it stands, so a test that changes one member knows which one caused
// the refusal. The two references are those of DEMO-CO and DEMO-NORTH, the codes the created user
// is later checked for.
Json new_user(const std::string &username) {
  return Json{{"full_name", "Nadia Hameed"},
              {"username", username},
              {"email", username + "@demo.tarvello.example"},
              {"mobile", "+92 300 1234567"},
              {"company_ref", "r64c5d69e034d2c3315aad32b"},
              {"branch_ref", "r6224eaa01a60ffc788668d4e"},
              {"temporary_password", kTemporary},
              {"status", "ACTIVE"}};
}

}  // namespace

// Each test works against a server started for it by init and stopped by cleanup. The inherited
// send speaks as the signed-in administrator, while server_->send takes the token to use, for
// calls made as another user or with none. Several tests create the user nhameed, which works only
// from a store that does not hold that name yet, as a taken username is refused with 409.
class TestAdminRoutes : public QObject, test_support::SignedInServer {
  Q_OBJECT

  Json create_user(const std::string &username) {
    // A failure is only logged here: QVERIFY returns without a value and cannot stand in a
    // function that returns Json. The caller then meets it as a missing member, for example an
    // empty reference.
    const SandboxReply reply = send("POST", "admin/users", new_user(username));
    if (reply.status != 201) qWarning("create failed: %d %s", reply.status, reply.body.c_str());
    return reply.json();
  }
  // Gives the status alone, for checks that ask whether the sign-in is let through: 200 or 401.
  // The tokens of a successful sign-in are dropped.
  int login_status(const std::string &username, const std::string &password) {
    return server_->login_raw(u"DEMO"_s, QString::fromStdString(username), QString::fromStdString(password))
        .status;
  }

 private Q_SLOTS:
  // Qt Test calls init and cleanup around each data row too, so rows do not see each other's
  // changes.
  void init() { QVERIFY(start_signed_in()); }
  void cleanup() { stop(); }

  // The admin lists page by page_number; "page" is neither the page nor a filter there.
  void lists_page_by_page_number_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("page");
    // The tenant has 48 users, so two full pages of 20 leave 8 for the third.
    QTest::newRow("users page 3 of 20")
        << u"admin/users"_s << u"search=&page_number=3&page_size=20"_s << 8 << 3;
    // Without page_number the first page is answered: 20 rows and page 1, although page asks for
    // 3.
    QTest::newRow("page is ignored") << u"admin/users"_s << u"search=&page=3&page_size=20"_s << 20 << 1;
    QTest::newRow("search untrimmed")
        << u"admin/users"_s << u"search=Khan&page_number=1&page_size=20"_s << 3 << 1;
    QTest::newRow("sequences") << u"admin/document-sequences"_s << u"search=&page_number=1&page_size=100"_s
                               << 8 << 1;
    QTest::newRow("companies of the tenant")
        << u"admin/companies"_s << u"page_number=1&page_size=20"_s << 2 << 1;
  }
  void lists_page_by_page_number() {
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(int, items);
    QFETCH(int, page);
    const SandboxReply reply = send("GET", path.toStdString(), Json(), query.toStdString());
    QCOMPARE(reply.status, 200);
    const Json answer = reply.json();
    QCOMPARE(static_cast<int>(answer["items"].size()), items);
    // The default of 0 is no page expected here, so an answer without the member fails.
    QCOMPARE(answer.value("page", 0), page);
  }

  // The rows carry what the edit forms fall back on, and never a password in any form.
  void rows_carry_the_form_fallbacks() {
    // The search narrows the list to the branch wanted, so that its first item can be taken.
    const Json branch = send("GET", "admin/branches", Json(), "search=DEMO-LHR&page_number=1&page_size=20")
                            .json()["items"][0];
    for (const char *key : {"company_reference", "company_code", "company_name", "branch_type", "country",
                            "timezone", "currency", "version"})
      QVERIFY2(branch.contains(key), key);
    QCOMPARE(branch.value("company_code", ""), std::string("DEMO-TRD"));
    const Json company = send("GET", "admin/companies", Json(), "search=DEMO-CO&page_number=1&page_size=20")
                             .json()["items"][0];
    for (const char *key : {"currency", "country", "timezone", "trading_name", "version"})
      QVERIFY2(company.contains(key), key);
    // One page of 100 holds all 48 users, so the loop below looks at each of them. The count is
    // compared first because an empty list would pass the loop unchecked.
    const Json users =
        send("GET", "admin/users", Json(), "search=&page_number=1&page_size=100").json()["items"];
    QCOMPARE(static_cast<int>(users.size()), 48);
    for (const Json &user : users) {
      // The key itself must be absent; a member present with a null value would fail as well.
      QVERIFY(!user.contains("password_hash") && !user.contains("password") &&
              !user.contains("temporary_password"));
      QVERIFY(user.contains("default_company_reference") && user.contains("version") &&
              user.contains("username"));
    }
  }

  // A created user signs in with its temporary password and must change it; the text is kept nowhere.
  void created_user_signs_in_with_its_temporary_password() {
    const Json created = create_user("nhameed");
    QVERIFY(!created.contains("temporary_password") && !created.contains("password_hash"));
    // The request named company and branch by reference only; the codes in the answer are looked
    // up by the server.
    QCOMPARE(created.value("default_company_code", ""), std::string("DEMO-CO"));
    QCOMPARE(created.value("default_branch", ""), std::string("DEMO-NORTH"));
    QCOMPARE(created.value("version", 0), 1);
    // The whole store is written out as one text and searched, so a copy of the password in any
    // collection would be found, not just one in the user's record.
    QVERIFY(server_->store().snapshot().dump().find(kTemporary) == std::string::npos);
    const SandboxTokens tokens = server_->login_raw(u"DEMO"_s, u"nhameed"_s, QString::fromLatin1(kTemporary));
    QVERIFY(tokens.ok());
    // The default is false, so an answer that lacks the flag fails instead of passing unnoticed.
    QCOMPARE(tokens.body.value("password_change_required", false), true);
    // The profile starts the shell in the chosen company and branch.
    const Json me = server_->send("GET", "auth/me", Json(), tokens.access_token).json();
    QCOMPARE(me.value("company_code", ""), std::string("DEMO-CO"));
    QCOMPARE(me.value("branch_code", ""), std::string("DEMO-NORTH"));
  }

  // Each change is a JSON object laid over a valid create body. A value that breaks a rule answers
  // 422; a username that is well formed but already in use answers 409.
  void create_refusals_data() {
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<int>("status");
    QTest::newRow("no temporary password") << R"({"temporary_password":null})"_ba << 422;
    // A temporary password meets the rule a chosen one does.
    QTest::newRow("a temporary password of one letter") << R"({"temporary_password":"a"})"_ba << 422;
    // Upper case, lower case, digit and symbol are all there, and only the trailing blanks add
    // length, so this row fails on the length without them.
    QTest::newRow("a temporary password made long by blanks")
        << R"({"temporary_password":"Aa1!        "})"_ba << 422;
    QTest::newRow("blank username") << R"({"username":"  "})"_ba << 422;
    QTest::newRow("username taken, other case") << R"({"username":"Cashier"})"_ba << 409;
    QTest::newRow("unknown company") << R"({"company_ref":"rnothing"})"_ba << 422;
    QTest::newRow("unknown status") << R"({"status":"DELETED"})"_ba << 422;
  }
  void create_refusals() {
    QFETCH(QByteArray, change);
    QFETCH(int, status);
    Json body = new_user("fresh");
    // update overwrites the members named and leaves the others. A null is stored as null and does
    // not remove the member, so the first row sends temporary_password with no value.
    body.update(Json::parse(change.toStdString()));
    QCOMPARE(send("POST", "admin/users", body).status, status);
  }

  // Locked and inactive users cannot sign in; a lock ends the sessions already open.
  void status_actions_need_no_body_and_gate_the_sign_in() {
    const std::string ref = create_user("nhameed").value("reference", "");
    // Opened before the lock, so that there are live access and refresh tokens for the lock to
    // end.
    const SandboxTokens session =
        server_->login_raw(u"DEMO"_s, u"nhameed"_s, QString::fromLatin1(kTemporary));
    QVERIFY(session.ok());
    SandboxReply locked = send("POST", "admin/users/" + ref + "/status/lock");
    QCOMPARE(locked.status, 200);
    QCOMPARE(locked.json().value("status", ""), std::string("LOCKED"));
    QCOMPARE(locked.json().value("is_locked", false), true);
    QCOMPARE(login_status("nhameed", kTemporary), 401);
    // Both tokens are tried: if the refresh token still worked, the locked user could fetch a new
    // access token and carry on.
    QCOMPARE(server_->send("GET", "auth/me", Json(), session.access_token).status, 401);
    QCOMPARE(
        server_->send("POST", "auth/refresh", Json{{"refresh_token", session.refresh_token.toStdString()}})
            .status,
        401);
    // The same password signs in again after unlock and after activate, so neither action touches
    // the stored password.
    QCOMPARE(send("POST", "admin/users/" + ref + "/status/unlock").status, 200);
    QCOMPARE(login_status("nhameed", kTemporary), 200);
    QCOMPARE(send("POST", "admin/users/" + ref + "/status/deactivate").status, 200);
    QCOMPARE(login_status("nhameed", kTemporary), 401);
    QCOMPARE(send("POST", "admin/users/" + ref + "/status/activate").status, 200);
    QCOMPARE(login_status("nhameed", kTemporary), 200);
    // An action the route does not know and a user it does not know both answer 404.
    QCOMPARE(send("POST", "admin/users/" + ref + "/status/archive").status, 404);
    QCOMPARE(send("POST", "admin/users/rnothing/status/lock").status, 404);
  }

  // A reset answers a fresh temporary password once, ends the sessions and asks for a change again.
  void reset_password_issues_a_fresh_temporary_password() {
    const std::string ref = create_user("nhameed").value("reference", "");
    // This session is open when the reset comes, and its refresh token must be refused afterwards.
    const SandboxTokens session =
        server_->login_raw(u"DEMO"_s, u"nhameed"_s, QString::fromLatin1(kTemporary));
    QVERIFY(session.ok());
    const SandboxReply reset = send("POST", "admin/users/" + ref + "/reset-password");
    QCOMPARE(reset.status, 200);
    const std::string password = reset.json().value("temporary_password", "");
    // The length is checked before the password is used below. An empty one would make the search
    // of the store meaningless, since find reports an empty text at position 0 of anything.
    QCOMPARE(password.size(), std::size_t(14));
    QCOMPARE(reset.json().value("username", ""), std::string("nhameed"));
    QCOMPARE(
        server_->send("POST", "auth/refresh", Json{{"refresh_token", session.refresh_token.toStdString()}})
            .status,
        401);
    // The reset replaces the old temporary password at once; the two are not valid side by side.
    QCOMPARE(login_status("nhameed", kTemporary), 401);
    const SandboxTokens again = server_->login_raw(u"DEMO"_s, u"nhameed"_s, QString::fromStdString(password));
    QVERIFY(again.ok());
    QCOMPARE(again.body.value("password_change_required", false), true);
    QVERIFY(server_->store().snapshot().dump().find(password) == std::string::npos);
    // A second reset must give another password, which rules out a fixed one.
    const std::string second =
        send("POST", "admin/users/" + ref + "/reset-password").json().value("temporary_password", "");
    QVERIFY(second != password);
  }

  // An update must send the version it read; a stale one is refused, a fresh one bumps it.
  void updates_check_the_version_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("company") << u"admin/companies"_s;
    QTest::newRow("branch") << u"admin/branches"_s;
    QTest::newRow("role") << u"admin/roles"_s;
    QTest::newRow("user") << u"admin/users"_s;
  }
  void updates_check_the_version() {
    QFETCH(QString, path);
    const std::string base = path.toStdString();
    // Any record will do, so the first row of a one-row page is taken, with whatever version the
    // seed gave it.
    const Json row = send("GET", base, Json(), "page_number=1&page_size=1").json()["items"][0];
    const std::string member = base + "/" + row.value("reference", "");
    const int version = row.value("version", 0);
    // Leaving the version out is a fault in the request, 422, and not a conflict, 409.
    QCOMPARE(send("PATCH", member, Json{{"city", "Quetta"}}).status, 422);
    QCOMPARE(send("PATCH", member, Json{{"city", "Quetta"}, {"version", version}}).status, 200);
    // With a record at version 1, the accepted change takes it to 2. Sending 1 again is stale and
    // refused, sending 2 is accepted and takes it to 3, which is version + 2. The refused change
    // must not count, or the last one would itself be stale.
    const SandboxReply stale = send("PATCH", member, Json{{"city", "Multan"}, {"version", version}});
    QCOMPARE(stale.status, 409);
    QVERIFY(stale.json().value("detail", "").find("changed by someone else") != std::string::npos);
    const SandboxReply fresh = send("PATCH", member, Json{{"city", "Multan"}, {"version", version + 1}});
    QCOMPARE(fresh.status, 200);
    QCOMPARE(fresh.json().value("version", 0), version + 2);
  }

  // Edit then Save with nothing changed: the form sends its text fields as loaded and, for a picker
  // left alone, the member it was loaded from; the stored record keeps every member it had.
  void plain_edit_keeps_every_member_data() {
    // In each form the key is the name the PATCH body uses and the value the name in the listed
    // record. They differ in places: currency_code is filled from currency, and company_ref from
    // company_reference or, for a user, default_company_reference.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("form");  // payload key -> the record member the form sends for it
    QTest::newRow("company") << u"admin/companies"_s << u"DEMO-CO"_s
                             << uR"({"name":"name","trading_name":"trading_name","currency_code":"currency",
                                    "country_code":"country","city":"city","timezone":"timezone","email":"email",
                                    "notes":"notes"})"_s;
    QTest::newRow("branch") << u"admin/branches"_s << u"DEMO-NORTH"_s
                            << uR"({"company_ref":"company_reference","name":"name","short_name":"short_name",
                                   "branch_type":"branch_type","country_code":"country","city":"city",
                                   "timezone":"timezone","currency_code":"currency","notes":"notes"})"_s;
    QTest::newRow("user")
        << u"admin/users"_s << u"USR-0005"_s
        << uR"({"full_name":"full_name","username":"username","email":"email","mobile":"mobile",
                                 "company_ref":"default_company_reference","branch_ref":"default_branch_reference"})"_s;
    QTest::newRow("role") << u"admin/roles"_s << u"CASHIER"_s
                          << uR"({"name":"name","role_type":"role_type","description":"description",
                                 "is_administrator":"is_administrator"})"_s;
  }
  void plain_edit_keeps_every_member() {
    QFETCH(QString, path);
    QFETCH(QString, code);
    QFETCH(QString, form);
    const std::string base = path.toStdString();
    Json before;
    // Kept in a local variable because the loop runs over a member of it; a temporary would be
    // gone before the first pass.
    const Json page = send("GET", base, Json(), "page_number=1&page_size=100").json();
    for (const Json &r : page["items"])
      if (r.value("code", "") == code.toStdString()) before = r;
    // before stays null when no row has the code, and this stops the test there with the code as
    // its message.
    QVERIFY2(before.is_object(), qPrintable(code));
    const std::string member = base + "/" + before.value("reference", "");
    Json body{{"status", before["status"]}, {"version", before["version"]}};
    const Json fields = Json::parse(form.toStdString());
    // A member the record lacks is sent as null, as an empty field would be. For the branch row,
    // body["company_ref"] becomes the value of before["company_reference"].
    for (const auto &[key, from] : fields.items()) body[key] = before.value(from.get<std::string>(), Json());
    const SandboxReply saved = send("PATCH", member, body);
    QVERIFY2(saved.status == 200, saved.body.c_str());
    Json after;
    // The record is read again from the list, so the comparison is with what was stored and not
    // with the reply to the PATCH.
    const Json again = send("GET", base, Json(), "page_number=1&page_size=100").json();
    for (const Json &r : again["items"])
      if (r.value("reference", "") == before.value("reference", "")) after = r;
    for (const auto &[name, value] : before.items()) {
      // These two change with a save by design; the rest must be equal.
      if (name == "version" || name == "updated_at") continue;
      // contains comes first because operator[] on a non-const Json would add the missing member
      // as null. Members found only in the new record are not compared.
      QVERIFY2(after.contains(name) && after[name] == value,
               qPrintable(QString::fromStdString(name + ": " + value.dump() + " -> " +
                                                 after.value(name, Json()).dump())));
    }
  }

  // An edit neither unlocks a user, sets its password nor clears the change it owes.
  void user_edit_keeps_the_account_state() {
    const Json created = create_user("nhameed");
    const std::string member = "admin/users/" + created.value("reference", "");
    // The user was created as ACTIVE at version 1. Along with ordinary fields the edit sends a
    // password and a cleared change flag, which must have no effect, and a null company_ref, which
    // empties the default company.
    Json edit{{"full_name", "Nadia H."},
              {"status", "LOCKED"},
              {"version", 1},
              {"temporary_password", "Other#Pass-99"},
              {"password_change_required", false},
              {"company_ref", nullptr}};
    const SandboxReply reply = send("PATCH", member, edit);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().value("status", ""), std::string("LOCKED"));
    QVERIFY(reply.json()["default_company_reference"].is_null());
    // The edit left the user LOCKED, and a locked user is refused whatever the password. Only
    // after the unlock does the sign-in show that the first temporary password still holds.
    QCOMPARE(send("POST", "admin/users/" + created.value("reference", "") + "/status/unlock").status, 200);
    const SandboxTokens tokens = server_->login_raw(u"DEMO"_s, u"nhameed"_s, QString::fromLatin1(kTemporary));
    QVERIFY(tokens.ok());
    QCOMPARE(tokens.body.value("password_change_required", false), true);
  }

  // The cashier's token is passed by hand, as the inherited send would use the administrator's.
  // The create body is valid and the user to reset exists, so each 403 comes from the missing
  // permission and not from a 422 or 404.
  void cashier_may_not_administer() {
    const SandboxTokens cashier = server_->sign_in(demo::cashier);
    QCOMPARE(server_->send("GET", "admin/users", Json(), cashier.access_token, "page_number=1").status, 403);
    QCOMPARE(server_->send("POST", "admin/users", new_user("x"), cashier.access_token).status, 403);
    const std::string ref = server_->store().find("users", "username", "newhire")->value("reference", "");
    QCOMPARE(
        server_->send("POST", "admin/users/" + ref + "/reset-password", Json(), cashier.access_token).status,
        403);
  }

  void dashboard_counts_the_tenant() {
    const std::string ref = server_->store().find("users", "username", "newhire")->value("reference", "");
    // Locked first so that the figures have something to show: the 5 locked users include this
    // one, and the lock is the latest change.
    QCOMPARE(send("POST", "admin/users/" + ref + "/status/lock").status, 200);
    const Json answer = send("GET", "admin/dashboard").json();
    // -1 cannot be a count, so a missing member is told apart from a real zero.
    QCOMPARE(answer.value("active_companies", -1), 2);
    QCOMPARE(answer.value("active_branches", -1), 4);
    QCOMPARE(answer.value("locked_users", -1), 5);
    QCOMPARE(answer.value("active_roles", -1), 4);
    // The feed lists the newest change first, so the lock just made is entry 0, under the user's
    // code and not its reference.
    QCOMPARE(answer["recent_changes"][0].value("action", ""), std::string("LOCK"));
    QCOMPARE(answer["recent_changes"][0].value("business_code", ""), std::string("USR-0003"));
  }

  // The pickers read these collections: their references and codes are those the lists of values name.
  void seed_matches_the_lists_of_values() {
    const Json seed = SandboxFixture::demo_seed();
    for (const char *name : {"companies", "branches", "roles"}) {
      // Pairs of reference and code, held in sets so that the order of the records does not
      // matter. The lists of values call the reference key. A record missing on either side, or
      // one with another code, makes the sets differ.
      std::set<std::pair<std::string, std::string>> listed, stored;
      for (const Json &item : seed["lov"][name])
        listed.insert({item.value("key", ""), item.value("code", "")});
      for (const Json &record : seed[std::string("admin/") + name])
        stored.insert({record.value("reference", ""), record.value("code", "")});
      QCOMPARE(stored, listed);
    }
    for (const Json &branch : seed["admin/branches"]) QVERIFY(!branch.value("company_code", "").empty());
    int staff = 0;
    std::set<std::string> statuses, document_types;
    // Counts the DEMO users without permissions of their own; a user with no permissions member is
    // taken as having none. Their statuses must be exactly the three below, so both a missing and
    // an unknown status fail.
    for (const Json &user : seed["users"])
      if (user.value("tenant_code", "") == "DEMO" && user.value("permissions", Json::array()).empty()) {
        ++staff;
        statuses.insert(user.value("status", ""));
      }
    QVERIFY(staff >= 45);
    QCOMPARE(statuses, (std::set<std::string>{"ACTIVE", "INACTIVE", "LOCKED"}));
    for (const Json &sequence : seed["admin/document-sequences"])
      if (sequence.value("tenant_code", "") == "DEMO")
        document_types.insert(sequence.value("document_type", ""));
    // Types are collected in a set, so two sequences for one type count once. Equal sizes mean as
    // many different types have a sequence as the list of values offers.
    QCOMPARE(document_types.size(), seed["lov"]["document_types"].size());
  }

  // The image routes (the administration records' images take WebP too, products' do not) keep a file
  // only when its bytes begin with the signature of the type it declares.
  void image_signatures_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("declared");
    QTest::addColumn<bool>("webp_accepted");
    // The type the file is kept under, or empty when it is refused.
    QTest::addColumn<QString>("taken");
    // The length is given because the bytes contain zeros; without it the QByteArray would end at
    // the first one.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const QByteArray webp("RIFF\x10\0\0\0WEBPVP8 ", 16);
    QTest::newRow("png") << png << u"image/png"_s << false << u"image/png"_s;
    QTest::newRow("png declared as jpeg") << png << u"image/jpeg"_s << true << QString();
    // The declared image/jpg is accepted as another name for image/jpeg, and the answer gives the
    // latter.
    QTest::newRow("jpg read as jpeg")
        << QByteArray("\xff\xd8\xff\xe0") << u"image/jpg"_s << false << u"image/jpeg"_s;
    QTest::newRow("text declared as png")
        << QByteArray("not an image") << u"image/png"_s << true << QString();
    QTest::newRow("empty png") << QByteArray() << u"image/png"_s << true << QString();
    QTest::newRow("webp where taken") << webp << u"image/webp"_s << true << u"image/webp"_s;
    QTest::newRow("webp for a product") << webp << u"image/webp"_s << false << QString();
    // The first 12 of the 16 bytes stop right after WEBP. Without the chunk name that follows, the
    // content is refused.
    QTest::newRow("webp header only") << webp.left(12) << u"image/webp"_s << true << QString();
    QTest::newRow("gif") << QByteArray("GIF89a") << u"image/gif"_s << true << QString();
  }
  void image_signatures() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, declared);
    QFETCH(bool, webp_accepted);
    QFETCH(QString, taken);
    const std::string content = bytes.toStdString();
    // Calls the helper directly and not through a route. The caller passes the list of accepted
    // types, so the same WebP bytes are taken with the first list and refused with the second.
    const std::string type =
        webp_accepted
            ? helpers::signed_image_type(content, declared.toStdString(),
                                         {"image/png", "image/jpeg", "image/webp"})
            : helpers::signed_image_type(content, declared.toStdString(), {"image/png", "image/jpeg"});
    QCOMPARE(QString::fromStdString(type), taken);
  }
};

POS_TEST_GUILESS_MAIN(TestAdminRoutes)
}  // namespace test_admin_routes
#include "test_admin_routes.moc"
