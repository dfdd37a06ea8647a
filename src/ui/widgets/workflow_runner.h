#pragma once
// Runs one status transition of a list screen's selected record: confirm (with a reason), post it
// through the screen's service, reload the screen, tell the user. Never throws.
#include "services/workflow_actions.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// True when the transition was done. Reports a missing selection, a cancelled confirmation and a
// failed transition in message boxes; `refresh` runs only after a successful transition.
bool run_workflow(QWidget *parent, WorkflowActions &service, const QString &path,
                  const std::optional<QString> &reference, const QString &action,
                  const std::function<void()> &refresh, bool reason_required = false);
