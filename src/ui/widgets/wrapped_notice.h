#pragma once
// A word-wrapped label that keeps the height it worked out for a width until its text, font, style or
// margins change. QLabel lays its text out again each time a layout asks, and a layout pass asks more
// than once for every layout above it (a stack asks each page, shown or not).
#include <QLabel>
#include <QVarLengthArray>

class WrappedNoticeLabel : public QLabel {
  Q_OBJECT

 public:
  explicit WrappedNoticeLabel(const QString &text, QWidget *parent = nullptr);

  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent *event) override;

 private:
  // What the kept heights were worked out from, beside the font and style (their changes clear them).
  struct Source {
    QString text;
    int margin = 0, indent = 0;
    Qt::Alignment alignment;
    bool word_wrap = false;
    bool operator==(const Source &) const = default;
  };
  Source source() const;
  mutable Source kept_for_;
  mutable QVarLengthArray<std::pair<int, int>, 4> heights_;
};
