#include "ui/widgets/save_in_doubt.h"

#include "api/api_request_error.h"
#include "services/saved_record_search.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/record_export.h"

using namespace Qt::StringLiterals;

void SaveInDoubt::run(const std::function<void()> &send) {
  try {
    send();
  } catch (const ApiRequestError &error) {
    if (error.outcome_unknown()) in_doubt_ = true;
    throw;
  }
}

SaveInDoubt::Check SaveInDoubt::check(QWidget *parent, const std::function<std::optional<Json>()> &find) {
  if (!in_doubt_) return Check::Send;
  std::optional<Json> found;
  try {
    found = find();
  } catch (const std::exception &error) {
    warning(parent, u"Save failed"_s,
            u"The earlier save could not be checked, so nothing was saved again: "_s + failure_text(error));
    return Check::Failed;
  }
  in_doubt_ = false;
  if (!found) return Check::Send;
  const QString label = saved_record_label(*found);
  information(parent, u"Already saved"_s,
              u"The earlier save was stored"_s + (label.isEmpty() ? QString() : u": "_s + label) +
                  u". It was not saved again."_s);
  return Check::Found;
}

std::optional<bool> SaveInDoubt::settled(QWidget *parent, const std::function<std::optional<Json>()> &find) {
  switch (check(parent, find)) {
    case Check::Send:
      return std::nullopt;
    case Check::Found:
      return true;
    case Check::Failed:
      return false;
  }
  return false;
}
