#pragma once
// The administration workspace's one way to the tenant-administration endpoints ("admin/..."): one
// request per operation over the window's ApiClient, the server's decoded answer returned unchanged
// (an empty success body reads as null). Failures are the client's ApiRequestError; nothing is caught.
// Stateless beyond `client`, so one instance serves every page and form of the workspace.
#include "core/json.h"

#include <QByteArray>

#include <QString>
#include <QStringList>

class ApiClient;

class AdminService {
 public:
  explicit AdminService(ApiClient &api_client) : client(api_client) {}
  virtual ~AdminService() = default;
  AdminService(const AdminService &) = delete;
  AdminService &operator=(const AdminService &) = delete;

  // GET "admin/dashboard".
  virtual Json dashboard() const;
  // GET "admin/{resource}" with "search" (untrimmed), "page_number" (from 1) and "page_size", always all
  // three.
  virtual Json list(const QString &resource, const QString &search = QString(), int page = 1,
                    int page_size = 20) const;
  // POST "admin/{resource}" with the values as the body.
  virtual Json create(const QString &resource, const Json &values) const;
  // PATCH "admin/{resource}/{reference}" with the values (which carry the record's version).
  virtual Json update(const QString &resource, const QString &reference, const Json &values) const;
  // POST "admin/{resource}/{reference}/status/{action}" without a body.
  virtual Json action(const QString &resource, const QString &reference, const QString &action) const;
  // POST "admin/users/{reference}/reset-password" without a body; the answer holds temporary_password.
  // The image of a company, branch or user record (multipart, the file part "file").
  virtual Json upload_image(const QString &resource, const QString &reference, const QString &filename,
                            const QByteArray &content, const QString &mime_type) const;
  // GET "admin/{resource}/{reference}/image": the stored image's bytes (at most MAX_IMAGE_BYTES).
  // Needs only the client, so a worker may run it after the page that owns the service has gone.
  static QByteArray image(ApiClient &client, const QString &resource, const QString &reference);
  static constexpr qint64 MAX_IMAGE_BYTES = 2 * 1024 * 1024;
  virtual Json reset_password(const QString &reference) const;
  // GET "admin/{resource}/{user_reference}" ("user-companies" or "user-branches").
  virtual Json access_assignments(const QString &resource, const QString &user_reference) const;
  // PUT "admin/{resource}/{user_reference}" with {"assignments": [...]}.
  virtual Json replace_access_assignments(const QString &resource, const QString &user_reference,
                                          const Json &assignments) const;
  // GET "admin/roles/{role_reference}/permissions".
  virtual Json role_permissions(const QString &role_reference) const;
  // GET "admin/roles/{role_reference}/menus".
  virtual Json role_menus(const QString &role_reference) const;
  // POST "admin/roles/{role_reference}/{matrix}" with {"references": [...]}.
  virtual Json replace_matrix(const QString &role_reference, const QString &matrix,
                              const QStringList &references) const;
  // GET "admin/user-roles/{user_reference}".
  virtual Json user_roles(const QString &user_reference) const;
  // PUT "admin/user-roles/{user_reference}" with {"references": [...]}.
  virtual Json replace_user_roles(const QString &user_reference, const QStringList &references) const;

  // Pages that need a request the service does not wrap go through the client directly.
  ApiClient &client;

  // "admin/{resource}", then each reference as one percent-encoded segment.
  static QString path(const QString &resource, const QStringList &references = {});
};
