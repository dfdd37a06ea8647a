#include "ui/widgets/length_limit_notice.h"

#include "core/guarded.h"

#include <QEvent>
#include <QLineEdit>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {
// QLineEdit's own maximum: a field at it has no limit of ours.
constexpr int kUnlimited = 32767;
constexpr char kWatched[] = "posLengthLimitWatched";
}  // namespace

LengthLimitNotice::LengthLimitNotice(QObject *parent) : QObject(parent) {}

QString LengthLimitNotice::text_for(int max_length) {
  return u"This field holds at most %1 characters; the rest was not entered."_s.arg(max_length);
}

void LengthLimitNotice::show_for(QLineEdit *field) {
  QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), text_for(field->maxLength()), field);
}

void LengthLimitNotice::watch(QLineEdit *field) {
  if (field->property(kWatched).toBool()) return;
  field->setProperty(kWatched, true);
  // The field reports input it refused; at its limit that is text that did not fit.
  connect(field, &QLineEdit::inputRejected, field, guarded([field] {
            if (field->maxLength() < kUnlimited && field->text().size() >= field->maxLength())
              show_for(field);
          }));
}

bool LengthLimitNotice::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusIn)
    if (auto *field = qobject_cast<QLineEdit *>(watched); field && field->maxLength() < kUnlimited)
      watch(field);
  return QObject::eventFilter(watched, event);
}
