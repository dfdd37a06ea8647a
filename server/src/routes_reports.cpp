// The report centre: the catalogue of report definitions the caller may run, one page of a report
// computed from the store's records, and the audit trail of report outputs.
//
//   GET  report-center/catalogue             modules and their reports, cut by the caller's permissions
//   GET  report-center/{module}/{report}     one page: server sort, page size 10-200, whole-result totals
//   POST report-center/audit                 records one export, preview or print
//   GET  report-center/diagnostics/generated-rows?rows=N   a made-up report of N rows (tests, bench)
//
// A definition (seed "report_definitions") says where its rows come from and how they are shaped:
//   sources       store keys whose records are read (tenant-scoped)
//   explode       an array member (sale lines) whose items become the rows, over their record's members
//   where         fixed conditions [{field, op (eq ne in lt lte gt gte not_null), value}]
//   date_field    the field that date_from / date_to limit (its first ten characters); as_of_field likewise
//   until_field   with date_field: the record spans date_field..until_field (empty: still running) and
//                 counts for dates it overlaps (a cashier session open across days)
//   match         query key -> record field compared with the chosen reference or status
//   search_fields fields that "search" looks into (any letter case)
//   columns       [{key, from (field, default the key), mul [a, b], date (first ten characters), agg
//                  (sum, count, first) when grouped, scale (decimals of sums, 2 by default)}]
//   group_by      column keys that make one row per distinct value set
//   totals        column keys summed over the whole filtered result, or {key, from, where}: the rows that
//                 meet the conditions, counted (no "from") or their column "from" summed
//   default_sort  {column, direction}
//   permission / export_permission / print_permission   codes the caller needs (none: anyone signed in)
// A query key is applied only when the report lists it in its "filters". A record member
// "{field}_days_ago" (a whole number) sets {field} to that many days before today, followed by
// "T{field}_time" when the record has such a member, so the demo history always lies in the recent past.
#include "sandbox.h"
#include "sandbox_figures.h"
#include "sandbox_helpers.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <regex>

namespace {

using helpers::member;

std::string member_text(const Json &doc, const char *key) { return json_text(member(doc, key)); }

using helpers::of_tenant;

using helpers::lower;

using Days = std::chrono::sys_days;

// The pattern fixes the shape and the calendar check the value: 2026-02-30 matches the pattern but
// fails ok(), while 2024-02-29 passes both. Later code compares dates as plain text, which gives
// date order only for this exact shape.
bool report_is_date(const std::string &value) {
  static const std::regex pattern(R"((\d{4})-(\d{2})-(\d{2}))");
  std::smatch m;
  // regex_match must cover the whole value, so a date followed by a time is refused. The groups
  // are then all digits, and the conversions below cannot throw.
  if (!std::regex_match(value, m, pattern)) return false;
  const std::chrono::year_month_day d{std::chrono::year(std::stoi(m[1])),
                                      std::chrono::month(std::stoul(m[2])),
                                      std::chrono::day(std::stoul(m[3]))};
  return d.ok();
}

// Zero padding keeps the text comparable: "2026-03-05" sorts before "2026-03-10", as the date
// filters in report_rows need.
std::string date_text(Days day) {
  const std::chrono::year_month_day d{day};
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return buffer;
}

// ---- exact sums: numbers and decimal texts as whole units of 10^-scale ----------------------------

std::optional<long long> scaled(const Json &value, int scale) {
  // Amounts are added as whole numbers so that long sums gather no binary rounding error. With
  // scale 2, "12.345" has whole 12 and part 34, the dropped 5 lifts part to 35, and the result is
  // 1235. Anything that is neither a number nor a plain decimal text gives nothing, which the
  // summing callers count as 0.
  std::string t;
  if (value.is_number_integer())
    t = std::to_string(value.get<long long>());
  else if (value.is_number()) {
    // A floating number is rounded here by the print itself, so it reaches the code below with
    // exactly scale decimals and no digit is left to round.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", scale, value.get<double>());
    t = buffer;
  } else if (value.is_string())
    t = value.get<std::string>();
  else
    return std::nullopt;
  static const std::regex pattern(R"(\s*(-?)(\d+)(?:\.(\d*))?\s*)");
  std::smatch m;
  // At most 15 whole digits keeps stoll in range and, at the usual 2 decimals, whole * unit below
  // 10^17, well inside a long long.
  if (!std::regex_match(t, m, pattern) || m[2].length() > 15) return std::nullopt;
  long long whole = std::stoll(m[2]);
  std::string fraction = m[3].str();
  long long unit = 1;
  for (int i = 0; i < scale; ++i) unit *= 10;
  // Missing decimals are read as zeros: "12.3" at scale 2 gives part 30, not 3.
  long long part = 0;
  for (int i = 0; i < scale; ++i)
    part = part * 10 + (i < static_cast<int>(fraction.size()) ? fraction[i] - '0' : 0);
  // Half up on the first dropped digit.
  if (static_cast<int>(fraction.size()) > scale && fraction[scale] >= '5') ++part;
  // Adding part as a number lets a round-up carry into the whole: "0.999" at scale 2 gives 0 * 100
  // + 100, which is 1.00. The sign is applied last, so rounding works on the magnitude and
  // "-1.005" becomes -101.
  const long long v = whole * unit + part;
  return m[1].length() ? -v : v;
}

// The way back from scaled: 1235 at scale 2 becomes "12.35". The text always shows scale decimals,
// or no point at all at scale 0.
std::string scaled_text(long long v, int scale) {
  if (scale == 0) return std::to_string(v);
  long long unit = 1;
  for (int i = 0; i < scale; ++i) unit *= 10;
  // The sign is kept apart because the whole part alone can lose it: -5 at scale 2 has whole part
  // 0 and must still read "-0.05".
  const bool negative = v < 0;
  const unsigned long long a =
      negative ? static_cast<unsigned long long>(-v) : static_cast<unsigned long long>(v);
  std::string fraction = std::to_string(a % unit);
  // Restores the leading zeros that the remainder drops: 1205 leaves a remainder of 5, which has
  // to become "05" to give "12.05".
  fraction.insert(fraction.begin(), scale - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(a / unit) + "." + fraction;
}

// Reads a value for comparing and multiplying, not for exact sums, which go through scaled.
// Numeric text counts as a number because sums and products are held as text in the rows.
std::optional<double> report_number(const Json &value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    try {
      std::size_t used = 0;
      const std::string t = value.get<std::string>();
      const double d = std::stod(t, &used);
      // The whole text has to be consumed. For "2026-03-05" stod stops after 2026, so dates are
      // not taken for numbers and the sort in run_report compares them as text.
      if (used == t.size()) return d;
    } catch (...) {
    }
  }
  return std::nullopt;
}

// ---- rows -------------------------------------------------------------------------------------------

// Dates kept relative to today (see the header).
void settle_report_dates(Json &record, Days today) {
  // Works in place and calls itself for the items of array members, so sale lines get their dates
  // before report_rows turns them into rows. Items that are not objects are left as they are.
  if (!record.is_object()) return;
  // The keys are gathered first because the second loop adds and erases members, which must not
  // happen while iterating over the same object.
  std::vector<std::string> offsets;
  for (auto it = record.begin(); it != record.end(); ++it) {
    const std::string &k = it.key();
    // The suffix is nine characters long, and requiring more than nine leaves at least one
    // character for the field name.
    if (k.size() > 9 && k.compare(k.size() - 9, 9, "_days_ago") == 0 && it->is_number_integer())
      offsets.push_back(k);
  }
  for (const std::string &k : offsets) {
    const std::string field = k.substr(0, k.size() - 9);
    // With today at 2026-03-10, "x_days_ago": 5 and "x_time": "09:07:00Z" become "x":
    // "2026-03-05T09:07:00Z", and both helper members are removed. A negative offset gives a date
    // ahead of today.
    std::string value = date_text(today - std::chrono::days(record[k].get<int>()));
    const std::string time_key = field + "_time";
    if (record.contains(time_key)) {
      value += "T" + json_text(record[time_key]);
      record.erase(time_key);
    }
    record[field] = value;
    record.erase(k);
  }
  for (auto &[key, value] : record.items())
    if (value.is_array())
      for (Json &item : value) settle_report_dates(item, today);
}

// Equality tests compare texts and order tests compare numbers, so lt, lte, gt and gte do not hold
// when either side is not numeric, dates included. Used both on source records (the definition's
// where) and on finished rows (the conditions of a total).
bool condition_holds(const Json &record, const Json &condition) {
  const std::string field = member_text(condition, "field"), op = member_text(condition, "op");
  const Json &value = member(record, field.c_str());
  const Json &wanted = member(condition, "value");
  // An empty text counts as missing here, just like null.
  if (op == "not_null") return !value.is_null() && json_text(value) != "";
  if (op == "eq") return json_text(value) == json_text(wanted);
  if (op == "ne") return json_text(value) != json_text(wanted);
  if (op == "in") {
    for (const Json &w : wanted.is_array() ? wanted : Json::array())
      if (json_text(value) == json_text(w)) return true;
    return false;
  }
  const auto a = report_number(value), b = report_number(wanted);
  if (!a || !b) return false;
  if (op == "lt") return *a < *b;
  if (op == "lte") return *a <= *b;
  if (op == "gt") return *a > *b;
  if (op == "gte") return *a >= *b;
  // An operator not listed above holds for nothing, so a mistyped one in a definition's where
  // empties the report.
  return false;
}

// Makes one cell from a source record. A product comes back as text with fixed decimals, while a
// plain field keeps its JSON type, apart from the optional cut to a date.
Json column_value(const Json &record, const Json &column) {
  const std::string key = member_text(column, "key");
  const Json &mul = member(column, "mul");
  if (mul.is_array() && mul.size() == 2) {
    const auto a = report_number(member(record, json_text(mul[0]).c_str())),
               b = report_number(member(record, json_text(mul[1]).c_str()));
    // A product with a missing or non-numeric factor is null rather than zero; sums then add
    // nothing for it.
    if (!a || !b) return nullptr;
    const int scale = member(column, "scale").is_number_integer() ? member(column, "scale").get<int>() : 2;
    // Rounded once per row, halves away from zero: 3 times "12.50" is 37.5, becomes 3750 units at
    // scale 2, and is returned as "37.50". Later sums add these rounded values, so they agree with
    // the rows shown.
    const double product = *a * *b;
    return scaled_text(std::llround(product * std::pow(10.0, scale)), scale);
  }
  std::string from = member_text(column, "from");
  if (from.empty()) from = key;
  Json value = member(record, from.c_str());
  // The cut turns "2026-03-05T09:07:00Z" into "2026-03-05". Because it happens before grouping, a
  // report grouped on such a column gets one row per day.
  if (member(column, "date").is_boolean() && member(column, "date").get<bool>() && value.is_string())
    value = value.get<std::string>().substr(0, 10);
  return value;
}

// The same scale has to be used to read a column with scaled and to write it with scaled_text, or
// the decimal point moves.
int scale_of(const Json &column) {
  return member(column, "scale").is_number_integer() ? member(column, "scale").get<int>() : 2;
}

// The query parameters as text. A key that was not sent and one sent empty both read as "", which
// the filters take as no limit.
struct Query {
  std::map<std::string, std::string> values;  // query key -> text (empty: none)
  std::string get(const std::string &k) const {
    const auto it = values.find(k);
    return it == values.end() ? std::string() : it->second;
  }
};

// The gate for filters: report_rows ignores a query key that the definition does not list, so a
// filter left over from another report changes nothing.
bool accepts(const Json &definition, const std::string &key) {
  for (const Json &f :
       member(definition, "filters").is_array() ? member(definition, "filters") : Json::array())
    if (json_text(f) == key) return true;
  return false;
}

// The records of the report that pass its fixed conditions and the caller's filters, as column rows.
Json report_rows(const Json &doc, const Json &definition, const std::string &tenant, const Query &q) {
  // The current UTC day, taken once so that all records of one run are settled against the same
  // date. The steps below run in a fixed order: read and settle the sources, explode, filter on
  // record fields, build the columns, then group.
  const Days today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const Json &columns = member(definition, "columns");
  const std::string explode = member_text(definition, "explode");
  const std::string date_field = member_text(definition, "date_field"),
                    as_of_field = member_text(definition, "as_of_field");
  const std::string until_field = member_text(definition, "until_field");
  // A filter the report does not accept becomes "", which the tests further down read as not set.
  const std::string date_from = accepts(definition, "date_from") ? q.get("date_from") : "";
  const std::string date_to = accepts(definition, "date_to") ? q.get("date_to") : "";
  const std::string as_of = accepts(definition, "as_of") ? q.get("as_of") : "";
  const std::string search = accepts(definition, "search") ? lower(q.get("search")) : "";

  std::vector<Json> records;
  // Only the tenant is filled in; the caller's permissions were already checked in run_report and
  // are not passed on.
  AuthContext who;
  who.tenant_code = tenant;
  for (const Json &source :
       member(definition, "sources").is_array() ? member(definition, "sources") : Json::array()) {
    // The business's records as the dashboards count them (sandbox_figures.h).
    // A source that holds balances now (stock) is computed for the chosen company and branch.
    const Json list = figures::report_source(
        doc, who, json_text(source), accepts(definition, "company_ref") ? q.get("company_ref") : "",
        accepts(definition, "branch_ref") ? q.get("branch_ref") : "", as_of);
    for (const Json &r : list) {
      // A copy, since settling the dates rewrites the record.
      Json record = r;
      settle_report_dates(record, today);
      if (explode.empty()) {
        records.push_back(std::move(record));
        continue;
      }
      // The items are taken out and the array is dropped from parent, so each line row carries the
      // record's own members without the full list of lines.
      const Json items = member(record, explode.c_str());
      Json parent = record;
      parent.erase(explode);
      // A record whose exploded member is absent, empty or not an array gives no rows.
      for (const Json &item : items.is_array() ? items : Json::array()) {
        Json row = parent;
        // Item members overwrite record members of the same name: a record with status A and a
        // line with status B gives a row with status B.
        if (item.is_object())
          for (auto it = item.begin(); it != item.end(); ++it) row[it.key()] = *it;
        records.push_back(std::move(row));
      }
    }
  }

  Json rows = Json::array();
  for (const Json &record : records) {
    bool keep = true;
    // All conditions must hold. They name fields of the record, not column keys, so they can test
    // a field the report does not show.
    for (const Json &c : member(definition, "where").is_array() ? member(definition, "where") : Json::array())
      keep = keep && condition_holds(record, c);
    if (!keep) continue;
    if (!date_field.empty()) {
      const std::string d = json_text(member(record, date_field.c_str())).substr(0, 10);
      // Without an until_field the span is a single day, and the overlap test below becomes a
      // plain range test.
      const std::string until =
          until_field.empty() ? d : json_text(member(record, until_field.c_str())).substr(0, 10);
      // A record with a span needs a start and is dropped without one, even when no dates were
      // asked for.
      if (!until_field.empty() && d.empty()) continue;
      // Both limits are inclusive. A session from 03-01 to 03-04 counts for 03-03 to 03-05, since
      // it ends on or after the first day and starts on or before the last. With an empty end it
      // fails only if it started after date_to. A record with an empty date and no until_field
      // passes both tests.
      if ((!date_from.empty() && !until.empty() && until < date_from) || (!date_to.empty() && d > date_to))
        continue;
    }
    if (!as_of_field.empty() && !as_of.empty()) {
      const std::string d = json_text(member(record, as_of_field.c_str())).substr(0, 10);
      // Records dated after the as_of day are dropped; those without a date stay.
      if (!d.empty() && d > as_of) continue;
    }
    const Json &match = member(definition, "match");
    const Json &defaults = member(definition, "default_match");
    if (match.is_object())
      for (auto it = match.begin(); it != match.end(); ++it) {
        // An unaccepted key is skipped before its default is looked up, so a default_match entry
        // works only when its key is also in the report's filters.
        if (!accepts(definition, it.key())) continue;
        std::string wanted = q.get(it.key());
        // A report that shows one status unless another is chosen (posted sales, posted returns).
        if (wanted.empty() && defaults.is_object()) wanted = member_text(defaults, it.key().c_str());
        if (wanted.empty()) continue;
        const std::string held = json_text(member(record, json_text(*it).c_str()));
        // A record that names no company or branch (a customer's account) counts for every one, as
        // on the dashboards.
        if (held.empty() && (it.key() == "company_ref" || it.key() == "branch_ref")) continue;
        // Sets a flag because a continue here would only move on to the next key of match.
        if (held != wanted) keep = false;
      }
    if (!keep) continue;
    // One field containing the text is enough. The search text was lowered once above, and each
    // field is lowered here to match.
    if (!search.empty()) {
      bool found = false;
      for (const Json &f : member(definition, "search_fields").is_array()
                               ? member(definition, "search_fields")
                               : Json::array())
        found =
            found || lower(json_text(member(record, json_text(f).c_str()))).find(search) != std::string::npos;
      if (!found) continue;
    }
    // From here on only the columns exist, so group_by, sorting and totals must name column keys,
    // not record fields.
    Json row = Json::object();
    for (const Json &c : columns) row[member_text(c, "key")] = column_value(record, c);
    rows.push_back(std::move(row));
  }

  const Json &group_by = member(definition, "group_by");
  // Without group_by the agg settings of the columns are not applied, and the rows go back as they
  // are.
  if (!group_by.is_array() || group_by.empty()) return rows;

  // One row per distinct group value set, in order of first appearance; sums exact.
  std::vector<std::string> order;
  std::map<std::string, Json> groups;
  std::map<std::string, std::map<std::string, long long>> sums;
  for (const Json &row : rows) {
    std::string group_key;
    // The separator after each value keeps different sets apart: "ab", "c" and "a", "bc" would
    // otherwise share one key.
    for (const Json &g : group_by) group_key += json_text(member(row, json_text(g).c_str())) + '\x1f';
    if (!groups.count(group_key)) {
      order.push_back(group_key);
      // The group's first row supplies the columns that are neither summed nor counted, which is
      // how agg "first" works without a branch of its own.
      groups[group_key] = row;
    }
    for (const Json &c : columns) {
      // A count adds one per row whatever the cell holds. A sum adds exact units, and a cell that
      // is not numeric adds 0.
      const std::string agg = member_text(c, "agg"), key = member_text(c, "key");
      if (agg == "count")
        sums[group_key][key] += 1;
      else if (agg == "sum")
        sums[group_key][key] += scaled(member(row, key.c_str()), scale_of(c)).value_or(0);
    }
  }
  Json grouped = Json::array();
  // The map is ordered by key text, so order is what restores first appearance. Counts are written
  // as numbers and sums as text: "10.50" and "4.75" add as 1050 + 475 and are written "15.25".
  for (const std::string &k : order) {
    Json row = groups[k];
    for (const Json &c : columns) {
      const std::string agg = member_text(c, "agg"), key = member_text(c, "key");
      if (agg == "count")
        row[key] = sums[k][key];
      else if (agg == "sum")
        row[key] = scaled_text(sums[k][key], scale_of(c));
    }
    grouped.push_back(std::move(row));
  }
  return grouped;
}

// The first definition that matches tenant, module and code wins, and it is returned as a copy.
std::optional<Json> find_definition(const Json &doc, const std::string &tenant, const std::string &module,
                                    const std::string &code) {
  const Json &defs = member(doc, "report_definitions");
  for (const Json &d : defs.is_array() ? defs : Json::array())
    if (of_tenant(d, tenant) && member_text(d, "module") == module && member_text(d, "code") == code)
      return d;
  return std::nullopt;
}

// Here key is the name of the definition's member that holds the code, such as
// "export_permission", not the permission code itself.
bool allowed(const AuthContext &who, const Json &definition, const char *key) {
  const std::string code = member_text(definition, key);
  return code.empty() || who.has_permission(code);
}

// Companies and branches by reference: the administration records, else the seed's lists of values.
std::optional<std::string> company_code_of(const Json &doc, const std::string &tenant,
                                           const std::string &ref) {
  // The first match wins, so a company in the administration records hides a seed entry with the
  // same reference. The two lists name the reference differently: "reference" here, "key" in the
  // lists of values. A company without a code is still found and gives whatever text its code
  // member has; nothing means unknown.
  for (const Json &r :
       member(doc, "admin/companies").is_array() ? member(doc, "admin/companies") : Json::array())
    if (of_tenant(r, tenant) && member_text(r, "reference") == ref) return member_text(r, "code");
  const Json &lov = member(member(doc, "lov"), "companies");
  for (const Json &item : lov.is_array() ? lov : Json::array())
    if (of_tenant(item, tenant) && member_text(item, "key") == ref) return member_text(item, "code");
  return std::nullopt;
}

// The branch's company code (empty when it names none); nothing when the branch is unknown.
std::optional<std::string> company_of_branch(const Json &doc, const std::string &tenant,
                                             const std::string &ref) {
  for (const Json &r :
       member(doc, "admin/branches").is_array() ? member(doc, "admin/branches") : Json::array())
    if (of_tenant(r, tenant) && member_text(r, "reference") == ref) return member_text(r, "company_code");
  // In the lists of values the branch's company sits one level down, under "filters".
  const Json &lov = member(member(doc, "lov"), "branches");
  for (const Json &item : lov.is_array() ? lov : Json::array())
    if (of_tenant(item, tenant) && member_text(item, "key") == ref)
      return member_text(member(item, "filters"), "company_code");
  return std::nullopt;
}

// run_report reads these keys from the request and echo sends them back. A filter or match key
// that a definition uses must also be listed here, or its value is never read.
const std::vector<std::string> kQueryKeys = {
    "date_from",      "date_to",     "as_of",        "company_ref",       "branch_ref",
    "status",         "search",      "page",         "page_size",         "sort_by",
    "sort_direction", "product_ref", "category_ref", "brand_ref",         "customer_ref",
    "supplier_ref",   "user_ref",    "terminal_ref", "payment_method_ref"};

void catalogue(Call &call) {
  auto who = call.auth();
  if (!who) return;
  const Json doc = call.sandbox.store().snapshot();
  Json modules = Json::array();
  // Maps a module to its position in the array, so definitions of one module that lie apart in the
  // seed still end up together, with modules in order of first appearance.
  std::map<std::string, std::size_t> index;
  int total = 0;
  const Json &defs = member(doc, "report_definitions");
  for (const Json &d : defs.is_array() ? defs : Json::array()) {
    // Reports the caller may not run are left out altogether, so total_reports counts just the
    // ones listed.
    if (!of_tenant(d, who->tenant_code) || !allowed(*who, d, "permission")) continue;
    const std::string module = member_text(d, "module");
    if (!index.count(module)) {
      // The size before the push is the position the new module will take.
      index[module] = modules.size();
      modules.push_back(Json{{"module", module}, {"reports", Json::array()}});
    }
    // Export and print are open unless the definition says false or the caller lacks the code it
    // names; any other value of can_export or can_print counts as yes.
    modules[index[module]]["reports"].push_back(
        Json{{"code", member_text(d, "code")},
             {"name", member_text(d, "name")},
             {"purpose", member_text(d, "purpose")},
             {"filters", member(d, "filters").is_array() ? member(d, "filters") : Json::array()},
             {"can_export", member(d, "can_export") != Json(false) && allowed(*who, d, "export_permission")},
             {"can_print", member(d, "can_print") != Json(false) && allowed(*who, d, "print_permission")}});
    ++total;
  }
  call.reply(200, Json{{"modules", modules}, {"total_reports", total}});
}

// Pages count from 1. Once made by paging(), page is at least 1 and page_size lies between 10 and
// 200, which the offset and page count sums rely on.
struct Paging {
  int page = 1;
  int page_size = 50;
};

// Nothing returned means the request ends here: run_report simply returns, and the range errors
// below have already been sent.
std::optional<Paging> paging(Call &call) {
  const auto page = call.query_int("page", 1);
  if (!page) return std::nullopt;
  const auto size = call.query_int("page_size", 50);
  if (!size) return std::nullopt;
  if (*page < 1) {
    call.error(422, "page must be 1 or more.");
    return std::nullopt;
  }
  if (*size < 10 || *size > 200) {
    call.error(422, "page_size must be between 10 and 200.");
    return std::nullopt;
  }
  return Paging{*page, *size};
}

// Returns what took effect for paging and sorting: sort_by may be the report's default rather than
// the column asked for. The other keys come back as sent, even those the report does not accept.
Json echo(const Query &q, const Paging &p, const Json &sort_by, const std::string &direction) {
  Json filters = Json::object();
  for (const std::string &k : kQueryKeys) {
    if (k == "page")
      filters[k] = p.page;
    else if (k == "page_size")
      filters[k] = p.page_size;
    else if (k == "sort_by")
      filters[k] = sort_by;
    else if (k == "sort_direction")
      filters[k] = direction;
    else {
      // An empty value goes out as null, except for search, which stays an empty text.
      const std::string v = q.get(k);
      filters[k] = v.empty() && k != "search" ? Json() : Json(v);
    }
  }
  return filters;
}

// Made-up rows for size tests: row i is the same on every call, so only the asked page is built.
void generated_rows(Call &call, const Query &q, const Paging &p) {
  // Read straight from the call, as "rows" is not among kQueryKeys.
  const auto rows = call.query_int("rows", 1000);
  if (!rows) return;
  if (*rows < 0 || *rows > 500000) return call.error(422, "rows must be between 0 and 500000.");
  const long long n = *rows;
  // Page 3 of 50 starts at index 100. The cast comes before the multiplication so that a very
  // large page number cannot overflow an int.
  const long long first = static_cast<long long>(p.page - 1) * p.page_size;
  Json items = Json::array();
  for (long long i = first; i < std::min(n, first + p.page_size); ++i) {
    char code[32];
    std::snprintf(code, sizeof code, "GEN-%07lld", i + 1);
    // The values cycle with i: amounts run from "1.25" at i = 0 to "1250.00" at i = 999 and start
    // again, and quantities run from 1 to 9. The totals below are worked out from these formulas,
    // so both must change together.
    items.push_back(Json{{"code", code},
                         {"description", "Generated report row " + std::to_string(i + 1)},
                         {"branch", i % 2 ? "DEMO-NORTH" : "DEMO-MAIN"},
                         {"quantity", (i % 9) + 1},
                         {"net_amount", scaled_text(((i % 1000) + 1) * 125, 2)},
                         {"posted_at", "2026-03-05T09:07:00Z"}});
  }
  // sum over i of ((i % 1000) + 1) * 125 cents
  long long cents = 0, quantity = 0;
  const long long full = n / 1000, rest = n % 1000;
  // Full cycles of 1000 plus the started one. For 2500 rows: 2 * 125 * 500500 = 125125000, plus
  // 125 * 125250 = 15656250, gives 140781250, written "1407812.50".
  cents = full * 125 * (1000 * 1001 / 2) + 125 * (rest * (rest + 1) / 2);
  // Each remainder r adds r + 1 as often as it occurs. For 20 rows each occurs twice, and 0 and 1
  // once more: 2 * 45 + 1 + 2 = 93.
  for (long long r = 0; r < 9; ++r) quantity += (r + 1) * (n / 9 + (r < n % 9 ? 1 : 0));
  call.reply(200, Json{{"title", "Generated Rows"},
                       {"purpose", "Rows made up by the server for size tests."},
                       {"columns", {"code", "description", "branch", "quantity", "net_amount", "posted_at"}},
                       {"currency_code", "PKR"},
                       {"items", items},
                       {"totals", {{"quantity", quantity}, {"net_amount", scaled_text(cents, 2)}}},
                       {"page", p.page},
                       {"page_size", p.page_size},
                       {"total_pages", (n + p.page_size - 1) / p.page_size},
                       {"total_records", n},
                       {"filters", echo(q, p, Json(), "desc")}});
}

// Checks run from cheap to costly, and each failure sends its reply and stops. Only then are the
// rows built, sorted and totalled as a whole, and the page is cut last; cutting earlier would sort
// and total only part of the result.
void run_report(Call &call) {
  auto who = call.auth();
  if (!who) return;
  // The two groups of the route pattern, in order.
  const std::string module = call.captures.at(0), code = call.captures.at(1);
  Query q;
  for (const std::string &k : kQueryKeys) q.values[k] = call.query(k);
  const auto p = paging(call);
  if (!p) return;
  // Answered before the store is read, so it needs a signed-in caller and valid paging but no
  // definition or permission.
  if (module == "diagnostics" && code == "generated-rows") return generated_rows(call, q, *p);

  // One snapshot serves the whole request, so the definition, the reference checks and the rows
  // agree with each other.
  const Json doc = call.sandbox.store().snapshot();
  const auto definition = find_definition(doc, who->tenant_code, module, code);
  if (!definition) return call.error(404, "Report not found.");
  if (!allowed(*who, *definition, "permission"))
    return call.error(403, "You do not have permission to run this report.");

  // The dates are checked even when the report does not accept them. The filters compare them as
  // text, so only the strict form may pass.
  for (const char *k : {"date_from", "date_to", "as_of"}) {
    const std::string v = q.get(k);
    if (!v.empty() && !report_is_date(v))
      return call.error(422, std::string(k) + " must be a date (YYYY-MM-DD).");
  }
  // Text order is date order in this form. Equal dates are allowed and ask for one day.
  if (accepts(*definition, "date_from") && accepts(*definition, "date_to") && !q.get("date_from").empty() &&
      !q.get("date_to").empty() && q.get("date_from") > q.get("date_to"))
    return call.error(422, "date_from must not be after date_to.");
  const std::string direction_text = q.get("sort_direction");
  if (!direction_text.empty() && direction_text != "asc" && direction_text != "desc")
    return call.error(422, "sort_direction must be asc or desc.");
  const std::string company_ref = q.get("company_ref"), branch_ref = q.get("branch_ref");
  // References are looked up only when the report accepts them.
  if (!company_ref.empty() && accepts(*definition, "company_ref") &&
      !company_code_of(doc, who->tenant_code, company_ref))
    return call.error(404, "Company not found.");
  if (!branch_ref.empty() && accepts(*definition, "branch_ref")) {
    const auto branch_company = company_of_branch(doc, who->tenant_code, branch_ref);
    if (!branch_company) return call.error(404, "Branch not found.");
    // The pair is compared only when both company codes are known: a branch that names no company
    // goes with any company.
    const auto company =
        company_ref.empty() ? std::nullopt : company_code_of(doc, who->tenant_code, company_ref);
    if (company && !branch_company->empty() && *company != *branch_company)
      return call.error(422, "The branch does not belong to the selected company.");
  }

  Json rows = report_rows(doc, *definition, who->tenant_code, q);
  const Json &columns = member(*definition, "columns");
  // In the order of the definition, and sent to the client as the list of columns.
  std::vector<std::string> keys;
  for (const Json &c : columns) keys.push_back(member_text(c, "key"));

  // Sort: a column of this report, else the report's own default (a sort left from another report
  // is not an error).
  Json sort_by;
  // Descending when the caller picks a column without a direction. A default sort brings its own
  // direction instead, ascending if it names none, and the caller's direction is then ignored.
  std::string direction = direction_text.empty() ? "desc" : direction_text;
  const std::string asked = q.get("sort_by");
  if (!asked.empty() && std::find(keys.begin(), keys.end(), asked) != keys.end()) {
    sort_by = asked;
  } else {
    const Json &d = member(*definition, "default_sort");
    if (!member_text(d, "column").empty()) {
      sort_by = member_text(d, "column");
      direction = member_text(d, "direction").empty() ? "asc" : member_text(d, "direction");
    }
  }
  // With neither a valid asked column nor a default, sort_by stays null and the rows keep the
  // order report_rows gave them.
  if (sort_by.is_string()) {
    const std::string key = sort_by.get<std::string>();
    const bool descending = direction == "desc";
    // Equal rows keep their earlier order in both directions, because descending swaps the test
    // instead of reversing the list. Without that stability, ties could move between pages from
    // one request to the next.
    std::stable_sort(rows.begin(), rows.end(), [&](const Json &a, const Json &b) {
      const Json &x = member(a, key.c_str()), &y = member(b, key.c_str());
      const auto nx = report_number(x), ny = report_number(y);
      bool less = false, greater = false;
      // Comparing as numbers puts "9.50" before "10.00", which text order would reverse.
      if (nx && ny) {
        less = *nx < *ny;
        greater = *nx > *ny;
      } else {
        const std::string tx = lower(json_text(x)), ty = lower(json_text(y));
        less = tx < ty;
        greater = tx > ty;
      }
      return descending ? greater : less;
    });
  }

  Json totals = Json::object();
  for (const Json &t :
       member(*definition, "totals").is_array() ? member(*definition, "totals") : Json::array()) {
    if (t.is_object()) {
      // What a dashboard card counts among the rows: those that meet the conditions.
      const std::string key = member_text(t, "key"), from = member_text(t, "from");
      // These conditions are tested on finished rows, so their fields must be column keys, unlike
      // the definition's where. Sums here use 2 decimals whatever the column's own scale.
      long long count = 0, sum = 0;
      for (const Json &r : rows) {
        bool meets = true;
        for (const Json &c : member(t, "where").is_array() ? member(t, "where") : Json::array())
          meets = meets && condition_holds(r, c);
        if (!meets) continue;
        ++count;
        if (!from.empty()) sum += scaled(member(r, from.c_str()), 2).value_or(0);
      }
      totals[key] = from.empty() ? Json(count) : Json(scaled_text(sum, 2));
      continue;
    }
    const std::string key = json_text(t);
    Json column;
    for (const Json &c : columns)
      if (member_text(c, "key") == key) column = c;
    // A counted column holds whole numbers and its total stays a number. Other columns are summed
    // in exact units and sent as text: "0.10" and "0.20" give 10 + 20, written "0.30".
    if (member_text(column, "agg") == "count") {
      long long sum = 0;
      for (const Json &r : rows)
        sum += member(r, key.c_str()).is_number_integer() ? member(r, key.c_str()).get<long long>() : 0;
      totals[key] = sum;
    } else {
      const int scale = scale_of(column);
      long long sum = 0;
      for (const Json &r : rows) sum += scaled(member(r, key.c_str()), scale).value_or(0);
      totals[key] = scaled_text(sum, scale);
    }
  }

  const long long total = static_cast<long long>(rows.size());
  // A page past the end starts beyond total, so the loop does not run and the reply is a normal
  // 200 with no items but with full totals.
  const long long first = static_cast<long long>(p->page - 1) * p->page_size;
  Json items = Json::array();
  for (long long i = first; i < std::min(total, first + p->page_size); ++i)
    items.push_back(rows[static_cast<std::size_t>(i)]);
  // The page count rounds up: 101 rows at 50 per page give 150 / 50 = 3, and no rows give 0 pages.
  call.reply(200, Json{{"title", member_text(*definition, "name")},
                       {"purpose", member_text(*definition, "purpose")},
                       {"columns", keys},
                       {"currency_code", "PKR"},
                       {"items", items},
                       {"totals", totals},
                       {"page", p->page},
                       {"page_size", p->page_size},
                       {"total_pages", (total + p->page_size - 1) / p->page_size},
                       {"total_records", total},
                       {"filters", echo(q, *p, sort_by, direction)},
                       {"generated_at", utc_now_text()}});
}

// Records what the client says it did; the output itself is not made here. Nothing is stored until
// all checks have passed, and the user and tenant come from the sign-in, not from the body.
void audit(Call &call) {
  auto who = call.auth();
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  if (!call.require_fields(*body, {"module", "report", "format", "action"})) return;
  const std::string action = member_text(*body, "action"), format = member_text(*body, "format");
  if (action != "EXPORT" && action != "PRINT_PREVIEW" && action != "PRINT")
    return call.validation_error("action", "action must be EXPORT, PRINT_PREVIEW or PRINT.");
  if (format != "CSV" && format != "XLSX" && format != "PDF")
    return call.validation_error("format", "format must be CSV, XLSX or PDF.");
  // Only an export must carry a row count, and 0 is accepted. For a preview or print the member is
  // stored as it came.
  if (action == "EXPORT" &&
      !(member(*body, "row_count").is_number_integer() && member(*body, "row_count").get<long long>() >= 0))
    return call.validation_error("row_count", "row_count must be a whole number for an export.");
  // Filters may be left out or null, and the event then stores an empty object.
  if (!member(*body, "filters").is_null() && !member(*body, "filters").is_object())
    return call.validation_error("filters", "filters must be an object.");
  Json event =
      Json{{"reference", new_reference()},
           {"tenant_code", who->tenant_code},
           {"user_ref", who->user_ref},
           {"username", who->username},
           {"module", member_text(*body, "module")},
           {"report", member_text(*body, "report")},
           {"format", format},
           {"action", action},
           {"filters", member(*body, "filters").is_object() ? member(*body, "filters") : Json::object()},
           {"row_count", member(*body, "row_count")},
           {"recorded_at", utc_now_text()}};
  // Stored before the reply, so the client receives the reference only after the append has
  // returned.
  call.sandbox.store().append("report_audit", event);
  call.reply(201, Json{{"reference", event["reference"]}, {"recorded_at", event["recorded_at"]}});
}

}  // namespace

// The module and code patterns take lowercase letters, digits, underscores and hyphens, so a
// definition whose module or code has other characters cannot be reached. The generated-rows
// report has no route of its own: it arrives through run_report.
static SandboxRoutes report_routes("reports", [](Sandbox &sb) {
  sb.get("report-center/catalogue", catalogue);
  sb.post("report-center/audit", audit);
  // Below every other route, so that named report-centre paths (the dashboard's analytics) win.
  sb.route("GET", "report-center/([a-z0-9_-]+)/([a-z0-9_-]+)", run_report, 1000);
});
