#include "sandbox_till.h"

#include "sandbox_helpers.h"
#include "sandbox_records.h"

#include <algorithm>

namespace till {

namespace {

using amounts::Micro;
using helpers::text_of;

struct Drawer {
  Micro sales = 0;  // cash taken less change given
  Micro in = 0;
  Micro out = 0;
};

Drawer drawer_of(const Json &doc, const AuthContext &who, const std::string &session_ref, const Json *pending = nullptr) {
  Drawer d;
  Json &all = const_cast<Json &>(doc);
  for (const Json &sale : records::items_of(all, "sales")) {
    if (!records::mine(sale, who) || text_of(sale, "session_ref") != session_ref || text_of(sale, "status") != "POSTED") continue;
    for (const Json &p : sale.value("payments", Json::array())) {
      if (!is_cash(p)) continue;
      const Micro amount = amounts::or_zero(p.value("amount", Json("0")));
      const Micro taken = amounts::or_zero(p.value("received_amount", p.value("amount", Json("0"))));
      d.sales += taken - std::max<Micro>(0, taken - amount);
    }
  }
  const auto count = [&](const Json &m) {
    if (!records::mine(m, who) || text_of(m, "status") != "POSTED") return;
    const std::string session = text_of(m, "session_reference").empty() ? text_of(m, "session_ref") : text_of(m, "session_reference");
    if (session != session_ref) return;
    const Micro amount = amounts::or_zero(m.value("amount", Json("0")));
    if (text_of(m, "direction") == "IN") d.in += amount;
    if (text_of(m, "direction") == "OUT") d.out += amount;
  };
  for (const Json &m : records::items_of(all, "cash-movements"))
    if (!pending || text_of(m, "reference") != text_of(*pending, "reference")) count(m);
  if (pending) count(*pending);
  return d;
}

}  // namespace

bool is_cash(const Json &payment) {
  for (const char *key : {"payment_method_code", "method", "payment_method"}) {
    const std::string code = helpers::lower(text_of(payment, key));
    if (!code.empty()) return code.rfind("cash", 0) == 0;
  }
  return false;
}

Micro expected_cash(const Json &doc, const AuthContext &who, const Json &session) {
  const Drawer d = drawer_of(doc, who, text_of(session, "reference"));
  return amounts::or_zero(session.value("opening_cash", Json("0"))) + d.sales + d.in - d.out;
}

void refresh_session(Json &doc, const AuthContext &who, const std::string &session_ref, const Json *pending) {
  if (session_ref.empty()) return;
  for (Json &s : records::items_of(doc, "pos-sessions")) {
    if (!records::mine(s, who) || text_of(s, "reference") != session_ref) continue;
    if (text_of(s, "status") != "OPEN") return;  // a closed session keeps what it was closed with
    const Drawer d = drawer_of(doc, who, session_ref, pending);
    s["expected_cash"] = amounts::text(amounts::or_zero(s.value("opening_cash", Json("0"))) + d.sales + d.in - d.out);
    s["cash_in"] = amounts::text(d.in);
    s["cash_out"] = amounts::text(d.out);
    return;
  }
}

}  // namespace till
