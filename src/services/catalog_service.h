#pragma once
// The catalog workspace's road to the server: the area-service operations on the caller's paths, the
// catalog dashboard counts, the product's variant-editor data and image, and the spreadsheet imports,
// which run as server import jobs of the area "catalog". InventoryService is the same service for
// the "inventory/..." screens: its imports go to the inventory paths and run under "inventory".
#include "api/api_client.h"
#include "services/area_service.h"
#include "services/import_service.h"

#include <QByteArray>

class CatalogService : public AreaService, public ImportService {
 public:
  explicit CatalogService(ApiClient &api_client) : AreaService(api_client) {}

  virtual QString import_area() const { return QStringLiteral("catalog"); }

  // GET "catalog/dashboard".
  Json dashboard() const;
  // GET "catalog/products/{reference}/variant-editor-data".
  Json product_variant_editor(const QString &reference) const;
  // The raw image bytes: GET "catalog/products/{reference}/image".
  QByteArray product_image(const QString &reference) const;
  // POST the image as the multipart file part "file".
  Json upload_product_image(const QString &reference, const QString &filename, const QByteArray &content,
                            const QString &mime_type) const;
  // DELETE "catalog/products/{reference}/image".
  Json remove_product_image(const QString &reference) const;

  // --- imports ---
  ApiClient &import_client() const override { return client; }
  // GET "{area}/templates/{entity}".
  Json template_(const QString &entity) const override;
  // POST "{area}/imports/{entity}/validate": {"rows", "mode"} when a mode is given, else the bare rows.
  ImportValidation validate_import(const QString &entity, const Json &rows,
                                   const QString &mode) const override;
  ImportValidation validate_import(const QString &entity, const Json &rows) const {
    return validate_import(entity, rows, QString());
  }
  // Imports always run as server jobs; there is no direct commit.
  ImportCommitResult commit_import(const QString &entity, const Json &rows,
                                   const QString &mode) const override;

  bool has_job_support() const override { return true; }
  ImportJob start_import_job(const QString &entity, const Json &rows, const QString &mode,
                             const QString &idempotency_key) const override;
  ImportJob import_job_status(const QString &job_reference) const override;
  ImportJob active_import_job(const QString &entity) const override;

 private:
  // Catalog screens read their lists through `list`; the generic query form is not theirs.
  using AreaService::get;
  Json post_import(const QString &entity, const char *step, const Json &rows, const QString &mode) const;
  static QString segment(const QString &text);
};

class InventoryService : public CatalogService {
 public:
  using CatalogService::CatalogService;
  QString import_area() const override { return QStringLiteral("inventory"); }
};
