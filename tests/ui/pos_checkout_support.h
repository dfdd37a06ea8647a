#pragma once
// A checkout whose message boxes and number dialog are answered by the test, over a signed-in client
// of the in-process substitute server.
#include "api/api_client.h"
#include "core/guarded.h"
#include "services/lov_service.h"
#include "services/sales_pos_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "ui/pages/sales/pos_checkout.h"
#include "ui/widgets/popup_lov.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTableWidget>

#include <QStringList>
#include <QThreadPool>
#include <deque>
#include <memory>

class ScriptedCheckout : public PosCheckout {
 public:
  using PosCheckout::PosCheckout;

  QStringList told;                            // "title: text" of each message
  std::deque<std::optional<Decimal>> numbers;  // answers of the number dialog, in order
  bool yes = true;                             // answer of questions
  QStringList asked_numbers;                   // "title start quantity?" of each number dialog

 protected:
  void inform(const QString &title, const QString &text) override {
    told << title + QStringLiteral(": ") + text;
  }
  void warn(const QString &title, const QString &text) override {
    told << title + QStringLiteral(": ") + text;
  }
  bool ask(const QString &title, const QString &text) override {
    told << title + QStringLiteral(": ") + text;
    return yes;
  }
  std::optional<Decimal> ask_number(const QString &title, const Decimal &start, bool quantity) override {
    asked_numbers << QStringLiteral("%1 %2 %3")
                         .arg(title, start.to_string(), quantity ? QStringLiteral("qty") : QString());
    if (numbers.empty()) return std::nullopt;
    auto answer = numbers.front();
    numbers.pop_front();
    return answer;
  }
};

// The server, a client signed in as `user` (permission list left empty: everything allowed) and the
// two services a checkout takes.
struct CheckoutBench {
  explicit CheckoutBench(const DemoUser &user = demo::admin) {
    server = std::make_unique<SandboxFixture>();
    client = test_support::signed_in_client(*server, user);
    service = std::make_unique<SalesPosService>(*client);
    lov = std::make_unique<LovService>(*client);
  }
  ~CheckoutBench() { QThreadPool::globalInstance()->waitForDone(); }

  std::unique_ptr<SandboxFixture> server;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<SalesPosService> service;
  std::unique_ptr<LovService> lov;
};

// Counts the errors that reach the unhandled-error handler (the crash box) while it lives.
struct UnhandledErrors {
  UnhandledErrors() {
    previous = guard::set_unhandled_error_handler([this](std::exception_ptr) { ++count; });
  }
  ~UnhandledErrors() { guard::set_unhandled_error_handler(previous); }
  UnhandledErrors(const UnhandledErrors &) = delete;
  UnhandledErrors &operator=(const UnhandledErrors &) = delete;
  int count = 0;
  guard::Handler previous;
};

// A product as the server lists it, ready for the cart rules.
inline Json cart_item(const QString &reference, const QString &name, const QString &price,
                      const QString &tax_rate = QStringLiteral("0"),
                      const QString &tax_mode = QStringLiteral("EXCLUSIVE")) {
  return Json{{"reference", reference.toStdString()},
              {"display_value", name.toStdString()},
              {"unit", {{"reference", "U-PCS"}, {"display_value", "PCS"}}},
              {"sales_price", price.toStdString()},
              {"tax_rate", tax_rate.toStdString()},
              {"tax_mode", tax_mode.toStdString()},
              {"product_type", "SERVICE"}};
}
