// The sales list screens: the lists of sales, returns, refunds, sessions, terminals, customers,
// customer groups and customer ledger entries with search, status and date-range filters (a ledger by
// its "customer_ref"); opening a counter session; receiving a
// customer payment; creating and editing customers (full and simple form) and customer groups with a
// version check. Seeded dates written as "{field}_days_ago" are settled against today at start-up, so
// the demo lists always have records in the default month and the dashboards some of today's.
#include "sandbox.h"
#include "sandbox_accounts.h"
#include "sandbox_amounts.h"
#include "sandbox_cashbook.h"
#include "sandbox_figures.h"
#include "sandbox_helpers.h"
#include "sandbox_new_records.h"
#include "sandbox_records.h"
#include "sandbox_till.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using amounts::Micro;

using helpers::of_tenant;

using helpers::lower;
// Works byte by byte. The parameter is unsigned char because std::toupper is undefined for
// negative values, which a plain char can hold for non-ASCII bytes.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Gives the text without surrounding blanks, and an empty string for anything that is not a
// string. A name sent as a number therefore counts as missing in valid_customer.
std::string trimmed(const Json &value) {
  std::string s = value.is_string() ? value.get<std::string>() : std::string();
  const auto b = s.find_first_not_of(" \t\r\n");
  // All-blank text ends here, because substr with npos as its start would throw.
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Pads year, month and day to a fixed width, so dates sort correctly when compared as plain text,
// which the range filter in list_route relies on.
std::string date_of(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

// The lists of this file and the record field their date range limits (none: the range plays no part).
struct ListPath {
  // Serves both as the route and as the key of the list in the store document.
  const char *path;
  const char *date_field;
};
const std::vector<ListPath> &list_paths() {
  static const std::vector<ListPath> paths{{"sales", "sale_date"},     {"sales-returns", "return_date"},
                                           {"refunds", "refund_date"}, {"pos-sessions", "opened_at"},
                                           {"pos-terminals", ""},      {"customers", ""},
                                           {"customer-groups", ""}};
  return paths;
}

// Query members that steer the list rather than filter it.
bool steering(const std::string &name) {
  // Without this set, "page=2" would be taken as a filter on a record member called "page", and
  // every record lacking that member would drop out.
  static const std::set<std::string> names{"search", "page", "page_size", "ordering",
                                           "sort",   "q",    "date_from", "date_to"};
  return names.count(name) > 0;
}

bool list_is_date(const std::string &s) {
  // The range filters compare dates as text, so both sides need this ten-character form with the
  // year first.
  return s.size() == 10 && s[4] == '-' && s[7] == '-' && std::all_of(s.begin(), s.end(), [](char c) {
           return std::isdigit(static_cast<unsigned char>(c)) || c == '-';
         });
}

// Registers one GET handler that filters and pages a whole list. The path and date field are
// copied into strings and captured by value, since the handler runs long after this function has
// returned.
void list_route(Sandbox &sb, const ListPath &lp) {
  const std::string key = lp.path;
  const std::string date_field = lp.date_field;
  sb.get(key, [key, date_field](Call &call) {
    auto who = call.auth();
    if (!who) return;
    const std::string date_from = call.query("date_from"), date_to = call.query("date_to");
    if ((!date_from.empty() && !list_is_date(date_from)) || (!date_to.empty() && !list_is_date(date_to)))
      return call.error(422, "date_from and date_to must be dates (YYYY-MM-DD).");
    const std::string needle = lower(call.query("search"));
    // One entry per member name with all the values asked for. "status=OPEN&status=CLOSED" becomes
    // one filter with two values: a record needs to match one value of a filter, but must satisfy
    // every filter.
    std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    for (const auto &[name, value] : call.req.params) {
      // An empty value is a form field left blank, so it does not limit the list.
      if (steering(name) || value.empty()) continue;
      auto it = std::find_if(filters.begin(), filters.end(), [&](const auto &f) { return f.first == name; });
      if (it == filters.end())
        filters.push_back({name, {value}});
      else
        it->second.push_back(value);
    }
    const auto page = call.query_int("page", 1);
    if (!page) return;
    const auto size = call.query_int("page_size", 20);
    if (!size) return;
    // Page sizes outside 1 to 1000 are pulled to the nearest bound rather than refused, and a page
    // below 1 reads as the first page.
    const int page_size = std::clamp(*size, 1, 1000);
    // Index of the first match to return: page 3 with size 20 gives (3 - 1) * 20 = 40. The product
    // is computed as long long because a large page number times 1000 would overflow an int.
    const long long first = static_cast<long long>(std::max(*page, 1) - 1) * page_size;
    long long total = 0;
    Json rows = call.sandbox.store().read([&](const Json &doc) {
      Json out = Json::array();
      auto list = doc.find(key);
      // A list the store does not hold yet is answered as an empty page, not as an error.
      if (list == doc.end() || !list->is_array()) return out;
      for (const Json &record : *list) {
        if (!of_tenant(record, who->tenant_code)) continue;
        if (!needle.empty()) {
          // The search looks for the text inside any top-level string or number of the record,
          // ignoring case. The reference and tenant code are left out, so a hit does not come from
          // an internal identifier; nested objects and arrays are not searched.
          bool hit = false;
          for (auto it = record.begin(); !hit && it != record.end(); ++it)
            if (it.key() != "reference" && it.key() != "tenant_code" &&
                (it.value().is_string() || it.value().is_number()) &&
                lower(json_text(it.value())).find(needle) != std::string::npos)
              hit = true;
          if (!hit) continue;
        }
        // A record without a text date in this field is not limited by the range and stays in the
        // list.
        if (!date_field.empty() && record.contains(date_field) && record[date_field].is_string()) {
          // Cutting a date-time to its day makes both ends of the range inclusive:
          // "2024-05-31T18:00:00" becomes "2024-05-31", which is not after a date_to of
          // "2024-05-31".
          const std::string day = record[date_field].get<std::string>().substr(0, 10);
          if ((!date_from.empty() && day < date_from) || (!date_to.empty() && day > date_to)) continue;
        }
        bool keep = true;
        for (const auto &[name, values] : filters) {
          // Statuses compare without regard to case.
          const bool status = name == "status";
          // A record that lacks the member fails the filter. Values are compared as text, so a
          // number in the record can match the text in the query.
          const std::string held = record.contains(name) ? json_text(record[name]) : std::string();
          if (!record.contains(name) || std::none_of(values.begin(), values.end(), [&](const std::string &v) {
                return status ? upper(v) == upper(held) : v == held;
              })) {
            keep = false;
            break;
          }
        }
        if (!keep) continue;
        // Only matches inside the page window are copied, but each match is counted, so the total
        // covers the whole filtered list. With first = 20 and a size of 20, matches 20 to 39
        // (counted from zero) are returned.
        if (total >= first && total < first + page_size) out.push_back(record);
        ++total;
      }
      return out;
    });
    call.reply(200, page_envelope(std::move(rows), total, *page, page_size));
  });
}

// ---- customers and groups ----

std::string tenant_next_number(const Json &list, const std::string &tenant, const std::string &field,
                               const std::string &prefix) {
  // Numbered within the tenant: another business's customers move no number here.
  // The number after the highest one of the prefix: records numbered otherwise (the walk-in customer)
  // take no place in the sequence.
  std::set<std::string> taken;
  // With CUS-0007, CUS-0012 and an unprefixed code in the list, highest ends at 12 and the result
  // is CUS-0013. A gap left below the highest number is not filled again.
  size_t highest = 0;
  const std::string stem = prefix + "-";
  for (const Json &r : list) {
    if (!of_tenant(r, tenant) || !r.contains(field)) continue;
    const std::string number = json_text(r[field]);
    taken.insert(number);
    // A number that is only the stem must be skipped: its empty remainder would pass the
    // all-digits test, and std::stoul throws on empty text.
    if (number.rfind(stem, 0) != 0 || number.size() == stem.size()) continue;
    const std::string digits = number.substr(stem.size());
    // At most nine digits keep the value within even a 32-bit unsigned long, so std::stoul cannot
    // throw for being out of range.
    if (digits.size() < 10 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      highest = std::max<size_t>(highest, std::stoul(digits));
  }
  // Longer digit runs do not count towards highest but are still in the taken set, so the loop
  // steps past a candidate that is already in use.
  for (size_t n = highest + 1;; ++n) {
    char buf[64];
    // Four digits are a minimum width, not a limit: 9999 is followed by 10000.
    std::snprintf(buf, sizeof buf, "%s-%04zu", prefix.c_str(), n);
    if (!taken.count(buf)) return buf;
  }
}

// A picked reference resolved to {reference, code, name} from a store list, else from the list of
// values of that name; null when it names nothing.
Json resolve(const Json &doc, const std::string &store_key, const std::string &lov_name,
             const Json &reference, const std::string &tenant) {
  // An empty or non-text reference gives null, which is how a form clears a link it had before.
  if (!reference.is_string() || reference.get<std::string>().empty()) return Json();
  const std::string ref = reference.get<std::string>();
  // The stored list comes first, so its current code and name win over those in the list of
  // values. A record of another tenant does not match, even with the same reference.
  if (auto list = doc.find(store_key); list != doc.end() && list->is_array())
    for (const Json &r : *list)
      if (of_tenant(r, tenant) && json_text(r.value("reference", Json())) == ref)
        return Json{
            {"reference", ref}, {"code", r.value("code", Json(""))}, {"name", r.value("name", Json(""))}};
  if (auto lov = doc.find("lov"); lov != doc.end() && lov->is_object())
    if (auto items = lov->find(lov_name); items != lov->end() && items->is_array())
      for (const Json &item : *items)
        if (of_tenant(item, tenant) && json_text(item.value("key", Json())) == ref) {
          // A list-of-values item is found by its "key" and keeps its name inside "columns". It is
          // reshaped here so callers get the same three members from either source.
          Json name = item.contains("columns") && item["columns"].is_object()
                          ? item["columns"].value("name", Json(""))
                          : Json("");
          return Json{{"reference", ref}, {"code", item.value("code", Json(""))}, {"name", name}};
        }
  return Json();
}

// Expects a resolved object, not null; the callers test for null before they build this text.
std::string shown_text(const Json &picked) {
  return json_text(picked["code"]) + " \u2014 " + json_text(picked["name"]);
}

const char *kStale =
    "This record was changed by someone else. Close the form, refresh the list and edit it again.";

// Members a create or update never sets.
bool fixed_member(const std::string &k) {
  // These members are set by the server. Taking them from a body would let a caller move a record
  // to another tenant, choose its number or get round the version check.
  static const std::set<std::string> names{"reference",  "tenant_code", "id",   "created_at",
                                           "updated_at", "version",     "code", "customer_code"};
  return names.count(k) > 0 || accounts::computed_member(k);
}

// The picked references of a customer body as the objects the record shows.
void apply_customer_links(const Json &doc, const std::string &tenant, const Json &body, Json &record) {
  // Only links whose "_ref" member is in the body are written, so a partial edit leaves the others
  // alone. The target may be a full record or, as in update_master, an empty object that collects
  // the links.
  if (body.contains("customer_group_ref")) {
    const Json group = resolve(doc, "customer-groups", "customer_groups", body["customer_group_ref"], tenant);
    record["customer_group"] = group;
    // Kept in step with the group: when the reference resolves to nothing, both the group and its
    // code become null.
    record["group_code"] = group.is_null() ? Json() : group["code"];
  }
  if (body.contains("price_list_ref"))
    record["price_list"] = resolve(doc, "catalog/price-lists", "price_lists", body["price_list_ref"], tenant);
  // The user who may approve a temporary credit override, shown as the form's picker reads it back.
  if (body.contains("override_approver_ref")) {
    // Stays null when the reference is empty or names no user of this tenant, which clears the
    // approver.
    Json approver;
    const std::string ref = json_text(body["override_approver_ref"]);
    if (auto users = doc.find("users"); !ref.empty() && users != doc.end() && users->is_array())
      for (const Json &u : *users)
        if (of_tenant(u, tenant) && json_text(u.value("reference", Json())) == ref)
          approver = Json{{"reference", ref},
                          {"code", u.value("username", Json(""))},
                          {"name", u.value("full_name", Json(""))}};
    record["override_approver"] = approver;
  }
}

using new_records::settle_credit;

// Checks the name and, for the full form, the block reason; answers 422 and returns false when wrong.
bool valid_customer(Call &call, const Json &record, const char *name_field, const char *label) {
  // The size is taken after trimming, so " A " counts as one character and is refused.
  if (trimmed(record.value(name_field, Json(""))).size() < 2) {
    call.validation_error(name_field, std::string(label) + " must contain at least 2 characters.");
    return false;
  }
  // The reason is demanded only when the record has a block_reason member, because the short form
  // may not send one. In an update the merged record is checked, so a reason stored earlier is
  // enough.
  if (record.value("blocked", Json(false)).is_boolean() && record.value("blocked", Json(false)).get<bool>() &&
      trimmed(record.value("block_reason", Json(""))).empty() && record.contains("block_reason")) {
    call.validation_error("block_reason", "A reason is required for a blocked customer.");
    return false;
  }
  return true;
}

// Customer and SimpleCustomer write to the same "customers" list. They differ in that the simple
// form has its credit_allowed flag derived from the credit limit.
enum class Kind { Customer, SimpleCustomer, Group };

// Builds the new record inside one write and appends it as the last step, so a body that fails
// validation adds no record.
void create_master(Call &call, Kind kind) {
  auto who = call.require("CUSTOMER.EDIT");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  const bool group = kind == Kind::Group;
  Json created;
  call.sandbox.store().write([&](Json &doc) {
    const std::string key = group ? "customer-groups" : "customers";
    if (!doc.contains(key) || !doc[key].is_array()) doc[key] = Json::array();
    Json record = Json::object();
    record["reference"] = new_reference();
    record["tenant_code"] = who->tenant_code;
    // Body members are copied as they come, including ones this code does not know, except the
    // server's own. Names of 64 characters or more are dropped.
    for (auto it = body->begin(); it != body->end(); ++it)
      if (!fixed_member(it.key()) && it.key().size() < 64) record[it.key()] = it.value();
    if (group) {
      if (!valid_customer(call, record, "name", "Group Name")) return;
      record["name"] = trimmed(record["name"]);
      record["code"] = tenant_next_number(doc[key], who->tenant_code, "code", "GRP");
      const Json price_list = resolve(doc, "catalog/price-lists", "price_lists",
                                      body->value("default_price_list_ref", Json()), who->tenant_code);
      // Groups keep the price list as a reference plus a display text, unlike customers, which
      // hold the resolved object under "price_list".
      record["default_price_list_reference"] = price_list.is_null() ? Json() : price_list["reference"];
      record["default_price_list"] = price_list.is_null() ? Json() : Json(shown_text(price_list));
    } else {
      if (!valid_customer(call, record, "customer_name", "Customer Name")) return;
      record["customer_name"] = trimmed(record["customer_name"]);
      // The name is held twice because resolve reads "name", for instance when a payment looks up
      // its customer.
      record["name"] = record["customer_name"];
      const std::string code = tenant_next_number(doc[key], who->tenant_code, "customer_code", "CUS");
      record["code"] = code;
      record["customer_code"] = code;
      // Fills in what the body left out. The balances and the number are set by the server rather
      // than taken from the body.
      new_records::fill_missing(record, new_records::customer_defaults());
      // A new customer owes nothing, whatever the body says.
      record["current_outstanding"] = "0.00";
      record["overdue_amount"] = "0.00";
      // The short form gives a limit and nothing else: a limit is the credit it allows.
      if (kind == Kind::SimpleCustomer)
        record["credit_allowed"] = amounts::or_zero(record.value("credit_limit", Json("0"))) > 0;
      // Runs after the body was copied, so a resolved link replaces anything the body itself sent
      // under "customer_group" or "price_list".
      apply_customer_links(doc, who->tenant_code, *body, record);
      // Comes last for a customer, once the limit, the credit_allowed flag and the links have
      // their final values.
      settle_credit(record);
    }
    if (!record.contains("status")) record["status"] = "ACTIVE";
    const std::string now = utc_now_text();
    record["created_at"] = now;
    record["updated_at"] = now;
    // The first edit must send version 1 or no version at all; update_master raises it by one each
    // time.
    record["version"] = 1;
    doc[key].push_back(record);
    created = record;
  });
  // A return inside the write callback leaves only the callback. This test stops a second reply
  // after valid_customer has already sent its 422.
  if (call.answered()) return;
  call.reply(201, created);
}

// Merges the body into the stored record, for PUT as well as PATCH, so members that the body
// leaves out keep their values. The callback only notes the outcome; apart from validation errors,
// the reply is sent after the write.
void update_master(Call &call, Kind kind) {
  auto who = call.require("CUSTOMER.EDIT");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  const bool group = kind == Kind::Group;
  const std::string key = group ? "customer-groups" : "customers";
  const std::string ref = call.captures.at(0);
  // Checked before the write, so the version comparison further down can read the value as an
  // integer.
  if (body->contains("version") && !(*body)["version"].is_number_integer())
    return call.validation_error("version", "Input should be a valid integer");
  // Starts as Missing, so an absent list and a reference that matches nothing in this tenant both
  // end in a 404 without further code.
  enum class Outcome { Stored, Missing, Moved, Stale, Invalid } outcome = Outcome::Missing;
  Json updated;
  const Lifecycle &life = call.sandbox.lifecycle(key);
  std::optional<std::pair<int, std::string>> moved;
  call.sandbox.store().write([&](Json &doc) {
    if (!doc.contains(key) || !doc[key].is_array()) return;
    // Links are resolved before a pointer into the list is held.
    Json links = Json::object();
    // The links go into a separate object and are laid over the record once the name and block
    // reason have passed the checks.
    if (!group) apply_customer_links(doc, who->tenant_code, *body, links);
    Json price_list;
    if (group && body->contains("default_price_list_ref"))
      price_list = resolve(doc, "catalog/price-lists", "price_lists", (*body)["default_price_list_ref"],
                           who->tenant_code);
    for (Json &target : doc[key]) {
      if (!of_tenant(target, who->tenant_code) || json_text(target.value("reference", Json())) != ref)
        continue;
      // The assignment is intended: a refusal keeps its status and text for the reply. It is
      // tested before the version, so a record that may no longer be edited says so even to a
      // stale form.
      if ((moved = life.update_refusal(target))) {
        outcome = Outcome::Moved;
        return;
      }
      // A record whose version is absent or not an integer counts as version 1, the same value
      // that settle_sales_dates gives to seeded records.
      const Json held_value = target.value("version", Json(1));
      const long long held = held_value.is_number_integer() ? held_value.get<long long>() : 1;
      // A body without a version is taken as is (older callers); one with a version must match.
      if (body->contains("version") && (*body)["version"].get<long long>() != held) {
        outcome = Outcome::Stale;
        return;
      }
      // The changes are made on a copy, so a failed validation leaves the stored record as it was.
      Json record = target;
      // What the account computes (outstanding, available credit) is never taken from the form.
      for (auto it = body->begin(); it != body->end(); ++it)
        if (!fixed_member(it.key()) && life.takes(it.key()) && it.key().size() < 64)
          record[it.key()] = it.value();
      if (group) {
        // The merged record is checked, not the body, so an edit that does not mention the name
        // passes with the stored one.
        if (!valid_customer(call, record, "name", "Group Name")) {
          outcome = Outcome::Invalid;
          return;
        }
        record["name"] = trimmed(record["name"]);
        // Without this member in the body the group keeps its price list; with an empty value both
        // members become null.
        if (body->contains("default_price_list_ref")) {
          record["default_price_list_reference"] = price_list.is_null() ? Json() : price_list["reference"];
          record["default_price_list"] = price_list.is_null() ? Json() : Json(shown_text(price_list));
        }
      } else {
        if (!valid_customer(call, record, "customer_name", "Customer Name")) {
          outcome = Outcome::Invalid;
          return;
        }
        record["customer_name"] = trimmed(record["customer_name"]);
        record["name"] = record["customer_name"];
        for (auto it = links.begin(); it != links.end(); ++it) record[it.key()] = it.value();
        // The flag is recomputed only when this edit sends a limit. A limit of 0 turns credit off,
        // and any positive one turns it on.
        if (kind == Kind::SimpleCustomer && body->contains("credit_limit"))
          record["credit_allowed"] = amounts::or_zero(record.value("credit_limit", Json("0"))) > 0;
        settle_credit(record);
      }
      // With version 3 held, a body with version 3 is stored as 4; a second form that was opened
      // on 3 then gets the 409.
      record["version"] = held + 1;
      record["updated_at"] = utc_now_text();
      // The record goes back into the document before accounts::settle runs, because that call
      // gets the document and the reference, not this copy.
      target = record;
      // What the customer owes comes from its ledger, whatever was stored before.
      if (!group) accounts::settle(doc, who->tenant_code, ref);
      // Copied after the settling, so the reply shows the balances as they now stand in the store.
      updated = target;
      outcome = Outcome::Stored;
      return;
    }
  });
  // valid_customer has already sent the 422, so nothing more may be replied here.
  if (outcome == Outcome::Invalid) return;
  if (outcome == Outcome::Moved) return call.error(moved->first, moved->second);
  if (outcome == Outcome::Stale) return call.error(409, kStale);
  if (outcome == Outcome::Missing) return call.error(404, "Record not found.");
  call.reply(200, updated);
}

// ---- counter sessions ----

void open_session(Call &call) {
  auto who = call.require("POS.SESSION.OPEN");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  if (!call.require_fields(*body, {"terminal_ref"})) return;
  // A body without opening cash opens the drawer at zero; a value that does not parse is refused
  // along with negative ones.
  const auto cash = amounts::parse(body->value("opening_cash", Json(0)));
  if (!cash || *cash < 0) return call.validation_error("opening_cash", "Opening cash must be zero or more.");
  const std::string terminal_ref = json_text((*body)["terminal_ref"]);
  int status = 201;
  Json answer;
  call.sandbox.store().write([&](Json &doc) {
    if (!doc.contains("pos-sessions") || !doc["pos-sessions"].is_array()) doc["pos-sessions"] = Json::array();
    // Holds a copy of the terminal, so adding to the sessions list later cannot disturb it. Null
    // means that no terminal of this tenant has the reference.
    Json terminal;
    if (doc.contains("pos-terminals") && doc["pos-terminals"].is_array())
      for (const Json &t : doc["pos-terminals"])
        if (of_tenant(t, who->tenant_code) && json_text(t.value("reference", Json())) == terminal_ref)
          terminal = t;
    if (terminal.is_null()) {
      status = 404;
      answer = Json{{"detail", "Terminal not found."}};
      return;
    }
    // A terminal without a status counts as active.
    if (upper(json_text(terminal.value("status", Json("ACTIVE")))) != "ACTIVE") {
      status = 409;
      answer = Json{
          {"detail", "Terminal " + json_text(terminal.value("terminal_code", Json(""))) + " is not active."}};
      return;
    }
    // A terminal has at most one open session. The test sits in the same write that adds the new
    // session, so both work on the same state of the list.
    for (const Json &s : doc["pos-sessions"])
      if (of_tenant(s, who->tenant_code) && json_text(s.value("terminal_ref", Json())) == terminal_ref &&
          json_text(s.value("status", Json())) == "OPEN") {
        status = 409;
        answer = Json{{"detail", "Terminal " + json_text(terminal.value("terminal_code", Json(""))) +
                                     " already has an open session."}};
        return;
      }
    const std::string code = json_text(terminal.value("terminal_code", terminal.value("code", Json(""))));
    // Expected cash starts equal to the opening cash because no money has moved yet; actual cash
    // and variance stay null until there is a count. The cashier is held by full name, or username
    // when there is none, and receive_payment finds the caller's drawer by comparing exactly this
    // text.
    Json session{
        {"reference", new_reference()},
        {"tenant_code", who->tenant_code},
        {"session_no", tenant_next_number(doc["pos-sessions"], who->tenant_code, "session_no", "SES")},
        {"terminal", code + " \u2014 " + json_text(terminal.value("terminal_name", Json("")))},
        {"terminal_ref", terminal_ref},
        {"terminal_code", code},
        {"cashier", who->user.value("full_name", Json(who->username))},
        {"opening_cash", amounts::text(*cash)},
        {"expected_cash", amounts::text(*cash)},
        {"actual_cash", nullptr},
        {"variance", nullptr},
        {"cash_in", "0.00"},
        {"cash_out", "0.00"},
        {"opened_at", utc_now_text()},
        {"closed_at", nullptr},
        {"remarks", body->value("remarks", Json())},
        {"status", "OPEN"}};
    session["code"] = session["session_no"];
    doc["pos-sessions"].push_back(session);
    answer = session;
  });
  call.reply(status, answer);
}

// ---- customer receipts ----

void receive_payment(Call &call) {
  auto who = call.require("CUSTOMER_RECEIPT.CREATE");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  if (!call.require_fields(*body, {"customer_ref", "company_ref", "branch_ref"})) return;
  // A missing amount does not become zero by default as opening cash does: a payment needs a
  // stated amount above zero.
  const auto amount = amounts::parse(body->value("amount_received", Json()));
  if (!amount || *amount <= 0)
    return call.validation_error("amount_received", "Amount received must be more than zero.");
  const std::string customer_ref = json_text((*body)["customer_ref"]);
  int status = 201;
  Json answer;
  call.sandbox.store().write([&](Json &doc) {
    // Every list this handler appends to exists before any pointer into the store is held.
    for (const char *k : {"customer-receipts", "customer-ledger", "customers"})
      if (!doc.contains(k) || !doc[k].is_array()) doc[k] = Json::array();
    cashbook::prepare(doc);
    // Gives only the reference, code and name of the customer, which is all the receipt needs. The
    // customer may come from the stored list or from the list of values.
    const Json customer = resolve(doc, "customers", "customers", (*body)["customer_ref"], who->tenant_code);
    if (customer.is_null()) {
      status = 404;
      answer = Json{{"detail", "Customer not found."}};
      return;
    }
    // Sets the answer and returns nothing, so "return refuse(...)" also leaves the callback. Every
    // refusal comes before the ledger, the cash book or a session is touched, so a refused payment
    // posts nothing.
    const auto refuse = [&](const std::string &text) {
      status = 422;
      answer = Json{{"detail", text}};
    };
    // A debt is paid with money: a method of the business that is not the customer's own account.
    std::string method = json_text(body->value("payment_method_code", Json("")));
    // A payment without a method is cash. CASH is also accepted when the business has no record
    // for it, while any other code must exist.
    if (method.empty()) method = "CASH";
    const Json *method_record = nullptr;
    for (const Json &m : records::items_of(doc, "payment-methods"))
      if (of_tenant(m, who->tenant_code) && json_text(m.value("code", Json(""))) == method)
        method_record = &m;
    if (!method_record && method != "CASH") return refuse("Choose a payment method of this business.");
    const std::string kind =
        method_record
            ? figures::method_type(method, json_text(method_record->value("payment_category", Json(""))))
            : "CASH";
    if (kind == "CREDIT")
      return refuse(
          "A customer payment is received in cash, by card, bank or wallet; the customer's account cannot "
          "pay it.");
    // The money comes into the account it was received in; cash without one goes into the drawer of
    // the caller's open counter session.
    const std::string account_ref = json_text(body->value("account_reference", Json()));
    // Null here means either that no account was named or that the named one was not found; the
    // next line tells the two apart and refuses the second.
    Json *account = account_ref.empty() ? nullptr : cashbook::account_of(doc, *who, account_ref);
    if (!account_ref.empty() && !account) return refuse("Choose a payment account of this business.");
    std::string drawer;
    if (!account) {
      // A drawer takes only cash, so a card, bank or wallet payment must name its account.
      if (kind != "CASH") return refuse("Choose the payment account the payment was received into.");
      const std::string cashier = json_text(who->user.value("full_name", Json(who->username)));
      for (const Json &session : records::items_of(doc, "pos-sessions"))
        if (of_tenant(session, who->tenant_code) && json_text(session.value("status", Json(""))) == "OPEN" &&
            json_text(session.value("cashier", Json(""))) == cashier)
          drawer = json_text(session.value("reference", Json("")));
      if (drawer.empty())
        return refuse(
            "Choose the payment account the cash was received into, or open a counter session to take it "
            "into the drawer.");
    }
    // Drawn before anything is posted, because the ledger entry and the cash book posting both
    // carry this number.
    const std::string number =
        tenant_next_number(doc["customer-receipts"], who->tenant_code, "receipt_no", "RCT");
    const std::string day = utc_now_text().substr(0, 10);
    // Starts from the whole body so that extra form members are kept. The server's members are
    // written afterwards and replace any the body sent under the same names.
    Json receipt = *body;
    receipt["reference"] = new_reference();
    receipt["tenant_code"] = who->tenant_code;
    receipt["receipt_no"] = number;
    receipt["code"] = number;
    receipt["customer"] = customer["name"];
    receipt["amount_received"] = amounts::text(*amount);
    receipt["status"] = "POSTED";
    receipt["created_at"] = utc_now_text();
    // Allocated to the customer's open invoices, oldest due first, as far as the amount goes; without
    // allocation the receipt stays on the account as a credit.
    Json allocations = Json::array();
    // Only the JSON value true switches allocation on; a missing member, the number 1 or the text
    // "true" leaves it off.
    const bool allocate = body->value("auto_allocate", Json(false)) == Json(true);
    // Fills the allocations array and returns what was not allocated. If 500 is received and 300
    // goes to invoices, 200 comes back and is stored as unallocated_amount.
    const Micro left = accounts::credit(doc, *who, customer_ref, "RECEIPT", number, "Customer receipt",
                                        *amount, "", &allocations, allocate);
    receipt["allocations"] = allocations;
    receipt["unallocated_amount"] = amounts::text(left);
    // A receipt date sent as text is kept; otherwise the current UTC day is used.
    if (!receipt.contains("receipt_date") || !receipt["receipt_date"].is_string())
      receipt["receipt_date"] = day;
    // The money is booked in exactly one place: the named account, or the drawer found above. The
    // checks before this point guarantee that the drawer is not empty when there is no account.
    if (account) {
      cashbook::Posting posting;
      posting.direction = "IN";
      posting.amount = *amount;
      posting.source_module = "SALES";
      posting.source_transaction_type = "CUSTOMER_RECEIPT";
      posting.source_number = number;
      posting.description =
          "Customer receipt " + number + " \u2014 " + json_text(customer.value("name", Json("")));
      posting.payment_method = method;
      cashbook::post(doc, *who, *account, posting);
    } else {
      till::add_to_session(doc, *who, drawer, 0, *amount);
      // Ties the receipt to the counter session whose drawer took the cash.
      receipt["session_ref"] = drawer;
    }
    // Written back so that a receipt sent without a method shows CASH.
    receipt["payment_method_code"] = method;
    doc["customer-receipts"].push_back(receipt);
    answer = receipt;
  });
  call.reply(status, answer);
}

// ---- start-up ----

// "{field}_days_ago": n sets {field} to the date n days before today (a date-time field keeps its
// time of day), and the offset member goes.
void settle_sales_dates(Json &doc) {
  // The system clock counts in UTC, so "today" is the UTC day, in line with the timestamps from
  // utc_now_text.
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  for (const char *key : {"sales", "sales-returns", "refunds", "pos-sessions", "customer-ledger",
                          "customer-ageing", "customer-receipts", "purchasing/goods-receipts",
                          "payables/invoices", "expenses", "payment-register"}) {
    auto list = doc.find(key);
    if (list == doc.end() || !list->is_array()) continue;
    for (Json &record : *list) {
      if (!record.is_object()) continue;
      // The names are collected first because the loop below adds and erases members, which must
      // not happen while the record is being iterated.
      std::vector<std::string> offsets;
      for (auto it = record.begin(); it != record.end(); ++it)
        if (it.key().size() > 9 && it.key().compare(it.key().size() - 9, 9, "_days_ago") == 0 &&
            it.value().is_number_integer())
          offsets.push_back(it.key());
      for (const std::string &k : offsets) {
        // The suffix "_days_ago" is nine characters long: "sale_date_days_ago" gives "sale_date".
        const std::string field = k.substr(0, k.size() - 9);
        // With today at 2024-05-10, an offset of 3 gives 2024-05-07, and 0 gives today.
        std::string value = date_of(today - std::chrono::days(record[k].get<int>()));
        const std::string time_key = field + "_time";
        // A companion "{field}_time" member supplies the time of day: 2024-05-07 with "09:15:00"
        // becomes "2024-05-07T09:15:00". It is removed once used.
        if (record.contains(time_key) && record[time_key].is_string()) {
          value += "T" + record[time_key].get<std::string>();
          record.erase(time_key);
        } else if (record.contains(field) && record[field].is_string() &&
                   record[field].get<std::string>().size() > 10) {
          // Keeps everything after the ten-character date of the old value, so only the day moves.
          value += record[field].get<std::string>().substr(10);
        }
        record[field] = value;
        // With the offset gone, running this again over the same document does not shift the date
        // a second time.
        record.erase(k);
      }
    }
  }
  // Customers and groups carry the version their edits are checked against.
  for (const char *key : {"customers", "customer-groups"}) {
    auto list = doc.find(key);
    if (list == doc.end() || !list->is_array()) continue;
    for (Json &record : *list)
      if (record.is_object() && !record.contains("version")) record["version"] = 1;
  }
}

// A customer's ledger ("customer_ref"), oldest first with its running balance, after the balance
// brought forward from before the range; "document_type" keeps one kind of entry, "side" DEBIT or
// CREDIT one side, and "open_only" the debits still owed (what a payment can be received against).
void customer_ledger(Call &call) {
  auto who = call.auth();
  if (!who) return;
  const std::string date_from = call.query("date_from"), date_to = call.query("date_to");
  if ((!date_from.empty() && !list_is_date(date_from)) || (!date_to.empty() && !list_is_date(date_to)))
    return call.error(422, "date_from and date_to must be dates (YYYY-MM-DD).");
  const std::string customer_ref = call.query("customer_ref");
  const std::string type = upper(call.query("document_type"));
  const std::string side = upper(call.query("side"));
  const bool open_only = call.query("open_only") == "true";
  if (!side.empty() && side != "DEBIT" && side != "CREDIT")
    return call.error(422, "side must be DEBIT or CREDIT.");
  // Runs as a write because accounts::statement is given the mutable document, even though the
  // caller only reads.
  Json rows = call.sandbox.store().write([&](Json &doc) {
    Json all = Json::array();
    // Without a customer: every customer's ledger one after the other.
    std::vector<std::string> customers;
    if (!customer_ref.empty())
      customers.push_back(customer_ref);
    else if (doc.contains("customers") && doc["customers"].is_array())
      for (const Json &c : doc["customers"])
        if (of_tenant(c, who->tenant_code)) customers.push_back(json_text(c.value("reference", Json(""))));
    // Each statement covers the date range but not the type, side or open filters, which are
    // applied to the finished rows below. The running balance on a kept row therefore still
    // reflects the entries that were filtered out.
    for (const std::string &ref : customers)
      for (Json &row : accounts::statement(doc, *who, ref, date_from, date_to)) all.push_back(std::move(row));
    // A row without the member counts as zero, so it fails the "more than zero" tests below.
    const auto amount = [](const Json &row, const char *key) {
      return amounts::or_zero(row.value(key, Json("0")));
    };
    Json kept = Json::array();
    for (Json &row : all) {
      const std::string kind = upper(json_text(row.value("document_type", Json(""))));
      if (!type.empty() && kind != type) continue;
      // The brought-forward line belongs to the running view only.
      if ((!side.empty() || open_only) && kind == "BALANCE_FORWARD") continue;
      if (side == "DEBIT" && amount(row, "debit") <= 0) continue;
      if (side == "CREDIT" && amount(row, "credit") <= 0) continue;
      // A debit of 100 with 40 outstanding is kept; once its outstanding amount is 0 it drops out.
      if (open_only && (amount(row, "debit") <= 0 || amount(row, "outstanding_amount") <= 0)) continue;
      kept.push_back(std::move(row));
    }
    return kept;
  });
  call.reply_page(rows);
}

void customer_ageing(Call &call) {
  auto who = call.auth();
  if (!who) return;
  // The ageing is worked out by accounts::ageing on each request instead of being read from a list
  // by list_route.
  Json rows = call.sandbox.store().write([&](Json &doc) { return accounts::ageing(doc, *who); });
  call.reply_page(rows, 100);
}

// A seeded customer named by its group's code carries the group itself, as the customer form reads it,
// and a price-list member (null when it has none), so an edit saves back what it loaded.
void link_customer_groups(Json &doc) {
  // Runs once at start-up, after the dates are settled; without a customers list there is nothing
  // to link.
  if (!doc.contains("customers") || !doc["customers"].is_array()) return;
  for (Json &c : doc["customers"]) {
    if (!c.is_object()) continue;
    // A group that is already an object is kept. Text or a missing value is replaced by a lookup
    // of the group_code within the customer's own tenant.
    if (!c.contains("customer_group") || !c["customer_group"].is_object())
      c["customer_group"] = new_records::customer_group_by_code(
          doc, json_text(c.value("tenant_code", Json(""))), json_text(c.value("group_code", Json(""))));
    if (!c.contains("price_list")) c["price_list"] = nullptr;
  }
}

// The order matters: offsets become real dates first, then customers get their groups, and only
// then do the accounts steps work on the seeded records. The routes are registered after the data
// is ready.
void register_sales_lists(Sandbox &sb) {
  sb.store().write([](Json &doc) {
    settle_sales_dates(doc);
    link_customer_groups(doc);
    accounts::settle_seeded_sales(doc);
    accounts::reconcile_seed(doc);
  });
  for (const ListPath &lp : list_paths()) list_route(sb, lp);
  sb.get("customer-ledger", customer_ledger);
  sb.get("customer-ageing", customer_ageing);
  // Computes the whole ageing and picks out the row whose reference is in the path. The caller's
  // identity is passed on, so the result is built for that user, and no matching row gives a 404.
  sb.get("customer-ageing/([^/]+)", [](Call &call) {
    auto who = call.auth();
    if (!who) return;
    Json found;
    call.sandbox.store().write([&](Json &doc) {
      for (Json &row : accounts::ageing(doc, *who))
        if (json_text(row["reference"]) == call.captures.at(0)) found = std::move(row);
    });
    if (found.is_null()) return call.error(404, "Record not found.");
    call.reply(200, found);
  });

  // Full and simple forms share the create and update functions and differ only in the Kind
  // passed. PUT and PATCH lead to the same merging update.
  sb.post("customers", [](Call &call) { create_master(call, Kind::Customer); });
  sb.patch("customers/([^/]+)", [](Call &call) { update_master(call, Kind::Customer); });
  sb.put("customers/([^/]+)", [](Call &call) { update_master(call, Kind::Customer); });
  sb.post("simple/customers", [](Call &call) { create_master(call, Kind::SimpleCustomer); });
  sb.patch("simple/customers/([^/]+)", [](Call &call) { update_master(call, Kind::SimpleCustomer); });
  sb.post("customer-groups", [](Call &call) { create_master(call, Kind::Group); });
  sb.patch("customer-groups/([^/]+)", [](Call &call) { update_master(call, Kind::Group); });
  sb.put("customer-groups/([^/]+)", [](Call &call) { update_master(call, Kind::Group); });

  sb.post("pos-sessions/open", open_session);
  sb.post("customer-receipts", receive_payment);
}

// Defining this object is what hooks the screens in: its constructor receives the name and the
// registering function, which nothing else in this file calls.
SandboxRoutes sales_list_routes("sales-lists", register_sales_lists);

}  // namespace
