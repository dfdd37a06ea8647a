/*
 * Guards against saving twice when an answer is lost. For creates, `run` marks the doubt and its
 * start time, and the next press goes through `check` (or `settled`, which maps its result), which
 * looks for the record from that time and decides whether to send. Updates keep a separate flag
 * and need no look beforehand: `update` sends again and lets a 409 show that the lost one may have
 * been stored.
 */
#include "ui/widgets/save_in_doubt.h"

#include "api/api_client.h"
#include "api/api_errors.h"
#include "api/api_request_error.h"
#include "services/loaded_record.h"
#include "services/saved_record_search.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/record_export.h"

#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

void SaveInDoubt::run(const std::function<void()> &send) {
  // Taken before the send, because the record may be stored long before the failure comes back.
  const QDateTime started = QDateTime::currentDateTimeUtc();
  try {
    send();
  } catch (const ApiRequestError &error) {
    if (error.outcome_unknown()) {
      // Measured from the first send: a later one in doubt went after it.
      if (!in_doubt_ || !sent_at_.isValid()) sent_at_ = started;
      in_doubt_ = true;
    }
    throw;
  }
}

Json SaveInDoubt::created(Json answer) {
  if (!is_record(answer))
    throw ApiRequestError(api_errors::outcome_unknown_message(), 200, Json::array(), true);
  return answer;
}

std::optional<bool> SaveInDoubt::ask_is_earlier_save(QWidget *parent, const QString &label) {
  QMessageBox box(QMessageBox::Question, u"Not confirmed"_s,
                  u"The earlier save was not confirmed. The server holds a record with the same values"_s +
                      (label.isEmpty() ? QString() : u": "_s + label) +
                      u", but it may be an older record rather than this save."_s,
                  QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  QPushButton *keep = box.addButton(u"That Is My Save"_s, QMessageBox::AcceptRole);
  QPushButton *again = box.addButton(u"Save Again"_s, QMessageBox::DestructiveRole);
  box.addButton(QMessageBox::Cancel);
  // Enter or Escape picks neither answer, so a hasty key press leaves the save in doubt.
  box.setDefaultButton(QMessageBox::Cancel);
  box.exec();
  if (box.clickedButton() == keep) return true;
  if (box.clickedButton() == again) return false;
  return std::nullopt;
}

Json SaveInDoubt::update(const std::function<Json()> &send, const std::function<Json()> &read,
                         const Json &sent) {
  try {
    Json answer = send();
    update_in_doubt_ = false;
    return answer;
  } catch (const ApiRequestError &error) {
    if (error.outcome_unknown()) {
      update_in_doubt_ = true;
      throw;
    }
    // Without an earlier lost answer a 409 is an ordinary conflict and goes to the caller. Other
    // refusals also pass through, with the doubt kept for the next try.
    if (!update_in_doubt_ || error.status_code() != 409) throw;
    Json now;
    try {
      now = read();
    } catch (const ApiRequestError &) {
      // Named, since a bare `throw` here would pass on the read's failure instead of the 409.
      throw error;
    }
    if (!holds_sent_values(now, sent, true)) throw;
    update_in_doubt_ = false;
    return now;
  }
}

SaveInDoubt::Check SaveInDoubt::check(QWidget *parent, const std::function<std::optional<Json>()> &find) {
  if (!in_doubt_) return Check::Send;
  std::optional<Json> found;
  bool uncertain = false;
  try {
    const PressBound press;
    const SavedRecordLook look(sent_at_);
    found = find();
    uncertain = look.uncertain();
  } catch (const std::exception &error) {
    // `in_doubt_` stays set, so the next press looks again before sending.
    warning(parent, u"Not confirmed"_s,
            u"The earlier save could not be checked, so nothing was saved again: "_s + failure_text(error));
    return Check::Failed;
  }
  const QString label = found ? saved_record_label(*found) : QString();
  if (found && uncertain) {
    const std::optional<bool> mine = ask_is_earlier_save(parent, label);
    if (!mine) return Check::Failed;
    // Over for either answer: if the user saves again and that answer is lost too, `run` takes a
    // new start time.
    in_doubt_ = false;
    return *mine ? Check::Found : Check::Send;
  }
  in_doubt_ = false;
  if (!found) return Check::Send;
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
