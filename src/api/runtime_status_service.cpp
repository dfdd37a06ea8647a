/*
 * Both calls are synchronous GETs through the borrowed ApiClient, which must outlive this object.
 */
#include "api/runtime_status_service.h"

#include "api/api_client.h"

using namespace Qt::StringLiterals;

Json RuntimeStatusService::status() { return api.get(u"runtime-status"_s); }

Json RuntimeStatusService::branding() {
  Json params = Json::object();
  if (auto company = api.current_company_ref(); company && !company->isEmpty())
    params["company_reference"] = company->toStdString();
  if (auto branch = api.current_branch_ref(); branch && !branch->isEmpty())
    params["branch_reference"] = branch->toStdString();
  // With neither reference set, a null Json is passed instead of an empty object.
  return api.get(u"branding/current"_s, params.empty() ? Json() : params);
}
