#pragma once
// Opening-stock documents: the form that creates a document or edits a draft (header pickers, a line
// grid filled through the line dialog), and the read-only details view with a local search and pages
// of 50 lines.
#include "core/json.h"
#include "ui/widgets/save_in_doubt.h"

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class CatalogService;
class LovService;
class PopupLov;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class OpeningStockForm : public QDialog {
  Q_OBJECT
 public:
  enum Column {
    Product,
    Variant,
    Unit,
    Quantity,
    UnitCost,
    Batch,
    Manufactured,
    Expiry,
    Serials,
    ColumnCount
  };
  // The line dialog's answer (it always fills both dates; a line read from a draft may have none).
  struct Line {
    Json product;  // LovItem: key, code, display_value
    Json variant;  // null when none
    Json unit;
    QString quantity;
    QString unit_cost;
    QString batch_number;
    std::optional<QDate> manufacturing_date;
    std::optional<QDate> expiry_date;
    QStringList serial_numbers;
  };
  // Runs the line dialog; nothing when it was not accepted. Tests replace it.
  using LineDialog = std::function<std::optional<Line>(OpeningStockForm &form)>;

  OpeningStockForm(LovService *lov, CatalogService *service, QWidget *parent = nullptr,
                   const std::optional<QString> &reference = std::nullopt,
                   const std::optional<Json> &detail = std::nullopt);

  void load_record(const Json &detail);
  void add_line();
  // Appends one grid row for the line (the texts the grid shows for a line added here).
  void append_line(const Line &line);
  void remove_line();
  // The save body (an edit's carries the version it loaded); raises ValidationError naming the line whose
  // quantity or cost does not read.
  Json payload() const;
  bool save();

  LineDialog line_dialog;
  PopupLov *company() const { return company_; }
  PopupLov *branch() const { return branch_; }
  PopupLov *location() const { return location_; }
  QTableWidget *lines() const { return lines_; }
  QPushButton *save_button() const { return save_; }

  // The line dialog itself (the default of `line_dialog`).
  std::optional<Line> run_line_dialog();

 private:
  LovService *lov_;
  CatalogService *service_;
  std::optional<QString> reference_;
  long long version_ = 1;  // of the draft being edited as loaded; 1, where every record starts, when none
  SaveInDoubt in_doubt_;
  PopupLov *company_ = nullptr;
  PopupLov *branch_ = nullptr;
  PopupLov *location_ = nullptr;
  QDateEdit *date_ = nullptr;
  QLineEdit *remarks_ = nullptr;
  QTableWidget *lines_ = nullptr;
  QPushButton *save_ = nullptr;
};

class OpeningStockDetailsDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int PAGE_SIZE = 50;
  explicit OpeningStockDetailsDialog(const Json &detail, QWidget *parent = nullptr);

  void apply_search(const QString &text);
  void change_page(int step);
  void render_page();

  static QString _quantity_text(const Json &value);
  static QString _money_text(const Json &value);
  static int _serial_count(const Json &value);

  int page() const { return page_; }
  // The lines that match the search, in view order.
  Json matching() const;
  QTableWidget *table() const { return table_; }
  QLabel *summary() const { return summary_; }
  QLabel *page_label() const { return page_label_; }
  QLineEdit *search() const { return search_; }
  QPushButton *previous_button() const { return previous_; }
  QPushButton *next_button() const { return next_; }

 private:
  Json detail_;
  Json lines_ = Json::array();
  std::vector<std::size_t> matching_;  // positions in lines_
  int page_ = 1;
  QLineEdit *search_ = nullptr;
  QTableWidget *table_ = nullptr;
  QLabel *summary_ = nullptr;
  QLabel *page_label_ = nullptr;
  QPushButton *previous_ = nullptr;
  QPushButton *next_ = nullptr;
};
