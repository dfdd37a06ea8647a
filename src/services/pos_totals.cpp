#include "services/pos_totals.h"

#include "core/money.h"
#include "services/record_member.h"

using namespace Qt::StringLiterals;

namespace {

QString text_member(const Json &record, const char *key) {
  const Json &v = record_member(record, key);
  return v.is_string() ? QString::fromStdString(v.get_ref<const std::string &>()) : QString();
}

const Decimal kHundred(100);

}  // namespace

CartLineFigures PosTotals::line_figures(const CartLine &line) {
  const Decimal quantity = decimal_value(record_member(line, "quantity"));
  const Decimal price = decimal_value(record_member(line, "unit_price"));
  const Decimal discount = decimal_value(record_member(line, "discount_amount"));
  CartLineFigures f;
  f.taxable = quantity * price - discount;
  const QString mode = text_member(line, "tax_mode");
  const Decimal rate = decimal_value(record_member(line, "tax_rate"));
  if (mode == u"EXEMPT"_s) {
    f.total = f.taxable;
  } else if (mode == u"INCLUSIVE"_s) {
    // The price already holds the tax: take it out rather than charge it a second time.
    const Decimal base = kHundred + rate;
    if (!base.is_zero()) f.tax = f.taxable * rate / base;
    f.total = f.taxable;
  } else {
    f.tax = f.taxable * rate / kHundred;
    f.total = f.taxable + f.tax;
  }
  return f;
}

bool PosTotals::tax_included(const CartLine &line) { return text_member(line, "tax_mode") == u"INCLUSIVE"_s; }

CartRowResult PosTotals::row_result(const CartRowValues &row) {
  const Decimal taxable = row.quantity * row.price - row.discount;
  CartRowResult r;
  r.total = currency(row.tax_included ? taxable : taxable + row.tax);
  const Decimal base = row.tax_included ? taxable - row.tax : taxable;
  if (!row.tax.is_zero() && !base.is_zero()) r.tax_rate = row.tax * kHundred / base;
  return r;
}

CartSummary PosTotals::summarize(const std::vector<CartRowValues> &rows) {
  CartSummary s;
  Decimal added_tax;
  for (const CartRowValues &row : rows) {
    s.gross += row.quantity * row.price;
    s.discount += row.discount;
    s.tax += row.tax;
    if (!row.tax_included) added_tax += row.tax;
  }
  s.net_payable = currency(s.gross - s.discount + added_tax);
  s.gross = currency(s.gross);
  s.discount = currency(s.discount);
  s.tax = currency(s.tax);
  s.rounding = currency(Decimal());
  return s;
}

CartSummary PosTotals::recompute(const std::vector<CartLine> &lines) {
  std::vector<CartRowValues> rows;
  rows.reserve(lines.size());
  for (const CartLine &line : lines) {
    const CartLineFigures f = line_figures(line);
    rows.push_back({currency(decimal_value(record_member(line, "quantity"))), currency(decimal_value(record_member(line, "unit_price"))),
                    currency(decimal_value(record_member(line, "discount_amount"))), currency(f.tax), tax_included(line)});
  }
  return summarize(rows);
}

QString PosTotals::quantity_text(const Decimal &quantity) {
  if (quantity.is_integral()) return quantity.to_integral().reduced().to_string();
  return quantity.reduced().to_string();
}

QString PosTotals::price_text(const Decimal &price) {
  if (price.is_integral()) return price.to_integral().reduced().to_string();
  return currency(price).to_string();
}

QString PosTotals::total_text(const Decimal &total) { return group_thousands(price_text(total)); }

QString PosTotals::money_text(const Decimal &amount) { return group_thousands(currency(amount).to_string()); }

Decimal PosTotals::read_money(const QString &text) {
  QString plain = text;
  plain.remove(u',');
  return currency(plain.trimmed());
}

TenderFigures PosTotals::tender_figures(const Decimal &net_payable, const Decimal &credit,
                                        const Decimal &additional_total, const Decimal &received) {
  TenderFigures f;
  const Decimal remaining = net_payable - credit - additional_total;
  f.due = remaining > Decimal() ? remaining : Decimal();
  f.applied = received < f.due ? received : f.due;
  const Decimal over = received - f.applied;
  f.change = over > Decimal() ? over : Decimal();
  return f;
}

Json PosTotals::payment_values(const Decimal &net_payable, const Decimal &credit, const Decimal &received,
                               const QString &primary_code, const std::vector<AdditionalPayment> &additional) {
  const Decimal c = currency(credit);
  const Decimal t = currency(received);
  Decimal a;
  for (const AdditionalPayment &p : additional) a += currency(p.amount);
  const TenderFigures f = tender_figures(currency(net_payable), c, a, t);

  Json payments = Json::array();
  if (!f.applied.is_zero()) {
    Json p = Json::object();
    p["payment_method_code"] = (primary_code.isEmpty() ? u"CASH"_s : primary_code).toStdString();
    p["amount"] = currency(f.applied).to_json();
    p["received_amount"] = t.to_json();
    p["currency_code"] = "PKR";
    p["exchange_rate"] = "1";
    payments.push_back(std::move(p));
  }
  for (const AdditionalPayment &row : additional) {
    const Decimal amount = currency(row.amount);
    if (amount.is_zero()) continue;
    Json p = Json::object();
    p["payment_method_code"] = row.method_code.toStdString();
    p["amount"] = amount.to_json();
    p["received_amount"] = amount.to_json();
    const QString reference = row.reference.trimmed();
    p["transaction_reference"] = reference.isEmpty() ? Json() : Json(reference.toStdString());
    p["currency_code"] = "PKR";
    p["exchange_rate"] = "1";
    payments.push_back(std::move(p));
  }
  Json values = Json::object();
  values["payments"] = std::move(payments);
  values["credit_amount"] = c.to_json();
  return values;
}

std::optional<TenderRefusal> PosTotals::tender_refusal(const Decimal &net_payable, const Json &payment_values,
                                                       bool customer_selected) {
  const Decimal n = currency(net_payable);
  const Decimal c = currency(record_member(payment_values, "credit_amount"));
  if (c > n) return TenderRefusal{u"Payment"_s, u"Credit cannot exceed the net payable amount."_s};
  if (!c.is_zero() && !customer_selected)
    return TenderRefusal{u"Customer required"_s, u"Choose an active customer for a credit sale."_s};
  Decimal s;
  if (const Json &payments = record_member(payment_values, "payments"); payments.is_array())
    for (const Json &p : payments) s += currency(record_member(p, "amount"));
  if (s + c != n)
    return TenderRefusal{u"Payment incomplete"_s,
                         u"Allocate the full net payable amount. Remaining balance: "_s + money_text(n - s - c)};
  return std::nullopt;
}
