#pragma once
// The checkout's cart table. A scan changes a row or two of a cart that may hold hundreds, so only
// those are painted again: the viewport paints its own background (an update does not repaint the
// panels behind it, and a scroll moves the rows already painted), and rows added at the end are laid
// out without painting the rows above them again.
#include <QHeaderView>
#include <QTableWidget>
#include <optional>
#include <vector>

// The cart's column header. Its sections are highlighted while the selection meets their column and
// sunken while it takes the whole column; a selection moving from one row to another changes neither,
// so the header is painted again only when one of them changes.
class PosCartHeader : public QHeaderView {
 public:
  explicit PosCartHeader(QWidget *parent = nullptr);

 protected:
  void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  // Per section: whether the selection meets its column, and whether it takes all of it.
  std::vector<std::pair<bool, bool>> highlights() const;
  // What the whole header was last painted with; none when not painted whole since it changed.
  std::optional<std::vector<std::pair<bool, bool>>> painted_;
};

class PosCartTable : public QTableWidget {
 public:
  PosCartTable(int rows, int columns, QWidget *parent = nullptr);
  ~PosCartTable() override;

  void doItemsLayout() override;
  // Moves on whenever the fonts the cells are measured in may have changed: the table's own, its
  // style's, or the application's, which cells without a font of their own take.
  int font_generation();

 protected:
  bool viewportEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  // The first row added at the end since the last layout; -1 when nothing was added or something else
  // changed, which lays the table out and paints it whole.
  int appended_from_ = -1;
  bool whole_ = false;
  int font_generation_ = 0;
  QFont application_font_;
};
