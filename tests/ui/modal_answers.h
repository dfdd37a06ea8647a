#pragma once
// Answers the modal windows a widget opens, in order: each handler gets the window that became modal.
// Message boxes are recorded as "title: text" so a test can compare what the user was told.
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>

class ModalAnswers : public QObject {
 public:
  using Handler = std::function<void(QWidget *)>;

  ModalAnswers() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &ModalAnswers::poll);
    timer_.start();
  }

  ModalAnswers &then(Handler handler) {
    handlers_.push_back(std::move(handler));
    return *this;
  }
  // Records the message box and presses its default (or only) button.
  ModalAnswers &then_accept_box() {
    return then([](QWidget *w) {
      if (auto *box = qobject_cast<QMessageBox *>(w)) box->accept();
    });
  }

  QStringList seen;  // "title: text" of each message box answered
  int pending() const { return static_cast<int>(handlers_.size()); }

 private:
  void poll() {
    QWidget *w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || (last_ && last_ == w) || handlers_.empty()) return;
    // A window whose handler is still running becomes active again when a box it opened closes; it is
    // not the next window to answer (on a slow build the timer fires in that gap).
    for (const QPointer<QWidget> &answering : answering_)
      if (answering == w) return;
    last_ = w;
    answering_.push_back(w);
    if (auto *box = qobject_cast<QMessageBox *>(w))
      seen << box->windowTitle() + QStringLiteral(": ") + box->text();
    // Answered from a fresh event: a handler that opens another modal window must not run inside this
    // timer's slot, or the timer would not fire again until that window closed.
    QTimer::singleShot(
        0, w, [self = QPointer<ModalAnswers>(this), handler = std::move(handlers_.front()), w] {
          handler(w);
          if (self) self->answering_.removeIf([w](const QPointer<QWidget> &p) { return !p || p == w; });
        });
    handlers_.pop_front();
  }

  QTimer timer_;
  std::deque<Handler> handlers_;
  QPointer<QWidget> last_;
  QList<QPointer<QWidget>> answering_;
};
