#pragma once
// The one way a screen holds its buttons while a request they started runs.
#include <QList>
#include <QPointer>
#include <QString>

class QPushButton;

// From its start the buttons (null ones left out) are disabled, the first showing `busy_text` when one
// is given, and painted at once: a request on the window's thread holds the event loop, so nothing
// would be drawn before it ends (a request on a worker, Runs::OnWorker, leaves the painting to the
// event loop). release(), or the end of the holder, makes them ready again, the first with the text it
// had. With Ready::Later they take presses again only from the next turn of the event loop, so presses
// queued while the request blocked the window reach them disabled. For a request on a worker the
// holder lives until the report (the report's closure holds it).
class BusyButtons {
 public:
  enum class Ready { Now, Later };
  enum class Runs { Here, OnWorker };
  explicit BusyButtons(const QList<QPushButton *> &buttons, const QString &busy_text = {},
                       Ready ready = Ready::Now, Runs runs = Runs::Here);
  ~BusyButtons();
  BusyButtons(const BusyButtons &) = delete;
  BusyButtons &operator=(const BusyButtons &) = delete;
  // Ready again now (a message about the request comes next); the end of the holder then does nothing.
  void release();
  // The request is done or its outcome in doubt: the release gives the first its text back and leaves
  // the buttons disabled, so no second post goes from them.
  void stay_disabled() { stay_disabled_ = true; }

 private:
  QList<QPointer<QPushButton>> buttons_;
  QString idle_text_;
  bool busy_text_shown_ = false;
  Ready ready_;
  bool released_ = false;
  bool stay_disabled_ = false;
};
