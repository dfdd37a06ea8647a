/*
 * Sends the sales-specific requests through the client inherited from the area service. Both
 * import steps share post_import(), which builds one path and one body from the step name and the
 * dry-run flag, so validation and commit of the same rows differ in nothing else.
 */
#include "services/sales_pos_service.h"

#include "api/api_client.h"

using namespace Qt::StringLiterals;

QString SalesPosService::import_base(const QString &entity) {
  // Only customer groups have import paths of their own; every other entity imports as customers.
  return entity == u"customer-groups" ? u"customer-groups"_s : u"customer-imports"_s;
}

Json SalesPosService::dashboard() const { return client.get(u"sales-dashboard"_s); }

Json SalesPosService::checkout(const QString &reference) const {
  return client.post_done_once(member_path(u"sales"_s, reference) + u"/checkout"_s);
}

Json SalesPosService::import_template(const QString &entity) const {
  return client.get(import_base(entity) + u"/template"_s);
}

Json SalesPosService::post_import(const QString &entity, const char *step, bool dry_run, const Json &rows,
                                  const QString &mode) const {
  const QString base = import_base(entity);
  // For the step "validate" this gives "customer-groups/imports/validate" for customer groups and
  // "customer-imports/validate" for the rest.
  const QString path = base == u"customer-groups" ? base + u"/imports/"_s + QLatin1StringView(step)
                                                  : base + u'/' + QLatin1StringView(step);
  Json body = Json::object();
  body["dry_run"] = dry_run;
  body["mode"] = mode.toStdString();
  // Null rows are sent as an empty array, so "rows" does not go out as null.
  body["rows"] = rows.is_null() ? Json::array() : rows;
  return client.post(path, body);
}

Json SalesPosService::validate_import(const QString &entity, const Json &rows, const QString &mode) const {
  return post_import(entity, "validate", true, rows, mode);
}

Json SalesPosService::commit_import(const QString &entity, const Json &rows, const QString &mode) const {
  return post_import(entity, "commit", false, rows, mode);
}
