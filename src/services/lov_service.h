#pragma once
// Named server lists of values ("lov/{name}"): pages of LovItem records
//   {"key": opaque reference, "code": business code, "display_value": label, "columns": {name: value}}
// in the envelope {"items", "total_pages", "total_records", ...}. The client keeps no copy of a list.
#include "core/json.h"

#include <QString>
#include <QStringList>

class ApiClient;

class LovService {
 public:
  explicit LovService(ApiClient &client);
  virtual ~LovService() = default;

  // A context "status" of this text asks for records in every status: no "status" is sent.
  static constexpr const char *ANY_STATUS = "*";

  // Lists whose records are documents in every status: no "status" "ACTIVE" is added for them.
  static const QStringList &workflow_lists();

  // One GET "lov/{name}" on the calling thread with "search" (always sent), "page", "page_size",
  // "status" "ACTIVE" (except the workflow lists) and every non-empty context filter, which replaces a
  // parameter of the same name (a status of ANY_STATUS removes it). Raises ApiRequestError.
  virtual Json search(const QString &name, const QString &search = QString(), int page = 1,
                      int page_size = 20, const Json &context = Json::object());

  // The query of such a request.
  static Json search_query(const QString &name, const QString &search, int page, int page_size,
                           const Json &context);

  ApiClient &client() const { return client_; }

 private:
  ApiClient &client_;
};
