#pragma once
// A label and a push button that end their text with "…" when they get less width than it needs, in
// place of cutting it off mid-letter. text() stays whole, so tooltips, the module search and tests
// keep reading the full name.
#include <QLabel>
#include <QPushButton>

class ElidingLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

  // The text as it is drawn at the label's current width.
  QString shown_text() const;

 protected:
  void paintEvent(QPaintEvent *event) override;
};

class ElidingPushButton : public QPushButton {
  Q_OBJECT

 public:
  using QPushButton::QPushButton;

  // The text as it is drawn at the button's current width, beside its icon.
  QString shown_text() const;

 protected:
  void paintEvent(QPaintEvent *event) override;
};
