/*
 * Declares the dialog's state and the slots that change it. The slots set page, size or search
 * text and then load, and a successful load refreshes the items, total and widgets. The accessors
 * expose that state and the widgets for reading from outside.
 */
#pragma once
// The paged, searchable list-of-values dialog that the picker fields open. Lives for one pick: paging,
// page size and search text start afresh each time. Requests run on the UI thread; only the newest
// load fills the grid.
#include "core/json.h"

#include <QDialog>
#include <optional>

class LovService;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;

class LovDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int SEARCH_DEBOUNCE_MS = 300;

  LovDialog(const QString &title, const QString &lov_name, LovService *service, Json context = Json::object(),
            QWidget *parent = nullptr);

  // Empty until accept_selection succeeds, so a cancelled dialog leaves it empty. The reference
  // points into the dialog: copy the record if it must outlive it.
  const std::optional<Json> &selected_item() const { return selected_item_; }
  int page() const { return page_; }
  int page_size() const { return page_size_; }
  int total_pages() const { return total_pages_; }
  const Json &items() const { return items_; }
  int request_generation() const { return request_generation_; }

  QLineEdit *search_edit() const { return search_edit_; }
  QComboBox *page_size_choice() const { return page_size_choice_; }
  QTableWidget *grid() const { return grid_; }
  QLabel *message() const { return message_; }
  QLabel *page_label() const { return page_label_; }
  QPushButton *previous_button() const { return previous_button_; }
  QPushButton *next_button() const { return next_button_; }
  QPushButton *select_button() const { return select_button_; }
  QTimer *search_timer() const { return search_timer_; }

 public Q_SLOTS:
  void load();
  void reload_first();
  void clear_search();
  void previous_page();
  void next_page();
  void change_page_size(const QString &text);
  void accept_selection();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void show_page(const Json &answer);

  QString lov_name_;
  // Not deleted here, so it must outlive the dialog's loads. Null is allowed: a load then shows a
  // message.
  LovService *service_;
  Json context_;
  int page_ = 1;
  int page_size_ = 20;
  // 0 means no usable page count, either before the first answer or because the answer gave none.
  int total_pages_ = 0;
  Json items_ = Json::array();
  std::optional<Json> selected_item_;
  // Goes up by one at the start of each load, failed ones included.
  int request_generation_ = 0;

  QLineEdit *search_edit_ = nullptr;
  QComboBox *page_size_choice_ = nullptr;
  QTableWidget *grid_ = nullptr;
  QLabel *message_ = nullptr;
  QLabel *page_label_ = nullptr;
  QPushButton *previous_button_ = nullptr;
  QPushButton *next_button_ = nullptr;
  QPushButton *select_button_ = nullptr;
  QTimer *search_timer_ = nullptr;
};
