// The working context of a signed-in tenant: the runtime status with its operating profile, and the
// tenant branding, narrowed to a company when the caller names one.
//
// Seed (context.json): "runtime_profiles" maps a tenant code to its operating profile (a tenant
// without one gets its record's operating_mode); "brandings" holds the tenant's branding records,
// those with "company_reference" overriding the tenant's own for that company.
#include "sandbox.h"

namespace {

Json operating_profile(Call &call, const AuthContext &who) {
  Json profiles = call.sandbox.store().get("runtime_profiles");
  if (profiles.is_object() && profiles.contains(who.tenant_code) && profiles[who.tenant_code].is_object())
    return profiles[who.tenant_code];
  Json profile = Json::object();
  profile["operating_mode"] = who.tenant.value("operating_mode", Json("ADVANCED"));
  return profile;
}

// The list item of a company of this tenant, by reference; null when there is none.
Json company_item(Call &call, const std::string &tenant, const std::string &reference) {
  const Json lov = call.sandbox.store().get("lov");
  if (!lov.is_object() || !lov.contains("companies") || !lov["companies"].is_array()) return Json();
  for (const auto &item : lov["companies"])
    if (item.is_object() && json_text(item.value("tenant_code", Json())) == tenant &&
        json_text(item.value("key", Json())) == reference)
      return item;
  return Json();
}

}  // namespace

static SandboxRoutes routes("context", [](Sandbox &sb) {
  // A lower priority than the default, so a more specific status route of another area wins.
  sb.route("GET", "runtime-status", [](Call &call) {
    auto who = call.auth();
    if (!who) return;
    call.reply(200, Json{{"operating_profile", operating_profile(call, *who)},
                         {"update_available", false},
                         {"latest_recommended_app_version", nullptr}});
  }, 2000000);

  sb.get("branding/current", [](Call &call) {
    auto who = call.auth();
    if (!who) return;
    const std::string company = call.query("company_reference");
    const Json records = call.sandbox.store().get("brandings");
    Json branding = Json{{"reference", ""},
                         {"business_display_name", who->tenant.value("name", Json(""))},
                         {"logo_source", "OFFICIAL_PRODUCT_FALLBACK"},
                         {"tenant_branding_version", 0},
                         {"company_branding_version", 0}};
    const Json *own = nullptr;
    if (records.is_array()) {
      for (const auto &record : records) {
        if (!record.is_object() || json_text(record.value("tenant_code", Json())) != who->tenant_code) continue;
        const std::string scope = json_text(record.value("company_reference", Json()));
        if (scope.empty()) branding.update(record);
        if (!company.empty() && scope == company) own = &record;
      }
    }
    if (!company.empty()) {
      const Json item = company_item(call, who->tenant_code, company);
      if (own) {
        branding.update(*own);
      } else if (item.is_object() && item.contains("columns") && item["columns"].contains("name")) {
        branding["business_display_name"] = item["columns"]["name"];
      }
    }
    branding.erase("tenant_code");
    branding.erase("company_reference");
    call.reply(200, branding);
  });
});
