#pragma once
// A form whose save may have been stored (its answer was lost) looks for what it sent before it sends
// it again, and says when it finds it; one press, one record, even across a lost answer.
#include "core/json.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

class SaveInDoubt {
 public:
  enum class Check { Send, Found, Failed };

  // Runs `send`; when it fails with an unknown outcome, the save is in doubt from then on. Whatever
  // `send` throws goes on to the caller.
  void run(const std::function<void()> &send);
  bool in_doubt() const { return in_doubt_; }
  void clear() { in_doubt_ = false; }

  // Before a save: Send when nothing is in doubt or `find` finds nothing (the doubt is then over).
  // Found when it finds the record: the user is told it was stored (named by `saved_record_label`) and
  // not saved again. Failed when the look itself fails: the user is told, and nothing is sent.
  Check check(QWidget *parent, const std::function<std::optional<Json>()> &find);
  // The same for a save that reports whether it saved: empty on Send (go on and send), true on Found
  // (the record stands: the save is done), false on Failed.
  std::optional<bool> settled(QWidget *parent, const std::function<std::optional<Json>()> &find);

 private:
  bool in_doubt_ = false;
};
