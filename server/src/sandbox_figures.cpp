/*
 * Turns the store's JSON lists into the tiles and charts of a dashboard and into the rows of
 * reports. Both entry points first read the tenant's master lists into a Lookups, which resolves
 * where a record belongs; the row builders then copy the tenant's records and add uniform members
 * to the copies. The dashboard sums rows of the same builders that the reports return, so a change
 * in a builder moves a tile and its report together. Dated lists and references go through one
 * index shared by the whole process, which stores positions in a list rather than records. The
 * pointers handed around point into the document, so it must stay unchanged while a call runs.
 */
#include "sandbox_figures.h"

#include "sandbox_accounts.h"
#include "sandbox_amounts.h"
#include "sandbox_helpers.h"
#include "sandbox_records.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace figures {

namespace {

using amounts::Micro;
using helpers::text_of;

// Where a record belongs: codes, empty when it does not say.
struct Scope {
  // An empty code has two readings: in a chosen scope it means no restriction, in a record's place
  // it means the record does not say. in_scope_of lets both pass.
  std::string company;
  std::string branch;
};

// The dated records of one store list by day, kept across requests and grown as records are appended
// (sales post at the end of their list), so a dashboard reads the chosen dates only. A list that shrank
// or whose records were replaced is indexed again.
class DayIndex {
 public:
  // Positions of the records dated `from`..`to` (inclusive), in list order per day.
  std::vector<std::size_t> between(const Json &list, const std::string &field, const std::string &from,
                                   const std::string &to) {
    // Held until the positions are copied out, because another request may grow or reset the same
    // entry meanwhile. The mutex covers the index alone; the list itself has to be kept still by
    // the caller.
    std::lock_guard lock(mutex_);
    const Entry &e = grown(list, field);
    std::vector<std::size_t> out;
    // Days written YYYY-MM-DD sort as text in calendar order, so a range of keys is a range of
    // dates. Records without a date are filed under the empty key, which sorts before any
    // non-empty `from` and so stays out.
    for (auto it = e.keys.lower_bound(from); it != e.keys.end() && it->first <= to; ++it)
      for (std::size_t i : it->second)
        // A record moved to another day since it was indexed is left for the next full index.
        if (text_of(list[i], field.c_str()).substr(0, 10) == it->first) out.push_back(i);
    return out;
  }
  // The record of a reference (the sale a return names), through the same kind of index.
  const Json *by_reference(const Json &list, const std::string &ref) {
    // Records without a reference share the empty key, so an empty `ref` would otherwise find the
    // first of them.
    if (ref.empty()) return nullptr;
    std::lock_guard lock(mutex_);
    const Entry &e = grown(list, "reference");
    const auto it = e.keys.find(ref);
    if (it == e.keys.end()) return nullptr;
    // The text is compared again because a record may have changed its reference since it was
    // indexed. Of several records with the same reference the earliest in the list wins. The
    // pointer leads into the list and is good as long as the list is not changed.
    for (std::size_t i : it->second)
      if (text_of(list[i], "reference") == ref) return &list[i];
    return nullptr;
  }

 private:
  struct Entry {
    // How many records from the front of the list are indexed. With the references of the first
    // and the last of them it forms a cheap test of whether the list is still the one that was
    // indexed.
    std::size_t count = 0;
    std::string first, last;
    std::map<std::string, std::vector<std::size_t>> keys;  // day (first ten characters) or reference
  };
  // The index of `list` by `field`, with the records appended since the last call added.
  Entry &grown(const Json &list, const std::string &field) {
    // The list's address is part of the key, so one list indexed by two fields has two independent
    // entries. A first call creates an empty entry, which the loop below then fills from position
    // 0.
    Entry &e = entries_[{&list, field}];
    const std::size_t size = list.is_array() ? list.size() : 0;
    const auto ref_at = [&](std::size_t i) { return text_of(list[i], "reference"); };
    // With 5 records indexed, a list of 7 whose positions 0 and 4 still hold the remembered
    // references gets positions 5 and 6 added; a list of 3 starts afresh. The size is compared
    // first, so that ref_at(e.count - 1) cannot read past the end of a shorter list.
    if (e.count > size || (e.count > 0 && (ref_at(0) != e.first || ref_at(e.count - 1) != e.last)))
      e = Entry{};
    // A timestamp such as 2024-03-05T10:15:00 is filed under 2024-03-05, so its first ten
    // characters have to be the day. A reference is kept whole, since cutting it could merge two
    // different ones.
    const std::size_t width = field == "reference" ? std::string::npos : 10;
    for (std::size_t i = e.count; i < size; ++i)
      e.keys[text_of(list[i], field.c_str()).substr(0, width)].push_back(i);
    e.count = size;
    // An empty list has no first or last record to read. The count of 0 set above makes the next
    // call skip the comparison with the remembered references.
    if (size) {
      e.first = ref_at(0);
      e.last = ref_at(size - 1);
    }
    return e;
  }
  std::mutex mutex_;
  std::map<std::pair<const Json *, std::string>, Entry> entries_;
};

// One index for the process, built on first use, which C++ makes thread-safe for a local static.
// The objects that answer a request are short-lived, so an index held by them would be rebuilt on
// each request.
DayIndex &day_index() {
  static DayIndex index;
  return index;
}

// Gives back a reference in either case, so callers may loop over it or keep pointers into it. The
// empty array is static for that reason: it outlives the call, and its address stays the same as a
// key of the day index.
const Json &list_in(const Json &doc, const char *key) {
  static const Json none = Json::array();
  const Json &list = helpers::member(doc, key);
  return list.is_array() ? list : none;
}

// What the figures and reports look up per record, read once per request from the tenant's lists.
class Lookups {
 public:
  // Copies the texts it needs but keeps products as pointers into `doc`, so the document has to
  // outlive this object. Records of other tenants are skipped here, which is why the later
  // searches need no tenant check. Where two records share a key, the later one replaces the
  // earlier.
  Lookups(const Json &doc, const std::string &tenant) {
    for (const Json &b : list_in(doc, "admin/branches"))
      if (helpers::of_tenant(b, tenant)) {
        // Branches are stored twice: by reference to get the code, and by code to get the
        // reference, company and name. place_of uses the first to settle a code and the second to
        // derive the company from it.
        branch_by_ref_[text_of(b, "reference")] = text_of(b, "code");
        branch_[text_of(b, "code")] = {text_of(b, "reference"), text_of(b, "company_code"),
                                       text_of(b, "name")};
      }
    for (const Json &c : list_in(doc, "admin/companies"))
      if (helpers::of_tenant(c, tenant)) {
        company_by_ref_[text_of(c, "reference")] = text_of(c, "code");
        company_[text_of(c, "code")] = {text_of(c, "reference"), "", text_of(c, "name")};
      }
    for (const Json &t : list_in(doc, "pos-terminals"))
      if (helpers::of_tenant(t, tenant))
        terminal_branch_[text_of(t, "reference")] = helpers::first_word(text_of(t, "branch"));
    for (const Json &p : list_in(doc, "catalog/products"))
      if (helpers::of_tenant(p, tenant)) products_[text_of(p, "reference")] = &p;
    for (const Json &l : list_in(doc, "inventory/locations"))
      if (helpers::of_tenant(l, tenant)) location_branch_[text_of(l, "code")] = text_of(l, "branch_code");
    // A method uses the same struct as a branch, with its kind in the `company` member; kind_of
    // reads it from there. The kind comes from the category, or from the code when the category is
    // empty.
    for (const Json &m : list_in(doc, "payment-methods"))
      if (helpers::of_tenant(m, tenant))
        methods_[text_of(m, "code")] = {text_of(m, "reference"),
                                        method_type(text_of(m, "code"), text_of(m, "payment_category")),
                                        text_of(m, "name")};
    for (const Json &u : list_in(doc, "users"))
      if (helpers::of_tenant(u, tenant)) users_[text_of(u, "full_name")] = text_of(u, "reference");
  }

  // Tries the most direct statement first: the record's own code, then its references, then the
  // first word of the display text, and for a branch its terminal and its stock location. A
  // session that names nothing but a terminal thus gets the terminal's branch, and from that
  // branch its company.
  Scope place_of(const Json &r) const {
    Scope at;
    at.branch = text_of(r, "branch_code");
    // A reference that is not known resolves to an empty code, so the loop goes on to the next key
    // instead of stopping at the first one present.
    if (at.branch.empty())
      for (const char *key : {"branch_reference", "branch_ref"})
        if (at.branch.empty()) at.branch = found(branch_by_ref_, text_of(r, key));
    if (at.branch.empty()) at.branch = helpers::first_word(text_of(r, "branch"));
    if (at.branch.empty()) at.branch = found(terminal_branch_, text_of(r, "terminal_ref"));
    if (at.branch.empty()) at.branch = found(location_branch_, text_of(r, "location_code"));
    at.company = text_of(r, "company_code");
    if (at.company.empty())
      for (const char *key : {"company_reference", "company_ref"})
        if (at.company.empty()) at.company = found(company_by_ref_, text_of(r, key));
    if (at.company.empty()) at.company = helpers::first_word(text_of(r, "company"));
    // Runs last, because it needs the settled branch and must not override a company the record
    // names itself. The count check keeps at() from throwing on a branch code that is not in the
    // list.
    if (at.company.empty() && branch_.count(at.branch)) at.company = branch_.at(at.branch).company;
    return at;
  }
  // The place of a record as members a report filters and shows: codes, references and displays.
  void place_into(Json &r, const Scope &at) const {
    // The resolved code is written over whatever the record had, while the reference and the
    // display text are filled in just where they are blank. An unknown code is still written,
    // without a reference or name; an empty one leaves the record as it was.
    if (!at.branch.empty()) {
      r["branch_code"] = at.branch;
      if (branch_.count(at.branch)) {
        const Named &b = branch_.at(at.branch);
        if (text_of(r, "branch_ref").empty()) r["branch_ref"] = b.reference;
        if (text_of(r, "branch").empty()) r["branch"] = at.branch + " \u2014 " + b.name;
      }
    }
    if (!at.company.empty()) {
      r["company_code"] = at.company;
      if (company_.count(at.company)) {
        const Named &c = company_.at(at.company);
        if (text_of(r, "company_ref").empty()) r["company_ref"] = c.reference;
        if (text_of(r, "company").empty()) r["company"] = at.company + " \u2014 " + c.name;
      }
    }
  }
  const Json *product(const std::string &ref) const {
    const auto it = products_.find(ref);
    return it == products_.end() ? nullptr : it->second;
  }
  // "CASH", "CARD", "BANK", "WALLET" or "CREDIT" of a payment, and its method's reference.
  std::string kind_of(const Json &payment) const {
    // A kind already on the payment wins over the method list. After that the method's code is
    // looked up, and a code that is not in the list is judged by its wording through method_type.
    if (!text_of(payment, "method_type").empty()) return text_of(payment, "method_type");
    std::string code = text_of(payment, "payment_method_code");
    if (code.empty()) code = text_of(payment, "payment_method");
    const auto it = methods_.find(code);
    return it != methods_.end() ? it->second.company : method_type(code, "");
  }
  std::string method_ref(const std::string &code) const {
    const auto it = methods_.find(code);
    return it == methods_.end() ? std::string() : it->second.reference;
  }
  std::string user_ref(const std::string &full_name) const { return found(users_, full_name); }
  // A scope chosen by references (a report's filters); an unknown one is left unchosen.
  Scope scope_of(const std::string &company_ref, const std::string &branch_ref) const {
    // Choosing a branch alone also sets its company, so records that state a company but no branch
    // are held to that company by in_scope_of.
    Scope at{found(company_by_ref_, company_ref), found(branch_by_ref_, branch_ref)};
    if (at.company.empty() && branch_.count(at.branch)) at.company = branch_.at(at.branch).company;
    return at;
  }

 private:
  struct Named {
    std::string reference, company, name;  // for a method: reference, kind, name
  };
  static std::string found(const std::map<std::string, std::string> &m, const std::string &key) {
    if (key.empty()) return {};
    const auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
  }
  std::map<std::string, std::string> branch_by_ref_, company_by_ref_, terminal_branch_, location_branch_,
      users_;
  std::map<std::string, Named> branch_, company_, methods_;
  std::map<std::string, const Json *> products_;
};

// A missing member counts as "0". The library's value() throws when `r` is not an object, which is
// why loops over nested lines and payments skip other elements before they get here.
Micro money_of(const Json &r, const char *key) { return amounts::or_zero(r.value(key, Json("0"))); }

// A sale line's amount: its total as stored, else quantity x price less discount.
Micro line_amount(const Json &line) {
  // Zero is taken as "not stated", so the search goes on to the next source. A line with no
  // totals, quantity 3, unit price 2.50 and discount 0.50 comes to 7.50 less 0.50, that is 7.00;
  // the product goes through to_cents before the discount is taken off.
  Micro amount = money_of(line, "line_total");
  if (amount == 0) amount = money_of(line, "net_amount");
  if (amount == 0)
    amount = amounts::to_cents(amounts::mul(money_of(line, "quantity"), money_of(line, "unit_price"))) -
             money_of(line, "discount_amount");
  return amount;
}

// Days since 1970-01-01, so 1970-01-02 gives 1. timegm reads the fields as UTC, where a day has
// 86400 seconds with no daylight saving shift, so the division is exact. The text must be
// YYYY-MM-DD: std::stoi and substr throw on an empty or malformed day, and callers have to rule
// that out first.
long long day_number(const std::string &day) {
  std::tm t{};
  t.tm_year = std::stoi(day.substr(0, 4)) - 1900;
  t.tm_mon = std::stoi(day.substr(5, 2)) - 1;
  t.tm_mday = std::stoi(day.substr(8, 2));
  return static_cast<long long>(timegm(&t) / 86400);
}
// Positive when `to` is the later day: from 2024-02-28 to 2024-03-01 it is 2, because the leap day
// counts.
long long days_until(const std::string &from, const std::string &to) {
  return day_number(to) - day_number(from);
}
// Going through the day number carries months and years: 2024-01-31 shifted by 1 is 2024-02-01.
// gmtime_r fills a local struct rather than a shared one, so parallel requests do not disturb each
// other.
std::string shifted(const std::string &day, int days) {
  const std::time_t at = static_cast<std::time_t>((day_number(day) + days) * 86400);
  std::tm t{};
  gmtime_r(&at, &t);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &t);
  return buf;
}

// A record of a place counts for a chosen scope unless it names another company or branch.
bool in_scope_of(const Scope &chosen, const Scope &at) {
  // With company C1 chosen, a record of C1 and one that names no company both count, and one of C2
  // does not. Company and branch are tested separately, and both have to pass.
  if (!chosen.company.empty() && !at.company.empty() && at.company != chosen.company) return false;
  if (!chosen.branch.empty() && !at.branch.empty() && at.branch != chosen.branch) return false;
  return true;
}

// Each stocked product (active, tracked, not a service) with what the scope's balances hold of it:
// "OUT" at nothing or less, "LOW" at or below its reorder level, else "OK". The Low Stock and Out of
// Stock tiles count these rows and their reports list them.
Json stock_levels(const Json &doc, const AuthContext &who, const Lookups &look, const Scope &scope) {
  // Balances are summed first and products walked afterwards, so a product without a balance in
  // the scope still gets a row, with quantity 0 and status OUT.
  std::map<std::string, std::pair<Micro, Micro>> held;  // product -> quantity, value
  for (const Json &b : list_in(doc, "inventory/stock/balances")) {
    if (!records::mine(b, who) || !in_scope_of(scope, look.place_of(b))) continue;
    // A balance is filed under its product's reference, or under the code when it has no
    // reference. The product loop below tries both keys in that order, so the two places have to
    // change together.
    const std::string product =
        text_of(b, "product_ref").empty() ? text_of(b, "product_code") : text_of(b, "product_ref");
    held[product].first += money_of(b, "quantity");
    held[product].second +=
        amounts::to_cents(amounts::mul(money_of(b, "quantity"), money_of(b, "average_cost")));
  }
  Json rows = Json::array();
  for (const Json &p : list_in(doc, "catalog/products")) {
    if (!records::mine(p, who) || text_of(p, "status") == "INACTIVE" || !p.value("track_stock", true) ||
        text_of(p, "product_type") == "SERVICE")
      continue;
    const auto it = held.count(text_of(p, "reference")) ? held.find(text_of(p, "reference"))
                                                        : held.find(text_of(p, "code"));
    const auto [quantity, value] = it == held.end() ? std::pair<Micro, Micro>{0, 0} : it->second;
    const Micro reorder = amounts::or_zero(p.value("reorder_level", Json("0")));
    // The unit cost is the average over the balances, weighted by quantity: 10 pieces at 2.50 and
    // 5 at 4.00 are worth 45.00, which over 15 pieces gives 3.00. It is 0 without stock, which
    // also avoids a division by zero. At reorder level 10, a quantity of 10 is LOW and 11 is OK;
    // at level 0 no row is LOW, since 0 is already OUT.
    Json row{
        {"product_ref", text_of(p, "reference")},
        {"product", text_of(p, "code") + " \u2014 " + text_of(p, "name")},
        {"category_ref", p.value("category_reference", Json(""))},
        {"category", p.value("category", Json(""))},
        {"brand_ref", p.value("brand_reference", Json(""))},
        {"quantity", amounts::text(quantity)},
        {"reorder_level", amounts::text(reorder)},
        {"unit_cost", amounts::text(quantity > 0 ? amounts::mul_div(value, amounts::kMicro, quantity) : 0)},
        {"stock_value", amounts::text(value)},
        {"stock_status", quantity <= 0         ? "OUT"
                         : quantity <= reorder ? "LOW"
                                               : "OK"}};
    // The row sums balances of several places, so it carries the chosen scope rather than the
    // place of one record. With no scope chosen it gets no place at all.
    look.place_into(row, scope);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The batches of the scope with stock left that expire by `limit` (YYYY-MM-DD), as the Expiring
// Batches tile counts them and its report lists them.
Json expiring_batches(const Json &doc, const AuthContext &who, const Lookups &look, const Scope &scope,
                      const std::string &limit) {
  Json rows = Json::array();
  for (const Json &b : list_in(doc, "stock-batches")) {
    const std::string expiry = text_of(b, "expiry_date").substr(0, 10);
    // The limit day itself is included, and there is no lower bound, so batches that expired long
    // ago but still have stock are listed too. A batch without an expiry date is left out.
    if (!records::mine(b, who) || money_of(b, "available_quantity") <= 0 || expiry.empty() || expiry > limit)
      continue;
    const Scope at = look.place_of(b);
    if (!in_scope_of(scope, at)) continue;
    Json row = b;
    // The catalog's code and name replace the batch's own product text. A batch whose product is
    // not found keeps what it says.
    if (const Json *p = look.product(text_of(b, "product_ref"))) {
      row["product"] = text_of(*p, "code") + " \u2014 " + text_of(*p, "name");
      row["category_ref"] = p->value("category_reference", Json(""));
    }
    look.place_into(row, at);
    rows.push_back(std::move(row));
  }
  return rows;
}

// ---- purchasing and cash: each document as its tile counts it and its report lists it ----------

Json text_or(const Json &r, std::initializer_list<const char *> keys) {
  // The order of the keys is the order of preference. The value is returned as stored, number or
  // text, and the emptiness test has to come before r[key], because a const Json must not be
  // indexed by a key it does not have.
  for (const char *key : keys)
    if (!text_of(r, key).empty()) return r[key];
  return "";
}
bool order_is_open(const std::string &status) {
  return status == "APPROVED" || status == "OPEN" || status == "PARTIALLY_RECEIVED";
}
// Counts by exclusion, so a receipt with an empty or unfamiliar status is pending. pending_invoice
// below names its statuses instead, and there an unfamiliar one does not count.
bool pending_receipt(const std::string &status) { return status != "POSTED" && status != "CANCELLED"; }
bool pending_invoice(const std::string &status) {
  return status == "DRAFT" || status == "SUBMITTED" || status == "APPROVED";
}
// Whole days since the epoch, added to the epoch's date. The day therefore changes at midnight
// UTC, whatever the server's time zone.
std::string today_text() { return shifted("1970-01-01", static_cast<int>(std::time(nullptr) / 86400)); }

// Purchase orders with their number, supplier, place and value.
Json purchase_orders(const Json &doc, const AuthContext &who, const Lookups &look) {
  // Returns the tenant's orders whatever their place, date or status. Narrowing is left to the
  // caller, which is why the row gets its place members here; the dashboard applies its scope,
  // date and status tests to the result.
  Json rows = Json::array();
  for (const Json &o : list_in(doc, "purchasing/purchase-orders")) {
    if (!records::mine(o, who)) continue;
    Json row = o;
    row["po_number"] = text_or(o, {"po_number", "document_number"});
    row["expected_date"] = text_or(o, {"expected_date", "expected_delivery_date"});
    row["supplier_ref"] = text_or(o, {"supplier_ref", "supplier_reference"});
    // A stored total_amount is replaced by the net amount, so that readers of the row have a
    // single member to sum.
    row["total_amount"] = amounts::text(money_of(o, "net_amount"));
    look.place_into(row, look.place_of(o));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Goods received from suppliers: the goods receipts, and the SIMPLE purchases that receive in one step,
// with each line's product, the quantity taken into stock and its value.
Json goods_receipts(const Json &doc, const AuthContext &who, const Lookups &look) {
  Json rows = Json::array();
  // Both lists are brought to the same member names, so later code need not know which of them a
  // row came from.
  for (const char *list : {"purchasing/goods-receipts", "simple/purchases"})
    for (const Json &g : list_in(doc, list)) {
      if (!records::mine(g, who)) continue;
      Json row = g;
      row["grn_number"] = text_or(g, {"document_number", "purchase_number"});
      row["received_date"] = text_or(g, {"receipt_date", "purchase_date"});
      row["supplier_ref"] = text_or(g, {"supplier_ref", "supplier_reference"});
      Json lines = Json::array();
      Micro total = 0;
      for (Json line : g.value("lines", Json::array())) {
        if (!line.is_object()) continue;
        line["product_ref"] = text_or(line, {"product_ref", "product_reference"});
        // The accepted quantity comes first, so goods received but refused do not count. It has to
        // be written before the amount is worked out, because the fallback multiplies it: 10
        // received, 8 accepted at a unit cost of 2.00 give 16.00. A stated line amount other than
        // zero is used as it is.
        line["quantity"] = text_or(line, {"accepted_quantity", "received_quantity", "quantity"});
        Micro amount = money_of(line, "net_amount");
        if (amount == 0) amount = money_of(line, "line_total");
        if (amount == 0)
          amount = amounts::to_cents(amounts::mul(money_of(line, "quantity"), money_of(line, "unit_cost")));
        line["line_total"] = amounts::text(amount);
        total += amount;
        lines.push_back(std::move(line));
      }
      row["lines"] = lines;
      // The receipt's value from its lines; a receipt without lines keeps what it states.
      if (lines.empty())
        total = money_of(g, "net_amount") != 0 ? money_of(g, "net_amount") : money_of(g, "total_amount");
      row["total_amount"] = amounts::text(total);
      look.place_into(row, look.place_of(g));
      rows.push_back(std::move(row));
    }
  return rows;
}

// Supplier invoices as of `as_of` (YYYY-MM-DD): what each is worth, what was paid, and what is still
// owed and how many days past due; an invoice not posted owes nothing.
Json supplier_invoices(const Json &doc, const AuthContext &who, const Lookups &look,
                       const std::string &as_of) {
  Json rows = Json::array();
  for (const Json &i : list_in(doc, "payables/invoices")) {
    if (!records::mine(i, who)) continue;
    Json row = i;
    row["invoice_number"] = text_or(i, {"document_number", "supplier_invoice_number"});
    row["invoice_date"] = text_or(i, {"invoice_date", "supplier_invoice_date"});
    row["supplier_ref"] = text_or(i, {"supplier_ref", "supplier_reference"});
    // A net payable of zero is read as not stated, and the net amount takes its place.
    row["invoice_amount"] = amounts::text(money_of(i, "net_payable") != 0 ? money_of(i, "net_payable")
                                                                          : money_of(i, "net_amount"));
    row["paid_amount"] = amounts::text(money_of(i, "paid_amount"));
    const Micro left = text_of(i, "status") == "POSTED" ? money_of(i, "outstanding_amount") : 0;
    row["outstanding_amount"] = amounts::text(left);
    const std::string due = text_of(i, "due_date").substr(0, 10);
    // An invoice due on the `as_of` day is not yet overdue; one due 2024-03-01 is 30 days overdue
    // on 2024-03-31. The tests before the call also keep an empty due date away from day_number,
    // which cannot parse it.
    row["days_overdue"] = left > 0 && !due.empty() && due < as_of ? days_until(due, as_of) : 0;
    look.place_into(row, look.place_of(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Expenses with their number, amount, method and place.
Json expense_rows(const Json &doc, const AuthContext &who, const Lookups &look) {
  Json rows = Json::array();
  for (const Json &e : list_in(doc, "expenses")) {
    if (!records::mine(e, who)) continue;
    Json row = e;
    row["expense_no"] = text_or(e, {"expense_no", "expense_number"});
    row["amount"] = amounts::text(money_of(e, "gross_amount"));
    // A reference already on the expense is kept. Otherwise it is looked up by the method's code,
    // and stays empty for a code that is not known.
    if (text_of(row, "payment_method_ref").empty())
      row["payment_method_ref"] = look.method_ref(text_of(e, "payment_method"));
    look.place_into(row, look.place_of(e));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Each payment account on the day `as_of`: what it held at the day's end (what it holds now less what
// its posted register rows moved after that day), what the day's rows brought in and paid out, and so
// what it held when the day began. Only the rows of that day and later are read.
Json account_balances(const Json &doc, const AuthContext &who, const Lookups &look,
                      const std::string &as_of) {
  struct Moves {
    Micro later = 0, in = 0, out = 0;
  };
  std::map<std::string, Moves> moves;
  const Json &rows_of_register = list_in(doc, "payment-register");
  // Passes the account's running totals, the direction and the amount of each posted register row
  // of the tenant to `visit`. The map creates an account's totals at zero on first touch, so the
  // visitors just add.
  const auto each = [&](const std::string &from, const std::string &to, const auto &visit) {
    for (std::size_t i : day_index().between(rows_of_register, "transaction_at", from, to)) {
      const Json &r = rows_of_register[i];
      if (records::mine(r, who) && text_of(r, "status") == "POSTED")
        visit(moves[text_of(r, "payment_account_reference")], text_of(r, "direction") == "IN",
              money_of(r, "amount"));
    }
  };
  // Starts on the day after `as_of` and uses the largest four-digit year as an open end. A receipt
  // after the day counts positive and a payment negative, so subtracting the sum from today's
  // balance undoes both.
  each(shifted(as_of, 1), "9999-12-31",
       [](Moves &m, bool in, Micro amount) { m.later += in ? amount : -amount; });
  each(as_of, as_of, [](Moves &m, bool in, Micro amount) { (in ? m.in : m.out) += amount; });
  Json rows = Json::array();
  for (const Json &a : list_in(doc, "payment-accounts")) {
    if (!records::mine(a, who)) continue;
    const Moves m = moves.count(text_of(a, "reference")) ? moves.at(text_of(a, "reference")) : Moves{};
    // An account holding 500.00 now, with later rows of net 80.00, closed the day at 420.00. If
    // the day brought in 50.00 and paid out 30.00, it opened at 420.00 - 50.00 + 30.00 = 400.00.
    const Micro closing = money_of(a, "current_operational_balance") - m.later;
    Json row{{"reference", a.value("reference", Json(""))},
             {"account_ref", a.value("reference", Json(""))},
             {"account_code", a.value("account_code", Json(""))},
             {"account_name", a.value("account_name", Json(""))},
             {"account_type", a.value("account_type", Json(""))},
             {"currency_code", a.value("currency_code", Json(""))},
             {"status", a.value("status", Json(""))},
             {"as_of", as_of},
             {"opening_balance", amounts::text(closing - m.in + m.out)},
             {"receipts", amounts::text(m.in)},
             {"payments", amounts::text(m.out)},
             {"balance", amounts::text(closing)}};
    look.place_into(row, look.place_of(a));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Cashier sessions at the place of their terminal, with their cashier's user and their cash as amounts.
Json cashier_sessions(const Json &doc, const AuthContext &who, const Lookups &look) {
  Json rows = Json::array();
  for (const Json &s : list_in(doc, "pos-sessions")) {
    if (!records::mine(s, who)) continue;
    Json row = s;
    if (text_of(row, "user_ref").empty()) row["user_ref"] = look.user_ref(text_of(s, "cashier"));
    // A member that does not parse as an amount is left untouched rather than set to zero, so a
    // figure that has not been stated does not show up as a real 0.00.
    for (const char *key : {"opening_cash", "expected_cash", "actual_cash", "variance"})
      if (const auto amount = amounts::parse(s.value(key, Json()))) row[key] = amounts::text(*amount);
    look.place_into(row, look.place_of(s));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Whether a session ran on any of the days from..to: opened by the last, and not closed before the first.
bool session_ran(const Json &s, const std::string &from, const std::string &to) {
  const std::string opened = text_of(s, "opened_at").substr(0, 10),
                    closed = text_of(s, "closed_at").substr(0, 10);
  // A session opened on the 1st and closed on the 3rd ran on the 2nd as well. One without a
  // closing day counts for every range that ends on or after its opening day.
  return !opened.empty() && opened <= to && (closed.empty() || closed >= from);
}

// A sale as the reports and dashboards read it: its place, its cashier's user, each payment's kind and
// method, the sale's one kind ("MIXED" for several), and its lines' product, category, brand and total.
void shape_sale(const Lookups &look, Json &s) {
  // Changes the sale in place, so callers hand it a copy of the stored record. Later steps lean on
  // its result: the dashboard sums the method_type of the payments and the line_total of the lines
  // as written here.
  look.place_into(s, look.place_of(s));
  if (text_of(s, "user_ref").empty()) s["user_ref"] = look.user_ref(text_of(s, "cashier"));
  std::set<std::string> kinds;
  Json payments = Json::array();
  for (Json p : s.value("payments", Json::array())) {
    if (!p.is_object()) continue;
    p["method_type"] = look.kind_of(p);
    if (text_of(p, "payment_method_ref").empty())
      p["payment_method_ref"] = look.method_ref(text_of(p, "payment_method_code"));
    kinds.insert(text_of(p, "method_type"));
    payments.push_back(std::move(p));
  }
  // The part sold on credit has no payment entry of its own, so its kind is added here. A sale
  // paid partly in cash and partly on credit thereby has two kinds and becomes MIXED.
  if (money_of(s, "credit_amount") > 0) kinds.insert("CREDIT");
  s["payments"] = payments;
  if (text_of(s, "method_type").empty()) {
    s["method_type"] = kinds.size() == 1 ? *kinds.begin() : (kinds.empty() ? "" : "MIXED");
    // The sale takes over its payment's method when there is exactly one payment and one kind. Two
    // card payments keep the kind CARD, but their payment_method reads MIXED, as two methods may
    // be behind them. A sale with neither payments nor credit gets empty texts.
    if (kinds.size() == 1 && payments.size() == 1) {
      s["payment_method"] = payments[0].value("payment_method_code", Json(""));
      s["payment_method_ref"] = payments[0]["payment_method_ref"];
    } else if (kinds.size() == 1 && *kinds.begin() == "CREDIT") {
      s["payment_method"] = "CUSTOMER_CREDIT";
      s["payment_method_ref"] = look.method_ref("CUSTOMER_CREDIT");
    } else {
      s["payment_method"] = kinds.empty() ? "" : "MIXED";
    }
  }
  Json lines = Json::array();
  for (Json line : s.value("lines", Json::array())) {
    if (!line.is_object()) continue;
    if (text_of(line, "product_ref").empty()) line["product_ref"] = line.value("product_reference", Json(""));
    if (const Json *product = look.product(text_of(line, "product_ref"))) {
      // What the line says goes first, so a sale keeps the category it was sold under; the catalog
      // fills gaps. The product may hold the category as an object or as plain text, and both are
      // reduced to one display value.
      for (const char *key : {"category", "brand"}) {
        if (!text_of(line, key).empty()) continue;
        const Json &value = helpers::member(*product, key);
        line[key] = value.is_object() ? value.value("display_value", value.value("name", Json(""))) : value;
      }
      for (const char *key : {"category_ref", "brand_ref"})
        if (text_of(line, key).empty()) {
          // Dropping the four characters of "_ref" turns category_ref into category. That names
          // the product's object to read the reference from, or, with "_reference" added, its flat
          // member.
          const std::string stem = std::string(key).substr(0, std::string(key).size() - 4);
          const Json &value = helpers::member(*product, stem.c_str());
          line[key] = value.is_object() ? value.value("reference", Json(""))
                                        : product->value(stem + "_reference", Json(""));
        }
    }
    line["line_total"] = amounts::text(line_amount(line));
    lines.push_back(std::move(line));
  }
  s["lines"] = lines;
}

// Collects the figures of one request. The sums are members that start at zero and are added to,
// so an object is good for a single call of answer(). It keeps references to the document and the
// caller, which have to outlive it.
class DashboardFigures {
 public:
  DashboardFigures(const Json &doc, const AuthContext &who, Scope scope, std::string from, std::string to)
      : doc_(doc),
        who_(who),
        look_(doc, who.tenant_code),
        scope_(std::move(scope)),
        from_(std::move(from)),
        to_(std::move(to)) {}

  Json answer() {
    // Has to run before the tiles below are written, because it fills the sales, returns, refunds
    // and method sums they read.
    sales();
    Json kpis = Json::object();
    kpis["today_sales"] = amounts::text(sales_);
    kpis["today_transactions"] = transactions_;
    kpis["today_returns"] = amounts::text(returns_);
    kpis["today_refunds"] = amounts::text(refunds_);
    // Returns reduce net sales; refunds are shown beside them but not subtracted, since a refund
    // pays back a return that has already been taken off.
    kpis["today_net_sales"] = amounts::text(sales_ - returns_);
    // Both factors carry kMicro, so it cancels out and leaves sales divided by the number of
    // sales: 100.00 over 3 sales gives 33.33. Without sales the average is 0 instead of a division
    // by zero.
    kpis["average_basket_value"] = amounts::text(
        transactions_
            ? amounts::to_cents(amounts::mul_div(sales_, amounts::kMicro, transactions_ * amounts::kMicro))
            : 0);
    kpis["cash_sales"] = amounts::text(by_method_["Cash"]);
    kpis["card_sales"] = amounts::text(by_method_["Card"]);
    kpis["bank_wallet_sales"] = amounts::text(by_method_["Bank / Wallet"]);
    kpis["credit_sales"] = amounts::text(by_method_["Credit"]);
    // What customers owe (a customer in credit owes nothing), and the invoices past their due date, as
    // the customer reports list them.
    Micro receivables = 0;
    // Summed over the tenant's customers, without the chosen company, branch or dates. A negative
    // balance is skipped rather than netted against what others owe.
    for (const Json &c : each_row("customers"))
      if (money(c, "current_outstanding") > 0) receivables += money(c, "current_outstanding");
    const Json aged = accounts::ageing(const_cast<Json &>(doc_), who_);
    long long overdue_invoices = 0;
    std::map<std::string, Micro> buckets;
    for (const Json &a : aged) {
      overdue_invoices += a.value("days_overdue", 0) > 0;
      buckets[text_of(a, "bucket")] += money(a, "outstanding_amount");
    }
    kpis["outstanding_receivables"] = amounts::text(receivables);
    kpis["overdue_customer_invoices"] = overdue_invoices;
    // These four write their tiles and also fill sums that the charts below read: the payables
    // ageing, the expense categories and the stock value. They have to stay ahead of the charts.
    payables(kpis);
    cash(kpis);
    stock(kpis);
    purchasing(kpis);
    Json charts = Json::object();
    // Days come out in calendar order because the map sorts its keys. A day without a posted sale
    // in the scope has no point.
    charts["sales_trend"] = points(trend_);
    charts["payment_method_mix"] = Json::array();
    for (const char *label : {"Cash", "Card", "Bank / Wallet", "Credit"})
      if (by_method_[label] != 0)
        charts["payment_method_mix"].push_back(
            {{"label", label}, {"value", amounts::text(by_method_[label])}});
    charts["top_products"] = top(products_, 5);
    charts["top_categories"] = top(categories_, 5);
    charts["branch_sales_comparison"] = Json::array();
    for (const auto &[code, value] : branches_)
      charts["branch_sales_comparison"].push_back({{"code", code}, {"value", amounts::text(value)}});
    charts["cashier_performance"] = top(cashiers_, 10);
    charts["sales_vs_returns"] = Json::array({{{"label", "Sales"}, {"value", amounts::text(sales_)}},
                                              {{"label", "Returns"}, {"value", amounts::text(returns_)}},
                                              {{"label", "Refunds"}, {"value", amounts::text(refunds_)}}});
    Json receivable_buckets = Json::array();
    for (const char *label : {"Current", "1-30", "31-60", "61-90", "90+"})
      if (buckets.count(label))
        receivable_buckets.push_back({{"label", label}, {"value", amounts::text(buckets[label])}});
    charts["receivables_ageing"] = receivable_buckets;
    // The four labels are listed even at zero, unlike the receivables above, where a bucket
    // without invoices is left out. They must match the labels payables() files amounts under, or
    // the sums would show as zero.
    charts["payables_ageing"] = Json::array();
    for (const char *label : {"0-30 days", "31-60 days", "61-90 days", "90+ days"})
      charts["payables_ageing"].push_back(
          {{"label", label}, {"value", amounts::text(payable_ageing_[label])}});
    charts["expense_category_breakdown"] = top(expense_categories_, 10);
    charts["stock_value_trend"] = Json::array({{{"label", to_}, {"value", amounts::text(stock_value_)}}});
    return Json{{"kpis", kpis}, {"charts", charts}};
  }

 private:
  const Json &doc_;
  const AuthContext &who_;
  Lookups look_;
  Scope scope_;
  std::string from_, to_;
  Micro sales_ = 0, returns_ = 0, refunds_ = 0, stock_value_ = 0;
  long long transactions_ = 0;
  std::map<std::string, Micro> by_method_, trend_, products_, categories_, branches_, cashiers_,
      expense_categories_, payable_ageing_;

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
    // Held by value, so in a loop over each_row(...) the list of pointers lives as long as the
    // loop does. The records themselves stay in the document.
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

  Scope place_of(const Json &r) const { return look_.place_of(r); }
  bool in_scope(const Scope &at) const { return in_scope_of(scope_, at); }
  bool counts(const Json &r) const { return in_scope(place_of(r)); }
  // Compares days as text with both ends included. A record without a date does not count on any
  // day.
  bool dated(const Json &r, const char *key) const {
    const std::string day = text_of(r, key).substr(0, 10);
    return !day.empty() && day >= from_ && day <= to_;
  }

  // The records of a dated list of the caller's tenant on the chosen dates, through the day index.
  std::vector<const Json *> dated_rows(const char *key, const char *field) const {
    // The index covers the whole list with the records of other tenants in it, so the tenant test
    // has to follow here.
    const Json &list = list_in(doc_, key);
    std::vector<const Json *> out;
    for (std::size_t i : day_index().between(list, field, from_, to_))
      if (records::mine(list[i], who_)) out.push_back(&list[i]);
    return out;
  }

  void sales() {
    static const std::map<std::string, std::string> groups{{"CASH", "Cash"},
                                                           {"CARD", "Card"},
                                                           {"BANK", "Bank / Wallet"},
                                                           {"WALLET", "Bank / Wallet"},
                                                           {"CREDIT", "Credit"}};
    for (const Json *row : dated_rows("sales", "sale_date")) {
      if (text_of(*row, "status") != "POSTED") continue;
      // A copy, because shape_sale writes into it and the stored sale must stay as it is. The
      // cheap status test comes first and saves copying sales that do not count.
      Json s = *row;
      shape_sale(look_, s);
      if (!in_scope(place_of(s))) continue;
      const Micro net = money(s, "net_amount");
      sales_ += net;
      ++transactions_;
      trend_[text_of(s, "sale_date").substr(0, 10)] += net;
      branches_[place_of(s).branch] += net;
      cashiers_[text_of(s, "cashier").empty() ? "Unassigned" : text_of(s, "cashier")] += net;
      by_method_["Credit"] += money(s, "credit_amount");
      // What each payment settled (a cash tender above its share was change), by its kind.
      for (const Json &p : s["payments"]) {
        const auto group = groups.find(text_of(p, "method_type"));
        // A payment of a kind outside the table is added to Bank / Wallet, so no payment drops out
        // of the mix.
        by_method_[group == groups.end() ? "Bank / Wallet" : group->second] += money(p, "amount");
      }
      for (const Json &line : s["lines"]) {
        const Micro amount = money(line, "line_total");
        const Json *product = look_.product(text_of(line, "product_ref"));
        // Sums are kept by name: sales of a product that was renamed come together under its
        // present catalog name, and products that share a name share one sum. The line's own text
        // stands in for a product the catalog does not have.
        products_[product ? text_of(*product, "name") : text_of(line, "product")] += amount;
        if (!text_of(line, "category").empty()) categories_[text_of(line, "category")] += amount;
      }
    }
    // Returns once posted, at the place of their sale.
    for (const Json *r : dated_rows("sales-returns", "return_date")) {
      if (text_of(*r, "status") != "POSTED") continue;
      // The return counts on its own date but at the place of the original sale, so goods brought
      // back to another branch lower the figures of the branch that sold them.
      if (!in_scope(return_place(*r))) continue;
      returns_ += money(*r, "net_amount");
    }
    // Refunds processed against posted returns.
    for (const Json *f : dated_rows("refunds", "refund_date")) {
      if (!refund_counts(*f)) continue;
      const Json *ret = return_of(*f);
      if (!in_scope(ret ? return_place(*ret) : place_of(*f))) continue;
      refunds_ += money(*f, "amount");
    }
  }

  const Json *return_of(const Json &refund) const {
    const Json &returns = list_in(doc_, "sales-returns");
    // The reference is tried first through the index. If it is blank or leads nowhere, the list is
    // searched by return number; a refund with neither gets null rather than the first return
    // without a number.
    if (const Json *r = day_index().by_reference(returns, text_of(refund, "return_ref"))) return r;
    for (const Json &r : returns)
      if (records::mine(r, who_) && !text_of(refund, "return_no").empty() &&
          text_of(r, "return_no") == text_of(refund, "return_no"))
        return &r;
    return nullptr;
  }
  bool refund_counts(const Json &refund) const {
    const std::string status = text_of(refund, "status");
    if (status != "PROCESSED" && status != "PAID") return false;
    const Json *ret = return_of(refund);
    // A refund whose return cannot be found does not count, nor does one whose return is not yet
    // posted.
    return ret && text_of(*ret, "status") == "POSTED";
  }
  Scope return_place(const Json &r) const {
    const Json &sales = list_in(doc_, "sales");
    std::string sale_ref = text_of(r, "original_sale_ref");
    if (sale_ref.empty()) sale_ref = text_of(r, "sale_ref");
    // If the sale is not named or not found, the place stated on the return itself is used.
    if (const Json *sale = day_index().by_reference(sales, sale_ref)) return place_of(*sale);
    return place_of(r);
  }

  // Owed to suppliers as of the last chosen day, as Supplier Outstanding lists it; past due, as Overdue
  // Supplier Invoices lists them; and the invoices of the dates that wait for posting, as the Supplier
  // Invoice Register counts them.
  void payables(Json &kpis) {
    Micro open = 0;
    long long overdue = 0, pending = 0;
    for (const Json &i : supplier_invoices(doc_, who_, look_, to_)) {
      if (!counts(i)) continue;
      const std::string status = text_of(i, "status");
      // Counted before the status test below, since an invoice waiting for posting is by
      // definition not POSTED and would be skipped there.
      pending += pending_invoice(status) && dated(i, "invoice_date");
      const Micro left = money(i, "outstanding_amount");
      if (status != "POSTED" || left <= 0) continue;
      const long long days = i.value("days_overdue", 0LL);
      overdue += days > 0;
      // Leaves an invoice dated after the last chosen day out of the open sum and its ageing. The
      // overdue count above does not depend on the invoice date.
      if (text_of(i, "invoice_date").substr(0, 10) > to_) continue;
      open += left;
      // An invoice not yet due has 0 days and falls in the first group; 30 days still belong
      // there, 31 go to the next, and 91 to the last.
      payable_ageing_[days <= 30   ? "0-30 days"
                      : days <= 60 ? "31-60 days"
                      : days <= 90 ? "61-90 days"
                                   : "90+ days"] += left;
    }
    kpis["outstanding_payables"] = amounts::text(open);
    kpis["overdue_supplier_invoices"] = overdue;
    kpis["pending_supplier_invoices"] = pending;
  }

  // The accounts' balances at the end of the last chosen day, as Daily Cash Position and Payment
  // Account Balance list them; the sessions that ran on the dates, as the Cashier Session Register and
  // Cash Variances for Review list them; the expenses paid on the dates, as the Expense Register does.
  void cash(Json &kpis) {
    Micro on_hand = 0, accounts = 0, in_counter = 0, expenses = 0;
    long long open_sessions = 0, variances = 0;
    for (const Json &a : account_balances(doc_, who_, look_, to_)) {
      if (!counts(a) || text_of(a, "status") == "INACTIVE") continue;
      // Cash accounts are part of this sum and are added a second time to cash on hand, so the two
      // tiles overlap and are not meant to be added up.
      accounts += money(a, "balance");
      if (text_of(a, "account_type") == "CASH") on_hand += money(a, "balance");
    }
    for (const Json &s : cashier_sessions(doc_, who_, look_)) {
      if (!counts(s) || !session_ran(s, from_, to_)) continue;
      if (text_of(s, "status") == "OPEN") {
        ++open_sessions;
        in_counter += money(s, "expected_cash");
      }
      const auto variance = amounts::parse(s.value("variance", Json()));
      // A shortage and a surplus both count. A session without a readable variance does not, so
      // one whose cash has not been counted is no case for review.
      variances += variance && *variance != 0;
    }
    for (const Json &e : expense_rows(doc_, who_, look_)) {
      if (text_of(e, "status") != "PAID" || !dated(e, "expense_date") || !counts(e)) continue;
      expenses += money(e, "amount");
      std::string category = text_of(e, "category");
      const auto dash = category.find(" \u2014 ");
      if (dash != std::string::npos) category = category.substr(dash + 5);
      expense_categories_[category] += money(e, "amount");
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
      const std::string product =
          text_of(b, "product_ref").empty() ? text_of(b, "product_code") : text_of(b, "product_ref");
      held[product] += money(b, "quantity");
      stock_value_ += amounts::to_cents(amounts::mul(money(b, "quantity"), money(b, "average_cost")));
    }
    long long low = 0, out = 0;
    // Takes the same rows the stock reports return, already narrowed to the scope, so there is no
    // further scope test here.
    for (const Json &row : stock_levels(doc_, who_, look_, scope_)) {
      low += text_of(row, "stock_status") == "LOW";
      out += text_of(row, "stock_status") == "OUT";
    }
    // Looks 30 days past the last chosen day: for 2024-03-01 the limit is 2024-03-31, that day
    // included.
    const long long expiring =
        static_cast<long long>(expiring_batches(doc_, who_, look_, scope_, shifted(to_, 30)).size());
    kpis["low_stock_products"] = low;
    kpis["out_of_stock_products"] = out;
    kpis["expiring_batches"] = expiring;
  }

  // The orders still open as of the last chosen day, as Purchase Order Status lists them; the receipts
  // of the dates, pending (as the Goods Receipt Register counts them) and posted (what was bought, as
  // Purchases lists it).
  void purchasing(Json &kpis) {
    long long open_orders = 0, pending_receipts = 0;
    for (const Json &o : purchase_orders(doc_, who_, look_)) {
      const std::string day = text_of(o, "order_date").substr(0, 10);
      // An order dated after the last chosen day is left out. One without a date has an empty day,
      // which sorts before `to_`, and so it still counts.
      open_orders += order_is_open(text_of(o, "status")) && day <= to_ && counts(o);
    }
    Micro bought = 0;
    for (const Json &g : goods_receipts(doc_, who_, look_)) {
      if (!dated(g, "received_date") || !counts(g)) continue;
      pending_receipts += pending_receipt(text_of(g, "status"));
      if (text_of(g, "status") == "POSTED") bought += money(g, "total_amount");
    }
    kpis["open_purchase_orders"] = open_orders;
    kpis["pending_grns"] = pending_receipts;
    kpis["today_purchases"] = amounts::text(bought);
  }

  static Json points(const std::map<std::string, Micro> &values) {
    Json out = Json::array();
    for (const auto &[label, value] : values)
      out.push_back({{"label", label}, {"value", amounts::text(value)}});
    return out;
  }
  static Json top(const std::map<std::string, Micro> &values, std::size_t most) {
    std::vector<std::pair<std::string, Micro>> sorted(values.begin(), values.end());
    // The pairs arrive in name order from the map, and a stable sort keeps that order among equal
    // amounts, so the same data gives the same chart each time. Names at equal amounts at the
    // cut-off are therefore chosen alphabetically.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    Json out = Json::array();
    for (std::size_t i = 0; i < sorted.size() && i < most; ++i)
      out.push_back({{"label", sorted[i].first}, {"value", amounts::text(sorted[i].second)}});
    return out;
  }
};

}  // namespace

std::string method_type(const std::string &code, const std::string &category) {
  // The category decides when there is one; the code is judged only without it. CUSTOMER_CREDIT
  // becomes CREDIT by its beginning and MOBILE_WALLET becomes WALLET by a word inside it. Anything
  // unrecognized, such as CHEQUE, ends as BANK, so the result is never empty.
  const std::string kind = helpers::lower(category.empty() ? code : category);
  if (kind.rfind("cash", 0) == 0) return "CASH";
  if (kind.rfind("card", 0) == 0) return "CARD";
  if (kind.rfind("credit", 0) == 0 || kind.rfind("customer", 0) == 0) return "CREDIT";
  if (kind.find("wallet") != std::string::npos) return "WALLET";
  return "BANK";
}

Json dashboard(const Json &doc, const AuthContext &who, const std::string &company_code,
               const std::string &branch_code, const std::string &date_from, const std::string &date_to) {
  // Takes codes, where report_source takes references; an empty code leaves that level open. The
  // dates must be full YYYY-MM-DD days, because the last one is also used in day arithmetic.
  return DashboardFigures(doc, who, Scope{company_code, branch_code}, date_from, date_to).answer();
}

}  // namespace figures

namespace figures {

Json report_source(const Json &doc, const AuthContext &who, const std::string &source,
                   const std::string &company_ref, const std::string &branch_ref, const std::string &as_of) {
  // Stock levels and expiring batches are narrowed to the chosen company and branch here, because
  // a stock row is a sum over the scope. Other sources come back for the whole tenant with place
  // members to filter on. The `as_of` day is used for supplier invoices and account balances.
  Json rows = Json::array();
  const Lookups look(doc, who.tenant_code);
  const std::string day = as_of.empty() ? today_text() : as_of;
  if (source == "purchase-orders") return purchase_orders(doc, who, look);
  if (source == "goods-receipts") return goods_receipts(doc, who, look);
  if (source == "supplier-invoices") return supplier_invoices(doc, who, look, day);
  if (source == "expenses") return expense_rows(doc, who, look);
  if (source == "account-balances") return account_balances(doc, who, look, day);
  if (source == "pos-sessions") return cashier_sessions(doc, who, look);
  if (source == "stock-levels" || source == "expiring-batches") {
    const Scope scope = look.scope_of(company_ref, branch_ref);
    if (source == "stock-levels") return stock_levels(doc, who, look, scope);
    // Counted from the present day, not from `as_of`.
    return expiring_batches(doc, who, look, scope, shifted(today_text(), 30));
  }
  if (source == "customer-ageing") {
    // The open invoices of the customers' ledgers, as Outstanding Invoices and the ageing show them.
    for (Json row : accounts::ageing(const_cast<Json &>(doc), who)) {
      row["customer"] = row.value("customer_name", Json(""));
      rows.push_back(std::move(row));
    }
    return rows;
  }
  // A source not handled above is taken as the key of a list in the document. One that does not
  // exist there gives no rows instead of an error.
  for (const Json &r : list_in(doc, source.c_str())) {
    if (!records::mine(r, who)) continue;
    Json row = r;
    if (source == "sales") {
      shape_sale(look, row);
      // What the sale adds to a day's net sales, beside the returns that take from it.
      row["document_date"] = row.value("sale_date", Json(""));
      // Sales and returns carry the same members with opposite content, so rows of both can be
      // added together: a sale of 100.00 and a return of 30.00 give one sale and a net effect of
      // 70.00.
      row["sale_count"] = 1;
      row["sale_net"] = row.value("net_amount", Json("0.00"));
      row["return_net"] = "0.00";
      row["net_effect"] = row["sale_net"];
    } else if (source == "sales-returns" || source == "refunds") {
      // A return is its own source for the sale it names. A refund has to find its return first,
      // by reference if it states one and by number otherwise.
      const Json *ret = &r;
      if (source == "refunds") {
        ret = nullptr;
        for (const Json &x : list_in(doc, "sales-returns"))
          if (records::mine(x, who) &&
              ((!text_of(r, "return_ref").empty() && text_of(x, "reference") == text_of(r, "return_ref")) ||
               (text_of(r, "return_ref").empty() && text_of(x, "return_no") == text_of(r, "return_no"))))
            ret = &x;
        // Shows whether the refund rests on a posted return, which the dashboard demands before it
        // counts one. It is empty when no return was found.
        row["return_status"] = ret ? ret->value("status", Json("")) : Json("");
      }
      // Where the sale was made, else where the document says.
      const Json *sale = nullptr;
      if (ret) {
        std::string sale_ref = text_of(*ret, "original_sale_ref");
        if (sale_ref.empty()) sale_ref = text_of(*ret, "sale_ref");
        if (!sale_ref.empty()) sale = day_index().by_reference(list_in(doc, "sales"), sale_ref);
      }
      // The place comes from the sale, else from the return, else from the document itself. For
      // returns this is the order return_place uses for the dashboard, so both put a return in the
      // same branch.
      look.place_into(row, look.place_of(sale ? *sale : (ret ? *ret : r)));
      if (source == "sales-returns") {
        row["document_date"] = row.value("return_date", Json(""));
        row["sale_count"] = 0;
        row["sale_net"] = "0.00";
        row["return_net"] = amounts::text(money_of(row, "net_amount"));
        // Negative, so that adding up net_effect over sales and returns takes the returns off.
        row["net_effect"] = amounts::text(-money_of(row, "net_amount"));
      }
      if (source == "refunds" && text_of(row, "payment_method_ref").empty())
        row["payment_method_ref"] = look.method_ref(text_of(row, "payment_method"));
    } else if (source == "customers") {
      row["customer_ref"] = row.value("reference", Json(""));
      // The first of the two names that is present is used, and the balance gets the member name
      // that the ageing and invoice rows use for what is owed.
      row["customer"] = row.value("customer_name", row.value("name", Json("")));
      row["outstanding_amount"] = row.value("current_outstanding", Json("0.00"));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace figures
