#pragma once
// A demo user signed in to the in-process substitute server by a raw sign-in, for the server's own
// tests: raw requests with the user's bearer token (signed_in_client.h gives the client the same tokens).
//
//   class TestRoutes : public QObject, test_support::SignedInServer {  // server_, token_, send()
//     void init() { QVERIFY(start_signed_in()); }
//     void cleanup() { stop(); }
//
// Header-only, and free of the client: the server's test program does not link it.
#include "sandbox_amounts.h"
#include "sandbox_fixture.h"

#include <QDebug>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace test_support {

// A raw sign-in of `user` to `server`; a refusal is logged (check ok() on the answer).
inline SandboxTokens raw_sign_in(SandboxFixture &server, const DemoUser &user) {
  SandboxTokens tokens = server.sign_in(user);
  if (!tokens.ok())
    qWarning() << "sign-in of" << QString::fromUtf8(user.tenant) << QString::fromUtf8(user.username)
               << "refused with status" << tokens.status;
  return tokens;
}

// What a test of the substitute server's routes holds, next to QObject: a fresh server per test
// function and the bearer token its requests go with (a test may sign another user in and keep that
// user's token).
class SignedInServer {
 protected:
  std::unique_ptr<SandboxFixture> server_;
  QString token_;

  // Starts a fresh server and signs `user` in; false (the reason logged) when the sign-in is refused.
  bool start_signed_in(const DemoUser &user = demo::admin) {
    server_ = std::make_unique<SandboxFixture>();
    const SandboxTokens tokens = raw_sign_in(*server_, user);
    token_ = tokens.access_token;
    return tokens.ok();
  }
  void stop() { server_.reset(); }

  // One request with the kept token.
  SandboxReply send(const std::string &method, const std::string &path, const Json &body = Json(),
                    const std::string &query = std::string()) {
    return server_->send(method, path, body, token_, query);
  }

  // `field` of the first record of `store` whose `key` is `value`; empty when there is none.
  std::string ref_of(const std::string &store, const std::string &key, const std::string &value,
                     const std::string &field = "reference") {
    const auto found = server_->store().find(store, key, value);
    return found ? json_text(found->value(field, Json(""))) : std::string();
  }
  std::string product_ref(const std::string &code) { return ref_of("catalog/products", "code", code); }
  std::string location_ref(const std::string &code) { return ref_of("inventory/locations", "code", code); }

  // A sale line of the product in its own unit at 100.00 each, free of tax (in one batch, when named).
  Json sale_line(const std::string &product, const std::string &quantity,
                 const std::string &batch = std::string()) {
    const auto found = server_->store().find("catalog/products", "code", product);
    const Json unit = found ? found->value("unit", Json::object()).value("reference", Json()) : Json();
    return {{"product_ref", product_ref(product)},
            {"unit_ref", unit},
            {"quantity", quantity},
            {"unit_price", "100"},
            {"tax_rate", "0"},
            {"tax_mode", "EXEMPT"},
            {"batch_number", batch.empty() ? Json() : Json(batch)}};
  }

  // What the demo tenant's stock balances hold of a product at a location (in one batch, when named).
  amounts::Micro stock_held(const std::string &product_code, const std::string &location_code,
                            const std::string &batch = std::string()) {
    return server_->store().read([&](const Json &doc) {
      amounts::Micro sum = 0;
      for (const Json &r : doc["inventory/stock/balances"])
        if (json_text(r.value("product_code", Json(""))) == product_code &&
            json_text(r.value("tenant_code", Json(""))) == "DEMO" &&
            json_text(r.value("location_code", Json(""))) == location_code &&
            (batch.empty() || json_text(r.value("batch_number", Json())) == batch))
          sum += amounts::or_zero(r["quantity"]);
      return sum;
    });
  }
};

// A JSON value as the text the server's records hold.
inline QString record_text(const Json &value) { return QString::fromStdString(json_text(value)); }

// The codes of a list answer's items, in order.
inline QStringList codes_of(const Json &envelope) {
  QStringList out;
  for (const auto &item : envelope.value("items", Json::array()))
    out << QString::fromStdString(item.value("code", ""));
  return out;
}

}  // namespace test_support
