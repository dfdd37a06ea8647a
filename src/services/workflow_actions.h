#pragma once
// What the workflow runner needs of an area service: one status transition of a record, posted as
// POST "{path}/{reference}/{action}" with `values` as the JSON body. Area services implement it.
#include "core/json.h"

#include <QString>

class WorkflowActions {
 public:
  virtual ~WorkflowActions() = default;
  // Returns the server's answer; failures raise ApiRequestError.
  virtual Json action(const QString &path, const QString &reference, const QString &action,
                      const Json &values) = 0;
};
