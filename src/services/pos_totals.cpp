/*
 * Works out what cart lines cost and how a sale is paid. sale_line_parts splits a line by batch
 * and rounds tax and total for each part; line_figures adds the parts up, and recompute carries
 * the results through row_values into summarize. On the payment side, payment_values uses
 * tender_figures to write the payment rows, and tender_refusal then checks those rows against the
 * net amount. The functions keep no state, so a changed cart or payment has to be passed through
 * them again.
 */
#include "services/pos_totals.h"

#include "core/money.h"
#include "services/record_member.h"

using namespace Qt::StringLiterals;

namespace {

// A value that is not text reads as empty, so a line without a tax mode is taxed like an exclusive
// one.
QString text_member(const Json &record, const char *key) {
  const Json &v = record_member(record, key);
  return v.is_string() ? QString::fromStdString(v.get_ref<const std::string &>()) : QString();
}

const Decimal kHundred(100);

// The tax of one sale line to the cent, as the posted sale carries it.
Decimal part_tax(const Decimal &taxable, const QString &mode, const Decimal &rate) {
  // The rate is a percentage. A taxable 200 at 17 gives 34 on top when exclusive; an inclusive 117
  // at 17 holds 117 * 17 / 117 = 17.
  if (mode == u"EXEMPT"_s) return currency(Decimal());
  if (mode == u"INCLUSIVE"_s) {
    // The price already holds the tax: take it out rather than charge it a second time.
    const Decimal base = kHundred + rate;
    // A rate of -100 makes the base zero, and the division is skipped.
    return currency(base.is_zero() ? Decimal() : taxable * rate / base);
  }
  return currency(taxable * rate / kHundred);
}

// An allocated quantity in the form of the counter's own quantities ("1" reads "1.00"), so every row
// of a receipt shows one format; a quantity finer than the cent stays exact.
Decimal part_quantity(const Decimal &quantity) {
  // Decimals compare by value, so 2 becomes 2.00 while 0.125 differs from its rounded form and is
  // returned unrounded.
  const Decimal cents = currency(quantity);
  return cents == quantity ? cents : quantity;
}

// The batch allocations of a batch line when they add up to its quantity; none otherwise (a
// re-allocation for a changed quantity is still to come, and the sale is not posted until it has).
std::vector<std::pair<Json, Decimal>> covering_allocations(const CartLine &line, const Decimal &quantity) {
  std::vector<std::pair<Json, Decimal>> out;
  const Json &allocations = record_member(line, "batch_allocations");
  if (!allocations.is_array()) return {};
  Decimal sum;
  for (const Json &a : allocations) {
    const Decimal q = decimal_value(record_member(a, "quantity"));
    out.emplace_back(record_member(a, "batch_number"), q);
    sum += q;
  }
  // All or nothing: 2 and 3 cover a quantity of 5, but for a quantity of 6 both are dropped and
  // the caller makes one part of the line.
  if (out.empty() || sum != quantity) return {};
  return out;
}

}  // namespace

std::vector<SaleLinePart> PosTotals::sale_line_parts(const CartLine &line) {
  const Decimal quantity = decimal_value(record_member(line, "quantity"));
  const Decimal price = decimal_value(record_member(line, "unit_price"));
  const Decimal discount = decimal_value(record_member(line, "discount_amount"));
  const QString mode = text_member(line, "tax_mode");
  const Decimal rate = decimal_value(record_member(line, "tax_rate"));
  const bool included = mode == u"INCLUSIVE"_s;
  const bool serial = record_member(line, "track_serial") == Json(true);
  const Json &serials = record_member(line, "serial_numbers");

  std::vector<std::pair<Json, Decimal>> allocations = covering_allocations(line, quantity);
  // From here on there is at least one part, so the loop below always has a last one to take the
  // remaining discount.
  if (allocations.empty()) allocations.emplace_back(record_member(line, "batch_number"), quantity);

  std::vector<SaleLinePart> parts;
  parts.reserve(allocations.size());
  size_t offset = 0;
  // Each part takes its share of the discount to the cent and the last one what is left, so the
  // shares a server keeping cents stores add up to the line's discount.
  Decimal discount_left = discount;
  for (size_t index = 0; index < allocations.size(); ++index) {
    SaleLinePart part;
    const Decimal &allocated = allocations[index].second;
    part.quantity = allocations.size() == 1 ? quantity : part_quantity(allocated);
    part.batch_number = allocations[index].first.is_null() ? Json() : allocations[index].first;
    // Serials are handed out in list order, one per whole unit: allocations of 2 and 1 over A, B,
    // C give A, B to the first part and C to the second. A shorter list leaves later parts with
    // fewer.
    const size_t count =
        serial ? static_cast<size_t>(allocated.to_integral(Decimal::Rounding::Down).to_string().toLongLong())
               : 0;
    for (size_t i = offset; i < offset + count && serials.is_array() && i < serials.size(); ++i)
      part.serial_numbers.push_back(serials[i]);
    offset += count;
    const bool last = index + 1 == allocations.size();
    // A discount of 10 over three allocations of 1 gives 3.33, 3.33 and 3.34.
    part.discount =
        last ? discount_left : (quantity.is_zero() ? Decimal() : currency(discount * allocated / quantity));
    discount_left = discount_left - part.discount;
    // Not rounded, unlike the tax and the total. For an inclusive line this amount still contains
    // the tax, which is why the total does not add it again.
    part.taxable = allocated * price - part.discount;
    part.tax = part_tax(part.taxable, mode, rate);
    part.total = currency(included ? part.taxable : part.taxable + part.tax);
    parts.push_back(std::move(part));
  }
  return parts;
}

// Adds tax already rounded for each part: two parts of 1.03 at 10 percent give 0.10 + 0.10 = 0.20,
// where the undivided line would start from 0.206.
CartLineFigures PosTotals::line_figures(const CartLine &line) {
  CartLineFigures f;
  for (const SaleLinePart &part : sale_line_parts(line)) {
    f.taxable += part.taxable;
    f.tax += part.tax;
    f.total += part.total;
  }
  return f;
}

bool PosTotals::tax_included(const CartLine &line) { return text_member(line, "tax_mode") == u"INCLUSIVE"_s; }

CartLine PosTotals::rounded_line(const CartLine &line) {
  // Works on a copy, so the caller's line keeps its exact values; the tax rate and the allocations
  // are not rounded.
  CartLine out = line;
  if (!out.is_object()) return out;
  for (const char *key : {"quantity", "unit_price", "discount_amount"})
    out[key] = currency(decimal_value(record_member(line, key))).to_json();
  return out;
}

CartRowValues PosTotals::row_values(const CartLine &line) {
  return {decimal_value(record_member(line, "quantity")), decimal_value(record_member(line, "unit_price")),
          decimal_value(record_member(line, "discount_amount")), line_figures(line).tax, tax_included(line)};
}

CartSummary PosTotals::summarize(const std::vector<CartRowValues> &rows) {
  CartSummary s;
  Decimal added_tax;
  for (const CartRowValues &row : rows) {
    s.gross += row.quantity * row.price;
    s.discount += row.discount;
    s.tax += row.tax;
    // Inclusive tax is already in the gross. An exclusive row of 100 and an inclusive row of 117,
    // each with 17 tax, give a gross of 217, a tax of 34 and a net of 234.
    if (!row.tax_included) added_tax += row.tax;
  }
  // Must come before the sums are rounded below, so the net is rounded once from exact values.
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
  for (const CartLine &line : lines) rows.push_back(row_values(rounded_line(line)));
  return summarize(rows);
}

QString PosTotals::quantity_text(const Decimal &quantity) {
  if (quantity.is_integral()) return quantity.to_integral().reduced().to_string();
  return quantity.reduced().to_string();
}

QString PosTotals::price_text(const Decimal &price) {
  // Whole prices go without decimals and others with two: 150.00 reads 150, while 150.5 reads
  // 150.50. money_text always goes through the cent.
  if (price.is_integral()) return price.to_integral().reduced().to_string();
  return currency(price).to_string();
}

QString PosTotals::total_text(const Decimal &total) { return group_thousands(price_text(total)); }

QString PosTotals::money_text(const Decimal &amount) { return group_thousands(currency(amount).to_string()); }

Decimal PosTotals::read_money(const QString &text) {
  // Takes back grouped text: "1,250.50" is read as 1250.50.
  QString plain = text;
  plain.remove(u',');
  return currency(plain.trimmed());
}

TenderFigures PosTotals::tender_figures(const Decimal &net_payable, const Decimal &credit,
                                        const Decimal &additional_total, const Decimal &received) {
  TenderFigures f;
  // With a net of 1000, credit 200 and other payments 300, 500 is due. Receiving 600 applies 500
  // and gives 100 change; receiving 400 applies 400 and gives none. If credit and other payments
  // exceed the net, the due amount stops at 0.
  const Decimal remaining = net_payable - credit - additional_total;
  f.due = remaining > Decimal() ? remaining : Decimal();
  f.applied = received < f.due ? received : f.due;
  const Decimal over = received - f.applied;
  f.change = over > Decimal() ? over : Decimal();
  return f;
}

Json PosTotals::payment_values(const Decimal &net_payable, const Decimal &credit, const Decimal &received,
                               const QString &primary_code,
                               const std::vector<AdditionalPayment> &additional) {
  // Each amount is rounded before any sum, so the rows written below add up to the figures used
  // here.
  const Decimal c = currency(credit);
  const Decimal t = currency(received);
  Decimal a;
  for (const AdditionalPayment &p : additional) a += currency(p.amount);
  const TenderFigures f = tender_figures(currency(net_payable), c, a, t);

  Json payments = Json::array();
  // Nothing applied means no primary row, as in a sale wholly on credit.
  if (!f.applied.is_zero()) {
    Json p = Json::object();
    p["payment_method_code"] = (primary_code.isEmpty() ? u"CASH"_s : primary_code).toStdString();
    p["amount"] = currency(f.applied).to_json();
    // Holds what was handed over, while amount holds what was applied: 600 against 500 when 100
    // goes back as change.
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
  // The checks run in a fixed order and the first failure is returned: credit above the net,
  // credit without a customer, then the balance.
  if (c > n) return TenderRefusal{u"Payment"_s, u"Credit cannot exceed the net payable amount."_s};
  if (!c.is_zero() && !customer_selected)
    return TenderRefusal{u"Customer required"_s, u"Choose an active customer for a credit sale."_s};
  Decimal s;
  // Sums the applied amounts and not the received ones, so change does not count as payment.
  if (const Json &payments = record_member(payment_values, "payments"); payments.is_array())
    for (const Json &p : payments) s += currency(record_member(p, "amount"));
  // The match must be exact, so too much is refused as well as too little. A net of 1000 with
  // credit 200 and payments of 700 reports 100.00 remaining.
  if (s + c != n)
    return TenderRefusal{
        u"Payment incomplete"_s,
        u"Allocate the full net payable amount. Remaining balance: "_s + money_text(n - s - c)};
  return std::nullopt;
}
