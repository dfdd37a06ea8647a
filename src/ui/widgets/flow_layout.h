#pragma once
// Items side by side in their order, going on to a further line where the next one would not fit, as a
// row of toolbar buttons that must read whole in a narrow window. With room it lays them out as a
// horizontal box with a trailing stretch does: at their preferred sizes, from the left, on one line.
#include <QLayout>
#include <QList>

class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget *parent = nullptr);
  ~FlowLayout() override;

  void addItem(QLayoutItem *item) override;
  void insertItem(int index, QLayoutItem *item);
  void insertWidget(int index, QWidget *widget);
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem *itemAt(int index) const override { return items_.value(index); }
  QLayoutItem *takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // The widest item: narrower than all of them on one line, the items take further lines.
  QSize minimumSize() const override;
  // Every item on one line.
  QSize sizeHint() const override;
  void setGeometry(const QRect &rect) override;
  void invalidate() override;

 private:
  // Places the items in `rect` (only measures unless `apply`); returns the height they take.
  int arrange(const QRect &rect, bool apply) const;
  int gap(const QLayoutItem *before, const QLayoutItem *item, Qt::Orientation orientation) const;

  QList<QLayoutItem *> items_;
};
