// Inventory inquiries and the opening-stock workflow. Batches and serials are the same records the
// checkout sells from ("stock-batches", "stock-serials"), so the counter and the inquiries see one
// stock; the product and location codes are added when they are read.
#include "sandbox.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace {

bool mine(const Json &record, const std::string &tenant) {
  return record.is_object() && (!record.contains("tenant_code") || json_text(record["tenant_code"]) == tenant);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The stored record with the codes of the product it belongs to.
Json with_codes(const Json &doc, const Json &record) {
  Json out = record;
  out.erase("tenant_code");
  const std::string product_ref = json_text(record.value("product_ref", Json("")));
  if (!out.contains("product_code") && doc.contains("catalog/products"))
    for (const Json &p : doc["catalog/products"])
      if (json_text(p.value("reference", Json(""))) == product_ref) {
        out["product_code"] = p.value("code", Json(""));
        out["product_name"] = p.value("name", Json(""));
      }
  if (!out.contains("company_code")) out["company_code"] = "DEMO-CO";
  if (!out.contains("branch_code")) out["branch_code"] = "DEMO-MAIN";
  if (!out.contains("status") && out.contains("available_quantity"))
    out["status"] = json_text(out["available_quantity"]) == "0" ? "CONSUMED" : "AVAILABLE";
  return out;
}

bool matches(const Json &record, const std::string &needle) {
  if (needle.empty()) return true;
  for (auto it = record.begin(); it != record.end(); ++it)
    if (it.value().is_string() && lower(it.value().get<std::string>()).find(needle) != std::string::npos) return true;
  return false;
}

void stock_inquiry(Sandbox &sb, const std::string &path, const std::string &store_key, const std::string &permission) {
  sb.get(path, [store_key, permission](Call &call) {
    auto who = call.require(permission);
    if (!who) return;
    const std::string needle = lower(call.query("search"));
    const std::string status = call.query("status");
    Json rows = call.sandbox.store().read([&](const Json &doc) {
      Json out = Json::array();
      if (!doc.contains(store_key)) return out;
      for (const Json &r : doc[store_key]) {
        if (!mine(r, who->tenant_code)) continue;
        Json shown = with_codes(doc, r);
        if (!matches(shown, needle)) continue;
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
    Json found = call.sandbox.store().read([&](const Json &doc) {
      if (doc.contains(store_key))
        for (const Json &r : doc[store_key])
          if (mine(r, who->tenant_code) && json_text(r.value("reference", Json(""))) == call.captures[0])
            return with_codes(doc, r);
      return Json();
    });
    if (found.is_null()) return call.error(404, "Record not found.");
    call.reply(200, found);
  });
}


long long line_count_of(const Json &document) {
  const Json &count = document.contains("line_count") ? document["line_count"] : Json();
  if (count.is_number_integer()) return count.get<long long>();
  return document.contains("lines") && document["lines"].is_array() ? static_cast<long long>(document["lines"].size()) : 0;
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
  const int page_size = std::clamp(*size, 1, 1000);
  const long long first = static_cast<long long>(std::max(*page, 1) - 1) * page_size;
  const std::string needle = lower(call.query("search"));
  const std::vector<std::string> statuses = call.query_values("status");
  long long total = 0, lines = 0;
  Json rows = call.sandbox.store().read([&](const Json &doc) {
    Json out = Json::array();
    if (!doc.contains("inventory/opening-stock")) return out;
    for (const Json &r : doc["inventory/opening-stock"]) {
      if (!mine(r, who->tenant_code)) continue;
      if (!statuses.empty() && !statuses.front().empty() &&
          std::find(statuses.begin(), statuses.end(), json_text(r.value("status", Json("")))) == statuses.end())
        continue;
      Json shown = r;
      shown.erase("tenant_code");
      shown.erase("lines");
      if (!matches(shown, needle)) continue;
      shown["line_count"] = line_count_of(r);
      lines += line_count_of(r);
      if (total >= first && total < first + page_size) out.push_back(std::move(shown));
      ++total;
    }
    return out;
  });
  Json envelope = page_envelope(std::move(rows), total, *page, page_size);
  envelope["total_lines"] = lines;
  call.reply(200, envelope);
}

// The opening-stock document's life: each action only from the statuses it belongs to; reject and
// cancel need a reason.
void opening_action(Call &call) {
  static const std::map<std::string, std::pair<std::set<std::string>, std::string>> steps = {
      {"submit", {{"DRAFT"}, "SUBMITTED"}},
      {"approve", {{"SUBMITTED"}, "APPROVED"}},
      {"reject", {{"SUBMITTED"}, "REJECTED"}},
      {"post", {{"APPROVED"}, "POSTED"}},
      {"cancel", {{"DRAFT", "SUBMITTED", "APPROVED", "POSTED"}, "CANCELLED"}}};
  auto who = call.require("INVENTORY.OPENING.VIEW");
  if (!who) return;
  auto body = call.body_json();
  if (!body) return;
  const std::string action = call.captures[1];
  const auto step = steps.at(action);
  const std::string reason = body->is_object() ? json_text(body->value("reason", Json(""))) : std::string();
  if ((action == "reject" || action == "cancel") && reason.empty())
    return call.validation_error("reason", "A reason is required to " + action + " an opening-stock document.");
  Json result;
  std::string refused;
  call.sandbox.store().write([&](Json &doc) {
    if (!doc.contains("inventory/opening-stock")) return;
    for (Json &r : doc["inventory/opening-stock"]) {
      if (!mine(r, who->tenant_code) || json_text(r.value("reference", Json(""))) != call.captures[0]) continue;
      const std::string status = json_text(r.value("status", Json("")));
      if (!step.first.count(status)) {
        refused = "A " + lower(status) + " opening-stock document cannot be " +
                  (action == "cancel" ? std::string("cancelled") : action + (action.back() == 'e' ? "d" : "ed")) + ".";
        return;
      }
      const std::string now = utc_now_text();
      r["status"] = step.second;
      if (action == "submit") r["submitted_on"] = now;
      if (action == "approve") r["approved_on"] = now;
      if (action == "post") r["posted_on"] = now;
      if (!reason.empty()) r["status_reason"] = reason;
      if (!r.contains("action_history") || !r["action_history"].is_array()) r["action_history"] = Json::array();
      r["action_history"].push_back(Json{{"action", action}, {"at", now}, {"by", who->username}, {"reason", reason}});
      r["version"] = r.value("version", 1) + 1;
      result = r;
      result.erase("tenant_code");
      return;
    }
  });
  if (!refused.empty()) return call.error(409, refused);
  if (result.is_null()) return call.error(404, "Record not found.");
  call.reply(200, result);
}

void register_inventory(Sandbox &sb) {
  CollectionOptions read_only;
  read_only.allow_create = false;
  read_only.allow_update = false;
  sb.register_collection("inventory/stock/ledger", read_only);
  sb.register_collection("inventory/reorder", read_only);
  sb.get("inventory/opening-stock", opening_list);
  sb.post("inventory/opening-stock/([^/]+)/(submit|approve|reject|post|cancel)", opening_action);
  stock_inquiry(sb, "inventory/batches", "stock-batches", "INVENTORY.BATCH.VIEW");
  stock_inquiry(sb, "inventory/serials", "stock-serials", "INVENTORY.SERIAL.VIEW");
}

SandboxRoutes routes("inventory", register_inventory);

}  // namespace
