#pragma once
// A client of the in-process substitute server, signed in as a demo user (the raw sign-in it takes
// the tokens from is in signed_in_server.h).
//
//   server_ = std::make_unique<SandboxFixture>();
//   client_ = signed_in_client(*server_, demo::admin);       // tokens from a raw sign-in
//   QVERIFY(sign_in_as(*client_, *server_, demo::cashier));  // the same client, another user
//
// The fixture of a service's test, next to QObject (server_, client_, service_):
//
//   class TestAdminService : public QObject, test_support::SignedInService<AdminService> {
//     void init() { start(); }      // a fresh server per test function (or once, in initTestCase)
//     void cleanup() { stop(); }
//
// Header-only: only the test programs that link the client include it.
#include "api/api_client.h"
#include "sandbox_fixture.h"
#include "signed_in_server.h"

#include <QDebug>
#include <QString>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

enum class SignIn {
  tokens,     // a raw sign-in whose tokens the client takes: no request of the client's own on record
  full_login  // the client's own sign-in sequence (profile, permission codes, status, branding)
};

// Signs `client` in to `server` as `user`; false (with the reason logged) when the server refuses.
inline bool sign_in_as(ApiClient &client, SandboxFixture &server, const DemoUser &user,
                       SignIn how = SignIn::tokens) {
  const QString tenant = QString::fromUtf8(user.tenant);
  const QString username = QString::fromUtf8(user.username);
  if (how == SignIn::full_login) {
    try {
      client.login(tenant, username, QString::fromUtf8(user.password));
      return true;
    } catch (const std::exception &error) {
      qWarning() << "sign-in of" << tenant << username << "failed:" << error.what();
      return false;
    }
  }
  const SandboxTokens tokens = raw_sign_in(server, user);
  if (!tokens.ok()) return false;
  client.set_tokens(tokens.access_token, tokens.refresh_token);
  return true;
}

// A new client of `server` signed in as `user`. A refused sign-in throws, which fails the test that asked:
// no test goes on with a client that is not signed in.
inline std::unique_ptr<ApiClient> signed_in_client(SandboxFixture &server, const DemoUser &user = demo::admin,
                                                   SignIn how = SignIn::tokens) {
  auto client = std::make_unique<ApiClient>(server.base_url());
  if (!sign_in_as(*client, server, user, how))
    throw std::runtime_error(std::string("the sign-in of demo user ") + user.username + " was refused");
  return client;
}

// A fresh server and a client signed in to it, held for a test class, with the services the test names
// over that client. A widget test holds it the same way: the pool's work (pages' workers) ends before
// the client goes.
//
//   class TestCashWorkspace : public QObject, test_support::SignedInClient {
//     std::unique_ptr<LovService> lov_;
//     std::unique_ptr<CashManagementService> service_;
//     void init() {
//       start();                      // demo::admin by default
//       make_services(lov_, service_);
//     }
//     void cleanup() { stop(); }
class SignedInClient {
 protected:
  std::unique_ptr<SandboxFixture> server_;
  std::unique_ptr<ApiClient> client_;

  // Starts a fresh server and signs `user` in (a refusal throws); the sign-in is not left on record.
  void start(const DemoUser &user = demo::admin, SignIn how = SignIn::tokens) {
    start(std::make_unique<SandboxFixture>(), user, how);
  }
  // The same on a server of the test's own (another seed, TLS); what was held before goes first.
  void start(std::unique_ptr<SandboxFixture> server, const DemoUser &user = demo::admin,
             SignIn how = SignIn::tokens) {
    drop_client();
    server_ = std::move(server);
    sign_in(user, how);
  }
  // A new client of the server, signed in as `user`, in place of the one held (the services are made
  // again over it); the sign-in is not left on record.
  void sign_in(const DemoUser &user, SignIn how = SignIn::tokens) {
    use_client(signed_in_client(*server_, user, how));
    server_->clear_requests();
  }
  // `client` in place of the one held: the work still using the old one ends first, and the services
  // are made again over the new one.
  void use_client(std::unique_ptr<ApiClient> client) {
    drop_client();
    client_ = std::move(client);
    for (const Slot &slot : services_) slot.make();
  }
  // Each slot holds a service over the client from now on: made now when a client is held, made again
  // over every new client, and dropped before the client goes.
  template <class... Service>
  void make_services(std::unique_ptr<Service> &...held) {
    (hold(held), ...);
  }
  // Ends the pool's work, then drops the services and the client.
  void drop_client() {
    QThreadPool::globalInstance()->waitForDone();
    for (auto slot = services_.rbegin(); slot != services_.rend(); ++slot) slot->drop();
    client_.reset();
  }
  void stop() {
    drop_client();
    server_.reset();
  }

  RecordedRequest last_request() const { return server_->last_request(); }
  std::vector<RecordedRequest> requests(const std::string &method, const std::string &route) const {
    return server_->requests().matching(method, route);
  }
  std::size_t count(const std::string &method, const std::string &route) const {
    return requests(method, route).size();
  }
  // The body of the latest such request; null when there is none.
  Json last_body(const std::string &method, const std::string &route) const {
    const auto found = requests(method, route);
    return found.empty() ? Json() : found.back().json();
  }
  // The record of `collection` the server holds under `reference`; null when there is none.
  Json stored(const std::string &collection, const std::string &reference) const {
    return server_->store().find(collection, "reference", reference).value_or(Json());
  }
  // Checks that one request is on record, with these method, route (as the server decoded it), query and
  // body (compact JSON; empty: no body at all).
  void compare_only_request(const QString &method, const QString &route, const QString &query,
                            const QString &body) const {
    const auto all = server_->requests().all();
    QCOMPARE(all.size(), std::size_t(1));
    const RecordedRequest &r = all.front();
    QCOMPARE(QString::fromStdString(r.method), method);
    QCOMPARE(QString::fromStdString(r.route), route);
    QCOMPARE(QString::fromStdString(r.query), query);
    QCOMPARE(r.body.empty() ? QString() : QString::fromStdString(r.json().dump()), body);
    if (body.isEmpty()) QVERIFY(r.body.empty());
  }

 private:
  struct Slot {
    const void *address;
    std::function<void()> make, drop;
  };
  std::vector<Slot> services_;

  template <class Service>
  void hold(std::unique_ptr<Service> &slot) {
    const bool known =
        std::any_of(services_.begin(), services_.end(), [&](const Slot &s) { return s.address == &slot; });
    if (!known)
      services_.push_back(
          {&slot, [this, &slot] { slot = std::make_unique<Service>(*client_); }, [&slot] { slot.reset(); }});
    if (client_ && !slot) slot = std::make_unique<Service>(*client_);
  }
};

// SignedInClient with `Service` over the client.
template <class Service>
class SignedInService : public SignedInClient {
 protected:
  std::unique_ptr<Service> service_;

  SignedInService() { make_services(service_); }
};

}  // namespace test_support
