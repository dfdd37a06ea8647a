/*
 * Turns each operation into a single ApiClient call on a path the caller supplies. Calls on one
 * record build their address in member_path, which encodes the reference but leaves the path and
 * any action as given; record_for_edit adds the loaded_record check on top of detail.
 */
#include "services/area_service.h"

#include "api/api_client.h"
#include "services/loaded_record.h"

using namespace Qt::StringLiterals;

namespace {
// The type is tested before get_ref, which throws on a value that is not a string.
bool is_empty_area_filter(const Json &value) {
  return value.is_null() || (value.is_string() && value.get_ref<const std::string &>().empty());
}
}  // namespace

QString AreaService::member_path(const QString &path, const QString &reference) {
  // A reference is an opaque text and travels as one path segment.
  return path + u'/' + api_path_segment(reference);
}

Json AreaService::list(const QString &path, const QString &search, int page, int page_size,
                       const Json &filters) const {
  Json query = Json::object();
  query["search"] = search.toStdString();
  query["page"] = page;
  query["page_size"] = page_size;
  if (filters.is_object()) {
    // Filters are written after the paging fields, so a filter keyed "page" would replace the page
    // argument.
    for (auto it = filters.begin(); it != filters.end(); ++it)
      if (!is_empty_area_filter(it.value())) query[it.key()] = it.value();
  }
  return client.get(path, query);
}

Json AreaService::create(const QString &path, const Json &values) const { return client.post(path, values); }

Json AreaService::update(const QString &path, const QString &reference, const Json &values) const {
  return client.patch(member_path(path, reference), values);
}

Json AreaService::action(const QString &path, const QString &reference, const QString &action,
                         const Json &values) {
  // An empty array counts as empty too and also goes out as {}.
  const Json body = values.is_null() || values.empty() ? Json::object() : values;
  return client.post(member_path(path, reference) + u'/' + action, body);
}

Json AreaService::detail(const QString &path, const QString &reference) const {
  return client.get(member_path(path, reference));
}

Json AreaService::record_for_edit(const QString &path, const QString &reference) const {
  return loaded_record(detail(path, reference), reference);
}

Json AreaService::get(const QString &path, const Json &params) const {
  if (params.is_null() || (params.is_object() && params.empty())) return client.get(path);
  return client.get(path, params);
}
