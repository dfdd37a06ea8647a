#pragma once
// The texts of a kitchen ticket's card, laid out and drawn by one widget: a full board of labels would
// make, style and lay out five or six widgets per ticket, which is most of the time a board takes to
// appear. Every text is plain and wraps at the card's width.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class TicketText : public QWidget {
  Q_OBJECT
 public:
  // Heading (13 pt bold), order and table lines, one item each (12 pt, weight 650), the order note.
  enum class Part { Title, Meta, Item, OrderNote };
  struct Line {
    Part part;
    QString text;
  };
  // Space between two lines, as between the widgets of a card's layout.
  static constexpr int SPACING = 9;

  explicit TicketText(QWidget *parent = nullptr);

  void set_lines(QList<Line> lines);
  // Replaces the text of the first line of that part (the heading, the order line).
  void set_text(Part part, const QString &text);
  QStringList texts(Part part) const;
  QString text(Part part) const;
  QFont font_of(Part part) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  // The drawn rectangle of each line at `width`, top to bottom.
  QList<QRect> layout_at(int width) const;
  void changed();

  QList<Line> lines_;
  // The layouts last asked for: a layout pass asks at the hint's width and at the card's own.
  struct Laid {
    int width = -1;
    QList<QRect> rects;
  };
  mutable Laid laid_[3];
  // Each line's size unwrapped; empty until a layout needs it.
  mutable QList<QSize> natural_;
  mutable int next_laid_ = 0;
};
