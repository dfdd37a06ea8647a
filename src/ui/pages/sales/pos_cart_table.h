#pragma once
// The checkout's cart table. A scan changes a row or two of a cart that may hold hundreds, so only
// those are painted again: the viewport paints its own background (an update does not repaint the
// panels behind it, and a scroll moves the rows already painted), and rows added at the end are laid
// out without painting the rows above them again.
#include <QTableWidget>

class PosCartTable : public QTableWidget {
 public:
  PosCartTable(int rows, int columns, QWidget *parent = nullptr);
  ~PosCartTable() override;

  void doItemsLayout() override;

 protected:
  bool viewportEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  // The first row added at the end since the last layout; -1 when nothing was added or something else
  // changed, which lays the table out and paints it whole.
  int appended_from_ = -1;
  bool whole_ = false;
};
