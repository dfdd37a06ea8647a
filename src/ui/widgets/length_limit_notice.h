#pragma once
// A line field with a length limit says so when text does not fit, in place of dropping the rest
// without a word: typed or pasted text beyond the limit shows a note at the field.
#include <QObject>
#include <QString>

class QLineEdit;

class LengthLimitNotice : public QObject {
  Q_OBJECT
 public:
  explicit LengthLimitNotice(QObject *parent = nullptr);

  // "This field holds at most 300 characters; the rest was not entered."
  static QString text_for(int max_length);
  // Shows the note beside the field now.
  static void show_for(QLineEdit *field);
  // Watches `field` for input that is cut (once per field).
  static void watch(QLineEdit *field);

 protected:
  // Installed on the application: every line field with a limit is watched from its first focus.
  bool eventFilter(QObject *watched, QEvent *event) override;
};
