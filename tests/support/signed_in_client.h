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

#include <cstddef>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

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

// A fresh server and a client signed in to it, held for a test class; SignedInService adds the service.
class SignedInClient {
 protected:
  std::unique_ptr<SandboxFixture> server_;
  std::unique_ptr<ApiClient> client_;

  // Starts a fresh server and signs `user` in (a refusal throws); the sign-in is not left on record.
  void start(const DemoUser &user = demo::admin, SignIn how = SignIn::tokens) {
    server_ = std::make_unique<SandboxFixture>();
    client_ = signed_in_client(*server_, user, how);
    server_->clear_requests();
  }
  void stop() {
    client_.reset();
    server_.reset();
  }
  RecordedRequest last_request() const { return server_->last_request(); }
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
};

// SignedInClient with `Service` over the client.
template <class Service>
class SignedInService : public SignedInClient {
 protected:
  std::unique_ptr<Service> service_;

  void start(const DemoUser &user = demo::admin, SignIn how = SignIn::tokens) {
    SignedInClient::start(user, how);
    service_ = std::make_unique<Service>(*client_);
    server_->clear_requests();
  }
  void stop() {
    service_.reset();
    SignedInClient::stop();
  }
};

}  // namespace test_support
