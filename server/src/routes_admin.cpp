// Tenant administration: companies, branches, roles, document sequences and the sign-in users as
// collections under "admin/", paged by "page_number"; status changes and password resets of users;
// the overview counters; the permission and menu lists, role grants and the users' company, branch
// and role assignments (each set read and replaced whole).
//
// admin/users serves the store's "users" (the accounts auth/login checks). A create takes the
// password from "temporary_password", keeps only its salted hash and marks the account to change it
// at the next sign-in; the text itself is never stored, listed or logged. Updates must send the
// record's "version" (409 when stale) and bump it. POST admin/{resource}/{ref}/status/{action} and
// POST admin/users/{ref}/reset-password need no body; a reset answers a fresh temporary password
// once and closes the user's sessions. Only ACTIVE users can sign in.
#include "sandbox.h"
#include "sandbox_helpers.h"

#include <openssl/rand.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// The reading routes below ask for kView and the changing ones for kEdit; the collections get both
// through base.
const std::string kView = "ADMIN.DASHBOARD.VIEW";
const std::string kEdit = "ADMIN.SETTINGS.EDIT";
// 2 MiB, 2 * 1024 * 1024 bytes. An image of exactly this size still passes, since the upload
// refuses only what is larger.
constexpr std::size_t kMaxAdminImageBytes = 2097152;

using helpers::of_tenant;

using helpers::text_of;

// The tenant's record of a collection by reference.
std::optional<Json> find_of_tenant(Store &store, const std::string &key, const std::string &tenant,
                                   const std::string &ref) {
  auto found = store.find(key, "reference", ref);
  // A record that is not the tenant's answers just like a missing one, so the routes reply with
  // the same 404 and do not tell that the reference exists elsewhere.
  if (!found || !of_tenant(*found, tenant)) return std::nullopt;
  return found;
}

// A member sent under the form's name is stored under the name the list rows carry.
void rename(Json &record, const char *from, const char *to) {
  // An absent member is no error and leaves the other name alone; when the record holds both
  // names, the value under the form's name wins.
  if (!record.contains(from)) return;
  record[to] = record[from];
  record.erase(from);
}

// "{relation}_ref" -> the referenced record's reference, code and name on the record, or a 422 when the
// reference names nothing of the tenant. A null or empty reference clears the relation.
bool link(Call &call, const AuthContext &who, Json &record, const char *ref_key, const std::string &store_key,
          const std::string &prefix, const char *display_key = nullptr) {
  // A relation that was not sent is not touched, which is different from one sent empty.
  if (!record.contains(ref_key)) return true;
  const std::string ref = json_text(record[ref_key]);
  // Removed before the outcome is known, so the form's name does not stay on the record beside the
  // prefixed members.
  record.erase(ref_key);
  if (ref.empty()) {
    record[prefix + "_reference"] = nullptr;
    record[prefix + "_code"] = nullptr;
    if (display_key) record[display_key] = nullptr;
    return true;
  }
  auto target = find_of_tenant(call.sandbox.store(), store_key, who.tenant_code, ref);
  if (!target) {
    call.validation_error(ref_key, "The selected record does not exist.");
    return false;
  }
  // The code and name are copies taken at this save, with a null name when the target has none.
  record[prefix + "_reference"] = ref;
  record[prefix + "_code"] = (*target)["code"];
  record[prefix + "_name"] = target->value("name", Json());
  if (display_key) record[display_key] = (*target)["code"];
  return true;
}

// A record of the tenant in a store, by reference; null when there is none.
const Json *records_of_tenant(const Json &doc, const std::string &store_key, const std::string &tenant,
                              const std::string &ref) {
  if (!doc.contains(store_key) || !doc[store_key].is_array()) return nullptr;
  for (const Json &r : doc[store_key])
    if (of_tenant(r, tenant) && text_of(r, "reference") == ref) return &r;
  return nullptr;
}

// A text member that the server requires: 422 naming it when missing or blank.
bool require_text(Call &call, const Json &record, const char *key) {
  const std::string value = text_of(record, key);
  // npos comes back for an empty text and for one of blanks alone, so both count as missing. " A "
  // passes and keeps its blanks, since the record is only read here.
  if (value.find_first_not_of(" \t\r\n") == std::string::npos) {
    call.validation_error(key, "Field required", "missing");
    return false;
  }
  return true;
}

// 14 characters from a set without look-alikes, with at least one upper-case letter, lower-case
// letter, digit and sign each.
std::string temporary_password() {
  static const std::string upper = "ABCDEFGHJKLMNPQRSTUVWXYZ", lower = "abcdefghijkmnopqrstuvwxyz",
                           digits = "23456789", signs = "#$%&*+-=?@";
  const std::string all = upper + lower + digits + signs;
  unsigned char bytes[14];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  std::string out;
  const std::string *sets[] = {&upper, &lower, &digits, &signs};
  for (int i = 0; i < 14; ++i) {
    // Places 0 to 3 take one character from each set, which guarantees the four kinds; the other
    // ten draw from all 24 + 25 + 8 + 10 = 67. A byte of 200 gives index 200 % 24 = 8, a "J", in
    // the first place, and 200 % 67 = 66, the "@", in a later one.
    const std::string &from = i < 4 ? *sets[i] : all;
    out += from[bytes[i] % from.size()];
  }
  // The four fixed kinds are moved to random places.
  unsigned char shuffle[14];
  if (RAND_bytes(shuffle, sizeof shuffle) != 1) throw std::runtime_error("no random bytes");
  // A Fisher-Yates shuffle from the end: place i swaps with one of the places 0 to i, hence the
  // modulus i + 1. For i = 13 a byte of 200 gives 200 % 14 = 4. Characters only change places, so
  // the four kinds stay present; without this step each kind would sit at a known place.
  for (int i = 13; i > 0; --i) std::swap(out[static_cast<std::size_t>(i)], out[shuffle[i] % (i + 1)]);
  return out;
}

// The status a status action sets.
const std::map<std::string, std::string> &status_actions() {
  // "activate" and "unlock" lead to the same status, so either one ends a lock. An action that is
  // not a key here gets a 404 from the status route.
  static const std::map<std::string, std::string> actions{
      {"activate", "ACTIVE"}, {"deactivate", "INACTIVE"}, {"lock", "LOCKED"}, {"unlock", "ACTIVE"}};
  return actions;
}

// Names for the activity feed by store key. Accounts stand under "users", the key they are stored
// by, and not under the "admin/users" of their route. A key without an entry is shown in the feed
// as it is.
const std::map<std::string, std::string> &record_types() {
  static const std::map<std::string, std::string> types{{"admin/companies", "Company"},
                                                        {"admin/branches", "Branch"},
                                                        {"users", "User"},
                                                        {"admin/roles", "Role"},
                                                        {"admin/document-sequences", "Document Sequence"},
                                                        {"admin/user-companies", "User Companies"},
                                                        {"admin/user-branches", "User Branches"},
                                                        {"admin/user-roles", "User Roles"},
                                                        {"admin/role-permissions", "Role Permissions"}};
  return types;
}

// The overview's activity feed, newest first, at most 50 entries.
void note_admin_activity(Store &store, const AuthContext &who, const std::string &action,
                         const std::string &store_key, const Json &record) {
  auto type = record_types().find(store_key);
  Json entry{{"tenant_code", who.tenant_code},
             {"action", action},
             {"record_type", type == record_types().end() ? store_key : type->second},
             {"business_code", record.value("code", Json())},
             {"timestamp", utc_now_text()},
             {"actor", who.username}};
  store.write([&](Json &doc) {
    // Before the first entry [] creates the member as null, and the next line turns it into a
    // list.
    Json &feed = doc["admin/activity"];
    if (!feed.is_array()) feed = Json::array();
    feed.insert(feed.begin(), std::move(entry));
    // New entries go in front, so cutting from place 50 on drops the oldest: with 50 held, one
    // more pushes out one. The list is shared by the tenants, and the dashboard picks out its own.
    if (feed.size() > 50) feed.erase(feed.begin() + 50, feed.end());
  });
}

// Works on a copy, so the stored account keeps its hash. Erasing an absent member does nothing,
// which lets the status and image routes pass companies and branches through it too.
Json admin_public_user(Json user) {
  user.erase("password");
  user.erase("password_hash");
  user.erase("temporary_password");
  return user;
}

// Seeded accounts carry only company and branch codes: give them the members the user rows show.
void complete_users(Json &doc) {
  if (!doc.contains("users") || !doc["users"].is_array()) return;
  auto reference_of = [&doc](const char *collection, const std::string &tenant, const std::string &code) {
    if (!doc.contains(collection) || !doc[collection].is_array() || code.empty()) return Json();
    for (const Json &r : doc[collection])
      if (of_tenant(r, tenant) && text_of(r, "code") == code) return r.value("reference", Json());
    return Json();
  };
  for (Json &user : doc["users"]) {
    if (!user.is_object()) continue;
    const std::string tenant = text_of(user, "tenant_code");
    if (!user.contains("version")) user["version"] = 1;
    if (!user.contains("default_company") && user.contains("company_code"))
      user["default_company"] = user["company_code"];
    if (!user.contains("default_branch") && user.contains("branch_code"))
      user["default_branch"] = user["branch_code"];
    if (!user.contains("default_company_reference"))
      user["default_company_reference"] =
          reference_of("admin/companies", tenant, text_of(user, "company_code"));
    if (!user.contains("default_branch_reference"))
      user["default_branch_reference"] = reference_of("admin/branches", tenant, text_of(user, "branch_code"));
    // Derived from the status, as a save of the user does too, so that the two agree from the
    // start.
    if (!user.contains("is_locked")) user["is_locked"] = text_of(user, "status") == "LOCKED";
    if (!user.contains("last_login")) user["last_login"] = nullptr;
  }
}

// Version 1 gives a seeded record a number that its first edit can send back and that a status
// change can raise. A version already there is kept.
void add_versions(Json &doc, const std::string &key) {
  if (!doc.contains(key) || !doc[key].is_array()) return;
  for (Json &record : doc[key])
    if (record.is_object() && !record.contains("version")) record["version"] = 1;
}

// A role's grant of one kind ("admin/role-permissions"): the references it holds.
Json role_grant(const Json &doc, const std::string &key, const std::string &tenant, const std::string &role) {
  Json out = Json::array();
  if (!doc.contains(key) || !doc[key].is_array()) return out;
  for (const Json &row : doc[key])
    if (of_tenant(row, tenant) && text_of(row, "role_reference") == role && row.contains("references") &&
        row["references"].is_array())
      return row["references"];
  return out;
}

// The menus a role reaches, derived from its grants: a menu that names a permission code needs it (an
// administrator role holds every code), a menu without one needs a reachable child when it has
// children, and an inactive menu is reached by no role. Whether a menu is shown in the tree does not
// change who may open it.
Json role_menu_references(const Json &doc, const std::string &tenant, const std::string &role) {
  // Uses find, because [] on a const document is undefined for a missing key. A member that is
  // missing or not a list gives null, and the loop over it is skipped.
  auto rows_of = [&doc](const char *key) -> const Json * {
    auto it = doc.find(key);
    return it != doc.end() && it->is_array() ? &*it : nullptr;
  };
  // Only the JSON value true makes an administrator; a missing flag, 1 or the text "true" does
  // not.
  bool administrator = false;
  if (const Json *roles = rows_of("admin/roles"))
    for (const Json &r : *roles)
      if (of_tenant(r, tenant) && text_of(r, "reference") == role)
        administrator = r.value("is_administrator", Json(false)) == Json(true);
  // Grants hold permission references while menus name permission codes, so the references are
  // turned into codes first. A grant whose permission record is gone yields no code and opens
  // nothing.
  std::set<std::string> granted;
  for (const Json &ref : role_grant(doc, "admin/role-permissions", tenant, role))
    if (ref.is_string()) granted.insert(ref.get<std::string>());
  std::set<std::string> codes;
  if (const Json *permissions = rows_of("admin/permissions"))
    for (const Json &p : *permissions)
      if (of_tenant(p, tenant) && granted.count(text_of(p, "reference"))) codes.insert(text_of(p, "code"));

  std::vector<const Json *> menus;
  // Children are filed under their parent's reference. Menus without a parent gather under the
  // empty text.
  std::map<std::string, std::vector<const Json *>> children;
  if (const Json *rows = rows_of("admin/menus"))
    for (const Json &m : *rows)
      if (of_tenant(m, tenant)) {
        menus.push_back(&m);
        children[text_of(m, "parent_reference")].push_back(&m);
      }
  // Answers are kept by reference, so a menu asked for as a child and again by the last loop costs
  // only a lookup the second time.
  std::map<std::string, bool> reached;
  // The answer is stored only after the children are asked, so the depth limit is what ends a loop
  // of parents. Two menus without codes that name each other as parent, and have no other
  // children, call one another down to depth 32, where the answer is no, and that no travels back
  // up to both.
  std::function<bool(const Json &, int)> reaches = [&](const Json &menu, int depth) -> bool {
    const std::string reference = text_of(menu, "reference");
    if (auto it = reached.find(reference); it != reached.end()) return it->second;
    bool yes = false;
    if (depth < 32 && text_of(menu, "status") != "INACTIVE") {
      const std::string code = text_of(menu, "permission_code");
      const auto kids = children.find(reference);
      // A code decides alone, and children then do not matter. A group without a code whose two
      // children both need codes the role lacks is left out; one granted child brings it in. The
      // empty reference is kept out because menus without a parent are filed under it and would
      // all count as its children.
      if (!code.empty())
        yes = administrator || codes.count(code);
      else if (kids != children.end() && !reference.empty())
        yes = std::any_of(kids->second.begin(), kids->second.end(),
                          [&](const Json *kid) { return reaches(*kid, depth + 1); });
      else
        yes = true;
    }
    reached[reference] = yes;
    return yes;
  };
  Json out = Json::array();
  // The result follows the order of the stored menus, not the tree.
  for (const Json *menu : menus)
    if (reaches(*menu, 0)) out.push_back(text_of(*menu, "reference"));
  return out;
}

// The references of a top-level array's records visible to the tenant.
std::set<std::string> references_of(const Json &doc, const std::string &key, const std::string &tenant) {
  std::set<std::string> out;
  if (!doc.contains(key) || !doc[key].is_array()) return out;
  for (const Json &r : doc[key])
    if (of_tenant(r, tenant)) out.insert(text_of(r, "reference"));
  return out;
}

// A user's assignment rows of one kind, each completed with the target's code and name.
Json assignment_items(const Json &doc, const std::string &key, const std::string &target_key,
                      const std::string &tenant, const std::string &user) {
  Json items = Json::array();
  if (!doc.contains(key) || !doc[key].is_array()) return items;
  for (const Json &row : doc[key]) {
    if (!of_tenant(row, tenant) || text_of(row, "user_reference") != user) continue;
    // The row is listed even when its target is gone; target_code and target_name are then absent
    // rather than null.
    Json item{{"target_reference", row.value("target_reference", Json())}};
    const std::string target = text_of(row, "target_reference");
    if (doc.contains(target_key) && doc[target_key].is_array())
      for (const Json &t : doc[target_key])
        if (text_of(t, "reference") == target) {
          item["target_code"] = t.value("code", Json());
          item["target_name"] = t.value("name", Json());
        }
    // The company and branch route writes is_default and the role route writes status, so each is
    // copied only where the row has it.
    if (row.contains("is_default")) item["is_default"] = row["is_default"];
    if (row.contains("status")) item["status"] = row["status"];
    items.push_back(std::move(item));
  }
  return items;
}

// The permission codes a user holds through its roles: those of the permissions granted to every
// assigned role, the assignment and the role both not inactive.
Json codes_from_roles(const Json &doc, const std::string &tenant, const std::string &user) {
  auto rows_of = [&doc](const char *key) -> const Json * {
    auto it = doc.find(key);
    return it != doc.end() && it->is_array() ? &*it : nullptr;
  };
  std::set<std::string> granted;
  const Json *assignments = rows_of("admin/user-roles"), *roles = rows_of("admin/roles");
  if (assignments && roles)
    for (const Json &row : *assignments) {
      // Only the text INACTIVE shuts an assignment out, so a row without a status counts.
      if (!of_tenant(row, tenant) || text_of(row, "user_reference") != user ||
          text_of(row, "status") == "INACTIVE")
        continue;
      const std::string role = text_of(row, "target_reference");
      // The role has to be found as well as be not inactive, so an assignment whose role no longer
      // exists adds nothing.
      const bool active = std::any_of(roles->begin(), roles->end(), [&](const Json &r) {
        return of_tenant(r, tenant) && text_of(r, "reference") == role && text_of(r, "status") != "INACTIVE";
      });
      if (!active) continue;
      for (const Json &ref : role_grant(doc, "admin/role-permissions", tenant, role))
        if (ref.is_string()) granted.insert(ref.get<std::string>());
    }
  std::set<std::string> codes;
  if (const Json *permissions = rows_of("admin/permissions"))
    for (const Json &p : *permissions)
      if (of_tenant(p, tenant) && granted.count(text_of(p, "reference"))) codes.insert(text_of(p, "code"));
  Json out = Json::array();
  for (const std::string &code : codes) out.push_back(code);
  return out;
}

// A user's codes follow its roles once its roles or a role's grants change.
void refresh_user_codes(Json &doc, const std::string &tenant, const std::string &user) {
  auto users = doc.find("users");
  if (users == doc.end() || !users->is_array()) return;
  const Json codes = codes_from_roles(doc, tenant, user);
  for (Json &record : *users)
    if (record.is_object() && of_tenant(record, tenant) && text_of(record, "reference") == user)
      record["permissions"] = codes;
}

// Replaces a user's assignment rows of one kind.
void replace_rows(Json &doc, const std::string &key, const std::string &tenant, const std::string &user,
                  Json rows) {
  Json kept = Json::array();
  if (doc.contains(key) && doc[key].is_array())
    for (Json &row : doc[key])
      if (!(of_tenant(row, tenant) && text_of(row, "user_reference") == user)) kept.push_back(std::move(row));
  for (Json &row : rows) kept.push_back(std::move(row));
  doc[key] = std::move(kept);
}

// A body member that must be a list of non-empty texts; 422 naming it otherwise.
std::optional<std::vector<std::string>> reference_list(Call &call, const Json &body, const char *key) {
  if (!body.contains(key) || !body[key].is_array()) {
    call.validation_error(key, "Input should be a valid list", "list_type");
    return std::nullopt;
  }
  std::vector<std::string> out;
  for (const Json &v : body[key]) {
    if (!v.is_string() || v.get_ref<const std::string &>().empty()) {
      call.validation_error(key, "Each reference must be a non-empty text.");
      return std::nullopt;
    }
    // Repeats are dropped without an error and the first place is kept: "a", "b", "a" gives "a",
    // "b".
    if (std::find(out.begin(), out.end(), v.get<std::string>()) == out.end())
      out.push_back(v.get<std::string>());
  }
  return out;
}
}  // namespace

// The seeded records are completed first and the collections and routes registered after that, so
// the handlers can count on the members that complete_users and add_versions fill in.
static SandboxRoutes admin_routes("admin", [](Sandbox &sb) {
  sb.store().write([](Json &doc) {
    for (const char *key : {"admin/companies", "admin/branches", "admin/roles", "admin/document-sequences"})
      add_versions(doc, key);
    complete_users(doc);
  });

  // Each call gives a separate set of options, so what a collection adds below, such as a default
  // of its own, does not reach the others. The store key can differ from the route: accounts are
  // served at "admin/users" but stored under "users".
  auto base = [](std::string store_key, std::string prefix, std::string noun) {
    CollectionOptions o;
    // Statuses change by the status route; the forms edit the rest while the record is not deleted.
    o.life = Lifecycle::master(std::move(noun));
    o.life.actions = {};
    o.store_key = std::move(store_key);
    o.code_prefix = std::move(prefix);
    o.page_param = "page_number";
    o.versioned = true;
    o.view_permission = kView;
    o.edit_permission = kEdit;
    o.defaults = Json{{"status", "ACTIVE"}};
    return o;
  };

  CollectionOptions companies = base("admin/companies", "CMP", "company");
  companies.search_fields = {"code", "name", "trading_name", "city", "email"};
  // Names are changed before anything is checked, so a sent "currency_code" of "EUR" is held as
  // "currency". The activity entry comes last, so a record refused in this hook leaves nothing in
  // the feed; the hooks of the other collections keep the same order.
  companies.before_save = [](Call &call, const AuthContext &who, Json &record, bool creating) {
    rename(record, "currency_code", "currency");
    rename(record, "country_code", "country");
    if (!require_text(call, record, "name")) return;
    note_admin_activity(call.sandbox.store(), who, creating ? "CREATE" : "UPDATE", "admin/companies", record);
  };
  sb.register_collection("admin/companies", companies);

  CollectionOptions branches = base("admin/branches", "BRN", "branch");
  branches.search_fields = {"code", "name", "short_name", "city", "company_name", "company_code"};
  branches.before_save = [](Call &call, const AuthContext &who, Json &record, bool creating) {
    rename(record, "currency_code", "currency");
    rename(record, "country_code", "country");
    if (!link(call, who, record, "company_ref", "admin/companies", "company")) return;
    // link takes an empty reference as clearing the company and allows it, but a branch has to
    // belong to one. Testing the result rather than the request covers a cleared company as well
    // as one that was not sent and is not on the record.
    if (text_of(record, "company_reference").empty())
      return call.validation_error("company_ref", "Field required", "missing");
    if (!require_text(call, record, "name")) return;
    note_admin_activity(call.sandbox.store(), who, creating ? "CREATE" : "UPDATE", "admin/branches", record);
  };
  sb.register_collection("admin/branches", branches);

  CollectionOptions roles = base("admin/roles", "ROL", "role");
  roles.search_fields = {"code", "name", "description"};
  roles.defaults["is_administrator"] = false;
  roles.before_save = [](Call &call, const AuthContext &who, Json &record, bool creating) {
    if (!require_text(call, record, "name")) return;
    note_admin_activity(call.sandbox.store(), who, creating ? "CREATE" : "UPDATE", "admin/roles", record);
  };
  sb.register_collection("admin/roles", roles);

  CollectionOptions sequences = base("admin/document-sequences", "SEQ", "document sequence");
  sequences.search_fields = {"code", "document_type", "prefix"};
  sequences.defaults["current_number"] = 0;
  sequences.defaults["reset_frequency"] = "NEVER";
  sequences.before_save = [](Call &call, const AuthContext &who, Json &record, bool creating) {
    if (!require_text(call, record, "document_type")) return;
    // Both relations are optional: link passes an absent or empty reference, so a sequence can be
    // saved without a company or a branch. A reference that names no record of the tenant still
    // stops the save.
    if (!link(call, who, record, "company_ref", "admin/companies", "company")) return;
    if (!link(call, who, record, "branch_ref", "admin/branches", "branch")) return;
    note_admin_activity(call.sandbox.store(), who, creating ? "CREATE" : "UPDATE", "admin/document-sequences",
                        record);
  };
  sb.register_collection("admin/document-sequences", sequences);

  CollectionOptions users = base("users", "USR", "user");
  users.search_fields = {"code", "username", "full_name", "email", "mobile"};
  // The checks run from the relations over the required texts and the status to the username, and
  // the password comes last, on a create only. A failing check answers and returns at once, so a
  // request with several mistakes is told of the first one.
  users.before_save = [](Call &call, const AuthContext &who, Json &record, bool creating) {
    // Taken out before anything can answer, so no reply or stored record ever holds it.
    const std::string password = text_of(record, "temporary_password");
    record.erase("temporary_password");
    // Only a create or a reset sets the flag; an edit keeps what the account holds.
    record.erase("password_change_required");
    if (!creating) {
      // The flag was erased above, so the stored value is put back. A request that sends the flag
      // as false therefore cannot lift the duty to change the password.
      auto stored = call.sandbox.store().find("users", "reference", text_of(record, "reference"));
      if (stored && stored->contains("password_change_required"))
        record["password_change_required"] = (*stored)["password_change_required"];
    }
    // The sign-in profile names the user's starting company and branch by code.
    const bool company_sent = record.contains("company_ref"), branch_sent = record.contains("branch_ref");
    if (!link(call, who, record, "company_ref", "admin/companies", "default_company", "default_company"))
      return;
    if (!link(call, who, record, "branch_ref", "admin/branches", "default_branch", "default_branch")) return;
    // Copied only when the form sent the relation, so other edits leave the starting company
    // alone. A cleared relation has a null code, and that null is copied too.
    if (company_sent) record["company_code"] = record.value("default_company_code", Json());
    if (branch_sent) record["branch_code"] = record.value("default_branch_code", Json());
    if (!require_text(call, record, "username") || !require_text(call, record, "full_name")) return;
    const std::string status = text_of(record, "status");
    if (status != "ACTIVE" && status != "INACTIVE" && status != "LOCKED")
      return call.validation_error("status", "Choose ACTIVE, INACTIVE or LOCKED.");
    // Overwritten from the status at each save, so a sent is_locked that contradicts the status
    // has no effect.
    record["is_locked"] = status == "LOCKED";
    const std::string username = text_of(record, "username");
    const std::string self = text_of(record, "reference");
    // Usernames are compared in lower case, so "Anna" and "anna" clash within a tenant. The
    // account's own row is passed over by its reference; otherwise an edit that keeps the username
    // would find itself and answer 409.
    const bool taken = call.sandbox.store().read([&](const Json &doc) {
      if (!doc.contains("users") || !doc["users"].is_array()) return false;
      for (const Json &other : doc["users"]) {
        if (!of_tenant(other, who.tenant_code) || text_of(other, "reference") == self) continue;
        std::string a = text_of(other, "username"), b = username;
        for (auto *s : {&a, &b})
          for (char &c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (a == b) return true;
      }
      return false;
    });
    if (taken) return call.error(409, "A user with the username " + username + " already exists.");
    if (creating) {
      // Reached after the other checks, so hashing is done only for a create that has passed them.
      // An edit that sends a temporary password gets no error; the value was taken off the record
      // above and is dropped.
      if (password.empty()) return call.validation_error("temporary_password", "Field required", "missing");
      // A temporary password meets the rule a chosen one does.
      if (auto problem = Sandbox::password_problem(password, "The temporary password"))
        return call.validation_error("temporary_password", *problem);
      record["password_hash"] = Sandbox::password_hash(password);
      record["password_change_required"] = true;
      record["last_login"] = nullptr;
      // The account can start with no codes; assigning roles fills the list through
      // refresh_user_codes.
      if (!record.contains("permissions")) record["permissions"] = Json::array();
    }
    note_admin_activity(call.sandbox.store(), who, creating ? "CREATE" : "UPDATE", "users", record);
  };
  sb.register_collection("admin/users", users);

  // Status changes. Locking or deactivating a user also ends its sessions.
  sb.post("admin/(companies|branches|users|roles|document-sequences)/([^/]+)/status/([a-z]+)",
          [](Call &call) {
            auto who = call.require(kEdit);
            if (!who) return;
            const std::string resource = call.captures.at(0), ref = call.captures.at(1),
                              action = call.captures.at(2);
            auto status = status_actions().find(action);
            if (status == status_actions().end()) return call.error(404, "Unknown status action.");
            // Only accounts can be locked. For the other records both actions answer as if they
            // did not exist.
            if (resource != "users" && (action == "lock" || action == "unlock"))
              return call.error(404, "Unknown status action.");
            // Accounts are kept under "users" and the rest under their route path, so "branches"
            // becomes "admin/branches".
            const std::string key = resource == "users" ? "users" : "admin/" + resource;
            Json changed;
            const bool found = call.sandbox.store().write([&](Json &doc) {
              if (!doc.contains(key) || !doc[key].is_array()) return false;
              for (Json &record : doc[key]) {
                if (!record.is_object() || text_of(record, "reference") != ref ||
                    !of_tenant(record, who->tenant_code))
                  continue;
                record["status"] = status->second;
                // Any action other than "lock" clears the flag, so activating or deactivating a
                // locked user unlocks it as well.
                if (resource == "users") record["is_locked"] = action == "lock";
                // A missing or non-integer version counts as 1 and becomes 2; a version of 4
                // becomes 5. The step makes an edit form loaded before this change stale, so it
                // cannot write the old status back.
                const Json version = record.value("version", Json(1));
                record["version"] = (version.is_number_integer() ? version.get<long long>() : 1) + 1;
                record["updated_at"] = utc_now_text();
                // Copied out, because a reference into doc must not be used once the write is
                // over; the activity entry and the reply need the record after it.
                changed = record;
                return true;
              }
              return false;
            });
            if (!found) return call.error(404, "Record not found.");
            // Comes after the status is stored. Were the sessions closed earlier, the user could
            // sign in again while the account was still ACTIVE.
            if (resource == "users" && status->second != "ACTIVE") call.sandbox.close_sessions_of(ref);
            // The feed's action word is the route's action in capitals: "lock" is noted as "LOCK".
            std::string upper = action;
            for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            note_admin_activity(call.sandbox.store(), *who, upper, key, changed);
            call.reply(200, admin_public_user(changed));
          });

  // The image of a company (its logo), a branch (its logo override) or a user (the profile image):
  // PNG, JPEG or WebP up to 2 MiB as the file part "file"; a new one replaces the last. The record
  // then names it, and GET gives it back.
  sb.post("admin/(companies|branches|users)/([^/]+)/image", [](Call &call) {
    auto who = call.require(kEdit);
    if (!who) return;
    if (!call.req.has_file("file"))
      return call.validation_error("file", "Attach the image as the file part \"file\".");
    const auto file = call.req.get_file_value("file");
    // Gets both the bytes and the type sent with them; an empty answer means that the image is
    // refused. The type returned here, not the one sent, is what is stored and what GET answers
    // with.
    const std::string type = helpers::signed_image_type(file.content, file.content_type,
                                                        {"image/png", "image/jpeg", "image/webp"});
    if (type.empty() || file.content.size() > kMaxAdminImageBytes)
      return call.validation_error("file", "Image must be PNG, JPEG or WebP and at most 2 MB.");
    const std::string resource = call.captures.at(0), ref = call.captures.at(1);
    const std::string key = resource == "users" ? "users" : "admin/" + resource;
    Json changed;
    const bool found = call.sandbox.store().write([&](Json &doc) {
      // Made before any record is held: adding a member to the store moves its other members.
      if (!doc.contains("admin/images") || !doc["admin/images"].is_array())
        doc["admin/images"] = Json::array();
      if (!doc.contains(key) || !doc[key].is_array()) return false;
      for (Json &record : doc[key]) {
        if (!record.is_object() || text_of(record, "reference") != ref ||
            !of_tenant(record, who->tenant_code))
          continue;
        Json &images = doc["admin/images"];
        // Older images of the record go before the new one is added, so they do not pile up. erase
        // returns the iterator of the next element, which is why the loop steps on by itself only
        // past an element it keeps.
        for (auto it = images.begin(); it != images.end();)
          it = text_of(*it, "owner_reference") == ref ? images.erase(it) : it + 1;
        // JSON text has to be UTF-8, which image bytes in general are not, so they are held as
        // base64 and decoded again by GET.
        images.push_back(Json{{"tenant_code", who->tenant_code},
                              {"owner_reference", ref},
                              {"file_name", file.filename},
                              {"content_type", type},
                              {"data_base64", helpers::base64_encode(file.content)}});
        // The version is left as it was, so an upload does not make an edit form that is already
        // open stale.
        record["has_image"] = true;
        record["image_file_name"] = file.filename;
        record["updated_at"] = utc_now_text();
        changed = record;
        return true;
      }
      return false;
    });
    if (!found) return call.error(404, "Record not found.");
    note_admin_activity(call.sandbox.store(), *who, "UPLOAD_IMAGE", key, changed);
    call.reply(200, admin_public_user(changed));
  });

  sb.get("admin/(companies|branches|users)/([^/]+)/image", [](Call &call) {
    auto who = call.require(kView);
    if (!who) return;
    const std::string ref = call.captures.at(1);
    std::optional<std::pair<std::string, std::string>> image;
    // The bytes are decoded into a separate copy inside the read, so the reply below does not
    // depend on anything in the store.
    call.sandbox.store().read([&](const Json &doc) {
      if (doc.contains("admin/images") && doc["admin/images"].is_array())
        for (const Json &stored : doc["admin/images"])
          if (of_tenant(stored, who->tenant_code) && text_of(stored, "owner_reference") == ref)
            image = std::make_pair(helpers::base64_decode(text_of(stored, "data_base64")),
                                   text_of(stored, "content_type"));
      return 0;
    });
    if (!image) return call.error(404, "This record has no image.");
    call.reply_raw(200, image->first, image->second);
  });

  sb.post("admin/users/([^/]+)/reset-password", [](Call &call) {
    auto who = call.require(kEdit);
    if (!who) return;
    const std::string ref = call.captures.at(0);
    auto user = find_of_tenant(call.sandbox.store(), "users", who->tenant_code, ref);
    if (!user) return call.error(404, "Record not found.");
    // Made and hashed before the account is touched: if the random source fails, the exception
    // leaves the old password in force.
    const std::string password = temporary_password();
    const std::string hashed = Sandbox::password_hash(password);
    call.sandbox.store().update("users", "reference", ref, [&](Json &record) {
      record["password_hash"] = hashed;
      record["password_change_required"] = true;
      record["updated_at"] = utc_now_text();
    });
    // The new hash is stored by now, so whoever held a session closed here cannot open another
    // with the old password.
    call.sandbox.close_sessions_of(ref);
    note_admin_activity(call.sandbox.store(), *who, "RESET_PASSWORD", "users", *user);
    call.reply(200, Json{{"reference", ref},
                         {"username", user->value("username", Json())},
                         {"temporary_password", password},
                         {"password_change_required", true}});
  });

  // The permissions the product knows and the menu records: read-only lists.
  CollectionOptions permissions = base("admin/permissions", "PRM", "permission");
  permissions.search_fields = {"code", "name", "module", "resource"};
  permissions.allow_create = false;
  permissions.allow_update = false;
  sb.register_collection("admin/permissions", permissions);

  CollectionOptions menus = base("admin/menus", "MNU", "menu");
  menus.search_fields = {"code", "label", "route_key"};
  menus.allow_create = false;
  menus.allow_update = false;
  sb.register_collection("admin/menus", menus);

  // A role's grants: GET for permissions and menus; POST replaces the whole permission set.
  sb.get("admin/roles/([^/]+)/(permissions|menus)", [](Call &call) {
    auto who = call.require(kView);
    if (!who) return;
    const std::string role = call.captures.at(0), kind = call.captures.at(1);
    // Checked first, because an unknown role would otherwise look like a role that exists and has
    // no grants.
    if (!find_of_tenant(call.sandbox.store(), "admin/roles", who->tenant_code, role))
      return call.error(404, "Record not found.");
    // A role's menus follow from its grants, so they always say what the role's users can open.
    Json refs = call.sandbox.store().read([&](const Json &doc) {
      // For "permissions" the key becomes "admin/role-permissions". Menus are worked out anew at
      // each request, so a change of grants shows without a second record to update.
      return kind == "menus" ? role_menu_references(doc, who->tenant_code, role)
                             : role_grant(doc, "admin/role-" + kind, who->tenant_code, role);
    });
    call.reply(200, Json{{"role_reference", role}, {"references", std::move(refs)}});
  });

  sb.post("admin/roles/([^/]+)/permissions", [](Call &call) {
    auto who = call.require(kEdit);
    if (!who) return;
    const std::string ref = call.captures.at(0);
    auto role = find_of_tenant(call.sandbox.store(), "admin/roles", who->tenant_code, ref);
    if (!role) return call.error(404, "Record not found.");
    auto body = call.body_object();
    if (!body) return;
    auto refs = reference_list(call, *body, "references");
    if (!refs) return;
    // One unknown reference refuses the whole request before anything is written. all_of is true
    // for an empty list, so an empty set passes and clears the role's grants.
    const bool known = call.sandbox.store().read([&](const Json &doc) {
      const auto all = references_of(doc, "admin/permissions", who->tenant_code);
      return std::all_of(refs->begin(), refs->end(), [&](const std::string &r) { return all.count(r) > 0; });
    });
    if (!known) return call.validation_error("references", "A permission reference names no permission.");
    call.sandbox.store().write([&](Json &doc) {
      Json &rows = doc["admin/role-permissions"];
      if (!rows.is_array()) rows = Json::array();
      Json row{{"tenant_code", who->tenant_code}, {"role_reference", ref}, {"references", *refs}};
      // The role's row is replaced where it stands, and the flag keeps a second match from being
      // written; a role without a row gets a new one at the end.
      bool replaced = false;
      for (Json &existing : rows)
        if (!replaced && of_tenant(existing, who->tenant_code) &&
            text_of(existing, "role_reference") == ref) {
          existing = row;
          replaced = true;
        }
      if (!replaced) rows.push_back(std::move(row));
      // The role's holders now hold its new grants.
      std::set<std::string> holders;
      // Holders form a set, so a user with two rows for the role is refreshed once. This has to
      // follow the replacement above, since refresh_user_codes reads the grants from doc. Inactive
      // assignments are collected as well, and codes_from_roles then leaves them out.
      if (auto assigned = doc.find("admin/user-roles"); assigned != doc.end() && assigned->is_array())
        for (const Json &a : *assigned)
          if (of_tenant(a, who->tenant_code) && text_of(a, "target_reference") == ref)
            holders.insert(text_of(a, "user_reference"));
      for (const std::string &holder : holders) refresh_user_codes(doc, who->tenant_code, holder);
    });
    note_admin_activity(call.sandbox.store(), *who, "UPDATE_PERMISSIONS", "admin/role-permissions", *role);
    call.reply(200, Json{{"role_reference", ref}, {"references", *refs}});
  });

  // A user's companies and branches: the whole set is read and replaced; at most one default.
  sb.get("admin/(user-companies|user-branches|user-roles)/([^/]+)", [](Call &call) {
    auto who = call.require(kView);
    if (!who) return;
    const std::string kind = call.captures.at(0), user = call.captures.at(1);
    if (!find_of_tenant(call.sandbox.store(), "users", who->tenant_code, user))
      return call.error(404, "Record not found.");
    // The kind names the assignment list and also decides in which collection the codes and names
    // of its targets are looked up.
    const std::string target_key = kind == "user-companies"  ? "admin/companies"
                                   : kind == "user-branches" ? "admin/branches"
                                                             : "admin/roles";
    Json items = call.sandbox.store().read([&](const Json &doc) {
      return assignment_items(doc, "admin/" + kind, target_key, who->tenant_code, user);
    });
    call.reply(200, Json{{"user_reference", user}, {"items", std::move(items)}});
  });

  sb.put("admin/(user-companies|user-branches)/([^/]+)", [](Call &call) {
    auto who = call.require(kEdit);
    if (!who) return;
    const std::string kind = call.captures.at(0), ref = call.captures.at(1);
    auto user = find_of_tenant(call.sandbox.store(), "users", who->tenant_code, ref);
    if (!user) return call.error(404, "Record not found.");
    auto body = call.body_object();
    if (!body) return;
    if (!body->contains("assignments") || !(*body)["assignments"].is_array())
      return call.validation_error("assignments", "Input should be a valid list", "list_type");
    const std::string target_key = kind == "user-companies" ? "admin/companies" : "admin/branches";
    // The items are checked against this set before the write begins, so one bad item leaves the
    // stored assignments as they were. An empty list passes the checks and removes them all.
    const auto targets = call.sandbox.store().read(
        [&](const Json &doc) { return references_of(doc, target_key, who->tenant_code); });
    Json rows = Json::array();
    std::set<std::string> seen;
    int defaults = 0;
    for (const Json &a : (*body)["assignments"]) {
      // An item that is not an object turns into an empty target and is refused just below, so the
      // look at is_default further down meets objects only.
      const std::string target = a.is_object() ? text_of(a, "target_ref") : std::string();
      if (target.empty() || !targets.count(target))
        return call.validation_error("assignments",
                                     "An assignment names no " +
                                         std::string(kind == "user-companies" ? "company" : "branch") +
                                         " of the tenant.");
      // insert reports false for a target it already holds. A repeat is an error here, while the
      // role lists drop it, as two rows for one target could disagree on is_default.
      if (!seen.insert(target).second)
        return call.validation_error("assignments", "A target is assigned twice.");
      // Only the JSON value true counts; a missing member, 1 or the text "true" leaves the row as
      // not the default.
      const bool is_default =
          a.contains("is_default") && a["is_default"].is_boolean() && a["is_default"].get<bool>();
      defaults += is_default ? 1 : 0;
      rows.push_back(Json{{"tenant_code", who->tenant_code},
                          {"user_reference", ref},
                          {"target_reference", target},
                          {"is_default", is_default}});
    }
    if (defaults > 1) return call.validation_error("assignments", "Choose at most one default.");
    call.sandbox.store().write([&](Json &doc) {
      replace_rows(doc, "admin/" + kind, who->tenant_code, ref, rows);
      // The default assignment is where the user starts at the next sign-in.
      for (const Json &row : rows) {
        if (!row["is_default"].get<bool>()) continue;
        // The pointer stays good through the loop below, which changes account records only and
        // not the list that the target is in.
        const Json *target =
            records_of_tenant(doc, target_key, who->tenant_code, json_text(row["target_reference"]));
        if (!target) continue;
        const std::string prefix = kind == "user-companies" ? "company" : "branch";
        // The [] adds nothing here: the user was found in this list at the start of the request.
        for (Json &u : doc["users"])
          if (of_tenant(u, who->tenant_code) && text_of(u, "reference") == ref) {
            u[prefix + "_code"] = (*target)["code"];
            u["default_" + prefix] = (*target)["code"];
            u["default_" + prefix + "_code"] = (*target)["code"];
            u["default_" + prefix + "_reference"] = (*target)["reference"];
            u["default_" + prefix + "_name"] = target->value("name", Json());
          }
      }
    });
    note_admin_activity(call.sandbox.store(), *who, "UPDATE_ACCESS", "admin/" + kind, *user);
    // Read back from the store, because the rows written above hold no code or name of their
    // targets.
    Json items = call.sandbox.store().read([&](const Json &doc) {
      return assignment_items(doc, "admin/" + kind, target_key, who->tenant_code, ref);
    });
    call.reply(200, Json{{"user_reference", ref}, {"items", std::move(items)}});
  });

  sb.put("admin/user-roles/([^/]+)", [](Call &call) {
    auto who = call.require(kEdit);
    if (!who) return;
    const std::string ref = call.captures.at(0);
    auto user = find_of_tenant(call.sandbox.store(), "users", who->tenant_code, ref);
    if (!user) return call.error(404, "Record not found.");
    auto body = call.body_object();
    if (!body) return;
    auto refs = reference_list(call, *body, "references");
    if (!refs) return;
    const auto roles = call.sandbox.store().read(
        [&](const Json &doc) { return references_of(doc, "admin/roles", who->tenant_code); });
    // Checked in full before the write, so an unknown role leaves the user's present roles and
    // codes in place.
    for (const std::string &r : *refs)
      if (!roles.count(r))
        return call.validation_error("references", "A reference names no role of the tenant.");
    Json rows = Json::array();
    // Each role sent is written as ACTIVE, so one whose earlier assignment was INACTIVE counts
    // again once it is sent.
    for (const std::string &r : *refs)
      rows.push_back(Json{{"tenant_code", who->tenant_code},
                          {"user_reference", ref},
                          {"target_reference", r},
                          {"status", "ACTIVE"}});
    call.sandbox.store().write([&](Json &doc) {
      replace_rows(doc, "admin/user-roles", who->tenant_code, ref, rows);
      // Follows replace_rows, since the codes are worked out from the rows just written. An empty
      // list of roles leaves the account with no codes.
      refresh_user_codes(doc, who->tenant_code, ref);
    });
    note_admin_activity(call.sandbox.store(), *who, "UPDATE_ROLES", "admin/user-roles", *user);
    Json items = call.sandbox.store().read([&](const Json &doc) {
      return assignment_items(doc, "admin/user-roles", "admin/roles", who->tenant_code, ref);
    });
    call.reply(200, Json{{"user_reference", ref}, {"items", std::move(items)}});
  });

  sb.get("admin/dashboard", [](Call &call) {
    auto who = call.require(kView);
    if (!who) return;
    const std::string tenant = who->tenant_code;
    // The counters and the feed are gathered in one read, so they are taken from the same document
    // and not from separate visits to the store.
    Json answer = call.sandbox.store().read([&](const Json &doc) {
      // The status has to match exactly: a locked account counts under locked_users and not under
      // active_users, and a record without a status is in neither figure.
      auto count = [&](const std::string &key, const std::string &status) {
        long long n = 0;
        if (doc.contains(key) && doc[key].is_array())
          for (const Json &r : doc[key])
            if (of_tenant(r, tenant) && text_of(r, "status") == status) ++n;
        return n;
      };
      Json recent = Json::array();
      if (doc.contains("admin/activity") && doc["admin/activity"].is_array())
        for (const Json &entry : doc["admin/activity"])
          if (of_tenant(entry, tenant) && recent.size() < 20) {
            // The tenant code is taken off a copy; the stored entry needs it for the filter above.
            Json shown = entry;
            shown.erase("tenant_code");
            recent.push_back(std::move(shown));
          }
      return Json{{"active_companies", count("admin/companies", "ACTIVE")},
                  {"active_branches", count("admin/branches", "ACTIVE")},
                  {"active_users", count("users", "ACTIVE")},
                  {"locked_users", count("users", "LOCKED")},
                  {"active_roles", count("admin/roles", "ACTIVE")},
                  {"recent_changes", std::move(recent)}};
    });
    call.reply(200, answer);
  });
});
