// Inventory inquiries and the opening-stock workflow. Batches and serials are the same records the
// checkout sells from ("stock-batches", "stock-serials"), so the counter and the inquiries see one
// stock; the product and location codes are added when they are read.
#include "sandbox.h"
#include "sandbox_helpers.h"

#include "sandbox_amounts.h"
#include "sandbox_journal.h"
#include "sandbox_new_records.h"
#include "sandbox_records.h"
#include "sandbox_relations.h"
#include "sandbox_stock.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>

namespace {

using helpers::of_tenant;

using helpers::lower;

// The stored record with the codes of the product it belongs to.
Json with_codes(const Json &doc, const Json &record) {
  // Work on a copy so the stored record keeps its tenant_code, while the answer and the text
  // search that follows do not see it.
  Json out = record;
  out.erase("tenant_code");
  const std::string product_ref = json_text(record.value("product_ref", Json("")));
  // A code already stored on the record wins over the catalog, so the product list is scanned just
  // for records without one. When no product matches, the two product fields stay absent.
  if (!out.contains("product_code") && doc.contains("catalog/products"))
    for (const Json &p : doc["catalog/products"])
      if (json_text(p.value("reference", Json(""))) == product_ref) {
        out["product_code"] = p.value("code", Json(""));
        out["product_name"] = p.value("name", Json(""));
      }
  if (!out.contains("company_code")) out["company_code"] = "DEMO-CO";
  if (!out.contains("branch_code")) out["branch_code"] = "DEMO-MAIN";
  // Records without a status of their own get one from what is left of them: available_quantity
  // "0" gives CONSUMED and "12" gives AVAILABLE. A stored status is left as it is, and a record
  // with neither field stays without one.
  if (!out.contains("status") && out.contains("available_quantity"))
    out["status"] = json_text(out["available_quantity"]) == "0" ? "CONSUMED" : "AVAILABLE";
  return out;
}

// Plain substring search over the top-level string values of a record. The needle must already be
// lower case, because just the stored side is lowered here. Numbers, arrays and nested objects are
// skipped, and an empty needle matches everything.
bool matches(const Json &record, const std::string &needle) {
  if (needle.empty()) return true;
  for (auto it = record.begin(); it != record.end(); ++it)
    if (it.value().is_string() && lower(it.value().get<std::string>()).find(needle) != std::string::npos)
      return true;
  return false;
}

// Registers a list route at `path` and a single-record route below it, both reading `store_key`.
// The handlers capture the key and the permission by value because they run on later requests,
// long after the arguments of this function are gone.
void stock_inquiry(Sandbox &sb, const std::string &path, const std::string &store_key,
                   const std::string &permission) {
  sb.get(path, [store_key, permission](Call &call) {
    auto who = call.require(permission);
    if (!who) return;
    const std::string needle = lower(call.query("search"));
    const std::string status = call.query("status");
    Json rows = call.sandbox.store().read([&](const Json &doc) {
      Json out = Json::array();
      if (!doc.contains(store_key)) return out;
      for (const Json &r : doc[store_key]) {
        if (!of_tenant(r, who->tenant_code)) continue;
        // The codes are added before the filters run, so a search can hit the product code or name
        // and the status filter also sees a status worked out from the quantity.
        Json shown = with_codes(doc, r);
        if (!matches(shown, needle)) continue;
        // Unlike the search text, the status is compared as given, so its case has to match the
        // stored value.
        if (!status.empty() && json_text(shown.value("status", Json(""))) != status) continue;
        out.push_back(std::move(shown));
      }
      return out;
    });
    call.reply_page(rows);
  });
  sb.get(path + "/([^/]+)", [store_key, permission](Call &call) {
    auto who = call.require(permission);
    if (!who) return;
    // The lambda gives back a null Json when nothing matches. A record of another tenant is
    // treated the same way, so the caller gets the same 404 as for an unknown reference.
    Json found = call.sandbox.store().read([&](const Json &doc) {
      if (doc.contains(store_key))
        for (const Json &r : doc[store_key])
          if (of_tenant(r, who->tenant_code) && json_text(r.value("reference", Json(""))) == call.captures[0])
            return with_codes(doc, r);
      return Json();
    });
    if (found.is_null()) return call.error(404, "Record not found.");
    call.reply(200, found);
  });
}

// A stored integer line_count wins over the length of the lines array, so a document kept without
// its lines can still report a count. With neither, the answer is 0.
long long line_count_of(const Json &document) {
  const Json &count = document.contains("line_count") ? document["line_count"] : Json();
  if (count.is_number_integer()) return count.get<long long>();
  return document.contains("lines") && document["lines"].is_array()
             ? static_cast<long long>(document["lines"].size())
             : 0;
}

// The documents matching the search and status, one page of them without their lines, and
// "total_lines": the lines of every matching document, not just the page's.
void opening_list(Call &call) {
  auto who = call.require("INVENTORY.OPENING.VIEW");
  if (!who) return;
  const auto page = call.query_int("page", 1);
  if (!page) return;
  const auto size = call.query_int("page_size", 20);
  if (!size) return;
  // A page size outside the range is moved to its nearest end: 0 becomes 1 and 5000 becomes 1000.
  const int page_size = std::clamp(*size, 1, 1000);
  // The zero-based index of the first row wanted: page 3 of 20 starts at 40. The cast to long long
  // comes before the multiplication so that a very high page number cannot overflow an int.
  const long long first = static_cast<long long>(std::max(*page, 1) - 1) * page_size;
  const std::string needle = lower(call.query("search"));
  const std::vector<std::string> statuses = call.query_values("status");
  long long total = 0, lines = 0;
  Json rows = call.sandbox.store().read([&](const Json &doc) {
    Json out = Json::array();
    if (!doc.contains("inventory/opening-stock")) return out;
    for (const Json &r : doc["inventory/opening-stock"]) {
      if (!of_tenant(r, who->tenant_code)) continue;
      // Several status values act as alternatives. An empty first value, as in "status=", switches
      // the filter off rather than matching documents without a status.
      if (!statuses.empty() && !statuses.front().empty() &&
          std::find(statuses.begin(), statuses.end(), json_text(r.value("status", Json("")))) ==
              statuses.end())
        continue;
      // Tenant code and lines are dropped from the copy before the search, so the tenant code
      // cannot produce a match.
      Json shown = r;
      shown.erase("tenant_code");
      shown.erase("lines");
      if (!matches(shown, needle)) continue;
      // Counted from the stored record `r`, since `shown` has already lost its lines and would
      // count as 0 when no line_count is stored.
      shown["line_count"] = line_count_of(r);
      lines += line_count_of(r);
      // Before the increment, `total` is the zero-based index of this match. With first = 40 and a
      // page size of 20, matches 40 to 59 are kept, while the counting goes on to the end so that
      // both totals cover the whole result.
      if (total >= first && total < first + page_size) out.push_back(std::move(shown));
      ++total;
    }
    return out;
  });
  Json envelope = page_envelope(std::move(rows), total, *page, page_size);
  envelope["total_lines"] = lines;
  call.reply(200, envelope);
}

// ---- opening-stock documents ----

const Json *find_ref(const Json &doc, const std::string &key, const std::string &ref,
                     const std::string &tenant) {
  // Returns a pointer into `doc`, so it is good just while the store is held and the array it
  // points into is not grown. An empty reference finds nothing, which lets callers pass an
  // optional field straight in.
  if (ref.empty() || !doc.contains(key) || !doc[key].is_array()) return nullptr;
  for (const Json &r : doc[key])
    if (of_tenant(r, tenant) && json_text(r.value("reference", Json(""))) == ref) return &r;
  return nullptr;
}

// Absent key, null value and non-object record all come back as an empty string, so callers need a
// single emptiness test. The check also keeps a const record from being indexed by a missing key.
std::string text_at(const Json &record, const char *key) {
  return record.is_object() && record.contains(key) && !record[key].is_null() ? json_text(record[key])
                                                                              : std::string();
}

// A stored line with the codes and names of what it points at, for the detail and the form.
Json resolved_line(const Json &doc, const Json &line, const std::string &tenant) {
  // Accepts both spellings of a reference, "product_reference" and "product_ref", with the longer
  // one first. A line that has been through here can be passed in again, which happens when a
  // saved line is read back for the detail.
  Json out = line;
  std::string product_ref = text_at(line, "product_reference");
  if (product_ref.empty()) product_ref = text_at(line, "product_ref");
  if (const Json *p = find_ref(doc, "catalog/products", product_ref, tenant)) {
    out["product_reference"] = product_ref;
    out["product_code"] = p->value("code", Json(""));
    out["product_name"] = p->value("name", Json(""));
    // The base unit is a fallback for a line that names no unit code. This has to precede the unit
    // lookup below, which may use the code filled in here to find the unit's reference.
    if (!out.contains("unit_code") || text_at(out, "unit_code").empty())
      out["unit_code"] = p->contains("base_unit") ? (*p)["base_unit"].value("code", Json("")) : Json("");
  }
  const std::string variant_ref = text_at(line, "variant_reference").empty()
                                      ? text_at(line, "variant_ref")
                                      : text_at(line, "variant_reference");
  if (const Json *v = find_ref(doc, "catalog/variants", variant_ref, tenant)) {
    out["variant_reference"] = variant_ref;
    out["variant_code"] = v->value("code", Json(""));
  }
  const std::string unit_ref =
      text_at(line, "unit_reference").empty() ? text_at(line, "unit_ref") : text_at(line, "unit_reference");
  // A unit found by reference sets the code, replacing a base unit filled in above. Otherwise the
  // lookup runs the other way: a line that holds just a unit code gets the reference of the
  // tenant's unit with that code.
  if (const Json *u = find_ref(doc, "catalog/units", unit_ref, tenant)) {
    out["unit_reference"] = unit_ref;
    out["unit_code"] = u->value("code", Json(""));
  } else if (!text_at(out, "unit_code").empty() && text_at(out, "unit_reference").empty() &&
             doc.contains("catalog/units")) {
    for (const Json &u2 : doc["catalog/units"])
      if (of_tenant(u2, tenant) && json_text(u2.value("code", Json(""))) == text_at(out, "unit_code"))
        out["unit_reference"] = u2.value("reference", Json(""));
  }
  // The short spellings go once they have been read, so readers of a resolved line deal with the
  // "_reference" names.
  for (const char *key : {"product_ref", "variant_ref", "unit_ref", "product_display"}) out.erase(key);
  // From here on serial_numbers is an array, possibly empty. serial_problem, post_stock and
  // unpost_stock take its size or loop over it without testing for it first.
  if (!out.contains("serial_numbers") || !out["serial_numbers"].is_array())
    out["serial_numbers"] = Json::array();
  return out;
}

// The header's references: the display texts and the references behind them.
void resolve_header(const Json &doc, const Json &document, Json &out, const std::string &tenant) {
  const std::pair<const char *, const char *> links[] = {
      {"company", "admin/companies"}, {"branch", "admin/branches"}, {"location", "inventory/locations"}};
  for (const auto &[prefix, store] : links) {
    // Builds the key from the prefix, for example "company" gives "company_reference". When it
    // holds a value there is nothing to do, because `out` began as a copy of the document.
    const std::string ref = text_at(document, (std::string(prefix) + "_reference").c_str());
    if (!ref.empty()) continue;
    // Records stored before the references were kept: find them by the code of their display.
    const std::string shown = text_at(document, prefix);
    // The display text is code, dash, name, so everything before the dash is the code. With no
    // dash in the text, find returns npos and substr takes the whole text as the code.
    const std::string code = shown.substr(0, shown.find(" \u2014 "));
    if (!doc.contains(store)) continue;
    for (const Json &r : doc[store])
      if (of_tenant(r, tenant) && json_text(r.value("code", Json(""))) == code)
        out[std::string(prefix) + "_reference"] = r["reference"];
  }
}

// The full form of a document, used for answers and also as the input of post_stock and
// unpost_stock, so both spellings of stored lines reach the stock code in one shape. It builds a
// copy and leaves the stored document unchanged.
Json opening_detail(const Json &doc, const Json &document, const std::string &tenant) {
  Json out = document;
  out.erase("tenant_code");
  resolve_header(doc, document, out, tenant);
  Json lines = Json::array();
  if (document.contains("lines") && document["lines"].is_array())
    for (const Json &line : document["lines"]) lines.push_back(resolved_line(doc, line, tenant));
  out["lines"] = lines;
  // Recounted from the lines just resolved, replacing whatever count was stored.
  out["line_count"] = lines.size();
  // Steps not yet taken appear as null, so a reader finds the three keys on a draft as well as on
  // a posted document.
  for (const char *moment : {"submitted_on", "approved_on", "posted_on"})
    if (!out.contains(moment)) out[moment] = nullptr;
  return out;
}

// Checks and stores the body of a create or an update into `document`; answers 422 and returns false
// when it does not hold.
bool take_opening_body(Call &call, const AuthContext &who, const Json &body, Json &document) {
  // The comma expression sends the 422 first and then yields false, so a caller that gets false
  // must return without answering again.
  for (const char *key : {"company_ref", "branch_ref", "location_ref", "transaction_date"})
    if (text_at(body, key).empty()) return call.validation_error(key, "Field required", "missing"), false;
  if (!body.contains("lines") || !body["lines"].is_array() || body["lines"].empty())
    return call.validation_error("lines", "At least one line is required."), false;
  // A return inside the lambda leaves just the lambda, so the first problem found is carried out
  // in these two and answered once the read has ended. By then `document` may be half filled; both
  // callers drop it on false.
  std::string problem, field;
  call.sandbox.store().read([&](const Json &doc) {
    const std::tuple<const char *, const char *, const char *> header[] = {
        {"company_ref", "admin/companies", "company"},
        {"branch_ref", "admin/branches", "branch"},
        {"location_ref", "inventory/locations", "location"}};
    for (const auto &[key, store, prefix] : header) {
      const Json *found = find_ref(doc, store, text_at(body, key), who.tenant_code);
      if (!found) {
        field = key;
        problem = "The chosen record does not exist.";
        return;
      }
      // The reference and its display text are stored side by side: company_ref in the body
      // becomes "company_reference" and "company" in the document.
      document[std::string(prefix) + "_reference"] = text_at(body, key);
      document[prefix] = relations::code_and_name(*found);
    }
    Json lines = Json::array();
    int n = 0;
    for (const Json &line : body["lines"]) {
      ++n;
      const std::string at = "Line " + std::to_string(n) + ": ";
      // A line that is not an object ends up with a null product and is refused just below. The
      // later line.value calls depend on that, since value() throws on anything but an object.
      const Json *product =
          line.is_object() ? find_ref(doc, "catalog/products", text_at(line, "product_ref"), who.tenant_code)
                           : nullptr;
      if (!product) {
        field = "lines";
        problem = at + "choose a product.";
        return;
      }
      // The rules a goods receipt line keeps: an active product, a batch for a batch-tracked one.
      const std::string product_name = relations::code_and_name(*product);
      // A product without a status counts as active.
      if (json_text(product->value("status", Json("ACTIVE"))) != "ACTIVE") {
        field = "lines";
        problem = at + product_name + " is not active.";
        return;
      }
      if (product->value("track_batch", false) == true && text_at(line, "batch_number").empty()) {
        field = "lines";
        problem = at + product_name + " requires a batch number.";
        return;
      }
      if (!find_ref(doc, "catalog/units", text_at(line, "unit_ref"), who.tenant_code)) {
        field = "lines";
        problem = at + "choose a unit.";
        return;
      }
      const std::string variant = text_at(line, "variant_ref");
      if (!variant.empty() && !find_ref(doc, "catalog/variants", variant, who.tenant_code)) {
        field = "lines";
        problem = at + "the chosen variant does not exist.";
        return;
      }
      const auto quantity = amounts::parse(line.value("quantity", Json()));
      // A missing unit cost is taken as 0, which is allowed, whereas the quantity has no such
      // default and must be above 0.
      const auto cost = amounts::parse(line.value("unit_cost", Json("0")));
      if (!quantity || *quantity <= 0) {
        field = "lines";
        problem = at + "the quantity must be a number above 0.";
        return;
      }
      if (!cost || *cost < 0) {
        field = "lines";
        problem = at + "the unit cost must be a number of 0 or more.";
        return;
      }
      // The stored line is built from named fields instead of copying the client's, so extra
      // members in the body are not saved. Quantity and cost are written back from their parsed
      // values, which gives them one text format.
      Json stored = {{"product_reference", text_at(line, "product_ref")},
                     {"variant_reference", variant.empty() ? Json() : Json(variant)},
                     {"unit_reference", text_at(line, "unit_ref")},
                     {"quantity", amounts::quantity_text(*quantity)},
                     {"unit_cost", amounts::text(*cost, 4)},
                     {"batch_number", line.value("batch_number", Json())},
                     {"manufacturing_date", line.value("manufacturing_date", Json())},
                     {"expiry_date", line.value("expiry_date", Json())},
                     {"serial_numbers", line.value("serial_numbers", Json::array())}};
      lines.push_back(resolved_line(doc, stored, who.tenant_code));
    }
    document["lines"] = lines;
  });
  // An empty `problem` means the whole body passed. Just then are the remaining header fields
  // filled in.
  if (!problem.empty()) return call.validation_error(field, problem), false;
  document["transaction_date"] = text_at(body, "transaction_date");
  document["remarks"] = body.value("remarks", Json());
  document["line_count"] = document["lines"].size();
  return true;
}

// The body is checked in a read of its own, and the write then numbers and appends the record. A
// refused body therefore never uses up a document number.
void opening_create(Call &call) {
  auto who = call.require("INVENTORY.OPENING.VIEW");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  Json document = Json::object();
  if (!take_opening_body(call, *who, *body, document)) return;
  Json answer;
  call.sandbox.store().write([&](Json &doc) {
    Json &list = records::list_of(doc, "inventory/opening-stock");
    Json record = Json::object();
    record["reference"] = new_reference();
    record["tenant_code"] = who->tenant_code;
    // The number is taken inside the write and before the record is appended, so another create
    // cannot slip in between choosing a number and storing it.
    record["document_number"] =
        records::next_number(list, *who, "document_number", "OS-" + utc_now_text().substr(0, 4), 4);
    // `document` holds just the keys set by take_opening_body. None of them is the reference,
    // tenant or number set above, so this merge cannot replace those.
    for (auto it = document.begin(); it != document.end(); ++it) record[it.key()] = it.value();
    record["status"] = "DRAFT";
    record["version"] = 1;
    record["created_by"] = who->username;
    record["created_at"] = utc_now_text();
    list.push_back(record);
    answer = opening_detail(doc, record, who->tenant_code);
  });
  call.reply(201, answer);
}

void opening_update(Call &call) {
  auto who = call.require("INVENTORY.OPENING.VIEW");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  // A document past its draft is refused whatever the body holds.
  const auto held = call.sandbox.store().find("inventory/opening-stock", "reference", call.captures[0]);
  // An unknown reference or one of another tenant passes through here. It ends in the 404 at the
  // bottom, because the write below finds no record and leaves `answer` null.
  if (held && of_tenant(*held, who->tenant_code))
    if (auto moved = call.sandbox.lifecycle("inventory/opening-stock").update_refusal(*held))
      return call.error(moved->first, moved->second);
  Json document = Json::object();
  if (!take_opening_body(call, *who, *body, document)) return;
  Json answer;
  std::string refused;
  call.sandbox.store().write([&](Json &doc) {
    Json *record = records::find_in(doc, "inventory/opening-stock", "reference", call.captures[0], *who);
    if (!record) return;
    // The same test as before the body check, repeated because another request may have moved the
    // document on between that look and this write.
    if (auto moved = call.sandbox.lifecycle("inventory/opening-stock").update_refusal(*record)) {
      refused = moved->second;
      return;
    }
    // An edit of a version since replaced is refused, checked under the store lock.
    const long long held = record->value("version", 1);
    // With a stored version of 3, a body carrying 2 is refused and one carrying 3 is saved as 4. A
    // body without an integer version skips this check.
    if (body->contains("version") && (*body)["version"].is_number_integer() &&
        (*body)["version"].get<long long>() != held) {
      refused =
          "This record was changed by someone else. Close the form, refresh the list and edit it again.";
      return;
    }
    // Just the form's fields are replaced. Status, number, creation details and action history
    // stay as they were.
    for (auto it = document.begin(); it != document.end(); ++it) (*record)[it.key()] = it.value();
    (*record)["version"] = held + 1;
    (*record)["updated_at"] = utc_now_text();
    answer = opening_detail(doc, *record, who->tenant_code);
  });
  // A refusal also leaves `answer` null, so it has to be tested before the 404.
  if (!refused.empty()) return call.error(409, refused);
  if (answer.is_null()) return call.error(404, "Record not found.");
  call.reply(200, answer);
}

void opening_get(Call &call) {
  auto who = call.require("INVENTORY.OPENING.VIEW");
  if (!who) return;
  Json answer = call.sandbox.store().read([&](const Json &doc) {
    const Json *record = find_ref(doc, "inventory/opening-stock", call.captures[0], who->tenant_code);
    return record ? opening_detail(doc, *record, who->tenant_code) : Json();
  });
  if (answer.is_null()) return call.error(404, "Record not found.");
  call.reply(200, answer);
}

// A line that carries serial numbers, or whose product is serial-tracked, needs one per unit.
std::string serial_problem(const Json &doc, const Json &document, const std::string &tenant) {
  int n = 0;
  for (const Json &raw : document.value("lines", Json::array())) {
    ++n;
    // Resolved first so that a line stored with either spelling finds its product, and so that
    // serial_numbers can be sized without a check.
    const Json line = resolved_line(doc, raw, tenant);
    const Json *product = find_ref(doc, "catalog/products", text_at(line, "product_reference"), tenant);
    const std::size_t serials = line["serial_numbers"].size();
    // Lines without serial numbers pass when their product does not track them. A product that
    // cannot be found counts as not tracked.
    if (serials == 0 && !(product && product->value("track_serial", false))) continue;
    const auto quantity = amounts::parse(line.value("quantity", Json()));
    // Parsed quantities are integers scaled by kMicro, so a remainder means a fraction of a unit.
    // A quantity of 3 needs exactly 3 serial numbers, and 2.5 is refused whatever the count.
    if (!quantity || *quantity % amounts::kMicro != 0 ||
        static_cast<std::size_t>(*quantity / amounts::kMicro) != serials)
      return "Line " + std::to_string(n) + ": " + std::to_string(serials) +
             " serial number(s) for a quantity of " + text_at(line, "quantity") +
             "; enter one serial number per unit.";
  }
  // The empty string means the lines hold; opening_action reads it that way on submit.
  return {};
}

// Posting puts each line into stock: the balance of its product at the document's location, its
// batch, its serial numbers, and a ledger entry. Refused (nothing changed) when a serial number is
// already in stock.
std::string post_stock(Json &doc, const Json &document, const AuthContext &who) {
  const Json detail = opening_detail(doc, document, who.tenant_code);
  const Json *location =
      find_ref(doc, "inventory/locations", text_at(detail, "location_reference"), who.tenant_code);
  // Copied out as text so that nothing below uses the location pointer after the store begins to
  // change. An unknown location leaves the code empty.
  const std::string location_code = location ? json_text(location->value("code", Json(""))) : std::string();
  // The serial numbers of all lines are looked up before the first change, which is what lets a
  // refusal leave stock untouched. Just an AVAILABLE record of the same number blocks the posting.
  for (const Json &line : detail["lines"])
    for (const Json &serial : line["serial_numbers"])
      for (const Json &s : records::items_of(doc, "stock-serials"))
        if (records::mine(s, who) && json_text(s.value("serial_number", Json(""))) == json_text(serial) &&
            json_text(s.value("status", Json(""))) == "AVAILABLE")
          return "Serial number " + json_text(serial) + " is already in stock.";
  stock::prepare(doc);
  Json moved = Json::array();
  for (const Json &line : detail["lines"]) {
    const std::string product_ref = text_at(line, "product_reference");
    const std::string batch = text_at(line, "batch_number");
    stock::Move m;
    m.product_ref = product_ref;
    m.quantity = amounts::or_zero(line["quantity"]);
    m.location_code = location_code;
    m.variant_ref = text_at(line, "variant_reference");
    m.batch_number = batch;
    m.unit_cost = amounts::or_zero(line.value("unit_cost", Json("0")));
    m.manufacturing_date = line.value("manufacturing_date", Json());
    m.expiry_date = line.value("expiry_date", Json());
    m.transaction_type = "OPENING";
    m.document_number = text_at(detail, "document_number");
    // stock::apply makes the move, and the rows it returns are gathered per line so that a later
    // cancel can reverse those rows instead of working them out again.
    moved.push_back(Json{{"product_ref", product_ref}, {"rows", stock::apply(doc, who, m)}});
    // One record per serial number, marked AVAILABLE, which is the status that both the check
    // above and unpost_stock look for.
    for (const Json &serial : line["serial_numbers"])
      doc["stock-serials"].push_back(Json{{"reference", new_reference()},
                                          {"tenant_code", who.tenant_code},
                                          {"product_ref", product_ref},
                                          {"serial_number", serial},
                                          {"batch_number", batch.empty() ? Json() : Json(batch)},
                                          {"status", "AVAILABLE"},
                                          {"location_code", location_code}});
  }
  // Kept under the document's reference and the name "stock". unpost_stock reads it back with the
  // same pair, so the two must stay in step.
  journal::keep(doc, who, text_at(document, "reference"), "stock", std::move(moved));
  return {};
}

// Cancelling a posted document takes its goods out again at the cost they came in at, while they are
// all still there: the rows it moved, the average cost restored, its serial numbers, a ledger line each.
std::string unpost_stock(Json &doc, const Json &document, const AuthContext &who) {
  const Json detail = opening_detail(doc, document, who.tenant_code);
  const std::string number = text_at(detail, "document_number");
  // Null means nothing was kept for this document, and the moves are then rebuilt from its lines
  // in the same shape that post_stock keeps: a product_ref and its rows.
  Json moved = journal::kept(doc, who, text_at(document, "reference"), "stock");
  if (moved.is_null()) {
    // Posted before its moves were kept: the lines say what went in where.
    const Json *location =
        find_ref(doc, "inventory/locations", text_at(detail, "location_reference"), who.tenant_code);
    moved = Json::array();
    for (const Json &line : detail["lines"])
      moved.push_back(
          Json{{"product_ref", text_at(line, "product_reference")},
               {"rows",
                Json::array({Json{{"location_code", location ? location->value("code", Json("")) : Json("")},
                                  {"variant_reference", line.value("variant_reference", Json())},
                                  {"batch_number", line.value("batch_number", Json())},
                                  {"quantity", line.value("quantity", Json("0"))}}})}});
  }
  // The moves of all lines are collected into one list first, so the shortfall check is given the
  // whole document before any of them is applied.
  std::vector<stock::Move> moves;
  for (const Json &line : moved)
    for (stock::Move &m :
         stock::undo_moves(json_text(line["product_ref"]), line["rows"], "OPENING_CANCEL", number))
      moves.push_back(std::move(m));
  if (auto short_of = stock::shortfall(doc, who, moves))
    return "The stock this document brought in has moved since: " + *short_of;
  for (const Json &line : detail["lines"])
    for (const Json &serial : line["serial_numbers"])
      for (const Json &held : records::items_of(doc, "stock-serials"))
        if (records::mine(held, who) &&
            json_text(held.value("serial_number", Json(""))) == json_text(serial) &&
            json_text(held.value("status", Json(""))) != "AVAILABLE")
          return "Serial number " + json_text(serial) + " has left stock; the document cannot be cancelled.";
  // Stock changes from here on. A new reason to refuse belongs above this line, otherwise a
  // refused cancel would leave part of the goods taken out.
  for (const stock::Move &m : moves) stock::apply(doc, who, m);
  // The serial records are marked CANCELLED rather than removed, so they remain in the store for
  // the serial inquiry.
  for (const Json &line : detail["lines"])
    for (const Json &serial : line["serial_numbers"])
      for (Json &held : records::items_of(doc, "stock-serials"))
        if (records::mine(held, who) &&
            json_text(held.value("serial_number", Json(""))) == json_text(serial) &&
            json_text(held.value("status", Json(""))) == "AVAILABLE")
          held["status"] = "CANCELLED";
  journal::take(doc, who, text_at(document, "reference"), "stock");
  return {};
}

// The opening-stock document's life: each action only from the statuses it belongs to; reject and
// cancel need a reason.
// The life of an opening-stock document: drafted and edited by its form, then submitted, approved and
// posted one step at a time.
Lifecycle opening_lifecycle() {
  // Each entry maps an action to the statuses it may start from and the status it leads to.
  // REJECTED and CANCELLED appear as no action's starting point, so a document stays there, while
  // a POSTED one can still be cancelled.
  Lifecycle life = Lifecycle::document("opening-stock document");
  life.actions = {{"submit", {{"DRAFT"}, "SUBMITTED"}},
                  {"approve", {{"SUBMITTED"}, "APPROVED"}},
                  {"reject", {{"SUBMITTED"}, "REJECTED"}},
                  {"post", {{"APPROVED"}, "POSTED"}},
                  {"cancel", {{"DRAFT", "SUBMITTED", "APPROVED", "POSTED"}, "CANCELLED"}}};
  for (const char *member : {"total_quantity", "total_value", "line_count"}) life.computed.push_back(member);
  return life;
}

void opening_action(Call &call) {
  auto who = call.require("INVENTORY.OPENING.VIEW");
  if (!who) return;
  auto body = call.body_json();
  if (!body) return;
  const std::string action = call.captures[1];
  const Lifecycle &life = call.sandbox.lifecycle("inventory/opening-stock");
  const std::string reason = body->is_object() ? json_text(body->value("reason", Json(""))) : std::string();
  // The lambda reports its outcome through these variables and the answer is sent after the write.
  // It returns at the first refusal, so at most one of them is set; if none is, the document was
  // not found.
  Json result;
  std::string refused, unprocessable;
  int refused_status = 409;
  bool needs_reason = false;
  call.sandbox.store().write([&](Json &doc) {
    // Made before any pointer into the store is held: posting appends to these.
    stock::prepare(doc);
    if (!doc.contains("inventory/opening-stock")) return;
    for (Json &r : doc["inventory/opening-stock"]) {
      if (!of_tenant(r, who->tenant_code) || json_text(r.value("reference", Json(""))) != call.captures[0])
        continue;
      // The status rule comes before the reason and stock checks, so a document in the wrong
      // status gets that answer first. The code below also dereferences life.action(action)
      // without testing it and relies on this refusal for actions outside the table.
      if (auto step_refused = life.refusal(action, r)) {
        // Replaces the default 409 with the status of the lifecycle's refusal. Refusals from
        // post_stock and unpost_stock set just the text and keep 409.
        std::tie(refused_status, refused) = *step_refused;
        return;
      }
      // Read before the status changes, because the cancel step needs to know where the document
      // came from.
      const std::string status = json_text(r.value("status", Json("")));
      if ((action == "reject" || action == "cancel") && reason.empty()) {
        needs_reason = true;
        return;
      }
      // Serial numbers are counted on submit, so a draft may be saved with its numbers still
      // incomplete.
      if (action == "submit") {
        unprocessable = serial_problem(doc, r, who->tenant_code);
        if (!unprocessable.empty()) return;
      }
      if (action == "post") {
        refused = post_stock(doc, r, *who);
        if (!refused.empty()) return;
      }
      // Just a posted document has goods to take out. Cancelling a draft, submitted or approved
      // one changes its status and leaves stock alone.
      if (action == "cancel" && status == "POSTED") {
        refused = unpost_stock(doc, r, *who);
        if (!refused.empty()) return;
      }
      // Reached once the checks and any stock moves have succeeded, so a refused step leaves
      // status, history and version as they were. One timestamp serves both the step's own date
      // and the history entry.
      const std::string now = utc_now_text();
      r["status"] = life.action(action)->to;
      if (action == "submit") r["submitted_on"] = now;
      if (action == "approve") r["approved_on"] = now;
      if (action == "post") r["posted_on"] = now;
      // A reason given with any action is kept, though just reject and cancel insist on one.
      // Without a new reason the earlier text stays.
      if (!reason.empty()) r["status_reason"] = reason;
      if (!r.contains("action_history") || !r["action_history"].is_array())
        r["action_history"] = Json::array();
      r["action_history"].push_back(
          Json{{"action", action}, {"at", now}, {"by", who->username}, {"reason", reason}});
      // Actions raise the version as edits do: a draft at version 1 is at 2 after submit, so a
      // copy read before the step can be told from the current one.
      r["version"] = r.value("version", 1) + 1;
      // The answer is a copy of the stored record without its tenant code; it does not pass
      // through opening_detail.
      result = r;
      result.erase("tenant_code");
      return;
    }
  });
  if (needs_reason)
    return call.validation_error("reason",
                                 "A reason is required to " + action + " an opening-stock document.");
  if (!unprocessable.empty()) return call.validation_error("lines", unprocessable);
  if (!refused.empty()) return call.error(refused_status, refused);
  if (result.is_null()) return call.error(404, "Record not found.");
  call.reply(200, result);
}

void register_inventory(Sandbox &sb) {
  CollectionOptions read_only;
  read_only.allow_create = false;
  read_only.allow_update = false;
  read_only.life = Lifecycle::read_only("stock ledger row");
  sb.register_collection("inventory/stock/ledger", read_only);
  // The same options serve both collections, with just the noun changed in between, so the order
  // of these lines matters.
  read_only.life.noun = "reorder row";
  sb.register_collection("inventory/reorder", read_only);
  // The lambda is called on the spot and its result passed on, which keeps the options and the
  // relation list local to this one registration.
  sb.register_collection("inventory/locations", [] {
    CollectionOptions master;
    master.life = Lifecycle::master("location");
    master.defaults = new_records::location_defaults();
    master.versioned = true;
    const std::vector<relations::Relation> links = {
        {"company_ref", "admin/companies", "company", "company"},
        {"branch_ref", "admin/branches", "branch", "branch"},
        {"parent_ref", "inventory/locations", "parent", "parent"}};
    // The relation list is captured by value because this hook runs on later saves, after the
    // lambda that built it has returned. When resolve_relations gives false the hook stops before
    // it reads the relation fields.
    master.before_save = [links](Call &call, const AuthContext &who, Json &record, bool) {
      if (!relations::resolve_relations(call, who, record, links)) return;
      if (record.contains("branch")) record["branch_code"] = record["branch"];
      if (record.contains("parent_reference") &&
          record["parent_reference"] == record.value("reference", Json()))
        call.validation_error("parent_ref", "A location cannot be its own parent.");
    };
    return master;
  }());
  // The key declared here is the one opening_create, opening_update and opening_action use to
  // reach the documents and their lifecycle, so it has to stay the same in all of them.
  sb.declare({"inventory/opening-stock", "inventory/opening-stock", opening_lifecycle(), true, true, true});
  sb.get("inventory/opening-stock", opening_list);
  sb.post("inventory/opening-stock", opening_create);
  sb.get("inventory/opening-stock/([^/]+)", opening_get);
  // PATCH and PUT share one handler, and take_opening_body asks for the full header and lines, so
  // a PATCH with just the changed fields is refused.
  sb.patch("inventory/opening-stock/([^/]+)", opening_update);
  sb.put("inventory/opening-stock/([^/]+)", opening_update);
  // The second part of the path is the action name, such as "submit" or "post", and reaches
  // opening_action as captures[1].
  sb.post("inventory/opening-stock/([^/]+)/([^/]+)", opening_action);
  stock_inquiry(sb, "inventory/batches", "stock-batches", "INVENTORY.BATCH.VIEW");
  stock_inquiry(sb, "inventory/serials", "stock-serials", "INVENTORY.SERIAL.VIEW");
}

// Constructed during static initialization, which hands over register_inventory under the name
// "inventory"; nothing in this namespace calls that function directly.
SandboxRoutes inventory_routes("inventory", register_inventory);

}  // namespace
