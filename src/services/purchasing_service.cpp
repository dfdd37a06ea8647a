/*
 * Sends the purchasing screens' requests through the shared API client. The dashboard and the
 * import templates are plain reads, and both import steps go through one POST helper that differs
 * only in the last word of the path and the dry_run flag.
 */
#include "services/purchasing_service.h"

#include "api/api_client.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
QString segment(const QString &text) { return api_path_segment(text); }
}  // namespace

Json PurchasingService::dashboard() const { return client.get(u"purchasing/dashboard"_s); }

Json PurchasingService::template_(const QString &entity) const {
  return client.get(u"purchasing/templates/"_s + segment(entity));
}

Json PurchasingService::post_import(const QString &entity, const char *step, bool dry_run,
                                    const Json &rows) const {
  Json body = Json::object();
  body["dry_run"] = dry_run;
  // Null rows are sent as an empty array, so "rows" in the body is never null.
  body["rows"] = rows.is_null() ? Json::array() : rows;
  return client.post(u"purchasing/imports/%1/%2"_s.arg(segment(entity), QLatin1StringView(step)), body);
}

Json PurchasingService::validate_import(const QString &entity, const Json &rows) const {
  return post_import(entity, "validate", true, rows);
}

Json PurchasingService::commit_import(const QString &entity, const Json &rows) const {
  return post_import(entity, "commit", false, rows);
}
