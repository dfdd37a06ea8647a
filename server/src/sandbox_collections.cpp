// The generic collection: list, create, detail, update and action over one top-level array of the store.
#include "sandbox.h"
#include "sandbox_helpers.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace {

std::string collection_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Query members that steer the list rather than filter it.
const std::set<std::string> &steering_params() {
  // Without this list, "?ordering=name" would be taken as a filter on a member called "ordering"
  // and drop the records that lack it.
  static const std::set<std::string> names{"search", "page", "page_size", "ordering", "sort", "q"};
  return names;
}

using helpers::of_tenant;

// Takes the record by value, so the secrets are erased from the copy that goes out while the
// stored record keeps them.
Json shown(Json record) {
  record.erase("password");
  record.erase("password_hash");
  return record;
}

// The needle must already be lower case, since only the record's side is lowered here. With no
// search fields configured, the top-level strings and numbers are searched, leaving out the
// reference and the tenant code; nested objects and arrays do not match.
bool record_matches_search(const Json &record, const std::string &needle,
                           const std::vector<std::string> &fields) {
  if (needle.empty()) return true;
  auto hit = [&](const Json &value) {
    return (value.is_string() || value.is_number()) &&
           collection_lower(json_text(value)).find(needle) != std::string::npos;
  };
  if (fields.empty()) {
    for (auto it = record.begin(); it != record.end(); ++it)
      if (it.key() != "reference" && it.key() != "tenant_code" && hit(it.value())) return true;
    return false;
  }
  for (const auto &field : fields)
    if (record.contains(field) && hit(record[field])) return true;
  return false;
}

std::string prefix_from_path(const std::string &path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is used. "sales/customers" gives
  // "CUS"; a last part with no letters gives "REC".
  std::string last = path.substr(path.find_last_of('/') + 1);
  std::string out;
  for (char c : last) {
    if (std::isalpha(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (out.size() == 3) break;
  }
  return out.empty() ? "REC" : out;
}

std::string next_code(const Json &list, const std::string &tenant, const std::string &prefix) {
  std::set<std::string> taken;
  for (const auto &r : list)
    if (of_tenant(r, tenant) && r.contains("code")) taken.insert(json_text(r["code"]));
  // Counting starts after the size of the whole array, which holds other tenants' records too, so
  // a tenant's codes may skip numbers. With 12 records the first try is 0013, then 0014 if the
  // tenant already uses that one.
  for (std::size_t n = list.size() + 1;; ++n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s-%04zu", prefix.c_str(), n);
    if (!taken.count(buf)) return buf;
  }
}

// Collection paths are placed inside route patterns, so a dot in a path must match a dot and not
// just any character.
std::string escape_regex(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

void Sandbox::declare(Declaration declaration) {
  if (!declaration.life.declared())
    throw std::logic_error("The document route " + declaration.path + " declares no life cycle.");
  if (declaration.store_key.empty()) declaration.store_key = declaration.path;
  std::unique_lock lock(routes_mutex_);
  // Copied before the declaration is moved into the map, because both the key and the error
  // message still need it.
  const std::string path = declaration.path;
  if (!declarations_.emplace(path, std::make_shared<const Declaration>(std::move(declaration))).second)
    throw std::logic_error("The life cycle of " + path + " is declared twice.");
}

std::vector<Declaration> Sandbox::declarations() const {
  std::shared_lock lock(routes_mutex_);
  std::vector<Declaration> out;
  for (const auto &[path, declared] : declarations_) out.push_back(*declared);
  return out;
}

const Lifecycle &Sandbox::lifecycle(const std::string &path) const {
  std::shared_lock lock(routes_mutex_);
  auto it = declarations_.find(path);
  if (it == declarations_.end()) throw std::out_of_range("No life cycle is declared for " + path + ".");
  // The reference points into the shared declaration, so it stays usable after the lock is
  // released for as long as the map holds that entry.
  return it->second->life;
}

void Sandbox::register_collection(const std::string &path_in, CollectionOptions options_in) {
  std::string path = path_in;
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  for (const char *prefix : {"api/v1/"})
    if (path.rfind(prefix, 0) == 0) path.erase(0, std::string(prefix).size());
  while (!path.empty() && path.back() == '/') path.pop_back();

  // The route handlers run long after this function returns, so they share ownership of the
  // options instead of referring to a local.
  auto opts = std::make_shared<CollectionOptions>(std::move(options_in));
  if (opts->store_key.empty()) opts->store_key = path;
  if (!opts->life.declared()) throw std::logic_error("The collection " + path + " declares no life cycle.");
  // Throws when the path was declared before, so a collection registered twice stops here, before
  // any of its routes are added a second time.
  declare(Declaration{path, opts->store_key, opts->life, opts->versioned, opts->allow_create,
                      opts->allow_update});
  if (opts->code_prefix.empty()) opts->code_prefix = prefix_from_path(path);
  const std::string key = opts->store_key;
  // Collections rank below explicit routes; a longer path ranks above a shorter one it starts with.
  const int priority = static_cast<int>(path.size());
  const std::string base = escape_regex(path);

  // list
  route(
      "GET", base,
      [opts, key](Call &call) {
        auto who = call.require(opts->view_permission);
        if (!who) return;
        const std::string needle = collection_lower(call.query("search"));
        // A period: records dated from "date_from" to "date_to", both days included.
        const std::string date_from = call.query("date_from"), date_to = call.query("date_to");
        // Values under one name are alternatives, while different names must all hold:
        // "status=OPEN&status=HELD&branch=X" keeps open or held records of branch X. A parameter
        // with an empty value is ignored.
        std::vector<std::pair<std::string, std::vector<std::string>>> filters;
        for (const auto &[name, value] : call.req.params) {
          if (steering_params().count(name) || name == opts->page_param || value.empty()) continue;
          if (name == "date_from" || name == "date_to") continue;
          auto it =
              std::find_if(filters.begin(), filters.end(), [&](const auto &f) { return f.first == name; });
          if (it == filters.end())
            filters.push_back({name, {value}});
          else
            it->second.push_back(value);
        }
        const auto page = call.query_int(opts->page_param, 1);
        if (!page) return;
        const auto size = call.query_int("page_size", 20);
        if (!size) return;
        const int page_size = std::clamp(*size, 1, 1000);
        // Index of the page's first match: page 3 of 20 starts at 40. A page below 1 counts as the
        // first, and the wide type keeps a huge page number from overflowing.
        const long long first = static_cast<long long>(std::max(*page, 1) - 1) * page_size;
        // Only the page's records are copied out of the store.
        long long total = 0;
        Json rows = call.sandbox.store().read([&](const Json &doc) {
          Json out = Json::array();
          auto list = doc.find(key);
          if (list == doc.end() || !list->is_array()) return out;
          for (const auto &record : *list) {
            if (!of_tenant(record, who->tenant_code)) continue;
            if (!record_matches_search(record, needle, opts->search_fields)) continue;
            if (!opts->date_field.empty() && (!date_from.empty() || !date_to.empty())) {
              // Cut to "YYYY-MM-DD", dates compare correctly as text, and a time on the last day
              // still falls inside the period. A record with an empty date is left out once either
              // bound is given.
              const std::string day = json_text(record.value(opts->date_field, Json())).substr(0, 10);
              if (day.empty() || (!date_from.empty() && day < date_from) ||
                  (!date_to.empty() && day > date_to))
                continue;
            }
            bool keep = true;
            for (const auto &[name, values] : filters) {
              // A record without the filtered member is dropped, not treated as matching.
              if (!record.contains(name) ||
                  std::find(values.begin(), values.end(), json_text(record[name])) == values.end()) {
                keep = false;
                break;
              }
            }
            if (!keep) continue;
            // The scan goes on past the page because total must count every match for the
            // envelope; just the copying is limited to the page.
            if (total >= first && total < first + page_size) out.push_back(shown(record));
            ++total;
          }
          return out;
        });
        call.reply(200, page_envelope(std::move(rows), total, *page, page_size));
      },
      priority);

  // create
  route(
      "POST", base,
      [opts, key](Call &call) {
        if (!opts->allow_create) return call.error(405, "Method Not Allowed");
        auto who = call.require(opts->edit_permission);
        if (!who) return;
        auto body = call.body_object();
        if (!body) return;
        if (!call.require_fields(*body, opts->required_fields)) return;
        Json record = Json::object();
        // Later writes win: defaults first, then the body, then the reference, tenant and
        // timestamps set below, and last the hook. Moving the body further down would let it
        // override what the server sets.
        for (auto it = opts->defaults.begin(); it != opts->defaults.end(); ++it)
          record[it.key()] = it.value();
        // What the server computes is never taken from a body; the defaults and the hook set it.
        for (auto it = body->begin(); it != body->end(); ++it)
          if (!lifecycle_fixed_members().count(it.key()) && !opts->life.is_computed(it.key()))
            record[it.key()] = it.value();
        record["reference"] = new_reference();
        record["tenant_code"] = who->tenant_code;
        const std::string now = utc_now_text();
        record["created_at"] = now;
        record["updated_at"] = now;
        if (opts->versioned) record["version"] = 1;
        if (opts->before_save) {
          // Runs before the store is written. A hook refuses by answering the call, and then
          // nothing is stored.
          opts->before_save(call, *who, record, true);
          if (call.answered()) return;
        }
        // The result is carried out of the write and answered afterwards, so the reply is not
        // built while the store is held.
        enum class Outcome { Stored, Duplicate } outcome = Outcome::Stored;
        std::string code;
        call.sandbox.store().write([&](Json &doc) {
          Json &list = doc[key];
          if (!list.is_array()) list = Json::array();
          const bool has_code = record.contains("code") && !json_text(record["code"]).empty();
          // Drawn inside the write, so two creates at the same moment cannot be given the same
          // code. A code sent by the client is kept and has to pass the duplicate check below.
          if (!has_code) record["code"] = next_code(list, who->tenant_code, opts->code_prefix);
          code = json_text(record["code"]);
          for (const auto &other : list) {
            if (of_tenant(other, who->tenant_code) && other.contains("code") &&
                json_text(other["code"]) == code) {
              outcome = Outcome::Duplicate;
              return;
            }
          }
          list.push_back(record);
        });
        if (outcome == Outcome::Duplicate)
          return call.error(409, "A record with the code " + code + " already exists.");
        call.reply(201, shown(record));
      },
      priority);

  // detail
  route(
      "GET", base + "/([^/]+)",
      [opts, key](Call &call) {
        auto who = call.require(opts->view_permission);
        if (!who) return;
        auto record = call.sandbox.store().find(key, "reference", call.captures.at(0));
        // A record of another tenant gets the same 404 as one that does not exist, so the answer
        // does not reveal it.
        if (!record || !of_tenant(*record, who->tenant_code)) return call.error(404, "Record not found.");
        call.reply(200, shown(*record));
      },
      priority);

  // update
  auto update = [opts, key](Call &call) {
    // Serves PATCH and PUT alike. The record is read and edited as a copy outside the write, then
    // checked again and swapped in under the lock, so what was true at the first read must not be
    // relied on later.
    if (!opts->allow_update) return call.error(405, "Method Not Allowed");
    auto who = call.require(opts->edit_permission);
    if (!who) return;
    auto body = call.body_object();
    if (!body) return;
    const std::string ref = call.captures.at(0);
    auto current = call.sandbox.store().find(key, "reference", ref);
    if (!current || !of_tenant(*current, who->tenant_code)) return call.error(404, "Record not found.");
    if (auto refused = opts->life.update_refusal(*current))
      return call.error(refused->first, refused->second);
    Json record = *current;
    // The body reaches the copy through the life cycle alone; assigning its members directly would
    // bypass the rules on what may be edited.
    opts->life.take(*body, record);
    record["updated_at"] = utc_now_text();
    if (opts->before_save) {
      opts->before_save(call, *who, record, false);
      if (call.answered()) return;
    }
    // Ensures that the version is present and an integer before it is read as one inside the
    // write.
    if (opts->versioned && !(body->contains("version") && (*body)["version"].is_number_integer()))
      return call.validation_error("version", "Field required", "missing");
    bool duplicate = false, stale = false;
    std::optional<std::pair<int, std::string>> moved;
    const bool stored = call.sandbox.store().write([&](Json &doc) {
      Json &list = doc[key];
      if (!list.is_array()) return false;
      Json *target = nullptr;
      // The loop does not stop at the target, because a record with the same code may come after
      // it. The target itself is excluded from the comparison, so saving a record under its own
      // code is no duplicate.
      const std::string code = record.contains("code") ? json_text(record["code"]) : std::string();
      for (auto &other : list) {
        if (!other.is_object()) continue;
        if (json_text(other.value("reference", Json())) == ref) {
          target = &other;
        } else if (!code.empty() && of_tenant(other, who->tenant_code) && other.contains("code") &&
                   json_text(other["code"]) == code) {
          duplicate = true;
        }
      }
      if (!target || duplicate) return false;
      // Checked again under the lock: an action may have moved the record on since it was read.
      if (auto refused = opts->life.update_refusal(*target)) {
        moved = *refused;
        return false;
      }
      if (opts->versioned) {
        // Checked under the store lock, so of two edits of one version only the first is stored.
        const Json held_value = target->value("version", Json(1));
        const long long held = held_value.is_number_integer() ? held_value.get<long long>() : 1;
        // With version 4 held, the first edit that sends 4 stores 5; a second edit still sending 4
        // is stale and gets a 409. A stored record without a usable version counts as 1.
        if ((*body)["version"].get<long long>() != held) {
          stale = true;
          return false;
        }
        record["version"] = held + 1;
      }
      // Keep what a secret-bearing record holds even though it is never shown.
      for (const char *secret : {"password_hash"})
        if (target->contains(secret)) record[secret] = (*target)[secret];
      *target = record;
      return true;
    });
    if (duplicate)
      return call.error(409, "A record with the code " + json_text(record["code"]) + " already exists.");
    if (moved) return call.error(moved->first, moved->second);
    if (stale)
      return call.error(
          409,
          "This record was changed by someone else. Close the form, refresh the list and edit it again.");
    // No flag is set here, so the record or its array disappeared between the first read and the
    // write.
    if (!stored) return call.error(404, "Record not found.");
    call.reply(200, shown(record));
  };
  route("PATCH", base + "/([^/]+)", update, priority);
  route("PUT", base + "/([^/]+)", update, priority);

  // action
  route(
      "POST", base + "/([^/]+)/([^/]+)",
      [opts, key](Call &call) {
        const std::string ref = call.captures.at(0);
        const std::string action = call.captures.at(1);
        // An action without a permission of its own falls back to the one for editing.
        auto perm = opts->action_permissions.find(action);
        auto who =
            call.require(perm != opts->action_permissions.end() ? perm->second : opts->edit_permission);
        if (!who) return;
        auto body = call.body_json();
        if (!body) return;
        if (!body->is_null() && !body->is_object())
          return call.validation_error("", "Input should be a valid object");
        // An action may be sent without a body; an empty object then stands in, so the code below
        // and the hook can look members up without testing for null.
        const Json values = body->is_null() ? Json::object() : *body;
        Json result;
        // The returned flag means that the record was found. It is true for a refused action too,
        // since that answer has already been given and must not turn into a 404.
        const bool found = call.sandbox.store().write([&](Json &doc) {
          auto list = doc.find(key);
          if (list == doc.end() || !list->is_array()) return false;
          for (auto &record : *list) {
            if (!record.is_object() || json_text(record.value("reference", Json())) != ref) continue;
            if (!of_tenant(record, who->tenant_code)) return false;
            // Only a declared action, from a state it may start from.
            if (auto refused = opts->life.refusal(action, record)) {
              call.error(refused->first, refused->second);
              return true;
            }
            // A repeated action answers with the record as it stands, adding no history entry and
            // leaving the timestamps alone.
            if (opts->life.repeat(action, record)) {
              result = shown(record);
              return true;
            }
            // Changed on a copy, so a hook that refuses the action leaves the record as it was.
            Json changed = record;
            const std::string now = utc_now_text();
            // Can be dereferenced because the refusal check above has already turned away
            // undeclared actions; keep that order.
            const LifecycleAction &step = *opts->life.action(action);
            // An action that names no target state leaves the status as it is but is still written
            // to the history.
            if (!step.to.empty()) changed[opts->life.status_member] = step.to;
            changed["last_action"] = action;
            Json entry{{"action", action}, {"at", now}, {"by", who->username}};
            if (values.contains("reason")) entry["reason"] = values["reason"];
            if (!changed.contains("action_history") || !changed["action_history"].is_array())
              changed["action_history"] = Json::array();
            changed["action_history"].push_back(entry);
            changed["updated_at"] = now;
            // Unlike before_save, this hook runs inside the store write, and it sees the new
            // status and the new history entry already in place.
            if (opts->on_action) opts->on_action(call, *who, changed, action, values);
            if (call.answered()) return true;
            // The single point where the action takes effect; each return above it leaves the
            // stored record untouched.
            record = changed;
            result = shown(record);
            return true;
          }
          return false;
        });
        if (call.answered()) return;
        if (!found) return call.error(404, "Record not found.");
        call.reply(200, result);
      },
      priority);
}
