// The main dashboard's analytics: GET report-center/analytics/main-dashboard answers the key figures
// ("kpis") and chart point lists ("charts") of one scope, computed from the records (sandbox_figures.h).
//
// Query: "date_from" and "date_to" (YYYY-MM-DD, both required, from <= to), "company_ref" and
// "branch_ref" (empty: not chosen). References are checked against the tenant's companies and branches.
//
// Figures the caller may not see (seed "dashboard_permissions": kpis / charts -> permission code) are
// answered as null (a KPI) or left out (a chart).
#include "sandbox.h"
#include "sandbox_figures.h"
#include "sandbox_helpers.h"

#include <httplib.h>

#include <regex>

namespace {

using helpers::member;

using helpers::of_tenant;

struct Place {
  std::string code;
  std::string company_code;  // branches only
};

// A company or branch of the tenant by reference: the real collection's records, else the list of values.
std::optional<Place> find_place(const Json &doc, const char *collection, const char *lov_name,
                                const std::string &tenant, const std::string &ref) {
  for (const Json &r : member(doc, collection).is_array() ? member(doc, collection) : Json::array())
    if (of_tenant(r, tenant) && json_text(r.value("reference", Json())) == ref)
      return Place{json_text(r.value("code", Json())), json_text(r.value("company_code", Json()))};
  const Json &lov = member(member(doc, "lov"), lov_name);
  for (const Json &item : lov.is_array() ? lov : Json::array())
    if (of_tenant(item, tenant) && json_text(item.value("key", Json())) == ref) {
      std::string company = json_text(member(member(item, "filters"), "company_code"));
      if (company.empty()) company = json_text(member(member(item, "columns"), "company_code"));
      return Place{json_text(item.value("code", Json())), company};
    }
  return std::nullopt;
}

bool dashboard_is_date(const std::string &text) {
  static const std::regex pattern(R"((\d{4})-(\d{2})-(\d{2}))");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return false;
  const int month = std::stoi(m[2]), day = std::stoi(m[3]);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

void main_dashboard(Call &call) {
  auto who = call.auth();
  if (!who) return;
  const std::string date_from = call.query("date_from"), date_to = call.query("date_to");
  if (!dashboard_is_date(date_from)) return call.error(422, "date_from must be a date (YYYY-MM-DD).");
  if (!dashboard_is_date(date_to)) return call.error(422, "date_to must be a date (YYYY-MM-DD).");
  if (date_from > date_to) return call.error(422, "date_from must not be after date_to.");
  const std::string company_ref = call.query("company_ref"), branch_ref = call.query("branch_ref");

  // Read in place under the store's lock: a copy of the whole store grew with every sale.
  std::optional<Json> answer;
  call.sandbox.store().read([&](const Json &doc) {
    std::string company_code, branch_code;
    if (!company_ref.empty()) {
      const auto company = find_place(doc, "admin/companies", "companies", who->tenant_code, company_ref);
      if (!company) return call.error(404, "Company not found.");
      company_code = company->code;
    }
    if (!branch_ref.empty()) {
      const auto branch = find_place(doc, "admin/branches", "branches", who->tenant_code, branch_ref);
      if (!branch) return call.error(404, "Branch not found.");
      if (!company_code.empty() && !branch->company_code.empty() && branch->company_code != company_code)
        return call.error(422, "The branch does not belong to the selected company.");
      branch_code = branch->code;
      if (company_code.empty()) company_code = branch->company_code;
    }

    Json scope = figures::dashboard(doc, *who, company_code, branch_code, date_from, date_to);
    answer = scope;
    (*answer)["permissions"] = member(doc, "dashboard_permissions");
  });
  if (call.answered() || !answer) return;
  Json scope = std::move(*answer);
  const Json permissions = scope["permissions"];
  for (auto it = scope["kpis"].begin(); it != scope["kpis"].end(); ++it) {
    const std::string code = json_text(member(member(permissions, "kpis"), it.key().c_str()));
    if (!code.empty() && !who->has_permission(code)) *it = nullptr;
  }
  Json charts = Json::object();
  for (auto it = scope["charts"].begin(); it != scope["charts"].end(); ++it) {
    const std::string code = json_text(member(member(permissions, "charts"), it.key().c_str()));
    if (code.empty() || who->has_permission(code)) charts[it.key()] = *it;
  }

  call.reply(200, Json{{"kpis", scope["kpis"]},
                       {"charts", charts},
                       {"filters",
                        {{"date_from", date_from},
                         {"date_to", date_to},
                         {"company_ref", company_ref},
                         {"branch_ref", branch_ref}}},
                       {"generated_at", utc_now_text()}});
}

}  // namespace

static SandboxRoutes dashboard_routes("dashboard", [](Sandbox &sb) {
  sb.get("report-center/analytics/main-dashboard", main_dashboard);
});
