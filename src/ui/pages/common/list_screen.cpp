/*
 * Builds a searchable, paged table over one server path and runs the toolbar around it. build()
 * has to come first, as it creates the widgets the other methods use. load() then fetches a page,
 * read_answer checks it and show_answer fills the table, the pager and the message. items_ keeps
 * the records shown, and an index in each row's first cell leads from a sorted row back to its
 * record. Posting a request, closing a form and turning a page lead back to load(), while
 * place_toolbar moves the buttons as the width or the selection changes.
 */
#include "ui/pages/common/list_screen.h"

#include "core/text_repair.h"
#include "core/whole_numbers.h"

#include "api/api_client.h"
#include "core/guarded.h"
#include "services/area_service.h"
#include "services/import_service.h"
#include "services/record_member.h"
#include "services/spreadsheet_import_service.h"
#include "ui/dialogs/purchasing_print_preview.h"
#include "ui/dialogs/spreadsheet_import_dialog.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/record_export.h"
#include "ui/widgets/reload_after_unknown_outcome.h"
#include "ui/widgets/table_helpers.h"
#include "ui/widgets/workflow_runner.h"

#include <QAbstractItemView>
#include <QColor>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The position of the row's record in the last answer and its reference, kept on the first cell so
// they follow the sort.
constexpr int kRowIndexRole = Qt::UserRole;
constexpr int kRowReferenceRole = Qt::UserRole + 1;
constexpr int kReadableSearchWidth = 200;  // below this a search box no longer shows its hint

}  // namespace

const Json &ListScreen::member(const Json &record, const char *key) { return record_member(record, key); }

// Takes a JSON number or a string that parses in full: "12" gives 12, while "12a", null and other
// types give the fallback, as does a number json_whole has no value for.
long long ListScreen::whole(const Json &value, long long fallback) {
  if (value.is_number()) return json_whole<long long>(value).value_or(fallback);
  if (value.is_string()) {
    bool ok = false;
    const long long n = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
    if (ok) return n;
  }
  return fallback;
}

QString ListScreen::text_of(const Json &record, const char *key) { return value_text(member(record, key)); }

QPushButton *ListScreen::action_button(const QString &text, const QString &icon,
                                       std::function<void()> handler, bool primary, QWidget *parent) {
  return ::action_button(text, icon, std::move(handler), primary, parent);
}

ListScreen::ListScreen(const QString &title, const QString &path, const QString &icon,
                       const QList<ScreenColumn> &columns, AreaService *service, const ImportService *imports,
                       const Look &look, QWidget *parent)
    : QWidget(parent),
      title_(title),
      path_(path),
      icon_(icon),
      columns_(columns),
      area_(service),
      import_service_(imports),
      look_(look) {
  if (!look_.object_name.isEmpty()) setObjectName(look_.object_name);
}

ListScreen::~ListScreen() = default;

void ListScreen::build(const QList<Action> &actions, const QSet<QString> &permissions,
                       const Imports &imports) {
  actions_ = actions;
  imports_ = imports;
  layout_ = new QVBoxLayout(this);

  heading_ = new QHBoxLayout;
  search_ = new QLineEdit(this);
  search_->setPlaceholderText(look_.search_placeholder);
  search_->setMaxLength(200);
  // Without the reset to page 1 the new search asks for the page number in use before it.
  connect(search_, &QLineEdit::returnPressed, this, guarded([this] {
            if (look_.search_from_first_page) page_ = 1;
            load();
          }));
  if (look_.inline_heading) {
    title_label_ = new QLabel(title_, this);
    title_label_->setTextFormat(Qt::PlainText);
    title_label_->setObjectName(u"h2"_s);
    title_label_->setStyleSheet(u"font-size:16pt;font-weight:700;"_s);
    heading_->addWidget(title_label_);
    heading_->addStretch(1);
    search_->setMinimumWidth(200);
    heading_->addWidget(search_);
  } else {
    add_heading(heading_);
  }
  layout_->addLayout(heading_);

  search_row_ = new QHBoxLayout;
  toolbar_row_ = new FlowLayout;
  // The buttons beside the title or the search sit in one widget that moves to a row of its own when
  // the row is short of room (see place_toolbar); short of room there too, they go on over further lines.
  toolbar_ = new QWidget(this);
  // Installed on toolbar_ itself, which is why buttons_layout can get it back from the widget with
  // a cast.
  auto *beside = new FlowLayout(toolbar_);
  beside->setContentsMargins(0, 0, 0, 0);
  if (!look_.inline_heading) {
    search_row_->addWidget(search_, 1);
    add_filters(search_row_);
  }
  for (const Action &action : actions_) {
    QPushButton *button = action_button(action.label, action.icon, action.run, action.primary, this);
    const bool permitted =
        action.permission.isEmpty() || permissions.isEmpty() || permissions.contains(action.permission);
    button->setVisible(action.offered && permitted);
    toolbar_buttons_.insert(action.id, button);
    FlowLayout *row = look_.inline_heading || action.beside_search ? beside : toolbar_row_;
    row->addWidget(button);
    // Remembers the row whose buttons come and go with the selection; the spacer below is put into
    // that row.
    if (action.shown_for) selection_row_ = row;
  }
  if (selection_row_) {
    // Right after the last button a selection shows.
    int after = 0;
    for (const Action &action : actions_)
      if (action.shown_for) after = selection_row_->indexOf(toolbar_buttons_.value(action.id)) + 1;
    // Fills the width of the selection buttons that are hidden at the moment, so that the buttons
    // after them keep their place when another row is selected. It starts at 0 and update_actions
    // sets its width.
    selection_room_ = new QSpacerItem(0, 0, QSizePolicy::Maximum, QSizePolicy::Minimum);
    selection_row_->insertItem(after, selection_room_);
  }
  wrap_row_ = new QHBoxLayout;
  wrap_row_->addStretch(1);
  if (look_.inline_heading) {
    heading_->addWidget(toolbar_);
    layout_->addLayout(wrap_row_);
    add_filters(search_row_);
    search_row_->addStretch(1);
    layout_->addLayout(search_row_);
  } else {
    if (beside->isEmpty()) {
      // No button stands beside the search. The null pointer makes place_toolbar return at once
      // and buttons_layout fall back to toolbar_row_.
      delete toolbar_;
      toolbar_ = nullptr;
    } else {
      search_row_->addWidget(toolbar_);
    }
    layout_->addLayout(search_row_);
    layout_->addLayout(wrap_row_);
    if (toolbar_row_->count() > 0) layout_->addLayout(toolbar_row_);
  }
  // A toolbar row that holds no button joins no layout, so nothing would delete it.
  if (!toolbar_row_->parent()) {
    delete toolbar_row_;
    toolbar_row_ = nullptr;
  }
  table_ = new QTableWidget(0, static_cast<int>(columns_.size()), this);
  QStringList headings;
  for (const ScreenColumn &c : columns_) headings << c.label;
  table_->setHorizontalHeaderLabels(headings);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(look_.alternating_rows);
  // Server order until the user picks a column; the sales screens open sorted by the first column.
  if (look_.sortable) {
    // Set before sorting is turned on, because setSortingEnabled(true) sorts at once by the
    // current indicator. Section -1 stands for no column, so the rows stay as they came.
    if (look_.inline_heading)
      table_->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    else
      table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table_->setSortingEnabled(true);
  }
  configure_data_table(table_, column_pairs(columns_), look_.stretch_column);
  connect(table_, &QTableWidget::cellDoubleClicked, this, guarded([this] { view_selected(); }));
  // The current cell and the selection can change apart, so both signals are connected. One click
  // may run update_actions twice; it works everything out anew from the current row, so the second
  // run gives the same result.
  connect(table_, &QTableWidget::currentCellChanged, this, guarded([this] { update_actions(); }));
  connect(table_, &QTableWidget::itemSelectionChanged, this, guarded([this] { update_actions(); }));
  layout_->addWidget(table_, 1);

  auto *footer = new QHBoxLayout;
  message_ = plain_label(look_.ready_text, this);
  if (look_.inline_heading) {
    message_->setWordWrap(true);
    footer->addWidget(message_, 1);
  } else {
    footer->addWidget(message_);
    footer->addStretch();
  }
  if (look_.icon_pager) {
    previous_ = action_button(
        u"Previous"_s, u"previous"_s, [this] { previous_page(); }, false, this);
    next_ = action_button(
        u"Next"_s, u"next"_s, [this] { next_page(); }, false, this);
  } else {
    previous_ = new QPushButton(u"Previous"_s, this);
    next_ = new QPushButton(u"Next"_s, this);
    connect(previous_, &QPushButton::clicked, this, guarded([this] { previous_page(); }));
    connect(next_, &QPushButton::clicked, this, guarded([this] { next_page(); }));
  }
  page_label_ = plain_label(u"Page 1"_s, this);
  footer->addWidget(previous_);
  footer->addWidget(page_label_);
  footer->addWidget(next_);
  layout_->addLayout(footer);

  // Queued to the event loop, so the first request starts after build() and its caller have
  // returned. With this as the context, the call is dropped if the screen is deleted first.
  if (look_.first_load) QTimer::singleShot(0, this, guarded([this] { load(); }));
}

void ListScreen::add_heading(QHBoxLayout *row) {
  auto *badge = new QPushButton(IconManager::get(icon_), QString(), this);
  badge->setFlat(true);
  row->addWidget(badge);
  auto *titles = new QVBoxLayout;
  auto *title_label = plain_label(title_, this);
  title_label->setStyleSheet(u"font-size:16pt;font-weight:700;"_s);
  auto *trail = plain_label(look_.trail + title_, this);
  trail->setStyleSheet(u"color:%1;"_s.arg(look_.trail_colour));
  titles->addWidget(title_label);
  titles->addWidget(trail);
  row->addLayout(titles);
  row->addStretch();
  if (look_.logo) {
    auto *logo = new BrandLogo(true, this);
    logo->setFixedSize(100, 42);
    row->addWidget(logo);
  }
}

QString ListScreen::load_failure_text(const std::exception &error) {
  return look_.load_failure + failure_text(error);
}

// "Goods In/Out" becomes "goods_in_out.csv". The slash has to go, since a file dialog would read
// it as a folder separator.
QString ListScreen::export_file_name(const QString &title) {
  return title.toLower().replace(u' ', u'_').replace(u'/', u'_') + u".csv"_s;
}

// Both load() and export_pages get their records here, the first with kPageSize a page and the
// second with 100, so a change to what is fetched reaches the table and the export alike.
Json ListScreen::fetch_page(const QString &search, int page, int page_size) {
  return area_->list(path_, search, page, page_size);
}

// Lets an object through, and a bare array just where the look allows it. The exception is meant
// for load(), which shows its text in the message line.
Json ListScreen::read_answer(const Json &answer) {
  if (!answer.is_object() && !(look_.bare_lists && answer.is_array()))
    throw std::runtime_error(look_.invalid_answer.toStdString());
  return answer;
}

QString ListScreen::count_text(const Json &answer, long long records) const {
  Q_UNUSED(answer)
  return look_.count_text.arg(records);
}

QString ListScreen::reference_of(const Json &record) const { return text_of(record, "reference"); }

void ListScreen::fill_cell(QTableWidgetItem *item, const ScreenColumn &column, const Json &record) const {
  const std::string key = column.field.toStdString();
  format_table_item(item, column.field, member(record, key.c_str()));
  if (column.field != u"status"_s || look_.status_colours.isEmpty()) return;
  const QString status = text_of(record, "status");
  // The status is looked up exactly as the server spells it. One without a colour of its own keeps
  // the default text colour and, with badges on, shows its raw text without the dot.
  const QString colour = look_.status_colours.value(status);
  // The badge's statuses are single words: "POSTED" reads "Posted".
  if (look_.status_badges)
    item->setText(colour.isEmpty() ? status : u"● "_s + status.left(1) + status.mid(1).toLower());
  if (!colour.isEmpty()) item->setForeground(QColor(colour));
}

ListAction ListScreen::common_action(ListActionId id) {
  static const QHash<ListActionId, std::pair<QString, QString>> common = {
      {ListActionId::Refresh, {u"Refresh"_s, u"refresh"_s}},
      {ListActionId::View, {u"View"_s, u"view"_s}},
      {ListActionId::Print, {u"Print"_s, u"print"_s}},
      {ListActionId::Export, {u"Export"_s, u"export"_s}},
      {ListActionId::Import, {u"Import"_s, u"import"_s}},
      {ListActionId::SampleTemplate, {u"Sample Template"_s, u"template"_s}},
      {ListActionId::Filters, {u"Filters"_s, u"filter"_s}}};
  // A button neither the workspace nor every workspace has would do nothing.
  Q_ASSERT(common.contains(id));
  // The lookup on a const QHash returns a copy, which the reference keeps alive to the end of the
  // function. Where Q_ASSERT is compiled out, an id outside the table gives an empty label and
  // icon. No handler is set here; toolbar_action adds it.
  const auto &[label, icon] = common[id];
  return Action{id, label, icon};
}

// Joins the captions and icons with the handlers by action id. The ids come from `looks` alone: a
// handler without a look is left out, and a look without a handler gets an empty function.
ListScreen::OwnActions ListScreen::own_actions(const OwnLooks &looks,
                                               const QHash<ListActionId, std::function<void()>> &run) {
  OwnActions own;
  for (auto it = looks.begin(); it != looks.end(); ++it)
    own.insert(it.key(), {it->first, it->second, run.value(it.key())});
  return own;
}

QString ListScreen::caption_of(ListActionId id, const OwnLooks &looks) {
  const auto it = looks.constFind(id);
  return it != looks.constEnd() ? it->first : common_action(id).label;
}

// An entry in `own` replaces the common action as a whole, handler included: an own Refresh entry
// without a handler does not fall back to load().
ListAction ListScreen::toolbar_action(ListActionId id, const OwnActions &own) {
  if (const auto it = own.constFind(id); it != own.constEnd())
    return Action{id, it->label, it->icon, it->run};
  Action action = common_action(id);
  switch (id) {
    case ListActionId::Refresh:
      action.run = [this] { load(); };
      break;
    case ListActionId::View:
      action.run = [this] { view_selected(); };
      break;
    case ListActionId::Print:
      action.run = [this] { print_selected(); };
      break;
    case ListActionId::Export:
      action.run = [this] { export_rows(); };
      break;
    case ListActionId::Import:
      action.run = [this] { import_rows(); };
      break;
    case ListActionId::SampleTemplate:
      action.run = [this] { download_template(); };
      break;
    case ListActionId::Filters:
      action.run = [this] { message_->setText(look_.filters_note); };
      break;
    default:
      break;
  }
  return action;
}

QComboBox *ListScreen::status_combo(const QStringList &statuses) {
  status_filter_ = new QComboBox(this);
  status_filter_->addItems(statuses);
  return status_filter_;
}

bool ListScreen::row_or_tell(const QString &title) {
  if (table_->currentRow() >= 0) return true;
  information(this, title, u"Select a record first."_s);
  return false;
}

// Stricter than row_or_tell, which asks just for a current row: a row whose record has an empty
// reference counts as not selected here.
std::optional<QString> ListScreen::reference_or_tell(const QString &title, const QString &text) {
  const std::optional<QString> reference = selected_reference();
  if (!reference) information(this, title, text);
  return reference;
}

// Returns false when send() throws a std::exception, true otherwise, even if the reload then
// fails, since load() reports that itself. Without before_reload the reload runs inside the inner
// scope, with the button and the bound still held. With it, that scope ends first, so both are let
// go before before_reload runs, and a second bound covers the reload.
bool ListScreen::post_then_reload(std::optional<ListActionId> button, const QString &failure_title,
                                  const std::function<void()> &send, bool later,
                                  const std::function<void()> &before_reload) {
  {
    // One press, one request: the button stays disabled until the answer is in. The post and the
    // reload after it hold the window one bound in all.
    const BusyButtons busy({button ? toolbar_buttons_.value(*button) : nullptr}, {},
                           later ? BusyButtons::Ready::Later : BusyButtons::Ready::Now);
    std::optional<PressBound> press(std::in_place);
    try {
      send();
    } catch (const std::exception &error) {
      // Ended before the warning opens, so the bound covers the request and not the time the
      // message stays on screen.
      press.reset();
      warning(this, ::failure_title(error, failure_title), failure_text(error));
      return false;
    }
    if (!before_reload) {
      load();
      return true;
    }
  }
  before_reload();
  const PressBound press;  // the reload after what before_reload showed
  load();
  return true;
}

// Leaves the request to run_workflow, which gets std::nullopt when no row with a reference is
// selected, and load() as its callback. The button is held while it runs.
void ListScreen::workflow_step(std::optional<ListActionId> button, const QString &action,
                               bool reason_required) {
  const BusyButtons busy({button ? toolbar_buttons_.value(*button) : nullptr}, {}, BusyButtons::Ready::Later);
  run_workflow(
      this, *area_, path_, selected_reference(), action, [this] { load(); }, reason_required);
}

void ListScreen::reload_after(const std::function<bool()> &form) {
  // Has to exist before the form opens, to cover the whole time the form is up. A form that
  // returns true is reloaded for below; after one that returns false, any reload is left to this
  // object.
  const ReloadAfterUnknownOutcome reload_after_unknown([this] { load(); });
  if (form()) {
    const PressBound press;  // continues the bound of the save that closed the form
    load();
  }
}

void ListScreen::load() {
  if (look_.loading_text) message_->setText(u"Loading…"_s);
  Json answer;
  try {
    answer = read_answer(fetch_page(search_->text(), page_, kPageSize));
  } catch (const std::exception &error) {
    // An answer that read_answer refuses ends here too, like a failed request. The return leaves
    // items_, the rows and the pager as they were, so the last good page stays on view.
    message_->setText(load_failure_text(error));
    return;
  }
  show_answer(answer);
}

void ListScreen::show_answer(const Json &answer) {
  const Json &items = answer.is_array() ? answer : member(answer, "items");
  // Anything but an array becomes an empty one, so show_rows and selected_item can count on items_
  // being an array.
  items_ = items.is_array() ? items : Json::array();
  show_rows();
  // Needs the new items_, and has to run before update_actions at the end, which works out the
  // spacer from the width measured here.
  reserve_selection_room();
  const long long shown_page = whole(member(answer, "page"), 1);
  const long long total_pages = whole(member(answer, "total_pages"), 1);
  // Clamped while still a long long, so the cast cannot overflow: 0 pages becomes 1 and
  // 5,000,000,000 becomes 1,000,000,000. The upper bound also leaves room for the page_ + step sum
  // in turn_page.
  total_pages_ = static_cast<int>(std::clamp<long long>(total_pages, 1, 1'000'000'000));
  page_label_->setText(u"Page %1 of %2"_s.arg(shown_page).arg(total_pages_));
  // The label shows the page the answer names, while the buttons go by page_, the page that was
  // asked for. On page 3 of 3 Previous is enabled and Next is not.
  previous_->setEnabled(page_ > 1);
  next_->setEnabled(page_ < total_pages_);
  if (items_.empty()) {
    message_->setText(u"No matching records."_s);
  } else {
    // An answer without a total counts the records it brought.
    const long long records = whole(member(answer, "total_records"), static_cast<long long>(items_.size()));
    message_->setText(count_text(answer, records));
  }
  update_actions();
}

void ListScreen::show_rows() {
  // With sorting on, filling a cell of the sorted column can move the row at once, and the cells
  // set after it would land in another record's row.
  if (look_.sortable) table_->setSortingEnabled(false);
  table_->clearContents();
  table_->setRowCount(static_cast<int>(items_.size()));
  int row = 0;
  for (const Json &record : items_) {
    for (int column = 0; column < columns_.size(); ++column) {
      auto *item = new QTableWidgetItem;
      fill_cell(item, columns_[column], record);
      if (column == 0) {
        // Equal to the record's index in items_, because sorting is off and the rows are filled in
        // that order. selected_item reads it back once sorting has moved the rows.
        item->setData(kRowIndexRole, row);
        item->setData(kRowReferenceRole, reference_of(record));
      }
      table_->setItem(row, column, item);
    }
    ++row;
  }
  // Sorting again puts the rows in the order of the chosen column.
  if (look_.sortable) table_->setSortingEnabled(true);
}

// Goes by the current cell, not by the selection, and gives null when there is none.
// selected_reference and selected_item both start here, so they speak of the same row.
const QTableWidgetItem *ListScreen::current_first_cell() const {
  const int row = table_->currentRow();
  return row < 0 ? nullptr : table_->item(row, 0);
}

std::optional<QString> ListScreen::selected_reference() const {
  const QTableWidgetItem *first = current_first_cell();
  if (!first) return std::nullopt;
  const QString reference = first->data(kRowReferenceRole).toString();
  if (reference.isEmpty()) return std::nullopt;
  return reference;
}

// Returns a copy, which stays valid when the next load() replaces items_. A first cell without an
// index, an index outside items_ or an entry that is not an object gives std::nullopt.
std::optional<Json> ListScreen::selected_item() const {
  const QTableWidgetItem *first = current_first_cell();
  if (!first) return std::nullopt;
  bool ok = false;
  const int index = first->data(kRowIndexRole).toInt(&ok);
  if (!ok || index < 0 || static_cast<size_t>(index) >= items_.size() ||
      !items_[static_cast<size_t>(index)].is_object())
    return std::nullopt;
  return items_[static_cast<size_t>(index)];
}

void ListScreen::update_actions() {
  // With no record selected, shown_for is called with an empty object, so every shown_for has to
  // cope with missing fields.
  const Json record = selected_item().value_or(Json::object());
  for (const Action &action : actions_)
    if (action.shown_for)
      if (QPushButton *button = toolbar_buttons_.value(action.id))
        button->setVisible(action.shown_for(record));
  if (selection_room_) {
    // The buttons shown and the spacer together keep the reserved width: with 240 reserved and 160
    // taken by this record's buttons, the spacer gets 80.
    selection_room_->changeSize(std::max(0, selection_width_ - selection_buttons_width(record)), 0,
                                QSizePolicy::Maximum, QSizePolicy::Minimum);
    // A spacer's new size takes effect once its layout is invalidated.
    selection_row_->invalidate();
  }
  place_toolbar();
}

// Without a row given, the layout that holds the buttons is used. A negative spacing means none is
// set there, and then the style's own gap between two push buttons counts.
int ListScreen::button_spacing(const FlowLayout *row) const {
  if (!row) row = buttons_layout();
  const int spacing = row ? row->spacing() : -1;
  return spacing >= 0
             ? spacing
             : style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
}

// Adds one gap per button, so buttons of 70 and 80 with a spacing of 6 give 162. It uses size
// hints because a hidden button has no laid out width to go by, and it asks shown_for directly, so
// a record need not be selected to be measured.
int ListScreen::selection_buttons_width(const Json &record) const {
  int width = 0;
  for (const Action &action : actions_)
    if (action.shown_for && action.shown_for(record))
      if (const QPushButton *button = toolbar_buttons_.value(action.id))
        width += button->sizeHint().width() + button_spacing(selection_row_);
  return width;
}

// Takes the widest set of buttons among no selection and the records of this page. If no selection
// needs 0 and two records need 90 and 240, 240 is reserved until the next answer is shown.
void ListScreen::reserve_selection_room() {
  if (!selection_room_) return;
  selection_width_ = selection_buttons_width(Json::object());
  for (const Json &record : items_)
    selection_width_ = std::max(selection_width_, selection_buttons_width(record));
}

void ListScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  place_toolbar();
}

FlowLayout *ListScreen::buttons_layout() const {
  if (toolbar_) return static_cast<FlowLayout *>(toolbar_->layout());
  return toolbar_row_;
}

void ListScreen::place_toolbar() {
  // Title, search and toolbar share the heading row while they fit; in a narrower window the toolbar
  // takes a row of its own rather than squeeze the title and the search box out of sight.
  // Beside the search, the buttons wrap before the search box would be narrower than it reads.
  if (!toolbar_) return;
  const QMargins m = layout()->contentsMargins();
  const int spacing = heading_->spacing() < 0 ? 6 : heading_->spacing();
  int needed = m.left() + m.right() + toolbar_->sizeHint().width() + spacing;
  QBoxLayout *row = heading_;
  if (look_.inline_heading) {
    // With margins of 9 and 9, a toolbar of 500, a spacing of 6, a title of 150 and a search
    // minimum of 200, needed is 18 + 500 + 6 + 150 + 200 + 12 = 886, so the toolbar wraps at a
    // width of 885 and stays at 886.
    needed += title_label_->sizeHint().width() + search_->minimumWidth() + 2 * spacing;
  } else {
    row = search_row_;
    const int search_room = qMax(kReadableSearchWidth, search_->minimumSizeHint().width());
    // The row's minimum already counts the search box at its own minimum, so that is taken off and
    // the readable width put in its place. The rest of the row, such as filters, stays in the sum.
    needed += search_row_->minimumSize().width() - search_->minimumSizeHint().width() + search_room;
    // While the toolbar is still in this row, the row's minimum counts it too, though its full
    // width was added above. With a search minimum of 60, a gap of 6 and a toolbar minimum of 80,
    // the line above adds 146 - 60 + 200 = 286 and this one takes off 86, leaving 200. Once
    // wrapped, the row's minimum is 60 and the same 200 comes out, so the result does not depend
    // on where the toolbar stands and it does not flip back and forth.
    if (!toolbar_wrapped_) needed -= toolbar_->minimumSizeHint().width() + spacing;
  }
  const bool wrap = needed > width();
  // Each resize and each change of selection comes through here, so the layouts are touched just
  // when the answer changes.
  if (wrap == toolbar_wrapped_) return;
  toolbar_wrapped_ = wrap;
  if (wrap) {
    // wrap_row_ holds one stretch from build(). At index 1 the toolbar comes after it and is
    // pushed to the right; at index 0 it comes before it and stays on the left.
    row->removeWidget(toolbar_);
    // Under the title the buttons keep to the right, under the search to the left.
    wrap_row_->insertWidget(look_.inline_heading ? 1 : 0, toolbar_);
  } else {
    wrap_row_->removeWidget(toolbar_);
    row->addWidget(toolbar_);
  }
}

void ListScreen::view_selected() {
  if (!row_or_tell(u"View"_s)) return;
  const int row = table_->currentRow();
  QStringList lines;
  for (int column = 0; column < columns_.size(); ++column) {
    // Reads the cell and not the record, so the text is the one the table shows, with its
    // formatting and status badge.
    const QTableWidgetItem *item = table_->item(row, column);
    lines << columns_[column].label + u": "_s + (item ? item->text() : QString());
  }
  information(this, title_, lines.join(u'\n'));
}

void ListScreen::print_selected() {
  const std::optional<QString> reference =
      reference_or_tell(u"Print"_s, u"Select a document before printing."_s);
  if (!reference) return;
  Json document;
  try {
    document = area_->detail(path_, *reference);
    // Thrown into the catch just below, so an answer of the wrong kind is reported like a failed
    // request and the preview opens on an object alone.
    if (!document.is_object()) throw std::runtime_error("The server's answer is not a document.");
  } catch (const std::exception &error) {
    warning(this, look_.print_failure, failure_text(error));
    return;
  }
  PurchasingPrintPreview preview(title_, document, &area_->client, this);
  preview.exec();
}

// choose_save_path, when set, takes the place of the file dialog. download_template treats an
// empty path as a cancelled choice.
QString ListScreen::save_path(const QString &title, const QString &proposed, const QString &filter) {
  return choose_save_path ? choose_save_path(this, title, proposed, filter)
                          : QFileDialog::getSaveFileName(this, title, proposed, filter);
}

RecordSource ListScreen::export_pages() {
  // The search and filters as they stand when Export is pressed, every page of them.
  const QString search = look_.trim_export_search ? search_->text().trimmed() : search_->text();
  // Held by a shared pointer so that copies of the returned function go on from the same page. The
  // function also captures this, so it must not outlive the screen.
  auto pages = std::make_shared<PagedRecords>(
      [this, search](int page, int page_size) { return fetch_page(search, page, page_size); }, 100);
  return [pages](Json &batch) { return pages->next(batch); };
}

Json ListScreen::export_records() {
  Json records = Json::array();
  const RecordSource pages = export_pages();
  Json batch;
  // batch is filled anew by each call, so its records can be moved out instead of copied. An
  // exception from a later page passes to the caller, and no partial list is returned.
  while (pages(batch))
    for (auto &record : batch) records.push_back(std::move(record));
  return records;
}

// Passes on the page source itself and not the collected array of export_records, so the records
// need not all be gathered here first.
void ListScreen::export_rows() {
  save_records_csv(this, export_pages(), column_pairs(columns_), export_file_name(title_), look_.csv_filter,
                   choose_save_path, message_);
}

void ListScreen::download_template() {
  const QString entity = imports_.entity;
  if (entity.isEmpty() || !import_service_) return;
  const QString proposed = entity + u"-import-template.xlsx"_s;
  const QString filter = u"Excel Workbook (*.xlsx)"_s;
  Json contract;
  // Fetching first reports a failure before the user has picked a file; fetching after the dialog
  // spares the request when the dialog is cancelled.
  if (imports_.contract_first) {
    try {
      contract = import_service_->template_(entity);
    } catch (const std::exception &error) {
      warning(this, imports_.template_failure, failure_text(error));
      return;
    }
  }
  const QString target = save_path(imports_.template_title, proposed, filter);
  if (target.isEmpty()) return;
  int columns = 0;
  try {
    if (!imports_.contract_first) contract = import_service_->template_(entity);
    columns = SpreadsheetImportService::write_template(
        target, imports_.sheet_named_by_entity ? entity : title_, contract);
  } catch (const std::exception &error) {
    warning(this, imports_.template_failure, failure_text(error));
    return;
  }
  // arg() fills the lowest numbered place first. With both places, "%1 columns in %2" takes the
  // column count and then the path; a text without %2 gets the path alone, in %1.
  message_->setText(imports_.template_saved.contains(u"%2"_s)
                        ? imports_.template_saved.arg(columns).arg(target)
                        : imports_.template_saved.arg(target));
}

void ListScreen::import_rows(const std::optional<QString> &path) {
  const QString entity = imports_.entity;
  if (entity.isEmpty() || !import_service_) return;
  const ImportService *service = import_service_;
  // Commits of a job area run as server jobs; the progress window polls through the client alone.
  std::optional<ImportJobServiceProxy> proxy;
  // The proxy is declared before the dialog, so it is destroyed after it and the service passed to
  // the dialog stays valid throughout.
  if (!imports_.job_area.isEmpty()) service = &proxy.emplace(*import_service_, imports_.job_area);
  // A path given by the caller comes first, then the remembered one, else the dialog starts empty.
  const QString proposed = path ? *path : imports_.remember_path ? import_path_ : QString();
  SpreadsheetImportDialog dialog(*service, entity, title_, proposed, this);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (imports_.remember_path) {
    const QString chosen = dialog.file_path().trimmed();
    // Cancelling with a file chosen still remembers it, while cancelling with the field empty
    // keeps the earlier path.
    if (accepted || !chosen.isEmpty()) import_path_ = chosen;
  }
  if (!accepted) return;
  if (dialog.job_started()) {
    // The progress window reloads this screen when the job completes.
    message_->setText(imports_.job_text);
  } else if (imports_.done_after_load) {
    // load() writes to the message line itself, so the order decides which text stays: here the
    // done text, in the branch below the record count or the reload's failure.
    load();
    message_->setText(imports_.done_text);
  } else {
    message_->setText(imports_.done_text);
    load();
  }
}

void ListScreen::previous_page() { turn_page(-1); }

void ListScreen::next_page() { turn_page(1); }

void ListScreen::turn_page(int step) {
  // Paging stops at the first and the last page the server named.
  const int wanted = std::clamp(page_ + step, 1, std::max(total_pages_, 1));
  // On page 3 of 3 a step of 1 is clamped from 4 back to 3, so nothing is requested. The std::max
  // above keeps the upper bound from falling below 1, which std::clamp does not allow.
  if (wanted == page_) return;
  page_ = wanted;
  load();
}
