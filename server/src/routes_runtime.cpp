// The runtime status of the caller's tenant (operating profile, update notice) and its branding.
#include "sandbox.h"

namespace {

// The tenant-wide branding record, or the one scoped to the asked company (and branch) when seeded.
Json pick_branding(const Json &records, const std::string &tenant, const std::string &company,
                   const std::string &branch) {
  // Stays null when nothing matches, which branding/current turns into a 404.
  Json chosen;
  int best = -1;
  if (!records.is_array()) return chosen;
  for (const Json &record : records) {
    if (!record.is_object() || record.value("tenant_code", "") != tenant) continue;
    const std::string rc = record.value("company_reference", "");
    const std::string rb = record.value("branch_reference", "");
    // An empty reference on a record is no restriction; a filled one must equal the asked company
    // or branch, so a record scoped to both needs both to match.
    if ((!rc.empty() && rc != company) || (!rb.empty() && rb != branch)) continue;
    // Tenant-wide scores 0, company 1, branch 2, both 3. The strict comparison below keeps the
    // first of equal records, and starting from -1 lets a score of 0 win.
    const int score = (rc.empty() ? 0 : 1) + (rb.empty() ? 0 : 2);
    if (score > best) {
      best = score;
      chosen = record;
    }
  }
  return chosen;
}

}  // namespace

static SandboxRoutes runtime_routes("runtime", [](Sandbox &sb) {
  sb.get("runtime-status", [](Call &call) {
    auto who = call.auth();
    if (!who) return;
    const Json all = call.sandbox.store().get("runtime-status");
    // A tenant with no stored status gets an empty object, so the reply still carries its code and
    // the server time.
    Json status = all.is_object() && all.contains(who->tenant_code) ? all[who->tenant_code] : Json::object();
    status["tenant_code"] = who->tenant_code;
    status["server_time"] = utc_now_text();
    call.reply(200, status);
  });

  sb.get("branding/current", [](Call &call) {
    auto who = call.auth();
    if (!who) return;
    Json branding = pick_branding(call.sandbox.store().get("tenant-branding"), who->tenant_code,
                                  call.query("company_reference"), call.query("branch_reference"));
    if (branding.is_null()) return call.error(404, "No branding is set up for this business.");
    branding.erase("tenant_code");
    call.reply(200, branding);
  });
});
