/*
 * Lets the user search and page through a list of values and pick one record. Typing, paging, page
 * size and refresh all end in load, which asks the service for the current page and hands a valid
 * answer to show_page. That rebuilds the grid and the pager from items_, so a grid row number is
 * also the index into items_, and accept_selection relies on this. A generation counter lets an
 * overtaken load drop its result.
 */
#include "ui/widgets/lov_dialog.h"

#include "api/api_request_error.h"
#include "core/guarded.h"
#include "core/text_repair.h"
#include "core/validation_error.h"
#include "services/lov_service.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/record_export.h"
#include "ui/widgets/table_helpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *lov_icon_button(const QString &icon, const QString &tip, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setIcon(IconManager::get(icon));
  button->setToolTip(tip);
  return button;
}

// "unit_price" -> "Unit Price".
QString column_heading(const QString &name) {
  QStringList words = QString(name).replace(u'_', u' ').split(u' ');
  for (QString &word : words)
    if (!word.isEmpty()) word = word.left(1).toUpper() + word.mid(1).toLower();
  return words.join(u' ');
}

// An absent, null, false, zero or empty value shows as an empty cell.
QString lov_cell_text(const Json &value) {
  // Json(0) also equals 0.0, so both blank the cell. Only the extra columns come through here;
  // code and display value go straight to value_text in show_page.
  if (value.is_null() || (value.is_boolean() && !value.get<bool>()) ||
      (value.is_number() && value == Json(0)) ||
      (value.is_string() && value.get_ref<const std::string &>().empty()) ||
      ((value.is_array() || value.is_object()) && value.empty()))
    return {};
  return value_text(value);
}

}  // namespace

// Builds the widgets, wires them and ends with the first load, which needs the labels, grid and
// search box to exist. A context that is not an object is replaced by an empty one, so the service
// is handed an object in every case.
LovDialog::LovDialog(const QString &title, const QString &lov_name, LovService *service, Json context,
                     QWidget *parent)
    : QDialog(parent),
      lov_name_(lov_name),
      service_(service),
      context_(context.is_object() ? std::move(context) : Json::object()) {
  setWindowTitle(title);
  resize(760, 500);
  auto *layout = new QVBoxLayout(this);

  auto *heading = new QLabel(title, this);
  heading->setTextFormat(Qt::PlainText);
  // Through the style sheet: the application's font rule would override setFont.
  heading->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: 600;"));
  layout->addWidget(heading);

  auto *tools = new QHBoxLayout;
  search_edit_ = new QLineEdit(this);
  search_edit_->setPlaceholderText(QStringLiteral("Search by code, name, or other available fields\u2026"));
  tools->addWidget(search_edit_, 1);
  auto *search_button = lov_icon_button(QStringLiteral("search"), QStringLiteral("Search"), this);
  auto *clear_button = lov_icon_button(QStringLiteral("clear"), QStringLiteral("Clear search"), this);
  auto *refresh_button = lov_icon_button(QStringLiteral("refresh"), QStringLiteral("Refresh"), this);
  tools->addWidget(search_button);
  tools->addWidget(clear_button);
  tools->addWidget(refresh_button);
  tools->addWidget(new QLabel(QStringLiteral("Page size"), this));
  page_size_choice_ = new QComboBox(this);
  page_size_choice_->addItems({QStringLiteral("20"), QStringLiteral("50"), QStringLiteral("100")});
  tools->addWidget(page_size_choice_);
  layout->addLayout(tools);

  grid_ = new QTableWidget(this);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->setVisible(false);
  // Brings the grid's key presses to eventFilter, where Enter picks the current row.
  grid_->installEventFilter(this);
  layout->addWidget(grid_, 1);

  message_ = new QLabel(this);
  message_->setAlignment(Qt::AlignCenter);
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  layout->addWidget(message_);

  auto *pager = new QHBoxLayout;
  previous_button_ = new QPushButton(QStringLiteral("Previous"), this);
  page_label_ = new QLabel(QStringLiteral("Page 1 of 1"), this);
  next_button_ = new QPushButton(QStringLiteral("Next"), this);
  select_button_ = new QPushButton(QStringLiteral("Select"), this);
  select_button_->setObjectName(QStringLiteral("primary"));
  // Qt passes Enter in a line edit on to the dialog, which would press an auto-default button.
  // With the property off on all four push buttons, Enter in the search box only searches.
  select_button_->setAutoDefault(false);
  auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_button->setAutoDefault(false);
  previous_button_->setAutoDefault(false);
  next_button_->setAutoDefault(false);
  previous_button_->setEnabled(false);
  next_button_->setEnabled(false);
  pager->addWidget(previous_button_);
  pager->addWidget(page_label_);
  pager->addWidget(next_button_);
  pager->addStretch(1);
  pager->addWidget(select_button_);
  pager->addWidget(cancel_button);
  layout->addLayout(pager);

  search_timer_ = new QTimer(this);
  search_timer_->setSingleShot(true);
  search_timer_->setInterval(SEARCH_DEBOUNCE_MS);

  connect(search_timer_, &QTimer::timeout, this, guarded([this] { reload_first(); }));
  // Each change restarts the single-shot timer, so three letters typed 100 ms apart cause one
  // load, 300 ms after the last.
  connect(search_edit_, &QLineEdit::textChanged, search_timer_, qOverload<>(&QTimer::start));
  connect(search_edit_, &QLineEdit::returnPressed, this, guarded([this] { reload_first(); }));
  connect(search_button, &QToolButton::clicked, this, guarded([this] { reload_first(); }));
  connect(clear_button, &QToolButton::clicked, this, guarded([this] { clear_search(); }));
  connect(refresh_button, &QToolButton::clicked, this, guarded([this] { load(); }));
  // textActivated reports only the user's choice, so the setCurrentText in change_page_size does
  // not call back into it.
  connect(page_size_choice_, &QComboBox::textActivated, this,
          guarded([this](const QString &text) { change_page_size(text); }));
  connect(previous_button_, &QPushButton::clicked, this, guarded([this] { previous_page(); }));
  connect(next_button_, &QPushButton::clicked, this, guarded([this] { next_page(); }));
  connect(select_button_, &QPushButton::clicked, this, guarded([this] { accept_selection(); }));
  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
  connect(grid_, &QTableWidget::cellDoubleClicked, this, guarded([this](int, int) { accept_selection(); }));

  load();
}

// Fetches page_ with the current search text and page size. A failure ends as text in the message
// label, and page_ keeps the page asked for, so Refresh repeats the same request.
void LovDialog::load() {
  // If events run during the search and a second load starts, say number 6 while 5 waits, then 5
  // finds the counter at 6 on its return and drops its answer or error.
  const int generation = ++request_generation_;
  message_->setText(QStringLiteral("Loading\u2026"));
  // An emptied grid has no current row. Until show_page fills it again, accept_selection therefore
  // picks nothing, although items_ still holds the previous page.
  grid_->setRowCount(0);
  Json answer;
  try {
    // Thrown inside the try, so a missing service is reported in the label like a failed request.
    if (!service_) throw ValidationError(QStringLiteral("No list service is available."));
    answer = service_->search(lov_name_, search_edit_->text(), page_, page_size_, context_);
    // An answer without "items" passes and counts as an empty list; one whose "items" is not an
    // array is refused.
    if (!answer.is_object() || (answer.contains("items") && !answer["items"].is_array()))
      throw ValidationError(QStringLiteral("The server returned an invalid list of values."));
  } catch (const std::exception &error) {
    if (generation != request_generation_) return;  // a newer load owns the dialog now
    message_->setText(
        QStringLiteral("Unable to load choices. %1  Use Refresh to retry.").arg(failure_text(error)));
    return;
  }
  if (generation != request_generation_) return;
  show_page(answer);
}

void LovDialog::show_page(const Json &answer) {
  items_ = Json::array();
  // Entries that are not objects are left out before the rows are counted, which keeps row numbers
  // and items_ indexes equal.
  for (const auto &item : answer.value("items", Json::array()))
    if (item.is_object()) items_.push_back(item);
  const Json pages = answer.value("total_pages", Json(0));
  // A null or textual count becomes 0, and so does a negative one such as -3.
  total_pages_ = pages.is_number() ? std::max(0, pages.get<int>()) : 0;

  // Records may carry different extra columns, so the names are gathered over the whole page, each
  // once, in the order first met. If one record has "city" and the next "city" and "zone", the
  // grid gets four columns: code, display value, City and Zone.
  QStringList extra;
  for (const auto &item : items_)
    if (item.contains("columns") && item["columns"].is_object())
      for (auto it = item["columns"].begin(); it != item["columns"].end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        if (!extra.contains(name)) extra << name;
      }

  ColumnPairs columns{{QStringLiteral("code"), QStringLiteral("Code")},
                      {QStringLiteral("display_value"), QStringLiteral("Display Value")}};
  for (const QString &name : extra) columns.push_back({name, column_heading(name)});
  grid_->setColumnCount(static_cast<int>(columns.size()));
  QStringList headings;
  for (const auto &column : columns) headings << column.second;
  grid_->setHorizontalHeaderLabels(headings);
  grid_->setRowCount(static_cast<int>(items_.size()));
  for (int row = 0; row < static_cast<int>(items_.size()); ++row) {
    const Json &item = items_[static_cast<size_t>(row)];
    // Both branches below are const objects, so values refers to one of them without a copy;
    // no_columns has to live as long as values does.
    const Json no_columns = Json::object();
    const Json &values =
        item.contains("columns") && item["columns"].is_object() ? item["columns"] : no_columns;
    for (int col = 0; col < static_cast<int>(columns.size()); ++col) {
      const QString &key = columns[static_cast<size_t>(col)].first;
      QString text;
      if (col == 0)
        text = value_text(item.value("code", Json()));
      else if (col == 1)
        text = value_text(item.value("display_value", Json()));
      else
        text = lov_cell_text(values.value(key.toStdString(), Json()));
      auto *cell = new QTableWidgetItem;
      // An empty text is passed as null, not as an empty string.
      format_table_item(cell, key, text.isEmpty() ? Json() : Json(text.toStdString()));
      grid_->setItem(row, col, cell);
    }
  }
  // Field names as keys, so dates, numbers and widths follow the column. The last column stretches:
  // the label when there are no extra columns, and never a middle column squeezed to its minimum.
  configure_data_table(grid_, columns, columns.back().first);

  if (items_.empty())
    message_->setText(QStringLiteral("No matching records"));
  else
    message_->setText(
        QStringLiteral("%1 matching record(s)").arg(value_text(answer.value("total_records", Json(0)))));
  // With no pages the label still reads "Page 1 of 1", and Next stays disabled because 1 < 0 is
  // false.
  page_label_->setText(QStringLiteral("Page %1 of %2").arg(page_).arg(total_pages_ > 0 ? total_pages_ : 1));
  previous_button_->setEnabled(page_ > 1);
  next_button_->setEnabled(page_ < total_pages_);
  // The first row becomes current, so Enter in the grid or Select works without a click first.
  if (!items_.empty()) grid_->selectRow(0);
}

void LovDialog::reload_first() {
  search_timer_->stop();  // this load answers any typing so far
  page_ = 1;
  load();
}

void LovDialog::clear_search() {
  const QSignalBlocker quiet(search_edit_);  // no second, delayed load for the emptied text
  search_edit_->clear();
  reload_first();
}

void LovDialog::previous_page() {
  page_ = std::max(1, page_ - 1);
  load();
}

void LovDialog::next_page() {
  // On page 3 of 3 this gives min(4, 3) = 3. With a total of 0 the bound is 1, so page_ never
  // drops below the first page.
  page_ = std::min(page_ + 1, total_pages_ > 0 ? total_pages_ : 1);
  load();
}

// Text that is no positive number changes nothing. Otherwise paging restarts, because page numbers
// depend on the size: 70 records have a page 4 at 20 a page but only page 1 at 100.
void LovDialog::change_page_size(const QString &text) {
  bool ok = false;
  const int size = text.toInt(&ok);
  if (!ok || size <= 0) return;
  page_size_ = size;
  page_size_choice_->setCurrentText(text);
  page_ = 1;
  load();
}

void LovDialog::accept_selection() {
  const int row = grid_->currentRow();
  if (row < 0 || row >= static_cast<int>(items_.size())) {
    QMessageBox::information(this, QStringLiteral("Select a record"),
                             QStringLiteral("Choose a record from the list first."));
    return;
  }
  // Stored before accept, so whoever reacts to the dialog closing can already read the record.
  selected_item_ = items_[static_cast<size_t>(row)];
  accept();
}

bool LovDialog::eventFilter(QObject *watched, QEvent *event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // An exception must not travel through Qt's event delivery, so this direct call is wrapped
      // just as the signal handlers are.
      guarded([this] { accept_selection(); })();
      // The key counts as handled, so neither the grid nor the dialog acts on it again.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
