#pragma once
// A label and a push button that end their text with "…" when they get less width than it needs, in
// place of cutting it off mid-letter. text() stays whole, so tooltips, the module search and tests
// keep reading the full name.
#include <QLabel>
#include <QPushButton>
#include <utility>

class ElidingLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

  // With wrapping on, a text short of room on one line breaks between words onto a second line, as
  // the button's does: the label asks its layout for the height of its lines and at least the width
  // of the longer of two, and only where it gets less still does the text end in "…". Off by default.
  void set_wrapping(bool on);
  bool wrapping() const { return wrapping_; }

  // The text as it is drawn at the label's current width, lines ending in "\n" (of a huge text, at
  // most its first MAX_CELL_TEXT characters are measured).
  QString shown_text() const;
  // Whether the text is drawn cut short; the tool tip then shows it whole, unless one is set.
  bool elided() const;

  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  // The text as drawn in a label of that width, and whether any of it is left out.
  std::pair<QString, bool> shown_at(int width) const;

  bool wrapping_ = false;
};

// A one-line label for a text that holds record values (such as a product's name): it never wraps nor
// widens its layout, whatever the text's length; what does not fit ends in "…" and reads whole in its
// tool tip.
ElidingLabel *record_line_label(const QString &text, QWidget *parent);

class ElidingPushButton : public QPushButton {
  Q_OBJECT

 public:
  using QPushButton::QPushButton;

  // With wrapping on, a text short of room on one line breaks between words onto a second line, as
  // evenly as the words allow, and the button grows to two lines; it asks its layout for at least
  // the width of the longer of two, and only what the second line still cannot hold ends in "…".
  // Off by default.
  void set_wrapping(bool on);
  bool wrapping() const { return wrapping_; }

  // The text as it is drawn at the button's current width, beside its icon; lines end in "\n".
  QString shown_text() const;

  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  // The text as drawn in a button of that width.
  QString shown_at(int width) const;

  bool wrapping_ = false;
};
