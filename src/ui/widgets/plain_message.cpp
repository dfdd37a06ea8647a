/*
 * Shows messages as plain text and shortens long ones to an excerpt, with the full text moved to
 * the details. Boxes opened here are shortened before they run; the event filter does the same for
 * other message boxes when they are shown.
 */
#include "ui/widgets/plain_message.h"

#include <QEvent>
#include <QMessageBox>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Past these the text goes to the details part.
constexpr qsizetype kShownCharacters = 600;
constexpr qsizetype kShownLines = 12;
// Applied to each shown line; only a line over three times this length, 480 characters, makes a
// text count as too long by itself.
constexpr qsizetype kLineCharacters = 160;

void plain_box(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) {
  QMessageBox message(icon, title, text, QMessageBox::Ok, parent);
  message.setTextFormat(Qt::PlainText);
  message.setDefaultButton(QMessageBox::Ok);
  keep_to_screen(message);
  message.exec();
}

}  // namespace

void information(QWidget *parent, const QString &title, const QString &text) {
  plain_box(parent, QMessageBox::Information, title, text);
}

void warning(QWidget *parent, const QString &title, const QString &text) {
  plain_box(parent, QMessageBox::Warning, title, text);
}

void keep_to_screen(QMessageBox &box) {
  const QString text = box.text();
  const QStringList lines = text.split(u'\n');
  // A single line of 500 characters is within both other limits but over 480, so it is cut as
  // well.
  const bool long_line = std::any_of(lines.begin(), lines.end(),
                                     [](const QString &line) { return line.size() > kLineCharacters * 3; });
  if (text.size() <= kShownCharacters && lines.size() <= kShownLines && !long_line) return;
  QStringList shown;
  qsizetype characters = 0;
  for (const QString &line : lines) {
    // Checked before a line is added, so the last one may pass the limit: 599 characters plus a
    // cut line of 161 make 760.
    if (shown.size() >= kShownLines || characters >= kShownCharacters) break;
    const QString part = line.size() > kLineCharacters ? line.left(kLineCharacters) + u"…"_s : line;
    shown << part;
    characters += part.size();
  }
  // Rich text would read the first lines as markup: the box shows them as written.
  box.setTextFormat(Qt::PlainText);
  box.setText(shown.join(u'\n') + u"\n…\n\nThe whole message is under Show Details."_s);
  // Details the box already had are kept, after the full message.
  const QString details = box.detailedText();
  box.setDetailedText(details.isEmpty() ? text : text + u"\n\n"_s + details);
}

bool MessageBoxBounds::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Show)
    if (auto *box = qobject_cast<QMessageBox *>(watched)) keep_to_screen(*box);
  // The base class returns false, so the box still receives its Show event.
  return QObject::eventFilter(watched, event);
}
