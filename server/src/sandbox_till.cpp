/*
 * Works out how much cash a sale's payments leave in the drawer and posts cash amounts to a
 * counter session. Sums are done in Micro, while the session in the document holds them as text,
 * so each posting converts on the way in and out.
 */
#include "sandbox_till.h"

#include "sandbox_helpers.h"
#include "sandbox_records.h"

#include <algorithm>

namespace till {

using amounts::Micro;
using helpers::text_of;

bool is_cash(const Json &payment) {
  // The first key with text decides alone; later keys are not consulted.
  for (const char *key : {"payment_method_code", "method", "payment_method"}) {
    const std::string code = helpers::lower(text_of(payment, key));
    // A prefix match, so "cash_eur" counts as cash.
    if (!code.empty()) return code.rfind("cash", 0) == 0;
  }
  return false;
}

Micro cash_kept(const Json &sale) {
  Micro kept = 0;
  for (const Json &p : sale.value("payments", Json::array())) {
    if (!is_cash(p)) continue;
    const Micro amount = amounts::or_zero(p.value("amount", Json("0")));
    const Micro taken = amounts::or_zero(p.value("received_amount", p.value("amount", Json("0"))));
    // Only the part above the amount is change: 100 taken for 80 keeps 80, while 50 taken for 80
    // keeps 50.
    kept += taken - std::max<Micro>(0, taken - amount);
  }
  return kept;
}

void add_to_session(Json &doc, const AuthContext &who, const std::string &session_ref, Micro cash,
                    Micro cash_in, Micro cash_out) {
  if (session_ref.empty()) return;
  for (Json &s : records::items_of(doc, "pos-sessions")) {
    if (!records::mine(s, who) || text_of(s, "reference") != session_ref) continue;
    if (text_of(s, "status") != "OPEN") return;  // a closed session keeps what it was closed with
    // The first posting starts from the opening cash: 100 opening, 80 from sales, 20 in and 50 out
    // gives 150.
    const Json held = s.contains("expected_cash") && !s["expected_cash"].is_null()
                          ? s["expected_cash"]
                          : s.value("opening_cash", Json("0"));
    s["expected_cash"] = amounts::text(amounts::or_zero(held) + cash + cash_in - cash_out);
    s["cash_in"] = amounts::text(amounts::or_zero(s.value("cash_in", Json("0"))) + cash_in);
    s["cash_out"] = amounts::text(amounts::or_zero(s.value("cash_out", Json("0"))) + cash_out);
    return;
  }
}

}  // namespace till
