#pragma once
// What the forms of several workspaces share: a Yes / No question and posting a request with its buttons
// held.
#include <QList>
#include <QString>
#include <functional>

class QPushButton;
class QWidget;

// Yes / No, No by default; true for Yes.
bool question(QWidget *parent, const QString &title, const QString &text);

// Runs `send` with `buttons` disabled (null ones left out) and enables them again before any message; a
// failure is shown under `failure_title` over `parent`. True when the request succeeded.
bool post_with(QWidget *parent, const QList<QPushButton *> &buttons, const QString &failure_title,
               const std::function<void()> &send);
// post_with for a form's Save: the first button reads "Saving…" while the request runs.
bool save_with(QWidget *parent, const QList<QPushButton *> &buttons, const QString &failure_title,
               const std::function<void()> &send);
