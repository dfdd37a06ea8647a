#pragma once
// The shape every business-area service shares: one request per operation over the window's
// ApiClient, the server's decoded answer returned unchanged. Failures are the client's
// ApiRequestError; nothing is caught here. Stateless beyond `client`, so any thread may call it.
#include "core/json.h"
#include "services/workflow_actions.h"

#include <QString>

class ApiClient;

class AreaService : public WorkflowActions {
 public:
  explicit AreaService(ApiClient &api_client) : client(api_client) {}
  ~AreaService() override = default;
  AreaService(const AreaService &) = delete;
  AreaService &operator=(const AreaService &) = delete;

  // GET `path` with search, page (from 1) and page_size, then each filter of the `filters` object
  // whose value is neither null nor the empty text (false and 0 are values and are sent).
  Json list(const QString &path, const QString &search = QString(), int page = 1, int page_size = 20,
            const Json &filters = Json::object()) const;
  // POST `path` with the values as the body.
  Json create(const QString &path, const Json &values) const;
  // PATCH "{path}/{reference}". Services whose server takes PUT for updates override it.
  virtual Json update(const QString &path, const QString &reference, const Json &values) const;
  // POST "{path}/{reference}/{action}"; absent or empty values post the empty object.
  Json action(const QString &path, const QString &reference, const QString &action,
              const Json &values = Json()) override;
  // GET "{path}/{reference}".
  Json detail(const QString &path, const QString &reference) const;
  // `detail` for a form that edits the record: fails unless the answer is that record.
  Json record_for_edit(const QString &path, const QString &reference) const;
  // GET `path` with every parameter of the object, null ones as "name="; none at all sends no query.
  Json get(const QString &path, const Json &params = Json::object()) const;

  // Callers that need a request the service does not wrap go through the client directly.
  ApiClient &client;

 protected:
  static QString member_path(const QString &path, const QString &reference);
};
