/*
 * Holds the fixed card and chart tables and the rules that turn the server's JSON into display
 * text and plottable numbers. Key figures are handled leniently: a missing one gets a fixed text
 * and an unreadable one is shown as it came. Chart points are handled strictly: a value that is
 * present but not a finite number stops the whole list with its position. The page picks its cards
 * here, sends the query built here, and passes each part of the answer back through these
 * functions.
 */
#include "ui/pages/dashboard/dashboard_tables.h"

#include "core/decimal.h"
#include "core/text_repair.h"
#include "core/validation_error.h"

#include <QRegularExpression>
#include <QUuid>
#include <cmath>

using namespace Qt::StringLiterals;

// Each row gives label, KPI key, icon, report module and report code. The KPI key must be unique,
// since the page files its labels and buttons under it. A report may serve several cards, as
// daily-sales-summary does.
const std::vector<DashboardCard> CARDS = {
    {u"Today Sales"_s, u"today_sales"_s, u"sales_value"_s, u"sales"_s, u"daily-sales-summary"_s},
    {u"Today Transactions"_s, u"today_transactions"_s, u"transactions"_s, u"sales"_s,
     u"sales-invoice-register"_s},
    {u"Today Returns"_s, u"today_returns"_s, u"refresh"_s, u"sales"_s, u"sales-returns"_s},
    {u"Today Refunds"_s, u"today_refunds"_s, u"cash_banking"_s, u"sales"_s, u"refunds"_s},
    {u"Today Net Sales"_s, u"today_net_sales"_s, u"chart"_s, u"sales"_s, u"net-sales"_s},
    {u"Average Basket Value"_s, u"average_basket_value"_s, u"reports"_s, u"sales"_s,
     u"daily-sales-summary"_s},
    {u"Cash Sales"_s, u"cash_sales"_s, u"cash_banking"_s, u"sales"_s, u"cash-sales"_s},
    {u"Card Sales"_s, u"card_sales"_s, u"card"_s, u"sales"_s, u"card-sales"_s},
    {u"Bank / Wallet Sales"_s, u"bank_wallet_sales"_s, u"cash_banking"_s, u"sales"_s, u"bank-wallet-sales"_s},
    {u"Credit Sales"_s, u"credit_sales"_s, u"customers"_s, u"sales"_s, u"credit-sales"_s},
    {u"Outstanding Receivables"_s, u"outstanding_receivables"_s, u"customers"_s, u"customers"_s,
     u"customer-outstanding-summary"_s},
    {u"Outstanding Payables"_s, u"outstanding_payables"_s, u"suppliers"_s, u"purchasing"_s,
     u"supplier-outstanding"_s},
    {u"Cash on Hand"_s, u"cash_on_hand"_s, u"cash_banking"_s, u"cash"_s, u"daily-cash-position"_s},
    {u"Payment Account Balance"_s, u"payment_account_balance"_s, u"cash_banking"_s, u"cash"_s,
     u"payment-account-balance"_s},
    {u"Today Expenses"_s, u"today_expenses"_s, u"purchases"_s, u"expenses"_s, u"expense-register"_s},
    {u"Low Stock Products"_s, u"low_stock_products"_s, u"inventory"_s, u"inventory"_s, u"low-stock"_s},
    {u"Out of Stock Products"_s, u"out_of_stock_products"_s, u"products"_s, u"inventory"_s,
     u"out-of-stock"_s},
    {u"Expiring Batches"_s, u"expiring_batches"_s, u"notifications"_s, u"inventory"_s, u"batch-expiry"_s},
    {u"Open Purchase Orders"_s, u"open_purchase_orders"_s, u"purchases"_s, u"purchasing"_s, u"po-status"_s},
    {u"Pending GRNs"_s, u"pending_grns"_s, u"stock"_s, u"purchasing"_s, u"grn-register"_s},
    {u"Pending Supplier Invoices"_s, u"pending_supplier_invoices"_s, u"suppliers"_s, u"purchasing"_s,
     u"supplier-invoice-register"_s},
    {u"Overdue Customer Invoices"_s, u"overdue_customer_invoices"_s, u"customers"_s, u"customers"_s,
     u"overdue-invoices"_s},
    {u"Overdue Supplier Invoices"_s, u"overdue_supplier_invoices"_s, u"suppliers"_s, u"purchasing"_s,
     u"supplier-overdue"_s},
    {u"Open POS Sessions"_s, u"open_pos_sessions"_s, u"user"_s, u"cash"_s, u"cashier-session-register"_s},
    {u"Cash Variances for Review"_s, u"cash_variances_requiring_review"_s, u"notifications"_s, u"cash"_s,
     u"cash-variance-review"_s},
};

// The figures the SIMPLE layout keeps, and the two cards only it has.
const QStringList SIMPLE_CARD_KEYS = {
    u"cash_sales"_s,      u"today_sales"_s,        u"credit_sales"_s,           u"cash_in_counter"_s,
    u"today_purchases"_s, u"low_stock_products"_s, u"outstanding_receivables"_s};

// Their keys also stand in SIMPLE_CARD_KEYS but not in CARDS, so the filter in dashboard_cards
// does not find them and they are appended separately.
const std::vector<DashboardCard> SIMPLE_ONLY_CARDS = {
    {u"Today Purchases"_s, u"today_purchases"_s, u"purchases"_s, u"purchasing"_s, u"purchases"_s},
    {u"Cash in Counter"_s, u"cash_in_counter"_s, u"cash_banking"_s, u"cash"_s, u"cashier-session-register"_s},
};

// The key selects both the list in the answer and the view on the page, so it must be unique as
// well. The title is only shown.
const std::vector<DashboardChart> CHARTS = {
    {u"Sales Trend"_s, u"sales_trend"_s, DashboardChartKind::Line},
    {u"Payment Method Mix"_s, u"payment_method_mix"_s, DashboardChartKind::Bar},
    {u"Top Products"_s, u"top_products"_s, DashboardChartKind::Bar},
    {u"Top Categories"_s, u"top_categories"_s, DashboardChartKind::Bar},
    {u"Branch Sales Comparison"_s, u"branch_sales_comparison"_s, DashboardChartKind::Bar},
    {u"Cashier Performance"_s, u"cashier_performance"_s, DashboardChartKind::Bar},
    {u"Sales vs Returns"_s, u"sales_vs_returns"_s, DashboardChartKind::Bar},
    {u"Receivables Ageing"_s, u"receivables_ageing"_s, DashboardChartKind::Bar},
    {u"Payables Ageing"_s, u"payables_ageing"_s, DashboardChartKind::Bar},
    {u"Expense Categories"_s, u"expense_category_breakdown"_s, DashboardChartKind::Bar},
    {u"Stock Value"_s, u"stock_value_trend"_s, DashboardChartKind::Line},
};

// The order comes from CARDS, not from the key list. Simple mode gives today_sales, cash_sales,
// credit_sales, outstanding_receivables and low_stock_products, then today_purchases and
// cash_in_counter. A key found in neither table adds no card.
std::vector<DashboardCard> dashboard_cards(bool simple_mode) {
  if (!simple_mode) return CARDS;
  std::vector<DashboardCard> cards;
  for (const DashboardCard &card : CARDS)
    if (SIMPLE_CARD_KEYS.contains(card.kpi_key)) cards.push_back(card);
  cards.insert(cards.end(), SIMPLE_ONLY_CARDS.begin(), SIMPLE_ONLY_CARDS.end());
  return cards;
}

namespace {

// Two decimals, half up, grouped; nothing when the value does not fit the decimal context.
std::optional<QString> two_places(const Decimal &value) {
  // Rounding happens before grouping: 1234.565 becomes 1234.57, and 7 becomes 7.00. The caller
  // falls back to the plain text when this returns nothing.
  try {
    return group_thousands(value.quantize(-2, Decimal::Rounding::HalfUp).to_string());
  } catch (const DecimalError &) {
    return std::nullopt;
  }
}

// A whole number of any length, grouped; nothing when the text is not one.
std::optional<QString> whole_number(const QString &text) {
  // Working on the digits as text avoids any integer limit. Leading zeros are dropped, but the
  // last digit is kept: "-007" gives -7, "+5" gives 5 and "000" gives 0.
  static const QRegularExpression pattern(u"^([+-]?)0*(\\d+)$"_s);
  const auto match = pattern.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  const QString digits = match.captured(2);
  // The sign is dropped for zero, so "-0" is shown as 0.
  const bool negative = match.captured(1) == u"-"_s && digits != u"0"_s;
  return group_thousands((negative ? u"-"_s : QString()) + digits);
}

}  // namespace

QString format_kpi_value(const Json &value) {
  if (value.is_number_float()) {
    if (const auto d = Decimal::try_from_json(value))
      if (auto text = two_places(*d)) return *text;
    return value_text(value);
  }
  const QString text = value_text(value);
  if (text.contains(u'.')) {
    if (const auto d = Decimal::from_string(text))
      if (auto formatted = two_places(*d)) return *formatted;
    return text;
  }
  if (auto formatted = whole_number(text)) return *formatted;
  return text;
}

QString kpi_text(const Json &kpis, const QString &kpi_key) {
  const std::string key = kpi_key.toStdString();
  // The order of the tests matters: looking up a member by key needs an object, and on a constant
  // object the key must exist.
  if (!kpis.is_object() || !kpis.contains(key) || kpis[key].is_null()) return kNotAuthorized;
  return format_kpi_value(kpis[key]);
}

// The empty object lets callers look up members without checking the answer's shape again.
Json answer_object(const Json &answer, const char *member) {
  if (answer.is_object() && answer.contains(member) && answer[member].is_object()) return answer[member];
  return Json::object();
}

Json chart_entry(const Json &charts, const QString &chart_key) {
  const std::string key = chart_key.toStdString();
  if (charts.is_object() && charts.contains(key) && charts[key].is_array()) return charts[key];
  return Json::array();
}

namespace {

// A label that is null or has empty text counts as missing: an empty label with code "A1" gives
// "A1". With neither, the empty result still holds the point's place in the category list.
QString category_text(const Json &point) {
  for (const char *key : {"label", "code"}) {
    if (!point.contains(key)) continue;
    const Json &v = point[key];
    if (v.is_null()) continue;
    const QString text = value_text(v);
    if (!text.isEmpty()) return text;
  }
  return QString();
}

double point_value(const Json &point, qsizetype position) {
  // This helper does not return, and the code after its calls relies on that. Positions are
  // counted from 0 inside and from 1 in the message, so the first point is reported as "Point 1".
  const auto refuse = [position](const QString &why) {
    throw ValidationError(u"Point %1: %2"_s.arg(position + 1).arg(why));
  };
  // A missing value still yields a number, so the value list stays as long as the category list.
  if (!point.contains("value")) return 0.0;
  const Json &v = point["value"];
  if (v.is_null()) return 0.0;
  double number = 0.0;
  if (v.is_number()) {
    number = v.get<double>();
  } else if (v.is_string()) {
    const QString text = QString::fromStdString(v.get<std::string>()).trimmed();
    if (text.isEmpty()) return 0.0;
    bool ok = false;
    // The conversion uses the C locale whatever the user's settings: "12.5" is read, "12,5" is
    // refused.
    number = text.toDouble(&ok);
    if (!ok) refuse(u"the value \"%1\" is not a number."_s.arg(text));
  } else {
    // Booleans, lists and objects end here.
    refuse(u"the value is not a number."_s);
  }
  // A text such as "nan" passes the conversion above, so finiteness needs its own test before the
  // value reaches an axis.
  if (!std::isfinite(number)) refuse(u"the value is not a finite number."_s);
  return number;
}

}  // namespace

// Both lists grow together, so entry i of one belongs to entry i of the other. A throw discards
// what was read so far, and the caller gets either the whole list or nothing.
ChartPoints chart_points(const Json &points) {
  ChartPoints out;
  if (!points.is_array()) return out;
  qsizetype position = 0;
  for (const Json &point : points) {
    if (!point.is_object()) throw ValidationError(u"Point %1 is not an object."_s.arg(position + 1));
    out.categories.append(category_text(point));
    out.values.append(point_value(point, position));
    ++position;
  }
  return out;
}

QString new_dashboard_reference() {
  // The Id128 form has no braces or dashes, so its first eight characters are all hex digits.
  return u"DASH-"_s + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
}

Json dashboard_query(const QDate &date_from, const QDate &date_to, const std::optional<QString> &company_ref,
                     const std::optional<QString> &branch_ref) {
  const auto text = [](const std::optional<QString> &v) { return v ? v->toStdString() : std::string(); };
  // Each inner pair starts with a string, which makes the nested braces a JSON object and not an
  // array.
  return Json{{"date_from", date_from.toString(u"yyyy-MM-dd"_s).toStdString()},
              {"date_to", date_to.toString(u"yyyy-MM-dd"_s).toStdString()},
              {"company_ref", text(company_ref)},
              {"branch_ref", text(branch_ref)}};
}
