#pragma once
// A client of the in-process substitute server, signed in as a demo user (the raw sign-in it takes
// the tokens from is in signed_in_server.h).
//
//   server_ = std::make_unique<SandboxFixture>();
//   client_ = signed_in_client(*server_, demo::admin);       // tokens from a raw sign-in
//   QVERIFY(sign_in_as(*client_, *server_, demo::cashier));  // the same client, another user
//
// Header-only: only the test programs that link the client include it.
#include "api/api_client.h"
#include "sandbox_fixture.h"
#include "signed_in_server.h"

#include <QDebug>
#include <QString>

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

}  // namespace test_support
