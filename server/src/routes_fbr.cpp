// Tax-authority (FBR) digital invoicing: the business's integration settings with the credential kept
// as a salted hash and answered only masked, a connection test, the submission records with their
// attempts and sanitised snapshots, invoice readiness from the product mappings, and the sandbox
// validate, post and retry moves.
#include "sandbox.h"
#include "sandbox_helpers.h"
#include "sandbox_records.h"

#include <httplib.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>

namespace {

using records::list_of;
using records::mine;

// Keys of the store document. The settings list holds one record per tenant, created on demand;
// the mappings are only read here.
constexpr const char *kSettings = "fbr-settings";
constexpr const char *kSubmissions = "fbr/submissions";
constexpr const char *kMappings = "fbr/product-mappings";

const std::set<std::string> kEnvironments{"SANDBOX", "PRODUCTION"};

// Accepts "SN" and exactly three digits from 001 to 028, in capitals: SN028 passes, while SN000,
// SN029 and sn001 fail. An empty text fails on its length, so callers need no check of their own
// for a missing scenario.
bool valid_scenario(const std::string &id) {
  if (id.size() != 5 || id.rfind("SN", 0) != 0) return false;
  // Must come before stoi, which would throw on letters and would accept a sign, reading "SN+12"
  // as 12.
  for (std::size_t i = 2; i < 5; ++i)
    if (id[i] < '0' || id[i] > '9') return false;
  const int n = std::stoi(id.substr(2));
  return n >= 1 && n <= 28;
}

// Matches a word anywhere in the name without regard to case, so "Authorization" and
// "access_token" both count. A harmless name such as "token_type" is caught as well.
bool secret_name(const std::string &key) {
  std::string k;
  for (char c : key) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char *word : {"token", "secret", "password", "authorization", "credential"})
    if (k.find(word) != std::string::npos) return true;
  return false;
}

// What was sent to or received from the tax authority, with every secret-named value replaced.
Json sanitised(Json value, int depth = 0) {
  // Bounds the recursion: the outermost value has depth 0, and whatever is nested more than 32
  // levels down is replaced by null.
  if (depth > 32) return Json();
  if (value.is_object()) {
    // A secret name redacts its whole value, even an object or array, without descending into it.
    // Other values are searched further.
    for (auto it = value.begin(); it != value.end(); ++it)
      it.value() = secret_name(it.key()) ? Json("[REDACTED]") : sanitised(it.value(), depth + 1);
  } else if (value.is_array()) {
    // Array elements have no name of their own, so they are only descended into, and the members
    // of objects inside them are then checked.
    for (Json &element : value) element = sanitised(element, depth + 1);
  }
  return value;
}

using helpers::text_of;

// NOT_CONFIGURED marks settings that were never saved. config_status does not produce it, so the
// first successful save replaces it with one of that function's results.
Json default_settings(const std::string &tenant) {
  return Json{{"tenant_code", tenant},
              {"enabled", false},
              {"environment", "SANDBOX"},
              {"default_scenario_id", nullptr},
              {"seller_ntn_cnic", nullptr},
              {"seller_business_name", nullptr},
              {"seller_province", nullptr},
              {"seller_address", nullptr},
              {"licensed_integrator", nullptr},
              {"security_token_masked", nullptr},
              {"config_status", "NOT_CONFIGURED"},
              {"last_validation_message", nullptr}};
}

// Finds the tenant's record or appends the defaults, so callers always get one but need write
// access to the document. The reference points into the list and must not be kept after the write.
Json &settings_of(Json &doc, const std::string &tenant) {
  Json &list = list_of(doc, kSettings);
  for (Json &r : list)
    if (r.is_object() && text_of(r, "tenant_code") == tenant) return r;
  list.push_back(default_settings(tenant));
  return list.back();
}

// The licensed integrator is left out of this test because it is optional.
bool seller_complete(const Json &s) {
  for (const char *key : {"seller_ntn_cnic", "seller_business_name", "seller_province", "seller_address"})
    if (text_of(s, key).empty()) return false;
  return true;
}

// The settings as the client may see them: never the credential, only its masked form.
Json settings_view(const Json &s) {
  // Copies named members only, so the stored credential hash stays out of every reply. A new
  // setting is invisible to clients until it is added to this list. Members the record lacks are
  // answered as null.
  Json out = Json::object();
  for (const char *key : {"enabled", "environment", "default_scenario_id", "seller_ntn_cnic",
                          "seller_business_name", "seller_province", "seller_address", "licensed_integrator",
                          "security_token_masked", "config_status", "last_validation_message"})
    out[key] = s.contains(key) ? s[key] : Json();
  // Derived from the mask, which put_settings writes together with the hash.
  out["security_token_configured"] = !text_of(s, "security_token_masked").empty();
  return out;
}

// The first unmet condition decides, so the order matters: a disabled integration is DISABLED even
// with complete details. Enabled with a credential but no seller address gives
// SELLER_DETAILS_INCOMPLETE.
std::string config_status(const Json &s) {
  if (!s.value("enabled", false)) return "DISABLED";
  if (text_of(s, "security_token_masked").empty()) return "CREDENTIAL_REQUIRED";
  return seller_complete(s) ? "CONFIGURED" : "SELLER_DETAILS_INCOMPLETE";
}

// Shows the last four characters only for tokens longer than eight: "abcdefghijkl" ends in "ijkl",
// while an eight-character token shows none of itself. The number of dots is fixed, so it does not
// reveal the length.
std::string masked(const std::string &token) {
  const std::string tail = token.size() > 8 ? token.substr(token.size() - 4) : std::string();
  return "••••••••" + tail;
}

void get_settings(Call &call) {
  auto who = call.require("ADMIN.SETTINGS.VIEW");
  if (!who) return;
  // A write although this is a GET, because settings_of may append the tenant's default record.
  const Json view = call.sandbox.store().write(
      [&](Json &doc) { return settings_view(settings_of(doc, who->tenant_code)); });
  call.reply(200, view);
}

// Checks the whole body before opening the write, so a rejected request leaves the stored settings
// untouched. The body replaces the settings as a whole, except for the credential, which is kept
// unless a new one is sent.
void put_settings(Call &call) {
  auto who = call.require("ADMIN.SETTINGS.EDIT");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  if (!body->contains("enabled") || !(*body)["enabled"].is_boolean())
    return call.validation_error("enabled", "Input should be a valid boolean");
  const std::string environment = text_of(*body, "environment");
  if (!kEnvironments.count(environment))
    return call.validation_error("environment", "Choose SANDBOX or PRODUCTION.");
  // A missing or null scenario is accepted and clears the stored one.
  const Json scenario = body->value("default_scenario_id", Json());
  if (!scenario.is_null() && !(scenario.is_string() && valid_scenario(scenario.get<std::string>())))
    return call.validation_error("default_scenario_id",
                                 "Choose an official Sandbox scenario (SN001 to SN028).");
  const Json token = body->value("security_token", Json());
  if (!token.is_null() && !token.is_string())
    return call.validation_error("security_token", "Input should be a valid string");
  const Json view = call.sandbox.store().write([&](Json &doc) {
    Json &s = settings_of(doc, who->tenant_code);
    s["enabled"] = (*body)["enabled"];
    s["environment"] = environment;
    s["default_scenario_id"] = scenario;
    // A seller field that is missing, empty or not a string is stored as null, so a client has to
    // send these fields on each save to keep them.
    for (const char *key : {"seller_ntn_cnic", "seller_business_name", "seller_province", "seller_address",
                            "licensed_integrator"}) {
      const Json v = body->value(key, Json());
      s[key] = v.is_string() && !v.get<std::string>().empty() ? v : Json();
    }
    // A new credential replaces the stored one (kept only as a salted hash); null keeps it.
    if (token.is_string() && !token.get<std::string>().empty()) {
      // Hash and mask come from the same token and must change together, since the mask alone
      // tells the rest of the code that a credential exists. The last validation message belonged
      // to the old credential and is cleared.
      s["security_token_hash"] = Sandbox::password_hash(token.get<std::string>());
      s["security_token_masked"] = masked(token.get<std::string>());
      s["last_validation_message"] = nullptr;
    }
    // Computed last, because it reads the enabled flag, the mask and the seller fields set above.
    s["config_status"] = config_status(s);
    return settings_view(s);
  });
  call.reply(200, view);
}

// Contacts no outside service: the test passes when the stored settings are complete. A failed
// test answers 422 with the status found and leaves the last validation message as it was.
void test_settings(Call &call) {
  auto who = call.require("ADMIN.SETTINGS.EDIT");
  if (!who) return;
  std::pair<int, Json> answer;
  call.sandbox.store().write([&](Json &doc) {
    Json &s = settings_of(doc, who->tenant_code);
    // Worked out afresh instead of read from the record, whose stored status may still be the
    // initial NOT_CONFIGURED.
    const std::string status = config_status(s);
    if (status != "CONFIGURED") {
      answer = {422, Json{{"detail", "The integration is not ready to test: " + status + "."}}};
      return;
    }
    s["last_validation_message"] = "Sandbox connection validated at " + utc_now_text() + ".";
    answer = {200, Json{{"message", "FBR Sandbox connection is ready."}}};
  });
  call.reply(answer.first, answer.second);
}

// A submission as the list shows it: no attempts and no snapshots.
Json summary(const Json &r) {
  // Absent members are filled with null, so each item has the same shape.
  Json out = Json::object();
  for (const char *key :
       {"public_reference", "sale_reference", "invoice_date", "customer_name", "amount", "environment",
        "status", "fbr_reference", "attempt_count", "error_message", "last_attempt_at", "scenario_id"})
    out[key] = r.contains(key) ? r[key] : Json();
  return out;
}

void list_submissions(Call &call) {
  auto who = call.require("ADMIN.SETTINGS.VIEW");
  if (!who) return;
  const auto limit = call.query_int("limit", 100);
  if (!limit) return;
  const auto offset = call.query_int("offset", 0);
  if (!offset) return;
  // Brings the page size into 1 to 500: a limit of 0 becomes 1 and 900 becomes 500. The reply
  // reports this value, not the one requested.
  const int cap = std::clamp(*limit, 1, 500);
  Json items = Json::array();
  long long total = 0;
  call.sandbox.store().read([&](const Json &doc) {
    if (!doc.contains(kSubmissions) || !doc[kSubmissions].is_array()) return;
    for (const Json &r : doc[kSubmissions]) {
      if (!mine(r, *who)) continue;
      // Before the increment, total is the zero-based position of this record among the tenant's
      // own. With offset 2, cap 2 and five records, positions 2 and 3 are taken.
      if (total >= *offset && static_cast<int>(items.size()) < cap) items.push_back(summary(r));
      // Keeps counting after the page is full, so the reply carries the total of all matches.
      ++total;
    }
  });
  call.reply(200, Json{{"items", items}, {"total", total}, {"limit", cap}, {"offset", *offset}});
}

// Accepts either the sale's reference or its invoice number. The pointer leads into the document
// and is valid only inside the store callback.
const Json *find_sale(const Json &doc, const AuthContext &who, const std::string &ref) {
  if (!doc.contains("sales") || !doc["sales"].is_array()) return nullptr;
  for (const Json &s : doc["sales"])
    if (mine(s, who) && (text_of(s, "reference") == ref || text_of(s, "invoice_no") == ref)) return &s;
  return nullptr;
}

// READY, or NOT_READY with an issue per product without a complete mapping and one for the scenario.
Json readiness_of(const Json &doc, const AuthContext &who, const Json &sale, const std::string &scenario) {
  Json issues = Json::array();
  std::set<std::string> seen;
  if (sale.contains("lines") && sale["lines"].is_array())
    for (const Json &line : sale["lines"]) {
      const std::string product = text_of(line, "product_reference");
      // A product on several lines is checked once and raises one issue at most. Lines without a
      // product reference are skipped.
      if (product.empty() || !seen.insert(product).second) continue;
      // One mapping record must hold all four values; two partial records for the same product do
      // not add up to a complete one.
      bool mapped = false;
      if (doc.contains(kMappings) && doc[kMappings].is_array())
        for (const Json &m : doc[kMappings])
          if (mine(m, who) && text_of(m, "product_reference") == product && !text_of(m, "hs_code").empty() &&
              !text_of(m, "uom").empty() && !text_of(m, "rate").empty() && !text_of(m, "sale_type").empty())
            mapped = true;
      if (!mapped)
        issues.push_back(Json{{"code", "PRODUCT_MAPPING"},
                              {"message", "Product " + text_of(line, "product") +
                                              " needs its HS code, UOM, rate and sale type mapped."}});
    }
  // A missing scenario ends up here too, as an issue in the list and not as a request error.
  if (!valid_scenario(scenario))
    issues.push_back(
        Json{{"code", "SCENARIO"}, {"message", "Choose an official Sandbox scenario (SN001 to SN028)."}});
  return Json{{"status", issues.empty() ? "READY" : "NOT_READY"}, {"issues", issues}};
}

void readiness(Call &call) {
  auto who = call.require("ADMIN.SETTINGS.VIEW");
  if (!who) return;
  const std::string scenario = call.query("scenario_id");
  std::optional<Json> answer = call.sandbox.store().read([&](const Json &doc) -> std::optional<Json> {
    const Json *sale = find_sale(doc, *who, call.captures.at(0));
    if (!sale) return std::nullopt;
    return readiness_of(doc, *who, *sale, scenario);
  });
  if (!answer) return call.error(404, "Sale invoice not found.");
  call.reply(200, *answer);
}

void submission_detail(Call &call) {
  auto who = call.require("ADMIN.SETTINGS.VIEW");
  if (!who) return;
  std::optional<Json> answer = call.sandbox.store().read([&](const Json &doc) -> std::optional<Json> {
    if (!doc.contains(kSubmissions)) return std::nullopt;
    for (const Json &r : doc[kSubmissions]) {
      if (!mine(r, *who) || text_of(r, "public_reference") != call.captures.at(0)) continue;
      Json out = summary(r);
      const Json *sale = find_sale(doc, *who, text_of(r, "sale_reference"));
      // Computed from the current sale and mappings with the submission's stored scenario, so it
      // can differ from the recorded status. When the sale is gone the answer is NOT_READY without
      // an issue list.
      out["readiness"] =
          sale ? readiness_of(doc, *who, *sale, text_of(r, "scenario_id")) : Json{{"status", "NOT_READY"}};
      // Redaction happens on the way out and works on copies; the stored attempts and snapshots
      // stay as they are.
      out["attempts"] = sanitised(r.value("attempts", Json::array()));
      out["request_snapshot"] = sanitised(r.value("request_snapshot", Json()));
      out["response_snapshot"] = sanitised(r.value("response_snapshot", Json()));
      return out;
    }
    return std::nullopt;
  });
  if (!answer) return call.error(404, "Submission not found.");
  call.reply(200, *answer);
}

// Shared by validation, posting and retrying, so each of them leaves an entry in the same form.
// Expects to run inside a store write.
void add_attempt(Json &r, const std::string &action, const std::string &outcome, const std::string &message) {
  Json &attempts = r["attempts"];
  // Indexing creates the member as null on a record without attempts, and this turns it into an
  // empty list.
  if (!attempts.is_array()) attempts = Json::array();
  const std::string now = utc_now_text();
  attempts.push_back(Json{{"at", now}, {"action", action}, {"outcome", outcome}, {"message", message}});
  // Taken from the list's length, so the count cannot drift from the entries. The attempts
  // reference is not used after this line, as adding members to the record may move it.
  r["attempt_count"] = static_cast<long long>(attempts.size());
  r["last_attempt_at"] = now;
}

void validate_invoice(Call &call) {
  auto who = call.require("ADMIN.SETTINGS.EDIT");
  if (!who) return;
  auto body = call.body_object();
  if (!body) return;
  if (!call.require_fields(*body, {"sale_reference", "scenario_id"})) return;
  const std::string sale_ref = text_of(*body, "sale_reference");
  const std::string scenario = text_of(*body, "scenario_id");
  // Stands as the reply unless the write replaces it, which covers the case of a sale that is not
  // found.
  std::pair<int, Json> answer{404, Json{{"detail", "Sale invoice not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    const Json *sale = find_sale(doc, *who, sale_ref);
    if (!sale) return;
    const Json ready = readiness_of(doc, *who, *sale, scenario);
    Json *record = nullptr;
    // Looks for an existing submission of the same sale, so validating again updates that record
    // instead of adding another. The comparison uses the sale's own reference, as the client may
    // have sent the invoice number.
    for (Json &r : list_of(doc, kSubmissions))
      if (mine(r, *who) && text_of(r, "sale_reference") == text_of(*sale, "reference")) record = &r;
    if (!record) {
      Json &list = list_of(doc, kSubmissions);
      // PENDING and the empty error are placeholders that the outcome below overwrites within the
      // same write. The invoice date keeps the first ten characters, so "2024-05-01T09:30:00" is
      // stored as "2024-05-01".
      list.push_back(
          Json{{"tenant_code", who->tenant_code},
               {"public_reference", "FBR-" + new_reference().substr(1, 10)},
               {"sale_reference", (*sale)["reference"]},
               {"invoice_date", text_of(*sale, "sale_date").substr(0, 10)},
               {"customer_name", sale->value("customer", Json())},
               {"amount", sale->value("net_amount", Json())},
               {"environment", settings_of(doc, who->tenant_code).value("environment", Json("SANDBOX"))},
               {"status", "PENDING"},
               {"fbr_reference", nullptr},
               {"attempt_count", 0},
               {"error_message", nullptr},
               {"scenario_id", scenario}});
      record = &list.back();
    }
    const bool ok = ready["status"] == "READY";
    std::string problems;
    // Joins the issue messages with single spaces into one text, used for the record, the attempt
    // and the reply.
    for (const Json &issue : ready["issues"])
      problems += (problems.empty() ? "" : " ") + text_of(issue, "message");
    (*record)["status"] = ok ? "VALIDATED" : "REJECTED";
    (*record)["error_message"] = ok ? Json() : Json(problems);
    (*record)["scenario_id"] = scenario;
    add_attempt(*record, "VALIDATE", ok ? "VALIDATED" : "REJECTED",
                ok ? "Sandbox validation passed." : problems);
    // A rejection is still a 200, because the validation itself ran; the client has to read
    // "status" to tell the two outcomes apart.
    answer = {200, Json{{"message", ok ? "Invoice validated in the FBR Sandbox."
                                       : "The FBR Sandbox rejected the invoice: " + problems},
                        {"status", (*record)["status"]}}};
  });
  call.reply(answer.first, answer.second);
}

// Post (from VALIDATED) and retry (from FAILED or RETRY_REQUIRED) both end POSTED with a reference.
void move(Call &call, const std::set<std::string> &from, const char *action) {
  // Sends nothing to an outside service: whether the move succeeds depends only on the current
  // status being in the given set.
  auto who = call.require("ADMIN.SETTINGS.EDIT");
  if (!who) return;
  std::pair<int, Json> answer{404, Json{{"detail", "Submission not found."}}};
  call.sandbox.store().write([&](Json &doc) {
    for (Json &r : list_of(doc, kSubmissions)) {
      if (!mine(r, *who) || text_of(r, "public_reference") != call.captures.at(0)) continue;
      const std::string status = text_of(r, "status");
      // The status is checked under the same lock that changes it, so of two racing requests the
      // second finds POSTED and gets the 409.
      if (!from.count(status)) {
        answer = {409, Json{{"detail", "This submission is " + status + " and cannot be " + action + "."}}};
        return;
      }
      char number[32];
      std::snprintf(number, sizeof number, "%zu", list_of(doc, kSubmissions).size() + 7100000);
      r["status"] = "POSTED";
      r["fbr_reference"] = std::string("FBR-SBX-") + number;
      r["error_message"] = nullptr;
      // The action word is logged as it stands and also completes the 409 sentence, so it has to
      // be a past participle such as "posted".
      add_attempt(r, action, "POSTED", "Invoice accepted by the FBR.");
      answer = {200, Json{{"message", "Invoice " + text_of(r, "sale_reference") + " was posted to the FBR."},
                          {"status", "POSTED"}}};
      return;
    }
  });
  call.reply(answer.first, answer.second);
}

void register_fbr(Sandbox &sb) {
  sb.get("settings/integrations/fbr", get_settings);
  sb.put("settings/integrations/fbr", put_settings);
  sb.post("settings/integrations/fbr/test", test_settings);
  sb.get("fbr/submissions", list_submissions);
  sb.post("fbr/submissions/validate", validate_invoice);
  sb.get("fbr/submissions/([^/]+)", submission_detail);
  // The bracketed pattern matches a single path segment, which the handlers read as
  // captures.at(0). Both routes share one function and differ in the statuses they start from and
  // the word they log.
  sb.post("fbr/submissions/([^/]+)/post", [](Call &call) { move(call, {"VALIDATED"}, "posted"); });
  sb.post("fbr/submissions/([^/]+)/retry", [](Call &call) {
    move(call, {"FAILED", "RETRY_REQUIRED"}, "retried");
  });
  sb.get("fbr/readiness/([^/]+)", readiness);
}

SandboxRoutes fbr_routes("fbr", register_fbr);

}  // namespace
