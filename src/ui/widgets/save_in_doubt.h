#pragma once
// A form whose save may have been stored (its answer was lost) looks for what it sent before it sends
// it again, and says when it finds it; one press, one record, even across a lost answer.
#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

class SaveInDoubt {
 public:
  virtual ~SaveInDoubt() = default;
  enum class Check { Send, Found, Failed };

  // Runs `send`; when it fails with an unknown outcome, the save is in doubt from then on. Whatever
  // `send` throws goes on to the caller.
  void run(const std::function<void()> &send);
  // A create's answer, when it is the created record (an object with its reference); any other 2xx
  // (a gateway's "accepted") says nothing of what was stored, and fails as an unknown outcome. Called
  // inside `run`, so the save is then in doubt.
  static Json created(Json answer);
  bool in_doubt() const { return in_doubt_; }

  // Runs the update `send` and gives its answer. When an earlier update from this form lost its
  // answer and this one is refused as stale (409: the lost one was stored and moved the version on),
  // the record is read back with `read`; when it holds `sent`, the earlier update stands and the
  // record read is the answer. Anything else goes on to the caller.
  Json update(const std::function<Json()> &send, const std::function<Json()> &read, const Json &sent);
  void clear() { in_doubt_ = false; }

  // Before a save: Send when nothing is in doubt or `find` finds nothing (the doubt is then over).
  // Found when it finds the record: the user is told it was stored (named by `saved_record_label`) and
  // not saved again. Failed when the look itself fails: the user is told, and nothing is sent.
  // A record that existed before the first send is never taken (see SavedRecordLook); when the look
  // cannot tell, the user chooses: that record is the save (Found), save again (Send), or neither yet
  // (Failed, the doubt stays).
  Check check(QWidget *parent, const std::function<std::optional<Json>()> &find);
  // The same for a save that reports whether it saved: empty on Send (go on and send), true on Found
  // (the record stands: the save is done), false on Failed.
  std::optional<bool> settled(QWidget *parent, const std::function<std::optional<Json>()> &find);

 private:
  // The one question of a look that cannot tell; true when the user takes the record as the save,
  // false to save again, none to do neither.
  virtual std::optional<bool> ask_is_earlier_save(QWidget *parent, const QString &label);

  bool in_doubt_ = false;
  bool update_in_doubt_ = false;
  QDateTime sent_at_;  // when the first send in doubt started
};
