#pragma once
// A sale the demo counter can post: its terminal, its open session and an untracked product with
// its unit, so a test states only the figures it is about.
#include "demo_refs.h"
#include "sandbox_store.h"

#include <string>

namespace demo_sale {

inline constexpr const char *kTerminal = "rd586122a836de73dec223eb0";  // T-01
inline constexpr const char *kSession = "r0d70eb94ba964b54f6102d95";   // SES-0001, open on T-01
inline constexpr const char *kTea = demo_refs::kTea;                   // PRD-TEA, 42 in stock, untracked
inline constexpr const char *kPieces = "r161e4d3085d9a7775f782b0a";    // its unit

inline Json line(const std::string &quantity, const std::string &price,
                 const std::string &tax_mode = "EXEMPT", const std::string &tax_rate = "0",
                 const std::string &discount = "0") {
  return Json{{"product_ref", kTea}, {"unit_ref", kPieces},         {"quantity", quantity},
              {"unit_price", price}, {"discount_amount", discount}, {"tax_rate", tax_rate},
              {"tax_mode", tax_mode}};
}

inline Json body(const Json &lines, const Json &payments = Json::array(),
                 const std::string &credit = "0.00") {
  return Json{{"terminal_ref", kTerminal},
              {"session_ref", kSession},
              {"lines", lines},
              {"payments", payments},
              {"credit_amount", credit}};
}

inline Json cash(const std::string &amount, const std::string &received = std::string()) {
  return Json{{"payment_method_code", "CASH"},
              {"amount", amount},
              {"received_amount", received.empty() ? amount : received}};
}

}  // namespace demo_sale
