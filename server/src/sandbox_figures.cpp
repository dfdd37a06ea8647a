#include "sandbox_figures.h"

#include "sandbox_amounts.h"
#include "sandbox_helpers.h"
#include "sandbox_records.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <vector>

namespace figures {

namespace {

using amounts::Micro;
using helpers::text_of;

// Where a record belongs: codes, empty when it does not say.
struct Scope {
  std::string company;
  std::string branch;
};

class DashboardFigures {
 public:
  DashboardFigures(const Json &doc, const AuthContext &who, Scope scope, std::string from, std::string to)
      : doc_(doc), who_(who), scope_(std::move(scope)), from_(std::move(from)), to_(std::move(to)) {}

  Json answer() {
    sales();
    Json kpis = Json::object();
    kpis["today_sales"] = amounts::text(sales_);
    kpis["today_transactions"] = transactions_;
    kpis["today_returns"] = amounts::text(returns_);
    kpis["today_refunds"] = amounts::text(refunds_);
    kpis["today_net_sales"] = amounts::text(sales_ - returns_);
    kpis["average_basket_value"] =
        amounts::text(transactions_ ? amounts::to_cents(amounts::mul_div(sales_, amounts::kMicro, transactions_ * amounts::kMicro)) : 0);
    kpis["cash_sales"] = amounts::text(by_method_["Cash"]);
    kpis["card_sales"] = amounts::text(by_method_["Card"]);
    kpis["bank_wallet_sales"] = amounts::text(by_method_["Bank / Wallet"]);
    kpis["credit_sales"] = amounts::text(by_method_["Credit"]);
    Micro receivables = 0;
    long long overdue_customers = 0;
    for (const Json &c : each_row("customers")) {
      receivables += money(c, "current_outstanding");
      overdue_customers += money(c, "overdue_amount") > 0;
    }
    kpis["outstanding_receivables"] = amounts::text(receivables);
    kpis["overdue_customer_invoices"] = overdue_customers;
    payables(kpis);
    cash(kpis);
    stock(kpis);
    purchasing(kpis);
    Json charts = Json::object();
    charts["sales_trend"] = points(trend_);
    charts["payment_method_mix"] = Json::array();
    for (const char *label : {"Cash", "Card", "Bank / Wallet", "Credit"})
      if (by_method_[label] != 0) charts["payment_method_mix"].push_back({{"label", label}, {"value", amounts::text(by_method_[label])}});
    charts["top_products"] = top(products_, 5);
    charts["top_categories"] = top(categories_, 5);
    charts["branch_sales_comparison"] = Json::array();
    for (const auto &[code, value] : branches_) charts["branch_sales_comparison"].push_back({{"code", code}, {"value", amounts::text(value)}});
    charts["cashier_performance"] = top(cashiers_, 10);
    charts["sales_vs_returns"] = Json::array({{{"label", "Sales"}, {"value", amounts::text(sales_)}},
                                              {{"label", "Returns"}, {"value", amounts::text(returns_)}},
                                              {{"label", "Refunds"}, {"value", amounts::text(refunds_)}}});
    Json receivable_buckets = Json::array();
    std::map<std::string, Micro> buckets;
    for (const Json &a : each_row("customer-ageing")) buckets[text_of(a, "bucket")] += money(a, "outstanding_amount");
    for (const auto &[label, value] : buckets)
      if (!label.empty()) receivable_buckets.push_back({{"label", label}, {"value", amounts::text(value)}});
    charts["receivables_ageing"] = receivable_buckets;
    charts["payables_ageing"] = Json::array();
    for (const char *label : {"0-30 days", "31-60 days", "61-90 days", "90+ days"})
      charts["payables_ageing"].push_back({{"label", label}, {"value", amounts::text(payable_ageing_[label])}});
    charts["expense_category_breakdown"] = top(expense_categories_, 10);
    charts["stock_value_trend"] = Json::array({{{"label", to_}, {"value", amounts::text(stock_value_)}}});
    return Json{{"kpis", kpis}, {"charts", charts}};
  }

 private:
  const Json &doc_;
  const AuthContext &who_;
  Scope scope_;
  std::string from_, to_;
  Micro sales_ = 0, returns_ = 0, refunds_ = 0, stock_value_ = 0;
  long long transactions_ = 0;
  std::map<std::string, Micro> by_method_, trend_, products_, categories_, branches_, cashiers_, expense_categories_,
      payable_ageing_;

  static Micro money(const Json &r, const char *key) { return amounts::or_zero(r.value(key, Json("0"))); }

  std::vector<const Json *> each(const char *key) const {
    std::vector<const Json *> out;
    const Json &list = helpers::member(doc_, key);
    if (list.is_array())
      for (const Json &r : list)
        if (records::mine(r, who_)) out.push_back(&r);
    return out;
  }
  // Iterable of references, so `for (const Json &r : each(...))` reads naturally.
  struct Rows {
    std::vector<const Json *> rows;
    struct It {
      std::vector<const Json *>::const_iterator at;
      const Json &operator*() const { return **at; }
      It &operator++() { return ++at, *this; }
      bool operator!=(const It &o) const { return at != o.at; }
    };
    It begin() const { return {rows.begin()}; }
    It end() const { return {rows.end()}; }
  };
  Rows each_row(const char *key) const { return Rows{each(key)}; }

  const Json *by_reference(const char *key, const std::string &ref) const {
    if (ref.empty()) return nullptr;
    for (const Json *r : each(key))
      if (text_of(*r, "reference") == ref) return r;
    return nullptr;
  }
  std::string company_of_branch(const std::string &branch) const {
    for (const Json *b : each("admin/branches"))
      if (text_of(*b, "code") == branch) return text_of(*b, "company_code");
    return {};
  }

  Scope place_of(const Json &r) const {
    Scope at;
    at.branch = text_of(r, "branch_code");
    if (at.branch.empty())
      for (const char *key : {"branch_reference", "branch_ref"})
        if (const Json *b = by_reference("admin/branches", text_of(r, key))) at.branch = text_of(*b, "code");
    if (at.branch.empty()) at.branch = helpers::first_word(text_of(r, "branch"));
    if (at.branch.empty())
      if (const Json *t = by_reference("pos-terminals", text_of(r, "terminal_ref")))
        at.branch = helpers::first_word(text_of(*t, "branch"));
    at.company = text_of(r, "company_code");
    if (at.company.empty())
      for (const char *key : {"company_reference", "company_ref"})
        if (const Json *c = by_reference("admin/companies", text_of(r, key))) at.company = text_of(*c, "code");
    if (at.company.empty()) at.company = helpers::first_word(text_of(r, "company"));
    if (at.company.empty() && !at.branch.empty()) at.company = company_of_branch(at.branch);
    return at;
  }
  bool in_scope(const Scope &at) const {
    if (!scope_.company.empty() && !at.company.empty() && at.company != scope_.company) return false;
    if (!scope_.branch.empty() && !at.branch.empty() && at.branch != scope_.branch) return false;
    return true;
  }
  bool counts(const Json &r) const { return in_scope(place_of(r)); }
  bool dated(const Json &r, const char *key) const {
    const std::string day = text_of(r, key).substr(0, 10);
    return !day.empty() && day >= from_ && day <= to_;
  }

  std::string method_group(const Json &payment) const {
    std::string code = text_of(payment, "payment_method_code");
    if (code.empty()) code = text_of(payment, "payment_method");
    std::string category = code;
    for (const Json *m : each("payment-methods"))
      if (text_of(*m, "code") == code && !text_of(*m, "payment_category").empty()) category = text_of(*m, "payment_category");
    category = helpers::lower(category);
    if (category.rfind("cash", 0) == 0) return "Cash";
    if (category.rfind("card", 0) == 0) return "Card";
    if (category.rfind("credit", 0) == 0) return "Credit";
    return "Bank / Wallet";
  }

  void sales() {
    std::map<std::string, const Json *> sold;  // by reference, for the returns
    for (const Json &s : each_row("sales")) {
      if (text_of(s, "status") != "POSTED" || !dated(s, "sale_date") || !counts(s)) continue;
      sold[text_of(s, "reference")] = &s;
      const Micro net = money(s, "net_amount");
      sales_ += net;
      ++transactions_;
      trend_[text_of(s, "sale_date").substr(0, 10)] += net;
      branches_[place_of(s).branch] += net;
      cashiers_[text_of(s, "cashier").empty() ? "Unassigned" : text_of(s, "cashier")] += net;
      by_method_["Credit"] += money(s, "credit_amount");
      for (const Json &p : s.value("payments", Json::array())) {
        // What a payment settled: a cash tender above its share was change.
        by_method_[method_group(p)] += money(p, "amount");
      }
      for (const Json &line : s.value("lines", Json::array())) {
        Micro amount = money(line, "net_amount");
        if (amount == 0) amount = money(line, "line_total");
        if (amount == 0) amount = amounts::to_cents(amounts::mul(money(line, "quantity"), money(line, "unit_price")));
        const Json *product = by_reference("catalog/products", text_of(line, "product_reference"));
        products_[product ? text_of(*product, "name") : text_of(line, "product")] += amount;
        if (product && !text_of(*product, "category").empty()) categories_[text_of(*product, "category")] += amount;
      }
    }
    static const std::set<std::string> open_returns{"DRAFT", "SUBMITTED", "APPROVED", "CANCELLED", "REJECTED"};
    for (const Json &r : each_row("sales-returns")) {
      if (open_returns.count(text_of(r, "status")) || !dated(r, "return_date")) continue;
      const Json *sale = by_reference("sales", text_of(r, "original_sale_ref").empty() ? text_of(r, "sale_ref") : text_of(r, "original_sale_ref"));
      if (!in_scope(place_of(sale ? *sale : r))) continue;
      returns_ += money(r, "net_amount");
    }
    for (const Json &f : each_row("refunds")) {
      const std::string status = text_of(f, "status");
      if (status == "CANCELLED" || status == "REVERSED" || status == "DRAFT" || !dated(f, "refund_date")) continue;
      refunds_ += money(f, "amount");
    }
  }

  void payables(Json &kpis) {
    Micro open = 0;
    long long overdue = 0, pending = 0;
    for (const Json &i : each_row("payables/invoices")) {
      if (!counts(i)) continue;
      const std::string status = text_of(i, "status");
      pending += status == "DRAFT" || status == "SUBMITTED" || status == "APPROVED";
      const Micro left = money(i, "outstanding_amount");
      if (status != "POSTED" || left <= 0) continue;
      open += left;
      const std::string due = text_of(i, "due_date").substr(0, 10);
      overdue += !due.empty() && due < to_;
      const long long days = due.empty() || due >= to_ ? 0 : days_between(due, to_);
      payable_ageing_[days <= 30 ? "0-30 days" : days <= 60 ? "31-60 days" : days <= 90 ? "61-90 days" : "90+ days"] += left;
    }
    kpis["outstanding_payables"] = amounts::text(open);
    kpis["overdue_supplier_invoices"] = overdue;
    kpis["pending_supplier_invoices"] = pending;
  }

  void cash(Json &kpis) {
    Micro on_hand = 0, accounts = 0, in_counter = 0, expenses = 0;
    long long open_sessions = 0, variances = 0;
    for (const Json &a : each_row("payment-accounts")) {
      if (!counts(a) || text_of(a, "status") == "INACTIVE") continue;
      accounts += money(a, "current_operational_balance");
      if (text_of(a, "account_type") == "CASH") on_hand += money(a, "current_operational_balance");
    }
    for (const Json &s : each_row("pos-sessions")) {
      if (!counts(s)) continue;
      if (text_of(s, "status") == "OPEN") {
        ++open_sessions;
        in_counter += money(s, "expected_cash");
      }
      const auto variance = amounts::parse(s.value("variance", Json()));
      variances += variance && *variance != 0;
    }
    for (const Json &e : each_row("expenses")) {
      if (text_of(e, "status") != "PAID" || !dated(e, "expense_date") || !counts(e)) continue;
      expenses += money(e, "gross_amount");
      std::string category = text_of(e, "category");
      const auto dash = category.find(" \u2014 ");
      if (dash != std::string::npos) category = category.substr(dash + 5);
      expense_categories_[category] += money(e, "gross_amount");
    }
    kpis["cash_on_hand"] = amounts::text(on_hand);
    kpis["payment_account_balance"] = amounts::text(accounts);
    kpis["cash_in_counter"] = amounts::text(in_counter);
    kpis["open_pos_sessions"] = open_sessions;
    kpis["cash_variances_requiring_review"] = variances;
    kpis["today_expenses"] = amounts::text(expenses);
  }

  void stock(Json &kpis) {
    std::map<std::string, Micro> held;
    for (const Json &b : each_row("inventory/stock/balances")) {
      if (!counts(b)) continue;
      const std::string product = text_of(b, "product_ref").empty() ? text_of(b, "product_code") : text_of(b, "product_ref");
      held[product] += money(b, "quantity");
      stock_value_ += amounts::to_cents(amounts::mul(money(b, "quantity"), money(b, "average_cost")));
    }
    long long low = 0, out = 0;
    for (const Json &p : each_row("catalog/products")) {
      if (text_of(p, "status") == "INACTIVE" || !p.value("track_stock", true) || text_of(p, "product_type") == "SERVICE") continue;
      const Micro quantity = held.count(text_of(p, "reference")) ? held[text_of(p, "reference")] : held[text_of(p, "code")];
      if (quantity <= 0) ++out;
      else if (quantity <= amounts::or_zero(p.value("reorder_level", Json("0")))) ++low;
    }
    long long expiring = 0;
    const std::string limit = shifted(to_, 30);
    for (const Json &b : each_row("stock-batches")) {
      const std::string expiry = text_of(b, "expiry_date").substr(0, 10);
      expiring += money(b, "available_quantity") > 0 && !expiry.empty() && expiry <= limit;
    }
    kpis["low_stock_products"] = low;
    kpis["out_of_stock_products"] = out;
    kpis["expiring_batches"] = expiring;
  }

  void purchasing(Json &kpis) {
    long long open_orders = 0, pending_receipts = 0;
    for (const Json &o : each_row("purchasing/purchase-orders")) {
      const std::string status = text_of(o, "status");
      open_orders += counts(o) && (status == "APPROVED" || status == "OPEN" || status == "PARTIALLY_RECEIVED");
    }
    for (const Json &g : each_row("purchasing/goods-receipts")) {
      const std::string status = text_of(g, "status");
      pending_receipts += counts(g) && status != "POSTED" && status != "CANCELLED";
    }
    // Bought on the dates: what was posted as owed to suppliers (a simple purchase is posted as its invoice).
    Micro bought = 0;
    for (const Json &i : each_row("payables/invoices"))
      if (text_of(i, "status") == "POSTED" && dated(i, "invoice_date") && counts(i)) bought += money(i, "net_amount");
    kpis["open_purchase_orders"] = open_orders;
    kpis["pending_grns"] = pending_receipts;
    kpis["today_purchases"] = amounts::text(bought);
  }

  static Json points(const std::map<std::string, Micro> &values) {
    Json out = Json::array();
    for (const auto &[label, value] : values) out.push_back({{"label", label}, {"value", amounts::text(value)}});
    return out;
  }
  static Json top(const std::map<std::string, Micro> &values, std::size_t most) {
    std::vector<std::pair<std::string, Micro>> sorted(values.begin(), values.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    Json out = Json::array();
    for (std::size_t i = 0; i < sorted.size() && i < most; ++i)
      out.push_back({{"label", sorted[i].first}, {"value", amounts::text(sorted[i].second)}});
    return out;
  }
  static long long day_number(const std::string &day) {
    std::tm t{};
    t.tm_year = std::stoi(day.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(day.substr(5, 2)) - 1;
    t.tm_mday = std::stoi(day.substr(8, 2));
    return static_cast<long long>(timegm(&t) / 86400);
  }
  static long long days_between(const std::string &from, const std::string &to) { return day_number(to) - day_number(from); }
  static std::string shifted(const std::string &day, int days) {
    const std::time_t at = static_cast<std::time_t>((day_number(day) + days) * 86400);
    std::tm t{};
    gmtime_r(&at, &t);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &t);
    return buf;
  }
};

}  // namespace

Json dashboard(const Json &doc, const AuthContext &who, const std::string &company_code, const std::string &branch_code,
               const std::string &date_from, const std::string &date_to) {
  return DashboardFigures(doc, who, Scope{company_code, branch_code}, date_from, date_to).answer();
}

}  // namespace figures
