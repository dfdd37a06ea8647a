#pragma once
// Runs one status transition of a list screen's selected record: confirm (with a reason), post it
// through the screen's service, reload the screen, tell the user. Never throws.
#include "services/workflow_actions.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// An action word as what it did to the record: "submit" submitted, "post" posted, "approve" approved,
// "pay" paid, "cancel" cancelled; words joined by "_" come back joined by blanks ("mark_paid" as "marked
// paid").
QString past_participle(const QString &action);

// True when the transition was done. Reports a missing selection, a cancelled confirmation and a
// failed transition in message boxes; `refresh` runs only after a successful transition.
bool run_workflow(QWidget *parent, WorkflowActions &service, const QString &path,
                  const std::optional<QString> &reference, const QString &action,
                  const std::function<void()> &refresh, bool reason_required = false);
