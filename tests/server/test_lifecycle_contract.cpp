// Every collection and document route the server registers declares its life cycle, and the routes keep
// it. The table is made from the declarations themselves: for each action, every state it must refuse
// (409 with the server's sentence, nothing changed) and each it starts from; for each record, an update
// outside its editable states is refused and a body carrying a computed member leaves that member as
// it was. A collection added later is walked without a new row here.
#include "support/sandbox_fixture.h"
#include "support/test_main.h"

#include <QTest>

#include <stdexcept>

namespace test_lifecycle_contract {

using namespace Qt::StringLiterals;

namespace {

const char *kReason = "Checked by the life-cycle walk";

// Where a declaration's records live and the one the walk acts on.
struct Subject {
  Declaration declared;
  std::string reference;
};

}  // namespace

class TestLifecycleContract : public QObject {
  Q_OBJECT
  std::unique_ptr<SandboxFixture> server_;
  QString token_;
  std::map<std::string, Subject> subjects_;

  // The first record of the demo tenant in the declaration's store (never the user the walk signs in
  // as), or one made for the walk.
  std::string subject_of(const Declaration &declared) {
    return server_->store().write([&](Json &doc) {
      Json &list = doc[declared.store_key];
      if (!list.is_array()) list = Json::array();
      for (const Json &record : list)
        if (record.is_object() && record.value("tenant_code", "") == "DEMO" && record.contains("reference") &&
            record.value("username", "") != demo::admin.username)
          return json_text(record["reference"]);
      list.push_back(Json{{"reference", "walk-" + declared.path}, {"tenant_code", "DEMO"}, {"version", 1}});
      return "walk-" + declared.path;
    });
  }

  Json stored(const Subject &subject) {
    auto found = server_->store().find(subject.declared.store_key, "reference", subject.reference);
    return found ? *found : Json();
  }

  // Puts the subject in `state` (no status member at all for an empty one).
  void put_in_state(const Subject &subject, const std::string &state) {
    const std::string member = subject.declared.life.status_member;
    server_->store().update(subject.declared.store_key, "reference", subject.reference, [&](Json &record) {
      if (state.empty())
        record.erase(member);
      else
        record[member] = state;
    });
  }

  SandboxReply act(const Subject &subject, const std::string &action) {
    return server_->send("POST", subject.declared.path + "/" + subject.reference + "/" + action,
                         Json{{"reason", kReason}}, token_);
  }

  static std::string detail_of(const SandboxReply &reply) {
    const Json body = reply.json();
    return body.is_object() && body.contains("detail") && body["detail"].is_string()
               ? body["detail"].get<std::string>()
               : std::string();
  }

 private Q_SLOTS:
  void initTestCase() {
    server_ = std::make_unique<SandboxFixture>();
    token_ = server_->sign_in(demo::admin).access_token;
    QVERIFY(!token_.isEmpty());
    for (const Declaration &declared : server_->sandbox().declarations())
      subjects_[declared.path] = Subject{declared, subject_of(declared)};
  }

  // A route cannot come up without its life cycle; what comes up covers the documents the counter and
  // the back office post.
  void every_route_declares() {
    CollectionOptions bare;
    QVERIFY_THROWS_EXCEPTION(std::logic_error,
                             server_->sandbox().register_collection("walk/undeclared", bare));
    Declaration undeclared;
    undeclared.path = "walk/undeclared-route";
    QVERIFY_THROWS_EXCEPTION(std::logic_error, server_->sandbox().declare(undeclared));
    for (const char *path :
         {"sales", "sales-returns", "refunds", "pos-sessions", "purchasing/purchase-orders",
          "purchasing/goods-receipts", "payables/invoices", "cash-movements", "expenses",
          "inventory/opening-stock", "customers", "catalog/brands"})
      QVERIFY2(subjects_.count(path), path);
  }

  void actions_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("expected");  // "refuse", "accept" or "repeat"
    for (const auto &[path, subject] : subjects_) {
      const Lifecycle &life = subject.declared.life;
      std::set<std::string> states = life.states();
      states.insert("");
      for (const auto &[action, step] : life.actions) {
        for (const std::string &state : states) {
          const char *expected = step.again.count(state)  ? "repeat"
                                 : step.from.count(state) ? "accept"
                                                          : "refuse";
          const std::string name = path + " " + action + " from " + (state.empty() ? "no status" : state);
          QTest::newRow(name.c_str()) << QString::fromStdString(path) << QString::fromStdString(action)
                                      << QString::fromStdString(state) << QString::fromLatin1(expected);
        }
      }
    }
  }
  void actions() {
    QFETCH(QString, path);
    QFETCH(QString, action);
    QFETCH(QString, state);
    QFETCH(QString, expected);
    const Subject &subject = subjects_.at(path.toStdString());
    const Lifecycle &life = subject.declared.life;
    const std::string step = action.toStdString();
    const Json before_all = server_->store().snapshot();
    put_in_state(subject, state.toStdString());
    const Json before = stored(subject);
    const SandboxReply reply = act(subject, step);
    const std::string sentence = life.refusal_text(step, state.toStdString());
    if (expected == u"refuse"_s) {
      QCOMPARE(reply.status, 409);
      QCOMPARE(QString::fromStdString(detail_of(reply)), QString::fromStdString(sentence));
      QVERIFY2(stored(subject) == before, "a refused action changed the record");
    } else if (expected == u"repeat"_s) {
      QCOMPARE(reply.status, 200);
      QCOMPARE(QString::fromStdString(life.state_of(stored(subject))), state);
    } else {
      // The life cycle lets it start; what its effect then asks of the record is the effect's.
      QVERIFY2(reply.status != 405 && reply.status != 403 && detail_of(reply) != "Unknown action.",
               reply.body.c_str());
      QVERIFY2(detail_of(reply) != sentence, reply.body.c_str());
      const std::string to = life.action(step)->to;
      if (reply.status == 200 && !to.empty())
        QCOMPARE(QString::fromStdString(life.state_of(stored(subject))), QString::fromStdString(to));
    }
    server_->store().replace(before_all);
  }

  // An action a record does not know is not found, whatever its state.
  void unknown_actions_data() {
    QTest::addColumn<QString>("path");
    for (const auto &[path, subject] : subjects_) QTest::newRow(path.c_str()) << QString::fromStdString(path);
  }
  void unknown_actions() {
    QFETCH(QString, path);
    const Subject &subject = subjects_.at(path.toStdString());
    const Json before = stored(subject);
    const SandboxReply reply = act(subject, "walk-unknown");
    QVERIFY2(reply.status == 404 || reply.status == 405, reply.body.c_str());
    QVERIFY(stored(subject) == before);
  }

  void updates_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("editable");
    for (const auto &[path, subject] : subjects_) {
      const Lifecycle &life = subject.declared.life;
      std::set<std::string> states = life.states();
      if (life.editable_in("")) states.insert("");
      for (const std::string &state : states) {
        const bool editable = subject.declared.updates && life.editable_in(state);
        const std::string name = path + " in " + (state.empty() ? "no status" : state);
        QTest::newRow(name.c_str()) << QString::fromStdString(path) << QString::fromStdString(state)
                                    << editable;
      }
    }
  }
  void updates() {
    QFETCH(QString, path);
    QFETCH(QString, state);
    QFETCH(bool, editable);
    const Subject &subject = subjects_.at(path.toStdString());
    const Lifecycle &life = subject.declared.life;
    const Json before_all = server_->store().snapshot();
    put_in_state(subject, state.toStdString());
    const Json before = stored(subject);
    // What a form that loaded the record sends back, with every computed member forged.
    Json body = before;
    for (const char *identity : {"reference", "tenant_code"}) body.erase(identity);
    for (const std::string &member : life.computed) body[member] = "999.99";
    const std::string target = subject.declared.path + "/" + subject.reference;
    for (const char *method : {"PUT", "PATCH"}) {
      const SandboxReply reply = server_->send(method, target, body, token_);
      const Json after = stored(subject);
      if (!editable) {
        QVERIFY2(reply.status == 409 || reply.status == 405, reply.body.c_str());
        QVERIFY2(after == before, "a refused update changed the record");
        continue;
      }
      QVERIFY2(
          reply.status != 409 ||
              detail_of(reply) != life.update_refusal(before).value_or(std::pair<int, std::string>()).second,
          reply.body.c_str());
      for (const std::string &member : life.computed) {
        const Json was = before.contains(member) ? before[member] : Json();
        const Json now = after.contains(member) ? after[member] : Json();
        QVERIFY2(was == now, (member + " was taken from the body: " + now.dump()).c_str());
      }
      if (after.contains("version")) body["version"] = after["version"];
    }
    server_->store().replace(before_all);
  }
};

POS_TEST_GUILESS_MAIN(TestLifecycleContract)
}  // namespace test_lifecycle_contract
#include "test_lifecycle_contract.moc"
