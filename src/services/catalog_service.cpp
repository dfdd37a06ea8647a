/*
 * Maps catalog operations to ApiClient calls and spreadsheet imports to the shared import_jobs
 * functions. Product calls use fixed "catalog/products" paths, while the template, validation and
 * job start take their area from the virtual import_area(), so the inventory subclass redirects
 * them without overriding them. Validation posts the rows straight away; committing goes through
 * start_import_job, followed by import_job_status or active_import_job.
 */
#include "services/catalog_service.h"

#include "api/api_client.h"

#include <QUrl>

#include <stdexcept>

using namespace Qt::StringLiterals;

// References and entity names may hold characters with a meaning in a path, so they are encoded
// before being joined to one.
QString CatalogService::segment(const QString &text) { return api_path_segment(text); }

Json CatalogService::dashboard() const { return client.get(u"catalog/dashboard"_s); }

Json CatalogService::product_variant_editor(const QString &reference) const {
  return client.get(u"catalog/products/"_s + segment(reference) + u"/variant-editor-data"_s);
}

QByteArray CatalogService::product_image(const QString &reference) const {
  return client.request_bytes(u"GET"_s, u"catalog/products/"_s + segment(reference) + u"/image"_s);
}

Json CatalogService::upload_product_image(const QString &reference, const QString &filename,
                                          const QByteArray &content, const QString &mime_type) const {
  UploadFiles files;
  files[u"file"_s] = UploadFile{filename, content, mime_type};
  return client.request(u"POST"_s, u"catalog/products/"_s + segment(reference) + u"/image"_s, std::nullopt,
                        Json(), files);
}

Json CatalogService::remove_product_image(const QString &reference) const {
  return client.request(u"DELETE"_s, u"catalog/products/"_s + segment(reference) + u"/image"_s);
}

Json CatalogService::template_(const QString &entity) const {
  return client.get(import_area() + u"/templates/"_s + segment(entity));
}

// `step` is the last path segment and is joined without encoding, so it has to be a plain literal
// such as "validate".
Json CatalogService::post_import(const QString &entity, const char *step, const Json &rows,
                                 const QString &mode) const {
  // Null rows are sent as an empty list, so neither body form carries a null in their place.
  const Json list = rows.is_null() ? Json::array() : rows;
  Json body;
  if (mode.isEmpty()) {
    body = list;
  } else {
    body = Json::object();
    body["rows"] = list;
    body["mode"] = mode.toStdString();
  }
  return client.post(import_area() + u"/imports/"_s + segment(entity) + u'/' + QLatin1StringView(step), body);
}

ImportValidation CatalogService::validate_import(const QString &entity, const Json &rows,
                                                 const QString &mode) const {
  return post_import(entity, "validate", rows, mode);
}

// Throws whatever the arguments are; a caller has to start a job instead.
ImportCommitResult CatalogService::commit_import(const QString &entity, const Json &rows,
                                                 const QString &mode) const {
  Q_UNUSED(entity);
  Q_UNUSED(rows);
  Q_UNUSED(mode);
  throw std::logic_error("catalog imports run as server import jobs");
}

ImportJob CatalogService::start_import_job(const QString &entity, const Json &rows, const QString &mode,
                                           const QString &idempotency_key) const {
  return import_jobs::start(client, import_area(), entity, rows, mode, idempotency_key);
}

ImportJob CatalogService::import_job_status(const QString &job_reference) const {
  return import_jobs::status(client, job_reference);
}

// Asks by entity alone; import_area() plays no part here.
ImportJob CatalogService::active_import_job(const QString &entity) const {
  return import_jobs::active(client, entity);
}
