/*
 * Turns each administration operation into one request through the API client and returns the
 * answer without looking into it. Addresses are composed by path() from a resource and its
 * references, with fixed words such as "/image" appended afterwards. Lists of references share one
 * body shape, built by references_body(). No state is kept between calls, so a replacement is seen
 * only by reading again.
 */
#include "services/admin_service.h"

#include "api/api_client.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

Json references_body(const QStringList &references) {
  // Starts as an explicit array so that an empty list is sent as [] and not as null.
  Json list = Json::array();
  for (const QString &reference : references) list.push_back(reference.toStdString());
  return Json{{"references", std::move(list)}};
}

}  // namespace

// With resource "roles" and references "7" and "menus" the result is "admin/roles/7/menus";
// without references it is just "admin/roles".
QString AdminService::path(const QString &resource, const QStringList &references) {
  QString out = u"admin/"_s + resource;
  // References are opaque texts: each travels as one segment, encoded once.
  for (const QString &reference : references) out += u'/' + api_path_segment(reference);
  return out;
}

Json AdminService::dashboard() const { return client.get(u"admin/dashboard"_s); }

Json AdminService::list(const QString &resource, const QString &search, int page, int page_size) const {
  Json query = Json::object();
  // An empty search is still sent as a parameter, and the page values go out as given, without a
  // range check.
  query["search"] = search.toStdString();
  query["page_number"] = page;
  query["page_size"] = page_size;
  return client.get(path(resource), query);
}

Json AdminService::create(const QString &resource, const Json &values) const {
  return client.post(path(resource), values);
}

Json AdminService::update(const QString &resource, const QString &reference, const Json &values) const {
  return client.patch(path(resource, {reference}), values);
}

Json AdminService::action(const QString &resource, const QString &reference, const QString &action) const {
  // The action is appended as it stands, unlike the reference, which path() encodes; it must
  // already be fit for an address.
  return client.post(path(resource, {reference}) + u"/status/"_s + action);
}

Json AdminService::upload_image(const QString &resource, const QString &reference, const QString &filename,
                                const QByteArray &content, const QString &mime_type) const {
  UploadFiles files;
  // The map key "file" is the name the upload is filed under; name, content and type travel
  // together in its value.
  files[u"file"_s] = UploadFile{filename, content, mime_type};
  return client.request(u"POST"_s, path(resource, {reference}) + u"/image"_s, std::nullopt, Json(), files);
}

QByteArray AdminService::image(ApiClient &client, const QString &resource, const QString &reference) {
  // Takes the client as an argument because a static method has no member to use. MAX_IMAGE_BYTES
  // is handed on as the limit for the answer.
  return client.request_bytes(u"GET"_s, path(resource, {reference}) + u"/image"_s, MAX_IMAGE_BYTES);
}

Json AdminService::reset_password(const QString &reference) const {
  return client.post(path(u"users"_s, {reference}) + u"/reset-password"_s);
}

Json AdminService::access_assignments(const QString &resource, const QString &user_reference) const {
  return client.get(path(resource, {user_reference}));
}

Json AdminService::replace_access_assignments(const QString &resource, const QString &user_reference,
                                              const Json &assignments) const {
  // Anything but an array is replaced by an empty one, so the body carries a list whatever the
  // caller passed.
  return client.put(path(resource, {user_reference}),
                    Json{{"assignments", assignments.is_array() ? assignments : Json::array()}});
}

Json AdminService::role_permissions(const QString &role_reference) const {
  return client.get(path(u"roles"_s, {role_reference}) + u"/permissions"_s);
}

Json AdminService::role_menus(const QString &role_reference) const {
  return client.get(path(u"roles"_s, {role_reference}) + u"/menus"_s);
}

Json AdminService::replace_matrix(const QString &role_reference, const QString &matrix,
                                  const QStringList &references) const {
  // The matrix name is passed as a second reference, so it becomes an encoded segment of its own.
  // This replacement is a POST, whereas the other two use PUT.
  return client.post(path(u"roles"_s, {role_reference, matrix}), references_body(references));
}

Json AdminService::user_roles(const QString &user_reference) const {
  return client.get(path(u"user-roles"_s, {user_reference}));
}

Json AdminService::replace_user_roles(const QString &user_reference, const QStringList &references) const {
  // Sends the complete list of roles, not a difference: a role left out of the references is
  // absent from the request.
  return client.put(path(u"user-roles"_s, {user_reference}), references_body(references));
}
